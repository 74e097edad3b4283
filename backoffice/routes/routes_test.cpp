#include "authservice.h"
#include "http/router.h"
#include "routes/routes.h"
#include "services.h"
#include "testcontrol.h"

void registerTestRoutes(Router &router, Services &services)
{
    TestControl &control = *services.testControl;
    AuthService &auth = services.auth;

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
}
