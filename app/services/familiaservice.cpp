/*
 * Lists, creates, updates and deletes catalogue families through the shared authenticated client.
 * _body writes the request body, and _errorText words a failed write with the server's own text,
 * which is preferred over the fixed Spanish fallback.
 */
#include "services/familiaservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kFamilias = QStringLiteral("/api/categories");

} // namespace

FamiliaService::FamiliaService() : FamiliaService(AuthHttpClient::instance()) {}

FamiliaService::FamiliaService(AuthHttpClient &client) : _client(client) {}

std::optional<QString> FamiliaService::_errorText(const HttpResponse &response)
{
    // An empty or non-JSON body, or a JSON array, gives no text, so the caller's fallback is used.
    const QJsonDocument document = QJsonDocument::fromJson(response.rawBody);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // "message" is tried first: when it is present and not null it is chosen, even if "detail" is
    // there too.
    for (const QString &key : {QStringLiteral("message"), QStringLiteral("detail")}) {
        const QJsonValue value = object.value(key);
        if (!value.isUndefined() && !value.isNull())
            return jsonTextForm(value);
    }
    return std::nullopt;
}

QByteArray FamiliaService::_body(const FamiliaWrite &familia)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("name"), familia.name);
    // A missing description is sent as an explicit null rather than left out.
    if (familia.description)
        body.add(QStringLiteral("description"), *familia.description);
    else
        body.addNull(QStringLiteral("description"));
    body.add(QStringLiteral("color"), familia.color);
    body.add(QStringLiteral("allowCombination"), familia.allowCombination);
    // An id kept while combination is off is not sent: allowCombination false with
    // combineWithCategoryId 7 writes null.
    if (familia.allowCombination && familia.combineWithCategoryId)
        body.add(QStringLiteral("combineWithCategoryId"), *familia.combineWithCategoryId);
    else
        body.addNull(QStringLiteral("combineWithCategoryId"));
    body.add(QStringLiteral("quickNotes"), QJsonArray::fromStringList(familia.quickNotes));
    return body.toJson();
}

QCoro::Task<QList<ProductCategory>> FamiliaService::list()
{
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kFamilias);
    if (response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudieron cargar las familias."));
    QList<ProductCategory> familias;
    for (const QJsonValue &value : JsonReader::parseArray(response.rawBody)) {
        if (!value.isObject())
            throw DecodeError::notAnObject();
        familias.append(ProductCategory::fromJson(value.toObject()));
    }
    // Stable sort: names that differ only in case, such as "Bebidas" and "bebidas", keep the order
    // the server sent.
    std::stable_sort(familias.begin(), familias.end(),
                     [](const ProductCategory &a, const ProductCategory &b) {
                         return a.name.toLower() < b.name.toLower();
                     });
    co_return familias;
}

QCoro::Task<void> FamiliaService::save(std::optional<qint64> id, FamiliaWrite familia)
{
    const QString method = id ? QStringLiteral("PUT") : QStringLiteral("POST");
    // For id 12 this gives PUT /api/categories/12; without an id, the request is a POST to the
    // collection.
    const QString path = id ? kFamilias + QLatin1Char('/') + QString::number(*id) : kFamilias;
    const HttpResponse response = co_await _client.request(method, path, _body(familia));
    // Both 200 and 201 count as success, for create and update alike.
    if (response.statusCode != 200 && response.statusCode != 201)
        throw ServiceError(_errorText(response).value_or(QStringLiteral("No se pudo guardar la familia.")));
}

QCoro::Task<void> FamiliaService::remove(qint64 id)
{
    const HttpResponse response = co_await _client.request(
        QStringLiteral("DELETE"), kFamilias + QLatin1Char('/') + QString::number(id));
    if (response.statusCode != 200 && response.statusCode != 204)
        throw ServiceError(_errorText(response).value_or(QStringLiteral("No se pudo borrar la familia.")));
}
