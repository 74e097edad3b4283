#pragma once

#include "models/tpvopenorder.h"

#include <QList>
#include <QtGlobal>

#include <optional>

// The one pricing rule of the till, the one a simplified invoice needs, and the same as
// the back office's (backoffice/domain/money.*; tests/data/pricing-cases.json keeps the two in
// step). Bars set their prices with VAT included, so what the customer adds up are line
// amounts: each line's amount is its VAT-inclusive amount rounded to cents; the total is
// the sum of those amounts; per VAT rate, the base is that rate's gross sum divided by
// (1 + rate) rounded to cents and the tax is the gross sum minus the base. Halves go away
// from zero. Every screen, sheet and paper that shows a price takes it from here, so the
// cart, the open order, the pre-bill, the split bill and the ticket agree to the cent.
namespace Pricing {

// Euros to cents, halves away from zero. A value within a hair of a half cent is taken as
// that half: 1,265 is held as 1,26499… in binary and still gives 1,27.
qint64 cents(double euros);
double euros(qint64 cents);

// The rate a line is charged at: the business's fixed ticket rate when it has one.
double chargedRate(double lineRate, std::optional<double> fixedRate);

// A line's amount: unit price before VAT × quantity × (1 + rate / 100), rounded to cents.
qint64 lineCents(double unitPrice, qint64 quantity, double rate);
// One unit of it, in euros: the price a menu or a card shows.
double unitAmount(double unitPrice, double rate);

// What charging `taken` of the `remaining` units of a line costs. What stays on the table
// is always priced as a line of its own, so the part that takes a line's last units takes
// what is left of its amount, and the parts of a table add up to its whole.
qint64 partCents(double unitPrice, qint64 remaining, qint64 taken, double rate);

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
    // The sum of the rate's line amounts: baseCents + taxCents.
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

// Base and tax per rate of the amounts, and the total, their sum.
Totals totals(const QList<Amount> &amounts);

// A line of a table's open order: `units` of it, and `taken` of its units charged alone.
qint64 lineCents(const TpvOpenOrderLine &line, qint64 units, std::optional<double> fixedRate);
qint64 partCents(const TpvOpenOrderLine &line, qint64 taken, std::optional<double> fixedRate);
// What the whole order charges: the sum of its lines' amounts.
qint64 orderCents(const QList<TpvOpenOrderLine> &lines, std::optional<double> fixedRate);

} // namespace Pricing
