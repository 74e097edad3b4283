/*
 * Keeps secrets in the platform keychain through QtKeychain jobs, each started and awaited by run,
 * and maps job failures onto SecureStoreError kinds. Before trusting any failed result, read,
 * write and remove ask keyringLocked whether the default Secret Service collection is locked. That
 * check runs over the D-Bus session bus on Unix systems other than macOS where QtDBus is
 * available; elsewhere it always answers false. removeAll deletes each entry of the fixed key
 * list, one after another.
 */
#include "services/keychainstore.h"

#include "services/storageservice.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && __has_include(<QtDBus/QDBusConnection>)
#define COMANDERA_SECRET_SERVICE 1
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#endif

namespace {

#ifdef COMANDERA_SECRET_SERVICE
// Bounds each D-Bus call, so a keyring daemon that does not answer holds up a read for at most
// 3000 ms per call.
constexpr int kSecretServiceTimeoutMs = 3000;

QCoro::Task<QDBusMessage> secretService(QString path, QString interface, QString method,
                                        QVariantList arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    message.setArguments(arguments);
    // The watcher lives in this frame. A call that is already answered is read at once, because
    // waiting for finished then would wait for a signal that has already gone.
    QDBusPendingCallWatcher watcher(
        QDBusConnection::sessionBus().asyncCall(message, kSecretServiceTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}
#endif

// Whether the keyring the entries live in is locked. The Secret Service answers reads of a
// locked keyring as if the entries did not exist, so a missing entry or a failure is only
// believed once the keyring is known to be open.
QCoro::Task<bool> keyringLocked()
{
#ifdef COMANDERA_SECRET_SERVICE
    // Named values, not braced temporaries: GCC 12 mishandles those as arguments of an
    // awaited coroutine.
    if (!QDBusConnection::sessionBus().isConnected())
        co_return false;
    const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
    const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
    const QString readAlias = QStringLiteral("ReadAlias");
    QVariantList aliasArguments;
    aliasArguments << QStringLiteral("default");
    // ReadAlias "default" returns the object path of the default collection. The path "/" means no
    // such alias exists, which counts as not locked.
    const QDBusMessage alias =
        co_await secretService(servicePath, serviceInterface, readAlias, aliasArguments);
    // Any error reply, including a time-out or an absent service, answers not locked. The caller
    // then trusts the job's own error.
    if (alias.type() != QDBusMessage::ReplyMessage)
        co_return false;
    const QString collection = qvariant_cast<QDBusObjectPath>(alias.arguments().value(0)).path();
    if (collection.isEmpty() || collection == QLatin1String("/"))
        co_return false;
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString get = QStringLiteral("Get");
    QVariantList lockedArguments;
    lockedArguments << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Properties.Get wraps the value in a D-Bus variant, which the last line unwraps to a boolean.
    const QDBusMessage locked = co_await secretService(collection, properties, get, lockedArguments);
    if (locked.type() != QDBusMessage::ReplyMessage)
        co_return false;
    co_return qvariant_cast<QDBusVariant>(locked.arguments().value(0)).variant().toBool();
#else
    co_return false;
#endif
}

// Logs the lock and returns the same refused error as a platform refusal, so callers treat the
// entries as still there but out of reach.
SecureStoreError lockedError()
{
    qDebug().noquote() << "[AUTH] El llavero del sistema está bloqueado";
    return SecureStoreError(SecureStoreError::refusedMessage(), SecureStoreError::Kind::refused);
}

// Maps QtKeychain codes to SecureStoreError kinds. read and remove never pass EntryNotFound here,
// but write can, and any code not listed becomes other.
SecureStoreError failure(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
        // A locked keychain, a refusal or no keychain at all: the entries are still there.
        qDebug().noquote() << "[AUTH] El llavero del sistema no permite el acceso:" << job.errorString();
        return SecureStoreError(SecureStoreError::refusedMessage(), SecureStoreError::Kind::refused);
    case QKeychain::OtherError:
        // Entries that exist but cannot be read back (other user, lost key, corrupt data).
        return SecureStoreError(job.errorString(), SecureStoreError::Kind::unreadable);
    default:
        return SecureStoreError(job.errorString(), SecureStoreError::Kind::other);
    }
}

template <typename Job> QCoro::Task<void> run(Job *job)
{
    // Auto-delete is off because each caller owns its job through a unique_ptr.
    job->setAutoDelete(false);
    // Some backends finish inside start(); only wait when the job is still running.
    bool finished = false;
    // Connected before start() so that a finished signal emitted during start() is still seen.
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainStore::KeychainStore(QString service) : _service(std::move(service)) {}

const QStringList &KeychainStore::knownKeys()
{
    // Built once. removeAll walks the keys in this order.
    static const QStringList keys{StorageService::kToken, StorageService::kRefreshToken,
                                  StorageService::kUsername, StorageService::kRememberedUsername,
                                  StorageService::kRememberedPassword};
    return keys;
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_service));
    job->setKey(key);
    co_await run(job.get());
    // Every failure, EntryNotFound included, first checks the keyring. A locked keyring reports
    // entries as missing, so a missing entry only counts as absent when the keyring is open.
    if (job->error() != QKeychain::NoError && co_await keyringLocked())
        throw lockedError();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
    job->setKey(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && co_await keyringLocked())
        throw lockedError();
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
    job->setKey(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && co_await keyringLocked())
        throw lockedError();
    // Deleting an entry that does not exist is not an error, so remove and removeAll can be
    // repeated without failing.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure(*job);
}

QCoro::Task<void> KeychainStore::removeAll()
{
    // Runs one key at a time. The first removal that throws stops the loop and leaves the later
    // keys in place.
    for (const auto &key : knownKeys())
        co_await remove(key);
}
