#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// What a product is made of when it is stored: the fields a caller sends, with the price
// already net of VAT.
struct ProductFields
{
    QString name;
    std::optional<QString> description;
    double price = 0.0;
    std::optional<qint64> taxTypeId;
    std::optional<qint64> categoryId;
    bool typeService = false;
    std::optional<QString> barcode;
    qint64 stock = 0;
    bool active = true;
};

// What a family is made of when it is stored.
struct FamilyFields
{
    QString name;
    std::optional<QString> description;
    QString color;
    bool allowCombination = false;
    std::optional<qint64> combineWith;
    QStringList quickNotes;
};

struct TaxTypeRecord
{
    qint64 id = 0;
    QString name;
    double rate = 0; // percent
};

struct FamilyRecord
{
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    QString color;
    bool allowCombination = false;
    std::optional<qint64> combineWith;
    QStringList quickNotes;
};

// A product as stored, with its tax type and family (the family without its description).
struct ProductRecord
{
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    double price = 0.0; // net of VAT
    std::optional<TaxTypeRecord> taxType;
    std::optional<FamilyRecord> family;
    bool active = true;
    qint64 stock = 0;
    bool typeService = false;
    std::optional<QString> barcode;
    // The stored picture's media type; empty without one.
    QByteArray pictureType;
};

// A stored product picture: its media type ("image/png", "image/jpeg", "image/webp") and bytes.
struct ProductPicture
{
    QByteArray contentType;
    QByteArray data;
};

// The queries of the catalogue of a business: products with their family and tax type,
// pictures, families and tax types. Every method is scoped by the business, so another
// business's catalogue is never found.
class CatalogueStore
{
public:
    explicit CatalogueStore(Database &db) : _db(db) {}

    qint64 productCount(qint64 businessId);
    // Products ordered by id, `size` of them from `offset`, active and inactive.
    QList<ProductRecord> productPage(qint64 businessId, qint64 size, qint64 offset);
    std::optional<ProductRecord> product(qint64 businessId, qint64 id);

    std::optional<ProductPicture> picture(qint64 businessId, qint64 productId);
    // Replaces the product's picture.
    void storePicture(qint64 productId, const ProductPicture &picture);
    // The name the server gives a product's picture ("productos/12.jpg"): chosen from the
    // product and the detected format, never from what the sender called the file.
    static QString pictureName(qint64 productId, const QByteArray &contentType);

    // By rate.
    QList<TaxTypeRecord> taxTypes(qint64 businessId);
    // The rate of one of the business's tax types, nothing when it has no such type.
    std::optional<double> taxRate(qint64 businessId, qint64 taxTypeId);

    qint64 createProduct(qint64 businessId, const ProductFields &fields, qint64 createdAtMs);
    void updateProduct(qint64 businessId, qint64 id, const ProductFields &fields);
    // Whether a line of an open order still sells it.
    bool productInOpenOrder(qint64 businessId, qint64 id);
    void removeProduct(qint64 businessId, qint64 id);
    void toggleProductActive(qint64 businessId, qint64 id);

    // In the business's own order (creation order unless reordered).
    QList<FamilyRecord> families(qint64 businessId);
    std::optional<FamilyRecord> family(qint64 businessId, qint64 id);
    bool familyExists(qint64 businessId, qint64 id);
    // Names are unique per business without regard to case; `exceptId` is the family being
    // renamed (0 for a new one).
    bool familyNameTaken(qint64 businessId, const QString &name, qint64 exceptId);
    qint64 createFamily(qint64 businessId, const FamilyFields &fields);
    void updateFamily(qint64 businessId, qint64 id, const FamilyFields &fields);
    qint64 productsInFamily(qint64 businessId, qint64 id);
    // Families that mixed with it stop offering the mix.
    void removeFamily(qint64 businessId, qint64 id);

private:
    void storeFamily(qint64 businessId, qint64 id, const FamilyFields &fields);

    Database &_db;
};
