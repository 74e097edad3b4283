/*
 * Accepts plain TCP or TLS connections, caps both the total number of connections and the number
 * per peer address, and wraps each admitted socket in an HttpConnection that shares the server's
 * handler, limits and head check. listen chooses the listener kind once. onNewConnection empties
 * the pending queue and keeps two counters, a total and a per-address map. The finished signal of
 * each connection decrements both counters.
 */
#include "http/httpserver.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Hands out sockets before their TLS handshake, so a client that never completes it is
// held to the same limits (per address, idle deadline) as any other connection. Qt
// 6.4's QSslServer keeps such clients to itself, uncounted and without a deadline.
class TlsServer : public QTcpServer
{
public:
    TlsServer(QSslConfiguration configuration, QObject *parent)
        : QTcpServer(parent), _configuration(std::move(configuration))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parenting the socket to the server keeps it alive until nextPendingConnection hands it
        // out. The handshake is only started here, so the socket is queued while still encrypting,
        // and the caps and idle deadline apply to it from the start.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(_configuration);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    QSslConfiguration _configuration;
};

} // namespace

HttpServer::HttpServer(HttpConnection::Handler handler, HttpLimits limits, QObject *parent)
    : QObject(parent), _handler(std::move(handler)), _limits(limits)
{
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port,
                        const std::optional<QSslConfiguration> &tls, QString *error)
{
    if (tls) {
        if (!QSslSocket::supportsSsl()) {
            *error = QStringLiteral("esta instalación de Qt no tiene soporte TLS");
            return false;
        }
        _server = new TlsServer(*tls, this);
        _tls = true;
    } else {
        _server = new QTcpServer(this);
    }
    // pendingConnectionAvailable serves both listener kinds, because TlsServer also queues its
    // sockets through addPendingConnection.
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
    if (!_server->listen(address, port)) {
        *error = _server->errorString();
        return false;
    }
    return true;
}

quint16 HttpServer::port() const
{
    return _server ? _server->serverPort() : 0;
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        // operator[] inserts a zero count for an address not seen before. The refusal branch
        // removes that entry again, so refused peers leave nothing behind in the map.
        int &fromPeer = _connectionsByAddress[peer];
        if (_connections >= _limits.maxConnections || fromPeer >= _limits.maxConnectionsPerAddress) {
            if (fromPeer == 0)
                _connectionsByAddress.remove(peer);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++_connections;
        ++fromPeer;
        auto *connection = new HttpConnection(socket, _limits, _handler, _headCheck, this);
        // The peer is captured by value because the socket may already be gone when finished
        // fires. An address whose count drops to zero is erased, so the map only holds addresses
        // with live connections.
        connect(connection, &HttpConnection::finished, this, [this, peer] {
            --_connections;
            const auto it = _connectionsByAddress.find(peer);
            if (it != _connectionsByAddress.end() && --it.value() <= 0)
                _connectionsByAddress.erase(it);
        });
    }
}
