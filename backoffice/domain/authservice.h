#pragma once

#include "data/authstore.h"
#include "requestcontext.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

class Database;

// Log-in with a back-off per user name and client address, opaque access tokens that
// expire, and refresh tokens that rotate on every use. Only SHA-256 digests of tokens
// are stored. Password hashes are checked on a small pool of worker threads, so the
// event thread keeps answering other requests meanwhile.
class AuthService
{
public:
    // Failures of one user name from one address that cost nothing; each one after
    // them makes that pair wait twice as long as the one before, up to kMaxBackOffMs.
    static constexpr int kFreeFailures = 5;
    static constexpr qint64 kFirstBackOffMs = 1000;
    static constexpr qint64 kMaxBackOffMs = 60 * 1000;
    // A pair with no failure for this long starts again from nothing.
    static constexpr qint64 kFailureMemoryMs = 15 * 60 * 1000;
    // Pairs remembered at most; the oldest are forgotten first.
    static constexpr qsizetype kMaxRememberedPairs = 10000;
    // Log-ins waiting for a hashing thread; more are answered "busy" at once.
    static constexpr int kMaxQueuedLogins = 64;
    static constexpr qint64 kRefreshTokenTtlMs = 30LL * 24 * 60 * 60 * 1000;

    struct TokenPair
    {
        QString token;
        QString refreshToken;
    };

    enum class LoginStatus { Ok, WrongCredentials, Disabled, Locked, Busy };

    struct LoginResult
    {
        LoginStatus status = LoginStatus::WrongCredentials;
        TokenPair tokens;
        // With Locked and Busy: seconds until the next attempt is accepted.
        int retryAfterSeconds = 0;
    };

    AuthService(Database &database, int accessTokenTtlSeconds);
    ~AuthService();

    // Calls `done` on the event thread with the outcome, later (after hashing) or at
    // once (back-off, busy).
    void login(const QString &username, const QString &password, const QHostAddress &client,
               std::function<void(LoginResult)> done);
    // A new pair for a valid refresh token, which stops working at once.
    std::optional<TokenPair> refresh(const QString &refreshToken);
    // The caller behind a valid, unexpired access token of an enabled user.
    std::optional<RequestContext> authenticate(const QByteArray &accessToken);
    // Makes every access token expired now; refresh tokens keep working.
    void expireAccessTokens();

private:
    LoginResult finishLogin(const QString &pairKey, std::optional<qint64> userId, bool enabled,
                            bool passwordOk);
    TokenPair issueTokens(qint64 userId);
    static qint64 now();

    Database &_db;
    AuthStore _store;
    qint64 _accessTokenTtlMs;
    int _queuedLogins = 0;
    // Answers of the workers come back through this object's thread. Declared before
    // the pool, so the pool (which waits for its threads) goes first.
    QObject _eventThread;
    QThreadPool _hashers;
};
