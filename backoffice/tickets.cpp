/*
 * Issues tickets for a business and turns stored tickets into JSON. issue checks the series,
 * terminal and lines, takes the series' current number and advances it, links the ticket to the
 * matching open cash session, and writes the ticket, its lines and one tax row per rate, all from
 * a single Money::totals computation. announce then publishes the new ticket to the business's
 * listeners. columns and toJson belong together: a query selecting columns() from tickets aliased
 * t yields the record toJson reads, and toJson loads the lines and tax rows with separate queries.
 */
#include "tickets.h"

#include "api.h"
#include "database.h"
#include "eventhub.h"
#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

namespace Tickets {

// The rate set for TICKET documents, taken through the tax type; an invalid result (no row) or a
// null rate gives nothing, and each line then keeps its own VAT rate.
std::optional<double> fixedTicketRate(Database &db, qint64 businessId)
{
    const QVariant rate = db.scalar(QStringLiteral("SELECT t.rate FROM document_tax_preferences p"
                                                   " JOIN tax_types t ON t.id = p.tax_type_id"
                                                   " WHERE p.business_id = ? AND p.document_type = 'TICKET'"),
                                    {businessId});
    if (!rate.isValid() || rate.isNull())
        return std::nullopt;
    return rate.toDouble();
}

// With a fixed rate every line is counted at that rate: a line entered at 10 % under a fixed 21 %
// is totalled at 21 %.
QList<Money::Line> moneyLines(const QList<LineInput> &lines, std::optional<double> fixedRate)
{
    QList<Money::Line> result;
    result.reserve(lines.size());
    for (const LineInput &line : lines)
        result.append({line.unitPrice, line.quantity, fixedRate.value_or(line.vatRate)});
    return result;
}

// The year is zero-padded to two digits and the number to five, so prefix "T", a year ending in 07
// and number 42 give "T0700042"; numbers above 99999 simply come out longer.
QString code(const QString &prefix, int year, qint64 number)
{
    return prefix + QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

Issued issue(Database &db, const RequestContext &context, qint64 seriesId, std::optional<qint64> terminalId,
             const QString &paymentMethod, const QString &tableName, const QList<LineInput> &lines)
{
    // Both the series and the terminal lookups are limited to the caller's business, so an id that
    // belongs to another business gets the same 404 as one that does not exist.
    const auto series = db.selectOne(QStringLiteral("SELECT prefix, current_number FROM invoice_series"
                                                    " WHERE id = ? AND business_id = ? AND type = 'TICKET'"),
                                     {seriesId, context.businessId});
    if (!series)
        Api::fail(404, QStringLiteral("La serie de tickets no existe."));
    if (terminalId &&
        !db.selectOne(QStringLiteral("SELECT id FROM terminals WHERE id = ? AND business_id = ?"),
                      {*terminalId, context.businessId}))
        Api::fail(404, QStringLiteral("El TPV no existe."));
    if (lines.isEmpty())
        Api::fail(400, QStringLiteral("No hay nada que cobrar."));

    // The ticket takes the number read before the UPDATE; the series is left holding the next one.
    const qint64 number = series->value(QStringLiteral("current_number")).toLongLong();
    db.exec(QStringLiteral("UPDATE invoice_series SET current_number = current_number + 1 WHERE id = ?"),
            {seriesId});
    // COALESCE turns a session's null terminal into 0, and a missing terminalId is passed as 0, so
    // a ticket with no terminal goes with the open session that has no terminal. With no open
    // session the result is invalid and a NULL is stored.
    const QVariant session =
        db.scalar(QStringLiteral("SELECT id FROM cash_sessions WHERE business_id = ?"
                                 " AND status = 'OPEN' AND COALESCE(terminal_id, 0) = ?"),
                  {context.businessId, terminalId.value_or(0)});

    // The business's fixed ticket rate, when it has one, is what the till showed.
    const std::optional<double> fixedRate = fixedTicketRate(db, context.businessId);
    // Totals are computed in cents from the same lines and rates written below, and are converted
    // to euros only for storage.
    const Money::Totals totals = Money::totals(moneyLines(lines, fixedRate));
    const double totalBase = Money::euros(totals.baseCents);
    const double totalTax = Money::euros(totals.taxCents);
    const double total = Money::euros(totals.totalCents);

    const qint64 now = Api::nowMs();
    Issued issued;
    // The year comes from the issue time in local time, while the counter comes from the series,
    // so the year part of the code follows the clock, not the series.
    issued.code = code(series->value(QStringLiteral("prefix")).toString(),
                       QDateTime::fromMSecsSinceEpoch(now).date().year(), number);
    issued.total = total;
    // The typed null QVariants store SQL NULL for a missing terminal, a missing session or an
    // empty table name, rather than 0 or an empty string.
    issued.id = db.insert(
        QStringLiteral("INSERT INTO tickets (business_id, series_id, number, code, issued_at, terminal_id,"
                       " cash_session_id, table_name, user_id, payment_method, total_base, total_tax,"
                       " total_amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {context.businessId, seriesId, number, issued.code, now,
         terminalId ? QVariant(*terminalId) : QVariant(QMetaType(QMetaType::LongLong)),
         session.isValid() ? session : QVariant(QMetaType(QMetaType::LongLong)),
         tableName.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(tableName), context.userId,
         paymentMethod, totalBase, totalTax, total});
    for (const LineInput &line : lines) {
        // The same substitution moneyLines applied, so the stored vat_rate and line total match
        // the rate that went into the ticket totals.
        const double rate = fixedRate.value_or(line.vatRate);
        db.exec(QStringLiteral("INSERT INTO ticket_lines (ticket_id, product_id, description, quantity,"
                               " unit_price, vat_rate, total_with_vat) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {issued.id,
                 line.productId ? QVariant(*line.productId) : QVariant(QMetaType(QMetaType::LongLong)),
                 line.description, line.quantity, line.unitPrice, rate,
                 Money::lineTotal({line.unitPrice, line.quantity, rate})});
    }
    // One ticket_taxes row per rate group in totals.byRate, each split into base and tax.
    for (const Money::RateTotal &rate : totals.byRate)
        db.exec(QStringLiteral("INSERT INTO ticket_taxes (ticket_id, rate, taxable_base, tax_amount)"
                               " VALUES (?, ?, ?, ?)"),
                {issued.id, rate.rate, Money::euros(rate.baseCents), Money::euros(rate.taxCents)});
    return issued;
}

void announce(EventHub &events, qint64 businessId, const Issued &ticket)
{
    // The event carries only the id, the code under "numero" and the total, and goes to the
    // business's listeners alone.
    events.publish(businessId, "ticket-creado",
                   QJsonObject{{QStringLiteral("id"), ticket.id},
                               {QStringLiteral("numero"), ticket.code},
                               {QStringLiteral("total"), ticket.total}});
}

QString columns()
{
    // Callers must select FROM tickets with alias t; terminal_name comes from a subquery and is
    // null when the ticket has no terminal.
    return QStringLiteral(
        "t.id, t.series_id, t.number, t.code, t.issued_at, t.terminal_id, t.cash_session_id,"
        " t.table_name, t.payment_method, t.total_base, t.total_tax, t.total_amount,"
        " t.amend_ticket_id,"
        " (SELECT name FROM terminals WHERE id = t.terminal_id) AS terminal_name");
}

// Runs two extra queries per ticket: lines in id order, which is the order issue inserted them,
// and tax rows sorted by rate.
QJsonObject toJson(Database &db, const QSqlRecord &ticket)
{
    const qint64 id = ticket.value(QStringLiteral("id")).toLongLong();
    QJsonArray details;
    for (const QSqlRecord &line : db.select(
             QStringLiteral("SELECT product_id, description, quantity, unit_price, vat_rate, total_with_vat"
                            " FROM ticket_lines WHERE ticket_id = ? ORDER BY id"),
             {id})) {
        details.append(QJsonObject{
            {QStringLiteral("productId"), Api::integerOrNull(line, QStringLiteral("product_id"))},
            {QStringLiteral("description"), line.value(QStringLiteral("description")).toString()},
            {QStringLiteral("quantity"), line.value(QStringLiteral("quantity")).toLongLong()},
            {QStringLiteral("unitPrice"), line.value(QStringLiteral("unit_price")).toDouble()},
            {QStringLiteral("vatRate"), line.value(QStringLiteral("vat_rate")).toDouble()},
            {QStringLiteral("totalPriceWithVat"), line.value(QStringLiteral("total_with_vat")).toDouble()},
        });
    }
    QJsonArray taxes;
    for (const QSqlRecord &tax : db.select(
             QStringLiteral("SELECT rate, taxable_base, tax_amount FROM ticket_taxes WHERE ticket_id = ?"
                            " ORDER BY rate"),
             {id})) {
        taxes.append(QJsonObject{
            {QStringLiteral("rate"), tax.value(QStringLiteral("rate")).toDouble()},
            {QStringLiteral("taxableBase"), tax.value(QStringLiteral("taxable_base")).toDouble()},
            {QStringLiteral("taxAmount"), tax.value(QStringLiteral("tax_amount")).toDouble()},
        });
    }
    // The issue time is formatted once and used for both issuedDate and createdAt, so the two
    // always match.
    const QString issued = Api::isoDateTime(ticket.value(QStringLiteral("issued_at")).toLongLong());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("numero"), ticket.value(QStringLiteral("code")).toString()},
        {QStringLiteral("number"), ticket.value(QStringLiteral("number")).toLongLong()},
        {QStringLiteral("seriesId"), ticket.value(QStringLiteral("series_id")).toLongLong()},
        {QStringLiteral("issuedDate"), issued},
        {QStringLiteral("createdAt"), issued},
        {QStringLiteral("totalBase"), ticket.value(QStringLiteral("total_base")).toDouble()},
        {QStringLiteral("taxAmount"), ticket.value(QStringLiteral("total_tax")).toDouble()},
        {QStringLiteral("totalAmount"), ticket.value(QStringLiteral("total_amount")).toDouble()},
        {QStringLiteral("paymentMethod"), ticket.value(QStringLiteral("payment_method")).toString()},
        {QStringLiteral("tableName"), Api::textOrNull(ticket, QStringLiteral("table_name"))},
        {QStringLiteral("terminalId"), Api::integerOrNull(ticket, QStringLiteral("terminal_id"))},
        {QStringLiteral("terminalName"), Api::textOrNull(ticket, QStringLiteral("terminal_name"))},
        {QStringLiteral("cashSessionId"), Api::integerOrNull(ticket, QStringLiteral("cash_session_id"))},
        {QStringLiteral("amendTicketId"), Api::integerOrNull(ticket, QStringLiteral("amend_ticket_id"))},
        {QStringLiteral("ticketDetails"), details},
        {QStringLiteral("taxes"), taxes},
    };
}

} // namespace Tickets
