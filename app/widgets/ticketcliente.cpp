/*
 * Picks a thermal printer for a ticket and prints the back office's PDF on it. The user is asked
 * to choose only when the till has no single printer of its own.
 */
#include "widgets/ticketcliente.h"

#include "models/printerconfig.h"
#include "services/comanderaservice.h"
#include "services/printerservice.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvterminalservice.h"
#include "widgets/superposicion.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

QCoro::Task<std::optional<QString>> imprimirTicketCliente(QWidget *contexto, qint64 ticketId)
{
    // QPointer turns null if the context widget is destroyed during an await, so no picker is
    // opened on a widget that is gone.
    QPointer<QWidget> self(contexto);
    const QList<ThermalPrinter> impresoras = co_await ThermalPrinterApiService().list();
    if (impresoras.isEmpty())
        co_return QStringLiteral("no tienes impresoras guardadas");
    TpvTerminalService &tpv = TpvTerminalService::instance();
    std::optional<ThermalPrinter> destino = tpv.impresoraUnica(impresoras);
    if (!destino) {
        const QList<ThermalPrinter> delTpv = tpv.impresorasDelTpv(impresoras);
        if (!self || delTpv.isEmpty())
            co_return QStringLiteral("este TPV no tiene impresoras");
        QStringList nombres;
        for (const ThermalPrinter &impresora : delTpv)
            nombres.append(impresora.name);
        const std::optional<int> elegida =
            co_await elegirOpcion(self, QStringLiteral("Imprimir ticket en..."), nombres);
        if (!elegida)
            co_return QStringLiteral("no se eligió impresora");
        // The index refers to delTpv, the same list whose names were offered, so it maps back to
        // the printer that was picked.
        destino = delTpv.at(*elegida);
    }
    const QByteArray pdf = co_await ComanderaService().getTicketPdf(ticketId);
    // Nothing here catches a failure of these awaits, so it reaches the caller's co_await.
    co_await PrinterService().printTicketPdf(toPrinterConfig(*destino), pdf);
    co_return std::nullopt;
}
