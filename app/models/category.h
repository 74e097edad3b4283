#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A family of products, as the back office embeds it in a product and lists it
// at /api/categories. The families administration reads the same record; products
// embed it without a description.
struct ProductCategory
{
    static inline const QString kDefaultColor = QStringLiteral("#2563eb");

    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    QString color = kDefaultColor;
    bool allowCombination = false;
    std::optional<qint64> combineWithCategoryId;
    QList<QString> quickNotes;

    // Throws DecodeError. "combineWithCategoryId" takes any JSON number (truncated toward
    // zero); each quick note is kept in its text form, so a number 3 becomes "3".
    static ProductCategory fromJson(const QJsonObject &json);

    friend bool operator==(const ProductCategory &, const ProductCategory &) = default;
};
