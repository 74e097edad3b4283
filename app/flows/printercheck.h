#pragma once

#include "models/printerconfig.h"
#include "models/thermalprinter.h"

#include <QCoro/QCoroTask>

// Checking a printer from its screens: a test ticket that names the printer and its families,
// or one connection opened and closed. Failures are thrown with their message.
namespace PrinterCheck {
QCoro::Task<void> printTestTicket(ThermalPrinter printer);
QCoro::Task<void> testConnection(PrinterConfig printer);
} // namespace PrinterCheck
