#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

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

} // namespace

void registerUserRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/user/info"), Access::Authenticated,
               [&db](const RouteRequest &request) { return userInfo(db, request); });
    router.add("GET", QStringLiteral("/api/user/me/permissions"), Access::Authenticated,
               [&db](const RouteRequest &request) { return myPermissions(db, request); });
}
