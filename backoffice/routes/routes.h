#pragma once

class Router;
struct Services;

// One function per area registers that area's endpoints.
void registerAuthRoutes(Router &router, Services &services);
void registerUserRoutes(Router &router, Services &services);
void registerCatalogueRoutes(Router &router, Services &services);
void registerSettingsRoutes(Router &router, Services &services);
void registerPrinterRoutes(Router &router, Services &services);
void registerSpaceRoutes(Router &router, Services &services);
void registerOrderRoutes(Router &router, Services &services);
void registerTerminalRoutes(Router &router, Services &services);
void registerCashRoutes(Router &router, Services &services);
// Tickets, their PDF and the event stream that announces them.
void registerTicketRoutes(Router &router, Services &services);
// /__test/ control endpoints; registered only in test mode.
void registerTestRoutes(Router &router, Services &services);
