#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the protected store. `platform` marks faults of the operating
// system's store itself (data that can no longer be decrypted, for example).
class SecureStoreError : public std::runtime_error
{
public:
    SecureStoreError(const QString &message, bool platform);
    bool isPlatformError() const { return _platform; }

private:
    bool _platform;
};

// The operating system's protected per-user key/value store.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Removes every entry the application keeps in the store.
    virtual QCoro::Task<void> removeAll() = 0;

    // The store of this process: the keychain unless a test installed another.
    static SecureStore &shared();
    static void setShared(std::shared_ptr<SecureStore> store);
};

// In-memory store for tests; can be told to fail reads as the platform would.
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    void setFailReadsWithPlatformError(bool fail) { _failReads = fail; }
    const QMap<QString, QString> &entries() const { return _entries; }

private:
    QMap<QString, QString> _entries;
    bool _failReads = false;
};
