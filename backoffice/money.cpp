/*
 * Turns order lines into cents and groups amounts by VAT rate into base, tax and total. lineCents
 * prices a single line with VAT included. The totals overloads add up the gross amounts per rate
 * and then split each rate's gross back into a base and a tax.
 */
#include "money.h"

#include "api.h"

#include <QMap>

namespace Money {

qint64 lineCents(const Line &line)
{
    // The whole line (unit price × quantity × (1 + rate)) is rounded to cents once, not unit by
    // unit.
    return Api::toCents(line.unitPrice * static_cast<double>(line.quantity) * (1.0 + line.vatRate / 100.0));
}

qint64 partCents(const Line &remaining, qint64 taken)
{
    Line left = remaining;
    left.quantity = remaining.quantity - taken;
    // The cents for `taken` units are the whole line's cents minus the cents of the units left
    // over. Taking a line apart in several steps this way therefore always adds back up to the
    // line's own cents, whatever the rounding does.
    return lineCents(remaining) - lineCents(left);
}

Totals totals(const QList<Amount> &amounts)
{
    // QMap keeps its keys sorted, which is what makes byRate come out lowest rate first.
    QMap<double, qint64> grossByRate;
    for (const Amount &amount : amounts)
        grossByRate[amount.rate] += amount.cents;
    Totals result;
    for (auto it = grossByRate.cbegin(); it != grossByRate.cend(); ++it) {
        RateTotal rate;
        rate.rate = it.key();
        rate.totalCents = it.value();
        // The base comes out of the gross the customer was shown; the tax is what is left,
        // so base + tax is the gross to the cent.
        rate.baseCents =
            Api::toCents(static_cast<double>(rate.totalCents) / 100.0 / (1.0 + rate.rate / 100.0));
        rate.taxCents = rate.totalCents - rate.baseCents;
        result.baseCents += rate.baseCents;
        result.taxCents += rate.taxCents;
        result.totalCents += rate.totalCents;
        result.byRate.append(rate);
    }
    return result;
}

Totals totals(const QList<Line> &lines)
{
    QList<Amount> amounts;
    amounts.reserve(lines.size());
    for (const Line &line : lines)
        amounts.append({line.vatRate, lineCents(line)});
    return totals(amounts);
}

double euros(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

} // namespace Money
