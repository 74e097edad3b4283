#include "http/httpconnection.h"

#include <QDebug>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace {

constexpr int kClosingGraceMs = 10 * 1000;
constexpr qsizetype kMaxTargetBytes = 8 * 1024;
// What a cut answer promises beyond what it sends.
constexpr int kCutMissingBytes = 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isValidTarget(QByteArrayView target)
{
    if (target.isEmpty() || target.front() != '/')
        return false;
    for (char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// Length of the head including the empty line that ends it; -1 while incomplete.
// Bare LF line ends are accepted as well as CRLF.
qsizetype findHeadEnd(const QByteArray &buffer)
{
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype newline = buffer.indexOf('\n', lineStart);
        if (newline < 0)
            return -1;
        qsizetype length = newline - lineStart;
        if (length > 0 && buffer.at(newline - 1) == '\r')
            --length;
        if (length == 0)
            return newline + 1;
        lineStart = newline + 1;
    }
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
}

bool bodyAllowed(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

void logHttpAccess(const HttpRequest &request, int status, qint64 elapsedMs, const char *note)
{
    const QByteArray method = request.method.isEmpty() ? QByteArray("-") : request.method;
    const QString path = request.path.isEmpty() ? QStringLiteral("-") : request.path;
    const QString statusText = status > 0 ? QString::number(status) : QStringLiteral("-");
    QString line = QStringLiteral("%1 %2 %3 %4 ms")
                       .arg(QString::fromLatin1(method), path, statusText, QString::number(elapsedMs));
    if (note)
        line += QStringLiteral(" (%1)").arg(QString::fromLatin1(note));
    qInfo().noquote() << line;
}

HttpExchange::HttpExchange(HttpConnection *connection, HttpRequest request)
    : QObject(connection), _connection(connection), _request(std::move(request))
{
    _elapsed.start();
}

bool HttpExchange::isOpen() const
{
    return _state != State::Done;
}

void HttpExchange::respond(const HttpResponse &response)
{
    _connection->exchangeRespond(this, response);
}

void HttpExchange::cut(int status)
{
    _connection->exchangeCut(this, status);
}

void HttpExchange::startStream(int status, const HttpHeaders &headers)
{
    _connection->exchangeStartStream(this, status, headers);
}

void HttpExchange::writeStream(const QByteArray &data)
{
    if (_state == State::Streaming)
        _connection->exchangeWriteStream(data);
}

void HttpExchange::endStream()
{
    if (_state == State::Streaming)
        _connection->exchangeEndStream(this);
}

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpLimits &limits, Handler handler, QObject *parent)
    : QObject(parent), _socket(socket), _limits(limits), _handler(std::move(handler))
{
    _socket->setParent(this);
    _idleTimer.setSingleShot(true);
    _idleTimer.setInterval(_limits.idleTimeoutMs);
    connect(&_idleTimer, &QTimer::timeout, this, [this] {
        if (_state == State::ReadingHead && _buffer.isEmpty())
            close();
        else if (_state == State::ReadingHead || _state == State::ReadingBody)
            reject(408, QStringLiteral("La petición ha tardado demasiado en llegar."));
    });
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    _idleTimer.start();
    if (_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::onReadyRead()
{
    if (_state == State::Closing || _state == State::Closed) {
        _socket->readAll();
        return;
    }
    _buffer += _socket->readAll();
    if (_state == State::Handling || _state == State::Streaming) {
        // Pipelined requests wait for the current answer, within bounds.
        if (_buffer.size() > _limits.maxHeadBytes + _limits.maxBodyBytes) {
            _socket->abort();
            onDisconnected();
        }
        return;
    }
    _idleTimer.start();
    processBuffer();
}

void HttpConnection::processBuffer()
{
    if (_state == State::ReadingHead) {
        qsizetype blank = 0;
        while (blank < _buffer.size() && (_buffer.at(blank) == '\r' || _buffer.at(blank) == '\n'))
            ++blank;
        _buffer.remove(0, blank);
        if (_buffer.isEmpty())
            return;
        const qsizetype headEnd = findHeadEnd(_buffer);
        if ((headEnd < 0 && _buffer.size() > _limits.maxHeadBytes) || headEnd > _limits.maxHeadBytes) {
            reject(431, QStringLiteral("Las cabeceras de la petición son demasiado grandes."));
            return;
        }
        if (headEnd < 0)
            return;
        if (!parseHead(headEnd))
            return;
        _buffer.remove(0, headEnd);
        _state = State::ReadingBody;
        if (_buffer.size() < _contentLength &&
            _pending.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (_state == State::ReadingBody) {
        if (_buffer.size() < _contentLength)
            return;
        QByteArray body = _buffer.left(_contentLength);
        _buffer.remove(0, _contentLength);
        dispatch(std::move(body));
    }
}

bool HttpConnection::parseHead(qsizetype headEnd)
{
    _pending = HttpRequest();
    _contentLength = 0;
    QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        reject(400, QStringLiteral("Petición HTTP mal formada."));
        return false;
    }

    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine.at(0))) {
        reject(400, QStringLiteral("Línea de petición HTTP mal formada."));
        return false;
    }
    _pending.method = requestLine.at(0);
    _pending.version = requestLine.at(2);
    const QByteArray &target = requestLine.at(1);
    if (target.size() > kMaxTargetBytes) {
        reject(414, QStringLiteral("La dirección de la petición es demasiado larga."));
        return false;
    }
    if (!isValidTarget(target)) {
        reject(400, QStringLiteral("Dirección de la petición no válida."));
        return false;
    }
    if (_pending.version != "HTTP/1.1" && _pending.version != "HTTP/1.0") {
        if (_pending.version.startsWith("HTTP/"))
            reject(505, QStringLiteral("Versión de HTTP no admitida."));
        else
            reject(400, QStringLiteral("Línea de petición HTTP mal formada."));
        return false;
    }
    _pending.target = target;
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    _pending.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    if (question >= 0)
        _pending.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
    _pending.peer = _socket->peerAddress();

    if (lines.size() - 1 > _limits.maxHeaderCount) {
        reject(431, QStringLiteral("La petición tiene demasiadas cabeceras."));
        return false;
    }
    std::optional<qint64> contentLength;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            reject(400, QStringLiteral("Cabecera HTTP mal formada."));
            return false;
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            const bool digitsOnly =
                !value.isEmpty() && value.size() <= 18 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!ok || !digitsOnly || (contentLength && *contentLength != length)) {
                reject(400, QStringLiteral("Cabecera Content-Length no válida."));
                return false;
            }
            contentLength = length;
        } else if (name == "transfer-encoding") {
            reject(501, QStringLiteral("Transfer-Encoding no admitido: envía Content-Length."));
            return false;
        }
        _pending.headers.append({name, value});
    }
    _contentLength = contentLength.value_or(0);
    if (_contentLength > _limits.maxBodyBytes) {
        reject(413, QStringLiteral("La petición es demasiado grande."));
        return false;
    }
    return true;
}

void HttpConnection::dispatch(QByteArray body)
{
    _state = State::Handling;
    _idleTimer.stop();
    HttpRequest request = std::move(_pending);
    _pending = HttpRequest();
    request.body = std::move(body);
    auto *exchange = new HttpExchange(this, std::move(request));
    _exchange = exchange;
    try {
        _handler(exchange);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Error no controlado al atender la petición:" << error.what();
        if (_exchange == exchange && exchange->_state == HttpExchange::State::Waiting)
            exchange->respond(HttpResponse::error(500, QStringLiteral("Error interno del servidor.")));
    }
}

void HttpConnection::reject(int status, const QString &message)
{
    logHttpAccess(_pending, status, 0, "rechazada");
    writeResponse(HttpResponse::error(status, message), false);
    close();
}

void HttpConnection::writeResponse(const HttpResponse &response, bool keepAlive)
{
    QByteArray head = statusLine(response.status);
    for (const auto &[name, value] : response.headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
            name.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (bodyAllowed(response.status))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    _socket->write(head);
    if (bodyAllowed(response.status) && !response.body.isEmpty())
        _socket->write(response.body);
}

void HttpConnection::afterAnswer(bool keepAlive)
{
    if (!keepAlive) {
        close();
        return;
    }
    _state = State::ReadingHead;
    _idleTimer.start();
    if (!_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
}

void HttpConnection::close()
{
    if (_state == State::Closing || _state == State::Closed)
        return;
    _state = State::Closing;
    _idleTimer.stop();
    // A peer that never acknowledges the close must not keep the connection forever.
    QTimer::singleShot(kClosingGraceMs, _socket, &QTcpSocket::abort);
    _socket->disconnectFromHost();
    if (_socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void HttpConnection::onDisconnected()
{
    if (_state == State::Closed)
        return;
    _state = State::Closed;
    _idleTimer.stop();
    if (_exchange && _exchange->isOpen()) {
        const bool streaming = _exchange->_state == HttpExchange::State::Streaming;
        _exchange->_state = HttpExchange::State::Done;
        if (!streaming)
            logHttpAccess(_exchange->_request, 0, _exchange->_elapsed.elapsed(), "el cliente se fue");
        emit _exchange->closed();
    }
    emit finished();
    deleteLater();
}

void HttpConnection::exchangeRespond(HttpExchange *exchange, const HttpResponse &response)
{
    if (exchange != _exchange || exchange->_state != HttpExchange::State::Waiting ||
        _state != State::Handling)
        return;
    exchange->_state = HttpExchange::State::Done;
    const bool keepAlive = exchange->_request.wantsKeepAlive() &&
                           response.header("connection").compare("close", Qt::CaseInsensitive) != 0;
    logHttpAccess(exchange->_request, response.status, exchange->_elapsed.elapsed());
    writeResponse(response, keepAlive);
    exchange->deleteLater();
    afterAnswer(keepAlive);
}

void HttpConnection::exchangeCut(HttpExchange *exchange, int status)
{
    if (exchange != _exchange || exchange->_state != HttpExchange::State::Waiting ||
        _state != State::Handling)
        return;
    exchange->_state = HttpExchange::State::Done;
    logHttpAccess(exchange->_request, status, exchange->_elapsed.elapsed(), "cortada");
    // Some bytes must arrive: a connection closed before any answer is retried
    // transparently by HTTP clients, which would hide the fault.
    const QByteArray partial = R"({"message":")";
    QByteArray head = statusLine(status);
    head += "Content-Type: application/json; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(partial.size() + kCutMissingBytes) + "\r\n\r\n";
    _socket->write(head + partial);
    close();
}

void HttpConnection::exchangeStartStream(HttpExchange *exchange, int status, const HttpHeaders &headers)
{
    if (exchange != _exchange || exchange->_state != HttpExchange::State::Waiting ||
        _state != State::Handling)
        return;
    exchange->_state = HttpExchange::State::Streaming;
    _state = State::Streaming;
    _chunkedStream = exchange->_request.version == "HTTP/1.1";
    logHttpAccess(exchange->_request, status, exchange->_elapsed.elapsed(), "flujo");
    QByteArray head = statusLine(status);
    for (const auto &[name, value] : headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
            name.compare("connection", Qt::CaseInsensitive) == 0 ||
            name.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    head += _chunkedStream ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n";
    head += "\r\n";
    _socket->write(head);
}

void HttpConnection::exchangeWriteStream(const QByteArray &data)
{
    if (_state != State::Streaming || data.isEmpty())
        return;
    if (_chunkedStream)
        _socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    else
        _socket->write(data);
}

void HttpConnection::exchangeEndStream(HttpExchange *exchange)
{
    if (exchange != _exchange || _state != State::Streaming)
        return;
    exchange->_state = HttpExchange::State::Done;
    exchange->deleteLater();
    if (_chunkedStream)
        _socket->write("0\r\n\r\n");
    afterAnswer(_chunkedStream && exchange->_request.wantsKeepAlive());
}
