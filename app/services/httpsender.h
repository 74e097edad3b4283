#pragma once

#include "services/httpresponse.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP exchange with a time limit. Knows nothing of tokens: the authenticated
// client, the login and the renewal calls build their own headers on top of it.
class HttpSender
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // The network manager of the user-interface thread.
    static QNetworkAccessManager &network();

    // The back-office address for a path such as "/api/auth" or "/api/products?page=2".
    static QUrl backofficeUrl(const QString &path);

    // System certificates plus the optional extra CA of the settings; peers are always verified.
    static QSslConfiguration sslConfiguration();

    // Fails with NetworkError (time-out, refused connection, TLS failure) when no HTTP answer arrives.
    static QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                                          std::optional<QByteArray> body,
                                          std::chrono::milliseconds timeout = kDefaultTimeout);

    // Headers of the calls made outside the authenticated client.
    static HttpHeaders jsonHeaders();
};
