// The cash session through CashSessionFlow against the real back office: opening with a typed
// float, a sale charged through ChargeFlow, counting and closing, and the closing printed with
// the back office's totals on the till's printer.

#include "flowfixture.h"

#include "flows/cashsessionflow.h"
#include "services/thermalprinterapiservice.h"

#include <QTest>

// Runs one cash session end to end on its own fixture; the single test relies on initTestCase
// having started that fixture first.
class TestCashSessionFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void closingIsPrintedWithItsTotals();

private:
    // The fixture shared by the test: it owns the back office server and the bar and kitchen
    // virtual printers the assertions read.
    FlowFixture _f;
};

void TestCashSessionFlow::initTestCase()
{
    QString error;
    // Stops the whole run with the fixture's own error text if the back office cannot be started.
    QVERIFY2(_f.start(QStringLiteral("test_cashsessionflow"), &error), qPrintable(error));
}

void TestCashSessionFlow::closingIsPrintedWithItsTotals()
{
    // Logs in on TPV Barra first; the test then creates its own terminal and makes it current.
    _f.newSession(QStringLiteral("TPV Barra"));
    // A terminal of its own, printing on the bar printer alone, so no other sale is counted.
    qint64 barPrinter = 0;
    // Keeps the id of the printer named Barra; if none matches, barPrinter stays 0 and the next
    // check fails the test.
    for (const ThermalPrinter &printer : await(ThermalPrinterApiService().list())) {
        if (printer.name == QStringLiteral("Barra"))
            barPrinter = printer.id;
    }
    QVERIFY(barPrinter != 0);
    // Saves a terminal with no id given and the bar printer as its only printer; the two trailing
    // arguments are left unset.
    const TpvTerminal terminal = await(TpvTerminalService::instance().save(
        std::nullopt, QStringLiteral("TPV Terraza"), {barPrinter}, std::nullopt, std::nullopt));
    // The terminal list is read again after the save, before the new terminal is made current.
    await(TpvTerminalService::instance().list());
    await(TpvTerminalService::instance().setCurrentTerminal(terminal.id));

    CashSessionFlow flow;
    // The new terminal starts with no open session.
    QVERIFY(!await(flow.load()).open);

    // Typed money that is not money is never sent.
    QCOMPARE(awaitFailure(flow.open(QStringLiteral("cien"), QString())),
             std::optional<QString>(CashSessionFlow::kBadFloat));
    // No open request reached the server, so the bad float was rejected on the till before any
    // call.
    QCOMPARE(_f.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/open")),
             0);
    // The float is typed with a decimal comma and the notes carry stray spaces; 100,00 must be
    // read as 100.0.
    const CashSession opened =
        await(flow.open(QStringLiteral("100,00"), QStringLiteral("  Turno de tarde ")));
    QVERIFY(opened.isOpen());
    QCOMPARE(opened.openingCash, 100.0);
    // load now reports this same session as the open one.
    QCOMPARE(await(flow.load()).open->id, opened.id);

    // One cash sale: two beers at 2,00 + 10 % = 4,40.
    const qint64 tableId = _f.table(QStringLiteral("B1"));
    // The order is posted straight to the back office; only the charge goes through a flow.
    _f.call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId),
            QJsonDocument(
                QJsonObject{{QStringLiteral("lines"),
                             QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                    {QStringLiteral("productId"), DemoBar::cana},
                                                    {QStringLiteral("quantity"), 2},
                                                    {QStringLiteral("unitPrice"), 2.0},
                                                    {QStringLiteral("vatRate"), 10}}}}}));
    // Charges the whole table in cash; the result must be positive.
    QVERIFY(await(ChargeFlow().chargeTable(tableId, QStringLiteral("Efectivo"))) > 0);

    // 1O5 is not a number, so the count is refused with kBadCount and nothing is closed.
    QCOMPARE(awaitFailure(flow.close(QStringLiteral("1O5"), QString())),
             std::optional<QString>(CashSessionFlow::kBadCount));
    // Counting 105 against the expected 104,40 (100 float plus the 4,40 cash sale) leaves a 0,60
    // difference, which is checked on paper below.
    const CashSession closed = await(flow.close(QStringLiteral("105,00"), QString()));
    QVERIFY(!closed.isOpen());
    QCOMPARE(closed.id, opened.id);
    QCOMPARE(closed.countedCash, std::optional<double>(105.0));
    QVERIFY(!await(flow.load()).open);
    // The closing just made heads the closings that load returns.
    QCOMPARE(await(flow.load()).closings.first().id, closed.id);

    AskRecorder asker;
    const AppUser user = await(AuthService().getCurrentUser());
    // printClosing receives the closed session, the logged-in user and the recorder's asking
    // callback.
    const PrintOutcome outcome = await(flow.printClosing(closed, user, asker.ask()));
    QVERIFY2(outcome.printed, qPrintable(outcome.error.value_or(QString())));
    // The terminal's only printer: nobody is asked.
    QVERIFY(asker.titles.isEmpty());
    // QTRY polls until the document reaches the bar's virtual printer; the kitchen printer must
    // get nothing.
    QTRY_COMPARE(_f.bar->documentCount(), 1);
    QCOMPARE(_f.kitchen->documentCount(), 0);
    // Decodes the bar printer's first document into text lines; all is only used in the failure
    // messages.
    const QStringList paper = printedLines(_f.bar->decoded(0));
    const QString all = paper.join('\n');
    QVERIFY2(printedLine(paper, {QStringLiteral("CIERRE DE CAJA")}), qPrintable(all));
    QVERIFY2(printedLine(paper, {QStringLiteral("Sesión nº %1").arg(closed.id)}), qPrintable(all));
    QVERIFY2(printedLine(paper, {QStringLiteral("Tickets emitidos: 1")}), qPrintable(all));
    QVERIFY2(printedLine(paper, {QStringLiteral("Efectivo (1)"), QStringLiteral("4,40 EUR")}),
             qPrintable(all));
    QVERIFY2(printedLine(paper, {QStringLiteral("Fondo inicial"), QStringLiteral("100,00 EUR")}),
             qPrintable(all));
    // Expected cash is the float plus the cash sales: 100,00 + 4,40 = 104,40.
    QVERIFY2(printedLine(paper, {QStringLiteral("Esperado"), QStringLiteral("104,40 EUR")}), qPrintable(all));
    QVERIFY2(printedLine(paper, {QStringLiteral("Contado"), QStringLiteral("105,00 EUR")}), qPrintable(all));
    // The difference is counted minus expected: 105,00 − 104,40 = 0,60.
    QVERIFY2(printedLine(paper, {QStringLiteral("Descuadre"), QStringLiteral("0,60 EUR")}), qPrintable(all));
    QVERIFY2(printedLine(paper, {QStringLiteral("TOTAL CIERRE"), QStringLiteral("4,40 EUR")}),
             qPrintable(all));
}

QTEST_MAIN(TestCashSessionFlow)
#include "test_cashsessionflow.moc"
