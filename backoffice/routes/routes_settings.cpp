/*
 * Serves the settings a till needs around charging: the invoice series, the VAT type a business
 * fixes for each kind of document, the payment methods, and each user's order-taking preferences.
 * Every handler reads and writes through one SettingsStore built at registration. After a change
 * to tax preferences, the answer is read back through taxPreferences, so GET and PUT return the
 * same shape. User preferences are kept as compact JSON bytes, capped at kMaxPreferencesBytes, and
 * handed back parsed inside {"prefs": ...}.
 */
#include "api.h"
#include "data/settingsstore.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// What charging needs around the ticket: the numbering series, the VAT rate a business
// may fix per kind of document, the payment methods; and each user's order-taking
// preferences.
namespace {

// This order fixes the order of entries in the tax preferences answer, and only these two values
// pass the check in setTaxPreferences.
const QStringList kDocumentTypes{QStringLiteral("TICKET"), QStringLiteral("INVOICE")};
// The till keeps a handful of view settings here; this leaves it ample room.
constexpr qsizetype kMaxPreferencesBytes = 16 * 1024;

// Builds one entry for each type in kDocumentTypes, so the array always has two entries. A type
// with no VAT chosen keeps its entry, with "selectedTaxType": null.
QJsonArray taxPreferences(SettingsStore &store, qint64 businessId)
{
    QJsonArray preferences;
    for (const QString &type : kDocumentTypes) {
        const auto selected = store.documentTaxType(businessId, type);
        const QJsonValue taxType = selected
                                       ? QJsonValue(QJsonObject{{QStringLiteral("id"), selected->id},
                                                                {QStringLiteral("name"), selected->name},
                                                                {QStringLiteral("rate"), selected->rate}})
                                       : QJsonValue(QJsonValue::Null);
        preferences.append(QJsonObject{{QStringLiteral("documentType"), type},
                                       {QStringLiteral("selectedTaxType"), taxType}});
    }
    return preferences;
}

// One preference {"documentType", "taxTypeId" (null clears it)} or a list of them; every
// one is checked before any is stored.
HttpResponse setTaxPreferences(SettingsStore &store, const RouteRequest &request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.http.body);
    // An array body is taken as the list, and anything else is wrapped as a single object. A body
    // that fails to parse gives an empty object here, so entries holds one element and only isNull
    // rejects it. An empty array "[]" is caught by isEmpty.
    QJsonArray entries = document.isArray() ? document.array() : QJsonArray{document.object()};
    if (document.isNull() || entries.isEmpty())
        Api::fail(400, QStringLiteral("Se espera {\"documentType\", \"taxTypeId\"} o una lista de ellos."));
    QList<SettingsStore::DocumentTaxType> changes;
    for (const QJsonValue &entry : std::as_const(entries)) {
        const QJsonObject object = entry.toObject();
        const QString type =
            Api::requiredText(object, QStringLiteral("documentType"),
                              QStringLiteral("El tipo de documento debe ser TICKET o INVOICE."));
        if (!kDocumentTypes.contains(type))
            Api::fail(400, QStringLiteral("El tipo de documento debe ser TICKET o INVOICE."));
        const auto taxType = Api::optionalInteger(object, QStringLiteral("taxTypeId"),
                                                  QStringLiteral("El tipo de IVA no es válido."));
        // The tax type is looked up under the caller's business, so an id from another business
        // fails here as not existing.
        if (taxType && !store.taxTypeExists(request.context.businessId, *taxType))
            Api::fail(400, QStringLiteral("El tipo de IVA %1 no existe.").arg(*taxType));
        changes.append({type, taxType});
    }
    // Written in one call after the loop has validated every entry, so a bad entry in position
    // three leaves the first two unstored.
    store.setDocumentTaxTypes(request.context.businessId, changes);
    // Answers with a fresh read of both document types rather than an echo of the body, so a
    // request that changes only INVOICE still returns TICKET as well.
    return HttpResponse::json(taxPreferences(store, request.context.businessId));
}

// "prefs" is null when nothing is stored for the user. Stored bytes that do not parse as a JSON
// object come back as an empty object.
QJsonObject preferencesAnswer(SettingsStore &store, qint64 userId)
{
    const auto stored = store.preferences(userId);
    return QJsonObject{{QStringLiteral("prefs"), stored
                                                     ? QJsonValue(QJsonDocument::fromJson(*stored).object())
                                                     : QJsonValue(QJsonValue::Null)}};
}

} // namespace

void registerSettingsRoutes(Router &router, Services &services)
{
    // Shared by the handlers for the server's lifetime, like the database it reads.
    auto store = std::make_shared<SettingsStore>(services.database);
    router.add("GET", QStringLiteral("/api/invoice-series"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   // Upper-cased, so "?type=ticket" and "?type=TICKET" ask for the same series. A
                   // missing parameter yields an empty string, which is passed to series
                   // unchanged.
                   const QString type = request.http.query.queryItemValue(QStringLiteral("type")).toUpper();
                   QJsonArray series;
                   for (const SeriesRecord &one : store->series(request.context.businessId, type))
                       series.append(QJsonObject{{QStringLiteral("id"), one.id},
                                                 {QStringLiteral("name"), one.name},
                                                 {QStringLiteral("prefix"), one.prefix},
                                                 {QStringLiteral("type"), one.type},
                                                 {QStringLiteral("currentNumber"), one.currentNumber}});
                   return HttpResponse::json(series);
               });
    router.add("GET", QStringLiteral("/api/settings/document-tax-preferences"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   return HttpResponse::json(taxPreferences(*store, request.context.businessId));
               });
    router.add("PUT", QStringLiteral("/api/settings/document-tax-preferences"), Access::Authenticated,
               [store](const RouteRequest &request) { return setTaxPreferences(*store, request); });
    router.add("GET", QStringLiteral("/api/payment-methods"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   QJsonArray methods;
                   // Every method in the answer is marked active, whatever the record holds.
                   for (const PaymentMethodRecord &method : store->paymentMethods(request.context.businessId))
                       methods.append(QJsonObject{{QStringLiteral("id"), method.id},
                                                  {QStringLiteral("methodName"), method.name},
                                                  {QStringLiteral("sortOrder"), method.sortOrder},
                                                  {QStringLiteral("active"), true}});
                   return HttpResponse::json(methods);
               });
    router.add("GET", QStringLiteral("/api/user/me/comandera-preferences"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   return HttpResponse::json(preferencesAnswer(*store, request.context.userId));
               });
    // Stored as given: the till owns the meaning of its preferences.
    router.add("PUT", QStringLiteral("/api/user/me/comandera-preferences"), Access::Authenticated,
               [store](const RouteRequest &request) {
                   const QJsonObject prefs = Api::bodyObject(request);
                   // The size is measured on the compact form, which is the exact byte string that
                   // gets stored, so whitespace in the request body does not count. For example,
                   // 16 * 1024 = 16384 bytes is the most accepted, reported to the caller as 16
                   // KB.
                   const QByteArray stored = QJsonDocument(prefs).toJson(QJsonDocument::Compact);
                   if (stored.size() > kMaxPreferencesBytes)
                       Api::fail(413, QStringLiteral("Las preferencias no pueden ocupar más de %1 KB.")
                                          .arg(kMaxPreferencesBytes / 1024));
                   store->storePreferences(request.context.userId, stored);
                   // Reads the preferences back rather than echoing prefs, so the answer shows
                   // what the store actually holds.
                   return HttpResponse::json(preferencesAnswer(*store, request.context.userId));
               });
}
