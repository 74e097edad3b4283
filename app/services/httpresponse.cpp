/*
 * Reads HTTP responses: it looks up headers ignoring case, decodes a raw body to text by its
 * Content-Type, and pulls an error message out of a JSON body. decodeBody produces the text that
 * errorMessage later parses as JSON.
 */
#include "services/httpresponse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // Names compare ignoring case, so "content-type" finds "Content-Type". When a header repeats,
    // the first matching pair wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // An absent header gives an empty array, which looks the same as a header sent with an empty
    // value.
    return {};
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray mediaType;
    QByteArray charset;
    const auto parts = contentType.split(';');
    if (!parts.isEmpty())
        mediaType = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            // Example: "text/html; Charset=\"utf-8\"" matches on the lowercased name, mid(8) skips
            // "charset=", and the quotes are stripped, leaving utf-8 with its case kept.
            charset = parameter.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // A charset the decoder does not know falls through to Latin-1 at the end, even for JSON.
        if (decoder.isValid())
            return decoder.decode(body);
    } else if (mediaType == "application/json") {
        return QString::fromUtf8(body);
    }
    return QString::fromLatin1(body);
}

QString errorMessage(const HttpResponse &response, const QString &fallback)
{
    // The text is turned back into UTF-8 for the parser. A body that is not JSON, or is a JSON
    // array, yields the fallback.
    const auto document = QJsonDocument::fromJson(response.body.toUtf8());
    if (!document.isObject())
        return fallback;
    const auto object = document.object();
    const auto message = object.value(QStringLiteral("message"));
    if (message.isString())
        return message.toString();
    const auto detail = object.value(QStringLiteral("detail"));
    if (detail.isString())
        return detail.toString();
    return fallback;
}
