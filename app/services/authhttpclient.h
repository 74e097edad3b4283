#pragma once

#include "services/httpresponse.h"
#include "services/httpsender.h"
#include "services/storageservice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

// The one door to the back-office service. Every call gets the same headers and
// bearer token and the same time limit, and an expired token is renewed once for
// all the calls that are waiting on it: first with the refresh token, then by a
// silent login with the remembered credentials. When both fail the session ends
// once and `onSessionExpired` sends the user back to the login screen.
class AuthHttpClient
{
public:
    static inline const QString kNoConnection =
        QStringLiteral("Sin conexión con el servidor. Inténtalo de nuevo.");
    static inline const QString kSessionExpired =
        QStringLiteral("Tu sesión ha expirado. Inicia sesión de nuevo.");

    // Installed by the application entry; runs once per lost session.
    static inline std::function<void()> onSessionExpired;

    static AuthHttpClient &instance();
    // Drops the shared client (tests start each case from a fresh one).
    static void resetInstance();

    // Sends `method` ("GET", "POST", "PUT", "PATCH", "DELETE") to `path` under the
    // back-office base URL. Any status is returned except a 401 that renewal handles; the
    // answer of a gateway for a back office that is away comes back marked `unreachable`
    // (isUnreachableStatus). Failing to reach it throws UnreachableError
    // (isUnreachableTransport); other failures of the exchange throw NetworkError.
    // `extraHeaders` go after the common ones (an operation's own, such as Idempotency-Key).
    QCoro::Task<HttpResponse> request(QString method, QString path,
                                      std::optional<QByteArray> body = std::nullopt,
                                      HttpHeaders extraHeaders = {});

    // Opens a long-lived GET of `path` (an event stream) that asks for `accept`, with the same
    // headers and bearer token as every call; a 401 renews the token as request() does and the
    // stream is opened once more. The reply comes back once its status has arrived, or once it
    // ended without one; nothing is read from it here, so the caller takes what is already
    // there before waiting for more. The status must come within HttpSender::defaultTimeout()
    // (the reply is aborted otherwise); after it the stream is given up only when nothing
    // arrives for `silence`. Without a stored token nothing is sent and no reply comes back:
    // there is no session to listen for. Throws as request() does when renewal fails.
    QCoro::Task<std::unique_ptr<QNetworkReply>> openStream(QString path, QByteArray accept,
                                                           std::chrono::milliseconds silence);

    // The one rule for "the back office is away" as against "it answered no". Away: no
    // connection (refused, reset or closed before an answer, name not found, network or proxy
    // down) and no answer in time (connecting, the TLS handshake, or the exchange's total
    // deadline). A certificate that fails verification is not: a server answered and is not
    // trusted, which trying again later does not mend.
    static bool isUnreachableTransport(int transportError);
    // A gateway in front of the back office answering for it: 502, 503 and 504.
    static bool isUnreachableStatus(int status);

    void resetSessionExpiredFlag() { _sessionExpired = false; }
    bool isSessionExpired() const { return _sessionExpired; }

private:
    // Failed: the back office answered the renewal with something unreadable or a server error.
    enum class Renewal { Renewed, Refused, Unreachable, Failed };
    class PendingRenewal;

    AuthHttpClient();

    // Every exchange with the back office goes through here, where "away" is told apart.
    static QCoro::Task<HttpResponse> _exchange(QByteArray method, QUrl url, HttpHeaders headers,
                                               std::optional<QByteArray> body);
    QCoro::Task<HttpHeaders> _headers();
    QCoro::Task<HttpResponse> _send(QByteArray method, QString path, std::optional<QByteArray> body,
                                    HttpHeaders extraHeaders, QByteArray *sentAuthorization);
    QCoro::Task<std::unique_ptr<QNetworkReply>> _openStream(QString path, QByteArray accept,
                                                            std::chrono::milliseconds silence,
                                                            QByteArray *sentAuthorization);
    // After a 401 to a call that carried `sentAuthorization`: returns when the call may go again
    // with the stored token, throws when the session could not be renewed.
    QCoro::Task<void> _renewAfterRefusal(QByteArray sentAuthorization);
    QCoro::Task<Renewal> _refreshAuthToken();
    QCoro::Task<bool> _renovarConRefresh();
    QCoro::Task<bool> _reloginConCredenciales();
    QCoro::Task<bool> _guardarTokens(QString body);

    StorageService _store;
    std::shared_ptr<PendingRenewal> _pendingRenewal;
    bool _sessionExpired = false;
};
