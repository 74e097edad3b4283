/*
 * Builds a catalogue product from the back office's JSON through JsonReader, which throws
 * DecodeError on a wrong type. Tax rate and tax type id come from a nested "taxType" object, and
 * the category from a nested "category" object.
 */
#include "models/product.h"

#include "core/json.h"

Product Product::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    Product product;
    product.id = reader.requiredInt(QStringLiteral("id"));
    product.name = reader.text(QStringLiteral("name"));
    product.description = reader.optionalText(QStringLiteral("description"));
    product.price = reader.number(QStringLiteral("price"));
    product.pvp = reader.number(QStringLiteral("pvp"));
    // Without a "taxType" object, taxRate stays 0 and taxTypeId stays empty.
    if (const auto taxType = reader.optionalObject(QStringLiteral("taxType"))) {
        const JsonReader tax(*taxType);
        product.taxRate = tax.number(QStringLiteral("rate"));
        product.taxTypeId = tax.optionalInt(QStringLiteral("id"));
    }
    if (const auto category = reader.optionalObject(QStringLiteral("category")))
        product.category = ProductCategory::fromJson(*category);
    // A missing "active" key means the product is active.
    product.active = reader.boolean(QStringLiteral("active"), true);
    product.stock = reader.integer(QStringLiteral("stock"));
    product.typeService = reader.boolean(QStringLiteral("typeService"));
    // Only whether an image path is present and non-empty is kept: a missing key or "" gives
    // false.
    product.hasImage = !reader.text(QStringLiteral("imagePath")).isEmpty();
    product.barcode = reader.optionalText(QStringLiteral("barcode"));
    // Sent by the back office for the administration screens; only its type is checked.
    reader.boolean(QStringLiteral("inUse"));
    return product;
}
