/*
 * Tests the back office's self-contained pieces with no running server: PBKDF2-SHA256 against
 * fixed keys and the stored hash format, route matching, ticket codes, euro text and cent
 * rounding, and a JSON table of pricing cases. Each check is a Qt Test pair of slots. The _data
 * slot adds named rows under typed columns, and its namesake fetches one row per run, so each row
 * passes or fails on its own. The pricing check charges an order ticket by ticket. It carries the
 * reduced order from one ticket to the next, so the result depends on the order of the tickets in
 * the file.
 */
#include "api.h"
#include "domain/money.h"
#include "domain/passwords.h"
#include "domain/tickets.h"
#include "http/router.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <numeric>
#include <optional>

// Pieces of duzorodo-server that are worth checking without a process.
class TestBackofficeUnits : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each *_data slot just before its namesake, and the namesake reads that slot's
    // columns back with QFETCH.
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
    void sharedPricingCases_data();
    void sharedPricingCases();
};

// The expected keys are lowercase hex, so a mismatch shows both sides in a readable form.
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
    // This row runs 80000 iterations, so it costs far more than the other rows.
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

    // Only the hex of the derived key is compared. Every expected key has 64 hex digits, so the
    // call must return exactly 32 bytes for any row to match.
    QCOMPARE(Passwords::pbkdf2Sha256(password, salt, iterations).toHex(), key);
}

void TestBackofficeUnits::passwordHashes()
{
    // The same password and count are hashed twice. Only a fresh random salt can make the two
    // strings differ, and the next check demands that they differ.
    const QString first = Passwords::hash(QStringLiteral("esquina2026"), 1000);
    const QString second = Passwords::hash(QStringLiteral("esquina2026"), 1000);
    QVERIFY(first.startsWith(QLatin1String("pbkdf2-sha256$1000$")));
    QVERIFY2(first != second, "every hash has its own salt");
    // Both differing hashes must verify, so verify must take the salt from the stored string
    // rather than from anywhere else.
    QVERIFY(Passwords::verify(QStringLiteral("esquina2026"), first));
    QVERIFY(Passwords::verify(QStringLiteral("esquina2026"), second));
    QVERIFY(!Passwords::verify(QStringLiteral("esquina2025"), first));
    // An empty password against a real hash is refused.
    QVERIFY(!Passwords::verify(QString(), first));
    // A stored value that is just the plain password, with no prefix or fields, must not be
    // accepted by a text comparison.
    QVERIFY(!Passwords::verify(QStringLiteral("esquina2026"), QStringLiteral("esquina2026")));
    // With the count in the string raised by one, verify derives with 1001 iterations and gets a
    // different key. A hash is therefore bound to the count written in it.
    QVERIFY(!Passwords::verify(QStringLiteral("esquina2026"),
                               QString(first).replace(QLatin1String("$1000$"), QLatin1String("$1001$"))));
    // A string that is otherwise well formed but carries 0 iterations is refused.
    QVERIFY(!Passwords::verify(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$c2Fs$a2V5")));

    // Without an explicit count, hash writes 100000 iterations. The password here has non-ASCII
    // characters.
    QVERIFY(Passwords::hash(QStringLiteral("ñandú €")).startsWith(QLatin1String("pbkdf2-sha256$100000$")));
    // randomSecret gives 43 characters, and two calls give different values.
    QCOMPARE(randomSecret().size(), 43);
    QVERIFY(randomSecret() != randomSecret());
}

// An empty pattern means no route matched. allowed lists the methods that do have a route for a
// path that the requested method lacks.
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
    // This path fits both the summary literal and {id}. The literal must win even though the GET
    // {id} route is added first in routing().
    QTest::newRow("literal beats parameter")
        << QByteArray("GET") << QStringLiteral("/api/tpv/tables/summary")
        << QStringLiteral("/api/tpv/tables/summary") << QString() << QByteArrayList();
    QTest::newRow("parameter in the middle")
        << QByteArray("PUT") << QStringLiteral("/api/tpv/tables/7/move")
        << QStringLiteral("/api/tpv/tables/{id}/move") << QStringLiteral("7") << QByteArrayList();
    // DELETE has no route, but the path fits the GET and PUT {id} routes. The match therefore has
    // no route and lists GET and PUT, in that order.
    QTest::newRow("other method") << QByteArray("DELETE") << QStringLiteral("/api/tpv/tables/42") << QString()
                                  << QString() << QByteArrayList{"GET", "PUT"};
    // A trailing slash leaves an empty last segment, which neither the literal nor {id} takes.
    QTest::newRow("trailing slash") << QByteArray("GET") << QStringLiteral("/api/tpv/tables/") << QString()
                                    << QString() << QByteArrayList();
    // A parameter must not match an empty segment.
    QTest::newRow("empty parameter") << QByteArray("PUT") << QStringLiteral("/api/tpv/tables//move")
                                     << QString() << QString() << QByteArrayList();
    // Extra segments after {id} match nothing, because no pattern ends in /lines. Patterns have to
    // cover the whole path.
    QTest::newRow("longer path") << QByteArray("GET") << QStringLiteral("/api/tpv/tables/42/lines")
                                 << QString() << QString() << QByteArrayList();
}

// Each row builds the same five routes. The {id} routes are registered before their literal
// neighbours, so a literal winning can't come from being added first.
void TestBackofficeUnits::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, pattern);
    QFETCH(QString, id);
    QFETCH(QByteArrayList, allowed);

    Router router;
    // The handler's result plays no part in these checks; only what match returns is compared.
    const auto ok = [](const RouteRequest &) { return HttpResponse::noContent(); };
    router.add("GET", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated, ok);
    router.add("GET", QStringLiteral("/api/tpv/tables"), Access::Authenticated, ok);
    router.add("GET", QStringLiteral("/api/tpv/tables/summary"), Access::Authenticated, ok);
    router.add("PUT", QStringLiteral("/api/tpv/tables/{id}"), Access::Authenticated, ok);
    router.add("PUT", QStringLiteral("/api/tpv/tables/{id}/move"), Access::Authenticated, ok);

    const Router::Match match = router.match(method, path);
    // A null route is compared as an empty pattern, which is how the rows spell no match.
    QCOMPARE(match.route ? match.route->pattern : QString(), pattern);
    // value on a missing key gives an empty string, which matches the rows that have no parameter.
    QCOMPARE(match.params.value(QStringLiteral("id")), id);
    QCOMPARE(match.allowedMethods, allowed);
}

// A code is the prefix, the year's last two digits, then the number padded to at least five
// digits. For example, T, 2026 and 42 give T + 26 + 00042 = T2600042.
void TestBackofficeUnits::ticketNumbers_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("year");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("code");

    QTest::newRow("short number padded")
        << QStringLiteral("T") << 2026 << qint64(42) << QStringLiteral("T2600042");
    // A number longer than five digits is written in full, not cut to five.
    QTest::newRow("long number not cut")
        << QStringLiteral("T") << 2026 << qint64(123456) << QStringLiteral("T26123456");
    // 2105 becomes 05: the two-digit year keeps its leading zero.
    QTest::newRow("year with a leading zero")
        << QStringLiteral("O") << 2105 << qint64(1) << QStringLiteral("O0500001");
    // An empty prefix leaves just the year and the number.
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

// The expected text uses dots for thousands, a comma before exactly two decimals, and a no-break
// space (U+00A0) before the euro sign.
void TestBackofficeUnits::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    QTest::newRow("cents") << 4.4 << QStringLiteral("4,40\u00A0€");
    QTest::newRow("thousands") << 1143.4 << QStringLiteral("1.143,40\u00A0€");
    // 1234567.891 shows the third decimal rounded away, not kept.
    QTest::newRow("millions") << 1234567.891 << QStringLiteral("1.234.567,89\u00A0€");
    // -0.4 keeps its minus sign.
    QTest::newRow("negative") << -0.4 << QStringLiteral("-0,40\u00A0€");
    // 0.125 is exact in binary, so this is a true half cent, and it goes up to 13.
    QTest::newRow("half a cent rounds away from zero") << 0.125 << QStringLiteral("0,13\u00A0€");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0,00\u00A0€");
}

void TestBackofficeUnits::money()
{
    QFETCH(double, amount);
    QFETCH(QString, text);

    QCOMPARE(Money::text(amount), text);
}

void TestBackofficeUnits::centsRoundHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("cents");

    // Decimal halves that binary doubles hold a hair below or above the half.
    QTest::newRow("1,265 (held as 1,26499…)") << 1.265 << qint64(127);
    QTest::newRow("1,005 (held as 1,00499…)") << 1.005 << qint64(101);
    // The product is computed in double arithmetic, so the row tests a value near 1.265 produced
    // by a calculation rather than typed as a literal.
    QTest::newRow("1,15 × 1,1") << 1.15 * 1.1 << qint64(127);
    QTest::newRow("0,115") << 0.115 << qint64(12);
    // 2.675 multiplied by 100 in doubles lands just under 267.5. A plain round would give 267, but
    // 268 is expected.
    QTest::newRow("2,675") << 2.675 << qint64(268);
    QTest::newRow("negative half") << -1.265 << qint64(-127);
    // 1.2649 is well below the half, so it must stay at 126. Whatever corrects for binary error
    // must not push real values up.
    QTest::newRow("just under a half stays down") << 1.2649 << qint64(126);
    // A half cent on a large amount, where the double has fewer digits left after the point.
    QTest::newRow("large half") << 12345678.125 << qint64(1234567813);
    QTest::newRow("whole") << 3.0 << qint64(300);
}

void TestBackofficeUnits::centsRoundHalvesAwayFromZero()
{
    QFETCH(double, amount);
    QFETCH(qint64, cents);

    // toCents and round2 must agree on the same cent. QCOMPARE on doubles is fuzzy, so round2 is
    // checked against cents / 100 without needing identical bits.
    QCOMPARE(Money::toCents(amount), cents);
    QCOMPARE(Money::round2(amount), static_cast<double>(cents) / 100.0);
}

// Reads the JSON file named by PRICING_CASES. Each element of its cases array becomes one row,
// tagged with its name field.
void TestBackofficeUnits::sharedPricingCases_data()
{
    QTest::addColumn<QJsonObject>("testCase");
    QFile file(QStringLiteral(PRICING_CASES));
    // If the file fails to open, the slot stops and the message shows the path.
    QVERIFY2(file.open(QIODevice::ReadOnly), PRICING_CASES);
    const QJsonArray cases =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray();
    // Unparsable JSON, or a missing cases key, leaves the array empty. That fails here instead of
    // silently running no rows.
    QVERIFY(!cases.isEmpty());
    for (const QJsonValue &value : cases)
        QTest::newRow(qPrintable(value[QStringLiteral("name")].toString())) << value.toObject();
}

// The table the application's test reads too (tests/data/pricing-cases.json), worked out as
// the open order's total and the tickets that charge it, whole or in parts.
void TestBackofficeUnits::sharedPricingCases()
{
    QFETCH(QJsonObject, testCase);
    // A fixedRate that is missing or not a number passes nullopt to moneyLines.
    const QJsonValue fixed = testCase.value(QStringLiteral("fixedRate"));
    const std::optional<double> fixedRate =
        fixed.isDouble() ? std::optional<double>(fixed.toDouble()) : std::nullopt;
    // A corrective case negates every quantity and every charged unit, so the same table describes
    // the order with negative amounts.
    const bool corrective = testCase.value(QStringLiteral("corrective")).toBool();

    QList<Tickets::LineInput> order;
    for (const QJsonValue &value : testCase.value(QStringLiteral("lines")).toArray()) {
        Tickets::LineInput line;
        // For example, a price of 2.20 with includesVat at rate 10 becomes unitPrice 2.20 / 1.10 =
        // 2.00 before VAT.
        const double price = value[QStringLiteral("price")].toDouble();
        line.vatRate = value[QStringLiteral("rate")].toDouble();
        // As the catalogue keeps a price typed with VAT.
        line.unitPrice =
            value[QStringLiteral("includesVat")].toBool() ? price / (1.0 + line.vatRate / 100.0) : price;
        line.quantity = value[QStringLiteral("quantity")].toInteger() * (corrective ? -1 : 1);
        order.append(line);
    }
    // whole is the expected order total in cents, checked on the full order before any ticket
    // charges part of it.
    const qint64 whole = testCase.value(QStringLiteral("whole")).toInteger();
    QCOMPARE(Money::totals(Tickets::moneyLines(order, fixedRate)).totalCents, whole);

    qint64 charged = 0;
    for (const QJsonValue &ticketValue : testCase.value(QStringLiteral("tickets")).toArray()) {
        const QJsonObject ticket = ticketValue.toObject();
        QList<Money::Amount> amounts;
        QList<qint64> lineCents;
        // Within one ticket, every part is priced from order, which stays unchanged. after
        // collects the units charged and becomes the order for the next ticket.
        QList<Tickets::LineInput> after = order;
        for (const QJsonValue &part : ticket.value(QStringLiteral("charge")).toArray()) {
            const qsizetype index = part[QStringLiteral("line")].toInteger();
            const qint64 units = part[QStringLiteral("units")].toInteger() * (corrective ? -1 : 1);
            // A one-line list goes through moneyLines, so the line is converted exactly as it is
            // inside the whole order, fixed rate included.
            const Money::Line line = Tickets::moneyLines({order.at(index)}, fixedRate).first();
            lineCents.append(Money::partCents(line, units));
            amounts.append({line.vatRate, lineCents.last()});
            // In a corrective case both sides are negative. For example, -3 - (-1) = -2, so the
            // quantity still moves toward zero.
            after[index].quantity -= units;
        }
        QList<qint64> expectedLines;
        for (const QJsonValue &cents : ticket.value(QStringLiteral("amounts")).toArray())
            expectedLines.append(cents.toInteger());
        // The cents of each part must match the file exactly, in charge order.
        QCOMPARE(lineCents, expectedLines);

        const Money::Totals totals = Money::totals(amounts);
        const qint64 total = ticket.value(QStringLiteral("total")).toInteger();
        QCOMPARE(totals.totalCents, total);
        // The total from Money::totals must equal the plain sum of the parts, so grouping by rate
        // may not gain or lose a cent.
        QCOMPARE(std::accumulate(lineCents.cbegin(), lineCents.cend(), qint64(0)), total);
        const QJsonArray byRate = ticket.value(QStringLiteral("byRate")).toArray();
        // byRate must have as many entries as the file lists, compared position by position.
        QCOMPARE(totals.byRate.size(), byRate.size());
        for (qsizetype i = 0; i < byRate.size(); ++i) {
            const Money::RateTotal &rate = totals.byRate.at(i);
            QCOMPARE(rate.rate, byRate.at(i)[QStringLiteral("rate")].toDouble());
            QCOMPARE(rate.baseCents, byRate.at(i)[QStringLiteral("base")].toInteger());
            QCOMPARE(rate.taxCents, byRate.at(i)[QStringLiteral("tax")].toInteger());
            // Within each rate, base plus tax must equal that rate's total.
            QCOMPARE(rate.baseCents + rate.taxCents, rate.totalCents);
        }
        QCOMPARE(totals.baseCents + totals.taxCents, total);
        charged += total;
        // The reduced order carries into the next ticket.
        order = after;
    }
    // The parts add up to the whole, and what stays on the table is worth nothing more.
    QCOMPARE(charged, whole);
    // Whatever is left on the order, priced again, must total zero cents.
    QCOMPARE(Money::totals(Tickets::moneyLines(order, fixedRate)).totalCents, qint64(0));
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, because none of these checks touches
// widgets.
QTEST_GUILESS_MAIN(TestBackofficeUnits)
#include "tst_backofficeunits.moc"
