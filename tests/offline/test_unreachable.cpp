// Which failures of a back-office call mean "away" (the call may go again unchanged later) and
// which are refusals, told by the authenticated client against loopback peers that fail in
// each way.

#include "await.h"
#include "testsession.h"

#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/httpsender.h"
#include "services/recordreplies.h"
#include "services/storageservice.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A loopback peer that behaves as the row says: answers each path with a canned status and
// body, accepts and never answers, or accepts and closes at once.
class Peer : public QObject
{
public:
    // Answer replies from the table of canned answers; Silent keeps the connection open and never
    // reads it; Close aborts each connection as soon as it is accepted.
    enum class Mode { Answer, Silent, Close };

    explicit Peer(Mode mode) : _mode(mode)
    {
        // Drains every pending connection until nextPendingConnection returns null. Parenting each
        // socket to the peer keeps it alive, and in Silent mode still open, until the peer is
        // destroyed.
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                if (_mode == Mode::Close) {
                    // abort resets the connection rather than closing it gracefully, so the client
                    // sees it dropped before any reply.
                    socket->abort();
                    continue;
                }
                // In Silent mode nothing is connected, so the request is never read and no reply
                // is sent; the client gives up at the 400 ms timeout set in init.
                if (_mode == Mode::Answer)
                    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
            }
        });
        // With no port given, listen picks a free loopback port, which port() reads back.
        _server.listen(QHostAddress::LocalHost);
    }

    void answer(const QString &path, int status, const QByteArray &body)
    {
        // A second answer for the same path replaces the first.
        _answers.insert(path, {status, body});
    }
    quint16 port() const { return _server.serverPort(); }

private:
    // Bytes are gathered per socket until the blank line that ends the headers, since a request
    // may arrive over several readyRead signals. The reply goes out as soon as the headers are
    // complete, without waiting for any request body.
    void _read(QTcpSocket *socket)
    {
        QByteArray &buffer = _buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The path is the second space-separated token of the request line: "POST /api/refresh
        // HTTP/1.1" gives "/api/refresh". value(1) gives an empty array if there is no such token.
        const QByteArray path = buffer.split(' ').value(1);
        // A path with no registered answer gets 404 and an empty body.
        const auto [status, body] = _answers.value(QString::fromLatin1(path), {404, QByteArray()});
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                      body);
        // The reply declares Connection: close, and disconnectFromHost closes the socket once the
        // written bytes have gone out.
        socket->disconnectFromHost();
    }

    Mode _mode;
    QTcpServer _server;
    QHash<QString, QPair<int, QByteArray>> _answers;
    QHash<QTcpSocket *, QByteArray> _buffers;
};

// A port nothing listens on.
quint16 closedPort()
{
    // The probe server takes a free port and is destroyed on return, which releases the port, so a
    // connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The path addRoundCall posts to and the one each row's peer answers.
const QString kPath = QStringLiteral("/api/tpv/tables/1/order/lines");
// The fallback handed to requireStatus; rows that expect it are the ones whose server reply gives
// no usable message.
const QString kFallback = QStringLiteral("No se pudo añadir la ronda al pedido.");

// A call as a service makes it: the client, then the status check every service uses.
QCoro::Task<void> addRoundCall()
{
    // Any failure leaves the coroutine as an exception: either from the client itself or from
    // requireStatus, which accepts only 200. The test sorts these by type.
    const HttpResponse response =
        co_await AuthHttpClient::instance().request(QStringLiteral("POST"), kPath, QByteArray("{}"));
    RecordReplies::requireStatus(response, {200}, kFallback);
}

} // namespace

class TestUnreachable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void awayToldFromRefused_data();
    void awayToldFromRefused();
};

void TestUnreachable::init()
{
    // Each row starts from a fresh test session, so tokens stored by a renewal row do not carry
    // into the next one.
    TestSession::fresh(nullptr);
    // A short timeout makes the silent row fail quickly; cleanup puts the default back.
    HttpSender::setDefaultTimeout(400ms);
}

void TestUnreachable::cleanup()
{
    // Restores the default timeout so later tests run with the normal value.
    HttpSender::setDefaultTimeout(HttpSender::kDefaultTimeout);
}

void TestUnreachable::awayToldFromRefused_data()
{
    // mode is a Peer::Mode as an int; -1 means no peer at all, so the client meets a closed port.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    // An expired session whose renewal meets this status; 0: the call is answered directly.
    QTest::addColumn<int>("renewalStatus");
    QTest::addColumn<bool>("away");
    // What the person is told: the server's own message where it gave one, as before.
    QTest::addColumn<QString>("message");

    const auto answer = static_cast<int>(Peer::Mode::Answer);
    const QString maintenance = QStringLiteral("Mantenimiento");
    // An empty message means the row checks only whether the failure counts as away, not its text.
    QTest::newRow("connection refused") << -1 << 0 << 0 << true << QString();
    QTest::newRow("accepted, never answered")
        << static_cast<int>(Peer::Mode::Silent) << 0 << 0 << true << QString();
    QTest::newRow("closed before answering")
        << static_cast<int>(Peer::Mode::Close) << 0 << 0 << true << QString();
    QTest::newRow("gateway 502") << answer << 502 << 0 << true << kFallback;
    QTest::newRow("gateway 503 with message") << answer << 503 << 0 << true << maintenance;
    QTest::newRow("gateway 504") << answer << 504 << 0 << true << kFallback;
    // The call gets 401, so the client renews through /api/refresh, and the renewal meets 503.
    QTest::newRow("renewal meets a gateway 503")
        << answer << 401 << 503 << true << AuthHttpClient::kNoConnection;
    QTest::newRow("refused 409") << answer << 409 << 0 << false << maintenance;
    QTest::newRow("refused 400") << answer << 400 << 0 << false << kFallback;
    // A 500 counts as a refusal, unlike the gateway statuses 502 to 504 above.
    QTest::newRow("server error 500") << answer << 500 << 0 << false << kFallback;
    QTest::newRow("renewal fails with 500") << answer << 401 << 500 << false << AuthHttpClient::kNoConnection;
}

void TestUnreachable::awayToldFromRefused()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(int, renewalStatus);
    QFETCH(bool, away);
    QFETCH(QString, message);

    std::unique_ptr<Peer> peer;
    quint16 port = closedPort();
    // Without a peer, port stays the one closedPort released.
    if (mode >= 0) {
        peer = std::make_unique<Peer>(static_cast<Peer::Mode>(mode));
        port = peer->port();
        // The expected message picks the body: only "Mantenimiento" rows get a JSON body with a
        // message; the rest get an HTML body with none, so the fallback is what is shown.
        const QByteArray body = message == QStringLiteral("Mantenimiento")
                                    ? QByteArray(R"({"message": "Mantenimiento"})")
                                    : QByteArray("<html>Bad gateway</html>");
        peer->answer(kPath, status, body);
        // Registered on every row, but it is only requested after a 401.
        peer->answer(QStringLiteral("/api/refresh"), renewalStatus, QByteArray());
    }
    Settings settings = Settings::current();
    settings.backofficeBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    Settings::setCurrent(settings);
    // An expired token with a refresh token gives the client something to renew when the peer
    // answers 401.
    if (renewalStatus != 0) {
        await(StorageService().saveToken(QStringLiteral("caducado")));
        await(StorageService().saveRefreshToken(QStringLiteral("para-renovar")));
    }

    // The UnreachableError handler comes first, so it is matched before the general std::exception
    // one.
    bool unreachable = false;
    std::optional<QString> shown;
    try {
        await(addRoundCall());
    } catch (const UnreachableError &error) {
        unreachable = true;
        shown = displayMessage(error);
    } catch (const std::exception &error) {
        shown = displayMessage(error);
    }
    // Both handlers set shown, so this fails only if the call succeeded.
    QVERIFY(shown);
    QCOMPARE(unreachable, away);
    if (!message.isEmpty())
        QCOMPARE(*shown, message);
    // Neither way of failing ends the session.
    if (renewalStatus != 0)
        QVERIFY(await(StorageService().getRefreshToken()).has_value());
}

// A QCoreApplication event loop without a GUI, which the sockets and awaited tasks need.
QTEST_GUILESS_MAIN(TestUnreachable)
#include "test_unreachable.moc"
