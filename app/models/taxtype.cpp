/*
 * Builds a VAT type from the back office's JSON; its "id" key is required.
 */
#include "models/taxtype.h"

#include "core/json.h"

TaxType TaxType::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    TaxType tax;
    tax.id = reader.requiredInt(QStringLiteral("id"));
    tax.name = reader.text(QStringLiteral("name"));
    tax.rate = reader.number(QStringLiteral("rate"));
    return tax;
}
