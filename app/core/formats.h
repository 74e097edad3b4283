#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Spanish (es_ES) numbers, money and dates. Numbers are formatted here rather than
// with QLocale, whose Spanish grouping does not match what tickets and screens show.
namespace Formats {

// Rounds to `decimals` places, halves away from zero, judging the decimal text of
// the value (so 1.005 rounds to 1.01 as a person would expect).
QString decimal(double value, int decimals = 2);

// Screen money: "1.234,50" + non-breaking space + "€".
QString money(double value);

// Paper money: "1.234,50 EUR" (the euro sign is outside the printers' code page).
QString paperMoney(double value);

// Whole number rounded halves away from zero ("5.5" gives 6).
qint64 roundHalfAwayFromZero(double value);

// Day and month names in Spanish; `pattern` uses QLocale's letters (dd/MM/yyyy, HH:mm, dddd, MMMM).
QString date(const QDateTime &moment, const QString &pattern);
QString date(const QDate &day, const QString &pattern);

// Money a person typed, the only way typed amounts become numbers. Surrounding blanks are
// ignored; at most two decimals (cents). A comma is the decimal separator and points group
// thousands, as screens write money ("1.234,50"); with no comma, a point followed by one or
// two digits is a decimal point ("12.50", what a numeric keypad gives). None for anything
// else: empty text, signs, exponents, "inf"/"nan", letters, misplaced groups, or more than
// nine whole digits.
std::optional<double> parseAmount(const QString &text);

} // namespace Formats
