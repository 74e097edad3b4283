/*
 * Decodes a ticket numbering series and formats the number the next ticket will take, from its
 * prefix, the year and the counter.
 */
#include "models/invoiceseries.h"

#include "core/errors.h"
#include "core/json.h"

#include <cmath>

InvoiceSeriesLite InvoiceSeriesLite::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    InvoiceSeriesLite series;
    series.id = reader.requiredInt(QStringLiteral("id"));
    series.name = reader.text(QStringLiteral("name"));
    series.prefix = reader.text(QStringLiteral("prefix"));
    if (const auto current = reader.optionalNumber(QStringLiteral("currentNumber"))) {
        // Any number is truncated, as long as the result fits a ticket number.
        const double whole = std::trunc(*current);
        if (!isWholeNumber(QJsonValue(whole)))
            throw DecodeError::wrongType(QStringLiteral("currentNumber"), QStringLiteral("un número entero"));
        series.currentNumber = static_cast<qint64>(whole);
    }
    reader.optionalText(QStringLiteral("type"));
    return series;
}

QString InvoiceSeriesLite::proximoNumero(QDate today) const
{
    // The double modulo keeps the two digits non-negative even for a negative year: -5 % 100 is
    // -5, and (-5 + 100) % 100 is 95.
    const int year = ((today.year() % 100) + 100) % 100;
    // The field widths pad but never cut, so counter 123456 prints all six digits.
    return prefix + QStringLiteral("%1").arg(year, 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(currentNumber, 5, 10, QLatin1Char('0'));
}
