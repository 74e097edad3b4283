/*
 * Builds and stores customer tickets from till order lines. issue checks the series and terminal
 * through TicketsStore and applies the business's fixed ticket rate when there is one. It then
 * works out each line's cents and the totals through Money, and has the store number and keep the
 * ticket; announce then tells the business's event streams.
 */
#include "domain/tickets.h"

#include "api.h"
#include "data/ticketsstore.h"
#include "eventhub.h"
#include "storage/database.h"

#include <QJsonObject>

#include <algorithm>

namespace Tickets {

std::optional<double> fixedTicketRate(Database &db, qint64 businessId)
{
    return TicketsStore(db).fixedTicketRate(businessId);
}

QList<Money::Line> moneyLines(const QList<LineInput> &lines, std::optional<double> fixedRate)
{
    QList<Money::Line> result;
    result.reserve(lines.size());
    for (const LineInput &line : lines)
        result.append({line.unitPrice, line.quantity, fixedRate.value_or(line.vatRate)});
    return result;
}

QString code(const QString &prefix, int year, qint64 number)
{
    // The year is cut to two digits and the number padded to at least five digits, never cut: 2005
    // and 123456 give the prefix followed by "05123456".
    return prefix + QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

Issued issue(Database &db, const RequestContext &context, qint64 seriesId, std::optional<qint64> terminalId,
             const QString &paymentMethod, const QString &tableName, const QList<LineInput> &lines)
{
    TicketsStore store(db);
    switch (store.check(context.businessId, seriesId, terminalId)) {
    case TicketsStore::SeriesCheck::UnknownSeries:
        Api::fail(404, QStringLiteral("La serie de tickets no existe."));
    case TicketsStore::SeriesCheck::UnknownTerminal:
        Api::fail(404, QStringLiteral("El TPV no existe."));
    case TicketsStore::SeriesCheck::Ok:
        break;
    }
    if (lines.isEmpty())
        Api::fail(400, QStringLiteral("No hay nada que cobrar."));

    // The business's fixed ticket rate, when it has one, is what the till showed.
    const std::optional<double> fixedRate = store.fixedTicketRate(context.businessId);
    TicketFields ticket;
    ticket.seriesId = seriesId;
    ticket.terminalId = terminalId;
    ticket.paymentMethod = paymentMethod;
    ticket.tableName = tableName;
    for (const LineInput &line : lines) {
        // Same rate rule as moneyLines, so the ticket charges what the till showed.
        const double rate = fixedRate.value_or(line.vatRate);
        // The cents are worked out against the line as it stood before this charge. With remaining
        // 5 and quantity 2, this ticket takes 2 of 5 units; with remaining 0 (all charged), the
        // quantity itself is used.
        const qint64 remaining = std::max(line.remaining, line.quantity);
        ticket.lines.append({line.productId, line.description, line.quantity, line.unitPrice, rate,
                             Money::partCents({line.unitPrice, remaining, rate}, line.quantity)});
    }
    QList<Money::Amount> amounts;
    for (const TicketLineFields &line : std::as_const(ticket.lines))
        amounts.append({line.vatRate, line.amountCents});
    // Totals come from each line's rate and stored cents, not from the unit prices again.
    ticket.totals = Money::totals(amounts);
    const IssuedTicket stored = store.issue(context, ticket);
    return {stored.id, stored.code, stored.total};
}

void announce(EventHub &events, qint64 businessId, const Issued &ticket)
{
    events.publish(businessId, "ticket-creado",
                   QJsonObject{{QStringLiteral("id"), ticket.id},
                               {QStringLiteral("numero"), ticket.code},
                               {QStringLiteral("total"), ticket.total}});
}

} // namespace Tickets
