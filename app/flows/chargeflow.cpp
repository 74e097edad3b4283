/*
 * Charges a table's order on the ticket series the back office returns, and runs the prints around
 * a charge. Every print method asks PrinterChoosing for a printer, returns early with the missing
 * reason when none is chosen, and catches every exception into the PrintOutcome. A print failure
 * therefore never undoes a charge. Amounts for the pre-bill and the preview come from Pricing in
 * cents and become euros only at the end.
 */
#include "flows/chargeflow.h"

#include "core/errors.h"
#include "models/pricing.h"
#include "models/printerconfig.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/printerservice.h"

#include <algorithm>

std::optional<QString> PrintOutcome::reason() const
{
    // A printed outcome gives no reason, whatever else it holds.
    if (printed)
        return std::nullopt;
    // A failure message comes before any missing-printer reason.
    if (error)
        return error;
    switch (missing) {
    case PrinterChoice::Missing::noPrinters:
        return QStringLiteral("no tienes impresoras guardadas");
    case PrinterChoice::Missing::noneForTerminal:
        return QStringLiteral("este TPV no tiene impresoras");
    case PrinterChoice::Missing::notChosen:
    // notChosen and none both fall through to the generic "no printer chosen" text.
    case PrinterChoice::Missing::none:
        break;
    }
    return QStringLiteral("no se eligió impresora");
}

QCoro::Task<qint64> ChargeFlow::chargeTable(qint64 tableId, QString paymentMethod)
{
    // The series is read again on every charge; if that read fails, it throws before the order is
    // closed.
    const InvoiceSeriesLite series = co_await ComanderaService().getTicketSeries();
    co_return co_await TpvOpenOrderService().closeOrder(tableId, paymentMethod, series.id);
}

QCoro::Task<WholeCharge> ChargeFlow::chargeWhole(qint64 tableId, QString paymentMethod,
                                                 std::optional<PrinterAsk> ticketOn)
{
    WholeCharge charge;
    charge.ticketId = co_await chargeTable(tableId, paymentMethod);
    // The ticket prints only after the charge returned. printCustomerTicket never throws, so a
    // failed print cannot hide the ticket id.
    if (ticketOn)
        charge.ticket = co_await printCustomerTicket(charge.ticketId, *ticketOn);
    co_return charge;
}

QCoro::Task<PartialCharge> ChargeFlow::chargePart(qint64 tableId, TpvOpenOrderService::PartialLines lines,
                                                  QString paymentMethod, std::optional<PrinterAsk> ticketOn)
{
    const InvoiceSeriesLite series = co_await ComanderaService().getTicketSeries();
    const TpvPartialCloseResult closed =
        co_await TpvOpenOrderService().closePartial(tableId, lines, paymentMethod, series.id);
    // The back office's mesaLibre flag becomes tableFreed; the ticket is filled in below only when
    // one was asked for.
    PartialCharge charge{closed.ticketId, closed.mesaLibre, std::nullopt};
    if (ticketOn)
        charge.ticket = co_await printCustomerTicket(closed.ticketId, *ticketOn);
    co_return charge;
}

QCoro::Task<PrintOutcome> ChargeFlow::printCustomerTicket(qint64 ticketId, PrinterAsk ask)
{
    PrintOutcome outcome;
    try {
        const PrinterChoice choice =
            co_await PrinterChoosing::choose(QStringLiteral("Imprimir ticket en..."), ask);
        if (!choice.printer) {
            outcome.missing = choice.missing;
            co_return outcome;
        }
        // The PDF is fetched only once a printer is chosen, so nothing is downloaded when there is
        // none.
        const QByteArray pdf = co_await ComanderaService().getTicketPdf(ticketId);
        co_await PrinterService().printTicketPdf(toPrinterConfig(*choice.printer), pdf);
        outcome.printed = true;
    } catch (const std::exception &error) {
        outcome.error = displayMessage(error);
    }
    co_return outcome;
}

QCoro::Task<PrintOutcome> ChargeFlow::printPreBill(QString tableName, QList<PreCuentaLine> lines,
                                                   double total, PrinterAsk ask)
{
    PrintOutcome outcome;
    try {
        const PrinterChoice choice =
            co_await PrinterChoosing::choose(QStringLiteral("Imprimir cuenta en..."), ask);
        if (!choice.printer) {
            outcome.missing = choice.missing;
            co_return outcome;
        }
        // The user is read inside the try, so failing to read it becomes the outcome's error, not
        // a throw.
        const AppUser user = co_await AuthService().getCurrentUser();
        co_await PrinterService().printPreCuenta(toPrinterConfig(*choice.printer), lines, tableName, user,
                                                 total);
        outcome.printed = true;
    } catch (const std::exception &error) {
        outcome.error = displayMessage(error);
    }
    co_return outcome;
}

qint64 ChargeFlow::chargedCents(const QList<TpvOpenOrderLine> &lines,
                                const TpvOpenOrderService::PartialLines &chosen)
{
    qint64 total = 0;
    // Each chosen pair is a line id and its units. A pair whose id is not among `lines` adds
    // nothing, and each pair adds its own part.
    for (const auto &[lineId, units] : chosen) {
        const auto line =
            std::find_if(lines.cbegin(), lines.cend(),
                         [lineId = lineId](const TpvOpenOrderLine &l) { return l.id == lineId; });
        if (line != lines.cend())
            total += Pricing::partCents(*line, units, ComanderaService::ivaFijoTicket());
    }
    return total;
}

QCoro::Task<PrintOutcome> ChargeFlow::printPreBill(QString tableName, QList<TpvOpenOrderLine> lines,
                                                   TpvOpenOrderService::PartialLines chosen, PrinterAsk ask)
{
    QList<PreCuentaLine> bill;
    qint64 total = 0;
    // In the order of the bill, not of the choice.
    for (const TpvOpenOrderLine &line : std::as_const(lines)) {
        const auto units = std::find_if(chosen.cbegin(), chosen.cend(),
                                        [&line](const auto &pair) { return pair.first == line.id; });
        if (units == chosen.cend())
            continue;
        const qint64 cents = Pricing::partCents(line, units->second, ComanderaService::ivaFijoTicket());
        // The printed quantity is the chosen units cast to int.
        bill.append({static_cast<int>(units->second), line.description, Pricing::euros(cents)});
        // The total is summed in cents and converted once. The printed total is therefore the
        // exact sum of the line cents, not a sum of rounded euro amounts.
        total += cents;
    }
    co_return co_await printPreBill(tableName, bill, Pricing::euros(total), std::move(ask));
}

QCoro::Task<TicketPreview> ChargeFlow::preview(QList<TpvOpenOrderLine> lines)
{
    TicketPreview preview;
    // Outside the try: failing to read the user throws, as the header states.
    preview.user = co_await AuthService().getCurrentUser();
    try {
        // A series that cannot be read leaves the preview without a number, but the preview is
        // still built.
        preview.number = (co_await ComanderaService().getTicketSeries()).proximoNumero();
    } catch (const std::exception &) {
        preview.number.reset();
    }
    const std::optional<double> fixed = ComanderaService::ivaFijoTicket();
    for (const TpvOpenOrderLine &line : std::as_const(lines))
        preview.lines.append({line.description, line.quantity, line.unitPrice,
                              Pricing::euros(Pricing::lineCents(line, line.quantity, fixed)), line.note,
                              Pricing::chargedRate(line.vatRate, fixed)});
    // The total is priced over the whole order by orderCents, not by adding up the preview lines.
    preview.total = Pricing::euros(Pricing::orderCents(lines, fixed));
    co_return preview;
}

QCoro::Task<PrintOutcome> ChargeFlow::openCashDrawer(PrinterAsk ask)
{
    PrintOutcome outcome;
    try {
        // Only the drawer passes firstOfTerminal, so a terminal with several printers uses its
        // first one without asking.
        const PrinterChoice choice = co_await PrinterChoosing::choose(QStringLiteral("Abrir cajón con..."),
                                                                      ask, WhenSeveral::firstOfTerminal);
        if (!choice.printer) {
            outcome.missing = choice.missing;
            co_return outcome;
        }
        co_await PrinterService().openCashDrawer(toPrinterConfig(*choice.printer));
        outcome.printed = true;
    } catch (const std::exception &error) {
        outcome.error = displayMessage(error);
    }
    co_return outcome;
}
