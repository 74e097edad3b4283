/*
 * Runs one back-office server over HTTPS for the whole class and tries an owner login against it
 * twice. With no extra CA, the login fails with the certificate-verification message and leaves no
 * session. Naming the server's own certificate file as the extra CA in the settings makes the same
 * login succeed. Before each case, a new in-memory secure store, a reset auth client and an
 * emptied connection cache keep one case's state and handshake out of the next.
 */
#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/authservice.h"
#include "services/httpsender.h"
#include "services/securestore.h"

#include "await.h"
#include "serverfixture.h"

#include <QTest>

// The back-office over HTTPS with a certificate of a private CA.
class TestTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void untrustedCertificateIsRefused();
    void extraCaFromSettingsIsTrusted();

private:
    std::unique_ptr<ServerFixture> _server;
};

void TestTls::initTestCase()
{
    _server = std::make_unique<ServerFixture>(
        QStringList{"--tls-cert", QStringLiteral(TEST_TLS_CERT), "--tls-key", QStringLiteral(TEST_TLS_KEY)});
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    // An http base URL here would leave both cases testing nothing about certificates, so the
    // class stops before running them.
    QCOMPARE(_server->baseUrl().scheme(), QStringLiteral("https"));
}

void TestTls::init()
{
    SecureStore::setShared(std::make_shared<MemoryStore>());
    AuthHttpClient::resetInstance();
    // Connections are kept alive across requests; each case starts from a new handshake.
    HttpSender::network().clearConnectionCache();
}

void TestTls::untrustedCertificateIsRefused()
{
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    Settings::setCurrent(settings);
    // The settings name no extra CA, so only the system trust applies and the private CA's
    // certificate must be refused.
    const auto failure = awaitFailure(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QVERIFY(failure);
    QVERIFY2(failure->startsWith(QStringLiteral("No se pudo verificar el certificado del servidor")),
             qPrintable(*failure));
    // A refused handshake must not leave a session behind.
    QVERIFY(!await(AuthService().hasSession()));
}

void TestTls::extraCaFromSettingsIsTrusted()
{
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    // The server certificate file itself is given as the extra CA, which is enough to trust the
    // chain it starts.
    settings.extraCaCertificateFile = QStringLiteral(TEST_TLS_CERT);
    Settings::setCurrent(settings);
    const auto failure = awaitFailure(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    // Reading the user's company checks that the login reached the server and stored a session.
    QCOMPARE(await(AuthService().getCurrentUser()).companyName, std::optional<QString>("Taberna La Esquina"));
}

QTEST_GUILESS_MAIN(TestTls)
#include "test_tls.moc"
