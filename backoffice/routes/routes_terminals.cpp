/*
 * Serves the till terminals of the caller's business through one TerminalsStore shared by the
 * handlers: listing, reading one, creating, updating and deactivating. readTerminal validates the
 * body before any write. It checks that there are at most kMaxPrinters printer ids, that each
 * printer and any ticket series exist in the business, and that the name is unique. Every write is
 * read back through existingTerminal for the answer. Terminals leave service through the
 * deactivate route, which answers 409 when the store refuses.
 */
#include "api.h"
#include "data/terminalsstore.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <memory>

// Till terminals: each with its own cash session, an optional fixed ticket series and
// up to four printers.
namespace {

const QString kTerminalNotFound = QStringLiteral("TPV no encontrado.");
constexpr qsizetype kMaxPrinters = 4;

// ticketPrinterId and ticketPrinterName are always null in this answer. The printers are only
// reported through printerIds.
QJsonObject terminalJson(const TerminalRecord &terminal)
{
    QJsonArray printerIds;
    for (const qint64 printer : terminal.printerIds)
        printerIds.append(printer);
    return QJsonObject{
        {QStringLiteral("id"), terminal.id},
        {QStringLiteral("name"), terminal.name},
        {QStringLiteral("ticketSeriesId"),
         terminal.ticketSeriesId ? QJsonValue(*terminal.ticketSeriesId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("ticketSeriesName"),
         terminal.ticketSeriesName ? QJsonValue(*terminal.ticketSeriesName) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("printerIds"), printerIds},
        {QStringLiteral("ticketPrinterId"), QJsonValue::Null},
        {QStringLiteral("ticketPrinterName"), QJsonValue::Null},
        {QStringLiteral("active"), terminal.active},
        {QStringLiteral("sortOrder"), terminal.sortOrder},
        {QStringLiteral("hasOpenSession"), terminal.hasOpenSession}};
}

// Returns the terminal when it belongs to businessId, and answers 404 with kTerminalNotFound
// otherwise.
TerminalRecord existingTerminal(TerminalsStore &store, qint64 businessId, qint64 id)
{
    const auto terminal = store.find(businessId, id);
    if (!terminal)
        Api::fail(404, kTerminalNotFound);
    return *terminal;
}

TerminalFields readTerminal(TerminalsStore &store, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    const qint64 business = request.context.businessId;
    TerminalFields terminal;
    terminal.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("El TPV necesita un nombre."));
    // The series id and sortOrder stay optional here rather than taking a default, so an absent
    // value reaches the store as empty.
    terminal.seriesId = Api::optionalInteger(body, QStringLiteral("ticketSeriesId"),
                                             QStringLiteral("La serie de tickets no es válida."));
    terminal.printerIds = Api::integerList(body, QStringLiteral("printerIds"),
                                           QStringLiteral("Las impresoras deben ser una lista de ids."));
    terminal.sortOrder = Api::optionalInteger(body, QStringLiteral("sortOrder"),
                                              QStringLiteral("El orden debe ser un número entero."));
    // The count is checked before any printer lookup, so five ids fail at once without touching
    // the store. Repeated ids count toward the limit, so [3,3,3,3,3] is rejected.
    if (terminal.printerIds.size() > kMaxPrinters)
        Api::fail(400, QStringLiteral("Un TPV puede tener como máximo 4 impresoras"));
    // Each id is looked up under the caller's business. The first unknown one stops the request
    // with its id in the message.
    for (const qint64 printer : std::as_const(terminal.printerIds)) {
        if (!store.printerExists(business, printer))
            Api::fail(400, QStringLiteral("La impresora %1 no existe.").arg(printer));
    }
    if (terminal.seriesId && !store.ticketSeriesExists(business, *terminal.seriesId))
        Api::fail(400, QStringLiteral("La serie de tickets elegida no existe."));
    // exceptId is 0 on create and the terminal's own id on update, so keeping the current name is
    // not a clash.
    if (store.nameTaken(business, terminal.name, exceptId))
        Api::fail(409, QStringLiteral("Ya hay un TPV llamado «%1».").arg(terminal.name));
    return terminal;
}

} // namespace

void registerTerminalRoutes(Router &router, Services &services)
{
    auto store = std::make_shared<TerminalsStore>(services.database);
    router.add("GET", QStringLiteral("/api/tpv/terminals"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray terminals;
                   for (const TerminalRecord &terminal : store->list(request.context.businessId))
                       terminals.append(terminalJson(terminal));
                   return HttpResponse::json(terminals);
               });
    router.add("GET", QStringLiteral("/api/tpv/terminals/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTerminalNotFound);
                   return HttpResponse::json(
                       terminalJson(existingTerminal(*store, request.context.businessId, id)));
               });
    router.add("POST", QStringLiteral("/api/tpv/terminals"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = store->create(business, readTerminal(*store, request, 0));
                   return HttpResponse::json(terminalJson(existingTerminal(*store, business, id)), 201);
               });
    router.add("PUT", QStringLiteral("/api/tpv/terminals/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTerminalNotFound);
                   // Answers 404 for an unknown id before the body is validated.
                   existingTerminal(*store, business, id);
                   store->update(business, id, readTerminal(*store, request, id));
                   return HttpResponse::json(terminalJson(existingTerminal(*store, business, id)));
               });
    router.add("POST", QStringLiteral("/api/tpv/terminals/{id}/deactivate"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 business = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTerminalNotFound);
                   const TerminalRecord terminal = existingTerminal(*store, business, id);
                   // A false return is reported as the terminal's cash session being open, using
                   // the name read before the call.
                   if (!store->deactivate(business, id))
                       Api::fail(409, QStringLiteral("La caja de «%1» está abierta: ciérrala antes de "
                                                     "desactivar el TPV.")
                                          .arg(terminal.name));
                   // Re-read so the answer shows the terminal as stored after deactivation.
                   return HttpResponse::json(terminalJson(existingTerminal(*store, business, id)));
               });
}
