#include "data/cataloguestore.h"

#include "api.h"
#include "database.h"
#include "money.h"

#include <QJsonDocument>

namespace {

const QString kProductSelect = QStringLiteral(
    "SELECT p.id, p.name, p.description, p.price, p.active, p.stock, p.type_service, p.barcode,"
    " p.tax_type_id, tt.name AS tax_name, tt.rate AS tax_rate,"
    " p.category_id, c.name AS category_name, c.color AS category_color,"
    " c.allow_combination AS category_allow, c.combine_with_category_id AS category_combine,"
    " c.quick_notes AS category_notes, i.content_type AS image_type"
    " FROM products p LEFT JOIN tax_types tt ON tt.id = p.tax_type_id"
    " LEFT JOIN categories c ON c.id = p.category_id"
    " LEFT JOIN product_images i ON i.product_id = p.id");

const QString kFamilyColumns =
    QStringLiteral("id, name, description, color, allow_combination, combine_with_category_id, quick_notes");

QJsonArray quickNotes(const QSqlRecord &row, const QString &column)
{
    return QJsonDocument::fromJson(row.value(column).toString().toUtf8()).array();
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QJsonObject productJson(const QSqlRecord &row)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    const double price = row.value(QStringLiteral("price")).toDouble();
    const bool hasTax = !row.value(QStringLiteral("tax_type_id")).isNull();
    const double rate = hasTax ? row.value(QStringLiteral("tax_rate")).toDouble() : 0.0;
    QJsonValue taxType = QJsonValue::Null;
    if (hasTax)
        taxType = QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("tax_type_id")).toLongLong()},
                              {QStringLiteral("name"), row.value(QStringLiteral("tax_name")).toString()},
                              {QStringLiteral("rate"), rate}};
    QJsonValue category = QJsonValue::Null;
    if (!row.value(QStringLiteral("category_id")).isNull())
        category = QJsonObject{
            {QStringLiteral("id"), row.value(QStringLiteral("category_id")).toLongLong()},
            {QStringLiteral("name"), row.value(QStringLiteral("category_name")).toString()},
            {QStringLiteral("color"), row.value(QStringLiteral("category_color")).toString()},
            {QStringLiteral("allowCombination"), row.value(QStringLiteral("category_allow")).toBool()},
            {QStringLiteral("combineWithCategoryId"),
             Api::integerOrNull(row, QStringLiteral("category_combine"))},
            {QStringLiteral("quickNotes"), quickNotes(row, QStringLiteral("category_notes"))},
        };
    const QVariant imageType = row.value(QStringLiteral("image_type"));
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
        {QStringLiteral("description"), Api::textOrNull(row, QStringLiteral("description"))},
        {QStringLiteral("price"), price},
        {QStringLiteral("pvp"), Money::euros(Money::lineCents({price, 1, rate}))},
        {QStringLiteral("taxType"), taxType},
        {QStringLiteral("category"), category},
        {QStringLiteral("active"), row.value(QStringLiteral("active")).toBool()},
        {QStringLiteral("stock"), row.value(QStringLiteral("stock")).toLongLong()},
        {QStringLiteral("typeService"), row.value(QStringLiteral("type_service")).toBool()},
        {QStringLiteral("imagePath"),
         imageType.isNull() ? QJsonValue(QJsonValue::Null)
                            : QJsonValue(CatalogueStore::pictureName(id, imageType.toByteArray()))},
        {QStringLiteral("barcode"), Api::textOrNull(row, QStringLiteral("barcode"))},
    };
}

QJsonObject familyJson(const QSqlRecord &row)
{
    return QJsonObject{
        {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
        {QStringLiteral("description"), Api::textOrNull(row, QStringLiteral("description"))},
        {QStringLiteral("color"), row.value(QStringLiteral("color")).toString()},
        {QStringLiteral("allowCombination"), row.value(QStringLiteral("allow_combination")).toBool()},
        {QStringLiteral("combineWithCategoryId"),
         Api::integerOrNull(row, QStringLiteral("combine_with_category_id"))},
        {QStringLiteral("quickNotes"), quickNotes(row, QStringLiteral("quick_notes"))},
    };
}

} // namespace

QString CatalogueStore::pictureName(qint64 productId, const QByteArray &contentType)
{
    const QByteArray subtype = contentType.mid(contentType.indexOf('/') + 1);
    const QString extension = subtype == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(subtype);
    return QStringLiteral("productos/%1.%2").arg(productId).arg(extension);
}

qint64 CatalogueStore::productCount(qint64 businessId)
{
    return _db.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE business_id = ?"), {businessId})
        .toLongLong();
}

QJsonArray CatalogueStore::productPage(qint64 businessId, qint64 size, qint64 offset)
{
    QJsonArray content;
    for (const QSqlRecord &row : _db.select(
             kProductSelect + QStringLiteral(" WHERE p.business_id = ? ORDER BY p.id LIMIT ? OFFSET ?"),
             {businessId, size, offset}))
        content.append(productJson(row));
    return content;
}

std::optional<QJsonObject> CatalogueStore::product(qint64 businessId, qint64 id)
{
    const auto row = _db.selectOne(kProductSelect + QStringLiteral(" WHERE p.id = ? AND p.business_id = ?"),
                                   {id, businessId});
    if (!row)
        return std::nullopt;
    return productJson(*row);
}

std::optional<ProductPicture> CatalogueStore::picture(qint64 businessId, qint64 productId)
{
    const auto row = _db.selectOne(QStringLiteral("SELECT i.content_type, i.data FROM product_images i"
                                                  " JOIN products p ON p.id = i.product_id"
                                                  " WHERE p.id = ? AND p.business_id = ?"),
                                   {productId, businessId});
    if (!row)
        return std::nullopt;
    return ProductPicture{row->value(0).toByteArray(), row->value(1).toByteArray()};
}

void CatalogueStore::storePicture(qint64 productId, const ProductPicture &picture)
{
    _db.exec(QStringLiteral("INSERT INTO product_images (product_id, content_type, data) VALUES (?, ?, ?)"
                            " ON CONFLICT(product_id) DO UPDATE SET content_type = excluded.content_type,"
                            " data = excluded.data"),
             {productId, QString::fromLatin1(picture.contentType), picture.data});
}

QJsonArray CatalogueStore::taxTypes(qint64 businessId)
{
    QJsonArray types;
    for (const QSqlRecord &row : _db.select(
             QStringLiteral("SELECT id, name, rate FROM tax_types WHERE business_id = ? ORDER BY rate, id"),
             {businessId}))
        types.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                 {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
                                 {QStringLiteral("rate"), row.value(QStringLiteral("rate")).toDouble()}});
    return types;
}

std::optional<double> CatalogueStore::taxRate(qint64 businessId, qint64 taxTypeId)
{
    const QVariant rate =
        _db.scalar(QStringLiteral("SELECT rate FROM tax_types WHERE id = ? AND business_id = ?"),
                   {taxTypeId, businessId});
    if (!rate.isValid())
        return std::nullopt;
    return rate.toDouble();
}

qint64 CatalogueStore::createProduct(qint64 businessId, const ProductFields &fields, qint64 createdAtMs)
{
    return _db.insert(
        QStringLiteral(
            "INSERT INTO products (business_id, name, description, price, tax_type_id, category_id, active,"
            " stock, type_service, barcode, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {businessId, fields.name, nullable(fields.description), fields.price, nullable(fields.taxTypeId),
         nullable(fields.categoryId), fields.active, fields.stock, fields.typeService,
         nullable(fields.barcode), createdAtMs});
}

void CatalogueStore::updateProduct(qint64 businessId, qint64 id, const ProductFields &fields)
{
    _db.exec(QStringLiteral(
                 "UPDATE products SET name = ?, description = ?, price = ?, tax_type_id = ?, category_id = ?,"
                 " active = ?, stock = ?, type_service = ?, barcode = ? WHERE id = ? AND business_id = ?"),
             {fields.name, nullable(fields.description), fields.price, nullable(fields.taxTypeId),
              nullable(fields.categoryId), fields.active, fields.stock, fields.typeService,
              nullable(fields.barcode), id, businessId});
}

bool CatalogueStore::productInOpenOrder(qint64 businessId, qint64 id)
{
    return _db
        .selectOne(
            QStringLiteral("SELECT l.id FROM open_order_lines l JOIN open_orders o ON o.id = l.order_id"
                           " WHERE l.product_id = ? AND o.business_id = ? LIMIT 1"),
            {id, businessId})
        .has_value();
}

void CatalogueStore::removeProduct(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("DELETE FROM products WHERE id = ? AND business_id = ?"), {id, businessId});
}

void CatalogueStore::toggleProductActive(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("UPDATE products SET active = 1 - active WHERE id = ? AND business_id = ?"),
             {id, businessId});
}

QJsonArray CatalogueStore::families(qint64 businessId)
{
    QJsonArray families;
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT %1 FROM categories WHERE business_id = ? ORDER BY sort_order, id")
                        .arg(kFamilyColumns),
                    {businessId}))
        families.append(familyJson(row));
    return families;
}

std::optional<QJsonObject> CatalogueStore::family(qint64 businessId, qint64 id)
{
    const auto row = _db.selectOne(
        QStringLiteral("SELECT %1 FROM categories WHERE id = ? AND business_id = ?").arg(kFamilyColumns),
        {id, businessId});
    if (!row)
        return std::nullopt;
    return familyJson(*row);
}

bool CatalogueStore::familyExists(qint64 businessId, qint64 id)
{
    return _db
        .selectOne(QStringLiteral("SELECT id FROM categories WHERE id = ? AND business_id = ?"),
                   {id, businessId})
        .has_value();
}

bool CatalogueStore::familyNameTaken(qint64 businessId, const QString &name, qint64 exceptId)
{
    // Name checks of one business wait for each other here, so a name taken a moment ago
    // is seen taken (the unique index on the folded name backs it).
    _db.lockRow(QStringLiteral("businesses"), businessId);
    return _db
        .selectOne(
            QStringLiteral("SELECT id FROM categories WHERE business_id = ? AND name = ? COLLATE NOCASE"
                           " AND id <> ?"),
            {businessId, name, exceptId})
        .has_value();
}

qint64 CatalogueStore::createFamily(qint64 businessId, const FamilyFields &fields)
{
    qint64 id = 0;
    _db.transaction([&] {
        id = _db.insert(
            QStringLiteral(
                "INSERT INTO categories (business_id, name, sort_order) VALUES (?, ?,"
                " (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM categories WHERE business_id = ?))"),
            {businessId, fields.name, businessId});
        storeFamily(businessId, id, fields);
    });
    return id;
}

void CatalogueStore::updateFamily(qint64 businessId, qint64 id, const FamilyFields &fields)
{
    storeFamily(businessId, id, fields);
}

qint64 CatalogueStore::productsInFamily(qint64 businessId, qint64 id)
{
    return _db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE category_id = ? AND business_id = ?"),
                {id, businessId})
        .toLongLong();
}

void CatalogueStore::removeFamily(qint64 businessId, qint64 id)
{
    _db.transaction([&] {
        _db.exec(QStringLiteral("UPDATE categories SET allow_combination = 0, combine_with_category_id = NULL"
                                " WHERE combine_with_category_id = ? AND business_id = ?"),
                 {id, businessId});
        _db.exec(QStringLiteral("DELETE FROM categories WHERE id = ? AND business_id = ?"), {id, businessId});
    });
}

void CatalogueStore::storeFamily(qint64 businessId, qint64 id, const FamilyFields &fields)
{
    _db.exec(
        QStringLiteral("UPDATE categories SET name = ?, description = ?, color = ?, allow_combination = ?,"
                       " combine_with_category_id = ?, quick_notes = ? WHERE id = ? AND business_id = ?"),
        {fields.name, nullable(fields.description), fields.color, fields.allowCombination,
         nullable(fields.combineWith),
         QString::fromUtf8(
             QJsonDocument(QJsonArray::fromStringList(fields.quickNotes)).toJson(QJsonDocument::Compact)),
         id, businessId});
}
