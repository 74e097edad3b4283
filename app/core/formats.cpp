#include "core/formats.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Formats {

namespace {

// Digits of |value| rounded to `decimals` places, halves away from zero.
QString roundedDigits(double magnitude, int decimals)
{
    // Fifteen significant digits hold what a double holds reliably; the extra
    // places beyond `decimals` decide the rounding.
    QString text = QString::number(magnitude, 'f', decimals + 6);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integerPart = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    const bool roundUp = fraction.size() > decimals && fraction.at(decimals) >= QLatin1Char('5');
    QString digits = integerPart + fraction.left(decimals);
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        while (i >= 0) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    return digits;
}

QString grouped(const QString &integerDigits)
{
    QString out;
    const qsizetype n = integerDigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char('.');
        out += integerDigits.at(i);
    }
    return out;
}

} // namespace

QString decimal(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    const QString digits = roundedDigits(std::fabs(value), decimals);
    const QString integerDigits = digits.left(digits.size() - decimals);
    const QString fraction = digits.right(decimals);
    const bool isZero =
        std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    QString out = (value < 0 && !isZero) ? QStringLiteral("-") : QString();
    out += grouped(integerDigits.isEmpty() ? QStringLiteral("0") : integerDigits);
    if (decimals > 0)
        out += QLatin1Char(',') + fraction;
    return out;
}

QString money(double value)
{
    return decimal(value, 2) + QChar(0x00A0) + QChar(0x20AC);
}

QString paperMoney(double value)
{
    return decimal(value, 2) + QStringLiteral(" EUR");
}

qint64 roundHalfAwayFromZero(double value)
{
    return decimal(value, 0).remove(QLatin1Char('.')).toLongLong();
}

QString date(const QDateTime &moment, const QString &pattern)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(moment, pattern);
}

QString date(const QDate &day, const QString &pattern)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(day, pattern);
}

std::optional<double> parseAmount(const QString &text)
{
    QString normalised = text.trimmed();
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    if (normalised.isEmpty())
        return std::nullopt;
    static const QRegularExpression shape(QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!shape.match(normalised).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace Formats
