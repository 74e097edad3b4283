/*
 * Unit tests of StorageService over an in-memory MemoryStore, which init installs as the shared
 * secure store so each case starts empty. They check that remembered credentials need both of
 * their entries, that a platform read error wipes every entry while a refused keychain keeps them
 * all and throws, and which entries clearAll leaves behind.
 */
#include "services/securestore.h"
#include "services/storageservice.h"

#include "await.h"

#include <QTest>

class TestStorage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void rememberedCredentialsNeedBothEntries_data();
    void rememberedCredentialsNeedBothEntries();
    void platformReadErrorWipesEverything();
    void refusedKeychainKeepsEverything();
    void clearAllKeepsRememberedCredentials();

private:
    std::shared_ptr<MemoryStore> _store;
};

void TestStorage::init()
{
    _store = std::make_shared<MemoryStore>();
    SecureStore::setShared(_store);
}

void TestStorage::rememberedCredentialsNeedBothEntries_data()
{
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<bool>("withPassword");
    QTest::newRow("both") << true << true;
    QTest::newRow("only the user") << true << false;
    QTest::newRow("only the password") << false << true;
    QTest::newRow("none") << false << false;
}

void TestStorage::rememberedCredentialsNeedBothEntries()
{
    QFETCH(bool, withUser);
    QFETCH(bool, withPassword);
    if (withUser)
        await(_store->write(StorageService::kRememberedUsername, QStringLiteral("pablo")));
    if (withPassword)
        await(_store->write(StorageService::kRememberedPassword, QStringLiteral("secreto")));
    const auto remembered = await(StorageService().getRememberedCredentials());
    // Either entry on its own reads as having no remembered credentials.
    QCOMPARE(remembered.has_value(), withUser && withPassword);
}

void TestStorage::platformReadErrorWipesEverything()
{
    StorageService storage;
    await(storage.saveToken(QStringLiteral("t")));
    await(storage.saveRefreshToken(QStringLiteral("r")));
    await(storage.saveUsername(QStringLiteral("u")));
    await(storage.saveRememberedCredentials(QStringLiteral("u"), QStringLiteral("p")));
    // This key does not belong to StorageService; it shows that the wipe reaches every entry, not
    // only the service's own.
    await(_store->write(QStringLiteral("other_entry"), QStringLiteral("x")));

    _store->setFailReadsWithPlatformError(true);
    // The platform error is not thrown to the caller; the token simply reads as absent.
    QVERIFY(!await(storage.getToken()));
    _store->setFailReadsWithPlatformError(false);

    // Every entry is gone after the failed read, other_entry included.
    QVERIFY(_store->entries().isEmpty());
    QVERIFY(!await(storage.getRememberedCredentials()));
}

void TestStorage::refusedKeychainKeepsEverything()
{
    StorageService storage;
    await(storage.saveToken(QStringLiteral("t")));
    await(storage.saveRefreshToken(QStringLiteral("r")));
    await(storage.saveRememberedCredentials(QStringLiteral("u"), QStringLiteral("p")));
    const auto before = _store->entries();

    // Locked or denied: the failure reaches the caller with a message a person can act on.
    _store->setRefused(true);
    // Pointers to member functions let both token getters go through the same checks.
    for (auto read : {&StorageService::getToken, &StorageService::getRefreshToken}) {
        try {
            (void)await((storage.*read)());
            QFAIL("a refused keychain read as empty");
        } catch (const SecureStoreError &error) {
            QCOMPARE(error.kind(), SecureStoreError::Kind::refused);
            QCOMPARE(error.message(), SecureStoreError::refusedMessage());
        }
    }
    // Remembered credentials also throw rather than reading as absent.
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(storage.getRememberedCredentials()));
    _store->setRefused(false);

    // Nothing was deleted while the keychain refused.
    QCOMPARE(_store->entries(), before);
    QCOMPARE(await(storage.getToken()), std::optional<QString>(QStringLiteral("t")));
}

void TestStorage::clearAllKeepsRememberedCredentials()
{
    StorageService storage;
    await(storage.saveToken(QStringLiteral("t")));
    await(storage.saveRefreshToken(QStringLiteral("r")));
    await(storage.saveUsername(QStringLiteral("u")));
    await(storage.saveRememberedCredentials(QStringLiteral("u"), QStringLiteral("p")));
    await(storage.clearAll());
    // Only the two remembered-credential entries remain; the token, refresh token and username are
    // removed.
    QCOMPARE(_store->entries().keys(),
             QStringList({StorageService::kRememberedPassword, StorageService::kRememberedUsername}));
    const auto remembered = await(storage.getRememberedCredentials());
    QVERIFY(remembered);
    QCOMPARE(remembered->password, QStringLiteral("p"));
}

QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
