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
};

// Kitchen lines grouped by the printer that prints them, in order of first appearance.
struct RoutedTickets
{
    struct Ticket
    {
        ThermalPrinter printer;
        QList<TicketPrintDetail> lines;
    };
    QList<Ticket> tickets;
    // Lines no printer of this till takes.
    QStringList unrouted;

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

// What sending a round gave.
struct RoundResult
{
    // The back office holds the round: the cart it came from is spent.
    bool saved = false;
    // Not saved, and why (nothing was printed; the cart stays).
    std::optional<QString> saveError;
    // Saved, but the kitchen call failed: nothing printed yet, left for retryPending().
    std::optional<QString> kitchenError;
    KitchenPrint print;
};

// What a retry of the pending kitchen tickets gave.
struct KitchenRetryResult
{
    // Rounds tried; `reference` names the round when it was only one.
    int attempted = 0;
    QString reference;
    // One per round still pending after this retry.
    QStringList reasons;
};

// Sending a round to a table: the round saved on the back office (sent again with the same
// idempotency key after a failed save), the table's round sent to the kitchen, and one kitchen
// ticket per printer with the lines its families route to it. A saved round whose kitchen call
// failed, or whose tickets some printers did not print, stays pending: retryPending() does what
// is missing, on those printers only, without saving anything again.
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
    QCoro::Task<KitchenRetryResult> retryPending();

    bool hasPending() const { return !_pending.isEmpty(); }
    bool retrying() const { return _retrying; }

    // The "MODIFICADO" tickets of changed lines already sent: each changed line with its new
    // quantity (0: cancelled), routed by the family of its product.
    static QCoro::Task<KitchenPrint> printChanges(QString tableName, QList<TpvOpenOrderLine> changed,
                                                  QHash<qint64, qint64> newQuantities);

    static QList<KitchenLine> kitchenLines(const QList<CarritoLinea> &lines);
    // The routing of the current till terminal over `registry`.
    static PrinterRouting routingFor(const QList<ThermalPrinter> &registry);

private:
    struct InFlight
    {
        qint64 tableId = 0;
        QByteArray body;
        QString key;
    };
    struct Pending
    {
        int id = 0;
        qint64 tableId = 0;
        QString reference;
        QList<KitchenLine> lines;
        // Only these printers (all when empty).
        QSet<qint64> printers;
        bool kitchenMissing = false;
    };

    // Prints a round's tickets; with `only`, on those printers alone.
    static QCoro::Task<KitchenPrint> _printRound(QString reference, QList<KitchenLine> lines,
                                                 QSet<qint64> only);

    std::optional<InFlight> _inFlight;
    QList<Pending> _pending;
    int _lastPending = 0;
    bool _retrying = false;
};
