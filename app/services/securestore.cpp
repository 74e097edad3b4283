/*
 * Implements the store error, the process-wide store slot and the in-memory test store. shared()
 * creates a KeychainStore on first use unless setShared installed a store before. Passing null to
 * setShared makes the next shared() build a keychain store again.
 */
#include "services/securestore.h"

#include "services/keychainstore.h"

#include <QMap>

SecureStoreError::SecureStoreError(const QString &message, Kind kind) : AppError(message), _kind(kind) {}

QString SecureStoreError::refusedMessage()
{
    return QStringLiteral("El llavero del sistema está bloqueado o no permite el acceso. Tu sesión sigue "
                          "guardada: desbloquéalo o permite el acceso y vuelve a intentarlo.");
}

namespace {
std::shared_ptr<SecureStore> &sharedStore()
{
    // The slot is a function-local static, so it is created on its first use.
    static std::shared_ptr<SecureStore> store;
    return store;
}
} // namespace

SecureStore &SecureStore::shared()
{
    auto &store = sharedStore();
    if (!store)
        store = std::make_shared<KeychainStore>();
    // A reference taken here stays usable after a later setShared only if something else still
    // owns that store.
    return *store;
}

void SecureStore::setShared(std::shared_ptr<SecureStore> store)
{
    sharedStore() = std::move(store);
}

QCoro::Task<std::optional<QString>> MemoryStore::read(QString key)
{
    if (_refused)
        throw SecureStoreError(SecureStoreError::refusedMessage(), SecureStoreError::Kind::refused);
    // Checked after the refused flag, so a store that is both refused and failing reads reports
    // refused.
    if (_failReads)
        throw SecureStoreError(QStringLiteral("No se pudieron descifrar los datos guardados."),
                               SecureStoreError::Kind::unreadable);
    const auto found = _entries.constFind(key);
    // A missing key gives an empty optional, not an error.
    if (found == _entries.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<void> MemoryStore::write(QString key, QString value)
{
    if (_refused)
        throw SecureStoreError(SecureStoreError::refusedMessage(), SecureStoreError::Kind::refused);
    // Writing an existing key replaces its value.
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryStore::remove(QString key)
{
    if (_refused)
        throw SecureStoreError(SecureStoreError::refusedMessage(), SecureStoreError::Kind::refused);
    _entries.remove(key);
    co_return;
}

QCoro::Task<void> MemoryStore::removeAll()
{
    if (_refused)
        throw SecureStoreError(SecureStoreError::refusedMessage(), SecureStoreError::Kind::refused);
    _entries.clear();
    co_return;
}
