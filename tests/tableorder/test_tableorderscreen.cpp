// The table order screen driven through its real widgets against duzorodo-server, with
// the kitchen and bar printers as virtual printers; and the split-bill sheets it uses.

#include "pantallatest.h"

#include "core/formats.h"
#include "flows/chargeflow.h"
#include "screens/destinos.h"
#include "screens/tableorderscreen.h"
#include "widgets/boton.h"
#include "widgets/divisioncuenta.h"
#include "widgets/tarjeta.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace {
// One line of a round posted by abrirPedido; by default one unit at price 0 with VAT rate 10 %.
struct Linea
{
    QString descripcion;
    // Unset posts a free-text line with no product behind it.
    std::optional<qint64> productId;
    qint64 cantidad = 1;
    double precio = 0;
    double iva = 10;
};

// Every printed line of a decoded document, its runs joined by a space.
QStringList textos(const escpos::Document &documento)
{
    QStringList lineas;
    for (const escpos::Line &linea : documento.lines())
        lineas.append(linea.plain());
    return lineas;
}

// Case-insensitive substring match, true as soon as any line contains the text.
bool contiene(const QStringList &lineas, const QString &texto)
{
    for (const QString &linea : lineas) {
        if (linea.contains(texto, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

// Drives TableOrderScreen and SeleccionLineas through their widgets, with overlay answers queued
// on Superposicion before the click that opens them.
class TestTableOrderScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void masYMenosNoDejanCambio();
    void menosHastaCeroAnulaEnCocina();
    void deDosATresImprimeAntes();
    void sinImpresorasAvisaDelFallo();
    void ivaFijoDelTicketMandaEnLosImportes();
    void cobroEnteroDevuelveElTicket_data();
    void cobroEnteroDevuelveElTicket();
    void cobroParcialDeLoQueQuedaCierraLaPantalla();
    void cuentaParcialDescartadaNoHaceNada();
    void cuentaImprimeLasLineasElegidas();
    void cargaFallidaMuestraReintentar();
    void verAbreLaVistaPreviaDelTicket();
    void seleccionDeLineas_data();
    void seleccionDeLineas();

private:
    // Opens an order on the table with these lines and returns the table's id.
    qint64 abrirPedido(const QString &mesa, const QList<Linea> &lineas);
    // Pushes the screen and waits for its first load.
    TableOrderScreen *abrir(qint64 mesa, const QString &nombre, bool editando = false,
                            bool imprimeTicket = false);
    void fijarIvaTicket(std::optional<double> tipo);
    template <typename T> T *hijo(const QString &nombre) const { return _t.ventana->findChild<T *>(nombre); }

    PantallaTest _t;
    // The screen's answer when it closes: an empty optional while it is open. Each abrir replaces
    // the holder, and the lambda keeps its own copy, so an answer from an earlier screen can't
    // land in a later case's holder.
    std::shared_ptr<std::optional<QVariant>> _resultado;
    // Spy on toasts, one per case.
    std::unique_ptr<QSignalSpy> _avisos;
};

void TestTableOrderScreen::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_tableorderscreen"), &error), qPrintable(error));
}

void TestTableOrderScreen::init()
{
    _t.nuevaSesion();
    // Created after nuevaSesion, because that is where the toast presenter it watches is made.
    _avisos = std::make_unique<QSignalSpy>(_t.mensajero, &Mensajero::mostrado);
}

void TestTableOrderScreen::cleanup()
{
    // An empty destination table is installed so one a case set up doesn't carry over.
    Destinos::instalar({});
    // Reset before terminar deletes the toast presenter it is spying on.
    _avisos.reset();
    _t.terminar();
}

qint64 TestTableOrderScreen::abrirPedido(const QString &mesa, const QList<Linea> &lineas)
{
    const qint64 id = _t.mesa(mesa);
    QJsonArray ronda;
    for (const Linea &linea : lineas) {
        QJsonObject json{{QStringLiteral("description"), linea.descripcion},
                         {QStringLiteral("quantity"), linea.cantidad},
                         {QStringLiteral("unitPrice"), linea.precio},
                         {QStringLiteral("vatRate"), linea.iva}};
        // productId is sent only when set; otherwise the line is free text.
        if (linea.productId)
            json.insert(QStringLiteral("productId"), *linea.productId);
        ronda.append(json);
    }
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(id),
              QJsonDocument(QJsonObject{{QStringLiteral("lines"), ronda}}));
    return id;
}

TableOrderScreen *TestTableOrderScreen::abrir(qint64 mesa, const QString &nombre, bool editando,
                                              bool imprimeTicket)
{
    auto *pantalla = new TableOrderScreen(mesa, nombre, editando);
    // Set before the push so the screen already knows it on its first load.
    pantalla->setPrintsTicket(imprimeTicket);
    // The spy exists before the push so the first cargado can't be missed.
    QSignalSpy cargado(pantalla, &TableOrderScreen::cargado);
    _resultado = std::make_shared<std::optional<QVariant>>();
    auto resultado = _resultado;
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador,
                   [resultado](const QVariant &valor) { *resultado = valor; });
    // Returns nullptr if no load finishes within 10 s; each case catches that with
    // QVERIFY(pantalla).
    if (!QTest::qWaitFor([&] { return !cargado.isEmpty(); }, 10000))
        return nullptr;
    return pantalla;
}

void TestTableOrderScreen::fijarIvaTicket(std::optional<double> tipo)
{
    // Null clears the ticket's fixed rate; it also stays Null when no tax type has exactly that
    // rate.
    QJsonValue taxTypeId = QJsonValue::Null;
    if (tipo) {
        for (const QJsonValue &tax : _t.llamar("GET", QStringLiteral("/api/tax-types")).array()) {
            // Exact double comparison; if several tax types share the rate, the last one wins.
            if (tax.toObject().value(QStringLiteral("rate")).toDouble() == *tipo)
                taxTypeId = tax.toObject().value(QStringLiteral("id"));
        }
    }
    _t.llamar("PUT", QStringLiteral("/api/settings/document-tax-preferences"),
              QJsonDocument(QJsonObject{{QStringLiteral("documentType"), QStringLiteral("TICKET")},
                                        {QStringLiteral("taxTypeId"), taxTypeId}}));
}

void TestTableOrderScreen::masYMenosNoDejanCambio()
{
    const qint64 mesa =
        abrirPedido(QStringLiteral("1"), {{QStringLiteral("Caña"), std::nullopt, 2, 2.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("1"));
    QVERIFY(pantalla);
    const qint64 linea = pantalla->pedido()->lines.first().id;
    const QString id = QString::number(linea);
    QCOMPARE(hijo<QLabel>(QStringLiteral("textoLinea_") + id)->text(), QStringLiteral("2 x Caña"));

    hijo<QToolButton>(QStringLiteral("modificar"))->click();
    QVERIFY(pantalla->editando());
    QVERIFY(!hijo<QToolButton>(QStringLiteral("modificar"))->isVisible());
    auto *guardar = hijo<Boton>(QStringLiteral("guardarYEnviar"));
    QVERIFY(!guardar->isEnabled());

    hijo<QToolButton>(QStringLiteral("masLinea_") + id)->click();
    // ediciones maps a line id to its edited quantity: 2 plus one is 3.
    QCOMPARE(pantalla->ediciones().value(linea), 3);
    QCOMPARE(hijo<QLabel>(QStringLiteral("antesLinea_") + id)->text(), QStringLiteral("Antes: 2"));
    QVERIFY(hijo<QLabel>(QStringLiteral("antesLinea_") + id)->isVisible());
    QVERIFY(guardar->isEnabled());

    hijo<QToolButton>(QStringLiteral("menosLinea_") + id)->click();
    // Back at the saved 2, the edit is dropped rather than stored as 2, so save is disabled again.
    QVERIFY(pantalla->ediciones().isEmpty());
    QVERIFY(!hijo<QLabel>(QStringLiteral("antesLinea_") + id)->isVisible());
    QCOMPARE(hijo<QLabel>(QStringLiteral("cantidadLinea_") + id)->text(), QStringLiteral("2"));
    QVERIFY(!guardar->isEnabled());

    hijo<Boton>(QStringLiteral("cancelarEdicion"))->click();
    QVERIFY(!pantalla->editando());
    // Cancelling sent no PUT to the server.
    QCOMPARE(_t.server->countRequests(QStringLiteral("PUT"), {}), 0);
}

void TestTableOrderScreen::menosHastaCeroAnulaEnCocina()
{
    const qint64 bravas = _t.producto(QStringLiteral("Patatas bravas"));
    const qint64 mesa =
        abrirPedido(QStringLiteral("2"), {{QStringLiteral("Patatas bravas"), bravas, 2, 5.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("2"), true);
    QVERIFY(pantalla);
    QVERIFY(pantalla->editando());
    const qint64 linea = pantalla->pedido()->lines.first().id;
    const QString id = QString::number(linea);
    hijo<QToolButton>(QStringLiteral("menosLinea_") + id)->click();
    hijo<QToolButton>(QStringLiteral("menosLinea_") + id)->click();
    // The -1 default tells a missing edit apart from a stored 0.
    QCOMPARE(pantalla->ediciones().value(linea, -1), 0);
    QCOMPARE(hijo<QLabel>(QStringLiteral("antesLinea_") + id)->text(), QStringLiteral("Se quitará"));
    QVERIFY(hijo<QLabel>(QStringLiteral("textoLinea_") + id)->font().strikeOut());
    // At 0 neither minus nor remove can go further.
    QVERIFY(!hijo<QToolButton>(QStringLiteral("menosLinea_") + id)->isEnabled());
    QVERIFY(!hijo<QToolButton>(QStringLiteral("quitarLinea_") + id)->isEnabled());

    QSignalSpy impreso(_t.cocina.get(), &escpos::VirtualPrinter::documentReceived);
    hijo<Boton>(QStringLiteral("guardarYEnviar"))->click();
    // Waits for a document before decoded(0) reads it.
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 1, 10000);
    const QStringList ticket = textos(_t.cocina->decoded(0));
    QVERIFY2(contiene(ticket, QStringLiteral("*** MODIFICADO ***")), qPrintable(ticket.join('\n')));
    QVERIFY2(contiene(ticket, QStringLiteral("Mesa 2")), qPrintable(ticket.join('\n')));
    QVERIFY2(contiene(ticket, QStringLiteral("0x PATATAS BRAVAS - ANULADO")), qPrintable(ticket.join('\n')));
    QCOMPARE(_t.barra->documentCount(), 0);

    // The order is empty now: the screen closes with no result after the toast.
    QTRY_VERIFY_WITH_TIMEOUT(_resultado->has_value(), 10000);
    // An invalid QVariant is a close with no result.
    QVERIFY(!_resultado->value().isValid());
    QVERIFY(!_avisos->isEmpty());
    QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Pedido modificado y enviado a cocina."));
    // 204 means the table has no open order left.
    QCOMPARE(
        _t.server->call("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(mesa), {}, _t.token).status,
        204);
}

void TestTableOrderScreen::deDosATresImprimeAntes()
{
    const qint64 cana = _t.producto(QStringLiteral("Caña"));
    const qint64 mesa = abrirPedido(QStringLiteral("3"), {{QStringLiteral("Caña"), cana, 2, 2.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("3"), true);
    QVERIFY(pantalla);
    const QString id = QString::number(pantalla->pedido()->lines.first().id);
    hijo<QToolButton>(QStringLiteral("masLinea_") + id)->click();

    QSignalSpy impreso(_t.barra.get(), &escpos::VirtualPrinter::documentReceived);
    QSignalSpy cargado(pantalla, &TableOrderScreen::cargado);
    hijo<Boton>(QStringLiteral("guardarYEnviar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 1, 10000);
    const QStringList ticket = textos(_t.barra->decoded(0));
    // The bar ticket prints the new quantity with the previous one.
    QVERIFY2(contiene(ticket, QStringLiteral("3x CAÑA (ANTES 2)")), qPrintable(ticket.join('\n')));
    // After saving, the screen reloads and leaves edit mode.
    QTRY_VERIFY_WITH_TIMEOUT(cargado.count() >= 1, 10000);
    QCOMPARE(_avisos->last().at(0).toString(), QStringLiteral("Pedido modificado y enviado a cocina."));
    QVERIFY(!pantalla->editando());
    QCOMPARE(pantalla->pedido()->lines.first().quantity, 3);
    QCOMPARE(hijo<QLabel>(QStringLiteral("textoLinea_") + id)->text(), QStringLiteral("3 x Caña"));
}

void TestTableOrderScreen::sinImpresorasAvisaDelFallo()
{
    const qint64 mesa =
        abrirPedido(QStringLiteral("4"), {{QStringLiteral("Caña"), std::nullopt, 2, 2.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("4"), true);
    QVERIFY(pantalla);
    // GET /api/thermal-printers now answers an empty list, so the app finds no printers.
    _t.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/thermal-printers")},
                         {QStringLiteral("method"), QStringLiteral("GET")},
                         {QStringLiteral("status"), 200},
                         {QStringLiteral("body"), QStringLiteral("[]")}});
    const qint64 linea = pantalla->pedido()->lines.first().id;
    hijo<QToolButton>(QStringLiteral("quitarLinea_%1").arg(linea))->click();
    hijo<QToolButton>(QStringLiteral("masLinea_%1").arg(linea))->click();
    // Remove takes the line to 0 and plus brings it to 1.
    QCOMPARE(pantalla->ediciones().value(linea), 1);
    hijo<Boton>(QStringLiteral("guardarYEnviar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!_avisos->isEmpty(), 10000);
    QCOMPARE(_avisos->first().at(0).toString(),
             QStringLiteral("Pedido modificado, pero no se pudo imprimir: no tienes impresoras guardadas"));
    // The second toast argument is true here and on other print failures, false after the
    // successful charge below.
    QVERIFY(_avisos->first().at(1).toBool());
    QTRY_VERIFY(!pantalla->cargando());
    // The edit was saved even though nothing printed.
    QCOMPARE(pantalla->pedido()->lines.first().quantity, 1);
}

void TestTableOrderScreen::ivaFijoDelTicketMandaEnLosImportes()
{
    // Set before abrir so the screen loads with rate 10, then cleared at once so later cases don't
    // see it; the figures checked are those already loaded.
    fijarIvaTicket(10);
    const qint64 mesa =
        abrirPedido(QStringLiteral("5"), {{QStringLiteral("Menú del día"), std::nullopt, 2, 5.0, 21}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("5"));
    fijarIvaTicket(std::nullopt);
    QVERIFY(pantalla);
    const QString id = QString::number(pantalla->pedido()->lines.first().id);
    // 2 × 5 at the fixed 10 % is 11,00, not 12,10 at the line's 21 %.
    QCOMPARE(hijo<QLabel>(QStringLiteral("importeLinea_") + id)->text(), Formats::money(11.0));
    QCOMPARE(hijo<QLabel>(QStringLiteral("totalAcumulado"))->text(), QStringLiteral("11,00\u00A0€"));
    // The sheet that chooses what to charge prices with it too.
    std::optional<double> parte;
    // Answers are used in the order the screen opens overlays: false for the first, then this
    // callback for the selection sheet.
    Superposicion::responderSiguiente(false);
    const qint64 linea = pantalla->pedido()->lines.first().id;
    Superposicion::responderSiguiente([&parte, linea](Superposicion *hoja) {
        auto *seleccion = qobject_cast<SeleccionLineas *>(hoja->contenido());
        // One of the two units: 5 × 1,10 = 5,50.
        seleccion->poner(linea, 1);
        parte = seleccion->total();
        // An invalid answer closes the sheet with nothing charged.
        return QVariant();
    });
    hijo<Boton>(QStringLiteral("cobrar"))->click();
    QTRY_VERIFY(parte.has_value());
    QCOMPARE(*parte, 5.5);
}

void TestTableOrderScreen::cobroEnteroDevuelveElTicket_data()
{
    QTest::addColumn<QString>("mesa");
    QTest::addColumn<bool>("imprimeTicket");

    // The second row uses table T3 and lets the screen print the customer ticket itself.
    QTest::newRow("el ticket lo decide quien abre") << "6" << false;
    QTest::newRow("la pantalla imprime el ticket") << "T3" << true;
}

void TestTableOrderScreen::cobroEnteroDevuelveElTicket()
{
    QFETCH(QString, mesa);
    QFETCH(bool, imprimeTicket);
    const qint64 mesaId = abrirPedido(mesa, {{QStringLiteral("Caña"), std::nullopt, 2, 2.0, 10}});
    TableOrderScreen *pantalla = abrir(mesaId, mesa, false, imprimeTicket);
    QVERIFY(pantalla);
    // true for the first overlay, then the payment method for the next.
    Superposicion::responderSiguiente(true);
    Superposicion::responderSiguiente(QStringLiteral("Tarjeta"));
    hijo<Boton>(QStringLiteral("cobrar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(_resultado->has_value(), 10000);
    const QVariant resultado = _resultado->value();
    QVERIFY(resultado.isValid());
    qint64 ticketId = 0;
    if (imprimeTicket) {
        // When the screen prints, it answers a WholeCharge; otherwise it answers just the ticket
        // id.
        QVERIFY(resultado.canConvert<WholeCharge>());
        const WholeCharge cobro = resultado.value<WholeCharge>();
        ticketId = cobro.ticketId;
        // Printed on this terminal's one printer before the screen closed.
        QVERIFY(cobro.ticket && cobro.ticket->printed);
        // Printed on the bar printer, the current terminal's printer.
        QCOMPARE(_t.barra->documentCount(), 1);
    } else {
        ticketId = resultado.toLongLong();
        // The customer ticket is the opener's to print.
        QCOMPARE(_t.barra->documentCount(), 0);
    }
    const QJsonObject emitido = _t.llamar("GET", QStringLiteral("/api/tickets/%1").arg(ticketId)).object();
    QCOMPARE(emitido.value(QStringLiteral("paymentMethod")).toString(), QStringLiteral("Tarjeta"));
    QCOMPARE(
        _t.server->call("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(mesaId), {}, _t.token).status,
        204);
}

void TestTableOrderScreen::cobroParcialDeLoQueQuedaCierraLaPantalla()
{
    const qint64 mesa =
        abrirPedido(QStringLiteral("7"), {{QStringLiteral("Caña"), std::nullopt, 2, 2.0, 10},
                                          {QStringLiteral("Tortilla"), std::nullopt, 1, 3.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("7"));
    QVERIFY(pantalla);
    // Every line at its full quantity: 2 × 2 + 3 = 7 net, 7,70 with 10 %.
    TpvOpenOrderService::PartialLines todo;
    for (const TpvOpenOrderLine &linea : pantalla->pedido()->lines)
        todo.append({linea.id, linea.quantity});
    Superposicion::responderSiguiente(false);
    Superposicion::responderSiguiente(QVariant::fromValue(todo));
    Superposicion::responderSiguiente(QStringLiteral("Efectivo"));
    QSignalSpy impreso(_t.barra.get(), &escpos::VirtualPrinter::documentReceived);
    hijo<Boton>(QStringLiteral("cobrar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(_resultado->has_value(), 15000);
    // Charging all that was left closes the screen with no result.
    QVERIFY(!_resultado->value().isValid());
    QCOMPARE(_avisos->last().at(0).toString(), QStringLiteral("Cobrado 7,70\u00A0€. Ticket impreso."));
    QVERIFY(!_avisos->last().at(1).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 1, 5000);
    const escpos::Document ticket = _t.barra->decoded(0);
    QVERIFY(!ticket.images().isEmpty());
    // The printed ticket carries an image 576 pixels wide.
    QCOMPARE(ticket.images().first().width(), 576);
}

void TestTableOrderScreen::cuentaParcialDescartadaNoHaceNada()
{
    const qint64 mesa =
        abrirPedido(QStringLiteral("8"), {{QStringLiteral("Caña"), std::nullopt, 2, 2.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("8"));
    QVERIFY(pantalla);
    // Cleared so the printer lookup count below covers only what sacarTicket does.
    _t.server->clearRequestLog();
    bool abiertaLaEleccion = false;
    Superposicion::responderSiguiente(false);
    Superposicion::responderSiguiente([&abiertaLaEleccion](Superposicion *hoja) {
        // Records whether the overlay opened was the line selection, then closes it with no
        // choice.
        abiertaLaEleccion = hoja->contenido()->objectName() == QStringLiteral("seleccionLineas");
        return QVariant();
    });
    auto *sacar = hijo<Boton>(QStringLiteral("sacarTicket"));
    sacar->click();
    QTRY_VERIFY(abiertaLaEleccion);
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // Lets events queued by the closing overlay run before the screen's state is checked.
    QTest::qWait(0);
    QVERIFY(!pantalla->facturando());
    QVERIFY(sacar->isEnabled());
    // A discarded choice never looks up printers.
    QCOMPARE(_t.server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/thermal-printers")), 0);
    QVERIFY(_avisos->isEmpty());
    QCOMPARE(_t.barra->documentCount(), 0);
}

void TestTableOrderScreen::cuentaImprimeLasLineasElegidas()
{
    const qint64 mesa =
        abrirPedido(QStringLiteral("T1"), {{QStringLiteral("Caña"), std::nullopt, 3, 2.0, 10},
                                           {QStringLiteral("Bravas"), std::nullopt, 1, 5.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("T1"));
    QVERIFY(pantalla);
    const qint64 cana = pantalla->pedido()->lines.first().id;
    Superposicion::responderSiguiente(false);
    Superposicion::responderSiguiente([cana](Superposicion *hoja) {
        auto *seleccion = qobject_cast<SeleccionLineas *>(hoja->contenido());
        // Tapping the card takes all 3 cañas, and minus leaves 2: 2 × 2 × 1,10 = 4,40.
        emit seleccion->findChild<Tarjeta *>(QStringLiteral("linea_%1").arg(cana))->pulsada();
        seleccion->findChild<QToolButton *>(QStringLiteral("menos_%1").arg(cana))->click();
        // The sheet's own choice is the answer, as its confirm would give.
        return QVariant::fromValue(seleccion->eleccion());
    });
    QSignalSpy impreso(_t.barra.get(), &escpos::VirtualPrinter::documentReceived);
    hijo<Boton>(QStringLiteral("sacarTicket"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 1, 10000);
    const QStringList cuenta = textos(_t.barra->decoded(0));
    QVERIFY2(contiene(cuenta, QStringLiteral("CUENTA - T1")), qPrintable(cuenta.join('\n')));
    QVERIFY2(contiene(cuenta, QStringLiteral("2 x Caña")), qPrintable(cuenta.join('\n')));
    QVERIFY2(contiene(cuenta, QStringLiteral("4,40 EUR")), qPrintable(cuenta.join('\n')));
    QVERIFY(!contiene(cuenta, QStringLiteral("Bravas")));
    QTRY_COMPARE(_avisos->count(), 1);
    QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Cuenta impresa. La mesa sigue abierta."));
    QTRY_VERIFY(!pantalla->facturando());
    // Printing the bill leaves the screen open with no result.
    QVERIFY(!_resultado->has_value());
}

void TestTableOrderScreen::cargaFallidaMuestraReintentar()
{
    const qint64 mesa =
        abrirPedido(QStringLiteral("T2"), {{QStringLiteral("Caña"), std::nullopt, 1, 2.0, 10}});
    // The order's URL answers 500 with a message; the case expects the retry to load, so this
    // fault must not answer every request.
    _t.server->addFault(
        {{QStringLiteral("path"), QStringLiteral("/api/tpv/tables/%1/order").arg(mesa)},
         {QStringLiteral("status"), 500},
         {QStringLiteral("body"), QStringLiteral("{\"message\": \"Exception: Base de datos caída\"}")}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("T2"));
    // abrir returns the screen, so cargado is also emitted after a failed load.
    QVERIFY(pantalla);
    // The label shows the message without its "Exception: " prefix.
    QCOMPARE(hijo<QLabel>(QStringLiteral("textoEstado"))->text(), QStringLiteral("Base de datos caída"));
    QSignalSpy cargado(pantalla, &TableOrderScreen::cargado);
    hijo<QPushButton>(QStringLiteral("reintentar"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(cargado.count() >= 1, 10000);
    QVERIFY(
        hijo<QLabel>(QStringLiteral("textoLinea_%1").arg(pantalla->pedido()->lines.first().id))->isVisible());
}

void TestTableOrderScreen::verAbreLaVistaPreviaDelTicket()
{
    std::optional<TicketPreview> vista;
    Destinos::Tabla destinos;
    // The destination records the preview it receives and returns a named blank widget, so the
    // case can see what was pushed.
    destinos.vistaTicket = [&vista](const TicketPreview &ticket) {
        vista = ticket;
        auto *pantalla = new QWidget;
        pantalla->setObjectName(QStringLiteral("vistaPrevia"));
        return pantalla;
    };
    Destinos::instalar(destinos);
    fijarIvaTicket(10);
    const qint64 mesa =
        abrirPedido(QStringLiteral("T4"), {{QStringLiteral("Menú del día"), std::nullopt, 2, 5.0, 21},
                                           {QStringLiteral("Agua"), std::nullopt, 1, 1.0, 10}});
    TableOrderScreen *pantalla = abrir(mesa, QStringLiteral("T4"));
    fijarIvaTicket(std::nullopt);
    QVERIFY(pantalla);
    hijo<Boton>(QStringLiteral("ver"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(vista.has_value(), 10000);
    QTRY_COMPARE(_t.navegador->top()->objectName(), QStringLiteral("vistaPrevia"));
    // Every line at the rate charged: the business's fixed ticket rate wins over the line's.
    QCOMPARE(vista->lines.size(), 2);
    QCOMPARE(vista->lines.at(0).descripcion, QStringLiteral("Menú del día"));
    QCOMPARE(vista->lines.at(0).cantidad, 2);
    QCOMPARE(vista->lines.at(0).tipoIva, 10.0);
    // 2 × 5 at the fixed 10 % is 11,00; with the water, 11 + 1,10 = 12,10.
    QCOMPARE(vista->lines.at(0).total, 11.0);
    QCOMPARE(vista->total, 12.1);
    // The preview carries a ticket number that isn't empty.
    QVERIFY(vista->number && !vista->number->isEmpty());
    QCOMPARE(vista->user.username, DemoUsers::ownerUser);
}

void TestTableOrderScreen::seleccionDeLineas_data()
{
    // Per line: the quantity, then the steps as "action:index", the units each line should end
    // with, the expected total and whether the fixed 10 % applies.
    QTest::addColumn<QList<qint64>>("cantidades");
    QTest::addColumn<QStringList>("pasos");
    QTest::addColumn<QList<qint64>>("elegidas");
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("ivaFijo");

    // Each line: unit price 10 at 21 % (12,10 with tax; 11 with a fixed rate of 10 %).
    QTest::newRow("nothing chosen: confirm disabled")
        << QList<qint64>{3} << QStringList{} << QList<qint64>{0} << 0.0 << false;
    QTest::newRow("quantity 1 toggles with taps")
        << QList<qint64>{1} << QStringList{"toca:0", "toca:0", "toca:0"} << QList<qint64>{1} << 12.1 << false;
    QTest::newRow("2 of 3, tap clears")
        << QList<qint64>{3} << QStringList{"mas:0", "mas:0", "toca:0"} << QList<qint64>{0} << 0.0 << false;
    // Plus twice gives 2, a tap clears it, and another tap takes all 3: 3 × 12,10 = 36,30.
    QTest::newRow("2 of 3, tap clears, tap again takes 3")
        << QList<qint64>{3} << QStringList{"mas:0", "mas:0", "toca:0", "toca:0"} << QList<qint64>{3} << 36.3
        << false;
    QTest::newRow("plus stops at the quantity")
        << QList<qint64>{2, 1} << QStringList{"mas:0", "mas:0", "mas:0"} << QList<qint64>{2, 0} << 24.2
        << false;
    QTest::newRow("minus down to 0 drops the line")
        << QList<qint64>{2, 1} << QStringList{"toca:0", "menos:0", "menos:0", "toca:1"} << QList<qint64>{0, 1}
        << 12.1 << false;
    // 2 × 10 × 1,10 = 22,00.
    QTest::newRow("fixed ticket VAT 10 %")
        << QList<qint64>{2} << QStringList{"toca:0"} << QList<qint64>{2} << 22.0 << true;
}

void TestTableOrderScreen::seleccionDeLineas()
{
    QFETCH(QList<qint64>, cantidades);
    QFETCH(QStringList, pasos);
    QFETCH(QList<qint64>, elegidas);
    QFETCH(double, total);
    QFETCH(bool, ivaFijo);

    QList<TpvOpenOrderLine> lineas;
    for (int i = 0; i < cantidades.size(); ++i) {
        TpvOpenOrderLine linea;
        // Ids 100 + i let a step's index name the line.
        linea.id = 100 + i;
        linea.description = QStringLiteral("Artículo %1").arg(i);
        linea.quantity = cantidades.at(i);
        linea.unitPrice = 10;
        linea.vatRate = 21;
        lineas.append(linea);
    }
    SeleccionLineas seleccion(QStringLiteral("Cobrar esto"), lineas,
                              ivaFijo ? std::optional<double>(10) : std::nullopt);
    seleccion.resize(600, 600);
    seleccion.show();
    for (int i = 0; i < cantidades.size(); ++i) {
        // Plus and minus buttons exist only for lines with more than one unit.
        const bool conBotones = cantidades.at(i) > 1;
        QCOMPARE(seleccion.findChild<QToolButton *>(QStringLiteral("mas_%1").arg(100 + i)) != nullptr,
                 conBotones);
    }
    for (const QString &paso : pasos) {
        const QStringList partes = paso.split(QLatin1Char(':'));
        const qint64 id = 100 + partes.at(1).toInt();
        if (partes.at(0) == QStringLiteral("toca")) {
            // The card's pulsada signal is emitted directly rather than clicking the card.
            emit seleccion.findChild<Tarjeta *>(QStringLiteral("linea_%1").arg(id))->pulsada();
        } else {
            auto *boton =
                seleccion.findChild<QToolButton *>(QStringLiteral("%1_%2").arg(partes.at(0)).arg(id));
            // A disabled button is skipped, so a press past the limit does nothing.
            if (boton->isEnabled())
                boton->click();
        }
    }
    qint64 unidades = 0;
    for (int i = 0; i < elegidas.size(); ++i) {
        QCOMPARE(seleccion.unidadesDe(100 + i), elegidas.at(i));
        unidades += elegidas.at(i);
    }
    QCOMPARE(seleccion.unidades(), unidades);
    // A tolerance, since the total is a sum of doubles.
    QVERIFY(qAbs(seleccion.total() - total) < 1e-9);
    QCOMPARE(seleccion.findChild<QLabel *>(QStringLiteral("totalSeleccion"))->text(), Formats::money(total));
    // Singular "unidad" only for exactly one unit.
    QCOMPARE(seleccion.findChild<QLabel *>(QStringLiteral("resumenUnidades"))->text(),
             QString::number(unidades) +
                 (unidades == 1 ? QStringLiteral(" unidad") : QStringLiteral(" unidades")));
    // Confirm is enabled only once at least one unit is chosen.
    QCOMPARE(seleccion.findChild<Boton *>(QStringLiteral("confirmarSeleccion"))->isEnabled(), unidades > 0);
    QCOMPARE(seleccion.eleccion().isEmpty(), unidades == 0);
}

QTEST_MAIN(TestTableOrderScreen)
#include "test_tableorderscreen.moc"
