// Home against duzorodo-server: what each role sees, the open tables as pills and stubs,
// reloads that overlap or half fail, the layout by width, logout, the screens it opens and
// the live notice of a ticket charged on another device.

#include "servicio.h"
#include "uitest.h"

#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "providers/authprovider.h"
#include "screens/cashregisterscreen.h"
#include "screens/destinos.h"
#include "screens/homescreen.h"
#include "screens/loginscreen.h"
#include "screens/tableorderscreen.h"
#include "services/avisosenvivo.h"
#include "services/tpvterminalservice.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace UiTest;

// Each case builds its own root window against one server fixture shared by the whole run. The
// owner's token in `_otro` drives the tables straight on the server: opening them, sending their
// rounds and charging them. `cleanup` charges whatever the case left open.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private slots:
    // Starts the server once for every case and takes the owner's token, which later cases use for
    // every direct server call apart from the screen's own log-in.
    void initTestCase();
    // Gives each case a new store from prepararCaso and resets the terminal service's state, so
    // nothing from the previous case carries over.
    void init();
    // Order matters: wait for the auth provider, destroy the root, drop the server faults, charge
    // the open tables, then wait for the live notices to stop.
    void cleanup();

    void loQueVeCadaRol_data();
    void loQueVeCadaRol();
    void sinAccesoDiceQuePuedeHacer_data();
    void sinAccesoDiceQuePuedeHacer();
    void permisosTardiosCarganLasMesas();
    void mesaColgadaConUnidadesSinMarchar();
    void recargasSolapadasGanaLaUltima();
    void fallaLaListaDeMesasConservaLosEspacios();
    void iniciales_data();
    void iniciales();
    void columnasSegunAncho_data();
    void columnasSegunAncho();
    void cerrarSesionPreguntaYDetieneLosAvisos();
    void pantallasAbiertasRecarganAlVolver();
    void ticketDeOtroDispositivoAvisaYRecarga();
    void compruebaActualizacionesAlEntrarYConElBoton();
    void cadaEntradaAbreSuPantalla();

private:
    // The root object logged in as `usuario`, showing home once its first load has finished.
    HomeScreen *abrirComo(const QString &usuario, const QString &contrasena, QSize tamano = {1200, 900});
    QString pildora(const char *nombre) const;
    Papeleta *papeleta(qint64 tableId) const;
    qint64 abrirMesa(const QString &nombre, const QList<Servicio::Linea> &lineas, bool enviada = false);

    // Started once in initTestCase and kept for the whole run.
    std::unique_ptr<ServerFixture> _server;
    std::shared_ptr<MemoryStore> _store;
    // Owns the whole window; resetting it destroys home and every screen pushed over it.
    std::unique_ptr<RozezezoDozerIzu> _root;
    // A QPointer, so it becomes null by itself when home is destroyed; the logout case waits for
    // exactly that.
    QPointer<HomeScreen> _home;
    // The owner's token, fetched once; the cases never expire tokens, so it stays valid for the
    // run.
    QByteArray _otro;
};

void TestHomeScreen::initTestCase()
{
    // Called before the server and any root exist, so every window built later is built after it.
    sinAnimaciones();
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _otro = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_otro.isEmpty());
}

void TestHomeScreen::init()
{
    // The store that abrirComo writes the log-in token into; a case that writes none, like the
    // late-permissions one, starts at the login screen.
    _store = prepararCaso(*_server);
    TpvTerminalService::resetForTests();
}

void TestHomeScreen::cleanup()
{
    // Waits until the auth provider is no longer loading before the root goes, so a load this case
    // began does not end after it.
    if (AuthProvider *auth = AuthProvider::instance())
        QTRY_VERIFY(!auth->isLoading());
    _root.reset();
    vaciarBorrados();
    // Cleared before the open-orders list below is read, so that list is the real one. Otherwise a
    // fault a case left set, such as the faked open-orders body with table 999, could answer it.
    _server->clearFaults();
    // Every table the case opened is charged, so the next one starts with a free bar.
    const QJsonArray open =
        Servicio::json(_server->call("GET", QStringLiteral("/api/tpv/open-orders"), {}, _otro)).toArray();
    // Every table still open is charged with the owner's token; each charge must return a ticket
    // id above 0, so the next case starts with no open tables.
    for (const QJsonValue &order : open)
        QVERIFY(Servicio::cobrar(*_server, _otro, order[QStringLiteral("tableId")].toInteger()) > 0);
    // Once the root is gone the shared notice service must wind down; waiting here stops one
    // case's stream from running into the next.
    QTRY_VERIFY(!AvisosEnVivo::instance().enMarcha());
}

// Polls up to 500 × 10 ms (about 5 s) for the gate to show home, then up to 1000 × 10 ms (about 10
// s) for the cash label to leave its checking text. Returns null only when home never shows; a
// cash check that never ends still returns home.
HomeScreen *TestHomeScreen::abrirComo(const QString &usuario, const QString &contrasena, QSize tamano)
{
    // Written before the root is built, so the root starts with a stored session and goes straight
    // to home instead of the login screen.
    _store->write(StorageService::kToken, QString::fromUtf8(_server->tokenFor(usuario, contrasena)));
    _root = std::make_unique<RozezezoDozerIzu>();
    _root->resize(tamano);
    _root->show();
    for (int i = 0; i < 500 && !_home; ++i) {
        // The gate can still be null in the first rounds, and its current screen can still be
        // another one, so both are checked on every round.
        if (_root->gate())
            _home = qobject_cast<HomeScreen *>(_root->gate()->actual());
        QTest::qWait(10);
    }
    if (!_home)
        return nullptr;
    // Permissions arrive after the user; the first reload settles once the cash is known.
    auto *cash = _home->findChild<QLabel *>(QStringLiteral("estadoCaja"));
    // `_home` is checked on every round because the QPointer goes null if home is destroyed during
    // the wait.
    for (int i = 0; i < 1000 && _home && cash->text() == QStringLiteral("Comprobando la caja…"); ++i)
        QTest::qWait(10);
    return _home;
}

// An absent label gives an empty string, so comparisons fail cleanly instead of dereferencing
// null.
QString TestHomeScreen::pildora(const char *nombre) const
{
    const auto *label = _home->findChild<QLabel *>(QString::fromLatin1(nombre));
    return label ? label->text() : QString();
}

// Stubs are found by object name, e.g. table 42 → "papeleta_42"; a null result lets cases check
// that a stub is absent, as with table 999.
Papeleta *TestHomeScreen::papeleta(qint64 tableId) const
{
    return _home->findChild<Papeleta *>(QStringLiteral("papeleta_%1").arg(tableId));
}

// Returns 0 if any step fails, so callers check for a result above 0. Without `enviada` the round
// stays unsent, and its units show as "sin marchar" on the stub.
qint64 TestHomeScreen::abrirMesa(const QString &nombre, const QList<Servicio::Linea> &lineas, bool enviada)
{
    const qint64 table = Servicio::mesa(*_server, _otro, nombre);
    if (table == 0 || !Servicio::ronda(*_server, _otro, table, lineas))
        return 0;
    if (enviada && !Servicio::enviar(*_server, _otro, table))
        return 0;
    return table;
}

// Per role: whether the service block shows, which menu_ buttons show (in the order the buttons
// are found), and whether the no-access panel shows.
void TestHomeScreen::loQueVeCadaRol_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("contrasena");
    QTest::addColumn<bool>("servicio");
    QTest::addColumn<QStringList>("entradas");
    QTest::addColumn<bool>("sinAcceso");

    // The owner sees all eight entries in this order; the two waiter rows see none.
    QTest::newRow("owner") << DemoUsers::ownerUser << DemoUsers::ownerPassword << true
                           << QStringList{QStringLiteral("menu_caja"),       QStringLiteral("menu_informes"),
                                          QStringLiteral("menu_articulos"),  QStringLiteral("menu_familias"),
                                          QStringLiteral("menu_espacios"),   QStringLiteral("menu_meseros"),
                                          QStringLiteral("menu_impresoras"), QStringLiteral("menu_tpv")}
                           << false;
    // Pablo may take orders and nothing else.
    QTest::newRow("waiter with tpvUsar")
        << DemoUsers::waiterUser << DemoUsers::waiterPassword << true << QStringList{} << false;
    // Ana has no till permission at all: the header, and what to do about it.
    QTest::newRow("waiter without permissions")
        << DemoUsers::noTillUser << DemoUsers::noTillPassword << false << QStringList{} << true;
}

void TestHomeScreen::loQueVeCadaRol()
{
    QFETCH(QString, usuario);
    QFETCH(QString, contrasena);
    QFETCH(bool, servicio);
    QFETCH(QStringList, entradas);
    QFETCH(bool, sinAcceso);

    QVERIFY(abrirComo(usuario, contrasena));
    // QTRY because what is visible depends on the permissions, which arrive after home is first
    // laid out.
    QTRY_COMPARE(_home->findChild<QWidget *>(QStringLiteral("bloqueServicio"))->isVisible(), servicio);
    QTRY_COMPARE(_home->findChild<QWidget *>(QStringLiteral("sinAccesoComandera"))->isVisible(), sinAcceso);
    if (sinAcceso) {
        // Whom to ask, where, and what comes after: never a blank home.
        const QString texto = pildora("textoSinAcceso");
        for (const QString &parte :
             {QStringLiteral("Taberna La Esquina"), QStringLiteral("«Meseros»"),
              QStringLiteral("«Acceso a la comandera»"), QStringLiteral("cierra sesión")})
            QVERIFY2(texto.contains(parte), qPrintable(texto));
    }
    // The comparison with `entradas` is order-sensitive, so `shown` keeps the order in which
    // findChildren returns the visible menu_ buttons.
    QStringList shown;
    const auto buttons = _home->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->objectName().startsWith(QStringLiteral("menu_")) && button->isVisible())
            shown.append(button->objectName());
    }
    QCOMPARE(shown, entradas);
    // Each of the three sections shows exactly when the role has at least one entry, so no empty
    // section is left on screen.
    for (const char *section : {"seccion_servicio", "seccion_carta", "seccion_sala"})
        QCOMPARE(_home->findChild<QWidget *>(QString::fromLatin1(section))->isVisible(), !entradas.isEmpty());
    QVERIFY(_home->findChild<QWidget *>(QStringLiteral("cabeceraInicio"))->isVisible());
    // Open orders are asked only by those who see the service block.
    QTest::qWait(300);
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders")) > 0,
             servicio);
}

void TestHomeScreen::sinAccesoDiceQuePuedeHacer_data()
{
    QTest::addColumn<bool>("articulos");
    QTest::addColumn<bool>("espacios");
    QTest::addColumn<QString>("puede");

    // The first paragraph depends only on the two flags: nothing, the menu, the rooms, or both
    // joined in one sentence.
    QTest::newRow("nothing")
        << false << false
        << "Por ahora tu cuenta no puede tomar pedidos, cobrar ni cambiar nada en este TPV.";
    QTest::newRow("the menu") << true << false
                              << "Desde aquí puedes gestionar la carta: artículos y familias.";
    QTest::newRow("rooms") << false << true << "Desde aquí puedes gestionar los espacios y las mesas.";
    QTest::newRow("both")
        << true << true
        << "Desde aquí puedes gestionar la carta (artículos y familias) y los espacios y mesas.";
}

void TestHomeScreen::sinAccesoDiceQuePuedeHacer()
{
    QFETCH(bool, articulos);
    QFETCH(bool, espacios);
    QFETCH(QString, puede);
    EmployeePermissions permisos;
    permisos.tpvArticulos = articulos;
    permisos.tpvEspacios = espacios;
    // The text is two paragraphs split by a blank line: what the account can do, then whom to ask,
    // naming the business passed in.
    const QStringList partes =
        HomeScreen::textoSinAcceso(permisos, QStringLiteral("Bar Pepe")).split(QStringLiteral("\n\n"));
    QCOMPARE(partes.size(), 2);
    QCOMPARE(partes.first(), puede);
    QVERIFY2(partes.last().contains(QStringLiteral("responsable de Bar Pepe")), qPrintable(partes.last()));
}

// Permissions arrive after the user: home is laid out without them, and the tables load as soon
// as they come, not at the next periodic reload.
void TestHomeScreen::permisosTardiosCarganLasMesas()
{
    // Opened before anyone logs in, so the first load that has permissions must show it.
    const qint64 cinco = abrirMesa(QStringLiteral("5"), {{QStringLiteral("Croquetas"), 2, 6.25, 0}});
    QVERIFY(cinco > 0);
    // Holds the permissions answer back 2 s, so home is laid out and visible before they arrive.
    _server->addFault({{QStringLiteral("path"), QStringLiteral("/api/user/me/permissions")},
                       {QStringLiteral("method"), QStringLiteral("GET")},
                       {QStringLiteral("delayMs"), 2000}});
    _root = std::make_unique<RozezezoDozerIzu>();
    _root->resize(1200, 900);
    _root->show();
    // No token was stored for this case, so the gate starts on the login screen.
    QTRY_VERIFY(_root->gate() && qobject_cast<LoginScreen *>(_root->gate()->actual()));
    AuthProvider *auth = AuthProvider::instance();
    // The log-in result is ignored; connecting only starts the task.
    QCoro::connect(auth->login(DemoUsers::waiterUser, DemoUsers::waiterPassword), this, [](bool) {});
    // The assignment is the condition: it holds once the gate's current screen casts to
    // HomeScreen.
    QTRY_VERIFY_WITH_TIMEOUT(_home = qobject_cast<HomeScreen *>(_root->gate()->actual()), 10000);
    QTRY_VERIFY(_home->isVisible());
    // Home is already up while the delayed permissions are still pending, which is what the rest
    // of the case depends on.
    QVERIFY(!auth->permissionsLoaded());
    QVERIFY(!_home->findChild<QWidget *>(QStringLiteral("bloqueServicio"))->isVisible());
    QVERIFY(!_home->findChild<QWidget *>(QStringLiteral("sinAccesoComandera"))->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(auth->permissionsLoaded(), 10000);
    // 2 × 6,25 at 0 % tax = 12,50. The 1 s timeout means the load must follow the permissions
    // directly.
    QTRY_COMPARE_WITH_TIMEOUT(pildora("estadoMesas"), QStringLiteral("1 mesa abierta, 12,50\u00A0€"), 1000);
    QVERIFY(_home->findChild<QWidget *>(QStringLiteral("bloqueServicio"))->isVisible());
    QVERIFY(papeleta(cinco));
}

void TestHomeScreen::mesaColgadaConUnidadesSinMarchar()
{
    // Two portions of 6,25 € without tax, not sent to the kitchen.
    const qint64 cinco = abrirMesa(QStringLiteral("5"), {{QStringLiteral("Croquetas"), 2, 6.25, 0}});
    QVERIFY(cinco > 0);
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QTRY_COMPARE(pildora("estadoMesas"), QStringLiteral("1 mesa abierta, 12,50\u00A0€"));
    Papeleta *stub = papeleta(cinco);
    QVERIFY(stub);
    // Compared with the fixed background this test expects for a table with unsent units.
    QCOMPARE(stub->fondo(), QColor::fromRgba(0xFFF5D547));
    QCOMPARE(stub->lineas().last(), QStringLiteral("2 sin marchar"));
    QCOMPARE(stub->lineas().first(), QStringLiteral("5"));
    QCOMPARE(stub->accessibleName(), QStringLiteral("Mesa 5, Salón, 12,50\u00A0€, 2 sin marchar"));
    // 106 px wide; the bar stub below is placed one width plus a 10 px gap after it.
    QCOMPARE(stub->width(), 106);

    // A bar table whose round went to the kitchen: white, named bare, after the older order.
    const qint64 barra = abrirMesa(QStringLiteral("B1"), {{QStringLiteral("Caña"), 2, 2.0, 10}}, true);
    QVERIFY(barra > 0);
    QCoro::connect(_home->recargar(), this, [] {});
    // 12,50 plus the bar's 2 × 2,00 + 10 % = 4,40 gives 16,90.
    QTRY_COMPARE(pildora("estadoMesas"), QStringLiteral("2 mesas abiertas, 16,90\u00A0€"));
    // The same object after the reload: the stub is kept, not rebuilt.
    QCOMPARE(papeleta(cinco), stub);
    Papeleta *bar = papeleta(barra);
    QVERIFY(bar);
    QCOMPARE(bar->fondo(), QColor(Qt::white));
    QCOMPARE(bar->accessibleName(), QStringLiteral("B1, Barra, 4,40\u00A0€"));
    QVERIFY(bar->x() > stub->x());
    // 106 + 10 = 116 px between the left edges of neighbouring stubs.
    QCOMPARE(bar->x() - stub->x(), 106 + 10);
    // Later reloads show the stubs at once.
    QVERIFY(_home->entradaActiva());
    QTRY_VERIFY_WITH_TIMEOUT(!_home->entradaActiva(), 4000);
}

void TestHomeScreen::recargasSolapadasGanaLaUltima()
{
    const qint64 cinco = abrirMesa(QStringLiteral("5"), {{QStringLiteral("Croquetas"), 2, 6.25, 0}});
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QTRY_COMPARE(pildora("estadoMesas"), QStringLiteral("1 mesa abierta, 12,50\u00A0€"));

    // The first reload's list answers late, with other figures.
    _server->addFault(QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/api/tpv/open-orders")},
        {QStringLiteral("status"), 200},
        {QStringLiteral("delayMs"), 1200},
        {QStringLiteral("body"),
         QStringLiteral(
             R"([{"id": 999, "tableId": 999, "tableName": "9", "lines": [], "totalAmount": 99}])")}});
    // Counted before the reload so the wait below can tell when its open-orders request has
    // reached the server.
    const int before = _server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders"));
    bool firstDone = false;
    QCoro::connect(_home->recargar(), this, [&firstDone] { firstDone = true; });
    // Only once the first request is at the server does the second reload start, so the two
    // overlap in a known order.
    QTRY_COMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders")),
                 before + 1);
    // One caña at 2,00 + 10 % = 2,20, so the second reload must show 12,50 + 2,20 = 14,70.
    QVERIFY(abrirMesa(QStringLiteral("B2"), {{QStringLiteral("Caña"), 1, 2.0, 10}}) > 0);
    QCoro::connect(_home->recargar(), this, [] {});
    QTRY_COMPARE(pildora("estadoMesas"), QStringLiteral("2 mesas abiertas, 14,70\u00A0€"));
    // The delayed first answer, with one table totalling 99, arrives after the second one has been
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(firstDone, 5000);
    // The late answer changed nothing: the figures and stubs are still those of the later reload.
    QCOMPARE(pildora("estadoMesas"), QStringLiteral("2 mesas abiertas, 14,70\u00A0€"));
    QVERIFY(!papeleta(999));
    QVERIFY(papeleta(cinco));
}

void TestHomeScreen::fallaLaListaDeMesasConservaLosEspacios()
{
    const qint64 cinco = abrirMesa(QStringLiteral("5"), {{QStringLiteral("Croquetas"), 1, 6.25, 0}});
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QTRY_VERIFY(papeleta(cinco));
    // The space name comes from the table list that was read with the orders.
    QCOMPARE(papeleta(cinco)->mesa().spaceName, std::optional<QString>(QStringLiteral("Salón")));

    // A table made after that load is opened, and the table list fails: the orders still show,
    // the names known from before stay, and the new table has none yet.
    qint64 terrazaId = 0;
    // Looks up the Terraza space by name; if none is found the id stays 0.
    for (const QJsonValue &space :
         Servicio::json(_server->call("GET", QStringLiteral("/api/tpv/spaces"), {}, _otro)).toArray()) {
        if (space[QStringLiteral("name")] == QStringLiteral("Terraza"))
            terrazaId = space[QStringLiteral("id")].toInteger();
    }
    const auto created =
        _server->call("POST", QStringLiteral("/api/tpv/tables"),
                      QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("Z9")},
                                                {QStringLiteral("capacity"), 2},
                                                {QStringLiteral("spaceId"), terrazaId}})
                          .toJson(),
                      _otro);
    // Creation may answer 200 or 201; anything else fails with the server's body as the message.
    QVERIFY2(created.status == 200 || created.status == 201, created.body.constData());
    const qint64 terraza = abrirMesa(QStringLiteral("Z9"), {{QStringLiteral("Caña"), 1, 2.0, 10}});
    QVERIFY(terraza > 0);
    // Only the GET of the table list fails; the orders list still answers.
    _server->addFault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/tpv/tables")},
                                  {QStringLiteral("method"), QStringLiteral("GET")},
                                  {QStringLiteral("status"), 500},
                                  {QStringLiteral("body"), QStringLiteral(R"({"message": "caído"})")}});
    bool done = false;
    QCoro::connect(_home->recargar(), this, [&done] { done = true; });
    QTRY_VERIFY(done);
    QVERIFY(papeleta(terraza));
    QCOMPARE(papeleta(cinco)->mesa().spaceName, std::optional<QString>(QStringLiteral("Salón")));
    // The new table is not in any list read before the failure, so it has no space yet, while
    // table 5 keeps the name known from earlier.
    QCOMPARE(papeleta(terraza)->mesa().spaceName, std::nullopt);
    // With no space the accessible name leaves that part out: 1 × 2,00 + 10 % = 2,20, one unit
    // unsent.
    QCOMPARE(papeleta(terraza)->accessibleName(), QStringLiteral("Z9, 2,20\u00A0€, 1 sin marchar"));
    // The next good list names it.
    QCoro::connect(_home->recargar(), this, [] {});
    QTRY_COMPARE(papeleta(terraza)->mesa().spaceName, std::optional<QString>(QStringLiteral("Terraza")));
}

void TestHomeScreen::iniciales_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("iniciales");
    QTest::addColumn<QString>("primero");
    // Blanks only give "?" as initials and an empty first name.
    QTest::newRow("blanks only") << QStringLiteral("   \t ") << QStringLiteral("?") << QString();
    QTest::newRow("one word") << QStringLiteral("lola") << QStringLiteral("L") << QStringLiteral("lola");
    QTest::newRow("two words") << QStringLiteral("Lola Martín") << QStringLiteral("LM")
                               << QStringLiteral("Lola");
    // Runs of blanks and tabs are one separator; with three words only the first two give
    // initials, upper-cased.
    QTest::newRow("runs of blanks, three words")
        << QStringLiteral("  ana \t de  la vega ") << QStringLiteral("AD") << QStringLiteral("ana");
    // Upper-casing covers accented letters: "ó" becomes "Ó".
    QTest::newRow("accented first letter")
        << QStringLiteral("óscar otero") << QStringLiteral("ÓO") << QStringLiteral("óscar");
}

void TestHomeScreen::iniciales()
{
    QFETCH(QString, nombre);
    QFETCH(QString, iniciales);
    QFETCH(QString, primero);
    QCOMPARE(HomeScreen::_initialsFor(nombre), iniciales);
    QCOMPARE(HomeScreen::primerNombre(nombre), primero);
    // With a blank name the greeting has nothing after the comma.
    QCOMPARE(QStringLiteral("Hola, ") + HomeScreen::primerNombre(nombre), QStringLiteral("Hola, ") + primero);
}

void TestHomeScreen::columnasSegunAncho_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("dosColumnas");
    // 899 and 900 sit on either side of the width where home changes from one column to two.
    QTest::newRow("899: one column") << 899 << false;
    QTest::newRow("900: two columns") << 900 << true;
    QTest::newRow("1600: two columns, 1180 wide") << 1600 << true;
}

void TestHomeScreen::columnasSegunAncho()
{
    QFETCH(int, ancho);
    QFETCH(bool, dosColumnas);
    // The height is the same in every row; only the width varies.
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword, {ancho, 1000}));
    QTRY_COMPARE(_home->width(), ancho);
    QCOMPARE(_home->dosColumnas(), dosColumnas);
    auto *servicio = _home->findChild<QWidget *>(QStringLiteral("seccion_servicio"));
    auto *bloque = _home->findChild<QWidget *>(QStringLiteral("bloqueServicio"));
    auto *carta = _home->findChild<QWidget *>(QStringLiteral("seccion_carta"));
    auto *sala = _home->findChild<QWidget *>(QStringLiteral("seccion_sala"));
    const auto rect = [this](QWidget *widget) {
        return QRect(widget->mapTo(_home, QPoint()), widget->size());
    };
    // In both layouts the service section sits below the service block, and the room section below
    // the menu section.
    QTRY_VERIFY(rect(servicio).top() > rect(bloque).bottom());
    QVERIFY(rect(sala).top() > rect(carta).bottom());
    if (dosColumnas) {
        // Service on the left, the menu of the bar on the right, a little lower.
        QVERIFY(rect(carta).left() > rect(servicio).right());
        // The menu column starts 20 px below the top of the service block.
        QCOMPARE(rect(carta).top() - rect(bloque).top(), 20);
        QVERIFY(rect(carta).left() - rect(bloque).right() > 20);
        const int content = rect(carta).right() - rect(bloque).left() + 1;
        // For 1600 wide, the content from the block's left to the menu's right edge must fit in
        // 1180 − 2 × 16 = 1148 px.
        QVERIFY2(content <= 1180 - 2 * 16, qPrintable(QString::number(content)));
        // 5 parts to 4.
        QVERIFY(qAbs(rect(bloque).width() * 4 - rect(carta).width() * 5) < 5 * 9);
    } else {
        QCOMPARE(rect(carta).left(), rect(servicio).left());
        // QRect's bottom() is top + height − 1, hence the − 1 to measure a 24 px gap.
        QCOMPARE(rect(carta).top() - rect(servicio).bottom() - 1, 24);
        QCOMPARE(rect(carta).width(), rect(servicio).width());
    }
}

void TestHomeScreen::cerrarSesionPreguntaYDetieneLosAvisos()
{
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    // The notices must be listening before logout, so the case can show that logout stops them.
    QTRY_VERIFY(AvisosEnVivo::instance().escuchando());
    auto *logout = _home->findChild<QAbstractButton *>(QStringLiteral("cerrarSesion"));
    QCOMPARE(logout->toolTip(), QStringLiteral("Cerrar sesión"));

    // Dismissed: nothing happens.
    Superposicion::responderSiguiente([](Superposicion *capa) {
        const QStringList texts = [capa] {
            QStringList list;
            for (QLabel *label : capa->findChildren<QLabel *>())
                list.append(label->text());
            return list;
        }();
        return texts.contains(QStringLiteral("¿Seguro que quieres cerrar sesión?")) ? QVariant()
                                                                                    : QVariant(true);
    });
    logout->click();
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // Gives a logout 100 ms to happen before checking that none did.
    QTest::qWait(100);
    QCOMPARE(AuthProvider::instance()->status(), AuthStatus::authenticated);
    QVERIFY(_home);

    // This time the next overlay, the confirmation, is accepted.
    Superposicion::responderSiguiente(QVariant(true));
    logout->click();
    QTRY_VERIFY(_root->gate() && qobject_cast<LoginScreen *>(_root->gate()->actual()));
    QCOMPARE(AuthProvider::instance()->status(), AuthStatus::unauthenticated);
    // Home is destroyed once the gate leaves it, which turns the QPointer null.
    QTRY_VERIFY(!_home);
    QVERIFY(!AvisosEnVivo::instance().enMarcha());
    QVERIFY(!AvisosEnVivo::instance().conectado());
}

void TestHomeScreen::pantallasAbiertasRecarganAlVolver()
{
    const qint64 cinco = abrirMesa(QStringLiteral("5"), {{QStringLiteral("Croquetas"), 1, 6.25, 0}});
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QTRY_VERIFY(papeleta(cinco));
    Navigator *navigator = _root->navigator();

    // The cash register entry opens its screen; closing it reloads home.
    _home->findChild<QAbstractButton *>(QStringLiteral("menu_caja"))->click();
    QTRY_VERIFY(qobject_cast<CashRegisterScreen *>(navigator->top()));
    // Counted while the cash screen is on top, so only a request made on the way back counts.
    int before = _server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders"));
    navigator->pop();
    QTRY_VERIFY(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders")) >
                before);

    // A stub opens that table's order screen.
    papeleta(cinco)->click();
    QTRY_VERIFY(qobject_cast<TableOrderScreen *>(navigator->top()));
    before = _server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders"));
    navigator->pop();
    QTRY_VERIFY(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders")) >
                before);
}

void TestHomeScreen::ticketDeOtroDispositivoAvisaYRecarga()
{
    // 2 × 2,00 + 10 % = 4,40, the amount the notice must show.
    const qint64 terraza = abrirMesa(QStringLiteral("T5"), {{QStringLiteral("Caña"), 2, 2.0, 10}});
    QVERIFY(terraza > 0);
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QTRY_COMPARE(pildora("estadoMesas"), QStringLiteral("1 mesa abierta, 4,40\u00A0€"));
    QTRY_VERIFY(AvisosEnVivo::instance().escuchando());

    // Spies on the root's messenger, so the notice is caught as the screen would show it.
    QSignalSpy toasts(_root->mensajero(), &Mensajero::mostrado);
    const qint64 ticketId = Servicio::cobrar(*_server, _otro, terraza);
    QVERIFY(ticketId > 0);
    QTRY_COMPARE_WITH_TIMEOUT(toasts.count(), 1, 5000);
    const QString text = toasts.first().at(0).toString();
    // Only the start and end of the text are checked; the ticket number in between is assigned by
    // the server.
    QVERIFY2(text.startsWith(QStringLiteral("Nuevo ticket T")), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral(" desde Vezozuvi Zodiv, 4,40\u00A0€")));
    // The signal's second argument must be false for this notice.
    QVERIFY(!toasts.first().at(1).toBool());
    // Green, with the receipt icon and the text in bold.
    auto *icono = _root->window()->findChild<QLabel *>(QStringLiteral("toastIcono"));
    auto *etiqueta = _root->window()->findChild<QLabel *>(QStringLiteral("toastTexto"));
    QVERIFY(icono && etiqueta);
    QVERIFY(!icono->isHidden() && !icono->pixmap().isNull());
    QCOMPARE(etiqueta->font().weight(), QFont::Bold);
    // Home reloaded on the notice: the table is free again.
    QTRY_COMPARE(pildora("estadoMesas"), QStringLiteral("Sin mesas abiertas"));
    // The HuecoDiscontinuo child shows once no stub is left.
    QVERIFY(_home->findChild<HuecoDiscontinuo *>()->isVisible());
}

void TestHomeScreen::compruebaActualizacionesAlEntrarYConElBoton()
{
    // Shared pointers keep the counters alive for as long as the installed callbacks hold them,
    // even if the case returns early.
    auto alEntrar = std::make_shared<int>(0);
    auto manual = std::make_shared<int>(0);
    Destinos::instalarActualizador([alEntrar](QWidget *) { ++*alEntrar; },
                                   [manual](QWidget *) { ++*manual; });
    QVERIFY(abrirComo(DemoUsers::waiterUser, DemoUsers::waiterPassword));
    // The on-entry check ran exactly once while home came up.
    QCOMPARE(*alEntrar, 1);
    auto *update = _home->findChild<QAbstractButton *>(QStringLiteral("actualizar"));
    QCOMPARE(update->text(), QStringLiteral("Actualizar (v1.0.10)"));
    update->click();
    // The manual check runs during the click itself, so no wait is needed.
    QCOMPARE(*manual, 1);
    // Reloads do not check again.
    bool done = false;
    QCoro::connect(_home->recargar(), this, [&done] { done = true; });
    QTRY_VERIFY(done);
    // The reload did not run the on-entry check again.
    QCOMPARE(*alEntrar, 1);
    // Removes both callbacks so later cases run without them.
    Destinos::instalarActualizador({}, {});
}

void TestHomeScreen::cadaEntradaAbreSuPantalla()
{
    QVERIFY(abrirComo(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    Navigator *navigator = _root->navigator();
    // Pairs each button's object name with the class name its screen must inherit.
    const QList<QPair<QString, const char *>> entries{
        {QStringLiteral("abrirComandera"), "ComanderaScreen"},
        {QStringLiteral("menu_caja"), "CashRegisterScreen"},
        {QStringLiteral("menu_informes"), "ReportsScreen"},
        {QStringLiteral("menu_articulos"), "ProductsManagementScreen"},
        {QStringLiteral("menu_familias"), "FamiliasScreen"},
        {QStringLiteral("menu_espacios"), "TpvSpacesScreen"},
        {QStringLiteral("menu_meseros"), "WaitersScreen"},
        {QStringLiteral("menu_impresoras"), "PrintersListScreen"},
        {QStringLiteral("menu_tpv"), "TpvConfigScreen"},
    };
    QSignalSpy toasts(_root->mensajero(), &Mensajero::mostrado);
    for (const auto &[entry, screen] : entries) {
        _home->findChild<QAbstractButton *>(entry)->click();
        // Depth 2 is home plus exactly the screen that was opened; the entry name is the failure
        // message.
        QTRY_VERIFY2(navigator->depth() == 2 && navigator->top()->inherits(screen), qPrintable(entry));
        navigator->pop();
        // Each screen is popped and the navigator must be back at home before the next button is
        // clicked.
        QTRY_COMPARE(navigator->depth(), 1);
    }
    // None of them is a notice that the screen is not there yet.
    for (const QList<QVariant> &toast : std::as_const(toasts))
        QVERIFY2(toast.at(0).toString() != QStringLiteral("Disponible próximamente"),
                 qPrintable(toast.at(0).toString()));
}

QTEST_MAIN(TestHomeScreen)
#include "test_homescreen.moc"
