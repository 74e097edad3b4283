#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// A failure of the protected store, with a message a person can read.
class SecureStoreError : public AppError
{
public:
    enum class Kind {
        // Entries exist but can no longer be read back (lost key, corrupt data): nothing in
        // them can be trusted again.
        unreadable,
        // The store said no: access denied, a locked keychain, no keychain service. What it
        // holds is intact and comes back once the person unlocks or allows it.
        refused,
        // Any other fault of one operation.
        other,
    };

    SecureStoreError(const QString &message, Kind kind);
    Kind kind() const { return _kind; }

    // The message shown when the keychain refuses to open.
    static QString refusedMessage();

private:
    Kind _kind;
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

    // Entries that can no longer be decrypted.
    void setFailReadsWithPlatformError(bool fail) { _failReads = fail; }
    // Every operation refused, as a locked keychain or one that denies access does.
    void setRefused(bool refused) { _refused = refused; }
    const QMap<QString, QString> &entries() const { return _entries; }

private:
    QMap<QString, QString> _entries;
    bool _failReads = false;
    bool _refused = false;
};
