/*
 * Runs every back-office service operation against the test server under five statuses and checks
 * which ones it accepts as success and which make it fail with its own fixed message. The data
 * function builds one row per operation: a Call wrapping the service method, the path the server
 * answers on, a body that parses for that operation, the accepted statuses and the fallback text.
 * The test function primes that path with each status in turn and awaits the call. It then checks
 * that a 409 whose body carries a detail field surfaces that detail instead of the fallback.
 */
#include "datatest.h"

#include "services/cashsessionservice.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"

#include <QTest>

#include <functional>

namespace {

// Each operation as a task without result, so that one table covers every service.
using Call = std::function<QCoro::Task<void>()>;

// Turns a typed task into one that awaits it and drops the value, so operations returning lists,
// records, optionals or ids can share one Call column. The lambda captures operation by value, so
// the std::function lives as long as the Call. Whatever failure the inner task reports reaches
// awaitFailure through the co_await, which is what the table relies on.
template <typename T> Call ignoring(std::function<QCoro::Task<T>()> operation)
{
    return [operation]() -> QCoro::Task<void> { co_await operation(); };
}

const QString kSpaces = QStringLiteral("/api/tpv/spaces");
const QString kTables = QStringLiteral("/api/tpv/tables");
// One record that parses as a space; list rows wrap it as "[" + kSpaceJson + "]" so the same text
// serves both shapes.
const QByteArray kSpaceJson =
    R"({"id": 5, "name": "Terraza", "color": "#16a34a", "sortOrder": 1, "tableCount": 2})";
const QByteArray kTableJson = R"({"id": 9, "name": "T1", "capacity": 4, "status": "FREE", "spaceId": 5})";

const QString kSessions = QStringLiteral("/api/tpv/cash-sessions");
const QByteArray kSessionJson = R"({"id": 12, "status": "OPEN", "openedAt": "2026-03-05T09:00:00"})";

const QString kOrder = QStringLiteral("/api/tpv/tables/5/order");
const QByteArray kOrderJson = R"({"id": 30, "tableId": 5, "tableName": "T5", "status": "OPEN",
    "lines": [{"id": 301, "description": "Caña", "productId": 12, "quantity": 2, "unitPrice": 2, "vatRate": 10,
               "sentToKitchen": true, "roundNumber": 1}], "totalAmount": 4.4})";

// Builds the same line as 301 in kOrderJson, so addRound sends a round that matches the primed
// answer.
TpvRoundLine twoBeers()
{
    TpvRoundLine line;
    line.description = QStringLiteral("Caña");
    line.productId = 12;
    line.quantity = 2;
    line.unitPrice = 2;
    line.vatRate = 10;
    return line;
}

} // namespace

// Which statuses each back-office operation takes as success, the message a screen shows
// for any other, and the server's own reason shown instead when it gives one.
class TestServiceStatuses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void successStatusesAndMessages_data();
    void successStatusesAndMessages();

private:
    // One test-server session for every row, started once in initTestCase and given a fresh run
    // before each row.
    DataTestSession _session;
};

void TestServiceStatuses::initTestCase()
{
    QString error;
    // A failure here stops the whole test case with the server's error text, instead of letting
    // each row fail on its own.
    QVERIFY2(_session.start(QStringLiteral("test_servicestatuses"), &error), qPrintable(error));
}

void TestServiceStatuses::init()
{
    _session.freshRun();
}

void TestServiceStatuses::successStatusesAndMessages_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QList<int>>("successes");
    QTest::addColumn<QString>("fallback");

    using Spaces = TpvSpacesService;
    // Reads accept 200 only, so 201 and 204 must give the fallback even though the list body
    // parses.
    QTest::newRow("getSpaces") << ignoring<QList<TpvSpace>>([] { return Spaces().getSpaces(); }) << kSpaces
                               << "[" + kSpaceJson + "]" << QList<int>{200}
                               << QStringLiteral("No se pudieron cargar los espacios.");
    QTest::newRow("getTables") << ignoring<QList<TpvTable>>([] { return Spaces().getTables(); }) << kTables
                               << "[" + kTableJson + "]" << QList<int>{200}
                               << QStringLiteral("No se pudieron cargar las mesas.");
    // Creations also accept 201, the usual status for a new resource.
    QTest::newRow("createSpace") << ignoring<TpvSpace>([] {
        return Spaces().createSpace(QStringLiteral("Terraza"), QStringLiteral("#16a34a"));
    }) << kSpaces << kSpaceJson << QList<int>{200, 201}
                                 << QStringLiteral("No se pudo crear el espacio.");
    QTest::newRow("updateSpace") << ignoring<TpvSpace>([] {
        return Spaces().updateSpace(5, QStringLiteral("Terraza"), QStringLiteral("#16a34a"), 1);
    }) << kSpaces + "/5" << kSpaceJson
                                 << QList<int>{200} << QStringLiteral("No se pudo actualizar el espacio.");
    // deleteSpace already yields a task without result, so it goes straight into Call; deletions
    // accept 204, which carries no body.
    QTest::newRow("deleteSpace") << Call([] { return Spaces().deleteSpace(5); }) << kSpaces + "/5"
                                 << QByteArray() << QList<int>{200, 204}
                                 << QStringLiteral("No se pudo eliminar el espacio.");
    QTest::newRow("createTable") << ignoring<TpvTable>([] {
        return Spaces().createTable(QStringLiteral("T1"), std::nullopt, 5);
    }) << kTables << kTableJson << QList<int>{200, 201}
                                 << QStringLiteral("No se pudo crear la mesa.");
    QTest::newRow("updateTable") << ignoring<TpvTable>([] {
        return Spaces().updateTable(9, QStringLiteral("T1"), 4, 5, 0);
    }) << kTables + "/9" << kTableJson
                                 << QList<int>{200} << QStringLiteral("No se pudo actualizar la mesa.");
    QTest::newRow("updateTableStatus")
        << ignoring<TpvTable>([] { return Spaces().updateTableStatus(9, TpvTableStatus::occupied); })
        << kTables + "/9/status" << kTableJson << QList<int>{200}
        << QStringLiteral("No se pudo cambiar el estado de la mesa.");
    QTest::newRow("deleteTable") << Call([] { return Spaces().deleteTable(9); }) << kTables + "/9"
                                 << QByteArray() << QList<int>{200, 204}
                                 << QStringLiteral("No se pudo eliminar la mesa.");

    using Cash = CashSessionService;
    QTest::newRow("listSessions") << ignoring<QList<CashSession>>([] { return Cash().listSessions(); })
                                  << kSessions << "[" + kSessionJson + "]" << QList<int>{200}
                                  << QStringLiteral("No se pudo cargar el histórico de caja.");
    // The optional result lets a 204 count as success, meaning no session is open, not a failure.
    QTest::newRow("getOpenSession") << ignoring<std::optional<CashSession>>(
                                           [] { return Cash().getOpenSession(); })
                                    << kSessions + "/open" << kSessionJson << QList<int>{200, 204}
                                    << QStringLiteral("No se pudo consultar la caja.");
    // This answer has its own shape, so the row primes a body with suggestedAmount rather than a
    // session record.
    QTest::newRow("getSuggestedOpeningCash")
        << ignoring<SuggestedOpeningCash>([] { return Cash().getSuggestedOpeningCash(); })
        << kSessions + "/suggested-opening-cash" << QByteArray(R"({"suggestedAmount": 100})")
        << QList<int>{200} << QStringLiteral("No se pudo calcular el efectivo inicial sugerido.");
    QTest::newRow("openSession") << ignoring<CashSession>([] { return Cash().openSession(100.0, QString()); })
                                 << kSessions + "/open" << kSessionJson << QList<int>{200, 201}
                                 << QStringLiteral("No se pudo abrir la caja.");
    QTest::newRow("closeSession") << ignoring<CashSession>([] {
        return Cash().closeSession(250.0, QString());
    }) << kSessions + "/close" << kSessionJson
                                  << QList<int>{200} << QStringLiteral("No se pudo cerrar la caja.");

    using Orders = TpvOpenOrderService;
    QTest::newRow("listOpenOrders") << ignoring<QList<TpvOpenOrder>>([] { return Orders().listOpenOrders(); })
                                    << QStringLiteral("/api/tpv/open-orders") << "[" + kOrderJson + "]"
                                    << QList<int>{200}
                                    << QStringLiteral("No se pudieron cargar las mesas con pedido abierto.");
    // As with the open session, 204 means the table has no order and is accepted.
    QTest::newRow("getOrderForTable")
        << ignoring<std::optional<TpvOpenOrder>>([] { return Orders().getOrderForTable(5); }) << kOrder
        << kOrderJson << QList<int>{200, 204} << QStringLiteral("No se pudo cargar el pedido de la mesa.");
    QTest::newRow("addRound") << ignoring<TpvOpenOrder>([] { return Orders().addRound(5, {twoBeers()}); })
                              << kOrder + "/lines" << kOrderJson << QList<int>{200, 201}
                              << QStringLiteral("No se pudo añadir la ronda al pedido.");
    QTest::newRow("sendToKitchen") << ignoring<TpvOpenOrder>([] { return Orders().sendToKitchen(5); })
                                   << kOrder + "/send-to-kitchen" << kOrderJson << QList<int>{200}
                                   << QStringLiteral("No se pudo enviar el pedido a cocina.");
    // The answer to a line change is not read.
    QTest::newRow("updateLine") << Call([] { return Orders().updateLine(5, 301, 1, std::nullopt); })
                                << kOrder + "/lines/301" << QByteArray("no es JSON") << QList<int>{200}
                                << QStringLiteral("No se pudo modificar el pedido.");
    QTest::newRow("moveOrder") << ignoring<TpvOpenOrder>([] { return Orders().moveOrder(5, 8); })
                               << kOrder + "/move/8" << kOrderJson << QList<int>{200}
                               << QStringLiteral("No se pudo mover el pedido de mesa.");
    // The closing calls read a ticket id, so their body is a ticketId object rather than the order
    // record.
    QTest::newRow("closeOrder") << ignoring<qint64>([] {
        return Orders().closeOrder(5, QStringLiteral("Efectivo"), 2);
    }) << kOrder + "/close" << QByteArray(R"({"ticketId": 77})")
                                << QList<int>{200} << QStringLiteral("No se pudo cobrar la mesa.");
    // The partial close also reads tableFreed, here false.
    QTest::newRow("closePartial") << ignoring<TpvPartialCloseResult>([] {
        return Orders().closePartial(5, {{301, 1}}, QStringLiteral("Tarjeta"), 2);
    }) << kOrder + "/close-partial"
                                  << QByteArray(R"({"ticketId": 78, "tableFreed": false})") << QList<int>{200}
                                  << QStringLiteral("No se pudo cobrar esa parte de la mesa.");
}

void TestServiceStatuses::successStatusesAndMessages()
{
    QFETCH(Call, call);
    QFETCH(QString, path);
    QFETCH(QByteArray, record);
    QFETCH(QList<int>, successes);
    QFETCH(QString, fallback);

    // Every row meets the same five statuses; no row lists 404 or 409 as success, so those two
    // always check the fallback.
    for (const int status : {200, 201, 204, 404, 409}) {
        // A 204 is primed with no body; the other statuses get the row's record, so an accepted
        // status has something to parse and a refused one fails on status, not on the body.
        _session.answer(path, status, status == 204 ? QByteArray() : record);
        // For example getSpaces under 201: 201 is not in its list {200}, so failure must equal "No
        // se pudieron cargar los espacios.".
        const auto failure = awaitFailure(call());
        if (successes.contains(status))
            QVERIFY2(!failure,
                     qPrintable(QStringLiteral("%1: %2").arg(status).arg(failure.value_or(QString()))));
        else
            QVERIFY2(failure == fallback, qPrintable(QStringLiteral("%1: %2").arg(status).arg(
                                              failure.value_or(QStringLiteral("(sin fallo)")))));
    }
    // A refusal that gives its reason shows the reason, not the operation's own message.
    _session.answer(path, 409, R"({"detail": "La caja o la mesa está bloqueada."})");
    // A 409 is already shown to give the fallback when its body is a plain record, so this passes
    // only if the service reads the detail field and prefers it.
    QCOMPARE(awaitFailure(call()),
             std::optional<QString>(QStringLiteral("La caja o la mesa está bloqueada.")));
}

QTEST_GUILESS_MAIN(TestServiceStatuses)
#include "test_servicestatuses.moc"
