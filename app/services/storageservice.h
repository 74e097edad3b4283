#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

struct RememberedCredentials
{
    QString username;
    QString password;
};

// The few secrets kept on this machine: the session's tokens, the last user name
// and, only when asked for, the remembered credentials. Stateless: every instance
// sees the same protected store.
class StorageService
{
public:
    static inline const QString kToken = QStringLiteral("duzorodo_token");
    static inline const QString kRefreshToken = QStringLiteral("duzorodo_refresh_token");
    static inline const QString kUsername = QStringLiteral("duzorodo_username");
    static inline const QString kRememberedUsername = QStringLiteral("duzorodo_remembered_username");
    static inline const QString kRememberedPassword = QStringLiteral("duzorodo_remembered_password");

    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<void> saveToken(QString token);
    QCoro::Task<void> deleteToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<void> saveRefreshToken(QString token);
    QCoro::Task<void> deleteRefreshToken();
    QCoro::Task<void> saveUsername(QString username);
    QCoro::Task<void> saveRememberedCredentials(QString username, QString password);
    // Both remembered entries, or none when either is missing.
    QCoro::Task<std::optional<RememberedCredentials>> getRememberedCredentials();
    QCoro::Task<void> clearRememberedCredentials();
    // Ends the session on this machine; the remembered credentials stay.
    QCoro::Task<void> clearAll();

private:
    // A store whose entries can no longer be read is wiped and treated as empty; a refused
    // one (denied, locked) throws SecureStoreError and keeps everything.
    QCoro::Task<std::optional<QString>> _read(QString key);
};
