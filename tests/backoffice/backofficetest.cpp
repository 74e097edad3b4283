/*
 * Helpers shared by the back-office tests, giving three ways to reach the server. send() makes one
 * blocking call through Qt's network stack, with any headers, a time limit and TLS settings.
 * callApi() goes through ServerFixture with a compact JSON body. RawConnection writes bytes
 * straight onto a TCP socket and cuts whole answers out of what comes back. ServerProcess launches
 * a separate server binary and learns its address from the line the server prints, and residentKiB
 * reads a process's memory use from /proc.
 */
#include "backofficetest.h"

#include "serverfixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

// A body that is empty or not a JSON object yields an empty object rather than an error.
QJsonObject HttpResult::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpResult send(const QUrl &base, const HttpCall &call)
{
    // The manager lives only for this call. The local event loop below blocks until the reply
    // finishes, so each call is synchronous.
    QNetworkAccessManager manager;
    // A relative path with a query, such as /api/products?page=0, keeps the base's scheme, host
    // and port.
    QNetworkRequest request(base.resolved(QUrl(call.path)));
    // A transfer that stalls longer than timeoutMs is aborted, so finished still fires and the
    // loop below returns with the error recorded.
    request.setTransferTimeout(call.timeoutMs);
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    if (call.tls)
        request.setSslConfiguration(*call.tls);
    // Timing starts before the request goes out, so elapsedMs covers the connection, the server's
    // work and the transfer.
    QElapsedTimer elapsed;
    elapsed.start();
    // sendCustomRequest takes any verb, so PATCH and DELETE go the same way as GET.
    QNetworkReply *reply = manager.sendCustomRequest(request, call.method, call.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.elapsedMs = elapsed.elapsed();
    // A reply that never got an HTTP answer, such as a refused connection or a timeout, has no
    // status attribute, which gives 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    // Only an open reply is read; otherwise body stays empty.
    if (reply->isOpen())
        result.body = reply->readAll();
    result.contentType = reply->rawHeader("Content-Type");
    result.retryAfter = reply->rawHeader("Retry-After");
    // deleteLater defers the release to the next event loop pass, after every value above has been
    // taken from the reply.
    reply->deleteLater();
    return result;
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray toJson(const QJsonValue &value)
{
    // Only arrays and objects produce bytes. Undefined, null and scalars give an empty array,
    // which callApi passes on as an empty body.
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
    // Stdout and stderr share one channel, so the announcement is found whichever stream carries
    // it, and output() shows both in order.
    _process->setProcessChannelMode(QProcess::MergedChannels);
    // A server in memory gets the engine under test (ServerFixture::freshDatabase).
    QStringList withDatabase = arguments;
    // Each ':memory:' that directly follows '--db' is swapped for a fresh database from
    // ServerFixture; a ':memory:' anywhere else is left alone. Starting at 1 keeps at(i - 1) in
    // range.
    for (qsizetype i = 1; i < withDatabase.size(); ++i) {
        if (withDatabase.at(i - 1) == QLatin1String("--db") &&
            withDatabase.at(i) == QLatin1String(":memory:"))
            withDatabase[i] = ServerFixture::freshDatabase();
    }
    _process->start(QStringLiteral(DUZORODO_SERVER_PATH), withDatabase);
    // If the program does not start within 10 s, _baseUrl stays invalid and isRunning() reports
    // false.
    if (!_process->waitForStarted(10000))
        return;
    static const QRegularExpression announce(QStringLiteral("listening on (https?://127\\.0\\.0\\.1:\\d+)"));
    QDeadlineTimer deadline(30000);
    // Polls in 200 ms slices for up to 30 s. Output is accumulated because the announcement may
    // arrive split across reads.
    while (!deadline.hasExpired()) {
        // Stops early only when no data came and the process is no longer running; a live but
        // silent server keeps the loop going until the deadline.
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
    // A crash or kill yields -1, so it cannot be mistaken for an exit code. The last output is
    // appended for output() and readOutput().
    _process->waitForFinished(30000);
    _output += QString::fromUtf8(_process->readAll());
    return _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
}

QString ServerProcess::readOutput()
{
    // A zero wait only picks up bytes already pending, without blocking.
    _process->waitForReadyRead(0);
    _output += QString::fromUtf8(_process->readAll());
    return _output;
}

qint64 ServerProcess::pid() const
{
    return _process->processId();
}

void ServerProcess::stop()
{
    // A process that is already stopped is left alone, so stop() after waitForExit() or a second
    // stop() does nothing.
    if (_process->state() == QProcess::NotRunning)
        return;
    // Asks the process to end, waits 5 s, then kills it and waits 2 s more.
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
        _process->kill();
        _process->waitForFinished(2000);
    }
}

QByteArray RawAnswer::header(const QByteArray &name) const
{
    // Scans the head line by line, ignoring case. Trimming drops the '\r' left by splitting on
    // '\n', so 'content-length: 12\r' answers "Content-Length" with 12. The status line has no
    // colon, and a missing header gives an empty array.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QString RawAnswer::message() const
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
}

RawConnection::RawConnection(const QUrl &base, const QHostAddress &from)
{
    if (!from.isNull())
        _socket.bind(from);
    _socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(base.port()));
    // A failed connection is not reported here; isConnected() tells.
    _socket.waitForConnected(5000);
}

void RawConnection::write(const QByteArray &bytes)
{
    _socket.write(bytes);
    _socket.waitForBytesWritten(5000);
}

std::optional<RawAnswer> RawConnection::read(int timeoutMs)
{
    // Tries the buffer first, so pipelined answers left over from an earlier call come out one per
    // read(). Otherwise it appends new bytes, tries to cut an answer, and waits for the time that
    // remains.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        _buffer += _socket.readAll();
        if (auto answer = take())
            return answer;
        if (deadline.hasExpired() || !_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // One last attempt for bytes that arrived with the final wait before the deadline or close.
    _buffer += _socket.readAll();
    return take();
}

bool RawConnection::closedByServer(int timeoutMs)
{
    if (_socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    // Incoming bytes are discarded while waiting, so answers still pending are lost to read().
    QDeadlineTimer deadline(timeoutMs);
    // Reading on: pending answer bytes must not hide the close.
    while (!deadline.hasExpired()) {
        _socket.readAll();
        if (_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        // max(1, ...) keeps the wait positive as the deadline runs out. A failed wait counts only
        // if the socket has meanwhile become unconnected.
        if (!_socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) &&
            _socket.state() == QAbstractSocket::UnconnectedState)
            return true;
    }
    return _socket.state() == QAbstractSocket::UnconnectedState;
}

std::optional<RawAnswer> RawConnection::take()
{
    // An answer is complete once the blank line ending the head is in and Content-Length more
    // bytes follow. A missing Content-Length reads as 0, so the answer then ends at the head.
    const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    RawAnswer answer;
    answer.head = _buffer.left(headEnd);
    // In 'HTTP/1.1 200 OK' the code sits at offsets 9 to 11, giving 200.
    answer.status = answer.head.mid(9, 3).toInt();
    const qsizetype length = answer.header("Content-Length").toLongLong();
    if (_buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    answer.body = _buffer.mid(headEnd + 4, length);
    // Only this answer's bytes are removed, leaving the next pipelined answer at the front of the
    // buffer.
    _buffer.remove(0, headEnd + 4 + length);
    return answer;
}

QByteArray rawRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                      const QByteArray &token, const QByteArray &extraHeaders)
{
    // Adds a JSON content type and the exact length for a non-empty body or any POST or PUT, so an
    // empty POST carries 'Content-Length: 0'. extraHeaders go in as given, so each must end in
    // \r\n before the blank line and the body.
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + extraHeaders + "\r\n" + body;
}

qint64 residentKiB(qint64 pid)
{
    // Reads the 'VmRSS:' line, e.g. 'VmRSS:    51234 kB' gives 51234. An unreadable file or a
    // missing line gives 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
