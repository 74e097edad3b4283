#pragma once

#include "http/httpconnection.h"
#include "http/httpmessage.h"
#include "requestcontext.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A matched request as route handlers see it.
struct RouteRequest
{
    const HttpRequest &http;
    QHash<QString, QString> params;
    // Set for authenticated routes only.
    RequestContext context;

    QString param(const QString &name) const { return params.value(name); }
    // A path parameter as a positive id, or nothing when it is not one.
    std::optional<qint64> idParam(const QString &name) const;
    // The body as a JSON object, or nothing when it is not one.
    std::optional<QJsonObject> jsonObject() const;
};

enum class Access { Public, Authenticated };

using RouteHandler = std::function<HttpResponse(const RouteRequest &)>;
// For answers that outlive the call (event streams): the handler owns the exchange's answer.
using StreamHandler = std::function<void(const RouteRequest &, HttpExchange *)>;

// Method + path patterns such as "/api/tpv/tables/{id}" ({name} matches one segment).
class Router
{
public:
    // Bodies are refused from their Content-Length before they are read: every route
    // takes JSON up to kJsonBodyBytes unless it states its own limit. Before the caller
    // is authenticated no body may pass kUnauthenticatedBodyBytes.
    static constexpr qint64 kJsonBodyBytes = 256 * 1024;
    static constexpr qint64 kUnauthenticatedBodyBytes = 16 * 1024;

    struct Route
    {
        QByteArray method;
        QString pattern;
        QStringList segments;
        Access access = Access::Authenticated;
        RouteHandler handler;
        StreamHandler streamHandler;
        qint64 maxBodyBytes = kJsonBodyBytes;
    };

    struct Match
    {
        const Route *route = nullptr;
        QHash<QString, QString> params;
        // Without a route: the methods the path has (answer 405 with these in Allow).
        QByteArrayList allowedMethods;
    };

    void add(const QByteArray &method, const QString &pattern, Access access, RouteHandler handler,
             qint64 maxBodyBytes = kJsonBodyBytes);
    // For answers given later (event streams, work done off the event thread).
    void addStream(const QByteArray &method, const QString &pattern, Access access, StreamHandler handler,
                   qint64 maxBodyBytes = kJsonBodyBytes);

    Match match(const QByteArray &method, const QString &path) const;

private:
    void addRoute(Route route);

    QList<Route> _routes;
};
