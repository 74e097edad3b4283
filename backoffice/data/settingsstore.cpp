/*
 * Runs the queries behind ticket settings: invoice numbering series, the tax type fixed per
 * document type, the active payment methods, and each user's stored preferences. Queries about
 * business data filter on the business id. Preferences are keyed by user alone and kept as text,
 * which the caller hands over and gets back as UTF-8 bytes.
 */
#include "data/settingsstore.h"

#include "storage/database.h"

QList<SeriesRecord> SettingsStore::series(qint64 businessId, const QString &type)
{
    QString sql = QStringLiteral("SELECT id, name, prefix, type, current_number FROM invoice_series"
                                 " WHERE business_id = ?");
    QVariantList values{businessId};
    // An empty type adds no filter, so every series of the business is returned. Otherwise the
    // condition and its value are appended together, keeping placeholders and bound values in
    // step.
    if (!type.isEmpty()) {
        sql += QStringLiteral(" AND type = ?");
        values.append(type);
    }
    QList<SeriesRecord> series;
    for (const QSqlRecord &row : _db.select(sql + QStringLiteral(" ORDER BY id"), values))
        series.append(
            {row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("name")).toString(),
             row.value(QStringLiteral("prefix")).toString(), row.value(QStringLiteral("type")).toString(),
             row.value(QStringLiteral("current_number")).toLongLong()});
    return series;
}

std::optional<TaxTypeRecord> SettingsStore::documentTaxType(qint64 businessId, const QString &documentType)
{
    const auto row =
        _db.selectOne(QStringLiteral("SELECT t.id, t.name, t.rate FROM document_tax_preferences p"
                                     " JOIN tax_types t ON t.id = p.tax_type_id"
                                     " WHERE p.business_id = ? AND p.document_type = ?"),
                      {businessId, documentType});
    if (!row)
        return std::nullopt;
    // Read by position, matching the id, name and rate order of the SELECT.
    return TaxTypeRecord{row->value(0).toLongLong(), row->value(1).toString(), row->value(2).toDouble()};
}

bool SettingsStore::taxTypeExists(qint64 businessId, qint64 taxTypeId)
{
    return _db
        .selectOne(QStringLiteral("SELECT id FROM tax_types WHERE id = ? AND business_id = ?"),
                   {taxTypeId, businessId})
        .has_value();
}

// Each change is a delete followed by an optional insert. A change without taxTypeId just removes
// the preference, and one with an id replaces whatever was set. If a documentType is repeated in
// the list, the last entry wins.
void SettingsStore::setDocumentTaxTypes(qint64 businessId, const QList<DocumentTaxType> &changes)
{
    _db.transaction([&] {
        for (const DocumentTaxType &change : changes) {
            _db.exec(QStringLiteral(
                         "DELETE FROM document_tax_preferences WHERE business_id = ? AND document_type = ?"),
                     {businessId, change.documentType});
            if (change.taxTypeId)
                _db.exec(QStringLiteral("INSERT INTO document_tax_preferences (business_id, document_type,"
                                        " tax_type_id) VALUES (?, ?, ?)"),
                         {businessId, change.documentType, *change.taxTypeId});
        }
    });
}

QList<PaymentMethodRecord> SettingsStore::paymentMethods(qint64 businessId)
{
    QList<PaymentMethodRecord> methods;
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT id, method_name, sort_order FROM payment_methods"
                                   " WHERE business_id = ? AND active = 1"
                                   " ORDER BY sort_order, id"),
                    {businessId}))
        methods.append({row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toLongLong()});
    return methods;
}

std::optional<QByteArray> SettingsStore::preferences(qint64 userId)
{
    const QVariant stored =
        _db.scalar(QStringLiteral("SELECT comandera FROM user_preferences WHERE user_id = ?"), {userId});
    // A missing row gives an invalid QVariant and a stored NULL gives a null one; both mean no
    // preferences.
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    return stored.toString().toUtf8();
}

void SettingsStore::storePreferences(qint64 userId, const QByteArray &json)
{
    // Upsert keyed on user_id: the first save inserts the row, and later saves overwrite the
    // stored text.
    _db.exec(QStringLiteral("INSERT INTO user_preferences (user_id, comandera) VALUES (?, ?)"
                            " ON CONFLICT(user_id) DO UPDATE SET comandera = excluded.comandera"),
             {userId, QString::fromUtf8(json)});
}
