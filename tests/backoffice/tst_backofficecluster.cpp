/*
 * Starts two duzorodo server processes on one fresh PostgreSQL database and checks, over HTTP,
 * that the state the tests rely on is held in the database and not in either process. initTestCase
 * starts both processes one after the other, and every later test reuses them. Those tests
 * alternate their calls between the first and second process and compare the answers. logIn gets
 * an owner token, and optionally a refresh token, from the demo users seeded at start-up. One test
 * starts three processes of its own on a separate empty database to check that concurrent
 * start-ups migrate the schema without failing.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

// Two server processes on one PostgreSQL database behave as one server: numbers,
// tokens, live notices and the answers saved by Idempotency-Key are the database's, not
// a process's.
class TestBackofficeCluster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void processesStartingTogetherMigrateOnce();
    void chargesAcrossProcessesShareOneNumbering();
    void roundSentToBothWithOneKeyIsAddedOnce();
    void refreshTokenUsedOnOneIsDeadOnTheOther();
    void logInBackOffCountsAcrossProcesses();

private:
    static QStringList arguments(const QString &database);
    QByteArray logIn(const QUrl &base, QByteArray *refreshToken = nullptr);

    QString _database;
    std::unique_ptr<ServerProcess> _first;
    std::unique_ptr<ServerProcess> _second;
};

// Both processes get identical flags. Port 0 in --listen leaves the port choice to the system, so
// the two processes on one machine don't collide. --seed demo provides the accounts that logIn and
// the back-off test log in with.
QStringList TestBackofficeCluster::arguments(const QString &database)
{
    return {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),       database,
            QStringLiteral("--seed"),   QStringLiteral("demo"),        QStringLiteral("--test-mode")};
}

void TestBackofficeCluster::initTestCase()
{
    // A QSKIP in initTestCase skips every test function of the class, so nothing below runs
    // without the cluster.
    if (qEnvironmentVariableIsEmpty("DUZORODO_TEST_POSTGRESQL"))
        QSKIP("needs a PostgreSQL cluster (DUZORODO_TEST_POSTGRESQL, started by scripts/test)");
    _database = ServerFixture::freshDatabase();
    // One after the other: the first seeds the demo, the second finds it there.
    _first = std::make_unique<ServerProcess>(arguments(_database));
    // The process output is the failure message, so a start-up error is visible in the test log.
    QVERIFY2(_first->isRunning(), qPrintable(_first->output()));
    _second = std::make_unique<ServerProcess>(arguments(_database));
    QVERIFY2(_second->isRunning(), qPrintable(_second->output()));
}

void TestBackofficeCluster::processesStartingTogetherMigrateOnce()
{
    // Three processes started at once on an empty database, as after a deployment: one
    // brings the schema up to date, the others wait for it instead of failing on tables
    // that already exist.
    const QString database = ServerFixture::freshDatabase();
    // These are launched directly with QProcess and without --seed. All three are started in one
    // loop before any output is read, so their start-ups overlap on the empty database.
    std::vector<std::unique_ptr<QProcess>> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<QProcess>());
        // Merged channels let readAll collect stderr as well, so "listening on" is found whichever
        // channel carries it.
        servers.back()->setProcessChannelMode(QProcess::MergedChannels);
        servers.back()->start(
            QStringLiteral(DUZORODO_SERVER_PATH),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), database});
    }
    QList<QByteArray> outputs(servers.size());
    // readAll returns only what arrived since the last poll, so each call appends to outputs.
    // Every process is read on every poll, because the read happens before the && can
    // short-circuit. The lambda is true only once all three outputs contain "listening on".
    const auto allListening = [&] {
        bool all = true;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            outputs[i] += servers[i]->readAll();
            all = all && outputs[i].contains("listening on");
        }
        return all;
    };
    // Ends the wait as soon as any process exits, for example one that failed during migration,
    // instead of waiting the full 30 seconds.
    const auto anyStopped = [&] {
        return std::any_of(servers.cbegin(), servers.cend(),
                           [](const auto &server) { return server->state() == QProcess::NotRunning; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allListening() || anyStopped(), 30000);
    // This is re-evaluated after the wait, so both a timeout and an early exit leave it false. The
    // processes are killed before the verdict so that a failing QVERIFY2 leaves none running.
    const bool started = allListening();
    for (const auto &server : servers) {
        server->kill();
        server->waitForFinished(10000);
    }
    // The three outputs are joined with separator lines, so the failure message shows which
    // process stopped and what it printed.
    QVERIFY2(started, outputs.join("\n---\n").constData());
}

// Posts the demo owner's credentials to /api/auth on the given process and returns the "token"
// field as UTF-8. A missing field gives an empty array, which callers check. When refreshToken is
// non-null it also receives the "refreshToken" field.
QByteArray TestBackofficeCluster::logIn(const QUrl &base, QByteArray *refreshToken)
{
    HttpCall call("POST", QStringLiteral("/api/auth"),
                  jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                            {QStringLiteral("password"), DemoUsers::ownerPassword}}));
    call.headers = {{"Content-Type", "application/json"}};
    const HttpResult result = send(base, call);
    if (refreshToken)
        *refreshToken = result.json().value(QStringLiteral("refreshToken")).toString().toUtf8();
    return result.json().value(QStringLiteral("token")).toString().toUtf8();
}

void TestBackofficeCluster::chargesAcrossProcessesShareOneNumbering()
{
    // A token issued by the first process opens a stream on the second.
    const QByteArray token = logIn(_first->baseUrl());
    QVERIFY(!token.isEmpty());
    // The stream uses QNetworkAccessManager directly so the reply stays open and readyRead hands
    // over data as it arrives.
    QNetworkAccessManager manager;
    QNetworkRequest streamRequest(_second->baseUrl().resolved(QUrl(QStringLiteral("/api/events/stream"))));
    streamRequest.setRawHeader("Authorization", "Bearer " + token);
    std::unique_ptr<QNetworkReply> stream(manager.get(streamRequest));
    QByteArray received;
    connect(stream.get(), &QNetworkReply::readyRead, this, [&] { received += stream->readAll(); });
    // Waiting for ": conectado" before charging anything means no ticket event can be emitted
    // while the stream is not yet open.
    QTRY_VERIFY_WITH_TIMEOUT(received.contains(": conectado"), 10000);

    // Twenty tables with a round each, then all twenty charged at once, half through
    // each process.
    constexpr int kTables = 20;
    // Each round is a single line: quantity 1, unit price 2, VAT rate 10.
    const QJsonObject round{{QStringLiteral("lines"),
                             QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                    {QStringLiteral("quantity"), 1},
                                                    {QStringLiteral("unitPrice"), 2},
                                                    {QStringLiteral("vatRate"), 10}}}}};
    // table % 2 is 1 for odd tables, so odd tables go through the first process and even tables
    // through the second.
    for (int table = 1; table <= kTables; ++table) {
        HttpCall call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(table), jsonBody(round));
        call.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
        QCOMPARE(send(table % 2 ? _first->baseUrl() : _second->baseUrl(), call).status, 200);
    }
    const QByteArray charge = jsonBody(
        {{QStringLiteral("seriesId"), 1}, {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}});
    // All twenty closes are posted before any is awaited, so the charges run concurrently on both
    // processes and compete for the next number. The 60-second transfer timeout matches the wait
    // below.
    std::vector<std::unique_ptr<QNetworkReply>> closes;
    for (int table = 1; table <= kTables; ++table) {
        const QUrl base = table % 2 ? _first->baseUrl() : _second->baseUrl();
        QNetworkRequest request(
            base.resolved(QUrl(QStringLiteral("/api/tpv/tables/%1/order/close").arg(table))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setTransferTimeout(60000);
        closes.emplace_back(manager.post(request, charge));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(closes.cbegin(), closes.cend(), [](const auto &reply) { return reply->isFinished(); }),
        60000);

    // Each answer's "numero" is kept whole in codes, and its last five characters are read as the
    // number. For example, a code ending in 00042 gives 42.
    QList<qint64> numbers;
    QSet<QString> codes;
    for (const auto &reply : closes) {
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QString code =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("numero")).toString();
        codes.insert(code);
        numbers.append(code.right(5).toLongLong());
    }
    std::sort(numbers.begin(), numbers.end());
    // Twenty distinct numbers spanning exactly 19 form a run without gaps, for example 5 to 24. A
    // duplicate would shrink the set, and a gap would widen the span.
    QCOMPARE(QSet<qint64>(numbers.cbegin(), numbers.cend()).size(), kTables);
    QCOMPARE(numbers.last() - numbers.first(), kTables - 1);

    // Every ticket reaches the stream on the second process, those charged through the
    // first included.
    QTRY_COMPARE_WITH_TIMEOUT(received.count("event: ticket-creado"), kTables, 20000);
    // Matching each code in the raw stream text shows that the events carry the very tickets
    // returned, not just twenty events.
    for (const QString &code : std::as_const(codes))
        QVERIFY2(received.contains(code.toUtf8()), qPrintable(code));
}

void TestBackofficeCluster::roundSentToBothWithOneKeyIsAddedOnce()
{
    const QByteArray token = logIn(_first->baseUrl());
    QVERIFY(!token.isEmpty());
    QNetworkAccessManager manager;
    // Reads the table's order through the first process. A 204 means there is no open order and
    // counts as zero lines.
    const auto lineCount = [&](int table) {
        HttpCall call("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(table));
        call.headers = {{"Authorization", "Bearer " + token}};
        const HttpResult result = send(_first->baseUrl(), call);
        return result.status == 204 ? 0 : result.json().value(QStringLiteral("lines")).toArray().size();
    };
    // A till whose answer was lost retries through the other process while the first
    // attempt is still under way: ten tables, each round sent to both processes at once
    // with its own key.
    constexpr int kTables = 10;
    // The counts are taken first because earlier tests on this shared database may have left
    // orders on these tables.
    QList<qsizetype> before;
    for (int table = 1; table <= kTables; ++table)
        before.append(lineCount(table));
    const QByteArray round =
        jsonBody({{QStringLiteral("lines"),
                   QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                          {QStringLiteral("quantity"), 1},
                                          {QStringLiteral("unitPrice"), 2},
                                          {QStringLiteral("vatRate"), 10}}}}});
    std::vector<std::pair<std::unique_ptr<QNetworkReply>, std::unique_ptr<QNetworkReply>>> attempts;
    for (int table = 1; table <= kTables; ++table) {
        // The key is per table, for example "reintento-3" for table 3. The pair for one table is
        // therefore one operation, while different tables stay independent.
        const auto post = [&](const QUrl &base) {
            QNetworkRequest request(
                base.resolved(QUrl(QStringLiteral("/api/tpv/tables/%1/order/lines").arg(table))));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("Authorization", "Bearer " + token);
            request.setRawHeader("Idempotency-Key", "reintento-" + QByteArray::number(table));
            request.setTransferTimeout(60000);
            return std::unique_ptr<QNetworkReply>(manager.post(request, round));
        };
        // Both attempts for a table are posted before anything is awaited, so they race on the two
        // processes.
        attempts.emplace_back(post(_first->baseUrl()), post(_second->baseUrl()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(attempts.cbegin(), attempts.cend(),
                    [](const auto &pair) { return pair.first->isFinished() && pair.second->isFinished(); }),
        60000);

    for (int table = 1; table <= kTables; ++table) {
        QNetworkReply &first = *attempts[table - 1].first;
        QNetworkReply &second = *attempts[table - 1].second;
        QCOMPARE(first.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(second.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Both attempts get the one answer, and the table the one round.
        QCOMPARE(first.readAll(), second.readAll());
        QCOMPARE(lineCount(table), before[table - 1] + 1);
    }
}

// The one refresh request succeeds on the first process and is then rejected by the second. Using
// a refresh token once consumes it for the whole cluster.
void TestBackofficeCluster::refreshTokenUsedOnOneIsDeadOnTheOther()
{
    QByteArray refreshToken;
    logIn(_first->baseUrl(), &refreshToken);
    QVERIFY(!refreshToken.isEmpty());
    HttpCall refresh("POST", QStringLiteral("/api/refresh"),
                     jsonBody({{QStringLiteral("refreshToken"), QString::fromUtf8(refreshToken)}}));
    refresh.headers = {{"Content-Type", "application/json"}};
    QCOMPARE(send(_first->baseUrl(), refresh).status, 200);
    QCOMPARE(send(_second->baseUrl(), refresh).status, 401);
}

void TestBackofficeCluster::logInBackOffCountsAcrossProcesses()
{
    // The failures are made with the waiter's address rather than the owner's, which logIn uses in
    // the other tests.
    HttpCall wrong("POST", QStringLiteral("/api/auth"),
                   jsonBody({{QStringLiteral("email"), DemoUsers::waiterUser},
                             {QStringLiteral("password"), QStringLiteral("no es la clave")}}));
    wrong.headers = {{"Content-Type", "application/json"}};
    // The free failures and the first that costs a wait, spread over both processes.
    for (int attempt = 0; attempt < 6; ++attempt)
        QCOMPARE(send(attempt % 2 ? _second->baseUrl() : _first->baseUrl(), wrong).status, 401);
    // Attempts 0, 2 and 4 went to the first process and 1, 3 and 5 to the second. Each process
    // alone saw only three failures, so a 429 with Retry-After on both shows the count is shared.
    for (const QUrl &base : {_first->baseUrl(), _second->baseUrl()}) {
        const HttpResult held = send(base, wrong);
        QCOMPARE(held.status, 429);
        QVERIFY(!held.retryAfter.isEmpty());
    }
}

// No GUI is needed, but the QTRY waits and network replies still need the event loop this main
// provides.
QTEST_GUILESS_MAIN(TestBackofficeCluster)
#include "tst_backofficecluster.moc"
