/*
 * Exercises the back office's authentication over HTTP against a test server started by
 * ServerFixture. It covers password log-in and its error answers, back-off per name and address,
 * refresh-token rotation, forced and command-line token expiry, bearer checks, and the user info
 * and permissions each caller receives. One shared server, created in initTestCase, serves most
 * slots, and its state carries from slot to slot in declaration order, the order QtTest runs them.
 * Slots whose effects would leak, such as back-off counters or a changed token lifetime, start a
 * ServerFixture of their own. Data-driven slots pair a _data function that builds rows with a slot
 * that fetches and checks them.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {
// Failures of one name from one address that cost no waiting.
constexpr int kFreeFailures = 5;
} // namespace

// Log-in, token renewal, expiry and what each caller may read.
class TestBackofficeAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void failuresBackOffPerNameAndAddress();
    void otherRequestsAreAnsweredDuringLogIns();
    void refreshRotates();
    void expiredTokensAreRefusedButRefreshWorks();
    void tokenLifetimeFromCommandLine();
    void bearerRequired_data();
    void bearerRequired();
    void userInfoIsScopedToTheCaller_data();
    void userInfoIsScopedToTheCaller();
    void permissions_data();
    void permissions();

private:
    // Posts the given name and password as a JSON body to /api/auth on the shared server and
    // returns the raw reply, whatever its status.
    ServerFixture::Reply login(const QString &user, const QString &password);
    // Parses the log-in reply body as a JSON object; a reply that is not a JSON object yields an
    // empty object, so callers check the token strings they take from it.
    QJsonObject tokensFor(const QString &user, const QString &password);

    // Created once in initTestCase and shared by every slot that does not build its own server, so
    // anything a slot changes on it is seen by the slots after it.
    std::unique_ptr<ServerFixture> _server;
};

void TestBackofficeAuth::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    // A failure in initTestCase stops the whole run, so no slot runs against a server that did not
    // start; startError explains why.
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

ServerFixture::Reply TestBackofficeAuth::login(const QString &user, const QString &password)
{
    return _server->call("POST", QStringLiteral("/api/auth"),
                         jsonBody({{QStringLiteral("email"), user}, {QStringLiteral("password"), password}}));
}

QJsonObject TestBackofficeAuth::tokensFor(const QString &user, const QString &password)
{
    return QJsonDocument::fromJson(login(user, password).body).object();
}

void TestBackofficeAuth::login_data()
{
    // Each row gives the raw request body, the expected HTTP status and, for refused log-ins only,
    // the exact message the server must return.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const auto credentials = [](const QString &user, const QString &password) {
        return jsonBody({{QStringLiteral("email"), user}, {QStringLiteral("password"), password}});
    };
    QTest::newRow("owner") << credentials(DemoUsers::ownerUser, DemoUsers::ownerPassword) << 200 << QString();
    QTest::newRow("waiter") << credentials(DemoUsers::waiterUser, DemoUsers::waiterPassword) << 200
                            << QString();
    // Leading and trailing blanks and capitals in the name still log in, so the server trims and
    // case-folds names before looking them up.
    QTest::newRow("user name in capitals and with blanks")
        << credentials(QStringLiteral("  LOLA@LaEsquina.es "), DemoUsers::ownerPassword) << 200 << QString();
    QTest::newRow("wrong password") << credentials(DemoUsers::noTillUser, QStringLiteral("camarero")) << 401
                                    << QStringLiteral("Usuario o contraseña incorrectos.");
    // The same user as the previous row, refused again: passwords are compared case-sensitively,
    // unlike names.
    QTest::newRow("password in another case")
        << credentials(DemoUsers::noTillUser, QStringLiteral("CAMARERA")) << 401
        << QStringLiteral("Usuario o contraseña incorrectos.");
    QTest::newRow("unknown user") << credentials(QStringLiteral("nadie@laesquina.es"), QStringLiteral("x"))
                                  << 401 << QStringLiteral("Usuario o contraseña incorrectos.");
    QTest::newRow("disabled account")
        << credentials(DemoUsers::disabledUser, DemoUsers::disabledPassword) << 403
        << QStringLiteral("Tu cuenta está desactivada. Contacta con el administrador.");
    // A disabled account with a wrong password gets the generic 401, not the 403 of the row above,
    // so the account's state is only disclosed after a correct password.
    QTest::newRow("disabled account, wrong password does not reveal it")
        << credentials(DemoUsers::disabledUser, QStringLiteral("otra")) << 401
        << QStringLiteral("Usuario o contraseña incorrectos.");
    // Non-JSON text, a JSON array, a missing field, a field of the wrong type and an empty body
    // all get the same 400 and message.
    const QString malformed = QStringLiteral("Petición no válida: se esperan «email» y «password».");
    QTest::newRow("not JSON") << QByteArray("email=lola&password=x") << 400 << malformed;
    QTest::newRow("JSON array") << QByteArray(R"(["lola@laesquina.es","esquina2026"])") << 400 << malformed;
    QTest::newRow("password missing") << QByteArray(R"({"email":"lola@laesquina.es"})") << 400 << malformed;
    QTest::newRow("email not text") << QByteArray(R"({"email":7,"password":"esquina2026"})") << 400
                                    << malformed;
    QTest::newRow("empty body") << QByteArray() << 400 << malformed;
}

void TestBackofficeAuth::login()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);

    const auto reply = _server->call("POST", QStringLiteral("/api/auth"), body);
    QCOMPARE(reply.status, status);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    if (status == 200) {
        const QString token = answer.value(QStringLiteral("token")).toString();
        const QString refreshToken = answer.value(QStringLiteral("refreshToken")).toString();
        // Both tokens must be at least 43 characters long and must differ from each other.
        QVERIFY(token.size() >= 43);
        QVERIFY(refreshToken.size() >= 43);
        QVERIFY(token != refreshToken);
        // The fresh access token must be accepted at once by an endpoint that requires a bearer.
        QCOMPARE(_server->call("GET", QStringLiteral("/api/user/info"), {}, token.toUtf8()).status, 200);
    } else {
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), message);
        // Refused log-ins must carry no token in their answer, whatever status they get.
        QVERIFY(!answer.contains(QStringLiteral("token")));
    }
}

void TestBackofficeAuth::failuresBackOffPerNameAndAddress()
{
    // A server of its own: the back-off must not leak into the other tests.
    ServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    // Two loopback addresses act as two clients, so the counters kept per name and address can be
    // told apart.
    const QHostAddress guesser(QStringLiteral("127.0.0.2"));
    const QHostAddress till(QStringLiteral("127.0.0.1"));
    // Each attempt opens a new raw connection bound to the given source address and waits up to 20
    // s for the answer; value_or ensures a value comes back for the status comparisons.
    const auto attempt = [&server](const QHostAddress &from, const QString &user, const QString &password) {
        RawConnection connection(server.baseUrl(), from);
        connection.write(
            rawRequest("POST", "/api/auth",
                       jsonBody({{QStringLiteral("email"), user}, {QStringLiteral("password"), password}})));
        return connection.read(20000).value_or(RawAnswer());
    };

    for (int i = 0; i < kFreeFailures; ++i)
        QCOMPARE(attempt(guesser, DemoUsers::ownerUser, QStringLiteral("mal")).status, 401);
    // The sixth failure, one beyond the free ones, is still answered 401; the wait applies from
    // the next attempt onwards.
    QCOMPARE(attempt(guesser, DemoUsers::ownerUser, QStringLiteral("mal")).status, 401);
    // Now that pair waits, whatever it sends and however it spells the name.
    RawAnswer waiting = attempt(guesser, DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QCOMPARE(waiting.status, 429);
    QCOMPARE(waiting.message(), QStringLiteral("Demasiados intentos. Espera un poco e inténtalo de nuevo."));
    // Worked number: after one failure beyond the free five, the wait is 1 second.
    QCOMPARE(waiting.header("Retry-After"), QByteArray("1"));
    QCOMPARE(attempt(guesser, QStringLiteral("LOLA@laesquina.es"), DemoUsers::ownerPassword).status, 429);

    // The owner at the till gets in while someone else guesses.
    QCOMPARE(attempt(till, DemoUsers::ownerUser, DemoUsers::ownerPassword).status, 200);
    // And the guesser's other names are not held back.
    QCOMPARE(attempt(guesser, DemoUsers::waiterUser, DemoUsers::waiterPassword).status, 200);

    // Each further failure doubles the wait. Waiting attempts were not counted.
    int status = 429;
    // Polls every 100 ms for up to 5 s until the 1-second wait ends; any 429 answers in the
    // meantime must not add to the count.
    for (QDeadlineTimer deadline(5000); status == 429 && !deadline.hasExpired(); QThread::msleep(100))
        status = attempt(guesser, DemoUsers::ownerUser, QStringLiteral("mal")).status;
    // A 401 here is the seventh failure, made once the wait had run out.
    QCOMPARE(status, 401);
    waiting = attempt(guesser, DemoUsers::ownerUser, QStringLiteral("mal"));
    QCOMPARE(waiting.status, 429);
    // One more failure than at the first 429 doubles the wait from 1 to 2 seconds.
    QCOMPARE(waiting.header("Retry-After"), QByteArray("2"));
}

void TestBackofficeAuth::otherRequestsAreAnsweredDuringLogIns()
{
    // A server of its own, so these 32 log-ins from one address leave no state on the shared one.
    ServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    const QByteArray token = server.tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!token.isEmpty());

    // 32 log-ins at once, from an address of their own (the limit per address is not the point).
    std::vector<std::unique_ptr<RawConnection>> logins;
    for (int i = 0; i < 32; ++i) {
        logins.push_back(
            std::make_unique<RawConnection>(server.baseUrl(), QHostAddress(QStringLiteral("127.0.0.3"))));
        // All connections must be open before any request is written, so the log-ins arrive
        // together.
        QVERIFY(logins.back()->isConnected());
    }
    const QByteArray login = rawRequest("POST", "/api/auth",
                                        jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                                                  {QStringLiteral("password"), DemoUsers::ownerPassword}}));
    QElapsedTimer elapsed;
    elapsed.start();
    // Writes every request first and only then waits for each to be flushed, up to 5 s apiece, so
    // the server receives them close together.
    for (auto &connection : logins)
        connection->socket().write(login);
    for (auto &connection : logins)
        connection->socket().waitForBytesWritten(5000);

    // Uses the default source address and the token taken before the burst, so this request does
    // not wait on a log-in of its own.
    RawConnection list(server.baseUrl());
    list.write(rawRequest("GET", "/api/products?page=0&size=100", {}, token));
    const auto products = list.read(30000);
    // Measured from the start of the log-in writes, so it shows how long the list waited behind
    // the burst.
    const qint64 listMs = elapsed.elapsed();
    QVERIFY(products);
    QCOMPARE(products->status, 200);
    int answeredBefore = 0;
    for (auto &connection : logins) {
        // A zero timeout lets pending socket data be read in without blocking, so bytesAvailable
        // counts only answers already here.
        connection->socket().waitForReadyRead(0);
        if (connection->socket().bytesAvailable() > 0)
            ++answeredBefore;
    }

    // Every log-in used correct credentials, so all must still succeed within 60 s each; none of
    // them trips the back-off.
    for (auto &connection : logins) {
        const auto answer = connection->read(60000);
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
    qInfo("product list answered after %lld ms with %d of 32 log-ins answered; all log-ins after %lld ms",
          listMs, answeredBefore, elapsed.elapsed());
    // The hashing takes the worker threads; the event thread answered the list meanwhile.
    QVERIFY2(answeredBefore < 16, qPrintable(QString::number(answeredBefore)));
}

void TestBackofficeAuth::refreshRotates()
{
    // Posts a refresh token, as a JSON string field, to /api/refresh on the shared server.
    const auto refresh = [this](const QString &refreshToken) {
        return _server->call("POST", QStringLiteral("/api/refresh"),
                             jsonBody({{QStringLiteral("refreshToken"), refreshToken}}));
    };
    const QJsonObject first = tokensFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    const QString firstRefresh = first.value(QStringLiteral("refreshToken")).toString();
    QVERIFY(!firstRefresh.isEmpty());

    const auto renewed = refresh(firstRefresh);
    QCOMPARE(renewed.status, 200);
    const QJsonObject second = QJsonDocument::fromJson(renewed.body).object();
    const QString secondToken = second.value(QStringLiteral("token")).toString();
    const QString secondRefresh = second.value(QStringLiteral("refreshToken")).toString();
    QVERIFY(!secondToken.isEmpty());
    // Each refresh returns a new pair, so neither the refresh nor the access token repeats an
    // earlier one.
    QVERIFY(secondRefresh != firstRefresh);
    QVERIFY(secondToken != first.value(QStringLiteral("token")).toString());
    const auto info = _server->call("GET", QStringLiteral("/api/user/info"), {}, secondToken.toUtf8());
    QCOMPARE(info.status, 200);
    // The renewed access token still identifies the same user as the original log-in.
    QCOMPARE(QJsonDocument::fromJson(info.body).object().value(QStringLiteral("username")).toString(),
             DemoUsers::waiterUser);

    // The first refresh token was spent by the renewal above, so reusing it is refused with a
    // message.
    const auto reused = refresh(firstRefresh);
    QCOMPARE(reused.status, 401);
    QVERIFY(
        !QJsonDocument::fromJson(reused.body).object().value(QStringLiteral("message")).toString().isEmpty());
    QCOMPARE(refresh(secondRefresh).status, 200);
    // The second refresh token also works exactly once: first 200, then 401.
    QCOMPARE(refresh(secondRefresh).status, 401);

    // An access token is no refresh token.
    QCOMPARE(refresh(secondToken).status, 401);
    // An empty string is well formed but invalid, hence 401; a number where a string is expected
    // is malformed, hence 400, as with log-in bodies.
    QCOMPARE(refresh(QString()).status, 401);
    QCOMPARE(
        _server->call("POST", QStringLiteral("/api/refresh"), QByteArray(R"({"refreshToken":5})")).status,
        400);
}

void TestBackofficeAuth::expiredTokensAreRefusedButRefreshWorks()
{
    // The tokens must be taken before expireAllTokens so that they are among those it affects.
    const QJsonObject tokens = tokensFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    const QByteArray token = tokens.value(QStringLiteral("token")).toString().toUtf8();
    QCOMPARE(_server->call("GET", QStringLiteral("/api/user/info"), {}, token).status, 200);

    // Affects the shared server; the slots after this one obtain fresh tokens through tokenFor, so
    // they do not depend on tokens issued here.
    _server->expireAllTokens();
    const auto refused = _server->call("GET", QStringLiteral("/api/user/info"), {}, token);
    QCOMPARE(refused.status, 401);
    QVERIFY(!QJsonDocument::fromJson(refused.body)
                 .object()
                 .value(QStringLiteral("message"))
                 .toString()
                 .isEmpty());
    // The refusal is not limited to one endpoint: the permissions endpoint rejects the expired
    // token too.
    QCOMPARE(_server->call("GET", QStringLiteral("/api/user/me/permissions"), {}, token).status, 401);

    // The refresh token taken before expiry is still accepted, so forced expiry leaves refresh
    // tokens usable.
    const auto renewed = _server->call("POST", QStringLiteral("/api/refresh"),
                                       jsonBody({{QStringLiteral("refreshToken"),
                                                  tokens.value(QStringLiteral("refreshToken")).toString()}}));
    QCOMPARE(renewed.status, 200);
    const QByteArray newToken =
        QJsonDocument::fromJson(renewed.body).object().value(QStringLiteral("token")).toString().toUtf8();
    QCOMPARE(_server->call("GET", QStringLiteral("/api/user/info"), {}, newToken).status, 200);
    // Renewal does not revive the old access token; only the new one is accepted.
    QCOMPARE(_server->call("GET", QStringLiteral("/api/user/info"), {}, token).status, 401);
}

void TestBackofficeAuth::tokenLifetimeFromCommandLine()
{
    // A lifetime of 1 given on the command line must make a freshly issued token be refused within
    // the 10-second polling window below.
    ServerFixture server({QStringLiteral("--token-ttl"), QStringLiteral("1")});
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    const QByteArray token = server.tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!token.isEmpty());
    // QTRY_COMPARE_WITH_TIMEOUT repeats the call until it returns 401 or 10 s pass, so the test
    // does not depend on exact timing.
    QTRY_COMPARE_WITH_TIMEOUT(server.call("GET", QStringLiteral("/api/user/info"), {}, token).status, 401,
                              10000);
}

void TestBackofficeAuth::bearerRequired_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");

    // Four paths times four header variants give 16 rows; the path is put into each row name so
    // the names stay unique.
    for (const QString &path : {QStringLiteral("/api/user/info"), QStringLiteral("/api/user/me/permissions"),
                                QStringLiteral("/api/events/stream"), QStringLiteral("/api/tickets/1/pdf")}) {
        const QByteArray name = path.toUtf8();
        QTest::newRow((name + ": no header").constData()) << path << QByteArray();
        QTest::newRow((name + ": empty bearer").constData()) << path << QByteArray("Bearer ");
        QTest::newRow((name + ": unknown token").constData())
            << path << QByteArray("Bearer i2vJlr6lsGvp70Dms43Ytguqmtgto_RI9pByUAKjTLk");
        QTest::newRow((name + ": other scheme").constData()) << path << QByteArray("Basic bG9sYTplc3F1aW5h");
    }
}

void TestBackofficeAuth::bearerRequired()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);

    HttpCall call{"GET", path};
    // An empty column value means no Authorization header is sent at all, which differs from the
    // row that sends "Bearer " with nothing after it.
    if (!authorization.isEmpty())
        call.headers = {{"Authorization", authorization}};
    // Goes through send rather than _server->call so the headers are exactly those set above.
    const HttpResult result = send(_server->baseUrl(), call);
    QCOMPARE(result.status, 401);
    // All four kinds of failure get the same message, so the answer does not reveal which check
    // failed.
    QCOMPARE(result.json().value(QStringLiteral("message")).toString(),
             QStringLiteral("Sesión no válida o caducada."));
}

void TestBackofficeAuth::userInfoIsScopedToTheCaller_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("expected");

    // Company fields shared by the owner and the waiter of the same business; each user's info
    // reflects their own company.
    const QJsonObject esquina{
        {QStringLiteral("companyName"), QStringLiteral("Taberna La Esquina")},
        {QStringLiteral("companyNifCif"), QStringLiteral("B12345678")},
        {QStringLiteral("companyAddress"), QStringLiteral("Calle Mayor 12")},
        {QStringLiteral("companyPostalCode"), QStringLiteral("28013")},
        {QStringLiteral("companyCity"), QStringLiteral("Madrid")},
    };
    QJsonObject owner = esquina;
    owner.insert(QStringLiteral("username"), DemoUsers::ownerUser);
    owner.insert(QStringLiteral("email"), DemoUsers::ownerUser);
    owner.insert(QStringLiteral("name"), QStringLiteral("Lola Martín"));
    owner.insert(QStringLiteral("isOwner"), true);
    QTest::newRow("owner of the demo bar") << DemoUsers::ownerUser << DemoUsers::ownerPassword << owner;

    QJsonObject waiter = esquina;
    waiter.insert(QStringLiteral("username"), DemoUsers::waiterUser);
    waiter.insert(QStringLiteral("isOwner"), false);
    QTest::newRow("waiter of the demo bar") << DemoUsers::waiterUser << DemoUsers::waiterPassword << waiter;

    // A user of a different business must receive that business's company fields, not those of the
    // rows above.
    const QJsonObject other{
        {QStringLiteral("username"), QStringLiteral("otro@barotro.es")},
        {QStringLiteral("companyName"), QStringLiteral("Bar Otro")},
        {QStringLiteral("companyCity"), QStringLiteral("Sevilla")},
        {QStringLiteral("isOwner"), true},
    };
    QTest::newRow("owner of another business")
        << QStringLiteral("otro@barotro.es") << QStringLiteral("otro2026") << other;
}

void TestBackofficeAuth::userInfoIsScopedToTheCaller()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QJsonObject, expected);

    const QByteArray token = _server->tokenFor(user, password);
    QVERIFY(!token.isEmpty());
    const auto reply = _server->call("GET", QStringLiteral("/api/user/info"), {}, token);
    QCOMPARE(reply.status, 200);
    const QJsonObject info = QJsonDocument::fromJson(reply.body).object();
    // The id, phone, contact e-mail and name are only required to be present with the right JSON
    // type, since their values are not fixed by the rows.
    QVERIFY(info.value(QStringLiteral("id")).isDouble());
    for (const QString &key :
         {QStringLiteral("companyPhone"), QStringLiteral("companyContactEmail"), QStringLiteral("name")})
        QVERIFY2(info.value(key).isString(), qPrintable(key));
    // Compares only the keys a row lists, so the answer may hold more keys than the row does.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(info.value(it.key()), it.value());
}

void TestBackofficeAuth::permissions_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("expected");

    // Builds the three till permissions the server interprets, in the order use, articles, spaces.
    const auto till = [](bool usar, bool articulos, bool espacios) {
        return QJsonObject{{QStringLiteral("tpv_usar"), usar},
                           {QStringLiteral("tpv_articulos"), articulos},
                           {QStringLiteral("tpv_espacios"), espacios}};
    };
    QTest::newRow("owner has the whole till")
        << DemoUsers::ownerUser << DemoUsers::ownerPassword << till(true, true, true);
    QJsonObject waiter = till(true, false, false);
    // Keys the server does not interpret come back as stored.
    waiter.insert(QStringLiteral("tpv_anular_lineas"), false);
    QTest::newRow("waiter may use the till only")
        << DemoUsers::waiterUser << DemoUsers::waiterPassword << waiter;
    QTest::newRow("employee without till")
        << DemoUsers::noTillUser << DemoUsers::noTillPassword << till(false, false, false);
    // Owning a business gives the whole till there too, whichever business it is.
    QTest::newRow("owner of another business")
        << QStringLiteral("otro@barotro.es") << QStringLiteral("otro2026") << till(true, true, true);
}

void TestBackofficeAuth::permissions()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QJsonObject, expected);

    const QByteArray token = _server->tokenFor(user, password);
    QVERIFY(!token.isEmpty());
    const auto reply = _server->call("GET", QStringLiteral("/api/user/me/permissions"), {}, token);
    QCOMPARE(reply.status, 200);
    // The whole object is compared, so extra or missing keys fail, unlike the subset check in
    // userInfoIsScopedToTheCaller.
    QCOMPARE(QJsonDocument::fromJson(reply.body).object(), expected);
}

// Runs the slots under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestBackofficeAuth)
#include "tst_backofficeauth.moc"
