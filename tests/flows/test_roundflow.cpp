// Sending a round through RoundFlow against the real back office and two virtual printers:
// routing by family, a printer that refuses, a round the back office refuses, and the retry of
// what was left to print.

#include "flowfixture.h"

#include "flows/roundflow.h"

#include <QTest>

namespace {
constexpr qint64 kHielo = 68; // outside every family

CarritoLinea line(const Product &product, int quantity, std::optional<QString> note = std::nullopt)
{
    return CarritoLinea{product, quantity, std::move(note), std::nullopt};
}
} // namespace

class TestRoundFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void linesGoToTheirFamilysPrinter_data();
    void linesGoToTheirFamilysPrinter();
    void refusedRoundPrintsNothing();
    void retryDoesOnlyWhatIsMissing_data();
    void retryDoesOnlyWhatIsMissing();
    void lineWithoutPrinterIsNamed();

private:
    FlowFixture _f;
    Product _cana;
    Product _bravas;
};

void TestRoundFlow::initTestCase()
{
    QString error;
    QVERIFY2(_f.start(QStringLiteral("test_roundflow"), &error), qPrintable(error));
    _f.newSession(QStringLiteral("TPV Barra"));
    _cana = _f.product(DemoBar::cana);
    _bravas = _f.product(DemoBar::bravas);
    QVERIFY(_cana.category && _bravas.category);
}

void TestRoundFlow::init()
{
    _f.newSession(QStringLiteral("TPV Barra"));
}

void TestRoundFlow::linesGoToTheirFamilysPrinter_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("refusing");
    QTest::addColumn<QStringList>("printed");

    QTest::newRow("both print") << "1"
                                << "" << QStringList{"Barra", "Cocina"};
    QTest::newRow("the kitchen refuses") << "2"
                                         << "Cocina" << QStringList{"Barra"};
    QTest::newRow("the bar refuses") << "3"
                                     << "Barra" << QStringList{"Cocina"};
}

void TestRoundFlow::linesGoToTheirFamilysPrinter()
{
    QFETCH(QString, table);
    QFETCH(QString, refusing);
    QFETCH(QStringList, printed);
    escpos::VirtualPrinter *kitchen = _f.kitchen.get();
    escpos::VirtualPrinter *bar = _f.bar.get();
    if (refusing == QStringLiteral("Cocina"))
        QVERIFY(kitchen->setFault(escpos::FaultMode::refuse()));
    if (refusing == QStringLiteral("Barra"))
        QVERIFY(bar->setFault(escpos::FaultMode::refuse()));

    const auto flow = std::make_shared<RoundFlow>();
    int savedCalls = 0;
    const qint64 tableId = _f.table(table);
    const RoundResult result =
        await(flow->send(tableId, table, {line(_cana, 2), line(_bravas, 1, QStringLiteral("sin picante"))},
                         [&savedCalls] { ++savedCalls; }));

    QVERIFY(result.saved);
    QCOMPARE(savedCalls, 1);
    QVERIFY(!result.saveError);
    QVERIFY(!result.kitchenError);
    QCOMPARE(result.print.printed, printed);
    QVERIFY(!result.print.error);
    if (refusing.isEmpty()) {
        QVERIFY(result.print.failed.isEmpty());
        QVERIFY(!result.print.problem);
        QVERIFY(!flow->hasPending());
    } else {
        QCOMPARE(result.print.failed.size(), 1);
        QCOMPARE(result.print.failed.first().printer, refusing);
        QVERIFY(!result.print.failed.first().reason.isEmpty());
        QVERIFY2(result.print.problem && result.print.problem->startsWith(refusing + QStringLiteral(": ")),
                 qPrintable(result.print.problem.value_or(QString())));
        QVERIFY(flow->hasPending());
    }

    // Each printer got only its family's lines, under the table's name.
    QTRY_COMPARE(kitchen->documentCount(), printed.contains(QStringLiteral("Cocina")) ? 1 : 0);
    QTRY_COMPARE(bar->documentCount(), printed.contains(QStringLiteral("Barra")) ? 1 : 0);
    if (kitchen->documentCount() == 1) {
        const QStringList ticket = printedLines(kitchen->decoded(0));
        QVERIFY2(printedLine(ticket, {QStringLiteral("Patatas bravas")}), qPrintable(ticket.join('\n')));
        QVERIFY(printedLine(ticket, {QStringLiteral("sin picante")}));
        QVERIFY(!printedLine(ticket, {QStringLiteral("Caña")}));
        QVERIFY(printedLine(ticket, {QStringLiteral("Mesa ") + table}));
    }
    if (bar->documentCount() == 1) {
        const QStringList ticket = printedLines(bar->decoded(0));
        QVERIFY2(printedLine(ticket, {QStringLiteral("Caña")}), qPrintable(ticket.join('\n')));
        QVERIFY(!printedLine(ticket, {QStringLiteral("bravas")}));
        QVERIFY(printedLine(ticket, {QStringLiteral("Mesa ") + table}));
    }

    // Saved once and sent to the kitchen, whatever the printers did.
    const QJsonArray lines = _f.order(tableId).value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).toObject().value(QStringLiteral("quantity")).toInt(), 2);
    QVERIFY(lines.at(0).toObject().value(QStringLiteral("sentToKitchen")).toBool());
}

void TestRoundFlow::refusedRoundPrintsNothing()
{
    const qint64 tableId = _f.table(QStringLiteral("4"));
    _f.server->addFault(
        {{QStringLiteral("path"), QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId)},
         {QStringLiteral("method"), QStringLiteral("POST")},
         {QStringLiteral("status"), 409},
         {QStringLiteral("body"), QStringLiteral("{\"message\":\"La mesa está bloqueada\"}")}});
    const auto flow = std::make_shared<RoundFlow>();
    bool saved = false;
    const RoundResult result = await(flow->send(
        tableId, QStringLiteral("4"), {line(_cana, 1), line(_bravas, 1)}, [&saved] { saved = true; }));

    QVERIFY(!result.saved);
    // The caller keeps its cart: it is told only after the back office holds the round.
    QVERIFY(!saved);
    QCOMPARE(result.saveError, std::optional<QString>(QStringLiteral("La mesa está bloqueada")));
    QVERIFY(result.print.printed.isEmpty());
    QVERIFY(!flow->hasPending());
    QCOMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 0);
    QCOMPARE(
        _f.server->countRequests(QStringLiteral("POST"),
                                 QStringLiteral("/api/tpv/tables/%1/order/send-to-kitchen").arg(tableId)),
        0);
    QVERIFY(_f.order(tableId).value(QStringLiteral("lines")).toArray().isEmpty());
}

void TestRoundFlow::retryDoesOnlyWhatIsMissing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("kitchenCallFails");
    QTest::addColumn<int>("kitchenTicketsBefore");
    QTest::addColumn<int>("barTicketsBefore");

    // The kitchen call failed: nothing printed; the retry calls the kitchen and prints both.
    QTest::newRow("kitchen call failed") << "T5" << true << 0 << 0;
    // The kitchen printer refused: the bar printed; the retry prints on the kitchen alone.
    QTest::newRow("kitchen printer refused") << "T6" << false << 0 << 1;
}

void TestRoundFlow::retryDoesOnlyWhatIsMissing()
{
    QFETCH(QString, table);
    QFETCH(bool, kitchenCallFails);
    QFETCH(int, kitchenTicketsBefore);
    QFETCH(int, barTicketsBefore);
    const qint64 tableId = _f.table(table);
    const QString kitchenCall = QStringLiteral("/api/tpv/tables/%1/order/send-to-kitchen").arg(tableId);
    if (kitchenCallFails)
        _f.server->addFault(
            {{QStringLiteral("path"), kitchenCall},
             {QStringLiteral("status"), 500},
             {QStringLiteral("body"), QStringLiteral("{\"message\":\"Cocina no disponible\"}")}});
    else
        QVERIFY(_f.kitchen->setFault(escpos::FaultMode::refuse()));

    const auto flow = std::make_shared<RoundFlow>();
    const RoundResult sent = await(flow->send(tableId, table, {line(_cana, 1), line(_bravas, 2)}));
    QVERIFY(sent.saved);
    QCOMPARE(sent.kitchenError.has_value(), kitchenCallFails);
    if (kitchenCallFails)
        QCOMPARE(*sent.kitchenError, QStringLiteral("Cocina no disponible"));
    QVERIFY(flow->hasPending());
    QTRY_COMPARE(_f.kitchen->documentCount(), kitchenTicketsBefore);
    QTRY_COMPARE(_f.bar->documentCount(), barTicketsBefore);

    _f.server->clearFaults();
    QVERIFY(_f.kitchen->setFault(escpos::FaultMode::normal()));
    _f.server->clearRequestLog();
    const KitchenRetryResult retry = await(flow->retryPending());
    QCOMPARE(retry.attempted, 1);
    QCOMPARE(retry.reference, QStringLiteral("Mesa ") + table);
    QVERIFY2(retry.reasons.isEmpty(), qPrintable(retry.reasons.join('\n')));
    QVERIFY(!flow->hasPending());
    // Every printer has its one ticket now, and the round was not saved again.
    QTRY_COMPARE(_f.kitchen->documentCount(), 1);
    QTRY_COMPARE(_f.bar->documentCount(), 1);
    QCOMPARE(_f.server->countRequests(QStringLiteral("POST"),
                                      QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId)),
             0);
    QCOMPARE(_f.server->countRequests(QStringLiteral("POST"), kitchenCall), kitchenCallFails ? 1 : 0);
    QCOMPARE(_f.order(tableId).value(QStringLiteral("lines")).toArray().size(), 2);

    // Nothing is left: a second retry does nothing.
    QCOMPARE(await(flow->retryPending()).attempted, 0);
    QTRY_COMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 2);
}

void TestRoundFlow::lineWithoutPrinterIsNamed()
{
    // "TPV Salón" lists both printers: a product outside every family has no printer there.
    _f.newSession(QStringLiteral("TPV Salón"));
    const Product hielo = _f.product(kHielo);
    QVERIFY(!hielo.category);
    const auto flow = std::make_shared<RoundFlow>();
    const RoundResult result = await(
        flow->send(_f.table(QStringLiteral("T1")), QStringLiteral("T1"), {line(_cana, 1), line(hielo, 1)}));
    QVERIFY(result.saved);
    QCOMPARE(result.print.printed, QStringList{QStringLiteral("Barra")});
    QCOMPARE(result.print.unrouted, QStringList{hielo.name});
    QCOMPARE(result.print.problem,
             std::optional<QString>(QStringLiteral("Sin impresora en este TPV: ") + hielo.name));
    // Nothing a retry could print: the line has no printer here.
    QVERIFY(!flow->hasPending());

    // Only unrouted lines: one message, nothing printed.
    const RoundResult none =
        await(flow->send(_f.table(QStringLiteral("T2")), QStringLiteral("T2"), {line(hielo, 2)}));
    QVERIFY(none.saved);
    QVERIFY(none.print.printed.isEmpty());
    QCOMPARE(none.print.problem, std::optional<QString>(RoundFlow::kNoPrinterOnTerminal));
    QTRY_COMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 1);
}

QTEST_MAIN(TestRoundFlow)
#include "test_roundflow.moc"
