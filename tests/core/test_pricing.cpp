// The till's one pricing rule against the table of awkward orders the back office's tests
// read too (tests/data/pricing-cases.json): what the till shows is what the ticket charges.

#include "models/carrito.h"
#include "models/pricing.h"
#include "models/tpvopenorder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <numeric>
#include <optional>

class TestPricing : public QObject
{
    Q_OBJECT
private slots:
    void sharedCases_data();
    void sharedCases();
    void centsRoundHalvesAwayFromZero_data();
    void centsRoundHalvesAwayFromZero();
};

namespace {

QJsonArray readSharedCases()
{
    QFile file(QStringLiteral(PRICING_CASES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray();
}

// The net unit price the catalogue keeps for a price typed with or without VAT.
double netPrice(const QJsonObject &line)
{
    const double price = line.value(QStringLiteral("price")).toDouble();
    const double rate = line.value(QStringLiteral("rate")).toDouble();
    return line.value(QStringLiteral("includesVat")).toBool() ? price / (1.0 + rate / 100.0) : price;
}

std::optional<double> fixedRateOf(const QJsonObject &testCase)
{
    const QJsonValue fixed = testCase.value(QStringLiteral("fixedRate"));
    return fixed.isDouble() ? std::optional<double>(fixed.toDouble()) : std::nullopt;
}

} // namespace

void TestPricing::sharedCases_data()
{
    QTest::addColumn<QJsonObject>("testCase");
    const QJsonArray cases = readSharedCases();
    QVERIFY2(!cases.isEmpty(), PRICING_CASES);
    for (const QJsonValue &value : cases)
        QTest::newRow(qPrintable(value[QStringLiteral("name")].toString())) << value.toObject();
}

void TestPricing::sharedCases()
{
    QFETCH(QJsonObject, testCase);
    const std::optional<double> fixedRate = fixedRateOf(testCase);
    const bool corrective = testCase.value(QStringLiteral("corrective")).toBool();

    // The table's open order as the back office lists it; a corrective ticket takes every
    // line back, its units negative.
    QList<TpvOpenOrderLine> order;
    for (const QJsonValue &value : testCase.value(QStringLiteral("lines")).toArray()) {
        TpvOpenOrderLine line;
        line.id = order.size() + 1;
        line.description = value[QStringLiteral("description")].toString();
        line.quantity = value[QStringLiteral("quantity")].toInteger() * (corrective ? -1 : 1);
        line.unitPrice = netPrice(value.toObject());
        line.vatRate = value[QStringLiteral("rate")].toDouble();
        order.append(line);
    }
    const qint64 whole = testCase.value(QStringLiteral("whole")).toInteger();
    QCOMPARE(Pricing::orderCents(order, fixedRate), whole);

    // Each ticket charges units of the lines that are left, as the split-bill sheet and the
    // back office do; the order then keeps the rest.
    qint64 charged = 0;
    for (const QJsonValue &ticketValue : testCase.value(QStringLiteral("tickets")).toArray()) {
        const QJsonObject ticket = ticketValue.toObject();
        QList<Pricing::Amount> amounts;
        QList<qint64> lineCents;
        QList<TpvOpenOrderLine> after = order;
        for (const QJsonValue &part : ticket.value(QStringLiteral("charge")).toArray()) {
            const qsizetype index = part[QStringLiteral("line")].toInteger();
            const qint64 units = part[QStringLiteral("units")].toInteger() * (corrective ? -1 : 1);
            const TpvOpenOrderLine &line = order.at(index);
            const qint64 cents = Pricing::partCents(line, units, fixedRate);
            lineCents.append(cents);
            amounts.append({Pricing::chargedRate(line.vatRate, fixedRate), cents});
            after[index].quantity -= units;
        }
        QList<qint64> expectedLines;
        for (const QJsonValue &cents : ticket.value(QStringLiteral("amounts")).toArray())
            expectedLines.append(cents.toInteger());
        QCOMPARE(lineCents, expectedLines);

        const Pricing::Totals totals = Pricing::totals(amounts);
        const qint64 total = ticket.value(QStringLiteral("total")).toInteger();
        QCOMPARE(totals.totalCents, total);
        QCOMPARE(std::accumulate(lineCents.cbegin(), lineCents.cend(), qint64(0)), total);
        const QJsonArray byRate = ticket.value(QStringLiteral("byRate")).toArray();
        QCOMPARE(totals.byRate.size(), byRate.size());
        for (qsizetype i = 0; i < byRate.size(); ++i) {
            const Pricing::RateTotal &rate = totals.byRate.at(i);
            QCOMPARE(rate.rate, byRate.at(i)[QStringLiteral("rate")].toDouble());
            QCOMPARE(rate.baseCents, byRate.at(i)[QStringLiteral("base")].toInteger());
            QCOMPARE(rate.taxCents, byRate.at(i)[QStringLiteral("tax")].toInteger());
            QCOMPARE(rate.baseCents + rate.taxCents, rate.totalCents);
        }
        QCOMPARE(totals.baseCents + totals.taxCents, total);
        charged += total;
        order = after;
    }
    // The parts of a table add up to its whole, and nothing is left on it.
    QCOMPARE(charged, whole);
    QCOMPARE(Pricing::orderCents(order, fixedRate), qint64(0));

    // The cart of the order-taking screen shows, before the round is sent, what the ticket
    // charging the whole order will charge.
    if (!corrective) {
        Carrito cart;
        qint64 id = 0;
        for (const QJsonValue &value : testCase.value(QStringLiteral("lines")).toArray()) {
            CarritoLinea line;
            line.product.id = ++id;
            line.product.name = value[QStringLiteral("description")].toString();
            line.product.price = netPrice(value.toObject());
            line.product.taxRate = value[QStringLiteral("rate")].toDouble();
            line.quantity = value[QStringLiteral("quantity")].toInt();
            cart.anadirLinea(line);
        }
        QCOMPARE(Pricing::cents(cart.total(fixedRate)), whole);
        const QList<TpvRoundLine> round = cart.ronda();
        for (qsizetype i = 0; i < round.size(); ++i)
            QCOMPARE(Pricing::cents(cart.lineas().at(i).lineTotal(fixedRate)),
                     Pricing::lineCents(round.at(i).unitPrice, round.at(i).quantity,
                                        Pricing::chargedRate(round.at(i).vatRate, fixedRate)));
    }
}

void TestPricing::centsRoundHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("euros");
    QTest::addColumn<qint64>("cents");
    // The same table as the back office's Api::toCents, so a half cent goes the same way.
    QTest::newRow("1,265 (held as 1,26499…)") << 1.265 << qint64(127);
    QTest::newRow("1,005 (held as 1,00499…)") << 1.005 << qint64(101);
    QTest::newRow("1,15 × 1,1") << 1.15 * 1.1 << qint64(127);
    QTest::newRow("2,675") << 2.675 << qint64(268);
    QTest::newRow("negative half") << -1.265 << qint64(-127);
    QTest::newRow("just under a half stays down") << 1.2649 << qint64(126);
    QTest::newRow("large half") << 12345678.125 << qint64(1234567813);
    QTest::newRow("0,13 / 1,04: a base on a half cent") << 0.13 / 1.04 << qint64(13);
}

void TestPricing::centsRoundHalvesAwayFromZero()
{
    QFETCH(double, euros);
    QFETCH(qint64, cents);
    QCOMPARE(Pricing::cents(euros), cents);
}

QTEST_GUILESS_MAIN(TestPricing)
#include "test_pricing.moc"
