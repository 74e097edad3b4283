/*
 * Stores and reads a business's tickets. Before a charge, check locks the terminal and the series.
 * issue then takes the series' current number, advances it, links the ticket to the open cash
 * session of its terminal, and inserts the ticket, its lines and its per-rate taxes. Reads go
 * through withDetails, which loads the tickets matched by a WHERE clause together with their lines
 * and taxes; count, page, find and printout build on it. canAmend locks a ticket and reports
 * whether it may be corrected, and amend issues its negated copy through issue inside one
 * transaction.
 */
#include "data/ticketsstore.h"

#include "domain/money.h"
#include "domain/tickets.h"
#include "storage/database.h"

#include <QDateTime>
#include <QHash>

namespace {

// terminal_name comes from a correlated subquery, so it is NULL when the ticket has no terminal or
// no matching terminal row exists.
const QString kColumns = QStringLiteral(
    "t.id, t.series_id, t.number, t.code, t.issued_at, t.terminal_id, t.cash_session_id,"
    " t.table_name, t.payment_method, t.total_base, t.total_tax, t.total_amount, t.amend_ticket_id,"
    " (SELECT name FROM terminals WHERE id = t.terminal_id) AS terminal_name");

QVariant nullableInteger(const std::optional<qint64> &value)
{
    // An empty optional binds as a null of integer type rather than as an untyped invalid
    // QVariant.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<qint64> optionalInteger(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

std::optional<QString> optionalText(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// Builds the list for an IN clause: a count of 3 gives "?, ?, ?", and a count of 0 gives an empty
// string. Each placeholder takes at most three characters, hence the reserve.
QString placeholders(qsizetype count)
{
    QString text;
    text.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

} // namespace

std::optional<double> TicketsStore::fixedTicketRate(qint64 businessId)
{
    const QVariant rate =
        _db.scalar(QStringLiteral("SELECT t.rate FROM document_tax_preferences p"
                                  " JOIN tax_types t ON t.id = p.tax_type_id"
                                  " WHERE p.business_id = ? AND p.document_type = 'TICKET'"),
                   {businessId});
    // Both an invalid and a null result count as no fixed rate, so a business with no TICKET
    // preference, or a preference whose rate is NULL, gets nullopt.
    if (!rate.isValid() || rate.isNull())
        return std::nullopt;
    return rate.toDouble();
}

TicketsStore::SeriesCheck TicketsStore::check(qint64 businessId, qint64 seriesId,
                                              std::optional<qint64> terminalId)
{
    // Locked to the end of the charge: the terminal first (as its deactivation and the
    // cash opening take it), then the series, whose next number only one charge at a time
    // takes, so numbers stay unique and without gaps.
    const bool terminalFound =
        !terminalId ||
        _db.selectOne(QStringLiteral("SELECT id FROM terminals WHERE id = ? AND business_id = ?") +
                          _db.forUpdate(),
                      {*terminalId, businessId})
            .has_value();
    // The series is looked up even when the terminal was not found, so both locks are taken in the
    // same order each time. When both the series and the terminal are unknown, UnknownSeries is
    // the answer.
    if (!_db.selectOne(QStringLiteral("SELECT id FROM invoice_series WHERE id = ? AND business_id = ?"
                                      " AND type = 'TICKET'") +
                           _db.forUpdate(),
                       {seriesId, businessId}))
        return SeriesCheck::UnknownSeries;
    if (!terminalFound)
        return SeriesCheck::UnknownTerminal;
    return SeriesCheck::Ok;
}

IssuedTicket TicketsStore::issue(const RequestContext &caller, const TicketFields &ticket)
{
    const auto series =
        _db.selectOne(QStringLiteral("SELECT prefix, current_number FROM invoice_series WHERE id = ? AND"
                                     " business_id = ?") +
                          _db.forUpdate(),
                      {ticket.seriesId, caller.businessId});
    // The ticket takes the number the series holds now, and the UPDATE leaves the next one: a
    // series at 41 gives this ticket 41 and stores 42.
    const qint64 number = series->value(QStringLiteral("current_number")).toLongLong();
    _db.exec(QStringLiteral("UPDATE invoice_series SET current_number = current_number + 1 WHERE id = ?"),
             {ticket.seriesId});
    // COALESCE maps a session without a terminal to 0, and a ticket without a terminal binds 0, so
    // a till-less ticket joins a session opened without a terminal. When no session is open,
    // session is invalid and cash_session_id is stored as NULL.
    const QVariant session =
        _db.scalar(QStringLiteral("SELECT id FROM cash_sessions WHERE business_id = ?"
                                  " AND status = 'OPEN' AND COALESCE(terminal_id, 0) = ?") +
                       _db.forShare(),
                   {caller.businessId, ticket.terminalId.value_or(0)});

    const Money::Totals &totals = ticket.totals;
    // The same instant is stored as issued_at and gives the code its year, taken in local time, so
    // the two always agree.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    IssuedTicket issued;
    issued.code = Tickets::code(series->value(QStringLiteral("prefix")).toString(),
                                QDateTime::fromMSecsSinceEpoch(now).date().year(), number);
    // Amounts are kept in cents while pricing and are converted to euros only for storage and for
    // the returned total.
    issued.total = Money::euros(totals.totalCents);
    issued.id = _db.insert(
        QStringLiteral("INSERT INTO tickets (business_id, series_id, number, code, issued_at, terminal_id,"
                       " cash_session_id, table_name, user_id, payment_method, total_base, total_tax,"
                       " total_amount, amend_ticket_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {caller.businessId, ticket.seriesId, number, issued.code, now, nullableInteger(ticket.terminalId),
         session.isValid() ? session : QVariant(QMetaType(QMetaType::LongLong)),
         ticket.tableName.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(ticket.tableName),
         caller.userId, ticket.paymentMethod, Money::euros(totals.baseCents), Money::euros(totals.taxCents),
         issued.total, nullableInteger(ticket.amends)});
    // Each line stores its amountCents, converted to euros, as total_with_vat; the ticket's total
    // comes from the caller's totals and is not summed here.
    for (const TicketLineFields &line : ticket.lines)
        _db.exec(QStringLiteral("INSERT INTO ticket_lines (ticket_id, product_id, description, quantity,"
                                " unit_price, vat_rate, total_with_vat) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {issued.id, nullableInteger(line.productId), line.description, line.quantity, line.unitPrice,
                  line.vatRate, Money::euros(line.amountCents)});
    // One ticket_taxes row is written for each per-rate total the caller priced.
    for (const Money::RateTotal &rate : totals.byRate)
        _db.exec(QStringLiteral("INSERT INTO ticket_taxes (ticket_id, rate, taxable_base, tax_amount)"
                                " VALUES (?, ?, ?, ?)"),
                 {issued.id, rate.rate, Money::euros(rate.baseCents), Money::euros(rate.taxCents)});
    return issued;
}

// Tickets matching `where`, each with its lines and taxes, read with three queries
// whatever the number of tickets (a listing page holds up to 500).
QList<TicketRecord> TicketsStore::withDetails(const QString &where, const QVariantList &values)
{
    // where is spliced into the SQL text, so callers pass fixed clauses with ? placeholders and
    // values bind to them in order. page also appends its ORDER BY, LIMIT and OFFSET here.
    const QList<QSqlRecord> rows =
        _db.select(QStringLiteral("SELECT %1 FROM tickets t WHERE %2").arg(kColumns, where), values);
    // No matching tickets means no further queries; this also avoids an IN clause with no
    // placeholders.
    if (rows.isEmpty())
        return {};
    QVariantList ids;
    ids.reserve(rows.size());
    for (const QSqlRecord &row : rows)
        ids.append(row.value(QStringLiteral("id")));

    // Lines and taxes are grouped by ticket id so each ticket picks up its own in a single lookup.
    QHash<qint64, QList<TicketLineRecord>> lines;
    for (const QSqlRecord &line : _db.select(
             QStringLiteral("SELECT ticket_id, product_id, description, quantity, unit_price, vat_rate,"
                            " total_with_vat FROM ticket_lines WHERE ticket_id IN (%1) ORDER BY id")
                 .arg(placeholders(ids.size())),
             ids)) {
        lines[line.value(QStringLiteral("ticket_id")).toLongLong()].append(
            {optionalInteger(line, QStringLiteral("product_id")),
             line.value(QStringLiteral("description")).toString(),
             line.value(QStringLiteral("quantity")).toLongLong(),
             line.value(QStringLiteral("unit_price")).toDouble(),
             line.value(QStringLiteral("vat_rate")).toDouble(),
             line.value(QStringLiteral("total_with_vat")).toDouble()});
    }
    QHash<qint64, QList<TicketTaxRecord>> taxes;
    for (const QSqlRecord &tax :
         _db.select(QStringLiteral("SELECT ticket_id, rate, taxable_base, tax_amount FROM ticket_taxes"
                                   " WHERE ticket_id IN (%1) ORDER BY rate")
                        .arg(placeholders(ids.size())),
                    ids)) {
        taxes[tax.value(QStringLiteral("ticket_id")).toLongLong()].append(
            {tax.value(QStringLiteral("rate")).toDouble(),
             tax.value(QStringLiteral("taxable_base")).toDouble(),
             tax.value(QStringLiteral("tax_amount")).toDouble()});
    }

    // Tickets keep the order of the first query. A ticket with no lines or taxes gets empty lists,
    // because QHash::value returns a default for a missing key.
    QList<TicketRecord> tickets;
    tickets.reserve(rows.size());
    for (const QSqlRecord &row : rows) {
        TicketRecord ticket;
        ticket.id = row.value(QStringLiteral("id")).toLongLong();
        ticket.code = row.value(QStringLiteral("code")).toString();
        ticket.number = row.value(QStringLiteral("number")).toLongLong();
        ticket.seriesId = row.value(QStringLiteral("series_id")).toLongLong();
        ticket.issuedAtMs = row.value(QStringLiteral("issued_at")).toLongLong();
        ticket.totalBase = row.value(QStringLiteral("total_base")).toDouble();
        ticket.totalTax = row.value(QStringLiteral("total_tax")).toDouble();
        ticket.totalAmount = row.value(QStringLiteral("total_amount")).toDouble();
        ticket.paymentMethod = row.value(QStringLiteral("payment_method")).toString();
        ticket.tableName = optionalText(row, QStringLiteral("table_name"));
        ticket.terminalId = optionalInteger(row, QStringLiteral("terminal_id"));
        ticket.terminalName = optionalText(row, QStringLiteral("terminal_name"));
        ticket.cashSessionId = optionalInteger(row, QStringLiteral("cash_session_id"));
        ticket.amends = optionalInteger(row, QStringLiteral("amend_ticket_id"));
        ticket.lines = lines.value(ticket.id);
        ticket.taxes = taxes.value(ticket.id);
        tickets.append(ticket);
    }
    return tickets;
}

qint64 TicketsStore::count(qint64 businessId, qint64 fromMs, qint64 toMs)
{
    // The range is half-open: a ticket issued exactly at toMs belongs to the next range, not this
    // one.
    return _db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM tickets WHERE business_id = ?"
                               " AND issued_at >= ? AND issued_at < ?"),
                {businessId, fromMs, toMs})
        .toLongLong();
}

QList<TicketRecord> TicketsStore::page(qint64 businessId, qint64 fromMs, qint64 toMs, int pageNumber,
                                       int pageSize)
{
    // pageNumber counts from zero: page 2 of size 50 gives offset 100, so rows 101 to 150. The
    // product is computed in 64 bits. t.id breaks ties between equal timestamps, so pages neither
    // overlap nor skip rows.
    return withDetails(QStringLiteral("t.business_id = ? AND t.issued_at >= ? AND t.issued_at < ?"
                                      " ORDER BY t.issued_at, t.id LIMIT ? OFFSET ?"),
                       {businessId, fromMs, toMs, pageSize, static_cast<qint64>(pageNumber) * pageSize});
}

std::optional<TicketRecord> TicketsStore::find(qint64 businessId, qint64 id)
{
    const QList<TicketRecord> found =
        withDetails(QStringLiteral("t.id = ? AND t.business_id = ?"), {id, businessId});
    // An empty result covers both an unknown id and another business's ticket.
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

TicketsStore::AmendCheck TicketsStore::canAmend(qint64 businessId, qint64 id)
{
    // The ticket's row, locked to the end of the amendment: of two at once the second
    // waits here and then finds the first's correction (one index backs it too).
    const auto ticket =
        _db.selectOne(QStringLiteral("SELECT amend_ticket_id FROM tickets WHERE id = ? AND business_id = ?") +
                          _db.forUpdate(),
                      {id, businessId});
    if (!ticket)
        return AmendCheck::NotFound;
    // The checks run in order. A ticket that itself amends another is IsCorrective; one that some
    // other ticket already points at is AlreadyAmended.
    if (!ticket->value(0).isNull())
        return AmendCheck::IsCorrective;
    if (_db.selectOne(QStringLiteral("SELECT id FROM tickets WHERE amend_ticket_id = ?"), {id}))
        return AmendCheck::AlreadyAmended;
    return AmendCheck::Ok;
}

IssuedTicket TicketsStore::amend(const RequestContext &caller, qint64 id)
{
    IssuedTicket issued;
    _db.transaction([&] {
        const auto original = _db.selectOne(
            QStringLiteral("SELECT series_id, terminal_id, payment_method, table_name FROM tickets"
                           " WHERE id = ? AND business_id = ?"),
            {id, caller.businessId});
        TicketFields fields;
        fields.seriesId = original->value(QStringLiteral("series_id")).toLongLong();
        if (!original->value(QStringLiteral("terminal_id")).isNull())
            fields.terminalId = original->value(QStringLiteral("terminal_id")).toLongLong();
        fields.paymentMethod = original->value(QStringLiteral("payment_method")).toString();
        // A NULL table_name reads as an empty string here, which issue stores as NULL again.
        fields.tableName = original->value(QStringLiteral("table_name")).toString();
        fields.amends = id;
        // The stored amounts negated, never worked out again: the correction cancels the
        // ticket to the cent, whatever rule issued it.
        for (const QSqlRecord &line :
             _db.select(QStringLiteral("SELECT product_id, description, quantity, unit_price, vat_rate,"
                                       " total_with_vat FROM ticket_lines WHERE ticket_id = ? ORDER BY id"),
                        {id})) {
            TicketLineFields corrected;
            if (!line.value(QStringLiteral("product_id")).isNull())
                corrected.productId = line.value(QStringLiteral("product_id")).toLongLong();
            corrected.description = line.value(QStringLiteral("description")).toString();
            // Only the quantity and the amount are negated; the unit price and rate are kept. For
            // example, 3 × 2.50 with a stored total of 7.50 becomes -3 × 2.50 with amountCents
            // -750.
            corrected.quantity = -line.value(QStringLiteral("quantity")).toLongLong();
            corrected.unitPrice = line.value(QStringLiteral("unit_price")).toDouble();
            corrected.vatRate = line.value(QStringLiteral("vat_rate")).toDouble();
            corrected.amountCents = -Money::toCents(line.value(QStringLiteral("total_with_vat")).toDouble());
            fields.lines.append(corrected);
        }
        const auto stored = _db.selectOne(
            QStringLiteral("SELECT total_base, total_tax, total_amount FROM tickets WHERE id = ?"), {id});
        Money::Totals negated;
        // Header totals are negated from the stored euros after conversion to cents: a stored
        // 12.10 becomes -1210.
        negated.baseCents = -Money::toCents(stored->value(0).toDouble());
        negated.taxCents = -Money::toCents(stored->value(1).toDouble());
        negated.totalCents = -Money::toCents(stored->value(2).toDouble());
        for (const QSqlRecord &tax :
             _db.select(QStringLiteral("SELECT rate, taxable_base, tax_amount FROM ticket_taxes"
                                       " WHERE ticket_id = ? ORDER BY rate"),
                        {id})) {
            Money::RateTotal rate;
            rate.rate = tax.value(0).toDouble();
            rate.baseCents = -Money::toCents(tax.value(1).toDouble());
            rate.taxCents = -Money::toCents(tax.value(2).toDouble());
            // Each rate's total is rebuilt as base plus tax from the negated cents, since
            // ticket_taxes stores no total.
            rate.totalCents = rate.baseCents + rate.taxCents;
            negated.byRate.append(rate);
        }
        fields.totals = negated;
        // issue runs in this same transaction. It takes a new number in the original's series and
        // links the terminal's currently open session, which need not be the session of the
        // original ticket.
        issued = issue(caller, fields);
    });
    return issued;
}

std::optional<TicketPrintout> TicketsStore::printout(qint64 businessId, qint64 id)
{
    const std::optional<TicketRecord> found = find(businessId, id);
    // Reuses find, so the ticket's lines and taxes arrive already loaded and scoped to the
    // business.
    if (!found)
        return std::nullopt;
    const TicketRecord &ticket = *found;
    const auto business =
        _db.selectOne(QStringLiteral("SELECT name, nif_cif, address, postal_code, city, phone"
                                     " FROM businesses WHERE id = ?"),
                      {businessId});
    TicketPrintout printout;
    printout.businessName = business->value(0).toString();
    // Only text that is blank after trimming is dropped, so an empty address vanishes. The
    // labelled lines ("NIF", "Tel.") still trim to their label when the value is empty, so they
    // are kept.
    const auto add = [&printout](const QString &text) {
        if (!text.trimmed().isEmpty())
            printout.businessDetails.append(text.trimmed());
    };
    add(QStringLiteral("NIF %1").arg(business->value(1).toString()));
    add(business->value(2).toString());
    // Postal code and city share one line, separated by a space.
    add(QStringLiteral("%1 %2").arg(business->value(3).toString(), business->value(4).toString()));
    add(QStringLiteral("Tel. %1").arg(business->value(5).toString()));
    printout.code = ticket.code;
    printout.issuedAt = QDateTime::fromMSecsSinceEpoch(ticket.issuedAtMs);
    printout.tableName = ticket.tableName.value_or(QString());
    printout.terminalName = ticket.terminalName.value_or(QString());
    // The first name of the user stored on the ticket, read with its own query because
    // TicketRecord does not carry the user.
    printout.servedBy = _db.scalar(QStringLiteral("SELECT u.first_name FROM tickets t JOIN users u"
                                                  " ON u.id = t.user_id WHERE t.id = ?"),
                                   {id})
                            .toString();
    // Receipt lines show quantity, description and the stored line total; the unit price and rate
    // are not printed.
    for (const TicketLineRecord &line : ticket.lines)
        printout.lines.append({line.quantity, line.description, line.totalWithVat});
    for (const TicketTaxRecord &tax : ticket.taxes)
        printout.taxes.append({tax.rate, tax.taxableBase, tax.taxAmount});
    printout.total = ticket.totalAmount;
    printout.paymentMethod = ticket.paymentMethod;
    return printout;
}
