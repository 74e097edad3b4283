#pragma once

#include <QJsonObject>
#include <QString>

// A VAT type that a product can take.
struct TaxType
{
    qint64 id = 0;
    QString name;
    // Percent (21 means 21 %).
    double rate = 0.0;

    // Throws DecodeError: "id" is required; "rate" is any JSON number.
    static TaxType fromJson(const QJsonObject &json);

    friend bool operator==(const TaxType &, const TaxType &) = default;
};
