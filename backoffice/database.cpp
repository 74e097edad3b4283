#include "database.h"

#include "migrations.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <utility>

namespace {

std::string describe(const QSqlError &error)
{
    return error.text().toStdString();
}

// The advisory lock every write transaction on PostgreSQL takes ("duzo").
constexpr qint64 kWriteLock = 0x64757a6f;
// The advisory lock a process holds while it brings the schema up to date ("duzm"), so
// that processes starting together apply each step once.
constexpr qint64 kMigrationLock = 0x64757a6d;

} // namespace

Database::Database(const QString &location, const QString &password)
    : _connectionName(QStringLiteral("duzorodo-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (isPostgresqlUrl(location))
        openPostgresql(location, password);
    else
        openSqlite(location);
    migrate();
}

bool Database::isPostgresqlUrl(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) ||
           location.startsWith(QLatin1String("postgres://"));
}

void Database::openSqlite(const QString &file)
{
    _engine = Engine::Sqlite;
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
}

void Database::openPostgresql(const QString &location, const QString &password)
{
    _engine = Engine::Postgresql;
    const QUrl url(location);
    const QString name = url.path().mid(1);
    if (!url.isValid() || url.userName().isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        throw DatabaseError("dirección de PostgreSQL no válida (postgresql://usuario@host[:puerto]/base)");
    if (!url.password().isEmpty())
        throw DatabaseError("la contraseña de PostgreSQL no va en --db: usa DUZORODO_DB_PASSWORD o "
                            "--db-password-file");
    _db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), _connectionName);
    if (!_db.isValid())
        throw DatabaseError("el controlador QPSQL no está disponible (paquete libqt6sql6-psql)");
    // A folder in ?host= is where the server's Unix socket is, as libpq takes it.
    const QString socketFolder = QUrlQuery(url).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    _db.setHostName(socketFolder.isEmpty() ? url.host() : socketFolder);
    _db.setPort(url.port(5432));
    _db.setDatabaseName(name);
    _db.setUserName(url.userName());
    if (!password.isEmpty())
        _db.setPassword(password);
    _db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=duzorodo-server"));
    if (!_db.open())
        throw DatabaseError("no se puede abrir " + url.toString(QUrl::RemovePassword).toStdString() + ": " +
                            describe(_db.lastError()));
    exec(QStringLiteral("SET client_min_messages = warning"));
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
    // PostgreSQL prepares only queries and changes of rows, not schema statements or
    // settings; a statement without values has nothing to bind anyway.
    if (_engine == Engine::Postgresql && values.isEmpty()) {
        if (!query.exec(sql))
            throw DatabaseError("fallo de SQL: " + describe(query.lastError()));
        return query;
    }
    if (!query.prepare(sql))
        throw DatabaseError("SQL no válido: " + describe(query.lastError()));
    for (const QVariant &value : values) {
        // Flags are 0/1 integer columns on both engines; PostgreSQL will not put a
        // boolean into one.
        if (_engine == Engine::Postgresql && value.typeId() == QMetaType::Bool)
            query.addBindValue(value.toBool() ? 1 : 0);
        else
            query.addBindValue(value);
    }
    if (!query.exec())
        throw DatabaseError("fallo de SQL: " + describe(query.lastError()));
    if (_engine == Engine::Postgresql)
        noteExplicitIds(sql);
    return query;
}

void Database::noteExplicitIds(const QString &sql)
{
    // Rows loaded with their own ids (the demo's history) leave an identity column's
    // sequence behind them; it is moved past them before the next insert can collide.
    static const QRegularExpression explicitId(QStringLiteral("^\\s*INSERT INTO (\\w+) \\(id,"));
    const auto match = explicitId.match(sql);
    if (!match.hasMatch())
        return;
    _explicitIdTables.insert(match.captured(1));
    if (_transactionDepth == 0)
        catchUpIdSequences();
}

void Database::catchUpIdSequences()
{
    const QSet<QString> tables = std::exchange(_explicitIdTables, {});
    for (const QString &table : tables)
        exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'),"
                            " (SELECT COALESCE(MAX(id), 0) + 1 FROM %1), false)")
                 .arg(table));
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
    if (_engine == Engine::Sqlite)
        return exec(sql, values).lastInsertId().toLongLong();
    // PostgreSQL has no last row id: the statement hands the new one back.
    QSqlQuery query = exec(sql + QStringLiteral(" RETURNING id"), values);
    return query.next() ? query.value(0).toLongLong() : 0;
}

QString Database::schemaStatement(Engine engine, const QString &sql)
{
    if (engine == Engine::Sqlite)
        return sql;
    // SQLite's INTEGER is 64 bits (times are milliseconds) and its INTEGER PRIMARY KEY
    // numbers new rows by itself.
    QString statement = sql;
    static const QRegularExpression rowId(QStringLiteral("\\bid INTEGER PRIMARY KEY\\b"));
    statement.replace(rowId, QStringLiteral("id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"));
    statement.replace(integer, QStringLiteral("BIGINT"));
    static const QRegularExpression real(QStringLiteral("\\bREAL\\b"));
    statement.replace(real, QStringLiteral("DOUBLE PRECISION"));
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
    statement.replace(blob, QStringLiteral("BYTEA"));
    // A column's collation goes right after its type.
    static const QRegularExpression nocase(QStringLiteral("\\bTEXT ([^,()]*?) ?COLLATE NOCASE"));
    statement.replace(nocase, QStringLiteral("TEXT COLLATE nocase \\1"));
    return statement;
}

void Database::notify(const QString &channel, const QByteArray &payload)
{
    if (_engine == Engine::Postgresql)
        exec(QStringLiteral("SELECT pg_notify(?, ?)"), {channel, QString::fromUtf8(payload)});
}

bool Database::listen(const QString &channel, std::function<void(const QByteArray &payload)> handler)
{
    if (_engine != Engine::Postgresql || !_db.driver()->subscribeToNotification(channel))
        return false;
    QObject::connect(_db.driver(), &QSqlDriver::notification, _db.driver(),
                     [channel, handler = std::move(handler)](const QString &name,
                                                             QSqlDriver::NotificationSource source,
                                                             const QVariant &payload) {
                         if (name == channel && source == QSqlDriver::OtherSource)
                             handler(payload.toString().toUtf8());
                     });
    return true;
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
    if (_engine == Engine::Postgresql) {
        // Held for the session, not a transaction: every step commits on its own. The
        // lock goes with the connection if the process dies half-way.
        exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kMigrationLock));
        try {
            // Names compare without regard to case, as SQLite's NOCASE does: the same
            // "COLLATE NOCASE" in the schema and the queries names this collation here.
            // Under the lock too: "IF NOT EXISTS" does not stop two at once.
            exec(QStringLiteral("CREATE COLLATION IF NOT EXISTS nocase"
                                " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
            migrateSteps();
        } catch (...) {
            QSqlQuery(_db).exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kMigrationLock));
            throw;
        }
        exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kMigrationLock));
        return;
    }
    migrateSteps();
}

void Database::migrateSteps()
{
    exec(schemaStatement(_engine, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                                 " version INTEGER PRIMARY KEY,"
                                                 " applied_at INTEGER NOT NULL)")));
    const int current = schemaVersion();
    if (current > latestSchemaVersion())
        throw DatabaseError("la base de datos tiene el esquema " + std::to_string(current) +
                            ", más nuevo que el de este servidor (" + std::to_string(latestSchemaVersion()) +
                            ")");
    for (const Migration &migration : schemaMigrations()) {
        if (migration.version <= current)
            continue;
        transaction([&] {
            // Another process on the same SQLite file may have applied it meanwhile.
            if (schemaVersion() >= migration.version)
                return;
            for (const QString &statement : migration.statements)
                exec(schemaStatement(_engine, statement));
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
    const bool begun =
        _engine == Engine::Sqlite
            ? query.exec(QStringLiteral("BEGIN IMMEDIATE"))
            // One writer at a time across every server process, as SQLite's
            // write lock gives: a series' next number is read and advanced
            // by one charge before the next reads it.
            : query.exec(QStringLiteral("BEGIN")) &&
                  query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteLock));
    if (!begun) {
        const std::string error = describe(query.lastError());
        if (_engine == Engine::Postgresql)
            QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
        _transactionDepth = 0;
        throw DatabaseError("no se puede empezar la transacción: " + error);
    }
}

void Database::commit()
{
    if (_transactionDepth == 1 && !_rollbackOnly && !_explicitIdTables.isEmpty()) {
        try {
            catchUpIdSequences();
        } catch (...) {
            rollback();
            throw;
        }
    }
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
    if (_transactionDepth == 1)
        _explicitIdTables.clear();
    if (--_transactionDepth > 0) {
        // The outer transaction decides; it must not commit half the work.
        _rollbackOnly = true;
        return;
    }
    QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
}
