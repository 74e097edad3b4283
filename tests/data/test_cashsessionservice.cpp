/*
 * Tests `CashSessionService` against a running back office through `DataTestSession`.
 * `initTestCase` starts the server once, and `init` gives each test a fresh logged-in run. Most
 * tests queue canned answers with `answer()`, which replaces the server's reply for the next
 * request to a path. They then await the service's call and inspect the parsed `CashSession`
 * records or the failure message. The last test uses the real server with no canned answers,
 * switching the current terminal to show that open sessions, closing and suggestions belong to one
 * till.
 */
#include "datatest.h"

#include "services/cashsessionservice.h"

#include <QTest>

namespace {

const QString kSessions = QStringLiteral("/api/tpv/cash-sessions");
// One well-formed open session. `malformedSessionsFailTheCall` puts it first in each list, so a
// failure can only come from the second entry.
const QByteArray kSessionJson = R"({"id": 12, "status": "OPEN", "openedAt": "2026-03-05T09:00:00"})";

} // namespace

// Cash sessions of the current terminal: records and messages (success statuses: test_servicestatuses).
class TestCashSessionService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void openSessionOrNone();
    void readsSessionsLeniently();
    void malformedSessionsFailTheCall_data();
    void malformedSessionsFailTheCall();
    void sessionsBelongToTheCurrentTerminal();

private:
    DataTestSession _session;
};

void TestCashSessionService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_cashsessionservice"), &error), qPrintable(error));
}

void TestCashSessionService::init()
{
    _session.freshRun();
}

void TestCashSessionService::openSessionOrNone()
{
    const QString open = kSessions + QStringLiteral("/open");
    // A 204 with no body reads as no open session rather than a failure. The method is pinned to
    // GET so only the lookup is answered.
    _session.answer(open, 204, QByteArray(), 1, QStringLiteral("GET"));
    QVERIFY(!await(CashSessionService().getOpenSession()));

    _session.answer(open, 200, kSessionJson, 1, QStringLiteral("GET"));
    const auto session = await(CashSessionService().getOpenSession());
    QVERIFY(session && session->isOpen());
    // The openedAt text has no offset and is compared with a local QDateTime of the same date and
    // time.
    QCOMPARE(session->openedAt, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));

    // On an error status the server's message field is shown as is. A body with no JSON message
    // falls back to the service's own text.
    _session.answer(open, 404, R"({"message": "El TPV no existe."})", 1, QStringLiteral("GET"));
    QCOMPARE(awaitFailure(CashSessionService().getOpenSession()),
             std::optional<QString>(QStringLiteral("El TPV no existe.")));
    _session.answer(open, 404, "Not Found", 1, QStringLiteral("GET"));
    QCOMPARE(awaitFailure(CashSessionService().getOpenSession()),
             std::optional<QString>(QStringLiteral("No se pudo consultar la caja.")));
}

void TestCashSessionService::readsSessionsLeniently()
{
    // The closed session mixes numbers, numeric strings and junk to show lenient reading. "150.00"
    // gives 150, and "no contado" for counted cash gives 0 rather than no value. The comma decimal
    // "1,5" in totalBase also gives 0, and an empty payment entry keeps its place with blank
    // fields.
    _session.answer(kSessions, 200, R"([
        {"id": 3, "openedAt": "2026-03-04T08:00:00Z", "closedAt": "2026-03-04T23:30:00Z", "closedByName": "Lola",
         "openingCash": "150.00", "countedCash": "no contado", "expectedCash": 410.5, "cashDifference": "-0.5",
         "totalSales": "123.45", "totalBase": "1,5", "totalTax": 11.2, "ticketCount": 7,
         "paymentMethodTotals": [{"paymentMethod": "Efectivo", "ticketCount": 5, "total": "260.5"}, {}],
         "vatBreakdown": [{"rate": "10", "taxableBase": 100, "taxAmount": "10.00"}]},
        {"id": 4, "openedAt": "2026-03-05T08:00:00+01:00", "status": "OPEN"}])");
    const QList<CashSession> sessions = await(CashSessionService().listSessions());
    QCOMPARE(sessions.size(), 2);
    const CashSession &closed = sessions.at(0);
    QVERIFY(!closed.isOpen());
    QCOMPARE(closed.openingCash, 150.0);
    QCOMPARE(closed.countedCash, std::optional<double>(0.0));
    QCOMPARE(closed.expectedCash, std::optional<double>(410.5));
    QCOMPARE(closed.cashDifference, std::optional<double>(-0.5));
    QCOMPARE(closed.totalSales, 123.45);
    QCOMPARE(closed.totalBase, 0.0);
    QCOMPARE(closed.paymentMethodTotals.at(0).total, 260.5);
    QCOMPARE(closed.paymentMethodTotals.at(1).paymentMethod, QString());
    QCOMPARE(closed.vatBreakdown.at(0).rate, 10.0);
    QCOMPARE(closed.vatBreakdown.at(0).taxAmount, 10.0);
    // The second entry has only id, date and status; it reads as open, with countedCash and
    // closedAt left empty.
    QVERIFY(sessions.at(1).isOpen());
    QVERIFY(!sessions.at(1).countedCash);
    QVERIFY(!sessions.at(1).closedAt);

    // A suggestion body without fromPreviousSession reads that flag as false, and the amount text
    // "80.5" as 80.5.
    _session.answer(kSessions + QStringLiteral("/suggested-opening-cash"), 200,
                    R"({"suggestedAmount": "80.5"})");
    const SuggestedOpeningCash suggestion = await(CashSessionService().getSuggestedOpeningCash());
    QCOMPARE(suggestion.suggestedAmount, 80.5);
    QVERIFY(!suggestion.fromPreviousSession);
}

void TestCashSessionService::malformedSessionsFailTheCall_data()
{
    QTest::addColumn<QByteArray>("session");
    // Unlike the amount fields above, a missing id or date, an unreadable date, a list that is not
    // a list or a fractional count fails the whole list call.
    QTest::newRow("no id") << QByteArray(R"({"openedAt": "2026-03-05T09:00:00"})");
    QTest::newRow("no openedAt") << QByteArray(R"({"id": 1})");
    QTest::newRow("openedAt not a date") << QByteArray(R"({"id": 1, "openedAt": "ayer"})");
    QTest::newRow("closedAt not a date")
        << QByteArray(R"({"id": 1, "openedAt": "2026-03-05T09:00:00", "closedAt": "luego"})");
    QTest::newRow("totals not a list")
        << QByteArray(R"({"id": 1, "openedAt": "2026-03-05T09:00:00", "vatBreakdown": {"rate": 10}})");
    QTest::newRow("ticketCount not whole")
        << QByteArray(R"({"id": 1, "openedAt": "2026-03-05T09:00:00", "ticketCount": 2.5})");
}

void TestCashSessionService::malformedSessionsFailTheCall()
{
    QFETCH(QByteArray, session);
    // The valid session comes first, so the call must fail even though part of the list decoded.
    _session.answer(kSessions, 200, "[" + kSessionJson + "," + session + "]");
    const auto failure = awaitFailure(CashSessionService().listSessions());
    QVERIFY(failure);
    // Decoding failures share the prefix "Respuesta del servidor no válida"; the full message is
    // printed if the check fails.
    QVERIFY2(failure->startsWith(QStringLiteral("Respuesta del servidor no válida")), qPrintable(*failure));
}

void TestCashSessionService::sessionsBelongToTheCurrentTerminal()
{
    // `TpvTerminalService` is shared by the process. The current terminal it holds decides which
    // till the cash-session calls act on, and the test needs at least two tills in the demo data.
    TpvTerminalService &terminals = TpvTerminalService::instance();
    const QList<TpvTerminal> tills = await(terminals.list());
    QVERIFY(tills.size() >= 2);
    CashSessionService service;

    await(terminals.setCurrentTerminal(tills.at(0).id));
    QVERIFY(!await(service.getOpenSession()));
    const CashSession opened = await(service.openSession(120.5, QStringLiteral("Cambio en monedas")));
    QVERIFY(opened.isOpen());
    QCOMPARE(opened.openingCash, 120.5);
    // A second open on the same till, while one is open, fails.
    QCOMPARE(awaitFailure(service.openSession(10.0, QString())).has_value(), true);

    // Another till, and no till at all, see no open session.
    await(terminals.setCurrentTerminal(tills.at(1).id));
    QVERIFY(!await(service.getOpenSession()));
    // With no current terminal, the lookup still succeeds and returns no session.
    await(terminals.setCurrentTerminal(std::nullopt));
    QVERIFY(!await(service.getOpenSession()));

    await(terminals.setCurrentTerminal(tills.at(0).id));
    QCOMPARE(await(service.getOpenSession())->id, opened.id);
    // Closing with 118.0 counted, against 120.5 expected from the opening float with no tickets,
    // gives a difference of 118.0 - 120.5 = -2.5.
    const CashSession closed = await(service.closeSession(118.0, QString()));
    QCOMPARE(closed.id, opened.id);
    QCOMPARE(closed.ticketCount, 0);
    QCOMPARE(closed.expectedCash, std::optional<double>(120.5));
    QCOMPARE(closed.cashDifference, std::optional<double>(-2.5));
    QVERIFY(closed.closedAt);

    // The next float proposed is what was counted.
    const SuggestedOpeningCash suggestion = await(service.getSuggestedOpeningCash());
    // The suggestion comes from the last closed session's counted cash, 118.0, not from its
    // opening 120.5.
    QVERIFY(suggestion.fromPreviousSession);
    QCOMPARE(suggestion.suggestedAmount, 118.0);
    // The just-closed session heads this till's list, and the other till's list does not contain
    // it.
    QCOMPARE(await(service.listSessions()).first().id, closed.id);
    await(terminals.setCurrentTerminal(tills.at(1).id));
    const QList<CashSession> others = await(service.listSessions());
    QVERIFY(std::none_of(others.cbegin(), others.cend(),
                         [&](const CashSession &s) { return s.id == closed.id; }));
}

QTEST_GUILESS_MAIN(TestCashSessionService)
#include "test_cashsessionservice.moc"
