/*
 * Queries and changes the spaces (rooms) and dining tables of a business. Space rows carry a
 * computed count of their tables, and table rows carry the name of their space; both come from
 * shared SELECT prefixes to which each method appends its filter and order. Several reads take a
 * row lock first: the business for space names, the space for table names and space lookups, and
 * the table for its open order. This keeps a check and the write that follows it from interleaving
 * with another writer. setTableStatus() refuses to free a table that still has an open order,
 * checking and writing in one transaction.
 */
#include "data/spacesstore.h"

#include "storage/database.h"

namespace {

// The count is a correlated subquery per space, so a space without tables shows 0 rather than
// dropping out of the list.
const QString kSpaceSelect = QStringLiteral(
    "SELECT s.id, s.name, s.color, s.sort_order,"
    " (SELECT COUNT(*) FROM dining_tables t WHERE t.space_id = s.id) AS table_count FROM spaces s");
// Inner join: a table is returned only together with its space's row, which supplies space_name.
const QString kTableSelect =
    QStringLiteral("SELECT t.id, t.name, t.capacity, t.sort_order, t.status, t.space_id, s.name AS space_name"
                   " FROM dining_tables t JOIN spaces s ON s.id = t.space_id");

// An unset capacity binds as a null QVariant, so the column is stored as NULL rather than 0.
// tableRecord() maps it back to an empty optional.
QVariant capacityValue(const TableFields &fields)
{
    return fields.capacity ? QVariant(*fields.capacity) : QVariant();
}

} // namespace

SpaceRecord SpacesStore::spaceRecord(const QSqlRecord &row)
{
    return SpaceRecord{
        row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("name")).toString(),
        row.value(QStringLiteral("color")).toString(), row.value(QStringLiteral("sort_order")).toLongLong(),
        row.value(QStringLiteral("table_count")).toLongLong()};
}

TableRecord SpacesStore::tableRecord(const QSqlRecord &row)
{
    // A NULL capacity reads back as no value, which keeps a capacity of 0 distinct from an unknown
    // one.
    const QVariant capacity = row.value(QStringLiteral("capacity"));
    return TableRecord{row.value(QStringLiteral("id")).toLongLong(),
                       row.value(QStringLiteral("name")).toString(),
                       capacity.isNull() ? std::nullopt : std::optional<qint64>(capacity.toLongLong()),
                       row.value(QStringLiteral("sort_order")).toLongLong(),
                       row.value(QStringLiteral("status")).toString(),
                       row.value(QStringLiteral("space_id")).toLongLong(),
                       row.value(QStringLiteral("space_name")).toString()};
}

QList<SpaceRecord> SpacesStore::spaces(qint64 businessId)
{
    QList<SpaceRecord> spaces;
    for (const QSqlRecord &row :
         _db.select(kSpaceSelect + QStringLiteral(" WHERE s.business_id = ? ORDER BY s.sort_order, s.id"),
                    {businessId}))
        spaces.append(spaceRecord(row));
    return spaces;
}

std::optional<SpaceRecord> SpacesStore::space(qint64 businessId, qint64 id)
{
    // Inside a write the space's row stays locked: its removal (which counts its tables)
    // and a new table in it run one after the other.
    _db.lockRow(QStringLiteral("spaces"), id);
    const auto row = _db.selectOne(kSpaceSelect + QStringLiteral(" WHERE s.id = ? AND s.business_id = ?"),
                                   {id, businessId});
    if (!row)
        return std::nullopt;
    return spaceRecord(*row);
}

bool SpacesStore::spaceNameTaken(qint64 businessId, const QString &name, qint64 exceptId)
{
    // Name checks of one business wait for each other here, so a name taken a moment ago
    // is seen taken (the unique index on the folded name backs it).
    _db.lockRow(QStringLiteral("businesses"), businessId);
    return _db
        .selectOne(QStringLiteral("SELECT id FROM spaces WHERE business_id = ? AND name = ? COLLATE NOCASE"
                                  " AND id <> ?"),
                   {businessId, name, exceptId})
        .has_value();
}

qint64 SpacesStore::createSpace(qint64 businessId, const SpaceFields &fields)
{
    return _db.insert(
        QStringLiteral("INSERT INTO spaces (business_id, name, color, sort_order) VALUES (?, ?, ?, ?)"),
        {businessId, fields.name, fields.color, fields.sortOrder});
}

void SpacesStore::updateSpace(qint64 businessId, qint64 id, const SpaceFields &fields)
{
    _db.exec(QStringLiteral(
                 "UPDATE spaces SET name = ?, color = ?, sort_order = ? WHERE id = ? AND business_id = ?"),
             {fields.name, fields.color, fields.sortOrder, id, businessId});
}

void SpacesStore::removeSpace(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("DELETE FROM spaces WHERE id = ? AND business_id = ?"), {id, businessId});
}

QList<TableRecord> SpacesStore::tables(qint64 businessId)
{
    QList<TableRecord> tables;
    // Ordered by the space's sort_order and id, then the table's sort_order and id. Tables of one
    // room stay together, and ties in sort_order fall back to id.
    for (const QSqlRecord &row :
         _db.select(kTableSelect + QStringLiteral(" WHERE t.business_id = ?"
                                                  " ORDER BY s.sort_order, s.id, t.sort_order, t.id"),
                    {businessId}))
        tables.append(tableRecord(row));
    return tables;
}

std::optional<TableRecord> SpacesStore::table(qint64 businessId, qint64 id)
{
    const auto row = _db.selectOne(kTableSelect + QStringLiteral(" WHERE t.id = ? AND t.business_id = ?"),
                                   {id, businessId});
    if (!row)
        return std::nullopt;
    return tableRecord(*row);
}

bool SpacesStore::tableNameTaken(qint64 spaceId, const QString &name, qint64 exceptId)
{
    // Per space, as the names are unique per space.
    _db.lockRow(QStringLiteral("spaces"), spaceId);
    return _db
        .selectOne(
            QStringLiteral("SELECT id FROM dining_tables WHERE space_id = ? AND name = ? COLLATE NOCASE"
                           " AND id <> ?"),
            {spaceId, name, exceptId})
        .has_value();
}

qint64 SpacesStore::createTable(qint64 businessId, const TableFields &fields)
{
    return _db.insert(
        QStringLiteral("INSERT INTO dining_tables (business_id, space_id, name, capacity, sort_order)"
                       " VALUES (?, ?, ?, ?, ?)"),
        {businessId, fields.spaceId, fields.name, capacityValue(fields), fields.sortOrder});
}

void SpacesStore::updateTable(qint64 businessId, qint64 id, const TableFields &fields)
{
    _db.exec(QStringLiteral("UPDATE dining_tables SET space_id = ?, name = ?, capacity = ?, sort_order = ?"
                            " WHERE id = ? AND business_id = ?"),
             {fields.spaceId, fields.name, capacityValue(fields), fields.sortOrder, id, businessId});
}

// Asking for FREE while hasOpenOrder() finds an order returns from the lambda before the update,
// leaving done false. Any other status, OCCUPIED included, is written without the check. Because
// the check runs inside the same transaction, the table lock it takes stands between the answer
// and the update.
bool SpacesStore::setTableStatus(qint64 businessId, qint64 id, const QString &status)
{
    bool done = false;
    _db.transaction([&] {
        // Compared with the exact text FREE, so only that spelling triggers the open-order check.
        if (status == QLatin1String("FREE") && hasOpenOrder(id))
            return;
        _db.exec(QStringLiteral("UPDATE dining_tables SET status = ? WHERE id = ? AND business_id = ?"),
                 {status, id, businessId});
        done = true;
    });
    return done;
}

bool SpacesStore::hasOpenOrder(qint64 tableId)
{
    // The table's row first, as a round takes it: no order opens between this answer and
    // the write that relies on it (freeing or removing the table).
    _db.lockRow(QStringLiteral("dining_tables"), tableId);
    // Any row in open_orders with this table_id counts, whatever its lines.
    return _db.selectOne(QStringLiteral("SELECT id FROM open_orders WHERE table_id = ?"), {tableId})
        .has_value();
}

// Does not look at open orders itself. A caller that must refuse to remove an occupied table calls
// hasOpenOrder() in the same transaction first, so it decides on a locked answer.
void SpacesStore::removeTable(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("DELETE FROM dining_tables WHERE id = ? AND business_id = ?"), {id, businessId});
}
