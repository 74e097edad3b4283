#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A write to the till's local store failed, or the store cannot be used.
class LocalStoreError : public AppError
{
public:
    using AppError::AppError;
};

// The last good copy of something order taking reads from the back office, and when it was read.
struct StoredCopy
{
    QByteArray json;
    QDateTime readAt;
};

// A round taken while the back office was away, waiting to reach it.
struct OutboxRound
{
    qint64 id = 0;
    QString business;
    // Sent with the round every time, so the back office adds it once however often it goes.
    QString idempotencyKey;
    qint64 tableId = 0;
    QString tableName;
    // The round's lines as the back office takes them: a JSON array.
    QByteArray lines;
    // The printer of each line, in the order of `lines`; none when no printer of this till takes it.
    QList<std::optional<qint64>> linePrinters;
    QString user;
    std::optional<qint64> terminalId;
    QDateTime takenAt;
    // By printer: whether it has printed its ticket of this round.
    QHash<qint64, bool> printed;
    // Why the back office refused it on replay; none while it waits to be sent.
    std::optional<QString> refusal;
};

// One SQLite file per till, in the application's data folder, keyed by business: the last good
// copy of what order taking needs, and the outbox of rounds taken while the back office was away.
// Tokens and passwords never go in it.
//
// The outbox is the one record of a queued round until the back office holds it: every outbox
// write is committed to disk (WAL, synchronous FULL) before it returns, so a round written and
// then printed survives quitting, a crash and a power cut.
//
// A file that cannot be used (unreadable, damaged, written by another version of the
// application) leaves the store unavailable: problem() says why, the file is left exactly as it
// was (a queued round in it is never lost by this till), and every call throws LocalStoreError.
class LocalStore
{
public:
    static constexpr int kSchemaVersion = 1;

    // Opens `path`, creating it and its folder when missing. Never throws.
    explicit LocalStore(QString path);
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // "<application data folder>/almacen-local.sqlite".
    static QString defaultPath();

    bool available() const { return !_problem; }
    // Why the store is not used, in Spanish; none when it is.
    const std::optional<QString> &problem() const { return _problem; }
    QString path() const { return _path; }

    // Replaces the copy `name` of `business`.
    void saveCopy(const QString &business, const QString &name, const QByteArray &json,
                  const QDateTime &readAt);
    std::optional<StoredCopy> copy(const QString &business, const QString &name) const;
    // Logging in to `business`: the copies of every other business go; the outbox stays whole.
    void keepCopiesOf(const QString &business);

    // Writes a new round to the outbox, durably, and gives its id. Its `id`, `printed` and
    // `refusal` are ignored: nothing has printed yet.
    qint64 enqueue(const OutboxRound &round);
    void markPrinted(qint64 roundId, qint64 printerId);
    // The back office refused the round on replay: it leaves the queue for the list of rounds
    // not accepted, with the reason.
    void markRefused(qint64 roundId, const QString &reason);
    // The back office holds the round.
    void remove(qint64 roundId);
    // Rounds of `business` waiting to be sent, in the order they were written.
    QList<OutboxRound> pending(const QString &business) const;
    // Rounds of `business` the back office refused, in the order they were written.
    QList<OutboxRound> refused(const QString &business) const;

private:
    void _open();
    void _createSchema();
    void _fail(const QString &problem);
    QList<OutboxRound> _rounds(const QString &business, bool refused) const;
    void _requireAvailable() const;

    QString _path;
    QString _connection;
    std::optional<QString> _problem;
};
