#include "models/category.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return isWholeNumber(value) ? QString::number(static_cast<qint64>(value.toDouble()))
                                    : QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

} // namespace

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
        if (!isWholeNumber(QJsonValue(whole)))
            throw DecodeError::wrongType(QStringLiteral("combineWithCategoryId"),
                                         QStringLiteral("un número entero"));
        category.combineWithCategoryId = static_cast<qint64>(whole);
    }
    for (const QJsonValue &note : reader.array(QStringLiteral("quickNotes")))
        category.quickNotes.append(textForm(note));
    return category;
}
