/*
 * Turns each open-order operation of a table into one request on the shared authenticated client,
 * and the reply into order records or ticket ids. Static builders encode the bodies, so each
 * coroutine only picks a method, a path under orderPath() and the accepted statuses, then checks
 * the status before parsing. Rounds carry an Idempotency-Key header. The two charging calls first
 * await the current terminal id from TpvTerminalService and, once the back office accepts, record
 * the new ticket in OwnTicketRegistry.
 */
#include "services/tpvopenorderservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"
#include "services/ownticketregistry.h"
#include "services/recordreplies.h"
#include "services/tpvterminalservice.h"

#include <QUuid>

namespace {

// Every table operation hangs off this path: for table 12 it gives "/api/tpv/tables/12/order", and
// callers append "/lines", "/close" and so on.
QString orderPath(qint64 tableId)
{
    return QStringLiteral("/api/tpv/tables/%1/order").arg(tableId);
}

// Shared head of both charging bodies, so closeBody() and closePartialBody() start with the same
// keys, and closePartialBody() appends "lines" after them. A missing terminal drops the key
// instead of sending null.
OrderedJsonObject closeObject(qint64 seriesId, const QString &paymentMethod, std::optional<qint64> terminalId)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("seriesId"), QJsonValue(seriesId));
    body.add(QStringLiteral("paymentMethod"), paymentMethod);
    if (terminalId)
        body.add(QStringLiteral("terminalId"), QJsonValue(*terminalId));
    return body;
}

} // namespace

TpvOpenOrderService::TpvOpenOrderService() : TpvOpenOrderService(AuthHttpClient::instance()) {}

TpvOpenOrderService::TpvOpenOrderService(AuthHttpClient &client) : _client(client) {}

QByteArray TpvOpenOrderService::roundLinesJson(const QList<TpvRoundLine> &lines)
{
    // Each line is encoded by its own toJson() and joined in list order, so replayRound() can
    // later send the same bytes that addRound() would have built.
    QList<QByteArray> encoded;
    encoded.reserve(lines.size());
    for (const TpvRoundLine &line : lines)
        encoded.append(line.toJson());
    return OrderedJsonObject::array(encoded);
}

QByteArray TpvOpenOrderService::roundBody(const QList<TpvRoundLine> &lines)
{
    return OrderedJsonObject().addRaw(QStringLiteral("lines"), roundLinesJson(lines)).toJson();
}

QByteArray TpvOpenOrderService::sendToKitchenBody(const QList<qint64> &lineIds)
{
    QList<QByteArray> ids;
    ids.reserve(lineIds.size());
    for (const qint64 id : lineIds)
        ids.append(OrderedJsonObject::encode(QJsonValue(id)));
    return OrderedJsonObject().addRaw(QStringLiteral("lineIds"), OrderedJsonObject::array(ids)).toJson();
}

QByteArray TpvOpenOrderService::updateLineBody(qint64 quantity, const std::optional<QString> &note)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("quantity"), QJsonValue(quantity));
    // An absent note is sent as an explicit null rather than left out, unlike terminalId in
    // closeObject(). Quantity 3 with no note gives a body holding quantity 3 and note null.
    if (note)
        body.add(QStringLiteral("note"), *note);
    else
        body.addNull(QStringLiteral("note"));
    return body.toJson();
}

QByteArray TpvOpenOrderService::closeBody(qint64 seriesId, const QString &paymentMethod,
                                          std::optional<qint64> terminalId)
{
    return closeObject(seriesId, paymentMethod, terminalId).toJson();
}

QByteArray TpvOpenOrderService::closePartialBody(qint64 seriesId, const QString &paymentMethod,
                                                 std::optional<qint64> terminalId, const PartialLines &lines)
{
    QList<QByteArray> encoded;
    encoded.reserve(lines.size());
    // Each pair becomes its own object: the pair (7, 2) gives one with lineId 7 and quantity 2
    // inside "lines", after seriesId, paymentMethod and, when present, terminalId.
    for (const auto &[lineId, quantity] : lines) {
        encoded.append(OrderedJsonObject()
                           .add(QStringLiteral("lineId"), QJsonValue(lineId))
                           .add(QStringLiteral("quantity"), QJsonValue(quantity))
                           .toJson());
    }
    return closeObject(seriesId, paymentMethod, terminalId)
        .addRaw(QStringLiteral("lines"), OrderedJsonObject::array(encoded))
        .toJson();
}

QCoro::Task<QList<TpvOpenOrder>> TpvOpenOrderService::listOpenOrders()
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("GET"), QStringLiteral("/api/tpv/open-orders"));
    RecordReplies::requireStatus(response, {200},
                                 QStringLiteral("No se pudieron cargar las mesas con pedido abierto."));
    co_return RecordReplies::list<TpvOpenOrder>(response.rawBody);
}

QCoro::Task<std::optional<TpvOpenOrder>> TpvOpenOrderService::getOrderForTable(qint64 tableId)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), orderPath(tableId));
    // 204 must be tested before requireStatus(), whose success set holds only 200 and would turn a
    // table without an order into an error.
    if (response.statusCode == 204)
        co_return std::nullopt;
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo cargar el pedido de la mesa."));
    co_return RecordReplies::one<TpvOpenOrder>(response.rawBody);
}

QString TpvOpenOrderService::newIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<TpvOpenOrder> TpvOpenOrderService::addRound(qint64 tableId, QList<TpvRoundLine> lines,
                                                        QString idempotencyKey)
{
    // A caller that retries must pass the key of the first attempt. An empty key draws a new UUID
    // on each call, so the back office would see each retry as a new round.
    if (idempotencyKey.isEmpty())
        idempotencyKey = newIdempotencyKey();
    // Named values, not temporaries: GCC 12 mishandles some temporaries in an awaited call.
    const HttpHeaders headers{{QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toLatin1()}};
    const QByteArray body = roundBody(lines);
    const HttpResponse response = co_await _client.request(
        QStringLiteral("POST"), orderPath(tableId) + QStringLiteral("/lines"), body, headers);
    // Both 200 and 201 count as success, and either reply is parsed as the order after the round.
    RecordReplies::requireStatus(response, {200, 201},
                                 QStringLiteral("No se pudo añadir la ronda al pedido."));
    co_return RecordReplies::one<TpvOpenOrder>(response.rawBody);
}

QCoro::Task<TpvOpenOrder> TpvOpenOrderService::replayRound(qint64 tableId, QByteArray lines,
                                                           QString idempotencyKey, QDateTime takenAt)
{
    // Unlike addRound(), the key is sent as given and is not replaced when empty, so the replay
    // keeps the key the round was first taken with.
    const HttpHeaders headers{{QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toLatin1()}};
    // `lines` is inserted raw and not re-encoded, so it must already be a JSON array such as
    // roundLinesJson() gives.
    const QByteArray body =
        OrderedJsonObject()
            .addRaw(QStringLiteral("lines"), lines)
            .add(QStringLiteral("takenAt"),
                 takenAt.toOffsetFromUtc(takenAt.offsetFromUtc()).toString(Qt::ISODateWithMs))
            .toJson();
    const HttpResponse response = co_await _client.request(
        QStringLiteral("POST"), orderPath(tableId) + QStringLiteral("/lines"), body, headers);
    RecordReplies::requireStatus(response, {200, 201},
                                 QStringLiteral("No se pudo añadir la ronda al pedido."));
    co_return RecordReplies::one<TpvOpenOrder>(response.rawBody);
}

QCoro::Task<TpvOpenOrder> TpvOpenOrderService::sendToKitchen(qint64 tableId,
                                                             std::optional<QList<qint64>> lineIds)
{
    // Without ids the request goes with no body at all. An empty list is a different case and
    // still sends a "lineIds" key.
    const std::optional<QByteArray> body =
        lineIds ? std::optional<QByteArray>(sendToKitchenBody(*lineIds)) : std::nullopt;
    const HttpResponse response = co_await _client.request(
        QStringLiteral("POST"), orderPath(tableId) + QStringLiteral("/send-to-kitchen"), body);
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo enviar el pedido a cocina."));
    co_return RecordReplies::one<TpvOpenOrder>(response.rawBody);
}

QCoro::Task<void> TpvOpenOrderService::updateLine(qint64 tableId, qint64 lineId, qint64 quantity,
                                                  std::optional<QString> note)
{
    // The line id travels in the path. Only the status is checked, and the reply body is never
    // read.
    const HttpResponse response = co_await _client.request(
        QStringLiteral("PUT"), orderPath(tableId) + QStringLiteral("/lines/%1").arg(lineId),
        updateLineBody(quantity, note));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo modificar el pedido."));
}

QCoro::Task<TpvOpenOrder> TpvOpenOrderService::moveOrder(qint64 fromTableId, qint64 toTableId)
{
    // Both table ids travel in the path and the request has no body: tables 3 and 8 give
    // "/api/tpv/tables/3/order/move/8".
    const HttpResponse response = co_await _client.request(
        QStringLiteral("POST"), orderPath(fromTableId) + QStringLiteral("/move/%1").arg(toTableId));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo mover el pedido de mesa."));
    co_return RecordReplies::one<TpvOpenOrder>(response.rawBody);
}

QCoro::Task<qint64> TpvOpenOrderService::closeOrder(qint64 tableId, QString paymentMethod, qint64 seriesId)
{
    // The terminal id is awaited before the request so the charge carries this device's chosen
    // terminal. If there is none, "terminalId" is left out of the body.
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), orderPath(tableId) + QStringLiteral("/close"),
                                 closeBody(seriesId, paymentMethod, terminalId));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo cobrar la mesa."));
    // The ticket is read and registered only after requireStatus() has passed, so a refused charge
    // never marks a ticket as this device's own.
    const qint64 ticketId = JsonReader::fromBody(response.rawBody).requiredInt(QStringLiteral("ticketId"));
    OwnTicketRegistry::instance().marcarPropio(ticketId);
    co_return ticketId;
}

QCoro::Task<TpvPartialCloseResult> TpvOpenOrderService::closePartial(qint64 tableId, PartialLines lines,
                                                                     QString paymentMethod, qint64 seriesId)
{
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response = co_await _client.request(
        QStringLiteral("POST"), orderPath(tableId) + QStringLiteral("/close-partial"),
        closePartialBody(seriesId, paymentMethod, terminalId, lines));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo cobrar esa parte de la mesa."));
    const JsonReader reader = JsonReader::fromBody(response.rawBody);
    TpvPartialCloseResult result;
    result.ticketId = reader.requiredInt(QStringLiteral("ticketId"));
    // "tableFreed" is read with boolean() rather than a required accessor, unlike "ticketId".
    result.mesaLibre = reader.boolean(QStringLiteral("tableFreed"));
    OwnTicketRegistry::instance().marcarPropio(result.ticketId);
    co_return result;
}
