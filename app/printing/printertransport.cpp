#include "printing/printertransport.h"

#include "printing/printingerrors.h"
#include "printing/socketevents_p.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <winsock2.h>
using NativeSocket = SOCKET;
#else
#include <sys/socket.h>
using NativeSocket = int;
#endif

std::chrono::milliseconds PrinterTransportOptions::jobTimeout(qint64 documentBytes) const
{
    const qint64 rate = std::max<qint64>(1, minimumBytesPerSecond);
    return jobBaseTimeout + std::chrono::milliseconds((documentBytes * 1000 + rate - 1) / rate);
}

namespace PrinterTransport {

namespace {

// Released through the event loop: a socket dropped while still connecting may have events
// queued for it.
struct LaterDeleter
{
    void operator()(QTcpSocket *socket) const { socket->deleteLater(); }
};
using Socket = std::unique_ptr<QTcpSocket, LaterDeleter>;

// Small enough that the bytes a printer takes show up as progress within a moment (the
// system reports room to write only once a good part of the buffer is free), large enough
// for any printer on a local network.
constexpr int kSendBufferBytes = 32 * 1024;

// Closes with a reset: a plain close would leave the system pushing the unsent rest of the
// document at a printer that stopped reading, holding its one connection slot.
void dropNow(QTcpSocket *socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor != -1) {
        linger option{};
        option.l_onoff = 1;
        option.l_linger = 0;
        ::setsockopt(static_cast<NativeSocket>(descriptor), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&option), sizeof option);
    }
    socket->abort();
}

QString describe(const QTcpSocket &socket)
{
    return socket.errorString();
}

QString timeoutDescription(std::chrono::milliseconds timeout)
{
    return QStringLiteral("Tiempo de espera agotado al conectar (%1 ms)").arg(timeout.count());
}

// Resumes on every socket event until `done` holds or the deadline passes.
QCoro::Task<bool> waitUntil(SocketEvents *events, std::function<bool()> done, QDeadlineTimer deadline)
{
    while (!done()) {
        if (deadline.hasExpired())
            co_return false;
        // At least 1 ms, so that a deadline a fraction of a millisecond away is not "no limit".
        const auto remaining =
            deadline.isForever()
                ? std::chrono::milliseconds(-1)
                : std::max(std::chrono::milliseconds(1),
                           std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        co_await NextSocketEvent(events, remaining);
    }
    co_return true;
}

struct Connection
{
    Socket socket;
    SocketEvents *events = nullptr;
    // Set when the connection could not be opened.
    std::optional<QString> error;
};

QCoro::Task<Connection> open(QString ip, quint16 port, std::chrono::milliseconds timeout)
{
    Connection connection{Socket(new QTcpSocket()), nullptr, std::nullopt};
    QTcpSocket *socket = connection.socket.get();
    connection.events = new SocketEvents(socket);
    socket->connectToHost(ip, port);
    const bool settled = co_await waitUntil(
        connection.events,
        [socket] {
            return socket->state() == QAbstractSocket::ConnectedState ||
                   socket->state() == QAbstractSocket::UnconnectedState;
        },
        QDeadlineTimer(timeout));
    if (!settled)
        connection.error = timeoutDescription(timeout);
    else if (socket->state() != QAbstractSocket::ConnectedState)
        connection.error = describe(*socket);
    else
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    co_return connection;
}

// How an attempt failed: the connection could not be opened or broke, the printer stopped
// taking bytes, or the job ran out of time.
enum class Failure { connection, stalled, outOfTime };

struct AttemptError
{
    Failure kind;
    QString reason;
};

std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    // At least 1 ms, so that a deadline a fraction of a millisecond away is not "no limit".
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
}

QString duration(std::chrono::milliseconds length)
{
    if (length.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(length.count() / 1000);
    return QStringLiteral("%1 ms").arg(length.count());
}

QString outOfTime(std::chrono::milliseconds jobTimeout)
{
    return QStringLiteral("se agotó el tiempo total de impresión (%1)").arg(duration(jobTimeout));
}

// One attempt: none when the whole document was handed to the network, else why not. A
// failed connection is dropped at once, so the printer is never held past the failure.
QCoro::Task<std::optional<AttemptError>> attempt(const PrinterConfig &printer, const QByteArray &document,
                                                 const PrinterTransportOptions &options, QDeadlineTimer job,
                                                 std::chrono::milliseconds jobTimeout)
{
    const auto connectLimit = std::min(options.connectTimeout, remaining(job));
    Connection connection = co_await open(printer.ip, static_cast<quint16>(printer.port), connectLimit);
    if (connection.error) {
        if (job.hasExpired())
            co_return AttemptError{Failure::outOfTime, outOfTime(jobTimeout)};
        co_return AttemptError{Failure::connection, *connection.error};
    }
    QTcpSocket *socket = connection.socket.get();
    SocketEvents *events = connection.events;
    if (socket->write(document) != document.size()) {
        const QString reason = describe(*socket);
        dropNow(socket);
        co_return AttemptError{Failure::connection, reason};
    }
    // A failed write drops what was still buffered, so success is judged by what reached
    // the network, not by an empty buffer.
    qint64 progress = -1;
    QDeadlineTimer stall;
    while (events->written() < document.size()) {
        if (events->failed() || socket->state() != QAbstractSocket::ConnectedState) {
            const QString reason = describe(*socket);
            dropNow(socket);
            co_return AttemptError{Failure::connection, reason};
        }
        if (events->written() != progress) {
            progress = events->written();
            stall = QDeadlineTimer(options.writeStallTimeout, Qt::PreciseTimer);
        }
        if (job.hasExpired()) {
            dropNow(socket);
            co_return AttemptError{Failure::outOfTime, outOfTime(jobTimeout)};
        }
        if (stall.hasExpired()) {
            dropNow(socket);
            co_return AttemptError{
                Failure::stalled, QStringLiteral("dejó de recibir datos durante %1 (%2 de %3 bytes enviados)")
                                      .arg(duration(options.writeStallTimeout))
                                      .arg(progress)
                                      .arg(document.size())};
        }
        co_await NextSocketEvent(events, std::min(remaining(stall), remaining(job)));
    }
    socket->disconnectFromHost();
    co_return std::nullopt;
}

// A precise timer: coarse ones may end a pause a few percent early.
QCoro::Task<void> pause(std::chrono::milliseconds length)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(length);
    co_await qCoro(timer).waitForTimeout();
}

QString endpoint(const PrinterConfig &printer)
{
    return printer.ip + QLatin1Char(':') + QString::number(printer.port);
}

// The printer as messages name it: «Cocina» (ip:port), or (ip:port) without a name.
QString named(const PrinterConfig &printer)
{
    const QString address = QLatin1Char('(') + endpoint(printer) + QLatin1Char(')');
    return printer.name.isEmpty() ? address : QStringLiteral("«%1» %2").arg(printer.name, address);
}

} // namespace

QCoro::Task<void> send(PrinterConfig printer, QByteArray document, PrinterTransportOptions options)
{
    const std::chrono::milliseconds jobTimeout = options.jobTimeout(document.size());
    const QDeadlineTimer job(jobTimeout, Qt::PreciseTimer);
    std::optional<AttemptError> error;
    for (int n = 1; n <= options.attempts; ++n) {
        error = co_await attempt(printer, document, options, job, jobTimeout);
        if (!error)
            co_return;
        qDebug().noquote() << QStringLiteral("[PRINTER] Intento %1 de %2 con %3 fallido: %4")
                                  .arg(n)
                                  .arg(options.attempts)
                                  .arg(endpoint(printer), error->reason);
        if (error->kind == Failure::outOfTime)
            break;
        if (n < options.attempts) {
            if (remaining(job) <= options.retryPause) {
                error = AttemptError{Failure::outOfTime, outOfTime(jobTimeout)};
                break;
            }
            co_await pause(options.retryPause);
        }
    }
    if (!error || error->kind == Failure::connection)
        throw PrinterConnectionException(
            QStringLiteral("No se pudo conectar con la impresora ") + named(printer) +
            QStringLiteral(". Comprueba que esté encendida y en la misma red WiFi.\n") +
            (error ? error->reason : QString()));
    throw PrinterConnectionException(QStringLiteral("La impresora ") + named(printer) +
                                     QStringLiteral(" no recibió el documento: ") + error->reason +
                                     QStringLiteral(". Comprueba que tenga papel y la tapa cerrada."));
}

QCoro::Task<void> testConnection(PrinterConfig printer, std::chrono::milliseconds connectTimeout)
{
    Connection connection = co_await open(printer.ip, static_cast<quint16>(printer.port), connectTimeout);
    if (connection.error) {
        throw PrinterConnectionException(QStringLiteral("No se pudo conectar con ") + endpoint(printer) +
                                         QStringLiteral(".\n") + *connection.error);
    }
    connection.socket->disconnectFromHost();
}

QCoro::Task<bool> accepts(QString address, quint16 port, std::chrono::milliseconds timeout)
{
    const Connection connection = co_await open(address, port, timeout);
    co_return !connection.error.has_value();
}

} // namespace PrinterTransport
