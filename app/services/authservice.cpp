/*
 * Handles login, the current user, the stored session and employees' till permissions. Login posts
 * the credentials straight through HttpSender, stores the access token, refresh token and
 * username, then clears the shared AuthHttpClient's session-expired flag. Every other call goes
 * through AuthHttpClient::request, which adds the bearer token and renews it after a 401. The
 * callers here only check the status and parse the body.
 */
#include "services/authservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"
#include "services/httpsender.h"
#include "services/recordreplies.h"

#include <QJsonDocument>
#include <QJsonObject>

// The username goes under the "email" key. Nothing is stored unless the answer is 200 and carries
// both tokens as strings, so a malformed answer leaves the previous session untouched.
QCoro::Task<void> AuthService::login(QString username, QString password)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), username},
                                                      {QStringLiteral("password"), password}})
                                .toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await HttpSender::send(
        QByteArrayLiteral("POST"), HttpSender::backofficeUrl(QStringLiteral("/api/auth")),
        HttpSender::jsonHeaders(), body);
    if (response.statusCode != 200)
        throw ServiceError(_friendlyLoginError(response.statusCode, response.body));

    const auto document = QJsonDocument::fromJson(response.body.toUtf8());
    const QJsonObject object = document.object();
    const auto token = object.value(QStringLiteral("token"));
    const auto refreshToken = object.value(QStringLiteral("refreshToken"));
    // A missing key gives an undefined value, which is not a string, so both absent and non-string
    // tokens are rejected here.
    if (!token.isString() || !refreshToken.isString())
        throw ServiceError(QStringLiteral("Respuesta de login inválida del servidor."));

    co_await _storage.saveToken(token.toString());
    co_await _storage.saveRefreshToken(refreshToken.toString());
    co_await _storage.saveUsername(username);
    // This runs after all three values are saved, so the client stops reporting an expired session
    // only once the new tokens are in place.
    AuthHttpClient::instance().resetSessionExpiredFlag();
}

// The server's text wins when usable. "detail" is consulted only when "message" is absent or null.
// For example, {"message":"","detail":"X"} keeps the empty "message", fails the non-empty test,
// and falls through to the status text.
QString AuthService::_friendlyLoginError(int status, const QString &body)
{
    const auto document = QJsonDocument::fromJson(body.toUtf8());
    if (document.isObject()) {
        const auto object = document.object();
        QJsonValue value = object.value(QStringLiteral("message"));
        if (value.isUndefined() || value.isNull())
            value = object.value(QStringLiteral("detail"));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    // This is reached for a non-JSON body or one without usable text. For example, 429 with an
    // HTML body gives the "too many attempts" message.
    switch (status) {
    case 401:
        return QStringLiteral("Usuario o contraseña incorrectos.");
    case 403:
        return QStringLiteral("Tu cuenta está desactivada. Contacta con el administrador.");
    case 429:
        return QStringLiteral("Demasiados intentos. Espera unos minutos e inténtalo de nuevo.");
    default:
        return QStringLiteral("No se pudo iniciar sesión. Inténtalo de nuevo.");
    }
}

QCoro::Task<AppUser> AuthService::getCurrentUser()
{
    const HttpResponse response =
        co_await AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/info"));
    if (response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudo cargar tu información de usuario."));
    co_return AppUser::fromJson(JsonReader::parseObject(response.body.toUtf8()));
}

// Only local storage is cleared; the server is not told.
QCoro::Task<void> AuthService::logout()
{
    co_await _storage.clearAll();
}

// This checks only that a token is stored, not that the server still accepts it.
QCoro::Task<bool> AuthService::hasSession()
{
    const auto token = co_await _storage.getToken();
    co_return token.has_value();
}

QCoro::Task<EmployeePermissions> EmployeeManagementService::getMyPermissions()
{
    const HttpResponse response = co_await AuthHttpClient::instance().request(
        QStringLiteral("GET"), QStringLiteral("/api/user/me/permissions"));
    if (response.statusCode != 200)
        throw ServiceError(errorMessage(response, QStringLiteral("No se pudieron cargar tus permisos.")));
    // A missing or null permissions object means no till permissions.
    const auto document = QJsonDocument::fromJson(response.body.toUtf8());
    // An empty, unparseable or literal "null" body yields default permissions instead of a parse
    // error.
    if (document.isNull() || response.body.trimmed() == QLatin1String("null"))
        co_return EmployeePermissions{};
    co_return EmployeePermissions::fromJson(JsonReader::parseObject(response.body.toUtf8()));
}

QCoro::Task<QList<Employee>> EmployeeManagementService::getEmployees()
{
    const HttpResponse response = co_await AuthHttpClient::instance().request(
        QStringLiteral("GET"), QStringLiteral("/api/user/employee"));
    RecordReplies::requireStatus(response, {200}, kListFailed);
    co_return RecordReplies::list<Employee>(response.body.toUtf8());
}

QCoro::Task<EmployeePermissions> EmployeeManagementService::updateTpvPermissions(qint64 employeeId,
                                                                                 bool allowed)
{
    // The same address is used for the GET and the PUT.
    const QString path = QStringLiteral("/api/user/employee/%1/permissions").arg(employeeId);
    const HttpResponse current = co_await AuthHttpClient::instance().request(QStringLiteral("GET"), path);
    RecordReplies::requireStatus(current, {200}, kReadFailed);
    // Keys this till does not know belong to other tools of the back office: they go back as they came.
    QJsonObject permissions = JsonReader::parseObject(current.body.toUtf8());
    // insert overwrites "tpv_usar" if present and adds it otherwise.
    permissions.insert(QStringLiteral("tpv_usar"), allowed);
    const HttpResponse saved = co_await AuthHttpClient::instance().request(
        QStringLiteral("PUT"), path, QJsonDocument(permissions).toJson(QJsonDocument::Compact));
    RecordReplies::requireStatus(saved, {200}, kUpdateFailed);
    // The result comes from the server's answer to the PUT, not from the object that was sent.
    co_return EmployeePermissions::fromJson(JsonReader::parseObject(saved.body.toUtf8()));
}
