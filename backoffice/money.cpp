#include "money.h"

#include "api.h"

#include <QMap>

namespace Money {

Totals totals(const QList<Line> &lines)
{
    QMap<double, double> baseByRate;
    for (const Line &line : lines)
        baseByRate[line.vatRate] += line.unitPrice * static_cast<double>(line.quantity);
    Totals result;
    for (auto it = baseByRate.cbegin(); it != baseByRate.cend(); ++it) {
        RateTotal rate;
        rate.rate = it.key();
        rate.baseCents = Api::toCents(it.value());
        // On the rounded base, so base + tax on the ticket is exactly its total.
        rate.taxCents = Api::toCents(static_cast<double>(rate.baseCents) * it.key() / 10000.0);
        result.baseCents += rate.baseCents;
        result.taxCents += rate.taxCents;
        result.byRate.append(rate);
    }
    result.totalCents = result.baseCents + result.taxCents;
    return result;
}

double lineTotal(const Line &line)
{
    return Api::round2(line.unitPrice * static_cast<double>(line.quantity) * (1.0 + line.vatRate / 100.0));
}

double euros(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

} // namespace Money
