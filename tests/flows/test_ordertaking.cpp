// The order-taking model against the real back office: the tables overview as a till reads it.

#include "flowfixture.h"

#include "flows/tablesoverview.h"
#include "services/tpvopenorderservice.h"

#include <QTest>

class TestOrderTaking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void overviewSumsUpEveryTable_data();
    void overviewSumsUpEveryTable();

private:
    FlowFixture _f;
};

namespace {
TpvRoundLine roundLine(const Product &product, qint64 quantity)
{
    TpvRoundLine line;
    line.description = product.name;
    line.productId = product.id;
    line.quantity = quantity;
    line.unitPrice = product.price;
    line.vatRate = product.taxRate;
    return line;
}
} // namespace

void TestOrderTaking::initTestCase()
{
    QString error;
    QVERIFY2(_f.start(QStringLiteral("test_ordertaking"), &error), qPrintable(error));
    _f.newSession(QStringLiteral("TPV Barra"));
    const Product cana = _f.product(DemoBar::cana);
    const Product bravas = _f.product(DemoBar::bravas);
    TpvOpenOrderService orders;
    // T4: a round the kitchen has in part (2 beers sent, 3 bravas still waiting).
    const qint64 t4 = _f.table(QStringLiteral("T4"));
    const TpvOpenOrder round = await(orders.addRound(t4, {roundLine(cana, 2), roundLine(bravas, 3)}));
    await(orders.sendToKitchen(t4, QList<qint64>{round.lines.first().id}));
    // T5: everything sent.
    const qint64 t5 = _f.table(QStringLiteral("T5"));
    await(orders.addRound(t5, {roundLine(cana, 1)}));
    await(orders.sendToKitchen(t5));
}

void TestOrderTaking::init()
{
    _f.newSession(QStringLiteral("TPV Barra"));
}

void TestOrderTaking::overviewSumsUpEveryTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("occupied");
    QTest::addColumn<bool>("open");
    QTest::addColumn<qint64>("unitsNotSent");

    QTest::newRow("part sent") << QStringLiteral("T4") << true << true << qint64(3);
    QTest::newRow("all sent") << QStringLiteral("T5") << true << true << qint64(0);
    QTest::newRow("free") << QStringLiteral("T6") << false << false << qint64(0);
}

void TestOrderTaking::overviewSumsUpEveryTable()
{
    QFETCH(QString, table);
    QFETCH(bool, occupied);
    QFETCH(bool, open);
    QFETCH(qint64, unitsNotSent);

    const TablesOverview overview = await(TablesOverview::load());
    const qint64 id = _f.table(table);
    const std::optional<TpvTable> read = overview.table(id);
    QVERIFY(read);
    QCOMPARE(read->isOccupied(), occupied);
    QCOMPARE(overview.spaceName(*read), QStringLiteral("Terraza"));
    QVERIFY(!overview.spaces.isEmpty());
    const std::optional<OpenTable> openTable = overview.openTable(id);
    QCOMPARE(openTable.has_value(), open);
    if (!open) {
        QVERIFY(!overview.totals().contains(id));
        return;
    }
    QCOMPARE(openTable->tableName, table);
    QCOMPARE(openTable->spaceName, std::optional<QString>(QStringLiteral("Terraza")));
    QCOMPARE(openTable->unitsNotSent, unitsNotSent);
    const double total = _f.order(id).value(QStringLiteral("totalAmount")).toDouble();
    QVERIFY(total > 0);
    QCOMPARE(openTable->total, total);
    QCOMPARE(overview.totals().value(id), total);
    QVERIFY(!overview.otherTables(id).isEmpty());
    for (const TpvTable &other : overview.otherTables(id))
        QVERIFY(other.id != id);
}

QTEST_MAIN(TestOrderTaking)
#include "test_ordertaking.moc"
