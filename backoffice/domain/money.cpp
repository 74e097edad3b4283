#include "domain/money.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace Money {

qint64 toCents(double value)
{
    // Amounts reach here as binary doubles, so 1.265 is really 1.26499999...: a value
    // within a hair of a half cent is taken as that half, and halves go away from zero.
    const double scaled = value * 100.0;
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    const double tolerance = std::max(1e-9, std::fabs(scaled) * 1e-13);
    if (std::fabs(fraction - 0.5) <= tolerance)
        return static_cast<qint64>(scaled >= 0 ? floor + 1 : floor);
    return static_cast<qint64>(std::llround(scaled));
}

double round2(double value)
{
    return static_cast<double>(toCents(value)) / 100.0;
}

QString text(double value)
{
    const qint64 cents = std::abs(toCents(value));
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return QStringLiteral("%1%2,%3\u00A0€")
        .arg(value < 0 && cents > 0 ? QStringLiteral("-") : QString(), whole)
        .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 lineCents(const Line &line)
{
    return Money::toCents(line.unitPrice * static_cast<double>(line.quantity) * (1.0 + line.vatRate / 100.0));
}

qint64 partCents(const Line &remaining, qint64 taken)
{
    Line left = remaining;
    left.quantity = remaining.quantity - taken;
    return lineCents(remaining) - lineCents(left);
}

Totals totals(const QList<Amount> &amounts)
{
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
            Money::toCents(static_cast<double>(rate.totalCents) / 100.0 / (1.0 + rate.rate / 100.0));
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
