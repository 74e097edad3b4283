/*
 * Fetches the payment methods offered at charging time, filters them, and keeps the last non-empty
 * list in one process-wide slot that every instance shares. list() never lets an error out: a
 * failed request, a non-200 status, an answer with no usable name or a caught exception falls back
 * to that slot, and then to the fixed default list.
 */
#include "services/metodopagoservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"

#include <QDebug>
#include <QJsonArray>

namespace {

std::optional<QList<QString>> &cachedList()
{
    // Function-local static: one list for the whole run, empty until a fetch yields at least one
    // usable name.
    static std::optional<QList<QString>> names;
    return names;
}

QList<QString> usableNames(const QByteArray &body)
{
    QList<QString> names;
    for (const QJsonValue &value : JsonReader::parseArray(body)) {
        if (!value.isObject())
            throw DecodeError::notAnObject();
        const auto name = JsonReader(value.toObject()).optionalText(QStringLiteral("methodName"));
        // The blank check uses the trimmed text, but the untrimmed name is kept; "Stripe" and
        // "STRIPE" are both dropped.
        if (!name || name->trimmed().isEmpty() || name->toLower() == QLatin1String("stripe"))
            continue;
        names.append(*name);
    }
    return names;
}

} // namespace

MetodoPagoService::MetodoPagoService() : MetodoPagoService(AuthHttpClient::instance()) {}

MetodoPagoService::MetodoPagoService(AuthHttpClient &client) : _client(client) {}

QList<QString> MetodoPagoService::defaultMetodos()
{
    return {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Bizum"),
            QStringLiteral("Transferencia bancaria")};
}

std::optional<QList<QString>> MetodoPagoService::cachedMetodos()
{
    return cachedList();
}

void MetodoPagoService::resetForTests()
{
    cachedList().reset();
}

QCoro::Task<QList<QString>> MetodoPagoService::list()
{
    try {
        const HttpResponse response =
            co_await _client.request(QStringLiteral("GET"), QStringLiteral("/api/payment-methods"));
        if (response.statusCode == 200) {
            const QList<QString> names = usableNames(response.rawBody);
            if (!names.isEmpty()) {
                // Only a non-empty list replaces the cache, so an answer holding only blanks or
                // "stripe" keeps the previous list.
                cachedList() = names;
                co_return names;
            }
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] Métodos de pago no disponibles: ") +
                                  displayMessage(error);
    }
    co_return cachedList().value_or(defaultMetodos());
}

QList<QString> MetodoPagoService::efectivoPrimero(const QList<QString> &names)
{
    QList<QString> cash;
    QList<QString> others;
    for (const QString &name : names) {
        // Example: ["Tarjeta", "EFECTIVO", "Bizum"] becomes ["EFECTIVO", "Tarjeta", "Bizum"].
        if (name.compare(QLatin1String("efectivo"), Qt::CaseInsensitive) == 0)
            cash.append(name);
        else
            others.append(name);
    }
    return cash + others;
}
