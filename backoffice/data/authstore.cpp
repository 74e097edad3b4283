#include "data/authstore.h"

#include "storage/database.h"

// Answers the id, stored password hash and enabled flag for an exact user-name match, or nullopt
// when no user has that name.
std::optional<AuthStore::Account> AuthStore::account(const QString &username)
{
    const auto row = _db.selectOne(
        QStringLiteral("SELECT id, password_hash, enabled FROM users WHERE username = ?"), {username});
    if (!row)
        return std::nullopt;
    return Account{row->value(0).toLongLong(), row->value(1).toString(), row->value(2).toBool()};
}

void AuthStore::storeTokens(qint64 userId, const TokenDigests &digests, qint64 now)
{
    // The sweep and both inserts commit together, so a pair is never stored half-way.
    _db.transaction([&] {
        // Expired rows are useless; dropping them here keeps the tables small. Rows another
        // log-in is already dropping are left to it, so log-ins do not wait for each other.
        for (const QString &table : {QStringLiteral("access_tokens"), QStringLiteral("refresh_tokens")})
            _db.exec(QStringLiteral("DELETE FROM %1 WHERE token_hash IN (SELECT token_hash FROM %1"
                                    " WHERE expires_at <= ?%2)")
                         .arg(table, _db.skipLocked()),
                     {now});
        _db.exec(QStringLiteral("INSERT INTO access_tokens (token_hash, user_id, expires_at, created_at)"
                                " VALUES (?, ?, ?, ?)"),
                 {digests.access, userId, digests.accessExpiresAt, now});
        _db.exec(QStringLiteral("INSERT INTO refresh_tokens (token_hash, user_id, expires_at, created_at)"
                                " VALUES (?, ?, ?, ?)"),
                 {digests.refresh, userId, digests.refreshExpiresAt, now});
    });
}

// The row is deleted even when the token has expired or its user is disabled, so such a token
// fails now and the row is cleaned up as well.
std::optional<qint64> AuthStore::consumeRefreshToken(const QString &digest, qint64 now)
{
    std::optional<qint64> userId;
    _db.transaction([&] {
        const auto row =
            _db.selectOne(QStringLiteral("SELECT r.user_id, r.expires_at, u.enabled FROM refresh_tokens r"
                                         " JOIN users u ON u.id = r.user_id WHERE r.token_hash = ?"),
                          {digest});
        // An unknown digest leaves userId empty and changes nothing.
        if (!row)
            return;
        // Whoever deletes the row used the token: of two refreshes at once (another
        // process), the second's delete waits for the first and then finds nothing.
        if (_db.exec(QStringLiteral("DELETE FROM refresh_tokens WHERE token_hash = ?"), {digest}) != 1)
            return;
        // Expiry is strict: a token whose expires_at equals `now` is already invalid, matching the
        // `<= ?` sweep in storeTokens.
        if (row->value(1).toLongLong() > now && row->value(2).toBool())
            userId = row->value(0).toLongLong();
    });
    return userId;
}

// One query decides validity: the digest must match, the token must expire after `now`, and the
// user must be enabled. Only the role "owner" sets the context's owner flag.
std::optional<RequestContext> AuthStore::caller(const QString &accessDigest, qint64 now)
{
    const auto row =
        _db.selectOne(QStringLiteral("SELECT u.id, u.business_id, u.role FROM access_tokens t"
                                     " JOIN users u ON u.id = t.user_id"
                                     " WHERE t.token_hash = ? AND t.expires_at > ? AND u.enabled = 1"),
                      {accessDigest, now});
    if (!row)
        return std::nullopt;
    return RequestContext{row->value(0).toLongLong(), row->value(1).toLongLong(),
                          row->value(2).toString() == QLatin1String("owner")};
}

void AuthStore::expireAccessTokens(qint64 expiresAt)
{
    // Only tokens still valid after `expiresAt` are moved back to it. Tokens that already expired
    // earlier keep their earlier time.
    _db.exec(QStringLiteral("UPDATE access_tokens SET expires_at = ? WHERE expires_at > ?"),
             {expiresAt, expiresAt});
}

std::optional<qint64> AuthStore::blockedUntil(const QString &pairKey, qint64 now)
{
    // The `blocked_until > now` filter makes a block that has passed read as no block, even before
    // its row is forgotten.
    const QVariant until = _db.scalar(
        QStringLiteral("SELECT blocked_until FROM login_backoff WHERE pair_key = ? AND blocked_until > ?"),
        {pairKey, now});
    if (!until.isValid() || until.isNull())
        return std::nullopt;
    return until.toLongLong();
}

int AuthStore::addFailure(const QString &pairKey, qint64 now)
{
    int failures = 0;
    _db.transaction([&] {
        // The upsert starts a new pair at 1 and adds one to an existing pair. Reading back in the
        // same transaction makes the answer include this failure: a pair's third failure answers
        // 3.
        _db.exec(
            QStringLiteral("INSERT INTO login_backoff (pair_key, failures, last_failure_at) VALUES (?, 1, ?)"
                           " ON CONFLICT (pair_key) DO UPDATE SET failures = login_backoff.failures + 1,"
                           " last_failure_at = excluded.last_failure_at"),
            {pairKey, now});
        failures =
            _db.scalar(QStringLiteral("SELECT failures FROM login_backoff WHERE pair_key = ?"), {pairKey})
                .toInt();
    });
    return failures;
}

void AuthStore::blockUntil(const QString &pairKey, qint64 until)
{
    _db.exec(QStringLiteral("UPDATE login_backoff SET blocked_until = ? WHERE pair_key = ?"),
             {until, pairKey});
}

void AuthStore::forgetFailures(const QString &pairKey)
{
    _db.exec(QStringLiteral("DELETE FROM login_backoff WHERE pair_key = ?"), {pairKey});
}

// The first delete drops pairs idle since `before`. The second keeps the `keep` most recent: with
// keep 3, OFFSET 2 finds the third newest time, and only rows older than it go. Pairs that tie
// that time all stay.
void AuthStore::forgetOldFailures(qint64 before, qsizetype keep)
{
    _db.exec(QStringLiteral("DELETE FROM login_backoff WHERE last_failure_at <= ?"), {before});
    _db.exec(QStringLiteral("DELETE FROM login_backoff WHERE last_failure_at < (SELECT last_failure_at"
                            " FROM login_backoff ORDER BY last_failure_at DESC LIMIT 1 OFFSET ?)"),
             {static_cast<qint64>(keep - 1)});
}
