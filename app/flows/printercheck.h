#pragma once

#include "models/comandalayout.h"
#include "models/printerconfig.h"
#include "models/thermalprinter.h"
#include "models/ticketprintdetail.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Checking a printer from its screens: a test ticket that names the printer and its families,
// or one connection opened and closed. Failures are thrown with their message.
namespace PrinterCheck {
QCoro::Task<void> printTestTicket(ThermalPrinter printer);
QCoro::Task<void> testConnection(PrinterConfig printer);

// The example kitchen ticket of the ticket designer: its lines and the table it names.
QList<TicketPrintDetail> sampleComandaLines();
inline const QString kSampleReference = QStringLiteral("MESA 5");
// Prints that example in `layout` on `printer`, stamped with `clock` (the local clock when empty).
QCoro::Task<void> printSampleComanda(ThermalPrinter printer, ComandaLayout layout,
                                     std::function<QDateTime()> clock = {});
} // namespace PrinterCheck
