#pragma once

#include "models/comanderapreferences.h"

#include <QCoro/QCoroTask>

class AuthHttpClient;

// The logged-in user's view preferences of the order-taking screen, kept on the back
// office. Neither operation fails: loading falls back to the defaults and a failed save
// only leaves the change applied on the screen.
class ComanderaPreferencesService
{
public:
    ComanderaPreferencesService();
    explicit ComanderaPreferencesService(AuthHttpClient &client);

    // GET /api/user/me/comandera-preferences: the "prefs" member, or the defaults.
    QCoro::Task<ComanderaPreferences> load();
    // PUT /api/user/me/comandera-preferences with {"gridColumns": n}; the answer is not read.
    QCoro::Task<void> save(ComanderaPreferences preferences);

private:
    AuthHttpClient &_client;
};
