#pragma once

#include "requestcontext.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// Who may do what: the one table of the server's rules. Every authenticated request
// is checked against it where requests are dispatched, before its handler runs, so no
// route checks roles on its own. A route without a rule is open to every employee of
// the business (the reads the till needs).
struct AccessRule
{
    // What an employee let through by `anyOf` may reach of the route's records; owners and
    // administrators always reach all of them.
    enum class Reach {
        // The whole route.
        All,
        // Only a ticket of a cash session still open, or one the employee charged himself
        // outside any session in the last minutes: what the till prints after charging.
        TicketOfOpenCash,
        // The open cash session's state without its figures (the route shapes the answer).
        CashState,
    };

    QByteArray method;
    // The route's pattern exactly as registered ("/api/tpv/tables/{id}").
    QString pattern;
    // Till permissions that let an employee through (any one of them); empty: only an
    // owner or an administrator may call it.
    QStringList anyOf;
    // The Spanish refusal (403) for everybody else.
    QString refusal;
    Reach reach = Reach::All;
};

// What the rules need to know of the caller, read from the database.
struct Caller
{
    // Owners and administrators may do everything in their business.
    bool fullAccess = false;
    // The stored till permissions that are true ("tpv_usar", ...).
    QStringList permissions;
};

namespace Permissions {

inline const QString kUsar = QStringLiteral("tpv_usar");
inline const QString kArticulos = QStringLiteral("tpv_articulos");
inline const QString kEspacios = QStringLiteral("tpv_espacios");

// The whole table, in the order backoffice/README.md lists it.
const QList<AccessRule> &rules();
// The rule of a route, or none when it is open to every employee.
const AccessRule *ruleFor(const QByteArray &method, const QString &pattern);

// The caller's role and till permissions (nothing known: no access beyond the open routes).
Caller caller(Database &db, const RequestContext &context);
// True for the roles that always have the whole till: owner ("owner") and administrator.
bool hasFullAccess(const QString &role, bool administrator);

// The refusal message when `context` may not call the route with these path parameters,
// nothing when it may. Decided from the request's head alone (no body is needed), so a
// large body is refused before it is read.
std::optional<QString> refusal(Database &db, const QByteArray &method, const QString &pattern,
                               const QHash<QString, QString> &params, const RequestContext &context);

} // namespace Permissions
