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
};

// One document over one raw TCP connection (ESC/POS printers on port 9100 and the like).
namespace PrinterTransport {

// Sends the whole document, waiting until it has been handed to the network; a socket
// failure is retried from the first byte after a pause. After the last attempt throws
// PrinterConnectionException ("No se pudo conectar con la impresora (ip:port). ...").
QCoro::Task<void> send(PrinterConfig printer, QByteArray document, PrinterTransportOptions options = {});

// Opens and closes one connection, writing nothing; no retries. Throws
// PrinterConnectionException ("No se pudo conectar con ip:port.\n" + the socket error).
QCoro::Task<void> testConnection(PrinterConfig printer, std::chrono::milliseconds connectTimeout);

// Whether something accepts connections at `address`:`port` within `timeout`; the
// connection is dropped at once without sending anything. Never throws.
QCoro::Task<bool> accepts(QString address, quint16 port, std::chrono::milliseconds timeout);

} // namespace PrinterTransport
