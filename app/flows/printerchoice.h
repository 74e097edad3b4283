#pragma once

#include "models/thermalprinter.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a screen asks which printer to use: a title ("Imprimir ticket en...") and the printers'
// names in order; it gives the index chosen, or none when the person chose none. Screens fill it
// with their sheet; the flows never show anything themselves.
using PrinterAsk = std::function<QCoro::Task<std::optional<int>>(QString title, QStringList names)>;

// The printer a document goes to, or why there is none.
struct PrinterChoice
{
    enum class Missing {
        none,            // a printer was chosen
        noPrinters,      // the business has no printer registered
        noneForTerminal, // this till may use none of them
        notChosen,       // there were several and the person chose none
    };

    std::optional<ThermalPrinter> printer;
    Missing missing = Missing::none;
};

// Whether a document on a till with several printers asks which one, or takes the first
// printer the till terminal lists (the cash drawer hangs from that one).
enum class WhenSeveral { ask, firstOfTerminal };

// The one rule for "which printer prints this document": the only printer this till may use
// (or the default one when the terminal lists none) without asking; otherwise the person
// chooses among the till's printers through `ask`.
namespace PrinterChoosing {
// Over the registry the back office sent and the current till terminal.
QCoro::Task<PrinterChoice> choose(QList<ThermalPrinter> registry, QString title, PrinterAsk ask,
                                  WhenSeveral whenSeveral = WhenSeveral::ask);
// Reads the registry first; its failure is passed on.
QCoro::Task<PrinterChoice> choose(QString title, PrinterAsk ask, WhenSeveral whenSeveral = WhenSeveral::ask);
} // namespace PrinterChoosing
