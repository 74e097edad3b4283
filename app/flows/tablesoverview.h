#pragma once

#include "models/tpvopenorder.h"
#include "models/tpvspace.h"
#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One open order of a table, summed up.
struct OpenTable
{
    qint64 tableId = 0;
    QString tableName;
    // The name of the table's room; none when the table was not among the tables read.
    std::optional<QString> spaceName;
    // Tax included, as the back office computes it.
    double total = 0.0;
    // Units on lines not yet sent to the kitchen.
    qint64 unitsNotSent = 0;

    friend bool operator==(const OpenTable &, const OpenTable &) = default;
};

// The premises as a till sees them at one moment: every table, occupied while it holds an
// open order whatever status is stored; the rooms; and each open order's total and units not
// sent. Read from the back office in one go by load(); a plain value that screens and flows
// keep and ask.
struct TablesOverview
{
    QList<TpvTable> tables;
    QList<TpvSpace> spaces;
    // In the order the orders were opened.
    QList<OpenTable> openTables;

    // Tables, rooms and open orders. Throws ServiceError when any of them cannot be read.
    static QCoro::Task<TablesOverview> load();
    // Put together from what the back office gave.
    static TablesOverview from(const QList<TpvTable> &tables, QList<TpvSpace> spaces,
                               QList<TpvOpenOrder> orders);

    std::optional<TpvTable> table(qint64 id) const;
    std::optional<OpenTable> openTable(qint64 tableId) const;
    // The room's name as the rooms read say, else as the table carries it.
    QString spaceName(const TpvTable &table) const;
    // Table id → total of its open order.
    QHash<qint64, double> totals() const;
    // The tables an order on `tableId` can move to: every other one.
    QList<TpvTable> otherTables(qint64 tableId) const;
};
