/*
 * Runs two end-to-end flows against a live back office through the client services. The first
 * follows one table from its first round through the kitchen, a line change, a move that merges
 * two orders, a charge split between card and cash, and the cash closing. It checks each step
 * against the tickets the server lists and the events a second device receives on the event
 * stream. The second flow issues eight charges at once from two devices and checks that they get
 * distinct, consecutive ticket numbers. Each test starts from init's fresh run and from openTill,
 * which picks the first terminal and makes sure its cash session is open.
 */
#include "datatest.h"

#include "services/cashsessionservice.h"
#include "services/comanderaservice.h"
#include "services/ownticketregistry.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"
#include "services/tpvterminalservice.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

qint64 cents(double amount)
{
    // Works in whole cents so that amounts passed through doubles compare exactly; for example,
    // 3.5 becomes 350.
    return qRound64(amount * 100);
}

// Builds a round line that copies the product's name, id, price and VAT rate; the note stays at
// its default.
TpvRoundLine lineOf(const Product &product, qint64 quantity)
{
    TpvRoundLine line;
    line.description = product.name;
    line.productId = product.id;
    line.quantity = quantity;
    line.unitPrice = product.price;
    line.vatRate = product.taxRate;
    return line;
}

// Returns the first line with that description. The reference points into order.lines, so it is
// only valid while that order object lives.
const TpvOpenOrderLine &lineFor(const TpvOpenOrder &order, const QString &description)
{
    for (const TpvOpenOrderLine &line : order.lines) {
        if (line.description == description)
            return line;
    }
    // qFatal ends the whole test process, so a missing line can never return control to the
    // caller.
    qFatal("no line %s", qPrintable(description));
}

// The "ticket-creado" events of an event-stream text, in order.
QList<QJsonObject> announced(const QByteArray &stream)
{
    QList<QJsonObject> tickets;
    const QList<QByteArray> lines = stream.split('\n');
    // Each event's data sits on the line after its "event:" line, so the loop stops one line
    // before the end.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // mid(6) drops the six characters of "data: " before parsing the JSON. An event whose data
        // is not on the very next line is skipped.
        if (lines.at(i) == "event: ticket-creado" && lines.at(i + 1).startsWith("data: "))
            tickets.append(QJsonDocument::fromJson(lines.at(i + 1).mid(6)).object());
    }
    return tickets;
}

} // namespace

// Whole flows through a real back office: rounds, kitchen, changes, moving, charging in
// parts, the cash closing, and concurrent charges.
class TestTpvRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void tableFromFirstRoundToCashClosing();
    void concurrentChargesNeverShareATicketNumber();

private:
    // The ticket as the back office lists it (number, total, payment method).
    QJsonObject ticket(qint64 id);
    // Returns at most count unoccupied tables, in the order the service lists them. It can return
    // fewer, which is why callers compare the size.
    QList<TpvTable> freeTables(int count);
    TpvTerminal openTill();

    DataTestSession _session;
};

void TestTpvRoundTrip::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_tpvroundtrip"), &error), qPrintable(error));
}

void TestTpvRoundTrip::init()
{
    _session.freshRun();
}

QJsonObject TestTpvRoundTrip::ticket(qint64 id)
{
    return QJsonDocument::fromJson(_session.call("GET", QStringLiteral("/api/tickets/%1").arg(id)).body)
        .object();
}

QList<TpvTable> TestTpvRoundTrip::freeTables(int count)
{
    QList<TpvTable> free;
    for (const TpvTable &table : await(TpvSpacesService().getTables())) {
        if (!table.isOccupied() && free.size() < count)
            free.append(table);
    }
    return free;
}

// The first terminal of the bar, chosen on this device, with its cash open.
TpvTerminal TestTpvRoundTrip::openTill()
{
    TpvTerminalService &terminals = TpvTerminalService::instance();
    const QList<TpvTerminal> all = await(terminals.list());
    // Chooses the first listed terminal. ensureTerminal must then keep that choice; otherwise the
    // run stops.
    await(terminals.setCurrentTerminal(all.first().id));
    const auto terminal = await(terminals.ensureTerminal());
    if (!terminal || terminal->id != all.first().id)
        qFatal("the stored terminal was not kept");
    CashSessionService cash;
    // The session is opened with 100 only when none is open. The closing test's checks on opening
    // and expected cash rely on that amount.
    if (!await(cash.getOpenSession()))
        await(cash.openSession(100.0, QStringLiteral("Fondo de la mañana")));
    return *terminal;
}

void TestTpvRoundTrip::tableFromFirstRoundToCashClosing()
{
    const TpvTerminal terminal = openTill();
    CashSessionService cash;
    const auto opened = await(cash.getOpenSession());
    QVERIFY(opened && opened->isOpen());
    QCOMPARE(opened->openingCash, 100.0);

    ComanderaService catalogue;
    const QList<Product> products = await(catalogue.getAllProducts());
    QVERIFY(products.size() >= 3);
    const Product &beer = products.at(0);
    const Product &coffee = products.at(1);
    const Product &tapa = products.at(2);
    const InvoiceSeriesLite series = await(catalogue.getTicketSeries());
    // The catalogue's ticket series must be the terminal's series. Its next number, firstNumber,
    // is the text the first charged ticket must carry.
    QCOMPARE(std::optional<qint64>(series.id), terminal.ticketSeriesId);
    const QString firstNumber = series.proximoNumero();

    // Another device listening to the business's events before anything is charged.
    QNetworkAccessManager listener;
    QNetworkRequest streamRequest(
        _session.server().baseUrl().resolved(QUrl(QStringLiteral("/api/events/stream"))));
    streamRequest.setRawHeader("Accept", "text/event-stream");
    streamRequest.setRawHeader(
        "Authorization",
        "Bearer " + _session.server().tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword));
    // The reply is owned here and read by the lambda below, which captures events and stream by
    // reference. Every arriving chunk is appended to events.
    const std::unique_ptr<QNetworkReply> stream(listener.get(streamRequest));
    QByteArray events;
    connect(stream.get(), &QNetworkReply::readyRead, this, [&] { events += stream->readAll(); });
    // Waits for the stream's opening comment, so the listener is connected before anything is
    // charged.
    QTRY_VERIFY(events.startsWith(": conectado"));

    const QList<TpvTable> tables = freeTables(2);
    QCOMPARE(tables.size(), 2);
    const qint64 first = tables.at(0).id;
    const qint64 second = tables.at(1).id;
    TpvOpenOrderService orders;
    QVERIFY(!await(orders.getOrderForTable(first)));

    // Two rounds, one of them with a product typed by hand.
    TpvRoundLine manual;
    manual.description = QStringLiteral("Tapa del día");
    manual.quantity = 1;
    manual.unitPrice = 3.5;
    manual.vatRate = 10;
    manual.note = QStringLiteral("sin picante");
    // The hand-typed line has no product. The checks below expect it to come back with an empty
    // productId and its note kept.
    const TpvOpenOrder afterFirst = await(orders.addRound(first, {lineOf(beer, 2), manual}));
    QCOMPARE(afterFirst.lines.size(), 2);
    QCOMPARE(lineFor(afterFirst, manual.description).productId, std::optional<qint64>());
    QCOMPARE(lineFor(afterFirst, manual.description).note, manual.note);
    const TpvOpenOrder afterSecond = await(orders.addRound(first, {lineOf(coffee, 3)}));
    QCOMPARE(afterSecond.lines.size(), 3);
    // Each addRound call is its own round: the beer came in round 1 and the coffee in round 2.
    QCOMPARE(lineFor(afterSecond, beer.name).roundNumber, 1);
    QCOMPARE(lineFor(afterSecond, coffee.name).roundNumber, 2);
    for (const TpvOpenOrderLine &line : afterSecond.lines)
        QVERIFY(!line.sentToKitchen);

    const TpvOpenOrder sent = await(orders.sendToKitchen(first));
    for (const TpvOpenOrderLine &line : sent.lines)
        QVERIFY(line.sentToKitchen);

    // Three coffees become two; the note is sent back unchanged.
    const TpvOpenOrderLine &coffeeLine = lineFor(sent, coffee.name);
    // updateLine takes the quantity and the note together, so the existing note is passed in to
    // keep it.
    await(orders.updateLine(first, coffeeLine.id, 2, coffeeLine.note));
    QCOMPARE(lineFor(*await(orders.getOrderForTable(first)), coffee.name).quantity, 2);

    // Moving to an occupied table merges both orders there and frees the first table.
    await(orders.addRound(second, {lineOf(tapa, 1)}));
    const TpvOpenOrder merged = await(orders.moveOrder(first, second));
    QCOMPARE(merged.tableId, second);
    QCOMPARE(merged.lines.size(), 4);
    QVERIFY(!await(orders.getOrderForTable(first)));
    for (const TpvTable &table : await(TpvSpacesService().getTables())) {
        if (table.id == first)
            QVERIFY(!table.isOccupied());
        if (table.id == second)
            QVERIFY(table.isOccupied());
    }
    QCOMPARE(await(orders.listOpenOrders()).size(), 1);

    // One beer by card: the table stays.
    const TpvPartialCloseResult part = await(orders.closePartial(second, {{lineFor(merged, beer.name).id, 1}},
                                                                 QStringLiteral("Tarjeta"), series.id));
    QVERIFY(!part.mesaLibre);
    const TpvOpenOrder left = *await(orders.getOrderForTable(second));
    QCOMPARE(lineFor(left, beer.name).quantity, 1);

    // The rest in cash: the table is free.
    TpvOpenOrderService::PartialLines rest;
    // Every remaining line, at its full quantity, goes into the second charge, which empties the
    // order and frees the table.
    for (const TpvOpenOrderLine &line : left.lines)
        rest.append({line.id, line.quantity});
    const TpvPartialCloseResult last =
        await(orders.closePartial(second, rest, QStringLiteral("Efectivo"), series.id));
    QVERIFY(last.mesaLibre);
    QVERIFY(!await(orders.getOrderForTable(second)));
    QVERIFY(OwnTicketRegistry::instance().esPropio(part.ticketId));
    QVERIFY(OwnTicketRegistry::instance().esPropio(last.ticketId));

    // Both tickets were announced to the listening device, with their number and total.
    QTRY_COMPARE(announced(events).size(), 2);
    QCOMPARE(announced(events).at(0).value("id").toInteger(), part.ticketId);
    QCOMPARE(announced(events).at(1).value("id").toInteger(), last.ticketId);
    // Aborting stops further reads. events keeps what was already received, and the checks below
    // still parse it.
    stream->abort();

    const QJsonObject card = ticket(part.ticketId);
    const QJsonObject cashTicket = ticket(last.ticketId);
    // "numero" is the ticket's number as text and "number" its integer value. The cash ticket's
    // integer must follow the card ticket's by one.
    QCOMPARE(card.value("numero").toString(), firstNumber);
    QCOMPARE(announced(events).at(0).value("numero").toString(), firstNumber);
    QCOMPARE(cents(announced(events).at(0).value("total").toDouble()),
             cents(card.value("totalAmount").toDouble()));
    QCOMPARE(card.value("terminalId").toInteger(), terminal.id);
    QCOMPARE(cashTicket.value("number").toInteger(), card.value("number").toInteger() + 1);
    const double cardTotal = card.value("totalAmount").toDouble();
    const double cashTotal = cashTicket.value("totalAmount").toDouble();
    QVERIFY(await(catalogue.getTicketPdf(last.ticketId)).startsWith("%PDF"));

    // The closing adds up the two tickets; two euros more were counted than expected.
    const CashSession closed = await(cash.closeSession(100.0 + cashTotal + 2.0, QString()));
    QVERIFY(!closed.isOpen());
    QCOMPARE(closed.id, opened->id);
    QCOMPARE(closed.ticketCount, 2);
    QCOMPARE(cents(closed.totalSales), cents(cardTotal + cashTotal));
    QCOMPARE(cents(closed.expectedCash.value_or(-1)), cents(100.0 + cashTotal));
    QCOMPARE(cents(closed.cashDifference.value_or(-1)), 200);
    QCOMPARE(cents(closed.countedCash.value_or(-1)), cents(100.0 + cashTotal + 2.0));
    // Exactly two payment methods, "Efectivo" and "Tarjeta", each with one ticket and that
    // ticket's total.
    QCOMPARE(closed.paymentMethodTotals.size(), 2);
    for (const PaymentMethodTotal &method : closed.paymentMethodTotals) {
        QCOMPARE(method.ticketCount, 1);
        QCOMPARE(cents(method.total),
                 cents(method.paymentMethod == QStringLiteral("Efectivo") ? cashTotal : cardTotal));
    }
    // The VAT breakdown must add up to the session's base and tax, and base plus tax must equal
    // total sales.
    double base = 0;
    double tax = 0;
    for (const VatBreakdown &vat : closed.vatBreakdown) {
        base += vat.taxableBase;
        tax += vat.taxAmount;
    }
    QCOMPARE(cents(base), cents(closed.totalBase));
    QCOMPARE(cents(tax), cents(closed.totalTax));
    QCOMPARE(cents(closed.totalBase + closed.totalTax), cents(closed.totalSales));
    QVERIFY(!await(cash.getOpenSession()));

    // Sessions belong to their terminal: the other till sees none of this one's.
    const QList<CashSession> history = await(cash.listSessions());
    QVERIFY(std::any_of(history.cbegin(), history.cend(),
                        [&](const CashSession &s) { return s.id == closed.id; }));
    // Switches this device to the second terminal in the held list. listSessions then returns that
    // terminal's sessions, which must not include the one just closed.
    await(TpvTerminalService::instance().setCurrentTerminal(
        TpvTerminalService::instance().terminals().at(1).id));
    const QList<CashSession> other = await(cash.listSessions());
    QVERIFY(
        std::none_of(other.cbegin(), other.cend(), [&](const CashSession &s) { return s.id == closed.id; }));
    const SuggestedOpeningCash suggestion = await(CashSessionService().getSuggestedOpeningCash());
    // The second terminal has no previous session, so the suggested opening cash cannot come from
    // one.
    QVERIFY(!suggestion.fromPreviousSession);
}

void TestTpvRoundTrip::concurrentChargesNeverShareATicketNumber()
{
    const TpvTerminal terminal = openTill();
    const InvoiceSeriesLite series = await(ComanderaService().getTicketSeries());
    const Product product = await(ComanderaService().getAllProducts()).first();
    // Eight free tables, each given a one-line round with the first product.
    const QList<TpvTable> tables = freeTables(8);
    QCOMPARE(tables.size(), 8);
    TpvOpenOrderService orders;
    for (const TpvTable &table : tables)
        await(orders.addRound(table.id, {lineOf(product, 1)}));

    // Another device, logged in as the waiter, charges four tables while this one charges
    // the other four; every request is on its way before any answer arrives.
    const QByteArray waiter = _session.server().tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QNetworkAccessManager otherDevice;
    std::vector<std::unique_ptr<QNetworkReply>> theirs;
    std::vector<QCoro::Task<qint64>> ours;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const qint64 table = tables.at(i).id;
        if (i % 2 == 0) {
            // Even positions are charged in cash through this device's service. The task is kept,
            // not awaited, so the loop goes on to issue the next request.
            ours.push_back(orders.closeOrder(table, QStringLiteral("Efectivo"), series.id));
            continue;
        }
        QNetworkRequest request(_session.server().baseUrl().resolved(
            QUrl(QStringLiteral("/api/tpv/tables/%1/order/close").arg(table))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + waiter);
        // Odd positions are posted directly with the waiter's token as card charges. They carry
        // this device's terminal id in closeBody.
        theirs.emplace_back(otherDevice.post(
            request, TpvOpenOrderService::closeBody(series.id, QStringLiteral("Tarjeta"), terminal.id)));
    }

    QList<qint64> tickets;
    // Each of this device's tasks is awaited only after every request has been sent.
    for (QCoro::Task<qint64> &task : ours)
        tickets.append(await(std::move(task)));
    for (const auto &reply : theirs) {
        // Waits up to 30 seconds for each raw reply, then requires HTTP 200 and reads the ticketId
        // from its body.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        tickets.append(QJsonDocument::fromJson(reply->readAll()).object().value("ticketId").toInteger());
    }

    QSet<qint64> numbers;
    for (const qint64 id : tickets)
        numbers.insert(ticket(id).value("number").toInteger());
    // Eight distinct numbers mean no two charges shared a ticket number.
    QCOMPARE(numbers.size(), 8);
    const qint64 lowest = *std::min_element(numbers.cbegin(), numbers.cend());
    for (qint64 n = lowest; n < lowest + 8; ++n)
        QVERIFY2(numbers.contains(n), "the numbers of the series are consecutive");
    // With numbers 5 to 12, for example, the first listed series' currentNumber must read 13, that
    // is, lowest + 8.
    QCOMPARE(await(ComanderaService().listTicketSeries()).first().currentNumber, lowest + 8);
    // Every charged table must be left without an open order.
    for (const TpvTable &table : tables)
        QVERIFY(!await(orders.getOrderForTable(table.id)));
}

QTEST_GUILESS_MAIN(TestTpvRoundTrip)
#include "test_tpvroundtrip.moc"
