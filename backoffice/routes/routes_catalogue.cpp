/*
 * Serves the till's catalogue over HTTP: products, families and tax types are read as JSON, and
 * product and family writes are checked field by field before they reach the CatalogueStore. All
 * routes share one store built at registration, and every query is scoped to the business id of
 * the request context. Refusals go through Api::fail with an HTTP status and a Spanish message. A
 * picture upload takes a longer path: it is checked on the event thread, decoded and re-encoded on
 * a two-thread pool, and then posted back to the event thread, where it is stored and answered
 * only if the exchange object still exists.
 */
#include "api.h"
#include "data/cataloguestore.h"
#include "domain/money.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <cstdlib>
#include <functional>
#include <memory>

// The catalogue as the till reads it: products (paged, active and inactive) with their
// family and tax type embedded, product pictures, families and tax types; and its
// administration: product and family writes, picture uploads. Who may write is decided by
// the server's permission rules, not here.
namespace {

// Passed to Api::pathId as well as used by productById, so a product id that cannot be read from
// the path and an unknown product id give the same message.
const QString kProductNotFound = QStringLiteral("Artículo no encontrado.");
const QString kFamilyNotFound = QStringLiteral("Familia no encontrada.");
// Larger pictures are refused with 413; a product card never needs more.
constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
// Bounds the absolute stock, so both signs are allowed: -1000000000 and 1000000000 pass,
// 1000000001 is refused.
constexpr qint64 kMaxStock = 1000000000;
// Counted on the array as sent, before blank notes are dropped.
constexpr qsizetype kMaxQuickNotes = 50;

// An absent value becomes JSON null rather than a missing key, so clients always see every key.
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The rate is a percentage: readProduct divides it by 100, so 21 means 21 %.
QJsonObject taxTypeJson(const TaxTypeRecord &type)
{
    return QJsonObject{{QStringLiteral("id"), type.id},
                       {QStringLiteral("name"), type.name},
                       {QStringLiteral("rate"), type.rate}};
}

// A family as listed; embedded in a product, without its description.
QJsonObject familyJson(const FamilyRecord &family, bool withDescription = true)
{
    QJsonObject json{
        {QStringLiteral("id"), family.id},
        {QStringLiteral("name"), family.name},
        {QStringLiteral("color"), family.color},
        {QStringLiteral("allowCombination"), family.allowCombination},
        {QStringLiteral("combineWithCategoryId"), orNull(family.combineWith)},
        {QStringLiteral("quickNotes"), QJsonArray::fromStringList(family.quickNotes)},
    };
    // Products embed their family with this flag off, which keeps the description out of every
    // product row.
    if (withDescription)
        json.insert(QStringLiteral("description"), orNull(family.description));
    return json;
}

QJsonObject productJson(const ProductRecord &product)
{
    // A product without a tax type is priced at rate 0, so its pvp equals its net price.
    const double rate = product.taxType ? product.taxType->rate : 0.0;
    // price is the stored net figure; pvp passes that price, a quantity of 1 and the rate to
    // Money::lineCents and converts the result with Money::euros. imagePath is null when no
    // picture type is stored, otherwise the name CatalogueStore::pictureName builds from the id
    // and the type.
    return QJsonObject{
        {QStringLiteral("id"), product.id},
        {QStringLiteral("name"), product.name},
        {QStringLiteral("description"), orNull(product.description)},
        {QStringLiteral("price"), product.price},
        {QStringLiteral("pvp"), Money::euros(Money::lineCents({product.price, 1, rate}))},
        {QStringLiteral("taxType"),
         product.taxType ? QJsonValue(taxTypeJson(*product.taxType)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("category"),
         product.family ? QJsonValue(familyJson(*product.family, false)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("active"), product.active},
        {QStringLiteral("stock"), product.stock},
        {QStringLiteral("typeService"), product.typeService},
        {QStringLiteral("imagePath"), product.pictureType.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                    : QJsonValue(CatalogueStore::pictureName(
                                                                          product.id, product.pictureType))},
        {QStringLiteral("barcode"), orNull(product.barcode)},
    };
}

// The page number and size come from the query string; the total for the page body is counted
// separately, over all of the business's products.
HttpResponse listProducts(CatalogueStore &store, const RouteRequest &request)
{
    const Api::Page page = Api::pageOf(request.http.query);
    const qint64 businessId = request.context.businessId;
    QJsonArray content;
    // The offset is number × size, widened to 64 bits before multiplying so that a large page
    // number cannot overflow an int; page 3 of size 20 starts at offset 60.
    for (const ProductRecord &product :
         store.productPage(businessId, page.size, static_cast<qint64>(page.number) * page.size))
        content.append(productJson(product));
    return HttpResponse::json(Api::pageBody(content, store.productCount(businessId), page));
}

// Used both as an existence check, which turns a missing product into a 404, and to read a product
// back after a write so the response shows the stored state.
ProductRecord productById(CatalogueStore &store, qint64 businessId, qint64 id)
{
    const auto product = store.product(businessId, id);
    if (!product)
        Api::fail(404, kProductNotFound);
    return *product;
}

// Answers with the stored bytes and their stored content type as they are; a product without a
// picture gets a 404.
HttpResponse productImage(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const auto picture = store.picture(request.context.businessId, id);
    if (!picture)
        Api::fail(404, QStringLiteral("El artículo no tiene imagen."));
    HttpResponse response = HttpResponse::raw(200, picture->data, picture->contentType);
    // Clients may reuse the picture for 300 seconds, and "private" keeps shared caches from
    // holding it.
    response.setHeader("Cache-Control", "private, max-age=300");
    return response;
}

// Validates a product body into ProductFields, failing on the first bad field. The price is read
// as optional so that a missing price gets its own message instead of a generic one.
ProductFields readProduct(CatalogueStore &store, const RouteRequest &request)
{
    const QJsonObject body = Api::bodyObject(request);
    const qint64 businessId = request.context.businessId;
    ProductFields product;
    product.name =
        Api::requiredText(body, QStringLiteral("name"), QStringLiteral("El artículo necesita un nombre."));
    product.description = Api::optionalText(body, QStringLiteral("description"),
                                            QStringLiteral("La descripción debe ser un texto."));
    // A description made only of blanks is stored as absent, not as an empty string.
    if (product.description && product.description->trimmed().isEmpty())
        product.description.reset();
    const auto price =
        Api::optionalAmount(body, QStringLiteral("price"), QStringLiteral("El precio"), Api::kMaxUnitPrice);
    if (!price)
        Api::fail(400, QStringLiteral("El artículo necesita un precio."));
    product.taxTypeId = Api::optionalInteger(body, QStringLiteral("taxTypeId"),
                                             QStringLiteral("El tipo de IVA no es válido."));
    // Stays 0 when no tax type is given, so priceIncludesVat then leaves the price unchanged.
    double rate = 0;
    if (product.taxTypeId) {
        const auto found = store.taxRate(businessId, *product.taxTypeId);
        if (!found)
            Api::fail(400, QStringLiteral("El tipo de IVA %1 no existe.").arg(*product.taxTypeId));
        rate = *found;
    }
    // The catalogue keeps net prices; a price with VAT is turned into one.
    const bool includesVat =
        Api::optionalBool(body, QStringLiteral("priceIncludesVat"), false,
                          QStringLiteral("Indica si el precio lleva IVA incluido (sí o no)."));
    // With VAT included the net price is price / (1 + rate/100): 12.10 at a rate of 21 becomes
    // 12.10 / 1.21 = 10.00.
    product.price = includesVat ? *price / (1.0 + rate / 100.0) : *price;
    product.categoryId =
        Api::optionalInteger(body, QStringLiteral("categoryId"), QStringLiteral("La familia no es válida."));
    // The family must belong to the same business; the id alone is not enough.
    if (product.categoryId && !store.familyExists(businessId, *product.categoryId))
        Api::fail(400, QStringLiteral("La familia %1 no existe.").arg(*product.categoryId));
    product.typeService =
        Api::optionalBool(body, QStringLiteral("typeService"), false,
                          QStringLiteral("Indica si el artículo es un servicio (sí o no)."));
    product.barcode = Api::optionalText(body, QStringLiteral("barcode"),
                                        QStringLiteral("El código de barras debe ser un texto."));
    if (product.barcode && product.barcode->trimmed().isEmpty())
        product.barcode.reset();
    // A missing stock reads as 0 here; updateProduct puts the stored figure back when the key is
    // absent.
    product.stock = Api::optionalInteger(body, QStringLiteral("stock"),
                                         QStringLiteral("Las existencias deben ser un número entero."))
                        .value_or(0);
    if (std::abs(product.stock) > kMaxStock)
        Api::fail(400, QStringLiteral("Las existencias deben estar entre -%1 y %1.").arg(kMaxStock));
    // A new product is active unless the body says otherwise.
    product.active = Api::optionalBool(body, QStringLiteral("active"), true,
                                       QStringLiteral("Indica si el artículo está activo (sí o no)."));
    return product;
}

// The product is read back after creation so that the 201 body has its embedded family and tax
// type and its computed pvp.
HttpResponse createProduct(CatalogueStore &store, const RouteRequest &request)
{
    const ProductFields product = readProduct(store, request);
    const qint64 id = store.createProduct(request.context.businessId, product, Api::nowMs());
    return HttpResponse::json(productJson(productById(store, request.context.businessId, id)), 201);
}

HttpResponse updateProduct(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    // Read before the body is validated, so an unknown id gives a 404 before any 400 about the
    // body.
    const ProductRecord current = productById(store, request.context.businessId, id);
    ProductFields product = readProduct(store, request);
    // What a body leaves out of "active" and "stock" stays as it was: an editor that could
    // not read a stock figure does not wipe the one stored.
    const QJsonObject body = Api::bodyObject(request);
    if (!body.contains(QStringLiteral("active")))
        product.active = current.active;
    if (!body.contains(QStringLiteral("stock")))
        product.stock = current.stock;
    store.updateProduct(request.context.businessId, id, product);
    return HttpResponse::json(productJson(productById(store, request.context.businessId, id)));
}

HttpResponse deleteProduct(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    const ProductRecord product = productById(store, request.context.businessId, id);
    // A product that appears in an open order is refused with 409, and the message suggests
    // deactivating it instead.
    if (store.productInOpenOrder(request.context.businessId, id))
        Api::fail(409, QStringLiteral("«%1» está en un pedido abierto. Desactívalo en lugar de borrarlo.")
                           .arg(product.name));
    store.removeProduct(request.context.businessId, id);
    return HttpResponse::noContent();
}

HttpResponse toggleProduct(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    // Checks that the product exists so that an unknown id gives a 404 before toggleProductActive
    // is called.
    productById(store, request.context.businessId, id);
    store.toggleProductActive(request.context.businessId, id);
    return HttpResponse::json(productJson(productById(store, request.context.businessId, id)));
}

// The bytes of the form field `name` of a multipart/form-data body.
std::optional<QByteArray> multipartField(const HttpRequest &http, const QByteArray &name)
{
    // Takes the boundary parameter with or without quotes, up to the next quote or semicolon: for
    // "multipart/form-data; boundary=XyZ" the delimiter becomes "--XyZ".
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryPattern.match(QString::fromLatin1(http.header("content-type")));
    // The media type is compared as sent, so any other content type, or one with no boundary,
    // gives nothing.
    if (!http.header("content-type").startsWith("multipart/form-data") || !match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    qsizetype start = http.body.indexOf(delimiter);
    // Each part begins right after a delimiter; a delimiter followed directly by "--" is the
    // closing one and ends the search.
    while (start >= 0) {
        start += delimiter.size();
        if (http.body.mid(start, 2) == "--")
            break;
        const qsizetype next = http.body.indexOf("\r\n" + delimiter, start);
        const qsizetype headEnd = http.body.indexOf("\r\n\r\n", start);
        // A part needs both a following delimiter and a blank line that ends its headers before
        // that delimiter; otherwise the body is taken as malformed and the search stops with
        // nothing.
        if (next < 0 || headEnd < 0 || headEnd > next)
            break;
        const QByteArray head = http.body.mid(start, headEnd - start).toLower();
        // Headers and field name are compared in lower case. The content is what lies between the
        // blank line (4 bytes) and the CRLF before the next delimiter.
        if (head.contains("name=\"" + name.toLower() + "\""))
            return http.body.mid(headEnd + 4, next - headEnd - 4);
        // Skips the CRLF so that start lands on the next delimiter, whose length the loop adds
        // next.
        start = next + 2;
    }
    return std::nullopt;
}

// Pictures are checked from their header before any decoding: a few KB of a compressed
// file can declare a bitmap of gigabytes.
constexpr int kMaxPictureSide = 4096;
// Both limits matter: 4096 × 4096 is about 16.8 million pixels, so 4000 × 3500 (14 million) is
// refused even though each side fits.
constexpr qint64 kMaxPicturePixels = 12'000'000;
// What the till shows of a product at most; every till downloads this copy.
constexpr int kStoredPictureSide = 1024;

// The image format of bytes whose signature is PNG, JPEG, WebP or GIF; nothing for any
// other, whatever the sender called the file.
const char *pictureFormat(const QByteArray &bytes)
{
    // Only the leading signature bytes are compared; WebP needs at least 12 bytes so that its
    // second marker at offset 8 can be read.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "PNG";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "WEBP";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "GIF";
    return nullptr;
}

// Refuses (400) a picture whose header declares a size beyond the limits, or none.
void checkDeclaredSize(const QByteArray &bytes, const char *format)
{
    // QImageReader::size reads only the header, so no bitmap is allocated for this check.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    // A header that gives no size, or a zero side, is reported as a damaged file.
    if (!size.isValid() || size.isEmpty())
        Api::fail(400, QStringLiteral("No se puede leer la imagen: el archivo está dañado."));
    // The product is taken in 64 bits so that the pixel count cannot overflow.
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        qint64(size.width()) * size.height() > kMaxPicturePixels)
        Api::fail(400,
                  QStringLiteral("La imagen mide %1 × %2 píxeles: el máximo es %3 × %3 y %4 megapíxeles.")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(kMaxPictureSide)
                      .arg(kMaxPicturePixels / 1'000'000));
}

// Decodes the picture and encodes the copy that is stored: at most kStoredPictureSide on
// its long side, PNG when it has transparency and JPEG otherwise, with nothing of the
// original file kept. Runs on a worker thread; nothing when it does not decode.
std::optional<ProductPicture> storedCopy(const QByteArray &bytes, const char *format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Applies the orientation stored in the file, so a rotated photo is stored upright before it
    // is scaled.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Scaled only when a side exceeds 1024, keeping the aspect ratio: 4000 × 2000 becomes 1024 ×
    // 512, while 800 × 600 is kept as it is.
    if (image.width() > kStoredPictureSide || image.height() > kStoredPictureSide)
        image = image.scaled(kStoredPictureSide, kStoredPictureSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    // Pictures with an alpha channel are saved as PNG at the default setting; the others as JPEG
    // at quality 85, and the content type stored follows the same choice.
    const bool alpha = image.hasAlphaChannel();
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    // A failed encoding gives nothing, just like a failed decoding, and the caller reports both as
    // a damaged file.
    if (!image.save(&out, alpha ? "PNG" : "JPEG", alpha ? -1 : 85))
        return std::nullopt;
    return ProductPicture{alpha ? QByteArray("image/png") : QByteArray("image/jpeg"), encoded};
}

// Decoding runs here, never on the event thread, two at a time at most: a large picture
// costs its bitmap in memory while it is decoded.
QThreadPool &pictureThreads()
{
    // Created on the first call through static initialisation and kept for the rest of the
    // process.
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        // Only two uploads decode at once; any further ones wait in the pool's queue.
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return *pool;
}

// Runs the work and turns an ApiError into an error response; other exceptions are not caught
// here. When the exchange object has been destroyed in the meantime, the QPointer is null and the
// response is dropped.
void answer(const QPointer<HttpExchange> &exchange, const std::function<HttpResponse()> &work)
{
    HttpResponse response;
    try {
        response = work();
    } catch (const ApiError &refusal) {
        response = HttpResponse::error(refusal.status(), refusal.message());
    }
    if (exchange)
        exchange->respond(response);
}

// A picture that passed every check that needs no decoding.
struct Upload
{
    // Checked to exist when the upload was accepted, and checked again before the picture is
    // stored.
    qint64 productId = 0;
    QByteArray file;
    // Points at one of pictureFormat's string literals, so it stays valid when the Upload is
    // copied to a worker thread.
    const char *format = nullptr;
};

// Checks run from cheapest to dearest: the product exists (404), the form field is present and not
// empty (400), the size is at most 5 × 1024 × 1024 = 5,242,880 bytes (413), the signature is known
// (400), and the declared dimensions are within limits (400).
Upload checkedUpload(CatalogueStore &store, const RouteRequest &request)
{
    Upload upload;
    upload.productId = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
    productById(store, request.context.businessId, upload.productId);
    const auto field = multipartField(request.http, "file");
    if (!field || field->isEmpty())
        Api::fail(400, QStringLiteral("Envía la imagen como formulario multipart en el campo «file»."));
    if (field->size() > kMaxImageBytes)
        Api::fail(413, QStringLiteral("La imagen no puede pasar de 5 MB."));
    upload.format = pictureFormat(*field);
    if (!upload.format)
        Api::fail(400, QStringLiteral("El archivo no es una imagen PNG, JPEG, WebP o GIF."));
    checkDeclaredSize(*field, upload.format);
    upload.file = *field;
    return upload;
}

// Everything that can be told from the bytes is checked on the event thread (form, size,
// signature, declared dimensions); the decoding and the stored copy are made on a worker
// thread, and the answer comes back to the event thread, where the database lives.
void uploadImage(const std::shared_ptr<CatalogueStore> &store, QObject *home, const RouteRequest &request,
                 HttpExchange *exchange)
{
    // Taken before anything is queued, so later steps can tell whether the exchange still exists.
    const QPointer<HttpExchange> guard(exchange);
    const qint64 businessId = request.context.businessId;
    Upload upload;
    try {
        upload = checkedUpload(*store, request);
    } catch (const ApiError &refusal) {
        // Still on the event thread inside the request, so the exchange is answered directly.
        exchange->respond(HttpResponse::error(refusal.status(), refusal.message()));
        return;
    }
    // The closure owns a share of the store and a copy of the bytes, so neither depends on the
    // request outliving the decoding.
    pictureThreads().start([store, home = QPointer<QObject>(home), guard, upload, businessId] {
        const std::optional<ProductPicture> copy = storedCopy(upload.file, upload.format);
        // Queued onto the thread of home, so the store is used only from the event thread and
        // never from the worker.
        QMetaObject::invokeMethod(
            home.data(),
            [store, guard, copy, id = upload.productId, businessId] {
                answer(guard, [&] {
                    if (!copy)
                        Api::fail(400, QStringLiteral("No se puede leer la imagen: el archivo está dañado."));
                    // The product may have gone while its picture was decoded.
                    productById(*store, businessId, id);
                    // storePicture takes no business id; the productById just before it is what
                    // ties the product to the caller's business.
                    store->storePicture(id, *copy);
                    // Read back so that imagePath reflects the picture type just stored.
                    return HttpResponse::json(productJson(productById(*store, businessId, id)));
                });
            },
            Qt::QueuedConnection);
    });
}

// Validates a family body into FamilyFields. exceptId is the family being edited (create passes
// 0); it is excluded from the name check, and the family may not be combined with itself.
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
    // An absent color defaults to the value below, which is then checked like any other.
    family.color = Api::optionalText(body, QStringLiteral("color"),
                                     QStringLiteral("El color debe ser # y seis cifras hexadecimales."))
                       .value_or(QStringLiteral("#2563eb"));
    // Exactly "#" and six hexadecimal digits: "#2563eb" passes, "#fff" and "2563eb" fail.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(family.color).hasMatch())
        Api::fail(400, QStringLiteral("El color debe ser # y seis cifras hexadecimales."));
    family.allowCombination =
        Api::optionalBool(body, QStringLiteral("allowCombination"), false,
                          QStringLiteral("Indica si la familia admite combinados (sí o no)."));
    family.combineWith =
        Api::optionalInteger(body, QStringLiteral("combineWithCategoryId"),
                             QStringLiteral("La familia con la que se combina no es válida."));
    // Without combination, any combineWithCategoryId sent is dropped; with it, the id is required,
    // must not be the family itself, and must exist in the business.
    if (!family.allowCombination)
        family.combineWith.reset();
    else if (!family.combineWith)
        Api::fail(400, QStringLiteral("Elige con qué familia se combina."));
    else if (*family.combineWith == exceptId || !store.familyExists(businessId, *family.combineWith))
        Api::fail(400, QStringLiteral("La familia con la que se combina no existe."));
    // An absent or null list leaves no notes. Each note is trimmed and checked, and blank ones are
    // dropped after the checks, so 50 entries with 10 blanks are accepted and store 40.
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
            Api::checkCharacters(note.toString().trimmed(), QStringLiteral("quickNotes"));
            if (!note.toString().trimmed().isEmpty())
                family.quickNotes.append(note.toString().trimmed());
        }
    }
    // Checked last, so a name clash comes back as 409 only once everything else in the body is
    // valid.
    if (store.familyNameTaken(businessId, family.name, exceptId))
        Api::fail(409, QStringLiteral("Ya hay una familia llamada «%1».").arg(family.name));
    return family;
}

FamilyRecord familyById(CatalogueStore &store, qint64 businessId, qint64 id)
{
    const auto family = store.family(businessId, id);
    if (!family)
        Api::fail(404, kFamilyNotFound);
    return *family;
}

// A family that still has products is refused with 409; the message counts them, in singular or
// plural: "tiene 1 artículo", "tiene 3 artículos".
HttpResponse deleteFamily(CatalogueStore &store, const RouteRequest &request)
{
    const qint64 businessId = request.context.businessId;
    const qint64 id = Api::pathId(request, QStringLiteral("id"), kFamilyNotFound);
    const FamilyRecord family = familyById(store, businessId, id);
    const qint64 products = store.productsInFamily(businessId, id);
    if (products > 0)
        Api::fail(409, QStringLiteral("No se puede borrar «%1»: tiene %2 %3.")
                           .arg(family.name)
                           .arg(products)
                           .arg(products == 1 ? QStringLiteral("artículo") : QStringLiteral("artículos")));
    store.removeFamily(businessId, id);
    return HttpResponse::noContent();
}

} // namespace

void registerCatalogueRoutes(Router &router, Services &services)
{
    // One store shared by every route here; each lambda holds a share of it.
    auto store = std::make_shared<CatalogueStore>(services.database);
    // Where decoded pictures come back to: an object of the event thread.
    auto home = std::make_shared<QObject>();
    // Every route here needs authentication and goes no further; scoping to the business comes
    // from the request context.
    router.add("GET", QStringLiteral("/api/products"), Access::Authenticated,
               [store](const RouteRequest &request) { return listProducts(*store, request); });
    router.add("GET", QStringLiteral("/api/products/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kProductNotFound);
                   return HttpResponse::json(
                       productJson(productById(*store, request.context.businessId, id)));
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
    router.addStream(
        "POST", QStringLiteral("/api/products/{id}/image"), Access::Authenticated,
        [store, home](const RouteRequest &request, HttpExchange *exchange) {
            // A streaming handler returns nothing: the answer is given through the exchange,
            // either at once or later from the queued callback.
            uploadImage(store, home.get(), request, exchange);
        },
        kMaxImageBytes + 64 * 1024);

    // Families are listed with their descriptions, unlike the copies embedded in products.
    router.add("GET", QStringLiteral("/api/categories"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray families;
                   for (const FamilyRecord &family : store->families(request.context.businessId))
                       families.append(familyJson(family));
                   return HttpResponse::json(families);
               });
    router.add("POST", QStringLiteral("/api/categories"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 businessId = request.context.businessId;
                   // Created with exceptId 0, then read back for the 201 body.
                   const qint64 id = store->createFamily(businessId, readFamily(*store, request, 0));
                   return HttpResponse::json(familyJson(familyById(*store, businessId, id)), 201);
               });
    router.add("PUT", QStringLiteral("/api/categories/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const qint64 businessId = request.context.businessId;
                   const qint64 id = Api::pathId(request, QStringLiteral("id"), kFamilyNotFound);
                   // Checked before the body is read, so an unknown id gives a 404 rather than
                   // errors about the body.
                   familyById(*store, businessId, id);
                   store->updateFamily(businessId, id, readFamily(*store, request, id));
                   return HttpResponse::json(familyJson(familyById(*store, businessId, id)));
               });
    router.add("DELETE", QStringLiteral("/api/categories/{id}"), Access::Authenticated,
               [store](const RouteRequest &request) { return deleteFamily(*store, request); });
    // Tax types are only read here; no route in this file writes them.
    router.add("GET", QStringLiteral("/api/tax-types"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray types;
                   for (const TaxTypeRecord &type : store->taxTypes(request.context.businessId))
                       types.append(taxTypeJson(type));
                   return HttpResponse::json(types);
               });
}
