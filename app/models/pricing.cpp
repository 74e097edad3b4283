/*
 * Implements the till's pricing rule in integer cents. cents does the rounding that every other
 * function relies on. lineCents prices a quantity at a rate, and unitAmount and partCents are
 * built on it. totals groups line amounts by rate to work back base and tax, and the
 * TpvOpenOrderLine overloads pick the charged rate before calling the plain versions.
 */
#include "models/pricing.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace Pricing {

qint64 cents(double euros)
{
    // The back office rounds the same way to the last bit (Api::toCents), so a half cent
    // never goes one way on the screen and the other on the ticket.
    const double scaled = euros * 100.0;
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    // The tolerance grows with the amount, because large doubles have coarser steps; the 1e-9
    // floor covers small values.
    const double tolerance = std::max(1e-9, std::fabs(scaled) * 1e-13);
    if (std::fabs(fraction - 0.5) <= tolerance)
        return static_cast<qint64>(scaled >= 0 ? floor + 1 : floor);
    // Away from a half, llround simply gives the nearest cent.
    return static_cast<qint64>(std::llround(scaled));
}

double euros(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

double chargedRate(double lineRate, std::optional<double> fixedRate)
{
    return fixedRate.value_or(lineRate);
}

qint64 lineCents(double unitPrice, qint64 quantity, double rate)
{
    return cents(unitPrice * static_cast<double>(quantity) * (1.0 + rate / 100.0));
}

double unitAmount(double unitPrice, double rate)
{
    return euros(lineCents(unitPrice, 1, rate));
}

qint64 partCents(double unitPrice, qint64 remaining, qint64 taken, double rate)
{
    // Priced by difference, so rounding lands in the parts: a unit price of 0.303 at 10% costs 100
    // cents for 3 units, 67 for 2 and 33 for 1. Taking one at a time charges 33, then 34, then 33,
    // which adds up to 100.
    return lineCents(unitPrice, remaining, rate) - lineCents(unitPrice, remaining - taken, rate);
}

Totals totals(const QList<Amount> &amounts)
{
    // The QMap keeps rates in ascending order, which gives byRate lowest first; equal rates are
    // matched as exact doubles.
    QMap<double, qint64> grossByRate;
    for (const Amount &amount : amounts)
        grossByRate[amount.rate] += amount.cents;
    Totals result;
    for (auto it = grossByRate.cbegin(); it != grossByRate.cend(); ++it) {
        RateTotal rate;
        rate.rate = it.key();
        rate.totalCents = it.value();
        // The base comes out of the gross the customer was shown; the tax is what is left.
        rate.baseCents = cents(static_cast<double>(rate.totalCents) / 100.0 / (1.0 + rate.rate / 100.0));
        rate.taxCents = rate.totalCents - rate.baseCents;
        result.baseCents += rate.baseCents;
        result.taxCents += rate.taxCents;
        result.totalCents += rate.totalCents;
        result.byRate.append(rate);
    }
    return result;
}

qint64 lineCents(const TpvOpenOrderLine &line, qint64 units, std::optional<double> fixedRate)
{
    return lineCents(line.unitPrice, units, chargedRate(line.vatRate, fixedRate));
}

qint64 partCents(const TpvOpenOrderLine &line, qint64 taken, std::optional<double> fixedRate)
{
    return partCents(line.unitPrice, line.quantity, taken, chargedRate(line.vatRate, fixedRate));
}

qint64 orderCents(const QList<TpvOpenOrderLine> &lines, std::optional<double> fixedRate)
{
    qint64 total = 0;
    for (const TpvOpenOrderLine &line : lines)
        total += lineCents(line, line.quantity, fixedRate);
    return total;
}

} // namespace Pricing
