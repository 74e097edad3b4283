#include "services/securestore.h"

#include "services/keychainstore.h"

#include <QMap>

SecureStoreError::SecureStoreError(const QString &message, bool platform)
    : std::runtime_error(message.toStdString()), _platform(platform)
{
}

namespace {
std::shared_ptr<SecureStore> &sharedStore()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}
} // namespace

SecureStore &SecureStore::shared()
{
    auto &store = sharedStore();
    if (!store)
        store = std::make_shared<KeychainStore>();
    return *store;
}

void SecureStore::setShared(std::shared_ptr<SecureStore> store)
{
    sharedStore() = std::move(store);
}

QCoro::Task<std::optional<QString>> MemoryStore::read(QString key)
{
    if (_failReads)
        throw SecureStoreError(QStringLiteral("No se pudieron descifrar los datos guardados."), true);
    const auto found = _entries.constFind(key);
    if (found == _entries.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<void> MemoryStore::write(QString key, QString value)
{
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryStore::remove(QString key)
{
    _entries.remove(key);
    co_return;
}

QCoro::Task<void> MemoryStore::removeAll()
{
    _entries.clear();
    co_return;
}
