/*
 * Keeps every registered printer as usable when the terminal lists none, else only the listed ones
 * in registry order. It then sends a line to the first usable printer covering its family, or to
 * the fallback.
 */
#include "models/printerrouting.h"

PrinterRouting::PrinterRouting(QList<ThermalPrinter> registry, QList<qint64> terminalPrinterIds)
    : _registry(std::move(registry)), _terminalListsPrinters(!terminalPrinterIds.isEmpty())
{
    for (const ThermalPrinter &printer : _registry) {
        // Listed ids that match no registered printer are ignored.
        if (!_terminalListsPrinters || terminalPrinterIds.contains(printer.id))
            _usable.append(printer);
    }
}

std::optional<ThermalPrinter> PrinterRouting::printerFor(std::optional<qint64> familyId) const
{
    if (familyId) {
        for (const ThermalPrinter &printer : _usable) {
            if (printer.categoryIds.contains(*familyId))
                return printer;
        }
    }
    return fallback();
}

std::optional<ThermalPrinter> PrinterRouting::fallback() const
{
    if (_usable.size() == 1)
        return _usable.first();
    // A terminal that lists printers never falls back to a default outside its list.
    if (!_terminalListsPrinters) {
        for (const ThermalPrinter &printer : _registry) {
            if (printer.isDefault)
                return printer;
        }
    }
    return std::nullopt;
}
