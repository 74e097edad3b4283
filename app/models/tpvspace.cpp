/*
 * Decodes one space from the back office's JSON. Only "id" is required, and a missing colour falls
 * back to kDefaultColor.
 */
#include "models/tpvspace.h"

#include "core/json.h"

TpvSpace TpvSpace::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    TpvSpace space;
    space.id = reader.requiredInt(QStringLiteral("id"));
    space.name = reader.text(QStringLiteral("name"));
    space.color = reader.text(QStringLiteral("color"), kDefaultColor);
    space.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    space.tableCount = reader.integer(QStringLiteral("tableCount"));
    return space;
}
