#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// HTTP calls with the knobs ServerFixture::call does not have: any header, a time
// limit, TLS trust, and the network error and timing of the answer.
struct HttpCall
{
    HttpCall(QByteArray method, QString path, QByteArray body = {})
        : method(std::move(method)), path(std::move(path)), body(std::move(body))
    {
    }

    QByteArray method;
    QString path;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    int timeoutMs = 30000;
    std::optional<QSslConfiguration> tls;
};

struct HttpResult
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray retryAfter;
    qint64 elapsedMs = 0;

    QJsonObject json() const;
};

HttpResult send(const QUrl &base, const HttpCall &call);

QByteArray jsonBody(const QJsonObject &object);

class ServerFixture;

// A JSON answer of the REST API.
struct JsonReply
{
    int status = 0;
    QByteArray body;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QString message() const { return object().value(QStringLiteral("message")).toString(); }
};

// One call of the REST API as the holder of `token`; `body` goes out as compact JSON
// unless it is undefined.
JsonReply callApi(ServerFixture &server, const QByteArray &method, const QString &path,
                  const QByteArray &token, const QJsonValue &body = QJsonValue(QJsonValue::Undefined));
QByteArray toJson(const QJsonValue &value);

// A duzorodo-server started with exactly the given arguments (ServerFixture always
// adds --test-mode and the demo seed).
class ServerProcess
{
public:
    explicit ServerProcess(const QStringList &arguments);
    ~ServerProcess();

    bool isRunning() const { return _baseUrl.isValid(); }
    QUrl baseUrl() const { return _baseUrl; }
    QString output() const { return _output; }
    // Everything the server printed so far (stdout and stderr together).
    QString readOutput();
    qint64 pid() const;
    // For servers expected to refuse to start: waits for the exit.
    int waitForExit();
    void stop();

private:
    std::unique_ptr<QProcess> _process;
    QUrl _baseUrl;
    QString _output;
};

// One answer read off the wire.
struct RawAnswer
{
    int status = 0;
    QByteArray head;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    QString message() const;
};

// A plain TCP connection to the server for what HTTP client libraries never do:
// pipelining, trickling, never reading. `from` picks another loopback source address
// (127.0.0.2, ...), so limits per client address can be seen from one machine.
class RawConnection
{
public:
    explicit RawConnection(const QUrl &base, const QHostAddress &from = QHostAddress());

    bool isConnected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket &socket() { return _socket; }
    void write(const QByteArray &bytes);
    // The next complete answer, nothing when none arrives within `timeoutMs`.
    std::optional<RawAnswer> read(int timeoutMs = 10000);
    // True when the server closed the connection within `timeoutMs`.
    bool closedByServer(int timeoutMs = 10000);

private:
    std::optional<RawAnswer> take();

    QTcpSocket _socket;
    QByteArray _buffer;
};

// A raw HTTP/1.1 request with a JSON body (or none) and optional bearer token.
QByteArray rawRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                      const QByteArray &token = {}, const QByteArray &extraHeaders = {});

// Resident memory of a process in KiB (VmRSS), 0 when unknown.
qint64 residentKiB(qint64 pid);
