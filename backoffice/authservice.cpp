/*
 * Handles password login with a lock per username after repeated failures, and issues, rotates and
 * checks opaque tokens. login and refresh both end in issueTokens, called inside their
 * transaction, which writes a new pair of access and refresh tokens. authenticate maps an access
 * token to the user, business and owner flag. expireAccessTokens cuts every live access token
 * short. Tokens are stored and looked up only by secretDigest of the raw value.
 */
#include "authservice.h"

#include "database.h"
#include "passwords.h"

#include <QDateTime>
#include <QSqlQuery>

AuthService::AuthService(Database &database, int accessTokenTtlSeconds)
    : _db(database), _accessTokenTtlMs(qint64(accessTokenTtlSeconds) * 1000)
{
}

qint64 AuthService::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

AuthService::LoginResult AuthService::login(const QString &rawUsername, const QString &password)
{
    const QString username = rawUsername.trimmed();
    const qint64 time = now();
    LoginResult result;
    // Failures older than the window are purged for all users first, so the lock query below sees
    // only failures inside the window.
    _db.exec(QStringLiteral("DELETE FROM login_failures WHERE failed_at <= ?"), {time - kFailureWindowMs});

    // Locked while the window holds the maximum of failures: the lock lifts when the
    // oldest of them leaves the window. Attempts during the lock are not counted.
    const QVariant oldestCounted =
        _db.scalar(QStringLiteral("SELECT failed_at FROM login_failures WHERE username = ?"
                                  " ORDER BY failed_at DESC LIMIT 1 OFFSET ?"),
                   {username, kMaxFailedAttempts - 1});
    // The query skips the newest kMaxFailedAttempts − 1 failures, so a row exists only when the
    // window holds the maximum. That row is the failure whose leaving the window lifts the lock;
    // for example, one recorded 60 s ago in a 300 s window leaves 240 s.
    if (oldestCounted.isValid()) {
        result.status = LoginStatus::Locked;
        const qint64 remainingMs = oldestCounted.toLongLong() + kFailureWindowMs - time;
        // The wait is rounded up to whole seconds and is at least 1: 1 ms left gives 1, and 1001
        // ms gives 2.
        result.retryAfterSeconds = static_cast<int>(std::max<qint64>(1, (remainingMs + 999) / 1000));
        return result;
    }

    std::optional<qint64> userId;
    QString storedHash;
    bool enabled = false;
    {
        QSqlQuery user = _db.exec(
            QStringLiteral("SELECT id, password_hash, enabled FROM users WHERE username = ?"), {username});
        if (user.next()) {
            userId = user.value(0).toLongLong();
            storedHash = user.value(1).toString();
            enabled = user.value(2).toBool();
        }
    }
    bool passwordOk = false;
    if (userId) {
        passwordOk = Passwords::verify(password, storedHash);
    } else {
        // Same cost as a real check, so response times do not reveal which accounts exist.
        static const QString decoy = Passwords::hash(QStringLiteral("cuenta inexistente"));
        Passwords::verify(password, decoy);
    }
    // An unknown user and a wrong password record the same failure and status. The enabled flag is
    // checked only after the password, so Disabled is reported only to someone who knows the
    // password.
    if (!passwordOk) {
        _db.exec(QStringLiteral("INSERT INTO login_failures (username, failed_at) VALUES (?, ?)"),
                 {username, time});
        result.status = LoginStatus::WrongCredentials;
        return result;
    }
    if (!enabled) {
        result.status = LoginStatus::Disabled;
        return result;
    }
    // Clearing the failures and issuing the tokens run in one transaction.
    _db.transaction([&] {
        _db.exec(QStringLiteral("DELETE FROM login_failures WHERE username = ?"), {username});
        result.tokens = issueTokens(*userId);
    });
    result.status = LoginStatus::Ok;
    return result;
}

std::optional<AuthService::TokenPair> AuthService::refresh(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        return std::nullopt;
    const QString digest = secretDigest(refreshToken.toUtf8());
    std::optional<TokenPair> tokens;
    _db.transaction([&] {
        QSqlQuery row =
            _db.exec(QStringLiteral("SELECT r.user_id, r.expires_at, u.enabled FROM refresh_tokens r"
                                    " JOIN users u ON u.id = r.user_id WHERE r.token_hash = ?"),
                     {digest});
        if (!row.next())
            return;
        const qint64 userId = row.value(0).toLongLong();
        const bool usable = row.value(1).toLongLong() > now() && row.value(2).toBool();
        // finish() releases the SELECT before the DELETE on the same table runs. Usability was
        // judged first, so an expired token or one belonging to a disabled user is still consumed.
        row.finish();
        // Used once, whatever happens next.
        _db.exec(QStringLiteral("DELETE FROM refresh_tokens WHERE token_hash = ?"), {digest});
        if (usable)
            tokens = issueTokens(userId);
    });
    // None is returned alike for an empty, unknown, expired or disabled token.
    return tokens;
}

std::optional<RequestContext> AuthService::authenticate(const QByteArray &accessToken)
{
    if (accessToken.isEmpty())
        return std::nullopt;
    QSqlQuery row = _db.exec(QStringLiteral("SELECT u.id, u.business_id, u.role FROM access_tokens t"
                                            " JOIN users u ON u.id = t.user_id"
                                            " WHERE t.token_hash = ? AND t.expires_at > ? AND u.enabled = 1"),
                             {secretDigest(accessToken), now()});
    // Expiry and the enabled flag are checked in SQL, so disabling a user stops their live tokens
    // at once.
    if (!row.next())
        return std::nullopt;
    // Only the role text "owner" sets the third field; any other role gives false.
    return RequestContext{row.value(0).toLongLong(), row.value(1).toLongLong(),
                          row.value(2).toString() == QLatin1String("owner")};
}

void AuthService::expireAccessTokens()
{
    const qint64 time = now();
    // Setting expires_at to time − 1 makes every live access token fail authenticate's expires_at
    // > now check, and rows already expired are left alone. Refresh tokens are not touched.
    _db.exec(QStringLiteral("UPDATE access_tokens SET expires_at = ? WHERE expires_at > ?"),
             {time - 1, time - 1});
}

AuthService::TokenPair AuthService::issueTokens(qint64 userId)
{
    const qint64 time = now();
    // Expired rows are useless; dropping them here keeps the tables small.
    _db.exec(QStringLiteral("DELETE FROM access_tokens WHERE expires_at <= ?"), {time});
    _db.exec(QStringLiteral("DELETE FROM refresh_tokens WHERE expires_at <= ?"), {time});
    // The raw secrets go back to the caller only; the tables store their digests.
    TokenPair pair{QString::fromLatin1(randomSecret()), QString::fromLatin1(randomSecret())};
    _db.exec(QStringLiteral("INSERT INTO access_tokens (token_hash, user_id, expires_at, created_at)"
                            " VALUES (?, ?, ?, ?)"),
             {secretDigest(pair.token.toLatin1()), userId, time + _accessTokenTtlMs, time});
    _db.exec(QStringLiteral("INSERT INTO refresh_tokens (token_hash, user_id, expires_at, created_at)"
                            " VALUES (?, ?, ?, ?)"),
             {secretDigest(pair.refreshToken.toLatin1()), userId, time + kRefreshTokenTtlMs, time});
    return pair;
}
