/*
 * Registers the cash-session endpoints under /api/tpv/cash-sessions: listing, the current open
 * session, a suggested opening float, opening and closing. All handlers share one CashStore, and
 * opening also uses a TerminalsStore. A terminal is read from the query for reads and from the
 * body for writes, then checked against the caller's business. Errors are raised through Api::fail
 * with a status and a message. sessionJson builds the full view by adding figures from
 * CashStore::totals to the state that sessionState gives. For the open session, callers without
 * full access get only that state.
 */
#include "api.h"
#include "data/cashstore.h"
#include "data/terminalsstore.h"
#include "domain/money.h"
#include "domain/permissions.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <memory>

// Cash sessions per terminal: opened with a float, closed with the counted cash. The
// service does the arithmetic: expected cash, difference, totals per payment method and
// per VAT rate.
namespace {

QJsonValue textOrNull(const QString &text)
{
    // Empty text is sent as null, so an unset note and a blank one look the same to clients.
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

template <typename T> QJsonValue valueOrNull(const std::optional<T> &value)
{
    // An absent value becomes JSON null instead of dropping the key, so these keys are always
    // present in the answer.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// What a till without the owner's reach sees of an open cash: that it is open, since when
// and by whom, and the float it was opened with; no sales, expected cash or totals.
QJsonObject sessionState(const CashSessionRecord &session)
{
    return QJsonObject{
        {QStringLiteral("id"), session.id},
        {QStringLiteral("status"), session.status},
        {QStringLiteral("terminalId"), valueOrNull(session.terminalId)},
        {QStringLiteral("terminalName"), valueOrNull(session.terminalName)},
        {QStringLiteral("openedAt"), Api::isoDateTime(session.openedAt)},
        {QStringLiteral("openedByName"), session.openedByName},
        {QStringLiteral("openingCash"), session.openingCash},
        {QStringLiteral("openingNotes"), textOrNull(session.openingNotes)},
    };
}

// Calls store.totals once for every session it turns into JSON, so listing sessions reads totals
// once per session.
QJsonObject sessionJson(CashStore &store, const CashSessionRecord &session)
{
    const CashSessionTotals totals = store.totals(session.id);
    // Only the exact status text "OPEN" counts as open; any other status takes the closed branches
    // below.
    const bool open = session.status == QLatin1String("OPEN");
    QJsonArray byMethod;
    for (const auto &method : totals.byMethod)
        byMethod.append(QJsonObject{{QStringLiteral("paymentMethod"), method.paymentMethod},
                                    {QStringLiteral("ticketCount"), method.ticketCount},
                                    {QStringLiteral("total"), method.total}});
    QJsonArray byRate;
    for (const auto &rate : totals.byRate)
        byRate.append(QJsonObject{{QStringLiteral("rate"), rate.rate},
                                  {QStringLiteral("taxableBase"), rate.taxableBase},
                                  {QStringLiteral("taxAmount"), rate.taxAmount},
                                  {QStringLiteral("total"), Money::round2(rate.taxableBase + rate.taxAmount)},
                                  {QStringLiteral("ticketCount"), rate.ticketCount}});
    QJsonObject json = sessionState(session);
    const QJsonObject figures{
        {QStringLiteral("closedAt"),
         session.closedAt ? QJsonValue(Api::isoDateTime(*session.closedAt)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("closedByName"),
         open ? QJsonValue(QJsonValue::Null) : textOrNull(session.closedByName)},
        {QStringLiteral("closingNotes"), textOrNull(session.closingNotes)},
        {QStringLiteral("countedCash"), valueOrNull(session.countedCash)},
        // While open, what the drawer should hold now; once closed, what it should have held.
        {QStringLiteral("expectedCash"), open ? QJsonValue(Money::round2(session.openingCash + totals.cash))
                                              : valueOrNull(session.expectedCash)},
        {QStringLiteral("cashDifference"), valueOrNull(session.cashDifference)},
        {QStringLiteral("ticketCount"), totals.ticketCount},
        {QStringLiteral("totalSales"), totals.sales},
        {QStringLiteral("totalBase"), totals.base},
        {QStringLiteral("totalTax"), totals.tax},
        {QStringLiteral("paymentMethodTotals"), byMethod},
        {QStringLiteral("vatBreakdown"), byRate},
        {QStringLiteral("firstTicketNumber"), valueOrNull(totals.firstTicket)},
        {QStringLiteral("lastTicketNumber"), valueOrNull(totals.lastTicket)},
    };
    // The full view is the limited view plus these keys, so both views use the same names for the
    // fields they share.
    for (auto it = figures.begin(); it != figures.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

// The terminal a request names (query for reads, body for writes), checked against the
// caller's business; none means the business's drawer without a terminal.
std::optional<qint64> checkedTerminal(CashStore &store, const RouteRequest &request,
                                      std::optional<qint64> terminal)
{
    // A terminal of another business gets the same 404 as an unknown id.
    if (terminal && !store.terminalExists(request.context.businessId, *terminal))
        Api::fail(404, QStringLiteral("El TPV no existe."));
    return terminal;
}

std::optional<qint64> queryTerminal(CashStore &store, const RouteRequest &request)
{
    // Api::queryId reads terminalId from the query string and is given the message for an invalid
    // value. checkedTerminal then confirms the terminal belongs to the caller's business.
    return checkedTerminal(store, request,
                           Api::queryId(request.http.query, QStringLiteral("terminalId"),
                                        QStringLiteral("El TPV indicado no es válido.")));
}

std::optional<qint64> bodyTerminal(CashStore &store, const RouteRequest &request, const QJsonObject &body)
{
    return checkedTerminal(store, request,
                           Api::optionalInteger(body, QStringLiteral("terminalId"),
                                                QStringLiteral("El TPV indicado no es válido.")));
}

QJsonObject sessionById(CashStore &store, qint64 id)
{
    // The ids passed in come straight from store.open or store.close, which is why the session
    // lookup is dereferenced without a check.
    return sessionJson(store, *store.session(id));
}

HttpResponse listSessions(CashStore &store, const RouteRequest &request)
{
    const auto terminal = queryTerminal(store, request);
    QJsonArray sessions;
    for (const CashSessionRecord &session : store.sessions(request.context.businessId, terminal))
        sessions.append(sessionJson(store, session));
    return HttpResponse::json(sessions);
}

HttpResponse currentSession(CashStore &store, Database &db, const RouteRequest &request)
{
    const auto session = store.openSession(request.context.businessId, queryTerminal(store, request));
    // Having no open session is not an error: the answer is 204 with no body.
    if (!session)
        return HttpResponse::noContent();
    // Full access is looked up in the database for each request, not taken from context.isOwner,
    // so administrators also see the figures.
    const bool figures = Permissions::caller(db, request.context).fullAccess;
    return HttpResponse::json(figures ? sessionJson(store, *session) : sessionState(*session));
}

HttpResponse suggestedOpeningCash(CashStore &store, const RouteRequest &request)
{
    const auto counted = store.lastCountedCash(request.context.businessId, queryTerminal(store, request));
    // With no earlier counted cash the answer is suggestedAmount 0 with fromPreviousSession false,
    // so a client can tell a real zero from having no history.
    return HttpResponse::json(QJsonObject{{QStringLiteral("suggestedAmount"), counted.value_or(0.0)},
                                          {QStringLiteral("fromPreviousSession"), counted.has_value()}});
}

HttpResponse openCash(CashStore &store, TerminalsStore &terminals, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    const auto terminal = bodyTerminal(store, request, body);
    // A deactivated terminal sells no more; its leftover cash may still be closed.
    if (terminal && !terminals.isActive(request.context.businessId, *terminal).value_or(false))
        Api::fail(409, QStringLiteral("Este TPV está desactivado: elige otro TPV para abrir caja."));
    // A missing openingCash opens the cash with 0. Any given amount is checked against
    // Api::kMaxCash.
    const double float_ = Api::optionalAmount(body, QStringLiteral("openingCash"),
                                              QStringLiteral("El efectivo inicial"), Api::kMaxCash)
                              .value_or(0.0);
    const QString notes = Api::optionalText(body, QStringLiteral("openingNotes"),
                                            QStringLiteral("Las notas deben ser un texto."))
                              .value_or(QStringLiteral(""));
    const auto id =
        store.open(request.context.businessId, terminal, request.context.userId, float_, notes, Api::nowMs());
    // An empty id from store.open is reported as a cash that is already open for this terminal.
    if (!id)
        Api::fail(409, QStringLiteral("La caja de este TPV ya está abierta."));
    return HttpResponse::json(sessionById(store, *id), 201);
}

HttpResponse closeCash(CashStore &store, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    const auto terminal = bodyTerminal(store, request, body);
    const auto counted = Api::optionalAmount(body, QStringLiteral("countedCash"),
                                             QStringLiteral("El efectivo contado"), Api::kMaxCash);
    // Unlike the opening float, the counted cash is required when closing.
    if (!counted)
        Api::fail(400, QStringLiteral("Indica el efectivo contado."));
    const QString notes = Api::optionalText(body, QStringLiteral("closingNotes"),
                                            QStringLiteral("Las notas deben ser un texto."))
                              .value_or(QString());
    const auto id = store.close(request.context.businessId, terminal, request.context.userId, *counted, notes,
                                Api::nowMs());
    // An empty id from store.close is reported as there being no open cash for this terminal.
    if (!id)
        Api::fail(409, QStringLiteral("La caja de este TPV no está abierta."));
    return HttpResponse::json(sessionById(store, *id));
}

} // namespace

void registerCashRoutes(Router &router, Services &services)
{
    // Shared by the handlers for the server's lifetime, like the database it reads.
    auto store = std::make_shared<CashStore>(services.database);
    auto terminals = std::make_shared<TerminalsStore>(services.database);
    const QString base = QStringLiteral("/api/tpv/cash-sessions");
    router.add("GET", base, Access::Authenticated,
               [store](const RouteRequest &request) { return listSessions(*store, request); });
    router.add("GET", base + QStringLiteral("/open"), Access::Authenticated,
               [store, &db = services.database](const RouteRequest &request) {
                   return currentSession(*store, db, request);
               });
    router.add("GET", base + QStringLiteral("/suggested-opening-cash"), Access::Authenticated,
               [store](const RouteRequest &request) { return suggestedOpeningCash(*store, request); });
    router.add(
        "POST", base + QStringLiteral("/open"), Access::Authenticated,
        [store, terminals](const RouteRequest &request) { return openCash(*store, *terminals, request); });
    router.add("POST", base + QStringLiteral("/close"), Access::Authenticated,
               [store](const RouteRequest &request) { return closeCash(*store, request); });
}
