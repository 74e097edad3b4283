#pragma once

#include "requestcontext.h"

#include <QString>

#include <optional>

class Database;

// The queries behind logging in: accounts by user name and the stored digests of access
// and refresh tokens (never the tokens themselves). Times are milliseconds since the epoch.
class AuthStore
{
public:
    struct Account
    {
        qint64 userId = 0;
        QString passwordHash;
        bool enabled = false;
    };

    struct TokenDigests
    {
        QString access;
        qint64 accessExpiresAt = 0;
        QString refresh;
        qint64 refreshExpiresAt = 0;
    };

    explicit AuthStore(Database &db) : _db(db) {}

    std::optional<Account> account(const QString &username);
    // Stores a new pair for the user and drops every expired token.
    void storeTokens(qint64 userId, const TokenDigests &digests, qint64 now);
    // Removes the refresh token (it is good for one use only) and answers its user when it
    // had not expired and the user is still enabled.
    std::optional<qint64> consumeRefreshToken(const QString &digest, qint64 now);
    // The caller behind an unexpired access token of an enabled user.
    std::optional<RequestContext> caller(const QString &accessDigest, qint64 now);
    // Every access token that is still valid expires at `expiresAt`.
    void expireAccessTokens(qint64 expiresAt);

    // The log-in back-off, by user name and client address ("pair").
    // Until when the pair must wait, when it must wait at `now`.
    std::optional<qint64> blockedUntil(const QString &pairKey, qint64 now);
    // Counts one more failure of the pair and answers how many it has now.
    int addFailure(const QString &pairKey, qint64 now);
    void blockUntil(const QString &pairKey, qint64 until);
    void forgetFailures(const QString &pairKey);
    // Forgets pairs without a failure since `before`, and the oldest beyond `keep`.
    void forgetOldFailures(qint64 before, qsizetype keep);

private:
    Database &_db;
};
