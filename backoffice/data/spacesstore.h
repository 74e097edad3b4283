#pragma once

#include <QList>
#include <QString>

#include <optional>

class Database;
class QSqlRecord;

// A room of the premises with the number of its tables.
struct SpaceRecord
{
    qint64 id = 0;
    QString name;
    QString color;
    qint64 sortOrder = 0;
    qint64 tableCount = 0;
};

struct SpaceFields
{
    QString name;
    QString color;
    qint64 sortOrder = 0;
};

// A table with the name of its room.
struct TableRecord
{
    qint64 id = 0;
    QString name;
    std::optional<qint64> capacity;
    qint64 sortOrder = 0;
    // "FREE" or "OCCUPIED".
    QString status;
    qint64 spaceId = 0;
    QString spaceName;
};

struct TableFields
{
    QString name;
    std::optional<qint64> capacity;
    qint64 spaceId = 0;
    qint64 sortOrder = 0;
};

// The queries of the spaces and tables of a business. Every method is scoped by the
// business, so another business's rooms and tables are never found.
class SpacesStore
{
public:
    explicit SpacesStore(Database &db) : _db(db) {}

    QList<SpaceRecord> spaces(qint64 businessId);
    std::optional<SpaceRecord> space(qint64 businessId, qint64 id);
    // Names are unique per business without regard to case; `exceptId` is the space being
    // renamed (0 for a new one).
    bool spaceNameTaken(qint64 businessId, const QString &name, qint64 exceptId);
    qint64 createSpace(qint64 businessId, const SpaceFields &fields);
    void updateSpace(qint64 businessId, qint64 id, const SpaceFields &fields);
    void removeSpace(qint64 businessId, qint64 id);

    // Every table, grouped by room in the rooms' order.
    QList<TableRecord> tables(qint64 businessId);
    std::optional<TableRecord> table(qint64 businessId, qint64 id);
    // Table names are unique within a room without regard to case.
    bool tableNameTaken(qint64 spaceId, const QString &name, qint64 exceptId);
    qint64 createTable(qint64 businessId, const TableFields &fields);
    void updateTable(qint64 businessId, qint64 id, const TableFields &fields);
    // False, and nothing changed, when asked to free a table that has an open order:
    // occupied means an order is open.
    bool setTableStatus(qint64 businessId, qint64 id, const QString &status);
    bool hasOpenOrder(qint64 tableId);
    void removeTable(qint64 businessId, qint64 id);

private:
    static SpaceRecord spaceRecord(const QSqlRecord &row);
    static TableRecord tableRecord(const QSqlRecord &row);

    Database &_db;
};
