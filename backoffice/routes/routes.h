#pragma once

class Router;
struct Services;

// One function per area registers that area's endpoints.
void registerAuthRoutes(Router &router, Services &services);
void registerUserRoutes(Router &router, Services &services);
// /__test/ control endpoints; registered only in test mode.
void registerTestRoutes(Router &router, Services &services);
