/*
 * Wraps the back office's thermal-printer endpoints and its category list, all sent through the
 * shared authenticated client. Each method sends one request, checks the status against the codes
 * it accepts, and builds model records from the body. A wrong status throws ServiceError.
 * Non-object list elements throw DecodeError. Only create and update prefer the server's own text,
 * taken through _errorMessage, over their fixed Spanish message.
 */
#include "services/thermalprinterapiservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPrinters = QStringLiteral("/api/thermal-printers");

QString printerPath(qint64 id)
{
    // With id 7 this gives "/api/thermal-printers/7".
    return kPrinters + QLatin1Char('/') + QString::number(id);
}

ThermalPrinter printerFrom(const HttpResponse &response)
{
    // Shared by create, update and setDefault, whose successful replies each hold one printer
    // object.
    return ThermalPrinter::fromJson(JsonReader::parseObject(response.rawBody));
}

} // namespace

ThermalPrinterApiService::ThermalPrinterApiService() : ThermalPrinterApiService(AuthHttpClient::instance()) {}

ThermalPrinterApiService::ThermalPrinterApiService(AuthHttpClient &client) : _client(client) {}

std::optional<QString> ThermalPrinterApiService::_errorMessage(const HttpResponse &response)
{
    // A body that is not valid JSON gives a null document, which fails the object check and yields
    // no message.
    const QJsonDocument document = QJsonDocument::fromJson(response.rawBody);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue message = object.value(QStringLiteral("message"));
    // Falls back to "detail" only when "message" is absent or null. {"message":null,"detail":"x"}
    // gives "x", but {"message":5,"detail":"x"} gives nothing, because a present non-text message
    // is chosen and then rejected.
    const QJsonValue chosen =
        (message.isUndefined() || message.isNull()) ? object.value(QStringLiteral("detail")) : message;
    if (!chosen.isString())
        return std::nullopt;
    return chosen.toString();
}

QCoro::Task<QList<ThermalPrinter>> ThermalPrinterApiService::list()
{
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kPrinters);
    if (response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudieron cargar las impresoras."));
    QList<ThermalPrinter> printers;
    for (const QJsonValue &value : JsonReader::parseArray(response.rawBody)) {
        // One non-object element fails the whole list.
        if (!value.isObject())
            throw DecodeError::notAnObject();
        printers.append(ThermalPrinter::fromJson(value.toObject()));
    }
    co_return printers;
}

QCoro::Task<ThermalPrinter> ThermalPrinterApiService::create(ThermalPrinterPayload payload)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), kPrinters, payload.toJson());
    // A create counts as done on either 200 or 201.
    if (response.statusCode != 200 && response.statusCode != 201)
        throw ServiceError(
            _errorMessage(response).value_or(QStringLiteral("No se pudo crear la impresora.")));
    co_return printerFrom(response);
}

QCoro::Task<ThermalPrinter> ThermalPrinterApiService::update(qint64 id, ThermalPrinterPayload payload)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("PUT"), printerPath(id), payload.toJson());
    if (response.statusCode != 200)
        throw ServiceError(
            _errorMessage(response).value_or(QStringLiteral("No se pudo actualizar la impresora.")));
    co_return printerFrom(response);
}

QCoro::Task<void> ThermalPrinterApiService::remove(qint64 id)
{
    const HttpResponse response = co_await _client.request(QStringLiteral("DELETE"), printerPath(id));
    // Success is judged by the status alone; the reply body is not read.
    if (response.statusCode != 204 && response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudo eliminar la impresora."));
}

QCoro::Task<ThermalPrinter> ThermalPrinterApiService::setDefault(qint64 id)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("PATCH"), printerPath(id) + QStringLiteral("/set-default"));
    if (response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudo marcar como impresora por defecto."));
    co_return printerFrom(response);
}

QCoro::Task<QList<ProductCategory>> ThermalPrinterApiService::listCategories()
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("GET"), QStringLiteral("/api/categories"));
    if (response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudieron cargar las categorías."));
    QList<ProductCategory> categories;
    for (const QJsonValue &value : JsonReader::parseArray(response.rawBody)) {
        // Read the same way as the printer list, keeping the order of the reply.
        if (!value.isObject())
            throw DecodeError::notAnObject();
        categories.append(ProductCategory::fromJson(value.toObject()));
    }
    co_return categories;
}
