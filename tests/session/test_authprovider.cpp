#include "core/errors.h"
#include "core/settings.h"
#include "providers/authprovider.h"
#include "services/authhttpclient.h"
#include "services/securestore.h"
#include "services/storageservice.h"

#include "await.h"
#include "serverfixture.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
QStringList *capturedLines = nullptr;
QtMessageHandler previousHandler = nullptr;

// Appends the line and then passes it on to the previous handler, so output still appears as usual
// while it is captured.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedLines)
        capturedLines->append(message);
    previousHandler(type, context, message);
}
} // namespace

class TestAuthProvider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void bootstrapWithoutTokenMakesNoCall();
    void bootstrapWithTokens_data();
    void bootstrapWithTokens();
    void refusedKeychainKeepsTheSession();
    void loginLoadsUserAndPermissions_data();
    void loginLoadsUserAndPermissions();
    void loginFailures_data();
    void loginFailures();
    void userRecordWithoutIdFailsAndKeepsTokens();
    void permissionFailureStillLogsIn();
    void logoutKeepsRememberedCredentials();
    void noSecretInAnyLogLine();

private:
    std::unique_ptr<ServerFixture> _server;
    std::shared_ptr<MemoryStore> _store;
};

void TestAuthProvider::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    Settings::setCurrent(settings);
}

void TestAuthProvider::init()
{
    _store = std::make_shared<MemoryStore>();
    SecureStore::setShared(_store);
    AuthHttpClient::resetInstance();
    AuthHttpClient::onSessionExpired = nullptr;
    _server->clearFaults();
    _server->clearRequestLog();
}

void TestAuthProvider::bootstrapWithoutTokenMakesNoCall()
{
    AuthProvider provider;
    QSignalSpy changes(&provider, &AuthProvider::changed);
    // Before bootstrap the status is unknown; without a stored token bootstrap must settle on
    // unauthenticated, with exactly one changed signal and no request.
    QCOMPARE(provider.status(), AuthStatus::unknown);
    await(provider.bootstrap());
    QCOMPARE(provider.status(), AuthStatus::unauthenticated);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_server->requestLog().size(), 0);
}

void TestAuthProvider::bootstrapWithTokens_data()
{
    QTest::addColumn<bool>("goodToken");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<AuthStatus>("status");
    QTest::newRow("good token") << true << QJsonObject{} << AuthStatus::authenticated;
    // The stored text is no token the fixture issued, and no refresh token is stored, so bootstrap
    // cannot renew the session.
    QTest::newRow("refused token, no renewal") << false << QJsonObject{} << AuthStatus::unauthenticated;
    QTest::newRow("server failing") << true << QJsonObject{{"path", "/api/user/info"}, {"status", 500}}
                                    << AuthStatus::unauthenticated;
}

void TestAuthProvider::bootstrapWithTokens()
{
    QFETCH(bool, goodToken);
    QFETCH(QJsonObject, fault);
    QFETCH(AuthStatus, status);
    // tokenFor returns a token the fixture accepts for the owner; only the access token is saved,
    // with no refresh token.
    const QByteArray token = goodToken ? _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword)
                                       : QByteArray("caducado");
    await(StorageService().saveToken(QString::fromUtf8(token)));
    if (!fault.isEmpty())
        _server->addFault(fault);

    AuthProvider provider;
    await(provider.bootstrap());
    QCOMPARE(provider.status(), status);
    QCOMPARE(provider.user().has_value(), status == AuthStatus::authenticated);
    // None of the rows sets an error message: a failed bootstrap just means nobody is logged in.
    QVERIFY(!provider.errorMessage());
    if (status == AuthStatus::authenticated) {
        QCOMPARE(provider.user()->displayName(), QStringLiteral("Lola Martín"));
        QVERIFY(provider.permissions().tpvUsar);
    } else if (goodToken) {
        // When the server fails, the good token is kept, so a later bootstrap can still use it.
        QCOMPARE(await(StorageService().getToken()), std::optional<QString>(QString::fromUtf8(token)));
    }
}

void TestAuthProvider::refusedKeychainKeepsTheSession()
{
    const QByteArray token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    await(StorageService().saveToken(QString::fromUtf8(token)));
    await(StorageService().saveRefreshToken(QStringLiteral("r")));
    // A snapshot of the store, so the later checks can prove nothing was removed or changed while
    // the keychain was locked.
    const auto stored = _store->entries();
    _server->clearRequestLog();

    // Locked at start: nobody is logged in, the reason is at hand, nothing is removed.
    _store->setRefused(true);
    AuthProvider provider;
    QSignalSpy changes(&provider, &AuthProvider::changed);
    await(provider.bootstrap());
    QCOMPARE(provider.status(), AuthStatus::unauthenticated);
    // The keychain refusal is reported apart from errorMessage, so the reason can be shown even
    // though status is simply unauthenticated.
    QCOMPARE(provider.keychainProblem(), std::optional<QString>(SecureStoreError::refusedMessage()));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_server->requestLog().size(), 0);

    // Logging in cannot keep a session in a locked keychain: said so, still nothing removed.
    QVERIFY(!await(provider.login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
    QCOMPARE(provider.errorMessage(), std::optional<QString>(SecureStoreError::refusedMessage()));
    QVERIFY(provider.keychainProblem());
    _store->setRefused(false);
    QCOMPARE(_store->entries(), stored);

    // Unlocked: the kept session comes back as it was.
    await(provider.bootstrap());
    QCOMPARE(provider.status(), AuthStatus::authenticated);
    QVERIFY(!provider.keychainProblem());
    QCOMPARE(_store->entries().value(StorageService::kToken), QString::fromUtf8(token));

    // Locked again during the shift: a call fails with the reason and the session is not ended.
    bool expired = false;
    // The test installs its own callback, so any session end during the locked call would be seen.
    AuthHttpClient::onSessionExpired = [&expired] { expired = true; };
    _store->setRefused(true);
    QString message;
    try {
        await(AuthService().getCurrentUser());
    } catch (const std::exception &error) {
        message = displayMessage(error);
    }
    // The keychain is unlocked and the callback removed before asserting, so a failed check cannot
    // leave them in place for later tests.
    _store->setRefused(false);
    AuthHttpClient::onSessionExpired = nullptr;
    QCOMPARE(message, SecureStoreError::refusedMessage());
    QVERIFY(!expired);
    QCOMPARE(provider.status(), AuthStatus::authenticated);
    QCOMPARE(_store->entries().value(StorageService::kToken), QString::fromUtf8(token));
}

void TestAuthProvider::loginLoadsUserAndPermissions_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<EmployeePermissions>("permissions");
    QTest::addColumn<bool>("isOwner");
    // The three flags are expected as all true for the owner, only the first for the waiter, and
    // none for the user without a till.
    QTest::newRow("owner") << DemoUsers::ownerUser << DemoUsers::ownerPassword
                           << EmployeePermissions{true, true, true} << true;
    QTest::newRow("waiter") << DemoUsers::waiterUser << DemoUsers::waiterPassword
                            << EmployeePermissions{true, false, false} << false;
    QTest::newRow("waiter without till")
        << DemoUsers::noTillUser << DemoUsers::noTillPassword << EmployeePermissions{} << false;
}

void TestAuthProvider::loginLoadsUserAndPermissions()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(EmployeePermissions, permissions);
    QFETCH(bool, isOwner);
    AuthProvider provider;
    QList<bool> loadingSeen;
    // isLoading is recorded at each changed signal: the first value true shows loading was
    // announced, and the last value false shows it ended.
    connect(&provider, &AuthProvider::changed, this, [&] { loadingSeen << provider.isLoading(); });
    QVERIFY(await(provider.login(user, password)));
    QCOMPARE(provider.status(), AuthStatus::authenticated);
    QCOMPARE(provider.permissions(), permissions);
    QCOMPARE(provider.user()->isOwner, isOwner);
    QCOMPARE(provider.user()->ticketHeaderName(), QStringLiteral("Taberna La Esquina"));
    QCOMPARE(loadingSeen.first(), true);
    QCOMPARE(loadingSeen.last(), false);
    QCOMPARE(_store->entries().value(StorageService::kUsername), user);
    QVERIFY(_store->entries().contains(StorageService::kRefreshToken));
}

void TestAuthProvider::loginFailures_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message");
    // Six of the seven rows use the waiter with a wrong or placeholder password. The "user record
    // not loadable" row uses the real password and fails later, when the user record is loaded.
    QTest::newRow("401 from the server") << "mal" << QJsonObject{} << "Usuario o contraseña incorrectos.";
    QTest::newRow("401 with an HTML body") << "x"
                                           << QJsonObject{{"path", "/api/auth"},
                                                          {"status", 401},
                                                          {"body", "<html>401</html>"},
                                                          {"contentType", "text/html"}}
                                           << "Usuario o contraseña incorrectos.";
    QTest::newRow("403 without message") << "x" << QJsonObject{{"path", "/api/auth"}, {"status", 403}}
                                         << "Tu cuenta está desactivada. Contacta con el administrador.";
    QTest::newRow("429 without message") << "x" << QJsonObject{{"path", "/api/auth"}, {"status", 429}}
                                         << "Demasiados intentos. Espera unos minutos e inténtalo de nuevo.";
    // The "Exception: " prefix in the server's message is stripped before the text reaches the
    // user.
    QTest::newRow("marker removed") << "x"
                                    << QJsonObject{{"path", "/api/auth"},
                                                   {"status", 401},
                                                   {"body", R"({"message":"Exception: Usuario bloqueado"})"}}
                                    << "Usuario bloqueado";
    QTest::newRow("200 without both tokens")
        << "x" << QJsonObject{{"path", "/api/auth"}, {"status", 200}, {"body", R"({"token":"t"})"}}
        << "Respuesta de login inválida del servidor.";
    QTest::newRow("user record not loadable")
        << DemoUsers::waiterPassword << QJsonObject{{"path", "/api/user/info"}, {"status", 500}}
        << "No se pudo cargar tu información de usuario.";
}

void TestAuthProvider::loginFailures()
{
    QFETCH(QString, password);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    if (!fault.isEmpty())
        _server->addFault(fault);
    AuthProvider provider;
    QVERIFY(!await(provider.login(DemoUsers::waiterUser, password)));
    QCOMPARE(provider.status(), AuthStatus::unauthenticated);
    // Each failure must leave the provider unauthenticated, with the row's message set and loading
    // finished.
    QCOMPARE(provider.errorMessage(), std::optional<QString>(message));
    QVERIFY(!provider.isLoading());
}

void TestAuthProvider::userRecordWithoutIdFailsAndKeepsTokens()
{
    _server->addFault({{"path", "/api/user/info"}, {"status", 200}, {"body", R"({"username":"pablo"})"}});
    AuthProvider provider;
    QVERIFY(!await(provider.login(DemoUsers::waiterUser, DemoUsers::waiterPassword)));
    // A user record without an id fails the login with a message naming the key, yet both tokens
    // stay stored.
    QVERIFY(provider.errorMessage()->contains(QStringLiteral("«id»")));
    QVERIFY(_store->entries().contains(StorageService::kToken));
    QVERIFY(_store->entries().contains(StorageService::kRefreshToken));
}

void TestAuthProvider::permissionFailureStillLogsIn()
{
    _server->addFault({{"path", "/api/user/me/permissions"}, {"status", 500}});
    AuthProvider provider;
    QVERIFY(await(provider.login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
    QCOMPARE(provider.status(), AuthStatus::authenticated);
    // A failed permissions load still logs in, with every permission left at its default.
    QCOMPARE(provider.permissions(), EmployeePermissions{});
}

void TestAuthProvider::logoutKeepsRememberedCredentials()
{
    AuthProvider provider;
    QVERIFY(await(provider.login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
    await(StorageService().saveRememberedCredentials(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    await(provider.logout());
    QCOMPARE(provider.status(), AuthStatus::unauthenticated);
    QVERIFY(!provider.user());
    QCOMPARE(provider.permissions(), EmployeePermissions{});
    // After logout only the two remembered-credential keys remain; the comparison is
    // order-sensitive, so they are listed in the order keys() returns.
    QCOMPARE(_store->entries().keys(),
             QStringList({StorageService::kRememberedPassword, StorageService::kRememberedUsername}));
}

void TestAuthProvider::noSecretInAnyLogLine()
{
    QStringList lines;
    capturedLines = &lines;
    // qInstallMessageHandler returns the handler it replaces, which captureMessage passes each
    // line on to.
    previousHandler = qInstallMessageHandler(captureMessage);

    AuthProvider provider;
    QVERIFY(await(provider.login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
    QStringList secrets{DemoUsers::ownerPassword, _store->entries().value(StorageService::kToken),
                        _store->entries().value(StorageService::kRefreshToken)};
    // A renewal by refresh token, then one by the remembered credentials.
    _server->expireAllTokens();
    // The first renewal uses the refresh token; the new tokens are added to the list of secrets.
    QCOMPARE(await(AuthHttpClient::instance().request("GET", "/api/user/info")).statusCode, 200);
    secrets << _store->entries().value(StorageService::kToken)
            << _store->entries().value(StorageService::kRefreshToken);
    await(StorageService().saveRememberedCredentials(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    // Deleting the refresh token forces the next renewal to use the remembered credentials, which
    // produces the log line checked below.
    await(StorageService().deleteRefreshToken());
    _server->expireAllTokens();
    QCOMPARE(await(AuthHttpClient::instance().request("GET", "/api/user/info")).statusCode, 200);
    secrets << _store->entries().value(StorageService::kToken)
            << _store->entries().value(StorageService::kRefreshToken);

    // The handler is restored and the pointer cleared before asserting, so the test's own output
    // is not captured and nothing is left pointing at the local list.
    qInstallMessageHandler(previousHandler);
    capturedLines = nullptr;

    QVERIFY(lines.contains(QStringLiteral("[AUTH] Sesión renovada con las credenciales recordadas")));
    // The log-in is one line naming the user by id, and nothing about the person or the
    // business is written: not the account's e-mail, name, tax id, address or phone.
    const QStringList logIns = lines.filter(QStringLiteral("Sesión iniciada"));
    QCOMPARE(logIns.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[AUTH\\] Sesión iniciada: usuario \\d+$"))
                 .match(logIns.first())
                 .hasMatch(),
             qPrintable(logIns.first()));
    secrets << DemoUsers::ownerUser << QStringLiteral("Martín") << QStringLiteral("B12345678")
            << QStringLiteral("Calle Mayor") << QStringLiteral("915 32 41")
            << QStringLiteral("hola@laesquina.es") << QStringLiteral("Taberna La Esquina");
    for (const QString &secret : secrets) {
        // Each secret must be at least six characters long, so a missing store entry or a very
        // short value cannot make the containment check pass or fail by accident.
        QVERIFY(secret.size() >= 6);
        for (const QString &line : lines)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestAuthProvider)
#include "test_authprovider.moc"
