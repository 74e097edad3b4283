/*
 * Builds the Spanish texts of failures: the DecodeError factories phrase a malformed back-office
 * reply by its key and the kind of value expected, and displayMessage turns any exception into
 * screen text.
 */
#include "core/errors.h"

AppError::AppError(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}

DecodeError DecodeError::wrongType(const QString &key, const QString &expected)
{
    return DecodeError(
        QStringLiteral("Respuesta del servidor no válida: «%1» debería ser %2.").arg(key, expected));
}

DecodeError DecodeError::missing(const QString &key, const QString &expected)
{
    return DecodeError(
        QStringLiteral("Respuesta del servidor no válida: falta «%1» (%2).").arg(key, expected));
}

DecodeError DecodeError::notAnObject()
{
    return DecodeError(QStringLiteral("Respuesta del servidor no válida: se esperaba un objeto JSON."));
}

QString withoutExceptionMarker(QString text)
{
    // QString::remove drops every occurrence of the marker, not only a leading one.
    return text.remove(QStringLiteral("Exception: "));
}

QString displayMessage(const std::exception &error)
{
    // An AppError gives its QString directly; any other exception's what() is read as UTF-8.
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return withoutExceptionMarker(appError->message());
    return withoutExceptionMarker(QString::fromUtf8(error.what()));
}
