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

namespace PrinterTransport {

namespace {

// Released through the event loop: a socket dropped while still connecting may have events
// queued for it.
struct LaterDeleter
{
    void operator()(QTcpSocket *socket) const { socket->deleteLater(); }
};
using Socket = std::unique_ptr<QTcpSocket, LaterDeleter>;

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
    co_return connection;
}

// One attempt: none when the whole document was handed to the network, else the socket error.
QCoro::Task<std::optional<QString>> attempt(const PrinterConfig &printer, const QByteArray &document,
                                            std::chrono::milliseconds timeout)
{
    Connection connection = co_await open(printer.ip, static_cast<quint16>(printer.port), timeout);
    if (connection.error)
        co_return connection.error;
    QTcpSocket *socket = connection.socket.get();
    SocketEvents *events = connection.events;
    if (socket->write(document) != document.size())
        co_return describe(*socket);
    // A failed write drops what was still buffered, so success is judged by what reached
    // the network, not by an empty buffer.
    co_await waitUntil(
        events,
        [socket, events, total = document.size()] {
            return events->written() >= total || events->failed() ||
                   socket->state() != QAbstractSocket::ConnectedState;
        },
        QDeadlineTimer(QDeadlineTimer::Forever));
    if (events->written() < document.size())
        co_return describe(*socket);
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

} // namespace

QCoro::Task<void> send(PrinterConfig printer, QByteArray document, PrinterTransportOptions options)
{
    QString lastError;
    for (int n = 1; n <= options.attempts; ++n) {
        const std::optional<QString> error = co_await attempt(printer, document, options.connectTimeout);
        if (!error)
            co_return;
        lastError = *error;
        qDebug().noquote() << QStringLiteral("[PRINTER] Intento %1 de %2 con %3 fallido: %4")
                                  .arg(n)
                                  .arg(options.attempts)
                                  .arg(endpoint(printer), lastError);
        if (n < options.attempts)
            co_await pause(options.retryPause);
    }
    throw PrinterConnectionException(
        QStringLiteral("No se pudo conectar con la impresora (") + endpoint(printer) +
        QStringLiteral("). Comprueba que esté encendida y en la misma red WiFi.\n") + lastError);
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
