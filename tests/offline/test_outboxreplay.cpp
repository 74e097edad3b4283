// Rounds taken while the back office is really stopped: they print at once, wait in the outbox,
// and once the same back office (same database, same address) runs again they reach it each once,
// in order on their table, without a ticket printed twice; a round it refuses waits among the
// rounds not accepted.

#include "await.h"
#include "serverfixture.h"
#include "testsession.h"

#include "escpos/virtualprinter.h"
#include "flows/offlineround.h"
#include "flows/outboxsender.h"
#include "services/avisosenvivo.h"
#include "services/comanderaservice.h"
#include "services/localstore.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvterminalservice.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A timer the test fires itself: a probe of 30 s takes no time.
class HandTimer : public TemporizadorReintento
{
public:
    // The timer writes its own address into the caller's pointer, because the sender and the
    // notices create their timers through a factory and the test can reach them no other way; the
    // pointer is valid only while the owner keeps the timer.
    explicit HandTimer(HandTimer **self) { *self = this; }
    // Each requested wait is recorded, and a new action replaces any one still pending, so only
    // the latest runs.
    void programar(std::chrono::milliseconds espera, std::function<void()> accion) override
    {
        waits.append(espera);
        _action = std::move(accion);
    }
    void cancelar() override { _action = nullptr; }
    bool armed() const { return static_cast<bool>(_action); }
    void fire()
    {
        // The action is moved out and cleared before it runs, so an action that calls programar
        // again arms a fresh action that is not wiped afterwards; firing an unarmed timer does
        // nothing.
        auto action = std::move(_action);
        _action = nullptr;
        if (action)
            action();
    }
    QList<std::chrono::milliseconds> waits;

private:
    std::function<void()> _action;
};

// The port is picked once, in initTestCase, so every restart of the back office listens at the
// same address the till already uses.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

CarritoLinea line(const Product &product, int quantity)
{
    // A cart line of the product and quantity, both optional fields left empty.
    return CarritoLinea{product, quantity, std::nullopt, std::nullopt};
}

// The lines of a table's order as "round:description×quantity[sent]".
QStringList orderLines(const QJsonObject &order)
{
    QStringList lines;
    for (const QJsonValue &value : order.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject object = value.toObject();
        // For example a line of round 2, "Caña", quantity 3, gives "2:Caña x3"; " unsent" is
        // appended only when sentToKitchen is false.
        lines.append(QStringLiteral("%1:%2 x%3%4")
                         .arg(object.value(QStringLiteral("roundNumber")).toInteger())
                         .arg(object.value(QStringLiteral("description")).toString())
                         .arg(object.value(QStringLiteral("quantity")).toInteger())
                         .arg(object.value(QStringLiteral("sentToKitchen")).toBool()
                                  ? QString()
                                  : QStringLiteral(" unsent")));
    }
    return lines;
}

// The business under which every round is queued, sent and read back.
const QString kBusiness = QStringLiteral("esquina");

} // namespace

class TestOutboxReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void roundsReachTheBackOfficeOnce_data();
    void roundsReachTheBackOfficeOnce();

private:
    bool startServer();
    // Destroying the fixture stops the back office; its database file stays in _folder, so the
    // next start sees the same data.
    void stopServer() { _server.reset(); }
    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {});
    qint64 tableId(const QString &name);

    // Outlives every case: it holds the back office database and one till file per case.
    QTemporaryDir _folder;
    quint16 _port = 0;
    std::unique_ptr<escpos::VirtualPrinter> _kitchen;
    std::unique_ptr<escpos::VirtualPrinter> _bar;
    std::unique_ptr<ServerFixture> _server;
    QByteArray _token;
    Product _cana;
    Product _bravas;
    std::optional<PrinterRouting> _routing;
    std::unique_ptr<LocalStore> _store;
    // Counts cases to name each till file.
    int _cases = 0;
};

bool TestOutboxReplay::startServer()
{
    // The same printer ports, database path and listen address each time, so a restart is the same
    // back office.
    _server = std::make_unique<ServerFixture>(
        QStringList{QStringLiteral("--demo-printer-kitchen-port"), QString::number(_kitchen->port()),
                    QStringLiteral("--demo-printer-bar-port"), QString::number(_bar->port()),
                    QStringLiteral("--db"), _folder.filePath(QStringLiteral("backoffice.sqlite")),
                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(_port)});
    return _server->isRunning();
}

QJsonObject TestOutboxReplay::call(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    // An empty body sends no body at all; a reply that is not a JSON object yields an empty
    // object.
    const ServerFixture::Reply reply =
        _server->call(method, path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(), _token);
    return QJsonDocument::fromJson(reply.body).object();
}

qint64 TestOutboxReplay::tableId(const QString &name)
{
    const ServerFixture::Reply reply = _server->call("GET", QStringLiteral("/api/tpv/tables"), {}, _token);
    for (const QJsonValue &value : QJsonDocument::fromJson(reply.body).array()) {
        if (value.toObject().value(QStringLiteral("name")).toString() == name)
            return value.toObject().value(QStringLiteral("id")).toInteger();
    }
    // Zero when no table has that name; callers treat zero as not found.
    return 0;
}

void TestOutboxReplay::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("test_outboxreplay"));
    TestSession::usePrivatePreferences();
    _kitchen = std::make_unique<escpos::VirtualPrinter>();
    _bar = std::make_unique<escpos::VirtualPrinter>();
    QVERIFY(_kitchen->listen() && _bar->listen());
    _port = freePort();
    // Shows the fixture's start error if the first start fails.
    QVERIFY2(startServer(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
}

void TestOutboxReplay::init()
{
    // A case that failed after stopping the server leaves no fixture, so the next case starts it
    // again here.
    if (!_server)
        QVERIFY(startServer());
    TestSession::fresh(_server.get());
    TestSession::logIn();
    std::optional<TpvTerminal> barTill;
    // The till is bound to the terminal named "TPV Barra"; its printer ids feed the routing below.
    for (const TpvTerminal &candidate : await(TpvTerminalService::instance().list())) {
        if (candidate.name == QStringLiteral("TPV Barra"))
            barTill = candidate;
    }
    QVERIFY(barTill);
    await(TpvTerminalService::instance().setCurrentTerminal(barTill->id));
    for (const Product &product : await(ComanderaService().getAllProducts())) {
        if (product.id == 1)
            _cana = product;
        if (product.id == 34)
            _bravas = product;
    }
    // Checking both categories confirms both products were found in the list.
    QVERIFY(_cana.category && _bravas.category);
    // What the till read while the back office answered: its printers and its terminal.
    _routing.emplace(await(ThermalPrinterApiService().list()), barTill->printerIds);
    // A till of its own per case: what one case leaves queued is no other's.
    _store = std::make_unique<LocalStore>(_folder.filePath(QStringLiteral("till/%1.sqlite").arg(++_cases)));
    QVERIFY(_store->available());
    // Printers go back to normal and empty, so a refusal or the counts of one case do not carry
    // into the next.
    _kitchen->setFault(escpos::FaultMode::normal());
    _bar->setFault(escpos::FaultMode::normal());
    _kitchen->clear();
    _bar->clear();
}

void TestOutboxReplay::cleanupTestCase()
{
    _store.reset();
    _server.reset();
}

void TestOutboxReplay::roundsReachTheBackOfficeOnce_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // How the till learns the back office is back: "probe" (its own timer) or "stream" (the live
    // notices reconnect).
    QTest::addColumn<QString>("wake");
    // "": nothing else; "kitchen off": the kitchen printer refused while the rounds were taken;
    // "answer lost": the back office took the first round before its answer was lost; "refused":
    // the second table is removed before the replay.
    QTest::addColumn<QString>("twist");

    // Each row uses its own table names, because the back office database is shared by all rows
    // and a table used earlier already has an order.
    QTest::newRow("three rounds on two tables, back by the probe") << "1"
                                                                   << "2"
                                                                   << "probe"
                                                                   << "";
    QTest::newRow("back when the live stream reconnects") << "3"
                                                          << "4"
                                                          << "stream"
                                                          << "";
    QTest::newRow("a printer off when taken prints on replay") << "5"
                                                               << "6"
                                                               << "probe"
                                                               << "kitchen off";
    QTest::newRow("taken before its answer was lost") << "7"
                                                      << "8"
                                                      << "probe"
                                                      << "answer lost";
    QTest::newRow("refused on replay") << "T1"
                                       << "T9"
                                       << "probe"
                                       << "refused";
}

void TestOutboxReplay::roundsReachTheBackOfficeOnce()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, wake);
    QFETCH(QString, twist);

    if (twist == QLatin1String("refused")) {
        // In the refused row the second table is created here, in the same space as the first, so
        // deleting it later touches no table another row uses.
        const qint64 space = call("GET", QStringLiteral("/api/tpv/tables/%1").arg(tableId(first)))
                                 .value(QStringLiteral("spaceId"))
                                 .toInteger();
        call("POST", QStringLiteral("/api/tpv/tables"),
             {{QStringLiteral("name"), second},
              {QStringLiteral("capacity"), 2},
              {QStringLiteral("spaceId"), space},
              {QStringLiteral("sortOrder"), 99}});
    }
    const qint64 one = tableId(first);
    const qint64 two = tableId(second);
    QVERIFY(one != 0 && two != 0);

    // Stopped before the rounds are taken, so each must go through the offline path.
    stopServer();
    if (twist == QLatin1String("kitchen off"))
        _kitchen->setFault(escpos::FaultMode::refuse());
    const RoundTaker taker{kBusiness, DemoUsers::waiterUser, 1};
    // Two rounds on table one and one on table two, so table one's order ends with round numbers 1
    // and 2.
    const QList<std::pair<qint64, QList<CarritoLinea>>> rounds{
        {one, {line(_cana, 1)}},
        {two, {line(_bravas, 1)}},
        {one, {line(_bravas, 2), line(_cana, 3)}},
    };
    for (const auto &[table, lines] : rounds) {
        const QueuedRound queued =
            await(OfflineRound::take(*_store, taker, table, QString::number(table), lines, *_routing));
        // Each take must give an id and no error although the back office is down.
        QVERIFY2(queued.id && !queued.error, qPrintable(queued.error.value_or(QString())));
    }
    // Each printed at once, on its family's printer.
    QTRY_COMPARE(_bar->documentCount(), 2);
    QTRY_COMPARE(_kitchen->documentCount(), twist == QLatin1String("kitchen off") ? 0 : 2);
    // The kitchen is back before the replay, so what it missed can print then.
    _kitchen->setFault(escpos::FaultMode::normal());

    HandTimer *probe = nullptr;
    // The factory fills probe through the reference it captures, via HandTimer's constructor.
    OutboxSender sender(*_store, kBusiness, [&probe] { return std::make_unique<HandTimer>(&probe); });
    QSignalSpy passes(&sender, &OutboxSender::passEnded);
    QSignalSpy refusals(&sender, &OutboxSender::roundRefused);
    sender.start();
    QTRY_COMPARE(passes.size(), 1);
    // The first pass, with the back office stopped, ends with 3 rounds still queued and its second
    // argument true; the last pass must end with 0 and false.
    QCOMPARE(passes.last(), (QVariantList{3, true}));
    // Probed again after 1 s, then 2 s.
    QVERIFY(probe->armed());
    probe->fire();
    QTRY_COMPARE(passes.size(), 2);
    // The recorded waits grow from 1 s to 2 s after the two failed passes.
    QCOMPARE(probe->waits,
             (QList<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));

    // The live notices were listening when the back office stopped: they keep trying.
    std::unique_ptr<AvisosEnVivo> notices;
    HandTimer *noticesTimer = nullptr;
    if (wake == QLatin1String("stream")) {
        // The notices get their own hand timer; with the back office down they must report the
        // channel cut before the restart.
        notices = std::make_unique<AvisosEnVivo>(
            [&noticesTimer] { return std::make_unique<HandTimer>(&noticesTimer); });
        sender.follow(*notices);
        QSignalSpy cut(notices.get(), &AvisosEnVivo::canalCortado);
        notices->iniciar();
        QTRY_COMPARE(cut.size(), 1);
    }

    // Same database and same port as before the stop.
    QVERIFY(startServer());
    if (twist == QLatin1String("answer lost")) {
        // The first round as its earlier attempt sent it, key and all; that answer never reaches
        // the sender.
        const OutboxRound taken = _store->pending(kBusiness).first();
        // Sent with the stored key and time, so the back office already holds round one; the
        // sender's replay with the same key must not add it again, which the expected order below
        // shows with a single "Caña x1".
        await(TpvOpenOrderService().replayRound(taken.tableId, taken.lines, taken.idempotencyKey,
                                                taken.takenAt));
    }
    if (twist == QLatin1String("refused")) {
        // Deleting table two makes its queued round refused on replay; the back office answers
        // 204.
        QCOMPARE(_server->call("DELETE", QStringLiteral("/api/tpv/tables/%1").arg(two), {}, _token).status,
                 204);
    }
    // Counts taken after the restart, so only what the replay prints is measured.
    const int kitchenBefore = _kitchen->documentCount();
    const int barBefore = _bar->documentCount();

    if (notices) {
        // The stream comes back on its own retry.
        QTRY_VERIFY(noticesTimer && noticesTimer->armed());
        noticesTimer->fire();
    } else {
        probe->fire();
    }
    // Waits for a pass that ends with its second argument false; it must leave 0 rounds queued.
    QTRY_VERIFY(passes.size() >= 3 && !passes.last().at(1).toBool());
    QCOMPARE(passes.last().at(0).toInt(), 0);
    if (notices)
        notices->detener();
    // The stream woke it: the sender's own probe was never fired again.
    QCOMPARE(probe->waits.size(), 2);

    const bool refused = twist == QLatin1String("refused");
    QCOMPARE(_store->pending(kBusiness).size(), 0);
    QCOMPARE(_store->refused(kBusiness).size(), refused ? 1 : 0);
    QCOMPARE(refusals.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(_store->refused(kBusiness).first().refusal,
                 std::optional<QString>(QStringLiteral("Mesa no encontrada.")));

    // None of these lines carries " unsent", so replayed rounds count as sent to the kitchen.
    QStringList firstExpected{QStringLiteral("1:Caña x1"), QStringLiteral("2:Patatas bravas x2"),
                              QStringLiteral("2:Caña x3")};
    QCOMPARE(orderLines(call("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(one))), firstExpected);
    if (!refused)
        QCOMPARE(orderLines(call("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(two))),
                 QStringList{QStringLiteral("1:Patatas bravas x1")});
    // Nothing printed twice; what the kitchen missed while off, once now.
    QCOMPARE(_bar->documentCount(), barBefore);
    // (one ticket per table).
    QTRY_COMPARE(_kitchen->documentCount(), kitchenBefore + (twist == QLatin1String("kitchen off") ? 2 : 0));
}

QTEST_GUILESS_MAIN(TestOutboxReplay)
#include "test_outboxreplay.moc"
