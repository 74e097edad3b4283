#include "database.h"

#include "migrations.h"

#include <QDateTime>
#include <QSqlError>
#include <QUuid>

namespace {

std::string describe(const QSqlError &error)
{
    return error.text().toStdString();
}

} // namespace

Database::Database(const QString &file)
    : _connectionName(QStringLiteral("duzorodo-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
    if (!_db.isValid())
        throw DatabaseError("el controlador QSQLITE no está disponible");
    _db.setDatabaseName(file);
    if (!_db.open())
        throw DatabaseError("no se puede abrir " + file.toStdString() + ": " + describe(_db.lastError()));
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    if (file != QLatin1String(":memory:"))
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    migrate();
}

Database::~Database()
{
    _db.close();
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_connectionName);
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(_db);
    if (!query.prepare(sql))
        throw DatabaseError("SQL no válido: " + describe(query.lastError()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError("fallo de SQL: " + describe(query.lastError()));
    return query;
}

QVariant Database::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QList<QSqlRecord> Database::select(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    QList<QSqlRecord> rows;
    while (query.next())
        rows.append(query.record());
    return rows;
}

std::optional<QSqlRecord> Database::selectOne(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    if (!query.next())
        return std::nullopt;
    QSqlRecord row = query.record();
    query.finish();
    return row;
}

qint64 Database::insert(const QString &sql, const QVariantList &values)
{
    return exec(sql, values).lastInsertId().toLongLong();
}

int Database::latestSchemaVersion()
{
    return schemaMigrations().isEmpty() ? 0 : schemaMigrations().last().version;
}

int Database::schemaVersion()
{
    return scalar(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")).toInt();
}

void Database::migrate()
{
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                        " version INTEGER PRIMARY KEY,"
                        " applied_at INTEGER NOT NULL)"));
    const int current = schemaVersion();
    if (current > latestSchemaVersion())
        throw DatabaseError("la base de datos tiene el esquema " + std::to_string(current) +
                            ", más nuevo que el de este servidor (" + std::to_string(latestSchemaVersion()) +
                            ")");
    for (const Migration &migration : schemaMigrations()) {
        if (migration.version <= current)
            continue;
        transaction([&] {
            for (const QString &statement : migration.statements)
                exec(statement);
            exec(QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)"),
                 {migration.version, QDateTime::currentMSecsSinceEpoch()});
        });
    }
}

void Database::begin()
{
    if (_transactionDepth++ > 0)
        return;
    _rollbackOnly = false;
    QSqlQuery query(_db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        _transactionDepth = 0;
        throw DatabaseError("no se puede empezar la transacción: " + describe(query.lastError()));
    }
}

void Database::commit()
{
    if (--_transactionDepth > 0)
        return;
    QSqlQuery query(_db);
    if (_rollbackOnly) {
        query.exec(QStringLiteral("ROLLBACK"));
        throw DatabaseError("la transacción se deshizo por un error anterior");
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const std::string error = describe(query.lastError());
        QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
        throw DatabaseError("no se puede confirmar la transacción: " + error);
    }
}

void Database::rollback()
{
    if (--_transactionDepth > 0) {
        // The outer transaction decides; it must not commit half the work.
        _rollbackOnly = true;
        return;
    }
    QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
}
