/*
 * Starts the server binary as a child process on a loopback port picked by the operating system,
 * waits for it to print its address, and on destruction stops it (terminate first, kill only if
 * needed). Every helper goes through call, which sends one blocking HTTP request and spins a local
 * event loop until the reply finishes. The test-mode endpoints under /__test drive faults, the
 * request log and token expiry, and tokenFor logs in through /api/auth. The base URL stays invalid
 * when start-up fails, and isRunning reports exactly that.
 */
#include "serverfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

// Returns ":memory:" unless the variable is set. Otherwise it creates a database named from the
// process id and a counter kept across calls, so the second call in process 4242 creates t4242_2,
// and it returns the cluster URL with its path replaced by that name.
QString ServerFixture::freshDatabase()
{
    const QString cluster = qEnvironmentVariable("DUZORODO_TEST_POSTGRESQL");
    if (cluster.isEmpty())
        return QStringLiteral(":memory:");
    static int created = 0;
    const QString name = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++created);
    const int status =
        QProcess::execute(QStringLiteral("createdb"), {QStringLiteral("--maintenance-db=") + cluster, name});
    // A failed createdb only warns; the URL is returned anyway.
    if (status != 0)
        qWarning("createdb %s failed (%d)", qPrintable(name), status);
    QUrl url(cluster);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

ServerFixture::ServerFixture(QStringList extraArgs) : _process(std::make_unique<QProcess>())
{
    // Port 0 leaves the choice of port to the system, which is why the real address has to be read
    // back from the server's output below.
    QStringList args{QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--db"),       freshDatabase(),
                     QStringLiteral("--seed"),     QStringLiteral("demo"),
                     QStringLiteral("--test-mode")};
    args += extraArgs;
    // Keeps standard error out of the buffer matched against the announcement; it is added to the
    // error text only when start-up fails.
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    _process->start(QStringLiteral(DUZORODO_SERVER_PATH), args);
    if (!_process->waitForStarted(10000)) {
        _startError = _process->errorString();
        return;
    }
    // The server announces its address on its first line of standard output.
    static const QRegularExpression announce(QStringLiteral("listening on (https?://127\\.0\\.0\\.1:\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    // Polls in 200 ms slices for up to 30 s, and leaves early only when nothing arrived and the
    // process is no longer running.
    while (!deadline.hasExpired()) {
        if (!_process->waitForReadyRead(200) && _process->state() != QProcess::Running)
            break;
        // Output is accumulated and the whole buffer is matched again each time, because the
        // announcement may arrive split across reads.
        out += _process->readAllStandardOutput();
        const auto match = announce.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            _baseUrl = QUrl(match.captured(1));
            return;
        }
    }
    // Reached on timeout or exit, so _baseUrl stays invalid and isRunning is false.
    _startError = QStringLiteral("the server did not announce its address: ") + QString::fromUtf8(out) +
                  QString::fromUtf8(_process->readAllStandardError());
}

// Gives the process 5 s to exit after terminate before killing it.
ServerFixture::~ServerFixture()
{
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(2000);
        }
    }
}

ServerFixture::Reply ServerFixture::call(const QByteArray &method, const QString &path,
                                         const QByteArray &body, const QByteArray &bearer)
{
    // A private manager and a local loop: fixtures run between test steps, never
    // while the code under test is waiting.
    QNetworkAccessManager manager;
    // An absolute path such as "/api/auth" replaces any path on the base URL and keeps its scheme,
    // host and port.
    QNetworkRequest request(_baseUrl.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Without this limit a stalled server could keep the local loop below from ever ending.
    request.setTransferTimeout(30000);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result;
    // Stays 0 when no HTTP response came back at all, for example when the connection failed.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

QJsonArray ServerFixture::requestLog()
{
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/__test/requests")).body).array();
}

void ServerFixture::clearRequestLog()
{
    call("DELETE", QStringLiteral("/__test/requests"));
}

// An empty method counts requests of any method on that exact path.
int ServerFixture::countRequests(const QString &method, const QString &path)
{
    int count = 0;
    for (const auto &entry : requestLog()) {
        const auto object = entry.toObject();
        if (object.value(QStringLiteral("path")).toString() == path &&
            (method.isEmpty() || object.value(QStringLiteral("method")).toString() == method))
            ++count;
    }
    return count;
}

void ServerFixture::addFault(const QJsonObject &fault)
{
    call("POST", QStringLiteral("/__test/faults"), QJsonDocument(fault).toJson(QJsonDocument::Compact));
}

void ServerFixture::clearFaults()
{
    call("DELETE", QStringLiteral("/__test/faults"));
}

void ServerFixture::expireAllTokens()
{
    call("POST", QStringLiteral("/__test/expire-tokens"));
}

QByteArray ServerFixture::tokenFor(const QString &user, const QString &password)
{
    const QJsonObject body{{QStringLiteral("email"), user}, {QStringLiteral("password"), password}};
    const auto reply =
        call("POST", QStringLiteral("/api/auth"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Yields an empty token when the body is not JSON or has no "token" string.
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("token")).toString().toUtf8();
}
