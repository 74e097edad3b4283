#include "storage/database.h"

#include "storage/migrations.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <utility>

namespace {

std::string describe(const QSqlError &error)
{
    return error.text().toStdString();
}

DatabaseError::Kind kindOf(Database::Engine engine, const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (engine == Database::Engine::Postgresql) {
        // unique_violation, foreign_key_violation; serialization_failure, deadlock_detected,
        // lock_not_available.
        if (code == QLatin1String("23505") || code == QLatin1String("23503"))
            return DatabaseError::Kind::Conflict;
        if (code == QLatin1String("40001") || code == QLatin1String("40P01") ||
            code == QLatin1String("55P03"))
            return DatabaseError::Kind::Busy;
        return DatabaseError::Kind::Other;
    }
    // SQLITE_BUSY, SQLITE_LOCKED; SQLITE_CONSTRAINT names the kind in its text.
    if (code == QLatin1String("5") || code == QLatin1String("6"))
        return DatabaseError::Kind::Busy;
    if (error.databaseText().contains(QLatin1String("UNIQUE constraint failed")) ||
        error.databaseText().contains(QLatin1String("FOREIGN KEY constraint failed")))
        return DatabaseError::Kind::Conflict;
    return DatabaseError::Kind::Other;
}

// How many times a transaction that met a deadlock or a lock timeout is run in all.
constexpr int kAttempts = 5;

// NOCASE on SQLite compares ASCII letters only; names compare here as the ICU collation
// of the same name does on PostgreSQL: case folded over all of Unicode, accents kept,
// composed and decomposed forms alike. Used for unique names, so both engines accept and
// refuse the same ones ("SALÓN" is "Salón", "Salon" is another name).
QString folded(const void *text, int bytes)
{
    return QString::fromUtf8(static_cast<const char *>(text), bytes)
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded();
}

int compareFolded(void *, int leftBytes, const void *left, int rightBytes, const void *right)
{
    return QString::compare(folded(left, leftBytes), folded(right, rightBytes), Qt::CaseSensitive);
}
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
    registerSqliteCollation();
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    setLockWait(kLockWaitMs);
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
    // A write waiting on a row lock gives up (Busy, tried again) rather than hang.
    setLockWait(kLockWaitMs);
}

void Database::registerSqliteCollation()
{
    const QVariant handle = _db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError("el controlador QSQLITE no da acceso a su conexión");
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    // In UTF-8, the file's encoding: SQLite takes the comparison registered in the
    // encoding of the text it compares before any other of the same name.
    if (sqlite3_create_collation_v2(connection, "NOCASE", SQLITE_UTF8, nullptr, compareFolded, nullptr) !=
        SQLITE_OK)
        throw DatabaseError("no se puede registrar la comparación de nombres");
}

void Database::fail(const QSqlError &error, const std::string &context)
{
    throw DatabaseError(context + describe(error), kindOf(_engine, error));
}

Database::~Database()
{
    _prepared.clear();
    _oneOff.reset();
    _db.close();
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_connectionName);
}

QSqlQuery &Database::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery *query = nullptr;
    // A failed statement is let go at once, as one that succeeded is by done().
    const auto failed = [&](const std::string &context) {
        const QSqlError error = query->lastError();
        query->finish();
        _oneOff.reset();
        fail(error, context);
    };
    if (_engine == Engine::Postgresql && !values.isEmpty()) {
        // A statement prepared for one use costs three round trips (prepare, execute,
        // deallocate) and a plan each time; kept for the connection, it costs one. The
        // cache starts over past its bound, in case some statement's text grows with its input.
        auto found = _prepared.constFind(sql);
        if (found == _prepared.constEnd()) {
            if (_prepared.size() >= kMaxPrepared)
                _prepared.clear();
            auto made = std::make_shared<QSqlQuery>(_db);
            if (!made->prepare(sql))
                fail(QSqlError(made->lastError()), "SQL no válido: ");
            found = _prepared.insert(sql, made);
        }
        query = found->get();
    } else {
        // SQLite prepares anew each time: a statement kept could hold its read snapshot.
        // PostgreSQL prepares only queries and changes of rows, not schema statements or
        // settings, and a statement without values has nothing to bind anyway.
        query = &_oneOff.emplace(_db);
        if (values.isEmpty() && _engine == Engine::Postgresql) {
            if (!query->exec(sql))
                failed("fallo de SQL: ");
            return *query;
        }
        if (!query->prepare(sql))
            failed("SQL no válido: ");
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        // Flags are 0/1 integer columns on both engines; PostgreSQL will not put a
        // boolean into one.
        if (_engine == Engine::Postgresql && value.typeId() == QMetaType::Bool)
            query->bindValue(static_cast<int>(i), value.toBool() ? 1 : 0);
        else
            query->bindValue(static_cast<int>(i), value);
    }
    if (!query->exec())
        failed("fallo de SQL: ");
    if (_engine == Engine::Postgresql)
        noteExplicitIds(sql);
    return *query;
}

void Database::done(QSqlQuery &query)
{
    // Its rows are read: nothing of it stays open until the next statement.
    query.finish();
    _oneOff.reset();
}

int Database::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = run(sql, values);
    const int rows = query.numRowsAffected();
    done(query);
    return rows;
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
    QSqlQuery &query = run(sql, values);
    const QVariant value = query.next() ? query.value(0) : QVariant();
    done(query);
    return value;
}

QList<QSqlRecord> Database::select(const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = run(sql, values);
    QList<QSqlRecord> rows;
    while (query.next())
        rows.append(query.record());
    done(query);
    return rows;
}

std::optional<QSqlRecord> Database::selectOne(const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = run(sql, values);
    std::optional<QSqlRecord> row;
    if (query.next())
        row = query.record();
    done(query);
    return row;
}

qint64 Database::insert(const QString &sql, const QVariantList &values)
{
    // PostgreSQL has no last row id: the statement hands the new one back.
    QSqlQuery &query = run(_engine == Engine::Sqlite ? sql : sql + QStringLiteral(" RETURNING id"), values);
    qint64 id = 0;
    if (_engine == Engine::Sqlite)
        id = query.lastInsertId().toLongLong();
    else if (query.next())
        id = query.value(0).toLongLong();
    done(query);
    return id;
}

QString Database::schemaStatement(Engine engine, const QString &sql)
{
    // Rebuilds SQLite's indexes after its NOCASE changed; PostgreSQL's never did.
    if (sql.startsWith(QLatin1String("REINDEX")))
        return engine == Engine::Sqlite ? sql : QString();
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
            for (const QString &statement : migration.statements) {
                const QString converted = schemaStatement(_engine, statement);
                if (!converted.isEmpty())
                    exec(converted);
            }
            exec(QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)"),
                 {migration.version, QDateTime::currentMSecsSinceEpoch()});
        });
    }
}

void Database::underStartupLock(const std::function<void()> &work)
{
    if (_engine != Engine::Postgresql) {
        work();
        return;
    }
    exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kMigrationLock));
    try {
        work();
    } catch (...) {
        QSqlQuery(_db).exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kMigrationLock));
        throw;
    }
    exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kMigrationLock));
}

QString Database::forUpdate() const
{
    // NO KEY: rows that only point at the locked one (a ticket at its series, a line at
    // its order) may still be inserted meanwhile.
    return _engine == Engine::Postgresql && _transactionDepth > 0 ? QStringLiteral(" FOR NO KEY UPDATE")
                                                                  : QString();
}

QString Database::skipLocked() const
{
    return _engine == Engine::Postgresql && _transactionDepth > 0 ? QStringLiteral(" FOR UPDATE SKIP LOCKED")
                                                                  : QString();
}

QString Database::forShare() const
{
    return _engine == Engine::Postgresql && _transactionDepth > 0 ? QStringLiteral(" FOR SHARE") : QString();
}

bool Database::lockRow(const QString &table, qint64 id)
{
    // `table` is always one of the schema's names written in a store, never input.
    return selectOne(QStringLiteral("SELECT id FROM %1 WHERE id = ?").arg(table) + forUpdate(), {id})
        .has_value();
}

void Database::setLockWait(int ms)
{
    exec(_engine == Engine::Postgresql ? QStringLiteral("SET lock_timeout = %1").arg(ms)
                                       : QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

bool Database::mayRetry(int attempt)
{
    // SQLite has already waited its busy timeout; another go would only wait again.
    if (_engine != Engine::Postgresql || attempt >= kAttempts)
        return false;
    // Jitter, growing with each attempt, so the two sides of a deadlock do not meet again.
    QThread::msleep(QRandomGenerator::global()->bounded(5, 25) * attempt);
    return true;
}

void Database::begin()
{
    QSqlQuery query(_db);
    if (_transactionDepth > 0) {
        if (!query.exec(QStringLiteral("SAVEPOINT s%1").arg(_transactionDepth)))
            fail(query.lastError(), "no se puede empezar la transacción: ");
        ++_transactionDepth;
        return;
    }
    if (!query.exec(_engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                              : QStringLiteral("BEGIN"))) {
        const QSqlError error = query.lastError();
        if (_engine == Engine::Postgresql)
            QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
        fail(error, "no se puede empezar la transacción: ");
    }
    _transactionDepth = 1;
}

void Database::commit()
{
    if (_transactionDepth > 1) {
        --_transactionDepth;
        QSqlQuery query(_db);
        if (!query.exec(QStringLiteral("RELEASE SAVEPOINT s%1").arg(_transactionDepth))) {
            const QSqlError error = query.lastError();
            rollbackSavepoint();
            fail(error, "no se puede confirmar la transacción: ");
        }
        return;
    }
    if (!_explicitIdTables.isEmpty()) {
        try {
            catchUpIdSequences();
        } catch (...) {
            rollback();
            throw;
        }
    }
    _transactionDepth = 0;
    QSqlQuery query(_db);
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = query.lastError();
        QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
        fail(error, "no se puede confirmar la transacción: ");
    }
}

void Database::rollback()
{
    if (_transactionDepth > 1) {
        --_transactionDepth;
        rollbackSavepoint();
        return;
    }
    _explicitIdTables.clear();
    _transactionDepth = 0;
    QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
}

void Database::rollbackSavepoint()
{
    // Undoes the nested part only; allowed even after an error aborted the transaction.
    QSqlQuery(_db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT s%1").arg(_transactionDepth));
    QSqlQuery(_db).exec(QStringLiteral("RELEASE SAVEPOINT s%1").arg(_transactionDepth));
}
