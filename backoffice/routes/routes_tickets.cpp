/*
 * Serves issued tickets: a paged listing filtered by local dates, a single ticket, its PDF
 * receipt, the corrective ticket that cancels one, and an authenticated event stream. Each request
 * builds its own TicketsStore over the shared Database. Every ticket answer goes through
 * ticketJson, so the listing, the single ticket and the correction share one shape. A correction
 * is announced through EventHub after it is stored. The stream route subscribes callers by
 * business, with a check that re-authenticates the caller's token.
 */
#include "api.h"
#include "data/ticketsstore.h"
#include "domain/authservice.h"
#include "domain/ticketpdf.h"
#include "domain/tickets.h"
#include "eventhub.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"
#include "storage/database.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

// Issued tickets: the listing by dates for the reports, one ticket, its PDF receipt, the
// corrective ticket that cancels one; and the event stream that announces new ones.
namespace {

const QString kTicketNotFound = QStringLiteral("Ticket no encontrado.");

// Turns an empty optional into JSON null, so absent fields are sent as null rather than left out.
template <typename T> QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A ticket as the reports and the till read it.
QJsonObject ticketJson(const TicketRecord &ticket)
{
    QJsonArray lines;
    for (const TicketLineRecord &line : ticket.lines)
        lines.append(QJsonObject{
            {QStringLiteral("productId"), orNull(line.productId)},
            {QStringLiteral("description"), line.description},
            {QStringLiteral("quantity"), line.quantity},
            {QStringLiteral("unitPrice"), line.unitPrice},
            {QStringLiteral("vatRate"), line.vatRate},
            {QStringLiteral("totalPriceWithVat"), line.totalWithVat},
        });
    QJsonArray taxes;
    for (const TicketTaxRecord &tax : ticket.taxes)
        taxes.append(QJsonObject{
            {QStringLiteral("rate"), tax.rate},
            {QStringLiteral("taxableBase"), tax.taxableBase},
            {QStringLiteral("taxAmount"), tax.taxAmount},
        });
    // The same issue time fills both issuedDate and createdAt.
    const QString issued = Api::isoDateTime(ticket.issuedAtMs);
    return QJsonObject{
        {QStringLiteral("id"), ticket.id},
        {QStringLiteral("numero"), ticket.code},
        {QStringLiteral("number"), ticket.number},
        {QStringLiteral("seriesId"), ticket.seriesId},
        {QStringLiteral("issuedDate"), issued},
        {QStringLiteral("createdAt"), issued},
        {QStringLiteral("totalBase"), ticket.totalBase},
        {QStringLiteral("taxAmount"), ticket.totalTax},
        {QStringLiteral("totalAmount"), ticket.totalAmount},
        {QStringLiteral("paymentMethod"), ticket.paymentMethod},
        {QStringLiteral("tableName"), orNull(ticket.tableName)},
        {QStringLiteral("terminalId"), orNull(ticket.terminalId)},
        {QStringLiteral("terminalName"), orNull(ticket.terminalName)},
        {QStringLiteral("cashSessionId"), orNull(ticket.cashSessionId)},
        {QStringLiteral("amendTicketId"), orNull(ticket.amends)},
        {QStringLiteral("ticketDetails"), lines},
        {QStringLiteral("taxes"), taxes},
    };
}

// Returns the start of the given day, moved by extraDays, in the server's local time, or fallback
// when the key is absent. With extraDays 1, "to" becomes the start of the following day, so the
// whole "to" day lies before that bound. A key that is present but empty or malformed gives 400.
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
    // With no "to", the bound is the largest qint64, so there is no upper limit. The fallback
    // skips addDays, so it is never moved past that maximum.
    const qint64 to =
        dayStart(request.http.query, QStringLiteral("to"), std::numeric_limits<qint64>::max(), 1);
    TicketsStore store(db);
    QJsonArray content;
    for (const TicketRecord &ticket :
         store.page(request.context.businessId, from, to, page.number, page.size))
        content.append(ticketJson(ticket));
    // The count uses the same business and bounds as the page, so the total matches what paging
    // through yields.
    return HttpResponse::json(
        Api::pageBody(content, store.count(request.context.businessId, from, to), page));
}

HttpResponse oneTicket(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    const auto ticket = TicketsStore(db).find(request.context.businessId, id);
    if (!ticket)
        Api::fail(404, kTicketNotFound);
    return HttpResponse::json(ticketJson(*ticket));
}

// The corrective ticket that cancels a ticket whole: its lines with negative quantities,
// numbered next in the same series. A ticket is corrected once, and a correction never.
HttpResponse amendTicket(Services &services, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    TicketsStore store(services.database);
    // There is no break between the failing cases, so each one relies on Api::fail ending the
    // request. Only Ok reaches the amendment.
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
    // The whole request context is passed, not only the business id.
    const IssuedTicket issued = store.amend(request.context, id);
    // Announced only after amend has returned the stored ticket, carrying its id, code and total.
    Tickets::announce(services.events, request.context.businessId, {issued.id, issued.code, issued.total});
    // Answers with the corrective ticket read back from the store, 201, in the same shape as any
    // other ticket.
    return HttpResponse::json(ticketJson(*store.find(request.context.businessId, issued.id)), 201);
}

HttpResponse ticketPdf(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    const auto printout = TicketsStore(db).printout(request.context.businessId, id);
    if (!printout)
        Api::fail(404, kTicketNotFound);
    HttpResponse response = HttpResponse::raw(200, renderTicketPdf(*printout), "application/pdf");
    // "inline" lets a browser show the PDF in place. The file name is built from the ticket code,
    // for example "ticket-T-12.pdf" for code "T-12".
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
                         // Each subscription keeps its own copy of the bearer token and the
                         // caller's context, with the check below capturing them by value.
                         // AuthService is captured by reference, so it must outlive every open
                         // stream.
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
