#include "flows/printercheck.h"

#include "models/ticketprintdetail.h"
#include "services/printerservice.h"

namespace PrinterCheck {

QCoro::Task<void> printTestTicket(ThermalPrinter printer)
{
    const QString families =
        printer.categoryNames.isEmpty()
            ? QStringLiteral("Sin familias asignadas")
            : QStringLiteral("Familias: ") + printer.categoryNames.join(QStringLiteral(", "));
    const QList<TicketPrintDetail> lines{TicketPrintDetail{
        QStringLiteral("Impresora: %1 (%2:%3)").arg(printer.name, printer.ipAddress).arg(printer.port), 1,
        families}};
    co_await PrinterService().printComanda(toPrinterConfig(printer), lines, printer.name,
                                           QStringLiteral("PRUEBA DE IMPRESORA"));
}

QCoro::Task<void> testConnection(PrinterConfig printer)
{
    co_await PrinterService().testConnection(printer);
}

} // namespace PrinterCheck
