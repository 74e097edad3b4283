/*
 * Checks TpvOpenOrderService against the test server: a 204 for a table's order means no order,
 * one malformed order fails the whole list, and the closing calls return the ticket id, record it
 * in OwnTicketRegistry and fail when the answer lacks a whole-number ticketId. The last slot
 * points Settings at a local KeyRecorder to read the Idempotency-Key header each request really
 * carries, then puts the settings back.
 */
#include "datatest.h"

#include "services/ownticketregistry.h"
#include "services/tpvopenorderservice.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

namespace {

const QString kOrder = QStringLiteral("/api/tpv/tables/5/order");
const QByteArray kOrderJson = R"({"id": 30, "tableId": 5, "tableName": "T5", "status": "OPEN",
    "lines": [{"id": 301, "description": "Caña", "productId": 12, "quantity": 2, "unitPrice": 2, "vatRate": 10,
               "sentToKitchen": true, "roundNumber": 1}], "totalAmount": 4.4})";

TpvRoundLine twoBeers()
{
    TpvRoundLine line;
    line.description = QStringLiteral("Caña");
    line.productId = 12;
    line.quantity = 2;
    line.unitPrice = 2;
    line.vatRate = 10;
    return line;
}

// A peer on 127.0.0.1 that keeps the Idempotency-Key header of every request and answers
// each with the order: what the client sends, seen from the other side of the socket.
class KeyRecorder : public QObject
{
public:
    KeyRecorder()
    {
        // Each accepted socket gets its own buffer through a shared_ptr held by its readyRead
        // lambda, so partial data survives between signals and is released when the socket and its
        // connections go.
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = _server.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                connect(peer, &QTcpSocket::readyRead, peer, [this, peer, request] { read(peer, *request); });
                // Sockets delete themselves on disconnect; the server only hands them out.
                connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }

    // Listens on any free local port; url() reads the port chosen so Settings can point at it.
    bool listen() { return _server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }
    // One entry a request: the header's value, empty when it was not sent.
    QList<QByteArray> keys;

private:
    // Buffers until a whole request has arrived: the header block up to the blank line, then
    // Content-Length bytes of body. For headers ending at index 120 with Content-Length 30 it
    // needs 120 + 4 + 30 = 154 bytes; with fewer it returns and waits for the next readyRead.
    void read(QTcpSocket *peer, QByteArray &request)
    {
        request += peer->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        QByteArray key;
        qsizetype length = 0;
        // Splitting on \n leaves a \r at each line's end, which trimmed removes; names are lowered
        // because header names are case-insensitive.
        for (const QByteArray &line : request.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "idempotency-key")
                key = line.mid(colon + 1).trimmed();
            else if (name == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (request.size() < end + 4 + length)
            return;
        // The request is cut from the buffer so the next request on the same connection starts at
        // index 0.
        request.remove(0, end + 4 + length);
        keys.append(key);
        // Every request gets the order record, so both addRound and sendToKitchen have an answer
        // that parses.
        peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(kOrderJson.size()) + "\r\n\r\n" + kOrderJson);
    }

    QTcpServer _server;
};

} // namespace

// Open orders: statuses, the no-order answer, and what the closing calls give back.
class TestTpvOpenOrderService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void noOrderIsNotAFailure();
    void oneBadOrderFailsTheList();
    void closingGivesTheTicketAndRemembersIt();
    void closingWithoutATicketIdFails_data();
    void closingWithoutATicketIdFails();
    void roundCarriesItsIdempotencyKey();

private:
    DataTestSession _session;
};

void TestTpvOpenOrderService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_tpvopenorderservice"), &error), qPrintable(error));
}

void TestTpvOpenOrderService::init()
{
    _session.freshRun();
}

void TestTpvOpenOrderService::noOrderIsNotAFailure()
{
    // A 204 gives an empty optional and no failure.
    _session.answer(kOrder, 204);
    QVERIFY(!await(TpvOpenOrderService().getOrderForTable(5)));

    _session.answer(kOrder, 200, kOrderJson);
    const auto order = await(TpvOpenOrderService().getOrderForTable(5));
    QVERIFY(order);
    QCOMPARE(order->lines.at(0).productId, std::optional<qint64>(12));
    QCOMPARE(order->totalAmount, 4.4);

    // A 404 shows the server's message from the body.
    _session.answer(kOrder, 404, R"({"message": "La mesa no existe."})");
    QCOMPARE(awaitFailure(TpvOpenOrderService().getOrderForTable(5)),
             std::optional<QString>(QStringLiteral("La mesa no existe.")));
}

void TestTpvOpenOrderService::oneBadOrderFailsTheList()
{
    const QString path = QStringLiteral("/api/tpv/open-orders");
    // The second order's tableId is the string "6", so the whole list fails even though the first
    // order is valid.
    _session.answer(path, 200, "[" + kOrderJson + R"(, {"id": 31, "tableId": "6"}])");
    QCOMPARE(awaitFailure(TpvOpenOrderService().listOpenOrders()),
             std::optional<QString>(QStringLiteral(
                 "Respuesta del servidor no válida: «tableId» debería ser un número entero.")));
    _session.answer(path, 200, "[" + kOrderJson + "]");
    QCOMPARE(await(TpvOpenOrderService().listOpenOrders()).size(), 1);
}

void TestTpvOpenOrderService::closingGivesTheTicketAndRemembersIt()
{
    TpvOpenOrderService service;
    _session.answer(kOrder + "/close", 200, R"({"ticketId": 501, "tableFreed": true})");
    QCOMPARE(await(service.closeOrder(5, QStringLiteral("Efectivo"), 2)), 501);
    QVERIFY(OwnTicketRegistry::instance().esPropio(501));

    // A missing tableFreed is read as false.
    _session.answer(kOrder + "/close-partial", 200, R"({"ticketId": 502})");
    QCOMPARE(await(service.closePartial(5, {{301, 1}}, QStringLiteral("Bizum"), 2)),
             (TpvPartialCloseResult{false, 502}));
    _session.answer(kOrder + "/close-partial", 200, R"({"ticketId": 503, "tableFreed": true})");
    QCOMPARE(await(service.closePartial(5, {{301, 1}}, QStringLiteral("Bizum"), 2)),
             (TpvPartialCloseResult{true, 503}));
    QVERIFY(OwnTicketRegistry::instance().esPropio(502));
    QVERIFY(OwnTicketRegistry::instance().esPropio(503));
}

void TestTpvOpenOrderService::closingWithoutATicketIdFails_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Each answer lacks a whole-number ticketId, so both closing calls must fail with a parse
    // error.
    QTest::newRow("no ticketId") << QByteArray(R"({"tableFreed": true})");
    QTest::newRow("ticketId null") << QByteArray(R"({"ticketId": null})");
    QTest::newRow("ticketId text") << QByteArray(R"({"ticketId": "77"})");
    QTest::newRow("ticketId not whole") << QByteArray(R"({"ticketId": 77.5})");
    QTest::newRow("not an object") << QByteArray("[77]");
}

void TestTpvOpenOrderService::closingWithoutATicketIdFails()
{
    QFETCH(QByteArray, answer);
    TpvOpenOrderService service;
    _session.answer(kOrder + "/close", 200, answer);
    const auto whole = awaitFailure(service.closeOrder(5, QStringLiteral("Efectivo"), 2));
    // Only the start of the text is checked, as the rest names the field and the fault.
    QVERIFY(whole && whole->startsWith(QStringLiteral("Respuesta del servidor no válida")));
    _session.answer(kOrder + "/close-partial", 200, answer);
    const auto part = awaitFailure(service.closePartial(5, {{301, 1}}, QStringLiteral("Efectivo"), 2));
    QVERIFY(part && part->startsWith(QStringLiteral("Respuesta del servidor no válida")));
}

void TestTpvOpenOrderService::roundCarriesItsIdempotencyKey()
{
    KeyRecorder recorder;
    QVERIFY(recorder.listen());
    // The real settings are kept so they can be put back after the calls.
    const Settings real = Settings::current();
    Settings settings = real;
    settings.backofficeBaseUrl = recorder.url();
    Settings::setCurrent(settings);

    TpvOpenOrderService service;
    const QString retried = TpvOpenOrderService::newIdempotencyKey();
    await(service.addRound(5, {twoBeers()}, retried));
    await(service.addRound(5, {twoBeers()}, retried));
    await(service.addRound(5, {twoBeers()}));
    await(service.addRound(5, {twoBeers()}));
    // Other calls carry no key.
    await(service.sendToKitchen(5));
    // Restored before any check, so a failing comparison, which returns early, cannot leave the
    // recorder's URL in place for later slots.
    Settings::setCurrent(real);

    // Four rounds and one send give five requests, recorded in order.
    QCOMPARE(recorder.keys.size(), 5);
    // A retry repeats the caller's key; a round without one gets a fresh key of its own.
    QCOMPARE(recorder.keys.at(0), retried.toLatin1());
    QCOMPARE(recorder.keys.at(1), retried.toLatin1());
    // QUuid::fromString accepts braced and bare forms, so the brace check is what pins the bare
    // form.
    for (const QByteArray &fresh : {recorder.keys.at(2), recorder.keys.at(3)}) {
        QVERIFY2(!QUuid::fromString(QLatin1String(fresh)).isNull(), fresh.constData());
        QVERIFY(fresh != retried.toLatin1());
        QVERIFY(!fresh.startsWith('{'));
    }
    QVERIFY(recorder.keys.at(2) != recorder.keys.at(3));
    QVERIFY(recorder.keys.at(4).isEmpty());
}

QTEST_GUILESS_MAIN(TestTpvOpenOrderService)
#include "test_tpvopenorderservice.moc"
