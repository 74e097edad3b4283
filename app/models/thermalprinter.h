#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Paper of a registered printer, as the back office names it ("MM58", "MM80").
enum class PrinterPaperWidth { mm58, mm80 };

namespace PrinterPaperWidths {
// Exactly "MM58" is 58 mm; anything else, a missing value included, is 80 mm.
PrinterPaperWidth fromApi(const QString &value);
QString toApi(PrinterPaperWidth width);
} // namespace PrinterPaperWidths

// A network thermal printer registered on the back office.
struct ThermalPrinter
{
    qint64 id = 0;
    QString name;
    QString ipAddress;
    int port = 9100;
    PrinterPaperWidth paperWidth = PrinterPaperWidth::mm80;
    bool isDefault = false;
    QList<qint64> categoryIds;
    QList<QString> categoryNames;

    // Throws DecodeError: "id" is required and every present key must have its JSON type.
    static ThermalPrinter fromJson(const QJsonObject &json);

    friend bool operator==(const ThermalPrinter &, const ThermalPrinter &) = default;
};

// What is sent to create or change a printer.
struct ThermalPrinterPayload
{
    QString name;
    QString ipAddress;
    int port = 9100;
    PrinterPaperWidth paperWidth = PrinterPaperWidth::mm80;
    bool isDefault = false;
    QList<qint64> categoryIds;

    // Keys in the order the back office documents; "categoryIds" is never left out.
    QByteArray toJson() const;
};
