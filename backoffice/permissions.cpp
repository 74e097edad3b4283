/*
 * Maps some authenticated routes, identified by method and pattern, to who may use them, and
 * decides per request whether the caller is refused. rules holds the table and ruleFor looks up
 * the rule for a route's registered pattern. caller reads the user's role, administrator flag and
 * stored till permissions. refusal combines these: routes without a rule are never refused here,
 * and owners or administrators pass every rule.
 */
#include "permissions.h"

#include "database.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kTeam = QStringLiteral("Solo el propietario o un administrador puede gestionar el equipo.");
const QString kPrinters =
    QStringLiteral("Solo el propietario o un administrador puede gestionar las impresoras.");
const QString kTerminals = QStringLiteral("Solo el propietario o un administrador puede gestionar los TPV.");
const QString kTax =
    QStringLiteral("Solo el propietario o un administrador puede cambiar el IVA de los documentos.");
const QString kReports =
    QStringLiteral("Solo el propietario o un administrador puede consultar los tickets del negocio.");
const QString kAmend = QStringLiteral("Solo el propietario o un administrador puede rectificar tickets.");
const QString kCatalogue = QStringLiteral("No tienes permiso para gestionar artículos y familias.");
const QString kSpaces = QStringLiteral("No tienes permiso para gestionar espacios y mesas.");
const QString kTill = QStringLiteral("No tienes permiso para usar la comandera.");

// An empty anyOf list means no granted permission is enough, so only callers with full access
// pass.
AccessRule owner(const char *method, const char *pattern, const QString &refusal)
{
    return AccessRule{method, QString::fromLatin1(pattern), {}, refusal};
}

// The caller passes when holding any one of the listed permission keys.
AccessRule with(const char *method, const char *pattern, QStringList anyOf, const QString &refusal)
{
    return AccessRule{method, QString::fromLatin1(pattern), std::move(anyOf), refusal};
}

} // namespace

namespace Permissions {

const QList<AccessRule> &rules()
{
    const QStringList articulos{kArticulos};
    const QStringList espacios{kEspacios};
    const QStringList usar{kUsar};
    // The table is a function-local static built on the first call. Its patterns must be written
    // exactly as the routes are registered, parameter names included, because lookup compares
    // pattern text.
    static const QList<AccessRule> table{
        // Staff: a waiter can neither list the team nor grant himself anything.
        owner("GET", "/api/user/employee", kTeam),
        owner("GET", "/api/user/employee/{id}/permissions", kTeam),
        owner("PUT", "/api/user/employee/{id}/permissions", kTeam),
        // Printers: everybody reads them to print; only managers change them.
        owner("POST", "/api/thermal-printers", kPrinters),
        owner("PUT", "/api/thermal-printers/{id}", kPrinters),
        owner("DELETE", "/api/thermal-printers/{id}", kPrinters),
        owner("PATCH", "/api/thermal-printers/{id}/set-default", kPrinters),
        // Till terminals.
        owner("POST", "/api/tpv/terminals", kTerminals),
        owner("PUT", "/api/tpv/terminals/{id}", kTerminals),
        owner("POST", "/api/tpv/terminals/{id}/deactivate", kTerminals),
        // Tax of documents (the fixed ticket rate) and the business's ticket listing.
        owner("PUT", "/api/settings/document-tax-preferences", kTax),
        owner("GET", "/api/tickets", kReports),
        owner("POST", "/api/tickets/{id}/amend", kAmend),
        // Catalogue.
        with("POST", "/api/products", articulos, kCatalogue),
        with("PUT", "/api/products/{id}", articulos, kCatalogue),
        with("DELETE", "/api/products/{id}", articulos, kCatalogue),
        with("PATCH", "/api/products/{id}/toggle-active", articulos, kCatalogue),
        with("POST", "/api/products/{id}/image", articulos, kCatalogue),
        with("POST", "/api/categories", articulos, kCatalogue),
        with("PUT", "/api/categories/{id}", articulos, kCatalogue),
        with("DELETE", "/api/categories/{id}", articulos, kCatalogue),
        // Premises.
        with("POST", "/api/tpv/spaces", espacios, kSpaces),
        with("PUT", "/api/tpv/spaces/{id}", espacios, kSpaces),
        with("DELETE", "/api/tpv/spaces/{id}", espacios, kSpaces),
        with("POST", "/api/tpv/tables", espacios, kSpaces),
        with("PUT", "/api/tpv/tables/{id}", espacios, kSpaces),
        with("DELETE", "/api/tpv/tables/{id}", espacios, kSpaces),
        // Freeing or occupying a table by hand is part of the premises and of service.
        with("PATCH", "/api/tpv/tables/{id}/status", {kEspacios, kUsar}, kSpaces),
        // Taking orders and charging.
        with("POST", "/api/tpv/tables/{tableId}/order/lines", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/send-to-kitchen", usar, kTill),
        with("PUT", "/api/tpv/tables/{tableId}/order/lines/{lineId}", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/move/{toTableId}", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/close", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/close-partial", usar, kTill),
        with("POST", "/api/tpv/cash-sessions/open", usar, kTill),
        with("POST", "/api/tpv/cash-sessions/close", usar, kTill),
    };
    return table;
}

const AccessRule *ruleFor(const QByteArray &method, const QString &pattern)
{
    for (const AccessRule &rule : rules()) {
        // The comparison uses the route's registered pattern, not a request path. A route whose
        // parameter is named differently here, such as "{id}" against "{tableId}", gets no rule.
        if (rule.method == method && rule.pattern == pattern)
            return &rule;
    }
    return nullptr;
}

bool hasFullAccess(const QString &role, bool administrator)
{
    return role == QLatin1String("owner") || administrator;
}

Caller caller(Database &db, const RequestContext &context)
{
    // Filtering on business as well as user id means a context that pairs a user with another
    // business finds no row.
    const auto row = db.selectOne(
        QStringLiteral(
            "SELECT role, administrator, tpv_permissions FROM users WHERE id = ? AND business_id = ?"),
        {context.userId, context.businessId});
    Caller who;
    // An unknown user gets the Caller exactly as default-constructed, with nothing read from the
    // database.
    if (!row)
        return who;
    who.fullAccess = hasFullAccess(row->value(0).toString(), row->value(1).toBool());
    // Text that is not a JSON object parses to an empty object, so a malformed column grants
    // nothing instead of failing.
    const QJsonObject stored = QJsonDocument::fromJson(row->value(2).toString().toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // Only a JSON true grants: "true", 1 or anything else stored by mistake does not.
        if (it.value().isBool() && it.value().toBool())
            who.permissions.append(it.key());
    }
    return who;
}

std::optional<QString> refusal(Database &db, const QByteArray &method, const QString &pattern,
                               const RequestContext &context)
{
    const AccessRule *rule = ruleFor(method, pattern);
    // The database is only read once a rule actually applies to the route.
    if (!rule)
        return std::nullopt;
    const Caller who = caller(db, context);
    if (who.fullAccess)
        return std::nullopt;
    for (const QString &permission : rule->anyOf) {
        if (who.permissions.contains(permission))
            return std::nullopt;
    }
    // The returned message is the rule's own message in Spanish, meant to be sent back to the
    // client.
    return rule->refusal;
}

} // namespace Permissions
