#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QHostAddress>

// The business's network thermal printers, the families each prints, and the single
// default printer that takes what no family routes.
namespace {

const QString kPrinterNotFound = QStringLiteral("Impresora no encontrada.");

QJsonObject printerJson(Database &db, const QSqlRecord &row)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    QJsonArray categoryIds;
    QJsonArray categoryNames;
    for (const QSqlRecord &category :
         db.select(QStringLiteral("SELECT c.id, c.name FROM printer_categories pc JOIN categories c"
                                  " ON c.id = pc.category_id WHERE pc.printer_id = ? ORDER BY pc.position"),
                   {id})) {
        categoryIds.append(category.value(0).toLongLong());
        categoryNames.append(category.value(1).toString());
    }
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
                       {QStringLiteral("ipAddress"), row.value(QStringLiteral("ip_address")).toString()},
                       {QStringLiteral("port"), row.value(QStringLiteral("port")).toLongLong()},
                       {QStringLiteral("paperWidth"), row.value(QStringLiteral("paper_width")).toString()},
                       {QStringLiteral("isDefault"), row.value(QStringLiteral("is_default")).toBool()},
                       {QStringLiteral("categoryIds"), categoryIds},
                       {QStringLiteral("categoryNames"), categoryNames}};
}

QJsonObject printerById(Database &db, qint64 businessId, qint64 id)
{
    const auto row = db.selectOne(QStringLiteral("SELECT id, name, ip_address, port, paper_width, is_default"
                                                 " FROM thermal_printers WHERE id = ? AND business_id = ?"),
                                  {id, businessId});
    if (!row)
        Api::fail(404, kPrinterNotFound);
    return printerJson(db, *row);
}

struct PrinterInput
{
    QString name;
    QString ipAddress;
    qint64 port;
    QString paperWidth;
    bool isDefault;
    QList<qint64> categoryIds;
};

// Why no printer can be at `address`, or nothing when one can. Private and loopback
// addresses are where printers (and the virtual one) are.
QString unreachableReason(const QHostAddress &address)
{
    const quint32 ip = address.toIPv4Address();
    if (ip >> 24 == 0)
        return QStringLiteral("es una dirección no especificada");
    if (address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16))
        return QStringLiteral("es de enlace local");
    if (address.isMulticast())
        return QStringLiteral("es de multidifusión");
    if (address.isBroadcast())
        return QStringLiteral("es de difusión");
    return {};
}

PrinterInput readPrinter(Database &db, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    PrinterInput printer;
    printer.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("La impresora necesita un nombre."));
    printer.ipAddress = Api::requiredText(body, QStringLiteral("ipAddress"),
                                          QStringLiteral("Escribe la dirección IP de la impresora."));
    QHostAddress address;
    if (!address.setAddress(printer.ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        printer.ipAddress.count(QLatin1Char('.')) != 3)
        Api::fail(400, QStringLiteral("La dirección IP «%1» no es válida.").arg(printer.ipAddress));
    if (const QString reason = unreachableReason(address); !reason.isEmpty())
        Api::fail(400, QStringLiteral("La dirección %1 no puede ser la de una impresora: %2.")
                           .arg(printer.ipAddress, reason));
    printer.port = Api::optionalInteger(body, QStringLiteral("port"),
                                        QStringLiteral("El puerto debe ser un número entero."))
                       .value_or(9100);
    if (printer.port < 1 || printer.port > 65535)
        Api::fail(400, QStringLiteral("El puerto debe estar entre 1 y 65535."));
    printer.paperWidth = Api::optionalText(body, QStringLiteral("paperWidth"),
                                           QStringLiteral("El ancho de papel debe ser MM58 o MM80."))
                             .value_or(QStringLiteral("MM80"));
    if (printer.paperWidth != QLatin1String("MM58") && printer.paperWidth != QLatin1String("MM80"))
        Api::fail(400, QStringLiteral("El ancho de papel debe ser MM58 o MM80."));
    printer.isDefault = Api::optionalBool(body, QStringLiteral("isDefault"), false,
                                          QStringLiteral("«isDefault» debe ser true o false."));
    printer.categoryIds = Api::integerList(body, QStringLiteral("categoryIds"),
                                           QStringLiteral("Las familias deben ser una lista de ids."));
    for (const qint64 category : std::as_const(printer.categoryIds)) {
        if (!db.selectOne(QStringLiteral("SELECT id FROM categories WHERE id = ? AND business_id = ?"),
                          {category, request.context.businessId}))
            Api::fail(400, QStringLiteral("La familia %1 no existe.").arg(category));
    }
    if (db.selectOne(QStringLiteral("SELECT id FROM thermal_printers WHERE business_id = ? AND name = ?"
                                    " COLLATE NOCASE AND id <> ?"),
                     {request.context.businessId, printer.name, exceptId}))
        Api::fail(409, QStringLiteral("Ya hay una impresora llamada «%1».").arg(printer.name));
    return printer;
}

// Only one default per business: marking one clears the others in the same transaction.
void makeDefault(Database &db, qint64 businessId, qint64 id)
{
    db.exec(QStringLiteral("UPDATE thermal_printers SET is_default = (id = ?) WHERE business_id = ?"),
            {id, businessId});
}

void storePrinter(Database &db, qint64 businessId, qint64 id, const PrinterInput &printer)
{
    db.exec(QStringLiteral("UPDATE thermal_printers SET name = ?, ip_address = ?, port = ?, paper_width = ?,"
                           " is_default = ? WHERE id = ? AND business_id = ?"),
            {printer.name, printer.ipAddress, printer.port, printer.paperWidth, printer.isDefault, id,
             businessId});
    if (printer.isDefault)
        makeDefault(db, businessId, id);
    db.exec(QStringLiteral("DELETE FROM printer_categories WHERE printer_id = ?"), {id});
    for (qsizetype i = 0; i < printer.categoryIds.size(); ++i)
        db.exec(QStringLiteral(
                    "INSERT INTO printer_categories (printer_id, category_id, position) VALUES (?, ?, ?)"),
                {id, printer.categoryIds.at(i), static_cast<qint64>(i)});
}

} // namespace

void registerPrinterRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/thermal-printers"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   QJsonArray printers;
                   for (const QSqlRecord &row :
                        db.select(QStringLiteral("SELECT id, name, ip_address, port, paper_width, is_default"
                                                 " FROM thermal_printers WHERE business_id = ? ORDER BY id"),
                                  {request.context.businessId}))
                       printers.append(printerJson(db, row));
                   return HttpResponse::json(printers);
               });
    router.add("POST", QStringLiteral("/api/thermal-printers"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const PrinterInput printer = readPrinter(db, request, 0);
                   qint64 id = 0;
                   db.transaction([&] {
                       id = db.insert(
                           QStringLiteral("INSERT INTO thermal_printers (business_id, name, ip_address,"
                                          " port, paper_width) VALUES (?, ?, ?, ?, ?)"),
                           {request.context.businessId, printer.name, printer.ipAddress, printer.port,
                            printer.paperWidth});
                       storePrinter(db, request.context.businessId, id, printer);
                   });
                   return HttpResponse::json(printerById(db, request.context.businessId, id), 201);
               });
    router.add("PUT", QStringLiteral("/api/thermal-printers/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kPrinterNotFound);
                   printerById(db, request.context.businessId, id);
                   const PrinterInput printer = readPrinter(db, request, id);
                   db.transaction([&] { storePrinter(db, request.context.businessId, id, printer); });
                   return HttpResponse::json(printerById(db, request.context.businessId, id));
               });
    router.add("DELETE", QStringLiteral("/api/thermal-printers/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kPrinterNotFound);
                   printerById(db, request.context.businessId, id);
                   db.exec(QStringLiteral("DELETE FROM thermal_printers WHERE id = ? AND business_id = ?"),
                           {id, request.context.businessId});
                   return HttpResponse::noContent();
               });
    router.add("PATCH", QStringLiteral("/api/thermal-printers/{id}/set-default"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kPrinterNotFound);
                   printerById(db, request.context.businessId, id);
                   db.transaction([&] { makeDefault(db, request.context.businessId, id); });
                   return HttpResponse::json(printerById(db, request.context.businessId, id));
               });
}
