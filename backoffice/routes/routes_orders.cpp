/*
 * Serves the till's HTTP routes for a table's open order: listing open orders, reading one table's
 * order, adding rounds of lines, marking lines sent to the kitchen, changing a line, moving an
 * order to another table, and charging all or some lines into a ticket. Each handler resolves the
 * table from the path within the caller's business through tableOf, then validates the body with
 * the Api helpers, rejecting through Api::fail. It then calls the shared OrdersStore and answers
 * with orderJson, which rereads the order so the reply shows what was stored. Steps that must hold
 * together run inside store.transaction: an idempotent round, a line change that may drop the
 * order, and a charge.
 */
#include "api.h"
#include "data/cataloguestore.h"
#include "data/notices.h"
#include "data/ordersstore.h"
#include "data/terminalsstore.h"
#include "domain/money.h"
#include "domain/tickets.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <memory>

// The open order of each table: rounds, kitchen, line changes, moving and merging,
// and charging it whole or in part, which issues a ticket.
namespace {

const QString kTableNotFound = QStringLiteral("Mesa no encontrada.");
const QString kNoOrder = QStringLiteral("La mesa no tiene ningún pedido abierto.");
// Upper bound on the lines of one round; readRound refuses a longer array with 400 before reading
// any line.
constexpr qsizetype kMaxRoundLines = 200;

// What the handlers share: the area's queries and the server's services.
struct Context
{
    // Built once over services.database in registerOrderRoutes; every handler uses this same
    // instance.
    OrdersStore store;
    Services &services;
};

// Looks the table up by business and id, so an id from another business is not found. A missing
// table fails with 404 and `notFound`, letting callers word the message for a target table.
TableRef tableOf(OrdersStore &store, const RouteRequest &request, const QString &param,
                 const QString &notFound = kTableNotFound)
{
    const qint64 id = Api::pathId(request, param, notFound);
    const auto table = store.table(request.context.businessId, id);
    if (!table)
        Api::fail(404, notFound);
    return *table;
}

// Turns an empty optional into JSON null, so the key is present with null rather than left out of
// the object.
QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Rereads the order and renders it with a computed total; fails with 404 when the store no longer
// has it. Status is written as OPEN, and updateLine overwrites it when it drops the order.
QJsonObject orderJson(Context &context, qint64 businessId, qint64 orderId)
{
    const auto order = context.store.order(businessId, orderId);
    if (!order)
        Api::fail(404, kNoOrder);
    // The total is what charging it would cost, so a fixed ticket rate applies here too.
    const std::optional<double> fixedRate = Tickets::fixedTicketRate(context.services.database, businessId);
    QJsonArray lines;
    QList<Money::Line> amounts;
    for (const OrderLineRecord &line : order->lines) {
        // The amount uses the fixed rate when the business has one, otherwise the line's own rate.
        // For example, a line of 2 × 3.50 at 10% with a fixed rate of 21 is totalled at 21%, while
        // "vatRate" in the JSON still shows 10.
        amounts.append({line.unitPrice, line.quantity, fixedRate.value_or(line.vatRate)});
        lines.append(QJsonObject{
            {QStringLiteral("id"), line.id},
            {QStringLiteral("description"), line.description},
            {QStringLiteral("productId"), orNull(line.productId)},
            {QStringLiteral("quantity"), line.quantity},
            {QStringLiteral("unitPrice"), line.unitPrice},
            {QStringLiteral("vatRate"), line.vatRate},
            {QStringLiteral("note"), orNull(line.note)},
            {QStringLiteral("sentToKitchen"), line.sentToKitchen},
            {QStringLiteral("roundNumber"), line.roundNumber},
            {QStringLiteral("addedAt"),
             line.addedAt ? QJsonValue(Api::isoDateTime(*line.addedAt)) : QJsonValue()},
            {QStringLiteral("takenAt"),
             line.takenAt ? QJsonValue(Api::isoDateTime(*line.takenAt)) : QJsonValue()},
        });
    }
    return QJsonObject{
        {QStringLiteral("id"), orderId},
        {QStringLiteral("tableId"), order->tableId},
        {QStringLiteral("tableName"), order->tableName},
        {QStringLiteral("spaceId"), order->spaceId},
        {QStringLiteral("spaceName"), order->spaceName},
        {QStringLiteral("status"), QStringLiteral("OPEN")},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("totalAmount"), Money::euros(Money::totals(amounts).totalCents)},
        {QStringLiteral("createdAt"), Api::isoDateTime(order->createdAt)},
        {QStringLiteral("updatedAt"), Api::isoDateTime(order->updatedAt)},
    };
}

// One orderJson per open order id, each rereading its order; a business with no open orders gets
// an empty array.
HttpResponse listOpenOrders(Context &context, const RouteRequest &request)
{
    QJsonArray orders;
    for (const qint64 id : context.store.openOrderIds(request.context.businessId))
        orders.append(orderJson(context, request.context.businessId, id));
    return HttpResponse::json(orders);
}

// A known table with no order answers 204 with no body; only an unknown table gives 404.
HttpResponse orderForTable(Context &context, const RouteRequest &request)
{
    const TableRef table = tableOf(context.store, request, QStringLiteral("tableId"));
    const auto order = context.store.orderOfTable(table.id);
    if (!order)
        return HttpResponse::noContent();
    return HttpResponse::json(orderJson(context, request.context.businessId, *order));
}

// A catalogue line is charged at least at the catalogue's price and always at the
// product's VAT rate, whatever the till sent: a line below its price is stored at the
// price (the answer carries it), one above it keeps the price sent (a surcharge typed at
// the till). Naming the mix product in "mixProductId" prices a mix exactly: the product's
// price plus the mix product's.
void priceFromCatalogue(CatalogueStore &catalogue, qint64 businessId, const QJsonObject &object,
                        RoundLineFields &line)
{
    // readRound calls this only after productName has found the product, which is why the lookup
    // is dereferenced directly.
    const ProductRecord product = *catalogue.product(businessId, *line.productId);
    // A product without a tax type is charged at 0%.
    line.vatRate = product.taxType ? product.taxType->rate : 0.0;
    const auto mixId =
        Api::optionalInteger(object, QStringLiteral("mixProductId"),
                             QStringLiteral("El refresco de la mezcla de una línea no es válido."));
    if (!mixId) {
        // Worked example: the till sends 1.00 and the catalogue says 1.50, so 1.50 is stored; if
        // the till sends 2.00, then 2.00 is kept.
        line.unitPrice = std::max(line.unitPrice, product.price);
        return;
    }
    const auto mix = catalogue.product(businessId, *mixId);
    if (!mix)
        Api::fail(400, QStringLiteral("El artículo %1 de la mezcla no existe.").arg(*mixId));
    // The product's family must allow combining and name the mix's family in combineWith. Any
    // missing family or a mismatch refuses the line with 400.
    if (!product.family || !product.family->allowCombination || !mix->family ||
        product.family->combineWith != mix->family->id)
        Api::fail(400, QStringLiteral("«%1» no se sirve con «%2».").arg(product.name, mix->name));
    // The sent price is replaced, not compared: 6.00 plus a mix at 2.00 stores 8.00 even if the
    // till sent 9.00.
    line.unitPrice = product.price + mix->price;
}

// Parses the body's "lines" into store fields. The first bad line rejects the whole round, so the
// store never gets a partial round.
QList<RoundLineFields> readRound(Context &context, const RouteRequest &request)
{
    OrdersStore &store = context.store;
    CatalogueStore catalogue(context.services.database);
    const QJsonValue value = Api::bodyObject(request).value(QStringLiteral("lines"));
    // A missing "lines", a non-array or an empty array are all refused.
    if (!value.isArray() || value.toArray().isEmpty())
        Api::fail(400, QStringLiteral("La ronda no tiene líneas."));
    if (value.toArray().size() > kMaxRoundLines)
        Api::fail(400, QStringLiteral("Una ronda admite como máximo %1 líneas.").arg(kMaxRoundLines));
    QList<RoundLineFields> lines;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            Api::fail(400, QStringLiteral("Cada línea de la ronda debe ser un objeto."));
        const QJsonObject object = element.toObject();
        RoundLineFields line;
        line.productId = Api::optionalInteger(object, QStringLiteral("productId"),
                                              QStringLiteral("El artículo de una línea no es válido."));
        line.quantity = Api::requiredQuantity(object, QStringLiteral("quantity"),
                                              QStringLiteral("La cantidad de cada línea"));
        const auto price = Api::optionalAmount(object, QStringLiteral("unitPrice"),
                                               QStringLiteral("El precio de cada línea"), Api::kMaxUnitPrice);
        // A price is required even for catalogue lines, because priceFromCatalogue compares it
        // with the catalogue price.
        if (!price)
            Api::fail(400, QStringLiteral("Cada línea necesita su precio."));
        line.unitPrice = *price;
        const auto rate = Api::optionalNumber(object, QStringLiteral("vatRate"),
                                              QStringLiteral("El IVA de cada línea debe ser un número."));
        // A rate is required and must lie between 0 and 100 inclusive; catalogue lines later
        // replace it with the product's rate.
        if (!rate || *rate < 0 || *rate > 100)
            Api::fail(400, QStringLiteral("El IVA de cada línea debe ser un porcentaje entre 0 y 100."));
        line.vatRate = *rate;
        const auto note = Api::optionalText(object, QStringLiteral("note"),
                                            QStringLiteral("La nota de una línea debe ser un texto."));
        // A note that is only spaces is stored as no note; a real one is stored trimmed.
        if (note && !note->trimmed().isEmpty())
            line.note = note->trimmed();
        line.description = Api::optionalText(object, QStringLiteral("description"),
                                             QStringLiteral("La descripción de una línea debe ser un texto."))
                               .value_or(QString())
                               .trimmed();
        // For a catalogue line, a description typed at the till wins, otherwise the catalogue name
        // is used. An unknown product id refuses the round.
        if (line.productId) {
            const auto name = store.productName(request.context.businessId, *line.productId);
            if (!name)
                Api::fail(400, QStringLiteral("El artículo %1 no existe.").arg(*line.productId));
            if (line.description.isEmpty())
                line.description = *name;
            priceFromCatalogue(catalogue, request.context.businessId, object, line);
        }
        // A free line, with no productId, must bring its own description.
        if (line.description.isEmpty())
            Api::fail(400, QStringLiteral("Cada línea necesita una descripción."));
        lines.append(line);
    }
    return lines;
}

// How far ahead of the server's clock a till's clock may run.
constexpr qint64 kTakenAtSkewMs = 5LL * 60 * 1000;

// "takenAt": when the till took a round it sends late, after an outage. ISO-8601 with its offset
// (or Z), not ahead of the server's clock by more than kTakenAtSkewMs and no older than a saved
// Idempotency-Key is kept: older than that, a repeat could no longer be told from a new round.
std::optional<qint64> readTakenAt(const RouteRequest &request, qint64 now)
{
    // An absent or null field gives no time, and the store receives nullopt for the round.
    const QJsonValue value = Api::bodyObject(request).value(QStringLiteral("takenAt"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QString format =
        QStringLiteral("«takenAt» debe ser una fecha y hora ISO 8601 con su zona horaria, por ejemplo "
                       "2026-03-14T21:05:09+01:00.");
    if (!value.isString())
        Api::fail(400, format);
    const QString text = value.toString();
    const QDateTime taken = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Without an offset the time would be read in the server's zone, not the till's.
    const bool zoned = taken.timeSpec() != Qt::LocalTime;
    // "…T21:05:09" without an offset parses as local time and is refused; the same text ending in
    // "Z" or "+01:00" is accepted.
    if (!taken.isValid() || !zoned)
        Api::fail(400, format);
    const qint64 ms = taken.toMSecsSinceEpoch();
    // Worked range: with now = 1,000,000 ms, anything up to 1,300,000 passes this check.
    if (ms > now + kTakenAtSkewMs)
        Api::fail(400,
                  QStringLiteral("La hora en que se tomó la ronda («takenAt») es posterior a la hora del "
                                 "servidor. Revisa la hora del TPV."));
    // The lower bound is the same window OrdersStore::kKeepAnswersMs uses for saved answers.
    if (ms < now - OrdersStore::kKeepAnswersMs)
        Api::fail(400, QStringLiteral("La ronda se tomó hace más de 7 días y ya no se puede añadir."));
    return ms;
}

// Steps run in order: table, lines, clock, then the store. The store returns the id of the order
// that received the round, and the answer is built from that id.
HttpResponse addRound(Context &context, const RouteRequest &request)
{
    const TableRef table = tableOf(context.store, request, QStringLiteral("tableId"));
    const QList<RoundLineFields> lines = readRound(context, request);
    const qint64 now = Api::nowMs();
    const std::optional<qint64> takenAt = readTakenAt(request, now);
    const qint64 orderId = context.store.addRound(request.context.businessId, table.id, lines, now, takenAt);
    return HttpResponse::json(orderJson(context, request.context.businessId, orderId));
}

// Longest Idempotency-Key header accepted, in bytes.
constexpr qsizetype kMaxKeyLength = 200;

// A round sent with an Idempotency-Key is added once per business and key: a repeat
// (the till retrying after a lost answer, through this process or another on the same
// database) gets the first answer and adds nothing. The key is looked up in the round's own
// transaction after the table's row is locked, so of two rounds sent at once with one key
// the second waits for the first and then finds its answer: never a round twice, and never
// a "still in progress" refusal for the till to handle.
HttpResponse addRoundOnce(Context &context, const RouteRequest &request)
{
    const QByteArray header = request.http.header("idempotency-key");
    // Without a key, the round is added directly and no answer is saved, so a retry adds the round
    // again.
    if (header.isEmpty())
        return addRound(context, request);
    if (header.size() > kMaxKeyLength)
        Api::fail(400, QStringLiteral("La cabecera Idempotency-Key no puede pasar de %1 caracteres.")
                           .arg(kMaxKeyLength));
    // Header bytes one to one as characters, so any key compares exactly.
    const QString key = QString::fromLatin1(header);
    const qint64 businessId = request.context.businessId;
    // Replays the saved status and body exactly as first sent, labelled as JSON.
    const auto replay = [](const SavedAnswer &saved) {
        return HttpResponse::raw(saved.status, saved.body, "application/json; charset=utf-8");
    };
    OrdersStore &store = context.store;
    HttpResponse answer;
    try {
        store.transaction([&] {
            // The table is resolved inside the transaction before the key is read, the order the
            // comment above relies on. An unknown table fails before any key is looked up or
            // saved.
            tableOf(store, request, QStringLiteral("tableId"));
            if (const auto saved = store.savedAnswer(businessId, key, Api::nowMs())) {
                answer = replay(*saved);
                return;
            }
            answer = addRound(context, request);
            // Only a round that got an answer saves it. An error leaving addRound skips this line,
            // so a retry with the same key is tried afresh.
            store.saveAnswer(businessId, key, {answer.status, answer.body}, Api::nowMs());
        });
    } catch (const DatabaseError &) {
        // The unique key refused the save: another process saved this key first.
        if (const auto saved = store.savedAnswer(businessId, key, Api::nowMs()))
            return replay(*saved);
        // Any other database error, or a key that still has no saved answer, is passed on
        // unchanged.
        throw;
    }
    return answer;
}

// Without a body every line of the order is marked sent. With "lineIds", only those of them
// still on the order: a till marks the lines it has printed, so a line whose printer failed
// stays unsent and can be sent again.
std::optional<QList<qint64>> kitchenLineIds(const RouteRequest &request)
{
    if (request.http.body.trimmed().isEmpty())
        return std::nullopt;
    const QJsonObject body = Api::bodyObject(request);
    if (!body.contains(QStringLiteral("lineIds")) || body.value(QStringLiteral("lineIds")).isNull())
        return std::nullopt;
    return Api::integerList(
        body, QStringLiteral("lineIds"),
        QStringLiteral("«lineIds» debe ser una lista de hasta %1 ids de línea.").arg(Api::kMaxIdList));
}

// An unknown table gives 404, while a known table without an order gives 409. The body is checked
// before the order is looked up.
HttpResponse sendToKitchen(Context &context, const RouteRequest &request)
{
    const TableRef table = tableOf(context.store, request, QStringLiteral("tableId"));
    const std::optional<QList<qint64>> lineIds = kitchenLineIds(request);
    const auto order = context.store.orderOfTable(table.id);
    if (!order)
        Api::fail(409, kNoOrder);
    if (lineIds)
        context.store.markLinesSentToKitchen(*order, *lineIds, Api::nowMs());
    else
        context.store.markSentToKitchen(*order, Api::nowMs());
    return HttpResponse::json(orderJson(context, request.context.businessId, *order));
}

// Changes one line's quantity and, optionally, its note. The line must be on this table's open
// order.
HttpResponse updateLine(Context &context, const RouteRequest &request)
{
    OrdersStore &store = context.store;
    const TableRef table = tableOf(store, request, QStringLiteral("tableId"));
    const QString lineNotFound = QStringLiteral("Esa línea no está en el pedido de la mesa.");
    const qint64 lineId = Api::pathId(request, QStringLiteral("lineId"), lineNotFound);
    const QJsonObject body = Api::bodyObject(request);
    const qint64 quantity =
        Api::requiredQuantity(body, QStringLiteral("quantity"), QStringLiteral("La cantidad"), true);
    const auto note =
        Api::optionalText(body, QStringLiteral("note"), QStringLiteral("La nota debe ser un texto o null."));
    // Absent leaves the note alone; null or blank clears it.
    std::optional<std::optional<QString>> newNote;
    if (body.contains(QStringLiteral("note")))
        newNote = note && !note->trimmed().isEmpty() ? std::optional<QString>(note->trimmed()) : std::nullopt;

    const auto order = store.orderOfTable(table.id);
    // A line id that belongs to another table's order fails the same way as one that does not
    // exist.
    if (!order || !store.hasLine(*order, lineId))
        Api::fail(404, lineNotFound);
    QJsonObject answer;
    // The change and the possible drop of the order share one transaction, so the table is never
    // left holding an empty order.
    store.transaction([&] {
        store.changeLine(*order, lineId, quantity, newNote, Api::nowMs());
        answer = orderJson(context, request.context.businessId, *order);
        // Emptiness is judged from the JSON rebuilt after the change, so it reflects what the
        // store now holds.
        if (answer.value(QStringLiteral("lines")).toArray().isEmpty()) {
            // Nothing left to serve or charge: the table is free again.
            store.dropOrder(*order, table.id);
            // The answer keeps the order id and its empty lines, and only the status changes.
            answer.insert(QStringLiteral("status"), QStringLiteral("CANCELLED"));
        }
    });
    return HttpResponse::json(answer);
}

HttpResponse moveOrder(Context &context, const RouteRequest &request)
{
    // The source table is resolved first, then the target with its own not-found message.
    const TableRef from = tableOf(context.store, request, QStringLiteral("tableId"));
    const TableRef to = tableOf(context.store, request, QStringLiteral("toTableId"),
                                QStringLiteral("La mesa de destino no existe."));
    if (from.id == to.id)
        Api::fail(400, QStringLiteral("El pedido ya está en esa mesa."));
    const auto source = context.store.orderOfTable(from.id);
    if (!source)
        Api::fail(409, kNoOrder);
    // The store returns the id of the order now on the target table, and the answer is built from
    // it rather than from `source`.
    const qint64 result = context.store.moveOrder(*source, from.id, to.id, Api::nowMs());
    return HttpResponse::json(orderJson(context, request.context.businessId, result));
}

// What the body says about how to charge: the ticket series, the payment method and, optionally,
// the terminal.
struct Charge
{
    qint64 seriesId;
    QString paymentMethod;
    std::optional<qint64> terminalId;
};

// seriesId and paymentMethod are required, while terminalId may be absent.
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

// `quantity` is what this ticket charges; `remaining` carries the line's full quantity before
// charging. A line of 5 charged 2 gives quantity 2 and remaining 5.
Tickets::LineInput ticketLine(const OrderLineRecord &line, qint64 quantity)
{
    Tickets::LineInput input;
    input.productId = line.productId;
    input.description = line.description;
    input.quantity = quantity;
    input.unitPrice = line.unitPrice;
    input.vatRate = line.vatRate;
    input.remaining = line.quantity;
    return input;
}

// Charges the whole order, or only the listed units when `partial` is set, and issues one ticket.
// The body's shape is checked before the transaction, while stock is checked inside it against the
// lines read there.
HttpResponse closeOrder(Context &context, const RouteRequest &request, bool partial)
{
    OrdersStore &store = context.store;
    const TableRef table = tableOf(store, request, QStringLiteral("tableId"));
    const QJsonObject body = Api::bodyObject(request);
    const Charge charge = readCharge(body);

    // Units to charge per line id, in the order given.
    QList<std::pair<qint64, qint64>> wanted;
    if (partial) {
        const QJsonValue value = body.value(QStringLiteral("lines"));
        if (!value.isArray() || value.toArray().isEmpty())
            Api::fail(400, QStringLiteral("Elige qué líneas se cobran."));
        // An element that is not an object becomes an empty object and fails on its missing
        // "lineId".
        for (const QJsonValue &element : value.toArray()) {
            const QJsonObject object = element.toObject();
            const QString invalid =
                QStringLiteral("Cada línea a cobrar necesita «lineId» y una cantidad mayor que cero.");
            const qint64 lineId = Api::requiredInteger(object, QStringLiteral("lineId"), invalid);
            const qint64 quantity = Api::requiredInteger(object, QStringLiteral("quantity"), invalid);
            if (quantity < 1 || quantity > Api::kMaxQuantity)
                Api::fail(400, invalid);
            // Repeated ids are merged: {7, 2} and {7, 1} become {7, 3}, so the total is checked
            // against the line's units once.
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
    store.transaction([&] {
        // A deactivated terminal sells no more (an unknown one is refused when issuing).
        if (charge.terminalId && !TerminalsStore(context.services.database)
                                      .isActive(request.context.businessId, *charge.terminalId)
                                      .value_or(true))
            Api::fail(409, QStringLiteral("Este TPV está desactivado: elige otro TPV para cobrar."));
        const auto order = store.orderOfTable(table.id);
        if (!order)
            Api::fail(409, kNoOrder);
        // The lines are read inside the transaction, so the checks below see the order as it
        // stands when charging.
        const QList<OrderLineRecord> lines = store.order(request.context.businessId, *order)->lines;
        QList<Tickets::LineInput> charged;
        // A full close charges every line at its whole quantity and removes them all.
        if (!partial) {
            for (const OrderLineRecord &line : lines)
                charged.append(ticketLine(line, line.quantity));
            store.removeAllLines(*order);
        } else {
            for (const auto &[lineId, quantity] : std::as_const(wanted)) {
                const auto line =
                    std::find_if(lines.cbegin(), lines.cend(),
                                 [lineId](const OrderLineRecord &row) { return row.id == lineId; });
                if (line == lines.cend())
                    Api::fail(404,
                              QStringLiteral("La línea %1 no está en el pedido de la mesa.").arg(lineId));
                // Example: a line with 3 units left and 4 asked for gives 409, and nothing is
                // charged.
                if (quantity > line->quantity)
                    Api::fail(409, QStringLiteral("No se pueden cobrar %1 unidades de «%2»: quedan %3.")
                                       .arg(quantity)
                                       .arg(line->description)
                                       .arg(line->quantity));
                charged.append(ticketLine(*line, quantity));
                // Charging every unit removes the line; charging fewer keeps it, reduced through
                // reduceLine.
                if (quantity == line->quantity)
                    store.removeLine(lineId);
                else
                    store.reduceLine(lineId, quantity);
            }
        }
        // The ticket is issued after the lines are taken off, inside the same transaction.
        issued = Tickets::issue(context.services.database, request.context, charge.seriesId,
                                charge.terminalId, charge.paymentMethod, table.name, charged);
        // With no lines left, the order is dropped and the table freed; otherwise the order's
        // update time moves to now.
        if (store.lineCount(*order) == 0) {
            store.dropOrder(*order, table.id);
            tableFreed = true;
        } else {
            store.touch(*order, Api::nowMs());
        }
    });
    // Announcements run only after the transaction has returned, once per ticket issued.
    Tickets::announce(context.services.events, request.context.businessId, issued);
    // The streams held by other server processes on the same database.
    Notices::send(context.services.database, request.context.businessId, "ticket-creado",
                  QJsonObject{{QStringLiteral("id"), issued.id},
                              {QStringLiteral("numero"), issued.code},
                              {QStringLiteral("total"), issued.total}});
    // The answer reports the ticket's id, number and total, plus whether the table was freed.
    return HttpResponse::json(QJsonObject{{QStringLiteral("ticketId"), issued.id},
                                          {QStringLiteral("numero"), issued.code},
                                          {QStringLiteral("total"), issued.total},
                                          {QStringLiteral("tableFreed"), tableFreed}});
}

} // namespace

void registerOrderRoutes(Router &router, Services &services)
{
    // Shared by the handlers for the server's lifetime, like the services they use.
    auto context = std::make_shared<Context>(Context{OrdersStore(services.database), services});
    // Base path shared by every route below except the open-orders list.
    const QString order = QStringLiteral("/api/tpv/tables/{tableId}/order");
    router.add("GET", QStringLiteral("/api/tpv/open-orders"), Access::Authenticated,
               [context](const RouteRequest &request) { return listOpenOrders(*context, request); });
    router.add("GET", order, Access::Authenticated,
               [context](const RouteRequest &request) { return orderForTable(*context, request); });
    router.add("POST", order + QStringLiteral("/lines"), Access::Authenticated,
               [context](const RouteRequest &request) { return addRoundOnce(*context, request); });
    router.add("POST", order + QStringLiteral("/send-to-kitchen"), Access::Authenticated,
               [context](const RouteRequest &request) { return sendToKitchen(*context, request); });
    router.add("PUT", order + QStringLiteral("/lines/{lineId}"), Access::Authenticated,
               [context](const RouteRequest &request) { return updateLine(*context, request); });
    router.add("POST", order + QStringLiteral("/move/{toTableId}"), Access::Authenticated,
               [context](const RouteRequest &request) { return moveOrder(*context, request); });
    // Full and partial closing share one handler and differ only in the `partial` flag.
    router.add("POST", order + QStringLiteral("/close"), Access::Authenticated,
               [context](const RouteRequest &request) { return closeOrder(*context, request, false); });
    router.add("POST", order + QStringLiteral("/close-partial"), Access::Authenticated,
               [context](const RouteRequest &request) { return closeOrder(*context, request, true); });
}
