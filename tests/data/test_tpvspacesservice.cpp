/*
 * Tests TpvSpacesService in two ways. Canned answers from _session.answer check how lists of
 * spaces and tables are parsed: received order kept, defaults for missing fields, and one bad
 * record failing the whole list with a message naming the field. A canned 409 answer to a space
 * deletion checks how error bodies become failure messages. Calls to the live back office then
 * create, update and delete a space and a table and check the back office's refusals. The last
 * test shows getTablesInService reading a table occupied from its open order even when the listed
 * status says free.
 */
#include "datatest.h"

#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"

#include <QTest>

namespace {

// The paths that _session.answer uses to can the list responses.
const QString kSpaces = QStringLiteral("/api/tpv/spaces");
const QString kTables = QStringLiteral("/api/tpv/tables");

} // namespace

// Spaces and tables: records and failure messages (success statuses: test_servicestatuses).
class TestTpvSpacesService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsInTheOrderReceived();
    void oneBadRecordFailsTheList_data();
    void oneBadRecordFailsTheList();
    void failureMessages_data();
    void failureMessages();
    void roomsAndTablesOnTheBackOffice();
    void aTableWithAnOpenOrderReadsOccupied();

private:
    DataTestSession _session;
};

void TestTpvSpacesService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_tpvspacesservice"), &error), qPrintable(error));
}

void TestTpvSpacesService::init()
{
    _session.freshRun();
}

void TestTpvSpacesService::listsInTheOrderReceived()
{
    // Space 3 must stay first as received. The null color falls back to "#2563eb", and the missing
    // table count reads 0.
    _session.answer(kSpaces, 200,
                    R"([{"id": 3, "name": "Salón"}, {"id": 1, "name": "Barra", "color": null}])");
    const QList<TpvSpace> spaces = await(TpvSpacesService().getSpaces());
    QCOMPARE(spaces.size(), 2);
    QCOMPARE(spaces.at(0).id, 3);
    QCOMPARE(spaces.at(1).color, QStringLiteral("#2563eb"));
    QCOMPARE(spaces.at(1).tableCount, 0);

    _session.answer(kTables, 200,
                    R"([{"id": 4, "spaceId": 3, "status": "OCCUPIED"}, {"id": 2, "capacity": null}])");
    const QList<TpvTable> tables = await(TpvSpacesService().getTables());
    QCOMPARE(tables.size(), 2);
    QVERIFY(tables.at(0).isOccupied());
    QVERIFY(!tables.at(1).capacity);
}

void TestTpvSpacesService::oneBadRecordFailsTheList_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Each row has one faulty record or shape. The expected message names the field and the type
    // it should have, or says that a JSON list was expected.
    QTest::newRow("space without id")
        << kSpaces << QByteArray(R"([{"id": 1}, {"name": "Barra"}])")
        << QStringLiteral("Respuesta del servidor no válida: falta «id» (un número entero).");
    QTest::newRow("table name a number")
        << kTables << QByteArray(R"([{"id": 1, "name": 7}])")
        << QStringLiteral("Respuesta del servidor no válida: «name» debería ser un texto.");
    QTest::newRow("table capacity a text")
        << kTables << QByteArray(R"([{"id": 1, "capacity": "4"}])")
        << QStringLiteral("Respuesta del servidor no válida: «capacity» debería ser un número entero.");
    QTest::newRow("list of another shape")
        << kTables << QByteArray(R"({"content": []})")
        << QStringLiteral("Respuesta del servidor no válida: se esperaba una lista JSON.");
}

void TestTpvSpacesService::oneBadRecordFailsTheList()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    _session.answer(path, 200, body);
    // The path chooses which getter receives the canned body.
    const auto failure = path == kSpaces ? awaitFailure(TpvSpacesService().getSpaces())
                                         : awaitFailure(TpvSpacesService().getTables());
    QCOMPARE(failure, std::optional<QString>(message));
}

void TestTpvSpacesService::failureMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // A text "message" wins over "detail", and "detail" is used when "message" is missing or not a
    // text. An empty "message" gives an empty failure text. A body that is not JSON gives
    // deleteSpace's own fallback message.
    QTest::newRow("message") << QByteArray(R"({"message": "El espacio tiene mesas.", "detail": "x"})")
                             << QStringLiteral("El espacio tiene mesas.");
    QTest::newRow("detail only") << QByteArray(R"({"detail": "Ya existe una mesa con ese nombre."})")
                                 << QStringLiteral("Ya existe una mesa con ese nombre.");
    QTest::newRow("empty message") << QByteArray(R"({"message": ""})") << QString();
    QTest::newRow("message not a text, detail")
        << QByteArray(R"({"message": 4, "detail": "Detalle"})") << QStringLiteral("Detalle");
    QTest::newRow("not JSON") << QByteArray("<h1>Bad gateway</h1>")
                              << QStringLiteral("No se pudo eliminar el espacio.");
}

void TestTpvSpacesService::failureMessages()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Space 5 is answered with status 409 and the row's body.
    _session.answer(kSpaces + "/5", 409, body);
    QCOMPARE(awaitFailure(TpvSpacesService().deleteSpace(5)), std::optional<QString>(message));
}

void TestTpvSpacesService::roomsAndTablesOnTheBackOffice()
{
    TpvSpacesService service;
    const QList<TpvSpace> before = await(service.getSpaces());
    // The demo data is expected to have at least three spaces, each with tables.
    QVERIFY(before.size() >= 3);
    QVERIFY(std::all_of(before.cbegin(), before.cend(), [](const TpvSpace &s) { return s.tableCount > 0; }));

    const TpvSpace patio = await(service.createSpace(QStringLiteral("Patio"), QStringLiteral("#16a34a")));
    QCOMPARE(patio.name, QStringLiteral("Patio"));
    QCOMPARE(patio.tableCount, 0);
    // A table created without a capacity keeps none. It reports its space's name and starts free.
    const TpvTable table = await(service.createTable(QStringLiteral("P1"), std::nullopt, patio.id));
    QVERIFY(!table.capacity);
    QCOMPARE(table.spaceName, QStringLiteral("Patio"));
    QCOMPARE(table.status, TpvTableStatus::free);

    // The arguments are the id, name, capacity 6, space and sort order 3.
    const TpvTable changed = await(service.updateTable(table.id, QStringLiteral("P1"), 6, patio.id, 3));
    QCOMPARE(changed.capacity, std::optional<qint64>(6));
    QCOMPARE(changed.sortOrder, 3);
    QVERIFY(await(service.updateTableStatus(table.id, TpvTableStatus::occupied)).isOccupied());
    QVERIFY(!await(service.updateTableStatus(table.id, TpvTableStatus::free)).isOccupied());

    // Renames the space, keeps its color and sets sort order 9. The table count of 1 is table P1.
    const TpvSpace renamed =
        await(service.updateSpace(patio.id, QStringLiteral("Patio interior"), patio.color, 9));
    QCOMPARE(renamed.tableCount, 1);
    QCOMPARE(renamed.sortOrder, 9);
    // A space that still has tables cannot be deleted. The message names the renamed space and its
    // table count.
    QCOMPARE(awaitFailure(service.deleteSpace(patio.id)),
             std::optional<QString>(QStringLiteral("No se puede eliminar «Patio interior»: todavía tiene 1 "
                                                   "mesa. Elimina o mueve antes sus mesas.")));
    // A second table named "P1" in the same space is refused.
    QCOMPARE(awaitFailure(service.createTable(QStringLiteral("P1"), 2, patio.id)),
             std::optional<QString>(QStringLiteral("Ya hay una mesa «P1» en ese espacio.")));

    // The table is deleted first, because the space only deletes once it is empty. This brings the
    // space count back to where it started.
    await(service.deleteTable(table.id));
    await(service.deleteSpace(patio.id));
    QCOMPARE(await(service.getSpaces()).size(), before.size());
    QCOMPARE(awaitFailure(service.deleteTable(table.id)),
             std::optional<QString>(QStringLiteral("Mesa no encontrada.")));
}

// The order-taking screens take their tables from getTablesInService: a table holding an
// open order reads occupied even when the status stored for it says free.
void TestTpvSpacesService::aTableWithAnOpenOrderReadsOccupied()
{
    const QList<TpvTable> tables = await(TpvSpacesService().getTables());
    QVERIFY(tables.size() >= 3);
    // The second listed table gets a real open order through a direct POST.
    const qint64 withOrder = tables.at(1).id;
    QCOMPARE(_session
                 .call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(withOrder),
                       R"({"lines":[{"description":"Caña","quantity":1,"unitPrice":2,"vatRate":10}]})")
                 .status,
             200);
    // A status stored by hand, as an older back office allowed: every table "free".
    QByteArray allFree = "[";
    // Builds a JSON array of every table with status "FREE". A comma goes before each element
    // except the first, because the buffer holds only "[" until the first element is added, giving
    // "[{...},{...}]".
    for (const TpvTable &table : tables)
        allFree += QByteArray(allFree.size() > 1 ? "," : "") + R"({"id":)" + QByteArray::number(table.id) +
                   R"(,"name":")" + table.name.toUtf8() + R"(","status":"FREE"})";
    // Only the table listing is canned, so the open order posted above is what makes the table
    // read occupied.
    _session.answer(kTables, 200, allFree + "]");

    const QList<TpvTable> shown = await(TpvSpacesService().getTablesInService());
    QCOMPARE(shown.size(), tables.size());
    for (const TpvTable &table : shown)
        QCOMPARE(table.isOccupied(), table.id == withOrder);
    // Sends quantity 0 for the order's first line on that table; the reply is not checked.
    _session.call("PUT",
                  QStringLiteral("/api/tpv/tables/%1/order/lines/%2")
                      .arg(withOrder)
                      .arg(await(TpvOpenOrderService().getOrderForTable(withOrder))->lines.first().id),
                  R"({"quantity":0})");
}

QTEST_GUILESS_MAIN(TestTpvSpacesService)
#include "test_tpvspacesservice.moc"
