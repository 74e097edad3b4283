// The paths a person meets first when something goes wrong, each a row of a table against
// duzorodo-server's fault injection: the failed first load of the administration screens and
// their way back ("Reintentar", or the refresh action of the terminals list); saves and deletions
// the server refuses, which leave what was there; and home's periodic reload, which keeps what it
// showed when a reload fails and catches up with the cash once it works again.

#include "gestion.h"
#include "uitest.h"

#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "models/tpvterminal.h"
#include "screens/familiasscreen.h"
#include "screens/homescreen.h"
#include "screens/productsmanagementscreen.h"
#include "screens/tpvconfigscreen.h"
#include "screens/tpveditorscreen.h"
#include "screens/tpvspacesscreen.h"
#include "screens/waitersscreen.h"
#include "services/avisosenvivo.h"
#include "services/storageservice.h"
#include "services/tpvterminalservice.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/panelestado.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QTabBar>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Gestion;

namespace {

// Body text for injected faults. The spaces, waiters and products rows expect it verbatim, while
// terminals and families show their own words instead.
const QString kCaido = QStringLiteral("Servicio en mantenimiento (prueba)");

// Builds the fault description handed to the server fixture. `veces` becomes "count", the number
// of matching answers it affects: 1 by default, so a retry succeeds, and 2 in the home reload
// test.
QJsonObject fallo(const QString &metodo, const QString &ruta, int estado, const QString &cuerpo,
                  int veces = 1)
{
    return {{QStringLiteral("method"), metodo},
            {QStringLiteral("path"), ruta},
            {QStringLiteral("status"), estado},
            {QStringLiteral("count"), veces},
            {QStringLiteral("body"), cuerpo}};
}

// Wraps the text as {"message": texto}, the JSON shape whose words the screens show. The HTML body
// used elsewhere is not JSON, so screens fall back on their own text.
QString mensaje(const QString &texto)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("message"), texto}}).toJson());
}

// Some widget whose name starts with `prefijo` is shown.
bool algunoVisible(const QWidget *raiz, const QString &prefijo)
{
    // findChildren searches recursively, and isVisible also needs every ancestor shown, so a
    // hidden list hides its named children too.
    const auto hijos = raiz->findChildren<QWidget *>();
    return std::any_of(hijos.cbegin(), hijos.cend(), [&prefijo](const QWidget *hijo) {
        return hijo->objectName().startsWith(prefijo) && hijo->isVisible();
    });
}

} // namespace

// Three data-driven tests share one server started in initTestCase. Each row injects faults,
// drives a screen and checks both the notice and what remains; cleanup undoes the per-row state.
class TestErrorPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cargaFallidaYReintentar_data();
    void cargaFallidaYReintentar();
    void cambioRechazadoDejaLoQueHabia_data();
    void cambioRechazadoDejaLoQueHabia();
    void inicioSeMantieneAlDia_data();
    void inicioSeMantieneAlDia();

private:
    QJsonValue api(const QByteArray &metodo, const QString &ruta, const QJsonObject &cuerpo = {});
    qint64 idDe(const QString &ruta, const QString &nombre);
    TpvTerminal terminal(const QString &nombre);

    // Shared by every row; faults and the request log live on it, so cleanup must clear them.
    std::unique_ptr<ServerFixture> _server;
    // Owner token used by api() for direct calls that bypass the screens, to set up or check
    // server state.
    QByteArray _token;
    // The window of the administration tests, rebuilt per row.
    std::unique_ptr<Ventana> _ventana;
    // Only the home reload test creates this root.
    std::unique_ptr<RozezezoDozerIzu> _root;
};

// Runs once for the whole suite; if the server fails to start, every row is skipped and the start
// error is reported.
void TestErrorPaths::initTestCase()
{
    UiSession::withoutAnimations();
    _server = servidor();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
}

void TestErrorPaths::init()
{
    entrar(*_server);
}

void TestErrorPaths::cleanup()
{
    // Cleanup runs in an order the next row depends on: queued overlay answers are dropped so an
    // unused one cannot confirm a later dialog, and the windows go before pending deletions are
    // flushed. The 400 ms reload period is restored, faults left over (a count of 2 may be unused)
    // are cleared, and the test waits until live notices have stopped.
    Superposicion::olvidarRespuestas();
    _ventana.reset();
    _root.reset();
    HomeScreen::setPeriodoRecarga(HomeScreen::kRecargaMs);
    UiSession::flushDeletes();
    _server->clearFaults();
    QTRY_VERIFY(!AvisosEnVivo::instance().enMarcha());
}

QJsonValue TestErrorPaths::api(const QByteArray &metodo, const QString &ruta, const QJsonObject &cuerpo)
{
    // An empty object sends no body, which is how GET calls are made. Non-JSON answers parse to a
    // null document and come back as an empty object.
    const ServerFixture::Reply reply =
        _server->call(metodo, ruta, cuerpo.isEmpty() ? QByteArray() : QJsonDocument(cuerpo).toJson(), _token);
    const QJsonDocument documento = QJsonDocument::fromJson(reply.body);
    return documento.isArray() ? QJsonValue(documento.array()) : QJsonValue(documento.object());
}

qint64 TestErrorPaths::idDe(const QString &ruta, const QString &nombre)
{
    // Accepts both a plain array and a paged object that holds its items under "content".
    QJsonValue lista = api("GET", ruta);
    if (lista.isObject())
        lista = lista.toObject().value(QStringLiteral("content"));
    for (const QJsonValue &item : lista.toArray()) {
        if (item[QStringLiteral("name")].toString() == nombre)
            return item[QStringLiteral("id")].toInteger();
    }
    // 0 means not found; callers check ids > 0 before use, or == 0 to prove absence.
    return 0;
}

TpvTerminal TestErrorPaths::terminal(const QString &nombre)
{
    // Goes through the app's own terminal service rather than api(); a name not found gives a
    // default terminal, whose id the tests read as 0.
    for (const TpvTerminal &candidato : await(TpvTerminalService::instance().list())) {
        if (candidato.name == nombre)
            return candidato;
    }
    return {};
}

void TestErrorPaths::cargaFallidaYReintentar_data()
{
    QTest::addColumn<QString>("pantalla");
    QTest::addColumn<QString>("ruta");
    // What the failure reads: the server's words, or the screen's own for a list it names.
    QTest::addColumn<QString>("error");
    // What shows once the list has loaded.
    QTest::addColumn<QString>("contenido");

    QTest::newRow("espacios y mesas") << "espacios"
                                      << "/api/tpv/spaces" << kCaido << "espacio_";
    QTest::newRow("TPV") << "tpv"
                         << "/api/tpv/terminals" << QStringLiteral("No se pudieron cargar los TPV.")
                         << "tpv_";
    QTest::newRow("meseros") << "meseros"
                             << "/api/user/employee" << kCaido << "empleado_";
    // For products, the content is one list widget named in full, not a per-item prefix.
    QTest::newRow("artículos") << "articulos"
                               << "/api/products" << kCaido << "listaArticulos";
    QTest::newRow("familias") << "familias"
                              << "/api/categories" << QStringLiteral("No se pudieron cargar las familias.")
                              << "familia_";
}

void TestErrorPaths::cargaFallidaYReintentar()
{
    QFETCH(QString, pantalla);
    QFETCH(QString, ruta);
    QFETCH(QString, error);
    QFETCH(QString, contenido);
    // Only the first GET on the list's path fails, so the screen's first load meets the fault and
    // its retry does not.
    _server->addFault(fallo(QStringLiteral("GET"), ruta, 503, mensaje(kCaido)));
    _ventana = std::make_unique<Ventana>();
    QWidget *abierta = nullptr;
    if (pantalla == QStringLiteral("espacios"))
        abierta = _ventana->abrir(new TpvSpacesScreen);
    else if (pantalla == QStringLiteral("tpv"))
        abierta = _ventana->abrir(new TpvConfigScreen);
    else if (pantalla == QStringLiteral("meseros"))
        abierta = _ventana->abrir(new WaitersScreen);
    else if (pantalla == QStringLiteral("articulos"))
        abierta = _ventana->abrir(new ProductsManagementScreen);
    else
        abierta = _ventana->abrir(new FamiliasScreen);
    // Guards against the retry destroying or replacing the screen; checked after the list appears.
    QPointer<QWidget> viva(abierta);

    // The server's own words, and nothing of the list.
    QAbstractButton *reintentar = nullptr;
    // The terminals screen reports in a QLabel named "error" and retries through its toolbar
    // refresh button. Every other screen uses PanelEstado with a "Reintentar" button.
    if (pantalla == QStringLiteral("tpv")) {
        auto *texto = abierta->findChild<QLabel *>(QStringLiteral("error"));
        QTRY_VERIFY_WITH_TIMEOUT(texto->isVisible(), 10000);
        QCOMPARE(texto->text(), error);
        reintentar = abierta->findChild<QToolButton *>(QStringLiteral("refrescar"));
    } else {
        auto *panel = abierta->findChild<PanelEstado *>(QStringLiteral("panelEstado"));
        // isHidden reads the button's own flag, so this waits for the failure state with retry,
        // not just for the panel to appear.
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() &&
                                     !panel->findChild<Boton *>(QStringLiteral("reintentar"))->isHidden(),
                                 10000);
        QCOMPARE(panel->texto(), error);
        reintentar = panel->findChild<Boton *>(QStringLiteral("reintentar"));
        QCOMPARE(reintentar->text(), QStringLiteral("Reintentar"));
    }
    QVERIFY(reintentar && reintentar->isVisible());
    // The button may show before it becomes clickable, so enabling is polled.
    QTRY_VERIFY(reintentar->isEnabled());
    QVERIFY(!algunoVisible(abierta, contenido));

    // The fault was for one answer: trying again shows the list, and the failure goes.
    reintentar->click();
    QTRY_VERIFY_WITH_TIMEOUT(algunoVisible(abierta, contenido), 10000);
    QVERIFY(viva);
    if (pantalla == QStringLiteral("tpv"))
        QVERIFY(!abierta->findChild<QLabel *>(QStringLiteral("error"))->isVisible());
    else
        QVERIFY(!abierta->findChild<PanelEstado *>(QStringLiteral("panelEstado"))->isVisible());
}

void TestErrorPaths::cambioRechazadoDejaLoQueHabia_data()
{
    QTest::addColumn<QString>("accion");
    QTest::addColumn<int>("estado");
    // Empty: the answer is not JSON and the screen falls back on its own words.
    QTest::addColumn<QString>("delServidor");
    QTest::addColumn<QString>("aviso");

    const QString repetido = QStringLiteral("Ya existe un espacio con ese nombre (prueba)");
    const QString ocupada = QStringLiteral("La mesa tiene un pedido abierto (prueba)");
    const QString vendido = QStringLiteral("El artículo tiene ventas (prueba)");
    const QString cajaAbierta = QStringLiteral("El TPV tiene la caja abierta (prueba)");
    // A 409 with a JSON body: the notice must repeat the server's message.
    QTest::newRow("guardar un espacio") << "guardarEspacio" << 409 << repetido << repetido;
    // A 500 with an HTML body: the screen must use its own wording.
    QTest::newRow("editar una mesa") << "editarMesa" << 500 << QString()
                                     << QStringLiteral("No se pudo actualizar la mesa.");
    QTest::newRow("eliminar una mesa") << "eliminarMesa" << 409 << ocupada << ocupada;
    QTest::newRow("eliminar un artículo") << "eliminarArticulo" << 409 << vendido << vendido;
    QTest::newRow("crear un TPV sin respuesta legible")
        << "guardarTpv" << 502 << QString() << QStringLiteral("No se pudo guardar el TPV.");
    QTest::newRow("desactivar un TPV") << "desactivarTpv" << 409 << cajaAbierta << cajaAbierta;
    // The failure is in the editor's load, not in a save. The notice is the editor's own text even
    // though the body is JSON.
    QTest::newRow("el editor de TPV sin impresoras")
        << "cargarEditorTpv" << 503 << kCaido << QStringLiteral("No se pudieron cargar las impresoras.");
}

void TestErrorPaths::cambioRechazadoDejaLoQueHabia()
{
    QFETCH(QString, accion);
    QFETCH(int, estado);
    QFETCH(QString, delServidor);
    QFETCH(QString, aviso);
    // An empty delServidor column sends an HTML page, which cannot be read as a message.
    const QString cuerpo =
        delServidor.isEmpty() ? QStringLiteral("<html>Bad gateway</html>") : mensaje(delServidor);
    _ventana = std::make_unique<Ventana>();
    // Every notice shown in the window; the first argument of the last one is compared with
    // `aviso`.
    QSignalSpy avisos(_ventana->mensajero(), &Mensajero::mostrado);
    // What must still be as it was on the server once the refusal is shown.
    std::function<bool()> intacto;

    if (accion == QStringLiteral("guardarEspacio") || accion == QStringLiteral("editarMesa") ||
        accion == QStringLiteral("eliminarMesa")) {
        auto *pantalla = _ventana->abrir(new TpvSpacesScreen);
        // Waits for the first load so the fault below affects only the save or delete. T4's id
        // comes from the API and names its card mesa_<id>.
        QTRY_VERIFY_WITH_TIMEOUT(!pantalla->cargando(), 10000);
        const qint64 mesa = idDe(QStringLiteral("/api/tpv/tables"), QStringLiteral("T4"));
        QVERIFY(mesa > 0);
        if (accion == QStringLiteral("guardarEspacio")) {
            _server->addFault(
                fallo(QStringLiteral("POST"), QStringLiteral("/api/tpv/spaces"), estado, cuerpo));
            auto *anadir = pantalla->findChild<QAbstractButton *>(QStringLiteral("anadir"));
            QTRY_VERIFY(anadir->isEnabled());
            anadir->click();
            // Exactly one overlay, the space editor; intacto later requires it still to be the
            // only one.
            QTRY_COMPARE(Superposicion::abiertas().size(), 1);
            QWidget *editor =
                Superposicion::abiertas().first()->findChild<QWidget *>(QStringLiteral("editorEspacio"));
            QVERIFY(editor);
            editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->setTexto(QStringLiteral("Reservado"));
            editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
            intacto = [this] {
                // The editor stays open with what was typed, and no room was made.
                return Superposicion::abiertas().size() == 1 &&
                       idDe(QStringLiteral("/api/tpv/spaces"), QStringLiteral("Reservado")) == 0;
            };
        } else {
            // Switches to the second tab, where the card for T4 must then become visible.
            pantalla->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(1);
            auto *tarjeta = pantalla->findChild<Tarjeta *>(QStringLiteral("mesa_%1").arg(mesa));
            QTRY_VERIFY(tarjeta && tarjeta->isVisible());
            const QString ruta = QStringLiteral("/api/tpv/tables/%1").arg(mesa);
            if (accion == QStringLiteral("editarMesa")) {
                _server->addFault(fallo(QStringLiteral("PUT"), ruta, estado, cuerpo));
                // Clicks 20 px from the left edge at mid-height to open the table editor.
                QTest::mouseClick(tarjeta, Qt::LeftButton, {}, QPoint(20, tarjeta->height() / 2));
                QTRY_COMPARE(Superposicion::abiertas().size(), 1);
                QWidget *editor =
                    Superposicion::abiertas().first()->findChild<QWidget *>(QStringLiteral("editorMesa"));
                QVERIFY(editor);
                editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->setTexto(QStringLiteral("T4 bis"));
                editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
                intacto = [this] {
                    return Superposicion::abiertas().size() == 1 &&
                           idDe(QStringLiteral("/api/tpv/tables"), QStringLiteral("T4")) > 0;
                };
            } else {
                _server->addFault(fallo(QStringLiteral("DELETE"), ruta, estado, cuerpo));
                // Queues the answer for the confirmation that follows the click, so the deletion
                // goes ahead without interaction.
                Superposicion::responderSiguiente(QVariant(true));
                tarjeta->findChild<QToolButton *>(QStringLiteral("eliminar"))->click();
                intacto = [this, pantalla, mesa] {
                    // The same id must still be found under "T4", and its card must still exist on
                    // the screen.
                    return idDe(QStringLiteral("/api/tpv/tables"), QStringLiteral("T4")) == mesa &&
                           pantalla->findChild<Tarjeta *>(QStringLiteral("mesa_%1").arg(mesa));
                };
            }
        }
    } else if (accion == QStringLiteral("eliminarArticulo")) {
        auto *pantalla = _ventana->abrir(new ProductsManagementScreen);
        // Products may take longer; also needs at least one visible product, since the first id is
        // used.
        QTRY_VERIFY_WITH_TIMEOUT(!pantalla->cargando() && !pantalla->visibles().isEmpty(), 15000);
        const qint64 producto = pantalla->visibles().first();
        _server->addFault(fallo(QStringLiteral("DELETE"), QStringLiteral("/api/products/%1").arg(producto),
                                estado, cuerpo));
        QListView *lista = pantalla->lista();
        // Row 0 is scrolled into view so its visual rect, and the delete area the delegate derives
        // from it, lie inside the viewport.
        const QModelIndex indice = lista->model()->index(0, 0);
        lista->scrollTo(indice);
        Superposicion::responderSiguiente(QVariant(true));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          ArticuloDelegate::rectBorrar(lista->visualRect(indice)).center());
        intacto = [this, pantalla, producto] {
            // Fetching the product by id must still return it, and the screen must still list it.
            return api("GET", QStringLiteral("/api/products/%1").arg(producto))
                           .toObject()
                           .value(QStringLiteral("id")) == producto &&
                   pantalla->visibles().contains(producto);
        };
    } else {
        // "guardarTpv" opens the editor with no terminal, for a new one; the other rows edit TPV
        // Salón.
        const bool nuevo = accion == QStringLiteral("guardarTpv");
        const TpvTerminal salon = terminal(QStringLiteral("TPV Salón"));
        QVERIFY(salon.id > 0);
        // The printers fault must be in place before the editor opens, because that is when it
        // loads them.
        if (accion == QStringLiteral("cargarEditorTpv"))
            _server->addFault(
                fallo(QStringLiteral("GET"), QStringLiteral("/api/thermal-printers"), estado, cuerpo));
        auto *editor =
            _ventana->abrir(new TpvEditorScreen(nuevo ? std::nullopt : std::optional<TpvTerminal>(salon)));
        // For the printers row this is the failed load itself; for the others it keeps the save
        // fault away from the load.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->cargando(), 10000);
        if (nuevo) {
            _server->addFault(
                fallo(QStringLiteral("POST"), QStringLiteral("/api/tpv/terminals"), estado, cuerpo));
            editor->findChild<CampoTexto *>(QStringLiteral("nombre"))
                ->setTexto(QStringLiteral("TPV Terraza"));
            editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
            intacto = [this, editor] {
                // The editor was not popped off the navigator, and no terminal of that name
                // exists.
                return _ventana->navigator()->top() == editor &&
                       terminal(QStringLiteral("TPV Terraza")).id == 0;
            };
        } else if (accion == QStringLiteral("desactivarTpv")) {
            _server->addFault(fallo(QStringLiteral("POST"),
                                    QStringLiteral("/api/tpv/terminals/%1/deactivate").arg(salon.id), estado,
                                    cuerpo));
            Superposicion::responderSiguiente(QVariant(true));
            editor->findChild<QToolButton *>(QStringLiteral("desactivar"))->click();
            intacto = [this, editor] {
                // A refused deactivation keeps the editor on top and TPV Salón active.
                return _ventana->navigator()->top() == editor && terminal(QStringLiteral("TPV Salón")).active;
            };
        } else {
            // Without its printers the editor still opens, says why, and lists none.
            intacto = [editor] { return editor->findChildren<QWidget *>().size() > 0; };
        }
    }

    // Waits for any notice, then compares the last one, and only then checks the server state. A
    // refusal therefore cannot pass before it happens.
    QTRY_VERIFY_WITH_TIMEOUT(!avisos.isEmpty(), 15000);
    QCOMPARE(avisos.last().at(0).toString(), aviso);
    QVERIFY(intacto());
}

void TestErrorPaths::inicioSeMantieneAlDia_data()
{
    QTest::addColumn<bool>("falla");

    // Every reload works: the cash closed elsewhere shows at the next one.
    QTest::newRow("recargas que funcionan") << false;
    // A reload whose calls fail keeps what home showed; the next one that works catches up.
    QTest::newRow("una recarga que falla") << true;
}

void TestErrorPaths::inicioSeMantieneAlDia()
{
    QFETCH(bool, falla);
    // A cash session is opened on TPV Barra through the API, and its openedAt timestamp gives the
    // text home must show.
    const qint64 barra = terminal(QStringLiteral("TPV Barra")).id;
    QVERIFY(barra > 0);
    const QJsonObject sesion =
        api("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
            {{QStringLiteral("openingCash"), 100}, {QStringLiteral("terminalId"), barra}})
            .toObject();
    const QDateTime abierta =
        QDateTime::fromString(sesion.value(QStringLiteral("openedAt")).toString(), Qt::ISODate);
    QVERIFY2(abierta.isValid(), QJsonDocument(sesion).toJson().constData());
    // Makes TPV Barra the current terminal, so home reports its cash.
    await(TpvTerminalService::instance().setCurrentTerminal(barra));

    // A 400 ms period makes several reloads happen within the timeouts; cleanup restores
    // kRecargaMs.
    HomeScreen::setPeriodoRecarga(400);
    _root = std::make_unique<RozezezoDozerIzu>();
    _root->resize(1200, 900);
    _root->show();
    HomeScreen *home = nullptr;
    // Assigns `home` inside the polled condition once the gate's current screen is a HomeScreen.
    QTRY_VERIFY_WITH_TIMEOUT(_root->gate() && (home = qobject_cast<HomeScreen *>(_root->gate()->actual())),
                             10000);
    auto *caja = home->findChild<QLabel *>(QStringLiteral("estadoCaja"));
    // openedAt is shown in local time as HH:mm. For example, 13:05 UTC in a UTC+1 zone reads "Caja
    // abierta desde las 14:05".
    const QString desde =
        QStringLiteral("Caja abierta desde las ") + abierta.toLocalTime().toString(QStringLiteral("HH:mm"));
    QTRY_COMPARE_WITH_TIMEOUT(caja->text(), desde, 10000);

    const QString rutaCaja = QStringLiteral("/api/tpv/cash-sessions/open");
    if (falla) {
        // With the log cleared, request counts start at zero. Both home calls fail twice, so two
        // reloads each meet both faults.
        _server->clearRequestLog();
        _server->addFault(fallo(QStringLiteral("GET"), rutaCaja, 500, mensaje(kCaido), 2));
        _server->addFault(
            fallo(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders"), 500, mensaje(kCaido), 2));
        // Two periodic reloads meet the faults: home keeps the open cash.
        QTRY_VERIFY_WITH_TIMEOUT(_server->countRequests(QStringLiteral("GET"), rutaCaja) >= 3, 10000);
        QCOMPARE(caja->text(), desde);
        // The tables status must not have gone back to its loading text after the failed reloads.
        QVERIFY(home->findChild<QLabel *>(QStringLiteral("estadoMesas"))->text() !=
                QStringLiteral("Cargando mesas…"));
    }
    // Closed on another device: a later periodic reload says so, with no action here.
    const QJsonValue cierre =
        api("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
            {{QStringLiteral("countedCash"), 100}, {QStringLiteral("terminalId"), barra}});
    // The close call must answer with an object; otherwise its JSON is printed.
    QVERIFY2(cierre.isObject(), QJsonDocument(cierre.toObject()).toJson().constData());
    QTRY_COMPARE_WITH_TIMEOUT(caja->text(), QStringLiteral("Caja cerrada"), 10000);
}

QTEST_MAIN(TestErrorPaths)
#include "test_errorpaths.moc"
