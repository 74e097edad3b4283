/*
 * Sends one HTTP request on a shared network manager and turns the reply into an HttpResponse.
 * When no complete answer came, it throws NetworkError with a user-facing message instead. send
 * builds the request, adds the TLS configuration for https, and starts a single-shot timer that
 * aborts the reply at the limit. It then awaits completion and either classifies the failure
 * through describeNetworkFailure or decodes the body with decodeBody. The default limit is
 * process-wide state, read by every send that names no timeout.
 */
#include "services/httpsender.h"

#include "core/errors.h"
#include "core/settings.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

#include <memory>

namespace {

const QString kNoAnswerInTime = QStringLiteral("El servidor no respondió a tiempo. Inténtalo de nuevo.");

std::chrono::milliseconds &sharedDefaultTimeout()
{
    // A function-local static shared by defaultTimeout and setDefaultTimeout. send reads it once
    // at its start, so a change only affects sends started afterwards.
    static std::chrono::milliseconds timeout = HttpSender::kDefaultTimeout;
    return timeout;
}

QString describeNetworkFailure(QNetworkReply::NetworkError error, const QString &platformText,
                               const QList<QSslError> &sslErrors)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    // The deadline timer aborts the reply, which Qt reports as OperationCanceledError. So a silent
    // connection and an over-long exchange both read as no answer in time.
    case QNetworkReply::OperationCanceledError:
        return kNoAnswerInTime;
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("No se pudo conectar con el servidor (conexión rechazada).");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("No se encontró el servidor. Revisa la conexión a internet.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("El servidor cerró la conexión antes de responder.");
    case QNetworkReply::SslHandshakeFailedError: {
        // The reasons collected from the reply's sslErrors signal are appended in parentheses,
        // joined by "; ". With none collected, the bare sentence is returned.
        QStringList reasons;
        for (const auto &sslError : sslErrors)
            reasons << sslError.errorString();
        return QStringLiteral("No se pudo verificar el certificado del servidor; la conexión no es segura.") +
               (reasons.isEmpty() ? QString()
                                  : QStringLiteral(" (") + reasons.join(QStringLiteral("; ")) + ')');
    }
    default:
        return QStringLiteral("Error de red: ") + platformText;
    }
}

} // namespace

std::chrono::milliseconds HttpSender::defaultTimeout()
{
    return sharedDefaultTimeout();
}

void HttpSender::setDefaultTimeout(std::chrono::milliseconds timeout)
{
    sharedDefaultTimeout() = timeout;
}

QNetworkAccessManager &HttpSender::network()
{
    // Created on the first call and never deleted. Auto-delete of replies is off because send owns
    // each reply through a unique_ptr.
    static QNetworkAccessManager *manager = [] {
        auto *created = new QNetworkAccessManager();
        created->setAutoDeleteReplies(false);
        return created;
    }();
    return *manager;
}

QUrl HttpSender::backofficeUrl(const QString &path)
{
    QString base = Settings::current().backofficeBaseUrl.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}

QSslConfiguration HttpSender::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString extraCa = Settings::current().extraCaCertificateFile;
    if (!extraCa.isEmpty()) {
        auto certificates = configuration.caCertificates();
        // fromPath loads every PEM certificate in that file. An unreadable file adds none, and the
        // system CAs still apply.
        certificates += QSslCertificate::fromPath(extraCa, QSsl::Pem);
        configuration.setCaCertificates(certificates);
    }
    return configuration;
}

HttpHeaders HttpSender::jsonHeaders()
{
    return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
            {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
}

QCoro::Task<HttpResponse> HttpSender::send(QByteArray method, QUrl url, HttpHeaders headers,
                                           std::optional<QByteArray> body,
                                           std::optional<std::chrono::milliseconds> timeout)
{
    // Example: with no timeout given and the default of 30000 ms, both the transfer timeout and
    // the deadline timer get 30 s.
    const std::chrono::milliseconds limit = timeout.value_or(defaultTimeout());
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Qt's transfer timeout only notices silence and restarts with every byte; the timer
    // below is the limit for the whole exchange.
    request.setTransferTimeout(static_cast<int>(limit.count()));
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(sslConfiguration());

    QList<QSslError> sslErrors;
    QNetworkReply *raw = nullptr;
    // GET and bodyless calls use the overload without data, so no empty body is attached to them.
    if (method == "GET" || !body)
        raw = network().sendCustomRequest(request, method);
    else
        raw = network().sendCustomRequest(request, method, *body);
    // The unique_ptr takes the reply at once, so it is deleted on every exit, the throw below
    // included.
    std::unique_ptr<QNetworkReply> reply(raw);
    // The lambda holds a reference to a local list. The reply is deleted when this frame ends,
    // which disconnects the lambda, so the reference never outlives the list.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });

    // Cancelled replies are reported as "no answer in time" below.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [raw] {
        // From the event loop, not from inside the timer that the coroutine's frame owns.
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    deadline.start(limit);

    // Resumes on a normal finish, an error or an abort alike. The deadline is stopped right after,
    // so it cannot abort a reply whose result is being read.
    co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();

    // Connection and proxy failures (codes below 200) mean no complete answer arrived,
    // even when a status line came before the connection was cut.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Error codes 1 to 199 are transport and proxy failures. Codes from 200 up, such as
    // ContentNotFoundError for a 404, still carry a status and come back as ordinary responses.
    const bool transportFailed = reply->error() != QNetworkReply::NoError && reply->error() < 200;
    // A missing status attribute also means no HTTP answer arrived, even when error() reports
    // NoError.
    if (!status.isValid() || transportFailed)
        throw NetworkError(describeNetworkFailure(reply->error(), reply->errorString(), sslErrors),
                           reply->error());

    HttpResponse response;
    response.statusCode = status.toInt();
    // rawBody keeps the exact bytes. body holds the same bytes decoded by the response's own
    // Content-Type.
    response.rawBody = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.body = decodeBody(response.rawBody, reply->rawHeader("Content-Type"));
    co_return response;
}
