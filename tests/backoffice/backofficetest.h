#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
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
    // For servers expected to refuse to start: waits for the exit.
    int waitForExit();
    void stop();

private:
    std::unique_ptr<QProcess> _process;
    QUrl _baseUrl;
    QString _output;
};
