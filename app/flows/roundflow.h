#pragma once

#include "models/carrito.h"
#include "models/printerrouting.h"
#include "models/ticketprintdetail.h"
#include "models/tpvopenorder.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A line of a kitchen ticket with the family that decides its printer (none for a product
// typed by hand or outside every family).
struct KitchenLine
{
    TicketPrintDetail detail;
    std::optional<qint64> familyId;
    // The line of the table's order it prints, when it is one.
    qint64 lineId = 0;
};

// Kitchen lines grouped by the printer that prints them, in order of first appearance.
struct RoutedTickets
{
    struct Ticket
    {
        ThermalPrinter printer;
        QList<TicketPrintDetail> lines;
        QList<qint64> lineIds;
    };
    QList<Ticket> tickets;
    // Lines no printer of this till takes.
    QStringList unrouted;
    QList<qint64> unroutedIds;

    // Every line by the family rule of `routing` (PrinterRouting::printerFor).
    static RoutedTickets route(const QList<KitchenLine> &lines, const PrinterRouting &routing);
};

// A printer that did not print its ticket, and why.
struct PrinterFailure
{
    qint64 printerId = 0;
    QString printer;
    QString reason;
};

// What became of the kitchen tickets of a round or of a change to it.
struct KitchenPrint
{
    QStringList printed;
    QList<PrinterFailure> failed;
    QStringList unrouted;
    // Nothing could be printed at all (the printers could not be read, no line has a printer).
    std::optional<QString> error;
    // What a person is told went wrong; none when every ticket printed.
    std::optional<QString> problem;
};

// What sending a table's unsent lines to the kitchen gave.
struct KitchenSend
{
    // The order could not be read or its lines could not be marked sent.
    std::optional<QString> kitchenError;
    KitchenPrint print;
    // Lines that stay unsent through this till's fault (a printer or a call failed): a retry
    // can send them.
    bool pending = false;
    // Lines of the order printed (or, with no printer here, simply marked) by this send.
    int linesSent = 0;
};

// What sending a round gave.
struct RoundResult
{
    // The back office holds the round: the cart it came from is spent.
    bool saved = false;
    // Not saved, and why (nothing was printed; the cart stays).
    std::optional<QString> saveError;
    // Saved, but the order could not be read or its lines not marked sent; left for
    // retryPending().
    std::optional<QString> kitchenError;
    KitchenPrint print;
};

// What changing quantities of a table's order gave.
struct LineChange
{
    // The back office refused a change (its message): nothing was printed, and sending every
    // change again is safe (quantities are absolute).
    std::optional<QString> saveError;
    // The "MODIFICADO" tickets, when every change was saved.
    KitchenPrint print;
};

// What a retry of the pending kitchen tickets gave.
struct KitchenRetryResult
{
    // Tables tried; `reference` names the table when it was only one.
    int attempted = 0;
    QString reference;
    // One per table still pending after this retry.
    QStringList reasons;
};

// Sending a round to a table: the round saved on the back office (sent again with the same
// idempotency key after a failed save), then every line of the table's order not yet sent to the
// kitchen (this round's and any an earlier failed send left) printed on the printer its family
// routes it to, and only the lines that printed marked sent. Lines a printer did not print stay
// unsent on the back office, where the home and the table order screen show them, and
// retryPending() or sendUnsent() sends them later.
//
// Lines that printed but whose mark did not reach the back office are remembered for the rest of
// the run: the next send to that table marks them without printing them again.
//
// Held by a screen through a shared pointer: a round that was saved keeps printing when the
// screen closes meanwhile.
class RoundFlow : public std::enable_shared_from_this<RoundFlow>
{
public:
    static inline const QString kNoPrinterOnTerminal =
        QStringLiteral("Ningún producto tiene impresora en este TPV. Asigna familias a sus impresoras en "
                       "Perfil → Impresoras.");

    // `onSaved` runs once the back office holds the round, before the kitchen and the tickets.
    QCoro::Task<RoundResult> send(qint64 tableId, QString tableName, QList<CarritoLinea> lines,
                                  std::function<void()> onSaved = {});
    // Sends what the table's order still has unsent, as a round's send does.
    QCoro::Task<KitchenSend> sendUnsent(qint64 tableId, QString tableName);
    QCoro::Task<KitchenRetryResult> retryPending();

    bool hasPending() const { return !_pending.isEmpty(); }
    bool retrying() const { return _retrying; }

    // Sets lines of a table's order to new quantities (line id → quantity, 0 cancels the line),
    // one after another in the order of `lines` (the order as loaded), keeping each line's note;
    // then the kitchen gets a "MODIFICADO" ticket of the changed lines, routed by the family of
    // their product. Lines of `lines` not in `newQuantities` are left as they are.
    static QCoro::Task<LineChange> changeLines(qint64 tableId, QString tableName,
                                               QList<TpvOpenOrderLine> lines,
                                               QHash<qint64, qint64> newQuantities);

    static QList<KitchenLine> kitchenLines(const QList<CarritoLinea> &lines);
    // The routing of the current till terminal over `registry`.
    static PrinterRouting routingFor(const QList<ThermalPrinter> &registry);
    // Forgets the lines remembered as printed but not marked (a new run).
    static void forgetUnmarked();

private:
    using Families = QHash<qint64, std::optional<qint64>>;
    struct InFlight
    {
        qint64 tableId = 0;
        QByteArray body;
        QString key;
    };
    struct Pending
    {
        qint64 tableId = 0;
        QString reference;
        Families families;
    };
    struct Printed
    {
        KitchenPrint print;
        // Lines printed, or with no printer on this till: nothing more to do for them.
        QList<qint64> handled;
    };

    // `order` is the table's order when the caller has it fresh, else it is read.
    static QCoro::Task<KitchenSend> _sendUnsent(qint64 tableId, QString reference, Families families,
                                                std::optional<TpvOpenOrder> order);
    static QCoro::Task<Printed> _printLines(QString reference, QList<KitchenLine> lines);
    // The "MODIFICADO" tickets of changed lines: each with its new quantity (0: cancelled).
    static QCoro::Task<KitchenPrint> _printChanges(QString tableName, QList<TpvOpenOrderLine> changed,
                                                   QHash<qint64, qint64> newQuantities);
    static QCoro::Task<void> _mark(qint64 tableId, QList<qint64> lineIds);
    void _keepPending(qint64 tableId, const QString &reference, const Families &families);

    std::optional<InFlight> _inFlight;
    QList<Pending> _pending;
    bool _retrying = false;
};
