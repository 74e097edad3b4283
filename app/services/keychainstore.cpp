#include "services/keychainstore.h"

#include "services/storageservice.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

bool isPlatformFault(QKeychain::Error error)
{
    // Entries that exist but cannot be read back (other user, lost key, corrupt data).
    return error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

template <typename Job> QCoro::Task<void> run(Job *job)
{
    job->setAutoDelete(false);
    // Some backends finish inside start(); only wait when the job is still running.
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainStore::KeychainStore(QString service) : _service(std::move(service)) {}

const QStringList &KeychainStore::knownKeys()
{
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
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString(), isPlatformFault(job->error()));
    co_return job->textData();
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
    job->setKey(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString(), isPlatformFault(job->error()));
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
    job->setKey(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(job->errorString(), isPlatformFault(job->error()));
}

QCoro::Task<void> KeychainStore::removeAll()
{
    for (const auto &key : knownKeys())
        co_await remove(key);
}
