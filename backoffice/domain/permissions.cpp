#include "domain/permissions.h"

#include "data/usersstore.h"
#include "storage/database.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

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
const QString kTicket = QStringLiteral(
    "Solo puedes ver los tickets de la caja abierta; los demás, el propietario o un administrador.");
const QString kCashHistory =
    QStringLiteral("Solo el propietario o un administrador puede consultar las cajas y sus cierres.");
// An employee may print a ticket he charged while no cash was open for this long.
constexpr qint64 kOwnTicketWindowMs = 15 * 60 * 1000;

AccessRule owner(const char *method, const char *pattern, const QString &refusal)
{
    return AccessRule{method, QString::fromLatin1(pattern), {}, refusal};
}

AccessRule with(const char *method, const char *pattern, QStringList anyOf, const QString &refusal,
                AccessRule::Reach reach = AccessRule::Reach::All)
{
    return AccessRule{method, QString::fromLatin1(pattern), std::move(anyOf), refusal, reach};
}

// A ticket the till may still need to print: of the caller's business, in a cash session
// that is open now, or charged by the caller himself outside any session a moment ago.
// Unknown ids are let through, so the route answers them 404 as for anybody.
bool ticketWithinReach(Database &db, const RequestContext &context, const QString &idText)
{
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    if (!ok || id <= 0)
        return true;
    const auto row = db.selectOne(
        QStringLiteral("SELECT t.user_id, t.issued_at, t.cash_session_id,"
                       " (SELECT status FROM cash_sessions c WHERE c.id = t.cash_session_id) AS cash_status"
                       " FROM tickets t WHERE t.id = ? AND t.business_id = ?"),
        {id, context.businessId});
    if (!row)
        return true;
    if (row->value(QStringLiteral("cash_status")).toString() == QLatin1String("OPEN"))
        return true;
    const qint64 issuedAt = row->value(QStringLiteral("issued_at")).toLongLong();
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - issuedAt;
    return row->value(QStringLiteral("cash_session_id")).isNull() &&
           row->value(QStringLiteral("user_id")).toLongLong() == context.userId && age >= 0 &&
           age <= kOwnTicketWindowMs;
}

} // namespace

namespace Permissions {

const QList<AccessRule> &rules()
{
    const QStringList articulos{kArticulos};
    const QStringList espacios{kEspacios};
    const QStringList usar{kUsar};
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
        // One ticket: the till prints the one it just charged; the rest of the sales are
        // the reports'.
        with("GET", "/api/tickets/{id}", usar, kTicket, AccessRule::Reach::TicketOfOpenCash),
        with("GET", "/api/tickets/{id}/pdf", usar, kTicket, AccessRule::Reach::TicketOfOpenCash),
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
        // A table's status follows its open order; setting it by hand is the premises'.
        with("PATCH", "/api/tpv/tables/{id}/status", espacios, kSpaces),
        // Taking orders and charging.
        with("POST", "/api/tpv/tables/{tableId}/order/lines", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/send-to-kitchen", usar, kTill),
        with("PUT", "/api/tpv/tables/{tableId}/order/lines/{lineId}", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/move/{toTableId}", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/close", usar, kTill),
        with("POST", "/api/tpv/tables/{tableId}/order/close-partial", usar, kTill),
        with("POST", "/api/tpv/cash-sessions/open", usar, kTill),
        with("POST", "/api/tpv/cash-sessions/close", usar, kTill),
        // Cash: the till sees whether its cash is open; the figures and the closings of
        // every session are the owner's.
        with("GET", "/api/tpv/cash-sessions/open", usar, kTill, AccessRule::Reach::CashState),
        owner("GET", "/api/tpv/cash-sessions", kCashHistory),
        owner("GET", "/api/tpv/cash-sessions/suggested-opening-cash", kCashHistory),
    };
    return table;
}

const AccessRule *ruleFor(const QByteArray &method, const QString &pattern)
{
    for (const AccessRule &rule : rules()) {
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
    const auto user = UsersStore(db).find(context.businessId, context.userId);
    Caller who;
    if (!user)
        return who;
    who.fullAccess = hasFullAccess(user->role, user->administrator);
    const QJsonObject stored = QJsonDocument::fromJson(user->tpvPermissions.toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // Only a JSON true grants: "true", 1 or anything else stored by mistake does not.
        if (it.value().isBool() && it.value().toBool())
            who.permissions.append(it.key());
    }
    return who;
}

std::optional<QString> refusal(Database &db, const QByteArray &method, const QString &pattern,
                               const QHash<QString, QString> &params, const RequestContext &context)
{
    const AccessRule *rule = ruleFor(method, pattern);
    if (!rule)
        return std::nullopt;
    const Caller who = caller(db, context);
    if (who.fullAccess)
        return std::nullopt;
    const bool granted = std::any_of(rule->anyOf.cbegin(), rule->anyOf.cend(),
                                     [&who](const QString &key) { return who.permissions.contains(key); });
    if (!granted)
        return rule->refusal;
    if (rule->reach == AccessRule::Reach::TicketOfOpenCash &&
        !ticketWithinReach(db, context, params.value(QStringLiteral("id"))))
        return rule->refusal;
    return std::nullopt;
}

} // namespace Permissions
