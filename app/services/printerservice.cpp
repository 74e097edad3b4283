/*
 * Builds each printed document fully in memory, then hands it to PrinterTransport with the
 * configured transport options. Ticket times come from the injected clock when one is set,
 * otherwise the local time; PDF tickets are rasterised and kitchen layouts loaded before any
 * connection is made.
 */
#include "services/printerservice.h"

#include "printing/printdocuments.h"
#include "printing/ticketraster.h"
#include "services/comandalayoutservice.h"

PrinterService::PrinterService() : PrinterService(Options{}) {}

PrinterService::PrinterService(Options options) : _options(std::move(options)) {}

QDateTime PrinterService::_now() const
{
    // A test clock makes the time printed on a ticket fixed and repeatable.
    return _options.clock ? _options.clock() : QDateTime::currentDateTime();
}

QString PrinterService::money(double amount)
{
    return PrintDocuments::money(amount);
}

QByteArray PrinterService::cashDrawerPulse()
{
    return QByteArray::fromHex("1b700019fa");
}

QCoro::Task<void> PrinterService::_sendToPrinter(PrinterConfig printer, QByteArray document)
{
    co_await PrinterTransport::send(std::move(printer), std::move(document), _options.transport);
}

QCoro::Task<void> PrinterService::printComanda(PrinterConfig printer, QList<TicketPrintDetail> lines,
                                               QString zona, QString referencia, std::optional<QString> aviso,
                                               std::optional<ComandaLayout> layout)
{
    ComandaLayout chosen;
    // Without a layout, the one ComandaLayoutService loads is awaited before the document is
    // built.
    if (layout)
        chosen = *layout;
    else
        chosen = co_await ComandaLayoutService().load();
    QByteArray document =
        PrintDocuments::comanda(printer.paperWidth, lines, zona, referencia, aviso, chosen, _now());
    co_await _sendToPrinter(std::move(printer), std::move(document));
}

QCoro::Task<void> PrinterService::printPreCuenta(PrinterConfig printer, QList<PreCuentaLine> lines,
                                                 QString mesa, AppUser user, double total)
{
    QByteArray document = PrintDocuments::preCuenta(printer.paperWidth, lines, mesa, user, total, _now());
    co_await _sendToPrinter(std::move(printer), std::move(document));
}

QCoro::Task<void> PrinterService::printTicketPdf(PrinterConfig printer, QByteArray pdf)
{
    // A PDF that cannot be rasterised fails here, before any bytes reach the printer.
    QByteArray document = co_await TicketRaster::documentFromPdf(printer.paperWidth, std::move(pdf));
    co_await _sendToPrinter(std::move(printer), std::move(document));
}

QCoro::Task<void> PrinterService::printCashSessionClosing(PrinterConfig printer, AppUser user,
                                                          CashSession session)
{
    QByteArray document = PrintDocuments::cashSessionClosing(printer.paperWidth, user, session);
    co_await _sendToPrinter(std::move(printer), std::move(document));
}

QCoro::Task<void> PrinterService::openCashDrawer(PrinterConfig printer)
{
    // The pulse goes through the same send path as a document, so it gets the same retries.
    co_await _sendToPrinter(std::move(printer), cashDrawerPulse());
}

QCoro::Task<void> PrinterService::testConnection(PrinterConfig printer)
{
    // Only the connect timeout is passed, so none of the transport's send options apply to the
    // test.
    co_await PrinterTransport::testConnection(std::move(printer), _options.transport.connectTimeout);
}
