/*
 * Starts two server processes on one shared database and sends the same write through both at
 * once, then reads the result back, mostly through the first process. Server launches a process
 * and reads its announced address. Call and Answer carry one request and its raw reply. call and
 * ok send one request and wait for it, while start and race send two without waiting and collect
 * both answers. oneSideWins takes RaceRow objects as data rows: each setUp builds new tables,
 * tickets or terminals named with the shared counter _serial, and leaves their ids in _subject for
 * the matching check. initTestCase must run first, because it starts both processes and logs in
 * the two users whose tokens every later call uses.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Two server processes on one database (a SQLite file, or PostgreSQL) receive the two
// sides of a race at the same moment, many times over. Each rule that decides a write must
// hold across them: exactly one side wins, the loser gets the answer it would get a moment
// later (never 500), and the loser changes nothing.
namespace {

// A race can end in the same order by chance, so each is repeated eight times, each time on newly
// made objects.
constexpr int kRepetitions = 8;

struct Call
{
    QByteArray method;
    QString path;
    // An Undefined body means the request is sent with no payload at all, not with JSON null.
    QJsonValue body = QJsonValue(QJsonValue::Undefined);
};

struct Answer
{
    int status = 0;
    QByteArray body;

    // A body that is not a JSON object yields an empty object, and message() then returns an empty
    // string.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QString message() const { return object().value(QStringLiteral("message")).toString(); }
    // Only 2xx counts as a win; 0 from a missing reply and any 4xx or 5xx count as a loss.
    bool won() const { return status >= 200 && status < 300; }
};

// A server process started from DUZORODO_SERVER when set (an older build, to show that
// the races fail there), else from this build.
class Server
{
public:
    // Starts the program with a system-chosen port, the demo seed and test mode, then reads stdout
    // until the listening line appears.
    explicit Server(const QString &database)
    {
        // One line per request on stderr: thousands here, and nobody to read them.
        _process.setStandardErrorFile(QProcess::nullDevice());
        const QString program = qEnvironmentVariable("DUZORODO_SERVER", QStringLiteral(DUZORODO_SERVER_PATH));
        _process.start(program, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                 QStringLiteral("--db"), database, QStringLiteral("--seed"),
                                 QStringLiteral("demo"), QStringLiteral("--test-mode")});
        // The capture holds the whole base URL, including the port the system picked.
        static const QRegularExpression announce(
            QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        // Output is accumulated because the listening line can arrive split across several reads.
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // The wait ends on a match, when the process exits, or after 60 s; in the last two cases
        // _base stays an invalid QUrl, which the caller checks with isValid().
        while (!deadline.hasExpired() && _process.state() != QProcess::NotRunning) {
            // Waiting at most 200 ms per turn lets the loop notice both the deadline and a dead
            // process.
            _process.waitForReadyRead(200);
            out += _process.readAllStandardOutput();
            const auto match = announce.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                _base = QUrl(match.captured(1));
                return;
            }
        }
    }
    // Asks the process to end and kills it if it has not finished within 10 s.
    ~Server()
    {
        _process.terminate();
        if (!_process.waitForFinished(10000))
            _process.kill();
    }

    QUrl base() const { return _base; }

private:
    QProcess _process;
    QUrl _base;
};

} // namespace

class TestBackofficeRaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneSideWins_data();
    void oneSideWins();
    void bothSidesWinIntoOneOrder_data();
    void bothSidesWinIntoOneOrder();
    void crossingMovesEndInOneOrder();
    void otherTablesAndBusinessesDoNotWait();
    void triesRunOutWith503AndNothingWritten();

private:
    QByteArray logIn(const QString &user, const QString &password);
    Answer call(const Server &server, const Call &call, const QByteArray &token = {});
    Answer ok(const Call &call);
    // Sends `call` to `server` without waiting for its answer.
    std::unique_ptr<QNetworkReply> start(QNetworkAccessManager &manager, const Server &server,
                                         const Call &call);
    // Both calls sent at the same moment, the first to one process and the second to the other.
    std::pair<Answer, Answer> race(const Call &first, const Call &second);

    qint64 newTable(const QString &name);
    qint64 newTerminal(const QString &name);
    void addRound(qint64 table, int quantity = 1);
    Answer order(qint64 table);
    QList<QJsonObject> todaysTickets();

    // Holds the SQLite file shared by both processes when no other database is configured; it
    // lives as long as the test object.
    QTemporaryDir _folder;
    // Receives the setup calls, the reads and one side of every race.
    std::unique_ptr<Server> _one;
    // Receives the other side of each race and the replays of losing calls.
    std::unique_ptr<Server> _two;
    // The owner's token, sent by ok and by every call started through start and race.
    QByteArray _token;
    // A user of the second business, used only where that business's table is written.
    QByteArray _otherToken;
    // Advanced by each setup, so names stay unique across rows and repetitions on a database both
    // processes keep for the whole run.
    int _serial = 0;
    // What the current repetition set up (a ticket, tables, a terminal).
    QList<qint64> _subject;
};

void TestBackofficeRaces::initTestCase()
{
    // freshDatabase picks the database; only the in-memory case is replaced here.
    QString database = ServerFixture::freshDatabase();
    // Two processes need one file to share; ":memory:" would be one database each.
    if (database == QLatin1String(":memory:"))
        database = _folder.filePath(QStringLiteral("carreras.db"));
    // One after the other: the first loads the demo, the second finds it.
    _one = std::make_unique<Server>(database);
    // An invalid base means the process did not announce itself before exiting or within a minute.
    QVERIFY(_one->base().isValid());
    _two = std::make_unique<Server>(database);
    QVERIFY(_two->base().isValid());
    // Both tokens are issued by the first process and are then sent to either one.
    _token = logIn(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
    _otherToken = logIn(QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"));
    QVERIFY(!_otherToken.isEmpty());
}

// Always logs in through the first process; a refused login has no token field, so the result is
// then empty.
QByteArray TestBackofficeRaces::logIn(const QString &user, const QString &password)
{
    const Answer answer =
        call(*_one, {"POST", QStringLiteral("/api/auth"),
                     QJsonObject{{QStringLiteral("email"), user}, {QStringLiteral("password"), password}}});
    return answer.object().value(QStringLiteral("token")).toString().toUtf8();
}

Answer TestBackofficeRaces::call(const Server &server, const Call &call, const QByteArray &token)
{
    // An Undefined body is sent as an empty payload; any other value is serialised with toJson.
    HttpCall http(call.method, call.path, call.body.isUndefined() ? QByteArray() : toJson(call.body));
    // The JSON content type is set even on requests without a body.
    http.headers = {{"Content-Type", "application/json"}};
    // With an empty token no Authorization header is sent, which is how logIn calls the auth
    // endpoint.
    if (!token.isEmpty())
        http.headers.append({"Authorization", "Bearer " + token});
    const HttpResult result = send(server.base(), http);
    return {result.status, result.body};
}

// Always uses the first process and the owner token; a non-2xx answer only produces a warning with
// method, path, status and body, and is still returned, so a failed setup step shows up later as a
// wrong id or count.
Answer TestBackofficeRaces::ok(const Call &request)
{
    const Answer answer = call(*_one, request, _token);
    if (!answer.won())
        qWarning("%s %s: %d %s", request.method.constData(), qPrintable(request.path), answer.status,
                 answer.body.constData());
    return answer;
}

std::unique_ptr<QNetworkReply> TestBackofficeRaces::start(QNetworkAccessManager &manager,
                                                          const Server &server, const Call &call)
{
    // Resolving an absolute path against the base keeps its scheme, host and port and replaces
    // only the path.
    QNetworkRequest request(server.base().resolved(QUrl(call.path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Always the owner's token, unlike call, which takes the token as an argument.
    request.setRawHeader("Authorization", "Bearer " + _token);
    // A 30 s transfer timeout ends a stuck request, so the wait in race cannot hang for ever.
    request.setTransferTimeout(30000);
    // sendCustomRequest accepts any verb, DELETE included; the unique_ptr makes the caller own the
    // reply and delete it.
    return std::unique_ptr<QNetworkReply>(manager.sendCustomRequest(
        request, call.method, call.body.isUndefined() ? QByteArray() : toJson(call.body)));
}

std::pair<Answer, Answer> TestBackofficeRaces::race(const Call &first, const Call &second)
{
    // The manager is declared before the replies, so the replies are destroyed first when the
    // function returns.
    QNetworkAccessManager manager;
    // Both requests are queued before the event loop runs again, so neither process gets its
    // request well ahead of the other.
    const std::unique_ptr<QNetworkReply> a = start(manager, *_one, first);
    const std::unique_ptr<QNetworkReply> b = start(manager, *_two, second);
    // An answer still missing then shows as status 0 and fails the row.
    if (!QTest::qWaitFor([&] { return a->isFinished() && b->isFinished(); }, 30000))
        qWarning("a racing call got no answer within 30 s");
    // A reply that never got an HTTP status reads 0 from the attribute.
    const auto answer = [](QNetworkReply &reply) {
        return Answer{reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply.readAll()};
    };
    return {answer(*a), answer(*b)};
}

// Creates a table in space 1 through the first process and returns its id, or 0 when the answer
// carries no id.
qint64 TestBackofficeRaces::newTable(const QString &name)
{
    return ok({"POST", QStringLiteral("/api/tpv/tables"),
               QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("spaceId"), 1}}})
        .object()
        .value(QStringLiteral("id"))
        .toInteger();
}

// Creates a terminal and returns its id, or 0 when the answer carries no id.
qint64 TestBackofficeRaces::newTerminal(const QString &name)
{
    return ok({"POST", QStringLiteral("/api/tpv/terminals"), QJsonObject{{QStringLiteral("name"), name}}})
        .object()
        .value(QStringLiteral("id"))
        .toInteger();
}

// Adds one new round of a single line: quantity units at unit price 3 with VAT rate 10.
void TestBackofficeRaces::addRound(qint64 table, int quantity)
{
    ok({"POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(table),
        QJsonObject{{QStringLiteral("lines"),
                     QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Ración")},
                                            {QStringLiteral("quantity"), quantity},
                                            {QStringLiteral("unitPrice"), 3},
                                            {QStringLiteral("vatRate"), 10}}}}}});
}

// Uses call instead of ok, so a table without an order gives no warning; the tests read 200 as an
// order being present and 204 as none.
Answer TestBackofficeRaces::order(qint64 table)
{
    return call(*_one, {"GET", QStringLiteral("/api/tpv/tables/%1/order").arg(table)}, _token);
}

QList<QJsonObject> TestBackofficeRaces::todaysTickets()
{
    // Today's date is passed as both from and to, so the listing covers that one day.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QList<QJsonObject> tickets;
    // Pages count from 0: with totalPages 3 the loop reads pages 0, 1 and 2 and returns after page
    // 2, since 2 + 1 >= 3. A listing without totalPages reads 0, so the loop stops after the first
    // page.
    for (int page = 0;; ++page) {
        const QJsonObject listing =
            ok({"GET", QStringLiteral("/api/tickets?page=%1&size=500&from=%2&to=%2").arg(page).arg(today)})
                .object();
        for (const QJsonValue &ticket : listing.value(QStringLiteral("content")).toArray())
            tickets.append(ticket.toObject());
        if (page + 1 >= listing.value(QStringLiteral("totalPages")).toInt())
            return tickets;
    }
}

// Each row: what to set up for repetition `n` (returning the two racing calls), and what
// must hold afterwards whichever side won. The loser is refused with 409, or with 404 in the
// one row where the winner removes what the loser names.
struct RaceRow
{
    // Builds new objects for repetition n and returns the two racing calls; check runs after the
    // race and the replay of the losing call.
    std::function<std::pair<Call, Call>(int n)> setUp;
    std::function<void(int n)> check;
    // The statuses accepted from the losing side.
    QList<int> losing = {409};
};
// Lets a shared_ptr to a row be stored in a QTest data column.
Q_DECLARE_METATYPE(std::shared_ptr<RaceRow>)

void TestBackofficeRaces::oneSideWins_data()
{
    QTest::addColumn<std::shared_ptr<RaceRow>>("row");
    // Wraps each row in a shared_ptr and files it under the given row name.
    const auto add = [](const char *name, RaceRow row) {
        QTest::newRow(name) << std::make_shared<RaceRow>(std::move(row));
    };
    // Builds a row for a create endpoint at path: both sides post the same new name, once as
    // written and once upper-cased, together with the other fields in body.
    const auto named = [this](const QString &path, const QString &kind, QJsonObject body) {
        return RaceRow{[=, this](int) {
                           // The same name in two spellings: case is folded on both engines.
                           const QString name = QStringLiteral("Salón %1 %2").arg(kind).arg(++_serial);
                           QJsonObject lower = body, upper = body;
                           lower.insert(QStringLiteral("name"), name);
                           upper.insert(QStringLiteral("name"), name.toUpper());
                           return std::pair<Call, Call>{{"POST", path, lower}, {"POST", path, upper}};
                       },
                       [=, this](int) {
                           // Rebuilds the name from _serial, which setUp has just advanced, and
                           // compares case-folded, so either spelling matches; exactly one item
                           // may carry the name.
                           const QString name = QStringLiteral("salón %1 %2").arg(kind).arg(_serial);
                           int count = 0;
                           for (const QJsonValue &item : ok({"GET", path}).array())
                               count +=
                                   item.toObject().value(QStringLiteral("name")).toString().toCaseFolded() ==
                                   name.toCaseFolded();
                           QCOMPARE(count, 1);
                       }};
    };
    add("one corrective ticket per ticket",
        {[this](int) {
             // Closing a new table in cash yields a ticket; both sides then amend that same
             // ticket.
             const qint64 table = newTable(QStringLiteral("Rect %1").arg(++_serial));
             addRound(table);
             const qint64 ticket = ok({"POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(table),
                                       QJsonObject{{QStringLiteral("seriesId"), 1},
                                                   {QStringLiteral("paymentMethod"), "Efectivo"}}})
                                       .object()
                                       .value(QStringLiteral("ticketId"))
                                       .toInteger();
             // The ticket id is kept for the check, which counts today's tickets whose
             // amendTicketId points to it.
             _subject = {ticket};
             const Call amend{"POST", QStringLiteral("/api/tickets/%1/amend").arg(ticket)};
             return std::pair<Call, Call>{amend, amend};
         },
         [this](int) {
             int corrections = 0;
             for (const QJsonObject &ticket : todaysTickets())
                 corrections += ticket.value(QStringLiteral("amendTicketId")).toInteger() == _subject[0];
             QCOMPARE(corrections, 1);
         }});
    add("unique space name", named(QStringLiteral("/api/tpv/spaces"), QStringLiteral("espacio"), {}));
    add("unique family name", named(QStringLiteral("/api/categories"), QStringLiteral("familia"), {}));
    // A printer also needs an address, port, paper width, default flag and category list; named
    // adds only the name.
    add("unique printer name", named(QStringLiteral("/api/thermal-printers"), QStringLiteral("impresora"),
                                     {{QStringLiteral("ipAddress"), QStringLiteral("127.0.0.1")},
                                      {QStringLiteral("port"), 9100},
                                      {QStringLiteral("paperWidth"), QStringLiteral("MM80")},
                                      {QStringLiteral("isDefault"), false},
                                      {QStringLiteral("categoryIds"), QJsonArray()}}));
    add("unique terminal name", named(QStringLiteral("/api/tpv/terminals"), QStringLiteral("tpv"), {}));
    // The source must still have its order when it moves: the loser finds it gone.
    add("one order moved to two tables",
        {[this](int) {
             // One origin table with a round and two free targets; each side moves the origin's
             // order to a different target.
             const int n = ++_serial;
             _subject = {newTable(QStringLiteral("Origen %1").arg(n)),
                         newTable(QStringLiteral("Destino A %1").arg(n)),
                         newTable(QStringLiteral("Destino B %1").arg(n))};
             addRound(_subject[0]);
             const QString move = QStringLiteral("/api/tpv/tables/%1/order/move/%2");
             return std::pair<Call, Call>{{"POST", move.arg(_subject[0]).arg(_subject[1])},
                                          {"POST", move.arg(_subject[0]).arg(_subject[2])}};
         },
         [this](int) {
             // Each of the three tables must show OCCUPIED exactly when it has an order.
             int withOrder = 0;
             for (const qint64 id : std::as_const(_subject)) {
                 const bool hasOrder = order(id).status == 200;
                 withOrder += hasOrder;
                 // No table is left occupied without an order.
                 QCOMPARE(ok({"GET", QStringLiteral("/api/tpv/tables/%1").arg(id)})
                              .object()
                              .value(QStringLiteral("status"))
                              .toString(),
                          hasOrder ? QStringLiteral("OCCUPIED") : QStringLiteral("FREE"));
             }
             // Exactly one table holds the order, and the next line rules out the origin, so the
             // order went to one of the targets.
             QCOMPARE(withOrder, 1);
             QCOMPARE(order(_subject[0]).status, 204);
         }});
    add("one table charged twice",
        {[this](int) {
             // Both sides send the same close, with the same series and payment, for one table
             // holding a single round.
             const qint64 table = newTable(QStringLiteral("Cobro %1").arg(++_serial));
             addRound(table);
             const Call close{"POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(table),
                              QJsonObject{{QStringLiteral("seriesId"), 1},
                                          {QStringLiteral("paymentMethod"), QStringLiteral("Tarjeta")}}};
             return std::pair<Call, Call>{close, close};
         },
         [this](int) {
             int tickets = 0;
             for (const QJsonObject &ticket : todaysTickets())
                 tickets += ticket.value(QStringLiteral("tableName")).toString() ==
                            QStringLiteral("Cobro %1").arg(_serial);
             QCOMPARE(tickets, 1);
         }});
    add("units left to charge",
        {[this](int) {
             // The table gets one line of 3 units and both sides charge 2 of them: the first
             // leaves 1 unit, and the second, needing 2 of that 1, must be refused.
             const qint64 table = newTable(QStringLiteral("Parcial %1").arg(++_serial));
             addRound(table, 3);
             // The line id is taken from the order's first line, the only line just added.
             const qint64 line = order(table)
                                     .object()
                                     .value(QStringLiteral("lines"))
                                     .toArray()
                                     .first()
                                     .toObject()
                                     .value(QStringLiteral("id"))
                                     .toInteger();
             _subject = {table};
             const Call part{"POST", QStringLiteral("/api/tpv/tables/%1/order/close-partial").arg(table),
                             QJsonObject{{QStringLiteral("seriesId"), 1},
                                         {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")},
                                         {QStringLiteral("lines"),
                                          QJsonArray{QJsonObject{{QStringLiteral("lineId"), line},
                                                                 {QStringLiteral("quantity"), 2}}}}}};
             return std::pair<Call, Call>{part, part};
         },
         [this](int) {
             // After one partial charge, one line with 1 unit must remain.
             const QJsonArray lines = order(_subject[0]).object().value(QStringLiteral("lines")).toArray();
             QCOMPARE(lines.size(), 1);
             QCOMPARE(lines.first().toObject().value(QStringLiteral("quantity")).toInt(), 1);
         }});
    // A table with an open order cannot go; a table that is gone takes no round.
    add("a first round while its table is removed",
        {[this](int) {
             // A new empty table; one side deletes it while the other adds its first round.
             _subject = {newTable(QStringLiteral("Quitar %1").arg(++_serial))};
             const QString path = QStringLiteral("/api/tpv/tables/%1").arg(_subject[0]);
             return std::pair<Call, Call>{
                 {"DELETE", path},
                 {"POST", path + QStringLiteral("/order/lines"),
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 1},
                                                      {QStringLiteral("unitPrice"), 2},
                                                      {QStringLiteral("vatRate"), 10}}}}}}};
         },
         [this](int) {
             // The table must exist exactly when it has an order: either the delete won and both
             // are gone, or the round won and the table stayed with its order.
             const bool exists = ok({"GET", QStringLiteral("/api/tpv/tables/%1").arg(_subject[0])}).won();
             QCOMPARE(exists, order(_subject[0]).status == 200);
         },
         {409, 404}});
    // Builds an open or a close call for a terminal; both cash amounts are sent whichever action
    // is named.
    const auto cash = [](const char *action, qint64 terminal) {
        return Call{"POST", QStringLiteral("/api/tpv/cash-sessions/%1").arg(QLatin1String(action)),
                    QJsonObject{{QStringLiteral("terminalId"), terminal},
                                {QStringLiteral("openingCash"), 100},
                                {QStringLiteral("countedCash"), 100}}};
    };
    // Lists a terminal's cash sessions through the first process.
    const auto sessions = [this](qint64 terminal) {
        return ok({"GET", QStringLiteral("/api/tpv/cash-sessions?terminalId=%1").arg(terminal)}).array();
    };
    add("one open cash session per terminal",
        {[=, this](int) {
             // A new terminal; both sides try to open its cash at the same time, and the check
             // allows one session.
             _subject = {newTerminal(QStringLiteral("Caja abre %1").arg(++_serial))};
             return std::pair<Call, Call>{cash("open", _subject[0]), cash("open", _subject[0])};
         },
         [=, this](int) { QCOMPARE(sessions(_subject[0]).size(), 1); }});
    add("one closing of a cash session",
        {[=, this](int) {
             // The cash is opened first, then both sides close it; one session must remain and be
             // CLOSED.
             _subject = {newTerminal(QStringLiteral("Caja cierra %1").arg(++_serial))};
             ok(cash("open", _subject[0]));
             return std::pair<Call, Call>{cash("close", _subject[0]), cash("close", _subject[0])};
         },
         [=, this](int) {
             const QJsonArray list = sessions(_subject[0]);
             QCOMPARE(list.size(), 1);
             QCOMPARE(list.first().toObject().value(QStringLiteral("status")).toString(),
                      QStringLiteral("CLOSED"));
         }});
    // Opening the cash needs an active terminal; deactivating it needs its cash closed.
    add("deactivating a terminal while its cash opens",
        {[=, this](int) {
             // A new active terminal; one side deactivates it while the other opens its cash.
             _subject = {newTerminal(QStringLiteral("Baja %1").arg(++_serial))};
             return std::pair<Call, Call>{
                 {"POST", QStringLiteral("/api/tpv/terminals/%1/deactivate").arg(_subject[0])},
                 cash("open", _subject[0])};
         },
         [=, this](int) {
             const bool active = ok({"GET", QStringLiteral("/api/tpv/terminals/%1").arg(_subject[0])})
                                     .object()
                                     .value(QStringLiteral("active"))
                                     .toBool();
             // Any listed session counts as the cash having been opened.
             const bool open = !sessions(_subject[0]).isEmpty();
             // Either the opening won and the terminal stays active with a session, or
             // deactivation won and there is no session.
             QVERIFY2(active == open, "an inactive terminal with an open cash, or neither change");
         }});
}

void TestBackofficeRaces::oneSideWins()
{
    QFETCH(std::shared_ptr<RaceRow>, row);
    // Each repetition sets up new objects, races, replays the loser and runs the row's check
    // before the next one starts.
    for (int n = 0; n < kRepetitions; ++n) {
        const auto [first, second] = row->setUp(n);
        const auto [a, b] = race(first, second);
        // Exactly one side must have a 2xx answer; on failure the message shows the repetition
        // with both statuses and bodies.
        QVERIFY2(a.won() != b.won(), qPrintable(QStringLiteral("repetition %1: %2 %3 / %4 %5")
                                                    .arg(n)
                                                    .arg(a.status)
                                                    .arg(QString::fromUtf8(a.body))
                                                    .arg(b.status)
                                                    .arg(QString::fromUtf8(b.body))));
        // The loser is whichever side did not win, paired with the call it sent.
        const Answer &lost = a.won() ? b : a;
        const Call &loser = a.won() ? second : first;
        QVERIFY2(row->losing.contains(lost.status),
                 qPrintable(QString::number(lost.status) + QLatin1Char(' ') + QString::fromUtf8(lost.body)));
        // A refusal must explain itself in a message field.
        QVERIFY(!lost.message().isEmpty());
        // The same answer as the same call a moment later, which changes nothing either.
        const Answer later = call(*_two, loser, _token);
        // The replay always goes to the second process, whichever process the losing call first
        // went to.
        QCOMPARE(later.status, lost.status);
        QCOMPARE(later.message(), lost.message());
        row->check(n);
        // A failed QCOMPARE inside check returns only from that lambda and the loop would go on,
        // so the failure is checked here and the test stops, naming the repetition.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("repetition %1").arg(n)));
    }
}

void TestBackofficeRaces::bothSidesWinIntoOneOrder_data()
{
    // false races two first rounds on one table; true races two tables being moved onto one table.
    QTest::addColumn<bool>("moving");
    // The first rounds of a free table, from two tills at once: one order, two rounds.
    QTest::newRow("first rounds of one table") << false;
    // Two tables moved onto one free table at once: one moves, the other merges into it.
    QTest::newRow("two tables moved onto one") << true;
}

void TestBackofficeRaces::bothSidesWinIntoOneOrder()
{
    QFETCH(bool, moving);
    const QJsonObject round{{QStringLiteral("lines"),
                             QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                    {QStringLiteral("quantity"), 1},
                                                    {QStringLiteral("unitPrice"), 2},
                                                    {QStringLiteral("vatRate"), 10}}}}};
    for (int n = 0; n < kRepetitions; ++n) {
        const int serial = ++_serial;
        // A new free table that both sides write into.
        const qint64 target = newTable(QStringLiteral("Juntas %1").arg(serial));
        std::pair<Call, Call> calls;
        QList<qint64> sources;
        // Each source gets one round, so the target should end with two lines.
        if (moving) {
            sources = {newTable(QStringLiteral("Junta A %1").arg(serial)),
                       newTable(QStringLiteral("Junta B %1").arg(serial))};
            addRound(sources[0]);
            addRound(sources[1]);
            const QString move = QStringLiteral("/api/tpv/tables/%1/order/move/%2");
            calls = {{"POST", move.arg(sources[0]).arg(target)}, {"POST", move.arg(sources[1]).arg(target)}};
        } else {
            // The same first round is posted twice to the free target.
            const Call add{"POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(target), round};
            calls = {add, add};
        }
        const auto [a, b] = race(calls.first, calls.second);
        // Here both sides must succeed; neither is refused.
        QCOMPARE(a.status, 200);
        QCOMPARE(b.status, 200);
        const QJsonArray lines = order(target).object().value(QStringLiteral("lines")).toArray();
        // Two lines: one from each side.
        QCOMPARE(lines.size(), 2);
        QSet<int> rounds;
        for (const QJsonValue &line : lines)
            rounds.insert(line.toObject().value(QStringLiteral("roundNumber")).toInt());
        // Round numbers are checked only when adding: the two rounds must be numbered 1 and 2, not
        // both 1.
        if (!moving)
            QCOMPARE(rounds, (QSet<int>{1, 2}));
        // Both sources must end without an order; the list is empty when nothing was moved.
        for (const qint64 source : std::as_const(sources))
            QCOMPARE(order(source).status, 204);
    }
}

void TestBackofficeRaces::crossingMovesEndInOneOrder()
{
    // Each move locks its source and then its target, so on PostgreSQL these two meet in a
    // deadlock: the database breaks it and the loser runs again. Whichever order they end up
    // in, both tables' lines end in one order, and nobody gets a 500 or a 503.
    for (int n = 0; n < kRepetitions; ++n) {
        const int serial = ++_serial;
        // Two tables, each with one round; each side moves its table's order onto the other.
        const qint64 x = newTable(QStringLiteral("Cruce X %1").arg(serial));
        const qint64 y = newTable(QStringLiteral("Cruce Y %1").arg(serial));
        addRound(x);
        addRound(y);
        const QString move = QStringLiteral("/api/tpv/tables/%1/order/move/%2");
        const auto [a, b] = race({"POST", move.arg(x).arg(y)}, {"POST", move.arg(y).arg(x)});
        // Each answer must be 200 or 409; any other status fails with its body.
        for (const Answer &answer : {a, b})
            QVERIFY2(answer.status == 200 || answer.status == 409,
                     qPrintable(QString::number(answer.status) + QLatin1Char(' ') +
                                QString::fromUtf8(answer.body)));
        // At least one move must succeed.
        QVERIFY(a.won() || b.won());
        const Answer onX = order(x);
        const Answer onY = order(y);
        // Exactly one of the two tables keeps an order.
        QCOMPARE((onX.status == 200) + (onY.status == 200), 1);
        // That order holds both lines, one from each table.
        QCOMPARE((onX.status == 200 ? onX : onY).object().value(QStringLiteral("lines")).toArray().size(), 2);
    }
}

void TestBackofficeRaces::otherTablesAndBusinessesDoNotWait()
{
    if (qEnvironmentVariableIsEmpty("DUZORODO_TEST_POSTGRESQL"))
        QSKIP("SQLite has one writer at a time by design; this holds on PostgreSQL");
    // Two tables of the owner's business: one whose round is held, and a neighbour written while
    // it is held.
    const qint64 held = newTable(QStringLiteral("Retenida"));
    const qint64 neighbour = newTable(QStringLiteral("Vecina"));
    // Table 21 and series 3 are Bar Otro's.
    constexpr qint64 otherTable = 21;
    // Through the test-mode endpoint on the first process, asks that a round posted to the held
    // table be held for 2000 ms; the endpoint answers 204.
    QVERIFY(
        ok({"POST", QStringLiteral("/__test/faults"),
            QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/tpv/tables/%1/order/lines").arg(held)},
                        {QStringLiteral("holdMs"), 2000}}})
            .status == 204);

    // A raw manager is used because this one request must stay open while the calls below run.
    QNetworkAccessManager manager;
    QNetworkRequest request(
        _one->base().resolved(QUrl(QStringLiteral("/api/tpv/tables/%1/order/lines").arg(held))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + _token);
    const QByteArray round =
        toJson(QJsonObject{{QStringLiteral("lines"),
                            QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                   {QStringLiteral("quantity"), 1},
                                                   {QStringLiteral("unitPrice"), 2},
                                                   {QStringLiteral("vatRate"), 10}}}}});
    QElapsedTimer heldFor;
    heldFor.start();
    // The timer starts just before the send, so the elapsed check at the end covers the whole
    // hold.
    std::unique_ptr<QNetworkReply> holding(manager.post(request, round));
    bool sent = false;
    // The body counts as sent once done equals a known positive total; reports made before the
    // size is known are ignored.
    connect(holding.get(), &QNetworkReply::uploadProgress, this,
            [&sent](qint64 done, qint64 total) { sent = sent || (total > 0 && done == total); });
    // Waits until the body is fully sent, so the calls below run while the held request is already
    // on the server.
    QTRY_VERIFY(sent);

    // While business A's round on one table is held open on the first process, rounds and
    // charges of another table of A and of business B go through the second at once.
    int answeredMeanwhile = 0;
    // Keeps writing until the held request is answered.
    while (!holding->isFinished()) {
        // The owner's neighbour table in series 1, and the other business's table in series 3 with
        // that business's token.
        for (const auto &[table, series, token] :
             {std::tuple{neighbour, 1, _token}, std::tuple{otherTable, 3, _otherToken}}) {
            // Adds a round and then charges it, so the table is left without an order for the next
            // pass.
            for (const Call &step :
                 {Call{"POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(table),
                       QJsonDocument::fromJson(round).object()},
                  Call{"POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(table),
                       QJsonObject{{QStringLiteral("seriesId"), series},
                                   {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}}}}) {
                QElapsedTimer took;
                took.start();
                // Sent to the second process while the first one holds its request.
                const Answer answer = call(*_two, step, token);
                QCOMPARE(answer.status, 200);
                // Each step must answer within 1000 ms, half the 2000 ms hold.
                QVERIFY2(took.elapsed() < 1000,
                         qPrintable(step.path + QStringLiteral(" waited %1 ms").arg(took.elapsed())));
            }
            // Counts table passes completed while the held request was still open.
            answeredMeanwhile += !holding->isFinished();
        }
    }
    // The held round itself must still succeed once released.
    QCOMPARE(holding->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // 1900 leaves 100 ms of slack below the 2000 ms hold.
    QVERIFY(heldFor.elapsed() >= 1900);
    // At least two passes, for example one for each table, must have finished during the hold.
    QVERIFY2(answeredMeanwhile >= 2, qPrintable(QString::number(answeredMeanwhile)));
}

void TestBackofficeRaces::triesRunOutWith503AndNothingWritten()
{
    // A charge held open on the first process keeps the series' row locked (on SQLite, the
    // file's write lock). A charge of another table in that series on the second process has
    // already taken its table's lines off when it meets that lock; each of its tries waits a
    // short while, and once they run out it is answered 503 and what it changed is undone.
    const bool postgresql = !qEnvironmentVariableIsEmpty("DUZORODO_TEST_POSTGRESQL");
    // The first charge is held 4000 ms; the second waits 1000 ms before meeting the lock and 100
    // ms per try; kTries is the number of tries expected on PostgreSQL.
    constexpr int kHoldMs = 4000;
    constexpr int kDelayMs = 1000;
    constexpr int kLockWaitMs = 100;
    constexpr int kTries = 5;
    const int serial = ++_serial;
    const qint64 held = newTable(QStringLiteral("Cobro retenido %1").arg(serial));
    const qint64 waiting = newTable(QStringLiteral("Cobro en espera %1").arg(serial));
    // The held table gets 1 unit and the waiting one a single line of 2, so the later check can
    // tell that the waiting line is intact.
    addRound(held);
    addRound(waiting, 2);
    const QString close = QStringLiteral("/api/tpv/tables/%1/order/close");
    const QJsonObject charge{{QStringLiteral("seriesId"), 1}, {QStringLiteral("paymentMethod"), "Efectivo"}};
    // Reads the currentNumber of series 1 from the series list, or -1 if the series is missing.
    const auto nextNumber = [this] {
        for (const QJsonValue &series : ok({"GET", QStringLiteral("/api/invoice-series")}).array())
            if (series.toObject().value(QStringLiteral("id")).toInteger() == 1)
                return series.toObject().value(QStringLiteral("currentNumber")).toInteger();
        return qint64(-1);
    };
    // Baselines for the series number and today's ticket count, compared after the race.
    const qint64 numberBefore = nextNumber();
    const qsizetype ticketsBefore = todaysTickets().size();

    QCOMPARE(ok({"POST", QStringLiteral("/__test/faults"),
                 QJsonObject{{QStringLiteral("path"), close.arg(held)}, {QStringLiteral("holdMs"), kHoldMs}}})
                 .status,
             204);
    // The second charge starts once the first holds its locks.
    QCOMPARE(call(*_two,
                  {"POST", QStringLiteral("/__test/faults"),
                   QJsonObject{{QStringLiteral("path"), close.arg(waiting)},
                               {QStringLiteral("delayMs"), kDelayMs},
                               {QStringLiteral("lockWaitMs"), kLockWaitMs}}},
                  _token)
                 .status,
             204);
    // The clock starts before both sends, so refusedAfter counts from the start of the race.
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    // The held charge goes to the first process and the one to be refused goes to the second.
    const std::unique_ptr<QNetworkReply> holding = start(manager, *_one, {"POST", close.arg(held), charge});
    const std::unique_ptr<QNetworkReply> refused =
        start(manager, *_two, {"POST", close.arg(waiting), charge});
    // Waits up to 30 s for the refusal.
    QTRY_VERIFY_WITH_TIMEOUT(refused->isFinished(), 30000);
    const qint64 refusedAfter = clock.elapsed();
    // Records whether the held charge had already ended when the refusal arrived.
    const bool holdingEndedFirst = holding->isFinished();
    QTRY_VERIFY_WITH_TIMEOUT(holding->isFinished(), 30000);

    QCOMPARE(holding->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    // The refusal tells the client to retry after 1 second.
    QCOMPARE(refused->rawHeader("Retry-After"), QByteArray("1"));
    QCOMPARE(
        QJsonDocument::fromJson(refused->readAll()).object().value(QStringLiteral("message")).toString(),
        QStringLiteral("Hay muchos cambios a la vez y este no ha podido guardarse. Vuelve a intentarlo."));
    // Given up while the lock was still held, after every try (one on SQLite, which has
    // already waited its busy time) waited its time.
    QVERIFY2(!holdingEndedFirst, "the refused charge waited for the held one to end");
    // The minimum wait is 1000 + 5 × 100 = 1500 ms on PostgreSQL and 1000 + 1 × 100 = 1100 ms on
    // SQLite.
    QVERIFY2(refusedAfter >= kDelayMs + (postgresql ? kTries : 1) * kLockWaitMs,
             qPrintable(QStringLiteral("refused after %1 ms").arg(refusedAfter)));

    // Nothing of the refused charge stays: its table keeps its lines, and only the held
    // charge took a ticket and a number.
    const QJsonArray lines = order(waiting).object().value(QStringLiteral("lines")).toArray();
    // The waiting table still has its single line with both units.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().toObject().value(QStringLiteral("quantity")).toInt(), 2);
    // Only the held charge added a ticket, and the series advanced only once.
    QCOMPARE(todaysTickets().size(), ticketsBefore + 1);
    QCOMPARE(nextNumber(), numberBefore + 1);
    // Sent again, it goes through and takes the next number.
    QVERIFY(call(*_two, {"POST", close.arg(waiting), charge}, _token).won());
    // The retried charge takes the number right after the held one.
    QCOMPARE(nextNumber(), numberBefore + 2);
    // Charging the whole table leaves it without an order.
    QCOMPARE(order(waiting).status, 204);
}

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBackofficeRaces)
#include "tst_backofficeraces.moc"
