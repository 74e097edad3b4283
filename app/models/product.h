#pragma once

#include "models/category.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One catalogue product as the back office sends it. Manual products typed on the till
// are built by hand with a negative id.
struct Product
{
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    // Net unit price (without VAT).
    double price = 0.0;
    // Unit price to the public, VAT included.
    double pvp = 0.0;
    // VAT percent of the product's tax type (21 means 21 %).
    double taxRate = 0.0;
    std::optional<qint64> taxTypeId;
    std::optional<ProductCategory> category;
    bool active = true;
    qint64 stock = 0;
    bool typeService = false;
    bool hasImage = false;
    std::optional<QString> barcode;

    // Throws DecodeError: "id" is required, every present key must have its JSON type
    // ("taxType" and "category" objects, "inUse" a boolean), nothing else is coerced.
    static Product fromJson(const QJsonObject &json);

    friend bool operator==(const Product &, const Product &) = default;
};
