/*
 * Drives one HTTP/1.x client connection as a state machine. Socket bytes are pulled into _buffer
 * only as far as the current step needs, and parseRequestHead turns them into a request. The
 * optional head check may then refuse it, and dispatch hands the finished request to the handler
 * wrapped in an HttpExchange. The exchange answers through the exchange* methods, which act only
 * while it is the current exchange and the connection is in Handling or Streaming. One single-shot
 * timer serves every deadline, with _deadlineKind telling onDeadline which phase it guards.
 * Shutdown passes through close or straight to onDisconnected, which emits finished and schedules
 * deletion.
 */
#include "http/httpconnection.h"

#include <QDebug>
#include <QTcpSocket>

namespace {

// Time a closing socket gets to complete its disconnect before close aborts it outright.
constexpr int kClosingGraceMs = 10 * 1000;
// Bytes Qt may hold unread for one socket; beyond it the kernel's window pushes back.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// What a cut answer promises beyond what it sends.
constexpr int kCutMissingBytes = 1024;

// Builds a line such as "HTTP/1.1 404 Not Found\r\n"; codes missing from httpReasonPhrase's table
// get its default phrase.
QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
}

// 1xx, 204 and 304 answers carry no body, so writeResponse sends neither Content-Length nor body
// for them; e.g. 204 gives false and 200 gives true.
bool bodyAllowed(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

// Writes one access line as "METHOD path status N ms (note)". A missing method or path, or a
// status of 0 or below, prints as "-", as for a request refused before its head parsed or a client
// that left before any answer.
void logHttpAccess(const HttpRequest &request, int status, qint64 elapsedMs, const char *note)
{
    const QByteArray method = request.method.isEmpty() ? QByteArray("-") : request.method;
    // The decoded path may hold anything the client percent-encoded, line ends included.
    const QString path = request.path.isEmpty() ? QStringLiteral("-") : escapedForLog(request.path);
    const QString statusText = status > 0 ? QString::number(status) : QStringLiteral("-");
    QString line = QStringLiteral("%1 %2 %3 %4 ms")
                       .arg(QString::fromLatin1(method), path, statusText, QString::number(elapsedMs));
    if (note)
        line += QStringLiteral(" (%1)").arg(QString::fromLatin1(note));
    qInfo().noquote() << line;
}

// Being parented to the connection, an exchange is destroyed with it; the timer started here gives
// the elapsed time logged when the answer goes out.
HttpExchange::HttpExchange(HttpConnection *connection, HttpRequest request)
    : QObject(connection), _connection(connection), _request(std::move(request))
{
    _elapsed.start();
}

// A finished answer and a departed peer both set Done; a running stream still counts as open.
bool HttpExchange::isOpen() const
{
    return _state != State::Done;
}

// The connection ignores this once the exchange is no longer current or waiting, so a second
// answer is dropped.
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

// Calls outside an active stream are dropped here and never reach the connection.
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

// Takes the socket as a child so it is destroyed with the connection, and starts in ReadingHead
// under the idle deadline.
HttpConnection::HttpConnection(QTcpSocket *socket, const HttpLimits &limits, Handler handler,
                               HeadCheck headCheck, QObject *parent)
    : QObject(parent), _socket(socket), _limits(limits), _handler(std::move(handler)),
      _headCheck(std::move(headCheck))
{
    _socket->setParent(this);
    _socket->setReadBufferSize(kSocketReadBuffer);
    // An answer leaves as head then body: with Nagle's algorithm the body would wait for
    // the client's delayed acknowledgement of the head (about 40 ms per request on a kept
    // connection).
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, &HttpConnection::onDeadline);
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    startDeadline(Deadline::Idle, _limits.idleTimeoutMs);
    // Bytes that arrived before these signals were connected raise no readyRead of their own; the
    // queued call lets construction finish before they are processed.
    if (_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

// Starting the single timer replaces whatever deadline was running, and None stops it. The kind is
// recorded first so onDeadline knows what a timeout means.
void HttpConnection::startDeadline(Deadline deadline, int ms)
{
    _deadlineKind = deadline;
    if (deadline == Deadline::None)
        _deadline.stop();
    else
        _deadline.start(ms);
}

// Each kind acts only if the connection is still in the phase it guarded, since the state may have
// moved on before the timer fired.
void HttpConnection::onDeadline()
{
    switch (_deadlineKind) {
    case Deadline::None:
        break;
    // An idle connection is closed without an answer: no head byte had arrived, so there is no
    // request to answer with 408.
    case Deadline::Idle:
        if (_state == State::ReadingHead)
            close();
        break;
    case Deadline::Head:
    case Deadline::Body:
        // While a head is still being read, _pending is empty and the 408 is logged with "-" for
        // method and path; during a body it carries the parsed head.
        if (_state == State::ReadingHead || _state == State::ReadingBody)
            reject(_pending,
                   HttpResponse::error(408, QStringLiteral("La petición ha tardado demasiado en llegar.")));
        break;
    case Deadline::Drain:
        // The client stopped reading its answers.
        _socket->abort();
        onDisconnected();
        break;
    }
}

// Compares Qt's unsent output with maxPendingOutputBytes; both reading new requests and writing
// stream data depend on it.
bool HttpConnection::outputBacklogged() const
{
    return _socket->bytesToWrite() > _limits.maxPendingOutputBytes;
}

void HttpConnection::onReadyRead()
{
    switch (_state) {
    case State::Closing:
    case State::Closed:
    case State::Streaming:
        // Nothing more is expected on these; the bytes are dropped, not kept.
        _socket->readAll();
        return;
    case State::Handling:
        // Pipelined requests stay in the socket until the current answer is out.
        return;
    // Both reading states share processBuffer, which carries on from whichever state it finds.
    case State::ReadingHead:
    case State::ReadingBody:
        processBuffer();
        return;
    }
}

// Matters only while a Drain deadline runs, that is after processBuffer paused reading because
// output was backlogged. Each write that still leaves a backlog restarts the deadline; once below
// the limit, reading resumes under the idle deadline.
void HttpConnection::onBytesWritten()
{
    if (_deadlineKind != Deadline::Drain)
        return;
    if (outputBacklogged()) {
        // Still reading, slowly: the deadline is about progress here.
        startDeadline(Deadline::Drain, _limits.idleTimeoutMs);
        return;
    }
    startDeadline(Deadline::Idle, _limits.idleTimeoutMs);
    processBuffer();
}

// Runs the head and body phases in one pass: a head completed here falls through to the body
// block, so a request whose body is already at hand is dispatched in the same call.
void HttpConnection::processBuffer()
{
    if (_state == State::ReadingHead) {
        // New requests are not read while earlier answers sit unsent; the Drain deadline aborts a
        // client that stops reading them.
        if (outputBacklogged()) {
            startDeadline(Deadline::Drain, _limits.idleTimeoutMs);
            return;
        }
        // Only as much as a head may take; the rest waits in the socket.
        const qint64 room = _limits.maxHeadBytes + 2 - _buffer.size();
        if (room > 0)
            _buffer += _socket->read(room);
        // Line ends left between pipelined requests are dropped, so a buffer holding only them
        // counts as empty and does not start the head deadline.
        qsizetype blank = 0;
        while (blank < _buffer.size() && (_buffer.at(blank) == '\r' || _buffer.at(blank) == '\n'))
            ++blank;
        _buffer.remove(0, blank);
        if (_buffer.isEmpty())
            return;
        // The head deadline starts at the first head byte and later reads do not restart it, so a
        // slow trickle cannot stretch it.
        if (_deadlineKind != Deadline::Head)
            startDeadline(Deadline::Head, _limits.headTimeoutMs);
        HeadParse head = parseRequestHead(_buffer, _limits);
        // Set before the outcome is checked, so a refused request carries its peer as well.
        head.request.peer = _socket->peerAddress();
        if (head.outcome == HeadParse::Outcome::Incomplete)
            return;
        if (head.outcome == HeadParse::Outcome::Refused) {
            reject(head.request, HttpResponse::error(head.status, head.message));
            return;
        }
        // Only the head is removed; body bytes already read stay at the front of _buffer for the
        // body phase.
        _buffer.remove(0, head.consumed);
        _pending = std::move(head.request);
        _contentLength = head.contentLength;
        // The check runs before any body byte is read, so a refusal here never buffers the body;
        // reject then closes the connection with the body still unread.
        if (_headCheck) {
            if (const auto refusal = _headCheck(_pending, _contentLength)) {
                reject(_pending, *refusal);
                return;
            }
        }
        _state = State::ReadingBody;
        startDeadline(Deadline::Body, _limits.bodyTimeoutMs);
        // 100 Continue goes out only when the client asked for it and the body is not already
        // fully at hand; e.g. a Content-Length of 5000 with nothing buffered or waiting sends it,
        // while a body already complete does not.
        if (_buffer.size() + _socket->bytesAvailable() < _contentLength &&
            _pending.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (_state == State::ReadingBody) {
        // Reads only the missing count, so bytes of the next pipelined request stay in the socket;
        // a Content-Length of 0 dispatches at once.
        const qint64 missing = _contentLength - _buffer.size();
        if (missing > 0)
            _buffer += _socket->read(missing);
        if (_buffer.size() < _contentLength)
            return;
        // The buffer may hold more than the body because the head phase reads ahead; the surplus
        // stays for the next request.
        QByteArray body = _buffer.left(_contentLength);
        _buffer.remove(0, _contentLength);
        dispatch(std::move(body));
    }
}

// No deadline runs while the handler works, since the answer may come later through the exchange.
// _exchange is a QPointer, so it reads null once the exchange is deleted.
void HttpConnection::dispatch(QByteArray body)
{
    _state = State::Handling;
    startDeadline(Deadline::None, 0);
    HttpRequest request = std::move(_pending);
    _pending = HttpRequest();
    request.body = std::move(body);
    auto *exchange = new HttpExchange(this, std::move(request));
    _exchange = exchange;
    try {
        _handler(exchange);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Error no controlado al atender la petición:"
                             << escapedForLog(QString::fromUtf8(error.what()));
        // A 500 goes out only if the throwing handler had neither answered nor started a stream
        // and the exchange is still current.
        if (_exchange == exchange && exchange->_state == HttpExchange::State::Waiting)
            exchange->respond(HttpResponse::error(500, QStringLiteral("Error interno del servidor.")));
    }
}

// Logged with an elapsed time of 0 because no exchange timed it; the answer carries Connection:
// close and the connection then closes.
void HttpConnection::reject(const HttpRequest &request, const HttpResponse &response)
{
    logHttpAccess(request, response.status, 0, "rechazada");
    writeResponse(response, false);
    close();
}

// Content-Length and Connection from the given headers are dropped and written here, so the
// framing matches the body actually sent and the keep-alive decision made by the caller.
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

// The queued call lets the current caller return before the next request is parsed, and it picks
// up pipelined bytes that raise no new readyRead because onReadyRead left them in the socket
// during Handling.
void HttpConnection::afterAnswer(bool keepAlive)
{
    if (!keepAlive) {
        close();
        return;
    }
    _state = State::ReadingHead;
    startDeadline(Deadline::Idle, _limits.idleTimeoutMs);
    // The next pipelined request may already wait in the buffer or the socket.
    QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
}

// The Closing state makes repeated calls no-ops. If the socket is already unconnected, cleanup
// runs directly, and onDisconnected's Closed check keeps a second run harmless.
void HttpConnection::close()
{
    if (_state == State::Closing || _state == State::Closed)
        return;
    _state = State::Closing;
    startDeadline(Deadline::None, 0);
    // A peer that never acknowledges the close must not keep the connection forever.
    QTimer::singleShot(kClosingGraceMs, _socket, &QTcpSocket::abort);
    _socket->disconnectFromHost();
    if (_socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

// Runs once. An open exchange is marked Done so its later calls are ignored, and it is logged with
// status 0 unless it was streaming, whose line was written when the stream began. Deletion is
// deferred, so callers higher up the stack may still use members.
void HttpConnection::onDisconnected()
{
    if (_state == State::Closed)
        return;
    _state = State::Closed;
    startDeadline(Deadline::None, 0);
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

// Keep-alive needs both the request's wish and no "Connection: close" in the answer; e.g. an
// HTTP/1.0 request without keep-alive gets Connection: close and the connection closes after
// writing. Setting Done before writing makes nested answers no-ops.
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
    // Deleted later, so holders see their QPointer turn null once control returns to the event
    // loop.
    exchange->deleteLater();
    afterAnswer(keepAlive);
}

// Content-Length promises kCutMissingBytes more than is written before the close, so the client
// sees the body end early; e.g. the 12-byte partial body gives a Content-Length of 1036.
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

// Chunked framing is used only for HTTP/1.1; an HTTP/1.0 client gets the raw bytes with
// Connection: close, and the close marks the end. Framing headers from the caller are dropped so
// they cannot contradict this choice.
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

// Each chunk is its length in hex, CRLF, the data and CRLF; e.g. 26 bytes go out as "1a\r\n", the
// data and "\r\n". Empty data is skipped because a zero-size chunk ends a chunked body.
void HttpConnection::exchangeWriteStream(const QByteArray &data)
{
    if (_state != State::Streaming || data.isEmpty())
        return;
    if (outputBacklogged()) {
        // A stream nobody reads would grow without end.
        _socket->abort();
        onDisconnected();
        return;
    }
    if (_chunkedStream)
        _socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    else
        _socket->write(data);
}

// The zero chunk ends a chunked body; a non-chunked stream has no other end marker, so
// afterAnswer(false) closes the connection.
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
