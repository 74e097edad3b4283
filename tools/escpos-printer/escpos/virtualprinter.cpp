/*
 * Runs a TCP server on which each accepted connection becomes one print job. acceptConnections
 * copies the current FaultMode into a Connection and wires either socket signals or a pacing timer
 * to readFrom. readFrom appends incoming bytes and cuts the job through fail on a CloseAfter limit
 * or on kMaxDocumentBytes. Once the peer has closed and nothing is left unread, readFrom hands the
 * job to finish. Both paths go through drop before the bytes land in _documents or _failed, and
 * store then optionally writes files and emits documentReceived.
 */
#include "escpos/virtualprinter.h"

#include "escpos/decoder.h"
#include "escpos/renderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace escpos {

namespace {

// Pacing interval for ReadSlowly: at 1000 bytes per second, each 50 ms tick allows about 50 bytes.
constexpr int kSlowTickMs = 50;
// Small kernel buffers make a slow or hung printer push back on the sender quickly.
constexpr int kSmallReceiveBuffer = 4096;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// fault is copied when the connection is accepted, so later setFault calls leave open connections
// as they were. clock and timer are used only by ReadSlowly, and peerClosed tells readFrom that no
// more bytes will arrive.
struct VirtualPrinter::Connection
{
    QTcpSocket *socket = nullptr;
    FaultMode fault;
    QByteArray data;
    QTimer *timer = nullptr;
    QElapsedTimer clock;
    bool peerClosed = false;
};

VirtualPrinter::VirtualPrinter(QObject *parent) : QObject(parent), _server(new QTcpServer(this))
{
    connect(_server, &QTcpServer::newConnection, this, &VirtualPrinter::acceptConnections);
}

VirtualPrinter::~VirtualPrinter()
{
    // Signal links to this object are cut before each socket is deleted, so a disconnected signal
    // cannot reach readFrom during destruction. Bytes still being collected are dropped, not
    // stored.
    for (Connection *connection : std::as_const(_connections)) {
        connection->socket->disconnect(this);
        delete connection->socket;
        delete connection;
    }
}

bool VirtualPrinter::listen(const QHostAddress &address, quint16 port)
{
    if (!_server->listen(address, port)) {
        _error = _server->errorString();
        return false;
    }
    _address = address;
    // serverPort() gives the real port when 0 was asked for. Address and port are kept so that
    // setFault can listen again after Refuse.
    _port = _server->serverPort();
    _error.clear();
    return true;
}

bool VirtualPrinter::isListening() const
{
    return _server->isListening();
}

bool VirtualPrinter::setOutputDir(const QString &dir)
{
    if (dir.isEmpty()) {
        _outputDir.clear();
        return true;
    }
    if (!QDir().mkpath(dir)) {
        _error = tr("No se pudo crear la carpeta %1").arg(dir);
        return false;
    }
    _outputDir = QDir(dir).absolutePath();
    _nextFileNumber = nextOutputNumber();
    return true;
}

// Numbering resumes after existing files: with 0003.bin, 0012.bin and notes.bin in the folder this
// returns 13, and an empty folder gives 1.
int VirtualPrinter::nextOutputNumber() const
{
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.bin$"));
    int highest = 0;
    const QStringList names = QDir(_outputDir).entryList({QStringLiteral("*.bin")}, QDir::Files);
    for (const QString &name : names) {
        const auto match = numbered.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return highest + 1;
}

bool VirtualPrinter::setFault(const FaultMode &fault)
{
    // Only a change away from Refuse reopens the server, and only after an earlier successful
    // listen(), which leaves _port non-zero. Switching to Refuse closes the listener but leaves
    // connections already accepted running.
    const bool wasRefusing = _fault.kind == FaultMode::Refuse;
    _fault = fault;
    if (fault.kind == FaultMode::Refuse) {
        _server->close();
        return true;
    }
    if (wasRefusing && _port != 0 && !_server->isListening()) {
        if (!_server->listen(_address, _port)) {
            _error = _server->errorString();
            return false;
        }
    }
    return true;
}

Document VirtualPrinter::decoded(int index) const
{
    // Decodes afresh on every call; an out-of-range index decodes an empty byte array.
    return Decoder(_paperMm).decode(_documents.value(index));
}

void VirtualPrinter::clear()
{
    _documents.clear();
    _failed.clear();
    _connectionCount = 0;
}

void VirtualPrinter::acceptConnections()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        auto *connection = new Connection;
        connection->socket = socket;
        connection->fault = _fault;
        // The fault is copied before the counter is spent. With connections = 2, the first and
        // second accepts both get the fault, and the second resets _fault to normal; -1 never
        // counts down.
        if (_fault.connections > 0 && --_fault.connections == 0)
            _fault = FaultMode::normal();
        _connections.append(connection);
        ++_connectionCount;

        switch (connection->fault.kind) {
        case FaultMode::AcceptAndHang:
            // Nothing is ever read: once Qt's one-byte buffer and the small kernel buffer are
            // full the sender's writes stall.
            socket->setReadBufferSize(1);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kSmallReceiveBuffer);
            break;
        case FaultMode::ReadSlowly: {
            // Qt's read buffer is capped at one tick's worth: 100 bytes per second gives 5 bytes,
            // and a rate under 20 rounds to 0 and is raised to 1.
            const qint64 perTick = std::max<qint64>(1, connection->fault.amount * kSlowTickMs / 1000);
            socket->setReadBufferSize(perTick);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kSmallReceiveBuffer);
            connection->timer = new QTimer(socket);
            connection->timer->setInterval(kSlowTickMs);
            connect(connection->timer, &QTimer::timeout, this, [this, connection] { readFrom(connection); });
            connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
                connection->peerClosed = true;
                readFrom(connection);
            });
            connection->clock.start();
            connection->timer->start();
            break;
        }
        default:
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
            connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
                connection->peerClosed = true;
                readFrom(connection);
            });
            break;
        }
        emit connectionAccepted(_connectionCount);
    }
}

void VirtualPrinter::readFrom(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    if (connection->fault.kind == FaultMode::ReadSlowly) {
        // The budget is cumulative since accept: at 1000 bytes per second after 250 ms, 250 bytes
        // are allowed, so with 200 already held 50 more are read. Late ticks therefore catch up.
        const qint64 allowed = connection->fault.amount * connection->clock.elapsed() / 1000;
        const qint64 wanted = allowed - connection->data.size();
        if (wanted > 0)
            connection->data += socket->read(wanted);
    } else {
        connection->data += socket->readAll();
    }

    // cutAt is at least one byte. truncate keeps exactly cutAt bytes even when one read brought
    // more.
    const qint64 cutAt = std::max<qint64>(1, connection->fault.amount);
    if (connection->fault.kind == FaultMode::CloseAfter && connection->data.size() >= cutAt) {
        connection->data.truncate(cutAt);
        fail(connection);
        return;
    }
    if (connection->data.size() > kMaxDocumentBytes) {
        connection->data.truncate(kMaxDocumentBytes);
        fail(connection);
        return;
    }
    // Under ReadSlowly the peer may close with bytes still buffered; the timer keeps reading, and
    // the job finishes only once they are drained.
    if (connection->peerClosed && socket->bytesAvailable() == 0)
        finish(connection);
}

void VirtualPrinter::finish(Connection *connection)
{
    // The bytes are copied because drop deletes the connection. A connection that sent nothing
    // counts in connectionCount but stores no document.
    const QByteArray bytes = connection->data;
    drop(connection);
    if (!bytes.isEmpty())
        store(bytes);
}

void VirtualPrinter::fail(Connection *connection)
{
    const QByteArray bytes = connection->data;
    drop(connection);
    _failed.append(bytes);
    emit attemptFailed(int(_failed.size()) - 1);
}

// Signals are cut first so that abort() cannot re-enter readFrom. abort discards unread bytes, and
// deleteLater is needed because drop can run inside this socket's own signal handler.
void VirtualPrinter::drop(Connection *connection)
{
    _connections.removeOne(connection);
    QTcpSocket *socket = connection->socket;
    socket->disconnect(this);
    if (connection->timer)
        connection->timer->stop();
    socket->abort();
    socket->deleteLater();
    delete connection;
}

void VirtualPrinter::store(const QByteArray &bytes)
{
    _documents.append(bytes);
    const int index = int(_documents.size()) - 1;
    if (!_outputDir.isEmpty()) {
        // File number 7 gives the base .../0007; the counter advances even when writing fails.
        const QString base =
            QDir(_outputDir).filePath(QStringLiteral("%1").arg(_nextFileNumber++, 4, 10, QLatin1Char('0')));
        const Document document = decoded(index);
        bool written = writeFile(base + QStringLiteral(".bin"), bytes);
        // Each write runs before it is combined with the earlier result, so one failure does not
        // skip the other files. On failure _error is set, but the document is still kept and
        // announced.
        written = writeFile(base + QStringLiteral(".txt"), document.text().toUtf8() + '\n') && written;
        written = Renderer::savePng(document, base + QStringLiteral(".png")) && written;
        if (!written)
            _error = tr("No se pudo guardar %1").arg(base);
        _lastOutputBase = base;
    }
    emit documentReceived(index);
}

} // namespace escpos
