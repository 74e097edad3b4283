/*
 * Keeps the open orders of dining tables: the order row, its lines grouped into numbered rounds,
 * the table's FREE/OCCUPIED status, and saved answers for requests repeated with an idempotency
 * key. Writes that touch several rows run inside Database transactions, and table() locks the
 * table row so that work on one table runs in turn. addRound creates the order on first use,
 * moveOrder moves an order or merges it into another, and dropOrder deletes it and frees the
 * table. removeLine, reduceLine, removeAllLines, lineCount and setTableStatus take only ids and
 * check no business.
 */
#include "data/ordersstore.h"

namespace {

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// product_id, note, added_at and taken_at may be NULL. They are set only when present, so
// otherwise the optionals stay empty.
OrderLineRecord lineRecord(const QSqlRecord &row)
{
    OrderLineRecord line;
    line.id = row.value(QStringLiteral("id")).toLongLong();
    line.description = row.value(QStringLiteral("description")).toString();
    if (!row.value(QStringLiteral("product_id")).isNull())
        line.productId = row.value(QStringLiteral("product_id")).toLongLong();
    line.quantity = row.value(QStringLiteral("quantity")).toLongLong();
    line.unitPrice = row.value(QStringLiteral("unit_price")).toDouble();
    line.vatRate = row.value(QStringLiteral("vat_rate")).toDouble();
    if (!row.value(QStringLiteral("note")).isNull())
        line.note = row.value(QStringLiteral("note")).toString();
    line.sentToKitchen = row.value(QStringLiteral("sent_to_kitchen")).toBool();
    line.roundNumber = row.value(QStringLiteral("round_number")).toLongLong();
    if (!row.value(QStringLiteral("added_at")).isNull())
        line.addedAt = row.value(QStringLiteral("added_at")).toLongLong();
    if (!row.value(QStringLiteral("taken_at")).isNull())
        line.takenAt = row.value(QStringLiteral("taken_at")).toLongLong();
    return line;
}

} // namespace

// The id and name are read by position. A table of another business gives nothing.
std::optional<TableRef> OrdersStore::table(qint64 businessId, qint64 tableId)
{
    // Inside a write, the table's row stays locked to its end: rounds, line changes,
    // moves and charges of one table run one after another, other tables' side by side.
    const auto row =
        _db.selectOne(QStringLiteral("SELECT id, name FROM dining_tables WHERE id = ? AND business_id = ?") +
                          _db.forUpdate(),
                      {tableId, businessId});
    if (!row)
        return std::nullopt;
    return TableRef{row->value(0).toLongLong(), row->value(1).toString()};
}

// The first matching value is read. An invalid QVariant means the table has no open order.
std::optional<qint64> OrdersStore::orderOfTable(qint64 tableId)
{
    const QVariant id =
        _db.scalar(QStringLiteral("SELECT id FROM open_orders WHERE table_id = ?"), {tableId});
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

std::optional<QString> OrdersStore::productName(qint64 businessId, qint64 productId)
{
    const QVariant name =
        _db.scalar(QStringLiteral("SELECT name FROM products WHERE id = ? AND business_id = ?"),
                   {productId, businessId});
    return name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt;
}

// The inner joins mean an order whose table or space row is missing is not found. Lines are
// ordered by id, which is the order they were added in.
std::optional<OpenOrderRecord> OrdersStore::order(qint64 businessId, qint64 orderId)
{
    const auto row = _db.selectOne(
        QStringLiteral("SELECT o.id, o.table_id, t.name AS table_name, t.space_id, s.name AS space_name,"
                       " o.created_at, o.updated_at FROM open_orders o"
                       " JOIN dining_tables t ON t.id = o.table_id JOIN spaces s ON s.id = t.space_id"
                       " WHERE o.id = ? AND o.business_id = ?"),
        {orderId, businessId});
    if (!row)
        return std::nullopt;
    OpenOrderRecord order;
    order.id = orderId;
    order.tableId = row->value(QStringLiteral("table_id")).toLongLong();
    order.tableName = row->value(QStringLiteral("table_name")).toString();
    order.spaceId = row->value(QStringLiteral("space_id")).toLongLong();
    order.spaceName = row->value(QStringLiteral("space_name")).toString();
    order.createdAt = row->value(QStringLiteral("created_at")).toLongLong();
    order.updatedAt = row->value(QStringLiteral("updated_at")).toLongLong();
    for (const QSqlRecord &line :
         _db.select(QStringLiteral("SELECT id, description, product_id, quantity, unit_price, vat_rate, note,"
                                   " sent_to_kitchen, round_number, added_at, taken_at FROM open_order_lines"
                                   " WHERE order_id = ?"
                                   " ORDER BY id"),
                    {orderId}))
        order.lines.append(lineRecord(line));
    return order;
}

// Orders are listed by space order and then table order, with ids breaking ties.
QList<qint64> OrdersStore::openOrderIds(qint64 businessId)
{
    QList<qint64> ids;
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT o.id FROM open_orders o"
                                   " JOIN dining_tables t ON t.id = o.table_id"
                                   " JOIN spaces s ON s.id = t.space_id"
                                   " WHERE o.business_id = ?"
                                   " ORDER BY s.sort_order, s.id, t.sort_order, t.id"),
                    {businessId}))
        ids.append(row.value(0).toLongLong());
    return ids;
}

// Both ids must match, so a line id belonging to another order is refused.
bool OrdersStore::hasLine(qint64 orderId, qint64 lineId)
{
    return _db
        .selectOne(QStringLiteral("SELECT id FROM open_order_lines WHERE id = ? AND order_id = ?"),
                   {lineId, orderId})
        .has_value();
}

// A table without an order gets one with next_round 1. Every line of the call shares that round
// number and starts unsent. next_round is then raised by one, so the first round of a fresh table
// is round 1 and leaves next_round at 2.
qint64 OrdersStore::addRound(qint64 businessId, qint64 tableId, const QList<RoundLineFields> &lines,
                             qint64 now, std::optional<qint64> takenAt)
{
    qint64 orderId = 0;
    _db.transaction([&] {
        const auto existing = orderOfTable(tableId);
        orderId =
            existing ? *existing
                     : _db.insert(QStringLiteral("INSERT INTO open_orders (business_id, table_id, next_round,"
                                                 " created_at, updated_at) VALUES (?, ?, 1, ?, ?)"),
                                  {businessId, tableId, now, now});
        // next_round is read after any insert, so a new order's first round reads 1.
        const qint64 round =
            _db.scalar(QStringLiteral("SELECT next_round FROM open_orders WHERE id = ?"), {orderId})
                .toLongLong();
        for (const RoundLineFields &line : lines)
            _db.exec(
                QStringLiteral("INSERT INTO open_order_lines (order_id, description, product_id, quantity,"
                               " unit_price, vat_rate, note, sent_to_kitchen, round_number, added_at,"
                               " taken_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                {orderId, line.description, nullable(line.productId), line.quantity, line.unitPrice,
                 line.vatRate, nullable(line.note), round, now, nullable(takenAt)});
        _db.exec(
            QStringLiteral("UPDATE open_orders SET next_round = next_round + 1, updated_at = ? WHERE id = ?"),
            {now, orderId});
        setTableStatus(tableId, QStringLiteral("OCCUPIED"));
    });
    return orderId;
}

// Every line of the order is marked, including lines sent earlier.
void OrdersStore::markSentToKitchen(qint64 orderId, qint64 now)
{
    _db.transaction([&] {
        _db.exec(QStringLiteral("UPDATE open_order_lines SET sent_to_kitchen = 1 WHERE order_id = ?"),
                 {orderId});
        touch(orderId, now);
    });
}

// Each update also matches order_id, so ids of other orders change nothing.
void OrdersStore::markLinesSentToKitchen(qint64 orderId, const QList<qint64> &lineIds, qint64 now)
{
    _db.transaction([&] {
        for (const qint64 lineId : lineIds)
            _db.exec(QStringLiteral(
                         "UPDATE open_order_lines SET sent_to_kitchen = 1 WHERE id = ? AND order_id = ?"),
                     {lineId, orderId});
        touch(orderId, now);
    });
}

// Quantity 0 deletes the line and ignores the note. Otherwise `note` has three cases: empty leaves
// the note as it is, holding nothing sets it to NULL, and holding text stores that text.
void OrdersStore::changeLine(qint64 orderId, qint64 lineId, qint64 quantity,
                             std::optional<std::optional<QString>> note, qint64 now)
{
    _db.transaction([&] {
        if (quantity == 0) {
            removeLine(lineId);
        } else {
            _db.exec(QStringLiteral("UPDATE open_order_lines SET quantity = ? WHERE id = ?"),
                     {quantity, lineId});
            if (note)
                _db.exec(QStringLiteral("UPDATE open_order_lines SET note = ? WHERE id = ?"),
                         {nullable(*note), lineId});
        }
        touch(orderId, now);
    });
}

// If the target table already has an order, the lines move into it, the source order is deleted
// and the target's id is returned. Otherwise the order simply changes table and keeps its id. In
// both cases the source table becomes FREE and the target OCCUPIED.
qint64 OrdersStore::moveOrder(qint64 orderId, qint64 fromTableId, qint64 toTableId, qint64 now)
{
    qint64 result = orderId;
    _db.transaction([&] {
        if (const auto target = orderOfTable(toTableId)) {
            _db.exec(QStringLiteral("UPDATE open_order_lines SET order_id = ? WHERE order_id = ?"),
                     {*target, orderId});
            // The merged order numbers its next round after both.
            const qint64 sourceRound =
                _db.scalar(QStringLiteral("SELECT next_round FROM open_orders WHERE id = ?"), {orderId})
                    .toLongLong();
            // The target keeps the larger next_round of the two. For example, a source at 4 and a
            // target at 2 leaves 4, while a target at 5 stays at 5.
            _db.exec(QStringLiteral("UPDATE open_orders SET next_round = CASE WHEN next_round < ? THEN ? ELSE"
                                    " next_round END, updated_at = ? WHERE id = ?"),
                     {sourceRound, sourceRound, now, *target});
            _db.exec(QStringLiteral("DELETE FROM open_orders WHERE id = ?"), {orderId});
            result = *target;
        } else {
            _db.exec(QStringLiteral("UPDATE open_orders SET table_id = ?, updated_at = ? WHERE id = ?"),
                     {toTableId, now, orderId});
        }
        setTableStatus(fromTableId, QStringLiteral("FREE"));
        setTableStatus(toTableId, QStringLiteral("OCCUPIED"));
    });
    return result;
}

void OrdersStore::removeLine(qint64 lineId)
{
    _db.exec(QStringLiteral("DELETE FROM open_order_lines WHERE id = ?"), {lineId});
}

// The quantity is subtracted as given. A line brought to zero is not removed here.
void OrdersStore::reduceLine(qint64 lineId, qint64 quantity)
{
    _db.exec(QStringLiteral("UPDATE open_order_lines SET quantity = quantity - ? WHERE id = ?"),
             {quantity, lineId});
}

void OrdersStore::removeAllLines(qint64 orderId)
{
    _db.exec(QStringLiteral("DELETE FROM open_order_lines WHERE order_id = ?"), {orderId});
}

qint64 OrdersStore::lineCount(qint64 orderId)
{
    return _db.scalar(QStringLiteral("SELECT COUNT(*) FROM open_order_lines WHERE order_id = ?"), {orderId})
        .toLongLong();
}

// Only updated_at changes; the callers above run it in the same transaction as their line changes.
void OrdersStore::touch(qint64 orderId, qint64 now)
{
    _db.exec(QStringLiteral("UPDATE open_orders SET updated_at = ? WHERE id = ?"), {now, orderId});
}

// Deleting the order and freeing the table commit together.
void OrdersStore::dropOrder(qint64 orderId, qint64 tableId)
{
    _db.transaction([&] {
        _db.exec(QStringLiteral("DELETE FROM open_orders WHERE id = ?"), {orderId});
        setTableStatus(tableId, QStringLiteral("FREE"));
    });
}

// Only answers younger than kKeepAnswersMs count. For example, with now 10,000 and a keep of
// 3,000, only rows created after 7,000 match. The body is stored as text and returned as UTF-8
// bytes.
std::optional<SavedAnswer> OrdersStore::savedAnswer(qint64 businessId, const QString &key, qint64 now)
{
    const auto row = _db.selectOne(QStringLiteral("SELECT answer_status, answer_body FROM idempotency_keys"
                                                  " WHERE business_id = ? AND idempotency_key = ?"
                                                  " AND created_at > ?"),
                                   {businessId, key, now - kKeepAnswersMs});
    if (!row)
        return std::nullopt;
    return SavedAnswer{row->value(0).toInt(), row->value(1).toString().toUtf8()};
}

// Expired answers are cleared, the new one is inserted, and the oldest are trimmed. With a new id
// of 1,050 and kMaxSavedAnswers of 1,000, ids up to 50 are deleted. The trim covers all
// businesses, not only this one.
void OrdersStore::saveAnswer(qint64 businessId, const QString &key, const SavedAnswer &answer, qint64 now)
{
    _db.transaction([&] {
        // An expired answer of the same key makes way for the new one. Rows another save is
        // already clearing are left to it: rounds of other businesses do not wait here.
        _db.exec(QStringLiteral("DELETE FROM idempotency_keys WHERE id IN (SELECT id FROM idempotency_keys"
                                " WHERE created_at <= ?") +
                     _db.skipLocked() + QStringLiteral(")"),
                 {now - kKeepAnswersMs});
        const qint64 id = _db.insert(
            QStringLiteral("INSERT INTO idempotency_keys (business_id, idempotency_key, answer_status,"
                           " answer_body, created_at) VALUES (?, ?, ?, ?, ?)"),
            {businessId, key, answer.status, QString::fromUtf8(answer.body), now});
        // Ids grow with every save, so the latest ones are those within kMaxSavedAnswers
        // of the new id: one index range, not a count.
        _db.exec(QStringLiteral("DELETE FROM idempotency_keys WHERE id IN (SELECT id FROM idempotency_keys"
                                " WHERE id <= ?") +
                     _db.skipLocked() + QStringLiteral(")"),
                 {id - kMaxSavedAnswers});
    });
}

// Only the status column is written, and any table id is accepted without a business check.
void OrdersStore::setTableStatus(qint64 tableId, const QString &status)
{
    _db.exec(QStringLiteral("UPDATE dining_tables SET status = ? WHERE id = ?"), {status, tableId});
}
