/*
 * Reads and writes the JSON exchanged with the back office. JsonReader wraps one parsed object,
 * and every accessor goes through present(), which treats null as absent. An accessor then returns
 * the caller's fallback or throws a DecodeError naming the key when the type is wrong.
 * isWholeNumber guards each integer read against fractions and values qint64 cannot hold.
 * OrderedJsonObject writes a body as bytes in call order, and jsonTextForm renders any value as
 * text.
 */
#include "core/json.h"

#include "core/errors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {
// Names of the expected kinds, filled into the DecodeError messages.
const QString kInteger = QStringLiteral("un número entero");
const QString kNumber = QStringLiteral("un número");
const QString kText = QStringLiteral("un texto");
const QString kBoolean = QStringLiteral("verdadero o falso");
const QString kObject = QStringLiteral("un objeto");
const QString kArray = QStringLiteral("una lista");
} // namespace

bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    // qint64 holds [-2^63, 2^63). The max as a double rounds up to 2^63, which does not fit.
    constexpr double kLimit = -static_cast<double>(std::numeric_limits<qint64>::min());
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number && number >= -kLimit && number < kLimit;
}

JsonReader::JsonReader(QJsonObject object) : _object(std::move(object)) {}

QJsonObject JsonReader::parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    // Bad syntax and a well-formed text that is not an object, such as an array, raise the same
    // error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw DecodeError::notAnObject();
    return document.object();
}

QJsonArray JsonReader::parseArray(const QByteArray &body)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw DecodeError(QStringLiteral("Respuesta del servidor no válida: se esperaba una lista JSON."));
    return document.array();
}

JsonReader JsonReader::fromBody(const QByteArray &body)
{
    return JsonReader(parseObject(body));
}

bool JsonReader::has(const QString &key) const
{
    // A key holding null counts as absent here, as in every reader below.
    return !present(key).isUndefined();
}

QJsonValue JsonReader::present(const QString &key) const
{
    const auto value = _object.value(key);
    // Mapping null to Undefined makes each caller treat "key": null like a missing key: it gets
    // the fallback, or the "missing" error from requiredInt.
    if (value.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return value;
}

qint64 JsonReader::requiredInt(const QString &key) const
{
    const auto value = present(key);
    if (value.isUndefined())
        throw DecodeError::missing(key, kInteger);
    if (!isWholeNumber(value))
        throw DecodeError::wrongType(key, kInteger);
    // The cast is exact because isWholeNumber has already checked that the value is whole and
    // inside qint64's range.
    return static_cast<qint64>(value.toDouble());
}

qint64 JsonReader::integer(const QString &key, qint64 fallback) const
{
    return optionalInt(key).value_or(fallback);
}

std::optional<qint64> JsonReader::optionalInt(const QString &key) const
{
    const auto value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!isWholeNumber(value))
        throw DecodeError::wrongType(key, kInteger);
    return static_cast<qint64>(value.toDouble());
}

double JsonReader::number(const QString &key, double fallback) const
{
    return optionalNumber(key).value_or(fallback);
}

std::optional<double> JsonReader::optionalNumber(const QString &key) const
{
    const auto value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    // Whole and fractional numbers both pass; no range is checked.
    if (!value.isDouble())
        throw DecodeError::wrongType(key, kNumber);
    return value.toDouble();
}

QString JsonReader::text(const QString &key, const QString &fallback) const
{
    return optionalText(key).value_or(fallback);
}

std::optional<QString> JsonReader::optionalText(const QString &key) const
{
    const auto value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw DecodeError::wrongType(key, kText);
    return value.toString();
}

bool JsonReader::boolean(const QString &key, bool fallback) const
{
    const auto value = present(key);
    if (value.isUndefined())
        return fallback;
    if (!value.isBool())
        throw DecodeError::wrongType(key, kBoolean);
    return value.toBool();
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString &key) const
{
    const auto value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject())
        throw DecodeError::wrongType(key, kObject);
    return value.toObject();
}

QJsonArray JsonReader::array(const QString &key) const
{
    const auto value = present(key);
    // An absent or null key gives an empty list, so callers can loop over it without checking
    // first.
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        throw DecodeError::wrongType(key, kArray);
    return value.toArray();
}

QByteArray OrderedJsonObject::encode(const QJsonValue &value)
{
    // QJsonDocument only encodes containers: wrap the value and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Wrapping "a" gives ["a"], and dropping the first and last byte leaves "a", the value's own
    // encoding.
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray OrderedJsonObject::array(const QList<QByteArray> &encodedItems)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < encodedItems.size(); ++i) {
        if (i > 0)
            out += ',';
        out += encodedItems.at(i);
    }
    out += ']';
    return out;
}

OrderedJsonObject &OrderedJsonObject::addRaw(const QString &key, const QByteArray &json)
{
    // _empty puts a comma before every member except the first. Keys are written in call order and
    // are not checked for repeats.
    if (!_empty)
        _body += ',';
    _empty = false;
    // The key goes through encode, so quotes and control characters in it come out escaped.
    _body += encode(QJsonValue(key));
    _body += ':';
    // Raw JSON is appended as given, so the caller has to pass one complete value.
    _body += json;
    return *this;
}

OrderedJsonObject &OrderedJsonObject::add(const QString &key, const QJsonValue &value)
{
    return addRaw(key, encode(value));
}

OrderedJsonObject &OrderedJsonObject::add(const QString &key, const OrderedJsonObject &nested)
{
    return addRaw(key, nested.toJson());
}

OrderedJsonObject &OrderedJsonObject::addNull(const QString &key)
{
    return addRaw(key, QByteArrayLiteral("null"));
}

QByteArray OrderedJsonObject::toJson() const
{
    // With no members this gives "{}".
    return '{' + _body + '}';
}

QString jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Whole numbers print as integers, so 1e15 reads "1000000000000000" rather than in
        // exponent form. Other numbers use the shortest form that reads back as the same double.
        return isWholeNumber(value) ? QString::number(static_cast<qint64>(value.toDouble()))
                                    : QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and undefined give an empty string.
    return {};
}
