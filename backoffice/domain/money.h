#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The one rounding rule for every amount the server gives, the one a simplified invoice
// needs. Bars set their prices with VAT included, so what the customer adds up are line
// amounts: each line's amount is its VAT-inclusive amount rounded to cents; the total is
// the sum of those amounts; per VAT rate, the base is that rate's gross sum divided by
// (1 + rate) rounded to cents, and the tax is the gross sum minus the base. Base + tax is
// the total to the cent, per rate and in all. Halves go away from zero (toCents).
// Open orders, tickets, corrective tickets, the cash closing (which adds stored ticket
// totals) and the ticket PDF all read amounts made here. The application prices with the
// same rule (app/models/pricing.*); tests/data/pricing-cases.json keeps the two in step.
namespace Money {

struct Line
{
    double unitPrice = 0; // without VAT
    qint64 quantity = 0;
    double vatRate = 0; // percent
};

// What one line charges, at the rate it is charged with.
struct Amount
{
    double rate = 0;
    qint64 cents = 0;
};

struct RateTotal
{
    double rate = 0;
    qint64 baseCents = 0;
    qint64 taxCents = 0;
    // Gross: the sum of the rate's line amounts, and baseCents + taxCents.
    qint64 totalCents = 0;
};

struct Totals
{
    // By rate, lowest first.
    QList<RateTotal> byRate;
    qint64 baseCents = 0;
    qint64 taxCents = 0;
    qint64 totalCents = 0;
};

// A line's amount: unit price × quantity × (1 + rate), rounded to cents.
qint64 lineCents(const Line &line);

// What charging `taken` of the `remaining` units of a line costs. What stays on the table
// is always priced as a line of its own, so the part that takes a line's last units takes
// what is left of its amount, and the parts of a table add up to its whole.
qint64 partCents(const Line &remaining, qint64 taken);

// Base and tax per rate of the amounts charged, and the total, their sum.
Totals totals(const QList<Amount> &amounts);
// The same for whole lines, each at its own amount.
Totals totals(const QList<Line> &lines);

double euros(qint64 cents);

// Euros as whole cents, halves away from zero: the one rounding every amount goes through.
qint64 toCents(double value);
// Euros rounded to cents, the same way.
double round2(double value);
// "1.234,50 €"
QString text(double value);

} // namespace Money
