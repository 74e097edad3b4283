/*
 * Sends back-office requests through HttpSender with the stored bearer token and renews the
 * session when the server answers 401. request and openStream make one attempt and record the
 * Authorization they sent; on 401 they call _renewAfterRefusal, then retry once. Renewal goes
 * through _refreshAuthToken, which runs one attempt at a time and shares its result, trying the
 * refresh token before the remembered credentials. A refused renewal clears both tokens and calls
 * onSessionExpired at most once per client. Unreachable transports and 502–504 statuses are marked
 * so callers can tell an outage from a refusal.
 */
#include "services/authhttpclient.h"

#include "core/errors.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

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

// Waits for the status of a stream's answer, or for its end, for at most `limit`: past it the
// reply is aborted, which ends it.
class StreamOpening : public QObject
{
    Q_OBJECT
public:
    // Settles on the first of three events: a status code arriving in the headers, the reply
    // finishing, or the deadline's abort, which itself finishes the reply.
    StreamOpening(QNetworkReply *reply, std::chrono::milliseconds limit)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                _settle();
        });
        connect(reply, &QNetworkReply::finished, this, &StreamOpening::_settle);
        _deadline.setSingleShot(true);
        // The awaiting frame, which owns this object, resumes from the event loop (QCoro
        // queues it), never inside the timer's signal.
        connect(&_deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        _deadline.start(limit);
    }

    bool settled() const { return _settled; }

signals:
    void ready();

private:
    void _settle()
    {
        if (_settled)
            return;
        _settled = true;
        _deadline.stop();
        emit ready();
    }

    QTimer _deadline;
    bool _settled = false;
};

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
    // Any other method is sent as GET, including a lower-case "post", since the match is
    // case-sensitive.
    return withBody.contains(method) ? method.toLatin1() : QByteArrayLiteral("GET");
}
} // namespace

AuthHttpClient::AuthHttpClient() = default;

AuthHttpClient &AuthHttpClient::instance()
{
    auto &client = sharedClient();
    // Recreated lazily after resetInstance, so the next caller gets a client with no pending
    // renewal and no expiry flag set.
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

bool AuthHttpClient::isUnreachableTransport(int transportError)
{
    // Counts refused, closed, unresolved, timed-out, cancelled, temporary, session,
    // unknown-network and proxy failures; TLS and content errors return false and stay ordinary
    // NetworkErrors.
    switch (static_cast<QNetworkReply::NetworkError>(transportError)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    // HttpSender aborts an exchange past its total deadline.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

bool AuthHttpClient::isUnreachableStatus(int status)
{
    // Only 502, 503 and 504 count; a plain 500 is an answer from the server and is not flagged.
    return status == 502 || status == 503 || status == 504;
}

QCoro::Task<HttpResponse> AuthHttpClient::_exchange(QByteArray method, QUrl url, HttpHeaders headers,
                                                    std::optional<QByteArray> body)
{
    HttpResponse response;
    try {
        response = co_await HttpSender::send(method, url, headers, body);
    } catch (const NetworkError &error) {
        if (isUnreachableTransport(error.transportError()))
            throw UnreachableError(error.message(), error.transportError());
        throw;
    }
    // Not an exception: the response still reaches the caller with its status, and the flag marks
    // it as an outage.
    response.unreachable = isUnreachableStatus(response.statusCode);
    co_return response;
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
    // Records the last Authorization in the final list, so _renewAfterRefusal can compare the
    // token this call used with the one stored when the 401 arrives; empty means none was sent.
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
    const QUrl url = HttpSender::backofficeUrl(path);
    co_return co_await _exchange(method, url, headers, sentBody);
}

QCoro::Task<HttpResponse> AuthHttpClient::request(QString method, QString path,
                                                  std::optional<QByteArray> body, HttpHeaders extraHeaders)
{
    const QByteArray verb = verbFor(method);
    QByteArray sentAuthorization;
    HttpResponse response = co_await _send(verb, path, body, extraHeaders, &sentAuthorization);
    // Only a 401 leads to renewal; any other status, success or failure, is returned as it came.
    if (response.statusCode != 401)
        co_return response;
    co_await _renewAfterRefusal(sentAuthorization);
    // The retry records nothing and is not checked again, so a second 401 reaches the caller as a
    // normal response.
    co_return co_await _send(verb, path, body, extraHeaders, nullptr);
}

QCoro::Task<std::unique_ptr<QNetworkReply>> AuthHttpClient::openStream(QString path, QByteArray accept,
                                                                       std::chrono::milliseconds silence)
{
    const auto token = co_await _store.getToken();
    // With no token, or an empty one, no stream is opened and the caller gets a null pointer.
    if (!token || token->isEmpty())
        co_return std::unique_ptr<QNetworkReply>();
    QByteArray sentAuthorization;
    std::unique_ptr<QNetworkReply> reply = co_await _openStream(path, accept, silence, &sentAuthorization);
    // A reply that ended without a status, for instance after the opening deadline aborted it,
    // reads as 0 here and goes back to the caller as is.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 401)
        co_return reply;
    // The refused reply is aborted and freed before the renewal, so no connection stays open
    // across it.
    reply->abort();
    reply.reset();
    co_await _renewAfterRefusal(sentAuthorization);
    co_return co_await _openStream(path, accept, silence, nullptr);
}

QCoro::Task<std::unique_ptr<QNetworkReply>> AuthHttpClient::_openStream(QString path, QByteArray accept,
                                                                        std::chrono::milliseconds silence,
                                                                        QByteArray *sentAuthorization)
{
    const HttpHeaders headers = co_await _headers();
    const QUrl url = HttpSender::backofficeUrl(path);
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) {
        // Nothing goes up, and what comes down is the stream, not JSON.
        if (name == "Content-Type")
            continue;
        // Every default header except Content-Type is copied, with Accept replaced by the caller's
        // media type.
        request.setRawHeader(name, name == "Accept" ? accept : value);
        if (name == kAuthorization && sentAuthorization)
            *sentAuthorization = value;
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt's transfer timeout notices silence only, which is what an endless stream may be given up for.
    request.setTransferTimeout(static_cast<int>(silence.count()));
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(HttpSender::sslConfiguration());

    std::unique_ptr<QNetworkReply> reply(HttpSender::network().get(request));
    // HttpSender's default timeout bounds only the wait for the status line; the silence limit
    // governs the stream afterwards.
    StreamOpening opening(reply.get(), HttpSender::defaultTimeout());
    // Waits only when not yet settled: ready is emitted once, and a wait begun after it would
    // never resume.
    if (!opening.settled())
        co_await qCoro(&opening, &StreamOpening::ready);
    co_return reply;
}

QCoro::Task<void> AuthHttpClient::_renewAfterRefusal(QByteArray sentAuthorization)
{
    const auto storedToken = co_await _store.getToken();
    // The call went with a token and none is stored now: its session was closed on purpose
    // (a log-out). Nothing is renewed for it, and whoever logs in next is left alone.
    if (!storedToken && !sentAuthorization.isEmpty())
        throw ServiceError(kSessionExpired);
    Renewal renewal = Renewal::Renewed;
    // Renews only when no token is stored or the stored one is the refused one. If another call
    // already renewed, the stored token differs, and this call goes straight to its retry with the
    // new token.
    if (!storedToken || "Bearer " + storedToken->toUtf8() == sentAuthorization)
        renewal = co_await _refreshAuthToken();

    if (renewal == Renewal::Renewed)
        co_return;
    if (renewal == Renewal::Unreachable)
        throw UnreachableError(kNoConnection);
    // Failed, from a server error or an unreadable answer, keeps the tokens and reads as no
    // connection; only Refused goes on to end the session.
    if (renewal == Renewal::Failed)
        throw ServiceError(kNoConnection);
    // Someone logged in while the renewal was refused: that session is not this call's to end.
    if (co_await _store.getToken() != storedToken)
        throw ServiceError(kSessionExpired);

    // Both tokens are deleted before the callback, so a call that renews afterwards finds no
    // stored token.
    co_await _store.deleteToken();
    co_await _store.deleteRefreshToken();
    // The flag makes the callback fire once for this client, however many calls were refused
    // together; each of them still throws.
    if (!_sessionExpired) {
        _sessionExpired = true;
        if (onSessionExpired)
            onSessionExpired();
    }
    throw ServiceError(kSessionExpired);
}

QCoro::Task<AuthHttpClient::Renewal> AuthHttpClient::_refreshAuthToken()
{
    // A renewal already in flight is joined: the caller waits for done unless it has finished,
    // then reads the shared result.
    if (auto pending = _pendingRenewal) {
        if (!pending->finished)
            co_await qCoro(pending.get(), &PendingRenewal::done);
        co_return pending->result;
    }

    // This local shared_ptr keeps the object alive for waiters after _pendingRenewal is cleared.
    auto pending = std::make_shared<PendingRenewal>();
    _pendingRenewal = pending;
    Renewal result = Renewal::Unreachable;
    try {
        // The remembered credentials are tried only when the refresh token is missing or refused.
        // An unreachable or 5xx answer throws past them.
        bool renewed = co_await _renovarConRefresh();
        if (!renewed)
            renewed = co_await _reloginConCredenciales();
        result = renewed ? Renewal::Renewed : Renewal::Refused;
    } catch (const UnreachableError &error) {
        qDebug().noquote() << "[AUTH] Sin conexión al renovar la sesión: " + displayMessage(error);
        result = Renewal::Unreachable;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[AUTH] No se pudo renovar la sesión: " + displayMessage(error);
        result = Renewal::Failed;
    }
    // Cleared before complete, so a caller resumed by done that needs a renewal starts a new one
    // instead of reusing this result.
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
    const QUrl url = HttpSender::backofficeUrl(QStringLiteral("/api/refresh"));
    const HttpResponse response =
        co_await _exchange(QByteArrayLiteral("POST"), url, HttpSender::jsonHeaders(), body);
    // Checked before the 500 test, so 502–504 become UnreachableError and other 5xx a
    // ServiceError, which _refreshAuthToken turns into Unreachable and Failed.
    if (response.unreachable)
        throw UnreachableError(QStringLiteral("Servidor no disponible (%1)").arg(response.statusCode));
    if (response.statusCode >= 500)
        throw ServiceError(QStringLiteral("Servidor no disponible (%1)").arg(response.statusCode));
    // Any other non-200 status, such as 400 or 401, refuses this way of renewing rather than
    // failing it.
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
    const QUrl url = HttpSender::backofficeUrl(QStringLiteral("/api/auth"));
    const HttpResponse response =
        co_await _exchange(QByteArrayLiteral("POST"), url, HttpSender::jsonHeaders(), body);
    if (response.unreachable)
        throw UnreachableError(QStringLiteral("Servidor no disponible (%1)").arg(response.statusCode));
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
    // An unreadable body is a failed renewal, not a refusal: the caller's catch turns the
    // DecodeError into "no connection" and keeps the tokens.
    const QJsonObject object = [&body] {
        const auto document = QJsonDocument::fromJson(body.toUtf8());
        if (!document.isObject())
            throw DecodeError::notAnObject();
        return document.object();
    }();
    const auto token = object.value(QStringLiteral("token"));
    const auto refreshToken = object.value(QStringLiteral("refreshToken"));
    // An object missing either string is a refusal: nothing is saved, so the stored pair is never
    // half-updated.
    if (!token.isString() || !refreshToken.isString())
        co_return false;
    co_await _store.saveToken(token.toString());
    co_await _store.saveRefreshToken(refreshToken.toString());
    co_return true;
}

#include "authhttpclient.moc"
