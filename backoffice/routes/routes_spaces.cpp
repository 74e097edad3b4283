#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QRegularExpression>

// Rooms ("spaces") of the premises and their tables.
namespace {

const QString kSpaceNotFound = QStringLiteral("Espacio no encontrado.");
const QString kTableNotFound = QStringLiteral("Mesa no encontrada.");
const QString kDefaultColor = QStringLiteral("#2563eb");

QJsonObject spaceJson(const QSqlRecord &row)
{
    return QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                       {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
                       {QStringLiteral("color"), row.value(QStringLiteral("color")).toString()},
                       {QStringLiteral("sortOrder"), row.value(QStringLiteral("sort_order")).toLongLong()},
                       {QStringLiteral("tableCount"), row.value(QStringLiteral("table_count")).toLongLong()}};
}

QJsonObject tableJson(const QSqlRecord &row)
{
    return QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                       {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
                       {QStringLiteral("capacity"), Api::integerOrNull(row, QStringLiteral("capacity"))},
                       {QStringLiteral("sortOrder"), row.value(QStringLiteral("sort_order")).toLongLong()},
                       {QStringLiteral("status"), row.value(QStringLiteral("status")).toString()},
                       {QStringLiteral("spaceId"), row.value(QStringLiteral("space_id")).toLongLong()},
                       {QStringLiteral("spaceName"), row.value(QStringLiteral("space_name")).toString()}};
}

const QString kSpaceSelect = QStringLiteral(
    "SELECT s.id, s.name, s.color, s.sort_order,"
    " (SELECT COUNT(*) FROM dining_tables t WHERE t.space_id = s.id) AS table_count FROM spaces s");
const QString kTableSelect =
    QStringLiteral("SELECT t.id, t.name, t.capacity, t.sort_order, t.status, t.space_id, s.name AS space_name"
                   " FROM dining_tables t JOIN spaces s ON s.id = t.space_id");

QJsonObject spaceById(Database &db, qint64 businessId, qint64 id)
{
    const auto row = db.selectOne(kSpaceSelect + QStringLiteral(" WHERE s.id = ? AND s.business_id = ?"),
                                  {id, businessId});
    if (!row)
        Api::fail(404, kSpaceNotFound);
    return spaceJson(*row);
}

QJsonObject tableById(Database &db, qint64 businessId, qint64 id)
{
    const auto row = db.selectOne(kTableSelect + QStringLiteral(" WHERE t.id = ? AND t.business_id = ?"),
                                  {id, businessId});
    if (!row)
        Api::fail(404, kTableNotFound);
    return tableJson(*row);
}

struct SpaceInput
{
    QString name;
    QString color;
    qint64 sortOrder;
};

SpaceInput readSpace(Database &db, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    SpaceInput space;
    space.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("El espacio necesita un nombre."));
    space.color = Api::optionalText(body, QStringLiteral("color"),
                                    QStringLiteral("El color debe ser # y seis cifras hexadecimales."))
                      .value_or(kDefaultColor);
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(space.color).hasMatch())
        Api::fail(400, QStringLiteral("El color debe ser # y seis cifras hexadecimales."));
    space.sortOrder = Api::optionalInteger(body, QStringLiteral("sortOrder"),
                                           QStringLiteral("El orden debe ser un número entero."))
                          .value_or(0);
    if (db.selectOne(QStringLiteral("SELECT id FROM spaces WHERE business_id = ? AND name = ? COLLATE NOCASE"
                                    " AND id <> ?"),
                     {request.context.businessId, space.name, exceptId}))
        Api::fail(409, QStringLiteral("Ya hay un espacio llamado «%1».").arg(space.name));
    return space;
}

struct TableInput
{
    QString name;
    std::optional<qint64> capacity;
    qint64 spaceId;
    qint64 sortOrder;
};

TableInput readTable(Database &db, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    TableInput table;
    table.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("La mesa necesita un nombre."));
    table.capacity =
        Api::optionalInteger(body, QStringLiteral("capacity"),
                             QStringLiteral("La capacidad debe ser un número entero de comensales."));
    if (table.capacity && *table.capacity < 1)
        Api::fail(400, QStringLiteral("La capacidad debe ser de al menos un comensal."));
    table.spaceId =
        Api::requiredInteger(body, QStringLiteral("spaceId"), QStringLiteral("Elige el espacio de la mesa."));
    table.sortOrder = Api::optionalInteger(body, QStringLiteral("sortOrder"),
                                           QStringLiteral("El orden debe ser un número entero."))
                          .value_or(0);
    if (!db.selectOne(QStringLiteral("SELECT id FROM spaces WHERE id = ? AND business_id = ?"),
                      {table.spaceId, request.context.businessId}))
        Api::fail(400, QStringLiteral("El espacio elegido no existe."));
    if (db.selectOne(
            QStringLiteral("SELECT id FROM dining_tables WHERE space_id = ? AND name = ? COLLATE NOCASE"
                           " AND id <> ?"),
            {table.spaceId, table.name, exceptId}))
        Api::fail(409, QStringLiteral("Ya hay una mesa «%1» en ese espacio.").arg(table.name));
    return table;
}

QVariant capacityValue(const TableInput &table)
{
    return table.capacity ? QVariant(*table.capacity) : QVariant();
}

} // namespace

void registerSpaceRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add(
        "GET", QStringLiteral("/api/tpv/spaces"), Access::Authenticated, [&db](const RouteRequest &request) {
            QJsonArray spaces;
            for (const QSqlRecord &row : db.select(
                     kSpaceSelect + QStringLiteral(" WHERE s.business_id = ? ORDER BY s.sort_order, s.id"),
                     {request.context.businessId}))
                spaces.append(spaceJson(row));
            return HttpResponse::json(spaces);
        });
    router.add("POST", QStringLiteral("/api/tpv/spaces"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const SpaceInput space = readSpace(db, request, 0);
                   const qint64 id = db.insert(
                       QStringLiteral(
                           "INSERT INTO spaces (business_id, name, color, sort_order) VALUES (?, ?, ?, ?)"),
                       {request.context.businessId, space.name, space.color, space.sortOrder});
                   return HttpResponse::json(spaceById(db, request.context.businessId, id), 201);
               });
    router.add("PUT", QStringLiteral("/api/tpv/spaces/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kSpaceNotFound);
                   spaceById(db, request.context.businessId, id);
                   const SpaceInput space = readSpace(db, request, id);
                   db.exec(QStringLiteral("UPDATE spaces SET name = ?, color = ?, sort_order = ?"
                                          " WHERE id = ? AND business_id = ?"),
                           {space.name, space.color, space.sortOrder, id, request.context.businessId});
                   return HttpResponse::json(spaceById(db, request.context.businessId, id));
               });
    router.add("DELETE", QStringLiteral("/api/tpv/spaces/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kSpaceNotFound);
                   const QJsonObject space = spaceById(db, request.context.businessId, id);
                   const qint64 tables = space.value(QStringLiteral("tableCount")).toInteger();
                   if (tables > 0)
                       Api::fail(409,
                                 QStringLiteral("No se puede eliminar «%1»: todavía tiene %2 %3. "
                                                "Elimina o mueve antes sus mesas.")
                                     .arg(space.value(QStringLiteral("name")).toString())
                                     .arg(tables)
                                     .arg(tables == 1 ? QStringLiteral("mesa") : QStringLiteral("mesas")));
                   db.exec(QStringLiteral("DELETE FROM spaces WHERE id = ? AND business_id = ?"),
                           {id, request.context.businessId});
                   return HttpResponse::noContent();
               });

    router.add(
        "GET", QStringLiteral("/api/tpv/tables"), Access::Authenticated, [&db](const RouteRequest &request) {
            QJsonArray tables;
            for (const QSqlRecord &row :
                 db.select(kTableSelect + QStringLiteral(" WHERE t.business_id = ?"
                                                         " ORDER BY s.sort_order, s.id, t.sort_order, t.id"),
                           {request.context.businessId}))
                tables.append(tableJson(row));
            return HttpResponse::json(tables);
        });
    router.add("GET", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
                   return HttpResponse::json(tableById(db, request.context.businessId, id));
               });
    router.add(
        "POST", QStringLiteral("/api/tpv/tables"), Access::Authenticated, [&db](const RouteRequest &request) {
            const TableInput table = readTable(db, request, 0);
            const qint64 id =
                db.insert(QStringLiteral("INSERT INTO dining_tables (business_id, space_id, name, capacity,"
                                         " sort_order) VALUES (?, ?, ?, ?, ?)"),
                          {request.context.businessId, table.spaceId, table.name, capacityValue(table),
                           table.sortOrder});
            return HttpResponse::json(tableById(db, request.context.businessId, id), 201);
        });
    router.add("PUT", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
                   tableById(db, request.context.businessId, id);
                   const TableInput table = readTable(db, request, id);
                   db.exec(QStringLiteral("UPDATE dining_tables SET space_id = ?, name = ?, capacity = ?,"
                                          " sort_order = ? WHERE id = ? AND business_id = ?"),
                           {table.spaceId, table.name, capacityValue(table), table.sortOrder, id,
                            request.context.businessId});
                   return HttpResponse::json(tableById(db, request.context.businessId, id));
               });
    router.add(
        "PATCH", QStringLiteral("/api/tpv/tables/{id}/status"), Access::Authenticated,
        [&db](const RouteRequest &request) {
            const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
            tableById(db, request.context.businessId, id);
            const auto status = Api::optionalText(Api::bodyObject(request), QStringLiteral("status"),
                                                  QStringLiteral("El estado debe ser OCCUPIED o FREE."));
            if (status != QLatin1String("OCCUPIED") && status != QLatin1String("FREE"))
                Api::fail(400, QStringLiteral("El estado debe ser OCCUPIED o FREE."));
            db.exec(QStringLiteral("UPDATE dining_tables SET status = ? WHERE id = ? AND business_id = ?"),
                    {*status, id, request.context.businessId});
            return HttpResponse::json(tableById(db, request.context.businessId, id));
        });
    router.add("DELETE", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTableNotFound);
                   const QJsonObject table = tableById(db, request.context.businessId, id);
                   if (db.selectOne(QStringLiteral("SELECT id FROM open_orders WHERE table_id = ?"), {id}))
                       Api::fail(409,
                                 QStringLiteral("La mesa «%1» tiene un pedido abierto. Cóbralo o muévelo "
                                                "antes de eliminarla.")
                                     .arg(table.value(QStringLiteral("name")).toString()));
                   db.exec(QStringLiteral("DELETE FROM dining_tables WHERE id = ? AND business_id = ?"),
                           {id, request.context.businessId});
                   return HttpResponse::noContent();
               });
}
