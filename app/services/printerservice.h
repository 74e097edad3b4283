#pragma once

#include "models/appuser.h"
#include "models/cashsession.h"
#include "models/comandalayout.h"
#include "models/printerconfig.h"
#include "models/ticketprintdetail.h"
#include "printing/printertransport.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Prints on network thermal printers: kitchen tickets, pre-bills, sale tickets from PDF and
// cash closings, plus the drawer pulse and the connection test. Each document is complete in
// memory before the first connection; each print opens and closes its own connection.
//
// Failures: PrintEncodingError (a text the printer cannot show; nothing was sent),
// PrintDocumentError (a PDF that cannot be rasterised; nothing was sent) and
// PrinterConnectionException (the printer could not be reached after the retries).
class PrinterService
{
public:
    struct Options
    {
        PrinterTransportOptions transport;
        // The moment stamped on tickets; the local clock unless a test fixes it.
        std::function<QDateTime()> clock;
    };

    PrinterService();
    explicit PrinterService(Options options);

    // Kitchen ticket ("COMANDA"). Without `layout` the one stored on this machine is used.
    QCoro::Task<void> printComanda(PrinterConfig printer, QList<TicketPrintDetail> lines, QString zona,
                                   QString referencia, std::optional<QString> aviso = std::nullopt,
                                   std::optional<ComandaLayout> layout = std::nullopt);

    // Pre-bill ("CUENTA - " + mesa) of the chosen lines; `total` is printed as given.
    QCoro::Task<void> printPreCuenta(PrinterConfig printer, QList<PreCuentaLine> lines, QString mesa,
                                     AppUser user, double total);

    // The sale ticket the back office issued as a PDF, printed page by page as an image.
    QCoro::Task<void> printTicketPdf(PrinterConfig printer, QByteArray pdf);

    // Closing report of a cash session.
    QCoro::Task<void> printCashSessionClosing(PrinterConfig printer, AppUser user, CashSession session);

    // The drawer pulse alone (ESC p 0 25 250), with the same retries as a print.
    QCoro::Task<void> openCashDrawer(PrinterConfig printer);

    // One connection opened and closed, nothing written, no retries.
    QCoro::Task<void> testConnection(PrinterConfig printer);

    // Money on paper: "1.234,50 EUR".
    static QString money(double amount);

    // The drawer pulse bytes: 1B 70 00 19 FA.
    static QByteArray cashDrawerPulse();

private:
    QCoro::Task<void> _sendToPrinter(PrinterConfig printer, QByteArray document);
    QDateTime _now() const;

    Options _options;
};
