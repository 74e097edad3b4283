#include "api.h"
#include "authservice.h"
#include "database.h"
#include "eventhub.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"
#include "ticketpdf.h"
#include "tickets.h"

#include <QDate>
#include <QDateTime>

// Issued tickets: the listing by dates for the reports, one ticket, its PDF receipt;
// and the event stream that announces new ones.
namespace {

const QString kTicketNotFound = QStringLiteral("Ticket no encontrado.");

QSqlRecord ticketRow(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kTicketNotFound);
    const auto row =
        db.selectOne(QStringLiteral("SELECT ") + Tickets::columns() +
                         QStringLiteral(", t.user_id FROM tickets t WHERE t.id = ? AND t.business_id = ?"),
                     {id, request.context.businessId});
    if (!row)
        Api::fail(404, kTicketNotFound);
    return *row;
}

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
    const QVariantList scope{request.context.businessId, from, to};
    const qint64 total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM tickets WHERE business_id = ?"
                                                  " AND issued_at >= ? AND issued_at < ?"),
                                   scope)
                             .toLongLong();
    QJsonArray content;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT ") + Tickets::columns() +
                       QStringLiteral(
                           " FROM tickets t WHERE t.business_id = ? AND t.issued_at >= ? AND t.issued_at < ?"
                           " ORDER BY t.issued_at, t.id LIMIT ? OFFSET ?"),
                   scope + QVariantList{page.size, static_cast<qint64>(page.number) * page.size}))
        content.append(Tickets::toJson(db, row));
    return HttpResponse::json(Api::pageBody(content, total, page));
}

HttpResponse ticketPdf(Database &db, const RouteRequest &request)
{
    const QSqlRecord row = ticketRow(db, request);
    const QJsonObject ticket = Tickets::toJson(db, row);
    const auto business =
        db.selectOne(QStringLiteral("SELECT name, nif_cif, address, postal_code, city, phone"
                                    " FROM businesses WHERE id = ?"),
                     {request.context.businessId});
    TicketPrintout printout;
    printout.businessName = business->value(0).toString();
    const auto add = [&printout](const QString &text) {
        if (!text.trimmed().isEmpty())
            printout.businessDetails.append(text.trimmed());
    };
    add(QStringLiteral("NIF %1").arg(business->value(1).toString()));
    add(business->value(2).toString());
    add(QStringLiteral("%1 %2").arg(business->value(3).toString(), business->value(4).toString()));
    add(QStringLiteral("Tel. %1").arg(business->value(5).toString()));
    printout.code = ticket.value(QStringLiteral("numero")).toString();
    printout.issuedAt = QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("issued_at")).toLongLong());
    printout.tableName = ticket.value(QStringLiteral("tableName")).toString();
    printout.terminalName = ticket.value(QStringLiteral("terminalName")).toString();
    printout.servedBy = db.scalar(QStringLiteral("SELECT first_name FROM users WHERE id = ?"),
                                  {row.value(QStringLiteral("user_id"))})
                            .toString();
    for (const QJsonValue &value : ticket.value(QStringLiteral("ticketDetails")).toArray()) {
        const QJsonObject line = value.toObject();
        printout.lines.append({line.value(QStringLiteral("quantity")).toInteger(),
                               line.value(QStringLiteral("description")).toString(),
                               line.value(QStringLiteral("totalPriceWithVat")).toDouble()});
    }
    for (const QJsonValue &value : ticket.value(QStringLiteral("taxes")).toArray()) {
        const QJsonObject tax = value.toObject();
        printout.taxes.append({tax.value(QStringLiteral("rate")).toDouble(),
                               tax.value(QStringLiteral("taxableBase")).toDouble(),
                               tax.value(QStringLiteral("taxAmount")).toDouble()});
    }
    printout.total = ticket.value(QStringLiteral("totalAmount")).toDouble();
    printout.paymentMethod = ticket.value(QStringLiteral("paymentMethod")).toString();
    HttpResponse response = HttpResponse::raw(200, renderTicketPdf(printout), "application/pdf");
    response.setHeader("Content-Disposition",
                       QStringLiteral("inline; filename=\"ticket-%1.pdf\"").arg(printout.code).toUtf8());
    return response;
}

} // namespace

void registerTicketRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/tickets"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listTickets(db, request); });
    router.add("GET", QStringLiteral("/api/tickets/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   return HttpResponse::json(Tickets::toJson(db, ticketRow(db, request)));
               });
    router.add("GET", QStringLiteral("/api/tickets/{id}/pdf"), Access::Authenticated,
               [&db](const RouteRequest &request) { return ticketPdf(db, request); });

    EventHub &events = services.events;
    AuthService &auth = services.auth;
    router.addStream("GET", QStringLiteral("/api/events/stream"), Access::Authenticated,
                     [&events, &auth](const RouteRequest &request, HttpExchange *exchange) {
                         events.subscribe(
                             request.context.businessId, exchange,
                             [&auth, token = request.http.bearerToken(), userId = request.context.userId] {
                                 const auto caller = auth.authenticate(token);
                                 return caller && caller->userId == userId;
                             });
                     });
}
