#pragma once

#include "models/appuser.h"

#include <optional>

// What the person logged in may do on this till, as the comandera's menu and the home offer
// it. The back office enforces the same on every call; this only decides what is shown.
// Without a session (a screen made on its own) everything but the owner's own entries shows.
struct UserRights
{
    bool owner = false;
    // Taking orders, the tables and charging.
    bool takeOrders = false;
    bool manageCatalogue = false;
    bool manageSpaces = false;
    // Closing the cash, the kitchen-ticket design and the printers: the owner's.
    bool manageCash = false;
    bool designTickets = false;
    bool managePrinters = false;
    // The permissions are in and refuse taking orders: the home says so instead of the service.
    bool refused = false;

    static UserRights of(const std::optional<AppUser> &user, const EmployeePermissions &permissions,
                         bool permissionsLoaded);
    // The rights of the session in AuthProvider::instance().
    static UserRights current();

    friend bool operator==(const UserRights &, const UserRights &) = default;
};
