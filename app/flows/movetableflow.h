#pragma once

#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What moving a table gave.
struct TableMove
{
    // The table the order went to (as listed when it was offered); none when nothing moved.
    std::optional<TpvTable> destination;
    // What the person is told: how the order moved, or why it did not; none when they chose no
    // destination.
    std::optional<QString> notice;
    // The notice tells a failure.
    bool failed = false;
};

// Moving a table's open order to another table; the back office merges the two bills when the
// destination has an order, and decides whether a move is allowed.
class MoveTableFlow
{
public:
    // Picks one of the offered tables, or none.
    using ChooseDestination = std::function<QCoro::Task<std::optional<TpvTable>>(QList<TpvTable> offered)>;

    // Offers every other table, in the order the back office lists them, asks `choose` and moves the
    // order of `tableId` (named `tableName` in the notice) to the chosen one.
    static QCoro::Task<TableMove> move(qint64 tableId, QString tableName, ChooseDestination choose);

    // "\"5\" movida a \"6\"." onto a free table, "\"5\" juntada con \"6\"." onto an occupied one.
    static QString notice(const QString &tableName, const TpvTable &destination);
};
