/*
 * Reads a period's ticket listing and folds it into sales figures. Tickets come either from parsed
 * QJsonObjects (fromJson, which throws DecodeError) or straight from the listing's bytes through a
 * JsonCursor (read, which gives nothing on any malformed value). Both readers trim text, turn ids
 * into whole numbers and prefer issuedDate to createdAt, else `now`. Dates go through a
 * hand-written ISO-8601 reader that passes any form it cannot place to Qt. build then makes one
 * pass over the tickets, summing per day, hour, payment method, product row and family row, and
 * sorts the rows at the end.
 */
#include "models/salesreport.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/jsoncursor.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Expected-type phrases handed to DecodeError when a value has the wrong type.
const QString kNumber = QStringLiteral("un número");
const QString kDateTime = QStringLiteral("una fecha ISO-8601");

// Ids are JSON numbers taken as integers whatever their decimals, as the listing's
// other readers did; only a value no qint64 holds is refused.
std::optional<qint64> wholePart(double number)
{
    // kLimit is 2^63. The negated minimum is exact as a double, and qint64's maximum rounds up to
    // the same value, so the accepted range is exactly qint64's.
    constexpr double kLimit = -static_cast<double>(std::numeric_limits<qint64>::min());
    const double whole = std::trunc(number);
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused as
    // well. For example, 12.9 gives 12, -3.7 gives -3 and 1e19 gives nothing.
    if (!(whole >= -kLimit && whole < kLimit))
        return std::nullopt;
    return static_cast<qint64>(whole);
}

std::optional<qint64> convertedInteger(const JsonReader &reader, const QString &key)
{
    // When optionalNumber gives nothing, there is no id. A number outside the qint64 range throws
    // wrongType rather than being clamped.
    const std::optional<double> number = reader.optionalNumber(key);
    if (!number)
        return std::nullopt;
    const std::optional<qint64> whole = wholePart(*number);
    if (!whole)
        throw DecodeError::wrongType(key, kNumber);
    return whole;
}

// The listing's values read straight from its bytes: null is as missing, and any other
// type than the key's is a fault (false).
bool readOptionalNumber(JsonCursor &json, std::optional<double> &value)
{
    double number = 0;
    switch (json.peek()) {
    case JsonCursor::Type::Null:
        // A null clears any earlier value, so a key written twice with null last reads as missing.
        value.reset();
        return json.readNull();
    case JsonCursor::Type::Number:
        if (!json.readNumber(number))
            return false;
        value = number;
        return true;
    default:
        return false;
    }
}

bool readNumber(JsonCursor &json, double &value)
{
    std::optional<double> number;
    if (!readOptionalNumber(json, number))
        return false;
    // A null reads as 0, the same value that callers' fields default to when the key is missing.
    value = number.value_or(0.0);
    return true;
}

// Equal names and methods share one string: a listing repeats a few of them thousands of times.
bool readText(JsonCursor &json, QString &value)
{
    switch (json.peek()) {
    case JsonCursor::Type::Null:
        // A null reads as an empty string, as a missing key would.
        value.clear();
        return json.readNull();
    case JsonCursor::Type::String:
        return json.readSharedString(value);
    default:
        return false;
    }
}

// A date as written, kept on the stack until the ticket knows which of its two dates counts.
struct WrittenDate
{
    // Tells a missing or null date apart from one that was written. Forty UTF-16 units hold the
    // longest form parsed below without a heap allocation.
    bool present = false;
    QVarLengthArray<char16_t, 40> text;

    QStringView view() const { return QStringView(text.constData(), text.size()); }
};

bool readDate(JsonCursor &json, WrittenDate &date)
{
    QStringView text;
    switch (json.peek()) {
    case JsonCursor::Type::Null:
        // A null issuedDate is treated as absent, so createdAt counts instead.
        date.present = false;
        return json.readNull();
    case JsonCursor::Type::String:
        if (!json.readStringView(text))
            return false;
        date.present = true;
        // Cleared before appending, so a repeated key replaces the text rather than extending it.
        date.text.clear();
        date.text.append(text.utf16(), text.size());
        return true;
    default:
        return false;
    }
}

bool readLine(JsonCursor &json, ReportLine &line)
{
    if (json.peek() != JsonCursor::Type::Object || !json.enterObject())
        return false;
    // The id is kept as a double and converted after the loop, so a repeated key reaches the range
    // check with its last value.
    std::optional<double> productId;
    QByteArrayView key;
    while (json.nextKey(key)) {
        bool read = false;
        if (key == "productId")
            read = readOptionalNumber(json, productId);
        else if (key == "description")
            read = readText(json, line.description);
        else if (key == "quantity")
            read = readNumber(json, line.quantity);
        else if (key == "totalPriceWithVat")
            read = readNumber(json, line.amount);
        else
            read = json.skipValue();
        if (!read)
            return false;
    }
    // Once nextKey stops, ok() decides whether the object ended well or the loop stopped on bad
    // input.
    if (!json.ok())
        return false;
    if (productId) {
        // An id outside qint64, for example 1e20, fails the line and therefore the whole ticket.
        line.productId = wholePart(*productId);
        if (!line.productId)
            return false;
    }
    // Trimmed, as ReportLine::fromJson does.
    line.description = std::move(line.description).trimmed();
    return true;
}

bool readLines(JsonCursor &json, QList<ReportLine> &lines)
{
    // Cleared first, so a null list gives no lines and a repeated key keeps only the last list.
    lines.clear();
    switch (json.peek()) {
    case JsonCursor::Type::Null:
        return json.readNull();
    case JsonCursor::Type::Array:
        if (!json.enterArray())
            return false;
        while (json.nextItem()) {
            ReportLine line;
            // One bad line fails the whole list.
            if (!readLine(json, line))
                return false;
            lines.append(std::move(line));
        }
        return json.ok();
    default:
        return false;
    }
}

// Reads `count` ASCII digits starting at `at` as a decimal number. It gives -1 when the text is
// too short or any character is not 0-9. For example, digits(u"2026-03", 5, 2) is 3.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "2026-03-14T21:05:09.123+01:00" and its shorter forms, read straight from the text:
// tens of thousands of tickets are read per report. Anything else goes to Qt's reader.
QDateTime parseIsoDateTime(QStringView view)
{
    // The year, month and day must be digits at positions 0-3, 5-6 and 8-9. The size check (at
    // least "YYYY-MM-DDTHH:MM") comes before any separator is indexed. A space may stand in for
    // the T.
    const int year = digits(view, 0, 4);
    const int month = digits(view, 5, 2);
    const int day = digits(view, 8, 2);
    if (year >= 0 && month >= 0 && day >= 0 && view.size() >= 16 && view[4] == u'-' && view[7] == u'-' &&
        (view[10] == u'T' || view[10] == u' ') && view[13] == u':') {
        const int hour = digits(view, 11, 2);
        const int minute = digits(view, 14, 2);
        int second = 0;
        int msec = 0;
        qsizetype at = 16;
        // Seconds and their fraction are optional.
        if (at < view.size() && view[at] == u':') {
            second = digits(view, at + 1, 2);
            at += 3;
            if (at < view.size() && view[at] == u'.') {
                ++at;
                // Fraction digits are weighted from hundreds down, so ".5" is 500 ms and ".123" is
                // 123 ms. From the fourth digit on, scale is 0, so extra digits are consumed but
                // add nothing.
                int scale = 100;
                while (at < view.size() && view[at].isDigit()) {
                    msec += (view[at].unicode() - u'0') * scale;
                    scale /= 10;
                    ++at;
                }
            }
        }
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, msec);
        // Any -1 from digits leaves the time invalid or fails a sign check, and the text then goes
        // to Qt.
        if (date.isValid() && time.isValid() && hour >= 0 && minute >= 0 && second >= 0) {
            // With nothing after the time, the result is a local time, as ReportTicket::issued
            // describes.
            if (at == view.size())
                return QDateTime(date, time);
            if (at + 1 == view.size() && view[at] == u'Z')
                return QDateTime(date, time, Qt::UTC);
            // An offset is ±HH, ±HHMM or ±HH:MM and must end the text. For example, "+01:00" gives
            // 3600 s and "-05" gives -18000 s.
            if (view[at] == u'+' || view[at] == u'-') {
                const int offsetHours = digits(view, at + 1, 2);
                qsizetype minutesAt = at + 3;
                if (minutesAt < view.size() && view[minutesAt] == u':')
                    ++minutesAt;
                const int offsetMinutes = minutesAt == view.size() ? 0 : digits(view, minutesAt, 2);
                const bool whole = minutesAt == view.size() || minutesAt + 2 == view.size();
                if (offsetHours >= 0 && offsetMinutes >= 0 && whole) {
                    const int offset =
                        (offsetHours * 3600 + offsetMinutes * 60) * (view[at] == u'-' ? -1 : 1);
                    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
                }
            }
        }
    }
    // Every form not matched above, trailing text included, is left to Qt's ISO reader. Both
    // ticket readers treat its invalid result as a bad date.
    return QDateTime::fromString(view.toString(), Qt::ISODateWithMs);
}

// Flattens the sums into pairs, highest amount first. std::sort is not stable, so equal amounts
// come out in no fixed order.
template <typename Key> QList<QPair<Key, double>> byAmount(const QHash<Key, double> &sums)
{
    QList<QPair<Key, double>> list;
    list.reserve(sums.size());
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        list.append({it.key(), it.value()});
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return list;
}

// Rows in the order they first appear.
struct RowList
{
    QList<ReportRow> rows;
    // The last ticket counted in each row: a ticket's lines come together, so most of the
    // set insertions for the same ticket stop here.
    QList<std::optional<qint64>> lastTicket;

    // Appends an empty row and returns its index. Indices stay valid because rows are only
    // appended until build moves them out.
    qsizetype create(const QString &name, const QString &group)
    {
        rows.append(ReportRow{name, group, 0, 0, {}});
        lastTicket.append(std::nullopt);
        return rows.size() - 1;
    }

    // Adds the line's units and amount to the row. The ticket id is inserted only when it differs
    // from the last one counted there; a later repeat is harmless because `tickets` is a set.
    void add(qsizetype at, const ReportLine &line, qint64 ticketId)
    {
        ReportRow &row = rows[at];
        row.units += line.quantity;
        row.amount += line.amount;
        if (lastTicket[at] != ticketId) {
            row.tickets.insert(ticketId);
            lastTicket[at] = ticketId;
        }
    }
};

} // namespace

ReportLine ReportLine::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    ReportLine line;
    // A missing productId leaves the line manual; an out-of-range one throws.
    line.productId = convertedInteger(reader, QStringLiteral("productId"));
    line.description = reader.text(QStringLiteral("description")).trimmed();
    line.quantity = reader.number(QStringLiteral("quantity"));
    line.amount = reader.number(QStringLiteral("totalPriceWithVat"));
    return line;
}

ReportTicket ReportTicket::fromJson(const QJsonObject &json, const QDateTime &now)
{
    const JsonReader reader(json);
    ReportTicket ticket;
    // An absent id is reported as missing. An out-of-range one has already thrown wrongType inside
    // convertedInteger.
    const std::optional<qint64> id = convertedInteger(reader, QStringLiteral("id"));
    if (!id)
        throw DecodeError::missing(QStringLiteral("id"), kNumber);
    ticket.id = *id;
    // issuedDate is read whenever that key exists; createdAt is read only without it.
    const QString dateKey =
        reader.has(QStringLiteral("issuedDate")) ? QStringLiteral("issuedDate") : QStringLiteral("createdAt");
    if (const std::optional<QString> text = reader.optionalText(dateKey)) {
        ticket.issued = parseIsoDateTime(*text);
        if (!ticket.issued.isValid())
            throw DecodeError::wrongType(dateKey, kDateTime);
    } else {
        // A ticket without a date counts on the day and hour of `now`.
        ticket.issued = now;
    }
    ticket.total = reader.number(QStringLiteral("totalAmount"));
    ticket.tax = reader.number(QStringLiteral("taxAmount"));
    ticket.paymentMethod = reader.text(QStringLiteral("paymentMethod")).trimmed();
    // Amended by the key's presence alone.
    ticket.amended = reader.has(QStringLiteral("amendTicketId"));
    const QJsonArray lines = reader.array(QStringLiteral("ticketDetails"));
    ticket.lines.reserve(lines.size());
    // Every entry must be an object, or the whole ticket is refused.
    for (const QJsonValue &value : lines) {
        if (!value.isObject())
            throw DecodeError::wrongType(QStringLiteral("ticketDetails"),
                                         QStringLiteral("una lista de objetos"));
        ticket.lines.append(ReportLine::fromJson(value.toObject()));
    }
    return ticket;
}

std::optional<ReportTicket> ReportTicket::read(JsonCursor &json, const QDateTime &now)
{
    if (json.peek() != JsonCursor::Type::Object || !json.enterObject())
        return std::nullopt;
    ReportTicket ticket;
    std::optional<double> id;
    WrittenDate issued;
    WrittenDate created;
    QByteArrayView key;
    // A key written twice counts with its last value, as in QJsonObject.
    while (json.nextKey(key)) {
        bool read = false;
        if (key == "id") {
            read = readOptionalNumber(json, id);
        } else if (key == "issuedDate") {
            read = readDate(json, issued);
        } else if (key == "createdAt") {
            read = readDate(json, created);
        } else if (key == "totalAmount") {
            read = readNumber(json, ticket.total);
        } else if (key == "taxAmount") {
            read = readNumber(json, ticket.tax);
        } else if (key == "paymentMethod") {
            read = readText(json, ticket.paymentMethod);
        } else if (key == "amendTicketId") {
            // A null amendTicketId leaves the ticket not amended; any other value marks it amended
            // and is skipped unread.
            ticket.amended = json.peek() != JsonCursor::Type::Null;
            read = json.skipValue();
        } else if (key == "ticketDetails") {
            read = readLines(json, ticket.lines);
        } else {
            read = json.skipValue();
        }
        if (!read)
            return std::nullopt;
    }
    // The id is required. A ticket without one, or an object that ended badly, gives nothing.
    if (!json.ok() || !id)
        return std::nullopt;
    const std::optional<qint64> whole = wholePart(*id);
    if (!whole)
        return std::nullopt;
    ticket.id = *whole;
    // issuedDate counts when written and not null, else createdAt, else `now`. A date that cannot
    // be parsed fails the ticket.
    if (const WrittenDate &date = issued.present ? issued : created; date.present) {
        ticket.issued = parseIsoDateTime(date.view());
        if (!ticket.issued.isValid())
            return std::nullopt;
    } else {
        ticket.issued = now;
    }
    // Trimmed once at the end, whichever paymentMethod key came last.
    ticket.paymentMethod = std::move(ticket.paymentMethod).trimmed();
    return ticket;
}

double SalesReport::averageTicket() const
{
    // Amended tickets add to `total` but not to `ticketCount`. For example, 300 over two plain
    // tickets and one amendment gives 150.
    return ticketCount == 0 ? 0.0 : total / static_cast<double>(ticketCount);
}

SalesReport SalesReport::build(QList<ReportTicket> tickets, const QList<Product> &catalogue)
{
    // Pointers into `catalogue`, used only within this call. A repeated id keeps the last product,
    // because insert replaces.
    QHash<qint64, const Product *> productById;
    productById.reserve(catalogue.size());
    for (const Product &product : catalogue)
        productById.insert(product.id, &product);

    SalesReport report;
    report.tickets = std::move(tickets);
    QMap<QDate, double> byDay;
    QHash<QString, double> byPayment;
    // Product rows by product id; lines without one share the manual row.
    RowList products;
    QHash<qint64, qsizetype> productRowById;
    qsizetype manualRow = -1;
    RowList families;
    QHash<QString, qsizetype> familyRowByName;
    // Iterated through as_const, so the moved-in list is not detached.
    for (const ReportTicket &ticket : std::as_const(report.tickets)) {
        report.total += ticket.total;
        report.tax += ticket.tax;
        if (ticket.amended)
            ++report.amendmentCount;
        else
            ++report.ticketCount;
        // QMap keeps its dates ordered, which gives byDay oldest first at the end.
        byDay[ticket.issued.date()] += ticket.total;
        // The hour is read in the ticket's own time spec. A ticket written with an offset counts
        // at the hour it was written, not at the hour converted to local time.
        report.byHour[static_cast<std::size_t>(ticket.issued.time().hour())] += ticket.total;
        // Tickets with no payment method are grouped under kNoMethod.
        byPayment[ticket.paymentMethod.isEmpty() ? kNoMethod : ticket.paymentMethod] += ticket.total;

        for (const ReportLine &line : ticket.lines) {
            // An id missing from the catalogue leaves no product, so the line falls to kNoFamily
            // and its own description.
            const Product *product = line.productId ? productById.value(*line.productId) : nullptr;
            const QString &family = product && product->category && !product->category->name.isEmpty()
                                        ? product->category->name
                                        : kNoFamily;
            // Only called when a new product row is created, so a row keeps the name of the first
            // line that made it.
            const auto name = [&]() -> const QString & {
                if (product && !product->name.isEmpty())
                    return product->name;
                return line.description.isEmpty() ? kNoName : line.description;
            };
            qsizetype productRow = -1;
            // One row per product id. A later line with the same id but a different description
            // joins the existing row.
            if (line.productId) {
                productRow = productRowById.value(*line.productId, -1);
                if (productRow < 0) {
                    productRow = products.create(name(), family);
                    productRowById.insert(*line.productId, productRow);
                }
            } else {
                // Every line without a product id goes into the single kManualLines row under
                // kNoFamily.
                if (manualRow < 0)
                    manualRow = products.create(kManualLines, kNoFamily);
                productRow = manualRow;
            }
            products.add(productRow, line, ticket.id);
            // Families are keyed by name, so two categories with the same name share one row.
            qsizetype familyRow = familyRowByName.value(family, -1);
            if (familyRow < 0) {
                familyRow = families.create(family, QString());
                familyRowByName.insert(family, familyRow);
            }
            families.add(familyRow, line, ticket.id);
        }
    }

    // Rows are moved out and sorted only now, after the id and name maps have used their indices.
    // Product rows are sorted by units and family rows by amount, both highest first, with ties in
    // no fixed order.
    report.products = std::move(products.rows);
    std::sort(report.products.begin(), report.products.end(),
              [](const ReportRow &a, const ReportRow &b) { return a.units > b.units; });
    report.families = std::move(families.rows);
    std::sort(report.families.begin(), report.families.end(),
              [](const ReportRow &a, const ReportRow &b) { return a.amount > b.amount; });
    // The sum of the product rows, which equals the quantity of every line.
    for (const ReportRow &row : std::as_const(report.products))
        report.units += row.units;
    report.byDay.reserve(byDay.size());
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
        report.byDay.append({it.key(), it.value()});
    report.byPayment = byAmount(byPayment);
    return report;
}
