/*
 * Saves rounds to a table's open order and prints on kitchen printers what the kitchen has not had
 * yet, then marks those lines as sent. send() saves with an idempotency key kept in _inFlight
 * while the same body is retried. _sendUnsent() then reads the order's unsent lines, claims them
 * in printing(), resolves their families, and has _printLines() route them by family to this
 * terminal's printers. Lines printed but not marked go into unmarked() and are marked first on
 * that table's next send. Tables left with unsent lines wait in _pending for retryPending(). The
 * coroutines hold shared_from_this(), so the object lives until each one ends.
 */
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

// Builds one ticket per printer, in the order printers first appear. For example, with A→P1, B→P2
// and C→none, lines A, B, A, C give P1 [1st, 3rd], P2 [2nd] and unrouted [C].
RoutedTickets RoutedTickets::route(const QList<KitchenLine> &lines, const PrinterRouting &routing)
{
    RoutedTickets routed;
    for (const KitchenLine &line : lines) {
        const std::optional<ThermalPrinter> printer = routing.printerFor(line.familyId);
        if (!printer) {
            routed.unrouted.append(line.detail.nombre);
            routed.unroutedIds.append(line.lineId);
            continue;
        }
        auto ticket = std::find_if(routed.tickets.begin(), routed.tickets.end(),
                                   [&printer](const Ticket &t) { return t.printer.id == printer->id; });
        if (ticket == routed.tickets.end()) {
            routed.tickets.append(Ticket{*printer, {line.detail}, {line.lineId}});
        } else {
            ticket->lines.append(line.detail);
            ticket->lineIds.append(line.lineId);
        }
    }
    return routed;
}

// lineId is left at its default here.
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

// With no current terminal, routing gets an empty printer list.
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
    // The lines go through a fresh Carrito, so the round has the same form the cart itself sends.
    const QList<TpvRoundLine> round = [&lines] {
        Carrito cart;
        for (const CarritoLinea &line : lines)
            cart.anadirLinea(line);
        return cart.ronda();
    }();
    // Sending the same round again after a failed save (its answer may have been lost after the
    // back office added it) keeps its key, so the back office adds it once.
    const QByteArray body = TpvOpenOrderService::roundBody(round);
    // A retry is recognised only for the same table and a byte-identical body. Any other round
    // gets a new key and replaces the unconfirmed one.
    const bool again = _inFlight && _inFlight->tableId == tableId && _inFlight->body == body;
    if (!again)
        _inFlight = InFlight{tableId, body, TpvOpenOrderService::newIdempotencyKey()};
    // The answer is the order just after the round: what the kitchen has not had yet is read from
    // it. A repeated key may be answered with what an earlier attempt saw, so that order is read
    // afresh.
    std::optional<TpvOpenOrder> afterRound;
    try {
        TpvOpenOrder answer = co_await TpvOpenOrderService().addRound(tableId, round, _inFlight->key);
        // On a retry the answer is dropped, so _sendUnsent() reads the order afresh.
        if (!again)
            afterRound = std::move(answer);
    } catch (const std::exception &error) {
        // _inFlight is kept, so resending the same lines reuses its key. The result carries only
        // saveError.
        result.saveError = displayMessage(error);
        co_return result;
    }
    // Once saved, the key is spent, and an identical round sent later is a new one.
    _inFlight.reset();
    result.saved = true;
    // onSaved runs before any printing, so the caller hears of the save while tickets still print.
    if (onSaved)
        onSaved();

    // The cart knows the families of its own products: the catalogue is only read for lines an
    // earlier send left behind.
    Families families;
    for (const CarritoLinea &line : std::as_const(lines)) {
        // Products with negative ids are left out of the family map.
        if (line.product.id >= 0)
            families.insert(line.product.id, line.product.category
                                                 ? std::optional<qint64>(line.product.category->id)
                                                 : std::nullopt);
    }
    const QString reference = QStringLiteral("Mesa ") + tableName;
    const KitchenSend sent = co_await _sendUnsent(tableId, reference, families, afterRound);
    result.kitchenError = sent.kitchenError;
    result.print = sent.print;
    // Anything still unprinted or unmarked keeps the table pending, with these families.
    if (sent.pending)
        _keepPending(tableId, reference, families);
    co_return result;
}

// Sends whatever the table has unsent, reading its order itself; the outbox replay calls this.
QCoro::Task<KitchenSend> RoundFlow::sendUnsent(qint64 tableId, QString tableName)
{
    const std::shared_ptr<RoundFlow> keep = shared_from_this();
    const QString reference = QStringLiteral("Mesa ") + tableName;
    // Named: GCC 12 mishandles brace lists in an awaited call.
    const Families none;
    const std::optional<TpvOpenOrder> unread;
    const KitchenSend sent = co_await _sendUnsent(tableId, reference, none, unread);
    if (sent.pending)
        _keepPending(tableId, reference, none);
    co_return sent;
}

// There is one entry per table. A second call merges its families into that entry and keeps the
// first reference.
void RoundFlow::_keepPending(qint64 tableId, const QString &reference, const Families &families)
{
    for (Pending &pending : _pending) {
        if (pending.tableId == tableId) {
            pending.families.insert(families);
            return;
        }
    }
    _pending.append(Pending{tableId, reference, families});
}

QCoro::Task<KitchenRetryResult> RoundFlow::retryPending()
{
    const std::shared_ptr<RoundFlow> keep = shared_from_this();
    KitchenRetryResult result;
    // Nothing happens when nothing is pending or a retry is already running.
    if (_pending.isEmpty() || _retrying)
        co_return result;
    _retrying = true;
    // The list is copied and cleared before any await, so tables added by other sends during this
    // retry are kept, not lost.
    const QList<Pending> tried = _pending;
    _pending.clear();
    result.attempted = static_cast<int>(tried.size());
    // A reference is reported only when exactly one table was retried.
    if (tried.size() == 1)
        result.reference = tried.first().reference;
    for (const Pending &pending : tried) {
        const std::optional<TpvOpenOrder> unread;
        const KitchenSend sent =
            co_await _sendUnsent(pending.tableId, pending.reference, pending.families, unread);
        // For each table, a kitchen error is reported in place of a print problem.
        if (sent.kitchenError)
            result.reasons.append(*sent.kitchenError);
        else if (sent.print.problem)
            result.reasons.append(*sent.print.problem);
        // Tables that failed again, or while this retry ran, wait for the next one.
        if (sent.pending)
            _keepPending(pending.tableId, pending.reference, pending.families);
    }
    _retrying = false;
    co_return result;
}

namespace {

// Lines printed whose mark the back office never confirmed, by table: marked, never printed again.
QHash<qint64, QSet<qint64>> &unmarked()
{
    // unmarked() is shared by every RoundFlow in the process, keyed by table id.
    static QHash<qint64, QSet<qint64>> lines;
    return lines;
}

// Lines this till is printing right now: a second send meanwhile leaves them to the first.
QSet<qint64> &printing()
{
    static QSet<qint64> lines;
    return lines;
}

// Takes lines off printing() however the send ends.
struct PrintingClaim
{
    QList<qint64> lines;
    // Runs when the coroutine frame ends, by return or by exception, so claimed lines are never
    // left held.
    ~PrintingClaim()
    {
        for (const qint64 line : std::as_const(lines))
            printing().remove(line);
    }
};

} // namespace

// After this, lines printed but never marked count as unsent again and may be printed again.
void RoundFlow::forgetUnmarked()
{
    unmarked().clear();
}

QCoro::Task<void> RoundFlow::_mark(qint64 tableId, QList<qint64> lineIds)
{
    // The back office takes a bounded list of ids per call.
    constexpr qsizetype kPerCall = 500;
    for (qsizetype from = 0; from < lineIds.size(); from += kPerCall) {
        const QList<qint64> part = lineIds.mid(from, kPerCall);
        co_await TpvOpenOrderService().sendToKitchen(tableId, part);
    }
}

QCoro::Task<KitchenSend> RoundFlow::_sendUnsent(qint64 tableId, QString reference, Families families,
                                                std::optional<TpvOpenOrder> order)
{
    KitchenSend sent;
    // Owed marks go first. If they fail, the send stops as pending, so those lines are never
    // printed twice.
    const QSet<qint64> owed = unmarked().value(tableId);
    if (!owed.isEmpty()) {
        try {
            co_await _mark(tableId, owed.values());
            unmarked().remove(tableId);
        } catch (const std::exception &error) {
            sent.kitchenError = displayMessage(error);
            sent.pending = true;
            co_return sent;
        }
    }
    try {
        // An order given by send() skips this read.
        if (!order)
            order = co_await TpvOpenOrderService().getOrderForTable(tableId);
    } catch (const std::exception &error) {
        sent.kitchenError = displayMessage(error);
        sent.pending = true;
        co_return sent;
    }
    // A table with no open order has nothing to send and is not left pending.
    if (!order)
        co_return sent;
    QList<TpvOpenOrderLine> unsent;
    bool unknownFamily = false;
    for (const TpvOpenOrderLine &line : std::as_const(order->lines)) {
        // Lines already sent, claimed by another send, or owed a mark are skipped.
        if (line.sentToKitchen || printing().contains(line.id) || owed.contains(line.id))
            continue;
        unsent.append(line);
        // Only a line with a product id missing from families makes the catalogue be read.
        unknownFamily = unknownFamily || (line.productId && !families.contains(*line.productId));
    }
    if (unsent.isEmpty())
        co_return sent;
    // The lines are claimed before the next await, so a concurrent send skips them.
    PrintingClaim claim;
    for (const TpvOpenOrderLine &line : std::as_const(unsent)) {
        printing().insert(line.id);
        claim.lines.append(line.id);
    }
    if (unknownFamily) {
        try {
            for (const Product &product : co_await ComanderaService().getAllProducts())
                families.insert(product.id, product.category ? std::optional<qint64>(product.category->id)
                                                             : std::nullopt);
        } catch (const std::exception &error) {
            // If the catalogue cannot be read, nothing prints and the table stays pending.
            sent.print.error = displayMessage(error);
            sent.print.problem = sent.print.error;
            sent.pending = true;
            co_return sent;
        }
    }
    QList<KitchenLine> lines;
    for (const TpvOpenOrderLine &line : std::as_const(unsent)) {
        lines.append(
            KitchenLine{TicketPrintDetail{line.description, static_cast<int>(line.quantity), line.note},
                        line.productId ? families.value(*line.productId) : std::nullopt, line.id});
    }
    const Printed printed = co_await _printLines(reference, lines);
    sent.print = printed.print;
    // For example, 4 unsent lines with 3 printed on one printer and 1 failed on another leaves the
    // table pending.
    sent.pending = printed.handled.size() < unsent.size();
    if (printed.handled.isEmpty())
        co_return sent;
    try {
        co_await _mark(tableId, printed.handled);
        sent.linesSent = static_cast<int>(printed.handled.size());
    } catch (const std::exception &error) {
        // These lines were printed but not marked. They are owed, so the next send marks them
        // without printing them again.
        QSet<qint64> &owed = unmarked()[tableId];
        for (const qint64 line : printed.handled)
            owed.insert(line);
        sent.kitchenError = displayMessage(error);
        sent.pending = true;
    }
    co_return sent;
}

QCoro::Task<RoundFlow::Printed> RoundFlow::_printLines(QString reference, QList<KitchenLine> lines)
{
    Printed printed;
    KitchenPrint &print = printed.print;
    QList<ThermalPrinter> registry;
    try {
        registry = co_await ThermalPrinterApiService().list();
    } catch (const std::exception &error) {
        print.error = displayMessage(error);
        print.problem = print.error;
        co_return printed;
    }
    // A business without printers takes its rounds without tickets.
    if (registry.isEmpty()) {
        for (const KitchenLine &line : std::as_const(lines))
            printed.handled.append(line.lineId);
        co_return printed;
    }
    const RoutedTickets routed = RoutedTickets::route(lines, routingFor(registry));
    // What no printer of this till takes cannot be printed from here by trying again: it counts as
    // sent, and the message names it.
    printed.handled = routed.unroutedIds;
    // The unrouted ids are still handled and marked, but print.unrouted is not filled in this
    // case.
    if (routed.tickets.isEmpty()) {
        print.error = kNoPrinterOnTerminal;
        print.problem = print.error;
        co_return printed;
    }
    print.unrouted = routed.unrouted;
    QStringList problems;
    // Every printer is written to at once: a slow kitchen printer does not hold up the bar's ticket.
    PrinterService printers;
    std::vector<QCoro::Task<void>> jobs;
    for (const RoutedTickets::Ticket &ticket : std::as_const(routed.tickets))
        jobs.push_back(printers.printComanda(toPrinterConfig(ticket.printer), ticket.lines,
                                             ticket.printer.name, reference));
    // Results are collected in ticket order. A failed ticket does not stop the others, and only
    // the lines of printed tickets count as handled.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const RoutedTickets::Ticket &ticket = routed.tickets.at(static_cast<qsizetype>(i));
        try {
            co_await std::move(jobs[i]);
            print.printed.append(ticket.printer.name);
            printed.handled.append(ticket.lineIds);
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
    co_return printed;
}

// Only lines listed in newQuantities are updated, one by one. The first failure returns with
// earlier updates already saved and nothing printed.
QCoro::Task<LineChange> RoundFlow::changeLines(qint64 tableId, QString tableName,
                                               QList<TpvOpenOrderLine> lines,
                                               QHash<qint64, qint64> newQuantities)
{
    LineChange change;
    QList<TpvOpenOrderLine> changed;
    for (const TpvOpenOrderLine &line : std::as_const(lines)) {
        if (newQuantities.contains(line.id))
            changed.append(line);
    }
    for (const TpvOpenOrderLine &line : std::as_const(changed)) {
        try {
            co_await TpvOpenOrderService().updateLine(tableId, line.id, newQuantities.value(line.id),
                                                      line.note);
        } catch (const std::exception &error) {
            change.saveError = displayMessage(error);
            co_return change;
        }
    }
    change.print = co_await _printChanges(tableName, changed, newQuantities);
    co_return change;
}

// Each changed line prints with its new quantity. For example, a line of 3 changed to 1 prints "…
// (antes 3)" with quantity 1, and a quantity of 0 gets the " - ANULADO" suffix. These lines carry
// no ids, so nothing is marked, and every failure ends up in print.error.
QCoro::Task<KitchenPrint> RoundFlow::_printChanges(QString tableName, QList<TpvOpenOrderLine> changed,
                                                   QHash<qint64, qint64> newQuantities)
{
    KitchenPrint print;
    try {
        const QList<ThermalPrinter> registry = co_await ThermalPrinterApiService().list();
        if (registry.isEmpty()) {
            // Here an empty registry is reported as an error, whereas _printLines() sends the
            // lines unprinted.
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
