#include "api.h"
#include "database.h"
#include "http/router.h"
#include "money.h"
#include "routes/routes.h"
#include "services.h"
#include "tickets.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>

#include <memory>

// The open order of each table: rounds, kitchen, line changes, moving and merging,
// and charging it whole or in part, which issues a ticket.
namespace {

const QString kTableNotFound = QStringLiteral("Mesa no encontrada.");
const QString kNoOrder = QStringLiteral("La mesa no tiene ningún pedido abierto.");
constexpr qsizetype kMaxRoundLines = 200;

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QSqlRecord tableOf(Database &db, const RouteRequest &request, const QString &param,
                   const QString &notFound = kTableNotFound)
{
    const qint64 id = Api::pathId(request, param, notFound);
    const auto table =
        db.selectOne(QStringLiteral("SELECT id, name FROM dining_tables WHERE id = ? AND business_id = ?"),
                     {id, request.context.businessId});
    if (!table)
        Api::fail(404, notFound);
    return *table;
}

std::optional<qint64> orderOfTable(Database &db, qint64 tableId)
{
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM open_orders WHERE table_id = ?"), {tableId});
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

void setTableStatus(Database &db, qint64 tableId, const char *status)
{
    db.exec(QStringLiteral("UPDATE dining_tables SET status = ? WHERE id = ?"),
            {QString::fromLatin1(status), tableId});
}

// Removes an order that has nothing left and frees its table.
void dropOrder(Database &db, qint64 orderId, qint64 tableId)
{
    db.exec(QStringLiteral("DELETE FROM open_orders WHERE id = ?"), {orderId});
    setTableStatus(db, tableId, "FREE");
}

QJsonObject orderJson(Database &db, qint64 businessId, qint64 orderId)
{
    const auto order = db.selectOne(
        QStringLiteral("SELECT o.id, o.table_id, t.name AS table_name, t.space_id, s.name AS space_name,"
                       " o.created_at, o.updated_at FROM open_orders o"
                       " JOIN dining_tables t ON t.id = o.table_id JOIN spaces s ON s.id = t.space_id"
                       " WHERE o.id = ? AND o.business_id = ?"),
        {orderId, businessId});
    if (!order)
        Api::fail(404, kNoOrder);
    // The total is what charging it would cost, so a fixed ticket rate applies here too.
    const std::optional<double> fixedRate = Tickets::fixedTicketRate(db, businessId);
    QJsonArray lines;
    QList<Money::Line> amounts;
    for (const QSqlRecord &line :
         db.select(QStringLiteral("SELECT id, description, product_id, quantity, unit_price, vat_rate, note,"
                                  " sent_to_kitchen, round_number FROM open_order_lines WHERE order_id = ?"
                                  " ORDER BY id"),
                   {orderId})) {
        const double unitPrice = line.value(QStringLiteral("unit_price")).toDouble();
        const double rate = line.value(QStringLiteral("vat_rate")).toDouble();
        const qint64 quantity = line.value(QStringLiteral("quantity")).toLongLong();
        amounts.append({unitPrice, quantity, fixedRate.value_or(rate)});
        lines.append(QJsonObject{
            {QStringLiteral("id"), line.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("description"), line.value(QStringLiteral("description")).toString()},
            {QStringLiteral("productId"), Api::integerOrNull(line, QStringLiteral("product_id"))},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unitPrice"), unitPrice},
            {QStringLiteral("vatRate"), rate},
            {QStringLiteral("note"), Api::textOrNull(line, QStringLiteral("note"))},
            {QStringLiteral("sentToKitchen"), line.value(QStringLiteral("sent_to_kitchen")).toBool()},
            {QStringLiteral("roundNumber"), line.value(QStringLiteral("round_number")).toLongLong()},
        });
    }
    return QJsonObject{
        {QStringLiteral("id"), orderId},
        {QStringLiteral("tableId"), order->value(QStringLiteral("table_id")).toLongLong()},
        {QStringLiteral("tableName"), order->value(QStringLiteral("table_name")).toString()},
        {QStringLiteral("spaceId"), order->value(QStringLiteral("space_id")).toLongLong()},
        {QStringLiteral("spaceName"), order->value(QStringLiteral("space_name")).toString()},
        {QStringLiteral("status"), QStringLiteral("OPEN")},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("totalAmount"), Money::euros(Money::totals(amounts).totalCents)},
        {QStringLiteral("createdAt"),
         Api::isoDateTime(order->value(QStringLiteral("created_at")).toLongLong())},
        {QStringLiteral("updatedAt"),
         Api::isoDateTime(order->value(QStringLiteral("updated_at")).toLongLong())},
    };
}

HttpResponse listOpenOrders(Database &db, const RouteRequest &request)
{
    QJsonArray orders;
    for (const QSqlRecord &order :
         db.select(QStringLiteral("SELECT o.id FROM open_orders o"
                                  " JOIN dining_tables t ON t.id = o.table_id"
                                  " JOIN spaces s ON s.id = t.space_id"
                                  " WHERE o.business_id = ?"
                                  " ORDER BY s.sort_order, s.id, t.sort_order, t.id"),
                   {request.context.businessId}))
        orders.append(orderJson(db, request.context.businessId, order.value(0).toLongLong()));
    return HttpResponse::json(orders);
}

HttpResponse orderForTable(Database &db, const RouteRequest &request)
{
    const QSqlRecord table = tableOf(db, request, QStringLiteral("tableId"));
    const auto order = orderOfTable(db, table.value(QStringLiteral("id")).toLongLong());
    if (!order)
        return HttpResponse::noContent();
    return HttpResponse::json(orderJson(db, request.context.businessId, *order));
}

struct RoundLine
{
    std::optional<qint64> productId;
    QString description;
    qint64 quantity;
    double unitPrice;
    double vatRate;
    std::optional<QString> note;
};

QList<RoundLine> readRound(Database &db, const RouteRequest &request)
{
    const QJsonValue value = Api::bodyObject(request).value(QStringLiteral("lines"));
    if (!value.isArray() || value.toArray().isEmpty())
        Api::fail(400, QStringLiteral("La ronda no tiene líneas."));
    if (value.toArray().size() > kMaxRoundLines)
        Api::fail(400, QStringLiteral("Una ronda admite como máximo %1 líneas.").arg(kMaxRoundLines));
    QList<RoundLine> lines;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            Api::fail(400, QStringLiteral("Cada línea de la ronda debe ser un objeto."));
        const QJsonObject object = element.toObject();
        RoundLine line;
        line.productId = Api::optionalInteger(object, QStringLiteral("productId"),
                                              QStringLiteral("El artículo de una línea no es válido."));
        line.quantity = Api::requiredQuantity(object, QStringLiteral("quantity"),
                                              QStringLiteral("La cantidad («quantity») de cada línea"));
        const auto price =
            Api::optionalAmount(object, QStringLiteral("unitPrice"),
                                QStringLiteral("El precio («unitPrice») de cada línea"), Api::kMaxUnitPrice);
        if (!price)
            Api::fail(400, QStringLiteral("Cada línea necesita su precio («unitPrice»)."));
        line.unitPrice = *price;
        const auto rate = Api::optionalNumber(object, QStringLiteral("vatRate"),
                                              QStringLiteral("El IVA de cada línea debe ser un número."));
        if (!rate || *rate < 0 || *rate > 100)
            Api::fail(400, QStringLiteral("El IVA de cada línea debe ser un porcentaje entre 0 y 100."));
        line.vatRate = *rate;
        const auto note = Api::optionalText(object, QStringLiteral("note"),
                                            QStringLiteral("La nota de una línea debe ser un texto."));
        if (note && !note->trimmed().isEmpty())
            line.note = note->trimmed();
        line.description = Api::optionalText(object, QStringLiteral("description"),
                                             QStringLiteral("La descripción de una línea debe ser un texto."))
                               .value_or(QString())
                               .trimmed();
        if (line.productId) {
            const QVariant name =
                db.scalar(QStringLiteral("SELECT name FROM products WHERE id = ? AND business_id = ?"),
                          {*line.productId, request.context.businessId});
            if (!name.isValid())
                Api::fail(400, QStringLiteral("El artículo %1 no existe.").arg(*line.productId));
            if (line.description.isEmpty())
                line.description = name.toString();
        }
        if (line.description.isEmpty())
            Api::fail(400, QStringLiteral("Cada línea necesita una descripción."));
        lines.append(line);
    }
    return lines;
}

HttpResponse addRound(Database &db, const RouteRequest &request)
{
    const QSqlRecord table = tableOf(db, request, QStringLiteral("tableId"));
    const qint64 tableId = table.value(QStringLiteral("id")).toLongLong();
    const QList<RoundLine> lines = readRound(db, request);
    qint64 orderId = 0;
    db.transaction([&] {
        const qint64 now = Api::nowMs();
        const auto existing = orderOfTable(db, tableId);
        orderId = existing
                      ? *existing
                      : db.insert(QStringLiteral("INSERT INTO open_orders (business_id, table_id, next_round,"
                                                 " created_at, updated_at) VALUES (?, ?, 1, ?, ?)"),
                                  {request.context.businessId, tableId, now, now});
        const qint64 round =
            db.scalar(QStringLiteral("SELECT next_round FROM open_orders WHERE id = ?"), {orderId})
                .toLongLong();
        for (const RoundLine &line : lines)
            db.exec(
                QStringLiteral("INSERT INTO open_order_lines (order_id, description, product_id, quantity,"
                               " unit_price, vat_rate, note, sent_to_kitchen, round_number)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                {orderId, line.description, nullable(line.productId), line.quantity, line.unitPrice,
                 line.vatRate, nullable(line.note), round});
        db.exec(
            QStringLiteral("UPDATE open_orders SET next_round = next_round + 1, updated_at = ? WHERE id = ?"),
            {now, orderId});
        setTableStatus(db, tableId, "OCCUPIED");
    });
    return HttpResponse::json(orderJson(db, request.context.businessId, orderId));
}

// Answers to rounds already saved, by business and the client's Idempotency-Key, so a
// round sent again (the client retrying after a lost answer) is not added twice. Kept
// for a day and for the most recent keys only.
class SavedRounds
{
public:
    static constexpr qint64 kKeepMs = 24LL * 60 * 60 * 1000;
    static constexpr qsizetype kMaxKeys = 20000;
    static constexpr qsizetype kMaxKeyLength = 200;

    std::optional<HttpResponse> find(qint64 businessId, const QByteArray &key)
    {
        forgetOld();
        const auto it = _answers.constFind({businessId, key});
        if (it == _answers.cend())
            return std::nullopt;
        return it->answer;
    }

    void remember(qint64 businessId, const QByteArray &key, const HttpResponse &answer)
    {
        if (_answers.size() >= kMaxKeys && !_order.isEmpty())
            _answers.remove(_order.takeFirst());
        const std::pair<qint64, QByteArray> id{businessId, key};
        _answers.insert(id, {answer, Api::nowMs()});
        _order.append(id);
    }

private:
    struct Saved
    {
        HttpResponse answer;
        qint64 savedAtMs = 0;
    };

    void forgetOld()
    {
        const qint64 limit = Api::nowMs() - kKeepMs;
        while (!_order.isEmpty()) {
            const auto it = _answers.constFind(_order.first());
            if (it != _answers.cend() && it->savedAtMs > limit)
                break;
            if (it != _answers.cend())
                _answers.erase(it);
            _order.removeFirst();
        }
    }

    QHash<std::pair<qint64, QByteArray>, Saved> _answers;
    // Keys in the order they were saved, oldest first.
    QList<std::pair<qint64, QByteArray>> _order;
};

HttpResponse addRoundOnce(Database &db, SavedRounds &saved, const RouteRequest &request)
{
    const QByteArray key = request.http.header("idempotency-key");
    if (key.isEmpty())
        return addRound(db, request);
    if (key.size() > SavedRounds::kMaxKeyLength)
        Api::fail(400, QStringLiteral("La cabecera Idempotency-Key no puede pasar de %1 caracteres.")
                           .arg(SavedRounds::kMaxKeyLength));
    if (auto first = saved.find(request.context.businessId, key))
        return *first;
    HttpResponse answer = addRound(db, request);
    saved.remember(request.context.businessId, key, answer);
    return answer;
}

HttpResponse sendToKitchen(Database &db, const RouteRequest &request)
{
    const QSqlRecord table = tableOf(db, request, QStringLiteral("tableId"));
    const auto order = orderOfTable(db, table.value(QStringLiteral("id")).toLongLong());
    if (!order)
        Api::fail(404, kNoOrder);
    db.transaction([&] {
        db.exec(QStringLiteral("UPDATE open_order_lines SET sent_to_kitchen = 1 WHERE order_id = ?"),
                {*order});
        db.exec(QStringLiteral("UPDATE open_orders SET updated_at = ? WHERE id = ?"), {Api::nowMs(), *order});
    });
    return HttpResponse::json(orderJson(db, request.context.businessId, *order));
}

HttpResponse updateLine(Database &db, const RouteRequest &request)
{
    const QSqlRecord table = tableOf(db, request, QStringLiteral("tableId"));
    const qint64 tableId = table.value(QStringLiteral("id")).toLongLong();
    const QString lineNotFound = QStringLiteral("Esa línea no está en el pedido de la mesa.");
    const qint64 lineId = Api::pathId(request, QStringLiteral("lineId"), lineNotFound);
    const QJsonObject body = Api::bodyObject(request);
    const qint64 quantity = Api::requiredQuantity(body, QStringLiteral("quantity"),
                                                  QStringLiteral("La cantidad («quantity»)"), true);
    const bool changesNote = body.contains(QStringLiteral("note"));
    const auto note =
        Api::optionalText(body, QStringLiteral("note"), QStringLiteral("La nota debe ser un texto o null."));

    const auto order = orderOfTable(db, tableId);
    if (!order ||
        !db.selectOne(QStringLiteral("SELECT id FROM open_order_lines WHERE id = ? AND order_id = ?"),
                      {lineId, *order}))
        Api::fail(404, lineNotFound);
    QJsonObject answer;
    db.transaction([&] {
        if (quantity == 0) {
            db.exec(QStringLiteral("DELETE FROM open_order_lines WHERE id = ?"), {lineId});
        } else {
            db.exec(QStringLiteral("UPDATE open_order_lines SET quantity = ? WHERE id = ?"),
                    {quantity, lineId});
            if (changesNote)
                db.exec(
                    QStringLiteral("UPDATE open_order_lines SET note = ? WHERE id = ?"),
                    {note && !note->trimmed().isEmpty() ? QVariant(note->trimmed()) : QVariant(), lineId});
        }
        db.exec(QStringLiteral("UPDATE open_orders SET updated_at = ? WHERE id = ?"), {Api::nowMs(), *order});
        answer = orderJson(db, request.context.businessId, *order);
        if (answer.value(QStringLiteral("lines")).toArray().isEmpty()) {
            // Nothing left to serve or charge: the table is free again.
            dropOrder(db, *order, tableId);
            answer.insert(QStringLiteral("status"), QStringLiteral("CANCELLED"));
        }
    });
    return HttpResponse::json(answer);
}

HttpResponse moveOrder(Database &db, const RouteRequest &request)
{
    const QSqlRecord from = tableOf(db, request, QStringLiteral("tableId"));
    const QSqlRecord to =
        tableOf(db, request, QStringLiteral("toTableId"), QStringLiteral("La mesa de destino no existe."));
    const qint64 fromId = from.value(QStringLiteral("id")).toLongLong();
    const qint64 toId = to.value(QStringLiteral("id")).toLongLong();
    if (fromId == toId)
        Api::fail(400, QStringLiteral("El pedido ya está en esa mesa."));
    const auto source = orderOfTable(db, fromId);
    if (!source)
        Api::fail(404, kNoOrder);
    qint64 result = *source;
    db.transaction([&] {
        const qint64 now = Api::nowMs();
        if (const auto target = orderOfTable(db, toId)) {
            // An occupied table takes the lines as they are, rounds and kitchen state included.
            db.exec(QStringLiteral("UPDATE open_order_lines SET order_id = ? WHERE order_id = ?"),
                    {*target, *source});
            db.exec(QStringLiteral(
                        "UPDATE open_orders SET next_round = MAX(next_round,"
                        " (SELECT next_round FROM open_orders WHERE id = ?)), updated_at = ? WHERE id = ?"),
                    {*source, now, *target});
            db.exec(QStringLiteral("DELETE FROM open_orders WHERE id = ?"), {*source});
            result = *target;
        } else {
            db.exec(QStringLiteral("UPDATE open_orders SET table_id = ?, updated_at = ? WHERE id = ?"),
                    {toId, now, *source});
        }
        setTableStatus(db, fromId, "FREE");
        setTableStatus(db, toId, "OCCUPIED");
    });
    return HttpResponse::json(orderJson(db, request.context.businessId, result));
}

struct Charge
{
    qint64 seriesId;
    QString paymentMethod;
    std::optional<qint64> terminalId;
};

Charge readCharge(const QJsonObject &body)
{
    Charge charge;
    charge.seriesId = Api::requiredInteger(body, QStringLiteral("seriesId"),
                                           QStringLiteral("Indica la serie de tickets con la que cobrar."));
    charge.paymentMethod =
        Api::requiredText(body, QStringLiteral("paymentMethod"), QStringLiteral("Indica la forma de pago."));
    charge.terminalId = Api::optionalInteger(body, QStringLiteral("terminalId"),
                                             QStringLiteral("El TPV indicado no es válido."));
    return charge;
}

Tickets::LineInput ticketLine(const QSqlRecord &line, qint64 quantity)
{
    Tickets::LineInput input;
    if (!line.value(QStringLiteral("product_id")).isNull())
        input.productId = line.value(QStringLiteral("product_id")).toLongLong();
    input.description = line.value(QStringLiteral("description")).toString();
    input.quantity = quantity;
    input.unitPrice = line.value(QStringLiteral("unit_price")).toDouble();
    input.vatRate = line.value(QStringLiteral("vat_rate")).toDouble();
    return input;
}

QList<QSqlRecord> orderLines(Database &db, qint64 orderId)
{
    return db.select(QStringLiteral("SELECT id, description, product_id, quantity, unit_price, vat_rate"
                                    " FROM open_order_lines WHERE order_id = ? ORDER BY id"),
                     {orderId});
}

HttpResponse closeOrder(Services &services, const RouteRequest &request, bool partial)
{
    Database &db = services.database;
    const QSqlRecord table = tableOf(db, request, QStringLiteral("tableId"));
    const qint64 tableId = table.value(QStringLiteral("id")).toLongLong();
    const QJsonObject body = Api::bodyObject(request);
    const Charge charge = readCharge(body);

    // Units to charge per line id, in the order given.
    QList<std::pair<qint64, qint64>> wanted;
    if (partial) {
        const QJsonValue value = body.value(QStringLiteral("lines"));
        if (!value.isArray() || value.toArray().isEmpty())
            Api::fail(400, QStringLiteral("Elige qué líneas se cobran."));
        for (const QJsonValue &element : value.toArray()) {
            const QJsonObject object = element.toObject();
            const QString invalid =
                QStringLiteral("Cada línea a cobrar necesita «lineId» y una cantidad mayor que cero.");
            const qint64 lineId = Api::requiredInteger(object, QStringLiteral("lineId"), invalid);
            const qint64 quantity = Api::requiredInteger(object, QStringLiteral("quantity"), invalid);
            if (quantity < 1 || quantity > Api::kMaxQuantity)
                Api::fail(400, invalid);
            const auto same = std::find_if(wanted.begin(), wanted.end(),
                                           [lineId](const auto &entry) { return entry.first == lineId; });
            if (same != wanted.end())
                same->second += quantity;
            else
                wanted.append({lineId, quantity});
        }
    }

    Tickets::Issued issued;
    bool tableFreed = false;
    db.transaction([&] {
        const auto order = orderOfTable(db, tableId);
        if (!order)
            Api::fail(404, kNoOrder);
        const QList<QSqlRecord> lines = orderLines(db, *order);
        QList<Tickets::LineInput> charged;
        if (!partial) {
            for (const QSqlRecord &line : lines)
                charged.append(ticketLine(line, line.value(QStringLiteral("quantity")).toLongLong()));
            db.exec(QStringLiteral("DELETE FROM open_order_lines WHERE order_id = ?"), {*order});
        } else {
            for (const auto &[lineId, quantity] : std::as_const(wanted)) {
                const auto line = std::find_if(lines.cbegin(), lines.cend(), [lineId](const QSqlRecord &row) {
                    return row.value(QStringLiteral("id")).toLongLong() == lineId;
                });
                if (line == lines.cend())
                    Api::fail(404,
                              QStringLiteral("La línea %1 no está en el pedido de la mesa.").arg(lineId));
                const qint64 available = line->value(QStringLiteral("quantity")).toLongLong();
                if (quantity > available)
                    Api::fail(400, QStringLiteral("No se pueden cobrar %1 unidades de «%2»: quedan %3.")
                                       .arg(quantity)
                                       .arg(line->value(QStringLiteral("description")).toString())
                                       .arg(available));
                charged.append(ticketLine(*line, quantity));
                if (quantity == available)
                    db.exec(QStringLiteral("DELETE FROM open_order_lines WHERE id = ?"), {lineId});
                else
                    db.exec(
                        QStringLiteral("UPDATE open_order_lines SET quantity = quantity - ? WHERE id = ?"),
                        {quantity, lineId});
            }
        }
        issued = Tickets::issue(db, request.context, charge.seriesId, charge.terminalId, charge.paymentMethod,
                                table.value(QStringLiteral("name")).toString(), charged);
        const bool empty =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM open_order_lines WHERE order_id = ?"), {*order})
                .toLongLong() == 0;
        if (empty) {
            dropOrder(db, *order, tableId);
            tableFreed = true;
        } else {
            db.exec(QStringLiteral("UPDATE open_orders SET updated_at = ? WHERE id = ?"),
                    {Api::nowMs(), *order});
        }
    });
    Tickets::announce(services.events, request.context.businessId, issued);
    return HttpResponse::json(QJsonObject{{QStringLiteral("ticketId"), issued.id},
                                          {QStringLiteral("numero"), issued.code},
                                          {QStringLiteral("total"), issued.total},
                                          {QStringLiteral("tableFreed"), tableFreed}});
}

} // namespace

void registerOrderRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    const QString order = QStringLiteral("/api/tpv/tables/{tableId}/order");
    router.add("GET", QStringLiteral("/api/tpv/open-orders"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listOpenOrders(db, request); });
    router.add("GET", order, Access::Authenticated,
               [&db](const RouteRequest &request) { return orderForTable(db, request); });
    auto saved = std::make_shared<SavedRounds>();
    router.add("POST", order + QStringLiteral("/lines"), Access::Authenticated,
               [&db, saved](const RouteRequest &request) { return addRoundOnce(db, *saved, request); });
    router.add("POST", order + QStringLiteral("/send-to-kitchen"), Access::Authenticated,
               [&db](const RouteRequest &request) { return sendToKitchen(db, request); });
    router.add("PUT", order + QStringLiteral("/lines/{lineId}"), Access::Authenticated,
               [&db](const RouteRequest &request) { return updateLine(db, request); });
    router.add("POST", order + QStringLiteral("/move/{toTableId}"), Access::Authenticated,
               [&db](const RouteRequest &request) { return moveOrder(db, request); });
    router.add("POST", order + QStringLiteral("/close"), Access::Authenticated,
               [&services](const RouteRequest &request) { return closeOrder(services, request, false); });
    router.add("POST", order + QStringLiteral("/close-partial"), Access::Authenticated,
               [&services](const RouteRequest &request) { return closeOrder(services, request, true); });
}
