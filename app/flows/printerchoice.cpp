/*
 * Picks the printer a document prints on from the back office's registry and the current till
 * terminal's printer list, through PrinterRouting. A printer is taken without asking where routing
 * gives a fallback, or where the caller asked for the terminal's first printer. Otherwise the
 * screen's `ask` callback chooses by index. Every outcome other than a printer carries a Missing
 * reason.
 */
#include "flows/printerchoice.h"

#include "models/printerrouting.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvterminalservice.h"

namespace PrinterChoosing {

// Checks run in this order: empty registry, routing fallback, nothing usable, firstOfTerminal,
// then ask. firstOfTerminal on a terminal that lists no printers still asks.
QCoro::Task<PrinterChoice> choose(QList<ThermalPrinter> registry, QString title, PrinterAsk ask,
                                  WhenSeveral whenSeveral)
{
    if (registry.isEmpty())
        co_return PrinterChoice{std::nullopt, PrinterChoice::Missing::noPrinters};
    const std::optional<TpvTerminal> terminal = TpvTerminalService::instance().currentTerminal();
    const QList<qint64> terminalPrinters = terminal ? terminal->printerIds : QList<qint64>{};
    const PrinterRouting routing(registry, terminalPrinters);
    if (const std::optional<ThermalPrinter> only = routing.fallback())
        co_return PrinterChoice{only, PrinterChoice::Missing::none};
    const QList<ThermalPrinter> &usable = routing.usable();
    if (usable.isEmpty())
        co_return PrinterChoice{std::nullopt, PrinterChoice::Missing::noneForTerminal};
    if (whenSeveral == WhenSeveral::firstOfTerminal && !terminalPrinters.isEmpty())
        co_return PrinterChoice{usable.first(), PrinterChoice::Missing::none};
    QStringList names;
    for (const ThermalPrinter &printer : usable)
        names.append(printer.name);
    std::optional<int> chosen;
    if (ask)
        chosen = co_await ask(title, names);
    // No callback, no choice, or an index outside the names all give notChosen.
    if (!chosen || *chosen < 0 || *chosen >= usable.size())
        co_return PrinterChoice{std::nullopt, PrinterChoice::Missing::notChosen};
    co_return PrinterChoice{usable.at(*chosen), PrinterChoice::Missing::none};
}

// If the registry read throws, the exception passes straight to the caller.
QCoro::Task<PrinterChoice> choose(QString title, PrinterAsk ask, WhenSeveral whenSeveral)
{
    QList<ThermalPrinter> registry = co_await ThermalPrinterApiService().list();
    co_return co_await choose(std::move(registry), std::move(title), std::move(ask), whenSeveral);
}

} // namespace PrinterChoosing
