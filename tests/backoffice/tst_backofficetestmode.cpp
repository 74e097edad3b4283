/*
 * Drives the server's test-only control paths under /__test/ through ServerFixture: the request
 * log and queued faults that replace, delay or cut an answer. One server and one owner token serve
 * the whole class, and init clears faults and the log before every test. Faults are JSON objects
 * built by fault() and matched by path and, optionally, method. Each fault is used up after its
 * count of matches, or after one match when no count is given. A final test starts a separate
 * server process without these paths and shows they answer 404 there.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

// The /__test/ protocol: request log, injected faults and forced token expiry.
class TestBackofficeTestMode : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the class. The server and the owner token outlive every test, which is why
    // init must reset the server's state.
    void initTestCase();
    void init();
    void requestLogKeepsOrderAndNoSecrets();
    void statusFaultAnswersInsteadOfHandler();
    void faultCountAndMethod();
    void delayedAnswerIsHandledNormally();
    void delayLongerThanTheClientWaits();
    void cutConnection();
    void clearFaults();
    void invalidFault_data();
    void invalidFault();
    void controlPathsNeedTestMode_data();
    void controlPathsNeedTestMode();

private:
    // Sends an authenticated GET with the owner's token. timeoutMs lets a test give up sooner than
    // the server answers.
    HttpResult get(const QString &path, int timeoutMs = 30000);
    QJsonObject fault(const QString &path, std::initializer_list<std::pair<QString, QJsonValue>> fields);

    std::unique_ptr<ServerFixture> _server;
    QByteArray _token;
};

void TestBackofficeTestMode::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
}

void TestBackofficeTestMode::init()
{
    _server->clearFaults();
    _server->clearRequestLog();
}

HttpResult TestBackofficeTestMode::get(const QString &path, int timeoutMs)
{
    HttpCall call("GET", path);
    call.headers = {{"Authorization", "Bearer " + _token}};
    call.timeoutMs = timeoutMs;
    return send(_server->baseUrl(), call);
}

// Starts from the path and inserts each field as given, so a field named path would replace it.
// Nothing is validated here, so invalid faults reach the server exactly as written.
QJsonObject TestBackofficeTestMode::fault(const QString &path,
                                          std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject object{{QStringLiteral("path"), path}};
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

void TestBackofficeTestMode::requestLogKeepsOrderAndNoSecrets()
{
    const QString password = DemoUsers::waiterPassword;
    const QByteArray token = _server->tokenFor(DemoUsers::waiterUser, password);
    // The waiter's log-in through tokenFor is logged as a POST to /api/auth without a bearer
    // token, because init already emptied the log.
    _server->call("GET", QStringLiteral("/api/user/info"), {}, token);
    _server->call("GET", QStringLiteral("/api/user/me/permissions"));
    // The query string carries a token-like value, to check that the log keeps only the path.
    _server->call("DELETE", QStringLiteral("/api/no-existe?token=abc"));

    const auto reply = _server->call("GET", QStringLiteral("/__test/requests"));
    QCOMPARE(reply.status, 200);
    const auto entry = [](const char *method, const char *path, bool bearer) {
        return QJsonObject{{QStringLiteral("method"), QLatin1String(method)},
                           {QStringLiteral("path"), QLatin1String(path)},
                           {QStringLiteral("bearer"), bearer}};
    };
    // Four entries in call order. Each records the method, the path without its query and whether
    // a bearer token was sent. The GET of /__test/requests itself does not appear.
    const QJsonArray expected{entry("POST", "/api/auth", false), entry("GET", "/api/user/info", true),
                              entry("GET", "/api/user/me/permissions", false),
                              entry("DELETE", "/api/no-existe", false)};
    QCOMPARE(QJsonDocument::fromJson(reply.body).array(), expected);
    QVERIFY(!reply.body.contains(token));
    QVERIFY(!reply.body.contains(password.toUtf8()));
    QVERIFY(!reply.body.contains("abc"));
    // countRequests filters the log by method and path.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/user/info")), 1);

    _server->clearRequestLog();
    QCOMPARE(_server->requestLog(), QJsonArray());
}

void TestBackofficeTestMode::statusFaultAnswersInsteadOfHandler()
{
    // A status fault answers with its own status, body and content type, and the real handler
    // never runs.
    _server->addFault(fault(QStringLiteral("/api/user/info"),
                            {{QStringLiteral("status"), 503},
                             {QStringLiteral("body"), QStringLiteral("<html>Mantenimiento</html>")},
                             {QStringLiteral("contentType"), QStringLiteral("text/html")}}));
    const HttpResult faulted = get(QStringLiteral("/api/user/info"));
    QCOMPARE(faulted.status, 503);
    QCOMPARE(faulted.body, QByteArray("<html>Mantenimiento</html>"));
    QCOMPARE(faulted.contentType, QByteArray("text/html"));

    // A status fault stands in for authentication too, and JSON is the default type.
    _server->addFault(fault(
        QStringLiteral("/api/refresh"),
        {{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral(R"({"token":"t"})")}}));
    const auto refresh = _server->call("POST", QStringLiteral("/api/refresh"), "{}");
    QCOMPARE(refresh.status, 200);
    QCOMPARE(refresh.body, QByteArray(R"({"token":"t"})"));

    // A fault without count is used once, so this call reaches the real handler.
    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 200);
    // Both the faulted call and the real call are logged, whoever answered them.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/user/info")), 2);
}

void TestBackofficeTestMode::faultCountAndMethod()
{
    _server->addFault(fault(QStringLiteral("/api/user/info"),
                            {{QStringLiteral("status"), 500}, {QStringLiteral("count"), 2}}));
    // The method is given in lower case yet matches the POST below.
    _server->addFault(
        fault(QStringLiteral("/api/user/me/permissions"),
              {{QStringLiteral("status"), 418}, {QStringLiteral("method"), QStringLiteral("post")}}));

    // count 2 lets the fault answer two matching calls before the handler takes over, giving 500,
    // 500 and then 200. The GET to permissions in between does not match the POST-only fault.
    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 500);
    QCOMPARE(get(QStringLiteral("/api/user/me/permissions")).status, 200);
    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 500);
    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 200);
    // The POST fault was waiting for its method all along.
    QCOMPARE(_server->call("POST", QStringLiteral("/api/user/me/permissions")).status, 418);
    // With the fault used up, the real route answers 405 to a POST.
    QCOMPARE(_server->call("POST", QStringLiteral("/api/user/me/permissions")).status, 405);
    // An empty method counts every method: three GETs of info.
    QCOMPARE(_server->countRequests(QString(), QStringLiteral("/api/user/info")), 3);
}

void TestBackofficeTestMode::delayedAnswerIsHandledNormally()
{
    // A delay-only fault holds the request and then lets the real handler answer. Combined with a
    // status, it sends the faulted answer late.
    _server->addFault(fault(QStringLiteral("/api/user/info"), {{QStringLiteral("delayMs"), 400}}));
    _server->addFault(fault(QStringLiteral("/api/user/me/permissions"),
                            {{QStringLiteral("delayMs"), 300}, {QStringLiteral("status"), 502}}));

    const HttpResult delayed = get(QStringLiteral("/api/user/info"));
    QCOMPARE(delayed.status, 200);
    QCOMPARE(delayed.json().value(QStringLiteral("username")).toString(), DemoUsers::ownerUser);
    // The client's elapsedMs covers the whole round trip, so it cannot be shorter than the delay.
    QVERIFY2(delayed.elapsedMs >= 400, qPrintable(QString::number(delayed.elapsedMs)));

    const HttpResult delayedStatus = get(QStringLiteral("/api/user/me/permissions"));
    QCOMPARE(delayedStatus.status, 502);
    QVERIFY2(delayedStatus.elapsedMs >= 300, qPrintable(QString::number(delayedStatus.elapsedMs)));
}

void TestBackofficeTestMode::delayLongerThanTheClientWaits()
{
    _server->addFault(fault(QStringLiteral("/api/user/info"), {{QStringLiteral("delayMs"), 3000}}));
    // The client gives up after 300 ms, long before the 3000 ms delay, so the call is canceled
    // with status 0 and no answer.
    const HttpResult timedOut = get(QStringLiteral("/api/user/info"), 300);
    QCOMPARE(timedOut.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(timedOut.status, 0);
    // The server keeps serving other requests while one waits.
    const HttpResult next = get(QStringLiteral("/api/user/info"));
    QCOMPARE(next.status, 200);
    // Under 3000 ms shows the second request did not queue behind the first one's delay. The
    // timed-out call used up the fault.
    QVERIFY(next.elapsedMs < 3000);
}

void TestBackofficeTestMode::cutConnection()
{
    // cut closes the connection without an answer, which the client sees as RemoteHostClosedError
    // with an empty JSON body.
    _server->addFault(fault(QStringLiteral("/api/user/info"), {{QStringLiteral("cut"), true}}));
    const HttpResult cut = get(QStringLiteral("/api/user/info"));
    QCOMPARE(cut.error, QNetworkReply::RemoteHostClosedError);
    QVERIFY(cut.json().isEmpty());
    // The client was not able to retry its way around the fault.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/user/info")), 1);

    _server->addFault(fault(QStringLiteral("/api/user/info"),
                            {{QStringLiteral("cut"), true}, {QStringLiteral("delayMs"), 200}}));
    const HttpResult lateCut = get(QStringLiteral("/api/user/info"));
    QCOMPARE(lateCut.error, QNetworkReply::RemoteHostClosedError);
    // Combined with a delay, the cut happens only after the wait.
    QVERIFY(lateCut.elapsedMs >= 200);

    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 200);
    // Three GETs of info, one for each call in this test.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/user/info")), 3);
}

void TestBackofficeTestMode::clearFaults()
{
    // count 5 leaves four uses pending after the first call. clearFaults drops them all, so the
    // next call reaches the handler.
    _server->addFault(fault(QStringLiteral("/api/user/info"),
                            {{QStringLiteral("status"), 500}, {QStringLiteral("count"), 5}}));
    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 500);
    _server->clearFaults();
    QCOMPARE(get(QStringLiteral("/api/user/info")).status, 200);
}

void TestBackofficeTestMode::invalidFault_data()
{
    QTest::addColumn<QByteArray>("body");

    // The rows are refused in turn: a body that is not JSON, a missing or relative path, a fault
    // that does nothing, status 99, count 0, a fractional delayMs and a cut given as text.
    QTest::newRow("not JSON") << QByteArray("path=/api/auth");
    QTest::newRow("no path") << QByteArray(R"({"status":500})");
    QTest::newRow("relative path") << QByteArray(R"({"path":"api/auth","status":500})");
    QTest::newRow("nothing to do") << QByteArray(R"({"path":"/api/auth"})");
    QTest::newRow("status out of range") << QByteArray(R"({"path":"/api/auth","status":99})");
    QTest::newRow("count zero") << QByteArray(R"({"path":"/api/auth","status":500,"count":0})");
    QTest::newRow("fractional delay") << QByteArray(R"({"path":"/api/auth","delayMs":1.5})");
    QTest::newRow("cut as text") << QByteArray(R"({"path":"/api/auth","cut":"yes"})");
}

void TestBackofficeTestMode::invalidFault()
{
    QFETCH(QByteArray, body);
    const auto reply = _server->call("POST", QStringLiteral("/__test/faults"), body);
    // Each refusal is a 400 with a non-empty message field.
    QCOMPARE(reply.status, 400);
    QVERIFY(
        !QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("message")).toString().isEmpty());
    // Nothing was queued.
    QCOMPARE(_server->call("POST", QStringLiteral("/api/auth"), "{}").status, 400);
}

void TestBackofficeTestMode::controlPathsNeedTestMode_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");

    QTest::newRow("request log") << QByteArray("GET") << QStringLiteral("/__test/requests");
    QTest::newRow("clear request log") << QByteArray("DELETE") << QStringLiteral("/__test/requests");
    QTest::newRow("add fault") << QByteArray("POST") << QStringLiteral("/__test/faults");
    QTest::newRow("clear faults") << QByteArray("DELETE") << QStringLiteral("/__test/faults");
    QTest::newRow("expire tokens") << QByteArray("POST") << QStringLiteral("/__test/expire-tokens");
}

void TestBackofficeTestMode::controlPathsNeedTestMode()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);

    // static starts this server once for all data rows. It gets only a listen address, an
    // in-memory database and the demo seed, and port 0 lets the system pick a free port.
    static ServerProcess plain({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--db"), QStringLiteral(":memory:"), QStringLiteral("--seed"),
                                QStringLiteral("demo")});
    QVERIFY2(plain.isRunning(), qPrintable(plain.output()));
    const QByteArray body =
        jsonBody({{QStringLiteral("path"), QStringLiteral("/api/auth")}, {QStringLiteral("status"), 500}});
    const HttpResult result = send(plain.baseUrl(), HttpCall(method, path, body));
    // Without test mode, each control path answers 404.
    QCOMPARE(result.status, 404);

    // And they changed nothing: the fault body above was not queued.
    HttpCall login("POST", QStringLiteral("/api/auth"),
                   jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                             {QStringLiteral("password"), DemoUsers::ownerPassword}}));
    QCOMPARE(send(plain.baseUrl(), login).status, 200);
}

QTEST_GUILESS_MAIN(TestBackofficeTestMode)
#include "tst_backofficetestmode.moc"
