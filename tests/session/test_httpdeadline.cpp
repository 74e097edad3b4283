/*
 * Tests that an HTTP call made through the shared sender has one deadline for the whole exchange
 * rather than a limit on silence. A local trickling server sends its headers at once and then one
 * body byte per timer tick. The data-driven case points the back-office URL at that server, sets
 * the sender's default timeout and awaits an authenticated request inside a coroutine, then checks
 * for either the full body or the timeout message plus a dropped connection. A second case injects
 * a delay into the fixture server and checks that the late call fails and the next call is still
 * answered. initTestCase installs an in-memory secure store, and cleanupTestCase restores the
 * process-wide timeout that the cases change.
 */
#include "core/errors.h"
#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/httpsender.h"
#include "services/securestore.h"

#include "serverfixture.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// An HTTP peer on 127.0.0.1 that answers every request with a 200 whose body it sends one
// byte at a time, each after `interval`: the kind of answer that never lets Qt's transfer
// timeout (a silence limit) fire.
class TricklingServer : public QObject
{
public:
    // Only wiring happens here: nothing listens until listen() is called, and the timer starts
    // only once a complete request header has arrived.
    TricklingServer(QByteArray body, std::chrono::milliseconds interval) : _body(std::move(body))
    {
        _timer.setInterval(interval);
        connect(&_timer, &QTimer::timeout, this, &TricklingServer::sendNextByte);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // Only the latest connection is kept in _peer; readRequest and sendNextByte always act
            // on that one socket.
            _peer = _server.nextPendingConnection();
            connect(_peer, &QTcpSocket::readyRead, this, &TricklingServer::readRequest);
            // The test polls this flag to see that the client dropped the connection after giving
            // up.
            connect(_peer, &QTcpSocket::disconnected, this, [this] { _peerClosed = true; });
        });
    }

    // No port is given, so the system picks a free one, which port() reads back for the test's
    // URL.
    bool listen() { return _server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return _server.serverPort(); }
    qsizetype bodyBytesSent() const { return _sent; }
    qsizetype bodySize() const { return _body.size(); }
    bool peerClosed() const { return _peerClosed; }

private:
    void readRequest()
    {
        // Request bytes can arrive over several readyRead signals, so they accumulate until the
        // blank line that ends the headers appears.
        _request += _peer->readAll();
        // _answering makes the headers go out once, even if more request bytes arrive later.
        if (_answering || !_request.contains("\r\n\r\n"))
            return;
        _answering = true;
        // Content-Length announces the whole body, so the client keeps waiting for the remaining
        // bytes instead of treating a short read as complete.
        _peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(_body.size()) + "\r\n\r\n");
        _timer.start();
    }

    void sendNextByte()
    {
        // Stops when the socket is gone, the client has disconnected, or the body is all sent;
        // checking _peerClosed keeps _sent below the body size once the client gives up, which the
        // test compares.
        if (!_peer || _peerClosed || _sent >= _body.size()) {
            _timer.stop();
            return;
        }
        _peer->write(_body.mid(_sent, 1));
        ++_sent;
    }

    QTcpServer _server;
    // QPointer makes a deleted socket read as null in sendNextByte instead of leaving a dangling
    // pointer.
    QPointer<QTcpSocket> _peer;
    QTimer _timer;
    QByteArray _body;
    QByteArray _request;
    bool _answering = false;
    bool _peerClosed = false;
    qsizetype _sent = 0;
};

// Builds a JSON object of exactly size bytes. The empty frame {"p":""} is 8 bytes, so size 200
// gives 192 'x' characters and size 20 gives 12.
QByteArray jsonBodyOf(int size)
{
    const QByteArray frame = R"({"p":""})";
    return R"({"p":")" + QByteArray(size - frame.size(), 'x') + R"("})";
}

} // namespace

class TestHttpDeadline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeExchangeHasOneDeadline_data();
    void wholeExchangeHasOneDeadline();
    void lateAnswerOfTheRealServer();
};

void TestHttpDeadline::initTestCase()
{
    SecureStore::setShared(std::make_shared<MemoryStore>());
    AuthHttpClient::resetInstance();
}

void TestHttpDeadline::cleanupTestCase()
{
    HttpSender::setDefaultTimeout(HttpSender::kDefaultTimeout);
}

void TestHttpDeadline::wholeExchangeHasOneDeadline_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<bool>("answered");

    // 200 bytes, one every 50 ms: ten seconds of a steady trickle.
    QTest::newRow("trickle longer than the deadline") << 200 << 50 << 800 << false;
    // The headers arrive at once but the first body byte would come only after 60 s, so the 800 ms
    // deadline must fire during the silence.
    QTest::newRow("headers, then silence") << 20 << 60000 << 800 << false;
    // 20 bytes at one per 20 ms take about 400 ms, well inside 5000 ms, so the whole body must
    // arrive.
    QTest::newRow("slow answer within the deadline") << 20 << 20 << 5000 << true;
}

void TestHttpDeadline::wholeExchangeHasOneDeadline()
{
    QFETCH(int, bodyBytes);
    QFETCH(int, intervalMs);
    QFETCH(int, deadlineMs);
    QFETCH(bool, answered);

    TricklingServer server(jsonBodyOf(bodyBytes), std::chrono::milliseconds(intervalMs));
    QVERIFY(server.listen());
    Settings settings;
    settings.backofficeBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    Settings::setCurrent(settings);
    // This changes a process-wide default, which is why cleanupTestCase puts kDefaultTimeout back.
    HttpSender::setDefaultTimeout(std::chrono::milliseconds(deadlineMs));

    // The way every back-office call goes, without naming a limit of its own.
    bool finished = false;
    std::optional<HttpResponse> response;
    std::optional<QString> failure;
    // The coroutine captures the locals by reference; they stay alive because the test waits on
    // finished before going on.
    auto call = [&]() -> QCoro::Task<void> {
        try {
            response = co_await AuthHttpClient::instance().request(QStringLiteral("GET"),
                                                                   QStringLiteral("/api/user/info"));
        } catch (const NetworkError &error) {
            failure = error.message();
        }
        finished = true;
    };
    QCoro::Task<void> running = call();
    // The extra 10 s only lets the exchange end on its own; the checks below decide whether the
    // deadline held.
    QTRY_VERIFY_WITH_TIMEOUT(finished, deadlineMs + 10000);

    if (answered) {
        QVERIFY2(response, qPrintable(failure.value_or(QString())));
        QCOMPARE(response->statusCode, 200);
        QCOMPARE(response->rawBody, jsonBodyOf(bodyBytes));
    } else {
        QCOMPARE(failure, std::optional<QString>(
                              QStringLiteral("El servidor no respondió a tiempo. Inténtalo de nuevo.")));
        // Given up while the server still had bytes to send, and the connection dropped.
        QVERIFY(server.bodyBytesSent() < server.bodySize());
        // Polled, because the disconnect reaches the server through the event loop some time after
        // the client has failed.
        QTRY_VERIFY(server.peerClosed());
    }
}

void TestHttpDeadline::lateAnswerOfTheRealServer()
{
    ServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    Settings settings;
    settings.backofficeBaseUrl = server.baseUrl();
    Settings::setCurrent(settings);
    HttpSender::setDefaultTimeout(800ms);
    // The 5000 ms delay outlasts both the 800 ms deadline and the 4000 ms wait below, so the call
    // can only finish in time by giving up.
    server.addFault({{QStringLiteral("path"), QStringLiteral("/api/user/info")},
                     {QStringLiteral("delayMs"), 5000},
                     {QStringLiteral("status"), 200},
                     {QStringLiteral("body"), QStringLiteral("{}")}});

    // The plain sender: a 401 comes back as an answer instead of starting a renewal.
    auto userInfo = [] {
        return HttpSender::send(QByteArrayLiteral("GET"),
                                HttpSender::backofficeUrl(QStringLiteral("/api/user/info")),
                                HttpSender::jsonHeaders(), std::nullopt);
    };
    bool finished = false;
    std::optional<QString> failure;
    auto late = [&]() -> QCoro::Task<void> {
        try {
            co_await userInfo();
        } catch (const NetworkError &error) {
            failure = error.message();
        }
        finished = true;
    };
    QCoro::Task<void> running = late();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 4000);
    QCOMPARE(failure, std::optional<QString>(
                          QStringLiteral("El servidor no respondió a tiempo. Inténtalo de nuevo.")));

    // The next call, without the fault, is answered (no session: 401).
    std::optional<HttpResponse> answer;
    // Both coroutines share these variables, so they are reset first; otherwise the wait would
    // pass at once on the first call's state.
    finished = false;
    failure.reset();
    auto next = [&]() -> QCoro::Task<void> {
        try {
            answer = co_await userInfo();
        } catch (const NetworkError &error) {
            failure = error.message();
        }
        finished = true;
    };
    QCoro::Task<void> second = next();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 4000);
    QVERIFY2(answer, qPrintable(failure.value_or(QString())));
    // The in-memory store from initTestCase holds no token, and the plain sender returns the 401
    // as an answer.
    QCOMPARE(answer->statusCode, 401);
}

QTEST_GUILESS_MAIN(TestHttpDeadline)
#include "test_httpdeadline.moc"
