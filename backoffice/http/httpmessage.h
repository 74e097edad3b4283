#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <utility>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One parsed HTTP/1.x request. Header names are stored in lower case.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QString path;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;
    QHostAddress peer;

    QByteArray header(QByteArrayView name) const;
    // The token of an "Authorization: Bearer <token>" header, empty when there is none.
    QByteArray bearerToken() const;
    bool wantsKeepAlive() const;
};

struct HttpResponse
{
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(QByteArrayView name) const;

    static HttpResponse json(const QJsonObject &object, int status = 200);
    static HttpResponse json(const QJsonArray &array, int status = 200);
    // The error shape every endpoint uses: {"message": "<Spanish text>"}.
    static HttpResponse error(int status, const QString &message);
    static HttpResponse raw(int status, const QByteArray &body, const QByteArray &contentType);
    static HttpResponse noContent();
};

QByteArray httpReasonPhrase(int status);

// `text` safe for one log line: control characters (C0, DEL, C1, line and paragraph
// separators) and the backslash are written as escapes ("\n", "\x1b", "\u2028"), so
// nothing a client sends can end a line or forge another.
QString escapedForLog(const QString &text);
