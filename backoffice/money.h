#pragma once

#include <QList>
#include <QtGlobal>

// The one rounding rule for every total the server gives: per VAT rate, the base is
// the sum of its lines rounded to cents, the tax is that rounded base times the rate
// rounded to cents, and the total is the sum of the rounded bases and taxes. Halves go
// away from zero (Api::toCents). Open orders, tickets, the cash closing (which adds
// ticket totals) and the ticket PDF all read totals made here, so they agree to the cent.
namespace Money {

struct Line
{
    double unitPrice = 0; // without VAT
    qint64 quantity = 0;
    double vatRate = 0; // percent
};

struct RateTotal
{
    double rate = 0;
    qint64 baseCents = 0;
    qint64 taxCents = 0;
};

struct Totals
{
    // By rate, lowest first.
    QList<RateTotal> byRate;
    qint64 baseCents = 0;
    qint64 taxCents = 0;
    qint64 totalCents = 0;
};

Totals totals(const QList<Line> &lines);
// A line's amount with VAT, rounded to cents: shown beside the line, never summed.
double lineTotal(const Line &line);
double euros(qint64 cents);

} // namespace Money
