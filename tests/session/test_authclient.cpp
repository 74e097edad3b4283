/*
 * Checks how the shared AuthHttpClient renews or gives up a session against a local ServerFixture.
 * Each test logs in through AuthService, then forces 401s with expireAllTokens or injected faults
 * (status, body, delay, cut connection, repeat count). It counts the requests the fixture logged
 * to see how many renewals and logins the client made. initTestCase starts the server once and
 * points the current Settings at it. init gives each test a fresh MemoryStore as the shared secure
 * store and a reset client, and clears faults, the request log and a counter of session-expired
 * notices, so no test sees another's tokens or faults.
 */
#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/authservice.h"
#include "services/securestore.h"
#include "services/storageservice.h"

#include "await.h"
#include "serverfixture.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTest>

class TestAuthClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sendsBearerAndPassesStatusesThrough();
    void concurrent401sShareOneRefresh();
    void late401AfterNewTokenRetriesWithoutRenewing();
    void late401AfterLogOutLeavesTheNextSessionAlone();
    void unreachableRenewalKeepsTokens_data();
    void unreachableRenewalKeepsTokens();
    void refusedRenewalEndsTheSessionOnce();
    void refreshWithoutRefreshTokenFallsBackToSilentLogin();
    void noRefreshTokenGoesStraightToSilentLogin();
    void secondUnauthorizedIsReturned();

private:
    // Clears the request log after logging in, so later counts include only the requests made by
    // the test itself.
    void logIn(const QString &user = DemoUsers::waiterUser,
               const QString &password = DemoUsers::waiterPassword);
    // Goes through the shared client instance, so it uses whatever tokens and renewal state the
    // test has set up in storage.
    QCoro::Task<HttpResponse> userInfo();

    std::unique_ptr<ServerFixture> _server;
    std::shared_ptr<MemoryStore> _store;
    // Counts calls to onSessionExpired; reset in init so each test starts at zero.
    int _expiredCallbacks = 0;
};

void TestAuthClient::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    Settings::setCurrent(settings);
}

void TestAuthClient::init()
{
    _store = std::make_shared<MemoryStore>();
    SecureStore::setShared(_store);
    // A fresh client per test keeps one test's expired-session state from reaching the next.
    AuthHttpClient::resetInstance();
    _expiredCallbacks = 0;
    // The lambda captures this and stays installed until the next init replaces it.
    AuthHttpClient::onSessionExpired = [this] { ++_expiredCallbacks; };
    _server->clearFaults();
    _server->clearRequestLog();
}

void TestAuthClient::logIn(const QString &user, const QString &password)
{
    await(AuthService().login(user, password));
    _server->clearRequestLog();
}

QCoro::Task<HttpResponse> TestAuthClient::userInfo()
{
    return AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/info"));
}

void TestAuthClient::sendsBearerAndPassesStatusesThrough()
{
    logIn();
    const HttpResponse ok = await(userInfo());
    QCOMPARE(ok.statusCode, 200);
    QVERIFY(ok.body.contains(QStringLiteral("pablo@laesquina.es")));

    // An error status other than 401 must come back unchanged, with the message taken from the
    // body; the log then holds exactly the two user/info calls and no renewal.
    _server->addFault({{"path", "/api/user/info"}, {"status", 404}, {"body", R"({"message":"No existe"})"}});
    const HttpResponse missing = await(userInfo());
    QCOMPARE(missing.statusCode, 404);
    QCOMPARE(errorMessage(missing, QStringLiteral("x")), QStringLiteral("No existe"));

    const QJsonArray log = _server->requestLog();
    QCOMPARE(log.size(), 2);
    QVERIFY(log.at(0).toObject().value("bearer").toBool());
}

void TestAuthClient::concurrent401sShareOneRefresh()
{
    logIn();
    const auto oldToken = await(StorageService().getToken());
    _server->expireAllTokens();
    _server->clearRequestLog();

    // Both requests are started before either is awaited, so both meet the expired token; only one
    // POST /api/refresh may follow, and each endpoint is called twice, once refused and once
    // retried.
    auto first = userInfo();
    auto second =
        AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/me/permissions"));
    const HttpResponse a = await(std::move(first));
    const HttpResponse b = await(std::move(second));
    QCOMPARE(a.statusCode, 200);
    QCOMPARE(b.statusCode, 200);
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 1);
    QCOMPARE(_server->countRequests("GET", "/api/user/info"), 2);
    QCOMPARE(_server->countRequests("GET", "/api/user/me/permissions"), 2);
    QVERIFY(await(StorageService().getToken()) != oldToken);
    QCOMPARE(_expiredCallbacks, 0);
}

void TestAuthClient::late401AfterNewTokenRetriesWithoutRenewing()
{
    logIn();
    _server->expireAllTokens();
    _server->clearRequestLog();
    // The slow call's 401 arrives after the quick one has already renewed the token.
    _server->addFault({{"path", "/api/user/me/permissions"}, {"delayMs", 700}});
    auto slow =
        AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/me/permissions"));
    auto quick = userInfo();
    QCOMPARE(await(std::move(quick)).statusCode, 200);
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 1);
    QCOMPARE(await(std::move(slow)).statusCode, 200);
    // Still one refresh after the slow request completes: its 401 is retried with the new token
    // instead of starting a second renewal.
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 1);
    QCOMPARE(_server->countRequests("GET", "/api/user/me/permissions"), 2);
}

void TestAuthClient::late401AfterLogOutLeavesTheNextSessionAlone()
{
    logIn();
    _server->expireAllTokens();
    _server->clearRequestLog();
    _server->addFault({{"path", "/api/user/me/permissions"}, {"delayMs", 700}});
    auto stale =
        AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/me/permissions"));
    // Waits until the fixture has logged the delayed request, so the tokens are deleted while its
    // answer is still pending.
    QTRY_COMPARE(_server->countRequests("GET", "/api/user/me/permissions"), 1);
    // The user logs out while the call is on its way; its refusal renews nothing and ends
    // no session, so the next person's log-in is not thrown out.
    await(StorageService().deleteToken());
    await(StorageService().deleteRefreshToken());
    // The stale request fails as expired, yet no callback, refresh or silent login follows.
    QCOMPARE(awaitFailure(std::move(stale)), std::optional<QString>(AuthHttpClient::kSessionExpired));
    QCOMPARE(_expiredCallbacks, 0);
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 0);
    QCOMPARE(_server->countRequests("POST", "/api/auth"), 0);
}

void TestAuthClient::unreachableRenewalKeepsTokens_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // Three ways a renewal can fail to produce a usable answer; each must fail as kNoConnection
    // and keep both stored tokens untouched.
    QTest::newRow("503") << QJsonObject{{"path", "/api/refresh"}, {"status", 503}};
    QTest::newRow("unreadable body") << QJsonObject{
        {"path", "/api/refresh"}, {"status", 200}, {"body", "<html>"}};
    QTest::newRow("connection cut") << QJsonObject{{"path", "/api/refresh"}, {"cut", true}};
}

void TestAuthClient::unreachableRenewalKeepsTokens()
{
    QFETCH(QJsonObject, fault);
    logIn();
    const auto token = await(StorageService().getToken());
    const auto refreshToken = await(StorageService().getRefreshToken());
    _server->expireAllTokens();
    _server->addFault(fault);

    QCOMPARE(awaitFailure(userInfo()), std::optional<QString>(AuthHttpClient::kNoConnection));
    QCOMPARE(await(StorageService().getToken()), token);
    QCOMPARE(await(StorageService().getRefreshToken()), refreshToken);
    QCOMPARE(_expiredCallbacks, 0);
}

void TestAuthClient::refusedRenewalEndsTheSessionOnce()
{
    logIn();
    _server->expireAllTokens();
    // The count of 5 makes the fixture refuse up to five refresh attempts. Even so, the two
    // concurrent calls lead to a single refresh, a single callback, and both tokens deleted.
    _server->addFault({{"path", "/api/refresh"}, {"status", 401}, {"count", 5}});

    auto first = userInfo();
    auto second = userInfo();
    QCOMPARE(awaitFailure(std::move(first)), std::optional<QString>(AuthHttpClient::kSessionExpired));
    QCOMPARE(awaitFailure(std::move(second)), std::optional<QString>(AuthHttpClient::kSessionExpired));
    QCOMPARE(_expiredCallbacks, 1);
    QVERIFY(!await(StorageService().getToken()));
    QVERIFY(!await(StorageService().getRefreshToken()));
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 1);
    QCOMPARE(_server->countRequests("POST", "/api/auth"), 0);

    // Still expired: the call fails the same way without running the callback again.
    QCOMPARE(awaitFailure(userInfo()), std::optional<QString>(AuthHttpClient::kSessionExpired));
    QCOMPARE(_expiredCallbacks, 1);

    // A new login clears the flag, so the next loss is announced again.
    logIn();
    _server->expireAllTokens();
    _server->addFault({{"path", "/api/refresh"}, {"status", 401}});
    QCOMPARE(awaitFailure(userInfo()), std::optional<QString>(AuthHttpClient::kSessionExpired));
    QCOMPARE(_expiredCallbacks, 2);
}

void TestAuthClient::refreshWithoutRefreshTokenFallsBackToSilentLogin()
{
    logIn();
    await(StorageService().saveRememberedCredentials(DemoUsers::waiterUser, DemoUsers::waiterPassword));
    _server->expireAllTokens();
    // A refresh answer that holds only a token makes the client log in again with the remembered
    // credentials, so the stored token ends up different from "solo-token".
    _server->addFault({{"path", "/api/refresh"}, {"status", 200}, {"body", R"({"token":"solo-token"})"}});

    QCOMPARE(await(userInfo()).statusCode, 200);
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 1);
    QCOMPARE(_server->countRequests("POST", "/api/auth"), 1);
    QVERIFY(await(StorageService().getToken()) != std::optional<QString>(QStringLiteral("solo-token")));
}

void TestAuthClient::noRefreshTokenGoesStraightToSilentLogin()
{
    logIn();
    // With no refresh token, the client skips /api/refresh entirely; the silent login that follows
    // stores a refresh token again.
    await(StorageService().deleteRefreshToken());
    await(StorageService().saveRememberedCredentials(DemoUsers::waiterUser, DemoUsers::waiterPassword));
    _server->expireAllTokens();

    QCOMPARE(await(userInfo()).statusCode, 200);
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 0);
    QCOMPARE(_server->countRequests("POST", "/api/auth"), 1);
    QVERIFY(await(StorageService().getRefreshToken()));
}

void TestAuthClient::secondUnauthorizedIsReturned()
{
    logIn();
    // The token is still valid here, so a 401 starts one refresh; when the retry also gets 401,
    // that response is returned as is, with no second renewal and no session end.
    _server->addFault({{"path", "/api/user/info"}, {"status", 401}, {"count", 2}});
    const HttpResponse response = await(userInfo());
    QCOMPARE(response.statusCode, 401);
    QCOMPARE(_server->countRequests("POST", "/api/refresh"), 1);
    QCOMPARE(_server->countRequests("GET", "/api/user/info"), 2);
    QCOMPARE(_expiredCallbacks, 0);
}

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestAuthClient)
#include "test_authclient.moc"
