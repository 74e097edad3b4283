/*
 * Drives the backoffice server's till API end to end: orders taken on tables, moved and charged
 * into tickets, cash sessions, the ticket PDF, the event stream, numbering under concurrent
 * charges, catalogue pricing, table status rules and kitchen marking. initTestCase starts one
 * shared server and records the owner's token, the bar terminal, the single ticket series and the
 * first page of products. The helpers use these to find tables and build round lines. Slots run in
 * declaration order on that server, each mostly on its own tables, and two slots start servers of
 * their own on a fresh demo database or a shared database file.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QBuffer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

// Open orders from the first round to the closed cash session, the tickets they issue,
// their numbering under concurrent charges, the event stream and the PDF receipt.
class TestBackofficeOrders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripToClosedCash();
    void fixedTicketVat();
    void ticketPdfIsOnePageReceipt();
    void concurrentClosesNeverShareANumber_data();
    void concurrentClosesNeverShareANumber();
    void catalogueLinesArePricedByTheServer_data();
    void catalogueLinesArePricedByTheServer();
    void aTableWithAnOpenOrderStaysOccupied();
    void deactivatedTerminalSellsNoMore();
    void demoTablesWithOrdersAreOccupied();
    void kitchenMarksTheLinesNamed_data();
    void kitchenMarksTheLinesNamed();

private:
    // Every request goes to the shared server with the owner's token; slots acting as a waiter
    // call callApi with the waiter's token instead.
    JsonReply api(const QByteArray &method, const QString &path,
                  const QJsonValue &body = QJsonValue::Undefined);
    qint64 tableId(const QString &space, const QString &name);
    QJsonObject product(const QString &name);
    QJsonObject roundLine(const QString &productName, int quantity, const QString &note = {});
    qint64 lineId(const QJsonObject &order, const QString &description);

    std::unique_ptr<ServerFixture> _server;
    QByteArray _token;
    // Id of the terminal named "TPV Barra"; initTestCase fails if none is found.
    qint64 _terminalId = 0;
    // Id of the only TICKET series, passed as seriesId on every charge.
    qint64 _seriesId = 0;
    // First page of up to 100 products, looked up by name through product().
    QJsonArray _products;
};

namespace {

// Rounds net price × quantity × (1 + rate/100) to whole cents. For example, lineAmount(3.0, 2, 10)
// computes 6.6000000000000005, which becomes 660.0000000000001 cents, is rounded to 660 and
// returned as 6.6.
double lineAmount(double unitPrice, qint64 quantity, double rate)
{
    return std::round(unitPrice * static_cast<double>(quantity) * (1 + rate / 100) * 100) / 100;
}

// Parses a JSON object; an invalid body or a non-object gives an empty object, whose lookups read
// as undefined.
QJsonObject bodyOf(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Reads an event stream and keeps every "ticket-creado" data object.
class StreamClient
{
public:
    // Subscribes at construction. Each readyRead appends to a buffer and cuts out every complete
    // frame ending in a blank line, keeping a partial frame for the next read.
    StreamClient(const QUrl &base, const QByteArray &token)
    {
        // The stream path is resolved against the server's base URL, and the token is sent as a
        // bearer header.
        QNetworkRequest request(base.resolved(QUrl(QStringLiteral("/api/events/stream"))));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("Accept", "text/event-stream");
        _reply.reset(_manager.get(request));
        QObject::connect(_reply.get(), &QNetworkReply::readyRead, [this] {
            _buffer += _reply->readAll();
            qsizetype end = 0;
            while ((end = _buffer.indexOf("\n\n")) >= 0) {
                const QByteArray frame = _buffer.left(end);
                _buffer.remove(0, end + 2);
                // Every frame counts, whatever its event type, so frames > 0 shows the
                // subscription is live.
                ++frames;
                // Only a frame whose first line is exactly the ticket-creado event is kept.
                if (!frame.startsWith("event: ticket-creado\n"))
                    continue;
                // The data is the rest of the frame after "data: ", parsed as one JSON object.
                tickets.append(bodyOf(frame.mid(frame.indexOf("data: ") + 6)));
            }
        });
    }

    // Read by the slots inside QTRY macros, which spin the event loop that delivers readyRead.
    int frames = 0;
    QList<QJsonObject> tickets;

private:
    // Declared before _reply, so the reply and its readyRead connection are destroyed before the
    // manager that created it.
    QNetworkAccessManager _manager;
    std::unique_ptr<QNetworkReply> _reply;
    QByteArray _buffer;
};

} // namespace

// Must run first: it sets every member the other slots read.
void TestBackofficeOrders::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
    // If several terminals share that name, the last one listed wins.
    for (const QJsonValue &terminal : api("GET", QStringLiteral("/api/tpv/terminals")).array()) {
        if (terminal[QStringLiteral("name")] == QStringLiteral("TPV Barra"))
            _terminalId = terminal[QStringLiteral("id")].toInteger();
    }
    QVERIFY(_terminalId > 0);
    const QJsonArray series = api("GET", QStringLiteral("/api/invoice-series?type=TICKET")).array();
    // Exactly one TICKET series is expected, so charges never need to choose one.
    QCOMPARE(series.size(), 1);
    _seriesId = series.first()[QStringLiteral("id")].toInteger();
    // Only the first 100 products are fetched, so a product beyond that page is not found by
    // product().
    _products = api("GET", QStringLiteral("/api/products?page=0&size=100"))
                    .object()[QStringLiteral("content")]
                    .toArray();
    QVERIFY(_products.size() > 50);
}

JsonReply TestBackofficeOrders::api(const QByteArray &method, const QString &path, const QJsonValue &body)
{
    return callApi(*_server, method, path, _token, body);
}

// Scans the table list on each call and returns the id of the table with that space and name, or 0
// if none matches; a caller that may need to create the table checks for 0.
qint64 TestBackofficeOrders::tableId(const QString &space, const QString &name)
{
    for (const QJsonValue &table : api("GET", QStringLiteral("/api/tpv/tables")).array()) {
        if (table[QStringLiteral("spaceName")] == space && table[QStringLiteral("name")] == name)
            return table[QStringLiteral("id")].toInteger();
    }
    return 0;
}

// Searches the cached products by exact name; an unknown name gives an empty object, whose id and
// price read as undefined.
QJsonObject TestBackofficeOrders::product(const QString &name)
{
    for (const QJsonValue &product : std::as_const(_products)) {
        if (product[QStringLiteral("name")] == name)
            return product.toObject();
    }
    return {};
}

// What the till sends for a catalogue product: net price and the product's VAT rate.
QJsonObject TestBackofficeOrders::roundLine(const QString &productName, int quantity, const QString &note)
{
    const QJsonObject item = product(productName);
    QJsonObject line{{QStringLiteral("description"), productName},
                     {QStringLiteral("productId"), item[QStringLiteral("id")]},
                     {QStringLiteral("quantity"), quantity},
                     {QStringLiteral("unitPrice"), item[QStringLiteral("price")]},
                     {QStringLiteral("vatRate"), item[QStringLiteral("taxType")][QStringLiteral("rate")]}};
    // The note key is left out when empty, rather than sent as an empty string.
    if (!note.isEmpty())
        line.insert(QStringLiteral("note"), note);
    return line;
}

// Id of the first line with that description, or 0 when none matches.
qint64 TestBackofficeOrders::lineId(const QJsonObject &order, const QString &description)
{
    for (const QJsonValue &line : order[QStringLiteral("lines")].toArray()) {
        if (line[QStringLiteral("description")] == description)
            return line[QStringLiteral("id")].toInteger();
    }
    return 0;
}

void TestBackofficeOrders::roundTripToClosedCash()
{
    // Token of a second business, whose stream must receive none of this business's tickets.
    const QByteArray otherToken =
        _server->tokenFor(QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"));
    StreamClient stream(_server->baseUrl(), _token);
    StreamClient otherBusiness(_server->baseUrl(), otherToken);
    // Waits for a first frame on both streams, so both subscriptions are live before any ticket is
    // created and none is missed.
    QTRY_VERIFY(stream.frames > 0 && otherBusiness.frames > 0);

    // Opens a drawer with a 50 € float on the bar terminal; the cash figures at the end build on
    // it.
    const JsonReply opened = api("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                                 QJsonObject{{QStringLiteral("openingCash"), 50},
                                             {QStringLiteral("openingNotes"), QString()},
                                             {QStringLiteral("terminalId"), _terminalId}});
    QCOMPARE(opened.status, 201);
    QCOMPARE(opened.object()[QStringLiteral("status")], QStringLiteral("OPEN"));

    const qint64 first = tableId(QStringLiteral("Salón"), QStringLiteral("1"));
    const qint64 second = tableId(QStringLiteral("Salón"), QStringLiteral("2"));
    const QString orderOf = QStringLiteral("/api/tpv/tables/%1/order");
    const QString firstOrder = orderOf.arg(first);
    const QString secondOrder = orderOf.arg(second);

    // Two rounds on the first table: numbered, not yet sent, the table occupied.
    JsonReply reply =
        api("POST", firstOrder + QStringLiteral("/lines"),
            QJsonObject{{QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Caña"), 2),
                                                             roundLine(QStringLiteral("Patatas bravas"), 1,
                                                                       QStringLiteral("poco picantes"))}}});
    QCOMPARE(reply.status, 200);
    reply = api("POST", firstOrder + QStringLiteral("/lines"),
                QJsonObject{{QStringLiteral("lines"),
                             QJsonArray{roundLine(QStringLiteral("Copa de Rioja crianza"), 1)}}});
    QCOMPARE(reply.status, 200);
    QJsonObject order = reply.object();
    QCOMPARE(order[QStringLiteral("tableId")].toInteger(), first);
    QCOMPARE(order[QStringLiteral("tableName")], QStringLiteral("1"));
    const QJsonArray lines = order[QStringLiteral("lines")].toArray();
    QCOMPARE(lines.size(), 3);
    // Rounds count the POSTs: the first call's lines are round 1, the second's round 2.
    QCOMPARE(lines[0][QStringLiteral("roundNumber")].toInteger(), 1);
    QCOMPARE(lines[1][QStringLiteral("note")], QStringLiteral("poco picantes"));
    QCOMPARE(lines[2][QStringLiteral("roundNumber")].toInteger(), 2);
    QCOMPARE(lines[2][QStringLiteral("sentToKitchen")], false);
    // Totals with VAT: two cañas at 2.20, bravas at 5.50 and the wine at 3.50, 12.40 in all.
    QCOMPARE(order[QStringLiteral("totalAmount")].toDouble(), 2 * 2.20 + 5.50 + 3.50);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/tables/%1").arg(first)).object()[QStringLiteral("status")],
             QStringLiteral("OCCUPIED"));

    // Marks every line of the order as sent, whichever round it came in.
    reply = api("POST", firstOrder + QStringLiteral("/send-to-kitchen"));
    QCOMPARE(reply.status, 200);
    for (const QJsonValue &line : reply.object()[QStringLiteral("lines")].toArray())
        QCOMPARE(line[QStringLiteral("sentToKitchen")], true);

    // A third caña, and the wine taken off: quantity 0 removes the line.
    const qint64 beer = lineId(reply.object(), QStringLiteral("Caña"));
    const qint64 wine = lineId(reply.object(), QStringLiteral("Copa de Rioja crianza"));
    const QString lineOf = firstOrder + QStringLiteral("/lines/%1");
    QCOMPARE(api("PUT", lineOf.arg(beer),
                 QJsonObject{{QStringLiteral("quantity"), 3}, {QStringLiteral("note"), QJsonValue::Null}})
                 .status,
             200);
    QCOMPARE(api("PUT", lineOf.arg(wine),
                 QJsonObject{{QStringLiteral("quantity"), 0}, {QStringLiteral("note"), QJsonValue::Null}})
                 .status,
             200);
    // What remains is the caña line, now 3, and the bravas, in that order.
    order = api("GET", firstOrder).object();
    QCOMPARE(order[QStringLiteral("lines")].toArray().size(), 2);
    QCOMPARE(order[QStringLiteral("lines")][0][QStringLiteral("quantity")].toInteger(), 3);

    // Moving onto an occupied table merges both orders there and frees the first table.
    QCOMPARE(api("POST", secondOrder + QStringLiteral("/lines"),
                 QJsonObject{
                     {QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Patatas bravas"), 1)}}})
                 .status,
             200);
    reply = api("POST", firstOrder + QStringLiteral("/move/%1").arg(second));
    QCOMPARE(reply.status, 200);
    order = reply.object();
    QCOMPARE(order[QStringLiteral("tableId")].toInteger(), second);
    // Three lines, because the two bravas stay separate lines: 3 × 2.20 + 2 × 5.50 = 17.60.
    QCOMPARE(order[QStringLiteral("lines")].toArray().size(), 3);
    QCOMPARE(order[QStringLiteral("totalAmount")].toDouble(), 3 * 2.20 + 2 * 5.50);
    QCOMPARE(api("GET", firstOrder).status, 204);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/tables/%1").arg(first)).object()[QStringLiteral("status")],
             QStringLiteral("FREE"));

    // Two cañas in cash: a ticket, and the table keeps the rest.
    const QJsonObject charge{{QStringLiteral("seriesId"), _seriesId},
                             {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")},
                             {QStringLiteral("terminalId"), _terminalId}};
    QJsonObject partial = charge;
    // Two of the three cañas, charged by the caña line id from before the move, which the merged
    // order still uses.
    partial.insert(QStringLiteral("lines"), QJsonArray{QJsonObject{{QStringLiteral("lineId"), beer},
                                                                   {QStringLiteral("quantity"), 2}}});
    reply = api("POST", secondOrder + QStringLiteral("/close-partial"), partial);
    QCOMPARE(reply.status, 200);
    const qint64 cashTicket = reply.object()[QStringLiteral("ticketId")].toInteger();
    QVERIFY(cashTicket > 0);
    QCOMPARE(reply.object()[QStringLiteral("tableFreed")], false);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/tables/%1").arg(second)).object()[QStringLiteral("status")],
             QStringLiteral("OCCUPIED"));

    // The rest by card frees the table.
    order = api("GET", secondOrder).object();
    // Charges each remaining line in full, at the quantity the order now shows: one caña and two
    // bravas.
    QJsonArray rest;
    for (const QJsonValue &line : order[QStringLiteral("lines")].toArray())
        rest.append(QJsonObject{{QStringLiteral("lineId"), line[QStringLiteral("id")]},
                                {QStringLiteral("quantity"), line[QStringLiteral("quantity")]}});
    partial.insert(QStringLiteral("paymentMethod"), QStringLiteral("Tarjeta"));
    partial.insert(QStringLiteral("lines"), rest);
    reply = api("POST", secondOrder + QStringLiteral("/close-partial"), partial);
    QCOMPARE(reply.status, 200);
    const qint64 cardTicket = reply.object()[QStringLiteral("ticketId")].toInteger();
    QCOMPARE(reply.object()[QStringLiteral("tableFreed")], true);
    QCOMPARE(api("GET", secondOrder).status, 204);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/tables/%1").arg(second)).object()[QStringLiteral("status")],
             QStringLiteral("FREE"));

    // Each ticket holds exactly what was charged.
    const QJsonObject cash = api("GET", QStringLiteral("/api/tickets/%1").arg(cashTicket)).object();
    const QJsonObject card = api("GET", QStringLiteral("/api/tickets/%1").arg(cardTicket)).object();
    // 2 × 2.20 = 4.40, in a single ticket line.
    QCOMPARE(cash[QStringLiteral("totalAmount")].toDouble(), 4.40);
    QCOMPARE(cash[QStringLiteral("paymentMethod")], QStringLiteral("Efectivo"));
    QCOMPARE(cash[QStringLiteral("ticketDetails")].toArray().size(), 1);
    // One caña and two bravas: 2.20 + 11.00 = 13.20.
    QCOMPARE(card[QStringLiteral("totalAmount")].toDouble(), 2.20 + 2 * 5.50);
    double cardLines = 0;
    // Recomputed line by line with per-line rounding; their sum must equal the stored total.
    for (const QJsonValue &line : card[QStringLiteral("ticketDetails")].toArray())
        cardLines += lineAmount(line[QStringLiteral("unitPrice")].toDouble(),
                                line[QStringLiteral("quantity")].toInteger(),
                                line[QStringLiteral("vatRate")].toDouble());
    QCOMPARE(cardLines, card[QStringLiteral("totalAmount")].toDouble());
    const QString cashNumber = cash[QStringLiteral("numero")].toString();
    const QString cardNumber = card[QStringLiteral("numero")].toString();
    // Numbers are eight characters starting with T. The last five digits are the sequence, and the
    // card ticket directly follows the cash ticket.
    QCOMPARE(cashNumber.size(), 8);
    QVERIFY(cashNumber.startsWith(QLatin1Char('T')));
    QCOMPARE(cardNumber.right(5).toInt(), cashNumber.right(5).toInt() + 1);

    // Both were announced to the business's streams only.
    QTRY_COMPARE(stream.tickets.size(), 2);
    QCOMPARE(stream.tickets[0][QStringLiteral("id")].toInteger(), cashTicket);
    QCOMPARE(stream.tickets[0][QStringLiteral("numero")], cashNumber);
    QCOMPARE(stream.tickets[0][QStringLiteral("total")].toDouble(), 4.40);
    QCOMPARE(stream.tickets[1][QStringLiteral("id")].toInteger(), cardTicket);
    QCOMPARE(stream.tickets[1][QStringLiteral("total")].toDouble(), 13.20);
    QVERIFY(otherBusiness.tickets.isEmpty());

    // The session adds up its tickets; the float plus cash payments is what the drawer should hold.
    const QString terminalQuery = QStringLiteral("?terminalId=%1").arg(_terminalId);
    // Expected cash is the 50 € float plus the 4.40 paid in cash; the card ticket does not count.
    QJsonObject session = api("GET", QStringLiteral("/api/tpv/cash-sessions/open") + terminalQuery).object();
    QCOMPARE(session[QStringLiteral("ticketCount")].toInteger(), 2);
    QCOMPARE(session[QStringLiteral("expectedCash")].toDouble(), 54.40);
    // Counting 54.00 leaves a difference of 54.00 − 54.40 = −0.40.
    reply = api("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
                QJsonObject{{QStringLiteral("countedCash"), 54.00},
                            {QStringLiteral("closingNotes"), QStringLiteral("Faltan 40 céntimos")},
                            {QStringLiteral("terminalId"), _terminalId}});
    QCOMPARE(reply.status, 200);
    session = reply.object();
    QCOMPARE(session[QStringLiteral("status")], QStringLiteral("CLOSED"));
    QVERIFY(!session[QStringLiteral("closedAt")].toString().isEmpty());
    QCOMPARE(session[QStringLiteral("ticketCount")].toInteger(), 2);
    // Sales include both methods: 4.40 + 13.20 = 17.60.
    QCOMPARE(session[QStringLiteral("totalSales")].toDouble(), 17.60);
    QCOMPARE(session[QStringLiteral("expectedCash")].toDouble(), 54.40);
    QCOMPARE(session[QStringLiteral("countedCash")].toDouble(), 54.00);
    QCOMPARE(session[QStringLiteral("cashDifference")].toDouble(), -0.40);
    QCOMPARE(session[QStringLiteral("firstTicketNumber")], cashNumber);
    QCOMPARE(session[QStringLiteral("lastTicketNumber")], cardNumber);
    // Two payment methods, card listed first, each with its own total and ticket count.
    const QJsonArray methods = session[QStringLiteral("paymentMethodTotals")].toArray();
    QCOMPARE(methods.size(), 2);
    QCOMPARE(methods[0][QStringLiteral("paymentMethod")], QStringLiteral("Tarjeta"));
    QCOMPARE(methods[0][QStringLiteral("total")].toDouble(), 13.20);
    QCOMPARE(methods[1][QStringLiteral("paymentMethod")], QStringLiteral("Efectivo"));
    QCOMPARE(methods[1][QStringLiteral("ticketCount")].toInteger(), 1);
    QCOMPARE(methods[1][QStringLiteral("total")].toDouble(), 4.40);
    // Every line was at 10 %, so there is one rate, whose base plus tax is the whole 17.60.
    const QJsonArray rates = session[QStringLiteral("vatBreakdown")].toArray();
    QCOMPARE(rates.size(), 1);
    QCOMPARE(rates[0][QStringLiteral("rate")].toDouble(), 10.0);
    QCOMPARE(rates[0][QStringLiteral("taxableBase")].toDouble() +
                 rates[0][QStringLiteral("taxAmount")].toDouble(),
             17.60);
    QCOMPARE(session[QStringLiteral("totalBase")].toDouble() + session[QStringLiteral("totalTax")].toDouble(),
             17.60);

    // With the session closed, none is open. The next opening is suggested from the cash counted
    // at the last closing, not the cash expected.
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/cash-sessions/open") + terminalQuery).status, 204);
    const QJsonObject suggestion =
        api("GET", QStringLiteral("/api/tpv/cash-sessions/suggested-opening-cash") + terminalQuery).object();
    QCOMPARE(suggestion[QStringLiteral("suggestedAmount")].toDouble(), 54.00);
    QCOMPARE(suggestion[QStringLiteral("fromPreviousSession")], true);
}

void TestBackofficeOrders::fixedTicketVat()
{
    // Id of the 21 % tax type, the last one if several match, 0 if none does.
    qint64 general = 0;
    for (const QJsonValue &type : api("GET", QStringLiteral("/api/tax-types")).array()) {
        if (type[QStringLiteral("rate")].toDouble() == 21)
            general = type[QStringLiteral("id")].toInteger();
    }
    const QString preferences = QStringLiteral("/api/settings/document-tax-preferences");
    const QJsonObject fixGeneral{{QStringLiteral("documentType"), QStringLiteral("TICKET")},
                                 {QStringLiteral("taxTypeId"), general}};
    // A waiter may not set the preference (403); the owner may.
    const QByteArray waiter = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QCOMPARE(callApi(*_server, "PUT", preferences, waiter, fixGeneral).status, 403);
    QCOMPARE(api("PUT", preferences, fixGeneral).status, 200);
    // The first preference listed must be the TICKET one, now carrying the 21 % type.
    QJsonObject ticketPreference = api("GET", preferences).array().first().toObject();
    QCOMPARE(ticketPreference[QStringLiteral("documentType")], QStringLiteral("TICKET"));
    QCOMPARE(ticketPreference[QStringLiteral("selectedTaxType")][QStringLiteral("rate")].toDouble(), 21.0);

    // Cañas at 10 % are charged at the fixed 21 %, as the till shows them.
    const QString order =
        QStringLiteral("/api/tpv/tables/%1/order").arg(tableId(QStringLiteral("Salón"), QStringLiteral("4")));
    const JsonReply round =
        api("POST", order + QStringLiteral("/lines"),
            QJsonObject{{QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Caña"), 2)}}});
    // Two cañas at a net 2.00 each, taxed at 21 % instead of 10 %: 4.00 × 1.21 = 4.84.
    QCOMPARE(round.object()[QStringLiteral("totalAmount")].toDouble(), 4.84);
    // Charged without a terminalId, so the stored ticket has a null terminal.
    const JsonReply closed = api("POST", order + QStringLiteral("/close"),
                                 QJsonObject{{QStringLiteral("seriesId"), _seriesId},
                                             {QStringLiteral("paymentMethod"), QStringLiteral("Bizum")}});
    QCOMPARE(closed.status, 200);
    QCOMPARE(closed.object()[QStringLiteral("tableFreed")], true);
    const QJsonObject ticket =
        api("GET",
            QStringLiteral("/api/tickets/%1").arg(closed.object()[QStringLiteral("ticketId")].toInteger()))
            .object();
    QCOMPARE(ticket[QStringLiteral("totalAmount")].toDouble(), 4.84);
    QCOMPARE(ticket[QStringLiteral("taxes")][0][QStringLiteral("rate")].toDouble(), 21.0);
    QCOMPARE(ticket[QStringLiteral("terminalId")], QJsonValue(QJsonValue::Null));

    // Cleared again, because the preference stays on the shared server and would otherwise tax the
    // later slots' orders at 21 %. The GET confirms no type is selected.
    QCOMPARE(api("PUT", preferences,
                 QJsonObject{{QStringLiteral("documentType"), QStringLiteral("TICKET")},
                             {QStringLiteral("taxTypeId"), QJsonValue::Null}})
                 .status,
             200);
    ticketPreference = api("GET", preferences).array().first().toObject();
    QCOMPARE(ticketPreference[QStringLiteral("selectedTaxType")], QJsonValue(QJsonValue::Null));
}

void TestBackofficeOrders::ticketPdfIsOnePageReceipt()
{
    // Salón 3 gets one round of three products and is then charged whole by card on the bar
    // terminal.
    const QString order =
        QStringLiteral("/api/tpv/tables/%1/order").arg(tableId(QStringLiteral("Salón"), QStringLiteral("3")));
    QCOMPARE(
        api("POST", order + QStringLiteral("/lines"),
            QJsonObject{{QStringLiteral("lines"),
                         QJsonArray{roundLine(QStringLiteral("Pulpo a la gallega"), 1),
                                    roundLine(QStringLiteral("Botella de Rioja crianza (para llevar)"), 1),
                                    roundLine(QStringLiteral("Barra de pan (para llevar)"), 2)}}})
            .status,
        200);
    const JsonReply closed = api("POST", order + QStringLiteral("/close"),
                                 QJsonObject{{QStringLiteral("seriesId"), _seriesId},
                                             {QStringLiteral("paymentMethod"), QStringLiteral("Tarjeta")},
                                             {QStringLiteral("terminalId"), _terminalId}});
    QCOMPARE(closed.status, 200);
    const qint64 ticket = closed.object()[QStringLiteral("ticketId")].toInteger();

    // Uses a plain HttpCall instead of api() to get the raw bytes and the Content-Type header.
    HttpCall call("GET", QStringLiteral("/api/tickets/%1/pdf").arg(ticket));
    call.headers = {{"Authorization", "Bearer " + _token}};
    const HttpResult pdf = send(_server->baseUrl(), call);
    QCOMPARE(pdf.status, 200);
    QCOMPARE(pdf.contentType, QByteArray("application/pdf"));

    // The PDF is loaded from memory; a Ready status means it parsed.
    QBuffer buffer;
    buffer.setData(pdf.body);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    QCOMPARE(document.pageCount(), 1);
    // 80 mm wide paper.
    QVERIFY2(std::abs(document.pagePointSize(0).width() - 80 / 25.4 * 72) < 1,
             qPrintable(QString::number(document.pagePointSize(0).width())));
    // The single page's text must hold the business's name and tax id, the ticket number, a
    // product, the total written with a decimal comma, the payment method and both VAT rates.
    const QString text = document.getAllText(0).text();
    for (const QString &expected :
         {QStringLiteral("Taberna La Esquina"), QStringLiteral("B12345678"),
          closed.object()[QStringLiteral("numero")].toString(), QStringLiteral("Pulpo a la gallega"),
          QStringLiteral("TOTAL"), QStringLiteral("34,90"), QStringLiteral("Tarjeta"), QStringLiteral("21 %"),
          QStringLiteral("4 %")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + text));

    // The same call, still carrying the token, for a ticket id that does not exist must give 404.
    call.path = QStringLiteral("/api/tickets/999999/pdf");
    QCOMPARE(send(_server->baseUrl(), call).status, 404);
}

void TestBackofficeOrders::catalogueLinesArePricedByTheServer_data()
{
    // Columns are the catalogue product (empty for a hand-typed line), an optional mix product,
    // the net price and rate the waiter sends, the expected status, and for a 200 the stored unit
    // price with VAT and its rate.
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("mixName");
    QTest::addColumn<double>("sentPrice");
    QTest::addColumn<double>("sentRate");
    QTest::addColumn<int>("status");
    // What one unit costs with VAT once stored, and at which rate.
    QTest::addColumn<double>("storedPvp");
    QTest::addColumn<double>("storedRate");

    // Sending 0 at 0 % still stores the catalogue's 22 € with VAT, at the product's 10 %.
    QTest::newRow("0 € at 0 % for a 22 € product: its price and rate")
        << QStringLiteral("Jamón ibérico de bellota") << QString() << 0.0 << 0.0 << 200 << 22.0 << 10.0;
    // A net 3.00 sent for the caña is above its catalogue price, so it is kept: 3.00 × 1.10 =
    // 3.30, at the product's 10 % and not the 21 % sent.
    QTest::newRow("above its price: a surcharge, kept")
        << QStringLiteral("Caña") << QString() << 3.0 << 21.0 << 200 << 3.3 << 10.0;
    // With a mix named, the sent 50 is ignored and one unit costs 10.50 with VAT; the next row
    // sends nothing and gets the same.
    QTest::newRow("a mix named: exactly both prices, whatever was sent")
        << QStringLiteral("Ginebra Tanqueray") << QStringLiteral("Coca-Cola") << 50.0 << 10.0 << 200 << 10.5
        << 10.0;
    QTest::newRow("a mix sent at nothing")
        << QStringLiteral("Ginebra Tanqueray") << QStringLiteral("Coca-Cola") << 0.0 << 10.0 << 200 << 10.5
        << 10.0;
    // 10.5 / 1.1 is the net of 10.50 at 10 %. Sent without a mix id, it is kept because it is not
    // below the product's own price.
    QTest::newRow("a mix sent the old way, without naming it: kept, not below the product")
        << QStringLiteral("Ginebra Tanqueray") << QString() << 10.5 / 1.1 << 10.0 << 200 << 10.5 << 10.0;
    // No product: 1.00 at 21 % is stored as typed, 1.21 with VAT.
    QTest::newRow("typed by hand: price and rate as typed")
        << QString() << QString() << 1.0 << 21.0 << 200 << 1.21 << 21.0;
    // A caña cannot take that mix, so the line is refused with 400 and nothing is stored.
    QTest::newRow("a mix its family does not serve")
        << QStringLiteral("Caña") << QStringLiteral("Coca-Cola") << 4.7 << 10.0 << 400 << 0.0 << 0.0;
}

// What a waiter sends does not set the price of a catalogue line: the line is stored and
// charged at its catalogue price and VAT rate, and a line typed by hand is charged as typed
// and reaches the ticket without a product, as the reports' manual row counts it.
void TestBackofficeOrders::catalogueLinesArePricedByTheServer()
{
    QFETCH(QString, productName);
    QFETCH(QString, mixName);
    QFETCH(double, sentPrice);
    QFETCH(double, sentRate);
    QFETCH(int, status);
    QFETCH(double, storedPvp);
    QFETCH(double, storedRate);

    // Lines are added and charged as a waiter; only the ticket is read back as the owner.
    const QByteArray waiter = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    // A table of its own, which no other case leaves an order on.
    qint64 table = tableId(QStringLiteral("Barra"), QStringLiteral("Precios"));
    // The first row creates the table in the space of Barra's table B6, and later rows find it by
    // name. Each row leaves it without an order: charged on a 200, nothing stored on a 400.
    if (table == 0) {
        const qint64 bar = api("GET", QStringLiteral("/api/tpv/tables/%1")
                                          .arg(tableId(QStringLiteral("Barra"), QStringLiteral("B6"))))
                               .object()[QStringLiteral("spaceId")]
                               .toInteger();
        table = api("POST", QStringLiteral("/api/tpv/tables"),
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Precios")},
                                {QStringLiteral("spaceId"), bar}})
                    .object()[QStringLiteral("id")]
                    .toInteger();
    }
    QVERIFY(table > 0);
    const QString order = QStringLiteral("/api/tpv/tables/%1/order").arg(table);
    // Every line asks for 2 units; a hand-typed line uses a fixed description.
    QJsonObject line{
        {QStringLiteral("description"), productName.isEmpty() ? QStringLiteral("Menú del día") : productName},
        {QStringLiteral("quantity"), 2},
        {QStringLiteral("unitPrice"), sentPrice},
        {QStringLiteral("vatRate"), sentRate}};
    // productId and mixProductId are sent only when the row names them.
    if (!productName.isEmpty())
        line.insert(QStringLiteral("productId"), product(productName)[QStringLiteral("id")]);
    if (!mixName.isEmpty())
        line.insert(QStringLiteral("mixProductId"), product(mixName)[QStringLiteral("id")]);
    const JsonReply added = callApi(*_server, "POST", order + QStringLiteral("/lines"), waiter,
                                    QJsonObject{{QStringLiteral("lines"), QJsonArray{line}}});
    QCOMPARE(added.status, status);
    // A refusal names the product in its message and leaves the table without an order, so the row
    // ends here.
    if (status != 200) {
        QVERIFY(added.message().contains(productName));
        QCOMPARE(callApi(*_server, "GET", order, waiter).status, 204);
        return;
    }
    const QJsonArray lines = added.object()[QStringLiteral("lines")].toArray();
    QCOMPARE(lines.size(), 1);
    // The stored unit price is net. One unit at the stored rate must give the row's price with
    // VAT, e.g. 3.0 at 10 % gives 3.30.
    const double storedPrice = lines.first()[QStringLiteral("unitPrice")].toDouble();
    QCOMPARE(lines.first()[QStringLiteral("vatRate")].toDouble(), storedRate);
    QCOMPARE(lineAmount(storedPrice, 1, storedRate), storedPvp);

    const JsonReply closed =
        callApi(*_server, "POST", order + QStringLiteral("/close"), waiter,
                QJsonObject{{QStringLiteral("seriesId"), _seriesId},
                            {QStringLiteral("paymentMethod"), QStringLiteral("Tarjeta")}});
    QCOMPARE(closed.status, 200);
    // The charge's total is two units at the stored price and rate, rounded once, e.g. 3.0 × 2 ×
    // 1.10 = 6.60 for the surcharge row.
    QCOMPARE(closed.object()[QStringLiteral("total")].toDouble(), lineAmount(storedPrice, 2, storedRate));
    const QJsonObject ticket =
        api("GET",
            QStringLiteral("/api/tickets/%1").arg(closed.object()[QStringLiteral("ticketId")].toInteger()))
            .object();
    const QJsonObject detail = ticket[QStringLiteral("ticketDetails")].toArray().first().toObject();
    QCOMPARE(detail[QStringLiteral("unitPrice")].toDouble(), storedPrice);
    // A hand-typed line reaches the ticket with a null productId; a catalogue line keeps its
    // product.
    QCOMPARE(detail[QStringLiteral("productId")].isNull(), productName.isEmpty());
}

// Occupied means an open order: nobody frees a table that holds one, and a waiter sets no
// status by hand at all.
void TestBackofficeOrders::aTableWithAnOpenOrderStaysOccupied()
{
    // Terraza T6 gets an order, which must block freeing it by hand (409, with the table's name in
    // the message) and keep it occupied with its order.
    const qint64 table = tableId(QStringLiteral("Terraza"), QStringLiteral("T6"));
    const QString path = QStringLiteral("/api/tpv/tables/%1").arg(table);
    QCOMPARE(api("POST", path + QStringLiteral("/order/lines"),
                 QJsonObject{{QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Caña"), 1)}}})
                 .status,
             200);
    const JsonReply refused = api("PATCH", path + QStringLiteral("/status"),
                                  QJsonObject{{QStringLiteral("status"), QStringLiteral("FREE")}});
    QCOMPARE(refused.status, 409);
    QVERIFY2(refused.message().contains(QStringLiteral("T6")), qPrintable(refused.message()));
    QCOMPARE(api("GET", path).object()[QStringLiteral("status")].toString(), QStringLiteral("OCCUPIED"));
    QCOMPARE(api("GET", path + QStringLiteral("/order")).status, 200);

    // A waiter is refused any manual status, even one that matches the table's state.
    const QByteArray waiter = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QCOMPARE(callApi(*_server, "PATCH", path + QStringLiteral("/status"), waiter,
                     QJsonObject{{QStringLiteral("status"), QStringLiteral("OCCUPIED")}})
                 .status,
             403);

    // Charged, the table is free, and the premises' manager may mark it by hand again.
    QCOMPARE(api("POST", path + QStringLiteral("/order/close"),
                 QJsonObject{{QStringLiteral("seriesId"), _seriesId},
                             {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}})
                 .status,
             200);
    QCOMPARE(api("PATCH", path + QStringLiteral("/status"),
                 QJsonObject{{QStringLiteral("status"), QStringLiteral("OCCUPIED")}})
                 .status,
             200);
    QCOMPARE(api("PATCH", path + QStringLiteral("/status"),
                 QJsonObject{{QStringLiteral("status"), QStringLiteral("FREE")}})
                 .status,
             200);
}

// A terminal whose cash is open cannot be deactivated (its cash could never be counted and
// closed from the till again); once deactivated it charges and opens no cash, and its name
// stays its own.
void TestBackofficeOrders::deactivatedTerminalSellsNoMore()
{
    // A new terminal with its own open drawer. The open session is snapshotted to show that the
    // refused deactivation changes nothing.
    const JsonReply created = api("POST", QStringLiteral("/api/tpv/terminals"),
                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("TPV Terraza")}});
    QCOMPARE(created.status, 201);
    const qint64 terminal = created.object()[QStringLiteral("id")].toInteger();
    const QString cash = QStringLiteral("/api/tpv/cash-sessions");
    const QJsonObject till{{QStringLiteral("terminalId"), terminal}};
    QCOMPARE(api("POST", cash + QStringLiteral("/open"), till).status, 201);
    const QString open = cash + QStringLiteral("/open?terminalId=%1").arg(terminal);
    const QJsonObject before = api("GET", open).object();

    const QString deactivate = QStringLiteral("/api/tpv/terminals/%1/deactivate").arg(terminal);
    const JsonReply refused = api("POST", deactivate);
    QCOMPARE(refused.status, 409);
    QVERIFY2(refused.message().contains(QStringLiteral("ciérrala")), qPrintable(refused.message()));
    QCOMPARE(api("GET", open).object(), before);
    QVERIFY(api("GET", QStringLiteral("/api/tpv/terminals/%1").arg(terminal))
                .object()[QStringLiteral("active")]
                .toBool());

    // Closing the drawer, counted at 0, is what allows the deactivation.
    QJsonObject count = till;
    count.insert(QStringLiteral("countedCash"), 0);
    QCOMPARE(api("POST", cash + QStringLiteral("/close"), count).status, 200);
    QCOMPARE(api("POST", deactivate).status, 200);

    // Terraza T5 gets a caña to charge on the deactivated terminal.
    const QString order = QStringLiteral("/api/tpv/tables/%1/order")
                              .arg(tableId(QStringLiteral("Terraza"), QStringLiteral("T5")));
    QCOMPARE(api("POST", order + QStringLiteral("/lines"),
                 QJsonObject{{QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Caña"), 1)}}})
                 .status,
             200);
    QJsonObject charge{{QStringLiteral("seriesId"), _seriesId},
                       {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")},
                       {QStringLiteral("terminalId"), terminal}};
    // Refused with 409 and a message, and the order stays on the table.
    const JsonReply charged = api("POST", order + QStringLiteral("/close"), charge);
    QCOMPARE(charged.status, 409);
    QVERIFY(!charged.message().isEmpty());
    QCOMPARE(api("GET", order).status, 200);
    // No drawer can open on the deactivated terminal either.
    QCOMPARE(api("POST", cash + QStringLiteral("/open"), till).status, 409);
    // A new terminal whose name differs only in case is refused, even though the old one is
    // inactive.
    QCOMPARE(api("POST", QStringLiteral("/api/tpv/terminals"),
                 QJsonObject{{QStringLiteral("name"), QStringLiteral("tpv terraza")}})
                 .status,
             409);
    // The same charge on the bar terminal goes through and frees T5.
    charge.insert(QStringLiteral("terminalId"), _terminalId);
    QCOMPARE(api("POST", order + QStringLiteral("/close"), charge).status, 200);
}

// The demo outside test mode starts with three tables in service: each reads occupied, as
// the home's hanging tables and every order-taking screen show them.
void TestBackofficeOrders::demoTablesWithOrdersAreOccupied()
{
    // A server of its own, on an ephemeral loopback port with an in-memory database seeded with
    // the demo and no other flag.
    ServerProcess server({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                          QStringLiteral(":memory:"), QStringLiteral("--seed"), QStringLiteral("demo")});
    QVERIFY2(server.isRunning(), qPrintable(server.output()));
    // Logs in as the demo owner and keeps the token for the list calls.
    HttpCall login("POST", QStringLiteral("/api/auth"),
                   jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                             {QStringLiteral("password"), DemoUsers::ownerPassword}}));
    login.headers = {{"Content-Type", "application/json"}};
    const QByteArray token =
        send(server.baseUrl(), login).json()[QStringLiteral("token")].toString().toUtf8();
    // GETs a path as that owner and parses the reply as an array.
    const auto list = [&](const QString &path) {
        HttpCall call("GET", path);
        call.headers = {{"Authorization", "Bearer " + token}};
        return QJsonDocument::fromJson(send(server.baseUrl(), call).body).array();
    };
    // Ids of the tables that hold an open order.
    QSet<qint64> withOrder;
    for (const QJsonValue &order : list(QStringLiteral("/api/tpv/open-orders")))
        withOrder.insert(order[QStringLiteral("tableId")].toInteger());
    QStringList occupied;
    // Each table must read OCCUPIED exactly when it holds an open order.
    for (const QJsonValue &table : list(QStringLiteral("/api/tpv/tables"))) {
        const bool isOccupied = table[QStringLiteral("status")] == QStringLiteral("OCCUPIED");
        QCOMPARE(isOccupied, withOrder.contains(table[QStringLiteral("id")].toInteger()));
        if (isOccupied)
            occupied.append(table[QStringLiteral("name")].toString());
    }
    // The occupied tables are exactly 3, T2 and B1, in the order the table list gives them.
    QCOMPARE(occupied, (QStringList{QStringLiteral("3"), QStringLiteral("T2"), QStringLiteral("B1")}));
}

void TestBackofficeOrders::concurrentClosesNeverShareANumber_data()
{
    // false charges through two connections to the shared server; true charges through two servers
    // on one database file.
    QTest::addColumn<bool>("twoServers");
    QTest::newRow("one server, two connections") << false;
    QTest::newRow("two servers on one database file") << true;
}

void TestBackofficeOrders::concurrentClosesNeverShareANumber()
{
    QFETCH(bool, twoServers);

    // Declared before the servers, so they stop before the directory and its database file are
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<ServerProcess> first;
    std::unique_ptr<ServerProcess> second;
    QList<QUrl> bases{_server->baseUrl(), _server->baseUrl()};
    QByteArray token = _token;
    if (twoServers) {
        const QString file = dir.filePath(QStringLiteral("duzorodo.db"));
        const QStringList common{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                 QStringLiteral("--db"), file};
        // The first server seeds the demo into the file and must be running before the second
        // opens it without a seed.
        first = std::make_unique<ServerProcess>(
            common + QStringList{QStringLiteral("--seed"), QStringLiteral("demo")});
        QVERIFY2(first->isRunning(), qPrintable(first->output()));
        second = std::make_unique<ServerProcess>(common);
        QVERIFY2(second->isRunning(), qPrintable(second->output()));
        bases = {first->baseUrl(), second->baseUrl()};
        HttpCall login("POST", QStringLiteral("/api/auth"),
                       jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                                 {QStringLiteral("password"), DemoUsers::ownerPassword}}));
        login.headers = {{"Content-Type", "application/json"}};
        // One token from the first server is used on both.
        token = send(bases[0], login).json()[QStringLiteral("token")].toString().toUtf8();
    }
    // Sends a JSON request with the current token to either base.
    const auto call = [&](const QUrl &base, const QByteArray &method, const QString &path,
                          const QJsonValue &body) {
        HttpCall request(method, path, toJson(body));
        request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
        return send(base, request);
    };
    // Reads currentNumber of the first TICKET series through the first base.
    const auto seriesNumber = [&] {
        const HttpResult series =
            call(bases[0], "GET", QStringLiteral("/api/invoice-series?type=TICKET"), {});
        return QJsonDocument::fromJson(series.body)
            .array()
            .first()[QStringLiteral("currentNumber")]
            .toInteger();
    };

    // One order on every table of the terrace and the bar.
    QList<qint64> tables;
    // Every table outside the Salón. On the shared server this count of 12 holds only until
    // catalogueLinesArePricedByTheServer adds its table to the bar; declaration order runs this
    // slot first.
    for (const QJsonValue &table :
         QJsonDocument::fromJson(call(bases[0], "GET", QStringLiteral("/api/tpv/tables"), {}).body).array()) {
        if (table[QStringLiteral("spaceName")] != QStringLiteral("Salón"))
            tables.append(table[QStringLiteral("id")].toInteger());
    }
    QCOMPARE(tables.size(), 12);
    // A hand-typed coffee at a net 1.30 / 1.1, which is 1.30 with VAT at 10 %.
    const QJsonObject line{{QStringLiteral("description"), QStringLiteral("Café solo")},
                           {QStringLiteral("quantity"), 1},
                           {QStringLiteral("unitPrice"), 1.3 / 1.1},
                           {QStringLiteral("vatRate"), 10}};
    for (const qint64 table : std::as_const(tables))
        QCOMPARE(call(bases[0], "POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(table),
                      QJsonObject{{QStringLiteral("lines"), QJsonArray{line}}})
                     .status,
                 200);
    // Taken after every order exists, so only the charges below move the counter.
    const qint64 before = seriesNumber();

    // Every charge at once, half through each connection (or server).
    QNetworkAccessManager managers[2];
    QList<QNetworkReply *> replies;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const int side = static_cast<int>(i % 2);
        QNetworkRequest request(
            bases[side].resolved(QUrl(QStringLiteral("/api/tpv/tables/%1/order/close").arg(tables[i]))));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        replies.append(managers[side].post(
            request, toJson(QJsonObject{{QStringLiteral("seriesId"), _seriesId},
                                        {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}})));
    }
    // Waits up to 60 s for all twelve replies.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.cbegin(), replies.cend(),
                                         [](QNetworkReply *reply) { return reply->isFinished(); }),
                             60000);

    QSet<QString> numbers;
    QList<int> sequence;
    for (QNetworkReply *reply : std::as_const(replies)) {
        const QByteArray body = reply->readAll();
        // Every charge must succeed, each with a number no other reply got.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QString number = bodyOf(body)[QStringLiteral("numero")].toString();
        QVERIFY2(!numbers.contains(number), qPrintable(number));
        numbers.insert(number);
        sequence.append(number.right(5).toInt());
        reply->deleteLater();
    }
    // Sorted, the numbers must run consecutively from before, e.g. before = 37 gives 37 to 48. The
    // series counter must then read 49, with no gap and no repeat.
    std::sort(sequence.begin(), sequence.end());
    for (qsizetype i = 0; i < sequence.size(); ++i)
        QCOMPARE(sequence[i], static_cast<int>(before + i));
    QCOMPARE(seriesNumber(), before + tables.size());
    // Every charged table is free (the demo's own open tables of the Salón stay occupied).
    for (const QJsonValue &table :
         QJsonDocument::fromJson(call(bases[1], "GET", QStringLiteral("/api/tpv/tables"), {}).body).array()) {
        if (tables.contains(table[QStringLiteral("id")].toInteger()))
            QCOMPARE(table[QStringLiteral("status")], QStringLiteral("FREE"));
    }
}

void TestBackofficeOrders::kitchenMarksTheLinesNamed_data()
{
    // Table name: names starting with T are on the terrace, the others on the bar.
    QTest::addColumn<QString>("table");
    // %1: the caña's line id; %2: a line of another table's order.
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    // Descriptions of the lines expected to be marked after the call, in the order's own order.
    QTest::addColumn<QStringList>("sent");

    const QStringList both{QStringLiteral("Caña"), QStringLiteral("Patatas bravas")};
    // Each row uses a different table, so each starts with a fresh order.
    QTest::newRow("no body: every line") << "B1" << QString() << 200 << both;
    QTest::newRow("lineIds null: every line") << "B2"
                                              << R"({"lineIds":null})" << 200 << both;
    QTest::newRow("the caña alone") << "B3"
                                    << R"({"lineIds":[%1]})" << 200 << QStringList{"Caña"};
    QTest::newRow("an empty list: none") << "B4"
                                         << R"({"lineIds":[]})" << 200 << QStringList{};
    QTest::newRow("another table's line: none") << "B5"
                                                << R"({"lineIds":[%2]})" << 200 << QStringList{};
    QTest::newRow("not a list") << "B6"
                                << R"({"lineIds":"%1"})" << 400 << QStringList{};
    QTest::newRow("not whole ids") << "T1"
                                   << R"({"lineIds":[1.5]})" << 400 << QStringList{};
    // 501 ids, one more than the 500 the row's name gives as the limit.
    QStringList many;
    for (int i = 1; i <= 501; ++i)
        many.append(QString::number(i));
    QTest::newRow("more than 500 ids")
        << "T2" << QStringLiteral(R"({"lineIds":[%1]})").arg(many.join(QLatin1Char(','))) << 400
        << QStringList{};
}

void TestBackofficeOrders::kitchenMarksTheLinesNamed()
{
    QFETCH(QString, table);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QStringList, sent);
    const auto orderOf = [this](const QString &space, const QString &name) {
        return QStringLiteral("/api/tpv/tables/%1/order").arg(tableId(space, name));
    };
    // Terraza T6 provides another table's line. It gets a caña only if it has no order, so later
    // rows reuse that same line.
    const QString other = orderOf(QStringLiteral("Terraza"), QStringLiteral("T6"));
    if (api("GET", other).status == 204)
        QCOMPARE(api("POST", other + QStringLiteral("/lines"),
                     QJsonObject{{QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Caña"), 1)}}})
                     .status,
                 200);
    const qint64 otherLine = lineId(api("GET", other).object(), QStringLiteral("Caña"));
    const QString order = orderOf(
        table.startsWith(QLatin1Char('T')) ? QStringLiteral("Terraza") : QStringLiteral("Barra"), table);
    // A round of two cañas and a bravas on the row's table, none of them sent yet.
    const JsonReply round = api(
        "POST", order + QStringLiteral("/lines"),
        QJsonObject{{QStringLiteral("lines"), QJsonArray{roundLine(QStringLiteral("Caña"), 2),
                                                         roundLine(QStringLiteral("Patatas bravas"), 1)}}});
    QCOMPARE(round.status, 200);
    // The placeholders become the new caña line's id and the other table's line id. A body without
    // them is sent as written, and an empty one as no bytes.
    const QString sending =
        body.contains(QStringLiteral("%1")) || body.contains(QStringLiteral("%2"))
            ? QString(body)
                  .replace(QStringLiteral("%1"),
                           QString::number(lineId(round.object(), QStringLiteral("Caña"))))
                  .replace(QStringLiteral("%2"), QString::number(otherLine))
            : body;

    // Raw call, so malformed and empty bodies reach the server unchanged.
    const ServerFixture::Reply reply =
        _server->call("POST", order + QStringLiteral("/send-to-kitchen"), sending.toUtf8(), _token);
    QCOMPARE(reply.status, status);
    // A refusal carries a message.
    if (status == 400)
        QVERIFY(!bodyOf(reply.body).value(QStringLiteral("message")).toString().isEmpty());
    // Collects the descriptions of the lines now marked; after a refusal this must be none.
    QStringList marked;
    for (const QJsonValue &line : api("GET", order).object()[QStringLiteral("lines")].toArray()) {
        if (line[QStringLiteral("sentToKitchen")].toBool())
            marked.append(line[QStringLiteral("description")].toString());
    }
    QCOMPARE(marked, sent);
    // Another table's lines are never marked from here.
    for (const QJsonValue &line : api("GET", other).object()[QStringLiteral("lines")].toArray())
        QVERIFY(!line[QStringLiteral("sentToKitchen")].toBool());
}

QTEST_MAIN(TestBackofficeOrders)
#include "tst_backofficeorders.moc"
