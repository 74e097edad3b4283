#pragma once

#include "models/thermalprinter.h"

#include <QList>

#include <optional>

// Which registered printer prints each kitchen line on this till. Built from the registry
// as the back office sent it and the printer ids the current till terminal lists (empty
// when it lists none or no terminal is chosen).
class PrinterRouting
{
public:
    PrinterRouting(QList<ThermalPrinter> registry, QList<qint64> terminalPrinterIds);

    // The printers this till may use, in registry order.
    const QList<ThermalPrinter> &usable() const { return _usable; }

    // The first usable printer whose families hold `familyId`, else the fallback printer;
    // none when the line cannot be printed anywhere.
    std::optional<ThermalPrinter> printerFor(std::optional<qint64> familyId) const;

    // The only usable printer when there is exactly one; otherwise, when the terminal lists
    // no printers, the first registered default printer; otherwise none.
    std::optional<ThermalPrinter> fallback() const;

private:
    QList<ThermalPrinter> _registry;
    QList<ThermalPrinter> _usable;
    bool _terminalListsPrinters = false;
};
