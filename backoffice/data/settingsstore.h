#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Database;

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

    // [{id, name, prefix, type, currentNumber}] by id; `type` empty for every type.
    QJsonArray series(qint64 businessId, const QString &type);
    // {id, name, rate} of the tax type fixed for `documentType`, or nothing.
    std::optional<QJsonObject> documentTaxType(qint64 businessId, const QString &documentType);
    bool taxTypeExists(qint64 businessId, qint64 taxTypeId);
    // Every change, in one transaction.
    void setDocumentTaxTypes(qint64 businessId, const QList<DocumentTaxType> &changes);
    // The active methods: [{id, methodName, sortOrder, active}] in their order.
    QJsonArray paymentMethods(qint64 businessId);

    // The user's preferences as stored (compact JSON), or nothing.
    std::optional<QByteArray> preferences(qint64 userId);
    void storePreferences(qint64 userId, const QByteArray &json);

private:
    Database &_db;
};
