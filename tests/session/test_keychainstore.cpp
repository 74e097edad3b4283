#include "services/keychainstore.h"
#include "services/storageservice.h"

#include "await.h"

#include <QTest>

class TestKeychainStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void storesReadsAndDeletes();
    void storageServiceOverTheKeychain();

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

void TestKeychainStore::storesReadsAndDeletesSteps()
{
    KeychainStore store(QStringLiteral("duzorodo-tests"));
    QVERIFY(!await(store.read(StorageService::kToken)));
    await(store.write(StorageService::kToken, QStringLiteral("señal-ñ-€")));
    QCOMPARE(await(store.read(StorageService::kToken)), std::optional<QString>(QStringLiteral("señal-ñ-€")));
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
