#include "api.h"

#include "http/router.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>

#include <cmath>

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
    if (!id)
        fail(404, notFound);
    return *id;
}

namespace {

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15;
}

QString requiredText(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (!value.isString() || value.toString().trimmed().isEmpty())
        fail(400, message);
    return value.toString().trimmed();
}

std::optional<QString> optionalText(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        fail(400, message);
    return value.toString();
}

qint64 requiredInteger(const QJsonObject &body, const QString &key, const QString &message)
{
    const QJsonValue value = body.value(key);
    if (!isInteger(value))
        fail(400, message);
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
    if (!value.isArray())
        fail(400, message);
    QList<qint64> ids;
    for (const QJsonValue &element : value.toArray()) {
        if (!isInteger(element))
            fail(400, message);
        const auto id = static_cast<qint64>(element.toDouble());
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
    if (!ok || id <= 0)
        fail(400, message);
    return id;
}

double round2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString money(double value)
{
    const qint64 cents = std::llround(std::fabs(value) * 100.0);
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return QStringLiteral("%1%2,%3\u00A0€")
        .arg(value < 0 && cents > 0 ? QStringLiteral("-") : QString(), whole)
        .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString isoDateTime(qint64 msSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonValue textOrNull(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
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
        page.number = query.queryItemValue(QStringLiteral("page")).toInt(&ok);
        if (!ok || page.number < 0)
            fail(400, QStringLiteral("El número de página no es válido."));
    }
    if (query.hasQueryItem(QStringLiteral("size"))) {
        page.size = query.queryItemValue(QStringLiteral("size")).toInt(&ok);
        if (!ok || page.size < 1)
            fail(400, QStringLiteral("El tamaño de página no es válido."));
        page.size = std::min(page.size, maxSize);
    }
    return page;
}

QJsonObject pageBody(const QJsonArray &content, qint64 totalElements, const Page &page)
{
    const qint64 totalPages = (totalElements + page.size - 1) / page.size;
    return QJsonObject{{QStringLiteral("content"), content},
                       {QStringLiteral("totalElements"), totalElements},
                       {QStringLiteral("totalPages"), totalPages},
                       {QStringLiteral("number"), page.number},
                       {QStringLiteral("size"), page.size}};
}

} // namespace Api
