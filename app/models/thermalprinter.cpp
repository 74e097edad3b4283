/*
 * Converts registered network printers between the back office's JSON and this struct. The paper
 * width is mapped through PrinterPaperWidths in both directions, so "MM58" is 58 mm and any other
 * value is 80 mm. Reading goes through JsonReader, which throws DecodeError. Writing builds an
 * OrderedJsonObject, so keys come out in a fixed order.
 */
#include "models/thermalprinter.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>

namespace PrinterPaperWidths {

PrinterPaperWidth fromApi(const QString &value)
{
    return value == QLatin1String("MM58") ? PrinterPaperWidth::mm58 : PrinterPaperWidth::mm80;
}

QString toApi(PrinterPaperWidth width)
{
    return width == PrinterPaperWidth::mm58 ? QStringLiteral("MM58") : QStringLiteral("MM80");
}

} // namespace PrinterPaperWidths

ThermalPrinter ThermalPrinter::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    ThermalPrinter printer;
    printer.id = reader.requiredInt(QStringLiteral("id"));
    printer.name = reader.text(QStringLiteral("name"));
    printer.ipAddress = reader.text(QStringLiteral("ipAddress"));
    // A missing port falls back to 9100, the struct's default.
    printer.port = static_cast<int>(reader.integer(QStringLiteral("port"), 9100));
    printer.paperWidth = PrinterPaperWidths::fromApi(reader.text(QStringLiteral("paperWidth")));
    printer.isDefault = reader.boolean(QStringLiteral("isDefault"));

    const QString idsKey = QStringLiteral("categoryIds");
    // A missing "categoryIds" gives no families. Each entry must pass isWholeNumber before its
    // double is cast to qint64, and one bad entry refuses the whole printer.
    for (const QJsonValue &value : reader.array(idsKey)) {
        if (!isWholeNumber(value))
            throw DecodeError::wrongType(idsKey, QStringLiteral("una lista de números enteros"));
        printer.categoryIds.append(static_cast<qint64>(value.toDouble()));
    }
    const QString namesKey = QStringLiteral("categoryNames");
    // The names list is read on its own and is never matched against the ids.
    for (const QJsonValue &value : reader.array(namesKey)) {
        if (!value.isString())
            throw DecodeError::wrongType(namesKey, QStringLiteral("una lista de textos"));
        printer.categoryNames.append(value.toString());
    }
    return printer;
}

QByteArray ThermalPrinterPayload::toJson() const
{
    // Each id is formatted as decimal digits from the qint64 itself, and the array is added as raw
    // JSON text. An empty list still writes "categoryIds".
    QList<QByteArray> ids;
    ids.reserve(categoryIds.size());
    for (const qint64 id : categoryIds)
        ids.append(QByteArray::number(id));
    return OrderedJsonObject()
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("ipAddress"), ipAddress)
        .add(QStringLiteral("port"), port)
        .add(QStringLiteral("paperWidth"), PrinterPaperWidths::toApi(paperWidth))
        .add(QStringLiteral("isDefault"), isDefault)
        .addRaw(QStringLiteral("categoryIds"), OrderedJsonObject::array(ids))
        .toJson();
}
