#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    // Conflict: a unique or foreign key constraint refused the write (another writer got
    // there first, or removed what it points at).
    // Busy: a deadlock, a serialisation failure or a lock not granted in time; the
    // transaction can be tried again.
    enum class Kind { Other, Conflict, Busy };

    explicit DatabaseError(const std::string &what, Kind kind = Kind::Other)
        : std::runtime_error(what), _kind(kind)
    {
    }
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// One connection with the schema brought up to date on opening: SQLite (a file or
// ":memory:") or PostgreSQL ("postgresql://user@host[:port]/dbname", a Unix socket folder
// as "?host=/path"). Every statement goes through exec() with bound values only. The
// queries are the same on both engines; what differs (schema types, new ids, locking,
// booleans) is handled here and nowhere else.
class Database
{
public:
    enum class Engine { Sqlite, Postgresql };

    // Throws DatabaseError when the database cannot be opened or migrated. `password` is
    // for PostgreSQL only, and never comes from the command line.
    explicit Database(const QString &location, const QString &password = QString());
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs one statement with positional "?" values and returns how many rows it changed;
    // throws DatabaseError on failure.
    int exec(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Every row of a query, read to the end, so no statement stays open while the
    // caller writes.
    QList<QSqlRecord> select(const QString &sql, const QVariantList &values = {});
    // The first row, or nothing.
    std::optional<QSqlRecord> selectOne(const QString &sql, const QVariantList &values = {});
    // Runs an INSERT and returns the new row id.
    qint64 insert(const QString &sql, const QVariantList &values = {});

    // Runs `work` inside one transaction; an exception rolls it back and is passed on. A
    // nested call is a savepoint: its exception undoes only its own part, and the caller
    // that catches it may go on. On SQLite the file's write lock is taken at the start, so
    // writers on one file run one at a time. On PostgreSQL writers run side by side and
    // each takes the row locks its checks need (forUpdate(), lockRow()); the outermost
    // transaction is run again, up to kAttempts times with a random pause, when the
    // database breaks a deadlock or a lock wait runs out, and then gives up with Busy.
    template <typename Work> void transaction(Work &&work)
    {
        if (_transactionDepth > 0) {
            runOnce(work);
            return;
        }
        for (int attempt = 1;; ++attempt) {
            try {
                runOnce(work);
                return;
            } catch (const DatabaseError &error) {
                if (error.kind() != DatabaseError::Kind::Busy || !mayRetry(attempt))
                    throw;
            }
        }
    }

    // Row locks for a write's checks. Appended to a one-table SELECT inside a transaction,
    // the rows read stay as read until it ends: forUpdate() keeps other writers of those
    // rows waiting, forShare() only those that would change them. Empty on SQLite, whose
    // transactions already hold the file's write lock, and outside a transaction.
    QString forUpdate() const;
    QString forShare() const;
    // For housekeeping deletes: rows another transaction holds are skipped, not waited for.
    QString skipLocked() const;
    // Locks one row by id for the rest of the transaction; false when there is none.
    bool lockRow(const QString &table, qint64 id);
    bool inTransaction() const { return _transactionDepth > 0; }
    // How long a statement waits for a row lock (on SQLite, for the file's write lock)
    // before it gives up with Busy; kLockWaitMs unless a test asks for less.
    static constexpr int kLockWaitMs = 5000;
    void setLockWait(int ms);

    int schemaVersion();
    static int latestSchemaVersion();

    Engine engine() const { return _engine; }

    // Notices between the server processes on one PostgreSQL database (NOTIFY/LISTEN).
    // A notice sent inside a transaction goes out when it commits. SQLite has no other
    // process to tell: send does nothing and listen answers false.
    void notify(const QString &channel, const QByteArray &payload);
    // `handler` gets the payloads other connections send on `channel`, on this thread.
    bool listen(const QString &channel, std::function<void(const QByteArray &payload)> handler);
    static bool isPostgresqlUrl(const QString &location);

    // A schema statement written for SQLite in the form this engine takes.
    // Empty when the statement does not apply to this engine.
    static QString schemaStatement(Engine engine, const QString &sql);

    // Runs `work` holding the lock under which processes bring the schema up to date,
    // so that start-up work meant to happen once (loading the demo) happens once.
    void underStartupLock(const std::function<void()> &work);

private:
    void openSqlite(const QString &file);
    void openPostgresql(const QString &url, const QString &password);
    void noteExplicitIds(const QString &sql);
    void catchUpIdSequences();
    void migrate();
    void migrateSteps();
    void begin();
    void commit();
    void rollback();
    void rollbackSavepoint();
    // Whether a Busy transaction is tried once more (after a short random pause).
    bool mayRetry(int attempt);
    // One try of a transaction, or of a savepoint inside one.
    template <typename Work> void runOnce(Work &work)
    {
        begin();
        try {
            work();
        } catch (...) {
            rollback();
            throw;
        }
        commit();
    }
    [[noreturn]] void fail(const QSqlError &error, const std::string &context);
    // Runs `sql`; the statement stays valid until done() or the next statement.
    QSqlQuery &run(const QString &sql, const QVariantList &values);
    void done(QSqlQuery &query);
    void registerSqliteCollation();

    QString _connectionName;
    Engine _engine = Engine::Sqlite;
    QSqlDatabase _db;
    // Tables that took rows with their own ids in the transaction under way.
    QSet<QString> _explicitIdTables;
    int _transactionDepth = 0;
    // PostgreSQL: statements prepared once and run again with new values.
    static constexpr qsizetype kMaxPrepared = 512;
    QHash<QString, std::shared_ptr<QSqlQuery>> _prepared;
    // The statement under way when it is not one of those.
    std::optional<QSqlQuery> _oneOff;
};
