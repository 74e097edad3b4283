#include "flows/userrights.h"

#include "providers/authprovider.h"

UserRights UserRights::of(const std::optional<AppUser> &user, const EmployeePermissions &permissions,
                          bool permissionsLoaded)
{
    UserRights rights;
    rights.owner = user && user->isOwner;
    // Until a user is known nothing is hidden: the back office still refuses what is not theirs.
    const bool anyone = rights.owner || !user;
    rights.takeOrders = anyone || permissions.tpvUsar;
    rights.manageCatalogue = anyone || permissions.tpvArticulos;
    rights.manageSpaces = anyone || permissions.tpvEspacios;
    rights.manageCash = rights.owner;
    rights.designTickets = rights.owner;
    rights.managePrinters = rights.owner;
    // Only once the permissions are in: until then a waiter would read a refusal for a moment.
    rights.refused = user && !rights.owner && permissionsLoaded && !permissions.tpvUsar;
    return rights;
}

UserRights UserRights::current()
{
    const AuthProvider *auth = AuthProvider::instance();
    if (!auth)
        return of(std::nullopt, {}, false);
    return of(auth->user(), auth->permissions(), auth->permissionsLoaded());
}
