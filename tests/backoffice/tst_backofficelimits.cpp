/*
 * Measures what one client can take from the server. The cases cover idle connections from one
 * address, requests trickled past a deadline and bodies announced too large or by callers without
 * rights. They also cover pipelined requests for a large picture that the client never reads,
 * partial bodies, over-long or control-character texts, and pictures of too many pixels. A shared
 * ServerFixture with an owner token serves the cheap cases. Tests that measure resident memory,
 * change timeouts or need a second address start their own ServerFixture or ServerProcess. Every
 * read and loop is bounded by a count or a timeout, so a silent server fails a test instead of
 * hanging it.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

// What one client can take from duzorodo-server: connections, time, memory, text.
// Everything here is loopback traffic with bounded loops.
class TestBackofficeLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneAddressCannotTakeEveryConnection();
    void slowRequestsEndAtTheirDeadline_data();
    void slowRequestsEndAtTheirDeadline();
    void bodiesAreRefusedFromTheirLength_data();
    void bodiesAreRefusedFromTheirLength();
    void pipelinedAnswersWaitForTheClient();
    void partialBodiesDoNotGrowTheServer();
    void textsHaveMaximumLengths_data();
    void textsHaveMaximumLengths();
    void picturesAreMeasuredBeforeTheyAreDecoded_data();
    void picturesAreMeasuredBeforeTheyAreDecoded();
    void bodiesOfCallersWithoutRightsAreNotRead();

private:
    std::unique_ptr<ServerFixture> _server;
    QByteArray _token;
};

namespace {

QByteArray loginBody(const QString &user, const QString &password)
{
    return jsonBody({{QStringLiteral("email"), user}, {QStringLiteral("password"), password}});
}

// Returns only the status. The 20 s timeout leaves room for a server that is still busy with the
// slow connections opened before this call.
int logIn(const QUrl &base)
{
    HttpCall call("POST", QStringLiteral("/api/auth"),
                  loginBody(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    call.headers = {{"Content-Type", "application/json"}};
    call.timeoutMs = 20000;
    return send(base, call).status;
}

// A server whose memory figures mean something under AddressSanitizer: without a
// quarantine, freed memory is not counted as in use.
QStringList testServerArguments()
{
    // An existing quarantine_size_mb setting is kept as it is. Otherwise the setting is appended,
    // with a colon only when other options are already present. The variable is set in this
    // process before any server is started with these arguments.
    QByteArray options = qgetenv("ASAN_OPTIONS");
    if (!options.contains("quarantine_size_mb"))
        qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "quarantine_size_mb=1");
    // --test-mode is what serves the request log that picturesServed reads.
    return {QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
            QStringLiteral(":memory:"),   QStringLiteral("--seed"),      QStringLiteral("demo"),
            QStringLiteral("--test-mode")};
}

// Same log-in as logIn, but returns the token field as bytes, which are empty when the answer has
// no token.
QByteArray tokenOf(const QUrl &base)
{
    HttpCall call("POST", QStringLiteral("/api/auth"),
                  loginBody(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    call.headers = {{"Content-Type", "application/json"}};
    return send(base, call).json().value(QStringLiteral("token")).toString().toUtf8();
}

// How many pictures the server has handed out, from its test-mode request log.
int picturesServed(const QUrl &base)
{
    const HttpResult log = send(base, HttpCall("GET", QStringLiteral("/__test/requests")));
    int count = 0;
    // Counts only GETs of /api/products/1/image, so uploads and other paths are ignored. The
    // single earlier download is counted, which is why pipelinedAnswersWaitForTheClient ends
    // expecting sent + 1.
    for (const QJsonValue &entry : QJsonDocument::fromJson(log.body).array()) {
        if (entry[QStringLiteral("path")] == QStringLiteral("/api/products/1/image") &&
            entry[QStringLiteral("method")] == QStringLiteral("GET"))
            ++count;
    }
    return count;
}

} // namespace

void TestBackofficeLimits::initTestCase()
{
    // Shared by the cheap tests; tests that measure memory or change timeouts build their own
    // server so this one's state does not affect them.
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
}

void TestBackofficeLimits::oneAddressCannotTakeEveryConnection()
{
    // 512 clients from another address that send one byte and then nothing.
    ServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    // The 512 connections stay alive in slow until the test ends, so any the server has not
    // dropped remain open while the till logs in.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 512; ++i) {
        auto connection =
            std::make_unique<RawConnection>(server.baseUrl(), QHostAddress(QStringLiteral("127.0.0.2")));
        // A connection may already have been closed by the server when it is made. The test
        // accepts one still open or connecting, or one closed by the remote host; any other error
        // fails it.
        QVERIFY(connection->socket().state() != QAbstractSocket::UnconnectedState ||
                connection->socket().error() == QAbstractSocket::RemoteHostClosedError);
        if (connection->isConnected())
            connection->write("G");
        slow.push_back(std::move(connection));
    }
    // The till logs in all the same.
    QCOMPARE(logIn(server.baseUrl()), 200);

    int held = 0;
    for (auto &connection : slow) {
        // A zero-wait read lets each socket notice a close the server made meanwhile, before
        // isConnected is asked.
        connection->socket().waitForReadyRead(0);
        if (connection->isConnected())
            ++held;
    }
    qInfo("connections of the slow address still held while the till logged in: %d of 512", held);
    QVERIFY2(held <= 32, qPrintable(QString::number(held)));
}

void TestBackofficeLimits::slowRequestsEndAtTheirDeadline_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("status");

    // The trickle goes on past the deadline: only a deadline for the whole head or body ends it.
    QTest::newRow("head sent a byte at a time") << QByteArray("GET /api/user/info HTTP/1.1\r\n") << 408;
    QTest::newRow("body sent a byte at a time")
        << QByteArray(
               "POST /api/auth HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 900\r\n\r\n{")
        << 408;
}

void TestBackofficeLimits::slowRequestsEndAtTheirDeadline()
{
    QFETCH(QByteArray, start);
    QFETCH(int, status);

    // Both deadlines are set to one second, far below the roughly 8 s the trickle below can last.
    ServerFixture server({QStringLiteral("--head-timeout"), QStringLiteral("1"),
                          QStringLiteral("--body-timeout"), QStringLiteral("1")});
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    RawConnection client(server.baseUrl());
    QVERIFY(client.isConnected());
    client.write(start);
    std::optional<RawAnswer> answer;
    // At most 40 bytes over 8 s, far beyond the one-second deadline.
    for (int i = 0; i < 40 && !answer; ++i) {
        // Writing stops once the server has closed the connection, but reading goes on, since the
        // answer may still be waiting in the socket.
        if (client.isConnected())
            client.write("a");
        answer = client.read(200);
    }
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QVERIFY(!answer->message().isEmpty());
    // After the 408 the server closes the connection instead of waiting for the rest of the
    // request.
    QVERIFY(client.closedByServer());
}

void TestBackofficeLimits::bodiesAreRefusedFromTheirLength_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("status");

    // The status follows from the head alone. Without a token it is 401, even within limits, and
    // over a route's limit it is 413. A picture upload within its limit gets 100 Continue. A round
    // and an unknown path are refused at 1 MB while the picture route takes 4 MB, so limits differ
    // per route.
    const qint64 megabyte = 1024 * 1024;
    QTest::newRow("31 MB log-in") << QByteArray("/api/auth") << false << 31 * megabyte << 413;
    QTest::newRow("1 MB round without a session")
        << QByteArray("/api/tpv/tables/1/order/lines") << false << megabyte << 401;
    QTest::newRow("picture upload without a session")
        << QByteArray("/api/products/1/image") << false << 4 * megabyte << 401;
    QTest::newRow("31 MB picture upload")
        << QByteArray("/api/products/1/image") << true << 31 * megabyte << 413;
    QTest::newRow("1 MB round") << QByteArray("/api/tpv/tables/1/order/lines") << true << megabyte << 413;
    QTest::newRow("unknown path") << QByteArray("/api/no-existe") << true << megabyte << 413;
    QTest::newRow("picture upload within its limit")
        << QByteArray("/api/products/1/image") << true << 4 * megabyte << 100;
}

void TestBackofficeLimits::bodiesAreRefusedFromTheirLength()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, withToken);
    QFETCH(qint64, length);
    QFETCH(int, status);

    RawConnection client(_server->baseUrl());
    QVERIFY(client.isConnected());
    QByteArray head = "POST " + target +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(length) +
                      "\r\nExpect: 100-continue\r\n";
    if (withToken)
        head += "Authorization: Bearer " + _token + "\r\n";
    // Some of the body goes out too, as a client that does not wait would send it.
    client.write(head + "\r\n" + QByteArray(4096, 'x'));
    const auto answer = client.read();
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    // A 100 is only an interim answer: it has no message, and the connection stays open for the
    // body.
    if (status != 100) {
        QVERIFY(!answer->message().isEmpty());
        QVERIFY(client.closedByServer());
    }
}

void TestBackofficeLimits::pipelinedAnswersWaitForTheClient()
{
    ServerProcess server(testServerArguments());
    QVERIFY(server.isRunning());
    const QByteArray token = tokenOf(server.baseUrl());
    QVERIFY(!token.isEmpty());
    // A picture of about 4 MB, kept as PNG for its transparency: every answer of it is large.
    QImage noise(1000, 1000, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate();
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(noise.save(&buffer, "PNG"));
    const QByteArray boundary = "limite-de-prueba";
    HttpCall upload("POST", QStringLiteral("/api/products/1/image"),
                    "--" + boundary +
                        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ruido.png\"\r\n"
                        "Content-Type: image/png\r\n\r\n" +
                        png + "\r\n--" + boundary + "--\r\n");
    // The boundary named in Content-Type is the one written around the part above.
    upload.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                      {"Authorization", "Bearer " + token}};
    QCOMPARE(send(server.baseUrl(), upload).status, 200);
    HttpCall download("GET", QStringLiteral("/api/products/1/image"));
    download.headers = {{"Authorization", "Bearer " + token}};
    const qint64 stored = send(server.baseUrl(), download).body.size();
    // More than 2 MB came back, so the server stored a large picture, and each of the 60 pipelined
    // answers below is large too.
    QVERIFY2(stored > 2 * 1024 * 1024, qPrintable(QString::number(stored)));

    const int sent = 60;
    const qint64 before = residentKiB(server.pid());
    RawConnection client(server.baseUrl());
    QVERIFY(client.isConnected());
    // Really reading nothing: the socket would otherwise drain the answers into its own
    // buffer whenever an event loop runs (every poll of the request log below does), and
    // the server would go on answering for as long as the polls went on.
    client.socket().setReadBufferSize(1);
    QByteArray all;
    for (int i = 0; i < sent; ++i)
        all += rawRequest("GET", "/api/products/1/image", {}, token);
    client.write(all);

    // The client reads nothing: the server answers until its queue for this client is
    // full and then waits. Watch its request log until it stops moving (bounded).
    int handled = -1;
    // Polls every 500 ms for at most 20 s. It stops when two polls in a row give the same count;
    // handled starts at -1 so the first poll never matches.
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(500);
        const int now = picturesServed(server.baseUrl());
        if (now == handled)
            break;
        handled = now;
    }
    qInfo("pipelined %lld KiB pictures answered before the client read any: %d of %d; server RSS %lld KiB "
          "before, %lld KiB while waiting",
          static_cast<qint64>(png.size() / 1024), handled, sent, before, residentKiB(server.pid()));
    // The server must have answered fewer than 30 of the 60 requests while the client read
    // nothing.
    QVERIFY2(handled < sent / 2, qPrintable(QString::number(handled)));

    // Reading lets the server go on, in order, to the last one.
    client.socket().setReadBufferSize(0);
    // Each answer must arrive within 30 s, with status 200 and exactly the body size of the
    // earlier download, in the order requested.
    for (int i = 0; i < sent; ++i) {
        const auto answer = client.read(30000);
        QVERIFY2(answer, qPrintable(QString::number(i)));
        QCOMPARE(answer->status, 200);
        QCOMPARE(answer->body.size(), stored);
    }
    // The 60 pipelined GETs plus the one download made before them.
    QCOMPARE(picturesServed(server.baseUrl()), sent + 1);
}

void TestBackofficeLimits::partialBodiesDoNotGrowTheServer()
{
    ServerProcess server(testServerArguments());
    QVERIFY(server.isRunning());
    const qint64 before = residentKiB(server.pid());
    const QByteArray piece(1024 * 1024, 'x');
    std::vector<std::unique_ptr<RawConnection>> clients;
    // Sixteen log-ins announcing 31 MB each, sending 8 MB of it before any answer.
    for (int i = 0; i < 16; ++i) {
        auto client = std::make_unique<RawConnection>(server.baseUrl());
        QVERIFY(client->isConnected());
        client->socket().write("POST /api/auth HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                               QByteArray::number(31 * 1024 * 1024) + "\r\n\r\n");
        // Sends up to 8 MB per client and stops early if the server drops it, so 16 × 8 MB = 128
        // MB may go out in total.
        for (int megabytes = 0; megabytes < 8 && client->isConnected(); ++megabytes) {
            client->socket().write(piece);
            client->socket().waitForBytesWritten(200);
        }
        clients.push_back(std::move(client));
    }
    const qint64 after = residentKiB(server.pid());
    qInfo("server RSS %lld KiB before sixteen partial 31 MB bodies, %lld KiB after", before, after);
    // Growth must stay under 64 × 1024 KiB, that is 64 MiB, although up to 128 MB were sent, so
    // keeping every partial body in memory would fail the test.
    QVERIFY2(after - before < 64 * 1024, qPrintable(QString::number(after - before)));
    // The server still answers a normal log-in after the sixteen partial bodies.
    QCOMPARE(logIn(server.baseUrl()), 200);
}

void TestBackofficeLimits::textsHaveMaximumLengths_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");

    const auto text = [](int length) { return QByteArray(length, 'n'); };
    // A space name of 100 characters is accepted and one of 101 is refused. Quick notes of 101
    // characters and texts of 501 characters are refused as well.
    QTest::newRow("space name at its maximum")
        << QByteArray("POST") << QStringLiteral("/api/tpv/spaces")
        << R"({"name":")" + text(100) + R"(","color":"#16a34a","sortOrder":0})" << 201 << QString();
    QTest::newRow("space name too long")
        << QByteArray("POST") << QStringLiteral("/api/tpv/spaces")
        << R"({"name":")" + text(101) + R"(","color":"#16a34a","sortOrder":0})" << 400
        << QStringLiteral("El nombre no puede tener más de 100 caracteres");
    QTest::newRow("product description too long")
        << QByteArray("POST") << QStringLiteral("/api/products")
        << R"({"name":"Tapa","description":")" + text(501) + R"(","price":2,"typeService":false})" << 400
        << QStringLiteral("La descripción no puede");
    QTest::newRow("round note too long")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/20/order/lines")
        << R"({"lines":[{"description":"Caña","quantity":1,"unitPrice":2,"vatRate":10,"note":")" + text(501) +
               R"("}]})"
        << 400 << QStringLiteral("La nota no puede");
    QTest::newRow("closing notes too long")
        << QByteArray("POST") << QStringLiteral("/api/tpv/cash-sessions/close")
        << R"({"countedCash":0,"closingNotes":")" + text(501) + R"("})" << 400
        << QStringLiteral("Las notas de cierre no pueden");
    QTest::newRow("quick note too long")
        << QByteArray("POST") << QStringLiteral("/api/categories")
        << R"({"name":"Zumos","color":"#16a34a","allowCombination":false,"quickNotes":[")" + text(101) +
               R"("]})"
        << 400 << QStringLiteral("Cada nota rápida no puede");
    QTest::newRow("space name with a NUL")
        << QByteArray("POST") << QStringLiteral("/api/tpv/spaces")
        << QByteArray(R"({"name":"Sal\u0000n","color":"#16a34a","sortOrder":0})") << 400
        << QStringLiteral("El nombre tiene caracteres de control");
    QTest::newRow("product name with an escape sequence")
        << QByteArray("POST") << QStringLiteral("/api/products")
        << QByteArray(R"({"name":"Tapa\u001b[2J","price":2,"typeService":false})") << 400
        << QStringLiteral("El nombre tiene caracteres de control");
    // A line feed in a note is accepted; the reply is expected to hold it JSON-escaped as \n.
    QTest::newRow("round note on two lines: kept")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/20/order/lines")
        << QByteArray(R"({"lines":[{"description":"Caña","quantity":1,"unitPrice":2,"vatRate":10,)"
                      R"("note":"sin hielo\ncon limón"}]})")
        << 200 << QStringLiteral("sin hielo\\ncon limón");
    QTest::newRow("preferences of 30 KB")
        << QByteArray("PUT") << QStringLiteral("/api/user/me/comandera-preferences")
        << R"({"vista":")" + text(30 * 1024) + R"("})" << 413 << QStringLiteral("preferencias");
}

void TestBackofficeLimits::textsHaveMaximumLengths()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, field);

    const ServerFixture::Reply reply = _server->call(method, path, body, _token);
    QCOMPARE(reply.status, status);
    // An empty field column means the reply body is not searched.
    if (!field.isEmpty())
        QVERIFY2(QString::fromUtf8(reply.body).contains(field), reply.body.constData());
    // Nothing too long was stored.
    const QJsonObject prefs =
        callApi(*_server, "GET", QStringLiteral("/api/user/me/comandera-preferences"), _token).object();
    // Checked after every row. Only the 30 KB row sends vista, and after it the stored preferences
    // must not contain that key.
    QVERIFY(!prefs.value(QStringLiteral("prefs")).toObject().contains(QStringLiteral("vista")));
}

namespace {

// A picture of one colour with a dot every seventh row: a few KB whatever its size.
QByteArray flatPng(const QSize &size)
{
    // Two colours in an indexed picture: fill(0) makes every pixel the first colour. A 1 at column
    // y % width on every seventh row gives, for 5600 × 5600, 800 dots.
    QImage image(size, QImage::Format_Indexed8);
    image.setColorTable({qRgb(200, 40, 40), qRgb(40, 40, 200)});
    image.fill(0);
    for (int y = 0; y < image.height(); y += 7)
        image.scanLine(y)[y % image.width()] = 1;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A one-pixel GIF (Qt writes none) whose header declares `width` × `height`.
QByteArray gif(quint16 width, quint16 height)
{
    QByteArray bytes = QByteArray::fromHex("474946383961010001008000"
                                           "00ffffff00000021f90401000000002c000000000100010000020244010"
                                           "03b");
    // Writes value low byte first at index at and high byte at at + 1.
    const auto put = [&bytes](int at, quint16 value) {
        bytes[at] = char(value & 0xff);
        bytes[at + 1] = char(value >> 8);
    };
    // Width and height are each written twice, at indexes 6 and 8 and again at 32 and 34.
    put(6, width);
    put(8, height);
    put(32, width);
    put(34, height);
    return bytes;
}

QByteArray pictureForm(const QByteArray &picture, const QByteArray &boundary)
{
    // The part carries no Content-Type of its own, and its filename has no extension.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"foto\"\r\n\r\n" +
           picture + "\r\n--" + boundary + "--\r\n";
}

} // namespace

void TestBackofficeLimits::picturesAreMeasuredBeforeTheyAreDecoded_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("status");

    // A flat 5600 × 5600 picture is a small file that would take 120 MB to decode.
    QTest::newRow("5600 × 5600 PNG: refused from its header")
        << flatPng(QSize(5600, 5600)) << QSize(5600, 5600) << 400;
    // Five thousand pixels in all, yet the row expects a refusal because of the width alone.
    QTest::newRow("5000 × 1 GIF: too wide") << gif(5000, 1) << QSize(5000, 1) << 400;
    // Within the limits: decoded on a worker thread and stored at 1024 px on its long side.
    QTest::newRow("4000 × 2500 PNG: decoded aside") << flatPng(QSize(4000, 2500)) << QSize(4000, 2500) << 200;
    // A 1 × 1 picture is expected to be stored at 1 × 1 by the size check at the end.
    QTest::newRow("GIF, as the README lists") << gif(1, 1) << QSize(1, 1) << 200;
}

// Three uploads at once of one picture, and another user's GET /api/user/info sent right
// after them: the info is answered at once, before the pictures, whatever they cost.
void TestBackofficeLimits::picturesAreMeasuredBeforeTheyAreDecoded()
{
    QFETCH(QByteArray, picture);
    QFETCH(QSize, size);
    QFETCH(int, status);

    const QByteArray boundary = "limite";
    const QByteArray form = pictureForm(picture, boundary);
    const QByteArray upload =
        "POST /api/products/1/image HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + _token +
        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        "\r\nContent-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form;
    // The waiter's token is used for the info request and for the final download, so a second user
    // is involved.
    const QByteArray waiter = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);

    std::vector<std::unique_ptr<RawConnection>> uploads;
    for (int i = 0; i < 3; ++i) {
        uploads.push_back(std::make_unique<RawConnection>(_server->baseUrl()));
        QVERIFY(uploads.back()->isConnected());
    }
    RawConnection info(_server->baseUrl());
    QVERIFY(info.isConnected());
    // Started before the uploads are written, so both times below are measured from that same
    // moment.
    QElapsedTimer clock;
    clock.start();
    for (const auto &connection : uploads)
        connection->write(upload);
    info.write(rawRequest("GET", "/api/user/info", {}, waiter));
    // Read straight after the uploads go out, so infoMs is how long the info request waited behind
    // them.
    const auto infoAnswer = info.read();
    const qint64 infoMs = clock.elapsed();
    QVERIFY(infoAnswer);
    QCOMPARE(infoAnswer->status, 200);
    qint64 slowestMs = 0;
    for (const auto &connection : uploads) {
        const auto answer = connection->read(60000);
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QVERIFY(!answer->body.isEmpty());
        // The time by which the last of the three uploads has been answered.
        slowestMs = std::max(slowestMs, clock.elapsed());
        if (status == 400)
            QVERIFY2(answer->message().contains(QStringLiteral("píxeles")), qPrintable(answer->message()));
    }
    qInfo("%s of %d KB: GET /api/user/info answered in %lld ms, the three uploads in %lld ms",
          QTest::currentDataTag(), int(picture.size() / 1024), infoMs, slowestMs);
    if (status == 400) {
        // Refusals come from the picture's header, so all three uploads have to be answered within
        // one second.
        QVERIFY2(slowestMs < 1000, qPrintable(QString::number(slowestMs)));
        return;
    }
    // Nothing decoded on the event thread: the info did not wait for the pictures.
    if (size.width() > 1024)
        QVERIFY2(infoMs * 2 < slowestMs, qPrintable(QStringLiteral("%1 %2").arg(infoMs).arg(slowestMs)));
    HttpCall download("GET", QStringLiteral("/api/products/1/image"));
    download.headers = {{"Authorization", "Bearer " + waiter}};
    const HttpResult stored = send(_server->baseUrl(), download);
    QCOMPARE(stored.status, 200);
    const QImage copy = QImage::fromData(stored.body);
    // Each side is capped at 1024 with the aspect kept: 4000 × 2500 fitted into 1024 × 1024 gives
    // 1024 × 640, while 1 × 1 stays 1 × 1.
    QCOMPARE(copy.size(),
             size.scaled(std::min(size.width(), 1024), std::min(size.height(), 1024), Qt::KeepAspectRatio));
}

// An employee without the catalogue permission announcing 5 MB to the picture upload is
// refused from the head: the answer comes before the body is sent, and thirty at once do
// not grow the server.
void TestBackofficeLimits::bodiesOfCallersWithoutRightsAreNotRead()
{
    ServerProcess server(testServerArguments());
    QVERIFY(server.isRunning());
    HttpCall login("POST", QStringLiteral("/api/auth"),
                   loginBody(DemoUsers::waiterUser, DemoUsers::waiterPassword));
    login.headers = {{"Content-Type", "application/json"}};
    const QByteArray waiter =
        send(server.baseUrl(), login).json().value(QStringLiteral("token")).toString().toUtf8();
    QVERIFY(!waiter.isEmpty());
    const qint64 before = residentKiB(server.pid());
    const qint64 length = 5 * 1024 * 1024;
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 30; ++i) {
        auto client = std::make_unique<RawConnection>(server.baseUrl());
        QVERIFY(client->isConnected());
        // Each client sends the head plus 64 KiB of the 5 MB it announced, and nothing after that.
        client->write("POST /api/products/1/image HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                      waiter + "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
                      QByteArray::number(length) + "\r\n\r\n" + QByteArray(64 * 1024, 'x'));
        clients.push_back(std::move(client));
    }
    // Every client gets 403 even though most of its body was never sent, and the server then
    // closes the connection.
    for (const auto &client : clients) {
        const auto answer = client->read();
        QVERIFY(answer);
        QCOMPARE(answer->status, 403);
        QVERIFY(!answer->message().isEmpty());
        QVERIFY(client->closedByServer());
    }
    const qint64 after = residentKiB(server.pid());
    qInfo("server RSS %lld KiB before thirty refused 5 MB uploads, %lld KiB after", before, after);
    // Thirty announcements of 5 MB would total 150 MB, yet the server's growth must stay under 32
    // × 1024 KiB.
    QVERIFY2(after - before < 32 * 1024, qPrintable(QString::number(after - before)));
}

QTEST_GUILESS_MAIN(TestBackofficeLimits)
#include "tst_backofficelimits.moc"
