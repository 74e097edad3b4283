#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Kept by the back office: a table is occupied while it has an open order.
enum class TpvTableStatus { free, occupied };

namespace TpvTableStatusX {
// Exactly "OCCUPIED" is occupied; any other text, or none, is free.
TpvTableStatus fromApi(const std::optional<QString> &value);
// "OCCUPIED" or "FREE".
QString toApi(TpvTableStatus status);
} // namespace TpvTableStatusX

// One table of a space.
struct TpvTable
{
    qint64 id = 0;
    QString name;
    // Seats; none when not given (not 0).
    std::optional<qint64> capacity;
    // Kept and sent back unchanged on update.
    qint64 sortOrder = 0;
    TpvTableStatus status = TpvTableStatus::free;
    qint64 spaceId = 0;
    // Filled in by the back office.
    QString spaceName;

    bool isOccupied() const { return status == TpvTableStatus::occupied; }

    // Throws DecodeError: "id" is required and every present key must have its JSON type
    // ("status" a text).
    static TpvTable fromJson(const QJsonObject &json);

    friend bool operator==(const TpvTable &, const TpvTable &) = default;
};

// Occupied means an open order: the tables whose ids are in `withOpenOrder` read occupied
// whatever status is stored (a table freed by hand while it still holds a bill must not
// invite a second party). The others keep their stored status.
QList<TpvTable> tablesInService(QList<TpvTable> tables, const QSet<qint64> &withOpenOrder);
