/*
 * Exposes public control routes under /__test that let a test harness inspect and clear the
 * request log, add and clear injected faults, expire access tokens and cut event streams. The
 * handlers hold references to TestControl, AuthService and EventHub taken from services, so those
 * objects must outlive the router. services.testControl is dereferenced at registration, so it
 * must be set before this is called.
 */
#include "domain/authservice.h"
#include "eventhub.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"
#include "testcontrol.h"

void registerTestRoutes(Router &router, Services &services)
{
    TestControl &control = *services.testControl;
    AuthService &auth = services.auth;
    EventHub &events = services.events;

    router.add("GET", QStringLiteral("/__test/requests"), Access::Public,
               [&control](const RouteRequest &) { return HttpResponse::json(control.requestLog()); });
    router.add("DELETE", QStringLiteral("/__test/requests"), Access::Public,
               [&control](const RouteRequest &) {
                   control.clearRequestLog();
                   return HttpResponse::noContent();
               });
    router.add("POST", QStringLiteral("/__test/faults"), Access::Public,
               [&control](const RouteRequest &request) {
                   const auto body = request.jsonObject();
                   if (!body)
                       return HttpResponse::error(400, QStringLiteral("Se espera un objeto JSON."));
                   QString error;
                   // When fromJson returns empty, error carries its message, which becomes the 400
                   // body.
                   const auto fault = Fault::fromJson(*body, error);
                   if (!fault)
                       return HttpResponse::error(400, error);
                   control.addFault(*fault);
                   return HttpResponse::noContent();
               });
    router.add("DELETE", QStringLiteral("/__test/faults"), Access::Public, [&control](const RouteRequest &) {
        control.clearFaults();
        return HttpResponse::noContent();
    });
    router.add("POST", QStringLiteral("/__test/expire-tokens"), Access::Public,
               [&auth](const RouteRequest &) {
                   auth.expireAccessTokens();
                   return HttpResponse::noContent();
               });
    // Ends every event stream; {"refuseMs": n} keeps new ones out for n milliseconds.
    router.add("POST", QStringLiteral("/__test/events/cut"), Access::Public,
               [&events](const RouteRequest &request) {
                   // A missing or non-object body counts as empty, which cuts the streams with no
                   // refusal window (refuseMs 0).
                   const QJsonObject body = request.jsonObject().value_or(QJsonObject());
                   const QJsonValue refuse = body.value(QStringLiteral("refuseMs"));
                   qint64 refuseMs = 0;
                   if (!refuse.isUndefined() && !refuse.isNull()) {
                       // toInteger(-1) returns -1 for a number with a fraction, such as 1.5, which
                       // the < 0 test rejects. isDouble rejects strings such as "100". For
                       // example, 1500 is accepted, while 700000 is above 10 * 60 * 1000 = 600000
                       // and is rejected.
                       refuseMs = refuse.toInteger(-1);
                       if (!refuse.isDouble() || refuseMs < 0 || refuseMs > 10 * 60 * 1000)
                           return HttpResponse::error(
                               400, QStringLiteral("«refuseMs» debe ser un entero entre 0 y 600000."));
                   }
                   events.endAll(std::chrono::milliseconds(refuseMs));
                   return HttpResponse::noContent();
               });
}
