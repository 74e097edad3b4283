#include "api.h"
#include "authservice.h"
#include "data/ticketsstore.h"
#include "database.h"
#include "eventhub.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"
#include "ticketpdf.h"
#include "tickets.h"

#include <QDate>
#include <QDateTime>

// Issued tickets: the listing by dates for the reports, one ticket, its PDF receipt, the
// corrective ticket that cancels one; and the event stream that announces new ones.
namespace {

const QString kTicketNotFound = QStringLiteral("Ticket no encontrado.");

qint64 dayStart(const QUrlQuery &query, const QString &key, qint64 fallback, int extraDays)
{
    if (!query.hasQueryItem(key))
        return fallback;
    const QDate date = QDate::fromString(query.queryItemValue(key), Qt::ISODate);
    if (!date.isValid())
        Api::fail(400, QStringLiteral("Las fechas deben tener la forma AAAA-MM-DD."));
    return date.addDays(extraDays).startOfDay().toMSecsSinceEpoch();
}

HttpResponse listTickets(Database &db, const RouteRequest &request)
{
    const Api::Page page = Api::pageOf(request.http.query);
    // Both dates inclusive, in the server's local days.
    const qint64 from = dayStart(request.http.query, QStringLiteral("from"), 0, 0);
    const qint64 to =
        dayStart(request.http.query, QStringLiteral("to"), std::numeric_limits<qint64>::max(), 1);
    return HttpResponse::json(
        TicketsStore(db).page(request.context.businessId, from, to, page.number, page.size));
}

HttpResponse oneTicket(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    const auto ticket = TicketsStore(db).find(request.context.businessId, id);
    if (!ticket)
        Api::fail(404, kTicketNotFound);
    return HttpResponse::json(*ticket);
}

// The corrective ticket that cancels a ticket whole: its lines with negative quantities,
// numbered next in the same series. A ticket is corrected once, and a correction never.
HttpResponse amendTicket(Services &services, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    TicketsStore store(services.database);
    switch (store.canAmend(request.context.businessId, id)) {
    case TicketsStore::AmendCheck::NotFound:
        Api::fail(404, kTicketNotFound);
    case TicketsStore::AmendCheck::IsCorrective:
        Api::fail(400, QStringLiteral("Un ticket rectificativo no se puede rectificar."));
    case TicketsStore::AmendCheck::AlreadyAmended:
        Api::fail(409, QStringLiteral("Este ticket ya tiene un rectificativo."));
    case TicketsStore::AmendCheck::Ok:
        break;
    }
    const IssuedTicket issued = store.amend(request.context, id);
    Tickets::announce(services.events, request.context.businessId, {issued.id, issued.code, issued.total});
    return HttpResponse::json(*store.find(request.context.businessId, issued.id), 201);
}

HttpResponse ticketPdf(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    const auto printout = TicketsStore(db).printout(request.context.businessId, id);
    if (!printout)
        Api::fail(404, kTicketNotFound);
    HttpResponse response = HttpResponse::raw(200, renderTicketPdf(*printout), "application/pdf");
    response.setHeader("Content-Disposition",
                       QStringLiteral("inline; filename=\"ticket-%1.pdf\"").arg(printout->code).toUtf8());
    return response;
}

} // namespace

void registerTicketRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/tickets"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listTickets(db, request); });
    router.add("GET", QStringLiteral("/api/tickets/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) { return oneTicket(db, request); });
    router.add("POST", QStringLiteral("/api/tickets/{id}/amend"), Access::Authenticated,
               [&services](const RouteRequest &request) { return amendTicket(services, request); });
    router.add("GET", QStringLiteral("/api/tickets/{id}/pdf"), Access::Authenticated,
               [&db](const RouteRequest &request) { return ticketPdf(db, request); });

    EventHub &events = services.events;
    AuthService &auth = services.auth;
    router.addStream("GET", QStringLiteral("/api/events/stream"), Access::Authenticated,
                     [&events, &auth](const RouteRequest &request, HttpExchange *exchange) {
                         events.subscribe(
                             request.context.businessId, exchange,
                             [&auth, token = request.http.bearerToken(), caller = request.context] {
                                 // The same token, still valid, of the same user in the same
                                 // business: a user moved to another business stops hearing this one.
                                 const auto now = auth.authenticate(token);
                                 return now && now->userId == caller.userId &&
                                        now->businessId == caller.businessId;
                             });
                     });
}
