/*
 * Drives the preferences service against the test server that DataTestSession runs. It checks
 * three things: load turns any stored, out-of-range, missing or failed answer into a grid column
 * count; save finishes even when the server fails or the connection is cut; and a stored choice
 * belongs to the logged-in user. initTestCase starts the session once, and init calls freshRun
 * before every test function. Each test then arms the server with a scripted answer or a cut and
 * awaits the service call.
 */
#include "datatest.h"

#include "services/comanderapreferencesservice.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Both load and save use this endpoint, so the scripted faults and the request counts below are
// keyed on it.
const QString kPath = QStringLiteral("/api/user/me/comandera-preferences");

} // namespace

// The per-user view preferences of order taking, which never fail.
class TestComanderaPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadGivesTheStoredColumnsOrTwo_data();
    void loadGivesTheStoredColumnsOrTwo();
    void saveSendsTheRecordAndSwallowsFailures();
    void keptPerUser();

private:
    DataTestSession _session;
};

void TestComanderaPreferences::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_comanderapreferences"), &error), qPrintable(error));
}

void TestComanderaPreferences::init()
{
    _session.freshRun();
}

void TestComanderaPreferences::loadGivesTheStoredColumnsOrTwo_data()
{
    // Each row gives the scripted server answer, the column count load must return, and whether a
    // load error debug line is expected. Numbers are clamped into two to four (9 gives 4, 1 gives
    // 2) and numeric text is accepted. Missing prefs or an error status quietly give 2, while only
    // malformed bodies and cuts are logged.
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("logged");
    const auto ok = [](const char *body) {
        return QJsonObject{{"path", kPath}, {"status", 200}, {"body", QString::fromUtf8(body)}};
    };
    QTest::newRow("prefs null") << ok(R"({"prefs": null})") << 2 << false;
    QTest::newRow("no prefs") << ok(R"({})") << 2 << false;
    QTest::newRow("nine") << ok(R"({"prefs": {"gridColumns": 9}})") << 4 << false;
    QTest::newRow("text three") << ok(R"({"prefs": {"gridColumns": "3"}})") << 3 << false;
    QTest::newRow("one") << ok(R"({"prefs": {"gridColumns": 1}})") << 2 << false;
    QTest::newRow("404") << QJsonObject{{"path", kPath}, {"status", 404}, {"body", R"({"message": "x"})"}}
                         << 2 << false;
    QTest::newRow("prefs of another shape") << ok(R"({"prefs": [3]})") << 2 << true;
    QTest::newRow("not JSON") << ok("tres") << 2 << true;
    QTest::newRow("connection cut") << QJsonObject{{"path", kPath}, {"cut", true}} << 2 << true;
}

void TestComanderaPreferences::loadGivesTheStoredColumnsOrTwo()
{
    QFETCH(QJsonObject, answer);
    QFETCH(int, columns);
    QFETCH(bool, logged);
    _session.server().addFault(answer);
    // The expected message must be registered before the call, and QTest also fails the row if a
    // registered message is never emitted.
    if (logged)
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^\\[COMANDERA_PREFS\\] load error: ")));
    QCOMPARE(await(ComanderaPreferencesService().load()).gridColumns, columns);
}

void TestComanderaPreferences::saveSendsTheRecordAndSwallowsFailures()
{
    ComanderaPreferencesService service;
    // Whatever the answer, the save completes; an unchanged choice is sent too.
    _session.answer(kPath, 500, R"({"message": "Error"})", 1, QStringLiteral("PUT"));
    await(service.save(ComanderaPreferences{}.copyWith(3)));
    await(service.save(ComanderaPreferences{}.copyWith(3)));
    QCOMPARE(_session.server().countRequests(QStringLiteral("PUT"), kPath), 2);

    // After a cut, the failure shows only as the save error debug line, and the awaited save still
    // returns normally.
    _session.cut(kPath);
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^\\[COMANDERA_PREFS\\] save error: ")));
    await(service.save(ComanderaPreferences{}.copyWith(4)));
}

void TestComanderaPreferences::keptPerUser()
{
    await(ComanderaPreferencesService().save(ComanderaPreferences{}.copyWith(3)));
    QCOMPARE(await(ComanderaPreferencesService().load()).gridColumns, 3);
    // The waiter demo user has saved nothing, so load falls back to 2, which shows the 3 saved
    // above is tied to the first user.
    _session.freshRun(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QCOMPARE(await(ComanderaPreferencesService().load()).gridColumns, 2);
}

QTEST_GUILESS_MAIN(TestComanderaPreferences)
#include "test_comanderapreferences.moc"
