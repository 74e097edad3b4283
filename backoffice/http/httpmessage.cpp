/*
 * Implements the request and response value types: case-insensitive header lookup over ordered
 * header lists, keep-alive and bearer-token reading on requests, and response factories. The JSON
 * and error factories build on raw, which sets status, body and Content-Type. escapedForLog and
 * httpReasonPhrase are standalone helpers for log lines and status lines.
 */
#include "http/httpmessage.h"

#include <QJsonDocument>

namespace {

// Splits a comma-separated header value and compares each trimmed part without case; e.g.
// "Keep-Alive, Upgrade" contains "keep-alive", while an empty value contains nothing.
bool hasToken(const QByteArray &headerValue, QByteArrayView token)
{
    for (const QByteArray &part : headerValue.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// Returns the first header whose name matches without case, and an empty array when none does, so
// a missing header and an empty one look the same.
QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The scheme match ignores case and needs something after "bearer "; e.g. "Bearer abc" gives
// "abc", while "Bearer" alone or "Basic abc" give an empty token.
QByteArray HttpRequest::bearerToken() const
{
    const QByteArray authorization = header("authorization").trimmed();
    static constexpr QByteArrayView scheme("bearer ");
    if (authorization.size() <= scheme.size() ||
        QByteArrayView(authorization).first(scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
        return {};
    return authorization.mid(scheme.size()).trimmed();
}

// HTTP/1.0 keeps the connection only when keep-alive is listed; any other version keeps it unless
// close is listed.
bool HttpRequest::wantsKeepAlive() const
{
    const QByteArray connection = header("connection");
    if (version == "HTTP/1.0")
        return hasToken(connection, "keep-alive");
    return !hasToken(connection, "close");
}

// Replaces the value of the first header matching without case, keeping its spelling and position,
// or else appends a new pair.
void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResponse HttpResponse::json(const QJsonObject &object, int status)
{
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact),
               "application/json; charset=utf-8");
}

HttpResponse HttpResponse::json(const QJsonArray &array, int status)
{
    return raw(status, QJsonDocument(array).toJson(QJsonDocument::Compact),
               "application/json; charset=utf-8");
}

HttpResponse HttpResponse::error(int status, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

// An empty contentType leaves Content-Type unset.
HttpResponse HttpResponse::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.setHeader("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::noContent()
{
    HttpResponse response;
    response.status = 204;
    return response;
}

// Works per UTF-16 unit, and the backslash is doubled so a literal backslash in the text cannot
// pass for an escape; e.g. a tab becomes "\t" and U+0085 becomes "\x85".
QString escapedForLog(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (code == u'\n')
            escaped += QStringLiteral("\\n");
        else if (code == u'\r')
            escaped += QStringLiteral("\\r");
        else if (code == u'\t')
            escaped += QStringLiteral("\\t");
        else if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            escaped += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else if (code == 0x2028 || code == 0x2029)
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

// Unknown codes get the generic phrase "Status", so statusLine never receives an empty phrase.
QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}
