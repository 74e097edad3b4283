#include "backofficetest.h"

#include "serverfixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

QJsonObject HttpResult::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpResult send(const QUrl &base, const HttpCall &call)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(base.resolved(QUrl(call.path)));
    request.setTransferTimeout(call.timeoutMs);
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    if (call.tls)
        request.setSslConfiguration(*call.tls);
    QElapsedTimer elapsed;
    elapsed.start();
    QNetworkReply *reply = manager.sendCustomRequest(request, call.method, call.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.elapsedMs = elapsed.elapsed();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    if (reply->isOpen())
        result.body = reply->readAll();
    result.contentType = reply->rawHeader("Content-Type");
    result.retryAfter = reply->rawHeader("Retry-After");
    reply->deleteLater();
    return result;
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray toJson(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return {};
}

JsonReply callApi(ServerFixture &server, const QByteArray &method, const QString &path,
                  const QByteArray &token, const QJsonValue &body)
{
    const ServerFixture::Reply reply = server.call(method, path, toJson(body), token);
    return JsonReply{reply.status, reply.body};
}

ServerProcess::ServerProcess(const QStringList &arguments) : _process(std::make_unique<QProcess>())
{
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _process->start(QStringLiteral(DUZORODO_SERVER_PATH), arguments);
    if (!_process->waitForStarted(10000))
        return;
    static const QRegularExpression announce(QStringLiteral("listening on (https?://127\\.0\\.0\\.1:\\d+)"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (!_process->waitForReadyRead(200) && _process->state() != QProcess::Running)
            break;
        _output += QString::fromUtf8(_process->readAll());
        const auto match = announce.match(_output);
        if (match.hasMatch()) {
            _baseUrl = QUrl(match.captured(1));
            return;
        }
    }
}

ServerProcess::~ServerProcess()
{
    stop();
}

int ServerProcess::waitForExit()
{
    _process->waitForFinished(30000);
    _output += QString::fromUtf8(_process->readAll());
    return _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
}

void ServerProcess::stop()
{
    if (_process->state() == QProcess::NotRunning)
        return;
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
        _process->kill();
        _process->waitForFinished(2000);
    }
}
