#pragma once

#include "storage/database.h"

#include <QList>
#include <QString>

#include <optional>

struct OrderLineRecord
{
    qint64 id = 0;
    QString description;
    std::optional<qint64> productId;
    qint64 quantity = 0;
    double unitPrice = 0;
    double vatRate = 0;
    std::optional<QString> note;
    bool sentToKitchen = false;
    qint64 roundNumber = 0;
    // The server's time the line was added, and the till's time its round was taken when it
    // said (epoch ms).
    std::optional<qint64> addedAt;
    std::optional<qint64> takenAt;
};

// An open order with its table, space and lines (by id).
struct OpenOrderRecord
{
    qint64 id = 0;
    qint64 tableId = 0;
    QString tableName;
    qint64 spaceId = 0;
    QString spaceName;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    QList<OrderLineRecord> lines;
};

// A line of a round as it is added.
struct RoundLineFields
{
    std::optional<qint64> productId;
    QString description;
    qint64 quantity = 1;
    double unitPrice = 0;
    double vatRate = 0;
    std::optional<QString> note;
};

// The answer given to a round sent with an Idempotency-Key, given again to a repeat.
struct SavedAnswer
{
    int status = 200;
    QByteArray body;
};

struct TableRef
{
    qint64 id = 0;
    QString name;
};

// The queries of the open orders, one per table, and of the table status they keep.
// Tables and orders are looked up within the caller's business; an order id once found
// is the caller's.
class OrdersStore
{
public:
    explicit OrdersStore(Database &db) : _db(db) {}

    // For steps of a caller that must stand or fall together (charging an order issues a
    // ticket in the same transaction); an exception rolls every step back.
    template <typename Work> void transaction(Work &&work) { _db.transaction(std::forward<Work>(work)); }

    std::optional<TableRef> table(qint64 businessId, qint64 tableId);
    std::optional<qint64> orderOfTable(qint64 tableId);
    // The name of a product of the business.
    std::optional<QString> productName(qint64 businessId, qint64 productId);
    std::optional<OpenOrderRecord> order(qint64 businessId, qint64 orderId);
    // By space and table order.
    QList<qint64> openOrderIds(qint64 businessId);
    bool hasLine(qint64 orderId, qint64 lineId);

    // Opens the table's order when it has none, adds the lines as its next round and
    // marks the table occupied; the order's id. `takenAt`: when the till took the round, kept
    // beside `now`.
    qint64 addRound(qint64 businessId, qint64 tableId, const QList<RoundLineFields> &lines, qint64 now,
                    std::optional<qint64> takenAt = std::nullopt);
    void markSentToKitchen(qint64 orderId, qint64 now);
    // Marks sent those of `lineIds` that are lines of the order; other ids are left alone.
    void markLinesSentToKitchen(qint64 orderId, const QList<qint64> &lineIds, qint64 now);
    // A quantity of 0 removes the line; `note` (when given) replaces the line's note,
    // nothing clearing it.
    void changeLine(qint64 orderId, qint64 lineId, qint64 quantity,
                    std::optional<std::optional<QString>> note, qint64 now);
    // Moves the order to a free table, or merges its lines (rounds and kitchen state
    // kept) into the order of an occupied one; the source table is freed. The id of the
    // order the lines are on.
    qint64 moveOrder(qint64 orderId, qint64 fromTableId, qint64 toTableId, qint64 now);

    // Charging steps, inside transaction().
    void removeLine(qint64 lineId);
    void reduceLine(qint64 lineId, qint64 quantity);
    void removeAllLines(qint64 orderId);
    qint64 lineCount(qint64 orderId);
    void touch(qint64 orderId, qint64 now);
    // Removes an order that has nothing left and frees its table.
    void dropOrder(qint64 orderId, qint64 tableId);

    // Saved answers by business and Idempotency-Key, in the database so that a retry
    // reaching another server process is recognised too. Read and save them inside the
    // round's transaction: write transactions take one lock across every process, so the
    // second of two rounds sent at once with one key finds the first one's answer, and the
    // unique (business, key) pair refuses a second save should that ever not hold.
    // A week: a till that queued rounds through a long outage replays them with their keys.
    static constexpr qint64 kKeepAnswersMs = 7LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 kMaxSavedAnswers = 200000;
    std::optional<SavedAnswer> savedAnswer(qint64 businessId, const QString &key, qint64 now);
    // Saves the answer and forgets those past a week old or beyond the latest
    // kMaxSavedAnswers of all businesses.
    void saveAnswer(qint64 businessId, const QString &key, const SavedAnswer &answer, qint64 now);

private:
    void setTableStatus(qint64 tableId, const QString &status);

    Database &_db;
};
