#pragma once

#include "requestcontext.h"

#include <QString>

#include <optional>

class Database;

// Log-in with throttling, opaque access tokens that expire, and refresh tokens
// that rotate on every use. Only SHA-256 digests of tokens are stored.
class AuthService
{
public:
    static constexpr int kMaxFailedAttempts = 5;
    static constexpr qint64 kFailureWindowMs = 10 * 60 * 1000;
    static constexpr qint64 kRefreshTokenTtlMs = 30LL * 24 * 60 * 60 * 1000;

    struct TokenPair
    {
        QString token;
        QString refreshToken;
    };

    enum class LoginStatus { Ok, WrongCredentials, Disabled, Locked };

    struct LoginResult
    {
        LoginStatus status = LoginStatus::WrongCredentials;
        TokenPair tokens;
        // With Locked: seconds until the next attempt is accepted.
        int retryAfterSeconds = 0;
    };

    AuthService(Database &database, int accessTokenTtlSeconds);

    LoginResult login(const QString &username, const QString &password);
    // A new pair for a valid refresh token, which stops working at once.
    std::optional<TokenPair> refresh(const QString &refreshToken);
    // The caller behind a valid, unexpired access token of an enabled user.
    std::optional<RequestContext> authenticate(const QByteArray &accessToken);
    // Makes every access token expired now; refresh tokens keep working.
    void expireAccessTokens();

private:
    TokenPair issueTokens(qint64 userId);
    static qint64 now();

    Database &_db;
    qint64 _accessTokenTtlMs;
};
