#pragma once

#include "serverfixture.h"

#include "services/securestore.h"

#include <QString>

#include <memory>

// The one way a test starts a new run of the application: every process-wide
// value the client keeps is put back, so no case sees what an earlier one left.
namespace TestSession {

// This test program's local preferences live in a temporary folder of its own,
// never in the user's; done once, on the first call (fresh() calls it).
void usePrivatePreferences();

// A new run as far as any process-wide value can tell: no local preferences, an
// empty protected store (returned, to fill or to make fail), settings pointing at
// `server` (when given), a new authenticated client with no expiry hook, every
// service's remembered state forgotten, and no faults or logged requests left on
// the server.
std::shared_ptr<MemoryStore> fresh(ServerFixture *server);

// Logs in through the real AuthService (the token lands in the store).
void logIn(const QString &user = DemoUsers::ownerUser, const QString &password = DemoUsers::ownerPassword);

} // namespace TestSession
