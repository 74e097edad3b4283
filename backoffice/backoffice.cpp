/*
 * Builds the whole service and carries each HTTP request through it. The constructor opens the
 * database, sets up authentication, events and services, seeds demo data if asked, registers every
 * route and creates the HTTP server. For each request, checkHead may refuse an oversized body from
 * its head alone. handle then records the request and applies any queued test fault, and serve
 * routes, authenticates, checks permissions and runs the handler. Writes run in one database
 * transaction. quitOnTerminationSignals turns SIGTERM and SIGINT into a normal event-loop exit
 * through a socket pair.
 */
#include "backoffice.h"

#include "api.h"
#include "data/notices.h"
#include "domain/authservice.h"
#include "domain/permissions.h"
#include "eventhub.h"
#include "http/httpserver.h"
#include "routes/routes.h"
#include "services.h"
#include "storage/database.h"
#include "storage/seed.h"
#include "testcontrol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Requests under this prefix drive the test controls, so they are neither recorded nor given
// faults.
const QString kTestPrefix = QStringLiteral("/__test/");

// Answers a server-side TLS configuration from the PEM certificate chain and key files named in
// the config, or nullopt with `error` set when either file cannot be read or parsed.
std::optional<QSslConfiguration> loadTls(const ServerConfig &config, QString *error)
{
    QFile certificateFile(config.tlsCertificateFile);
    QFile keyFile(config.tlsKeyFile);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no se pueden leer el certificado o la clave TLS");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    // The key's algorithm is not known in advance, so RSA is tried first and EC only if RSA
    // parsing yields a null key.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("el certificado o la clave TLS no son PEM válidos");
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

// The member order matters: _database is built before _auth, which takes a reference to it.
// _testControl is created in the body before _services, which keeps its raw pointer (null outside
// test mode).
BackOffice::BackOffice(ServerConfig config, QObject *parent)
    : QObject(parent), _config(std::move(config)),
      _database(std::make_unique<Database>(_config.databaseFile, _config.databasePassword)),
      _auth(std::make_unique<AuthService>(*_database, _config.tokenTtlSeconds)),
      _events(std::make_unique<EventHub>())
{
    if (_config.testMode)
        _testControl = std::make_unique<TestControl>();
    _services =
        std::make_unique<Services>(Services{_config, *_database, *_auth, *_events, _testControl.get()});
    // Under the start-up lock: processes started together on one database load it once.
    bool seeded = false;
    if (_config.seed == QLatin1String("demo"))
        _database->underStartupLock([&] {
            seeded = seedDemo(*_database, {_config.demoKitchenPrinterPort, _config.demoBarPrinterPort},
                              !_config.testMode);
        });
    if (seeded)
        qInfo().noquote() << "Cargados los datos de ejemplo de Taberna La Esquina.";

    // Tickets charged through other server processes on the same database reach the
    // event streams held here.
    Notices::listen(*_database, [events = _events.get()](qint64 businessId, const QByteArray &event,
                                                         const QJsonObject &data) {
        events->publish(businessId, event, data);
    });

    registerAuthRoutes(_router, *_services);
    registerUserRoutes(_router, *_services);
    registerCatalogueRoutes(_router, *_services);
    registerSettingsRoutes(_router, *_services);
    registerPrinterRoutes(_router, *_services);
    registerSpaceRoutes(_router, *_services);
    registerOrderRoutes(_router, *_services);
    registerTerminalRoutes(_router, *_services);
    registerCashRoutes(_router, *_services);
    registerTicketRoutes(_router, *_services);
    // Test-only routes exist only when test mode created a TestControl.
    if (_testControl)
        registerTestRoutes(_router, *_services);

    HttpLimits limits;
    limits.headTimeoutMs = _config.headTimeoutMs;
    limits.bodyTimeoutMs = _config.bodyTimeoutMs;
    // Parented to this object, so Qt deletes the server along with the back office.
    _http = new HttpServer([this](HttpExchange *exchange) { handle(exchange); }, limits, this);
    _http->setHeadCheck(
        [this](const HttpRequest &head, qint64 contentLength) { return checkHead(head, contentLength); });
}

// Answers a refusal, or nullopt to let the body be read. The route's own checks run again in
// serve, because this runs only for bodies over the unauthenticated limit.
std::optional<HttpResponse> BackOffice::checkHead(const HttpRequest &head, qint64 contentLength) const
{
    const auto tooLarge = [](qint64 limit) {
        return HttpResponse::error(
            413, QStringLiteral("La petición es demasiado grande: el máximo son %1 KB.").arg(limit / 1024));
    };
    // Small bodies are always accepted here, whatever the route or caller, and are left to serve.
    if (contentLength <= Router::kUnauthenticatedBodyBytes)
        return std::nullopt;
    const Router::Match match = _router.match(head.method, head.path);
    // A large body to an unknown path gets 413, not 404, so its body is never read.
    if (!match.route)
        return tooLarge(Router::kUnauthenticatedBodyBytes);
    // A larger body is read only for a caller the route would accept: authenticated and
    // allowed by the permission table, both decided from the head.
    if (match.route->access == Access::Authenticated) {
        const auto context = _auth->authenticate(head.bearerToken());
        if (!context) {
            HttpResponse refusal = HttpResponse::error(401, QStringLiteral("Sesión no válida o caducada."));
            refusal.setHeader("WWW-Authenticate", "Bearer");
            return refusal;
        }
        if (const auto refused =
                Permissions::refusal(*_database, head.method, match.route->pattern, match.params, *context))
            return HttpResponse::error(403, *refused);
    }
    // Routes that need no authentication skip the block above and are checked only against their
    // own limit. For a 65536-byte limit the message says 64 KB.
    if (contentLength > match.route->maxBodyBytes)
        return tooLarge(match.route->maxBodyBytes);
    return std::nullopt;
}

BackOffice::~BackOffice() = default;

bool BackOffice::start(QString *error)
{
    std::optional<QSslConfiguration> tls;
    if (_config.usesTls()) {
        tls = loadTls(_config, error);
        if (!tls)
            return false;
    }
    return _http->listen(_config.address, _config.port, tls, error);
}

QString BackOffice::baseUrl() const
{
    const QString host = _config.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(_config.address.toString())
                             : _config.address.toString();
    return QStringLiteral("%1://%2:%3")
        .arg(_http->isTls() ? QStringLiteral("https") : QStringLiteral("http"), host,
             QString::number(_http->port()));
}

void BackOffice::handle(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    // Test-control requests themselves are neither logged nor faulted, so a test can inspect and
    // set faults freely.
    if (_testControl && !request.path.startsWith(kTestPrefix)) {
        _testControl->record(request);
        if (const auto fault = _testControl->takeFault(request.method, request.path)) {
            if (fault->delayMs > 0) {
                // The request is copied and the exchange held through a QPointer: if the client
                // disconnects during the delay, the pointer reads null and the request is still
                // served without an answer.
                QTimer::singleShot(fault->delayMs, this,
                                   [this, request, guard = QPointer<HttpExchange>(exchange), fault = *fault] {
                                       applyFault(request, guard, fault);
                                   });
                return;
            }
            applyFault(request, exchange, *fault);
            return;
        }
    }
    serve(request, exchange);
}

void BackOffice::applyFault(const HttpRequest &request, QPointer<HttpExchange> exchange, const Fault &fault)
{
    // A cut ends the connection with the fault's status, or 200 when none is given, and does not
    // run the handler.
    if (fault.cut) {
        if (exchange)
            exchange->cut(fault.status.value_or(200));
        return;
    }
    // A fault with a status but no cut answers its raw body in place of the route. A fault with
    // neither falls through to serve and only changes the transaction's hold time and lock waits.
    if (fault.status) {
        if (exchange)
            exchange->respond(HttpResponse::raw(*fault.status, fault.body, fault.contentType));
        return;
    }
    serve(request, exchange.data(), &fault);
}

HttpResponse BackOffice::runInTransaction(const Router::Route &route, const RouteRequest &request,
                                          const Fault *fault)
{
    // Reads run outside any transaction and without the fault's hold or lock-wait settings.
    if (request.http.method == "GET" || request.http.method == "HEAD")
        return route.handler(request);
    const int holdMs = fault ? fault->holdMs : 0;
    const int lockWaitMs = fault ? fault->lockWaitMs : 0;
    HttpResponse response;
    try {
        if (lockWaitMs > 0)
            _database->setLockWait(lockWaitMs);
        // The guard puts the default lock wait back even when the transaction throws, so a test's
        // shortened wait never leaks into later requests.
        const auto restoreLockWait = qScopeGuard([&] {
            if (lockWaitMs > 0)
                _database->setLockWait(Database::kLockWaitMs);
        });
        // Run again whole when the database breaks a deadlock (see Database::transaction).
        _database->transaction([&] {
            response = route.handler(request);
            if (holdMs > 0)
                QThread::msleep(static_cast<unsigned long>(holdMs));
        });
    } catch (const DatabaseError &error) {
        // Busy means the database gave up waiting for locks; the client is told to retry after one
        // second.
        if (error.kind() == DatabaseError::Kind::Busy) {
            response =
                HttpResponse::error(503, QStringLiteral("Hay muchos cambios a la vez y este no ha podido "
                                                        "guardarse. Vuelve a intentarlo."));
            response.setHeader("Retry-After", "1");
            return response;
        }
        // A unique rule the checks above it did not see: another writer got there first.
        if (error.kind() == DatabaseError::Kind::Conflict)
            return HttpResponse::error(409, QStringLiteral("Otro cambio se ha guardado a la vez que este y "
                                                           "no son compatibles. Revisa los datos."));
        // Other database errors reach serve, which logs them and answers 500.
        throw;
    }
    return response;
}

void BackOffice::serve(const HttpRequest &request, HttpExchange *exchange, const Fault *fault)
{
    const Router::Match match = _router.match(request.method, request.path);
    HttpResponse response;
    if (!match.route) {
        // An empty allowed-method list means the path matches no route at all (404). Otherwise the
        // path exists under other methods, which are listed in Allow (405).
        if (match.allowedMethods.isEmpty()) {
            response = HttpResponse::error(404, QStringLiteral("Recurso no encontrado."));
        } else {
            response = HttpResponse::error(405, QStringLiteral("Método no permitido."));
            response.setHeader("Allow", match.allowedMethods.join(", "));
        }
    } else {
        RouteRequest routeRequest{request, match.params, {}};
        std::optional<RequestContext> context;
        // Authentication runs here as well as in checkHead, because checkHead only runs for bodies
        // over the unauthenticated limit.
        if (match.route->access == Access::Authenticated) {
            context = _auth->authenticate(request.bearerToken());
            if (context)
                routeRequest.context = *context;
        }
        if (match.route->access == Access::Authenticated && !context) {
            response = HttpResponse::error(401, QStringLiteral("Sesión no válida o caducada."));
            response.setHeader("WWW-Authenticate", "Bearer");
        } else if (const auto refused =
                       context ? Permissions::refusal(*_database, request.method, match.route->pattern,
                                                      match.params, *context)
                               : std::nullopt) {
            response = HttpResponse::error(403, *refused);
        } else if (match.route->streamHandler) {
            if (exchange)
                match.route->streamHandler(routeRequest, exchange);
            return;
        } else {
            try {
                response = runInTransaction(*match.route, routeRequest, fault);
            } catch (const ApiError &refusal) {
                response = HttpResponse::error(refusal.status(), refusal.message());
            } catch (const std::exception &error) {
                qWarning().noquote() << "Error al atender" << request.method << escapedForLog(request.path)
                                     << ":" << escapedForLog(QString::fromUtf8(error.what()));
                response = HttpResponse::error(500, QStringLiteral("Error interno del servidor."));
            }
        }
    }
    if (exchange)
        exchange->respond(response);
}

namespace {

// A socket pair rather than a pipe: the signal handler writes to end 0 and the event loop reads
// end 1.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte, which write() allows there; the quit happens
// later on the event loop.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    // If the pair cannot be created, no handlers are installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [notifier] {
        // Disabled after the first signal, so later signals only add unread bytes and quit() is
        // called once.
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
