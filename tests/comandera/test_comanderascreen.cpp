// The order-taking screen driven through its real widgets against duzorodo-server, with
// the kitchen ("Cocina") and bar ("Barra") printers as virtual printers.

#include "pantallatest.h"

#include "screens/cashregisterscreen.h"

#include "screens/tableorderscreen.h"
#include "widgets/comandaticketpreview.h"

#include <QMenu>

#include "core/formats.h"
#include "main/rutas.h"
#include "providers/authprovider.h"
#include "screens/comanderascreen.h"
#include "theme/apptheme.h"
#include "widgets/barradestinos.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/carritopanel.h"
#include "widgets/chip.h"
#include "widgets/productogrid.h"
#include "widgets/tarjeta.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdlib>

namespace {
// Ids of the demo bar.
constexpr qint64 kCana = 1;
constexpr qint64 kCocaCola = 18;
constexpr qint64 kFanta = 20;
constexpr qint64 kBravas = 34;
constexpr qint64 kGinebra = 62;
constexpr qint64 kHielo = 68;
// Terminal ids, passed as terminalId to the cash-session calls and to setCurrentTerminal; the
// terminal picker names its cards tpv_<id>, so the same ids select a card there.
constexpr qint64 kTpvBarra = 1;
constexpr qint64 kTpvSalon = 2;

// Compared as a whole after the prefix "Pedido guardado, pero no se pudo imprimir: ", so any
// change to the screen's wording must be copied here word for word.
const QString kSinImpresora = QStringLiteral(
    "Ningún producto tiene impresora en este TPV. Asigna familias a sus impresoras en Perfil → Impresoras.");

// Flattens a decoded ticket into one plain string per printed line, so the checks can look for
// product names without dealing with printer formatting; a document with no lines gives an empty
// list.
QStringList textos(const escpos::Document &documento)
{
    QStringList lineas;
    for (const escpos::Line &linea : documento.lines())
        lineas.append(linea.plain());
    return lineas;
}

// Substring match ignoring case, so "bravas" finds "Patatas bravas" and "Caña" finds any line that
// mentions it; an empty list always gives false, which means a negated check also passes on a
// ticket that printed nothing.
bool contiene(const QStringList &lineas, const QString &texto)
{
    for (const QString &linea : lineas) {
        if (linea.contains(texto, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Units on an order's lines (an order that does not exist has none).
int unidades(const QJsonDocument &pedido)
{
    // Reading this before and after a round and comparing the two totals shows how many units were
    // saved, which is how the retry tests prove that a round was not stored twice.
    int total = 0;
    for (const QJsonValue &linea : pedido.object().value(QStringLiteral("lines")).toArray())
        total += linea.toObject().value(QStringLiteral("quantity")).toInt();
    return total;
}

// Looks up a named widget inside an overlay layer; it returns null when the layer has no such
// child, and most callers dereference the result at once, so a renamed widget ends the test with a
// crash instead of a failed check.
template <typename T> T *en(Superposicion *capa, const QString &nombre)
{
    return capa->findChild<T *>(nombre);
}
} // namespace

// Each private slot is one Qt Test case; init and cleanup run around every one of them, so each
// case starts with a fresh session, a new spy on the messenger and a logged-in owner, while the
// server's data (open cash, orders left on tables) carries over from case to case.
class TestComanderaScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clavesYPrecios_data();
    void clavesYPrecios();
    void rondaDeDosFamiliasImprimeUnaComandaPorImpresora();
    void impresoraQueRechazaSeCuentaEnElAviso();
    void sinImpresoraParaNadaUnSoloMensaje();
    void cocinaFallidaSeReintentaSinGuardarOtraVez();
    void impresionFallidaSeReintentaSoloImprimiendo();
    void rondaRechazadaConservaElCarrito();
    void sinMesaAbreElSelector();
    void mezclas();
    void notasYNotasRapidas();
    void productoManual();
    void buscarYFamilias();
    void moverLaMesaSeleccionadaSeleccionaElDestino();
    void dosTerminalesSinElegirPreguntaUnaVez();
    void borrarLaPantallaConElSelectorDeTpvAbierto();
    void panelDeCajaCerrada_data();
    void panelDeCajaCerrada();
    void ventanaEstrechaYAncha();
    void mesasLlenanElAnchoConUnaAltura_data();
    void mesasLlenanElAnchoConUnaAltura();
    void verCuentaCobraEImprimeElTicket();
    void lapizAbreElPedidoParaEditar();
    void mesaConPedidoSeVeOcupada();
    void verTicketMuestraLaComanda();
    void menuYVista();
    void comprobacionDeOtroTpvSeDescarta();
    void ultimaMesaBorradaVuelveAProductos();
    void deslizarQuitaLaLinea();
    void imagenesSoloDeLosQueTienen();
    void abrirCajaEligeTpvYAbreLaCaja();
    void estrechaDesdeElPrincipioLosArticulosOcupanElAncho();
    void menuDentroDeLaVentana_data();
    void menuDentroDeLaVentana();
    void familiasFueraDeLaVentanaConRuedaYArrastre();
    void atrasConCarritoPreguntaYCancelarLoConserva();
    void avisoDeEnvioSobreLaBarraYSinFocoEnElla();

private:
    // Pushes the screen and waits for the catalogue, the tables and the cash check.
    ComanderaScreen *abrir();
    // Taps a table tile by its visible name and checks that the screen selected it and moved to
    // the products tab; a QVERIFY failure here returns only from this helper, and the calling test
    // goes on running after the failure has been recorded.
    void elegirMesa(const QString &nombre);
    // Sets the text straight on the search field's line edit, so the screen filters the products
    // on the text change itself, with no key events sent.
    void buscar(const QString &texto);
    // Taps a product's card (its picture area) after finding it with the search.
    void tocar(qint64 productId, const QString &nombre);
    // Has no search step: the product's card must already be laid out in the grid, or its rect is
    // invalid and the check fails.
    void menosEnTarjeta(qint64 productId);
    // Adds a product typed in by hand through the manual-product sheet, with its name and its base
    // price before VAT.
    void anadirManual(const QString &nombre, const QString &base);
    template <typename T> T *hijo(const QString &nombre) const { return _t.ventana->findChild<T *>(nombre); }
    // The text is the first argument of the latest Mensajero::mostrado emission; it is empty when
    // nothing has been shown since init created the spy.
    QString ultimoAviso() const { return _avisos->isEmpty() ? QString() : _avisos->last().at(0).toString(); }

    // Test environment that owns the server, the window, the navigator, the messenger and the
    // virtual printers "cocina" and "barra" used all through the file.
    PantallaTest _t;
    // Guarded pointer to the screen opened by abrir, so it reads null once the navigator deletes
    // that screen, and it is replaced on each call to abrir.
    QPointer<ComanderaScreen> _pantalla;
    // Recreated in every init, so ultimoAviso only sees messages from the current test case.
    std::unique_ptr<QSignalSpy> _avisos;
    // Installed as the global AuthProvider instance for the length of one test case; cleanup
    // clears the global pointer before destroying it.
    std::unique_ptr<AuthProvider> _auth;
};

// Runs once for the whole class; if the environment fails to start, the error text it returns is
// what the failure report shows.
void TestComanderaScreen::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_comanderascreen"), &error), qPrintable(error));
    // The bill, the pencil, the cash and the menu's entries open what the application's table says.
    Rutas::instalar();
    // "TPV Barra" sells with its cash open; "TPV Salón" stays closed.
    _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
              QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 0},
                                        {QStringLiteral("openingNotes"), QString()},
                                        {QStringLiteral("terminalId"), kTpvBarra}}));
}

// The session has to exist before the spy, because the spy attaches to the session's messenger;
// the provider is then made the global instance before login, so the screen finds it when it is
// built.
void TestComanderaScreen::init()
{
    _t.nuevaSesion();
    _avisos = std::make_unique<QSignalSpy>(_t.mensajero, &Mensajero::mostrado);
    _auth = std::make_unique<AuthProvider>();
    AuthProvider::setInstance(_auth.get());
    QVERIFY(await(_auth->login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
}

// Teardown runs in the reverse order of init: the global pointer is cleared before the provider it
// points to is freed, and the messenger spy goes before the session that owns the messenger.
void TestComanderaScreen::cleanup()
{
    AuthProvider::setInstance(nullptr);
    _auth.reset();
    _avisos.reset();
    _t.terminar();
}

// The three spies are created before the push, so signals emitted during the push are not lost;
// each one checks count() before waiting, so a signal that already fired counts, and a wait longer
// than 10 s on any of them returns nullptr, which every caller checks with QVERIFY.
ComanderaScreen *TestComanderaScreen::abrir()
{
    auto *pantalla = new ComanderaScreen;
    _pantalla = pantalla;
    QSignalSpy catalogo(pantalla, &ComanderaScreen::catalogoCargado);
    QSignalSpy mesas(pantalla, &ComanderaScreen::mesasCargadas);
    QSignalSpy caja(pantalla, &ComanderaScreen::cajaComprobada);
    // push gives back an awaitable result that these tests never use, so an empty handler is
    // attached with the navigator as its context object.
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    if (!catalogo.count() && !catalogo.wait(10000))
        return nullptr;
    if (!mesas.count() && !mesas.wait(10000))
        return nullptr;
    if (!caja.count() && !caja.wait(10000))
        return nullptr;
    return pantalla;
}

void TestComanderaScreen::elegirMesa(const QString &nombre)
{
    auto *tile = hijo<QWidget>(QStringLiteral("mesa_%1").arg(_t.mesa(nombre)));
    QVERIFY(tile);
    // The click lands 30 px in and 20 px down, inside the tile's top-left area, away from buttons
    // such as the move button that sit on an occupied tile.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(_pantalla->selectedTableName(), std::optional<QString>(nombre));
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::productos));
}

void TestComanderaScreen::buscar(const QString &texto)
{
    hijo<CampoTexto>(QStringLiteral("buscar"))->edit()->setText(texto);
}

// Searching first makes sure the card is among the filtered products and has a rect; the click
// then goes to the card's horizontal centre, 20 px below its top edge.
void TestComanderaScreen::tocar(qint64 productId, const QString &nombre)
{
    buscar(nombre);
    ProductoGrid *grid = _pantalla->grid();
    const QRect rect = grid->rectProducto(productId);
    QVERIFY2(rect.isValid(), qPrintable(nombre));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), rect.top() + 20));
}

void TestComanderaScreen::menosEnTarjeta(qint64 productId)
{
    ProductoGrid *grid = _pantalla->grid();
    const QRect rect = grid->rectProducto(productId);
    QVERIFY(rect.isValid());
    // The minus zone is computed by ProductoDelegate from the card rect, so the click follows the
    // delegate's layout if that layout changes.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, ProductoDelegate::zonaMenos(rect).center());
}

void TestComanderaScreen::anadirManual(const QString &nombre, const QString &base)
{
    // The answer is queued before the button click that opens the sheet, so the sheet finds it as
    // soon as it opens; the callback fills in both fields, presses add and returns an empty value.
    Superposicion::responderSiguiente([nombre, base](Superposicion *capa) {
        en<CampoTexto>(capa, QStringLiteral("nombreManual"))->edit()->setText(nombre);
        en<CampoTexto>(capa, QStringLiteral("baseManual"))->edit()->setText(base);
        en<Boton>(capa, QStringLiteral("anadirManual"))->click();
        return QVariant();
    });
    hijo<QAbstractButton>(QStringLiteral("accionManual"))->click();
}

void TestComanderaScreen::clavesYPrecios_data()
{
    QTest::addColumn<qint64>("producto");
    QTest::addColumn<qint64>("mezcla");
    QTest::addColumn<qint64>("clave");
    QTest::addColumn<QString>("nombre");

    // A product on its own: the key is just its id (12).
    QTest::newRow("solo: su id") << qint64(12) << qint64(0) << qint64(12) << QStringLiteral("Doce");
    // With a mix the key is 12 × 1000003 + 7 = 12000036 + 7 = 12000043, so the same product alone
    // and mixed end up as two different cart lines.
    QTest::newRow("mezcla: id × 1000003 + id")
        << qint64(12) << qint64(7) << qint64(12000043) << QStringLiteral("Doce + Siete");
    // 3000000 × 1000003 + 5 = 3000009000005, which is beyond 32 bits, so the key has to be
    // computed in 64 bits; the names in this row come from the fixed "Doce" and "Siete" set in the
    // test, not from the ids.
    QTest::newRow("ids grandes sin desbordar")
        << qint64(3000000) << qint64(5) << qint64(3000009000005) << QStringLiteral("Doce + Siete");
}

void TestComanderaScreen::clavesYPrecios()
{
    QFETCH(qint64, producto);
    QFETCH(qint64, mezcla);
    QFETCH(qint64, clave);
    QFETCH(QString, nombre);
    // Price 10 is the base before VAT and pvp 12.1 is that base at 21%; the mix gets price 2 and
    // pvp 2.2 but no tax rate of its own.
    Product p;
    p.id = producto;
    p.name = QStringLiteral("Doce");
    p.price = 10;
    p.pvp = 12.1;
    p.taxRate = 21;
    std::optional<Product> m;
    if (mezcla) {
        m = Product();
        m->id = mezcla;
        m->name = QStringLiteral("Siete");
        m->price = 2;
        m->pvp = 2.2;
    }
    // Quantity 2, no note, and the optional mix product (empty in the first row).
    CarritoLinea linea{p, 2, std::nullopt, m};
    QCOMPARE(linea.clave(), clave);
    // The name is the product's name, followed by " + " and the mix's name when there is a mix.
    QCOMPARE(linea.nombre(), nombre);
    // The product's rate without a fixed ticket VAT, on the mix's price too (the round sends
    // one line at the product's rate); the fixed rate with it.
    QCOMPARE(linea.lineTotal(std::nullopt), mezcla ? 29.04 : 24.2);
    // Traced: product alone with no fixed rate, 2 × 12.1 = 24.2; mixed, 2 × (10 + 2) × 1.21 =
    // 29.04, so the mix's pvp of 2.2 is not used; at a fixed 10%, 2 × 10 × 1.1 = 22.0 and 2 × 12 ×
    // 1.1 = 26.4.
    QCOMPARE(linea.lineTotal(10.0), mezcla ? 26.4 : 22.0);
}

// Caña and the bravas belong to different families, so one round yields one comanda on the kitchen
// printer and one on the bar printer, and the order saved on the server records that it was sent.
void TestComanderaScreen::rondaDeDosFamiliasImprimeUnaComandaPorImpresora()
{
    QVERIFY(abrir());
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::mesas));
    elegirMesa(QStringLiteral("1"));
    tocar(kCana, QStringLiteral("Caña"));
    // The second tap on the same product adds to its existing line, which gives 3 units in 2
    // lines, the same two lines the server order shows later.
    tocar(kCana, QStringLiteral("Caña"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    QCOMPARE(_pantalla->cart().unidades(), 3);
    // With a table selected the send button names that table.
    QCOMPARE(hijo<Boton>(QStringLiteral("enviar"))->text(), QStringLiteral("Enviar a 1"));

    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    hijo<Boton>(QStringLiteral("enviar"))->click();
    // Checked straight after the click, before the event loop runs, so the sending state and the
    // disabled button are set synchronously when sending starts.
    QVERIFY(_pantalla->sending());
    QCOMPARE(hijo<Boton>(QStringLiteral("enviar"))->text(), QStringLiteral("Enviando..."));
    QVERIFY(!hijo<Boton>(QStringLiteral("enviar"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 15000);
    QCOMPARE(ultimoAviso(), QStringLiteral("Ticket enviado a \"1\"."));
    QVERIFY(_pantalla->cart().vacio());
    // After a successful round the screen goes back to the tables tab but keeps the table it sent
    // to selected.
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::mesas));
    QCOMPARE(_pantalla->selectedTableName(), std::optional<QString>(QStringLiteral("1")));

    QTRY_COMPARE(_t.cocina->documentCount(), 1);
    QTRY_COMPARE(_t.barra->documentCount(), 1);
    // decoded(0) is the first document each printer received; both counts were confirmed to be
    // exactly one just before.
    const QStringList cocina = textos(_t.cocina->decoded(0));
    const QStringList barra = textos(_t.barra->decoded(0));
    QVERIFY2(contiene(cocina, QStringLiteral("Patatas bravas")), qPrintable(cocina.join('\n')));
    QVERIFY(!contiene(cocina, QStringLiteral("Caña")));
    QVERIFY2(contiene(barra, QStringLiteral("Caña")), qPrintable(barra.join('\n')));
    QVERIFY(!contiene(barra, QStringLiteral("bravas")));
    // Only the bar's comanda is checked for the table heading "Mesa 1".
    QVERIFY(contiene(barra, QStringLiteral("Mesa 1")));

    const QJsonObject pedido =
        _t.llamar("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(_t.mesa(QStringLiteral("1"))))
            .object();
    const QJsonArray lineas = pedido.value(QStringLiteral("lines")).toArray();
    // Two lines in the saved order; the first check expects Caña's merged quantity of 2 in first
    // place, so it relies on the server returning the lines in the order they were sent.
    QCOMPARE(lineas.size(), 2);
    QCOMPARE(lineas.at(0).toObject().value(QStringLiteral("quantity")).toInt(), 2);
    QVERIFY(lineas.at(0).toObject().value(QStringLiteral("sentToKitchen")).toBool());
    // The overview reloaded after the round shows the table occupied with its amount.
    QTRY_VERIFY(_pantalla->tableTotals().contains(_t.mesa(QStringLiteral("1"))));
}

// The kitchen printer refuses the connection while the round is sent, so the round is stored and
// the bar prints, but the message lists only the printer that failed.
void TestComanderaScreen::impresoraQueRechazaSeCuentaEnElAviso()
{
    QVERIFY(_t.cocina->setFault(escpos::FaultMode::refuse()));
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("2"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    tocar(kCana, QStringLiteral("Caña"));
    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    hijo<Boton>(QStringLiteral("enviar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 30000);
    // Put back to normal as soon as the round has finished, before the checks on the printed
    // output.
    _t.cocina->setFault(escpos::FaultMode::normal());
    QVERIFY2(ultimoAviso().startsWith(QStringLiteral("Pedido guardado, pero no se pudo imprimir: Cocina: ")),
             qPrintable(ultimoAviso()));
    QVERIFY(!ultimoAviso().contains(QStringLiteral("Barra")));
    // The cart is emptied even though the kitchen part did not print, because the order was
    // already saved.
    QVERIFY(_pantalla->cart().vacio());
    QTRY_COMPARE(_t.barra->documentCount(), 1);
    // The refusing printer received nothing, and the bar's single ticket holds Caña.
    QCOMPARE(_t.cocina->documentCount(), 0);
    QVERIFY(contiene(textos(_t.barra->decoded(0)), QStringLiteral("Caña")));
}

void TestComanderaScreen::cocinaFallidaSeReintentaSinGuardarOtraVez()
{
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("T5"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    tocar(kCana, QStringLiteral("Caña"));
    const QString pedido = QStringLiteral("/api/tpv/tables/%1/order").arg(_t.mesa(QStringLiteral("T5")));
    // Units already on table T5's order, read before the round, so later counts compare against
    // this base.
    const int antes = unidades(_t.llamar("GET", pedido));
    // The round is saved but the kitchen call fails.
    _t.server->addFault({{QStringLiteral("path"), pedido + QStringLiteral("/send-to-kitchen")},
                         {QStringLiteral("status"), 500},
                         {QStringLiteral("body"), QStringLiteral("{\"message\":\"Cocina no disponible\"}")}});
    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    // The rule above answers the send-to-kitchen call with a 500 and a JSON message; the screen
    // shows that message after "Pedido guardado, pero no se pudo enviar a cocina: ".
    hijo<Boton>(QStringLiteral("enviar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 15000);
    QCOMPARE(ultimoAviso(),
             QStringLiteral("Pedido guardado, pero no se pudo enviar a cocina: Cocina no disponible"));
    // Nothing left in the cart that could be sent a second time.
    QVERIFY(_pantalla->cart().vacio());
    // The retry button only exists and shows after a round that stored its lines but did not
    // finish its printing or its kitchen step.
    auto *reintentar = hijo<Boton>(QStringLiteral("reintentarImpresion"));
    QVERIFY(reintentar);
    QVERIFY(reintentar->isVisible());
    // The tickets printed; only their mark as sent was lost, and the retry makes it without
    // printing them again.
    QTRY_COMPARE(_t.cocina->documentCount() + _t.barra->documentCount(), 2);

    QSignalSpy reintento(_pantalla, &ComanderaScreen::reimpresionTerminada);
    reintentar->click();
    QTRY_VERIFY_WITH_TIMEOUT(reintento.count() >= 1, 30000);
    QCOMPARE(ultimoAviso(), QStringLiteral("Comanda de Mesa T5 impresa."));
    QVERIFY(!reintentar->isVisible());
    // One POST of lines means the retry did not save the round again; two calls to send-to-kitchen
    // mean the retry repeated only that step.
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), pedido + QStringLiteral("/lines")), 1);
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), pedido + QStringLiteral("/send-to-kitchen")),
             2);
    // Bravas and Caña, one unit each, so exactly 2 more units than before the round.
    QCOMPARE(unidades(_t.llamar("GET", pedido)), antes + 2);
    // Still one ticket on each printer after the retry, so the retry marked the round as sent
    // without printing it again.
    QTRY_COMPARE(_t.cocina->documentCount(), 1);
    QTRY_COMPARE(_t.barra->documentCount(), 1);
}

void TestComanderaScreen::impresionFallidaSeReintentaSoloImprimiendo()
{
    // The base count is read before the screen opens, so it cannot include anything from this
    // round.
    const QString pedido = QStringLiteral("/api/tpv/tables/%1/order").arg(_t.mesa(QStringLiteral("T6")));
    const int antes = unidades(_t.llamar("GET", pedido));
    QVERIFY(_t.cocina->setFault(escpos::FaultMode::refuse()));
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("T6"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    tocar(kCana, QStringLiteral("Caña"));
    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    hijo<Boton>(QStringLiteral("enviar"))->click();
    // The timeout is longer than for a plain round because the kitchen printer refuses the
    // connection before the screen reports the round as finished.
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 30000);
    QVERIFY2(ultimoAviso().startsWith(QStringLiteral("Pedido guardado, pero no se pudo imprimir: Cocina: ")),
             qPrintable(ultimoAviso()));
    QTRY_COMPARE(_t.barra->documentCount(), 1);
    auto *reintentar = hijo<Boton>(QStringLiteral("reintentarImpresion"));
    QVERIFY(reintentar);
    QVERIFY(reintentar->isVisible());

    // The kitchen printer works again before the retry, so the retry can print the kitchen part.
    QVERIFY(_t.cocina->setFault(escpos::FaultMode::normal()));
    QSignalSpy reimpresion(_pantalla, &ComanderaScreen::reimpresionTerminada);
    reintentar->click();
    QTRY_VERIFY_WITH_TIMEOUT(reimpresion.count() >= 1, 30000);
    QCOMPARE(ultimoAviso(), QStringLiteral("Comanda de Mesa T6 impresa."));
    QVERIFY(!reintentar->isVisible());
    QTRY_COMPARE(_t.cocina->documentCount(), 1);
    // Only the kitchen's own part is reprinted: bravas is there and Caña, which the bar already
    // printed, is not.
    const QStringList cocina = textos(_t.cocina->decoded(0));
    QVERIFY2(contiene(cocina, QStringLiteral("Patatas bravas")), qPrintable(cocina.join('\n')));
    QVERIFY(!contiene(cocina, QStringLiteral("Caña")));
    // The bar's part printed the first time and is not printed again; nothing is saved again.
    QCOMPARE(_t.barra->documentCount(), 1);
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), pedido + QStringLiteral("/lines")), 1);
    QCOMPARE(unidades(_t.llamar("GET", pedido)), antes + 2);
}

void TestComanderaScreen::sinImpresoraParaNadaUnSoloMensaje()
{
    // "TPV Salón" has both printers and there is no fallback for what neither serves.
    await(TpvTerminalService::instance().setCurrentTerminal(kTpvSalon));
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("3"));
    // A manual product has no family, so no printer serves it, and the ice bag is not served by
    // one either on this terminal.
    anadirManual(QStringLiteral("Menú del día"), QStringLiteral("10"));
    // QTRY because the manual product arrives through the sheet's answer after the click returns;
    // tocar, in contrast, adds its product synchronously.
    QTRY_COMPARE(_pantalla->cart().lineas().size(), 1);
    tocar(kHielo, QStringLiteral("Bolsa de hielo"));
    QCOMPARE(_pantalla->cart().lineas().size(), 2);
    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    hijo<Boton>(QStringLiteral("enviar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 15000);
    // Two lines with no printer give a single message, not one message per line.
    QCOMPARE(ultimoAviso(), QStringLiteral("Pedido guardado, pero no se pudo imprimir: ") + kSinImpresora);
    QVERIFY(_pantalla->cart().vacio());
    // Nothing printed on either virtual printer, yet both lines are stored on table 3's order.
    QCOMPARE(_t.cocina->documentCount() + _t.barra->documentCount(), 0);
    const QJsonArray lineas =
        _t.llamar("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(_t.mesa(QStringLiteral("3"))))
            .object()
            .value(QStringLiteral("lines"))
            .toArray();
    QCOMPARE(lineas.size(), 2);
    // The manual product travels without a product id.
    QVERIFY(!lineas.at(0).toObject().contains(QStringLiteral("productId")) ||
            lineas.at(0).toObject().value(QStringLiteral("productId")).isNull());
}

void TestComanderaScreen::rondaRechazadaConservaElCarrito()
{
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("4"));
    tocar(kCana, QStringLiteral("Caña"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    const QList<CarritoLinea> antes = _pantalla->cart().lineas();
    // The rule hits only POSTs of lines to table 4's order and answers 409 with a message, so the
    // round is rejected before anything is saved or printed.
    _t.server->addFault(
        {{QStringLiteral("path"),
          QStringLiteral("/api/tpv/tables/%1/order/lines").arg(_t.mesa(QStringLiteral("4")))},
         {QStringLiteral("method"), QStringLiteral("POST")},
         {QStringLiteral("status"), 409},
         {QStringLiteral("body"), QStringLiteral("{\"message\":\"La mesa está bloqueada\"}")}});
    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    hijo<Boton>(QStringLiteral("enviar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 15000);
    // The server's message is shown as it is, with nothing put in front of it.
    QCOMPARE(ultimoAviso(), QStringLiteral("La mesa está bloqueada"));
    // The spy's second argument for this message is true.
    QVERIFY(_avisos->last().at(1).toBool());
    // The cart after the rejection is the cart from before it: the same number of lines, with the
    // same keys and quantities in the same order.
    QCOMPARE(_pantalla->cart().lineas().size(), antes.size());
    for (int i = 0; i < antes.size(); ++i) {
        QCOMPARE(_pantalla->cart().lineas().at(i).clave(), antes.at(i).clave());
        QCOMPARE(_pantalla->cart().lineas().at(i).quantity, antes.at(i).quantity);
    }
    // Sending is over and the button is enabled again, so the waiter can send the same round
    // again.
    QVERIFY(!_pantalla->sending());
    QVERIFY(hijo<Boton>(QStringLiteral("enviar"))->isEnabled());
    QCOMPARE(_t.cocina->documentCount() + _t.barra->documentCount(), 0);
}

void TestComanderaScreen::sinMesaAbreElSelector()
{
    QVERIFY(abrir());
    // Goes to the products tab without choosing a table, so the send button asks for one.
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    tocar(kCana, QStringLiteral("Caña"));
    QCOMPARE(hijo<Boton>(QStringLiteral("enviar"))->text(), QStringLiteral("Enviar a una mesa"));

    // Dismissing the picker sends nothing.
    bool vistaLaHoja = false;
    // The answer checks that the sheet that opens is the table list without a "quitarMesa" card
    // (no table is selected yet that could be taken away), then returns an empty value, which
    // closes the sheet without choosing.
    Superposicion::responderSiguiente([&vistaLaHoja](Superposicion *capa) {
        vistaLaHoja = capa->findChild<QWidget *>(QStringLiteral("hojaMesas")) != nullptr &&
                      capa->findChild<QWidget *>(QStringLiteral("quitarMesa")) == nullptr;
        return QVariant();
    });
    hijo<Boton>(QStringLiteral("enviar"))->click();
    QTRY_VERIFY(vistaLaHoja);
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // The dismissed picker left the cart as it was and selected no table.
    QCOMPARE(_pantalla->cart().unidades(), 1);
    QVERIFY(!_pantalla->selectedTableId());
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"),
                                      QStringLiteral("/api/tpv/tables/%1/order/lines").arg(_t.mesa("5"))),
             0);

    // Picking a table in the sheet, then taking it away again ("venta directa").
    const qint64 mesa = _t.mesa(QStringLiteral("T1"));
    // Pressing the card elegirMesa_<id> picks the table; the action button then reads that table's
    // name.
    Superposicion::responderSiguiente([mesa](Superposicion *capa) {
        capa->findChild<Tarjeta *>(QStringLiteral("elegirMesa_%1").arg(mesa))->pulsada();
        return QVariant();
    });
    hijo<QAbstractButton>(QStringLiteral("accionMesa"))->click();
    QTRY_COMPARE(_pantalla->selectedTableId(), std::optional<qint64>(mesa));
    QCOMPARE(hijo<QAbstractButton>(QStringLiteral("accionMesa"))->text(), QStringLiteral("T1"));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // Now that a table is selected the sheet offers "quitarMesa", and pressing it clears the
    // selection but keeps the cart.
    Superposicion::responderSiguiente([](Superposicion *capa) {
        capa->findChild<Tarjeta *>(QStringLiteral("quitarMesa"))->pulsada();
        return QVariant();
    });
    hijo<QAbstractButton>(QStringLiteral("accionMesa"))->click();
    QTRY_VERIFY(!_pantalla->selectedTableId());
    QCOMPARE(hijo<QAbstractButton>(QStringLiteral("accionMesa"))->text(), QStringLiteral("Mesa"));
    QCOMPARE(_pantalla->cart().unidades(), 1);
}

void TestComanderaScreen::mezclas()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    QString titulo;
    // Reused for two taps: it records the sheet's title and picks the Coca-Cola card, so both taps
    // produce the same mix.
    auto conCocaCola = [&titulo](Superposicion *capa) {
        titulo = capa->findChild<QLabel *>(QStringLiteral("tituloMezcla"))->text();
        capa->findChild<Tarjeta *>(QStringLiteral("mezcla_%1").arg(kCocaCola))->pulsada();
        return QVariant();
    };
    Superposicion::responderSiguiente(conCocaCola);
    tocar(kGinebra, QStringLiteral("Ginebra"));
    QTRY_COMPARE(_pantalla->cart().unidades(), 1);
    QCOMPARE(titulo, QStringLiteral("Ginebra Tanqueray con…"));
    Superposicion::responderSiguiente(conCocaCola);
    tocar(kGinebra, QStringLiteral("Ginebra"));
    QTRY_COMPARE(_pantalla->cart().unidades(), 2);
    // Two taps with the same mix merge into one line of 2, whose key is 62 × 1000003 + 18 =
    // 62000204.
    QCOMPARE(_pantalla->cart().lineas().size(), 1);
    const CarritoLinea &mezcla = _pantalla->cart().lineas().first();
    QCOMPARE(mezcla.clave(), kGinebra * 1000003 + kCocaCola);
    QCOMPARE(mezcla.quantity, 2);
    QCOMPARE(mezcla.nombre(), QStringLiteral("Ginebra Tanqueray + Coca-Cola"));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());

    // Alone is another line; a dismissed sheet adds nothing.
    Superposicion::responderSiguiente([](Superposicion *capa) {
        // "mezclaSolo" adds the gin alone, which has a different key and so becomes a second line.
        capa->findChild<Boton *>(QStringLiteral("mezclaSolo"))->click();
        return QVariant();
    });
    tocar(kGinebra, QStringLiteral("Ginebra"));
    QTRY_COMPARE(_pantalla->cart().lineas().size(), 2);
    QCOMPARE(_pantalla->cart().lineas().at(1).clave(), kGinebra);
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // An empty answer closes the mix sheet without choosing, so the cart keeps 3 units.
    Superposicion::responderSiguiente(QVariant());
    tocar(kGinebra, QStringLiteral("Ginebra"));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(_pantalla->cart().unidades(), 3);

    // Minus on the card takes from the line added last: the one alone.
    menosEnTarjeta(kGinebra);
    // The first minus removes the line of the gin alone, which had one unit, and leaves the mix
    // line with 2.
    QCOMPARE(_pantalla->cart().lineas().size(), 1);
    QCOMPARE(_pantalla->cart().lineas().first().quantity, 2);
    // With the gin alone gone, the next minus takes a unit from the mix line.
    menosEnTarjeta(kGinebra);
    QCOMPARE(_pantalla->cart().lineas().first().quantity, 1);

    // A product of a family without mixes goes straight in.
    tocar(kFanta, QStringLiteral("Fanta de naranja"));
    QVERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(_pantalla->cart().lineas().last().clave(), kFanta);
}

void TestComanderaScreen::notasYNotasRapidas()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    // The note button for a line is named notaLinea_<productId>, so its name follows the product's
    // id.
    tocar(kCocaCola, QStringLiteral("Coca-Cola"));
    const QString id = QString::number(kCocaCola);

    QStringList vistos;
    // Every state of the field and the chips is pushed onto vistos in order, so the whole sequence
    // is compared in one go afterwards.
    Superposicion::responderSiguiente([&vistos](Superposicion *capa) {
        auto *campo = en<QPlainTextEdit>(capa, QStringLiteral("campoNota"));
        auto *conHielo = en<Chip>(capa, QStringLiteral("notaRapida_1"));
        auto *conLimon = en<Chip>(capa, QStringLiteral("notaRapida_2"));
        // The chips follow every keystroke, ignoring case.
        QTest::keyClicks(campo, QStringLiteral("CON HIELO"));
        // Typing "CON HIELO" by hand already selects the quick-note chip notaRapida_1.
        vistos << QString::number(conHielo->seleccionado());
        // Tapping con limón appends it after ", ", and tapping con hielo again takes that piece
        // back out of the text and deselects the chip.
        conLimon->click();
        vistos << campo->toPlainText();
        conHielo->click();
        vistos << campo->toPlainText() << QString::number(conHielo->seleccionado());
        // The text has an empty piece between two commas; tapping con limón removes that note and
        // the empty piece with it, leaving only "sin pajita".
        campo->setPlainText(QStringLiteral("sin pajita, , con limón"));
        conLimon->click();
        vistos << campo->toPlainText();
        en<Boton>(capa, QStringLiteral("guardarNota"))->click();
        return QVariant();
    });
    hijo<QToolButton>(QStringLiteral("notaLinea_") + id)->click();
    QTRY_COMPARE(_pantalla->cart().lineas().first().note,
                 std::optional<QString>(QStringLiteral("sin pajita")));
    // Traced: "1" for the typed chip, then "CON HIELO, con limón", then "con limón" with "0" after
    // con hielo is tapped off, then "sin pajita".
    QCOMPARE(vistos,
             (QStringList{QStringLiteral("1"), QStringLiteral("CON HIELO, con limón"),
                          QStringLiteral("con limón"), QStringLiteral("0"), QStringLiteral("sin pajita")}));
    QTRY_COMPARE(hijo<QToolButton>(QStringLiteral("notaLinea_") + id)->text(), QStringLiteral("sin pajita"));

    // A note of spaces removes it; adding the same product keeps the note on its line.
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    tocar(kCocaCola, QStringLiteral("Coca-Cola"));
    // Adding the same product again adds to the line that carries the note instead of starting a
    // new one.
    QCOMPARE(_pantalla->cart().lineas().first().quantity, 2);
    QCOMPARE(_pantalla->cart().lineas().first().note, std::optional<QString>(QStringLiteral("sin pajita")));
    // An answer of spaces only removes the note, and the button goes back to its placeholder text.
    Superposicion::responderSiguiente(QStringLiteral("   "));
    hijo<QToolButton>(QStringLiteral("notaLinea_") + id)->click();
    QTRY_VERIFY(!_pantalla->cart().lineas().first().note);
    QTRY_COMPARE(hijo<QToolButton>(QStringLiteral("notaLinea_") + id)->text(),
                 QStringLiteral("Añadir nota (ej. sin cebolla)"));
}

void TestComanderaScreen::productoManual()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    QStringList habilitado;
    // Six values are recorded: whether add is enabled at first, with each of three base texts,
    // with a name of spaces only, and then whether the 21% VAT chip is selected.
    Superposicion::responderSiguiente([&habilitado](Superposicion *capa) {
        auto *nombre = en<CampoTexto>(capa, QStringLiteral("nombreManual"));
        auto *base = en<CampoTexto>(capa, QStringLiteral("baseManual"));
        auto *anadir = en<Boton>(capa, QStringLiteral("anadirManual"));
        habilitado << QString::number(anadir->isEnabled());
        nombre->edit()->setText(QStringLiteral("  Menú del día "));
        // "0" and "abc" leave add disabled and "10,0" enables it, so a decimal comma is accepted
        // and a zero base is not.
        for (const QString &texto : {QStringLiteral("0"), QStringLiteral("abc"), QStringLiteral("10,0")}) {
            base->edit()->setText(texto);
            habilitado << QString::number(anadir->isEnabled());
        }
        nombre->edit()->setText(QStringLiteral("   "));
        habilitado << QString::number(anadir->isEnabled());
        nombre->edit()->setText(QStringLiteral("  Menú del día "));
        habilitado << QString::number(en<Chip>(capa, QStringLiteral("iva_21"))->seleccionado());
        anadir->click();
        return QVariant();
    });
    hijo<QAbstractButton>(QStringLiteral("accionManual"))->click();
    QTRY_COMPARE(_pantalla->cart().lineas().size(), 1);
    // Traced: 0 while empty, 0 for "0", 0 for "abc", 1 for "10,0", 0 for a name of spaces, and a
    // last 1 that is the default 21% chip, not the add button.
    QCOMPARE(habilitado, (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                      QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}));
    const CarritoLinea &linea = _pantalla->cart().lineas().first();
    // The first manual product gets id -1 and its name has its outer spaces trimmed.
    QCOMPARE(linea.product.id, qint64(-1));
    QCOMPARE(linea.nombre(), QStringLiteral("Menú del día"));
    QCOMPARE(linea.product.taxRate, 21.0);
    // 10 base × 1.21 = 12,10 €, formatted with a no-break space before the euro sign; the line
    // total label is named after the id, here -1.
    QCOMPARE(hijo<QLabel>(QStringLiteral("totalCarrito"))->text(), QStringLiteral("12,10\u00A0€"));
    QCOMPARE(hijo<QLabel>(QStringLiteral("totalLinea_-1"))->text(), QStringLiteral("12,10\u00A0€"));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());

    // Each manual product is its own line, with the next negative id.
    anadirManual(QStringLiteral("Menú del día"), QStringLiteral("10"));
    QTRY_COMPARE(_pantalla->cart().lineas().size(), 2);
    // The second manual product gets id -2, and the round sends a manual line without a productId
    // and with its base of 10 as the unit price.
    QCOMPARE(_pantalla->cart().lineas().at(1).product.id, qint64(-2));
    QCOMPARE(_pantalla->cart().ronda().first().productId, std::nullopt);
    QCOMPARE(_pantalla->cart().ronda().first().unitPrice, 10.0);
}

void TestComanderaScreen::buscarYFamilias()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    QCOMPARE(_pantalla->filteredProducts().size(), _pantalla->products().size());
    QVERIFY(hijo<Chip>(QStringLiteral("chip_todo"))->seleccionado());
    // Families sorted by name, from the loaded products only.
    QStringList nombres;
    for (const ProductCategory &familia : _pantalla->families())
        nombres << familia.name;
    QStringList ordenados = nombres;
    ordenados.sort();
    QCOMPARE(nombres, ordenados);
    // The demo catalogue's loaded products fall into nine families.
    QCOMPARE(nombres.size(), 9);

    hijo<Chip>(QStringLiteral("chip_3"))->click();
    QCOMPARE(_pantalla->selectedFamilyId(), std::optional<qint64>(3));
    QVERIFY(hijo<Chip>(QStringLiteral("chip_3"))->seleccionado());
    QVERIFY(!hijo<Chip>(QStringLiteral("chip_todo"))->seleccionado());
    for (const Product &producto : _pantalla->filteredProducts())
        QCOMPARE(producto.category->id, qint64(3));
    buscar(QStringLiteral("COCA"));
    // The search ignores case and applies on top of the family filter: "COCA" leaves two Coca-Cola
    // products.
    QCOMPARE(_pantalla->filteredProducts().size(), 2);
    for (const Product &producto : _pantalla->filteredProducts())
        QVERIFY(producto.name.startsWith(QStringLiteral("Coca-Cola")));
    QVERIFY(hijo<QWidget>(QStringLiteral("gridProductos"))->isVisible());
    buscar(QStringLiteral("bravas"));
    QVERIFY(_pantalla->filteredProducts().isEmpty());
    // No match shows the "sinResultados" label in place of products.
    QVERIFY(hijo<QLabel>(QStringLiteral("sinResultados"))->isVisible());
    // Tapping the selected family again clears the filter.
    hijo<Chip>(QStringLiteral("chip_3"))->click();
    // Tapping the selected chip again clears the family but keeps the search, so "bravas" now
    // finds its one product across all families.
    QVERIFY(!_pantalla->selectedFamilyId());
    QCOMPARE(_pantalla->filteredProducts().size(), 1);
    QVERIFY(!hijo<QLabel>(QStringLiteral("sinResultados"))->isVisible());
    // The clear action inside the search field empties the text, which brings back the whole
    // catalogue.
    hijo<CampoTexto>(QStringLiteral("buscar"))
        ->edit()
        ->findChild<QAction *>(QStringLiteral("limpiarBusqueda"))
        ->trigger();
    QCOMPARE(_pantalla->filteredProducts().size(), _pantalla->products().size());

    // Units badge: the card counts every line of the product, mixes included.
    tocar(kCana, QStringLiteral("Caña"));
    tocar(kCana, QStringLiteral("Caña"));
    // Two taps on the same product give a cart badge of "2" on the destination bar.
    QCOMPARE(hijo<BarraDestinos>(QStringLiteral("destinos"))->insignia(ComanderaScreen::carrito),
             QStringLiteral("2"));
}

void TestComanderaScreen::moverLaMesaSeleccionadaSeleccionaElDestino()
{
    const qint64 origen = _t.mesa(QStringLiteral("5"));
    const qint64 destino = _t.mesa(QStringLiteral("6"));
    // The order is seeded straight through the API so that table 5 is occupied, and only then does
    // its tile show a move button.
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(origen),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 1},
                                                      {QStringLiteral("unitPrice"), 2.0},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    QVERIFY(abrir());
    QVERIFY(hijo<QWidget>(QStringLiteral("moverMesa_%1").arg(origen)));
    elegirMesa(QStringLiteral("5"));
    QString titulo;
    bool sinElMismo = false;
    // The answer records the sheet's title, checks that the table being moved is not offered as
    // its own destination, and picks table 6.
    Superposicion::responderSiguiente([&, destino, origen](Superposicion *capa) {
        titulo = en<QLabel>(capa, QStringLiteral("tituloMover"))->text();
        sinElMismo = en<Tarjeta>(capa, QStringLiteral("destino_%1").arg(origen)) == nullptr;
        en<Tarjeta>(capa, QStringLiteral("destino_%1").arg(destino))->pulsada();
        return QVariant();
    });
    // Spy made before the move, so the reload of the tables that follows the move is caught.
    QSignalSpy mesas(_pantalla, &ComanderaScreen::mesasCargadas);
    hijo<QToolButton>(QStringLiteral("moverBarraMesa"))->click();
    // After the move the selection follows the table to its destination, and the bar at the top
    // shows the new name.
    QTRY_COMPARE_WITH_TIMEOUT(_pantalla->selectedTableId(), std::optional<qint64>(destino), 10000);
    QCOMPARE(titulo, QStringLiteral("Mover \"5\" a…"));
    QVERIFY(sinElMismo);
    QCOMPARE(ultimoAviso(), QStringLiteral("\"5\" movida a \"6\"."));
    QCOMPARE(hijo<QLabel>(QStringLiteral("nombreBarraMesa"))->text(), QStringLiteral("6"));
    QTRY_VERIFY_WITH_TIMEOUT(mesas.count() >= 1, 10000);
    // Once the tables have reloaded, the amount belongs to the destination and the source no
    // longer has one.
    QVERIFY(_pantalla->tableTotals().contains(destino));
    QVERIFY(!_pantalla->tableTotals().contains(origen));
}

void TestComanderaScreen::dosTerminalesSinElegirPreguntaUnaVez()
{
    // Undoes init by hand and opens a session with no current terminal, then repeats the remaining
    // init steps, because this case needs the picker that a session without a terminal brings up.
    cleanup();
    _t.nuevaSesion(std::nullopt);
    _avisos = std::make_unique<QSignalSpy>(_t.mensajero, &Mensajero::mostrado);
    _auth = std::make_unique<AuthProvider>();
    AuthProvider::setInstance(_auth.get());
    QVERIFY(await(_auth->login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
    bool cancelable = true;
    bool sinCancelar = false;
    // The answer records that the sheet cannot be cancelled and has no visible cancel button,
    // sends Escape, and only then picks "TPV Salón", so the sheet has to survive the Escape for
    // the pick to reach it.
    Superposicion::responderSiguiente([&](Superposicion *capa) {
        cancelable = capa->cancelable();
        sinCancelar = !capa->findChild<QAbstractButton *>(QStringLiteral("cancelarTpv")) ||
                      !capa->findChild<QAbstractButton *>(QStringLiteral("cancelarTpv"))->isVisible();
        // Escape does not close it.
        QTest::keyClick(capa, Qt::Key_Escape);
        emit capa->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(kTpvSalon))->pulsada();
        return QVariant();
    });
    auto *pantalla = new ComanderaScreen;
    QSignalSpy asegurado(pantalla, &ComanderaScreen::tpvAsegurado);
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    QTRY_VERIFY_WITH_TIMEOUT(asegurado.count() >= 1, 15000);
    QVERIFY(!cancelable);
    QVERIFY(sinCancelar);
    QCOMPARE(TpvTerminalService::instance().currentTerminalId(), std::optional<qint64>(kTpvSalon));
    // The choice is also written to QSettings under the service's key, and that stored value is
    // what the second run depends on.
    QCOMPARE(QSettings().value(TpvTerminalService::kSettingsKey).toLongLong(), kTpvSalon);
    // Two active terminals: the title names the current one.
    QTRY_VERIFY(hijo<QLabel>(QStringLiteral("titulo"))->text().contains(QStringLiteral("TPV Salón")));

    // A new run finds the stored choice and asks nothing.
    _t.navegador->pop();
    TpvTerminalService::resetForTests();
    Superposicion::olvidarRespuestas();
    auto *otra = new ComanderaScreen;
    QSignalSpy otraVez(otra, &ComanderaScreen::tpvAsegurado);
    bool preguntado = false;
    // This answer only marks that some sheet opened; it is dropped again afterwards so it cannot
    // answer a sheet in a later case.
    Superposicion::responderSiguiente([&preguntado](Superposicion *) {
        preguntado = true;
        return QVariant();
    });
    QCoro::connect(_t.navegador->push(otra), _t.navegador, [](const QVariant &) {});
    QTRY_VERIFY_WITH_TIMEOUT(otraVez.count() >= 1, 15000);
    QVERIFY(!preguntado);
    Superposicion::olvidarRespuestas();
    QCOMPARE(TpvTerminalService::instance().currentTerminalId(), std::optional<qint64>(kTpvSalon));
}

void TestComanderaScreen::borrarLaPantallaConElSelectorDeTpvAbierto()
{
    cleanup();
    _t.nuevaSesion(std::nullopt);
    _avisos = std::make_unique<QSignalSpy>(_t.mensajero, &Mensajero::mostrado);
    _auth = std::make_unique<AuthProvider>();
    AuthProvider::setInstance(_auth.get());
    QVERIFY(await(_auth->login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
    // The screen as a window of its own: the picker sheet is then one of its children, and
    // the screen is deleted while it still awaits the answer.
    auto *pantalla = new ComanderaScreen;
    QPointer<ComanderaScreen> viva(pantalla);
    QSignalSpy asegurado(pantalla, &ComanderaScreen::tpvAsegurado);
    pantalla->resize(1000, 800);
    pantalla->show();
    // Waits up to 15 s for the picker to appear as a child of the screen; exactly one overlay is
    // open at that moment.
    QTRY_VERIFY_WITH_TIMEOUT(pantalla->findChild<QWidget *>(QStringLiteral("selectorTpv")), 15000);
    QCOMPARE(Superposicion::abiertas().size(), 1);
    delete pantalla;
    // The guarded pointer is null right after delete, which shows the screen was really destroyed.
    QVERIFY(!viva);
    // The sheet goes with the screen, the awaiting start ends without touching it, and no
    // terminal was chosen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(asegurado.count(), 0);
    QCOMPARE(TpvTerminalService::instance().currentTerminalId(), std::nullopt);
}

void TestComanderaScreen::panelDeCajaCerrada_data()
{
    // Each row sets the current terminal, whether the cash check fails at start, whether the
    // closed panel is expected, and the panel's title.
    QTest::addColumn<qint64>("terminal");
    QTest::addColumn<bool>("servicioCaido");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<QString>("titulo");

    QTest::newRow("terminal con la caja cerrada")
        << kTpvSalon << false << true << QStringLiteral("Caja cerrada · TPV Salón");
    QTest::newRow("terminal con la caja abierta") << kTpvBarra << false << false << QString();
    // With the check failing, the screen expects cajaAbierta to read true and shows no panel, even
    // though "TPV Salón" has its cash closed.
    QTest::newRow("servicio caído al empezar") << kTpvSalon << true << false << QString();
}

void TestComanderaScreen::panelDeCajaCerrada()
{
    QFETCH(qint64, terminal);
    QFETCH(bool, servicioCaido);
    QFETCH(bool, panel);
    QFETCH(QString, titulo);
    await(TpvTerminalService::instance().setCurrentTerminal(terminal));
    if (servicioCaido) {
        // Five 503 answers, enough for every check made while the screen opens; any not used are
        // cleared at the end.
        _t.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/tpv/cash-sessions/open")},
                             {QStringLiteral("count"), 5},
                             {QStringLiteral("status"), 503},
                             {QStringLiteral("body"), QStringLiteral("{\"message\":\"Mantenimiento\"}")}});
    }
    QVERIFY(abrir());
    // The shown state is the opposite of whether the panel is expected.
    QCOMPARE(_pantalla->cajaAbierta(), std::optional<bool>(!panel));
    QCOMPARE(hijo<QWidget>(QStringLiteral("cajaCerrada"))->isVisible(), panel);
    if (panel) {
        QCOMPARE(hijo<QLabel>(QStringLiteral("tituloCajaCerrada"))->text(), titulo);
        QVERIFY(hijo<QWidget>(QStringLiteral("cambiarTpv"))->isVisible());
        // "Ya la abrí en otro sitio" checks again and finds it open once it is.
        _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                  QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 0},
                                            {QStringLiteral("openingNotes"), QString()},
                                            {QStringLiteral("terminalId"), terminal}}));
        QSignalSpy caja(_pantalla, &ComanderaScreen::cajaComprobada);
        hijo<Boton>(QStringLiteral("yaAbierta"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(caja.count() >= 1, 10000);
        QVERIFY(!hijo<QWidget>(QStringLiteral("cajaCerrada"))->isVisible());
        // Closed again through the API, so "TPV Salón" is left closed for the cases that follow.
        _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
                  QJsonDocument(QJsonObject{{QStringLiteral("countedCash"), 0},
                                            {QStringLiteral("closingNotes"), QString()},
                                            {QStringLiteral("terminalId"), terminal}}));
    }
    // Drops any 503 answers that were not consumed, so they cannot reach a later case.
    _t.server->clearFaults();
}

void TestComanderaScreen::ventanaEstrechaYAncha()
{
    QVERIFY(abrir());
    auto *destinos = hijo<BarraDestinos>(QStringLiteral("destinos"));
    // 1100 wide: the cart is a panel beside the products; two destinations.
    QVERIFY(!destinos->destinoVisible(ComanderaScreen::carrito));
    _pantalla->findChild<QWidget *>(QStringLiteral("carritoPanel"));
    destinos->elegido(ComanderaScreen::productos);
    QVERIFY(hijo<QWidget>(QStringLiteral("ladoCarrito"))->isVisible());
    // The side panel is a fixed 400 px wide, and the product cards stay within the grid's maximum
    // width for wide windows.
    QCOMPARE(hijo<QWidget>(QStringLiteral("ladoCarrito"))->width(), 400);
    QVERIFY(hijo<QWidget>(QStringLiteral("carritoPanel"))->isVisible());
    QCOMPARE(_pantalla->grid()->tamanoTarjeta().width() <= ProductoGrid::kAnchoMaximoAncho, true);

    // Narrow: three destinations, the cart is a tab of its own.
    _t.ventana->resize(700, 900);
    QTRY_VERIFY(destinos->destinoVisible(ComanderaScreen::carrito));
    QVERIFY(!hijo<QWidget>(QStringLiteral("ladoCarrito"))->isVisible());
    QVERIFY(!hijo<QWidget>(QStringLiteral("carritoPanel"))->isVisible());
    destinos->elegido(ComanderaScreen::carrito);
    QVERIFY(hijo<QWidget>(QStringLiteral("carritoPanel"))->isVisible());
    QCOMPARE(_pantalla->tabVisible(), int(ComanderaScreen::carrito));

    // Widened again with the cart chosen: "Productos" is shown and marked.
    _t.ventana->resize(1100, 820);
    QTRY_VERIFY(!destinos->destinoVisible(ComanderaScreen::carrito));
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::carrito));
    QCOMPARE(_pantalla->tabVisible(), int(ComanderaScreen::productos));
    QCOMPARE(destinos->actual(), int(ComanderaScreen::productos));
}

void TestComanderaScreen::mesasLlenanElAnchoConUnaAltura_data()
{
    QTest::addColumn<QSize>("ventana");
    // The two sizes are the ones used for a wide till and a portrait one.
    QTest::newRow("ancha") << QSize(1366, 820);
    QTest::newRow("estrecha") << QSize(800, 1280);
}

// The tables tab: tiles of one size in every room (one with an occupied table among
// them, rooms with fewer tables than columns), and the rows reach across the tab.
void TestComanderaScreen::mesasLlenanElAnchoConUnaAltura()
{
    QFETCH(QSize, ventana);
    // Table B2 gets an order first, so an occupied tile, which also shows its move button, sits
    // among the free ones.
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(_t.mesa(QStringLiteral("B2"))),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 1},
                                                      {QStringLiteral("unitPrice"), 2.0},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    // Resized before the screen opens, so it is laid out at this size from the start.
    _t.ventana->resize(ventana);
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::mesas);
    auto *lista = hijo<QScrollArea>(QStringLiteral("listaMesas"));
    QTRY_VERIFY(lista->isVisible());
    QWidget *vista = lista->viewport();
    // Visible widgets named "mesa_" inside the list's viewport, across every room.
    const auto tiles = [vista] {
        QList<QWidget *> todas;
        for (QWidget *w : vista->findChildren<QWidget *>()) {
            if (w->objectName().startsWith(QStringLiteral("mesa_")) && w->isVisible())
                todas.append(w);
        }
        return todas;
    };
    QTRY_VERIFY(tiles().size() > 10);
    // Each group's grid settles after the list's width does.
    const auto medidas = [&] {
        QStringList partes;
        int derecha = 0;
        for (const QWidget *tile : tiles()) {
            partes.append(
                QStringLiteral("%1 %2x%3").arg(tile->objectName()).arg(tile->width()).arg(tile->height()));
            derecha = std::max(derecha, tile->mapTo(vista, QPoint(tile->width(), 0)).x());
        }
        return std::make_pair(derecha, partes);
    };
    // Passes once every tile has the first tile's height, every width is within 1 px of the first
    // width, and the rightmost edge is no more than the list's padding plus 2 px short of the
    // viewport's width.
    const auto bien = [&] {
        const QList<QWidget *> todas = tiles();
        // One height; the columns share the width out to within a pixel.
        for (const QWidget *tile : todas) {
            if (tile->height() != todas.first()->height() ||
                std::abs(tile->width() - todas.first()->width()) > 1)
                return false;
        }
        const int derecha = medidas().first;
        // Only the list's padding beside the last column.
        return derecha >= vista->width() - AppSpacing::panelPadding - 2;
    };
    // Retried for up to 5 s, because the rows settle only after the list's own width has settled.
    QTRY_VERIFY2_WITH_TIMEOUT(bien(),
                              qPrintable(QStringLiteral("list %1 wide, tiles reach %2: %3")
                                             .arg(vista->width())
                                             .arg(medidas().first)
                                             .arg(medidas().second.join(QStringLiteral(", ")))),
                              5000);
    // The occupied tile's last row still fits in that one height.
    const QString ocupada = QString::number(_t.mesa(QStringLiteral("B2")));
    auto *tile = hijo<QWidget>(QStringLiteral("mesa_") + ocupada);
    auto *mover = hijo<QWidget>(QStringLiteral("moverMesa_") + ocupada);
    QVERIFY(tile && mover && mover->isVisible());
    // The move button's rectangle, mapped into the tile, lies fully inside it, so the occupied
    // tile's last row fits within the common height.
    QVERIFY(tile->rect().contains(QRect(mover->mapTo(tile, QPoint(0, 0)), mover->size())));
}

void TestComanderaScreen::verCuentaCobraEImprimeElTicket()
{
    const qint64 mesa = _t.mesa(QStringLiteral("7"));
    // Two Cañas are already on table 7's order, sent through the API with their productId; the
    // bravas then stays in the cart, not sent.
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("productId"), kCana},
                                                      {QStringLiteral("quantity"), 2},
                                                      {QStringLiteral("unitPrice"), 2.0},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("7"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    // The bill opens a TableOrderScreen for the selected table, in read mode (not editing).
    hijo<QToolButton>(QStringLiteral("verCuenta"))->click();
    QTRY_VERIFY(qobject_cast<TableOrderScreen *>(_t.navegador->top()));
    auto *cuenta = qobject_cast<TableOrderScreen *>(_t.navegador->top());
    QTRY_VERIFY_WITH_TIMEOUT(!cuenta->cargando() && cuenta->pedido(), 10000);
    QCOMPARE(cuenta->tableId(), mesa);
    QVERIFY(!cuenta->editando());
    // Two answers queued in order: the first sheet, when charging, gets true, and the next gets
    // "Efectivo" as the payment method.
    Superposicion::responderSiguiente(true);
    Superposicion::responderSiguiente(QStringLiteral("Efectivo"));
    _t.ventana->findChild<Boton *>(QStringLiteral("cobrar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ultimoAviso().contains(QStringLiteral(" cobrada")), 20000);
    // The message names the table and the ticket, then reports the unsent unit still in the cart.
    QVERIFY2(ultimoAviso().startsWith(QStringLiteral("\"7\" cobrada. Ticket #")), qPrintable(ultimoAviso()));
    // The unsent bravas were not charged: they stay in the cart, and the waiter is told.
    QVERIFY2(ultimoAviso().endsWith(QStringLiteral(" impreso. El carrito conserva 1 unidad sin enviar.")),
             qPrintable(ultimoAviso()));
    // After charging, the navigator is back on this screen, the ticket came out of the bar
    // printer, and the table selection is cleared.
    QCOMPARE(_t.navegador->top(), _pantalla.data());
    // The ticket came out of this terminal's one printer; the selection is gone.
    QTRY_COMPARE(_t.barra->documentCount(), 1);
    QVERIFY(!_pantalla->selectedTableId());
    // The only line left in the cart is the unsent bravas, and the screen shows the tables tab.
    QCOMPARE(_pantalla->cart().lineas().size(), 1);
    QCOMPARE(_pantalla->cart().lineas().first().product.id, kBravas);
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::mesas));
}

void TestComanderaScreen::lapizAbreElPedidoParaEditar()
{
    const qint64 mesa = _t.mesa(QStringLiteral("8"));
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 1},
                                                      {QStringLiteral("unitPrice"), 2.0},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    QVERIFY(abrir());
    // 2.0 at 10% is 2.2, formatted by Formats::money, and the tile reads "Ocupada".
    QCOMPARE(hijo<QLabel>(QStringLiteral("importeMesa_%1").arg(mesa))->text(), Formats::money(2.2));
    QCOMPARE(hijo<QLabel>(QStringLiteral("estadoMesa_%1").arg(mesa))->text(), QStringLiteral("Ocupada"));
    hijo<QToolButton>(QStringLiteral("modificarMesa_%1").arg(mesa))->click();
    QTRY_VERIFY(qobject_cast<TableOrderScreen *>(_t.navegador->top()));
    auto *cuenta = qobject_cast<TableOrderScreen *>(_t.navegador->top());
    QTRY_VERIFY_WITH_TIMEOUT(!cuenta->cargando(), 10000);
    QVERIFY(cuenta->editando());
    // Leaving it reloads the overview.
    QSignalSpy mesas(_pantalla, &ComanderaScreen::mesasCargadas);
    _t.navegador->pop();
    QTRY_VERIFY_WITH_TIMEOUT(mesas.count() >= 1, 10000);
    QVERIFY(!_pantalla->selectedTableId());

    // A long press on an occupied table moves it; on a free one it does nothing.
    bool hojaMover = false;
    // The answer only records that the move sheet opened; it returns empty, so no move takes
    // place.
    Superposicion::responderSiguiente([&hojaMover](Superposicion *capa) {
        hojaMover = capa->findChild<QWidget *>(QStringLiteral("hojaMover")) != nullptr;
        return QVariant();
    });
    auto *tile = hijo<QWidget>(QStringLiteral("mesa_%1").arg(mesa));
    // Held down until the move sheet opens, up to 5 s, and only released after that; the long
    // press selects no table.
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(30, 20));
    QTRY_VERIFY_WITH_TIMEOUT(hojaMover, 5000);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(30, 20));
    QVERIFY(!_pantalla->selectedTableId());

    // A waiter who holds a free table a little long still opens it.
    const qint64 libre = _t.mesa(QStringLiteral("7"));
    auto *tileLibre = hijo<QWidget>(QStringLiteral("mesa_%1").arg(libre));
    QTest::mousePress(tileLibre, Qt::LeftButton, {}, QPoint(30, 20));
    // An 800 ms hold on a free table still selects it when released.
    QTest::qWait(800);
    QTest::mouseRelease(tileLibre, Qt::LeftButton, {}, QPoint(30, 20));
    QTRY_COMPARE(_pantalla->selectedTableId(), std::optional<qint64>(libre));
}

// Occupied means an open order: a table holding one reads "Ocupada" even when the status
// stored for it says free (as an older back office let anyone leave it).
void TestComanderaScreen::mesaConPedidoSeVeOcupada()
{
    const qint64 mesa = _t.mesa(QStringLiteral("5"));
    // Table 5 plus every table that already has an open order: these are the tiles expected to
    // read "Ocupada".
    QSet<qint64> conPedido{mesa};
    for (const QJsonValue &pedido : _t.llamar("GET", QStringLiteral("/api/tpv/open-orders")).array())
        conPedido.insert(pedido[QStringLiteral("tableId")].toInteger());
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 1},
                                                      {QStringLiteral("unitPrice"), 2.0},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    QJsonArray todasLibres;
    // Every table is copied as the server returned it, with its status forced to "FREE".
    for (const QJsonValue &tabla : _t.llamar("GET", QStringLiteral("/api/tpv/tables")).array()) {
        QJsonObject libreGuardada = tabla.toObject();
        libreGuardada.insert(QStringLiteral("status"), QStringLiteral("FREE"));
        todasLibres.append(libreGuardada);
    }
    // Up to 20 GETs of the tables receive this list instead of the real one, which covers the
    // screen's loads while it opens.
    _t.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/tpv/tables")},
                         {QStringLiteral("method"), QStringLiteral("GET")},
                         {QStringLiteral("count"), 20},
                         {QStringLiteral("status"), 200},
                         {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(todasLibres).toJson())}});
    QVERIFY(abrir());
    // Each tile reads "Ocupada" exactly when its table has an open order, whatever its stored
    // status says.
    for (const QJsonValue &tabla : std::as_const(todasLibres)) {
        const qint64 id = tabla[QStringLiteral("id")].toInteger();
        QCOMPARE(hijo<QLabel>(QStringLiteral("estadoMesa_%1").arg(id))->text(),
                 conPedido.contains(id) ? QStringLiteral("Ocupada") : QStringLiteral("Libre"));
    }
    _t.server->clearFaults();
    const QString pedido = QStringLiteral("/api/tpv/tables/%1/order").arg(mesa);
    // Takes the id of the first line on table 5's order and sets that line's quantity to 0 through
    // the API.
    const qint64 linea = _t.llamar("GET", pedido)
                             .object()[QStringLiteral("lines")]
                             .toArray()
                             .first()[QStringLiteral("id")]
                             .toInteger();
    _t.llamar("PUT", pedido + QStringLiteral("/lines/%1").arg(linea),
              QJsonDocument(QJsonObject{{QStringLiteral("quantity"), 0}}));
}

void TestComanderaScreen::verTicketMuestraLaComanda()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    // A plain string answer is taken as the note's text.
    Superposicion::responderSiguiente(QStringLiteral("sin picante"));
    hijo<QToolButton>(QStringLiteral("notaLinea_%1").arg(kBravas))->click();
    QTRY_VERIFY(_pantalla->cart().lineas().first().note);
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QStringList lineas;
    bool cambiarDiseno = false;
    // The answer copies the preview's text lines and checks for the "cambiarDiseno" button, then
    // closes the sheet.
    Superposicion::responderSiguiente([&](Superposicion *capa) {
        lineas = en<ComandaTicketPreview>(capa, QStringLiteral("vistaPrevia"))->lineasTexto();
        cambiarDiseno = en<Boton>(capa, QStringLiteral("cambiarDiseno")) != nullptr;
        return QVariant();
    });
    hijo<QAbstractButton>(QStringLiteral("accionVerTicket"))->click();
    QTRY_VERIFY(!lineas.isEmpty());
    // With no table selected the preview is headed "VENTA DIRECTA", and it carries the kitchen
    // section, the product and its note.
    QVERIFY2(contiene(lineas, QStringLiteral("VENTA DIRECTA")), qPrintable(lineas.join('\n')));
    QVERIFY(contiene(lineas, QStringLiteral("COCINA")));
    QVERIFY(contiene(lineas, QStringLiteral("Patatas bravas")));
    QVERIFY(contiene(lineas, QStringLiteral("sin picante")));
    QVERIFY(cambiarDiseno);
}

void TestComanderaScreen::menuYVista()
{
    QVERIFY(abrir());
    // Owner, two active terminals, cash open.
    QCOMPARE(_pantalla->menuValores(),
             (QStringList{QStringLiteral("tpv"), QStringLiteral("caja"), QStringLiteral("vista"),
                          QStringLiteral("diseno"), QStringLiteral("impresoras")}));
    hijo<QToolButton>(QStringLiteral("masOpciones"))->click();
    auto *menu = _pantalla->findChild<QMenu *>(QStringLiteral("menuComandera"));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 5);
    QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Vista"));
    menu->hide();

    // The request log is emptied so that the PUT counts below start from zero.
    _t.server->clearRequestLog();
    Superposicion::responderSiguiente([](Superposicion *capa) {
        en<QAbstractButton>(capa, QStringLiteral("columnas_3"))->click();
        en<Boton>(capa, QStringLiteral("aplicarVista"))->click();
        return QVariant();
    });
    menu->findChild<QAction *>(QStringLiteral("menu_vista"))->trigger();
    // Choosing 3 columns and applying changes the grid and saves the preferences once.
    QTRY_COMPARE(_pantalla->prefs().gridColumns, 3);
    QTRY_COMPARE(
        _t.server->countRequests(QStringLiteral("PUT"), QStringLiteral("/api/user/me/comandera-preferences")),
        1);
    // "Aplicar" without a change saves too.
    Superposicion::responderSiguiente([](Superposicion *capa) {
        // Applying with no change still sends a second PUT.
        en<Boton>(capa, QStringLiteral("aplicarVista"))->click();
        return QVariant();
    });
    hijo<QToolButton>(QStringLiteral("masOpciones"))->click();
    menu->findChild<QAction *>(QStringLiteral("menu_vista"))->trigger();
    QTRY_COMPARE(
        _t.server->countRequests(QStringLiteral("PUT"), QStringLiteral("/api/user/me/comandera-preferences")),
        2);
    menu->hide();
    QCOMPARE(_pantalla->prefs().gridColumns, 3);
    // gridColumns is written back as 2 through the API, so later cases get the saved preferences
    // with 2 columns.
    _t.llamar("PUT", QStringLiteral("/api/user/me/comandera-preferences"),
              QJsonDocument(QJsonObject{{QStringLiteral("gridColumns"), 2}}));
}

void TestComanderaScreen::comprobacionDeOtroTpvSeDescarta()
{
    QVERIFY(abrir());
    QCOMPARE(_pantalla->cajaAbierta(), std::optional<bool>(true));
    // The check for "TPV Barra" (open) is slow; meanwhile the terminal becomes "TPV Salón" (closed).
    _t.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/tpv/cash-sessions/open")},
                         {QStringLiteral("delayMs"), 1500}});
    QSignalSpy descartada(_pantalla, &ComanderaScreen::cajaDescartada);
    QSignalSpy comprobada(_pantalla, &ComanderaScreen::cajaComprobada);
    // The check for "TPV Barra" starts here and the terminal switches straight afterwards, so that
    // check's answer arrives after the switch.
    hijo<Boton>(QStringLiteral("yaAbierta"))->click();
    await(TpvTerminalService::instance().setCurrentTerminal(kTpvSalon));
    // Right after the switch the cash state is empty, because the earlier value belonged to the
    // other terminal.
    QVERIFY(!_pantalla->cajaAbierta());
    QTRY_VERIFY_WITH_TIMEOUT(comprobada.count() >= 1, 10000);
    // The check for "TPV Salón" reports closed; the slow answer for "TPV Barra" arrives later, is
    // discarded, and leaves the state at false.
    QCOMPARE(_pantalla->cajaAbierta(), std::optional<bool>(false));
    QTRY_VERIFY_WITH_TIMEOUT(descartada.count() >= 1, 10000);
    QCOMPARE(_pantalla->cajaAbierta(), std::optional<bool>(false));
    QVERIFY(hijo<QWidget>(QStringLiteral("cajaCerrada"))->isVisible());

    // Coming back to the foreground checks again.
    _t.server->clearRequestLog();
    comprobada.clear();
    // Emitting the active application state by hand sets off exactly one new GET of the cash
    // state.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_VERIFY_WITH_TIMEOUT(comprobada.count() >= 1, 10000);
    QCOMPARE(_t.server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/cash-sessions/open")),
             1);
}

void TestComanderaScreen::ultimaMesaBorradaVuelveAProductos()
{
    QVERIFY(abrir());
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::mesas));
    // Answers the next tables GET with an empty list.
    _t.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/tpv/tables")},
                         {QStringLiteral("method"), QStringLiteral("GET")},
                         {QStringLiteral("status"), 200},
                         {QStringLiteral("body"), QStringLiteral("[]")}});
    QSignalSpy mesas(_pantalla, &ComanderaScreen::mesasCargadas);
    // Choosing "Mesas" reloads even when it is the tab shown.
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::mesas);
    QTRY_VERIFY_WITH_TIMEOUT(mesas.count() >= 1, 10000);
    QVERIFY(_pantalla->tables().isEmpty());
    // With no tables left, the screen moves from the tables tab to products.
    QCOMPARE(_pantalla->tab(), int(ComanderaScreen::productos));
}

void TestComanderaScreen::deslizarQuitaLaLinea()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    tocar(kCana, QStringLiteral("Caña"));
    tocar(kBravas, QStringLiteral("Patatas bravas"));
    // The line's content widget is named contenidoLinea_<productId>.
    QWidget *linea = hijo<QWidget>(QStringLiteral("contenidoLinea_%1").arg(kCana));
    QVERIFY(linea);
    // A short drag springs back; a long one removes the line.
    QTest::mousePress(linea, Qt::LeftButton, {}, QPoint(20, 10));
    // A 40 px drag is too short: the line stays and slides back to x 0.
    QTest::mouseMove(linea, QPoint(60, 10));
    QTest::mouseRelease(linea, Qt::LeftButton, {}, QPoint(60, 10));
    QCOMPARE(_pantalla->cart().lineas().size(), 2);
    QCOMPARE(linea->x(), 0);
    QTest::mousePress(linea, Qt::LeftButton, {}, QPoint(20, 10));
    // Dragged on through 120 and out to 300 px, which removes Caña's line and leaves only the
    // bravas.
    QTest::mouseMove(linea, QPoint(120, 10));
    QTest::mouseMove(linea, QPoint(300, 10));
    QTest::mouseRelease(linea, Qt::LeftButton, {}, QPoint(300, 10));
    QCOMPARE(_pantalla->cart().lineas().size(), 1);
    QCOMPARE(_pantalla->cart().lineas().first().product.id, kBravas);
}

void TestComanderaScreen::imagenesSoloDeLosQueTienen()
{
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    // Scrolling to the top brings the first products' cards into view, which is what makes their
    // images load.
    _pantalla->grid()->scrollToTop();
    // Caña has a picture; "Doble de cerveza" does not and is never asked for.
    QTRY_VERIFY_WITH_TIMEOUT(
        _t.server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/products/1/image")) == 1, 10000);
    QCOMPARE(_t.server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/products/2/image")), 0);
    QTRY_VERIFY(ComanderaService::cachedProductImage(1).has_value());
}

void TestComanderaScreen::abrirCajaEligeTpvYAbreLaCaja()
{
    await(TpvTerminalService::instance().setCurrentTerminal(kTpvSalon));
    QVERIFY(abrir());
    // "TPV Salón" is closed, so the screen shows the closed-cash panel.
    QVERIFY(hijo<QWidget>(QStringLiteral("cajaCerrada"))->isVisible());
    // Two terminals and the cash closed: the picker (with "Cancelar") first, then the register.
    bool cancelable = false;
    // Opened from "abrirCaja", the picker can be cancelled, unlike the one shown at start with no
    // terminal.
    Superposicion::responderSiguiente([&cancelable](Superposicion *capa) {
        cancelable = capa->cancelable();
        emit en<Tarjeta>(capa, QStringLiteral("tpv_%1").arg(kTpvSalon))->pulsada();
        return QVariant();
    });
    hijo<Boton>(QStringLiteral("abrirCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CashRegisterScreen *>(_t.navegador->top()), 10000);
    QVERIFY(cancelable);
    // While the cash register screen is on top, the open button stays disabled.
    QVERIFY(!hijo<Boton>(QStringLiteral("abrirCaja"))->isEnabled());
    // Leaving the register checks the cash again.
    QSignalSpy comprobada(_pantalla, &ComanderaScreen::cajaComprobada);
    // Coming back from the register checks the cash again and enables the button.
    _t.navegador->pop();
    QTRY_VERIFY_WITH_TIMEOUT(comprobada.count() >= 1, 10000);
    QVERIFY(hijo<Boton>(QStringLiteral("abrirCaja"))->isEnabled());
}

void TestComanderaScreen::estrechaDesdeElPrincipioLosArticulosOcupanElAncho()
{
    // A portrait till: narrow before the screen is ever shown, so its width class never changes.
    _t.ventana->resize(800, 1280);
    QVERIFY(abrir());
    auto *destinos = hijo<BarraDestinos>(QStringLiteral("destinos"));
    destinos->elegido(ComanderaScreen::productos);
    QVERIFY(destinos->destinoVisible(ComanderaScreen::carrito));
    QVERIFY(!hijo<QWidget>(QStringLiteral("ladoCarrito"))->isVisible());
    auto *grid = hijo<QWidget>(QStringLiteral("gridProductos"));
    QTRY_VERIFY(grid->isVisible());
    // Only the page's margins beside the grid.
    QVERIFY2(
        grid->width() >= _pantalla->width() - 40,
        qPrintable(
            QStringLiteral("the grid is %1 wide in a %2 window").arg(grid->width()).arg(_pantalla->width())));
}

void TestComanderaScreen::menuDentroDeLaVentana_data()
{
    QTest::addColumn<QSize>("ventana");
    QTest::newRow("ancha") << QSize(1366, 820);
    QTest::newRow("estrecha") << QSize(800, 1280);
    // A short window, where a menu dropped below its button could reach past the bottom edge.
    QTest::newRow("baja") << QSize(700, 420);
}

void TestComanderaScreen::menuDentroDeLaVentana()
{
    QFETCH(QSize, ventana);
    _t.ventana->resize(ventana);
    QVERIFY(abrir());
    auto *boton = hijo<QToolButton>(QStringLiteral("masOpciones"));
    // Opened with a real mouse click instead of by triggering the action.
    QTest::mouseClick(boton, Qt::LeftButton);
    auto *menu = _pantalla->findChild<QMenu *>(QStringLiteral("menuComandera"));
    QTRY_VERIFY(menu->isVisible());
    // The owner's five entries, "Vista" among them.
    QCOMPARE(menu->actions().size(), 5);
    // The window's rectangle in global coordinates, the same coordinates the menu's geometry uses.
    const QRect dentro(_t.ventana->mapToGlobal(QPoint(0, 0)), _t.ventana->size());
    const QRect abierto = menu->geometry();
    QVERIFY2(dentro.contains(abierto),
             qPrintable(QStringLiteral("menu at %1,%2 %3x%4 in a window at %5,%6 %7x%8")
                            .arg(abierto.x())
                            .arg(abierto.y())
                            .arg(abierto.width())
                            .arg(abierto.height())
                            .arg(dentro.x())
                            .arg(dentro.y())
                            .arg(dentro.width())
                            .arg(dentro.height())));
    // Right under its button.
    QCOMPARE(abierto.top(), boton->mapToGlobal(QPoint(0, boton->height())).y());
    menu->hide();
}

void TestComanderaScreen::familiasFueraDeLaVentanaConRuedaYArrastre()
{
    // Narrow enough that the demo bar's families do not fit in one row.
    _t.ventana->resize(560, 900);
    QVERIFY(abrir());
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    auto *fila = hijo<QScrollArea>(QStringLiteral("chipsFamilias"));
    QWidget *vista = fila->viewport();
    QScrollBar *barra = fila->horizontalScrollBar();
    QTRY_VERIFY(barra->maximum() > 0);
    auto *ultima = hijo<Chip>(QStringLiteral("chip_%1").arg(_pantalla->families().constLast().id));
    QVERIFY(ultima);
    // True only when the chip's whole rectangle is inside the viewport.
    const auto enLaFila = [vista](const QWidget *chip) {
        return vista->rect().contains(QRect(chip->mapTo(vista, QPoint(0, 0)), chip->size()));
    };
    QVERIFY(!enLaFila(ultima));

    // The wheel turned down over the chips brings the last family in, choosing none. The
    // chips hand wheel events on to the row; a test's own events are not handed on, so
    // they go to the row itself here (the real-window test turns a real wheel).
    for (int muesca = 0; muesca < 30 && !enLaFila(ultima); ++muesca) {
        const QPoint punto = vista->rect().center();
        QWheelEvent rueda(punto, vista->mapToGlobal(punto), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vista, &rueda);
    }
    QVERIFY(enLaFila(ultima));
    // Scrolling chose no family.
    QVERIFY(!_pantalla->selectedFamilyId());

    // A drag to the right with the mouse, started on a chip, scrolls back and chooses nothing.
    const int antes = barra->value();
    const QPoint inicio = vista->rect().center();
    QWidget *bajo = vista->childAt(inicio);
    QVERIFY(bajo);
    // The press lands on whatever child is under the viewport's centre, most likely a chip; twelve
    // 20 px moves 16 ms apart make a 240 px drag to the right.
    QTest::mousePress(bajo, Qt::LeftButton, {}, bajo->mapFrom(vista, inicio));
    for (int paso = 1; paso <= 12; ++paso) {
        QTest::qWait(16);
        QTest::mouseMove(bajo, bajo->mapFrom(vista, inicio + QPoint(paso * 20, 0)));
    }
    QTest::mouseRelease(bajo, Qt::LeftButton, {}, bajo->mapFrom(vista, inicio + QPoint(240, 0)));
    // The row scrolled back by more than 100 px, and the release on a chip did not select its
    // family.
    QTRY_VERIFY(barra->value() < antes - 100);
    QVERIFY(!_pantalla->selectedFamilyId());
}

void TestComanderaScreen::atrasConCarritoPreguntaYCancelarLoConserva()
{
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("1"));
    tocar(kCana, QStringLiteral("Caña"));
    tocar(kCana, QStringLiteral("Caña"));
    QString pregunta;
    // The answer gathers every label's text in the sheet and returns false, the cancel choice.
    Superposicion::responderSiguiente([&pregunta](Superposicion *capa) {
        for (const QLabel *texto : capa->findChildren<QLabel *>())
            pregunta += texto->text() + QLatin1Char('\n');
        return QVariant(false);
    });
    _t.navegador->back();
    QTRY_VERIFY(!pregunta.isEmpty());
    // The question counts the cart's 2 units.
    QVERIFY2(
        pregunta.contains(QStringLiteral("El carrito tiene 2 artículos sin enviar. ¿Salir y descartarlos?")),
        qPrintable(pregunta));
    // "Cancelar": the screen and its cart stay.
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(_t.navegador->top(), _pantalla.data());
    QCOMPARE(_pantalla->cart().unidades(), 2);

    // Answered true, back leaves the screen and drops the cart.
    Superposicion::responderSiguiente(QVariant(true));
    _t.navegador->back();
    QTRY_VERIFY(_t.navegador->top() != _pantalla.data());

    // With nothing in the cart, back leaves without a question.
    QVERIFY(abrir());
    _t.navegador->back();
    QVERIFY(Superposicion::abiertas().isEmpty());
    QTRY_VERIFY(_t.navegador->top() != _pantalla.data());
}

void TestComanderaScreen::avisoDeEnvioSobreLaBarraYSinFocoEnElla()
{
    // Portrait size, so the send button is on the separate cart tab, right above the bottom
    // destination bar.
    _t.ventana->resize(800, 1280);
    QVERIFY(abrir());
    elegirMesa(QStringLiteral("2"));
    tocar(kCana, QStringLiteral("Caña"));
    auto *destinos = hijo<BarraDestinos>(QStringLiteral("destinos"));
    destinos->elegido(ComanderaScreen::carrito);
    auto *enviar = hijo<Boton>(QStringLiteral("enviar"));
    QTRY_VERIFY(enviar->isVisible());
    QSignalSpy ronda(_pantalla, &ComanderaScreen::rondaTerminada);
    QTest::mouseClick(enviar, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ronda.count() >= 1, 15000);
    QCOMPARE(ultimoAviso(), QStringLiteral("Ticket enviado a \"2\"."));
    QVERIFY(_t.mensajero->visible());
    const QWidget *aviso = _t.ventana->findChild<QWidget *>(QStringLiteral("toast"));
    QVERIFY(aviso);
    // The bar's top in window coordinates; the toast must end above it, so it never covers the
    // bar.
    const int barraArriba = destinos->mapTo(_t.ventana.get(), QPoint(0, 0)).y();
    QVERIFY2(aviso->geometry().bottom() < barraArriba,
             qPrintable(QStringLiteral("the toast ends at %1, the bottom bar starts at %2")
                            .arg(aviso->geometry().bottom())
                            .arg(barraArriba)));
    // The send button went away with the cart; the focus did not land on the bottom bar.
    QVERIFY(_t.ventana->focusWidget() != destinos);
}

QTEST_MAIN(TestComanderaScreen)
#include "test_comanderascreen.moc"
