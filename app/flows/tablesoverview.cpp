/*
 * Builds the till's snapshot of tables, rooms and open orders. load() reads the three lists from
 * the back office one after another and hands them to from(). from() sorts the orders by id, works
 * out the tables in service from which tables hold an order, and sums each order into an
 * OpenTable. The lookups after it scan the stored lists in turn and return the first match, or
 * nothing.
 */
#include "flows/tablesoverview.h"

#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"

#include <QSet>

#include <algorithm>

QCoro::Task<TablesOverview> TablesOverview::load()
{
    // The reads run one after another, not together; a throw from any of them leaves load() with
    // no result.
    const QList<TpvTable> tables = co_await TpvSpacesService().getTables();
    const QList<TpvSpace> spaces = co_await TpvSpacesService().getSpaces();
    const QList<TpvOpenOrder> orders = co_await TpvOpenOrderService().listOpenOrders();
    co_return from(tables, spaces, orders);
}

TablesOverview TablesOverview::from(const QList<TpvTable> &tables, QList<TpvSpace> spaces,
                                    QList<TpvOpenOrder> orders)
{
    TablesOverview overview;
    overview.spaces = std::move(spaces);
    // Sorting by id puts openTables in ascending id order; stable_sort keeps orders with equal ids
    // in the order they were given.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const TpvOpenOrder &a, const TpvOpenOrder &b) { return a.id < b.id; });
    // The ids of the tables holding an order, handed to tablesInService with every table read.
    QSet<qint64> withOrder;
    for (const TpvOpenOrder &order : std::as_const(orders))
        withOrder.insert(order.tableId);
    overview.tables = tablesInService(tables, withOrder);
    for (const TpvOpenOrder &order : std::as_const(orders)) {
        OpenTable open;
        open.tableId = order.tableId;
        open.tableName = order.tableName;
        // Looks the table up in overview.tables, which is set just above. A table not among them,
        // or a room whose name is empty, leaves spaceName unset.
        if (const std::optional<TpvTable> table = overview.table(order.tableId)) {
            const QString space = overview.spaceName(*table);
            if (!space.isEmpty())
                open.spaceName = space;
        }
        open.total = order.totalAmount;
        for (const TpvOpenOrderLine &line : order.lines) {
            // Only unsent lines count: lines of 2 unsent, 3 sent and 1 unsent give unitsNotSent 3.
            if (!line.sentToKitchen)
                open.unitsNotSent += line.quantity;
        }
        overview.openTables.append(open);
    }
    return overview;
}

std::optional<TpvTable> TablesOverview::table(qint64 id) const
{
    for (const TpvTable &candidate : tables) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

std::optional<OpenTable> TablesOverview::openTable(qint64 tableId) const
{
    for (const OpenTable &open : openTables) {
        if (open.tableId == tableId)
            return open;
    }
    return std::nullopt;
}

QString TablesOverview::spaceName(const TpvTable &table) const
{
    for (const TpvSpace &space : spaces) {
        if (space.id == table.spaceId)
            return space.name;
    }
    // No room read has that id, so it falls back to the name the table itself carries, which may
    // be empty.
    return table.spaceName;
}

QHash<qint64, double> TablesOverview::totals() const
{
    QHash<qint64, double> byTable;
    // insert overwrites, so with two open orders on one table the later one in openTables (the
    // higher id) gives the total.
    for (const OpenTable &open : openTables)
        byTable.insert(open.tableId, open.total);
    return byTable;
}

QList<TpvTable> TablesOverview::otherTables(qint64 tableId) const
{
    QList<TpvTable> others;
    for (const TpvTable &candidate : tables) {
        if (candidate.id != tableId)
            others.append(candidate);
    }
    return others;
}
