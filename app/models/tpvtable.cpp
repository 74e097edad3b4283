/*
 * Converts the back office's table status text to the enum and back, and decodes a table. It also
 * lets open-order membership override the stored status.
 */
#include "models/tpvtable.h"

#include "core/json.h"

namespace TpvTableStatusX {

TpvTableStatus fromApi(const std::optional<QString> &value)
{
    // Comparing an empty optional with a string gives false, so a missing status reads as free.
    return value == QStringLiteral("OCCUPIED") ? TpvTableStatus::occupied : TpvTableStatus::free;
}

QString toApi(TpvTableStatus status)
{
    return status == TpvTableStatus::occupied ? QStringLiteral("OCCUPIED") : QStringLiteral("FREE");
}

} // namespace TpvTableStatusX

TpvTable TpvTable::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    TpvTable table;
    table.id = reader.requiredInt(QStringLiteral("id"));
    table.name = reader.text(QStringLiteral("name"));
    table.capacity = reader.optionalInt(QStringLiteral("capacity"));
    table.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    table.status = TpvTableStatusX::fromApi(reader.optionalText(QStringLiteral("status")));
    table.spaceId = reader.integer(QStringLiteral("spaceId"));
    table.spaceName = reader.text(QStringLiteral("spaceName"));
    return table;
}

// Takes the list by value and returns the changed copy. Tables whose ids are not in the set are
// left untouched, so this can only raise a table to occupied.
QList<TpvTable> tablesInService(QList<TpvTable> tables, const QSet<qint64> &withOpenOrder)
{
    for (TpvTable &table : tables) {
        if (withOpenOrder.contains(table.id))
            table.status = TpvTableStatus::occupied;
    }
    return tables;
}
