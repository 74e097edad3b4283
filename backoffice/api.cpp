/*
 * Reads request data and writes answers the same way for every back-office handler. Each reader
 * takes one JSON body key or query item and checks its type, range, length and characters; any
 * refusal throws ApiError through fail with a 400 or 404 and a Spanish message. Handlers call the
 * readers in turn, and the first failing check ends the request by exception, so no reader returns
 * a half-valid value. fieldName supplies both the message subject and the singular or plural verb.
 * maxTextLength decides both the length limit and whether line breaks are allowed. The row and
 * page helpers shape database results into JSON.
 */
#include "api.h"

#include "domain/money.h"
#include "http/router.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>

// what() and message() carry the same words, and status is kept apart for the pipeline.
ApiError::ApiError(int status, const QString &message)
    : std::runtime_error(message.toStdString()), _status(status), _message(message)
{
}

namespace Api {

void fail(int status, const QString &message)
{
    throw ApiError(status, message);
}

QJsonObject bodyObject(const RouteRequest &request)
{
    const auto body = request.jsonObject();
    if (!body)
        fail(400, QStringLiteral("Petición no válida: se espera un objeto JSON."));
    return *body;
}

qint64 pathId(const RouteRequest &request, const QString &name, const QString &notFound)
{
    const auto id = request.idParam(name);
    // A missing or unreadable id answers 404, like an unknown record, rather than 400.
    if (!id)
        fail(404, notFound);
    return *id;
}

namespace {

bool absent(const QJsonValue &value)
{
    // A missing key and an explicit null both count as absent, so {"x": null} is read like a body
    // without x.
    return value.isUndefined() || value.isNull();
}

} // namespace

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles. 3.0 passes, while 3.5, NaN and infinity fail. The 9e15 bound
    // keeps the value below 2^53, where every integer is exactly representable, so nearby integers
    // are not merged.
    return std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15;
}

qsizetype maxTextLength(const QString &key)
{
    static const QStringList longTexts{QStringLiteral("description"), QStringLiteral("note"),
                                       QStringLiteral("openingNotes"), QStringLiteral("closingNotes")};
    // Any key not in the list, unknown ones included, gets the short limit.
    return longTexts.contains(key) ? kMaxLongText : kMaxShortText;
}

QString fieldName(const QString &key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("name"), QStringLiteral("El nombre")},
        {QStringLiteral("description"), QStringLiteral("La descripción")},
        {QStringLiteral("note"), QStringLiteral("La nota")},
        {QStringLiteral("openingNotes"), QStringLiteral("Las notas de apertura")},
        {QStringLiteral("closingNotes"), QStringLiteral("Las notas de cierre")},
        {QStringLiteral("color"), QStringLiteral("El color")},
        {QStringLiteral("barcode"), QStringLiteral("El código de barras")},
        {QStringLiteral("paymentMethod"), QStringLiteral("La forma de pago")},
        {QStringLiteral("quickNotes"), QStringLiteral("Cada nota rápida")},
        {QStringLiteral("ipAddress"), QStringLiteral("La dirección de la impresora")},
        {QStringLiteral("paperWidth"), QStringLiteral("El ancho del papel")},
        {QStringLiteral("status"), QStringLiteral("El estado")},
        {QStringLiteral("documentType"), QStringLiteral("El tipo de documento")},
        {QStringLiteral("address"), QStringLiteral("La dirección")},
        {QStringLiteral("city"), QStringLiteral("La ciudad")},
        {QStringLiteral("phone"), QStringLiteral("El teléfono")},
        {QStringLiteral("email"), QStringLiteral("El correo")},
        {QStringLiteral("password"), QStringLiteral("La contraseña")},
    };
    // Unknown keys fall back to "El texto", so a new field still gets a well-formed message.
    return names.value(key, QStringLiteral("El texto"));
}

namespace {

bool plural(const QString &key)
{
    // Agreement is read from the article: "Las notas de apertura" takes "no pueden", while "El
    // nombre" and "Cada nota rápida" take "no puede".
    return fieldName(key).startsWith(QLatin1String("Las "));
}

} // namespace

void checkLength(const QString &text, const QString &field, qsizetype maximum)
{
    // size() counts UTF-16 units, so a character outside the BMP, such as an emoji, counts as 2.
    if (text.size() > maximum)
        fail(400, QStringLiteral("%1 %2 tener más de %3 caracteres.")
                      .arg(fieldName(field),
                           plural(field) ? QStringLiteral("no pueden") : QStringLiteral("no puede"))
                      .arg(maximum));
}

void checkCharacters(const QString &text, const QString &key)
{
    // Line breaks and tabs belong in the long texts (a note of two lines); no other control
    // character belongs in anything a person typed, and NUL or escapes would reach tickets,
    // kitchen printers and logs.
    const bool multiLine = maxTextLength(key) == kMaxLongText;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (multiLine && (code == u'\n' || code == u'\t'))
            continue;
        // This refuses C0 controls (CR always, and \n and \t in short texts), DEL and C1
        // (0x7f–0x9f), and the Unicode line and paragraph separators.
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x2028 || code == 0x2029)
            fail(400,
                 QStringLiteral("%1 %2 caracteres de control que no se pueden guardar.")
                     .arg(fieldName(key), plural(key) ? QStringLiteral("tienen") : QStringLiteral("tiene")));
    }
}

QString requiredText(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    // A string of only spaces is refused like a missing one.
    if (!value.isString() || value.toString().trimmed().isEmpty())
        fail(400, message);
    // The trimmed text is both checked and returned, so surrounding spaces are not kept.
    const QString text = value.toString().trimmed();
    checkLength(text, key, maxTextLength(key));
    checkCharacters(text, key);
    return text;
}

std::optional<QString> optionalText(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        fail(400, message);
    // An empty or blank string is accepted here and returned as present, unlike in requiredText.
    checkLength(value.toString().trimmed(), key, maxTextLength(key));
    checkCharacters(value.toString().trimmed(), key);
    return value.toString();
}

qint64 requiredInteger(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (!isInteger(value))
        fail(400, message);
    // isInteger has ensured a whole, finite value below 9e15, so the cast is exact.
    return static_cast<qint64>(value.toDouble());
}

std::optional<qint64> optionalInteger(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return std::nullopt;
    if (!isInteger(value))
        fail(400, message);
    return static_cast<qint64>(value.toDouble());
}

std::optional<double> optionalNumber(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return std::nullopt;
    // Unlike the integer readers, this accepts fractions and any finite magnitude.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        fail(400, message);
    return value.toDouble();
}

bool optionalBool(const QJsonObject &body, const QString &key, bool fallback, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return fallback;
    if (!value.isBool())
        fail(400, message);
    return value.toBool();
}

QList<qint64> integerList(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return {};
    // An over-long array is refused before any element is read.
    if (!value.isArray() || value.toArray().size() > kMaxIdList)
        fail(400, message);
    QList<qint64> ids;
    for (const QJsonValue &element : value.toArray()) {
        if (!isInteger(element))
            fail(400, message);
        const auto id = static_cast<qint64>(element.toDouble());
        // Duplicates are dropped and first-seen order is kept, so [3, 1, 3] gives [3, 1].
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

std::optional<qint64> queryId(const QUrlQuery &query, const QString &key, const QString &message)
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    bool ok = false;
    const qint64 id = query.queryItemValue(key).toLongLong(&ok);
    // A value that does not parse, zero and negatives are all refused, so "abc", "0" and "-2" each
    // answer 400.
    if (!ok || id <= 0)
        fail(400, message);
    return id;
}

std::optional<double> optionalAmount(const QJsonObject &body, const QString &key, const QString &field,
                                     double maximum)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return std::nullopt;
    // The message is built once, so every refusal below names the same range.
    const QString range =
        QStringLiteral("%1 debe ser un importe entre 0 y %2.").arg(field, Money::text(maximum));
    if (!value.isDouble())
        fail(400, range);
    const double amount = value.toDouble();
    // Zero is allowed. A negative, NaN, infinite or over-maximum value is refused.
    if (!std::isfinite(amount) || amount < 0 || amount > maximum)
        fail(400, range);
    return amount;
}

qint64 requiredQuantity(const QJsonObject &body, const QString &key, const QString &field, bool allowZero)
{
    const QJsonValue value = body.value(key);
    const qint64 minimum = allowZero ? 0 : 1;
    // The range is compared on the double before the cast. With allowZero false, 0 fails and the
    // message reads "… entre 1 y 10000".
    if (!isInteger(value) || value.toDouble() < static_cast<double>(minimum) ||
        value.toDouble() > static_cast<double>(kMaxQuantity))
        fail(400, QStringLiteral("%1 debe ser un número entero entre %2 y %3.")
                      .arg(field)
                      .arg(minimum)
                      .arg(kMaxQuantity));
    return static_cast<qint64>(value.toDouble());
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString isoDateTime(qint64 msSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // Re-expressing the local time at its own UTC offset makes the offset part of the value, so
    // the ISO string carries it, as in +01:00.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonValue textOrNull(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    // SQL NULL becomes JSON null rather than an empty string or 0.
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
}

QJsonValue integerOrNull(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toLongLong());
}

QJsonValue numberOrNull(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toDouble());
}

Page pageOf(const QUrlQuery &query, int defaultSize, int maxSize)
{
    Page page;
    page.size = defaultSize;
    bool ok = true;
    if (query.hasQueryItem(QStringLiteral("page"))) {
        // When "page" is absent the number stays 0, the first page.
        page.number = query.queryItemValue(QStringLiteral("page")).toInt(&ok);
        if (!ok || page.number < 0)
            fail(400, QStringLiteral("El número de página no es válido."));
    }
    if (query.hasQueryItem(QStringLiteral("size"))) {
        page.size = query.queryItemValue(QStringLiteral("size")).toInt(&ok);
        if (!ok || page.size < 1)
            fail(400, QStringLiteral("El tamaño de página no es válido."));
        // An oversized size is clamped, not refused: size=1000 with the default maximum gives 500.
        page.size = std::min(page.size, maxSize);
    }
    return page;
}

QJsonObject pageBody(const QJsonArray &content, qint64 totalElements, const Page &page)
{
    // This is ceiling division: 45 elements at size 20 give (45 + 19) / 20 = 3 pages, and 0
    // elements give 0 pages.
    const qint64 totalPages = (totalElements + page.size - 1) / page.size;
    return QJsonObject{{QStringLiteral("content"), content},
                       {QStringLiteral("totalElements"), totalElements},
                       {QStringLiteral("totalPages"), totalPages},
                       {QStringLiteral("number"), page.number},
                       {QStringLiteral("size"), page.size}};
}

} // namespace Api
