/*
 * Loads and saves the user's order-screen preferences at one fixed path through the shared
 * authenticated client. Both coroutines log thrown errors instead of passing them on, and load
 * turns any failure into the default preferences.
 */
#include "services/comanderapreferencesservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"

#include <QDebug>

namespace {

const QString kPath = QStringLiteral("/api/user/me/comandera-preferences");

} // namespace

ComanderaPreferencesService::ComanderaPreferencesService()
    : ComanderaPreferencesService(AuthHttpClient::instance())
{
}

ComanderaPreferencesService::ComanderaPreferencesService(AuthHttpClient &client) : _client(client) {}

QCoro::Task<ComanderaPreferences> ComanderaPreferencesService::load()
{
    try {
        const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kPath);
        // Any status but 200, such as 204 or 404, gives the defaults without a log line.
        if (response.statusCode != 200)
            co_return ComanderaPreferences{};
        co_return ComanderaPreferences::fromJson(
            JsonReader::parseObject(response.rawBody).value(QStringLiteral("prefs")));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA_PREFS] load error: ") + displayMessage(error);
    }
    co_return ComanderaPreferences{};
}

QCoro::Task<void> ComanderaPreferencesService::save(ComanderaPreferences preferences)
{
    try {
        // Only a thrown error is logged; the status of the response is not examined.
        co_await _client.request(QStringLiteral("PUT"), kPath, preferences.toJson());
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA_PREFS] save error: ") + displayMessage(error);
    }
}
