#include "api.h"
#include "http/router.h"
#include "money.h"
#include "passwords.h"
#include "tickets.h"

#include <QTest>

// Pieces of duzorodo-server that are worth checking without a process.
class TestBackofficeUnits : public QObject
{
    Q_OBJECT

private slots:
    void pbkdf2KnownAnswers_data();
    void pbkdf2KnownAnswers();
    void passwordHashes();
    void routing_data();
    void routing();
    void ticketNumbers_data();
    void ticketNumbers();
    void money_data();
    void money();
    void centsRoundHalvesAwayFromZero_data();
    void centsRoundHalvesAwayFromZero();
    void totalsPerRate();
};

void TestBackofficeUnits::pbkdf2KnownAnswers_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");

    // RFC 7914, section 11 (first 32 bytes of the derived keys).
    QTest::newRow("RFC 7914, one round")
        << QByteArray("passwd") << QByteArray("salt") << 1
        << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    QTest::newRow("RFC 7914, 80000 rounds")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
    // A password longer than the HMAC block is hashed first (value from Python's hashlib).
    QTest::newRow("password longer than a block")
        << QByteArray(100, 'p') << QByteArray("sal") << 2
        << QByteArray("3d696779c329690d7a92427c4553dff5ef4f2a87f9fbc6b4eb250679690439d5");
}

void TestBackofficeUnits::pbkdf2KnownAnswers()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);

    QCOMPARE(Passwords::pbkdf2Sha256(password, salt, iterations).toHex(), key);
}

void TestBackofficeUnits::passwordHashes()
{
    const QString first = Passwords::hash(QStringLiteral("esquina2026"), 1000);
    const QString second = Passwords::hash(QStringLiteral("esquina2026"), 1000);
    QVERIFY(first.startsWith(QLatin1String("pbkdf2-sha256$1000$")));
    QVERIFY2(first != second, "every hash has its own salt");
    QVERIFY(Passwords::verify(QStringLiteral("esquina2026"), first));
    QVERIFY(Passwords::verify(QStringLiteral("esquina2026"), second));
    QVERIFY(!Passwords::verify(QStringLiteral("esquina2025"), first));
    QVERIFY(!Passwords::verify(QString(), first));
    QVERIFY(!Passwords::verify(QStringLiteral("esquina2026"), QStringLiteral("esquina2026")));
    QVERIFY(!Passwords::verify(QStringLiteral("esquina2026"),
                               QString(first).replace(QLatin1String("$1000$"), QLatin1String("$1001$"))));
    QVERIFY(!Passwords::verify(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$c2Fs$a2V5")));

    QVERIFY(Passwords::hash(QStringLiteral("ñandú €")).startsWith(QLatin1String("pbkdf2-sha256$100000$")));
    QCOMPARE(randomSecret().size(), 43);
    QVERIFY(randomSecret() != randomSecret());
}

void TestBackofficeUnits::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArrayList>("allowed");

    QTest::newRow("literal") << QByteArray("GET") << QStringLiteral("/api/tpv/tables")
                             << QStringLiteral("/api/tpv/tables") << QString() << QByteArrayList();
    QTest::newRow("parameter") << QByteArray("GET") << QStringLiteral("/api/tpv/tables/42")
                               << QStringLiteral("/api/tpv/tables/{id}") << QStringLiteral("42")
                               << QByteArrayList();
    QTest::newRow("literal beats parameter")
        << QByteArray("GET") << QStringLiteral("/api/tpv/tables/summary")
        << QStringLiteral("/api/tpv/tables/summary") << QString() << QByteArrayList();
    QTest::newRow("parameter in the middle")
        << QByteArray("PUT") << QStringLiteral("/api/tpv/tables/7/move")
        << QStringLiteral("/api/tpv/tables/{id}/move") << QStringLiteral("7") << QByteArrayList();
    QTest::newRow("other method") << QByteArray("DELETE") << QStringLiteral("/api/tpv/tables/42") << QString()
                                  << QString() << QByteArrayList{"GET", "PUT"};
    QTest::newRow("trailing slash") << QByteArray("GET") << QStringLiteral("/api/tpv/tables/") << QString()
                                    << QString() << QByteArrayList();
    QTest::newRow("empty parameter") << QByteArray("PUT") << QStringLiteral("/api/tpv/tables//move")
                                     << QString() << QString() << QByteArrayList();
    QTest::newRow("longer path") << QByteArray("GET") << QStringLiteral("/api/tpv/tables/42/lines")
                                 << QString() << QString() << QByteArrayList();
}

void TestBackofficeUnits::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, pattern);
    QFETCH(QString, id);
    QFETCH(QByteArrayList, allowed);

    Router router;
    const auto ok = [](const RouteRequest &) { return HttpResponse::noContent(); };
    router.add("GET", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated, ok);
    router.add("GET", QStringLiteral("/api/tpv/tables"), Access::Authenticated, ok);
    router.add("GET", QStringLiteral("/api/tpv/tables/summary"), Access::Authenticated, ok);
    router.add("PUT", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated, ok);
    router.add("PUT", QStringLiteral("/api/tpv/tables/{id}/move"), Access::Authenticated, ok);

    const Router::Match match = router.match(method, path);
    QCOMPARE(match.route ? match.route->pattern : QString(), pattern);
    QCOMPARE(match.params.value(QStringLiteral("id")), id);
    QCOMPARE(match.allowedMethods, allowed);
}

void TestBackofficeUnits::ticketNumbers_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("year");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("code");

    QTest::newRow("short number padded")
        << QStringLiteral("T") << 2026 << qint64(42) << QStringLiteral("T2600042");
    QTest::newRow("long number not cut")
        << QStringLiteral("T") << 2026 << qint64(123456) << QStringLiteral("T26123456");
    QTest::newRow("year with a leading zero")
        << QStringLiteral("O") << 2105 << qint64(1) << QStringLiteral("O0500001");
    QTest::newRow("no prefix") << QString() << 2026 << qint64(7) << QStringLiteral("2600007");
}

void TestBackofficeUnits::ticketNumbers()
{
    QFETCH(QString, prefix);
    QFETCH(int, year);
    QFETCH(qint64, number);
    QFETCH(QString, code);

    QCOMPARE(Tickets::code(prefix, year, number), code);
}

void TestBackofficeUnits::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    QTest::newRow("cents") << 4.4 << QStringLiteral("4,40\u00A0€");
    QTest::newRow("thousands") << 1143.4 << QStringLiteral("1.143,40\u00A0€");
    QTest::newRow("millions") << 1234567.891 << QStringLiteral("1.234.567,89\u00A0€");
    QTest::newRow("negative") << -0.4 << QStringLiteral("-0,40\u00A0€");
    QTest::newRow("half a cent rounds away from zero") << 0.125 << QStringLiteral("0,13\u00A0€");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0,00\u00A0€");
}

void TestBackofficeUnits::money()
{
    QFETCH(double, amount);
    QFETCH(QString, text);

    QCOMPARE(Api::money(amount), text);
}

void TestBackofficeUnits::centsRoundHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("cents");

    // Decimal halves that binary doubles hold a hair below or above the half.
    QTest::newRow("1,265 (held as 1,26499…)") << 1.265 << qint64(127);
    QTest::newRow("1,005 (held as 1,00499…)") << 1.005 << qint64(101);
    QTest::newRow("1,15 × 1,1") << 1.15 * 1.1 << qint64(127);
    QTest::newRow("0,115") << 0.115 << qint64(12);
    QTest::newRow("2,675") << 2.675 << qint64(268);
    QTest::newRow("negative half") << -1.265 << qint64(-127);
    QTest::newRow("just under a half stays down") << 1.2649 << qint64(126);
    QTest::newRow("large half") << 12345678.125 << qint64(1234567813);
    QTest::newRow("whole") << 3.0 << qint64(300);
}

void TestBackofficeUnits::centsRoundHalvesAwayFromZero()
{
    QFETCH(double, amount);
    QFETCH(qint64, cents);

    QCOMPARE(Api::toCents(amount), cents);
    QCOMPARE(Api::round2(amount), static_cast<double>(cents) / 100.0);
}

void TestBackofficeUnits::totalsPerRate()
{
    // Base per rate rounded first, tax on the rounded base: 0,45 + 0,045 → 0,45 + 0,05.
    const Money::Totals totals =
        Money::totals({{0.15, 1, 10}, {0.30, 1, 10}, {2.05, 3, 21}, {1.1363636, 1, 10}});
    QCOMPARE(totals.byRate.size(), 2);
    QCOMPARE(totals.byRate.at(0).rate, 10.0);
    QCOMPARE(totals.byRate.at(0).baseCents, qint64(159));
    QCOMPARE(totals.byRate.at(0).taxCents, qint64(16));
    QCOMPARE(totals.byRate.at(1).baseCents, qint64(615));
    QCOMPARE(totals.byRate.at(1).taxCents, qint64(129));
    QCOMPARE(totals.totalCents, qint64(159 + 16 + 615 + 129));
}

QTEST_GUILESS_MAIN(TestBackofficeUnits)
#include "tst_backofficeunits.moc"
