#pragma once

#include "core/errors.h"
#include "core/json.h"
#include "services/httpresponse.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>

#include <initializer_list>

// Back-office answers: the success statuses of an operation, and bodies read as records.
namespace RecordReplies {

// Throws ServiceError with the server's "message", else its "detail", else `fallback`,
// when the status is not one of `success`: UnreachableError, with the same message, when the
// answer says the back office is away.
inline void requireStatus(const HttpResponse &response, std::initializer_list<int> success,
                          const QString &fallback)
{
    for (const int status : success) {
        if (response.statusCode == status)
            return;
    }
    if (response.unreachable)
        throw UnreachableError(errorMessage(response, fallback));
    throw ServiceError(errorMessage(response, fallback));
}

// One element of the wrong shape fails the whole answer with a DecodeError.

template <typename Record> Record one(const QByteArray &body)
{
    return Record::fromJson(JsonReader::parseObject(body));
}

template <typename Record> QList<Record> list(const QJsonArray &array)
{
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw DecodeError(
                QStringLiteral("Respuesta del servidor no válida: se esperaba una lista de objetos."));
        records.append(Record::fromJson(value.toObject()));
    }
    return records;
}

template <typename Record> QList<Record> list(const QByteArray &body)
{
    return list<Record>(JsonReader::parseArray(body));
}

} // namespace RecordReplies
