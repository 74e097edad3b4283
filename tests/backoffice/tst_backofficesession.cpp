/*
 * Starts the server through ServerFixture and checks two limits set by a log-in. First, an open
 * event stream closes with a final comment line once its token is expired or its user is disabled.
 * Second, a round posted with an Idempotency-Key is stored only once, and a repeat post with that
 * key gets the first answer back. The stream test runs once for each way a log-in can end. It
 * keeps the database in a temporary file, so the test can change a user through its own SQLite
 * connection while the server runs.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What a log-in allows over time: event streams that end with it, and rounds that a
// retrying client cannot save twice.
class TestBackofficeSession : public QObject
{
    Q_OBJECT

private slots:
    void eventStreamEndsWithItsLogIn_data();
    void eventStreamEndsWithItsLogIn();
    void roundIsSavedOnceForItsKey();
};

void TestBackofficeSession::eventStreamEndsWithItsLogIn_data()
{
    // Each row picks how the log-in ends: false expires every token through the fixture, and true
    // disables the user directly in the database.
    QTest::addColumn<bool>("disableUser");

    QTest::newRow("token expires") << false;
    QTest::newRow("user disabled") << true;
}

void TestBackofficeSession::eventStreamEndsWithItsLogIn()
{
    QFETCH(bool, disableUser);

    // The temporary directory holds the database file and is removed when dir goes out of scope at
    // the end of the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("duzorodo.db"));
    ServerFixture server({QStringLiteral("--db"), file});
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    const QByteArray token = server.tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QVERIFY(!token.isEmpty());

    QNetworkAccessManager manager;
    QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/events/stream"))));
    request.setRawHeader("Authorization", "Bearer " + token);
    // stream is declared after manager, so it is destroyed first. The readyRead lambda captures
    // stream and received by reference, and both outlive the connection.
    std::unique_ptr<QNetworkReply> stream(manager.get(request));
    QByteArray received;
    connect(stream.get(), &QNetworkReply::readyRead, this, [&] { received += stream->readAll(); });
    // Waiting for the greeting comment proves the server accepted the token and opened the stream
    // before the log-in is ended.
    QTRY_VERIFY_WITH_TIMEOUT(received.contains(": conectado"), 10000);
    // Still open a while later: only the log-in ends it.
    QTest::qWait(1500);
    QVERIFY(!stream->isFinished());

    if (disableUser) {
        // A named connection keeps this one apart from the default connection. db and query are
        // local to this block, so no copy still uses the connection when removeDatabase runs
        // below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("disable"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(
            query.exec(QStringLiteral("UPDATE users SET enabled = 0 WHERE username = 'pablo@laesquina.es'")));
        // finish and close release the statement and the file before the test waits for the server
        // to notice the change.
        query.finish();
        db.close();
    } else {
        server.expireAllTokens();
    }
    // The stream must end by itself within 10 s and with NoError, which means a clean end of the
    // answer rather than a dropped connection.
    QTRY_VERIFY_WITH_TIMEOUT(stream->isFinished(), 10000);
    QCOMPARE(stream->error(), QNetworkReply::NoError);
    QVERIFY(received.contains(": sesión caducada"));
    // The same token cannot open another.
    QCOMPARE(server.call("GET", QStringLiteral("/api/events/stream"), {}, token).status, 401);
    if (disableUser)
        QSqlDatabase::removeDatabase(QStringLiteral("disable"));
}

void TestBackofficeSession::roundIsSavedOnceForItsKey()
{
    ServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    const QByteArray owner = server.tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    const QByteArray waiter = server.tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QVERIFY(!owner.isEmpty() && !waiter.isEmpty());
    // Posts one line of two units at 2 with VAT 10 to table 3. The description is pasted into the
    // JSON text unescaped, so it must contain no quote or backslash. An empty key leaves the
    // Idempotency-Key header out.
    const auto sendRound = [&server](const QByteArray &token, const QByteArray &key,
                                     const QByteArray &description) {
        HttpCall call("POST", QStringLiteral("/api/tpv/tables/3/order/lines"),
                      R"({"lines":[{"description":")" + description +
                          R"(","quantity":2,"unitPrice":2,"vatRate":10}]})");
        call.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
        if (!key.isEmpty())
            call.headers.append({"Idempotency-Key", key});
        return send(server.baseUrl(), call);
    };

    const HttpResult first = sendRound(owner, "ronda-1", "Caña");
    QCOMPARE(first.status, 200);
    // The answer was lost and the till sends the round again, even from another
    // session of the business: the first answer, nothing added.
    const HttpResult again = sendRound(waiter, "ronda-1", "Caña");
    QCOMPARE(again.status, 200);
    // Byte-for-byte equal bodies show that the repeat returned the stored answer, even though it
    // was sent with the waiter's token.
    QCOMPARE(again.body, first.body);
    // Counts the lines on table 3 as the owner sees them. Each round in this test adds exactly one
    // line.
    const auto lines = [&] {
        return callApi(server, "GET", QStringLiteral("/api/tpv/tables/3/order"), owner)
            .object()[QStringLiteral("lines")]
            .toArray()
            .size();
    };
    QCOMPARE(lines(), 1);

    // Another key is another round; no key is always a new round.
    const HttpResult second = sendRound(owner, "ronda-2", "Vermut");
    QCOMPARE(second.status, 200);
    // ronda-1 took round 1 and its repeat took none, so the new key's line carries round number 2.
    QCOMPARE(second.json()[QStringLiteral("lines")].toArray().last()[QStringLiteral("roundNumber")].toInt(),
             2);
    QCOMPARE(sendRound(owner, {}, "Caña").status, 200);
    QCOMPARE(sendRound(owner, {}, "Caña").status, 200);
    // One line for ronda-1, one for ronda-2 and one for each keyless post: 4 in all.
    QCOMPARE(lines(), 4);

    // A refused round is not remembered: once put right, the same key saves it.
    HttpCall refused("POST", QStringLiteral("/api/tpv/tables/3/order/lines"), R"({"lines":[]})");
    refused.headers = {{"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + owner},
                       {"Idempotency-Key", "ronda-3"}};
    QCOMPARE(send(server.baseUrl(), refused).status, 400);
    QCOMPARE(sendRound(owner, "ronda-3", "Caña").status, 200);
    // The fifth line is the corrected ronda-3 round.
    QCOMPARE(lines(), 5);
    // A 201-byte key is refused with 400 even though the round itself is valid.
    QCOMPARE(sendRound(owner, QByteArray(201, 'k'), "Caña").status, 400);
}

QTEST_GUILESS_MAIN(TestBackofficeSession)
#include "tst_backofficesession.moc"
