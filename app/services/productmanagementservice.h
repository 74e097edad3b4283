#pragma once

#include "models/category.h"
#include "models/product.h"
#include "models/taxtype.h"
#include "services/storageservice.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class AuthHttpClient;
struct HttpResponse;

// The fields of a product that a manager writes. Absent optional values are left out of
// the body; so is an empty barcode.
struct ProductWrite
{
    QString name;
    std::optional<QString> description;
    // Net of VAT: the price sent never includes it.
    double price = 0.0;
    std::optional<qint64> taxTypeId;
    std::optional<qint64> categoryId;
    bool typeService = false;
    QString barcode;
    std::optional<qint64> stock;
};

// The catalogue as managers change it: every product (active or not), the tax types and
// families a product can take, product writes and the product picture. Holds nothing but
// the shared client. Failures throw ServiceError with the server's "message" or "detail"
// when it sends a text, else the operation's Spanish text; unexpected bodies throw
// DecodeError.
class ProductManagementService
{
public:
    // Upper bound of a picture upload, however slowly its bytes go out.
    static constexpr std::chrono::milliseconds kUploadTimeout{120000};

    ProductManagementService();
    explicit ProductManagementService(AuthHttpClient &client);

    // GET /api/products page by page (size 100) until "totalPages"; any page that is not
    // answered with 200 fails the whole list.
    QCoro::Task<QList<Product>> getAllProductsForManagement();
    // GET /api/tax-types (200).
    QCoro::Task<QList<TaxType>> getTaxTypes();
    // GET /api/categories (200), in the order the back office sends them.
    QCoro::Task<QList<ProductCategory>> getCategories();
    // POST /api/products (200 or 201).
    QCoro::Task<Product> createProduct(ProductWrite product);
    // PUT /api/products/{id} (200) with the product's current `active` flag.
    QCoro::Task<Product> updateProduct(qint64 id, ProductWrite product, bool active);
    // DELETE /api/products/{id} (200 or 204).
    QCoro::Task<void> deleteProduct(qint64 id);
    // PATCH /api/products/{id}/toggle-active (200).
    QCoro::Task<Product> toggleActive(qint64 id);
    // POST /api/products/{id}/image (200): a multipart form with the one part "file" holding
    // the file's bytes. Sent outside the authenticated client, with the stored access token
    // (when there is one) and no renewal: a 401 fails like any other status.
    QCoro::Task<Product> uploadImage(qint64 id, QString filePath);

    // The write body, keys in the back office's order; "active" only on update.
    static QByteArray _buildBody(const ProductWrite &product, std::optional<bool> active = std::nullopt);
    // "message" when it is a text, else "detail" when it is a text, else `fallback`.
    static QString _errorMessage(const HttpResponse &response, const QString &fallback);

private:
    AuthHttpClient &_client;
    StorageService _store;
};
