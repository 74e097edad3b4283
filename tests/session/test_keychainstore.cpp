/*
 * Runs KeychainStore and StorageService against the desktop's real Secret Service over the D-Bus
 * session bus. init installs a fresh keychain-backed shared store and empties it, and each case
 * wraps its awaited calls in KEYCHAIN_STEPS so that a thrown exception fails the test with its
 * message. The locked-keychain case talks to the Secret Service directly. It locks the default
 * collection and checks that reads throw a refused SecureStoreError and that AuthProvider reports
 * the problem while staying unauthenticated; it then unlocks and checks that the saved entries
 * survived. SecretoDbus and its stream operators give a secret the D-Bus structure that the unlock
 * call takes.
 */
#include "providers/authprovider.h"
#include "services/keychainstore.h"
#include "services/storageservice.h"

#include "await.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QScopeGuard>
#include <QTest>

namespace {
// A secret as the Secret Service carries it: session, parameters, value, content type.
struct SecretoDbus
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
} // namespace
// This lets the struct travel inside a QVariant; lockedKeychainKeepsTheSession also registers it
// with D-Bus before building the unlock arguments.
Q_DECLARE_METATYPE(SecretoDbus)

namespace {
QDBusArgument &operator<<(QDBusArgument &argument, const SecretoDbus &secreto)
{
    argument.beginStructure();
    // The field order must match the Secret Service secret signature: object path, parameter
    // bytes, value bytes, content-type string.
    argument << secreto.session << secreto.parameters << secreto.value << secreto.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretoDbus &secreto)
{
    argument.beginStructure();
    argument >> secreto.session >> secreto.parameters >> secreto.value >> secreto.contentType;
    argument.endStructure();
    return argument;
}

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");

// Every call goes to the service object, blocks for up to 10 s and returns either the reply or an
// error message; callers check its type.
QDBusMessage llamar(const QString &interfaz, const QString &metodo, const QVariantList &argumentos)
{
    QDBusMessage mensaje = QDBusMessage::createMethodCall(kSecrets, kServicePath, interfaz, metodo);
    mensaje.setArguments(argumentos);
    return QDBusConnection::sessionBus().call(mensaje, QDBus::Block, 10000);
}

// The keyring the application writes to, locked as a screen lock or a timeout locks it.
QString bloquearLlavero(QString *error)
{
    const QString servicio = QStringLiteral("org.freedesktop.Secret.Service");
    // Resolves the default alias to a collection path. On failure the error is stored and an empty
    // path is returned, which the scope guard treats as nothing to unlock.
    const QDBusMessage alias = llamar(servicio, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage) {
        *error = alias.errorMessage();
        return {};
    }
    const QString coleccion = qvariant_cast<QDBusObjectPath>(alias.arguments().value(0)).path();
    const QDBusMessage bloqueo =
        llamar(servicio, QStringLiteral("Lock"),
               {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(coleccion)})});
    // A failed Lock still returns the path, so the caller's guard will still try to unlock it; the
    // failure is reported only through *error.
    if (bloqueo.type() != QDBusMessage::ReplyMessage)
        *error = bloqueo.errorMessage();
    return coleccion;
}

// Unlocks it with the password scripts/with-keyring created it with, as the person would.
bool desbloquearLlavero(const QString &coleccion)
{
    // A "plain" session takes an empty input and encrypts nothing; its object path is the second
    // reply argument.
    const QDBusMessage sesion =
        llamar(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
               {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (sesion.type() != QDBusMessage::ReplyMessage)
        return false;
    // The parameters stay empty because a plain session needs none.
    const SecretoDbus clave{qvariant_cast<QDBusObjectPath>(sesion.arguments().value(1)),
                            {},
                            QByteArrayLiteral("comandera-tests"),
                            QStringLiteral("text/plain")};
    const QDBusMessage desbloqueo =
        llamar(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
               QStringLiteral("UnlockWithMasterPassword"),
               {QVariant::fromValue(QDBusObjectPath(coleccion)), QVariant::fromValue(clave)});
    return desbloqueo.type() == QDBusMessage::ReplyMessage;
}
} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void storesReadsAndDeletes();
    void storageServiceOverTheKeychain();
    void lockedKeychainKeepsTheSession();

private:
    void storesReadsAndDeletesSteps();
    void storageServiceSteps();
};

// A failing keychain call names the platform's reason instead of an anonymous exception.
#define KEYCHAIN_STEPS(steps)                                                                                \
    try {                                                                                                    \
        steps();                                                                                             \
    } catch (const std::exception &error) {                                                                  \
        QFAIL(error.what());                                                                                 \
    }

void TestKeychainStore::init()
{
    auto store = std::make_shared<KeychainStore>(QStringLiteral("duzorodo-tests"));
    SecureStore::setShared(store);
    // Emptying the store in init means no case sees entries left by an earlier one.
    KEYCHAIN_STEPS([store] { await(store->removeAll()); });
}

void TestKeychainStore::storesReadsAndDeletes()
{
    KEYCHAIN_STEPS(storesReadsAndDeletesSteps);
}

void TestKeychainStore::storageServiceOverTheKeychain()
{
    KEYCHAIN_STEPS(storageServiceSteps);
}

void TestKeychainStore::lockedKeychainKeepsTheSession()
{
    // The registration has to happen before QVariant::fromValue builds the unlock call's secret
    // argument.
    qDBusRegisterMetaType<SecretoDbus>();
    StorageService storage;
    KEYCHAIN_STEPS([&storage] {
        await(storage.saveToken(QStringLiteral("t1")));
        await(storage.saveRefreshToken(QStringLiteral("r1")));
        await(
            storage.saveRememberedCredentials(QStringLiteral("lola@laesquina.es"), QStringLiteral("clave")));
    });
    QString error;
    const QString coleccion = bloquearLlavero(&error);
    // Whatever happens below, the next cases find the keyring open.
    const auto abrir = qScopeGuard([coleccion] {
        if (!coleccion.isEmpty())
            desbloquearLlavero(coleccion);
    });
    // This is checked only after the guard exists, so a collection that was found is still
    // unlocked even if the Lock call failed.
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Locked: not an empty store; the reason is said in Spanish.
    std::optional<SecureStoreError> fallo;
    try {
        await(storage.getToken());
    } catch (const SecureStoreError &e) {
        fallo = e;
    }
    QVERIFY2(fallo, "a locked keychain read as having no session");
    QCOMPARE(fallo->kind(), SecureStoreError::Kind::refused);
    QCOMPARE(fallo->message(), SecureStoreError::refusedMessage());
    AuthProvider provider;
    // Bootstrapping over a locked keychain ends unauthenticated but keeps the reason in
    // keychainProblem, instead of treating the session as gone.
    await(provider.bootstrap());
    QCOMPARE(provider.status(), AuthStatus::unauthenticated);
    QCOMPARE(provider.keychainProblem(), std::optional<QString>(SecureStoreError::refusedMessage()));

    // Unlocked: everything is still there.
    QVERIFY(desbloquearLlavero(coleccion));
    KEYCHAIN_STEPS([&storage] {
        QCOMPARE(await(storage.getToken()), std::optional<QString>(QStringLiteral("t1")));
        QCOMPARE(await(storage.getRefreshToken()), std::optional<QString>(QStringLiteral("r1")));
        // The remembered credentials are checked only for presence here; storageServiceSteps
        // compares their values.
        QVERIFY(await(storage.getRememberedCredentials()));
    });
}

void TestKeychainStore::storesReadsAndDeletesSteps()
{
    KeychainStore store(QStringLiteral("duzorodo-tests"));
    QVERIFY(!await(store.read(StorageService::kToken)));
    // A non-ASCII value checks that the text survives the round trip unchanged.
    await(store.write(StorageService::kToken, QStringLiteral("señal-ñ-€")));
    QCOMPARE(await(store.read(StorageService::kToken)), std::optional<QString>(QStringLiteral("señal-ñ-€")));
    // Writing an existing key replaces its value instead of adding a second entry.
    await(store.write(StorageService::kToken, QStringLiteral("segundo")));
    QCOMPARE(await(store.read(StorageService::kToken)), std::optional<QString>(QStringLiteral("segundo")));
    await(store.remove(StorageService::kToken));
    QVERIFY(!await(store.read(StorageService::kToken)));
    // Deleting what is not there is not a failure.
    await(store.remove(StorageService::kToken));
}

void TestKeychainStore::storageServiceSteps()
{
    StorageService storage;
    await(storage.saveToken(QStringLiteral("t1")));
    await(storage.saveRefreshToken(QStringLiteral("r1")));
    await(storage.saveUsername(QStringLiteral("lola@laesquina.es")));
    await(storage.saveRememberedCredentials(QStringLiteral("lola@laesquina.es"), QStringLiteral("clave")));
    QCOMPARE(await(storage.getToken()), std::optional<QString>(QStringLiteral("t1")));

    // clearAll drops the tokens but keeps the remembered credentials, which only
    // clearRememberedCredentials removes.
    await(storage.clearAll());
    QVERIFY(!await(storage.getToken()));
    QVERIFY(!await(storage.getRefreshToken()));
    const auto remembered = await(storage.getRememberedCredentials());
    QVERIFY(remembered.has_value());
    QCOMPARE(remembered->username, QStringLiteral("lola@laesquina.es"));
    QCOMPARE(remembered->password, QStringLiteral("clave"));

    await(storage.clearRememberedCredentials());
    QVERIFY(!await(storage.getRememberedCredentials()));
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychainstore.moc"
