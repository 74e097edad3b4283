// A keychain that refuses to open (locked or denied) at start-up, through the real root switch,
// login screen and duzorodo-server: the login screen says why, and the kept session comes back
// once the keychain opens.

#include "await.h"
#include "serverfixture.h"

#include "core/settings.h"
#include "main/rootgate.h"
#include "providers/authprovider.h"
#include "services/authhttpclient.h"
#include "services/securestore.h"
#include "services/storageservice.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestLlaveroRechazado : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginDiceQueElLlaveroNoSeAbre();

private:
    QTemporaryDir _preferencias;
    std::unique_ptr<ServerFixture> _server;
};

void TestLlaveroRechazado::initTestCase()
{
    // Local preferences of this run live in a throw-away folder.
    QCoreApplication::setOrganizationName(QStringLiteral("comandera-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_llaverorechazado"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _preferencias.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _preferencias.path());
    applyAppTheme(*qApp);
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    Settings::setCurrent(settings);
}

void TestLlaveroRechazado::loginDiceQueElLlaveroNoSeAbre()
{
    auto store = std::make_shared<MemoryStore>();
    SecureStore::setShared(store);
    AuthHttpClient::resetInstance();
    await(StorageService().saveToken(
        QString::fromUtf8(_server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword))));
    const auto guardado = store->entries();
    _server->clearRequestLog();
    store->setRefused(true);

    AuthProvider auth;
    AuthProvider::setInstance(&auth);
    RootGate gate(&auth);
    gate.resize(900, 700);
    gate.show();
    QCoro::connect(auth.bootstrap(), this, [] {});
    QTRY_VERIFY(gate.actual()->inherits("LoginScreen"));
    auto *aviso = gate.actual()->findChild<QLabel *>(QStringLiteral("avisoLlavero"));
    QVERIFY(aviso);
    QTRY_VERIFY(aviso->isVisible());
    QCOMPARE(aviso->text(), SecureStoreError::refusedMessage());
    QCOMPARE(_server->requestLog().size(), 0);

    // The person unlocks the keychain and logs in again: the notice goes away.
    store->setRefused(false);
    QCOMPARE(store->entries(), guardado);
    gate.actual()->findChild<QLineEdit *>(QStringLiteral("usuario"))->setText(DemoUsers::ownerUser);
    gate.actual()->findChild<QLineEdit *>(QStringLiteral("contrasena"))->setText(DemoUsers::ownerPassword);
    gate.actual()->findChild<Boton *>(QStringLiteral("iniciarSesion"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(auth.status(), AuthStatus::authenticated, 10000);
    QVERIFY(!auth.keychainProblem());
    AuthProvider::setInstance(nullptr);
}

QTEST_MAIN(TestLlaveroRechazado)
#include "test_llaverorechazado.moc"
