/*
 * Maps room and table maintenance onto REST calls through the shared client, one request per
 * operation. Bodies come from the static builders, and each reply is parsed into TpvSpace or
 * TpvTable records after its status is checked. getTablesInService() is the only call that
 * combines two requests: it loads the tables, then the open orders through a TpvOpenOrderService
 * on the same client, and joins the two. Nothing is cached, so every call goes to the back office.
 */
#include "services/tpvspacesservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"
#include "services/recordreplies.h"
#include "services/tpvopenorderservice.h"

namespace {

const QString kSpaces = QStringLiteral("/api/tpv/spaces");
const QString kTables = QStringLiteral("/api/tpv/tables");

// Builds an item path from a collection: itemPath(kTables, 5) gives "/api/tpv/tables/5".
QString itemPath(const QString &collection, qint64 id)
{
    return collection + QLatin1Char('/') + QString::number(id);
}

} // namespace

TpvSpacesService::TpvSpacesService() : TpvSpacesService(AuthHttpClient::instance()) {}

TpvSpacesService::TpvSpacesService(AuthHttpClient &client) : _client(client) {}

QByteArray TpvSpacesService::spaceBody(const QString &name, const QString &color, qint64 sortOrder)
{
    // Create and update share this body: name, color and sortOrder, in that order.
    return OrderedJsonObject()
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("color"), color)
        .add(QStringLiteral("sortOrder"), QJsonValue(sortOrder))
        .toJson();
}

QByteArray TpvSpacesService::tableBody(const QString &name, std::optional<qint64> capacity, qint64 spaceId,
                                       qint64 sortOrder)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("name"), name);
    // A table without capacity sends an explicit null rather than leaving the key out.
    if (capacity)
        body.add(QStringLiteral("capacity"), QJsonValue(*capacity));
    else
        body.addNull(QStringLiteral("capacity"));
    body.add(QStringLiteral("spaceId"), QJsonValue(spaceId));
    body.add(QStringLiteral("sortOrder"), QJsonValue(sortOrder));
    return body.toJson();
}

QByteArray TpvSpacesService::statusBody(TpvTableStatus status)
{
    // The status is written as the text TpvTableStatusX::toApi() gives for it.
    return OrderedJsonObject().add(QStringLiteral("status"), TpvTableStatusX::toApi(status)).toJson();
}

QCoro::Task<QList<TpvSpace>> TpvSpacesService::getSpaces()
{
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kSpaces);
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudieron cargar los espacios."));
    co_return RecordReplies::list<TpvSpace>(response.rawBody);
}

QCoro::Task<QList<TpvTable>> TpvSpacesService::getTables()
{
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kTables);
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudieron cargar las mesas."));
    co_return RecordReplies::list<TpvTable>(response.rawBody);
}

QCoro::Task<QList<TpvTable>> TpvSpacesService::getTablesInService()
{
    // The two requests run one after the other. A failure of either throws before anything is
    // returned, so callers never get tables without the occupancy applied.
    const QList<TpvTable> tables = co_await getTables();
    QSet<qint64> withOrder;
    // A set is used, so several orders on one table count once. Only table ids are kept from the
    // orders.
    for (const TpvOpenOrder &order : co_await TpvOpenOrderService(_client).listOpenOrders())
        withOrder.insert(order.tableId);
    co_return tablesInService(tables, withOrder);
}

QCoro::Task<TpvSpace> TpvSpacesService::createSpace(QString name, QString color, qint64 sortOrder)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), kSpaces, spaceBody(name, color, sortOrder));
    RecordReplies::requireStatus(response, {200, 201}, QStringLiteral("No se pudo crear el espacio."));
    co_return RecordReplies::one<TpvSpace>(response.rawBody);
}

QCoro::Task<TpvSpace> TpvSpacesService::updateSpace(qint64 id, QString name, QString color, qint64 sortOrder)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("PUT"), itemPath(kSpaces, id),
                                                           spaceBody(name, color, sortOrder));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo actualizar el espacio."));
    co_return RecordReplies::one<TpvSpace>(response.rawBody);
}

QCoro::Task<void> TpvSpacesService::deleteSpace(qint64 id)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("DELETE"), itemPath(kSpaces, id));
    // Deletion accepts 200 or 204 and reads no body, since a 204 reply has none.
    RecordReplies::requireStatus(response, {200, 204}, QStringLiteral("No se pudo eliminar el espacio."));
}

QCoro::Task<TpvTable> TpvSpacesService::createTable(QString name, std::optional<qint64> capacity,
                                                    qint64 spaceId)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), kTables, tableBody(name, capacity, spaceId, 0));
    RecordReplies::requireStatus(response, {200, 201}, QStringLiteral("No se pudo crear la mesa."));
    co_return RecordReplies::one<TpvTable>(response.rawBody);
}

QCoro::Task<TpvTable> TpvSpacesService::updateTable(qint64 id, QString name, std::optional<qint64> capacity,
                                                    qint64 spaceId, qint64 sortOrder)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("PUT"), itemPath(kTables, id),
                                                           tableBody(name, capacity, spaceId, sortOrder));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo actualizar la mesa."));
    co_return RecordReplies::one<TpvTable>(response.rawBody);
}

QCoro::Task<TpvTable> TpvSpacesService::updateTableStatus(qint64 id, TpvTableStatus status)
{
    const HttpResponse response = co_await _client.request(
        QStringLiteral("PATCH"), itemPath(kTables, id) + QStringLiteral("/status"), statusBody(status));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo cambiar el estado de la mesa."));
    co_return RecordReplies::one<TpvTable>(response.rawBody);
}

QCoro::Task<void> TpvSpacesService::deleteTable(qint64 id)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("DELETE"), itemPath(kTables, id));
    RecordReplies::requireStatus(response, {200, 204}, QStringLiteral("No se pudo eliminar la mesa."));
}
