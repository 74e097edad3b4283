/*
 * Keeps a local SQLite file holding cached copies of data by business and name, plus an outbox of
 * rounds together with the printers each must reach. The constructor opens the file under a
 * connection name unique to this instance, checks integrity and schema version, sets WAL and full
 * sync, and creates the schema on a fresh file. Instead of throwing, any problem is recorded in
 * _problem and the database is closed. Every public operation calls _requireAvailable first, so an
 * unusable store throws LocalStoreError on each call rather than at construction.
 */
#include "services/localstore.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <initializer_list>

namespace {

// Appended to every failure message of _open: the file is left as it is on disk, whatever rounds
// it holds.
const QString kKept =
    QStringLiteral(" La comandera sigue funcionando con conexión; el archivo se conserva tal cual, "
                   "con las rondas por enviar que tuviera.");

// Prepares the statement, binds the values in order, and executes it on the named connection
// without opening that connection. A failed prepare or exec becomes a LocalStoreError carrying the
// driver's text, which _open inspects.
QSqlQuery run(const QString &connection, const QString &sql, std::initializer_list<QVariant> values = {})
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (!query.prepare(sql))
        throw LocalStoreError(query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw LocalStoreError(query.lastError().text());
    return query;
}

QVariant orNull(const std::optional<qint64> &value)
{
    // A null typed as LongLong, so an absent terminal id is stored as SQL NULL.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

QByteArray encodePrinters(const QList<std::optional<qint64>> &printers)
{
    QJsonArray array;
    for (const std::optional<qint64> &printer : printers)
        array.append(printer ? QJsonValue(*printer) : QJsonValue());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<std::optional<qint64>> decodePrinters(const QByteArray &json)
{
    QList<std::optional<qint64>> printers;
    // Invalid JSON, or JSON that is not an array, yields an empty list. Any entry that is not a
    // number decodes as no printer.
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        printers.append(value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt);
    return printers;
}

// Runs `work` in one transaction: all of it is on disk when this returns, or none of it.
template <typename Work> void inTransaction(const QString &connection, Work &&work)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.transaction())
        throw LocalStoreError(db.lastError().text());
    try {
        work();
    } catch (...) {
        // Any exception thrown by work, not only LocalStoreError, rolls the transaction back and
        // is rethrown unchanged.
        db.rollback();
        throw;
    }
    // A failed commit is rolled back too, so the connection is never left inside an open
    // transaction.
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        throw LocalStoreError(error);
    }
}

} // namespace

// The UUID gives each store its own Qt connection name, even when several stores use the same
// path.
LocalStore::LocalStore(QString path)
    : _path(std::move(path)), _connection(QStringLiteral("almacen-local-") + QUuid::createUuid().toString())
{
    _open();
}

LocalStore::~LocalStore()
{
    {
        // The inner scope destroys this handle before removeDatabase. Qt warns that the connection
        // is still in use if a handle outlives that call.
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(_connection);
}

QString LocalStore::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("almacen-local.sqlite"));
}

// Records the message and closes the database while leaving the connection registered. Every later
// call then fails in _requireAvailable with this message.
void LocalStore::_fail(const QString &problem)
{
    _problem = problem;
    qWarning().noquote() << QStringLiteral("[ALMACEN] No se usa el almacén local: ") + problem;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    if (db.isOpen())
        db.close();
}

void LocalStore::_open()
{
    const QFileInfo file(_path);
    const QString cannotOpen =
        QStringLiteral("No se puede abrir el almacén local de este TPV (%1): %2.").arg(_path);
    // A directory or other non-file at the path is refused before SQLite sees it. A missing file
    // is allowed, and opening it creates it.
    if (file.exists() && !file.isFile()) {
        _fail(cannotOpen.arg(QStringLiteral("no es un archivo")) + kKept);
        return;
    }
    if (!QDir().mkpath(file.absolutePath())) {
        _fail(cannotOpen.arg(QStringLiteral("no se puede crear su carpeta")) + kKept);
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    db.setDatabaseName(_path);
    if (!db.open()) {
        _fail(cannotOpen.arg(db.lastError().text()) + kKept);
        return;
    }
    const QString damaged =
        QStringLiteral("El almacén local de este TPV (%1) está dañado y no se usa.").arg(_path);
    try {
        // Each answer is read and its statement finished: an open statement holds a read
        // transaction, and the journal mode cannot change inside one.
        const auto single = [this](const QString &sql) {
            // Returns the first column of the first row, or an invalid variant when there is no
            // row.
            QSqlQuery query = run(_connection, sql);
            const QVariant value = query.next() ? query.value(0) : QVariant();
            query.finish();
            return value;
        };
        // quick_check answers exactly "ok" when it finds no problem. Any other answer, or none at
        // all, marks the file as damaged.
        if (single(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok")) {
            _fail(damaged + kKept);
            return;
        }
        // user_version is 0 on a new file, which leads to creating the schema. Any other value
        // that differs from kSchemaVersion is refused.
        const int found = single(QStringLiteral("PRAGMA user_version")).toInt();
        if (found != 0 && found != kSchemaVersion) {
            _fail(QStringLiteral(
                      "El almacén local de este TPV (%1) es de otra versión de la aplicación y no se "
                      "usa.")
                      .arg(_path) +
                  kKept);
            return;
        }
        // Setting the journal mode returns the mode now in effect. A file that stays in another
        // mode is rejected as unusable through the catch below.
        if (single(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower() != QLatin1String("wal"))
            throw LocalStoreError(QStringLiteral("no admite el diario WAL"));
        // Every commit reaches the disk before it returns: a queued round outlives a power cut.
        run(_connection, QStringLiteral("PRAGMA synchronous=FULL"));
        // foreign_keys is a per-connection setting, so it is set on every open. The cascade from
        // outbox to outbox_printers depends on it.
        run(_connection, QStringLiteral("PRAGMA foreign_keys=ON"));
        // A failure while creating the schema also ends in the catch, leaving the store unusable.
        if (found == 0)
            _createSchema();
    } catch (const LocalStoreError &error) {
        // "file is not a database" and its kin are a damaged file, anything else one that cannot be used.
        const bool notADatabase = error.message().contains(QStringLiteral("not a database")) ||
                                  error.message().contains(QStringLiteral("malformed"));
        _fail((notADatabase ? damaged : cannotOpen.arg(error.message())) + kKept);
    }
}

void LocalStore::_createSchema()
{
    // The tables and the version stamp commit together. A crash part-way leaves user_version at 0,
    // and the next open creates the tables again.
    inTransaction(_connection, [this] {
        // One row per business and name, so saving the same name again replaces the older row.
        run(_connection, QStringLiteral("CREATE TABLE copies ("
                                        " business TEXT NOT NULL,"
                                        " name TEXT NOT NULL,"
                                        " body BLOB NOT NULL,"
                                        " read_at INTEGER NOT NULL,"
                                        " PRIMARY KEY (business, name))"));
        // AUTOINCREMENT never reuses a removed round's id, and _rounds orders by id, so rounds
        // return in the order they were queued. Queueing the same idempotency key twice fails on
        // UNIQUE.
        run(_connection, QStringLiteral("CREATE TABLE outbox ("
                                        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                        " business TEXT NOT NULL,"
                                        " idempotency_key TEXT NOT NULL UNIQUE,"
                                        " table_id INTEGER NOT NULL,"
                                        " table_name TEXT NOT NULL,"
                                        " lines TEXT NOT NULL,"
                                        " line_printers TEXT NOT NULL,"
                                        " user_name TEXT NOT NULL,"
                                        " terminal_id INTEGER,"
                                        " taken_at INTEGER NOT NULL,"
                                        " refusal TEXT)"));
        // One row per round and printer. printed starts at 0, and the row is deleted along with
        // its round.
        run(_connection, QStringLiteral("CREATE TABLE outbox_printers ("
                                        " round_id INTEGER NOT NULL REFERENCES outbox(id) ON DELETE CASCADE,"
                                        " printer_id INTEGER NOT NULL,"
                                        " printed INTEGER NOT NULL DEFAULT 0,"
                                        " PRIMARY KEY (round_id, printer_id))"));
        run(_connection, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    });
}

void LocalStore::_requireAvailable() const
{
    // _problem is set only by _fail, so once unusable the store stays unusable for its whole
    // lifetime.
    if (_problem)
        throw LocalStoreError(*_problem);
}

void LocalStore::saveCopy(const QString &business, const QString &name, const QByteArray &json,
                          const QDateTime &readAt)
{
    _requireAvailable();
    // Times are stored as milliseconds since the epoch, and copy() turns them back into a
    // QDateTime.
    run(_connection,
        QStringLiteral("INSERT OR REPLACE INTO copies (business, name, body, read_at) VALUES (?, ?, ?, ?)"),
        {business, name, json, readAt.toMSecsSinceEpoch()});
}

std::optional<StoredCopy> LocalStore::copy(const QString &business, const QString &name) const
{
    _requireAvailable();
    QSqlQuery query =
        run(_connection, QStringLiteral("SELECT body, read_at FROM copies WHERE business = ? AND name = ?"),
            {business, name});
    if (!query.next())
        return std::nullopt;
    return StoredCopy{query.value(0).toByteArray(),
                      QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong())};
}

void LocalStore::keepCopiesOf(const QString &business)
{
    _requireAvailable();
    // Deletes the copies of every other business and keeps only those of the given one.
    run(_connection, QStringLiteral("DELETE FROM copies WHERE business <> ?"), {business});
}

qint64 LocalStore::enqueue(const OutboxRound &round)
{
    _requireAvailable();
    qint64 id = 0;
    // The round and its printer rows commit together or not at all. A duplicate idempotency key,
    // for instance, adds nothing.
    inTransaction(_connection, [&] {
        const QSqlQuery insert =
            run(_connection,
                QStringLiteral(
                    "INSERT INTO outbox (business, idempotency_key, table_id, table_name, lines,"
                    " line_printers, user_name, terminal_id, taken_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {round.business, round.idempotencyKey, round.tableId, round.tableName,
                 QString::fromUtf8(round.lines), QString::fromUtf8(encodePrinters(round.linePrinters)),
                 round.user, orNull(round.terminalId), round.takenAt.toMSecsSinceEpoch()});
        // The id SQLite just assigned. It links the printer rows and is returned to the caller.
        id = insert.lastInsertId().toLongLong();
        QList<qint64> printers;
        // Example: linePrinters {3, none, 5, 3} give printer rows 3 and 5, both not yet printed.
        // Lines without a printer add no row.
        for (const std::optional<qint64> &printer : round.linePrinters) {
            if (printer && !printers.contains(*printer))
                printers.append(*printer);
        }
        for (const qint64 printer : std::as_const(printers))
            run(_connection,
                QStringLiteral("INSERT INTO outbox_printers (round_id, printer_id) VALUES (?, ?)"),
                {id, printer});
    });
    return id;
}

void LocalStore::markPrinted(qint64 roundId, qint64 printerId)
{
    _requireAvailable();
    // A printer the round has no row for matches nothing, so the update changes nothing and raises
    // no error.
    run(_connection,
        QStringLiteral("UPDATE outbox_printers SET printed = 1 WHERE round_id = ? AND printer_id = ?"),
        {roundId, printerId});
}

void LocalStore::markRefused(qint64 roundId, const QString &reason)
{
    _requireAvailable();
    // A non-null refusal moves the round from pending() to refused().
    run(_connection, QStringLiteral("UPDATE outbox SET refusal = ? WHERE id = ?"), {reason, roundId});
}

void LocalStore::remove(qint64 roundId)
{
    _requireAvailable();
    // The round's printer rows go with it through ON DELETE CASCADE.
    run(_connection, QStringLiteral("DELETE FROM outbox WHERE id = ?"), {roundId});
}

QList<OutboxRound> LocalStore::pending(const QString &business) const
{
    return _rounds(business, false);
}

QList<OutboxRound> LocalStore::refused(const QString &business) const
{
    return _rounds(business, true);
}

QList<OutboxRound> LocalStore::_rounds(const QString &business, bool refused) const
{
    _requireAvailable();
    QList<OutboxRound> rounds;
    // Rounds are picked by business and by whether a refusal is set, oldest id first.
    QSqlQuery query =
        run(_connection,
            QStringLiteral("SELECT id, idempotency_key, table_id, table_name, lines, line_printers,"
                           " user_name, terminal_id, taken_at, refusal FROM outbox"
                           " WHERE business = ? AND (refusal IS NOT NULL) = ? ORDER BY id"),
            {business, refused});
    while (query.next()) {
        OutboxRound round;
        round.id = query.value(0).toLongLong();
        round.business = business;
        round.idempotencyKey = query.value(1).toString();
        round.tableId = query.value(2).toLongLong();
        round.tableName = query.value(3).toString();
        round.lines = query.value(4).toString().toUtf8();
        round.linePrinters = decodePrinters(query.value(5).toString().toUtf8());
        round.user = query.value(6).toString();
        // NULL columns leave the optional fields empty rather than holding 0 or an empty text.
        if (!query.value(7).isNull())
            round.terminalId = query.value(7).toLongLong();
        round.takenAt = QDateTime::fromMSecsSinceEpoch(query.value(8).toLongLong());
        if (!query.value(9).isNull())
            round.refusal = query.value(9).toString();
        rounds.append(round);
    }
    // Runs after the first result has been fully read, filling each round's map from printer id to
    // its printed flag.
    for (OutboxRound &round : rounds) {
        QSqlQuery printers = run(
            _connection, QStringLiteral("SELECT printer_id, printed FROM outbox_printers WHERE round_id = ?"),
            {round.id});
        while (printers.next())
            round.printed.insert(printers.value(0).toLongLong(), printers.value(1).toBool());
    }
    return rounds;
}
