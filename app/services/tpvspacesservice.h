#pragma once

#include "models/tpvspace.h"
#include "models/tpvtable.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AuthHttpClient;

// Spaces (rooms) and their tables on the back office. Holds nothing but the shared client;
// nothing is cached. A status outside an operation's success set fails with the server's
// "message", else its "detail", else the operation's fallback text.
class TpvSpacesService
{
public:
    TpvSpacesService();
    explicit TpvSpacesService(AuthHttpClient &client);

    // GET /api/tpv/spaces (200).
    QCoro::Task<QList<TpvSpace>> getSpaces();
    // GET /api/tpv/tables (200): the tables of every space.
    QCoro::Task<QList<TpvTable>> getTables();
    // The tables as the order-taking screens show them: GET /api/tpv/tables, then
    // /api/tpv/open-orders, every table with an open order occupied (tablesInService).
    QCoro::Task<QList<TpvTable>> getTablesInService();
    // POST /api/tpv/spaces (200, 201).
    // Rooms are listed by `sortOrder`, then by id.
    QCoro::Task<TpvSpace> createSpace(QString name, QString color, qint64 sortOrder = 0);
    // PUT /api/tpv/spaces/{id} (200).
    QCoro::Task<TpvSpace> updateSpace(qint64 id, QString name, QString color, qint64 sortOrder);
    // DELETE /api/tpv/spaces/{id} (200, 204).
    QCoro::Task<void> deleteSpace(qint64 id);
    // POST /api/tpv/tables (200, 201).
    QCoro::Task<TpvTable> createTable(QString name, std::optional<qint64> capacity, qint64 spaceId);
    // PUT /api/tpv/tables/{id} (200).
    QCoro::Task<TpvTable> updateTable(qint64 id, QString name, std::optional<qint64> capacity, qint64 spaceId,
                                      qint64 sortOrder);
    // PATCH /api/tpv/tables/{id}/status (200).
    QCoro::Task<TpvTable> updateTableStatus(qint64 id, TpvTableStatus status);
    // DELETE /api/tpv/tables/{id} (200, 204).
    QCoro::Task<void> deleteTable(qint64 id);

    // Bodies, keys in the order the back office documents.
    static QByteArray spaceBody(const QString &name, const QString &color, qint64 sortOrder);
    static QByteArray tableBody(const QString &name, std::optional<qint64> capacity, qint64 spaceId,
                                qint64 sortOrder);
    static QByteArray statusBody(TpvTableStatus status);

private:
    AuthHttpClient &_client;
};
