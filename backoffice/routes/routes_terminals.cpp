#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

// Till terminals: each with its own cash session, an optional fixed ticket series and
// up to four printers.
namespace {

const QString kTerminalNotFound = QStringLiteral("TPV no encontrado.");
constexpr qsizetype kMaxPrinters = 4;

const QString kTerminalSelect = QStringLiteral(
    "SELECT t.id, t.name, t.ticket_series_id, s.name AS series_name, t.active, t.sort_order,"
    " EXISTS (SELECT 1 FROM cash_sessions c WHERE c.terminal_id = t.id AND c.status = 'OPEN') AS has_open"
    " FROM terminals t LEFT JOIN invoice_series s ON s.id = t.ticket_series_id");

QJsonObject terminalJson(Database &db, const QSqlRecord &row)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    QJsonArray printerIds;
    for (const QSqlRecord &printer :
         db.select(QStringLiteral(
                       "SELECT printer_id FROM terminal_printers WHERE terminal_id = ? ORDER BY position"),
                   {id}))
        printerIds.append(printer.value(0).toLongLong());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
        {QStringLiteral("ticketSeriesId"), Api::integerOrNull(row, QStringLiteral("ticket_series_id"))},
        {QStringLiteral("ticketSeriesName"), Api::textOrNull(row, QStringLiteral("series_name"))},
        {QStringLiteral("printerIds"), printerIds},
        {QStringLiteral("ticketPrinterId"), QJsonValue::Null},
        {QStringLiteral("ticketPrinterName"), QJsonValue::Null},
        {QStringLiteral("active"), row.value(QStringLiteral("active")).toBool()},
        {QStringLiteral("sortOrder"), row.value(QStringLiteral("sort_order")).toLongLong()},
        {QStringLiteral("hasOpenSession"), row.value(QStringLiteral("has_open")).toBool()}};
}

QJsonObject terminalById(Database &db, qint64 businessId, qint64 id)
{
    const auto row = db.selectOne(kTerminalSelect + QStringLiteral(" WHERE t.id = ? AND t.business_id = ?"),
                                  {id, businessId});
    if (!row)
        Api::fail(404, kTerminalNotFound);
    return terminalJson(db, *row);
}

struct TerminalInput
{
    QString name;
    std::optional<qint64> seriesId;
    QList<qint64> printerIds;
    std::optional<qint64> sortOrder;
};

TerminalInput readTerminal(Database &db, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    TerminalInput terminal;
    terminal.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("El TPV necesita un nombre."));
    terminal.seriesId = Api::optionalInteger(body, QStringLiteral("ticketSeriesId"),
                                             QStringLiteral("La serie de tickets no es válida."));
    terminal.printerIds = Api::integerList(body, QStringLiteral("printerIds"),
                                           QStringLiteral("Las impresoras deben ser una lista de ids."));
    terminal.sortOrder = Api::optionalInteger(body, QStringLiteral("sortOrder"),
                                              QStringLiteral("El orden debe ser un número entero."));
    if (terminal.printerIds.size() > kMaxPrinters)
        Api::fail(400, QStringLiteral("Un TPV puede tener como máximo 4 impresoras"));
    for (const qint64 printer : std::as_const(terminal.printerIds)) {
        if (!db.selectOne(QStringLiteral("SELECT id FROM thermal_printers WHERE id = ? AND business_id = ?"),
                          {printer, request.context.businessId}))
            Api::fail(400, QStringLiteral("La impresora %1 no existe.").arg(printer));
    }
    if (terminal.seriesId &&
        !db.selectOne(
            QStringLiteral(
                "SELECT id FROM invoice_series WHERE id = ? AND business_id = ? AND type = 'TICKET'"),
            {*terminal.seriesId, request.context.businessId}))
        Api::fail(400, QStringLiteral("La serie de tickets elegida no existe."));
    if (db.selectOne(
            QStringLiteral("SELECT id FROM terminals WHERE business_id = ? AND active = 1 AND name = ?"
                           " COLLATE NOCASE AND id <> ?"),
            {request.context.businessId, terminal.name, exceptId}))
        Api::fail(409, QStringLiteral("Ya hay un TPV llamado «%1».").arg(terminal.name));
    return terminal;
}

void storeTerminal(Database &db, qint64 businessId, qint64 id, const TerminalInput &terminal)
{
    db.exec(QStringLiteral(
                "UPDATE terminals SET name = ?, ticket_series_id = ? WHERE id = ? AND business_id = ?"),
            {terminal.name, terminal.seriesId ? QVariant(*terminal.seriesId) : QVariant(), id, businessId});
    if (terminal.sortOrder)
        db.exec(QStringLiteral("UPDATE terminals SET sort_order = ? WHERE id = ?"),
                {*terminal.sortOrder, id});
    db.exec(QStringLiteral("DELETE FROM terminal_printers WHERE terminal_id = ?"), {id});
    for (qsizetype i = 0; i < terminal.printerIds.size(); ++i)
        db.exec(QStringLiteral(
                    "INSERT INTO terminal_printers (terminal_id, printer_id, position) VALUES (?, ?, ?)"),
                {id, terminal.printerIds.at(i), static_cast<qint64>(i)});
}

} // namespace

void registerTerminalRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/tpv/terminals"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   QJsonArray terminals;
                   for (const QSqlRecord &row :
                        db.select(kTerminalSelect +
                                      QStringLiteral(" WHERE t.business_id = ? ORDER BY t.sort_order, t.id"),
                                  {request.context.businessId}))
                       terminals.append(terminalJson(db, row));
                   return HttpResponse::json(terminals);
               });
    router.add("GET", QStringLiteral("/api/tpv/terminals/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTerminalNotFound);
                   return HttpResponse::json(terminalById(db, request.context.businessId, id));
               });
    router.add(
        "POST", QStringLiteral("/api/tpv/terminals"), Access::Authenticated,
        [&db](const RouteRequest &request) {
            TerminalInput terminal = readTerminal(db, request, 0);
            qint64 id = 0;
            db.transaction([&] {
                if (!terminal.sortOrder)
                    terminal.sortOrder = db.scalar(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) + 1"
                                                                  " FROM terminals WHERE business_id = ?"),
                                                   {request.context.businessId})
                                             .toLongLong();
                id = db.insert(QStringLiteral("INSERT INTO terminals (business_id, name) VALUES (?, ?)"),
                               {request.context.businessId, terminal.name});
                storeTerminal(db, request.context.businessId, id, terminal);
            });
            return HttpResponse::json(terminalById(db, request.context.businessId, id), 201);
        });
    router.add("PUT", QStringLiteral("/api/tpv/terminals/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTerminalNotFound);
                   terminalById(db, request.context.businessId, id);
                   const TerminalInput terminal = readTerminal(db, request, id);
                   db.transaction([&] { storeTerminal(db, request.context.businessId, id, terminal); });
                   return HttpResponse::json(terminalById(db, request.context.businessId, id));
               });
    // Its sessions and tickets stay; it is only no longer offered.
    router.add("POST", QStringLiteral("/api/tpv/terminals/{id}/deactivate"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kTerminalNotFound);
                   terminalById(db, request.context.businessId, id);
                   db.exec(QStringLiteral("UPDATE terminals SET active = 0 WHERE id = ? AND business_id = ?"),
                           {id, request.context.businessId});
                   return HttpResponse::json(terminalById(db, request.context.businessId, id));
               });
}
