/*
 * Decodes the back office's cash-session records into value structs, reading amounts leniently and
 * dates strictly. CashAmounts::asDouble turns a JSON number or a numeric text into a double and
 * gives 0.0 for anything it cannot read. parseMoment rewrites looser ISO-8601 spellings into the
 * form Qt's ISO parser accepts. Each fromJson builds its struct through a JsonReader, and
 * CashSession::fromJson hands each list item to PaymentMethodTotal or VatBreakdown. The anonymous
 * helpers turn a list holding a non-object, or a date that does not parse, into a DecodeError that
 * names the key.
 */
#include "models/cashsession.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace CashAmounts {

double asDouble(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return 0.0;
    if (value.isDouble())
        return value.toDouble();
    static const QRegularExpression shape(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    // Trimmed first, so spaces around a number sent as text do not fail the pattern.
    const QString text = jsonTextForm(value).trimmed();
    if (!shape.match(text).hasMatch())
        return 0.0;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // A text that passes the pattern but overflows, such as "1e999", gives 0.0 instead of an
    // infinite amount.
    return ok && std::isfinite(number) ? number : 0.0;
}

std::optional<double> asDoubleOrNull(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Any present value, even an unreadable text, becomes a number here, so only absence or null
    // keeps a figure uncounted.
    return asDouble(value);
}

QDateTime parseMoment(const QString &text)
{
    // Accept a space between date and time and more than three decimals of seconds, as the
    // back office's serialisers may write them; keep whole milliseconds.
    static const QRegularExpression shape(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})(?:[T ](\\d{2}:\\d{2}(?::\\d{2})?)(?:\\.(\\d+))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    // The captures are rebuilt into one strict form: the date, a "T", the time with seconds, at
    // most three decimals and an offset with a colon.
    QString normalised = match.captured(1);
    if (match.capturedLength(2) > 0) {
        normalised += QLatin1Char('T') + match.captured(2);
        // A time of length 5 is HH:MM without seconds, so ":00" is added: "21:30" becomes
        // "21:30:00".
        if (match.capturedLength(2) == 5)
            normalised += QStringLiteral(":00");
        if (match.capturedLength(3) > 0)
            normalised += QLatin1Char('.') + (match.captured(3) + QStringLiteral("00")).left(3);
    } else {
        // A date without a time becomes midnight of that day.
        normalised += QStringLiteral("T00:00:00");
    }
    QString zone = match.captured(4);
    // An offset written as "+0100" gets its colon, "+01:00"; "Z" and "+01:00" pass unchanged.
    if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));
    // fromString keeps a written offset as the moment's own zone, which is what screens and
    // paper show: the till's clock as the back office wrote it.
    const QDateTime moment = QDateTime::fromString(normalised + zone, Qt::ISODateWithMs);
    // The pattern also lets through impossible values such as hour 25 or month 13; fromString
    // rejects them and the moment comes back invalid.
    if (!moment.isValid())
        return {};
    return moment;
}

} // namespace CashAmounts

namespace {

QList<QJsonObject> objects(const JsonReader &reader, const QString &key)
{
    // The items are checked in order, and the first item that is not an object throws, so one bad
    // item fails the whole session record.
    QList<QJsonObject> out;
    for (const QJsonValue &value : reader.array(key)) {
        if (!value.isObject())
            throw DecodeError::wrongType(key, QStringLiteral("una lista de objetos"));
        out.append(value.toObject());
    }
    return out;
}

QDateTime moment(const QString &key, const QString &text)
{
    // Turns the invalid QDateTime that parseMoment returns for bad text into a DecodeError that
    // names the key.
    const QDateTime parsed = CashAmounts::parseMoment(text);
    if (!parsed.isValid())
        throw DecodeError::wrongType(key, QStringLiteral("una fecha y hora ISO-8601"));
    return parsed;
}

} // namespace

VatBreakdown VatBreakdown::fromJson(const QJsonObject &json)
{
    VatBreakdown vat;
    vat.rate = CashAmounts::asDouble(json.value(QStringLiteral("rate")));
    vat.taxableBase = CashAmounts::asDouble(json.value(QStringLiteral("taxableBase")));
    vat.taxAmount = CashAmounts::asDouble(json.value(QStringLiteral("taxAmount")));
    // Sent and not kept: only its type is checked.
    JsonReader(json).optionalInt(QStringLiteral("ticketCount"));
    return vat;
}

PaymentMethodTotal PaymentMethodTotal::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    PaymentMethodTotal total;
    total.paymentMethod = reader.text(QStringLiteral("paymentMethod"));
    total.ticketCount = reader.integer(QStringLiteral("ticketCount"));
    total.total = CashAmounts::asDouble(json.value(QStringLiteral("total")));
    return total;
}

CashSession CashSession::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    CashSession session;
    session.id = reader.requiredInt(QStringLiteral("id"));
    session.status = reader.text(QStringLiteral("status"), QStringLiteral("CLOSED"));
    const QString openedKey = QStringLiteral("openedAt");
    const auto opened = reader.optionalText(openedKey);
    // Unlike closedAt, a missing opening time is an error.
    if (!opened)
        throw DecodeError::missing(openedKey, QStringLiteral("una fecha y hora"));
    session.openedAt = moment(openedKey, *opened);
    session.openedByName = reader.text(QStringLiteral("openedByName"));
    session.openingCash = CashAmounts::asDouble(json.value(QStringLiteral("openingCash")));
    const QString closedKey = QStringLiteral("closedAt");
    // closedAt may be absent, but when it is present it must parse like openedAt.
    if (const auto closed = reader.optionalText(closedKey))
        session.closedAt = moment(closedKey, *closed);
    session.closedByName = reader.optionalText(QStringLiteral("closedByName"));
    // These three use asDoubleOrNull so that a session not yet counted keeps them empty, while
    // openingCash falls back to 0.0.
    session.countedCash = CashAmounts::asDoubleOrNull(json.value(QStringLiteral("countedCash")));
    session.expectedCash = CashAmounts::asDoubleOrNull(json.value(QStringLiteral("expectedCash")));
    session.cashDifference = CashAmounts::asDoubleOrNull(json.value(QStringLiteral("cashDifference")));
    for (const QJsonObject &object : objects(reader, QStringLiteral("paymentMethodTotals")))
        session.paymentMethodTotals.append(PaymentMethodTotal::fromJson(object));
    session.ticketCount = reader.integer(QStringLiteral("ticketCount"));
    // This depends only on the key being present in the raw object, so an explicit ticketCount of
    // 0 still marks the record as carrying figures.
    session.withFigures = json.contains(QStringLiteral("ticketCount"));
    session.totalSales = CashAmounts::asDouble(json.value(QStringLiteral("totalSales")));
    session.totalBase = CashAmounts::asDouble(json.value(QStringLiteral("totalBase")));
    session.totalTax = CashAmounts::asDouble(json.value(QStringLiteral("totalTax")));
    for (const QJsonObject &object : objects(reader, QStringLiteral("vatBreakdown")))
        session.vatBreakdown.append(VatBreakdown::fromJson(object));
    // Sent and not kept: only their types are checked.
    for (const char *key :
         {"openingNotes", "closingNotes", "firstTicketNumber", "lastTicketNumber", "terminalName"})
        reader.optionalText(QString::fromLatin1(key));
    reader.optionalInt(QStringLiteral("terminalId"));
    return session;
}

SuggestedOpeningCash SuggestedOpeningCash::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    SuggestedOpeningCash suggestion;
    suggestion.suggestedAmount = CashAmounts::asDouble(json.value(QStringLiteral("suggestedAmount")));
    // Unlike the amount, the flag goes through JsonReader, so its JSON type is checked.
    suggestion.fromPreviousSession = reader.boolean(QStringLiteral("fromPreviousSession"));
    return suggestion;
}
