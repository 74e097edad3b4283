/*
 * Keeps the session tokens, the last user name and the remembered credentials as entries of the
 * shared protected store, under fixed keys. Every read goes through _read, which wipes an
 * unreadable store and then reports the entry as absent. Writes and removals pass store errors
 * straight to the caller. Operations on several entries run one entry at a time, so a failure
 * partway leaves the earlier entries already written or removed.
 */
#include "services/storageservice.h"

#include "services/securestore.h"

#include <QDebug>

QCoro::Task<std::optional<QString>> StorageService::_read(QString key)
{
    // Fetched once, so the wipe below hits the same store the failed read used.
    auto &store = SecureStore::shared();
    bool wipe = false;
    try {
        co_return co_await store.read(key);
    } catch (const SecureStoreError &error) {
        // Only entries that can no longer be read are given up; a refused or locked
        // keychain still holds the session and the failure goes to the caller.
        if (error.kind() != SecureStoreError::Kind::unreadable)
            throw;
        qDebug().noquote() << "[AUTH] El almacén protegido no se pudo leer; se borran sus datos:"
                           << error.what();
        // Only a flag is set here, because co_await is not allowed inside a catch handler; the
        // wipe runs after the handler ends.
        wipe = true;
    }
    if (wipe) {
        try {
            // A failed wipe is only logged, and the read still reports the entry as absent.
            co_await store.removeAll();
        } catch (const SecureStoreError &error) {
            qDebug().noquote() << "[AUTH] No se pudo vaciar el almacén protegido:" << error.what();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StorageService::getToken()
{
    co_return co_await _read(kToken);
}

QCoro::Task<void> StorageService::saveToken(QString token)
{
    co_await SecureStore::shared().write(kToken, token);
}

QCoro::Task<void> StorageService::deleteToken()
{
    co_await SecureStore::shared().remove(kToken);
}

QCoro::Task<std::optional<QString>> StorageService::getRefreshToken()
{
    co_return co_await _read(kRefreshToken);
}

QCoro::Task<void> StorageService::saveRefreshToken(QString token)
{
    co_await SecureStore::shared().write(kRefreshToken, token);
}

QCoro::Task<void> StorageService::deleteRefreshToken()
{
    co_await SecureStore::shared().remove(kRefreshToken);
}

QCoro::Task<void> StorageService::saveUsername(QString username)
{
    co_await SecureStore::shared().write(kUsername, username);
}

QCoro::Task<void> StorageService::saveRememberedCredentials(QString username, QString password)
{
    co_await SecureStore::shared().write(kRememberedUsername, username);
    co_await SecureStore::shared().write(kRememberedPassword, password);
}

QCoro::Task<std::optional<RememberedCredentials>> StorageService::getRememberedCredentials()
{
    // Both reads always run. If the first one wipes an unreadable store, the second usually finds
    // nothing, and the result is empty.
    const auto username = co_await _read(kRememberedUsername);
    const auto password = co_await _read(kRememberedPassword);
    if (!username || !password)
        co_return std::nullopt;
    co_return RememberedCredentials{*username, *password};
}

QCoro::Task<void> StorageService::clearRememberedCredentials()
{
    co_await SecureStore::shared().remove(kRememberedUsername);
    co_await SecureStore::shared().remove(kRememberedPassword);
}

QCoro::Task<void> StorageService::clearAll()
{
    // Stops at the first removal that throws, so the later keys stay stored.
    co_await SecureStore::shared().remove(kToken);
    co_await SecureStore::shared().remove(kRefreshToken);
    co_await SecureStore::shared().remove(kUsername);
}
