#include "api.h"
#include "data/cataloguestore.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QImage>
#include <QRegularExpression>

#include <cstdlib>
#include <memory>

// The catalogue as the till reads it: products (paged, active and inactive) with their
// family and tax type embedded, product pictures, families and tax types; and its
// administration: product and family writes, picture uploads. Who may write is decided by
// the server's permission rules, not here.
namespace {

const QString kProductNotFound = QStringLiteral("Artículo no encontrado.");
const QString kFamilyNotFound = QStringLiteral("Familia no encontrada.");
// Larger pictures are refused with 413; a product card never needs more.
constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
constexpr qint64 kMaxStock = 1000000000;
constexpr qsizetype kMaxQuickNotes = 50;

HttpResponse listProducts(CatalogueStore &store, const RouteRequest &request)
{
    const Api::Page page = Api::pageOf(request.http.query);
    const qint64 businessId = request.context.businessId;
    return HttpResponse::json(
        Api::pageBody(store.productPage(businessId, page.size, static_cast<qint64>(page.number) * page.size),
                      store.productCount(businessId), page));
}

QJsonObject productById(CatalogueStore &store, qint64 businessId, qint64 id)
{
    const auto product = store.product(businessId, id);
    if (!product)
        Api::fail(404, kProductNotFound);
    return *product;
}

HttpResponse productImage(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const auto picture = store.picture(request.context.businessId, id);
    if (!picture)
        Api::fail(404, QStringLiteral("El artículo no tiene imagen."));
    HttpResponse response = HttpResponse::raw(200, picture->data, picture->contentType);
    response.setHeader("Cache-Control", "private, max-age=300");
    return response;
}

ProductFields readProduct(CatalogueStore &store, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    const qint64 businessId = request.context.businessId;
    ProductFields product;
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
        const auto found = store.taxRate(businessId, *product.taxTypeId);
        if (!found)
            Api::fail(400, QStringLiteral("El tipo de IVA %1 no existe.").arg(*product.taxTypeId));
        rate = *found;
    }
    // The catalogue keeps net prices; a price with VAT is turned into one.
    const bool includesVat = Api::optionalBool(body, QStringLiteral("priceIncludesVat"), false,
                                               QStringLiteral("«priceIncludesVat» debe ser true o false."));
    product.price = includesVat ? *price / (1.0 + rate / 100.0) : *price;
    product.categoryId =
        Api::optionalInteger(body, QStringLiteral("categoryId"), QStringLiteral("La familia no es válida."));
    if (product.categoryId && !store.familyExists(businessId, *product.categoryId))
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
    product.active = Api::optionalBool(body, QStringLiteral("active"), true,
                                       QStringLiteral("«active» debe ser true o false."));
    return product;
}

HttpResponse createProduct(CatalogueStore &store, const RouteRequest &request)
{
    const ProductFields product = readProduct(store, request);
    const qint64 id = store.createProduct(request.context.businessId, product, Api::nowMs());
    return HttpResponse::json(productById(store, request.context.businessId, id), 201);
}

HttpResponse updateProduct(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const QJsonObject current = productById(store, request.context.businessId, id);
    ProductFields product = readProduct(store, request);
    // What a body leaves out of "active" and "stock" stays as it was: an editor that could
    // not read a stock figure does not wipe the one stored.
    const QJsonObject body = Api::bodyObject(request);
    if (!body.contains(QStringLiteral("active")))
        product.active = current.value(QStringLiteral("active")).toBool();
    if (!body.contains(QStringLiteral("stock")))
        product.stock = current.value(QStringLiteral("stock")).toInteger();
    store.updateProduct(request.context.businessId, id, product);
    return HttpResponse::json(productById(store, request.context.businessId, id));
}

HttpResponse deleteProduct(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const QJsonObject product = productById(store, request.context.businessId, id);
    if (store.productInOpenOrder(request.context.businessId, id))
        Api::fail(409, QStringLiteral("«%1» está en un pedido abierto. Desactívalo en lugar de borrarlo.")
                           .arg(product.value(QStringLiteral("name")).toString()));
    store.removeProduct(request.context.businessId, id);
    return HttpResponse::noContent();
}

HttpResponse toggleProduct(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    productById(store, request.context.businessId, id);
    store.toggleProductActive(request.context.businessId, id);
    return HttpResponse::json(productById(store, request.context.businessId, id));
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

// The media type of a picture whose bytes really are a PNG, JPEG or WebP image: the
// signature must match and the whole picture must decode. Nothing for anything else,
// whatever the sender called the file.
std::optional<QByteArray> pictureType(const QByteArray &bytes)
{
    const char *format = nullptr;
    QByteArray type;
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        format = "PNG";
        type = "image/png";
    } else if (bytes.startsWith("\xFF\xD8\xFF")) {
        format = "JPEG";
        type = "image/jpeg";
    } else if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        format = "WEBP";
        type = "image/webp";
    } else {
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(bytes, format) || image.isNull())
        return std::nullopt;
    return type;
}

HttpResponse uploadImage(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    productById(store, request.context.businessId, id);
    const auto file = multipartField(request.http, "file");
    if (!file || file->isEmpty())
        Api::fail(400, QStringLiteral("Envía la imagen como formulario multipart en el campo «file»."));
    if (file->size() > kMaxImageBytes)
        Api::fail(413, QStringLiteral("La imagen no puede pasar de 5 MB."));
    const auto type = pictureType(*file);
    if (!type)
        Api::fail(400, QStringLiteral("El archivo no es una imagen PNG, JPEG o WebP."));
    store.storePicture(id, ProductPicture{*type, *file});
    return HttpResponse::json(productById(store, request.context.businessId, id));
}

FamilyFields readFamily(CatalogueStore &store, const RouteRequest &request, qint64 exceptId)
{
    const QJsonObject body = Api::bodyObject(request);
    const qint64 businessId = request.context.businessId;
    FamilyFields family;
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
    else if (*family.combineWith == exceptId || !store.familyExists(businessId, *family.combineWith))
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
    if (store.familyNameTaken(businessId, family.name, exceptId))
        Api::fail(409, QStringLiteral("Ya hay una familia llamada «%1».").arg(family.name));
    return family;
}

QJsonObject familyById(CatalogueStore &store, qint64 businessId, qint64 id)
{
    const auto family = store.family(businessId, id);
    if (!family)
        Api::fail(404, kFamilyNotFound);
    return *family;
}

HttpResponse deleteFamily(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 businessId = request.context.businessId;
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kFamilyNotFound);
    const QJsonObject family = familyById(store, businessId, id);
    const qint64 products = store.productsInFamily(businessId, id);
    if (products > 0)
        Api::fail(409, QStringLiteral("No se puede borrar «%1»: tiene %2 %3.")
                           .arg(family.value(QStringLiteral("name")).toString())
                           .arg(products)
                           .arg(products == 1 ? QStringLiteral("artículo") : QStringLiteral("artículos")));
    store.removeFamily(businessId, id);
    return HttpResponse::noContent();
}

} // namespace

void registerCatalogueRoutes(Router &router, Services &services)
{
    auto store = std::make_shared<CatalogueStore>(services.database);
    router.add("GET", QStringLiteral("/api/products"), Access::Authenticated,
               [store](const RouteRequest &request) { return listProducts(*store, request); });
    router.add("GET", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
                   return HttpResponse::json(productById(*store, request.context.businessId, id));
               });
    router.add("GET", QStringLiteral("/api/products/{id}/image"), Access::Authenticated,
               [store](const RouteRequest &request) { return productImage(*store, request); });
    router.add("POST", QStringLiteral("/api/products"), Access::Authenticated,
               [store](const RouteRequest &request) { return createProduct(*store, request); });
    router.add("PUT", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) { return updateProduct(*store, request); });
    router.add("DELETE", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) { return deleteProduct(*store, request); });
    router.add("PATCH", QStringLiteral("/api/products/{id}/toggle-active"), Access::Authenticated,
               [store](const RouteRequest &request) { return toggleProduct(*store, request); });
    // The picture and the multipart wrapping around it.
    router.add(
        "POST", QStringLiteral("/api/products/{id}/image"), Access::Authenticated,
        [store](const RouteRequest &request) { return uploadImage(*store, request); },
        kMaxImageBytes + 64 * 1024);

    router.add("GET", QStringLiteral("/api/categories"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   return HttpResponse::json(store->families(request.context.businessId));
               });
    router.add("POST", QStringLiteral("/api/categories"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 businessId = request.context.businessId;
                   const qint64 id = store->createFamily(businessId, readFamily(*store, request, 0));
                   return HttpResponse::json(familyById(*store, businessId, id), 201);
               });
    router.add("PUT", QStringLiteral("/api/categories/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 businessId = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kFamilyNotFound);
                   familyById(*store, businessId, id);
                   store->updateFamily(businessId, id, readFamily(*store, request, id));
                   return HttpResponse::json(familyById(*store, businessId, id));
               });
    router.add("DELETE", QStringLiteral("/api/categories/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) { return deleteFamily(*store, request); });
    router.add("GET", QStringLiteral("/api/tax-types"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   return HttpResponse::json(store->taxTypes(request.context.businessId));
               });
}
