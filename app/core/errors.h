#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

// Every failure the user may see carries one message, already in Spanish.
class AppError : public std::exception
{
public:
    explicit AppError(QString message);

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// A service answered, but not with what the operation needed.
class ServiceError : public AppError
{
public:
    using AppError::AppError;
};

// The platform could not reach the service: time-out, refused connection, TLS failure.
class NetworkError : public AppError
{
public:
    // `transportError`: the platform's code of the failure (QNetworkReply::NetworkError), 0
    // when it is not known.
    explicit NetworkError(QString message, int transportError = 0)
        : AppError(std::move(message)), _transportError(transportError)
    {
    }

    int transportError() const { return _transportError; }

private:
    int _transportError = 0;
};

// The back office could not be reached at all, or a gateway answered that it is away: nothing
// was refused, so what was asked may be asked again unchanged later. Only the authenticated
// client decides this (AuthHttpClient::isUnreachableTransport and isUnreachableStatus).
class UnreachableError : public NetworkError
{
public:
    using NetworkError::NetworkError;
};

// A JSON body did not have the shape a record expects.
class DecodeError : public AppError
{
public:
    using AppError::AppError;
    static DecodeError wrongType(const QString &key, const QString &expected);
    static DecodeError missing(const QString &key, const QString &expected);
    static DecodeError notAnObject();
};

// The text a screen shows for any failure: the message with every "Exception: " marker removed.
QString displayMessage(const std::exception &error);
QString withoutExceptionMarker(QString text);
