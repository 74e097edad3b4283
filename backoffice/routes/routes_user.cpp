/*
 * Serves the back-office's user endpoints: the caller's own profile and till permissions, the list
 * of the business's staff, and reading or replacing one employee's till permissions. Each handler
 * looks users up through a UsersStore and passes the request's businessId with every lookup.
 * Permissions are stored as JSON text. tillPermissions parses that text and fills in the three
 * till keys, forcing them true for owners and administrators, and every permissions route answers
 * in that shape. registerUserRoutes builds one store that all five handlers share, and registers
 * each handler as needing an authenticated caller.
 */
#include "api.h"
#include "data/usersstore.h"
#include "domain/permissions.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

// Upper bound on the compact JSON a PUT may store, counted in UTF-8 bytes: 16384, reported to the
// client as 16 KB.
constexpr qsizetype kMaxPermissionsBytes = 16 * 1024;
const QString kUserNotFound = QStringLiteral("Usuario no encontrado.");
const QString kEmployeeNotFound = QStringLiteral("Empleado no encontrado.");

// The keys the till reads. Any other key in a stored object is kept as it is, but it is neither
// defaulted nor type-checked here.
const QStringList kTillPermissions{QStringLiteral("tpv_usar"), QStringLiteral("tpv_articulos"),
                                   QStringLiteral("tpv_espacios")};

// Maps an absent optional business field to JSON null rather than an empty string, so clients can
// tell unset from blank.
QJsonValue textOrNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

bool fullAccess(const UserRecord &user)
{
    return Permissions::hasFullAccess(user.role, user.administrator);
}

// The role as the back-office names it to its clients.
QString roleName(const UserRecord &user)
{
    // Owner is checked first, so an owner whose administrator flag is also set still reports
    // OWNER.
    if (user.role == QLatin1String("owner"))
        return QStringLiteral("OWNER");
    if (user.administrator)
        return QStringLiteral("ADMIN");
    return QStringLiteral("EMPLOYEE");
}

// Stored permissions with the three till keys always present; owners and administrators
// have the whole till, whatever is stored for them.
QJsonObject tillPermissions(const QString &stored, bool full)
{
    // Empty, invalid or non-object text parses to an empty object. A user with nothing stored
    // therefore gets all three keys false, or all true with full access.
    QJsonObject permissions = QJsonDocument::fromJson(stored.toUtf8()).object();
    for (const QString &key : kTillPermissions) {
        // Without full access, a stored non-boolean value such as the string "true" is replaced by
        // false rather than passed on.
        if (full)
            permissions.insert(key, true);
        else if (!permissions.value(key).isBool())
            permissions.insert(key, false);
    }
    return permissions;
}

HttpResponse userInfo(UsersStore &store, const RouteRequest &request)
{
    const auto user = store.find(request.context.businessId, request.context.userId);
    const auto business = store.business(request.context.businessId);
    // A missing user or a missing business both answer 404 with the same user-not-found message.
    if (!user || !business)
        return HttpResponse::error(404, kUserNotFound);
    // Blank parts drop out: first name "A" with an empty last name joins to "A " and trims to "A".
    // Both parts empty give an empty string, sent as null below.
    const QString name =
        QStringList{user->firstName.trimmed(), user->lastName.trimmed()}.join(QLatin1Char(' ')).trimmed();
    // The username doubles as the email field. isOwner follows the role text only, so
    // administrators report false.
    return HttpResponse::json(QJsonObject{
        {QStringLiteral("id"), user->id},
        {QStringLiteral("username"), user->username},
        {QStringLiteral("name"), name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name)},
        {QStringLiteral("email"), user->username},
        {QStringLiteral("companyName"), business->name},
        {QStringLiteral("companyNifCif"), textOrNull(business->nifCif)},
        {QStringLiteral("companyPhone"), textOrNull(business->phone)},
        {QStringLiteral("companyAddress"), textOrNull(business->address)},
        {QStringLiteral("companyPostalCode"), textOrNull(business->postalCode)},
        {QStringLiteral("companyCity"), textOrNull(business->city)},
        {QStringLiteral("companyContactEmail"), textOrNull(business->contactEmail)},
        {QStringLiteral("isOwner"), user->role == QLatin1String("owner")},
    });
}

HttpResponse myPermissions(UsersStore &store, const RouteRequest &request)
{
    const auto user = store.find(request.context.businessId, request.context.userId);
    if (!user)
        return HttpResponse::error(404, kUserNotFound);
    // Sends the caller's effective permissions, with the full-access override applied, not the raw
    // stored text.
    return HttpResponse::json(tillPermissions(user->tpvPermissions, fullAccess(*user)));
}

// Who may call these is decided by the server's table of rules (permissions.cpp).
HttpResponse employees(UsersStore &store, const RouteRequest &request)
{
    QJsonArray list;
    // Every user that store.list returns for the caller's business is listed. Disabled users are
    // marked with active false, and each entry carries its role name and effective till
    // permissions.
    for (const UserRecord &user : store.list(request.context.businessId)) {
        list.append(QJsonObject{
            {QStringLiteral("id"), user.id},
            {QStringLiteral("username"), user.username},
            {QStringLiteral("firstName"), user.firstName},
            {QStringLiteral("lastName"), user.lastName},
            {QStringLiteral("active"), user.enabled},
            {QStringLiteral("role"), roleName(user)},
            {QStringLiteral("permissions"), tillPermissions(user.tpvPermissions, fullAccess(user))},
        });
    }
    return HttpResponse::json(list);
}

UserRecord employee(UsersStore &store, const RouteRequest &request)
{
    // A bad path id and an unknown id both fail with the same employee-not-found message.
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kEmployeeNotFound);
    // find is given the caller's businessId together with the path id.
    const auto user = store.find(request.context.businessId, id);
    if (!user)
        Api::fail(404, kEmployeeNotFound);
    return *user;
}

HttpResponse employeePermissions(UsersStore &store, const RouteRequest &request)
{
    const UserRecord user = employee(store, request);
    return HttpResponse::json(tillPermissions(user.tpvPermissions, fullAccess(user)));
}

// The whole object is stored, so keys other tools keep survive the till's changes.
HttpResponse setEmployeePermissions(UsersStore &store, const RouteRequest &request)
{
    const UserRecord user = employee(store, request);
    // Owners and administrators are refused with 400 before the body is read, since their stored
    // value is overridden on every read anyway.
    if (fullAccess(user))
        Api::fail(400, QStringLiteral("Los propietarios y administradores tienen siempre acceso completo."));
    const QJsonObject permissions = Api::bodyObject(request);
    // Only the three till keys are type-checked. An absent till key is allowed and reads back as
    // false, and other keys of any type are stored as sent.
    for (const QString &key : kTillPermissions) {
        if (permissions.contains(key) && !permissions.value(key).isBool())
            Api::fail(400, QStringLiteral("«%1» debe ser true o false.").arg(key));
    }
    const QByteArray compact = QJsonDocument(permissions).toJson(QJsonDocument::Compact);
    // Measured on the compact form that is stored, so whitespace in the request body does not
    // count toward the limit.
    if (compact.size() > kMaxPermissionsBytes)
        Api::fail(
            413,
            QStringLiteral("Los permisos no pueden ocupar más de %1 KB.").arg(kMaxPermissionsBytes / 1024));
    const QString stored = QString::fromUtf8(compact);
    store.setTpvPermissions(request.context.businessId, user.id, stored);
    // Answers with what was stored, read back the same way GET does. Passing false matches the
    // caller, because full-access users were refused above.
    return HttpResponse::json(tillPermissions(stored, false));
}

} // namespace

void registerUserRoutes(Router &router, Services &services)
{
    // One store serves all five routes. It stays alive through the lambdas' shared_ptr copies
    // after this function returns.
    auto store = std::make_shared<UsersStore>(services.database);
    router.add("GET", QStringLiteral("/api/user/info"), Access::Authenticated,
               [store](const RouteRequest &request) { return userInfo(*store, request); });
    router.add("GET", QStringLiteral("/api/user/me/permissions"), Access::Authenticated,
               [store](const RouteRequest &request) { return myPermissions(*store, request); });
    router.add("GET", QStringLiteral("/api/user/employee"), Access::Authenticated,
               [store](const RouteRequest &request) { return employees(*store, request); });
    // GET and PUT share this path, and the method picks the handler.
    router.add("GET", QStringLiteral("/api/user/employee/{id}/permissions"), Access::Authenticated,
               [store](const RouteRequest &request) { return employeePermissions(*store, request); });
    router.add("PUT", QStringLiteral("/api/user/employee/{id}/permissions"), Access::Authenticated,
               [store](const RouteRequest &request) { return setEmployeePermissions(*store, request); });
}
