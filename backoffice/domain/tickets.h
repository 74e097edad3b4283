#pragma once

#include "domain/money.h"
#include "requestcontext.h"

#include <QList>
#include <QString>

#include <optional>

class Database;
class EventHub;

// Issuing customer tickets as the open orders charge them: the checks and the fixed
// ticket rate over TicketsStore (data/ticketsstore.h), which numbers and stores them.
namespace Tickets {

struct LineInput
{
    std::optional<qint64> productId;
    QString description;
    qint64 quantity = 1;
    double unitPrice = 0;
    double vatRate = 0;
    // Units the order line had before this charge, when only part of it is charged (0: all
    // of it): the part that takes a line's last units takes what is left of its amount.
    qint64 remaining = 0;
};

struct Issued
{
    qint64 id = 0;
    QString code;
    double total = 0;
};

// The VAT rate the business fixed for tickets, if any.
std::optional<double> fixedTicketRate(Database &db, qint64 businessId);

// The lines as money sees them, at the fixed ticket rate when there is one. Open
// orders total with this too, so what the till shows is what the ticket charges.
QList<Money::Line> moneyLines(const QList<LineInput> &lines, std::optional<double> fixedRate);

// "T" + "26" + "00042": prefix, two digits of the year, the number on at least five.
QString code(const QString &prefix, int year, qint64 number);

// Checks that the series is one of the caller's ticket series and the terminal one of
// its terminals (404 otherwise). Must run inside the caller's transaction: the series'
// number is taken and advanced there, so concurrent charges never share one.
Issued issue(Database &db, const RequestContext &context, qint64 seriesId, std::optional<qint64> terminalId,
             const QString &paymentMethod, const QString &tableName, const QList<LineInput> &lines);

// Tells the business's event streams about a new ticket ("ticket-creado").
void announce(EventHub &events, qint64 businessId, const Issued &ticket);

} // namespace Tickets
