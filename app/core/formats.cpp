/*
 * Formats numbers, money and dates the Spanish way and parses typed amounts. decimal rounds by
 * reading the decimal text of a double (roundedDigits) instead of doing arithmetic, then groups
 * the whole part with points and joins the decimals with a comma. money, paperMoney and
 * roundHalfAwayFromZero all build on decimal. parseAmount goes the other way for typed input,
 * trying a keypad decimal point first and Spanish grouping second.
 */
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
    // The digit just past the kept places decides: 1.005 prints as "1.00500000" at eight places,
    // so with two kept places the '5' rounds up.
    const bool roundUp = fraction.size() > decimals && fraction.at(decimals) >= QLatin1Char('5');
    QString digits = integerPart + fraction.left(decimals);
    // The carry runs right to left through the nines: 9.995 gives digits "999", which become "000"
    // and then "1000" once the loop runs off the front, so decimal shows "10,00".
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
        // A point goes before each digit that has a multiple of three digits after it: "1234567"
        // becomes "1.234.567".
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
    // Testing the rounded digits rather than the value keeps -0.001 from printing as "-0,00".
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
    // The grouping points are removed before parsing: -5.5 gives "-6", and 1234.5 gives "1.235",
    // so 1235.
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
    // \d would also take other scripts' digits; only ASCII ones are money here.
    static const QRegularExpression spanish(
        QStringLiteral("^([0-9]{1,3}(?:\\.[0-9]{3})+|[0-9]+)(?:,([0-9]{1,2}))?$"));
    static const QRegularExpression decimalPoint(QStringLiteral("^([0-9]+)\\.([0-9]{1,2})$"));
    const QString typed = text.trimmed();
    // The keypad form is tried first, so "1.23" is 1.23, while "1.234", with three digits after
    // the point, matches only the grouped form and is 1234.
    QRegularExpressionMatch match = decimalPoint.match(typed);
    if (!match.hasMatch())
        match = spanish.match(typed);
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(1);
    whole.remove(QLatin1Char('.'));
    // Leading zeros do not count toward the nine-digit limit, so "000000000012" is accepted as 12.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 9)
        return std::nullopt;
    const QString fraction = match.captured(2);
    bool ok = false;
    const double value =
        QLocale::c().toDouble(fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace Formats
