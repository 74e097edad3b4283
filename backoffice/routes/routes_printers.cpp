/*
 * Serves routes to list, create, update, delete and mark as default the business's network thermal
 * printers. One PrintersStore, shared by every handler, answers each request within the caller's
 * business. Create and update pass the body through readPrinter, which checks the IPv4 address,
 * port, paper width, families and name before anything is written. Each write answers with the
 * printer reread through find, so the reply shows what was stored.
 */
#include "api.h"
#include "data/printersstore.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QHostAddress>

#include <memory>

// The business's network thermal printers, the families each prints, and the single
// default printer that takes what no family routes.
namespace {

const QString kPrinterNotFound = QStringLiteral("Impresora no encontrada.");

// Sends both the family ids and their names, as two arrays.
QJsonObject printerJson(const PrinterRecord &printer)
{
    QJsonArray categoryIds;
    for (const qint64 id : printer.fields.categoryIds)
        categoryIds.append(id);
    return QJsonObject{{QStringLiteral("id"), printer.id},
                       {QStringLiteral("name"), printer.fields.name},
                       {QStringLiteral("ipAddress"), printer.fields.ipAddress},
                       {QStringLiteral("port"), printer.fields.port},
                       {QStringLiteral("paperWidth"), printer.fields.paperWidth},
                       {QStringLiteral("isDefault"), printer.fields.isDefault},
                       {QStringLiteral("categoryIds"), categoryIds},
                       {QStringLiteral("categoryNames"), QJsonArray::fromStringList(printer.categoryNames)}};
}

// Fails with 404 when the id is unreadable or names no printer of this business.
PrinterRecord existingPrinter(PrintersStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kPrinterNotFound);
    auto printer = store.find(request.context.businessId, id);
    if (!printer)
        Api::fail(404, kPrinterNotFound);
    return *printer;
}

// Why no printer can be at `address`, or nothing when one can. Private and loopback
// addresses are where printers (and the virtual one) are.
QString unreachableReason(const QHostAddress &address)
{
    // readPrinter has already required an IPv4 address, so this conversion applies.
    const quint32 ip = address.toIPv4Address();
    if (ip >> 24 == 0)
        return QStringLiteral("es una dirección no especificada");
    // Link-local 169.254.x.x addresses are refused.
    if (address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16))
        return QStringLiteral("es de enlace local");
    if (address.isMulticast())
        return QStringLiteral("es de multidifusión");
    if (address.isBroadcast())
        return QStringLiteral("es de difusión");
    // An empty reason means the address is accepted.
    return {};
}

// `exceptId` keeps a printer from clashing with its own name on update; creating passes 0.
PrinterFields readPrinter(PrintersStore &store, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    PrinterFields printer;
    printer.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("La impresora necesita un nombre."));
    printer.ipAddress = Api::requiredText(body, QStringLiteral("ipAddress"),
                                          QStringLiteral("Escribe la dirección IP de la impresora."));
    QHostAddress address;
    // Requiring exactly three dots refuses any shorter notation the parser might accept, so only
    // the four-part dotted form is stored.
    if (!address.setAddress(printer.ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        printer.ipAddress.count(QLatin1Char('.')) != 3)
        Api::fail(400, QStringLiteral("La dirección IP «%1» no es válida.").arg(printer.ipAddress));
    if (const QString reason = unreachableReason(address); !reason.isEmpty())
        Api::fail(400, QStringLiteral("La dirección %1 no puede ser la de una impresora: %2.")
                           .arg(printer.ipAddress, reason));
    // An absent port defaults to 9100; any given port must lie between 1 and 65535.
    printer.port = Api::optionalInteger(body, QStringLiteral("port"),
                                        QStringLiteral("El puerto debe ser un número entero."))
                       .value_or(9100);
    if (printer.port < 1 || printer.port > 65535)
        Api::fail(400, QStringLiteral("El puerto debe estar entre 1 y 65535."));
    // An absent width defaults to MM80; only MM58 and MM80 are allowed.
    printer.paperWidth = Api::optionalText(body, QStringLiteral("paperWidth"),
                                           QStringLiteral("El ancho de papel debe ser MM58 o MM80."))
                             .value_or(QStringLiteral("MM80"));
    if (printer.paperWidth != QLatin1String("MM58") && printer.paperWidth != QLatin1String("MM80"))
        Api::fail(400, QStringLiteral("El ancho de papel debe ser MM58 o MM80."));
    printer.isDefault = Api::optionalBool(body, QStringLiteral("isDefault"), false,
                                          QStringLiteral("«isDefault» debe ser true o false."));
    printer.categoryIds = Api::integerList(body, QStringLiteral("categoryIds"),
                                           QStringLiteral("Las familias deben ser una lista de ids."));
    // The first family id that does not exist in the business is named in the 400.
    if (const auto unknown = store.firstUnknownCategory(request.context.businessId, printer.categoryIds))
        Api::fail(400, QStringLiteral("La familia %1 no existe.").arg(*unknown));
    // A duplicate name within the business gives 409, not 400.
    if (store.nameTaken(request.context.businessId, printer.name, exceptId))
        Api::fail(409, QStringLiteral("Ya hay una impresora llamada «%1».").arg(printer.name));
    return printer;
}

} // namespace

void registerPrinterRoutes(Router &router, Services &services)
{
    // Shared by the handlers for the server's lifetime, like the database it reads.
    auto store = std::make_shared<PrintersStore>(services.database);
    router.add("GET", QStringLiteral("/api/thermal-printers"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray printers;
                   for (const PrinterRecord &printer : store->list(request.context.businessId))
                       printers.append(printerJson(printer));
                   return HttpResponse::json(printers);
               });
    router.add("POST", QStringLiteral("/api/thermal-printers"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   // 0 as exceptId, so every existing printer counts for the name check.
                   const PrinterFields printer = readPrinter(*store, request, 0);
                   const qint64 id = store->create(request.context.businessId, printer);
                   // A new printer answers 201 with its stored form.
                   return HttpResponse::json(printerJson(*store->find(request.context.businessId, id)), 201);
               });
    router.add("PUT", QStringLiteral("/api/thermal-printers/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   // Existence is checked before the body, so an unknown id gives 404 even when
                   // the body is also invalid.
                   const qint64 id = existingPrinter(*store, request).id;
                   const PrinterFields printer = readPrinter(*store, request, id);
                   store->update(request.context.businessId, id, printer);
                   return HttpResponse::json(printerJson(*store->find(request.context.businessId, id)));
               });
    router.add("DELETE", QStringLiteral("/api/thermal-printers/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   store->remove(request.context.businessId, existingPrinter(*store, request).id);
                   return HttpResponse::noContent();
               });
    router.add("PATCH", QStringLiteral("/api/thermal-printers/{id}/set-default"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 id = existingPrinter(*store, request).id;
                   // The printer is checked to exist before it is made the default.
                   store->makeDefault(request.context.businessId, id);
                   return HttpResponse::json(printerJson(*store->find(request.context.businessId, id)));
               });
}
