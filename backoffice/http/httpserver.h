#pragma once

#include "http/httpconnection.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>

#include <optional>

class QTcpServer;

// Listens on one address (plain TCP, or TLS started on each accepted socket) and turns every
// connection into an HttpConnection feeding the handler.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(HttpConnection::Handler handler, HttpLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    // Applies to connections accepted from now on.
    void setHeadCheck(HttpConnection::HeadCheck check) { _headCheck = std::move(check); }

    // With a TLS configuration the server speaks HTTPS only.
    bool listen(const QHostAddress &address, quint16 port, const std::optional<QSslConfiguration> &tls,
                QString *error);
    quint16 port() const;
    bool isTls() const { return _tls; }

private:
    void onNewConnection();

    HttpConnection::Handler _handler;
    HttpConnection::HeadCheck _headCheck;
    HttpLimits _limits;
    QTcpServer *_server = nullptr;
    bool _tls = false;
    int _connections = 0;
    QHash<QHostAddress, int> _connectionsByAddress;
};
