#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

// Cash sessions per terminal: opened with a float, closed with the counted cash. The
// service does the arithmetic: expected cash, difference, totals per payment method and
// per VAT rate.
namespace {

const QString kSessionSelect = QStringLiteral(
    "SELECT c.id, c.status, c.terminal_id, t.name AS terminal_name, c.opened_at, c.opening_cash,"
    " c.opening_notes, c.closed_at, c.closing_notes, c.counted_cash, c.expected_cash, c.cash_difference,"
    " TRIM(ou.first_name || ' ' || ou.last_name) AS opened_by_name,"
    " TRIM(cu.first_name || ' ' || cu.last_name) AS closed_by_name"
    " FROM cash_sessions c LEFT JOIN terminals t ON t.id = c.terminal_id"
    " LEFT JOIN users ou ON ou.id = c.opened_by LEFT JOIN users cu ON cu.id = c.closed_by");

bool isCash(const QString &method)
{
    const QString name = method.trimmed().toLower();
    return name.contains(QLatin1String("efectivo")) || name == QLatin1String("cash");
}

struct Totals
{
    qint64 ticketCount = 0;
    double sales = 0;
    double base = 0;
    double tax = 0;
    double cash = 0;
    QJsonValue firstTicket = QJsonValue::Null;
    QJsonValue lastTicket = QJsonValue::Null;
    QJsonArray byMethod;
    QJsonArray byRate;
};

Totals totalsOf(Database &db, qint64 sessionId)
{
    Totals totals;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT payment_method, COUNT(*) AS tickets, SUM(total_amount) AS total"
                                  " FROM tickets WHERE cash_session_id = ? GROUP BY payment_method"
                                  " ORDER BY total DESC, payment_method"),
                   {sessionId})) {
        const double total = Api::round2(row.value(QStringLiteral("total")).toDouble());
        const QString method = row.value(QStringLiteral("payment_method")).toString();
        if (isCash(method))
            totals.cash += total;
        totals.byMethod.append(
            QJsonObject{{QStringLiteral("paymentMethod"), method},
                        {QStringLiteral("ticketCount"), row.value(QStringLiteral("tickets")).toLongLong()},
                        {QStringLiteral("total"), total}});
    }
    const auto sums = db.selectOne(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total_amount), 0), COALESCE(SUM(total_base), 0),"
                       " COALESCE(SUM(total_tax), 0), (SELECT code FROM tickets WHERE cash_session_id = ?"
                       " ORDER BY id LIMIT 1), (SELECT code FROM tickets WHERE cash_session_id = ?"
                       " ORDER BY id DESC LIMIT 1) FROM tickets WHERE cash_session_id = ?"),
        {sessionId, sessionId, sessionId});
    totals.ticketCount = sums->value(0).toLongLong();
    totals.sales = Api::round2(sums->value(1).toDouble());
    totals.base = Api::round2(sums->value(2).toDouble());
    totals.tax = Api::round2(sums->value(3).toDouble());
    if (!sums->value(4).isNull()) {
        totals.firstTicket = sums->value(4).toString();
        totals.lastTicket = sums->value(5).toString();
    }
    for (const QSqlRecord &row :
         db.select(QStringLiteral(
                       "SELECT x.rate, SUM(x.taxable_base), SUM(x.tax_amount), COUNT(DISTINCT x.ticket_id)"
                       " FROM ticket_taxes x JOIN tickets t ON t.id = x.ticket_id"
                       " WHERE t.cash_session_id = ? GROUP BY x.rate ORDER BY x.rate"),
                   {sessionId})) {
        const double base = Api::round2(row.value(1).toDouble());
        const double tax = Api::round2(row.value(2).toDouble());
        totals.byRate.append(QJsonObject{{QStringLiteral("rate"), row.value(0).toDouble()},
                                         {QStringLiteral("taxableBase"), base},
                                         {QStringLiteral("taxAmount"), tax},
                                         {QStringLiteral("total"), Api::round2(base + tax)},
                                         {QStringLiteral("ticketCount"), row.value(3).toLongLong()}});
    }
    return totals;
}

QJsonObject sessionJson(Database &db, const QSqlRecord &row)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    const Totals totals = totalsOf(db, id);
    const bool open = row.value(QStringLiteral("status")).toString() == QLatin1String("OPEN");
    const double openingCash = row.value(QStringLiteral("opening_cash")).toDouble();
    const auto text = [&row](const char *column) {
        const QString value = row.value(QString::fromLatin1(column)).toString();
        return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
    };
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("status"), row.value(QStringLiteral("status")).toString()},
        {QStringLiteral("terminalId"), Api::integerOrNull(row, QStringLiteral("terminal_id"))},
        {QStringLiteral("terminalName"), Api::textOrNull(row, QStringLiteral("terminal_name"))},
        {QStringLiteral("openedAt"), Api::isoDateTime(row.value(QStringLiteral("opened_at")).toLongLong())},
        {QStringLiteral("openedByName"), row.value(QStringLiteral("opened_by_name")).toString()},
        {QStringLiteral("openingCash"), openingCash},
        {QStringLiteral("openingNotes"), text("opening_notes")},
        {QStringLiteral("closedAt"),
         row.value(QStringLiteral("closed_at")).isNull()
             ? QJsonValue(QJsonValue::Null)
             : QJsonValue(Api::isoDateTime(row.value(QStringLiteral("closed_at")).toLongLong()))},
        {QStringLiteral("closedByName"), open ? QJsonValue(QJsonValue::Null) : text("closed_by_name")},
        {QStringLiteral("closingNotes"), text("closing_notes")},
        {QStringLiteral("countedCash"), Api::numberOrNull(row, QStringLiteral("counted_cash"))},
        // While open, what the drawer should hold now; once closed, what it should have held.
        {QStringLiteral("expectedCash"), open ? QJsonValue(Api::round2(openingCash + totals.cash))
                                              : Api::numberOrNull(row, QStringLiteral("expected_cash"))},
        {QStringLiteral("cashDifference"), Api::numberOrNull(row, QStringLiteral("cash_difference"))},
        {QStringLiteral("ticketCount"), totals.ticketCount},
        {QStringLiteral("totalSales"), totals.sales},
        {QStringLiteral("totalBase"), totals.base},
        {QStringLiteral("totalTax"), totals.tax},
        {QStringLiteral("paymentMethodTotals"), totals.byMethod},
        {QStringLiteral("vatBreakdown"), totals.byRate},
        {QStringLiteral("firstTicketNumber"), totals.firstTicket},
        {QStringLiteral("lastTicketNumber"), totals.lastTicket},
    };
}

// The terminal a request names (query for reads, body for writes), checked against the
// caller's business; none means the business's drawer without a terminal.
std::optional<qint64> checkedTerminal(Database &db, const RouteRequest &request,
                                      std::optional<qint64> terminal)
{
    if (terminal && !db.selectOne(QStringLiteral("SELECT id FROM terminals WHERE id = ? AND business_id = ?"),
                                  {*terminal, request.context.businessId}))
        Api::fail(404, QStringLiteral("El TPV no existe."));
    return terminal;
}

std::optional<qint64> queryTerminal(Database &db, const RouteRequest &request)
{
    return checkedTerminal(db, request,
                           Api::queryId(request.http.query, QStringLiteral("terminalId"),
                                        QStringLiteral("El TPV indicado no es válido.")));
}

std::optional<QSqlRecord> openSession(Database &db, qint64 businessId, std::optional<qint64> terminal)
{
    return db.selectOne(kSessionSelect + QStringLiteral(" WHERE c.business_id = ? AND c.status = 'OPEN'"
                                                        " AND COALESCE(c.terminal_id, 0) = ?"),
                        {businessId, terminal.value_or(0)});
}

QJsonObject sessionById(Database &db, qint64 id)
{
    return sessionJson(db, *db.selectOne(kSessionSelect + QStringLiteral(" WHERE c.id = ?"), {id}));
}

HttpResponse listSessions(Database &db, const RouteRequest &request)
{
    const auto terminal = queryTerminal(db, request);
    QJsonArray sessions;
    for (const QSqlRecord &row : db.select(
             kSessionSelect + QStringLiteral(" WHERE c.business_id = ? AND COALESCE(c.terminal_id, 0) = ?"
                                             " ORDER BY c.opened_at DESC, c.id DESC LIMIT 200"),
             {request.context.businessId, terminal.value_or(0)}))
        sessions.append(sessionJson(db, row));
    return HttpResponse::json(sessions);
}

HttpResponse currentSession(Database &db, const RouteRequest &request)
{
    const auto session = openSession(db, request.context.businessId, queryTerminal(db, request));
    if (!session)
        return HttpResponse::noContent();
    return HttpResponse::json(sessionJson(db, *session));
}

HttpResponse suggestedOpeningCash(Database &db, const RouteRequest &request)
{
    const auto terminal = queryTerminal(db, request);
    const QVariant counted =
        db.scalar(QStringLiteral("SELECT counted_cash FROM cash_sessions WHERE business_id = ?"
                                 " AND COALESCE(terminal_id, 0) = ? AND status = 'CLOSED'"
                                 " AND counted_cash IS NOT NULL"
                                 " ORDER BY closed_at DESC, id DESC LIMIT 1"),
                  {request.context.businessId, terminal.value_or(0)});
    const bool fromPrevious = counted.isValid() && !counted.isNull();
    return HttpResponse::json(
        QJsonObject{{QStringLiteral("suggestedAmount"), fromPrevious ? counted.toDouble() : 0.0},
                    {QStringLiteral("fromPreviousSession"), fromPrevious}});
}

HttpResponse openCash(Database &db, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    const auto terminal =
        checkedTerminal(db, request,
                        Api::optionalInteger(body, QStringLiteral("terminalId"),
                                             QStringLiteral("El TPV indicado no es válido.")));
    const double float_ =
        Api::optionalAmount(body, QStringLiteral("openingCash"),
                            QStringLiteral("El efectivo inicial («openingCash»)"), Api::kMaxCash)
            .value_or(0.0);
    // The column takes no NULL: no notes are empty notes.
    const QString notes = Api::optionalText(body, QStringLiteral("openingNotes"),
                                            QStringLiteral("Las notas deben ser un texto."))
                              .value_or(QStringLiteral(""));
    qint64 id = 0;
    db.transaction([&] {
        if (openSession(db, request.context.businessId, terminal))
            Api::fail(409, QStringLiteral("La caja de este TPV ya está abierta."));
        id = db.insert(
            QStringLiteral("INSERT INTO cash_sessions (business_id, terminal_id, status, opened_at,"
                           " opened_by, opening_cash, opening_notes) VALUES (?, ?, 'OPEN', ?, ?, ?, ?)"),
            {request.context.businessId, terminal ? QVariant(*terminal) : QVariant(), Api::nowMs(),
             request.context.userId, Api::round2(float_), notes});
    });
    return HttpResponse::json(sessionById(db, id), 201);
}

HttpResponse closeCash(Database &db, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    const auto terminal =
        checkedTerminal(db, request,
                        Api::optionalInteger(body, QStringLiteral("terminalId"),
                                             QStringLiteral("El TPV indicado no es válido.")));
    const auto counted =
        Api::optionalAmount(body, QStringLiteral("countedCash"),
                            QStringLiteral("El efectivo contado («countedCash»)"), Api::kMaxCash);
    if (!counted)
        Api::fail(400, QStringLiteral("Indica el efectivo contado («countedCash»)."));
    const QString notes = Api::optionalText(body, QStringLiteral("closingNotes"),
                                            QStringLiteral("Las notas deben ser un texto."))
                              .value_or(QString());
    qint64 id = 0;
    db.transaction([&] {
        const auto session = openSession(db, request.context.businessId, terminal);
        if (!session)
            Api::fail(409, QStringLiteral("La caja de este TPV no está abierta."));
        id = session->value(QStringLiteral("id")).toLongLong();
        const double expected =
            Api::round2(session->value(QStringLiteral("opening_cash")).toDouble() + totalsOf(db, id).cash);
        db.exec(QStringLiteral("UPDATE cash_sessions SET status = 'CLOSED', closed_at = ?, closed_by = ?,"
                               " counted_cash = ?, expected_cash = ?, cash_difference = ?, closing_notes = ?"
                               " WHERE id = ?"),
                {Api::nowMs(), request.context.userId, Api::round2(*counted), expected,
                 Api::round2(*counted - expected), notes, id});
    });
    return HttpResponse::json(sessionById(db, id));
}

} // namespace

void registerCashRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    const QString base = QStringLiteral("/api/tpv/cash-sessions");
    router.add("GET", base, Access::Authenticated,
               [&db](const RouteRequest &request) { return listSessions(db, request); });
    router.add("GET", base + QStringLiteral("/open"), Access::Authenticated,
               [&db](const RouteRequest &request) { return currentSession(db, request); });
    router.add("GET", base + QStringLiteral("/suggested-opening-cash"), Access::Authenticated,
               [&db](const RouteRequest &request) { return suggestedOpeningCash(db, request); });
    router.add("POST", base + QStringLiteral("/open"), Access::Authenticated,
               [&db](const RouteRequest &request) { return openCash(db, request); });
    router.add("POST", base + QStringLiteral("/close"), Access::Authenticated,
               [&db](const RouteRequest &request) { return closeCash(db, request); });
}
