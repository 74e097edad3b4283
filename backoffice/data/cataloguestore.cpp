/*
 * Reads and writes a business's catalogue (products, their pictures, tax types and categories,
 * called families here) through the shared Database, and turns each result row into the record
 * structs. Product reads share one SELECT that left-joins tax type, category and picture, so a
 * product missing any of them still comes back with that part left empty. Every query filters by
 * business id except storePicture, which takes only a product id. createFamily inserts a bare row
 * and fills it through storeFamily inside one transaction. familyNameTaken takes the business row
 * lock before it checks a name.
 */
#include "data/cataloguestore.h"

#include "storage/database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The joined columns get aliases (tax_name, category_*, image_type) because productRecord reads
// them by those names. The LEFT JOINs keep products that have no tax type, category or picture,
// and those joined columns then come back null. product_images has one row per product_id, as
// storePicture's ON CONFLICT shows, so the picture join never repeats a product.
const QString kProductSelect = QStringLiteral(
    "SELECT p.id, p.name, p.description, p.price, p.active, p.stock, p.type_service, p.barcode,"
    " p.tax_type_id, tt.name AS tax_name, tt.rate AS tax_rate,"
    " p.category_id, c.name AS category_name, c.color AS category_color,"
    " c.allow_combination AS category_allow, c.combine_with_category_id AS category_combine,"
    " c.quick_notes AS category_notes, i.content_type AS image_type"
    " FROM products p LEFT JOIN tax_types tt ON tt.id = p.tax_type_id"
    " LEFT JOIN categories c ON c.id = p.category_id"
    " LEFT JOIN product_images i ON i.product_id = p.id");

// This is the column list that familyRecord reads. families() and family() both splice it in
// through %1, so they return the same shape.
const QString kFamilyColumns =
    QStringLiteral("id, name, description, color, allow_combination, combine_with_category_id, quick_notes");

// Quick notes are stored as a JSON array of strings, the form storeFamily writes. A null, empty or
// non-array value parses to an empty array and gives no notes. An element that is not a string
// becomes an empty string.
QStringList quickNotes(const QSqlRecord &row, const QString &column)
{
    QStringList notes;
    for (const QJsonValue &note : QJsonDocument::fromJson(row.value(column).toString().toUtf8()).array())
        notes.append(note.toString());
    return notes;
}

// An absent optional becomes a null QVariant instead of a value. The insert and update queries
// bind that where the column may be NULL.
QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// This keeps SQL NULL apart from empty text: NULL gives nothing, while "" stays an empty string.
std::optional<QString> optionalText(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

std::optional<qint64> optionalId(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

// The tax type is built only when tax_type_id is not null, and the family only when category_id is
// not null. The family's description stays unset because kProductSelect does not select it.
// Without a picture row, image_type is null and pictureType ends up empty.
ProductRecord productRecord(const QSqlRecord &row)
{
    ProductRecord product;
    product.id = row.value(QStringLiteral("id")).toLongLong();
    product.name = row.value(QStringLiteral("name")).toString();
    product.description = optionalText(row, QStringLiteral("description"));
    product.price = row.value(QStringLiteral("price")).toDouble();
    if (!row.value(QStringLiteral("tax_type_id")).isNull())
        product.taxType = TaxTypeRecord{row.value(QStringLiteral("tax_type_id")).toLongLong(),
                                        row.value(QStringLiteral("tax_name")).toString(),
                                        row.value(QStringLiteral("tax_rate")).toDouble()};
    if (!row.value(QStringLiteral("category_id")).isNull()) {
        FamilyRecord family;
        family.id = row.value(QStringLiteral("category_id")).toLongLong();
        family.name = row.value(QStringLiteral("category_name")).toString();
        family.color = row.value(QStringLiteral("category_color")).toString();
        family.allowCombination = row.value(QStringLiteral("category_allow")).toBool();
        family.combineWith = optionalId(row, QStringLiteral("category_combine"));
        family.quickNotes = quickNotes(row, QStringLiteral("category_notes"));
        product.family = family;
    }
    product.active = row.value(QStringLiteral("active")).toBool();
    product.stock = row.value(QStringLiteral("stock")).toLongLong();
    product.typeService = row.value(QStringLiteral("type_service")).toBool();
    product.barcode = optionalText(row, QStringLiteral("barcode"));
    product.pictureType = row.value(QStringLiteral("image_type")).toByteArray();
    return product;
}

FamilyRecord familyRecord(const QSqlRecord &row)
{
    FamilyRecord family;
    family.id = row.value(QStringLiteral("id")).toLongLong();
    family.name = row.value(QStringLiteral("name")).toString();
    family.description = optionalText(row, QStringLiteral("description"));
    family.color = row.value(QStringLiteral("color")).toString();
    family.allowCombination = row.value(QStringLiteral("allow_combination")).toBool();
    family.combineWith = optionalId(row, QStringLiteral("combine_with_category_id"));
    family.quickNotes = quickNotes(row, QStringLiteral("quick_notes"));
    return family;
}

} // namespace

// The extension is everything after the first '/': "image/jpeg" becomes "jpeg" and then "jpg", so
// product 12 gives "productos/12.jpg", and "image/webp" gives "productos/12.webp". Without a '/',
// indexOf returns -1 and mid(0) keeps the whole type.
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

// Pages are ordered by id, so consecutive offsets neither overlap nor skip while no rows change.
// For example, size 20 with offset 40 gives products 41 to 60 in id order.
QList<ProductRecord> CatalogueStore::productPage(qint64 businessId, qint64 size, qint64 offset)
{
    QList<ProductRecord> content;
    for (const QSqlRecord &row : _db.select(
             kProductSelect + QStringLiteral(" WHERE p.business_id = ? ORDER BY p.id LIMIT ? OFFSET ?"),
             {businessId, size, offset}))
        content.append(productRecord(row));
    return content;
}

// Both the id and the business must match, so another business's product id gives nothing, the
// same as a missing one.
std::optional<ProductRecord> CatalogueStore::product(qint64 businessId, qint64 id)
{
    const auto row = _db.selectOne(kProductSelect + QStringLiteral(" WHERE p.id = ? AND p.business_id = ?"),
                                   {id, businessId});
    if (!row)
        return std::nullopt;
    return productRecord(*row);
}

// products is joined only to check the business. The two values are read by position: 0 is the
// media type, 1 is the bytes.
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

// This upserts by product_id, so storing again replaces the type and bytes instead of failing on
// the conflict. No business is checked here.
void CatalogueStore::storePicture(qint64 productId, const ProductPicture &picture)
{
    _db.exec(QStringLiteral("INSERT INTO product_images (product_id, content_type, data) VALUES (?, ?, ?)"
                            " ON CONFLICT(product_id) DO UPDATE SET content_type = excluded.content_type,"
                            " data = excluded.data"),
             {productId, QString::fromLatin1(picture.contentType), picture.data});
}

// Types are ordered by rate and then id, so types with equal rates keep a fixed order.
QList<TaxTypeRecord> CatalogueStore::taxTypes(qint64 businessId)
{
    QList<TaxTypeRecord> types;
    for (const QSqlRecord &row : _db.select(
             QStringLiteral("SELECT id, name, rate FROM tax_types WHERE business_id = ? ORDER BY rate, id"),
             {businessId}))
        types.append({row.value(QStringLiteral("id")).toLongLong(),
                      row.value(QStringLiteral("name")).toString(),
                      row.value(QStringLiteral("rate")).toDouble()});
    return types;
}

// An invalid QVariant from scalar means no row matched: the id is missing or belongs to another
// business.
std::optional<double> CatalogueStore::taxRate(qint64 businessId, qint64 taxTypeId)
{
    const QVariant rate =
        _db.scalar(QStringLiteral("SELECT rate FROM tax_types WHERE id = ? AND business_id = ?"),
                   {taxTypeId, businessId});
    if (!rate.isValid())
        return std::nullopt;
    return rate.toDouble();
}

// The new row's id is the result. created_at takes the milliseconds the caller passes, not a
// database clock.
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

// Every column is overwritten, so the fields must be complete. An id of another business matches
// no row and changes nothing, with no error.
void CatalogueStore::updateProduct(qint64 businessId, qint64 id, const ProductFields &fields)
{
    _db.exec(QStringLiteral(
                 "UPDATE products SET name = ?, description = ?, price = ?, tax_type_id = ?, category_id = ?,"
                 " active = ?, stock = ?, type_service = ?, barcode = ? WHERE id = ? AND business_id = ?"),
             {fields.name, nullable(fields.description), fields.price, nullable(fields.taxTypeId),
              nullable(fields.categoryId), fields.active, fields.stock, fields.typeService,
              nullable(fields.barcode), id, businessId});
}

// LIMIT 1 is used because only existence matters. The business is checked on the order, not on the
// product.
bool CatalogueStore::productInOpenOrder(qint64 businessId, qint64 id)
{
    return _db
        .selectOne(
            QStringLiteral("SELECT l.id FROM open_order_lines l JOIN open_orders o ON o.id = l.order_id"
                           " WHERE l.product_id = ? AND o.business_id = ? LIMIT 1"),
            {id, businessId})
        .has_value();
}

// This is a plain delete; it does not consult productInOpenOrder itself.
void CatalogueStore::removeProduct(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("DELETE FROM products WHERE id = ? AND business_id = ?"), {id, businessId});
}

// 1 - active flips the stored flag in one statement (1 becomes 0, 0 becomes 1), with no separate
// read.
void CatalogueStore::toggleProductActive(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("UPDATE products SET active = 1 - active WHERE id = ? AND business_id = ?"),
             {id, businessId});
}

// sort_order comes first and id breaks ties.
QList<FamilyRecord> CatalogueStore::families(qint64 businessId)
{
    QList<FamilyRecord> families;
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT %1 FROM categories WHERE business_id = ? ORDER BY sort_order, id")
                        .arg(kFamilyColumns),
                    {businessId}))
        families.append(familyRecord(row));
    return families;
}

std::optional<FamilyRecord> CatalogueStore::family(qint64 businessId, qint64 id)
{
    const auto row = _db.selectOne(
        QStringLiteral("SELECT %1 FROM categories WHERE id = ? AND business_id = ?").arg(kFamilyColumns),
        {id, businessId});
    if (!row)
        return std::nullopt;
    return familyRecord(*row);
}

bool CatalogueStore::familyExists(qint64 businessId, qint64 id)
{
    return _db
        .selectOne(QStringLiteral("SELECT id FROM categories WHERE id = ? AND business_id = ?"),
                   {id, businessId})
        .has_value();
}

// The lock must come before the lookup for the waiting to take effect. COLLATE NOCASE makes
// "Bebidas" clash with "bebidas". id <> exceptId skips the family being renamed; 0 matches no
// family, so a new name is checked against all of them.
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

// The new family's sort_order is one past the business's highest, or 0 for its first family
// (COALESCE gives -1, plus 1). For example, a highest of 4 gives 5. businessId is bound twice:
// once for the row and once for the subquery. The transaction commits the bare row and its fields
// together.
qint64 CatalogueStore::createFamily(qint64 businessId, const FamilyFields &fields)
{
    qint64 id = 0;
    _db.transaction([&] {
        id = _db.insert(
            QStringLiteral(
                "INSERT INTO categories (business_id, name, sort_order) VALUES (?, ?,"
                " (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM categories WHERE business_id = ?))"),
            {businessId, fields.name, businessId});
        // The rest of the fields, and the name again, are written by the same update that
        // updateFamily uses.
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

// Families that pointed at this one lose their combination first, so no family is left combining
// with a deleted id. Both steps commit together. Products in the family are not touched here.
void CatalogueStore::removeFamily(qint64 businessId, qint64 id)
{
    _db.transaction([&] {
        _db.exec(QStringLiteral("UPDATE categories SET allow_combination = 0, combine_with_category_id = NULL"
                                " WHERE combine_with_category_id = ? AND business_id = ?"),
                 {id, businessId});
        _db.exec(QStringLiteral("DELETE FROM categories WHERE id = ? AND business_id = ?"), {id, businessId});
    });
}

// Quick notes are written as a compact JSON array, for example ["a","b"], which is the shape
// quickNotes reads back.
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
