#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict reading of back-office records: a missing or null key gives the caller's
// default; a key present with another JSON type throws DecodeError naming the key.
class JsonReader
{
public:
    explicit JsonReader(QJsonObject object);

    // Parses a body that must be a JSON object.
    static JsonReader fromBody(const QByteArray &body);
    static QJsonObject parseObject(const QByteArray &body);
    static QJsonArray parseArray(const QByteArray &body);

    bool has(const QString &key) const;
    const QJsonObject &object() const { return _object; }

    qint64 requiredInt(const QString &key) const;
    qint64 integer(const QString &key, qint64 fallback = 0) const;
    std::optional<qint64> optionalInt(const QString &key) const;

    // Any JSON number, whole or not.
    double number(const QString &key, double fallback = 0.0) const;
    std::optional<double> optionalNumber(const QString &key) const;

    QString text(const QString &key, const QString &fallback = QString()) const;
    std::optional<QString> optionalText(const QString &key) const;

    bool boolean(const QString &key, bool fallback = false) const;

    std::optional<QJsonObject> optionalObject(const QString &key) const;
    QJsonArray array(const QString &key) const;

private:
    QJsonValue present(const QString &key) const;

    QJsonObject _object;
};

// Whole-number check for JSON numbers (QJsonValue keeps doubles: 3.0 is whole, 3.5 is not).
bool isWholeNumber(const QJsonValue &value);

// A value as text where the back office may send text or another JSON type: numbers in their
// shortest exact form, arrays and objects as compact JSON, null as empty.
QString jsonTextForm(const QJsonValue &value);

// Writes a JSON object with keys in insertion order, for bodies whose key order is fixed.
class OrderedJsonObject
{
public:
    OrderedJsonObject &add(const QString &key, const QJsonValue &value);
    OrderedJsonObject &add(const QString &key, const OrderedJsonObject &nested);
    OrderedJsonObject &addNull(const QString &key);
    // Adds an already encoded JSON value (an ordered array, for example).
    OrderedJsonObject &addRaw(const QString &key, const QByteArray &json);

    QByteArray toJson() const;

    static QByteArray encode(const QJsonValue &value);
    static QByteArray array(const QList<QByteArray> &encodedItems);

private:
    QByteArray _body;
    bool _empty = true;
};
