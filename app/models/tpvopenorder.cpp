/*
 * Turns the back office's open-order JSON into TpvOpenOrder values and turns one till round line
 * into JSON. The order decoder passes each element of "lines" to the line decoder, so a
 * DecodeError from any one line stops the whole order. The round-line encoder writes its keys in a
 * fixed order and leaves out unset optionals instead of writing null.
 */
#include "models/tpvopenorder.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>

TpvOpenOrderLine TpvOpenOrderLine::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    TpvOpenOrderLine line;
    line.id = reader.requiredInt(QStringLiteral("id"));
    line.description = reader.text(QStringLiteral("description"));
    line.productId = reader.optionalInt(QStringLiteral("productId"));
    // The second argument, 1, is the value used when the key is absent, and it matches the
    // struct's default. The same holds for "roundNumber".
    line.quantity = reader.integer(QStringLiteral("quantity"), 1);
    line.unitPrice = reader.number(QStringLiteral("unitPrice"));
    line.vatRate = reader.number(QStringLiteral("vatRate"));
    line.note = reader.optionalText(QStringLiteral("note"));
    line.sentToKitchen = reader.boolean(QStringLiteral("sentToKitchen"));
    line.roundNumber = reader.integer(QStringLiteral("roundNumber"), 1);
    return line;
}

TpvOpenOrder TpvOpenOrder::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    TpvOpenOrder order;
    order.id = reader.requiredInt(QStringLiteral("id"));
    order.tableId = reader.requiredInt(QStringLiteral("tableId"));
    order.tableName = reader.text(QStringLiteral("tableName"));
    // The value is read and dropped. The call is there only so that a "status" of the wrong type
    // still throws.
    reader.optionalText(QStringLiteral("status"));
    const QString linesKey = QStringLiteral("lines");
    // Lines keep the array's order. A non-object element throws, and the error names the "lines"
    // key.
    for (const QJsonValue &value : reader.array(linesKey)) {
        if (!value.isObject())
            throw DecodeError::wrongType(linesKey, QStringLiteral("una lista de objetos"));
        order.lines.append(TpvOpenOrderLine::fromJson(value.toObject()));
    }
    order.totalAmount = reader.number(QStringLiteral("totalAmount"));
    return order;
}

QByteArray TpvRoundLine::toJson() const
{
    OrderedJsonObject body;
    body.add(QStringLiteral("description"), description);
    // Each optional is added only when it holds a value, so the back office never receives a null
    // key.
    if (productId)
        body.add(QStringLiteral("productId"), QJsonValue(*productId));
    if (mixProductId)
        body.add(QStringLiteral("mixProductId"), QJsonValue(*mixProductId));
    body.add(QStringLiteral("quantity"), QJsonValue(quantity));
    body.add(QStringLiteral("unitPrice"), unitPrice);
    body.add(QStringLiteral("vatRate"), vatRate);
    if (note)
        body.add(QStringLiteral("note"), *note);
    return body.toJson();
}
