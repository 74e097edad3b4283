#include "flows/chargeflow.h"

#include "core/errors.h"
#include "models/printerconfig.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/printerservice.h"

std::optional<QString> PrintOutcome::reason() const
{
    if (printed)
        return std::nullopt;
    if (error)
        return error;
    switch (missing) {
    case PrinterChoice::Missing::noPrinters:
        return QStringLiteral("no tienes impresoras guardadas");
    case PrinterChoice::Missing::noneForTerminal:
        return QStringLiteral("este TPV no tiene impresoras");
    case PrinterChoice::Missing::notChosen:
    case PrinterChoice::Missing::none:
        break;
    }
    return QStringLiteral("no se eligió impresora");
}

QCoro::Task<qint64> ChargeFlow::chargeTable(qint64 tableId, QString paymentMethod)
{
    const InvoiceSeriesLite series = co_await ComanderaService().getTicketSeries();
    co_return co_await TpvOpenOrderService().closeOrder(tableId, paymentMethod, series.id);
}

QCoro::Task<PartialCharge> ChargeFlow::chargePart(qint64 tableId, TpvOpenOrderService::PartialLines lines,
                                                  QString paymentMethod, std::optional<PrinterAsk> ticketOn)
{
    const InvoiceSeriesLite series = co_await ComanderaService().getTicketSeries();
    const TpvPartialCloseResult closed =
        co_await TpvOpenOrderService().closePartial(tableId, lines, paymentMethod, series.id);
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
        const AppUser user = co_await AuthService().getCurrentUser();
        co_await PrinterService().printPreCuenta(toPrinterConfig(*choice.printer), lines, tableName, user,
                                                 total);
        outcome.printed = true;
    } catch (const std::exception &error) {
        outcome.error = displayMessage(error);
    }
    co_return outcome;
}

QCoro::Task<PrintOutcome> ChargeFlow::openCashDrawer(PrinterAsk ask)
{
    PrintOutcome outcome;
    try {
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
