#include "api.h"
#include "database.h"
#include "http/router.h"
#include "permissions.h"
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

// Stored permissions with the three till keys always present; owners and administrators
// have the whole till, whatever is stored for them.
QJsonObject tillPermissions(const QString &stored, bool fullAccess)
{
    QJsonObject permissions = QJsonDocument::fromJson(stored.toUtf8()).object();
    for (const QString &key : kTillPermissions) {
        if (fullAccess)
            permissions.insert(key, true);
        else if (!permissions.value(key).isBool())
            permissions.insert(key, false);
    }
    return permissions;
}

bool fullAccess(const QSqlRecord &row)
{
    return Permissions::hasFullAccess(row.value(QStringLiteral("role")).toString(),
                                      row.value(QStringLiteral("administrator")).toBool());
}

// The role as the back-office names it to its clients.
QString roleName(const QSqlRecord &row)
{
    if (row.value(QStringLiteral("role")).toString() == QLatin1String("owner"))
        return QStringLiteral("OWNER");
    if (row.value(QStringLiteral("administrator")).toBool())
        return QStringLiteral("ADMIN");
    return QStringLiteral("EMPLOYEE");
}

HttpResponse myPermissions(Database &db, const RouteRequest &request)
{
    const auto row = db.selectOne(QStringLiteral("SELECT role, administrator, tpv_permissions FROM users"
                                                 " WHERE id = ? AND business_id = ?"),
                                  {request.context.userId, request.context.businessId});
    if (!row)
        return HttpResponse::error(404, QStringLiteral("Usuario no encontrado."));
    return HttpResponse::json(
        tillPermissions(row->value(QStringLiteral("tpv_permissions")).toString(), fullAccess(*row)));
}

// Who may call these is decided by the server's table of rules (permissions.cpp).
HttpResponse employees(Database &db, const RouteRequest &request)
{
    QJsonArray list;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT id, username, first_name, last_name, role, administrator, enabled,"
                                  " tpv_permissions FROM users WHERE business_id = ? ORDER BY role DESC,"
                                  " administrator DESC, first_name, id"),
                   {request.context.businessId})) {
        list.append(QJsonObject{
            {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("username"), row.value(QStringLiteral("username")).toString()},
            {QStringLiteral("firstName"), row.value(QStringLiteral("first_name")).toString()},
            {QStringLiteral("lastName"), row.value(QStringLiteral("last_name")).toString()},
            {QStringLiteral("active"), row.value(QStringLiteral("enabled")).toBool()},
            {QStringLiteral("role"), roleName(row)},
            {QStringLiteral("permissions"),
             tillPermissions(row.value(QStringLiteral("tpv_permissions")).toString(), fullAccess(row))},
        });
    }
    return HttpResponse::json(list);
}

QSqlRecord employee(Database &db, const RouteRequest &request)
{
    const QString notFound = QStringLiteral("Empleado no encontrado.");
    const qint64 id = Api::pathId(request, QStringLiteral("id"), notFound);
    const auto row = db.selectOne(QStringLiteral("SELECT id, role, administrator, tpv_permissions FROM users"
                                                 " WHERE id = ? AND business_id = ?"),
                                  {id, request.context.businessId});
    if (!row)
        Api::fail(404, notFound);
    return *row;
}

HttpResponse employeePermissions(Database &db, const RouteRequest &request)
{
    const QSqlRecord row = employee(db, request);
    return HttpResponse::json(
        tillPermissions(row.value(QStringLiteral("tpv_permissions")).toString(), fullAccess(row)));
}

// The whole object is stored, so keys other tools keep survive the till's changes.
HttpResponse setEmployeePermissions(Database &db, const RouteRequest &request)
{
    const QSqlRecord row = employee(db, request);
    if (fullAccess(row))
        Api::fail(400, QStringLiteral("Los propietarios y administradores tienen siempre acceso completo."));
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
