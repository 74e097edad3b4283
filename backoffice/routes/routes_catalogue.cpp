#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QJsonDocument>

// The catalogue as the till reads it: products (paged, active and inactive) with their
// family and tax type embedded, product pictures, families and tax types.
namespace {

const QString kProductNotFound = QStringLiteral("Artículo no encontrado.");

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

HttpResponse listCategories(Database &db, const RouteRequest &request)
{
    QJsonArray categories;
    for (const QSqlRecord &row :
         db.select(QStringLiteral(
                       "SELECT id, name, description, color, allow_combination, combine_with_category_id,"
                       " quick_notes FROM categories WHERE business_id = ? ORDER BY sort_order, id"),
                   {request.context.businessId}))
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
    return HttpResponse::json(categories);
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
    router.add("GET", QStringLiteral("/api/categories"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listCategories(db, request); });
    router.add("GET", QStringLiteral("/api/tax-types"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listTaxTypes(db, request); });
}
