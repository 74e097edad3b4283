// "Caja" driven through its real widgets against duzorodo-server: each case works on a
// till terminal of its own, so its cash sessions start from nothing.

#include "importestecleados.h"
#include "pantallatest.h"

#include "core/formats.h"
#include "providers/authprovider.h"
#include "screens/cashregisterscreen.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/selectortpv.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {
// Gives the plain text of each line of a decoded receipt, in order, so checks can look for whole
// lines with contains.
QStringList textos(const escpos::Document &documento)
{
    QStringList lineas;
    for (const escpos::Line &linea : documento.lines())
        lineas.append(linea.plain());
    return lineas;
}

// What a person typing into a dialog's field and pressing its button does.
std::function<QVariant(Superposicion *)> escribir(const QString &campo, const QString &texto,
                                                  std::shared_ptr<QString> inicial = {},
                                                  std::shared_ptr<bool> pista = {})
{
    // If the named CampoTexto is missing, the handler answers false, the same answer the tests use
    // to decline a dialog. Otherwise it types and answers true.
    return [=](Superposicion *dialogo) {
        auto *c = dialogo->findChild<CampoTexto *>(campo);
        if (!c)
            return QVariant(false);
        // inicial, when given, records what the field held before typing. This is how the tests
        // read the amount a dialog suggests.
        if (inicial)
            *inicial = c->texto();
        // pista records whether the dialog shows a pistaSugerido label.
        if (pista)
            *pista = dialogo->findChild<QLabel *>(QStringLiteral("pistaSugerido")) != nullptr;
        // Clearing first replaces any suggested text instead of appending to it. keyClicks then
        // sends real key events through the field.
        c->edit()->clear();
        QTest::keyClicks(c->edit(), texto);
        return QVariant(true);
    };
}
} // namespace

class TestCashRegisterScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void abrirConLaSugerenciaDelUltimoCierre();
    void flotanteVacioAbreSinImporte();
    void cierreConDescuadreOfreceImprimirYSeMarcaEnRojo();
    void contadoConComaSeEnviaConPunto();
    void contadoConLetrasNoSeEnvia();
    void fondoTecleado_data();
    void fondoTecleado();
    void contadoTecleado_data();
    void contadoTecleado();
    void horasComoLasEscribioElServidor();
    void camareroCuentaLaCajaSinVerSusCifras();

private:
    // A till terminal of this case's own, current on the device, and the screen on it.
    CashRegisterScreen *abrir(const QString &tpv, const QString &usuario = DemoUsers::ownerUser,
                              const QString &clave = DemoUsers::ownerPassword);
    qint64 crearTpv(const QString &nombre);
    void abrirCajaEnServidor(double fondo);
    QJsonObject sesionAbierta();
    QJsonArray sesiones();
    // Looks up a widget by object name anywhere under the test window. The result is null when the
    // widget is absent, and several checks rely on that.
    template <typename T> T *hijo(const QString &nombre) const { return _t.ventana->findChild<T *>(nombre); }

    // Provides the window, navigator, server, virtual printer and API calls, plus the mensajero
    // object whose mostrado signal carries on-screen notices.
    PantallaTest _t;
    // Id of the terminal abrir created, sent with every cash-session call.
    qint64 _tpv = 0;
    std::unique_ptr<AuthProvider> _auth;
    // Records every notice shown. Argument 0 is its text, and argument 1 is true on the
    // invalid-amount notices.
    std::unique_ptr<QSignalSpy> _avisos;
};

void TestCashRegisterScreen::initTestCase()
{
    // The back office writes times on its own clock, one hour ahead of UTC all year here, so a
    // time moved to UTC or to this machine's zone shows on screen and on paper.
    const QByteArray zona = qgetenv("TZ");
    const bool habiaZona = qEnvironmentVariableIsSet("TZ");
    // TZ is set only around iniciar and restored afterwards, so the zone applies to what iniciar
    // sets up. A TZ that was set but empty is put back as set, not removed.
    qputenv("TZ", "UTC-1");
    QString error;
    const bool iniciado = _t.iniciar(QStringLiteral("test_cashregisterscreen"), &error);
    if (habiaZona)
        qputenv("TZ", zona);
    else
        qunsetenv("TZ");
    // A failed start stops the whole test and shows iniciar's error.
    QVERIFY2(iniciado, qPrintable(error));
}

// Runs after every case. The spy goes before the session it watches, and the global instance is
// cleared before the provider it points to is destroyed, so it never points at a deleted object.
void TestCashRegisterScreen::cleanup()
{
    _avisos.reset();
    _t.terminar();
    AuthProvider::setInstance(nullptr);
    _auth.reset();
}

// Creates a terminal with no ticket series and no printers and returns the id from the reply. A
// reply without an id reads as 0.
qint64 TestCashRegisterScreen::crearTpv(const QString &nombre)
{
    return _t
        .llamar("POST", QStringLiteral("/api/tpv/terminals"),
                QJsonDocument(QJsonObject{{QStringLiteral("name"), nombre},
                                          {QStringLiteral("ticketSeriesId"), QJsonValue::Null},
                                          {QStringLiteral("printerIds"), QJsonArray()}}))
        .object()
        .value(QStringLiteral("id"))
        .toInteger();
}

CashRegisterScreen *TestCashRegisterScreen::abrir(const QString &tpv, const QString &usuario,
                                                  const QString &clave)
{
    // The terminal must exist before the session names it. The provider is then installed globally
    // and its bootstrap awaited, so the screen pushed later finds this user's data in place.
    _tpv = crearTpv(tpv);
    _t.nuevaSesion(tpv, usuario, clave);
    _auth = std::make_unique<AuthProvider>();
    AuthProvider::setInstance(_auth.get());
    await(_auth->bootstrap());
    // The notice spy starts here, so each case sees only its own notices.
    _avisos = std::make_unique<QSignalSpy>(_t.mensajero, &Mensajero::mostrado);
    return nullptr;
}

// Opens a cash session for this terminal directly through the API, with no notes, without going
// through the screen.
void TestCashRegisterScreen::abrirCajaEnServidor(double fondo)
{
    _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
              QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), fondo},
                                        {QStringLiteral("openingNotes"), QString()},
                                        {QStringLiteral("terminalId"), _tpv}}));
}

// All sessions of this terminal. Each case has a terminal of its own, so the first element is the
// session the case just closed.
QJsonArray TestCashRegisterScreen::sesiones()
{
    return _t.llamar("GET", QStringLiteral("/api/tpv/cash-sessions?terminalId=%1").arg(_tpv)).array();
}

// The session currently open on this terminal, as an object.
QJsonObject TestCashRegisterScreen::sesionAbierta()
{
    return _t.llamar("GET", QStringLiteral("/api/tpv/cash-sessions/open?terminalId=%1").arg(_tpv)).object();
}

namespace {
// Pushes a fresh screen and waits up to 10 s for cargado. The spy exists before push, so a load
// that finishes during push is still caught. Returns null on timeout, which callers turn into a
// failed QVERIFY.
CashRegisterScreen *empujar(PantallaTest &t)
{
    auto *pantalla = new CashRegisterScreen;
    QSignalSpy cargado(pantalla, &CashRegisterScreen::cargado);
    t.navegador->push(pantalla);
    if (!QTest::qWaitFor([&] { return !cargado.isEmpty(); }, 10000))
        return nullptr;
    return pantalla;
}
} // namespace

void TestCashRegisterScreen::abrirConLaSugerenciaDelUltimoCierre()
{
    abrir(QStringLiteral("TPV Sugerencia"));
    // Opens with 80 and closes counting 150 through the API, so the screen starts closed with one
    // closing in its history.
    abrirCajaEnServidor(80);
    _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
              QJsonDocument(QJsonObject{{QStringLiteral("countedCash"), 150},
                                        {QStringLiteral("closingNotes"), QString()},
                                        {QStringLiteral("terminalId"), _tpv}}));
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    QCOMPARE(hijo<QLabel>(QStringLiteral("tituloEstado"))->text(), QStringLiteral("Caja cerrada"));
    QCOMPARE(pantalla->historico().size(), 1);
    QVERIFY(hijo<TpvChip>(QStringLiteral("tpvChip"))->isVisible());
    QCOMPARE(hijo<TpvChip>(QStringLiteral("tpvChip"))->nombreMostrado(), QStringLiteral("TPV Sugerencia"));

    auto inicial = std::make_shared<QString>();
    auto pista = std::make_shared<bool>(false);
    // This answer reads the suggested float and checks for the hint, then declines, so the cash
    // must stay closed.
    Superposicion::responderSiguiente([inicial, pista](Superposicion *dialogo) {
        *inicial = dialogo->findChild<CampoTexto *>(QStringLiteral("efectivoInicial"))->texto();
        *pista = dialogo->findChild<QLabel *>(QStringLiteral("pistaSugerido")) != nullptr;
        return QVariant(false);
    });
    // The request log is cleared just before the click, so the final count sees only what the
    // screen sent.
    _t.server->clearRequestLog();
    hijo<Boton>(QStringLiteral("abrirCaja"))->click();
    // The suggestion is the last closing's counted 150, not its 80 float, written with a dot and
    // two decimals.
    QTRY_COMPARE(*inicial, QStringLiteral("150.00"));
    QVERIFY(*pista);
    // After the decline, the button must be back and enabled.
    QTRY_VERIFY(hijo<Boton>(QStringLiteral("abrirCaja")) &&
                hijo<Boton>(QStringLiteral("abrirCaja"))->isEnabled());
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/open")),
             0);
}

void TestCashRegisterScreen::flotanteVacioAbreSinImporte()
{
    abrir(QStringLiteral("TPV Vacío"));
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    QCOMPARE(hijo<QLabel>(QStringLiteral("sinCierres"))->text(),
             QStringLiteral("Todavía no hay cierres de caja."));
    // Both start at values the dialog handler must overwrite, so a dialog that never ran fails the
    // checks below.
    auto inicial = std::make_shared<QString>(QStringLiteral("sin abrir"));
    auto pista = std::make_shared<bool>(true);
    Superposicion::responderSiguiente(escribir(QStringLiteral("efectivoInicial"), QString(), inicial, pista));
    // This second spy exists before the click, so it catches the reload that follows a successful
    // opening.
    QSignalSpy cargado(pantalla, &CashRegisterScreen::cargado);
    hijo<Boton>(QStringLiteral("abrirCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(cargado.count() >= 1, 10000);
    // No earlier close: no suggestion, no hint; the empty float still opens the cash.
    QCOMPARE(*inicial, QStringLiteral("0.00"));
    QVERIFY(!*pista);
    QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Caja abierta correctamente."));
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/open")),
             1);
    QVERIFY(pantalla->sesionAbierta());
    // The empty float is stored as 0.
    QCOMPARE(pantalla->sesionAbierta()->openingCash, 0.0);
    QCOMPARE(hijo<QLabel>(QStringLiteral("tituloEstado"))->text(), QStringLiteral("Caja abierta"));
    QCOMPARE(hijo<QLabel>(QStringLiteral("esperadoCaja"))->text(),
             QStringLiteral("Efectivo esperado: ") + Formats::money(0));
}

void TestCashRegisterScreen::cierreConDescuadreOfreceImprimirYSeMarcaEnRojo()
{
    abrir(QStringLiteral("TPV Descuadre"));
    // Worked numbers: a float of 100 plus a 4.40 cash sale (base 4.00, tax 0.40) gives an expected
    // 104.40. Counting 100.90 then leaves a discrepancy of 100.90 - 104.40 = -3.50.
    abrirCajaEnServidor(100);
    // One cash sale of 4,40 € on this terminal: 2 x 2,00 at 10 %.
    const qint64 mesa = _t.mesa(QStringLiteral("B1"));
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 2},
                                                      {QStringLiteral("unitPrice"), 2.0},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    // The order is closed against the first TICKET series the back office lists.
    const qint64 serie = _t.llamar("GET", QStringLiteral("/api/invoice-series?type=TICKET"))
                             .array()
                             .first()
                             .toObject()
                             .value(QStringLiteral("id"))
                             .toInteger();
    // Paying in cash on this terminal is what puts the 4.40 into the expected cash shown below.
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(mesa),
              QJsonDocument(QJsonObject{{QStringLiteral("seriesId"), serie},
                                        {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")},
                                        {QStringLiteral("terminalId"), _tpv}}));

    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    QCOMPARE(hijo<QLabel>(QStringLiteral("ticketsCaja"))->text(), QStringLiteral("Tickets emitidos: 1"));
    QCOMPARE(hijo<QLabel>(QStringLiteral("esperadoCaja"))->text(),
             QStringLiteral("Efectivo esperado: ") + Formats::money(104.4));

    auto inicial = std::make_shared<QString>();
    auto oferta = std::make_shared<QString>();
    // Two answers are queued and used in turn: first the count dialog, then the print offer, which
    // is accepted.
    Superposicion::responderSiguiente(
        escribir(QStringLiteral("efectivoContado"), QStringLiteral("100,9"), inicial));
    Superposicion::responderSiguiente([oferta](Superposicion *dialogo) {
        *oferta = dialogo->findChild<QLabel *>(QStringLiteral("textoDialogo"))->text();
        return QVariant(true);
    });
    // The printer spy exists before the click, so the first document is not missed.
    QSignalSpy impreso(_t.barra.get(), &escpos::VirtualPrinter::documentReceived);
    hijo<Boton>(QStringLiteral("cerrarCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 1, 15000);
    // The count field starts with the expected 104.40 already filled in.
    QCOMPARE(*inicial, QStringLiteral("104.40"));
    QCOMPARE(*oferta, QStringLiteral("Descuadre: ") + Formats::money(-3.5) +
                          QStringLiteral(".\n¿Imprimir el ticket de cierre?"));

    const QStringList cierre = textos(_t.barra->decoded(0));
    const QString todo = cierre.join(QLatin1Char('\n'));
    for (const QString &esperado :
         {QStringLiteral("CIERRE DE CAJA"), QStringLiteral("Tickets emitidos: 1"),
          QStringLiteral("Efectivo (1) 4,40 EUR"), QStringLiteral("Base 10% 4,00 EUR"),
          QStringLiteral("Cuota 10% 0,40 EUR"), QStringLiteral("Fondo inicial 100,00 EUR"),
          QStringLiteral("Esperado 104,40 EUR"), QStringLiteral("Contado 100,90 EUR"),
          QStringLiteral("Descuadre -3,50 EUR"), QStringLiteral("TOTAL CIERRE 4,40 EUR")})
        QVERIFY2(cierre.contains(esperado), qPrintable(esperado + QStringLiteral(" en:\n") + todo));
    // The print notice comes after the close notice, so the last notice is checked, retrying until
    // it arrives.
    QTRY_COMPARE(_avisos->last().at(0).toString(),
                 QStringLiteral("Ticket de cierre enviado a la impresora."));

    QCOMPARE(hijo<QLabel>(QStringLiteral("tituloEstado"))->text(), QStringLiteral("Caja cerrada"));
    QCOMPARE(pantalla->historico().size(), 1);
    const QString id = QString::number(pantalla->historico().first().id);
    auto *subtitulo = hijo<QLabel>(QStringLiteral("subtituloCierre_") + id);
    // The history tile's subtitle ends with the ticket count and the discrepancy. A nonzero
    // discrepancy sets the descuadre property and paints the text in the negative colour.
    QVERIFY(subtitulo->text().endsWith(QStringLiteral(" · 1 tickets · Descuadre: ") + Formats::money(-3.5)));
    QVERIFY(subtitulo->property("descuadre").toBool());
    QCOMPARE(subtitulo->palette().color(QPalette::WindowText), QColor::fromRgba(AppColors::negative));

    // The history tile prints the same closing again.
    hijo<Boton>(QStringLiteral("ticketCierre_") + id)->click();
    // The reprint is the second document the printer received, decoded at index 1.
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 2, 10000);
    QVERIFY(textos(_t.barra->decoded(1)).contains(QStringLiteral("Descuadre -3,50 EUR")));
}

void TestCashRegisterScreen::contadoConComaSeEnviaConPunto()
{
    abrir(QStringLiteral("TPV Coma"));
    abrirCajaEnServidor(0);
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    // 120,5 is typed with a comma and must reach the server as 120.5.
    Superposicion::responderSiguiente(escribir(QStringLiteral("efectivoContado"), QStringLiteral("120,5")));
    auto ofrecida = std::make_shared<bool>(false);
    // Declining the print offer means nothing reaches the printer.
    Superposicion::responderSiguiente([ofrecida](Superposicion *) {
        *ofrecida = true;
        return QVariant(false);
    });
    hijo<Boton>(QStringLiteral("cerrarCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(*ofrecida, 10000);
    const QJsonObject cerrada = sesiones().first().toObject();
    QCOMPARE(cerrada.value(QStringLiteral("countedCash")).toDouble(), 120.5);
    QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Caja cerrada correctamente."));
    QCOMPARE(_t.barra->documentCount(), 0);
}

void TestCashRegisterScreen::contadoConLetrasNoSeEnvia()
{
    abrir(QStringLiteral("TPV Letras"));
    abrirCajaEnServidor(20);
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    _t.server->clearRequestLog();
    // A count written in letters must be refused on the device: a flagged notice, no close
    // request, the session still open and the button enabled again.
    Superposicion::responderSiguiente(escribir(QStringLiteral("efectivoContado"), QStringLiteral("veinte")));
    hijo<Boton>(QStringLiteral("cerrarCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!_avisos->isEmpty(), 10000);
    QCOMPARE(_avisos->first().at(0).toString(),
             QStringLiteral("Introduce un importe de efectivo contado válido."));
    QVERIFY(_avisos->first().at(1).toBool());
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/close")),
             0);
    QVERIFY(pantalla->sesionAbierta());
    QVERIFY(hijo<Boton>(QStringLiteral("cerrarCaja"))->isEnabled());
}

// Rows come from filasImportesTecleados, shared with contadoTecleado, and give the tecleado,
// valido and importe columns.
void TestCashRegisterScreen::fondoTecleado_data()
{
    filasImportesTecleados();
}

void TestCashRegisterScreen::fondoTecleado()
{
    QFETCH(QString, tecleado);
    QFETCH(bool, valido);
    QFETCH(double, importe);
    // The row tag goes into the terminal name, so each row gets a terminal, and a fresh cash, of
    // its own.
    abrir(QStringLiteral("TPV Fondo ") + QString::fromLatin1(QTest::currentDataTag()));
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    Superposicion::responderSiguiente(escribir(QStringLiteral("efectivoInicial"), tecleado));
    hijo<Boton>(QStringLiteral("abrirCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!_avisos->isEmpty(), 10000);
    const int aperturas =
        _t.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/open"));
    if (valido || tecleado.isEmpty()) {
        // An empty float opens without an amount, which the back office keeps as 0.
        QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Caja abierta correctamente."));
        QCOMPARE(aperturas, 1);
        // An invalid but empty entry lands in this branch too, and then 0 is expected instead of
        // importe.
        QCOMPARE(sesionAbierta().value(QStringLiteral("openingCash")).toDouble(), valido ? importe : 0.0);
    } else {
        QCOMPARE(_avisos->first().at(0).toString(),
                 QStringLiteral("Introduce un importe de efectivo inicial válido."));
        QVERIFY(_avisos->first().at(1).toBool());
        QCOMPARE(aperturas, 0);
        // After a refusal, the open button must come back enabled.
        QTRY_VERIFY(hijo<Boton>(QStringLiteral("abrirCaja")) &&
                    hijo<Boton>(QStringLiteral("abrirCaja"))->isEnabled());
    }
}

void TestCashRegisterScreen::contadoTecleado_data()
{
    filasImportesTecleados();
}

void TestCashRegisterScreen::contadoTecleado()
{
    QFETCH(QString, tecleado);
    QFETCH(bool, valido);
    QFETCH(double, importe);
    abrir(QStringLiteral("TPV Contado ") + QString::fromLatin1(QTest::currentDataTag()));
    // The cash is opened with 10 through the API, so only the close goes through the screen.
    abrirCajaEnServidor(10);
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    // Cleared so the close count covers only this case's click.
    _t.server->clearRequestLog();
    Superposicion::responderSiguiente(escribir(QStringLiteral("efectivoContado"), tecleado));
    // The offer to print the closing, when there is one, is declined.
    Superposicion::responderSiguiente([](Superposicion *) { return QVariant(false); });
    hijo<Boton>(QStringLiteral("cerrarCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!_avisos->isEmpty(), 10000);
    const int cierres =
        _t.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/close"));
    // Unlike the float, any invalid count, empty or not, must be refused without a close request.
    if (valido) {
        QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Caja cerrada correctamente."));
        QCOMPARE(cierres, 1);
        QCOMPARE(sesiones().first().toObject().value(QStringLiteral("countedCash")).toDouble(), importe);
    } else {
        QCOMPARE(_avisos->first().at(0).toString(),
                 QStringLiteral("Introduce un importe de efectivo contado válido."));
        QCOMPARE(cierres, 0);
        QVERIFY(pantalla->sesionAbierta());
    }
}

void TestCashRegisterScreen::horasComoLasEscribioElServidor()
{
    abrir(QStringLiteral("TPV Horas"));
    abrirCajaEnServidor(50);
    const QJsonObject abierta = sesionAbierta();
    const QString apertura = abierta.value(QStringLiteral("openedAt")).toString();
    // The server writes +01:00, the zone set around startup.
    QVERIFY2(apertura.endsWith(QStringLiteral("+01:00")), qPrintable(apertura));
    // The wall clock exactly as written, whatever this machine's zone.
    const auto reloj = [](const QString &iso, bool anoLargo) {
        return QStringLiteral("%1/%2/%3 %4")
            .arg(iso.mid(8, 2), iso.mid(5, 2), anoLargo ? iso.left(4) : iso.mid(2, 2), iso.mid(11, 5));
    };
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    // The header shows the four-digit year and the name of whoever opened the cash.
    QCOMPARE(hijo<QLabel>(QStringLiteral("abiertaCaja"))->text(),
             QStringLiteral("Abierta: %1 · %2")
                 .arg(reloj(apertura, true), abierta.value(QStringLiteral("openedByName")).toString()));

    Superposicion::responderSiguiente(escribir(QStringLiteral("efectivoContado"), QStringLiteral("50")));
    // The print offer is accepted, so a closing receipt is produced to read the times from.
    Superposicion::responderSiguiente([](Superposicion *) { return QVariant(true); });
    QSignalSpy impreso(_t.barra.get(), &escpos::VirtualPrinter::documentReceived);
    hijo<Boton>(QStringLiteral("cerrarCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(impreso.count() >= 1, 15000);
    const QString cierre = sesiones().first().toObject().value(QStringLiteral("closedAt")).toString();
    QVERIFY2(cierre.endsWith(QStringLiteral("+01:00")), qPrintable(cierre));
    const QStringList papel = textos(_t.barra->decoded(0));
    const QString todo = papel.join(QLatin1Char('\n'));
    // The paper uses the two-digit year for both the opening and the closing time.
    QVERIFY2(papel.contains(QStringLiteral("Apertura: ") + reloj(apertura, false)), qPrintable(todo));
    QVERIFY2(papel.contains(QStringLiteral("Cierre: ") + reloj(cierre, false)), qPrintable(todo));
    const QString id = QString::number(pantalla->historico().first().id);
    // The tile is waited for, since the history reloads after the close.
    QTRY_VERIFY(hijo<QLabel>(QStringLiteral("subtituloCierre_") + id));
    // The tile subtitle begins with the closing time in the four-digit year form.
    QVERIFY(hijo<QLabel>(QStringLiteral("subtituloCierre_") + id)
                ->text()
                .startsWith(reloj(cierre, true) + QStringLiteral(" · ")));
}

// A waiter with the till opens the screen on a cash the owner opened: he sees that it is
// open, since when and by whom, not what it should hold; the closings are the owner's, so
// the history is empty without an error; and he counts blind.
void TestCashRegisterScreen::camareroCuentaLaCajaSinVerSusCifras()
{
    abrir(QStringLiteral("TPV Camarero"), DemoUsers::waiterUser, DemoUsers::waiterPassword);
    abrirCajaEnServidor(80);
    CashRegisterScreen *pantalla = empujar(_t);
    QVERIFY(pantalla);
    // The waiter sees the opened label, but not the ticket count or the expected cash. The history
    // he can't read shows no error widget.
    QVERIFY(hijo<QLabel>(QStringLiteral("abiertaCaja")));
    QVERIFY(!hijo<QLabel>(QStringLiteral("ticketsCaja")));
    QVERIFY(!hijo<QLabel>(QStringLiteral("esperadoCaja")));
    QVERIFY(!hijo<QWidget>(QStringLiteral("errorCaja")));

    auto inicial = std::make_shared<QString>(QStringLiteral("sin abrir"));
    auto esperado = std::make_shared<bool>(true);
    // Records whether the count dialog has an expected-amount label, then types 80 by running
    // escribir's handler on the same dialog.
    Superposicion::responderSiguiente([inicial, esperado](Superposicion *dialogo) {
        *esperado = dialogo->findChild<QLabel *>(QStringLiteral("esperadoDialogo")) != nullptr;
        return escribir(QStringLiteral("efectivoContado"), QStringLiteral("80"), inicial)(dialogo);
    });
    auto ofrecida = std::make_shared<bool>(false);
    Superposicion::responderSiguiente([ofrecida](Superposicion *) {
        *ofrecida = true;
        return QVariant(false);
    });
    hijo<Boton>(QStringLiteral("cerrarCaja"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(*ofrecida, 10000);
    // For the waiter the count field starts empty, with no amount suggested.
    QCOMPARE(*inicial, QString());
    QVERIFY(!*esperado);
    QCOMPARE(_avisos->first().at(0).toString(), QStringLiteral("Caja cerrada correctamente."));
    QCOMPARE(sesiones().first().toObject().value(QStringLiteral("countedCash")).toDouble(), 80.0);
}

// QTEST_MAIN creates a QApplication here, which these widget tests need.
QTEST_MAIN(TestCashRegisterScreen)
#include "test_cashregisterscreen.moc"
