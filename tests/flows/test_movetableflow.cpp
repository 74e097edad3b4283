// Moving a table's order through MoveTableFlow against the real back office: onto a free table,
// onto an occupied one (the bills merge), a source order gone while the person chose, and a
// refusal, whose text reaches the person as the back office wrote it.

#include "flowfixture.h"

#include "flows/movetableflow.h"

#include <QTest>

namespace {
// Wraps a table already chosen, or none, in the task type the chooser callback has to return.
QCoro::Task<std::optional<TpvTable>> answer(std::optional<TpvTable> table)
{
    co_return table;
}
} // namespace

// One data-driven test moves a table's order through MoveTableFlow, with a chooser that can change
// the back office before it answers.
class TestMoveTableFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void moves_data();
    void moves();

private:
    // A round of one line on the table.
    void openOrder(qint64 tableId, const QString &description);
    // Descriptions of the table's current order lines, in the back office's order; empty when the
    // order has no lines.
    QStringList lineDescriptions(qint64 tableId);

    FlowFixture _f;
};

void TestMoveTableFlow::initTestCase()
{
    QString error;
    QVERIFY2(_f.start(QStringLiteral("test_movetableflow"), &error), qPrintable(error));
}

// Posts one line with no productId: quantity 1 at 2,00 and 10 % VAT.
void TestMoveTableFlow::openOrder(qint64 tableId, const QString &description)
{
    _f.call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId),
            QJsonDocument(QJsonObject{
                {QStringLiteral("lines"), QJsonArray{QJsonObject{{QStringLiteral("description"), description},
                                                                 {QStringLiteral("quantity"), 1},
                                                                 {QStringLiteral("unitPrice"), 2.0},
                                                                 {QStringLiteral("vatRate"), 10}}}}}));
}

QStringList TestMoveTableFlow::lineDescriptions(qint64 tableId)
{
    QStringList descriptions;
    for (const QJsonValue &line : _f.order(tableId).value(QStringLiteral("lines")).toArray())
        descriptions.append(line.toObject().value(QStringLiteral("description")).toString());
    return descriptions;
}

void TestMoveTableFlow::moves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to"); // empty: the person chooses none
    // Whether the destination already has its own order, so that the move merges the two bills.
    QTest::addColumn<bool>("toOccupied");
    // What happens on the back office while the sheet is open: "", "order gone", "refusal".
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("notice"); // empty: none
    // Whether the order must end up on the destination.
    QTest::addColumn<bool>("moved");

    // The notice text quotes both table names: "moved to" for a free table, "joined with" for an
    // occupied one.
    QTest::newRow("onto a free table") << "5"
                                       << "6" << false << ""
                                       << "\"5\" movida a \"6\"." << true;
    QTest::newRow("onto an occupied table, the bills merge") << "7"
                                                             << "8" << true << ""
                                                             << "\"7\" juntada con \"8\"." << true;
    // An empty destination gives toId 0: the chooser returns none, no notice is shown and no move
    // is posted.
    QTest::newRow("no destination chosen") << "T3"
                                           << "" << false << ""
                                           << "" << false;
    // The source line is zeroed while the person chooses, so the back office's answer about the
    // order being gone becomes the notice.
    QTest::newRow("the order was charged meanwhile") << "T4"
                                                     << "T5" << false << "order gone"
                                                     << "La mesa no tiene ningún pedido abierto." << false;
    // Shown as plain text: the marks are the back office's words, not formatting.
    QTest::newRow("refused, in the back office's words")
        << "T6"
        << "B3" << false << "refusal"
        << "No se puede juntar con <b>B3</b>: \"cerrada\" & fuera de turno." << false;
}

void TestMoveTableFlow::moves()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, toOccupied);
    QFETCH(QString, meanwhile);
    QFETCH(QString, notice);
    QFETCH(bool, moved);
    _f.newSession(QStringLiteral("TPV Barra"));
    const qint64 fromId = _f.table(from);
    // A toId of 0 only serves to match tables and build the path.
    const qint64 toId = to.isEmpty() ? 0 : _f.table(to);
    QVERIFY(fromId > 0);
    openOrder(fromId, QStringLiteral("Caña"));
    if (toOccupied)
        openOrder(toId, QStringLiteral("Patatas bravas"));
    // With no destination the path ends in /0; it is still built so the test can count that no
    // POST reached it.
    const QString movePath = QStringLiteral("/api/tpv/tables/%1/order/move/%2").arg(fromId).arg(toId);
    // Makes the back office answer the move with 409 and the expected notice as its message, so
    // the test can check that the text arrives unchanged.
    if (meanwhile == QStringLiteral("refusal"))
        _f.server->addFault(
            {{QStringLiteral("path"), movePath},
             {QStringLiteral("method"), QStringLiteral("POST")},
             {QStringLiteral("status"), 409},
             {QStringLiteral("body"),
              QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("message"), notice}})
                                    .toJson(QJsonDocument::Compact))}});
    // Counts all tables before the move, so the test can check that the offer leaves out exactly
    // one.
    const int tables = static_cast<int>(_f.call("GET", QStringLiteral("/api/tpv/tables")).array().size());

    QList<TpvTable> offered;
    // The chooser records what it was offered, may change the back office while the person is
    // choosing, then picks the table whose id is toId.
    const TableMove result = await(MoveTableFlow::move(
        fromId, from, [&](QList<TpvTable> tablesOffered) -> QCoro::Task<std::optional<TpvTable>> {
            offered = tablesOffered;
            // Setting the only line's quantity to 0 empties the source order before the flow posts
            // the move.
            if (meanwhile == QStringLiteral("order gone")) {
                const QJsonArray lines = _f.order(fromId).value(QStringLiteral("lines")).toArray();
                _f.call("PUT",
                        QStringLiteral("/api/tpv/tables/%1/order/lines/%2")
                            .arg(fromId)
                            .arg(lines.first().toObject().value(QStringLiteral("id")).toInteger()),
                        QJsonDocument(QJsonObject{{QStringLiteral("quantity"), 0}}));
            }
            std::optional<TpvTable> chosen;
            // The choice stays empty when toId is 0 or is not among the offered tables.
            for (const TpvTable &table : std::as_const(tablesOffered)) {
                if (table.id == toId)
                    chosen = table;
            }
            return answer(chosen);
        }));

    // Every other table is offered, as listed, with its state; never the moved one.
    QCOMPARE(offered.size(), tables - 1);
    for (const TpvTable &table : std::as_const(offered)) {
        QVERIFY(table.id != fromId);
        if (table.id == toId)
            QCOMPARE(table.isOccupied(), toOccupied);
    }
    // The notice must match exactly, including the refusal's quotes, marks and ampersand.
    QCOMPARE(result.notice.value_or(QString()), notice);
    // failed is true only when nothing moved and there is something to tell; an empty choice is
    // neither.
    QCOMPARE(result.failed, !moved && !notice.isEmpty());
    QCOMPARE(result.destination.has_value(), moved);
    if (moved) {
        QCOMPARE(result.destination->id, toId);
        // After a move the source table's order reads empty.
        QVERIFY(_f.order(fromId).isEmpty());
        QStringList expected{QStringLiteral("Caña")};
        if (toOccupied)
            expected.prepend(QStringLiteral("Patatas bravas"));
        // Both lists are sorted, because the order of the merged lines is not checked.
        QStringList lines = lineDescriptions(toId);
        lines.sort();
        expected.sort();
        QCOMPARE(lines, expected);
    } else {
        // In the order-gone row the source no longer holds the beer, so its lines are not
        // compared.
        if (meanwhile != QStringLiteral("order gone"))
            QCOMPARE(lineDescriptions(fromId), QStringList{QStringLiteral("Caña")});
        // A destination that was named but not moved onto must still have no lines.
        if (toId)
            QVERIFY(lineDescriptions(toId).isEmpty());
    }
    if (to.isEmpty())
        QCOMPARE(_f.server->countRequests(QStringLiteral("POST"), movePath), 0);
}

QTEST_MAIN(TestMoveTableFlow)
#include "test_movetableflow.moc"
