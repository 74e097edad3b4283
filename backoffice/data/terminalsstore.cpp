/*
 * Reads and writes a business's till terminals through the shared Database, and every query is
 * filtered by the business id. list and find share one base SELECT that also brings in the ticket
 * series name and flags an open cash session. record turns each row into a TerminalRecord and
 * loads that terminal's printers in their stored position order. create and update both run the
 * private store inside a transaction; store rewrites the name, the series, the optional sort order
 * and the whole printer list. nameTaken, isActive and deactivate take row locks, so name checks,
 * charges, cash openings and deactivations on the same rows wait for each other.
 */
#include "data/terminalsstore.h"

#include "storage/database.h"

namespace {

// The base SELECT that list and find append their WHERE clauses to. The LEFT JOIN keeps terminals
// that have no series, and series_name is then NULL. has_open is true when any cash session of the
// terminal has status OPEN.
const QString kTerminalSelect = QStringLiteral(
    "SELECT t.id, t.name, t.ticket_series_id, s.name AS series_name, t.active, t.sort_order,"
    " EXISTS (SELECT 1 FROM cash_sessions c WHERE c.terminal_id = t.id AND c.status = 'OPEN') AS has_open"
    " FROM terminals t LEFT JOIN invoice_series s ON s.id = t.ticket_series_id");

} // namespace

TerminalRecord TerminalsStore::record(const QSqlRecord &row)
{
    TerminalRecord terminal;
    terminal.id = row.value(QStringLiteral("id")).toLongLong();
    terminal.name = row.value(QStringLiteral("name")).toString();
    // A NULL series leaves both optionals empty, so a terminal without a ticket series is not
    // confused with series id 0.
    const QVariant series = row.value(QStringLiteral("ticket_series_id"));
    if (!series.isNull())
        terminal.ticketSeriesId = series.toLongLong();
    const QVariant seriesName = row.value(QStringLiteral("series_name"));
    if (!seriesName.isNull())
        terminal.ticketSeriesName = seriesName.toString();
    terminal.active = row.value(QStringLiteral("active")).toBool();
    terminal.sortOrder = row.value(QStringLiteral("sort_order")).toLongLong();
    terminal.hasOpenSession = row.value(QStringLiteral("has_open")).toBool();
    // Runs one extra query per terminal, so a list of n terminals costs n + 1 queries. Ordering by
    // position returns the printers in the order store wrote them.
    for (const QSqlRecord &printer :
         _db.select(QStringLiteral(
                        "SELECT printer_id FROM terminal_printers WHERE terminal_id = ? ORDER BY position"),
                    {terminal.id}))
        terminal.printerIds.append(printer.value(0).toLongLong());
    return terminal;
}

QList<TerminalRecord> TerminalsStore::list(qint64 businessId)
{
    QList<TerminalRecord> terminals;
    for (const QSqlRecord &row :
         _db.select(kTerminalSelect + QStringLiteral(" WHERE t.business_id = ? ORDER BY t.sort_order, t.id"),
                    {businessId}))
        terminals.append(record(row));
    return terminals;
}

std::optional<TerminalRecord> TerminalsStore::find(qint64 businessId, qint64 id)
{
    // Both the id and the business must match, so another business's terminal id gives nullopt,
    // the same as an unknown id.
    const auto row = _db.selectOne(kTerminalSelect + QStringLiteral(" WHERE t.id = ? AND t.business_id = ?"),
                                   {id, businessId});
    if (!row)
        return std::nullopt;
    return record(*row);
}

bool TerminalsStore::printerExists(qint64 businessId, qint64 printerId)
{
    // True only when the printer row belongs to this business; the selected id itself is
    // discarded.
    return _db
        .selectOne(QStringLiteral("SELECT id FROM thermal_printers WHERE id = ? AND business_id = ?"),
                   {printerId, businessId})
        .has_value();
}

// Only series of type TICKET count, so another kind of series of the same business answers false.
bool TerminalsStore::ticketSeriesExists(qint64 businessId, qint64 seriesId)
{
    return _db
        .selectOne(QStringLiteral(
                       "SELECT id FROM invoice_series WHERE id = ? AND business_id = ? AND type = 'TICKET'"),
                   {seriesId, businessId})
        .has_value();
}

bool TerminalsStore::nameTaken(qint64 businessId, const QString &name, qint64 exceptId)
{
    // Name checks of one business wait for each other here, so a name taken a moment ago
    // is seen taken (the unique index on the folded name backs it).
    _db.lockRow(QStringLiteral("businesses"), businessId);
    // COLLATE NOCASE makes names that differ only in case collide. exceptId leaves out the
    // terminal being renamed, so keeping its own name is not a clash; a new terminal needs an
    // exceptId that matches no row.
    return _db
        .selectOne(QStringLiteral("SELECT id FROM terminals WHERE business_id = ? AND name = ?"
                                  " COLLATE NOCASE AND id <> ?"),
                   {businessId, name, exceptId})
        .has_value();
}

void TerminalsStore::store(qint64 businessId, qint64 id, const TerminalFields &fields)
{
    // An empty seriesId binds a null QVariant, which clears the terminal's series rather than
    // keeping it.
    _db.exec(QStringLiteral(
                 "UPDATE terminals SET name = ?, ticket_series_id = ? WHERE id = ? AND business_id = ?"),
             {fields.name, fields.seriesId ? QVariant(*fields.seriesId) : QVariant(), id, businessId});
    // With no sortOrder the stored position is left unchanged.
    if (fields.sortOrder)
        _db.exec(QStringLiteral("UPDATE terminals SET sort_order = ? WHERE id = ?"), {*fields.sortOrder, id});
    // Printers are replaced as a whole: every link is deleted, then re-inserted with position
    // equal to its list index. For example, [7, 3] stores printer 7 at 0 and printer 3 at 1. An
    // empty list leaves the terminal with no printers.
    _db.exec(QStringLiteral("DELETE FROM terminal_printers WHERE terminal_id = ?"), {id});
    for (qsizetype i = 0; i < fields.printerIds.size(); ++i)
        _db.exec(QStringLiteral(
                     "INSERT INTO terminal_printers (terminal_id, printer_id, position) VALUES (?, ?, ?)"),
                 {id, fields.printerIds.at(i), static_cast<qint64>(i)});
}

qint64 TerminalsStore::create(qint64 businessId, const TerminalFields &fields)
{
    qint64 id = 0;
    _db.transaction([&] {
        TerminalFields placed = fields;
        // A missing sortOrder puts the terminal last, computed inside the same transaction as the
        // insert. Sort orders 0, 2 and 5 give 6; with no terminals MAX is NULL, COALESCE turns it
        // into -1, and the first terminal gets 0.
        if (!placed.sortOrder)
            placed.sortOrder = _db.scalar(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) + 1"
                                                         " FROM terminals WHERE business_id = ?"),
                                          {businessId})
                                   .toLongLong();
        // Only the business and name are inserted here; store then fills in the series, sort order
        // and printers for the new id.
        id = _db.insert(QStringLiteral("INSERT INTO terminals (business_id, name) VALUES (?, ?)"),
                        {businessId, placed.name});
        store(businessId, id, placed);
    });
    return id;
}

void TerminalsStore::update(qint64 businessId, qint64 id, const TerminalFields &fields)
{
    // Only what store writes changes; the active flag is never touched here.
    _db.transaction([&] { store(businessId, id, fields); });
}

std::optional<bool> TerminalsStore::isActive(qint64 businessId, qint64 id)
{
    // Locked inside a write: a charge or a cash opening on this terminal and its
    // deactivation run one after the other.
    const auto row = _db.selectOne(
        QStringLiteral("SELECT active FROM terminals WHERE id = ? AND business_id = ?") + _db.forUpdate(),
        {id, businessId});
    // nullopt tells an unknown terminal, or another business's terminal, apart from one that
    // exists but is inactive.
    if (!row)
        return std::nullopt;
    return row->value(0).toBool();
}

bool TerminalsStore::deactivate(qint64 businessId, qint64 id)
{
    bool done = false;
    _db.transaction([&] {
        // The terminal first, as a cash opening takes it: no session opens meanwhile.
        _db.lockRow(QStringLiteral("terminals"), id);
        // Returning from the lambda while a session is open leaves done false and skips the
        // UPDATE.
        if (_db.selectOne(
                QStringLiteral("SELECT id FROM cash_sessions WHERE business_id = ? AND terminal_id = ?"
                               " AND status = 'OPEN'"),
                {businessId, id}))
            return;
        // Only the active flag changes; the sessions and tickets that point to the terminal are
        // not modified.
        _db.exec(QStringLiteral("UPDATE terminals SET active = 0 WHERE id = ? AND business_id = ?"),
                 {id, businessId});
        done = true;
    });
    return done;
}
