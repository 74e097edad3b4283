/*
 * Builds a ProductCategory from the back office's JSON through a JsonReader. The colour falls back
 * to its default, the combine target id is truncated to a whole number, and every quick note is
 * kept in its text form.
 */
#include "models/category.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

ProductCategory ProductCategory::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    ProductCategory category;
    category.id = reader.requiredInt(QStringLiteral("id"));
    category.name = reader.text(QStringLiteral("name"));
    category.description = reader.optionalText(QStringLiteral("description"));
    category.color = reader.text(QStringLiteral("color"), kDefaultColor);
    category.allowCombination = reader.boolean(QStringLiteral("allowCombination"));
    if (const auto combine = reader.optionalNumber(QStringLiteral("combineWithCategoryId"))) {
        // Any number is truncated, but one no id can hold is not read as some other id.
        const double whole = std::trunc(*combine);
        // The truncated value is checked again, so a number too large for an id, such as 1e20,
        // throws instead of overflowing the cast.
        if (!isWholeNumber(QJsonValue(whole)))
            throw DecodeError::wrongType(QStringLiteral("combineWithCategoryId"),
                                         QStringLiteral("un número entero"));
        category.combineWithCategoryId = static_cast<qint64>(whole);
    }
    for (const QJsonValue &note : reader.array(QStringLiteral("quickNotes")))
        category.quickNotes.append(jsonTextForm(note));
    return category;
}
