#pragma once

#include "domain/money.h"
#include "domain/ticketpdf.h"
#include "requestcontext.h"

#include <QList>
#include <QString>

#include <optional>

class Database;

// One line of a ticket being issued, at its final VAT rate.
struct TicketLineFields
{
    std::optional<qint64> productId;
    QString description;
    qint64 quantity = 1;
    double unitPrice = 0;
    double vatRate = 0;
    // What the line charges (Money::lineCents or Money::partCents): stored beside it, and
    // the ticket's total is the sum of these.
    qint64 amountCents = 0;
};

// What a new ticket is made of: its series and till, how it was paid, and its lines.
struct TicketFields
{
    qint64 seriesId = 0;
    std::optional<qint64> terminalId;
    QString paymentMethod;
    QString tableName;
    QList<TicketLineFields> lines;
    // The ticket this one corrects, for a corrective ticket.
    std::optional<qint64> amends;
    // Taxes per rate and total, as priced by the caller (Tickets::issue from the lines; a
    // corrective ticket, the exact negative of what was stored).
    Money::Totals totals;
};

// A stored ticket with its lines and its taxes per rate, amounts as stored.
struct TicketLineRecord
{
    std::optional<qint64> productId;
    QString description;
    qint64 quantity = 0;
    double unitPrice = 0;
    double vatRate = 0;
    double totalWithVat = 0;
};

struct TicketTaxRecord
{
    double rate = 0;
    double taxableBase = 0;
    double taxAmount = 0;
};

struct TicketRecord
{
    qint64 id = 0;
    QString code;
    qint64 number = 0;
    qint64 seriesId = 0;
    qint64 issuedAtMs = 0;
    double totalBase = 0;
    double totalTax = 0;
    double totalAmount = 0;
    QString paymentMethod;
    std::optional<QString> tableName;
    std::optional<qint64> terminalId;
    std::optional<QString> terminalName;
    std::optional<qint64> cashSessionId;
    // The ticket a corrective ticket cancels.
    std::optional<qint64> amends;
    QList<TicketLineRecord> lines;
    QList<TicketTaxRecord> taxes;
};

struct IssuedTicket
{
    qint64 id = 0;
    QString code;
    double total = 0;
};

// The queries of a business's tickets: issuing one (numbered in its series, with its
// lines and taxes per rate), the listing by dates, one ticket and what its receipt shows.
// Every read is scoped by the business, so another business's tickets are never found.
class TicketsStore
{
public:
    explicit TicketsStore(Database &db) : _db(db) {}

    // The VAT rate the business fixed for tickets, if any.
    std::optional<double> fixedTicketRate(qint64 businessId);

    enum class SeriesCheck { Ok, UnknownSeries, UnknownTerminal };
    // Whether the series is one of the business's ticket series and the terminal (when
    // there is one) one of its terminals.
    SeriesCheck check(qint64 businessId, qint64 seriesId, std::optional<qint64> terminalId);

    // Takes the series' next number and stores the ticket. Must run inside the caller's
    // transaction, so concurrent charges never share a number. The lines' rates are final.
    IssuedTicket issue(const RequestContext &caller, const TicketFields &ticket);

    // How many tickets were issued from `fromMs` (included) to `toMs` (excluded), and a page
    // of them, oldest first.
    qint64 count(qint64 businessId, qint64 fromMs, qint64 toMs);
    QList<TicketRecord> page(qint64 businessId, qint64 fromMs, qint64 toMs, int pageNumber, int pageSize);
    std::optional<TicketRecord> find(qint64 businessId, qint64 id);

    // What a ticket must be to be corrected: nothing when it can be, else why not.
    enum class AmendCheck { Ok, NotFound, IsCorrective, AlreadyAmended };
    AmendCheck canAmend(qint64 businessId, qint64 id);
    // The ticket's lines with their quantities negated, in its own series, till, table
    // and payment method: the corrective ticket that cancels it. Runs in one transaction.
    IssuedTicket amend(const RequestContext &caller, qint64 id);

    // What the customer receipt of a ticket shows.
    std::optional<TicketPrintout> printout(qint64 businessId, qint64 id);

private:
    QList<TicketRecord> withDetails(const QString &where, const QVariantList &values);

    Database &_db;
};
