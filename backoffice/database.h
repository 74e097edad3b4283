#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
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

    // Runs one statement with positional "?" values; throws DatabaseError on failure.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Every row of a query, read to the end, so no statement stays open while the
    // caller writes.
    QList<QSqlRecord> select(const QString &sql, const QVariantList &values = {});
    // The first row, or nothing.
    std::optional<QSqlRecord> selectOne(const QString &sql, const QVariantList &values = {});
    // Runs an INSERT and returns the new row id.
    qint64 insert(const QString &sql, const QVariantList &values = {});

    // Runs `work` inside one transaction (nested calls join the outer one); an
    // exception rolls everything back and is passed on. The write lock is taken at
    // the start, so two servers on one file serialise whole transactions instead of
    // failing half-way when a reader tries to become a writer.
    template <typename Work> void transaction(Work &&work)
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
    static QString schemaStatement(Engine engine, const QString &sql);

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

    QString _connectionName;
    Engine _engine = Engine::Sqlite;
    QSqlDatabase _db;
    // Tables that took rows with their own ids in the transaction under way.
    QSet<QString> _explicitIdTables;
    int _transactionDepth = 0;
    bool _rollbackOnly = false;
};
