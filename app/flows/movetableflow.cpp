/*
 * Moves a table's open order to a table the person picks from the others that TablesOverview
 * lists. Failures in listing or moving come back as a failed TableMove with the error's message
 * instead of an exception. Choosing nothing, or a table that was not offered, returns an empty
 * TableMove: nothing moved and there is no notice.
 */
#include "flows/movetableflow.h"

#include "core/errors.h"
#include "flows/tablesoverview.h"
#include "services/tpvopenorderservice.h"

#include <algorithm>

namespace {
QString quoted(const QString &text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

TableMove refused(const QString &why)
{
    // A refusal carries only the message and the failed flag, with no destination.
    return TableMove{std::nullopt, why, true};
}
} // namespace

QString MoveTableFlow::notice(const QString &tableName, const TpvTable &destination)
{
    return quoted(tableName) +
           (destination.isOccupied() ? QStringLiteral(" juntada con ") : QStringLiteral(" movida a ")) +
           quoted(destination.name) + QStringLiteral(".");
}

QCoro::Task<TableMove> MoveTableFlow::move(qint64 tableId, QString tableName, ChooseDestination choose)
{
    QList<TpvTable> offered;
    try {
        offered = (co_await TablesOverview::load()).otherTables(tableId);
    } catch (const std::exception &error) {
        // A listing that fails ends the move before `choose` is ever called.
        co_return refused(displayMessage(error));
    }
    if (offered.isEmpty())
        co_return refused(QStringLiteral("No hay otra mesa a la que moverlo."));
    const std::optional<TpvTable> chosen = co_await choose(offered);
    // Only a table that was offered: its state as listed words the notice.
    const auto destination = std::find_if(offered.cbegin(), offered.cend(), [&chosen](const TpvTable &table) {
        // A choice of none matches nothing, the same as a table that was not offered.
        return chosen && table.id == chosen->id;
    });
    if (destination == offered.cend())
        co_return TableMove{};
    try {
        // The only step that changes anything on the back office, so every earlier exit leaves the
        // order where it was.
        co_await TpvOpenOrderService().moveOrder(tableId, destination->id);
    } catch (const std::exception &error) {
        co_return refused(displayMessage(error));
    }
    co_return TableMove{*destination, notice(tableName, *destination), false};
}
