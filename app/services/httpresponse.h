#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A finished HTTP exchange: status, the body decoded to text, and the headers.
struct HttpResponse
{
    int statusCode = 0;
    QString body;
    QByteArray rawBody;
    QList<QPair<QByteArray, QByteArray>> headers;
    // A gateway answered that the back office is away (set by AuthHttpClient, the one place
    // that decides it): nothing was refused, the call may go again unchanged later.
    bool unreachable = false;

    QByteArray header(const QByteArray &name) const;
};

// Body text by the character set of the Content-Type: JSON without one is UTF-8,
// anything else without one (or with an unknown one) is ISO-8859-1.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// The message of a failed response: `message` when it is text, else `detail` when it
// is text (an empty text included), else the operation's fallback.
QString errorMessage(const HttpResponse &response, const QString &fallback);
