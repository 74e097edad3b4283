/*
 * Exercises HttpServer's streaming answers and EventHub over real loopback connections. init
 * starts a server whose handler stores each exchange in a QPointer, opens a text/event-stream
 * answer and writes one greeting comment. The tests then write to, end or abandon the stream and
 * watch the client's QNetworkReply. The QPointer turns null once the server deletes a closed
 * exchange, and the tests use that to see teardown. The EventHub tests build their own server
 * whose handler subscribes each exchange, then check per-business scoping, keep-alive comments,
 * removal on abort and ending streams whose authorisation check turns false.
 */
#include "eventhub.h"
#include "http/httpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// Long-lived answers sent in pieces, as the event stream needs them.
class TestBackofficeStream : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot, so each test gets a fresh server on a new port.
    void init();
    void cleanup();
    void piecesArriveBeforeTheEnd();
    void clientLeavingClosesTheExchange();
    void hubScopesEventsAndKeepsStreamsAlive();
    void streamNobodyReadsIsDropped();
    void hubEndsStreamsNoLongerAuthorised();

private:
    QNetworkReply *get();

    std::unique_ptr<HttpServer> _server;
    QPointer<HttpExchange> _exchange;
    QNetworkAccessManager _manager;
};

void TestBackofficeStream::init()
{
    // The handler never answers in one piece. startStream sends the status and headers,
    // writeStream sends the first chunk, and the exchange stays open until endStream is called or
    // the client leaves.
    _server = std::make_unique<HttpServer>([this](HttpExchange *exchange) {
        _exchange = exchange;
        exchange->startStream(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
        exchange->writeStream(": conectado\n\n");
    });
    QString error;
    // Port 0 asks the system for a free port, which get() reads back with port().
    QVERIFY2(_server->listen(QHostAddress(QHostAddress::LocalHost), 0, std::nullopt, &error),
             qPrintable(error));
}

void TestBackofficeStream::cleanup()
{
    _server.reset();
}

// Sends a plain request with no Authorization header, because the init server streams to anyone.
QNetworkReply *TestBackofficeStream::get()
{
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/events/stream").arg(_server->port())));
    return _manager.get(request);
}

void TestBackofficeStream::piecesArriveBeforeTheEnd()
{
    std::unique_ptr<QNetworkReply> reply(get());
    QByteArray received;
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });

    // QTRY_COMPARE spins the event loop so readyRead can append. The greeting arrives while the
    // answer is still open, not only when it ends.
    QTRY_COMPARE(received, QByteArray(": conectado\n\n"));
    QVERIFY(_exchange);
    QVERIFY(_exchange->isStreaming());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("text/event-stream"));

    // A chunk written later reaches the client appended to the first, and the reply stays
    // unfinished.
    _exchange->writeStream("event: ticket-creado\ndata: {\"id\":7}\n\n");
    QTRY_COMPARE(received, QByteArray(": conectado\n\nevent: ticket-creado\ndata: {\"id\":7}\n\n"));
    QVERIFY(!reply->isFinished());

    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // endStream closes the chunked body, so the reply finishes with NoError rather than a network
    // error.
    _exchange->endStream();
    QVERIFY(finished.wait());
    QCOMPARE(reply->error(), QNetworkReply::NoError);
}

void TestBackofficeStream::clientLeavingClosesTheExchange()
{
    std::unique_ptr<QNetworkReply> reply(get());
    QTRY_VERIFY(_exchange && _exchange->isStreaming());
    QSignalSpy closed(_exchange.data(), &HttpExchange::closed);
    // Aborting closes the client socket. The server must notice it, emit closed and then delete
    // the exchange, which nulls the QPointer.
    reply->abort();
    QVERIFY(closed.wait());
    QTRY_VERIFY(!_exchange);
}

void TestBackofficeStream::hubScopesEventsAndKeepsStreamsAlive()
{
    // This test waits for keep-alive comments with QTRY's default timeout, so it uses a short 50
    // ms interval here.
    EventHub hub(std::chrono::milliseconds(50));
    // The path names the business: /1 or /2.
    HttpServer server([&hub](HttpExchange *exchange) {
        // mid(1) drops the leading slash and toLongLong reads the business id. A path that is not
        // a number would give 0.
        hub.subscribe(exchange->request().path.mid(1).toLongLong(), exchange);
    });
    QString error;
    QVERIFY2(server.listen(QHostAddress(QHostAddress::LocalHost), 0, std::nullopt, &error),
             qPrintable(error));
    const auto open = [&](int business) {
        return std::unique_ptr<QNetworkReply>(_manager.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(business)))));
    };
    std::unique_ptr<QNetworkReply> esquina = open(1);
    std::unique_ptr<QNetworkReply> otro = open(2);
    QByteArray esquinaText;
    QByteArray otroText;
    connect(esquina.get(), &QNetworkReply::readyRead, this, [&] { esquinaText += esquina->readAll(); });
    connect(otro.get(), &QNetworkReply::readyRead, this, [&] { otroText += otro->readAll(); });
    // Both subscriptions must be registered before publishing, or the event could go to nobody.
    QTRY_COMPARE(hub.subscriberCount(1), 1);
    QTRY_COMPARE(hub.subscriberCount(2), 1);
    // The hub counts the subscriber before the client has read the answer's headers.
    QTRY_COMPARE(esquina->header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("text/event-stream; charset=utf-8"));

    // Published to business 1 only. QJsonObject keeps its keys sorted, so id comes before numero
    // on the single compact data line.
    hub.publish(
        1, "ticket-creado",
        QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("numero"), QStringLiteral("T2600007")}});
    QTRY_VERIFY(esquinaText.contains("event: ticket-creado\ndata: {\"id\":7,\"numero\":\"T2600007\"}\n\n"));
    QTRY_VERIFY(esquinaText.contains(": keep-alive\n\n"));
    QTRY_VERIFY(otroText.contains(": keep-alive\n\n"));
    // Business 2 received keep-alives, so its stream was live, but it got no event: events stay
    // within their business.
    QVERIFY(!otroText.contains("ticket-creado"));

    // Aborting one client removes only its own subscription, and business 1 keeps its stream.
    otro->abort();
    QTRY_COMPARE(hub.subscriberCount(2), 0);
    QCOMPARE(hub.subscriberCount(1), 1);
}

void TestBackofficeStream::streamNobodyReadsIsDropped()
{
    // A client that asks for the stream and then never reads.
    QTcpSocket client;
    // A one-byte read buffer stops the socket from draining the kernel receive buffer, so the
    // server's writes pile up.
    client.setReadBufferSize(1);
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), _server->port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /api/events/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTRY_VERIFY(_exchange && _exchange->isStreaming());
    QSignalSpy closed(_exchange.data(), &HttpExchange::closed);

    // Far more than the kernel's buffers and the server's allowance together; bounded.
    const QByteArray event = "data: " + QByteArray(256 * 1024, 'x') + "\n\n";
    // The loop stops as soon as the server closes the exchange. 400 writes of 256 KiB, about 100
    // MiB in all, bound the test if it never does.
    for (int i = 0; i < 400 && _exchange && _exchange->isStreaming(); ++i) {
        _exchange->writeStream(event);
        // The short wait lets the event loop run, so the server can attempt its writes and notice
        // the backlog.
        QTest::qWait(5);
    }
    // closed must fire exactly once.
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY(!_exchange);
}

void TestBackofficeStream::hubEndsStreamsNoLongerAuthorised()
{
    // Here the keep-alives are 15 s apart, and the test relies on the 20 ms second interval to
    // notice the change to authorised within QTRY's wait.
    EventHub hub(std::chrono::seconds(15), std::chrono::milliseconds(20));
    bool authorised = true;
    HttpServer server(
        [&](HttpExchange *exchange) { hub.subscribe(1, exchange, [&] { return authorised; }); });
    QString error;
    QVERIFY2(server.listen(QHostAddress(QHostAddress::LocalHost), 0, std::nullopt, &error),
             qPrintable(error));
    std::unique_ptr<QNetworkReply> reply(
        _manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/1").arg(server.port())))));
    QByteArray received;
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
    QTRY_COMPARE(hub.subscriberCount(1), 1);
    // 100 ms spans several 20 ms intervals, and the stream surviving them shows that a passing
    // check does not end it.
    QTest::qWait(100);
    QVERIFY(!reply->isFinished());

    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    authorised = false;
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // The hub writes a final comment before ending the answer, so the client sees a clean finish,
    // and the subscription is already gone.
    QVERIFY(received.endsWith(": sesión caducada\n\n"));
    QCOMPARE(hub.subscriberCount(1), 0);
}

QTEST_GUILESS_MAIN(TestBackofficeStream)
#include "tst_backofficestream.moc"
