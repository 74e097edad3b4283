// Sending a round through RoundFlow against the real back office and two virtual printers:
// routing by family, a printer that refuses, a round the back office refuses, the retry of
// what was left to print, and the lines an earlier failed send left unsent going out with the
// next round, each once; and changing quantities of an order, with its "MODIFICADO" tickets.

#include "flowfixture.h"

#include "flows/roundflow.h"
#include "services/tpvopenorderservice.h"

#include <QTest>

namespace {
constexpr qint64 kHielo = 68; // outside every family

// Builds a cart line from a product, a quantity and an optional kitchen note; the fourth member is
// always left empty here, so every line the tests send carries at most a note.
CarritoLinea line(const Product &product, int quantity, std::optional<QString> note = std::nullopt)
{
    return CarritoLinea{product, quantity, std::move(note), std::nullopt};
}

// How many printed lines of every document of `printer` name `text`.
int timesPrinted(const escpos::VirtualPrinter &printer, const QString &text)
{
    // Counts printed lines, not documents or occurrences: a line naming `text` twice still adds
    // one, and the match ignores case. For example, one kitchen ticket listing the bravas plus a
    // second ticket listing them again gives 2, which is how the tests catch a line printed twice.
    int times = 0;
    for (int i = 0; i < printer.documentCount(); ++i) {
        for (const QString &printed : printedLines(printer.decoded(i)))
            times += printed.contains(text, Qt::CaseInsensitive) ? 1 : 0;
    }
    return times;
}

// Whether each line of the table's order, by description, has gone to the kitchen.
QHash<QString, bool> sentByName(const QJsonObject &order)
{
    // Keyed by description, so two order lines with the same description collapse into one entry,
    // the later one winning. A line without `sentToKitchen` reads as false, and `value()` on a
    // missing name also gives false, so an absent line looks unsent.
    QHash<QString, bool> sent;
    for (const QJsonValue &value : order.value(QStringLiteral("lines")).toArray())
        sent.insert(value.toObject().value(QStringLiteral("description")).toString(),
                    value.toObject().value(QStringLiteral("sentToKitchen")).toBool());
    return sent;
}
} // namespace

// Drives RoundFlow end to end through one shared FlowFixture: the back office, its fault injection
// and request log, and the two virtual printers. Each test or data row uses a table of its own, so
// no row sees another's order lines. The assertions rely on each run starting with no documents on
// either printer.
class TestRoundFlow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test: it starts the fixture and loads the three products every round
    // is built from.
    void initTestCase();
    // Qt runs this before every test function and every data row, so a test that switches terminal
    // does not leave the next one on it.
    void init();

    void linesGoToTheirFamilysPrinter_data();
    void linesGoToTheirFamilysPrinter();
    void refusedRoundPrintsNothing();
    void roundSentAgainPrintsOnce();
    void retryDoesOnlyWhatIsMissing_data();
    void retryDoesOnlyWhatIsMissing();
    void lineWithoutPrinterIsNamed();
    void earlierUnsentLinesGoWithTheNextRound_data();
    void earlierUnsentLinesGoWithTheNextRound();
    void changedLinesPrintModified_data();
    void changedLinesPrintModified();

private:
    // Holds the running back office, the kitchen and bar virtual printers and the session the
    // flows send under.
    FlowFixture _f;
    Product _cana;
    Product _bravas;
    Product _cocaCola;
};

void TestRoundFlow::initTestCase()
{
    QString error;
    // Without a started fixture no test can run, so a failure here stops the whole case and shows
    // the fixture's own error text.
    QVERIFY2(_f.start(QStringLiteral("test_roundflow"), &error), qPrintable(error));
    _f.newSession(QStringLiteral("TPV Barra"));
    _cana = _f.product(DemoBar::cana);
    _bravas = _f.product(DemoBar::bravas);
    // Coca-Cola has no DemoBar constant, so it is found by name among every product the back
    // office lists; if none matches, `_cocaCola` stays default and the check below fails.
    for (const Product &product : await(ComanderaService().getAllProducts())) {
        if (product.name == QStringLiteral("Coca-Cola"))
            _cocaCola = product;
    }
    // Routing to a printer goes by family, so every product a test expects on a printer must have
    // a category; a missing one would make the routing assertions fail for the wrong reason.
    QVERIFY(_cana.category && _bravas.category && _cocaCola.category);
}

void TestRoundFlow::init()
{
    _f.newSession(QStringLiteral("TPV Barra"));
}

void TestRoundFlow::linesGoToTheirFamilysPrinter_data()
{
    // `refusing` names the printer put in refuse mode, empty for none; `printed` lists the
    // printers expected to print, in the order RoundFlow reports them.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("refusing");
    QTest::addColumn<QStringList>("printed");

    // The expected list compares in order, so "Barra" must come before "Cocina" when both print.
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
    // The fault is set on the virtual printer itself, so the back office still saves the round and
    // only printing fails.
    if (refusing == QStringLiteral("Cocina"))
        QVERIFY(kitchen->setFault(escpos::FaultMode::refuse()));
    if (refusing == QStringLiteral("Barra"))
        QVERIFY(bar->setFault(escpos::FaultMode::refuse()));

    const auto flow = std::make_shared<RoundFlow>();
    int savedCalls = 0;
    const qint64 tableId = _f.table(table);
    // The callback counts how often RoundFlow reports the round as held by the back office; the
    // caves on this count are checked right below.
    const RoundResult result =
        await(flow->send(tableId, table, {line(_cana, 2), line(_bravas, 1, QStringLiteral("sin picante"))},
                         [&savedCalls] { ++savedCalls; }));

    QVERIFY(result.saved);
    // The save callback fires exactly once even when a printer then refuses, since saving and
    // printing are separate outcomes.
    QCOMPARE(savedCalls, 1);
    QVERIFY(!result.saveError);
    QVERIFY(!result.kitchenError);
    QCOMPARE(result.print.printed, printed);
    // A refused printer is not a print error: it appears in `failed` and `problem` instead.
    QVERIFY(!result.print.error);
    // A round with no refusal leaves nothing to retry; a refused printer leaves its part pending
    // for `retryPending`.
    if (refusing.isEmpty()) {
        QVERIFY(result.print.failed.isEmpty());
        QVERIFY(!result.print.problem);
        QVERIFY(!flow->hasPending());
    } else {
        QCOMPARE(result.print.failed.size(), 1);
        QCOMPARE(result.print.failed.first().printer, refusing);
        QVERIFY(!result.print.failed.first().reason.isEmpty());
        // The problem text names the refusing printer first, followed by ": " and the reason, so a
        // waiter can tell which printer failed.
        QVERIFY2(result.print.problem && result.print.problem->startsWith(refusing + QStringLiteral(": ")),
                 qPrintable(result.print.problem.value_or(QString())));
        QVERIFY(flow->hasPending());
    }

    // Each printer got only its family's lines, under the table's name.
    QTRY_COMPARE(kitchen->documentCount(), printed.contains(QStringLiteral("Cocina")) ? 1 : 0);
    // QTRY_COMPARE polls, as a ticket may reach a virtual printer after `send` has resolved; a
    // refused printer is expected to hold no document at all.
    QTRY_COMPARE(bar->documentCount(), printed.contains(QStringLiteral("Barra")) ? 1 : 0);
    // The kitchen ticket must carry the bravas and their note but not the beer, and must name the
    // table as "Mesa " followed by its name.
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

    // Saved once; only the lines that printed count as sent to the kitchen.
    const QJsonObject order = _f.order(tableId);
    // The order keeps the cart's order, so the first line is the beer with the quantity of 2 it
    // was sent with.
    const QJsonArray lines = order.value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).toObject().value(QStringLiteral("quantity")).toInt(), 2);
    const QHash<QString, bool> sent = sentByName(order);
    // Only the printer that printed marks its lines: with the kitchen refusing, the beer is sent
    // and the bravas are not.
    QCOMPARE(sent.value(_cana.name), printed.contains(QStringLiteral("Barra")));
    QCOMPARE(sent.value(_bravas.name), printed.contains(QStringLiteral("Cocina")));
}

void TestRoundFlow::refusedRoundPrintsNothing()
{
    const qint64 tableId = _f.table(QStringLiteral("4"));
    // The fault makes the back office answer 409 to the round's POST, with a JSON message that
    // RoundFlow is expected to surface as-is.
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
    // The save error is the `message` field of the refusal's body, not a generic text.
    QCOMPARE(result.saveError, std::optional<QString>(QStringLiteral("La mesa está bloqueada")));
    QVERIFY(result.print.printed.isEmpty());
    // A round that never saved leaves nothing pending, so a retry could not print lines the back
    // office does not hold.
    QVERIFY(!flow->hasPending());
    QCOMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 0);
    // No send-to-kitchen call follows a refused save, so nothing is marked and no ticket is
    // printed.
    QCOMPARE(
        _f.server->countRequests(QStringLiteral("POST"),
                                 QStringLiteral("/api/tpv/tables/%1/order/send-to-kitchen").arg(tableId)),
        0);
    QVERIFY(_f.order(tableId).value(QStringLiteral("lines")).toArray().isEmpty());
}

void TestRoundFlow::roundSentAgainPrintsOnce()
{
    // The first save fails; the waiter sends the same cart again, which goes with the same key.
    const qint64 tableId = _f.table(QStringLiteral("8"));
    const QString orderPath = QStringLiteral("/api/tpv/tables/%1/order").arg(tableId);
    // The 503 is not cleared before the second send, so the test relies on this fault answering
    // only the first POST of the lines.
    _f.server->addFault({{QStringLiteral("path"), orderPath + QStringLiteral("/lines")},
                         {QStringLiteral("method"), QStringLiteral("POST")},
                         {QStringLiteral("status"), 503},
                         {QStringLiteral("body"), QStringLiteral("{\"message\":\"Sin servicio\"}")}});
    const auto flow = std::make_shared<RoundFlow>();
    const QList<CarritoLinea> cart{line(_cana, 1), line(_bravas, 1)};
    // Only the save error of the first attempt is checked; its outcome is otherwise discarded.
    QVERIFY(await(flow->send(tableId, QStringLiteral("8"), cart)).saveError);
    // Clearing the log makes the counts below cover the second send alone.
    _f.server->clearRequestLog();
    const RoundResult again = await(flow->send(tableId, QStringLiteral("8"), cart));
    QVERIFY(again.saved);
    QVERIFY(!again.kitchenError && !again.print.problem);
    // An answer to a repeated key may be an earlier one: the order is read afresh.
    QCOMPARE(_f.server->countRequests(QStringLiteral("GET"), orderPath), 1);
    // Once per printer, although the cart went to the back office twice.
    QTRY_COMPARE(timesPrinted(*_f.kitchen, _bravas.name), 1);
    QTRY_COMPARE(timesPrinted(*_f.bar, _cana.name), 1);
    const QHash<QString, bool> sent = sentByName(_f.order(tableId));
    // Two lines, not four: the repeated send did not add the round a second time.
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.value(_cana.name) && sent.value(_bravas.name));
}

void TestRoundFlow::retryDoesOnlyWhatIsMissing_data()
{
    // The two ticket counts are what each printer holds after the first send, before the retry.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("kitchenTicketsBefore");
    QTest::addColumn<int>("barTicketsBefore");

    // The printers could not be read after the save: nothing printed; the retry prints both.
    QTest::newRow("printers not read") << "T5"
                                       << "printers" << 0 << 0;
    // The kitchen printer refused: the bar printed; the retry prints on the kitchen alone.
    QTest::newRow("kitchen printer refused") << "T6"
                                             << "printer" << 0 << 1;
    // Both printed but the back office never heard: the retry marks them and prints nothing.
    QTest::newRow("mark not confirmed") << "7"
                                        << "mark" << 1 << 1;
}

void TestRoundFlow::retryDoesOnlyWhatIsMissing()
{
    QFETCH(QString, table);
    QFETCH(QString, failing);
    QFETCH(int, kitchenTicketsBefore);
    QFETCH(int, barTicketsBefore);
    const qint64 tableId = _f.table(table);
    QVERIFY(tableId > 0);
    const QString orderPath = QStringLiteral("/api/tpv/tables/%1/order").arg(tableId);
    const QString kitchenCall = orderPath + QStringLiteral("/send-to-kitchen");
    // "printer" faults the kitchen printer itself; the other two rows make the back office answer
    // 500 to either the printer list (GET) or the kitchen mark (POST).
    if (failing == QStringLiteral("printer")) {
        QVERIFY(_f.kitchen->setFault(escpos::FaultMode::refuse()));
    } else {
        const bool printers = failing == QStringLiteral("printers");
        _f.server->addFault(
            {{QStringLiteral("path"), printers ? QStringLiteral("/api/thermal-printers") : kitchenCall},
             {QStringLiteral("method"), printers ? QStringLiteral("GET") : QStringLiteral("POST")},
             {QStringLiteral("status"), 500},
             {QStringLiteral("body"), QStringLiteral("{\"message\":\"Cocina no disponible\"}")}});
    }

    const auto flow = std::make_shared<RoundFlow>();
    const RoundResult sent = await(flow->send(tableId, table, {line(_cana, 1), line(_bravas, 2)}));
    QVERIFY(sent.saved);
    // Only a mark the back office did not confirm is a kitchen error; the rest are print problems.
    QCOMPARE(sent.kitchenError.has_value(), failing == QStringLiteral("mark"));
    QVERIFY(sent.kitchenError || sent.print.problem);
    // Every row leaves something to retry, whether printing, marking or both.
    QVERIFY(flow->hasPending());
    QTRY_COMPARE(_f.kitchen->documentCount(), kitchenTicketsBefore);
    QTRY_COMPARE(_f.bar->documentCount(), barTicketsBefore);

    // The faults are lifted before the retry so it can complete, and the log is cleared so the
    // counts below cover the retry only.
    _f.server->clearFaults();
    QVERIFY(_f.kitchen->setFault(escpos::FaultMode::normal()));
    _f.server->clearRequestLog();
    const KitchenRetryResult retry = await(flow->retryPending());
    // One pending round, so one attempt, labelled with the table's reference.
    QCOMPARE(retry.attempted, 1);
    QCOMPARE(retry.reference, QStringLiteral("Mesa ") + table);
    QVERIFY2(retry.reasons.isEmpty(), qPrintable(retry.reasons.join('\n')));
    QVERIFY(!flow->hasPending());
    // Every printer has its one ticket now, the round was not saved again, and every line is sent.
    QTRY_COMPARE(_f.kitchen->documentCount(), 1);
    QTRY_COMPARE(_f.bar->documentCount(), 1);
    QCOMPARE(timesPrinted(*_f.kitchen, _bravas.name), 1);
    QCOMPARE(timesPrinted(*_f.bar, _cana.name), 1);
    // The retry never posts the lines again: the round was already saved by the first send.
    QCOMPARE(_f.server->countRequests(QStringLiteral("POST"), orderPath + QStringLiteral("/lines")), 0);
    // Exactly one kitchen mark during the retry in every row, including the one whose first mark
    // failed.
    QCOMPARE(_f.server->countRequests(QStringLiteral("POST"), kitchenCall), 1);
    const QHash<QString, bool> lines = sentByName(_f.order(tableId));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.value(_cana.name) && lines.value(_bravas.name));

    // Nothing is left: a second retry does nothing.
    QCOMPARE(await(flow->retryPending()).attempted, 0);
    // Still two tickets in total: the second retry printed nothing.
    QTRY_COMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 2);
}

void TestRoundFlow::lineWithoutPrinterIsNamed()
{
    // "TPV Salón" lists both printers: a product outside every family has no printer there.
    _f.newSession(QStringLiteral("TPV Salón"));
    // The product is loaded by its id, `kHielo`; the check right after confirms it has no family.
    const Product hielo = _f.product(kHielo);
    QVERIFY(!hielo.category);
    const auto flow = std::make_shared<RoundFlow>();
    const RoundResult result = await(
        flow->send(_f.table(QStringLiteral("T1")), QStringLiteral("T1"), {line(_cana, 1), line(hielo, 1)}));
    QVERIFY(result.saved);
    QCOMPARE(result.print.printed, QStringList{QStringLiteral("Barra")});
    // The unrouted line is reported by its product name, apart from the printers that did print.
    QCOMPARE(result.print.unrouted, QStringList{hielo.name});
    // With some lines printed, the problem lists the unrouted names after a fixed prefix.
    QCOMPARE(result.print.problem,
             std::optional<QString>(QStringLiteral("Sin impresora en este TPV: ") + hielo.name));
    // Nothing a retry could print: the line has no printer here.
    QVERIFY(!flow->hasPending());

    // Only unrouted lines: one message, nothing printed.
    const RoundResult none =
        await(flow->send(_f.table(QStringLiteral("T2")), QStringLiteral("T2"), {line(hielo, 2)}));
    QVERIFY(none.saved);
    QVERIFY(none.print.printed.isEmpty());
    // When every line is unrouted the problem is RoundFlow's fixed message instead of the prefixed
    // list of names.
    QCOMPARE(none.print.problem, std::optional<QString>(RoundFlow::kNoPrinterOnTerminal));
    // One document in total, the bar ticket of the first round; the unrouted-only round printed
    // nothing.
    QTRY_COMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 1);
}

void TestRoundFlow::earlierUnsentLinesGoWithTheNextRound_data()
{
    QTest::addColumn<QString>("table");
    // `firstSend` picks how the first round was left unsent; "saved only" saves through the
    // fixture without any RoundFlow.
    QTest::addColumn<QString>("firstSend");

    // The first round's kitchen printer was down: the bar printed its part, the bravas waited.
    QTest::newRow("kitchen printer down") << "B1"
                                          << "printer down";
    // The first round printed but the back office never heard it went: the next send marks it
    // without printing it again.
    QTest::newRow("kitchen call failed") << "B2"
                                         << "mark failed";
    // The printers could not be read: nothing printed at all.
    QTest::newRow("printers not read") << "B4"
                                       << "printers not read";
    // Lines another till saved and never sent (it stopped after saving the round).
    QTest::newRow("left by another till") << "B3"
                                          << "saved only";
}

void TestRoundFlow::earlierUnsentLinesGoWithTheNextRound()
{
    QFETCH(QString, table);
    QFETCH(QString, firstSend);
    const qint64 tableId = _f.table(table);
    QVERIFY(tableId > 0);
    const QString orderPath = QStringLiteral("/api/tpv/tables/%1/order").arg(tableId);

    // Posts the round straight to the back office and never calls send-to-kitchen, leaving both
    // lines saved but unsent.
    if (firstSend == QStringLiteral("saved only")) {
        const QJsonArray round{QJsonObject{{QStringLiteral("productId"), _cana.id},
                                           {QStringLiteral("quantity"), 1},
                                           {QStringLiteral("unitPrice"), _cana.price},
                                           {QStringLiteral("vatRate"), 10}},
                               QJsonObject{{QStringLiteral("productId"), _bravas.id},
                                           {QStringLiteral("quantity"), 1},
                                           {QStringLiteral("unitPrice"), _bravas.price},
                                           {QStringLiteral("vatRate"), 10}}};
        _f.call("POST", orderPath + QStringLiteral("/lines"),
                QJsonDocument(QJsonObject{{QStringLiteral("lines"), round}}));
    } else {
        // "printer down" faults the kitchen printer; the other rows answer 503 to either the
        // table's kitchen mark or the printer list.
        if (firstSend == QStringLiteral("printer down"))
            QVERIFY(_f.kitchen->setFault(escpos::FaultMode::refuse()));
        else
            _f.server->addFault({{QStringLiteral("path"), firstSend == QStringLiteral("mark failed")
                                                              ? orderPath + QStringLiteral("/send-to-kitchen")
                                                              : QStringLiteral("/api/thermal-printers")},
                                 {QStringLiteral("status"), 503},
                                 {QStringLiteral("body"), QStringLiteral("{\"message\":\"Sin servicio\"}")}});
        // The first flow is dropped at the end of this block, so its pending retry can never run;
        // only the next round can catch up.
        const auto first = std::make_shared<RoundFlow>();
        const RoundResult sent = await(first->send(tableId, table, {line(_cana, 1), line(_bravas, 1)}));
        QVERIFY(sent.saved);
        QVERIFY(sent.kitchenError || sent.print.problem);
        _f.server->clearFaults();
        // Faults are lifted so the next round can print and mark everything.
        QVERIFY(_f.kitchen->setFault(escpos::FaultMode::normal()));
    }
    // What the home counts as not sent: the bravas at least.
    QVERIFY(!sentByName(_f.order(tableId)).value(_bravas.name));

    // The next round comes from another screen (the first one's retry is gone with it).
    const auto next = std::make_shared<RoundFlow>();
    // The cart holds only the Coca-Cola, yet the flow is expected to send the earlier unsent lines
    // as well.
    const RoundResult round = await(next->send(tableId, table, {line(_cocaCola, 1)}));
    QVERIFY(round.saved);
    QVERIFY2(!round.kitchenError && !round.print.problem,
             qPrintable(round.kitchenError.value_or(round.print.problem.value_or(QString()))));
    QVERIFY(!next->hasPending());

    // Every line printed once, on its family's printer, and all of them now count as sent.
    QTRY_COMPARE(timesPrinted(*_f.bar, _cocaCola.name), 1);
    QTRY_COMPARE(timesPrinted(*_f.kitchen, _bravas.name), 1);
    // The beer prints once in every row: in "printer down" and "mark failed" it printed in the
    // first round, so the next round must not print it again; in the other two rows it had not
    // printed and prints now.
    QCOMPARE(timesPrinted(*_f.bar, _cana.name), 1);
    // Nothing lands on the wrong family's printer: no beer or Coca-Cola in the kitchen, no bravas
    // at the bar.
    QCOMPARE(timesPrinted(*_f.kitchen, _cana.name) + timesPrinted(*_f.kitchen, _cocaCola.name) +
                 timesPrinted(*_f.bar, _bravas.name),
             0);
    const QHash<QString, bool> sent = sentByName(_f.order(tableId));
    // Three lines, the two from the first round plus the Coca-Cola, all marked sent.
    QCOMPARE(sent.size(), 3);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        QVERIFY2(it.value(), qPrintable(it.key()));
}

void TestRoundFlow::changedLinesPrintModified_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fault");

    // An empty fault changes both lines normally.
    QTest::newRow("both families changed") << "5"
                                           << "";
    // Quantities are absolute: what was saved stands and pressing again sets it again.
    QTest::newRow("the second change refused") << "6"
                                               << "second refused";
    // The printer list answers 200 with an empty array, so the back office reports no printers at
    // all rather than failing.
    QTest::newRow("no printers at all") << "T3"
                                        << "no printers";
}

void TestRoundFlow::changedLinesPrintModified()
{
    QFETCH(QString, table);
    QFETCH(QString, fault);
    const qint64 tableId = _f.table(table);
    // Builds an order line for the direct POST, with a fixed unit price and VAT and the given
    // note.
    const auto lineJson = [](const Product &product, int quantity, const QString &note) {
        return QJsonObject{{QStringLiteral("description"), product.name},
                           {QStringLiteral("productId"), product.id},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("unitPrice"), 2.0},
                           {QStringLiteral("vatRate"), 10},
                           {QStringLiteral("note"), note}};
    };
    // The order is set up through the fixture, not through RoundFlow, so the starting quantities
    // are both 2 with nothing printed yet.
    _f.call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId),
            QJsonDocument(QJsonObject{
                {QStringLiteral("lines"), QJsonArray{lineJson(_cana, 2, QStringLiteral("con limón")),
                                                     lineJson(_bravas, 2, QStringLiteral("sin picante"))}}}));
    // `value()` assumes the order loads; the line ids are taken by position, as saved.
    const TpvOpenOrder order = await(TpvOpenOrderService().getOrderForTable(tableId)).value();
    QCOMPARE(order.lines.size(), 2);
    const qint64 canaLine = order.lines.at(0).id;
    const qint64 bravasLine = order.lines.at(1).id;
    // The fault hits only the PUT of the bravas line, so the beer's change, made first, still goes
    // through.
    if (fault == QStringLiteral("second refused"))
        _f.server->addFault(
            {{QStringLiteral("path"),
              QStringLiteral("/api/tpv/tables/%1/order/lines/%2").arg(tableId).arg(bravasLine)},
             {QStringLiteral("method"), QStringLiteral("PUT")},
             {QStringLiteral("status"), 409},
             {QStringLiteral("body"), QStringLiteral("{\"message\":\"La línea ya está cobrada\"}")}});
    if (fault == QStringLiteral("no printers"))
        _f.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/thermal-printers")},
                             {QStringLiteral("method"), QStringLiteral("GET")},
                             {QStringLiteral("status"), 200},
                             {QStringLiteral("body"), QStringLiteral("[]")}});

    // The quantities are absolute: the beer goes from 2 to 3, and 0 for the bravas cancels them.
    const LineChange change =
        await(RoundFlow::changeLines(tableId, table, order.lines, {{canaLine, 3}, {bravasLine, 0}}));

    const QJsonArray left = _f.order(tableId).value(QStringLiteral("lines")).toArray();
    // The beer's change is saved whatever followed, its note kept.
    QCOMPARE(left.first().toObject().value(QStringLiteral("quantity")).toInt(), 3);
    QCOMPARE(left.first().toObject().value(QStringLiteral("note")).toString(), QStringLiteral("con limón"));
    if (fault == QStringLiteral("second refused")) {
        // The refusal's message comes back as the save error, and nothing prints, not even the
        // beer's change that did save.
        QCOMPARE(change.saveError, std::optional<QString>(QStringLiteral("La línea ya está cobrada")));
        QCOMPARE(left.size(), 2);
        QVERIFY(change.print.printed.isEmpty());
        QCOMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 0);
        return;
    }
    QVERIFY(!change.saveError);
    // The bravas line set to 0 is gone from the order, leaving only the beer.
    QCOMPARE(left.size(), 1);
    if (fault == QStringLiteral("no printers")) {
        // With no printers the changes still stand; only printing fails, with this message.
        QCOMPARE(change.print.problem,
                 std::optional<QString>(QStringLiteral("no tienes impresoras guardadas")));
        QCOMPARE(_f.kitchen->documentCount() + _f.bar->documentCount(), 0);
        return;
    }
    QVERIFY2(!change.print.problem, qPrintable(change.print.problem.value_or(QString())));
    QTRY_COMPARE(_f.bar->documentCount(), 1);
    QTRY_COMPARE(_f.kitchen->documentCount(), 1);
    const QStringList bar = printedLines(_f.bar->decoded(0));
    QVERIFY2(printedLine(bar, {QStringLiteral("MODIFICADO")}), qPrintable(bar.join('\n')));
    // The bar's ticket shows the new quantity and the old one: "3x" with "(antes 2)" after the
    // name.
    QVERIFY(printedLine(bar, {QStringLiteral("3x"), _cana.name + QStringLiteral(" (antes 2)")}));
    QVERIFY(printedLine(bar, {QStringLiteral("Mesa ") + table}));
    QVERIFY(!printedLine(bar, {_bravas.name}));
    const QStringList kitchen = printedLines(_f.kitchen->decoded(0));
    // A line set to 0 prints as "0x" with "- ANULADO", and still carries its note.
    QVERIFY2(printedLine(kitchen, {QStringLiteral("0x"), _bravas.name + QStringLiteral(" - ANULADO")}),
             qPrintable(kitchen.join('\n')));
    QVERIFY(printedLine(kitchen, {QStringLiteral("sin picante")}));
}

// Provides the test binary's main, which runs every private slot of TestRoundFlow in order.
QTEST_MAIN(TestRoundFlow)
#include "test_roundflow.moc"
