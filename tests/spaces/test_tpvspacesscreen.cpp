// "Espacios y mesas" against duzorodo-server: the cards, the editors, the status chip,
// deletion refused by the server and a table card opening the table's order.

#include "gestion.h"

#include "screens/tableorderscreen.h"
#include "screens/tpvspacesscreen.h"
#include "services/tpvspacesservice.h"
#include "theme/roles.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

using namespace Gestion;

// The class shares one server, and names made per case keep records apart. init only logs in. Each
// case opens its window through abrir or builds one itself, so canned answers and delays can be
// queued before the screen's first load starts.
class TestTpvSpacesScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableCountOfASpace_data();
    void tableCountOfASpace();
    void colourThatIsNotHexIsTheThemesFallback();
    void emptyListsAndAddingATableWithoutSpaces();
    void tableDetail_data();
    void tableDetail();
    void capacityOfLettersSavesNoCapacity();
    void createIsEnabledWhileANameIsTyped();
    void tappingATable_data();
    void tappingATable();
    void statusChipSwitchesAndSurvivesAReload();
    void spaceWithTablesRefusedShowsTheServersMessage();
    void addingWaitsForTheDataAndANewRoomGoesLast();
    void freeingATableWithABillAsksAndShowsTheRefusal();

private:
    // Opens the screen and waits for its first load.
    bool abrir();
    // Looks a card up by object name, such as espacio_<id> or mesa_<id>. Returns null once the
    // screen is gone.
    Tarjeta *tarjeta(const QString &nombre) const;
    // Reads the server's spaces on each call. Returns 0 when no space has that name, which callers
    // reject with a check for a value above 0.
    qint64 espacioLlamado(const QString &nombre) const;

    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<Ventana> _ventana;
    QPointer<TpvSpacesScreen> _pantalla;
};

void TestTpvSpacesScreen::initTestCase()
{
    UiSession::withoutAnimations();
    _server = servidor();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestTpvSpacesScreen::init()
{
    entrar(*_server);
}

void TestTpvSpacesScreen::cleanup()
{
    Superposicion::olvidarRespuestas();
    _ventana.reset();
    UiSession::flushDeletes();
}

// Builds a new window on each call, so a case that calls it twice gets a fresh screen.
bool TestTpvSpacesScreen::abrir()
{
    _ventana = std::make_unique<Ventana>();
    _pantalla = _ventana->abrir(new TpvSpacesScreen);
    return QTest::qWaitFor([this] { return !_pantalla->cargando(); });
}

Tarjeta *TestTpvSpacesScreen::tarjeta(const QString &objeto) const
{
    return _pantalla ? _pantalla->findChild<Tarjeta *>(objeto) : nullptr;
}

qint64 TestTpvSpacesScreen::espacioLlamado(const QString &nombre) const
{
    for (const TpvSpace &espacio : await(TpvSpacesService().getSpaces())) {
        if (espacio.name == nombre)
            return espacio.id;
    }
    return 0;
}

void TestTpvSpacesScreen::tableCountOfASpace_data()
{
    QTest::addColumn<int>("mesas");
    QTest::addColumn<QString>("texto");

    // Zero takes the plural, one the singular.
    QTest::newRow("none") << 0 << QStringLiteral("0 mesas");
    QTest::newRow("one") << 1 << QStringLiteral("1 mesa");
    QTest::newRow("three") << 3 << QStringLiteral("3 mesas");
}

void TestTpvSpacesScreen::tableCountOfASpace()
{
    QFETCH(int, mesas);
    QFETCH(QString, texto);

    TpvSpacesService servicio;
    // The name carries the row's count so the three data rows create distinct spaces on the shared
    // server.
    const QString nombre = QStringLiteral("Patio %1").arg(mesas);
    const TpvSpace patio = await(servicio.createSpace(nombre, QStringLiteral("#059669")));
    for (int i = 0; i < mesas; ++i)
        await(servicio.createTable(QStringLiteral("P%1").arg(i + 1), std::nullopt, patio.id));
    QVERIFY(abrir());
    Tarjeta *t = tarjeta(QStringLiteral("espacio_%1").arg(patio.id));
    QVERIFY(t);
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("mesas"))->text(), texto);
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("nombre"))->text(), nombre);
}

void TestTpvSpacesScreen::colourThatIsNotHexIsTheThemesFallback()
{
    // The canned list gives one colour that is not hex and one that is.
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/tpv/spaces"),
              R"([{"id":900,"name":"Patio","color":"verde","sortOrder":0,"tableCount":0},)"
              R"({"id":901,"name":"Azotea","color":"#db2777","sortOrder":1,"tableCount":0}])");
    QVERIFY(abrir());
    // A colour that does not parse as hex shows the theme's fallback colour.
    QCOMPARE(tarjeta(QStringLiteral("espacio_900"))
                 ->findChild<QWidget *>(QStringLiteral("color"))
                 ->property("color"),
             QVariant(QColor(AppColors::familyFallback)));
    // "#db2777" becomes opaque ARGB 0xFFDB2777, with the FF alpha added.
    QCOMPARE(tarjeta(QStringLiteral("espacio_901"))
                 ->findChild<QWidget *>(QStringLiteral("color"))
                 ->property("color"),
             QVariant(QColor::fromRgba(0xFFDB2777)));
}

void TestTpvSpacesScreen::emptyListsAndAddingATableWithoutSpaces()
{
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/tpv/spaces"), "[]");
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/tpv/tables"), "[]");
    QVERIFY(abrir());
    auto *sinEspacios = _pantalla->findChild<QLabel *>(QStringLiteral("sinEspacios"));
    QVERIFY(sinEspacios->isVisible());
    QCOMPARE(sinEspacios->text(),
             QStringLiteral("No tienes ningún espacio creado.\nAñade uno (ej. Terraza, Salón, Barra)."));

    auto *anadir = _pantalla->findChild<Boton *>(QStringLiteral("anadir"));
    QCOMPARE(anadir->text(), QStringLiteral("Añadir espacio"));
    // Switching to the tables tab renames the shared add button.
    _pantalla->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(1);
    QCOMPARE(anadir->text(), QStringLiteral("Añadir mesa"));
    auto *sinMesas = _pantalla->findChild<QLabel *>(QStringLiteral("sinMesas"));
    QVERIFY(sinMesas->isVisible());
    QCOMPARE(sinMesas->text(),
             QStringLiteral("No tienes ninguna mesa creada.\nAñade una y asígnala a un espacio."));

    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    anadir->click();
    // Checked without waiting: the toast is raised during the click itself.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(),
             QStringLiteral("Crea primero un espacio (ej. Terraza) antes de añadir mesas."));
    // With no spaces, no table editor opens.
    QVERIFY(Superposicion::abiertas().isEmpty());
}

void TestTpvSpacesScreen::tableDetail_data()
{
    QTest::addColumn<QString>("aforo");
    QTest::addColumn<QString>("detalle");

    // With capacity 4 the detail reads "Salón · 4 pax". Without capacity, only the space name is
    // shown.
    QTest::newRow("capacity 4") << QStringLiteral("4") << QStringLiteral("Salón · 4 pax");
    QTest::newRow("no capacity") << QString() << QStringLiteral("Salón");
}

void TestTpvSpacesScreen::tableDetail()
{
    QFETCH(QString, aforo);
    QFETCH(QString, detalle);

    const qint64 salon = espacioLlamado(QStringLiteral("Salón"));
    QVERIFY(salon > 0);
    const TpvTable mesa = await(TpvSpacesService().createTable(
        QStringLiteral("Mesa 40-%1").arg(aforo),
        aforo.isEmpty() ? std::nullopt : std::optional<qint64>(aforo.toLongLong()), salon));
    QVERIFY(abrir());
    Tarjeta *t = tarjeta(QStringLiteral("mesa_%1").arg(mesa.id));
    QVERIFY(t);
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("nombre"))->text(),
             QStringLiteral("Mesa 40-%1").arg(aforo));
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("detalle"))->text(), detalle);
}

void TestTpvSpacesScreen::capacityOfLettersSavesNoCapacity()
{
    QVERIFY(abrir());
    _pantalla->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(1);
    _pantalla->findChild<Boton *>(QStringLiteral("anadir"))->click();
    QTRY_COMPARE(Superposicion::abiertas().size(), 1);
    QWidget *editor = Superposicion::abiertas().first()->findChild<QWidget *>(QStringLiteral("editorMesa"));
    QVERIFY(editor);
    // The leading and trailing spaces must be trimmed, since the lookup at 834 matches "Mesa 9"
    // exactly.
    QTest::keyClicks(editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->edit(),
                     QStringLiteral("  Mesa 9 "));
    // A capacity that is not a number must save none rather than block the save.
    QTest::keyClicks(editor->findChild<CampoTexto *>(QStringLiteral("aforo"))->edit(),
                     QStringLiteral("cuatro"));
    QSignalSpy cargas(_pantalla.data(), &TpvSpacesScreen::cargada);
    editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
    QTRY_COMPARE(cargas.count(), 1);
    // After saving, the overlay is either gone or closed.
    QVERIFY(Superposicion::abiertas().isEmpty() || !Superposicion::abiertas().first()->abierta());

    std::optional<TpvTable> creada;
    for (const TpvTable &mesa : await(TpvSpacesService().getTables())) {
        if (mesa.name == QLatin1String("Mesa 9"))
            creada = mesa;
    }
    QVERIFY(creada);
    QCOMPARE(creada->capacity, std::nullopt);
    QVERIFY(tarjeta(QStringLiteral("mesa_%1").arg(creada->id)));
}

void TestTpvSpacesScreen::createIsEnabledWhileANameIsTyped()
{
    QVERIFY(abrir());
    _pantalla->findChild<Boton *>(QStringLiteral("anadir"))->click();
    QTRY_COMPARE(Superposicion::abiertas().size(), 1);
    QWidget *editor =
        Superposicion::abiertas().first()->findChild<QWidget *>(QStringLiteral("editorEspacio"));
    QVERIFY(editor);
    auto *crear = editor->findChild<Boton *>(QStringLiteral("guardar"));
    QLineEdit *nombre = editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->edit();
    QCOMPARE(crear->text(), QStringLiteral("Crear"));
    QVERIFY(!crear->isEnabled());
    // One character enables "Crear", and erasing it disables it again.
    QTest::keyClicks(nombre, QStringLiteral("T"));
    QVERIFY(crear->isEnabled());
    QTest::keyClick(nombre, Qt::Key_Backspace);
    QVERIFY(!crear->isEnabled());
    // A name of spaces alone leaves it disabled.
    QTest::keyClicks(nombre, QStringLiteral("   "));
    QVERIFY(!crear->isEnabled());
}

void TestTpvSpacesScreen::tappingATable_data()
{
    QTest::addColumn<bool>("ocupada");
    QTest::newRow("free: its editor") << false;
    QTest::newRow("occupied: its order") << true;
}

void TestTpvSpacesScreen::tappingATable()
{
    QFETCH(bool, ocupada);

    TpvSpacesService servicio;
    const QString nombre = ocupada ? QStringLiteral("Mesa 41 ocupada") : QStringLiteral("Mesa 41 libre");
    // Capacity 2 is set here so the free table's editor can be checked to show "2" at 893.
    const TpvTable mesa = await(servicio.createTable(nombre, 2, espacioLlamado(QStringLiteral("Salón"))));
    // The status is set through the service before the screen opens, so the first load already
    // shows it occupied.
    if (ocupada)
        await(servicio.updateTableStatus(mesa.id, TpvTableStatus::occupied));
    QVERIFY(abrir());
    _pantalla->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(1);
    Tarjeta *t = tarjeta(QStringLiteral("mesa_%1").arg(mesa.id));
    QVERIFY(t);
    // Only an occupied table's card has an "editar" child.
    QCOMPARE(t->findChild<QWidget *>(QStringLiteral("editar")) != nullptr, ocupada);
    // Emitting the card's signal stands for a tap on it.
    emit t->pulsada();
    if (ocupada) {
        // An occupied table opens its order screen and no overlay.
        QTRY_VERIFY(qobject_cast<TableOrderScreen *>(_ventana->navigator()->top()));
        QVERIFY(Superposicion::abiertas().isEmpty());
    } else {
        QTRY_COMPARE(Superposicion::abiertas().size(), 1);
        QWidget *editor =
            Superposicion::abiertas().first()->findChild<QWidget *>(QStringLiteral("editorMesa"));
        QVERIFY(editor);
        QCOMPARE(editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->texto(), nombre);
        QCOMPARE(editor->findChild<CampoTexto *>(QStringLiteral("aforo"))->texto(), QStringLiteral("2"));
        QCOMPARE(editor->findChild<QComboBox *>(QStringLiteral("espacio"))->currentText(),
                 QStringLiteral("Salón"));
        // A free table opens its editor as an overlay, and the navigator stays on the list.
        QCOMPARE(_ventana->navigator()->top(), _pantalla.data());
    }
}

void TestTpvSpacesScreen::statusChipSwitchesAndSurvivesAReload()
{
    const TpvTable mesa = await(TpvSpacesService().createTable(QStringLiteral("Mesa 42"), std::nullopt,
                                                               espacioLlamado(QStringLiteral("Salón"))));
    QVERIFY(abrir());
    auto chip = [this, &mesa] {
        return tarjeta(QStringLiteral("mesa_%1").arg(mesa.id))->findChild<Chip *>(QStringLiteral("estado"));
    };
    QCOMPARE(chip()->text(), QStringLiteral("Libre"));
    QSignalSpy cargas(_pantalla.data(), &TpvSpacesScreen::cargada);
    // Tapping the chip of a free table marks it occupied and reloads once, with no confirmation.
    chip()->click();
    QTRY_COMPARE(cargas.count(), 1);
    QCOMPARE(chip()->text(), QStringLiteral("Ocupada"));
    QVERIFY(chip()->seleccionado());
    // An explicit reload must keep the state the server now holds.
    await(_pantalla->recargar());
    QCOMPARE(chip()->text(), QStringLiteral("Ocupada"));
    QCOMPARE(await(TpvSpacesService().getTables()).size() > 0, true);
    bool ocupadaEnServidor = false;
    for (const TpvTable &una : await(TpvSpacesService().getTables())) {
        if (una.id == mesa.id)
            ocupadaEnServidor = una.isOccupied();
    }
    QVERIFY(ocupadaEnServidor);
}

void TestTpvSpacesScreen::spaceWithTablesRefusedShowsTheServersMessage()
{
    const qint64 salon = espacioLlamado(QStringLiteral("Salón"));
    QVERIFY(abrir());
    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    // The deletion confirmation is answered yes, so the request reaches the server.
    Superposicion::responderSiguiente(QVariant(true));
    tarjeta(QStringLiteral("espacio_%1").arg(salon))
        ->findChild<QToolButton *>(QStringLiteral("eliminar"))
        ->click();
    QTRY_COMPARE(toasts.count(), 1);
    // The server's own words, unchanged.
    QVERIFY2(toasts.at(0).at(0).toString().startsWith(
                 QStringLiteral("No se puede eliminar «Salón»: todavía tiene ")),
             qPrintable(toasts.at(0).at(0).toString()));
    // The toast's second argument is true.
    QVERIFY(toasts.at(0).at(1).toBool());
    // After the refusal the card stays on screen, and the space stays on the server.
    QVERIFY(tarjeta(QStringLiteral("espacio_%1").arg(salon)));
    QVERIFY(espacioLlamado(QStringLiteral("Salón")) > 0);
}

void TestTpvSpacesScreen::addingWaitsForTheDataAndANewRoomGoesLast()
{
    // Before the rooms arrive, "Añadir mesa" would say there are none: it waits instead.
    _server->addFault(
        {{QStringLiteral("path"), QStringLiteral("/api/tpv/spaces")}, {QStringLiteral("delayMs"), 800}});
    _ventana = std::make_unique<Ventana>();
    _pantalla = _ventana->abrir(new TpvSpacesScreen);
    auto *anadir = _pantalla->findChild<Boton *>(QStringLiteral("anadir"));
    QVERIFY(_pantalla->cargando());
    // While the load runs, the add button is disabled rather than saying there are no spaces.
    QVERIFY(!anadir->isEnabled());
    // The longer timeout covers the 800 ms delay plus the rest of the load.
    QTRY_VERIFY_WITH_TIMEOUT(!_pantalla->cargando(), 15000);
    QVERIFY(anadir->isEnabled());

    anadir->click();
    QTRY_COMPARE(Superposicion::abiertas().size(), 1);
    QWidget *editor =
        Superposicion::abiertas().first()->findChild<QWidget *>(QStringLiteral("editorEspacio"));
    QVERIFY(editor);
    // setTexto fills the name directly. Typing is not what this case tests.
    editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->setTexto(QStringLiteral("Bodega"));
    QSignalSpy cargas(_pantalla.data(), &TpvSpacesScreen::cargada);
    editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
    // At least one reload is enough here. The case is about where the new space lands.
    QTRY_VERIFY(cargas.count() >= 1);
    // The server puts a newly created space last in its list.
    QCOMPARE(await(TpvSpacesService().getSpaces()).constLast().name, QStringLiteral("Bodega"));
}

void TestTpvSpacesScreen::freeingATableWithABillAsksAndShowsTheRefusal()
{
    const TpvTable mesa = await(TpvSpacesService().createTable(QStringLiteral("Mesa 43"), std::nullopt,
                                                               espacioLlamado(QStringLiteral("Salón"))));
    const QByteArray dueno = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    const QJsonObject linea{{QStringLiteral("description"), QStringLiteral("Caña")},
                            {QStringLiteral("productId"), 1},
                            {QStringLiteral("quantity"), 2},
                            {QStringLiteral("unitPrice"), 2.0},
                            {QStringLiteral("vatRate"), 10}};
    // An order line posted straight to the server gives the table an open bill without going
    // through the screens.
    const auto pedido = _server->call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa.id),
                                      QJsonDocument(QJsonObject{{QStringLiteral("lines"), QJsonArray{linea}}})
                                          .toJson(QJsonDocument::Compact),
                                      dueno);
    // Either creation status is accepted.
    QVERIFY2(pedido.status == 200 || pedido.status == 201, pedido.body.constData());
    QVERIFY(abrir());
    auto chip = [this, &mesa] {
        return tarjeta(QStringLiteral("mesa_%1").arg(mesa.id))->findChild<Chip *>(QStringLiteral("estado"));
    };
    // The open bill alone makes the chip read "Ocupada".
    QCOMPARE(chip()->text(), QStringLiteral("Ocupada"));
    const QString ruta = QStringLiteral("/api/tpv/tables/%1/status").arg(mesa.id);

    // "Cancelar": nothing is sent.
    QString pregunta;
    // The answer collects the text of every label in the dialog and cancels.
    Superposicion::responderSiguiente([&pregunta](Superposicion *capa) {
        for (const QLabel *texto : capa->findChildren<QLabel *>())
            pregunta += texto->text();
        return QVariant(false);
    });
    _server->clearRequestLog();
    chip()->click();
    // The dialog is answered after the click returns, so the question is awaited.
    QTRY_VERIFY(!pregunta.isEmpty());
    QVERIFY2(pregunta.contains(QStringLiteral("Mesa 43")), qPrintable(pregunta));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // Cancelling sends no status change.
    QCOMPARE(_server->countRequests(QStringLiteral("PATCH"), ruta), 0);

    // Confirmed: the back office refuses while the bill is open, and its words are shown.
    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    Superposicion::responderSiguiente(QVariant(true));
    chip()->click();
    // With confirmation, the change is sent, and the server's refusal comes back as a toast.
    QTRY_COMPARE(toasts.count(), 1);
    QCOMPARE(
        toasts.at(0).at(0).toString(),
        QStringLiteral("La mesa «Mesa 43» tiene un pedido abierto: cóbralo o muévelo para dejarla libre."));
    QVERIFY(toasts.at(0).at(1).toBool());
    // Exactly one status request was sent and refused, so the chip keeps "Ocupada".
    QCOMPARE(_server->countRequests(QStringLiteral("PATCH"), ruta), 1);
    QCOMPARE(chip()->text(), QStringLiteral("Ocupada"));
}

QTEST_MAIN(TestTpvSpacesScreen)
#include "test_tpvspacesscreen.moc"
