#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdlib>

// The catalogue as the till reads it: products (paged, active and inactive) with their
// family and tax type embedded, product pictures, families and tax types; and its
// administration: product and family writes, picture uploads.
namespace {

const QString kProductNotFound = QStringLiteral("Artículo no encontrado.");
constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
constexpr qint64 kMaxStock = 1000000000;
constexpr qsizetype kMaxQuickNotes = 50;

QJsonArray quickNotes(const QSqlRecord &row, const QString &column)
{
    return QJsonDocument::fromJson(row.value(column).toString().toUtf8()).array();
}

const QString kProductSelect = QStringLiteral(
    "SELECT p.id, p.name, p.description, p.price, p.active, p.stock, p.type_service, p.barcode,"
    " p.tax_type_id, tt.name AS tax_name, tt.rate AS tax_rate,"
    " p.category_id, c.name AS category_name, c.color AS category_color,"
    " c.allow_combination AS category_allow, c.combine_with_category_id AS category_combine,"
    " c.quick_notes AS category_notes,"
    " EXISTS (SELECT 1 FROM product_images i WHERE i.product_id = p.id) AS has_image"
    " FROM products p LEFT JOIN tax_types tt ON tt.id = p.tax_type_id"
    " LEFT JOIN categories c ON c.id = p.category_id");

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
    const bool hasImage = row.value(QStringLiteral("has_image")).toBool();
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
        {QStringLiteral("description"), Api::textOrNull(row, QStringLiteral("description"))},
        {QStringLiteral("price"), price},
        {QStringLiteral("pvp"), Api::round2(price * (1.0 + rate / 100.0))},
        {QStringLiteral("taxType"), taxType},
        {QStringLiteral("category"), category},
        {QStringLiteral("active"), row.value(QStringLiteral("active")).toBool()},
        {QStringLiteral("stock"), row.value(QStringLiteral("stock")).toLongLong()},
        {QStringLiteral("typeService"), row.value(QStringLiteral("type_service")).toBool()},
        {QStringLiteral("imagePath"),
         hasImage ? QJsonValue(QStringLiteral("productos/%1.png").arg(id)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("barcode"), Api::textOrNull(row, QStringLiteral("barcode"))},
    };
}

HttpResponse listProducts(Database &db, const RouteRequest &request)
{
    const Api::Page page = Api::pageOf(request.http.query);
    const qint64 total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE business_id = ?"),
                                   {request.context.businessId})
                             .toLongLong();
    QJsonArray content;
    for (const QSqlRecord &row :
         db.select(kProductSelect + QStringLiteral(" WHERE p.business_id = ? ORDER BY p.id LIMIT ? OFFSET ?"),
                   {request.context.businessId, page.size, static_cast<qint64>(page.number) * page.size}))
        content.append(productJson(row));
    return HttpResponse::json(Api::pageBody(content, total, page));
}

HttpResponse oneProduct(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const auto row = db.selectOne(kProductSelect + QStringLiteral(" WHERE p.id = ? AND p.business_id = ?"),
                                  {id, request.context.businessId});
    if (!row)
        Api::fail(404, kProductNotFound);
    return HttpResponse::json(productJson(*row));
}

HttpResponse productImage(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const auto image = db.selectOne(QStringLiteral("SELECT i.content_type, i.data FROM product_images i"
                                                   " JOIN products p ON p.id = i.product_id"
                                                   " WHERE p.id = ? AND p.business_id = ?"),
                                    {id, request.context.businessId});
    if (!image)
        Api::fail(404, QStringLiteral("El artículo no tiene imagen."));
    HttpResponse response = HttpResponse::raw(200, image->value(QStringLiteral("data")).toByteArray(),
                                              image->value(QStringLiteral("content_type")).toByteArray());
    response.setHeader("Cache-Control", "private, max-age=300");
    return response;
}

QJsonArray listCategories(Database &db, qint64 businessId)
{
    QJsonArray categories;
    for (const QSqlRecord &row :
         db.select(QStringLiteral(
                       "SELECT id, name, description, color, allow_combination, combine_with_category_id,"
                       " quick_notes FROM categories WHERE business_id = ? ORDER BY sort_order, id"),
                   {businessId}))
        categories.append(QJsonObject{
            {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
            {QStringLiteral("description"), Api::textOrNull(row, QStringLiteral("description"))},
            {QStringLiteral("color"), row.value(QStringLiteral("color")).toString()},
            {QStringLiteral("allowCombination"), row.value(QStringLiteral("allow_combination")).toBool()},
            {QStringLiteral("combineWithCategoryId"),
             Api::integerOrNull(row, QStringLiteral("combine_with_category_id"))},
            {QStringLiteral("quickNotes"), quickNotes(row, QStringLiteral("quick_notes"))},
        });
    return categories;
}

HttpResponse listTaxTypes(Database &db, const RouteRequest &request)
{
    QJsonArray types;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT id, name, rate FROM tax_types WHERE business_id = ?"
                                  " ORDER BY rate, id"),
                   {request.context.businessId}))
        types.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                 {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
                                 {QStringLiteral("rate"), row.value(QStringLiteral("rate")).toDouble()}});
    return HttpResponse::json(types);
}

QJsonObject productById(Database &db, qint64 businessId, qint64 id)
{
    const auto row = db.selectOne(kProductSelect + QStringLiteral(" WHERE p.id = ? AND p.business_id = ?"),
                                  {id, businessId});
    if (!row)
        Api::fail(404, kProductNotFound);
    return productJson(*row);
}

struct ProductInput
{
    QString name;
    std::optional<QString> description;
    double price;
    std::optional<qint64> taxTypeId;
    std::optional<qint64> categoryId;
    bool typeService;
    std::optional<QString> barcode;
    qint64 stock;
    std::optional<bool> active;
};

ProductInput readProduct(Database &db, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    ProductInput product;
    product.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("El artículo necesita un nombre."));
    product.description = Api::optionalText(body, QStringLiteral("description"),
                                            QStringLiteral("La descripción debe ser un texto."));
    if (product.description && product.description->trimmed().isEmpty())
        product.description.reset();
    const auto price = Api::optionalAmount(body, QStringLiteral("price"),
                                           QStringLiteral("El precio («price»)"), Api::kMaxUnitPrice);
    if (!price)
        Api::fail(400, QStringLiteral("El artículo necesita un precio («price»)."));
    product.taxTypeId = Api::optionalInteger(body, QStringLiteral("taxTypeId"),
                                             QStringLiteral("El tipo de IVA no es válido."));
    double rate = 0;
    if (product.taxTypeId) {
        const QVariant found =
            db.scalar(QStringLiteral("SELECT rate FROM tax_types WHERE id = ? AND business_id = ?"),
                      {*product.taxTypeId, request.context.businessId});
        if (!found.isValid())
            Api::fail(400, QStringLiteral("El tipo de IVA %1 no existe.").arg(*product.taxTypeId));
        rate = found.toDouble();
    }
    // The catalogue keeps net prices; a price with VAT is turned into one.
    const bool includesVat = Api::optionalBool(body, QStringLiteral("priceIncludesVat"), false,
                                               QStringLiteral("«priceIncludesVat» debe ser true o false."));
    product.price = includesVat ? *price / (1.0 + rate / 100.0) : *price;
    product.categoryId =
        Api::optionalInteger(body, QStringLiteral("categoryId"), QStringLiteral("La familia no es válida."));
    if (product.categoryId &&
        !db.selectOne(QStringLiteral("SELECT id FROM categories WHERE id = ? AND business_id = ?"),
                      {*product.categoryId, request.context.businessId}))
        Api::fail(400, QStringLiteral("La familia %1 no existe.").arg(*product.categoryId));
    product.typeService = Api::optionalBool(body, QStringLiteral("typeService"), false,
                                            QStringLiteral("«typeService» debe ser true o false."));
    product.barcode = Api::optionalText(body, QStringLiteral("barcode"),
                                        QStringLiteral("El código de barras debe ser un texto."));
    if (product.barcode && product.barcode->trimmed().isEmpty())
        product.barcode.reset();
    product.stock = Api::optionalInteger(body, QStringLiteral("stock"),
                                         QStringLiteral("Las existencias deben ser un número entero."))
                        .value_or(0);
    if (std::abs(product.stock) > kMaxStock)
        Api::fail(400,
                  QStringLiteral("Las existencias («stock») deben estar entre -%1 y %1.").arg(kMaxStock));
    if (body.contains(QStringLiteral("active")))
        product.active = Api::optionalBool(body, QStringLiteral("active"), true,
                                           QStringLiteral("«active» debe ser true o false."));
    return product;
}

template <typename T> QVariant nullable(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

HttpResponse createProduct(Database &db, const RouteRequest &request)
{
    const ProductInput product = readProduct(db, request);
    const qint64 id = db.insert(
        QStringLiteral(
            "INSERT INTO products (business_id, name, description, price, tax_type_id, category_id, active,"
            " stock, type_service, barcode, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {request.context.businessId, product.name, nullable(product.description), product.price,
         nullable(product.taxTypeId), nullable(product.categoryId), product.active.value_or(true),
         product.stock, product.typeService, nullable(product.barcode), Api::nowMs()});
    return HttpResponse::json(productById(db, request.context.businessId, id), 201);
}

HttpResponse updateProduct(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const QJsonObject current = productById(db, request.context.businessId, id);
    const ProductInput product = readProduct(db, request);
    db.exec(QStringLiteral(
                "UPDATE products SET name = ?, description = ?, price = ?, tax_type_id = ?, category_id = ?,"
                " active = ?, stock = ?, type_service = ?, barcode = ? WHERE id = ? AND business_id = ?"),
            {product.name, nullable(product.description), product.price, nullable(product.taxTypeId),
             nullable(product.categoryId),
             product.active.value_or(current.value(QStringLiteral("active")).toBool()), product.stock,
             product.typeService, nullable(product.barcode), id, request.context.businessId});
    return HttpResponse::json(productById(db, request.context.businessId, id));
}

HttpResponse deleteProduct(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const QJsonObject product = productById(db, request.context.businessId, id);
    if (db.selectOne(
            QStringLiteral("SELECT l.id FROM open_order_lines l JOIN open_orders o ON o.id = l.order_id"
                           " WHERE l.product_id = ? AND o.business_id = ? LIMIT 1"),
            {id, request.context.businessId}))
        Api::fail(409, QStringLiteral("«%1» está en un pedido abierto. Desactívalo en lugar de borrarlo.")
                           .arg(product.value(QStringLiteral("name")).toString()));
    db.exec(QStringLiteral("DELETE FROM products WHERE id = ? AND business_id = ?"),
            {id, request.context.businessId});
    return HttpResponse::noContent();
}

HttpResponse toggleProduct(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    productById(db, request.context.businessId, id);
    db.exec(QStringLiteral("UPDATE products SET active = 1 - active WHERE id = ? AND business_id = ?"),
            {id, request.context.businessId});
    return HttpResponse::json(productById(db, request.context.businessId, id));
}

// The bytes of the form field `name` of a multipart/form-data body.
std::optional<QByteArray> multipartField(const HttpRequest &http, const QByteArray &name)
{
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryPattern.match(QString::fromLatin1(http.header("content-type")));
    if (!http.header("content-type").startsWith("multipart/form-data") || !match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    qsizetype start = http.body.indexOf(delimiter);
    while (start >= 0) {
        start += delimiter.size();
        if (http.body.mid(start, 2) == "--")
            break;
        const qsizetype next = http.body.indexOf("\r\n" + delimiter, start);
        const qsizetype headEnd = http.body.indexOf("\r\n\r\n", start);
        if (next < 0 || headEnd < 0 || headEnd > next)
            break;
        const QByteArray head = http.body.mid(start, headEnd - start).toLower();
        if (head.contains("name=\"" + name.toLower() + "\""))
            return http.body.mid(headEnd + 4, next - headEnd - 4);
        start = next + 2;
    }
    return std::nullopt;
}

HttpResponse uploadImage(Database &db, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    productById(db, request.context.businessId, id);
    const auto file = multipartField(request.http, "file");
    if (!file || file->isEmpty())
        Api::fail(400, QStringLiteral("Envía la imagen como formulario multipart en el campo «file»."));
    if (file->size() > kMaxImageBytes)
        Api::fail(413, QStringLiteral("La imagen no puede pasar de 5 MB."));
    QByteArray bytes = *file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "webp" && format != "gif")
        Api::fail(400, QStringLiteral("El archivo no es una imagen PNG, JPEG, WebP o GIF."));
    db.exec(QStringLiteral("INSERT INTO product_images (product_id, content_type, data) VALUES (?, ?, ?)"
                           " ON CONFLICT(product_id) DO UPDATE SET content_type = excluded.content_type,"
                           " data = excluded.data"),
            {id, QStringLiteral("image/") + QString::fromLatin1(format), *file});
    return HttpResponse::json(productById(db, request.context.businessId, id));
}

struct FamilyInput
{
    QString name;
    std::optional<QString> description;
    QString color;
    bool allowCombination;
    std::optional<qint64> combineWith;
    QJsonArray quickNotes;
};

FamilyInput readFamily(Database &db, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    FamilyInput family;
    family.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("La familia necesita un nombre."));
    family.description = Api::optionalText(body, QStringLiteral("description"),
                                           QStringLiteral("La descripción debe ser un texto."));
    if (family.description && family.description->trimmed().isEmpty())
        family.description.reset();
    family.color = Api::optionalText(body, QStringLiteral("color"),
                                     QStringLiteral("El color debe ser # y seis cifras hexadecimales."))
                       .value_or(QStringLiteral("#2563eb"));
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(family.color).hasMatch())
        Api::fail(400, QStringLiteral("El color debe ser # y seis cifras hexadecimales."));
    family.allowCombination = Api::optionalBool(body, QStringLiteral("allowCombination"), false,
                                                QStringLiteral("«allowCombination» debe ser true o false."));
    family.combineWith =
        Api::optionalInteger(body, QStringLiteral("combineWithCategoryId"),
                             QStringLiteral("La familia con la que se combina no es válida."));
    if (!family.allowCombination)
        family.combineWith.reset();
    else if (!family.combineWith)
        Api::fail(400, QStringLiteral("Elige con qué familia se combina."));
    else if (*family.combineWith == exceptId ||
             !db.selectOne(QStringLiteral("SELECT id FROM categories WHERE id = ? AND business_id = ?"),
                           {*family.combineWith, request.context.businessId}))
        Api::fail(400, QStringLiteral("La familia con la que se combina no existe."));
    const QJsonValue notes = body.value(QStringLiteral("quickNotes"));
    if (!notes.isUndefined() && !notes.isNull()) {
        if (!notes.isArray())
            Api::fail(400, QStringLiteral("Las notas rápidas deben ser una lista de textos."));
        if (notes.toArray().size() > kMaxQuickNotes)
            Api::fail(400,
                      QStringLiteral("Una familia admite como máximo %1 notas rápidas.").arg(kMaxQuickNotes));
        for (const QJsonValue &note : notes.toArray()) {
            if (!note.isString())
                Api::fail(400, QStringLiteral("Las notas rápidas deben ser una lista de textos."));
            Api::checkLength(note.toString().trimmed(), QStringLiteral("quickNotes"), Api::kMaxShortText);
            if (!note.toString().trimmed().isEmpty())
                family.quickNotes.append(note.toString().trimmed());
        }
    }
    if (db.selectOne(
            QStringLiteral("SELECT id FROM categories WHERE business_id = ? AND name = ? COLLATE NOCASE"
                           " AND id <> ?"),
            {request.context.businessId, family.name, exceptId}))
        Api::fail(409, QStringLiteral("Ya hay una familia llamada «%1».").arg(family.name));
    return family;
}

QJsonObject familyById(Database &db, qint64 businessId, qint64 id)
{
    for (const QJsonValue &family : listCategories(db, businessId)) {
        if (family[QStringLiteral("id")].toInteger() == id)
            return family.toObject();
    }
    Api::fail(404, QStringLiteral("Familia no encontrada."));
}

void storeFamily(Database &db, qint64 businessId, qint64 id, const FamilyInput &family)
{
    db.exec(
        QStringLiteral("UPDATE categories SET name = ?, description = ?, color = ?, allow_combination = ?,"
                       " combine_with_category_id = ?, quick_notes = ? WHERE id = ? AND business_id = ?"),
        {family.name, nullable(family.description), family.color, family.allowCombination,
         nullable(family.combineWith),
         QString::fromUtf8(QJsonDocument(family.quickNotes).toJson(QJsonDocument::Compact)), id, businessId});
}

} // namespace

void registerCatalogueRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/products"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listProducts(db, request); });
    router.add("GET", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) { return oneProduct(db, request); });
    router.add("GET", QStringLiteral("/api/products/{id}/image"), Access::Authenticated,
               [&db](const RouteRequest &request) { return productImage(db, request); });
    router.add("POST", QStringLiteral("/api/products"), Access::Authenticated,
               [&db](const RouteRequest &request) { return createProduct(db, request); });
    router.add("PUT", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) { return updateProduct(db, request); });
    router.add("DELETE", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) { return deleteProduct(db, request); });
    router.add("PATCH", QStringLiteral("/api/products/{id}/toggle-active"), Access::Authenticated,
               [&db](const RouteRequest &request) { return toggleProduct(db, request); });
    // The picture and the multipart wrapping around it.
    router.add(
        "POST", QStringLiteral("/api/products/{id}/image"), Access::Authenticated,
        [&db](const RouteRequest &request) { return uploadImage(db, request); }, kMaxImageBytes + 64 * 1024);

    router.add("GET", QStringLiteral("/api/categories"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   return HttpResponse::json(listCategories(db, request.context.businessId));
               });
    router.add(
        "POST", QStringLiteral("/api/categories"), Access::Authenticated, [&db](const RouteRequest &request) {
            const FamilyInput family = readFamily(db, request, 0);
            qint64 id = 0;
            db.transaction([&] {
                id = db.insert(
                    QStringLiteral(
                        "INSERT INTO categories (business_id, name, sort_order) VALUES (?, ?,"
                        " (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM categories WHERE business_id = ?))"),
                    {request.context.businessId, family.name, request.context.businessId});
                storeFamily(db, request.context.businessId, id, family);
            });
            return HttpResponse::json(familyById(db, request.context.businessId, id), 201);
        });
    router.add("PUT", QStringLiteral("/api/categories/{id}"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const qint64 id =
                       Api::pathId(request, QStringLiteral("id"), QStringLiteral("Familia no encontrada."));
                   familyById(db, request.context.businessId, id);
                   storeFamily(db, request.context.businessId, id, readFamily(db, request, id));
                   return HttpResponse::json(familyById(db, request.context.businessId, id));
               });
    router.add(
        "DELETE", QStringLiteral("/api/categories/{id}"), Access::Authenticated,
        [&db](const RouteRequest &request) {
            const qint64 id =
                Api::pathId(request, QStringLiteral("id"), QStringLiteral("Familia no encontrada."));
            const QJsonObject family = familyById(db, request.context.businessId, id);
            const qint64 products =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE category_id = ?"), {id})
                    .toLongLong();
            if (products > 0)
                Api::fail(409,
                          QStringLiteral("No se puede borrar «%1»: tiene %2 %3.")
                              .arg(family.value(QStringLiteral("name")).toString())
                              .arg(products)
                              .arg(products == 1 ? QStringLiteral("artículo") : QStringLiteral("artículos")));
            db.transaction([&] {
                db.exec(QStringLiteral(
                            "UPDATE categories SET allow_combination = 0 WHERE combine_with_category_id = ?"),
                        {id});
                db.exec(QStringLiteral("DELETE FROM categories WHERE id = ? AND business_id = ?"),
                        {id, request.context.businessId});
            });
            return HttpResponse::noContent();
        });
    router.add("GET", QStringLiteral("/api/tax-types"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listTaxTypes(db, request); });
}
