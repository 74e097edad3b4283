#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

// A numbering series of tickets as the back office lists it.
struct InvoiceSeriesLite
{
    qint64 id = 0;
    QString name;
    QString prefix;
    qint64 currentNumber = 1;

    // Throws DecodeError: "id" is required; "currentNumber" is any JSON number, truncated
    // toward zero; "type" must be a text when present and is not kept.
    static InvoiceSeriesLite fromJson(const QJsonObject &json);

    // The next ticket number: prefix, the two last digits of the year and the current
    // number padded to five digits (never cut): "T2600042". `today` is the local date.
    QString proximoNumero(QDate today = QDate::currentDate()) const;

    friend bool operator==(const InvoiceSeriesLite &, const InvoiceSeriesLite &) = default;
};
