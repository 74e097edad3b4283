/*
 * Checks the services a charge relies on against the test server: which invoice series this till
 * prints tickets on, the ticket VAT fixed in the document tax preferences, a ticket's PDF and the
 * list of payment methods. Most slots prime the server's answer for one path, await a service call
 * and compare the result or the failure text. The chosen terminal data, the fixed ticket VAT and
 * the payment methods are held between calls, so several slots first load a good value and then
 * check what a bad answer does to it. The last slot primes nothing and works on whatever the
 * server already holds, changing the tax preference through direct calls.
 */
#include "datatest.h"

#include "services/comanderaservice.h"
#include "services/metodopagoservice.h"
#include "services/tpvterminalservice.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QString kSeries = QStringLiteral("/api/invoice-series");
const QString kTerminals = QStringLiteral("/api/tpv/terminals");
const QString kTaxPreferences = QStringLiteral("/api/settings/document-tax-preferences");
const QString kMethods = QStringLiteral("/api/payment-methods");

// Builds a tax-preferences body whose TICKET entry has the given raw JSON as its rate, after an
// INVOICE entry at 4 that must be skipped; callers pass a number, null or a quoted string to test
// each kind of rate.
QByteArray ticketRate(const QByteArray &rate)
{
    return R"([{"documentType": "INVOICE", "selectedTaxType": {"rate": 4}},
               {"documentType": "TICKET", "selectedTaxType": {"id": 3, "rate": )" +
           rate + "}}]";
}

} // namespace

// What charging needs around a ticket: series, fixed ticket VAT, PDF and payment methods.
class TestTicketingService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void choosesTheSeriesOfThisTill_data();
    void choosesTheSeriesOfThisTill();
    void seriesFailures_data();
    void seriesFailures();
    void listsEverySeries();
    void fixedTicketVatIsNeverClearedByAFailure();
    void fixedTicketVatFollowsTheSetting_data();
    void fixedTicketVatFollowsTheSetting();
    void ticketPdf();
    void paymentMethodsDropStripeAndBlanks();
    void paymentMethodsKeepTheLastGoodList_data();
    void paymentMethodsKeepTheLastGoodList();
    void theDemoBarsSettings();

private:
    DataTestSession _session;
};

void TestTicketingService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_ticketingservice"), &error), qPrintable(error));
}

void TestTicketingService::init()
{
    _session.freshRun();
}

void TestTicketingService::choosesTheSeriesOfThisTill_data()
{
    QTest::addColumn<QByteArray>("series");
    QTest::addColumn<int>("terminalsStatus");
    QTest::addColumn<std::optional<qint64>>("current");
    QTest::addColumn<qint64>("expected");

    // Only series 3 has TPV in its name, written in mixed case, so the rows that fall back to a
    // name match expect 3.
    const QByteArray three = R"([{"id": 1, "name": "Facturas"}, {"id": 2, "name": "Mostrador"},
                                 {"id": 3, "name": "Ticket tPv"}])";
    // Terminal 10 points at series 2, which is listed, so the terminal's own series beats the
    // TPV-named 3.
    QTest::newRow("the terminal's series") << three << 200 << std::optional<qint64>(10) << qint64(2);
    // Terminal 11 points at 77, which is not in the list, so the choice falls to the name match
    // and gives 3.
    QTest::newRow("terminal series not listed: the TPV one")
        << three << 200 << std::optional<qint64>(11) << qint64(3);
    QTest::newRow("terminal without series: the TPV one")
        << three << 200 << std::optional<qint64>(12) << qint64(3);
    QTest::newRow("no current terminal: the TPV one") << three << 200 << std::optional<qint64>() << qint64(3);
    // With the terminals answering 500, terminal 10's series 2 is unknown and the name match gives
    // 3.
    QTest::newRow("terminals cannot be loaded: the TPV one")
        << three << 500 << std::optional<qint64>(10) << qint64(3);
    // A name containing comandera in capitals also matches; here series 5 is chosen over the first
    // series, 1.
    QTest::newRow("comandera in the name")
        << QByteArray(
               R"([{"id": 1, "name": "Facturas"}, {"id": 5, "name": "COMANDERA 2026"}, {"id": 3, "name": "TPV"}])")
        << 200 << std::optional<qint64>() << qint64(5);
    // No name matches and terminal 11's series 77 is absent, so the first listed series, 8, is
    // chosen.
    QTest::newRow("no name matches: the first")
        << QByteArray(R"([{"id": 8, "name": "Facturas"}, {"id": 9, "name": "Mostrador"}])") << 200
        << std::optional<qint64>(11) << qint64(8);
}

void TestTicketingService::choosesTheSeriesOfThisTill()
{
    QFETCH(QByteArray, series);
    QFETCH(int, terminalsStatus);
    QFETCH(std::optional<qint64>, current);
    QFETCH(qint64, expected);

    // The current terminal is set before the call, so getTicketSeries looks it up among the
    // terminals answered below.
    await(TpvTerminalService::instance().setCurrentTerminal(current));
    // Terminal 11 has no name and terminal 12 has no ticketSeriesId; both must still parse for the
    // choice to reach the series list.
    _session.answer(kTerminals, terminalsStatus,
                    R"([{"id": 10, "name": "Barra", "ticketSeriesId": 2}, {"id": 11, "ticketSeriesId": 77},
                        {"id": 12, "name": "Terraza"}])");
    _session.answer(kSeries, 200, series);
    QCOMPARE(await(ComanderaService().getTicketSeries()).id, expected);

    // With the terminals already held, the next choice asks for the series only.
    _session.server().clearRequestLog();
    _session.answer(kSeries, 200, series);
    await(ComanderaService().getTicketSeries());
    // When the first load got a 500 nothing was held, so the second choice asks for the terminals
    // again, exactly once.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kTerminals),
             terminalsStatus == 200 ? 0 : 1);
}

void TestTicketingService::seriesFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Any error status gives kSeriesFailed; the message in the body is not shown.
    QTest::newRow("error status, whatever the body")
        << 500 << QByteArray(R"({"message": "Error interno"})") << ComanderaService::kSeriesFailed;
    // An empty list is a failure here because there is nothing to print on, with its own message.
    QTest::newRow("no ticket series") << 200 << QByteArray("[]") << ComanderaService::kNoTicketSeries;
    // Parse failures surface the parser's own text naming the missing field.
    QTest::newRow("series without id")
        << 200 << QByteArray(R"([{"name": "TPV"}])")
        << QStringLiteral("Respuesta del servidor no válida: falta «id» (un número entero).");
    QTest::newRow("not a list") << 200 << QByteArray(R"({"id": 1})")
                                << QStringLiteral(
                                       "Respuesta del servidor no válida: se esperaba una lista JSON.");
}

void TestTicketingService::seriesFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // An empty terminal list leaves the choice to the series answer alone.
    _session.answer(kTerminals, 200, "[]");
    _session.answer(kSeries, status, body);
    QCOMPARE(awaitFailure(ComanderaService().getTicketSeries()), std::optional<QString>(message));
}

void TestTicketingService::listsEverySeries()
{
    _session.answer(kSeries, 200, "[]");
    // Listing every series accepts an empty list as a result, unlike getTicketSeries, which fails
    // on it.
    QVERIFY(await(ComanderaService().listTicketSeries()).isEmpty());

    _session.answer(kSeries, 200,
                    R"([{"id": 4, "name": "TPV", "prefix": "T", "currentNumber": 42, "type": "TICKET"},
                                      {"id": 5, "currentNumber": null, "type": null}])");
    // The second entry has no name or prefix and null currentNumber and type, yet it is still
    // listed.
    const QList<InvoiceSeriesLite> series = await(ComanderaService().listTicketSeries());
    QCOMPARE(series.size(), 2);
    // Number built from prefix "T", the year's last two digits and currentNumber 42 padded to five
    // digits as "00042".
    QCOMPARE(series.at(0).proximoNumero(QDate(2026, 1, 2)), QStringLiteral("T2600042"));
    // A null currentNumber becomes 1, the number the series would start at.
    QCOMPARE(series.at(1).currentNumber, 1);

    _session.answer(kSeries, 404, R"({"message": "No existe"})");
    QCOMPARE(awaitFailure(ComanderaService().listTicketSeries()),
             std::optional<QString>(ComanderaService::kSeriesFailed));
}

void TestTicketingService::fixedTicketVatIsNeverClearedByAFailure()
{
    // No earlier slot loads the fixed VAT, so it is still empty here.
    QVERIFY(!ComanderaService::ivaFijoTicket());

    _session.answer(kTaxPreferences, 200, ticketRate("10"));
    QCOMPARE(await(ComanderaService().loadIvaFijoTicket()), std::optional<double>(10.0));

    // Six bad answers: an error with a body, a 404 without one, a cut connection, an object
    // instead of a list, a list of strings, and a rate given as the string "21".
    const QList<QJsonObject> failures{
        {{"path", kTaxPreferences}, {"status", 500}, {"body", R"({"message": "Error"})"}},
        {{"path", kTaxPreferences}, {"status", 404}},
        {{"path", kTaxPreferences}, {"cut", true}},
        {{"path", kTaxPreferences}, {"status", 200}, {"body", R"({"documentType": "TICKET"})"}},
        {{"path", kTaxPreferences}, {"status", 200}, {"body", R"(["TICKET"])"}},
        {{"path", kTaxPreferences}, {"status", 200}, {"body", QString::fromUtf8(ticketRate(R"("21")"))}},
    };
    for (const QJsonObject &failure : failures) {
        _session.server().addFault(failure);
        // Each bad answer returns the last good rate, 10, and leaves the held value at 10, rather
        // than clearing it.
        QCOMPARE(await(ComanderaService().loadIvaFijoTicket()), std::optional<double>(10.0));
        QCOMPARE(ComanderaService::ivaFijoTicket(), std::optional<double>(10.0));
    }
}

void TestTicketingService::fixedTicketVatFollowsTheSetting_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("ticket rate") << ticketRate("21") << std::optional<double>(21.0);
    QTest::newRow("ticket rate not whole") << ticketRate("5.5") << std::optional<double>(5.5);
    // A null rate is an accepted answer that clears the fixed VAT, unlike the string rate among
    // the failures, which keeps the old 10.
    QTest::newRow("rate null") << ticketRate("null") << std::optional<double>();
    QTest::newRow("no selected tax type")
        << QByteArray(R"([{"documentType": "TICKET", "selectedTaxType": null}])") << std::optional<double>();
    QTest::newRow("no ticket entry")
        << QByteArray(R"([{"documentType": "INVOICE", "selectedTaxType": {"rate": 21}}])")
        << std::optional<double>();
    QTest::newRow("empty list") << QByteArray("[]") << std::optional<double>();
    // Two TICKET entries at 4 and 21 give 4, so only the first TICKET entry is read.
    QTest::newRow("first ticket entry wins")
        << QByteArray(R"([{"documentType": "TICKET", "selectedTaxType": {"rate": 4}},
                          {"documentType": "TICKET", "selectedTaxType": {"rate": 21}}])")
        << std::optional<double>(4.0);
}

void TestTicketingService::fixedTicketVatFollowsTheSetting()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<double>, expected);
    // A rate of 10 is loaded first, so each row shows that an accepted answer replaces a held
    // value, clearing it when the row expects nothing.
    _session.answer(kTaxPreferences, 200, ticketRate("10"));
    await(ComanderaService().loadIvaFijoTicket());
    _session.answer(kTaxPreferences, 200, body);
    QCOMPARE(await(ComanderaService().loadIvaFijoTicket()), expected);
    QCOMPARE(ComanderaService::ivaFijoTicket(), expected);
}

void TestTicketingService::ticketPdf()
{
    const QString path = QStringLiteral("/api/tickets/42/pdf");
    _session.answer(path, 404, R"({"message": "No existe el ticket"})");
    // The failure names the ticket number and ignores the body's message.
    QCOMPARE(awaitFailure(ComanderaService().getTicketPdf(42)),
             std::optional<QString>(QStringLiteral("No se pudo descargar el ticket #42.")));

    // A fault entry is used so the answer can carry a PDF content type; the bytes come back
    // unchanged.
    _session.server().addFault({{"path", path},
                                {"status", 200},
                                {"body", QStringLiteral("%PDF-1.4 fake")},
                                {"contentType", QStringLiteral("application/pdf")}});
    QCOMPARE(await(ComanderaService().getTicketPdf(42)), QByteArray("%PDF-1.4 fake"));
}

void TestTicketingService::paymentMethodsDropStripeAndBlanks()
{
    // From eight entries the result keeps Tarjeta, " Efectivo " untrimmed and "Stripe Connect":
    // STRIPE and stripe are dropped as exact names in any case, and so are the null, blank and
    // missing names; order is kept.
    _session.answer(kMethods, 200, R"([{"id": 1, "methodName": "Tarjeta"}, {"methodName": "STRIPE"},
        {"methodName": " Efectivo "}, {"methodName": null}, {"methodName": "   "}, {"id": 9},
        {"methodName": "Stripe Connect"}, {"methodName": "stripe"}])");
    const QList<QString> expected{QStringLiteral("Tarjeta"), QStringLiteral(" Efectivo "),
                                  QStringLiteral("Stripe Connect")};
    QCOMPARE(await(MetodoPagoService().list()), expected);
    // The filtered list is also what gets cached.
    QCOMPARE(MetodoPagoService::cachedMetodos(), std::optional<QList<QString>>(expected));
}

void TestTicketingService::paymentMethodsKeepTheLastGoodList_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // Filtering leaves nothing, which is treated like a failure rather than an empty list.
    QTest::newRow("only stripe") << QJsonObject{
        {"path", kMethods}, {"status", 200}, {"body", R"([{"methodName": "Stripe"}])"}};
    QTest::newRow("empty list") << QJsonObject{{"path", kMethods}, {"status", 200}, {"body", "[]"}};
    QTest::newRow("error status") << QJsonObject{{"path", kMethods}, {"status", 500}, {"body", "{}"}};
    // One name that is not text rejects the whole answer, valid Bizum included.
    QTest::newRow("name not a text") << QJsonObject{
        {"path", kMethods}, {"status", 200}, {"body", R"([{"methodName": "Bizum"}, {"methodName": 3}])"}};
    QTest::newRow("not a list") << QJsonObject{{"path", kMethods}, {"status", 200}, {"body", "{}"}};
    QTest::newRow("connection cut") << QJsonObject{{"path", kMethods}, {"cut", true}};
}

void TestTicketingService::paymentMethodsKeepTheLastGoodList()
{
    QFETCH(QJsonObject, fault);
    _session.server().addFault(fault);
    // With no good list loaded, every fault gives the four defaults and caches nothing.
    QCOMPARE(await(MetodoPagoService().list()), MetodoPagoService::defaultMetodos());
    QCOMPARE(MetodoPagoService::defaultMetodos(),
             (QList<QString>{QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Bizum"),
                             QStringLiteral("Transferencia bancaria")}));
    QVERIFY(!MetodoPagoService::cachedMetodos());

    _session.answer(kMethods, 200, R"([{"methodName": "Datáfono"}, {"methodName": "Efectivo"}])");
    const QList<QString> good{QStringLiteral("Datáfono"), QStringLiteral("Efectivo")};
    QCOMPARE(await(MetodoPagoService().list()), good);
    _session.server().addFault(fault);
    // Once a good list is loaded, the same fault returns that list instead of the defaults.
    QCOMPARE(await(MetodoPagoService().list()), good);
}

void TestTicketingService::theDemoBarsSettings()
{
    TpvTerminalService &terminals = TpvTerminalService::instance();
    const QList<TpvTerminal> tills = await(terminals.list());
    // The server's data must hold at least two tills, the first with a ticket series, for the rest
    // of this slot to mean anything.
    QVERIFY(tills.size() >= 2 && tills.first().ticketSeriesId);
    await(terminals.setCurrentTerminal(tills.first().id));
    const InvoiceSeriesLite series = await(ComanderaService().getTicketSeries());
    QCOMPARE(series.id, *tills.first().ticketSeriesId);
    // The next number is the escaped prefix, two year digits and at least five digits of the
    // counter.
    QVERIFY(
        QRegularExpression(QStringLiteral("^%1\\d{2}\\d{5,}$").arg(QRegularExpression::escape(series.prefix)))
            .match(series.proximoNumero())
            .hasMatch());
    QVERIFY(!await(ComanderaService().listTicketSeries()).isEmpty());

    const QList<QString> methods = await(MetodoPagoService().list());
    QVERIFY(methods.contains(QStringLiteral("Efectivo")));
    QCOMPARE(MetodoPagoService::cachedMetodos(), std::optional<QList<QString>>(methods));

    // The owner fixes a 10 % rate on tickets, then removes it.
    const QJsonArray taxTypes =
        QJsonDocument::fromJson(_session.call("GET", QStringLiteral("/api/tax-types")).body).array();
    // Finds a tax type at exactly 10 %; if several match, the last one wins.
    qint64 reduced = 0;
    for (const QJsonValue &tax : taxTypes) {
        if (tax.toObject().value("rate").toDouble() == 10.0)
            reduced = tax.toObject().value("id").toInteger();
    }
    QVERIFY(reduced > 0);
    // Sets the TICKET preference to that tax type through the server directly, as the back office
    // would.
    QCOMPARE(_session
                 .call("PUT", kTaxPreferences,
                       QStringLiteral(R"({"documentType":"TICKET","taxTypeId":%1})").arg(reduced).toUtf8())
                 .status,
             200);
    QCOMPARE(await(ComanderaService().loadIvaFijoTicket()), std::optional<double>(10.0));
    // A null taxTypeId removes the fixed rate, so the next load gives nothing.
    QCOMPARE(_session.call("PUT", kTaxPreferences, R"({"documentType":"TICKET","taxTypeId":null})").status,
             200);
    QCOMPARE(await(ComanderaService().loadIvaFijoTicket()), std::optional<double>());
}

QTEST_GUILESS_MAIN(TestTicketingService)
#include "test_ticketingservice.moc"
