// Charging part of a table through ChargeFlow against the real back office and two virtual
// printers, with the customer ticket on the till's printer; and the cash drawer.

#include "flowfixture.h"

#include "flows/chargeflow.h"
#include "services/printerservice.h"

#include <QTest>

// Two data-driven tests share one fixture; each row opens a new session on the terminal named in
// that row.
class TestChargeFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void partialChargePrintsTheCustomerTicket_data();
    void partialChargePrintsTheCustomerTicket();
    void drawerOpensOnTheTillsPrinter_data();
    void drawerOpensOnTheTillsPrinter();

private:
    // An open order of two lines on `table`; the ids of its lines.
    QList<qint64> openOrder(qint64 tableId);

    // Fixture holding the back office and the bar and kitchen virtual printers the rows check.
    FlowFixture _f;
};

void TestChargeFlow::initTestCase()
{
    QString error;
    QVERIFY2(_f.start(QStringLiteral("test_chargeflow"), &error), qPrintable(error));
}

// Posts three beers at 2,00 and one bravas at 5,00, both at 10 % VAT, then reads the order back
// and returns its line ids in the back office's order; callers treat the first id as the beers.
QList<qint64> TestChargeFlow::openOrder(qint64 tableId)
{
    const auto lineJson = [](const QString &description, qint64 productId, int quantity, double price) {
        return QJsonObject{{QStringLiteral("description"), description},
                           {QStringLiteral("productId"), productId},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("unitPrice"), price},
                           {QStringLiteral("vatRate"), 10}};
    };
    _f.call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId),
            QJsonDocument(QJsonObject{
                {QStringLiteral("lines"),
                 QJsonArray{lineJson(QStringLiteral("Caña"), DemoBar::cana, 3, 2.0),
                            lineJson(QStringLiteral("Patatas bravas"), DemoBar::bravas, 1, 5.0)}}}));
    QList<qint64> ids;
    // The ids are taken from the order as read back, because the post's reply is not used.
    for (const QJsonValue &line : _f.order(tableId).value(QStringLiteral("lines")).toArray())
        ids.append(line.toObject().value(QStringLiteral("id")).toInteger());
    return ids;
}

void TestChargeFlow::partialChargePrintsTheCustomerTicket_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("answer"); // -1: none chosen
    // Printer names the asker must be shown, in this order; an empty list means no question is
    // asked.
    QTest::addColumn<QStringList>("offered");
    // The printer expected to receive the ticket; empty means no printer prints it.
    QTest::addColumn<QString>("printedOn");
    // When true, the row logs in as the waiter and opens the terminal's cash around the charge.
    QTest::addColumn<bool>("waiter");

    // "TPV Barra" lists no printers: the default one prints without a question.
    QTest::newRow("only printer, no question") << "TPV Barra"
                                               << "1" << -1 << QStringList{} << "Barra" << false;
    // A waiter with the till reads the ticket he just charged in the open cash, to print it.
    QTest::newRow("a waiter, in the terminal's open cash") << "TPV Barra"
                                                           << "4" << -1 << QStringList{} << "Barra" << true;
    // "TPV Salón" lists both: the person chooses.
    QTest::newRow("two printers, the kitchen chosen")
        << "TPV Salón"
        << "2" << 0 << QStringList{"Cocina", "Barra"} << "Cocina" << false;
    // Answer -1 leaves the question unanswered, so the ticket is not printed even though the
    // charge stands.
    QTest::newRow("two printers, none chosen") << "TPV Salón"
                                               << "3" << -1 << QStringList{"Cocina", "Barra"} << "" << false;
}

void TestChargeFlow::partialChargePrintsTheCustomerTicket()
{
    QFETCH(QString, terminal);
    QFETCH(QString, table);
    QFETCH(int, answer);
    QFETCH(QStringList, offered);
    QFETCH(QString, printedOn);
    QFETCH(bool, waiter);
    if (waiter)
        _f.newSession(terminal, DemoUsers::waiterUser, DemoUsers::waiterPassword);
    else
        _f.newSession(terminal);
    // The current terminal's id, or 0 if there is none; it is sent as terminalId in both cash
    // requests.
    const qint64 till = TpvTerminalService::instance().currentTerminalId().value_or(0);
    const QString cash = QStringLiteral("/api/tpv/cash-sessions/");
    // The waiter's row opens a cash session with a 50 float on this terminal before the charge and
    // closes it at the end.
    if (waiter)
        _f.call("POST", cash + QStringLiteral("open"),
                QJsonDocument(
                    QJsonObject{{QStringLiteral("openingCash"), 50}, {QStringLiteral("terminalId"), till}}));
    const qint64 tableId = _f.table(table);
    const QList<qint64> lines = openOrder(tableId);
    // openOrder must have produced exactly the beers line and the bravas line.
    QCOMPARE(lines.size(), 2);

    AskRecorder asker;
    // The answer is only set for rows that choose a printer; the others keep the recorder's
    // default.
    if (answer >= 0)
        asker.answer = answer;
    // Two of the three beers.
    const PartialCharge charge =
        await(ChargeFlow().chargePart(tableId, {{lines.at(0), 2}}, QStringLiteral("Efectivo"), asker.ask()));

    QVERIFY(charge.ticketId > 0);
    // Lines remain on the table, so it is not freed.
    QVERIFY(!charge.tableFreed);
    QVERIFY(charge.ticket);
    if (offered.isEmpty()) {
        QVERIFY(asker.titles.isEmpty());
    } else {
        QCOMPARE(asker.titles, QStringList{QStringLiteral("Imprimir ticket en...")});
        QCOMPARE(asker.names.first(), offered);
    }
    // printed matches whether a printer was expected; with none chosen, reason carries the flow's
    // text.
    QCOMPARE(charge.ticket->printed, !printedOn.isEmpty());
    if (printedOn.isEmpty())
        QCOMPARE(charge.ticket->reason(), std::optional<QString>(QStringLiteral("no se eligió impresora")));
    else
        QCOMPARE(charge.ticket->reason(), std::optional<QString>());
    // Each virtual printer gets one document or none, so the ticket went only to the expected
    // printer.
    QTRY_COMPARE(_f.kitchen->documentCount(), printedOn == QStringLiteral("Cocina") ? 1 : 0);
    QTRY_COMPARE(_f.bar->documentCount(), printedOn == QStringLiteral("Barra") ? 1 : 0);

    // Charged whatever the ticket did: one beer and the bravas are left.
    const QJsonArray left = _f.order(tableId).value(QStringLiteral("lines")).toArray();
    // Both lines remain: the beers drop from 3 to 1 and the bravas are untouched.
    QCOMPARE(left.size(), 2);
    QCOMPARE(left.at(0).toObject().value(QStringLiteral("quantity")).toInt(), 1);
    // Closes the waiter's cash with 50 counted, leaving the terminal without an open session for
    // the rows after it.
    if (waiter)
        _f.call("POST", cash + QStringLiteral("close"),
                QJsonDocument(
                    QJsonObject{{QStringLiteral("countedCash"), 50}, {QStringLiteral("terminalId"), till}}));
}

void TestChargeFlow::drawerOpensOnTheTillsPrinter_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("printer");

    QTest::newRow("terminal without printers: the default one") << "TPV Barra"
                                                                << "Barra";
    // The drawer hangs from the first printer the terminal lists: no question.
    QTest::newRow("terminal with two printers: its first") << "TPV Salón"
                                                           << "Cocina";
}

// Opens the drawer on the row's terminal and checks which virtual printer got the pulse.
void TestChargeFlow::drawerOpensOnTheTillsPrinter()
{
    QFETCH(QString, terminal);
    QFETCH(QString, printer);
    _f.newSession(terminal);
    AskRecorder asker;
    // No question is asked for the drawer, even on a terminal with two printers.
    const PrintOutcome outcome = await(ChargeFlow().openCashDrawer(asker.ask()));
    QVERIFY(outcome.printed);
    QVERIFY(asker.titles.isEmpty());
    // Picks the printer that must receive the pulse and the one that must stay empty from the
    // row's printer name.
    escpos::VirtualPrinter *used = printer == QStringLiteral("Cocina") ? _f.kitchen.get() : _f.bar.get();
    escpos::VirtualPrinter *other = printer == QStringLiteral("Cocina") ? _f.bar.get() : _f.kitchen.get();
    QTRY_COMPARE(used->documentCount(), 1);
    // The document sent must contain PrinterService's cash drawer pulse.
    QVERIFY(used->documents().first().contains(PrinterService::cashDrawerPulse()));
    QCOMPARE(other->documentCount(), 0);
}

QTEST_MAIN(TestChargeFlow)
#include "test_chargeflow.moc"
