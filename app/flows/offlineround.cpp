/*
 * Takes a round with no back office: it builds the round and its kitchen tickets from a cart,
 * writes the round to the LocalStore outbox, and only then prints. Lines are grouped by the
 * printer PrinterRouting gives each line's family. Each printer that prints is marked in the store
 * right after it answers. The result lists the printers that printed, those that failed and the
 * lines with no printer, with one combined problem text for the notice.
 */
#include "flows/offlineround.h"

#include "core/errors.h"
#include "models/printerconfig.h"
#include "services/localstore.h"
#include "services/printerservice.h"
#include "services/tpvopenorderservice.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <vector>

QCoro::Task<QueuedRound> OfflineRound::take(LocalStore &store, RoundTaker taker, qint64 tableId,
                                            QString tableName, QList<CarritoLinea> lines,
                                            PrinterRouting routing)
{
    QueuedRound result;
    Carrito cart;
    // The lines are rebuilt into a cart, so both the kitchen lines and the round's JSON come from
    // the cart's own lists.
    for (const CarritoLinea &line : lines)
        cart.anadirLinea(line);
    const QList<KitchenLine> kitchen = RoundFlow::kitchenLines(cart.lineas());

    OutboxRound round;
    round.business = taker.business;
    round.idempotencyKey = TpvOpenOrderService::newIdempotencyKey();
    round.tableId = tableId;
    round.tableName = tableName;
    round.lines = TpvOpenOrderService::roundLinesJson(cart.ronda());
    round.user = taker.user;
    round.terminalId = taker.terminalId;
    round.takenAt = QDateTime::currentDateTime();
    QList<RoutedTickets::Ticket> tickets;
    for (const KitchenLine &line : kitchen) {
        const std::optional<ThermalPrinter> printer = routing.printerFor(line.familyId);
        // One entry per kitchen line, in the same order, with none for a line that has no printer.
        round.linePrinters.append(printer ? std::optional<qint64>(printer->id) : std::nullopt);
        if (!printer) {
            result.print.unrouted.append(line.detail.nombre);
            continue;
        }
        // All lines for one printer share one ticket, and tickets keep the order in which their
        // printers first appear.
        auto ticket =
            std::find_if(tickets.begin(), tickets.end(),
                         [&printer](const RoutedTickets::Ticket &t) { return t.printer.id == printer->id; });
        if (ticket == tickets.end())
            tickets.append(RoutedTickets::Ticket{*printer, {line.detail}, {}});
        else
            ticket->lines.append(line.detail);
    }
    // Nothing prints before the round is on disk: a ticket in the kitchen always has its round.
    try {
        // The id is set only when the write succeeds; on failure the early return means nothing
        // prints.
        result.id = store.enqueue(round);
    } catch (const std::exception &error) {
        result.error = QStringLiteral("No se pudo guardar la ronda en este TPV: ") + displayMessage(error);
        co_return result;
    }

    const QString reference = QStringLiteral("Mesa ") + tableName;
    PrinterService printers;
    // Every print job is created before the first one is awaited; they are then awaited in list
    // order.
    std::vector<QCoro::Task<void>> jobs;
    for (const RoutedTickets::Ticket &ticket : std::as_const(tickets))
        jobs.push_back(printers.printComanda(toPrinterConfig(ticket.printer), ticket.lines,
                                             ticket.printer.name, reference));
    QStringList problems;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Jobs were pushed in ticket order, so index i names the ticket of job i.
        const RoutedTickets::Ticket &ticket = tickets.at(static_cast<qsizetype>(i));
        try {
            co_await std::move(jobs[i]);
        } catch (const std::exception &error) {
            result.print.failed.append(
                PrinterFailure{ticket.printer.id, ticket.printer.name, displayMessage(error)});
            problems.append(ticket.printer.name + QStringLiteral(": ") + displayMessage(error));
            // A failed printer is not marked in the store and not listed as printed.
            continue;
        }
        result.print.printed.append(ticket.printer.name);
        try {
            store.markPrinted(*result.id, ticket.printer.id);
        } catch (const std::exception &error) {
            // The ticket is out; only its record failed, so the replay prints it once more.
            qWarning().noquote() << QStringLiteral("[COLA] No se pudo anotar la comanda impresa: ") +
                                        displayMessage(error);
        }
    }
    // The lines with no printer are added after the printer failures, all on one line, so the
    // problem text lists each printer's failure and then the unrouted lines.
    if (!result.print.unrouted.isEmpty())
        problems.append(QStringLiteral("Sin impresora en este TPV: ") +
                        result.print.unrouted.join(QStringLiteral(", ")));
    if (!problems.isEmpty())
        result.print.problem = problems.join(QLatin1Char('\n'));
    co_return result;
}
