#pragma once

#include "models/tpvopenorder.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>

#include <optional>

class AuthHttpClient;

// The open orders of the tables on the back office: rounds, kitchen, line changes, moves
// and the two calls that charge a table and issue its ticket. Holds nothing but the shared
// client. A status outside an operation's success set fails with the server's "message",
// else its "detail", else the operation's fallback text.
class TpvOpenOrderService
{
public:
    // Line id and units to charge, in the order the split-bill sheet gave them.
    using PartialLines = QList<QPair<qint64, qint64>>;

    TpvOpenOrderService();
    explicit TpvOpenOrderService(AuthHttpClient &client);

    // GET /api/tpv/open-orders (200): every table with an open order.
    QCoro::Task<QList<TpvOpenOrder>> listOpenOrders();
    // GET /api/tpv/tables/{tableId}/order: the order on 200, none on 204 (no open order).
    QCoro::Task<std::optional<TpvOpenOrder>> getOrderForTable(qint64 tableId);
    // POST /api/tpv/tables/{tableId}/order/lines (200, 201): the order after the round. The
    // round travels with `idempotencyKey` (a fresh one when empty) in the Idempotency-Key
    // header: the back office adds a round once per key, so a caller that retries a round
    // whose answer it never saw sends the same key again.
    QCoro::Task<TpvOpenOrder> addRound(qint64 tableId, QList<TpvRoundLine> lines,
                                       QString idempotencyKey = {});
    // The same call for a round taken earlier and kept on this till while the back office was
    // away: `lines` is its encoded array of lines (roundLinesJson), sent with its own key and the
    // time it was taken ("takenAt").
    QCoro::Task<TpvOpenOrder> replayRound(qint64 tableId, QByteArray lines, QString idempotencyKey,
                                          QDateTime takenAt);
    // POST /api/tpv/tables/{tableId}/order/send-to-kitchen (200): marks every line of the order
    // sent, or with `lineIds` only those (the lines a till has printed).
    QCoro::Task<TpvOpenOrder> sendToKitchen(qint64 tableId, std::optional<QList<qint64>> lineIds = {});
    // PUT /api/tpv/tables/{tableId}/order/lines/{lineId} (200); quantity 0 removes the line.
    QCoro::Task<void> updateLine(qint64 tableId, qint64 lineId, qint64 quantity, std::optional<QString> note);
    // POST /api/tpv/tables/{from}/order/move/{to} (200): the order on the destination table,
    // merged with the order already there when it was occupied.
    QCoro::Task<TpvOpenOrder> moveOrder(qint64 fromTableId, qint64 toTableId);
    // POST /api/tpv/tables/{tableId}/order/close (200): charges the whole table with the
    // current terminal and gives the new ticket's id, remembered as this device's own.
    QCoro::Task<qint64> closeOrder(qint64 tableId, QString paymentMethod, qint64 seriesId);
    // POST /api/tpv/tables/{tableId}/order/close-partial (200): charges the given units.
    QCoro::Task<TpvPartialCloseResult> closePartial(qint64 tableId, PartialLines lines, QString paymentMethod,
                                                    qint64 seriesId);

    // A new key for a round: a random UUID without braces.
    static QString newIdempotencyKey();

    // Bodies, keys in the order the back office documents. Without a terminal the
    // "terminalId" key is left out.
    static QByteArray roundBody(const QList<TpvRoundLine> &lines);
    // The JSON array of a round's lines, as roundBody() holds it.
    static QByteArray roundLinesJson(const QList<TpvRoundLine> &lines);
    static QByteArray sendToKitchenBody(const QList<qint64> &lineIds);
    static QByteArray updateLineBody(qint64 quantity, const std::optional<QString> &note);
    static QByteArray closeBody(qint64 seriesId, const QString &paymentMethod,
                                std::optional<qint64> terminalId);
    static QByteArray closePartialBody(qint64 seriesId, const QString &paymentMethod,
                                       std::optional<qint64> terminalId, const PartialLines &lines);

private:
    AuthHttpClient &_client;
};
