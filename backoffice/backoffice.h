#pragma once

#include "http/router.h"
#include "serverconfig.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class AuthService;
class Database;
class EventHub;
class HttpExchange;
class HttpServer;
class TestControl;
struct Fault;
struct Services;

// The whole service: database, routes and the request pipeline
// (test log and faults, routing, authentication, handler) on one HTTP server.
class BackOffice : public QObject
{
    Q_OBJECT

public:
    // Opens the database and registers the routes; throws DatabaseError.
    explicit BackOffice(ServerConfig config, QObject *parent = nullptr);
    ~BackOffice() override;

    bool start(QString *error);
    // "http://127.0.0.1:PORT" (https with TLS), valid after start().
    QString baseUrl() const;

private:
    void handle(HttpExchange *exchange);
    // Refuses a body from its Content-Length before it is read.
    std::optional<HttpResponse> checkHead(const HttpRequest &head, qint64 contentLength) const;
    void applyFault(const HttpRequest &request, QPointer<HttpExchange> exchange, const Fault &fault);
    // Answers through `exchange`; without one (the client left during a delay) the
    // request is still carried out and its answer dropped. Every call other than GET runs
    // in one transaction, so what its checks read is what its writes change; a test
    // `fault` may hold that transaction open before it commits, or shorten its lock waits.
    void serve(const HttpRequest &request, HttpExchange *exchange, const Fault *fault = nullptr);
    HttpResponse runInTransaction(const Router::Route &route, const RouteRequest &request,
                                  const Fault *fault);

    ServerConfig _config;
    std::unique_ptr<Database> _database;
    std::unique_ptr<AuthService> _auth;
    std::unique_ptr<TestControl> _testControl;
    std::unique_ptr<EventHub> _events;
    std::unique_ptr<Services> _services;
    Router _router;
    HttpServer *_http = nullptr;
};

// Makes SIGTERM and SIGINT end the event loop normally, so the database closes cleanly.
void quitOnTerminationSignals();
