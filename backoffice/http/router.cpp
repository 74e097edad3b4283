/*
 * Keeps a flat list of routes, with each pattern split into segments once at registration. It
 * matches a method and path against them by first comparing segment counts and then each segment,
 * literal or {name}. Registration refuses a second route with the same method and segments. match
 * looks at every route: a wrong method only adds that method to the allowed list. Among matching
 * routes with the right method, the one with the fewest parameters wins, and ties go to the route
 * registered first.
 */
#include "http/router.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace {

QStringList splitPath(const QString &path)
{
    // The leading slash gives an empty first segment; keep the rest as they are so
    // "/a//b" and "/a/b/" do not match "/a/b".
    QStringList segments = path.split(QLatin1Char('/'));
    // For example, "/a/b/" splits into "", "a", "b", "". Only the first empty segment is dropped,
    // so three segments remain and the path cannot match a two-segment pattern.
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    return segments;
}

bool isParameter(const QString &segment)
{
    // The size test makes "{}" a literal segment, while "{id}" is a parameter named "id".
    return segment.size() > 2 && segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
}

} // namespace

std::optional<qint64> RouteRequest::idParam(const QString &name) const
{
    bool ok = false;
    const qint64 value = params.value(name).toLongLong(&ok);
    // Zero, negative values and text that is not a whole number all give nothing, so "0", "-3" and
    // "abc" are refused alike.
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QJsonObject> RouteRequest::jsonObject() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(http.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void Router::add(const QByteArray &method, const QString &pattern, Access access, RouteHandler handler,
                 qint64 maxBodyBytes)
{
    addRoute(Route{method, pattern, splitPath(pattern), access, std::move(handler), {}, maxBodyBytes});
}

void Router::addStream(const QByteArray &method, const QString &pattern, Access access, StreamHandler handler,
                       qint64 maxBodyBytes)
{
    addRoute(Route{method, pattern, splitPath(pattern), access, {}, std::move(handler), maxBodyBytes});
}

void Router::addRoute(Route route)
{
    for (const Route &existing : std::as_const(_routes)) {
        // Segments are compared rather than pattern text, so "/t/{id}" and "/t/{x}" count as
        // duplicates; both would match exactly the same paths.
        if (existing.method == route.method && existing.segments == route.segments)
            throw std::logic_error("ruta duplicada: " + route.method.toStdString() + ' ' +
                                   route.pattern.toStdString());
    }
    _routes.append(std::move(route));
}

Router::Match Router::match(const QByteArray &method, const QString &path) const
{
    // Literal segments win over parameters, so "/tables/summary" beats "/tables/{id}".
    Match result;
    qsizetype bestParameterCount = -1;
    const QStringList segments = splitPath(path);
    for (const Route &route : _routes) {
        if (route.segments.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString &expected = route.segments.at(i);
            if (isParameter(expected)) {
                // An empty segment, as in "/tables//x", never fills a parameter.
                if (segments.at(i).isEmpty())
                    matches = false;
                else
                    params.insert(expected.mid(1, expected.size() - 2), segments.at(i));
            } else {
                matches = expected == segments.at(i);
            }
        }
        if (!matches)
            continue;
        // A path match with the wrong method only records that method for a 405 answer. Each
        // method is listed once even when several routes share it.
        if (route.method != method) {
            if (!result.allowedMethods.contains(route.method))
                result.allowedMethods.append(route.method);
            continue;
        }
        // The strict comparison keeps the earlier route on equal parameter counts. For example,
        // "/tables/summary" (0 parameters) beats "/tables/{id}" (1) whichever is registered first.
        if (bestParameterCount < 0 || params.size() < bestParameterCount) {
            bestParameterCount = params.size();
            result.route = &route;
            result.params = std::move(params);
        }
    }
    // Once a route is found, the allowed-method list is discarded, so it is only meaningful when
    // route is null.
    if (result.route)
        result.allowedMethods.clear();
    return result;
}
