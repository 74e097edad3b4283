#pragma once

#include "data/cataloguestore.h"

#include <QList>
#include <QString>

#include <optional>

class Database;

struct SeriesRecord
{
    qint64 id = 0;
    QString name;
    QString prefix;
    QString type;
    // The number the next ticket takes.
    qint64 currentNumber = 1;
};

struct PaymentMethodRecord
{
    qint64 id = 0;
    QString name;
    qint64 sortOrder = 0;
};

// The queries of what charging needs around a ticket (numbering series, the VAT rate fixed
// per kind of document, payment methods) and of each user's order-taking preferences.
class SettingsStore
{
public:
    struct DocumentTaxType
    {
        QString documentType;
        // Nothing clears the fixed rate.
        std::optional<qint64> taxTypeId;
    };

    explicit SettingsStore(Database &db) : _db(db) {}

    // By id; `type` empty for every type.
    QList<SeriesRecord> series(qint64 businessId, const QString &type);
    // The tax type fixed for `documentType`, or nothing.
    std::optional<TaxTypeRecord> documentTaxType(qint64 businessId, const QString &documentType);
    bool taxTypeExists(qint64 businessId, qint64 taxTypeId);
    // Every change, in one transaction.
    void setDocumentTaxTypes(qint64 businessId, const QList<DocumentTaxType> &changes);
    // The active methods in their order.
    QList<PaymentMethodRecord> paymentMethods(qint64 businessId);

    // The user's preferences as stored (compact JSON), or nothing.
    std::optional<QByteArray> preferences(qint64 userId);
    void storePreferences(qint64 userId, const QByteArray &json);

private:
    Database &_db;
};
