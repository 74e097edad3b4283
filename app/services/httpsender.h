#pragma once

#include "services/httpresponse.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP exchange with a total time limit. Knows nothing of tokens: the authenticated
// client, the login and the renewal calls build their own headers on top of it.
class HttpSender
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // The limit of every exchange that does not name its own; kDefaultTimeout unless a test
    // shortens it.
    static std::chrono::milliseconds defaultTimeout();
    static void setDefaultTimeout(std::chrono::milliseconds timeout);

    // The network manager of the user-interface thread.
    static QNetworkAccessManager &network();

    // The back-office address for a path such as "/api/auth" or "/api/products?page=2".
    static QUrl backofficeUrl(const QString &path);

    // System certificates plus the optional extra CA of the settings; peers are always verified.
    static QSslConfiguration sslConfiguration();

    // Fails with NetworkError (time-out, refused connection, TLS failure) when no complete HTTP
    // answer arrives. `timeout` bounds the whole exchange, however steadily bytes keep coming.
    static QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                                          std::optional<QByteArray> body,
                                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Headers of the calls made outside the authenticated client.
    static HttpHeaders jsonHeaders();
};
