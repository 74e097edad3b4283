/*
 * Exercises the store of saved answers, keyed by business and Idempotency-Key, against a fresh
 * database for every test. An answer is found until kKeepAnswersMs after it was saved. A second
 * save of a live key throws DatabaseError and keeps the first answer. Keys are separate per
 * business and compare by exact case, and a save beyond kMaxSavedAnswers drops the oldest. init
 * builds a new Database, an OrdersStore on it and one business before each test. Every time is
 * passed in explicitly as milliseconds from kT0, so no case depends on the clock.
 */
#include "data/ordersstore.h"
#include "serverfixture.h"
#include "storage/database.h"

#include <QTest>

#include <memory>

// The answers saved by Idempotency-Key, on the engine under test: how long and how many
// are kept, per business, and the unique pair that refuses a second save of a live key.
class TestBackofficeIdempotency : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answersLastAWeek_data();
    void answersLastAWeek();
    void anExpiredKeyIsSavedAgain();
    void eachBusinessHasItsOwnKeys();
    void aLiveKeyIsNotSavedTwice();
    void onlyTheLatestAreKept();

private:
    qint64 addBusiness(const QString &name);

    std::unique_ptr<Database> _db;
    std::unique_ptr<OrdersStore> _store;
    // Id of the business that init creates; every test saves and looks up its keys under it unless
    // it adds another business.
    qint64 _business = 0;
};

namespace {

// Fixed start time in milliseconds that every save and lookup in these tests is offset from.
constexpr qint64 kT0 = 1'800'000'000'000;

} // namespace

qint64 TestBackofficeIdempotency::addBusiness(const QString &name)
{
    // The value returned by insert is used as the business id for saveAnswer and savedAnswer;
    // created_at plays no part in these tests.
    return _db->insert(QStringLiteral("INSERT INTO businesses (name, created_at) VALUES (?, 0)"), {name});
}

void TestBackofficeIdempotency::init()
{
    _db = std::make_unique<Database>(ServerFixture::freshDatabase());
    _store = std::make_unique<OrdersStore>(*_db);
    _business = addBusiness(QStringLiteral("Bar"));
}

void TestBackofficeIdempotency::cleanup()
{
    // The store goes first because it was built on *_db, and it must not outlive that database.
    _store.reset();
    _db.reset();
}

void TestBackofficeIdempotency::answersLastAWeek_data()
{
    QTest::addColumn<qint64>("later");
    QTest::addColumn<bool>("found");
    QTest::newRow("at once") << qint64(0) << true;
    // A till that was away over a weekend still replays its rounds with their keys.
    QTest::newRow("two days") << qint64(2) * 24 * 3600 * 1000 << true;
    // The boundary is exclusive: an answer saved at kT0 is still found at kT0 + kKeepAnswersMs - 1
    // and is gone at exactly kT0 + kKeepAnswersMs.
    QTest::newRow("a millisecond short of a week") << OrdersStore::kKeepAnswersMs - 1 << true;
    QTest::newRow("a week") << OrdersStore::kKeepAnswersMs << false;
    QTest::newRow("a month") << 4 * OrdersStore::kKeepAnswersMs << false;
}

void TestBackofficeIdempotency::answersLastAWeek()
{
    QFETCH(qint64, later);
    QFETCH(bool, found);
    _store->saveAnswer(_business, QStringLiteral("ronda-1"), {200, R"({"id":7})"}, kT0);
    const auto saved = _store->savedAnswer(_business, QStringLiteral("ronda-1"), kT0 + later);
    // When found is false, savedAnswer gives an empty optional, and only in that case are status
    // and body left unchecked.
    QCOMPARE(saved.has_value(), found);
    if (found) {
        QCOMPARE(saved->status, 200);
        QCOMPARE(saved->body, QByteArray(R"({"id":7})"));
    }
}

void TestBackofficeIdempotency::anExpiredKeyIsSavedAgain()
{
    _store->saveAnswer(_business, QStringLiteral("ronda-1"), {200, "primera"}, kT0);
    // At exactly the expiry time the old row counts as gone, so the second save of the same key
    // succeeds instead of throwing as it does in aLiveKeyIsNotSavedTwice.
    const qint64 nextWeek = kT0 + OrdersStore::kKeepAnswersMs;
    _store->saveAnswer(_business, QStringLiteral("ronda-1"), {200, "segunda"}, nextWeek);
    QCOMPARE(_store->savedAnswer(_business, QStringLiteral("ronda-1"), nextWeek)->body,
             QByteArray("segunda"));
}

void TestBackofficeIdempotency::eachBusinessHasItsOwnKeys()
{
    const qint64 other = addBusiness(QStringLiteral("Otro"));
    _store->saveAnswer(_business, QStringLiteral("ronda-1"), {200, "del bar"}, kT0);
    // A key saved for one business is invisible to another, and saving the same key there at the
    // same time does not clash with the first.
    QVERIFY(!_store->savedAnswer(other, QStringLiteral("ronda-1"), kT0));
    _store->saveAnswer(other, QStringLiteral("ronda-1"), {200, "del otro"}, kT0);
    QCOMPARE(_store->savedAnswer(_business, QStringLiteral("ronda-1"), kT0)->body, QByteArray("del bar"));
    QCOMPARE(_store->savedAnswer(other, QStringLiteral("ronda-1"), kT0)->body, QByteArray("del otro"));
    // Keys compare exactly: another case is another key.
    QVERIFY(!_store->savedAnswer(_business, QStringLiteral("RONDA-1"), kT0));
}

void TestBackofficeIdempotency::aLiveKeyIsNotSavedTwice()
{
    _store->saveAnswer(_business, QStringLiteral("ronda-1"), {200, "primera"}, kT0);
    // One millisecond later the key is still live, so the unique pair refuses the save; the
    // comparison after it shows the first answer was not replaced.
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError, _store->saveAnswer(_business, QStringLiteral("ronda-1"), {200, "segunda"}, kT0 + 1));
    QCOMPARE(_store->savedAnswer(_business, QStringLiteral("ronda-1"), kT0 + 1)->body, QByteArray("primera"));
}

void TestBackofficeIdempotency::onlyTheLatestAreKept()
{
    // As many as are kept, in one statement, then one more saved.
    _db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                             " INSERT INTO idempotency_keys (business_id, idempotency_key, answer_status,"
                             " answer_body, created_at)"
                             " SELECT CAST(? AS BIGINT), 'k' || i, 200, '{}', CAST(? AS BIGINT) FROM n"),
              {OrdersStore::kMaxSavedAnswers, _business, kT0});
    // The table now holds kMaxSavedAnswers rows, k1 upwards, all at kT0. This save at kT0 + 1 is
    // one too many, and the checks expect k1 dropped while k2 and the new key remain.
    _store->saveAnswer(_business, QStringLiteral("nueva"), {200, "{}"}, kT0 + 1);
    QVERIFY(!_store->savedAnswer(_business, QStringLiteral("k1"), kT0 + 1));
    QVERIFY(_store->savedAnswer(_business, QStringLiteral("k2"), kT0 + 1));
    QVERIFY(_store->savedAnswer(_business, QStringLiteral("nueva"), kT0 + 1));
    // Counts every row in the table, which here holds only this business's keys, since the
    // database is fresh.
    QCOMPARE(_db->scalar(QStringLiteral("SELECT COUNT(*) FROM idempotency_keys")).toLongLong(),
             OrdersStore::kMaxSavedAnswers);
}

QTEST_GUILESS_MAIN(TestBackofficeIdempotency)
#include "tst_backofficeidempotency.moc"
