// The root object: the switch between progress, login and home from the stored
// session, the return to login when the session is lost, and the width rules,
// against a real duzorodo-server.

#include "uitest.h"

#include "main/entrada.h"
#include "main/licencias.h"
#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "providers/authprovider.h"
#include "screens/homescreen.h"
#include "screens/loginscreen.h"
#include "theme/anchopc.h"
#include "widgets/boton.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace UiTest;

namespace {
// A call through the authenticated client; `failed` tells whether it failed.
QCoro::Task<void> pedirUsuario(bool *failed)
{
    // Only exceptions derived from std::exception are caught and recorded, so the task ends
    // normally either way and the caller polls `failed` instead of awaiting it.
    try {
        co_await AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/info"));
    } catch (const std::exception &) {
        *failed = true;
    }
}
} // namespace

// Each test function builds a fresh root against one server started for the whole suite; `_store`
// is the per-test storage the root reads its session from, and `_root` is destroyed in cleanup
// before the session-expired hook is cleared.
class TestRootShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sinTokenMuestraLoginSinLlamadas();
    void tokenQueNoSirveLlevaALoginSinAvisos_data();
    void tokenQueNoSirveLlevaALoginSinAvisos();
    void tokenValidoMuestraInicio();
    void sesionPerdidaConTresPantallasDejaSoloLogin();
    void cerrarSesionVuelveALogin();
    void licenciaDeLasFuentes();
    void pantallaAncha_data();
    void pantallaAncha();
    void ventanaDe1800SeVeDe2000();
    void anchoPcLimitaYCentra_data();
    void anchoPcLimitaYCentra();

private:
    void abrir();
    bool arriba(const char *className) const;

    std::unique_ptr<ServerFixture> _server;
    std::shared_ptr<MemoryStore> _store;
    std::unique_ptr<RozezezoDozerIzu> _root;
};

void TestRootShell::initTestCase()
{
    sinAnimaciones();
    // One server serves every test function; a failed check in initTestCase stops the whole suite,
    // reporting the server's own start error.
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestRootShell::init()
{
    // cleanup sets AuthHttpClient::onSessionExpired to null after every test, so the entry's
    // session-expired handling is installed again here before each one.
    _store = prepararCaso(*_server);
    // As the module's entry does.
    Entrada::instalarRetornoSesionCaducada();
}

void TestRootShell::cleanup()
{
    // The root is only torn down once the current provider has finished loading; a provider that
    // is still busy is waited for with a polling check.
    if (AuthProvider *auth = AuthProvider::instance())
        QTRY_VERIFY(!auth->isLoading());
    // Order matters: the root goes first, then the hook is cleared, then deferred deletions are
    // flushed so nothing from this test is still alive at the next init.
    _root.reset();
    AuthHttpClient::onSessionExpired = nullptr;
    vaciarBorrados();
}

void TestRootShell::abrir()
{
    // Every test that needs a stored session writes it to `_store` before calling this; a second
    // call replaces the earlier root.
    _root = std::make_unique<RozezezoDozerIzu>();
    _root->resize(1200, 900);
    _root->show();
}

// Whether the screen on top (the root switch's choice when the switch is on top) is of `className`.
bool TestRootShell::arriba(const char *className) const
{
    // RootGate switches between progress, login and home inside itself, so when it is on top its
    // current child is checked instead; a null top gives false.
    QWidget *top = _root->navigator()->top();
    if (auto *gate = qobject_cast<RootGate *>(top))
        top = gate->actual();
    return top && top->inherits(className);
}

void TestRootShell::sinTokenMuestraLoginSinLlamadas()
{
    {
        // Until the stored session has been checked, only the progress indicator shows.
        AuthProvider auth;
        // A standalone gate with its own provider: it shows progress until bootstrap ends, then
        // login, because the store holds no token.
        AuthProvider::setInstance(&auth);
        RootGate gate(&auth);
        QVERIFY(gate.actual()->inherits("PantallaProgreso"));
        // The bootstrap task is started by connecting it to an empty continuation; the gate is
        // polled rather than the task awaited.
        QCoro::connect(auth.bootstrap(), this, [] {});
        QTRY_VERIFY(gate.actual()->inherits("LoginScreen"));
        QCOMPARE(auth.status(), AuthStatus::unauthenticated);
    }
    // Pending deletions from the scoped gate and provider are flushed before the full root is
    // built.
    vaciarBorrados();
    abrir();
    QTRY_VERIFY(arriba("LoginScreen"));
    QCOMPARE(AuthProvider::instance()->status(), AuthStatus::unauthenticated);
    // With no token stored, reaching login costs no server request at all.
    QCOMPARE(_server->requestLog().size(), 0);
}

void TestRootShell::tokenQueNoSirveLlevaALoginSinAvisos_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // The server is up but cannot answer the user record.
    QTest::newRow("server failing") << QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/user/info")},
                                                   {QStringLiteral("status"), 503},
                                                   {QStringLiteral("count"), 5}};
    // The token is refused and the refresh token too; nothing is remembered.
    QTest::newRow("token refused, not renewable") << QJsonObject();
}

void TestRootShell::tokenQueNoSirveLlevaALoginSinAvisos()
{
    QFETCH(QJsonObject, fault);
    // An empty fault adds nothing to the server: in that row the made-up tokens alone are refused.
    if (!fault.isEmpty())
        _server->addFault(fault);
    // Neither token is known to the server, so neither the user check nor any renewal can succeed.
    _store->write(StorageService::kToken, QStringLiteral("token-que-no-existe"));
    _store->write(StorageService::kRefreshToken, QStringLiteral("refresco-que-no-existe"));
    abrir();
    QSignalSpy toasts(_root->mensajero(), &Mensajero::mostrado);

    QTRY_COMPARE(AuthProvider::instance()->status(), AuthStatus::unauthenticated);
    QTRY_VERIFY(arriba("LoginScreen"));
    // The user record is asked for exactly once in both rows, so neither a failing server nor a
    // refused token is retried on this path.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/user/info")), 1);
    QCOMPARE(toasts.count(), 0);
    // Visibility is checked as well as the spy, so a toast shown before the spy was attached would
    // still fail the test.
    QVERIFY(!_root->mensajero()->visible());
}

void TestRootShell::tokenValidoMuestraInicio()
{
    // A real token from the server for the demo owner; an empty result would mean the login itself
    // failed.
    const QByteArray token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!token.isEmpty());
    _store->write(StorageService::kToken, QString::fromUtf8(token));
    abrir();
    QTRY_VERIFY(arriba("HomeScreen"));
    QCOMPARE(AuthProvider::instance()->status(), AuthStatus::authenticated);
    auto *name = hallar<QLabel>(_root.get(), QStringLiteral("saludo"));
    QVERIFY(name);
    // The greeting fills in after the user record arrives, hence the polling; it must start with
    // "Hola, " followed by the first name as HomeScreen::primerNombre derives it from the display
    // name.
    QTRY_VERIFY(
        name->text().startsWith(QStringLiteral("Hola, ") +
                                HomeScreen::primerNombre(AuthProvider::instance()->user()->displayName())));
    QTRY_VERIFY(AuthProvider::instance()->permissions().tpvUsar);
}

void TestRootShell::sesionPerdidaConTresPantallasDejaSoloLogin()
{
    const QByteArray token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    _store->write(StorageService::kToken, QString::fromUtf8(token));
    // An unknown refresh token makes renewal fail once the access tokens expire, which is what
    // loses the session.
    _store->write(StorageService::kRefreshToken, QStringLiteral("refresco-que-no-existe"));
    abrir();
    QTRY_VERIFY(arriba("HomeScreen"));

    Navigator *navigator = _root->navigator();
    int completed = 0;
    QList<QPointer<QWidget>> screens;
    for (int i = 1; i <= 3; ++i) {
        auto *screen = new QWidget;
        screen->setObjectName(QStringLiteral("pantalla%1").arg(i));
        screens.append(screen);
        // Each push's task completes when its screen leaves the stack; on a lost session each must
        // complete with no value, and `completed` counts the three.
        QCoro::connect(navigator->push(screen), this, [&completed](const QVariant &result) {
            QVERIFY(!result.isValid());
            ++completed;
        });
    }
    // Home plus three pushed screens gives a depth of four.
    QCOMPARE(navigator->depth(), 4);
    // A sheet open on the third screen goes as well.
    auto *sheetContent = new QWidget;
    sheetContent->setMinimumHeight(120);
    bool sheetDismissed = false;
    QCoro::connect(mostrarHoja(screens.last(), sheetContent), this,
                   [&sheetDismissed](const QVariant &result) { sheetDismissed = !result.isValid(); });
    QCOMPARE(Superposicion::abiertas().size(), 1);

    // The access token stops working and cannot be renewed: the next call loses the session.
    _server->expireAllTokens();
    bool failed = false;
    // The checks below run as soon as `failed` turns true, so the stack, the sheet and the screens
    // must already be gone by the time the request's exception reaches the task.
    QCoro::connect(pedirUsuario(&failed), this, [] {});
    QTRY_VERIFY(failed);

    QCOMPARE(navigator->depth(), 1);
    QVERIFY(qobject_cast<LoginScreen *>(navigator->top()));
    QCOMPARE(completed, 3);
    QVERIFY(sheetDismissed);
    QVERIFY(Superposicion::abiertas().isEmpty());
    // Deferred deletions are flushed so the QPointers can show that the three screens were
    // destroyed, not just hidden.
    vaciarBorrados();
    for (const auto &screen : screens)
        QVERIFY(!screen);

    // Back does not return to them.
    QWidget *login = navigator->top();
    // Escape on the only screen left leaves login in place.
    QTest::keyClick(navigator, Qt::Key_Escape);
    QCOMPARE(navigator->depth(), 1);
    QCOMPARE(navigator->top(), login);

    // Logging in again puts home in the login screen's place.
    auto *user = hallar<QLineEdit>(login, QStringLiteral("usuario"));
    QTRY_VERIFY(user);
    QTest::keyClicks(user, DemoUsers::ownerUser);
    QTest::keyClicks(hallar<QLineEdit>(login, QStringLiteral("contrasena")), DemoUsers::ownerPassword);
    hallar<Boton>(login, QStringLiteral("iniciarSesion"))->click();
    QTRY_VERIFY(qobject_cast<HomeScreen *>(navigator->top()));
    // Login is replaced by home rather than covered by it, so the depth stays at one.
    QCOMPARE(navigator->depth(), 1);
}

void TestRootShell::cerrarSesionVuelveALogin()
{
    const QByteArray token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    _store->write(StorageService::kToken, QString::fromUtf8(token));
    // Stores the remembered username and password, which must survive logging out.
    UiTest::recordar(*_store, DemoUsers::ownerUser, DemoUsers::ownerPassword);
    abrir();
    QTRY_VERIFY(arriba("HomeScreen"));
    // Home asks first; the answer is "Cerrar sesión".
    Superposicion::responderSiguiente(QVariant(true));
    hallar<QAbstractButton>(_root.get(), QStringLiteral("cerrarSesion"))->click();

    QTRY_VERIFY(arriba("LoginScreen"));
    QCOMPARE(AuthProvider::instance()->status(), AuthStatus::unauthenticated);
    QVERIFY(!_store->entries().contains(StorageService::kToken));
    // The remembered pair stays and fills the form again.
    QCOMPARE(_store->entries().value(StorageService::kRememberedUsername), DemoUsers::ownerUser);
    QTRY_COMPARE(hallar<QLineEdit>(_root.get(), QStringLiteral("usuario"))->text(), DemoUsers::ownerUser);
}

void TestRootShell::licenciaDeLasFuentes()
{
    // The registry is emptied first so a count of one shows registrarLicenciaFuentes adds exactly
    // one entry, even if it already ran in this process.
    Licencias::olvidar();
    Entrada::registrarLicenciaFuentes();
    const auto entries = Licencias::todas();
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.first().paquetes.contains(QStringLiteral("Archivo")));
    QVERIFY(entries.first().texto.contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1")));
    // Line breaks are kept.
    QVERIFY(entries.first().texto.count(QLatin1Char('\n')) > 50);
}

void TestRootShell::pantallaAncha_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // 899 and 900 pin the threshold: widths of 900 and above count as wide.
    QTest::newRow("899 is narrow") << 899 << false;
    QTest::newRow("900 is wide") << 900 << true;
    QTest::newRow("portrait tablet, 800 pixels seen as 889")
        << EscalaEscritorio::tamanoVisto({800, 1280}).width() << false;
    QTest::newRow("1366 pixels seen as 1518") << EscalaEscritorio::tamanoVisto({1366, 820}).width() << true;
}

void TestRootShell::pantallaAncha()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QCOMPARE(esPantallaAncha(width), wide);
    QWidget window;
    auto *inner = new QWidget(&window);
    window.resize(width, 600);
    // Any widget asks about the window that shows it.
    QCOMPARE(esPantallaAncha(inner), wide);
}

void TestRootShell::ventanaDe1800SeVeDe2000()
{
    // A physical 1800×1000 window is treated as 2000×1111, the same ratio as the rows above: 800
    // becomes 889 and 1366 becomes 1518, each rounded to a whole pixel.
    QCOMPARE(EscalaEscritorio::tamanoVisto(QSize(1800, 1000)), QSize(2000, 1111));
    QVERIFY(esPantallaAncha(EscalaEscritorio::tamanoVisto(QSize(1800, 1000)).width()));
}

void TestRootShell::anchoPcLimitaYCentra_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("expectedWidth");
    // The limit only applies when the space on offer is wider: 1400 gives 860 or 1180 depending on
    // the maximum passed, while 700 is narrower than the limit and is used whole.
    QTest::newRow("settings screen on a wide window") << 1400 << AnchoPc::kGeneral << 860;
    QTest::newRow("home on a wide window") << 1400 << AnchoPc::kInicio << 1180;
    QTest::newRow("narrower than the limit") << 700 << AnchoPc::kGeneral << 700;
}

void TestRootShell::anchoPcLimitaYCentra()
{
    QFETCH(int, available);
    QFETCH(int, maximum);
    QFETCH(int, expectedWidth);
    auto *child = new QLabel(QStringLiteral("contenido"));
    child->setMinimumHeight(120);
    AnchoPc limit(child, maximum);
    limit.resize(available, 900);
    limit.show();
    QTRY_COMPARE(child->width(), expectedWidth);
    // Centred horizontally: for example, (1400 − 860) / 2 = 270; when the child takes the full
    // width, x is 0.
    QCOMPARE(child->x(), (available - expectedWidth) / 2);
    QCOMPARE(child->y(), 0);
    // Its natural height, not the height on offer.
    QCOMPARE(child->height(), std::max(child->sizeHint().height(), child->minimumHeight()));
}

QTEST_MAIN(TestRootShell)
#include "test_rootshell.moc"
