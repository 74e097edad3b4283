#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection (a file or ":memory:") with the schema brought up to date
// on opening. Every statement goes through exec() with bound values only.
class Database
{
public:
    // Throws DatabaseError when the file cannot be opened or migrated.
    explicit Database(const QString &file);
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

private:
    void migrate();
    void begin();
    void commit();
    void rollback();

    QString _connectionName;
    QSqlDatabase _db;
    int _transactionDepth = 0;
    bool _rollbackOnly = false;
};
