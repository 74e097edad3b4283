#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace {

constexpr qsizetype kMaxPermissionsBytes = 16 * 1024;

const QStringList kTillPermissions{QStringLiteral("tpv_usar"), QStringLiteral("tpv_articulos"),
                                   QStringLiteral("tpv_espacios")};

QJsonValue textOrNull(const QVariant &value)
{
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
}

HttpResponse userInfo(Database &db, const RouteRequest &request)
{
    QSqlQuery row = db.exec(QStringLiteral("SELECT u.id, u.username, u.first_name, u.last_name, u.role,"
                                           " b.name, b.nif_cif, b.phone, b.address, b.postal_code, b.city,"
                                           " b.contact_email"
                                           " FROM users u JOIN businesses b ON b.id = u.business_id"
                                           " WHERE u.id = ? AND u.business_id = ?"),
                            {request.context.userId, request.context.businessId});
    if (!row.next())
        return HttpResponse::error(404, QStringLiteral("Usuario no encontrado."));
    const QString name = QStringList{row.value(2).toString().trimmed(), row.value(3).toString().trimmed()}
                             .join(QLatin1Char(' '))
                             .trimmed();
    return HttpResponse::json(QJsonObject{
        {QStringLiteral("id"), row.value(0).toLongLong()},
        {QStringLiteral("username"), row.value(1).toString()},
        {QStringLiteral("name"), name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name)},
        {QStringLiteral("email"), row.value(1).toString()},
        {QStringLiteral("companyName"), textOrNull(row.value(5))},
        {QStringLiteral("companyNifCif"), textOrNull(row.value(6))},
        {QStringLiteral("companyPhone"), textOrNull(row.value(7))},
        {QStringLiteral("companyAddress"), textOrNull(row.value(8))},
        {QStringLiteral("companyPostalCode"), textOrNull(row.value(9))},
        {QStringLiteral("companyCity"), textOrNull(row.value(10))},
        {QStringLiteral("companyContactEmail"), textOrNull(row.value(11))},
        {QStringLiteral("isOwner"), row.value(4).toString() == QLatin1String("owner")},
    });
}

HttpResponse myPermissions(Database &db, const RouteRequest &request)
{
    const QVariant stored =
        db.scalar(QStringLiteral("SELECT tpv_permissions FROM users WHERE id = ? AND business_id = ?"),
                  {request.context.userId, request.context.businessId});
    if (!stored.isValid())
        return HttpResponse::error(404, QStringLiteral("Usuario no encontrado."));
    QJsonObject permissions = QJsonDocument::fromJson(stored.toString().toUtf8()).object();
    for (const QString &key : kTillPermissions) {
        // Owners always have the whole till, whatever is stored for them.
        if (request.context.isOwner)
            permissions.insert(key, true);
        else if (!permissions.value(key).isBool())
            permissions.insert(key, false);
    }
    return HttpResponse::json(permissions);
}

// Stored permissions with the three till keys always present; owners have the whole till.
QJsonObject tillPermissions(const QString &stored, bool owner)
{
    QJsonObject permissions = QJsonDocument::fromJson(stored.toUtf8()).object();
    for (const QString &key : kTillPermissions) {
        if (owner)
            permissions.insert(key, true);
        else if (!permissions.value(key).isBool())
            permissions.insert(key, false);
    }
    return permissions;
}

void requireOwner(const RouteRequest &request)
{
    if (!request.context.isOwner)
        Api::fail(403, QStringLiteral("Solo el propietario puede gestionar el equipo."));
}

HttpResponse employees(Database &db, const RouteRequest &request)
{
    requireOwner(request);
    QJsonArray list;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT id, username, first_name, last_name, role, enabled, tpv_permissions"
                                  " FROM users WHERE business_id = ? ORDER BY role DESC, first_name, id"),
                   {request.context.businessId})) {
        const bool owner = row.value(QStringLiteral("role")).toString() == QLatin1String("owner");
        list.append(QJsonObject{
            {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("username"), row.value(QStringLiteral("username")).toString()},
            {QStringLiteral("firstName"), row.value(QStringLiteral("first_name")).toString()},
            {QStringLiteral("lastName"), row.value(QStringLiteral("last_name")).toString()},
            {QStringLiteral("active"), row.value(QStringLiteral("enabled")).toBool()},
            {QStringLiteral("role"), owner ? QStringLiteral("OWNER") : QStringLiteral("EMPLOYEE")},
            {QStringLiteral("permissions"),
             tillPermissions(row.value(QStringLiteral("tpv_permissions")).toString(), owner)},
        });
    }
    return HttpResponse::json(list);
}

QSqlRecord employee(Database &db, const RouteRequest &request)
{
    const QString notFound = QStringLiteral("Empleado no encontrado.");
    const qint64 id = Api::pathId(request, QStringLiteral("id"), notFound);
    const auto row = db.selectOne(
        QStringLiteral("SELECT id, role, tpv_permissions FROM users WHERE id = ? AND business_id = ?"),
        {id, request.context.businessId});
    if (!row)
        Api::fail(404, notFound);
    return *row;
}

HttpResponse employeePermissions(Database &db, const RouteRequest &request)
{
    requireOwner(request);
    const QSqlRecord row = employee(db, request);
    return HttpResponse::json(
        tillPermissions(row.value(QStringLiteral("tpv_permissions")).toString(),
                        row.value(QStringLiteral("role")).toString() == QLatin1String("owner")));
}

// The whole object is stored, so keys other tools keep survive the till's changes.
HttpResponse setEmployeePermissions(Database &db, const RouteRequest &request)
{
    requireOwner(request);
    const QSqlRecord row = employee(db, request);
    if (row.value(QStringLiteral("role")).toString() == QLatin1String("owner"))
        Api::fail(400, QStringLiteral("Los propietarios tienen siempre acceso completo."));
    const QJsonObject permissions = Api::bodyObject(request);
    for (const QString &key : kTillPermissions) {
        if (permissions.contains(key) && !permissions.value(key).isBool())
            Api::fail(400, QStringLiteral("«%1» debe ser true o false.").arg(key));
    }
    const QByteArray compact = QJsonDocument(permissions).toJson(QJsonDocument::Compact);
    if (compact.size() > kMaxPermissionsBytes)
        Api::fail(
            413,
            QStringLiteral("Los permisos no pueden ocupar más de %1 KB.").arg(kMaxPermissionsBytes / 1024));
    const QString stored = QString::fromUtf8(compact);
    db.exec(QStringLiteral("UPDATE users SET tpv_permissions = ? WHERE id = ? AND business_id = ?"),
            {stored, row.value(QStringLiteral("id")), request.context.businessId});
    return HttpResponse::json(tillPermissions(stored, false));
}

} // namespace

void registerUserRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/user/info"), Access::Authenticated,
               [&db](const RouteRequest &request) { return userInfo(db, request); });
    router.add("GET", QStringLiteral("/api/user/me/permissions"), Access::Authenticated,
               [&db](const RouteRequest &request) { return myPermissions(db, request); });
    router.add("GET", QStringLiteral("/api/user/employee"), Access::Authenticated,
               [&db](const RouteRequest &request) { return employees(db, request); });
    router.add("GET", QStringLiteral("/api/user/employee/{id}/permissions"), Access::Authenticated,
               [&db](const RouteRequest &request) { return employeePermissions(db, request); });
    router.add("PUT", QStringLiteral("/api/user/employee/{id}/permissions"), Access::Authenticated,
               [&db](const RouteRequest &request) { return setEmployeePermissions(db, request); });
}
