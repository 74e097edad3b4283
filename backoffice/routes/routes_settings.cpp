#include "api.h"
#include "database.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QJsonDocument>

// What charging needs around the ticket: the numbering series, the VAT rate a business
// may fix per kind of document, the payment methods; and each user's order-taking
// preferences.
namespace {

const QStringList kDocumentTypes{QStringLiteral("TICKET"), QStringLiteral("INVOICE")};
// The till keeps a handful of view settings here; this leaves it ample room.
constexpr qsizetype kMaxPreferencesBytes = 16 * 1024;

HttpResponse listSeries(Database &db, const RouteRequest &request)
{
    const QString type = request.http.query.queryItemValue(QStringLiteral("type"));
    QString sql = QStringLiteral("SELECT id, name, prefix, type, current_number FROM invoice_series"
                                 " WHERE business_id = ?");
    QVariantList values{request.context.businessId};
    if (!type.isEmpty()) {
        sql += QStringLiteral(" AND type = ?");
        values.append(type.toUpper());
    }
    QJsonArray series;
    for (const QSqlRecord &row : db.select(sql + QStringLiteral(" ORDER BY id"), values))
        series.append(QJsonObject{
            {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
            {QStringLiteral("prefix"), row.value(QStringLiteral("prefix")).toString()},
            {QStringLiteral("type"), row.value(QStringLiteral("type")).toString()},
            {QStringLiteral("currentNumber"), row.value(QStringLiteral("current_number")).toLongLong()}});
    return HttpResponse::json(series);
}

QJsonArray taxPreferences(Database &db, qint64 businessId)
{
    QJsonArray preferences;
    for (const QString &type : kDocumentTypes) {
        const auto row =
            db.selectOne(QStringLiteral("SELECT t.id, t.name, t.rate FROM document_tax_preferences p"
                                        " JOIN tax_types t ON t.id = p.tax_type_id"
                                        " WHERE p.business_id = ? AND p.document_type = ?"),
                         {businessId, type});
        QJsonValue selected = QJsonValue::Null;
        if (row)
            selected = QJsonObject{{QStringLiteral("id"), row->value(0).toLongLong()},
                                   {QStringLiteral("name"), row->value(1).toString()},
                                   {QStringLiteral("rate"), row->value(2).toDouble()}};
        preferences.append(QJsonObject{{QStringLiteral("documentType"), type},
                                       {QStringLiteral("selectedTaxType"), selected}});
    }
    return preferences;
}

// One preference {"documentType", "taxTypeId" (null clears it)} or a list of them.
HttpResponse setTaxPreferences(Database &db, const RouteRequest &request)
{
    if (!request.context.isOwner)
        Api::fail(403, QStringLiteral("Solo el propietario puede cambiar el IVA de los documentos."));
    const QJsonDocument document = QJsonDocument::fromJson(request.http.body);
    QJsonArray entries = document.isArray() ? document.array() : QJsonArray{document.object()};
    if (document.isNull() || entries.isEmpty())
        Api::fail(400, QStringLiteral("Se espera {\"documentType\", \"taxTypeId\"} o una lista de ellos."));
    db.transaction([&] {
        for (const QJsonValue &entry : std::as_const(entries)) {
            const QJsonObject object = entry.toObject();
            const QString type =
                Api::requiredText(object, QStringLiteral("documentType"),
                                  QStringLiteral("El tipo de documento debe ser TICKET o INVOICE."));
            if (!kDocumentTypes.contains(type))
                Api::fail(400, QStringLiteral("El tipo de documento debe ser TICKET o INVOICE."));
            const auto taxType = Api::optionalInteger(object, QStringLiteral("taxTypeId"),
                                                      QStringLiteral("El tipo de IVA no es válido."));
            if (taxType &&
                !db.selectOne(QStringLiteral("SELECT id FROM tax_types WHERE id = ? AND business_id = ?"),
                              {*taxType, request.context.businessId}))
                Api::fail(400, QStringLiteral("El tipo de IVA %1 no existe.").arg(*taxType));
            db.exec(QStringLiteral(
                        "DELETE FROM document_tax_preferences WHERE business_id = ? AND document_type = ?"),
                    {request.context.businessId, type});
            if (taxType)
                db.exec(QStringLiteral("INSERT INTO document_tax_preferences (business_id, document_type,"
                                       " tax_type_id) VALUES (?, ?, ?)"),
                        {request.context.businessId, type, *taxType});
        }
    });
    return HttpResponse::json(taxPreferences(db, request.context.businessId));
}

HttpResponse listPaymentMethods(Database &db, const RouteRequest &request)
{
    QJsonArray methods;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT id, method_name, sort_order FROM payment_methods"
                                  " WHERE business_id = ? AND active = 1"
                                  " ORDER BY sort_order, id"),
                   {request.context.businessId}))
        methods.append(QJsonObject{{QStringLiteral("id"), row.value(0).toLongLong()},
                                   {QStringLiteral("methodName"), row.value(1).toString()},
                                   {QStringLiteral("sortOrder"), row.value(2).toLongLong()},
                                   {QStringLiteral("active"), true}});
    return HttpResponse::json(methods);
}

QJsonValue storedPreferences(Database &db, qint64 userId)
{
    const QVariant stored =
        db.scalar(QStringLiteral("SELECT comandera FROM user_preferences WHERE user_id = ?"), {userId});
    if (!stored.isValid() || stored.isNull())
        return QJsonValue::Null;
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object();
}

} // namespace

void registerSettingsRoutes(Router &router, Services &services)
{
    Database &db = services.database;
    router.add("GET", QStringLiteral("/api/invoice-series"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listSeries(db, request); });
    router.add("GET", QStringLiteral("/api/settings/document-tax-preferences"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   return HttpResponse::json(taxPreferences(db, request.context.businessId));
               });
    router.add("PUT", QStringLiteral("/api/settings/document-tax-preferences"), Access::Authenticated,
               [&db](const RouteRequest &request) { return setTaxPreferences(db, request); });
    router.add("GET", QStringLiteral("/api/payment-methods"), Access::Authenticated,
               [&db](const RouteRequest &request) { return listPaymentMethods(db, request); });
    router.add("GET", QStringLiteral("/api/user/me/comandera-preferences"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   return HttpResponse::json(
                       QJsonObject{{QStringLiteral("prefs"), storedPreferences(db, request.context.userId)}});
               });
    // Stored as given: the till owns the meaning of its preferences.
    router.add("PUT", QStringLiteral("/api/user/me/comandera-preferences"), Access::Authenticated,
               [&db](const RouteRequest &request) {
                   const QJsonObject prefs = Api::bodyObject(request);
                   const QByteArray stored = QJsonDocument(prefs).toJson(QJsonDocument::Compact);
                   if (stored.size() > kMaxPreferencesBytes)
                       Api::fail(413, QStringLiteral("Las preferencias no pueden ocupar más de %1 KB.")
                                          .arg(kMaxPreferencesBytes / 1024));
                   db.exec(
                       QStringLiteral("INSERT INTO user_preferences (user_id, comandera) VALUES (?, ?)"
                                      " ON CONFLICT(user_id) DO UPDATE SET comandera = excluded.comandera"),
                       {request.context.userId, QString::fromUtf8(stored)});
                   return HttpResponse::json(
                       QJsonObject{{QStringLiteral("prefs"), storedPreferences(db, request.context.userId)}});
               });
}
