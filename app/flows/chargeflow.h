#pragma once

#include "flows/printerchoice.h"
#include "models/ticketpreview.h"
#include "models/ticketprintdetail.h"
#include "models/tpvopenorder.h"
#include "services/tpvopenorderservice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// What became of a document sent to a printer chosen by PrinterChoosing.
struct PrintOutcome
{
    bool printed = false;
    // No printer was used: why (none when a printer was used).
    PrinterChoice::Missing missing = PrinterChoice::Missing::none;
    // The printers, the document or the printer failed.
    std::optional<QString> error;

    // Why the customer ticket did not print, in lower case for "..., pero no se pudo imprimir: "
    // ("no tienes impresoras guardadas", "este TPV no tiene impresoras", "no se eligió impresora"
    // or the failure); none when it printed.
    std::optional<QString> reason() const;
};

// What charging a whole table gave.
struct WholeCharge
{
    qint64 ticketId = 0;
    // The customer ticket, when one was asked for.
    std::optional<PrintOutcome> ticket;
};
Q_DECLARE_METATYPE(WholeCharge)

// What charging part of a table gave.
struct PartialCharge
{
    qint64 ticketId = 0;
    // The charge left the table free.
    bool tableFreed = false;
    // The customer ticket, when one was asked for.
    std::optional<PrintOutcome> ticket;
};

// Charging a table, whole or in part, on the business's ticket series, and what goes to the
// till's printer around it: the pre-bill before charging, the customer ticket after, the cash
// drawer. A charge the back office refused throws (its message); once charged, a print that
// fails never undoes it and is told in the outcome.
class ChargeFlow
{
public:
    // The whole table: the ticket's id.
    QCoro::Task<qint64> chargeTable(qint64 tableId, QString paymentMethod);
    // The whole table; with `ticketOn`, the customer ticket follows.
    QCoro::Task<WholeCharge> chargeWhole(qint64 tableId, QString paymentMethod,
                                         std::optional<PrinterAsk> ticketOn);
    // The chosen units of some lines; with `ticketOn`, the customer ticket follows.
    QCoro::Task<PartialCharge> chargePart(qint64 tableId, TpvOpenOrderService::PartialLines lines,
                                          QString paymentMethod, std::optional<PrinterAsk> ticketOn);
    // The back office's PDF of the ticket on this till's printer ("Imprimir ticket en...").
    QCoro::Task<PrintOutcome> printCustomerTicket(qint64 ticketId, PrinterAsk ask);
    // The pre-bill ("Imprimir cuenta en...") of the chosen lines, with the user that prints it.
    QCoro::Task<PrintOutcome> printPreBill(QString tableName, QList<PreCuentaLine> lines, double total,
                                           PrinterAsk ask);
    // The pre-bill of the chosen units of an order's lines, each line at what charging it would
    // charge.
    QCoro::Task<PrintOutcome> printPreBill(QString tableName, QList<TpvOpenOrderLine> lines,
                                           TpvOpenOrderService::PartialLines chosen, PrinterAsk ask);
    // What charging the chosen units of `lines` charges, in cents (models/pricing.h).
    static qint64 chargedCents(const QList<TpvOpenOrderLine> &lines,
                               const TpvOpenOrderService::PartialLines &chosen);
    // The ticket charging every line would give, for the preview: the user that charges, the
    // lines at the rate charged, and the number the series gives next (none when it cannot be
    // read). Throws when the user cannot be read.
    QCoro::Task<TicketPreview> preview(QList<TpvOpenOrderLine> lines);
    // The drawer pulse on this till's printer: the first the terminal lists, else the only one,
    // else the one chosen in "Abrir cajón con...".
    QCoro::Task<PrintOutcome> openCashDrawer(PrinterAsk ask);
};
