#pragma once

#include "models/printerconfig.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>

// Timing of the raw TCP transport to printers. Tests shorten it; the product uses the defaults.
struct PrinterTransportOptions
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds retryPause{400};
    int attempts = 3;
    // An attempt ends when the printer takes no byte for this long while some are still
    // pending: a printer without paper or with its cover open stops reading.
    std::chrono::milliseconds writeStallTimeout{5000};
    // The whole job, every attempt and pause included, ends after `jobBaseTimeout` plus the
    // time the document takes at `minimumBytesPerSecond` (far below any printer's speed). The
    // base covers the three connection attempts.
    std::chrono::milliseconds jobBaseTimeout{20000};
    qint64 minimumBytesPerSecond = 16 * 1024;

    std::chrono::milliseconds jobTimeout(qint64 documentBytes) const;
};

// One document over one raw TCP connection (ESC/POS printers on port 9100 and the like).
namespace PrinterTransport {

// Sends the whole document, waiting until it has been handed to the network; a socket
// failure or a stalled printer is retried from the first byte after a pause. Throws
// PrinterConnectionException after the last attempt ("No se pudo conectar con la impresora
// «name» (ip:port). ..." when the connection failed, "La impresora «name» (ip:port) no
// recibió el documento: ..." when it stopped reading; without a name, only the address) or
// as soon as the job's deadline passes; the connection is closed at once.
QCoro::Task<void> send(PrinterConfig printer, QByteArray document, PrinterTransportOptions options = {});

// Opens and closes one connection, writing nothing; no retries. Throws
// PrinterConnectionException ("No se pudo conectar con ip:port.\n" + the socket error).
QCoro::Task<void> testConnection(PrinterConfig printer, std::chrono::milliseconds connectTimeout);

// Whether something accepts connections at `address`:`port` within `timeout`; the
// connection is dropped at once without sending anything. Never throws.
QCoro::Task<bool> accepts(QString address, quint16 port, std::chrono::milliseconds timeout);

} // namespace PrinterTransport
