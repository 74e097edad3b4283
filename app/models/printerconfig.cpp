/*
 * Converts the print-side connection record to and from JSON and builds one from a registered
 * ThermalPrinter. The registered printer's paper enum is mapped onto this record's own. The name
 * travels only through toPrinterConfig, because neither JSON method reads or writes it.
 */
#include "models/printerconfig.h"

#include "core/json.h"

QJsonObject PrinterConfig::toJson() const
{
    return {{QStringLiteral("ip"), ip},
            {QStringLiteral("port"), port},
            {QStringLiteral("paperWidth"),
             paperWidth == PaperWidth::mm58 ? QStringLiteral("mm58") : QStringLiteral("mm80")}};
}

PrinterConfig PrinterConfig::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    PrinterConfig config;
    config.ip = reader.text(QStringLiteral("ip"));
    // A missing port falls back to 9100, the same default a fresh PrinterConfig has.
    config.port = static_cast<int>(reader.integer(QStringLiteral("port"), 9100));
    config.paperWidth = reader.text(QStringLiteral("paperWidth")) == QLatin1String("mm58") ? PaperWidth::mm58
                                                                                           : PaperWidth::mm80;
    return config;
}

PaperWidth toPaperWidth(PrinterPaperWidth width)
{
    return width == PrinterPaperWidth::mm58 ? PaperWidth::mm58 : PaperWidth::mm80;
}

PrinterConfig toPrinterConfig(const ThermalPrinter &printer)
{
    // Aggregate order matters: ip, port, paperWidth, then name.
    return PrinterConfig{printer.ipAddress, printer.port, toPaperWidth(printer.paperWidth), printer.name};
}
