// The login screen driven through its real widgets, inside the root object,
// against a real duzorodo-server.

#include "uitest.h"

#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "providers/authprovider.h"
#include "screens/homescreen.h"
#include "screens/loginscreen.h"
#include "widgets/boton.h"
#include "widgets/mensajero.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace UiTest;

// Each test opens its own root object through abrir. init gives it a fresh store, and cleanup
// waits for the login client to go idle before destroying it. One server fixture lasts for the
// whole run.
class TestLoginScreen : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: animations are switched off and the server is started. If the server fails to
    // start, the whole case stops with its error text.
    void initTestCase();
    void init();
    void cleanup();

    void validacion_data();
    void validacion();
    void textoEnBlancoSeEnvia();
    void usuarioRecortadoSeEnviaYSeRecuerda();
    void recordadasSeLeenAlAbrir();
    void casillaDesmarcadaBorraRecordadas();
    void fallidoNoTocaRecordadas();
    void mensajeDeFallo_data();
    void mensajeDeFallo();
    void cadaFalloRenuevaLaTarjeta();
    void indicadorMientrasInicia();
    void ojoMuestraYOcultaContrasena();

private:
    // Opens the application on an empty session and waits for the login screen.
    void abrir();
    // Returns null when there is no root, no gate, or the gate is showing something other than the
    // login screen.
    LoginScreen *login() const;
    // These accessors look the widget up through login() on every call, so they always reach the
    // screen the gate is currently showing.
    QLineEdit *usuario() const { return hallar<QLineEdit>(login(), QStringLiteral("usuario")); }
    QLineEdit *contrasena() const { return hallar<QLineEdit>(login(), QStringLiteral("contrasena")); }
    QCheckBox *recordarCasilla() const { return hallar<QCheckBox>(login(), QStringLiteral("recordar")); }
    Boton *boton() const { return hallar<Boton>(login(), QStringLiteral("iniciarSesion")); }
    // True once the gate has moved on to the home screen, which is what a successful login leads
    // to.
    bool enInicio() const;

    std::unique_ptr<ServerFixture> _server;
    // Replaced in every init; tests read its entries to see what the application stored.
    std::shared_ptr<MemoryStore> _store;
    // Created by abrir and destroyed in cleanup, so no window or screen carries over between
    // tests.
    std::unique_ptr<RozezezoDozerIzu> _root;
};

void TestLoginScreen::initTestCase()
{
    sinAnimaciones();
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestLoginScreen::init()
{
    // Each test starts from the store returned by prepararCaso for the shared server.
    _store = prepararCaso(*_server);
}

void TestLoginScreen::cleanup()
{
    // Nothing may still be waiting on the network when the client is replaced.
    if (AuthProvider *auth = AuthProvider::instance())
        QTRY_VERIFY(!auth->isLoading());
    // The root is destroyed only after the wait above and before vaciarBorrados runs.
    _root.reset();
    vaciarBorrados();
}

void TestLoginScreen::abrir()
{
    _root = std::make_unique<RozezezoDozerIzu>();
    _root->resize(1200, 900);
    _root->show();
    // Polls with QTRY_VERIFY until the gate exists and shows the login screen, since it may appear
    // only after the event loop runs.
    QTRY_VERIFY(_root->gate() && qobject_cast<LoginScreen *>(_root->gate()->actual()));
}

LoginScreen *TestLoginScreen::login() const
{
    return _root && _root->gate() ? qobject_cast<LoginScreen *>(_root->gate()->actual()) : nullptr;
}

bool TestLoginScreen::enInicio() const
{
    return _root && _root->gate() && qobject_cast<HomeScreen *>(_root->gate()->actual());
}

// An empty expected error means that label must be hidden.
void TestLoginScreen::validacion_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("userError");
    QTest::addColumn<QString>("passwordError");

    QTest::newRow("nothing typed") << QString() << QString() << QStringLiteral("Introduce tu usuario")
                                   << QStringLiteral("Introduce tu contraseña");
    QTest::newRow("no password") << DemoUsers::ownerUser << QString() << QString()
                                 << QStringLiteral("Introduce tu contraseña");
    QTest::newRow("no user") << QString() << DemoUsers::ownerPassword
                             << QStringLiteral("Introduce tu usuario") << QString();
}

void TestLoginScreen::validacion()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, userError);
    QFETCH(QString, passwordError);
    abrir();
    QTest::keyClicks(usuario(), user);
    QTest::keyClicks(contrasena(), password);
    QTest::mouseClick(boton(), Qt::LeftButton);

    auto *userLabel = hallar<QLabel>(login(), QStringLiteral("errorUsuario"));
    auto *passwordLabel = hallar<QLabel>(login(), QStringLiteral("errorContrasena"));
    // A hidden label counts as an empty string, so both "hidden" and "no text" match an empty
    // expected error.
    QCOMPARE(userLabel->isVisible() ? userLabel->text() : QString(), userError);
    QCOMPARE(passwordLabel->isVisible() ? passwordLabel->text() : QString(), passwordError);
    // A login starts synchronously (the provider turns to loading at once), so none started.
    QVERIFY(!AuthProvider::instance()->isLoading());
    QVERIFY(!boton()->cargando());
    // The server fixture counts what actually arrived: no request to /api/auth was made.
    QCOMPARE(_server->countRequests(QString(), QStringLiteral("/api/auth")), 0);

    // Enter in the password field validates the same way.
    QTest::keyClick(contrasena(), Qt::Key_Return);
    QVERIFY(!AuthProvider::instance()->isLoading());
    QCOMPARE(_server->countRequests(QString(), QStringLiteral("/api/auth")), 0);
}

// Whitespace-only input passes the local checks: no error label is shown and a request goes out.
// The server then refuses it with the generic credentials message.
void TestLoginScreen::textoEnBlancoSeEnvia()
{
    abrir();
    QTest::keyClicks(usuario(), QStringLiteral("   "));
    QTest::keyClicks(contrasena(), QStringLiteral(" "));
    QTest::keyClick(contrasena(), Qt::Key_Return);
    QVERIFY(hallar<QLabel>(login(), QStringLiteral("errorUsuario"))->isHidden());
    QVERIFY(hallar<QLabel>(login(), QStringLiteral("errorContrasena"))->isHidden());
    // Checked straight after Return, with no wait, because the provider enters loading
    // synchronously.
    QVERIFY(AuthProvider::instance()->isLoading());
    QTRY_COMPARE(_root->mensajero()->texto(), QStringLiteral("Usuario o contraseña incorrectos."));
    QCOMPARE(_server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/auth")), 1);
}

// The user name is typed with surrounding spaces. The trimmed name is what the session stores and
// what is remembered alongside the password.
void TestLoginScreen::usuarioRecortadoSeEnviaYSeRecuerda()
{
    abrir();
    QTest::keyClicks(usuario(), QStringLiteral("  ") + DemoUsers::ownerUser + QStringLiteral("  "));
    QTest::keyClicks(contrasena(), DemoUsers::ownerPassword);
    recordarCasilla()->setChecked(true);
    QTest::mouseClick(boton(), Qt::LeftButton);

    QTRY_VERIFY(enInicio());
    // The user name stored with the session is the one that was sent.
    QCOMPARE(_store->entries().value(StorageService::kUsername), DemoUsers::ownerUser);
    // Polled, unlike the line above, so that the remembered entries may be written after the home
    // screen appears.
    QTRY_COMPARE(_store->entries().value(StorageService::kRememberedUsername), DemoUsers::ownerUser);
    QCOMPARE(_store->entries().value(StorageService::kRememberedPassword), DemoUsers::ownerPassword);
    auto *name = hallar<QLabel>(_root.get(), QStringLiteral("saludo"));
    QVERIFY(name);
    // The greeting starts with "Hola, " and the first name derived from the user's display name.
    // The next check makes sure that name is not empty.
    QTRY_VERIFY(
        name->text().startsWith(QStringLiteral("Hola, ") +
                                HomeScreen::primerNombre(AuthProvider::instance()->user()->displayName())));
    QVERIFY(name->text().size() > QStringLiteral("Hola, ").size());
}

// Remembered credentials fill both fields and tick the box when the screen opens, while the
// password stays masked.
void TestLoginScreen::recordadasSeLeenAlAbrir()
{
    recordar(*_store, DemoUsers::waiterUser, DemoUsers::waiterPassword);
    abrir();
    QTRY_COMPARE(usuario()->text(), DemoUsers::waiterUser);
    QCOMPARE(contrasena()->text(), DemoUsers::waiterPassword);
    QVERIFY(recordarCasilla()->isChecked());
    QCOMPARE(contrasena()->echoMode(), QLineEdit::Password);
}

// Unticking the box and then logging in successfully removes both remembered entries.
void TestLoginScreen::casillaDesmarcadaBorraRecordadas()
{
    recordar(*_store, DemoUsers::ownerUser, DemoUsers::ownerPassword);
    abrir();
    QTRY_VERIFY(recordarCasilla()->isChecked());
    recordarCasilla()->setChecked(false);
    QTest::mouseClick(boton(), Qt::LeftButton);

    QTRY_VERIFY(enInicio());
    QTRY_VERIFY(!_store->entries().contains(StorageService::kRememberedUsername));
    QVERIFY(!_store->entries().contains(StorageService::kRememberedPassword));
}

// A failed login with the box unticked leaves the remembered entries untouched and stores no
// token.
void TestLoginScreen::fallidoNoTocaRecordadas()
{
    recordar(*_store, DemoUsers::ownerUser, DemoUsers::ownerPassword);
    abrir();
    QTRY_COMPARE(contrasena()->text(), DemoUsers::ownerPassword);
    contrasena()->setText(QStringLiteral("no-es-esta"));
    recordarCasilla()->setChecked(false);
    QTest::mouseClick(boton(), Qt::LeftButton);

    QTRY_VERIFY(_root->mensajero()->visible());
    QVERIFY(_root->mensajero()->esError());
    QCOMPARE(_store->entries().value(StorageService::kRememberedUsername), DemoUsers::ownerUser);
    QCOMPARE(_store->entries().value(StorageService::kRememberedPassword), DemoUsers::ownerPassword);
    QVERIFY(!_store->entries().contains(StorageService::kToken));
}

// Each fault tells the server fixture which path to fail, with which status, body and content
// type. An empty object means no fault is injected and a real refusal is used instead.
void TestLoginScreen::mensajeDeFallo_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message");

    const auto fault = [](int status, const QString &body,
                          const QString &type = QStringLiteral("application/json")) {
        return QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/auth")},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("body"), body},
                           {QStringLiteral("contentType"), type}};
    };
    // 401 answers always give the generic credentials message, whatever their body holds,
    // including an HTML page or a detail field next to an empty message.
    QTest::newRow("401 without a message")
        << fault(401, QStringLiteral("{}")) << QStringLiteral("Usuario o contraseña incorrectos.");
    QTest::newRow("401 with an HTML body")
        << fault(401, QStringLiteral("<html><body><h1>401</h1></body></html>"), QStringLiteral("text/html"))
        << QStringLiteral("Usuario o contraseña incorrectos.");
    QTest::newRow("401 empty message, detail present")
        << fault(401, QStringLiteral(R"({"message":"","detail":"Otra cosa"})"))
        << QStringLiteral("Usuario o contraseña incorrectos.");
    QTest::newRow("403 without a message")
        << fault(403, QStringLiteral("{}"))
        << QStringLiteral("Tu cuenta está desactivada. Contacta con el administrador.");
    QTest::newRow("429 without a message")
        << fault(429, QString())
        << QStringLiteral("Demasiados intentos. Espera unos minutos e inténtalo de nuevo.");
    // Only this 400 row shows the server's own detail text to the user.
    QTest::newRow("the server's detail") << fault(400, QStringLiteral(R"({"detail":"Falta el usuario."})"))
                                         << QStringLiteral("Falta el usuario.");
    QTest::newRow("other status") << fault(502, QStringLiteral("Bad gateway"), QStringLiteral("text/plain"))
                                  << QStringLiteral("No se pudo iniciar sesión. Inténtalo de nuevo.");
    // The body carries only "token", so a 200 answer is still treated as an invalid login
    // response.
    QTest::newRow("200 without both tokens") << fault(200, QStringLiteral(R"({"token":"abc"})"))
                                             << QStringLiteral("Respuesta de login inválida del servidor.");
    // Authentication succeeds here, but the following request for user information fails with 500.
    QTest::newRow("user record not loadable")
        << QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/user/info")},
                       {QStringLiteral("status"), 500}}
        << QStringLiteral("No se pudo cargar tu información de usuario.");
    QTest::newRow("disabled account, from the server")
        << QJsonObject() << QStringLiteral("Tu cuenta está desactivada. Contacta con el administrador.");
}

void TestLoginScreen::mensajeDeFallo()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    abrir();
    // The empty row logs in as the disabled demo user, so the 403 message comes from the real
    // server rather than an injected fault.
    const bool realRefusal = fault.isEmpty();
    if (!realRefusal)
        _server->addFault(fault);
    const QString user = realRefusal ? DemoUsers::disabledUser : DemoUsers::ownerUser;
    const QString password = realRefusal ? DemoUsers::disabledPassword : DemoUsers::ownerPassword;
    QTest::keyClicks(usuario(), user);
    QTest::keyClicks(contrasena(), password);
    // The spy is attached before the click so that the single message emitted is captured. Its
    // arguments are the text and a flag that is true for errors.
    QSignalSpy shown(_root->mensajero(), &Mensajero::mostrado);
    QTest::mouseClick(boton(), Qt::LeftButton);

    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shown.first().at(0).toString(), message);
    QVERIFY(shown.first().at(1).toBool());
    QCOMPARE(_root->mensajero()->texto(), message);
    // After a failure the login screen stays in place, both fields keep what was typed, and the
    // button is idle and enabled again.
    QVERIFY(login());
    QCOMPARE(usuario()->text(), user);
    QCOMPARE(contrasena()->text(), password);
    QVERIFY(!boton()->cargando());
    QVERIFY(boton()->isEnabled());
}

// Each failed attempt raises fallos by one and adds a child named form_N to the card. The password
// field keeps its text across attempts.
void TestLoginScreen::cadaFalloRenuevaLaTarjeta()
{
    abrir();
    QVERIFY(hallar<QWidget>(login(), QStringLiteral("tarjetaLogin")));
    QTest::keyClicks(usuario(), DemoUsers::ownerUser);
    QTest::keyClicks(contrasena(), QStringLiteral("mal"));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::mouseClick(boton(), Qt::LeftButton);
        // Polled because the failure arrives asynchronously from the network.
        QTRY_COMPARE(login()->fallos(), attempt);
        QVERIFY(hallar<QWidget>(login(), QStringLiteral("form_%1").arg(attempt)));
        QTRY_VERIFY(boton()->isEnabled());
    }
    QCOMPARE(contrasena()->text(), QStringLiteral("mal"));
}

void TestLoginScreen::indicadorMientrasInicia()
{
    abrir();
    // The 1500 ms delay keeps the first request pending long enough to test the button's loading
    // state and a second press.
    _server->addFault(
        {{QStringLiteral("path"), QStringLiteral("/api/auth")}, {QStringLiteral("delayMs"), 1500}});
    QTest::keyClicks(usuario(), DemoUsers::ownerUser);
    QTest::keyClicks(contrasena(), DemoUsers::ownerPassword);
    QTest::keyClick(contrasena(), Qt::Key_Return);

    // Loading and disabled are both checked at once after Return, with no wait.
    QVERIFY(boton()->cargando());
    QVERIFY(!boton()->isEnabled());
    // A second press while it runs sends nothing more.
    QTest::keyClick(contrasena(), Qt::Key_Return);
    QTRY_VERIFY(enInicio());
    // Only one POST to /api/auth is counted even though Return was pressed twice.
    QCOMPARE(_server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/auth")), 1);
}

// Each trigger of the eye action in the password field switches it between masked and plain text.
void TestLoginScreen::ojoMuestraYOcultaContrasena()
{
    abrir();
    auto *eye = hallar<QAction>(login(), QStringLiteral("verContrasena"));
    QVERIFY(eye);
    QCOMPARE(contrasena()->echoMode(), QLineEdit::Password);
    eye->trigger();
    QCOMPARE(contrasena()->echoMode(), QLineEdit::Normal);
    eye->trigger();
    QCOMPARE(contrasena()->echoMode(), QLineEdit::Password);
}

QTEST_MAIN(TestLoginScreen)
#include "test_loginscreen.moc"
