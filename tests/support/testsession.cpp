/*
 * Puts back every process-wide value the client keeps, so each test case starts as a new run of
 * the application. Preferences are first redirected once to a private temporary folder. Then the
 * server's faults and request log are cleared, and settings, the protected store, the
 * authenticated client and the services' remembered state are replaced. logIn runs the real login
 * to completion through await.
 */
#include "testsession.h"

#include "await.h"

#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/metodopagoservice.h"
#include "services/ownticketregistry.h"
#include "services/tpvterminalservice.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace TestSession {

void usePrivatePreferences()
{
    // Static, so the folder and its path last as long as the program; the flag makes every later
    // call a no-op.
    static QTemporaryDir folder;
    static bool done = false;
    if (done)
        return;
    done = true;
    // The organization name is set only when none exists, because the default QSettings() used
    // below depends on it.
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("comandera-tests"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

std::shared_ptr<MemoryStore> fresh(ServerFixture *server)
{
    usePrivatePreferences();
    // The server first: its calls run the event loop, so a late answer to the case before
    // lands on that case's services while they still exist, not on freed ones.
    if (server) {
        server->clearFaults();
        server->clearRequestLog();
    }
    // Clears keys in the private folder only, since the redirection above has already happened.
    QSettings().clear();
    auto store = std::make_shared<MemoryStore>();
    SecureStore::setShared(store);
    Settings settings;
    if (server)
        settings.backofficeBaseUrl = server->baseUrl();
    Settings::setCurrent(settings);
    AuthHttpClient::resetInstance();
    AuthHttpClient::onSessionExpired = nullptr;
    TpvTerminalService::resetForTests();
    ComanderaService::resetForTests();
    MetodoPagoService::resetForTests();
    OwnTicketRegistry::resetForTests();
    return store;
}

void logIn(const QString &user, const QString &password)
{
    await(AuthService().login(user, password));
}

} // namespace TestSession
