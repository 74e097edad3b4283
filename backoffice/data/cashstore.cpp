/*
 * Reads and writes the cash-drawer sessions of a business, one drawer per terminal or a single
 * drawer with no terminal. Every query matches the drawer as COALESCE(terminal_id, 0) against the
 * requested terminal or 0, so "no terminal" is looked up as 0. Rows from the shared session select
 * are mapped by record. totals sums the session's tickets by payment method and tax rate. open and
 * close run in transactions that lock a row first, so concurrent openings, closings and charges on
 * one drawer are ordered. Closing compares counted cash with the opening cash plus cash takings.
 */
#include "data/cashstore.h"
#include "domain/money.h"

#include "storage/database.h"

namespace {

// Names come from LEFT JOINs, so a session without terminal or users still appears; a missing
// user's name concatenates to NULL and becomes an empty string in record.
const QString kSessionSelect = QStringLiteral(
    "SELECT c.id, c.status, c.terminal_id, t.name AS terminal_name, c.opened_at, c.opening_cash,"
    " c.opening_notes, c.closed_at, c.closing_notes, c.counted_cash, c.expected_cash, c.cash_difference,"
    " TRIM(ou.first_name || ' ' || ou.last_name) AS opened_by_name,"
    " TRIM(cu.first_name || ' ' || cu.last_name) AS closed_by_name"
    " FROM cash_sessions c LEFT JOIN terminals t ON t.id = c.terminal_id"
    " LEFT JOIN users ou ON ou.id = c.opened_by LEFT JOIN users cu ON cu.id = c.closed_by");

// Maps SQL NULL to nullopt, so a NULL column is not read as zero or an empty string.
template <typename T> std::optional<T> optionalValue(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

// Matches any method whose trimmed, lower-cased name contains "efectivo" (" Pago en Efectivo"
// counts), or is exactly "cash". "Cash card" does not count.
bool CashStore::isCash(const QString &paymentMethod)
{
    const QString name = paymentMethod.trimmed().toLower();
    return name.contains(QLatin1String("efectivo")) || name == QLatin1String("cash");
}

CashSessionRecord CashStore::record(const QSqlRecord &row)
{
    CashSessionRecord session;
    session.id = row.value(QStringLiteral("id")).toLongLong();
    session.status = row.value(QStringLiteral("status")).toString();
    session.terminalId = optionalValue<qint64>(row, QStringLiteral("terminal_id"));
    session.terminalName = optionalValue<QString>(row, QStringLiteral("terminal_name"));
    session.openedAt = row.value(QStringLiteral("opened_at")).toLongLong();
    session.openedByName = row.value(QStringLiteral("opened_by_name")).toString();
    session.openingCash = row.value(QStringLiteral("opening_cash")).toDouble();
    session.openingNotes = row.value(QStringLiteral("opening_notes")).toString();
    session.closedAt = optionalValue<qint64>(row, QStringLiteral("closed_at"));
    session.closedByName = row.value(QStringLiteral("closed_by_name")).toString();
    session.closingNotes = row.value(QStringLiteral("closing_notes")).toString();
    session.countedCash = optionalValue<double>(row, QStringLiteral("counted_cash"));
    session.expectedCash = optionalValue<double>(row, QStringLiteral("expected_cash"));
    session.cashDifference = optionalValue<double>(row, QStringLiteral("cash_difference"));
    return session;
}

bool CashStore::terminalExists(qint64 businessId, qint64 terminalId)
{
    return _db
        .selectOne(QStringLiteral("SELECT id FROM terminals WHERE id = ? AND business_id = ?"),
                   {terminalId, businessId})
        .has_value();
}

QList<CashSessionRecord> CashStore::sessions(qint64 businessId, std::optional<qint64> terminalId)
{
    QList<CashSessionRecord> sessions;
    // The newest 200 sessions of the drawer; the id breaks ties between sessions opened in the
    // same millisecond.
    for (const QSqlRecord &row : _db.select(
             kSessionSelect + QStringLiteral(" WHERE c.business_id = ? AND COALESCE(c.terminal_id, 0) = ?"
                                             " ORDER BY c.opened_at DESC, c.id DESC LIMIT 200"),
             {businessId, terminalId.value_or(0)}))
        sessions.append(record(row));
    return sessions;
}

std::optional<CashSessionRecord> CashStore::openSession(qint64 businessId, std::optional<qint64> terminalId)
{
    const auto row =
        _db.selectOne(kSessionSelect + QStringLiteral(" WHERE c.business_id = ? AND c.status = 'OPEN'"
                                                      " AND COALESCE(c.terminal_id, 0) = ?"),
                      {businessId, terminalId.value_or(0)});
    if (!row)
        return std::nullopt;
    return record(*row);
}

std::optional<CashSessionRecord> CashStore::session(qint64 id)
{
    const auto row = _db.selectOne(kSessionSelect + QStringLiteral(" WHERE c.id = ?"), {id});
    if (!row)
        return std::nullopt;
    return record(*row);
}

CashSessionTotals CashStore::totals(qint64 sessionId)
{
    CashSessionTotals totals;
    // Each method's total is rounded before it is added to the cash sum. Ties are ordered by
    // method name so the list order is stable.
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT payment_method, COUNT(*) AS tickets, SUM(total_amount) AS total"
                                   " FROM tickets WHERE cash_session_id = ? GROUP BY payment_method"
                                   " ORDER BY total DESC, payment_method"),
                    {sessionId})) {
        const double total = Money::round2(row.value(QStringLiteral("total")).toDouble());
        const QString method = row.value(QStringLiteral("payment_method")).toString();
        if (isCash(method))
            totals.cash += total;
        totals.byMethod.append({method, row.value(QStringLiteral("tickets")).toLongLong(), total});
    }
    const auto sums = _db.selectOne(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total_amount), 0), COALESCE(SUM(total_base), 0),"
                       " COALESCE(SUM(total_tax), 0), (SELECT code FROM tickets WHERE cash_session_id = ?"
                       " ORDER BY id LIMIT 1), (SELECT code FROM tickets WHERE cash_session_id = ?"
                       " ORDER BY id DESC LIMIT 1) FROM tickets WHERE cash_session_id = ?"),
        {sessionId, sessionId, sessionId});
    // An aggregate without GROUP BY always returns one row, so `sums` is present even for a
    // session with no tickets: count 0, sums 0.
    totals.ticketCount = sums->value(0).toLongLong();
    totals.sales = Money::round2(sums->value(1).toDouble());
    totals.base = Money::round2(sums->value(2).toDouble());
    totals.tax = Money::round2(sums->value(3).toDouble());
    // The first and last ticket codes are NULL only when the session has no tickets, and then both
    // stay unset.
    if (!sums->value(4).isNull()) {
        totals.firstTicket = sums->value(4).toString();
        totals.lastTicket = sums->value(5).toString();
    }
    // Counts each ticket once per rate, so a ticket with two rates appears under both.
    for (const QSqlRecord &row :
         _db.select(QStringLiteral(
                        "SELECT x.rate, SUM(x.taxable_base), SUM(x.tax_amount), COUNT(DISTINCT x.ticket_id)"
                        " FROM ticket_taxes x JOIN tickets t ON t.id = x.ticket_id"
                        " WHERE t.cash_session_id = ? GROUP BY x.rate ORDER BY x.rate"),
                    {sessionId}))
        totals.byRate.append({row.value(0).toDouble(), Money::round2(row.value(1).toDouble()),
                              Money::round2(row.value(2).toDouble()), row.value(3).toLongLong()});
    return totals;
}

std::optional<double> CashStore::lastCountedCash(qint64 businessId, std::optional<qint64> terminalId)
{
    const QVariant counted =
        _db.scalar(QStringLiteral("SELECT counted_cash FROM cash_sessions WHERE business_id = ?"
                                  " AND COALESCE(terminal_id, 0) = ? AND status = 'CLOSED'"
                                  " AND counted_cash IS NOT NULL"
                                  " ORDER BY closed_at DESC, id DESC LIMIT 1"),
                   {businessId, terminalId.value_or(0)});
    if (!counted.isValid() || counted.isNull())
        return std::nullopt;
    return counted.toDouble();
}

std::optional<qint64> CashStore::open(qint64 businessId, std::optional<qint64> terminalId, qint64 userId,
                                      double openingCash, const QString &notes, qint64 now)
{
    std::optional<qint64> id;
    // On the drawer's open session, if any, no row is inserted and nullopt is answered.
    _db.transaction([&] {
        // Two openings of one drawer wait for each other here, so the second sees the
        // first's session (the one-open-session index backs it).
        if (terminalId)
            _db.lockRow(QStringLiteral("terminals"), *terminalId);
        else
            _db.lockRow(QStringLiteral("businesses"), businessId);
        if (openSession(businessId, terminalId))
            return;
        // The column takes no NULL: no notes are empty notes.
        id = _db.insert(
            QStringLiteral("INSERT INTO cash_sessions (business_id, terminal_id, status, opened_at,"
                           " opened_by, opening_cash, opening_notes) VALUES (?, ?, 'OPEN', ?, ?, ?, ?)"),
            {businessId, terminalId ? QVariant(*terminalId) : QVariant(), now, userId,
             Money::round2(openingCash), notes.isNull() ? QStringLiteral("") : notes});
    });
    return id;
}

std::optional<qint64> CashStore::close(qint64 businessId, std::optional<qint64> terminalId, qint64 userId,
                                       double countedCash, const QString &notes, qint64 now)
{
    std::optional<qint64> id;
    _db.transaction([&] {
        // The open session's row, locked: a second closing waits and then finds it closed,
        // and a charge (which reads it FOR SHARE) lands before the totals or after the close.
        if (!_db.selectOne(
                QStringLiteral("SELECT id FROM cash_sessions WHERE business_id = ? AND status = 'OPEN'"
                               " AND COALESCE(terminal_id, 0) = ?") +
                    _db.forUpdate(),
                {businessId, terminalId.value_or(0)}))
            return;
        // Read again with the terminal name and the rest of the columns that the locking query did
        // not fetch.
        const auto session = openSession(businessId, terminalId);
        if (!session)
            return;
        id = session->id;
        // For example, 100.00 opening plus 250.40 in cash takings expects 350.40; counting 350.00
        // stores a difference of -0.40.
        const double expected = Money::round2(session->openingCash + totals(session->id).cash);
        _db.exec(QStringLiteral("UPDATE cash_sessions SET status = 'CLOSED', closed_at = ?, closed_by = ?,"
                                " counted_cash = ?, expected_cash = ?, cash_difference = ?, closing_notes = ?"
                                " WHERE id = ?"),
                 {now, userId, Money::round2(countedCash), expected, Money::round2(countedCash - expected),
                  notes, session->id});
    });
    return id;
}
