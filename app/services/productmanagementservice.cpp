/*
 * Reads and edits the back office's product catalogue: paged product listing, tax types,
 * categories, create, update, delete, active toggle and image upload. Each call checks the status
 * codes it accepts and otherwise throws ServiceError with the server's message or a Spanish
 * fallback. JSON requests go through the shared authenticated client; the image goes as hand-built
 * multipart through HttpSender with its own upload timeout, after which the order-taking screens
 * drop their kept picture.
 */
#include "services/productmanagementservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"
#include "services/comanderaservice.h"
#include "services/httpsender.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

const QString kProducts = QStringLiteral("/api/products");

QString productPath(qint64 id)
{
    return kProducts + QLatin1Char('/') + QString::number(id);
}

Product productFrom(const HttpResponse &response)
{
    // The body must be one JSON object; Product::fromJson decodes it.
    return Product::fromJson(JsonReader::parseObject(response.rawBody));
}

template <typename Record> QList<Record> recordsFrom(const QJsonArray &array)
{
    QList<Record> records;
    for (const QJsonValue &value : array) {
        // One element that is not an object throws and discards the whole list, not just that
        // element.
        if (!value.isObject())
            throw DecodeError::notAnObject();
        records.append(Record::fromJson(value.toObject()));
    }
    return records;
}

// A boundary that cannot occur in the part's headers and is vanishingly unlikely in its bytes.
QByteArray newBoundary()
{
    // 24 random bytes are filled as six 32-bit words, then hex-encoded to 48 characters after the
    // prefix, so the boundary holds only letters, digits and dashes.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                          static_cast<qsizetype>(random.size() / sizeof(quint32)));
    return "----comandera" + random.toHex();
}

// A file name as a quoted form-data parameter: quotes and line breaks cannot end it early.
QByteArray quotedFileName(const QString &name)
{
    QByteArray utf8 = name.toUtf8();
    // Backslashes are doubled before quotes are escaped, so the added backslashes are not escaped
    // again; a"b.png becomes "a\"b.png".
    utf8.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + utf8 + '"';
}

} // namespace

ProductManagementService::ProductManagementService() : ProductManagementService(AuthHttpClient::instance()) {}

ProductManagementService::ProductManagementService(AuthHttpClient &client) : _client(client) {}

QString ProductManagementService::_errorMessage(const HttpResponse &response, const QString &fallback)
{
    // A body that is not a JSON object, an empty one included, gives the fallback.
    const QJsonDocument document = QJsonDocument::fromJson(response.rawBody);
    if (!document.isObject())
        return fallback;
    const QJsonObject object = document.object();
    // "message" wins over "detail"; a key whose value is not a string is skipped, so {"message":
    // 3, "detail": "x"} gives "x".
    for (const QString &key : {QStringLiteral("message"), QStringLiteral("detail")}) {
        const QJsonValue value = object.value(key);
        if (value.isString())
            return value.toString();
    }
    return fallback;
}

QByteArray ProductManagementService::_buildBody(const ProductWrite &product, std::optional<bool> active)
{
    // Fields are written in this order; unset optional fields and an empty barcode are left out
    // rather than sent as null.
    OrderedJsonObject body;
    body.add(QStringLiteral("name"), product.name);
    if (product.description)
        body.add(QStringLiteral("description"), *product.description);
    body.add(QStringLiteral("price"), product.price);
    if (product.taxTypeId)
        body.add(QStringLiteral("taxTypeId"), *product.taxTypeId);
    if (product.categoryId)
        body.add(QStringLiteral("categoryId"), *product.categoryId);
    body.add(QStringLiteral("typeService"), product.typeService);
    if (!product.barcode.isEmpty())
        body.add(QStringLiteral("barcode"), product.barcode);
    // Always false, so the price is sent as excluding VAT.
    body.add(QStringLiteral("priceIncludesVat"), false);
    if (product.stock)
        body.add(QStringLiteral("stock"), *product.stock);
    // Only updates pass `active`; a create sends no such field.
    if (active)
        body.add(QStringLiteral("active"), *active);
    return body.toJson();
}

QCoro::Task<QList<Product>> ProductManagementService::getAllProductsForManagement()
{
    QList<Product> products;
    qint64 totalPages = 1;
    // totalPages is reread from each page, 1 when missing, so the loop follows the latest count: a
    // reply with totalPages 3 fetches pages 0, 1 and 2.
    for (qint64 page = 0; page < totalPages; ++page) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
        query.addQueryItem(QStringLiteral("size"), QStringLiteral("100"));
        const HttpResponse response = co_await _client.request(
            QStringLiteral("GET"), kProducts + QLatin1Char('?') + query.toString(QUrl::FullyEncoded));
        if (response.statusCode != 200)
            throw ServiceError(
                _errorMessage(response, QStringLiteral("No se pudieron cargar los artículos.")));
        const JsonReader reader = JsonReader::fromBody(response.rawBody);
        products.append(recordsFrom<Product>(reader.array(QStringLiteral("content"))));
        totalPages = reader.integer(QStringLiteral("totalPages"), 1);
    }
    co_return products;
}

QCoro::Task<QList<TaxType>> ProductManagementService::getTaxTypes()
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("GET"), QStringLiteral("/api/tax-types"));
    if (response.statusCode != 200)
        throw ServiceError(
            _errorMessage(response, QStringLiteral("No se pudieron cargar los tipos de IVA.")));
    co_return recordsFrom<TaxType>(JsonReader::parseArray(response.rawBody));
}

QCoro::Task<QList<ProductCategory>> ProductManagementService::getCategories()
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("GET"), QStringLiteral("/api/categories"));
    if (response.statusCode != 200)
        throw ServiceError(_errorMessage(response, QStringLiteral("No se pudieron cargar las categorías.")));
    co_return recordsFrom<ProductCategory>(JsonReader::parseArray(response.rawBody));
}

QCoro::Task<Product> ProductManagementService::createProduct(ProductWrite product)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), kProducts, _buildBody(product));
    // A create accepts 200 or 201; anything else, other 2xx codes included, throws.
    if (response.statusCode != 200 && response.statusCode != 201)
        throw ServiceError(_errorMessage(response, QStringLiteral("No se pudo crear el artículo.")));
    co_return productFrom(response);
}

QCoro::Task<Product> ProductManagementService::updateProduct(qint64 id, ProductWrite product, bool active)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("PUT"), productPath(id), _buildBody(product, active));
    if (response.statusCode != 200)
        throw ServiceError(_errorMessage(response, QStringLiteral("No se pudo actualizar el artículo.")));
    co_return productFrom(response);
}

QCoro::Task<void> ProductManagementService::deleteProduct(qint64 id)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("DELETE"), productPath(id));
    // A delete accepts 200 or 204 and reads no body.
    if (response.statusCode != 200 && response.statusCode != 204)
        throw ServiceError(_errorMessage(response, QStringLiteral("No se pudo eliminar el artículo.")));
}

QCoro::Task<Product> ProductManagementService::toggleActive(qint64 id)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("PATCH"), productPath(id) + QStringLiteral("/toggle-active"));
    if (response.statusCode != 200)
        throw ServiceError(
            _errorMessage(response, QStringLiteral("No se pudo cambiar el estado del artículo.")));
    co_return productFrom(response);
}

QCoro::Task<Product> ProductManagementService::uploadImage(qint64 id, QString filePath)
{
    QFile file(filePath);
    // A file that cannot be opened fails before any request, naming only the file's base name.
    if (!file.open(QIODevice::ReadOnly))
        throw ServiceError(
            QStringLiteral("No se pudo leer la imagen «%1».").arg(QFileInfo(filePath).fileName()));
    const QByteArray content = file.readAll();
    file.close();

    const QByteArray boundary = newBoundary();
    QByteArray body;
    // One part: opening boundary, headers, blank line, the raw bytes, then the closing boundary
    // ending in "--".
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=" +
            quotedFileName(QFileInfo(filePath).fileName()) + "\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += content;
    body += "\r\n--" + boundary + "--\r\n";

    HttpHeaders headers{{QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary}};
    // The Authorization header is added only when a token is present; without one the request
    // carries none.
    if (const auto token = co_await _store.getToken())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
    const HttpResponse response = co_await HttpSender::send(
        QByteArrayLiteral("POST"), HttpSender::backofficeUrl(productPath(id) + QStringLiteral("/image")),
        headers, body, kUploadTimeout);
    if (response.statusCode != 200)
        throw ServiceError(_errorMessage(response, QStringLiteral("No se pudo subir la imagen.")));
    // The order-taking screens keep the pictures they loaded: this one is no longer current.
    ComanderaService::forgetProductImage(id);
    co_return productFrom(response);
}
