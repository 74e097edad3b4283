#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

class Database;

// Live notices ("ticket-creado") between the server processes that share one database,
// so an event stream held by one process hears of a ticket charged through another.
namespace Notices {

// Tells the other processes; inside a transaction it goes out when that commits.
void send(Database &db, qint64 businessId, const QByteArray &event, const QJsonObject &data);
// Calls `deliver` with every notice another process sends; false when the engine has
// no other processes to hear from (SQLite).
bool listen(Database &db,
            std::function<void(qint64 businessId, const QByteArray &event, const QJsonObject &data)> deliver);

} // namespace Notices
