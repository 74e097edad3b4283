/*
 * Logs users in without blocking the event thread: login checks the per-name-and-address back-off
 * and the queue limit at once, reads the account, then hands the password check to the hashing
 * pool, whose answer comes back through _eventThread to finishLogin. There, failures are counted
 * and may set a block, and success issues a token pair. Tokens are random secrets kept in
 * AuthStore only as digests; refresh consumes the old refresh token and stores the new pair in one
 * transaction.
 */
#include "domain/authservice.h"

#include "domain/passwords.h"
#include "storage/database.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>

AuthService::AuthService(Database &database, int accessTokenTtlSeconds)
    : _db(database), _store(database), _accessTokenTtlMs(qint64(accessTokenTtlSeconds) * 1000)
{
    // A hash takes a core for a fifth of a second: half the cores (one on a two-core
    // till server) hash, the rest stay free for the event thread.
    _hashers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
}

AuthService::~AuthService()
{
    _hashers.waitForDone();
}

qint64 AuthService::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void AuthService::login(const QString &rawUsername, const QString &password, const QHostAddress &client,
                        std::function<void(LoginResult)> done)
{
    const QString username = rawUsername.trimmed();
    const qint64 time = now();
    // Stale pairs are pruned before the lookup, so an old block or count never outlives
    // kFailureMemoryMs.
    _store.forgetOldFailures(time - kFailureMemoryMs, kMaxRememberedPairs);
    // Per name and address: a guesser elsewhere does not keep the owner at the till out.
    const QString pairKey = username.toCaseFolded() + QLatin1Char('\n') + client.toString();
    if (const auto blockedUntil = _store.blockedUntil(pairKey, time)) {
        // Not counted, and no hashing: waiting is the only way forward.
        LoginResult result;
        result.status = LoginStatus::Locked;
        // Rounds up so the client never comes back too early: 1500 ms left gives 2 seconds, 1 ms
        // gives 1.
        result.retryAfterSeconds = static_cast<int>((*blockedUntil - time + 999) / 1000);
        done(result);
        return;
    }
    if (_queuedLogins >= kMaxQueuedLogins) {
        LoginResult result;
        result.status = LoginStatus::Busy;
        result.retryAfterSeconds = 1;
        done(result);
        return;
    }

    std::optional<qint64> userId;
    QString storedHash;
    bool enabled = false;
    if (const auto account = _store.account(username)) {
        userId = account->userId;
        storedHash = account->passwordHash;
        enabled = account->enabled;
    }
    ++_queuedLogins;
    // Everything the worker needs is captured by value, because the lambda runs on a pool thread
    // after login has returned.
    _hashers.start([this, password, pairKey, userId, storedHash, enabled, done = std::move(done)] {
        bool passwordOk = false;
        if (userId) {
            // An account found but with an unreadable hash simply fails verify, which counts as a
            // wrong password.
            passwordOk = Passwords::verify(password, storedHash);
        } else {
            // Same cost as a real check, so response times do not reveal which accounts exist.
            static const QString decoy = Passwords::hash(QStringLiteral("cuenta inexistente"));
            Passwords::verify(password, decoy);
        }
        // Queues the rest onto the thread that owns _eventThread, so the counter and the store are
        // touched only there and not on the worker.
        QMetaObject::invokeMethod(&_eventThread, [this, pairKey, userId, enabled, passwordOk, done] {
            --_queuedLogins;
            done(finishLogin(pairKey, userId, enabled, passwordOk));
        });
    });
}

AuthService::LoginResult AuthService::finishLogin(const QString &pairKey, std::optional<qint64> userId,
                                                  bool enabled, bool passwordOk)
{
    LoginResult result;
    const qint64 time = now();
    if (!passwordOk) {
        const int failures = _store.addFailure(pairKey, time);
        if (failures > kFreeFailures) {
            // With kFreeFailures 5, the 6th failure blocks for 1000 ms, the 7th for 2000 ms, and
            // the 12th for 64000 ms, cut to 60000. The cap of 30 keeps the shift within qint64.
            const int doublings = std::min(failures - kFreeFailures - 1, 30);
            _store.blockUntil(pairKey, time + std::min(kMaxBackOffMs, kFirstBackOffMs << doublings));
        }
        result.status = LoginStatus::WrongCredentials;
        return result;
    }
    // A disabled account is told so only after the right password, and its failures are not reset.
    if (!enabled) {
        result.status = LoginStatus::Disabled;
        return result;
    }
    _store.forgetFailures(pairKey);
    result.tokens = issueTokens(*userId);
    result.status = LoginStatus::Ok;
    return result;
}

std::optional<AuthService::TokenPair> AuthService::refresh(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        return std::nullopt;
    const QString digest = secretDigest(refreshToken.toUtf8());
    std::optional<TokenPair> tokens;
    // Used once, whatever happens next; the new pair comes in the same transaction.
    _db.transaction([&] {
        // When the digest is unknown or expired nothing is issued, and the caller gets nullopt.
        if (const auto userId = _store.consumeRefreshToken(digest, now()))
            tokens = issueTokens(*userId);
    });
    return tokens;
}

std::optional<RequestContext> AuthService::authenticate(const QByteArray &accessToken)
{
    if (accessToken.isEmpty())
        return std::nullopt;
    return _store.caller(secretDigest(accessToken), now());
}

void AuthService::expireAccessTokens()
{
    _store.expireAccessTokens(now() - 1);
}

AuthService::TokenPair AuthService::issueTokens(qint64 userId)
{
    const qint64 time = now();
    // Two independent secrets; the plain values go only to the caller, and the store keeps their
    // digests with each expiry time.
    TokenPair pair{QString::fromLatin1(randomSecret()), QString::fromLatin1(randomSecret())};
    _store.storeTokens(userId,
                       {secretDigest(pair.token.toLatin1()), time + _accessTokenTtlMs,
                        secretDigest(pair.refreshToken.toLatin1()), time + kRefreshTokenTtlMs},
                       time);
    return pair;
}
