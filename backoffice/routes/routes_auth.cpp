/*
 * Registers the two public authentication endpoints. POST /api/auth is answered later, once
 * AuthService finishes the password check; POST /api/refresh is answered at once. Both read a JSON
 * body and answer malformed input with 400. Their results go through helpers that turn tokens into
 * a {token, refreshToken} body, or a login status into an error code.
 */
#include "domain/authservice.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"

#include <QPointer>

namespace {

// Both lengths are checked before AuthService is called, so an oversized address or password never
// reaches the password check.
constexpr qsizetype kMaxEmailLength = 254;
constexpr qsizetype kMaxPasswordLength = 1024;

QJsonObject tokenBody(const AuthService::TokenPair &tokens)
{
    return QJsonObject{{QStringLiteral("token"), tokens.token},
                       {QStringLiteral("refreshToken"), tokens.refreshToken}};
}

HttpResponse loginAnswer(const AuthService::LoginResult &result)
{
    // Each status has its own code: 401 wrong credentials, 403 disabled, 429 locked and 503 busy.
    // The last two also carry the result's retryAfterSeconds as Retry-After.
    switch (result.status) {
    case AuthService::LoginStatus::Ok:
        return HttpResponse::json(tokenBody(result.tokens));
    case AuthService::LoginStatus::WrongCredentials:
        return HttpResponse::error(401, QStringLiteral("Usuario o contraseña incorrectos."));
    case AuthService::LoginStatus::Disabled:
        return HttpResponse::error(
            403, QStringLiteral("Tu cuenta está desactivada. Contacta con el administrador."));
    case AuthService::LoginStatus::Locked: {
        HttpResponse response = HttpResponse::error(
            429, QStringLiteral("Demasiados intentos. Espera un poco e inténtalo de nuevo."));
        response.setHeader("Retry-After", QByteArray::number(result.retryAfterSeconds));
        return response;
    }
    case AuthService::LoginStatus::Busy: {
        HttpResponse response = HttpResponse::error(
            503, QStringLiteral("El servidor está atendiendo muchos inicios de sesión. Inténtalo de nuevo."));
        response.setHeader("Retry-After", QByteArray::number(result.retryAfterSeconds));
        return response;
    }
    }
    // Only reached if status holds a value outside the listed enumerators.
    return HttpResponse::error(500, QStringLiteral("Error interno del servidor."));
}

// Answered later: the password check runs off the event thread.
void login(AuthService &auth, const RouteRequest &request, HttpExchange *exchange)
{
    const auto body = request.jsonObject();
    // A missing body, or a body that is not an object, gives undefined values, which then fail the
    // isString check just like wrong types do.
    const QJsonValue email = body ? body->value(QStringLiteral("email")) : QJsonValue();
    const QJsonValue password = body ? body->value(QStringLiteral("password")) : QJsonValue();
    if (!email.isString() || !password.isString()) {
        exchange->respond(
            HttpResponse::error(400, QStringLiteral("Petición no válida: se esperan «email» y «password».")));
        return;
    }
    // QString::size counts UTF-16 code units, so these limits are in code units, not bytes.
    if (email.toString().size() > kMaxEmailLength || password.toString().size() > kMaxPasswordLength) {
        exchange->respond(HttpResponse::error(400, QStringLiteral("Usuario o contraseña demasiado largos.")));
        return;
    }
    auth.login(email.toString(), password.toString(), request.http.peer,
               [exchange = QPointer<HttpExchange>(exchange)](const AuthService::LoginResult &result) {
                   if (exchange)
                       exchange->respond(loginAnswer(result));
               });
}

HttpResponse refresh(AuthService &auth, const RouteRequest &request)
{
    const auto body = request.jsonObject();
    const QJsonValue refreshToken = body ? body->value(QStringLiteral("refreshToken")) : QJsonValue();
    if (!refreshToken.isString())
        return HttpResponse::error(400, QStringLiteral("Petición no válida: se espera «refreshToken»."));
    const auto tokens = auth.refresh(refreshToken.toString());
    // Any refresh token that AuthService does not turn into a new pair gets 401.
    if (!tokens)
        return HttpResponse::error(401, QStringLiteral("La sesión ha caducado. Inicia sesión de nuevo."));
    return HttpResponse::json(tokenBody(*tokens));
}

} // namespace

void registerAuthRoutes(Router &router, Services &services)
{
    AuthService &auth = services.auth;
    // addStream is needed because the answer is given from the login callback, after this handler
    // has already returned.
    router.addStream(
        "POST", QStringLiteral("/api/auth"), Access::Public,
        [&auth](const RouteRequest &request, HttpExchange *exchange) { login(auth, request, exchange); });
    router.add("POST", QStringLiteral("/api/refresh"), Access::Public,
               [&auth](const RouteRequest &request) { return refresh(auth, request); });
}
