#include "flows/roundflow.h"

#include "core/errors.h"
#include "models/printerconfig.h"
#include "services/comanderaservice.h"
#include "services/printerservice.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvterminalservice.h"

#include <algorithm>
#include <vector>

RoutedTickets RoutedTickets::route(const QList<KitchenLine> &lines, const PrinterRouting &routing)
{
    RoutedTickets routed;
    for (const KitchenLine &line : lines) {
        const std::optional<ThermalPrinter> printer = routing.printerFor(line.familyId);
        if (!printer) {
            routed.unrouted.append(line.detail.nombre);
            continue;
        }
        auto ticket = std::find_if(routed.tickets.begin(), routed.tickets.end(),
                                   [&printer](const Ticket &t) { return t.printer.id == printer->id; });
        if (ticket == routed.tickets.end())
            routed.tickets.append(Ticket{*printer, {line.detail}});
        else
            ticket->lines.append(line.detail);
    }
    return routed;
}

QList<KitchenLine> RoundFlow::kitchenLines(const QList<CarritoLinea> &lines)
{
    QList<KitchenLine> kitchen;
    for (const CarritoLinea &line : lines) {
        kitchen.append(KitchenLine{TicketPrintDetail{line.nombre(), line.quantity, line.note},
                                   line.product.category ? std::optional<qint64>(line.product.category->id)
                                                         : std::nullopt});
    }
    return kitchen;
}

PrinterRouting RoundFlow::routingFor(const QList<ThermalPrinter> &registry)
{
    const std::optional<TpvTerminal> terminal = TpvTerminalService::instance().currentTerminal();
    return PrinterRouting(registry, terminal ? terminal->printerIds : QList<qint64>{});
}

QCoro::Task<RoundResult> RoundFlow::send(qint64 tableId, QString tableName, QList<CarritoLinea> lines,
                                         std::function<void()> onSaved)
{
    // The round outlives the screen that sent it.
    const std::shared_ptr<RoundFlow> keep = shared_from_this();
    RoundResult result;
    const QList<TpvRoundLine> round = [&lines] {
        Carrito cart;
        for (const CarritoLinea &line : lines)
            cart.anadirLinea(line);
        return cart.ronda();
    }();
    // Sending the same round again after a failed save (its answer may have been lost after the
    // back office added it) keeps its key, so the back office adds it once.
    const QByteArray body = TpvOpenOrderService::roundBody(round);
    if (!_inFlight || _inFlight->tableId != tableId || _inFlight->body != body)
        _inFlight = InFlight{tableId, body, TpvOpenOrderService::newIdempotencyKey()};
    try {
        co_await TpvOpenOrderService().addRound(tableId, round, _inFlight->key);
    } catch (const std::exception &error) {
        result.saveError = displayMessage(error);
        co_return result;
    }
    _inFlight.reset();
    result.saved = true;
    if (onSaved)
        onSaved();

    const QString reference = QStringLiteral("Mesa ") + tableName;
    const QList<KitchenLine> kitchen = kitchenLines(lines);
    try {
        co_await TpvOpenOrderService().sendToKitchen(tableId);
    } catch (const std::exception &error) {
        result.kitchenError = displayMessage(error);
        _pending.append(Pending{++_lastPending, tableId, reference, kitchen, {}, true});
        co_return result;
    }
    result.print = co_await _printRound(reference, kitchen, {});
    if (!result.print.failed.isEmpty()) {
        QSet<qint64> failed;
        for (const PrinterFailure &failure : std::as_const(result.print.failed))
            failed.insert(failure.printerId);
        _pending.append(Pending{++_lastPending, tableId, reference, kitchen, failed, false});
    }
    co_return result;
}

QCoro::Task<KitchenRetryResult> RoundFlow::retryPending()
{
    const std::shared_ptr<RoundFlow> keep = shared_from_this();
    KitchenRetryResult result;
    if (_pending.isEmpty() || _retrying)
        co_return result;
    _retrying = true;
    const QList<Pending> tried = _pending;
    result.attempted = static_cast<int>(tried.size());
    if (tried.size() == 1)
        result.reference = tried.first().reference;
    QList<Pending> left;
    for (Pending pending : tried) {
        KitchenPrint print;
        try {
            if (pending.kitchenMissing) {
                co_await TpvOpenOrderService().sendToKitchen(pending.tableId);
                pending.kitchenMissing = false;
            }
            print = co_await _printRound(pending.reference, pending.lines, pending.printers);
            if (!print.problem)
                continue;
            result.reasons.append(*print.problem);
        } catch (const std::exception &error) {
            result.reasons.append(displayMessage(error));
        }
        // Printers that printed this time are not asked again.
        if (!print.failed.isEmpty()) {
            pending.printers.clear();
            for (const PrinterFailure &failure : std::as_const(print.failed))
                pending.printers.insert(failure.printerId);
        }
        left.append(pending);
    }
    // Rounds that failed while this retry ran wait for the next one.
    for (const Pending &added : std::as_const(_pending)) {
        const bool seen = std::any_of(tried.cbegin(), tried.cend(),
                                      [&added](const Pending &p) { return p.id == added.id; });
        if (!seen)
            left.append(added);
    }
    _pending = left;
    _retrying = false;
    co_return result;
}

QCoro::Task<KitchenPrint> RoundFlow::_printRound(QString reference, QList<KitchenLine> lines,
                                                 QSet<qint64> only)
{
    KitchenPrint print;
    QList<ThermalPrinter> registry;
    try {
        registry = co_await ThermalPrinterApiService().list();
    } catch (const std::exception &error) {
        print.error = displayMessage(error);
        print.problem = print.error;
        co_return print;
    }
    // A business without printers takes its rounds without tickets.
    if (registry.isEmpty())
        co_return print;
    RoutedTickets routed = RoutedTickets::route(lines, routingFor(registry));
    if (!only.isEmpty()) {
        // A retry: the lines the other printers already printed, and those no printer takes, are
        // not this print's business.
        routed.tickets.removeIf(
            [&only](const RoutedTickets::Ticket &ticket) { return !only.contains(ticket.printer.id); });
        routed.unrouted.clear();
    }
    if (routed.tickets.isEmpty()) {
        print.error = kNoPrinterOnTerminal;
        print.problem = print.error;
        co_return print;
    }
    print.unrouted = routed.unrouted;
    QStringList problems;
    // Every printer is written to at once: a slow kitchen printer does not hold up the bar's ticket.
    PrinterService printers;
    std::vector<QCoro::Task<void>> jobs;
    for (const RoutedTickets::Ticket &ticket : std::as_const(routed.tickets))
        jobs.push_back(printers.printComanda(toPrinterConfig(ticket.printer), ticket.lines,
                                             ticket.printer.name, reference));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const RoutedTickets::Ticket &ticket = routed.tickets.at(static_cast<qsizetype>(i));
        try {
            co_await std::move(jobs[i]);
            print.printed.append(ticket.printer.name);
        } catch (const std::exception &error) {
            print.failed.append(
                PrinterFailure{ticket.printer.id, ticket.printer.name, displayMessage(error)});
            problems.append(ticket.printer.name + QStringLiteral(": ") + displayMessage(error));
        }
    }
    if (!print.unrouted.isEmpty())
        problems.append(QStringLiteral("Sin impresora en este TPV: ") +
                        print.unrouted.join(QStringLiteral(", ")));
    if (!problems.isEmpty())
        print.problem = problems.join(QLatin1Char('\n'));
    co_return print;
}

QCoro::Task<KitchenPrint> RoundFlow::printChanges(QString tableName, QList<TpvOpenOrderLine> changed,
                                                  QHash<qint64, qint64> newQuantities)
{
    KitchenPrint print;
    try {
        const QList<ThermalPrinter> registry = co_await ThermalPrinterApiService().list();
        if (registry.isEmpty()) {
            print.error = QStringLiteral("no tienes impresoras guardadas");
            print.problem = print.error;
            co_return print;
        }
        QHash<qint64, std::optional<qint64>> families;
        for (const Product &product : co_await ComanderaService().getAllProducts())
            families.insert(product.id,
                            product.category ? std::optional<qint64>(product.category->id) : std::nullopt);
        QList<KitchenLine> lines;
        for (const TpvOpenOrderLine &line : changed) {
            const qint64 quantity = newQuantities.value(line.id);
            TicketPrintDetail detail;
            detail.nombre = quantity != 0
                                ? QStringLiteral("%1 (antes %2)").arg(line.description).arg(line.quantity)
                                : line.description + QStringLiteral(" - ANULADO");
            detail.cantidad = static_cast<int>(quantity);
            detail.nota = line.note;
            lines.append(
                KitchenLine{detail, line.productId ? families.value(*line.productId) : std::nullopt});
        }
        const RoutedTickets routed = RoutedTickets::route(lines, routingFor(registry));
        print.unrouted = routed.unrouted;
        QStringList problems;
        PrinterService printers;
        std::vector<QCoro::Task<void>> jobs;
        for (const RoutedTickets::Ticket &ticket : routed.tickets)
            jobs.push_back(printers.printComanda(toPrinterConfig(ticket.printer), ticket.lines,
                                                 ticket.printer.name, QStringLiteral("Mesa ") + tableName,
                                                 QStringLiteral("MODIFICADO")));
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const RoutedTickets::Ticket &ticket = routed.tickets.at(static_cast<qsizetype>(i));
            try {
                co_await std::move(jobs[i]);
                print.printed.append(ticket.printer.name);
            } catch (const std::exception &error) {
                print.failed.append(
                    PrinterFailure{ticket.printer.id, ticket.printer.name, displayMessage(error)});
                problems.append(ticket.printer.name + QStringLiteral(": ") + displayMessage(error));
            }
        }
        if (!print.unrouted.isEmpty())
            problems.append(QStringLiteral("sin impresora: ") + print.unrouted.join(QStringLiteral(", ")));
        if (!problems.isEmpty())
            print.problem = problems.join(QStringLiteral(" · "));
    } catch (const std::exception &error) {
        print.error = displayMessage(error);
        print.problem = print.error;
    }
    co_return print;
}
