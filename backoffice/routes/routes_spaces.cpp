/*
 * Serves the rooms ("spaces") of the premises and the tables in them, each scoped to the caller's
 * business through one SpacesStore shared by the handlers. Creates and updates build their fields
 * through readSpace or readTable. These validate the body and check that the name is unique before
 * anything is written. Each write is then read back through existingSpace or existingTable, so the
 * answer reflects the stored row. Updates first check that the target exists, so an unknown id
 * gives 404 before the body is looked at. Deletes answer 409 while a space still has tables or a
 * table has an open order.
 */
#include "api.h"
#include "data/spacesstore.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QRegularExpression>

#include <memory>

// Rooms ("spaces") of the premises and their tables.
namespace {

const QString kSpaceNotFound = QStringLiteral("Espacio no encontrado.");
const QString kTableNotFound = QStringLiteral("Mesa no encontrada.");
// Used when the body has no color, and it passes the same hex check as a supplied one.
const QString kDefaultColor = QStringLiteral("#2563eb");

QJsonObject spaceJson(const SpaceRecord &space)
{
    return QJsonObject{{QStringLiteral("id"), space.id},
                       {QStringLiteral("name"), space.name},
                       {QStringLiteral("color"), space.color},
                       {QStringLiteral("sortOrder"), space.sortOrder},
                       {QStringLiteral("tableCount"), space.tableCount}};
}

// Capacity is sent as null when none is set. The status and spaceName come from the stored record,
// not from the request.
QJsonObject tableJson(const TableRecord &table)
{
    return QJsonObject{{QStringLiteral("id"), table.id},
                       {QStringLiteral("name"), table.name},
                       {QStringLiteral("capacity"),
                        table.capacity ? QJsonValue(*table.capacity) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("sortOrder"), table.sortOrder},
                       {QStringLiteral("status"), table.status},
                       {QStringLiteral("spaceId"), table.spaceId},
                       {QStringLiteral("spaceName"), table.spaceName}};
}

// Returns a copy of the space when it belongs to businessId. Otherwise it answers 404 with
// kSpaceNotFound, so a space of another business looks the same as a missing one.
SpaceRecord existingSpace(SpacesStore &store, qint64 businessId, qint64 id)
{
    const auto space = store.space(businessId, id);
    if (!space)
        Api::fail(404, kSpaceNotFound);
    return *space;
}

TableRecord existingTable(SpacesStore &store, qint64 businessId, qint64 id)
{
    const auto table = store.table(businessId, id);
    if (!table)
        Api::fail(404, kTableNotFound);
    return *table;
}

// exceptId is 0 on create and the edited space's id on update. It is passed to spaceNameTaken so
// that a space keeping its own name is not reported as a clash with itself.
SpaceFields readSpace(SpacesStore &store, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    SpaceFields space;
    space.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("El espacio necesita un nombre."));
    space.color = Api::optionalText(body, QStringLiteral("color"),
                                    QStringLiteral("El color debe ser # y seis cifras hexadecimales."))
                      .value_or(kDefaultColor);
    // Compiled once and reused across requests. "#2563eb" and "#ABCDEF" pass, while "#fff",
    // "2563eb" or "#2563eb0" fail.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(space.color).hasMatch())
        Api::fail(400, QStringLiteral("El color debe ser # y seis cifras hexadecimales."));
    space.sortOrder = Api::optionalInteger(body, QStringLiteral("sortOrder"),
                                           QStringLiteral("El orden debe ser un número entero."))
                          .value_or(0);
    // Uniqueness is checked last, so a body with both a bad color and a taken name gets the 400
    // for the color before the 409.
    if (store.spaceNameTaken(request.context.businessId, space.name, exceptId))
        Api::fail(409, QStringLiteral("Ya hay un espacio llamado «%1».").arg(space.name));
    return space;
}

TableFields readTable(SpacesStore &store, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    TableFields table;
    table.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("La mesa necesita un nombre."));
    table.capacity =
        Api::optionalInteger(body, QStringLiteral("capacity"),
                             QStringLiteral("La capacidad debe ser un número entero de comensales."));
    // An absent capacity stays empty and is answered as null. Present values of 0 or below are
    // rejected, so 1 is the smallest accepted.
    if (table.capacity && *table.capacity < 1)
        Api::fail(400, QStringLiteral("La capacidad debe ser de al menos un comensal."));
    table.spaceId =
        Api::requiredInteger(body, QStringLiteral("spaceId"), QStringLiteral("Elige el espacio de la mesa."));
    table.sortOrder = Api::optionalInteger(body, QStringLiteral("sortOrder"),
                                           QStringLiteral("El orden debe ser un número entero."))
                          .value_or(0);
    // The space must belong to the caller's business. A wrong spaceId in the body is a 400 rather
    // than a 404, since the path itself was valid.
    if (!store.space(request.context.businessId, table.spaceId))
        Api::fail(400, QStringLiteral("El espacio elegido no existe."));
    // Names are unique per space, not per business: "Mesa 1" may exist in two different spaces. On
    // update the table's own id is excluded.
    if (store.tableNameTaken(table.spaceId, table.name, exceptId))
        Api::fail(409, QStringLiteral("Ya hay una mesa «%1» en ese espacio.").arg(table.name));
    return table;
}

// A status set by hand; a table with an open order stays occupied.
HttpResponse setTableStatus(SpacesStore &store, const RouteRequest &request)
{
    const qint64 business = request.context.businessId;
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
    const TableRecord table = existingTable(store, business, id);
    // A missing status leaves the optional empty, which compares unequal to both strings and is
    // rejected. The dereference in the setTableStatus call therefore only sees "OCCUPIED" or
    // "FREE".
    const auto status = Api::optionalText(Api::bodyObject(request), QStringLiteral("status"),
                                          QStringLiteral("El estado debe ser OCCUPIED o FREE."));
    if (status != QLatin1String("OCCUPIED") && status != QLatin1String("FREE"))
        Api::fail(400, QStringLiteral("El estado debe ser OCCUPIED o FREE."));
    // A false return from the store is answered as 409, with a message naming the table by its
    // name as read before the change.
    if (!store.setTableStatus(business, id, *status))
        Api::fail(
            409, QStringLiteral("La mesa «%1» tiene un pedido abierto: cóbralo o muévelo para dejarla libre.")
                     .arg(table.name));
    // Re-reads the table so the answer carries the status as stored.
    return HttpResponse::json(tableJson(existingTable(store, business, id)));
}

} // namespace

void registerSpaceRoutes(Router &router, Services &services)
{
    auto store = std::make_shared<SpacesStore>(services.database);
    router.add("GET", QStringLiteral("/api/tpv/spaces"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray spaces;
                   for (const SpaceRecord &space : store->spaces(request.context.businessId))
                       spaces.append(spaceJson(space));
                   return HttpResponse::json(spaces);
               });
    router.add("POST", QStringLiteral("/api/tpv/spaces"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   // readSpace runs, and may fail, before createSpace, so a rejected body creates
                   // nothing. Passing 0 means no space is excluded from the name check.
                   const qint64 id = store->createSpace(business, readSpace(*store, request, 0));
                   return HttpResponse::json(spaceJson(existingSpace(*store, business, id)), 201);
               });
    router.add("PUT", QStringLiteral("/api/tpv/spaces/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kSpaceNotFound);
                   // Run only to answer 404 for an unknown id before the body is validated. Its
                   // result is not needed here.
                   existingSpace(*store, business, id);
                   store->updateSpace(business, id, readSpace(*store, request, id));
                   return HttpResponse::json(spaceJson(existingSpace(*store, business, id)));
               });
    router.add("DELETE", QStringLiteral("/api/tpv/spaces/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kSpaceNotFound);
                   const SpaceRecord space = existingSpace(*store, business, id);
                   // tableCount comes from the stored record. With 1 the message reads "1 mesa",
                   // and with 3 it reads "3 mesas".
                   if (space.tableCount > 0)
                       Api::fail(409, QStringLiteral("No se puede eliminar «%1»: todavía tiene %2 %3. "
                                                     "Elimina o mueve antes sus mesas.")
                                          .arg(space.name)
                                          .arg(space.tableCount)
                                          .arg(space.tableCount == 1 ? QStringLiteral("mesa")
                                                                     : QStringLiteral("mesas")));
                   store->removeSpace(business, id);
                   return HttpResponse::noContent();
               });

    router.add("GET", QStringLiteral("/api/tpv/tables"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray tables;
                   for (const TableRecord &table : store->tables(request.context.businessId))
                       tables.append(tableJson(table));
                   return HttpResponse::json(tables);
               });
    router.add("GET", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
                   return HttpResponse::json(
                       tableJson(existingTable(*store, request.context.businessId, id)));
               });
    router.add("POST", QStringLiteral("/api/tpv/tables"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   // As with spaces, validation including the space lookup and name check happens
                   // before createTable.
                   const qint64 id = store->createTable(business, readTable(*store, request, 0));
                   return HttpResponse::json(tableJson(existingTable(*store, business, id)), 201);
               });
    router.add("PUT", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
                   // Ensures the table being edited belongs to this business, since readTable only
                   // checks the target space.
                   existingTable(*store, business, id);
                   store->updateTable(business, id, readTable(*store, request, id));
                   return HttpResponse::json(tableJson(existingTable(*store, business, id)));
               });
    router.add("PATCH", QStringLiteral("/api/tpv/tables/{id}/status"), Access::Authenticated,
               [store](const RouteRequest &request) { return setTableStatus(*store, request); });
    router.add("DELETE", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
                   const TableRecord table = existingTable(*store, business, id);
                   // hasOpenOrder takes only the id. It is reached after existingTable has
                   // confirmed the table belongs to this business.
                   if (store->hasOpenOrder(id))
                       Api::fail(409,
                                 QStringLiteral("La mesa «%1» tiene un pedido abierto. Cóbralo o muévelo "
                                                "antes de eliminarla.")
                                     .arg(table.name));
                   store->removeTable(business, id);
                   return HttpResponse::noContent();
               });
}
