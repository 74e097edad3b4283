#include "services/authhttpclient.h"

#include "core/errors.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <vector>

// The one renewal in flight; every caller that needs it waits for its one result.
class AuthHttpClient::PendingRenewal : public QObject
{
    Q_OBJECT
public:
    Renewal result = Renewal::Unreachable;
    bool finished = false;

    void complete(Renewal value)
    {
        result = value;
        finished = true;
        emit done();
    }

signals:
    void done();
};

namespace {
std::unique_ptr<AuthHttpClient> &sharedClient()
{
    static std::unique_ptr<AuthHttpClient> client;
    return client;
}

const QByteArray kAuthorization = QByteArrayLiteral("Authorization");

QByteArray verbFor(const QString &method)
{
    static const QStringList withBody{QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH"),
                                      QStringLiteral("DELETE")};
    return withBody.contains(method) ? method.toLatin1() : QByteArrayLiteral("GET");
}
} // namespace

AuthHttpClient::AuthHttpClient() = default;

AuthHttpClient &AuthHttpClient::instance()
{
    auto &client = sharedClient();
    if (!client)
        client.reset(new AuthHttpClient());
    return *client;
}

void AuthHttpClient::resetInstance()
{
    // A request of the old client may still be under way (a screen that closes does not cancel
    // what it asked for): it ends on the old object, kept until exit, never on freed memory.
    static std::vector<std::unique_ptr<AuthHttpClient>> retired;
    if (sharedClient())
        retired.push_back(std::move(sharedClient()));
}

QCoro::Task<HttpHeaders> AuthHttpClient::_headers()
{
    HttpHeaders headers = HttpSender::jsonHeaders();
    headers.append({QByteArrayLiteral("X-Client-App"), QByteArrayLiteral("duzorodo-rarir")});
    const auto token = co_await _store.getToken();
    if (token)
        headers.append({kAuthorization, "Bearer " + token->toUtf8()});
    co_return headers;
}

QCoro::Task<HttpResponse> AuthHttpClient::_send(QByteArray method, QString path,
                                                std::optional<QByteArray> body, HttpHeaders extraHeaders,
                                                QByteArray *sentAuthorization)
{
    HttpHeaders headers = co_await _headers();
    headers.append(extraHeaders);
    if (sentAuthorization) {
        sentAuthorization->clear();
        for (const auto &[name, value] : headers) {
            if (name == kAuthorization)
                *sentAuthorization = value;
        }
    }
    // A named value, not a conditional expression: GCC 12 destroys a conditional's
    // temporary twice when it is an argument of an awaited coroutine.
    std::optional<QByteArray> sentBody;
    if (method != "GET")
        sentBody = body;
    co_return co_await HttpSender::send(method, HttpSender::backofficeUrl(path), headers, sentBody);
}

QCoro::Task<HttpResponse> AuthHttpClient::request(QString method, QString path,
                                                  std::optional<QByteArray> body, HttpHeaders extraHeaders)
{
    const QByteArray verb = verbFor(method);
    QByteArray sentAuthorization;
    HttpResponse response = co_await _send(verb, path, body, extraHeaders, &sentAuthorization);
    if (response.statusCode != 401)
        co_return response;

    const auto storedToken = co_await _store.getToken();
    Renewal renewal = Renewal::Renewed;
    if (!storedToken || "Bearer " + storedToken->toUtf8() == sentAuthorization)
        renewal = co_await _refreshAuthToken();

    if (renewal == Renewal::Renewed)
        co_return co_await _send(verb, path, body, extraHeaders, nullptr);
    if (renewal == Renewal::Unreachable)
        throw ServiceError(kNoConnection);

    co_await _store.deleteToken();
    co_await _store.deleteRefreshToken();
    if (!_sessionExpired) {
        _sessionExpired = true;
        if (onSessionExpired)
            onSessionExpired();
    }
    throw ServiceError(kSessionExpired);
}

QCoro::Task<AuthHttpClient::Renewal> AuthHttpClient::_refreshAuthToken()
{
    if (auto pending = _pendingRenewal) {
        if (!pending->finished)
            co_await qCoro(pending.get(), &PendingRenewal::done);
        co_return pending->result;
    }

    auto pending = std::make_shared<PendingRenewal>();
    _pendingRenewal = pending;
    Renewal result = Renewal::Unreachable;
    try {
        bool renewed = co_await _renovarConRefresh();
        if (!renewed)
            renewed = co_await _reloginConCredenciales();
        result = renewed ? Renewal::Renewed : Renewal::Refused;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[AUTH] Sin conexión al renovar la sesión: " + displayMessage(error);
        result = Renewal::Unreachable;
    }
    _pendingRenewal.reset();
    pending->complete(result);
    co_return result;
}

QCoro::Task<bool> AuthHttpClient::_renovarConRefresh()
{
    const auto refreshToken = co_await _store.getRefreshToken();
    if (!refreshToken)
        co_return false;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("refreshToken"), *refreshToken}})
                                .toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await HttpSender::send(
        QByteArrayLiteral("POST"), HttpSender::backofficeUrl(QStringLiteral("/api/refresh")),
        HttpSender::jsonHeaders(), body);
    if (response.statusCode >= 500)
        throw ServiceError(QStringLiteral("Servidor no disponible (%1)").arg(response.statusCode));
    if (response.statusCode != 200)
        co_return false;
    co_return co_await _guardarTokens(response.body);
}

QCoro::Task<bool> AuthHttpClient::_reloginConCredenciales()
{
    const auto credentials = co_await _store.getRememberedCredentials();
    if (!credentials)
        co_return false;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), credentials->username},
                                                      {QStringLiteral("password"), credentials->password}})
                                .toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await HttpSender::send(
        QByteArrayLiteral("POST"), HttpSender::backofficeUrl(QStringLiteral("/api/auth")),
        HttpSender::jsonHeaders(), body);
    if (response.statusCode >= 500)
        throw ServiceError(QStringLiteral("Servidor no disponible (%1)").arg(response.statusCode));
    if (response.statusCode != 200)
        co_return false;
    const bool stored = co_await _guardarTokens(response.body);
    if (stored)
        qDebug().noquote() << "[AUTH] Sesión renovada con las credenciales recordadas";
    co_return stored;
}

QCoro::Task<bool> AuthHttpClient::_guardarTokens(QString body)
{
    // An unreadable body is an unreachable renewal, not a refusal: the caller's
    // catch turns the DecodeError into "no connection" and keeps the tokens.
    const QJsonObject object = [&body] {
        const auto document = QJsonDocument::fromJson(body.toUtf8());
        if (!document.isObject())
            throw DecodeError::notAnObject();
        return document.object();
    }();
    const auto token = object.value(QStringLiteral("token"));
    const auto refreshToken = object.value(QStringLiteral("refreshToken"));
    if (!token.isString() || !refreshToken.isString())
        co_return false;
    co_await _store.saveToken(token.toString());
    co_await _store.saveRefreshToken(refreshToken.toString());
    co_return true;
}

#include "authhttpclient.moc"
