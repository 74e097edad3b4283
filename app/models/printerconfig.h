#pragma once

#include "models/thermalprinter.h"

#include <QJsonObject>
#include <QString>

// Paper of the printer a document is built for.
enum class PaperWidth { mm58, mm80 };

// The connection record every print takes: where the printer is and its paper.
struct PrinterConfig
{
    QString ip;
    int port = 9100;
    PaperWidth paperWidth = PaperWidth::mm80;
    // The registered printer's name, for messages only: not stored, not compared.
    QString name;

    // {"ip", "port", "paperWidth": "mm58" | "mm80"}.
    QJsonObject toJson() const;
    // Throws DecodeError; a "paperWidth" other than "mm58" reads as 80 mm.
    static PrinterConfig fromJson(const QJsonObject &json);

    friend bool operator==(const PrinterConfig &a, const PrinterConfig &b)
    {
        return a.ip == b.ip && a.port == b.port && a.paperWidth == b.paperWidth;
    }
};

PaperWidth toPaperWidth(PrinterPaperWidth width);
PrinterConfig toPrinterConfig(const ThermalPrinter &printer);
