/*
 * Checks the HTTP/1.1 handling of one duzorodo-server from the bytes on the socket. Most tests
 * write hand-built requests through RawConnection and read the responses one by one. loginRequest
 * assembles a complete login request with a correct Content-Length. The malformed-request rows
 * each expect an error status, Connection: close, a JSON message and a server-side close, followed
 * by proof that the server still answers others. The https test starts its own server with a test
 * certificate.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QFile>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

QByteArray loginRequest(const QByteArray &email, const QByteArray &password,
                        const QByteArray &extraHeaders = {})
{
    const QByteArray body = R"({"email":")" + email + R"(","password":")" + password + R"("})";
    return "POST /api/auth HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// The HTTP/1.1 layer of duzorodo-server, seen from the wire.
class TestBackofficeHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void keepAliveAnswersPipelinedRequestsInOrder();
    void bodyArrivingInPieces();
    void expectContinue();
    void http10ClosesAfterTheAnswer();
    void unknownPathAndMethod();
    void https();

private:
    std::unique_ptr<ServerFixture> _server;
};

void TestBackofficeHttp::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestBackofficeHttp::malformedRequestsAreRefused_data()
{
    // Each row pairs raw request bytes with the status that the refusal must carry.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("not HTTP") << QByteArray("HOLA\r\n\r\n") << 400;
    QTest::newRow("target without slash")
        << QByteArray("GET api/user/info HTTP/1.1\r\nHost: a\r\n\r\n") << 400;
    QTest::newRow("unknown HTTP version")
        << QByteArray("GET /api/user/info HTTP/2.0\r\nHost: a\r\n\r\n") << 505;
    QTest::newRow("header without colon")
        << QByteArray("GET /api/user/info HTTP/1.1\r\nHost a\r\n\r\n") << 400;
    QTest::newRow("blank before colon")
        << QByteArray("GET /api/user/info HTTP/1.1\r\nHost : a\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray(
                                          "GET /api/user/info HTTP/1.1\r\nHost: a\r\n  continued\r\n\r\n")
                                   << 400;
    QTest::newRow("Content-Length not a number")
        << QByteArray("POST /api/auth HTTP/1.1\r\nContent-Length: 12a\r\n\r\n") << 400;
    QTest::newRow("negative Content-Length")
        << QByteArray("POST /api/auth HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    // This row does send a 2-byte body; the conflict between the two Content-Length values alone
    // must get the 400.
    QTest::newRow("two different Content-Length")
        << QByteArray("POST /api/auth HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << 400;
    QTest::newRow("two Authorization headers")
        << QByteArray(
               "GET /api/user/info HTTP/1.1\r\nAuthorization: Bearer a\r\nAuthorization: Bearer b\r\n\r\n")
        << 400;
    QTest::newRow("chunked body")
        << QByteArray("POST /api/auth HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
        << 501;
    // No body bytes follow, so the 413 must come from the declared length alone.
    QTest::newRow("body too large") << QByteArray(
                                           "POST /api/auth HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n")
                                    << 413;
    QTest::newRow("head too large") << "GET /api/user/info HTTP/1.1\r\nX-Relleno: " +
                                           QByteArray(70 * 1024, 'a') + "\r\n\r\n"
                                    << 431;
    // This head never reaches a blank line, so the server has to refuse it on size alone rather
    // than wait for the head to end.
    QTest::newRow("head too large, never ending")
        << "GET /api/user/info HTTP/1.1\r\nX-Relleno: " + QByteArray(70 * 1024, 'a') << 431;
}

void TestBackofficeHttp::malformedRequestsAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    // Each row opens its own connection, since a refused request ends it.
    RawConnection client(_server->baseUrl());
    QVERIFY(client.isConnected());
    client.write(request);
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, status);
    QCOMPARE(response->header("Connection"), QByteArray("close"));
    QVERIFY(!QJsonDocument::fromJson(response->body)
                 .object()
                 .value(QStringLiteral("message"))
                 .toString()
                 .isEmpty());
    QVERIFY(client.closedByServer());

    // The server is still there for everybody else.
    QCOMPARE(_server->call("GET", QStringLiteral("/api/user/info")).status, 401);
}

void TestBackofficeHttp::keepAliveAnswersPipelinedRequestsInOrder()
{
    RawConnection client(_server->baseUrl());
    QVERIFY(client.isConnected());
    // Three requests go out in one write: an unknown user's login, an info call without a token,
    // and the owner's login. The distinct statuses and messages show the answers come back in
    // order.
    client.write(loginRequest("nadie@laesquina.es", "x") +
                 "GET /api/user/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
                 loginRequest(DemoUsers::ownerUser.toUtf8(), DemoUsers::ownerPassword.toUtf8()));

    const auto first = client.read();
    QVERIFY(first);
    QCOMPARE(first->status, 401);
    QCOMPARE(QJsonDocument::fromJson(first->body).object().value(QStringLiteral("message")).toString(),
             QStringLiteral("Usuario o contraseña incorrectos."));
    QCOMPARE(first->header("Connection"), QByteArray("keep-alive"));
    const auto second = client.read();
    QVERIFY(second);
    QCOMPARE(second->status, 401);
    QCOMPARE(QJsonDocument::fromJson(second->body).object().value(QStringLiteral("message")).toString(),
             QStringLiteral("Sesión no válida o caducada."));
    const auto third = client.read();
    QVERIFY(third);
    QCOMPARE(third->status, 200);
    const QByteArray token =
        QJsonDocument::fromJson(third->body).object().value(QStringLiteral("token")).toString().toUtf8();
    QVERIFY(!token.isEmpty());

    // Same connection, later on.
    client.write("GET /api/user/info HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                 "\r\n\r\n");
    const auto fourth = client.read();
    QVERIFY(fourth);
    QCOMPARE(fourth->status, 200);
    QVERIFY(client.isConnected());
}

void TestBackofficeHttp::bodyArrivingInPieces()
{
    RawConnection client(_server->baseUrl());
    // The request is cut across three writes. The first write is the head minus its last 10 bytes.
    // The second is 15 bytes covering those 10 plus the first 5 of the body. The third is the rest
    // of the body from headEnd + 5, so the head's end and the body both arrive split.
    const QByteArray request = loginRequest(DemoUsers::ownerUser.toUtf8(), DemoUsers::ownerPassword.toUtf8());
    const qsizetype headEnd = request.indexOf("\r\n\r\n") + 4;
    client.write(request.left(headEnd - 10));
    client.write(request.mid(headEnd - 10, 15));
    client.write(request.mid(headEnd + 5));
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, 200);
}

void TestBackofficeHttp::expectContinue()
{
    RawConnection client(_server->baseUrl());
    // Only the head is written at first. The server must send an interim 100 before the body is
    // sent, and then answer 200 to the completed request.
    const QByteArray request = loginRequest(DemoUsers::ownerUser.toUtf8(), DemoUsers::ownerPassword.toUtf8(),
                                            "Expect: 100-continue\r\n");
    const qsizetype headEnd = request.indexOf("\r\n\r\n") + 4;
    client.write(request.left(headEnd));
    const auto interim = client.read();
    QVERIFY(interim);
    QCOMPARE(interim->status, 100);
    client.write(request.mid(headEnd));
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, 200);
}

void TestBackofficeHttp::http10ClosesAfterTheAnswer()
{
    RawConnection client(_server->baseUrl());
    // This HTTP/1.0 request has no Host or Connection header. Even a 401 answer must end with the
    // server closing the connection.
    client.write("GET /api/user/me/permissions HTTP/1.0\r\n\r\n");
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, 401);
    QCOMPARE(response->header("Connection"), QByteArray("close"));
    QVERIFY(client.closedByServer());
}

void TestBackofficeHttp::unknownPathAndMethod()
{
    const auto missing = _server->call("GET", QStringLiteral("/api/no-existe"));
    QCOMPARE(missing.status, 404);
    QCOMPARE(QJsonDocument::fromJson(missing.body).object().value(QStringLiteral("message")).toString(),
             QStringLiteral("Recurso no encontrado."));
    // A raw connection is used so the Allow header of the 405 can be read. DELETE on an existing
    // path must name POST as its only method.
    RawConnection client(_server->baseUrl());
    client.write("DELETE /api/auth HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto wrongMethod = client.read();
    QVERIFY(wrongMethod);
    QCOMPARE(wrongMethod->status, 405);
    QCOMPARE(wrongMethod->header("Allow"), QByteArray("POST"));
}

void TestBackofficeHttp::https()
{
    const QString certificate = QStringLiteral(BACKOFFICE_TEST_DATA "/test-tls.crt");
    ServerFixture server({QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"),
                          QStringLiteral(BACKOFFICE_TEST_DATA "/test-tls.key")});
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));

    QFile file(certificate);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Trusting the test certificate as a CA lets the self-signed server pass verification for this
    // call only.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    HttpCall login("POST", QStringLiteral("/api/auth"),
                   jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                             {QStringLiteral("password"), DemoUsers::ownerPassword}}));
    login.headers = {{"Content-Type", "application/json"}};
    login.tls = trust;
    const HttpResult result = send(server.baseUrl(), login);
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.status, 200);
    QVERIFY(!result.json().value(QStringLiteral("token")).toString().isEmpty());

    // Without trusting the certificate the client refuses the server.
    login.tls.reset();
    QCOMPARE(send(server.baseUrl(), login).error, QNetworkReply::SslHandshakeFailedError);
    // Plain HTTP on the TLS port gets no HTTP answer.
    QUrl plain = server.baseUrl();
    plain.setScheme(QStringLiteral("http"));
    // The short timeout bounds the wait, since no HTTP answer is expected. A status of 0 means no
    // HTTP status was received.
    login.timeoutMs = 5000;
    QCOMPARE(send(plain, login).status, 0);
}

QTEST_GUILESS_MAIN(TestBackofficeHttp)
#include "tst_backofficehttp.moc"
