/*
 * Runs a printer check through PrinterService. It prints a test ticket that names the printer,
 * opens a test connection, or prints the designer's sample kitchen ticket in a given layout.
 * Exceptions from the service reach the caller unchanged.
 */
#include "flows/printercheck.h"

#include "models/ticketprintdetail.h"
#include "services/printerservice.h"

namespace PrinterCheck {

// The ticket has a single line with quantity 1. It carries the printer's name, IP address and
// port, and its families, or a text saying it has none, go in the line's note.
QCoro::Task<void> printTestTicket(ThermalPrinter printer)
{
    const QString families =
        printer.categoryNames.isEmpty()
            ? QStringLiteral("Sin familias asignadas")
            : QStringLiteral("Familias: ") + printer.categoryNames.join(QStringLiteral(", "));
    const QList<TicketPrintDetail> lines{TicketPrintDetail{
        QStringLiteral("Impresora: %1 (%2:%3)").arg(printer.name, printer.ipAddress).arg(printer.port), 1,
        families}};
    // The printer's name is passed as the zone and a fixed test title as the reference.
    co_await PrinterService().printComanda(toPrinterConfig(printer), lines, printer.name,
                                           QStringLiteral("PRUEBA DE IMPRESORA"));
}

QCoro::Task<void> testConnection(PrinterConfig printer)
{
    co_await PrinterService().testConnection(printer);
}

QList<TicketPrintDetail> sampleComandaLines()
{
    return {{QStringLiteral("Croquetas de jamón"), 2, QStringLiteral("sin salsa")},
            {QStringLiteral("Solomillo al Jerez"), 1, std::nullopt},
            {QStringLiteral("Caña"), 3, std::nullopt}};
}

// The clock goes into the service options. There is no extra label, and the layout under test is
// passed through.
QCoro::Task<void> printSampleComanda(ThermalPrinter printer, ComandaLayout layout,
                                     std::function<QDateTime()> clock)
{
    PrinterService::Options options;
    options.clock = std::move(clock);
    // The zone line names the printer, so the paper tells which one printed it.
    co_await PrinterService(options).printComanda(toPrinterConfig(printer), sampleComandaLines(),
                                                  printer.name, kSampleReference, std::nullopt,
                                                  std::move(layout));
}

} // namespace PrinterCheck
