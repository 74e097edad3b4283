/*
 * Runs the backoffice server as a separate process through ServerProcess and checks it only from
 * outside: by its exit code, its printed output, its HTTP answers and the database file it leaves
 * behind. Bad command lines must be refused with exit code 2 and a message naming the problem, and
 * --help must exit with 0. A seeded file database must keep users and sessions across a restart
 * while storing only hashes. Logins go through the static login helper, which posts JSON
 * credentials and returns the raw HttpResult for the caller to inspect.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QJsonArray>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The server as a program: its command line and what it leaves in its database file.
class TestBackofficeProcess : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs the arguments to try with a piece of text that the server's output must
    // contain when it refuses them.
    void badCommandLine_data();
    // Every row must be refused: the process is not running, it exits with code 2, and its output
    // contains the row's text.
    void badCommandLine();
    // Checks that --help exits with 0 and that its output names each of ten options.
    void help();
    // Starts a seeded server on a file and logs in, then restarts it on the same file with the
    // seed asked for again. It then presents both old tokens to the new process and finally opens
    // the file directly to see what was stored.
    void dataSurvivesARestart();
    // Checks that the two demo printer ports given on the command line are the ports the seeded
    // printers report over HTTP.
    void demoPrinterPorts();

private:
    static HttpResult login(const QUrl &base, const QString &user, const QString &password);
};

// Posts email and password as a JSON body to the auth endpoint of the server at base.
HttpResult TestBackofficeProcess::login(const QUrl &base, const QString &user, const QString &password)
{
    HttpCall call("POST", QStringLiteral("/api/auth"),
                  jsonBody({{QStringLiteral("email"), user}, {QStringLiteral("password"), password}}));
    call.headers = {{"Content-Type", "application/json"}};
    // Whatever the server answered is returned, failures included, so each caller compares the
    // status itself.
    return send(base, call);
}

void TestBackofficeProcess::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Listening on every interface without --allow-remote must be refused, and the message must
    // name that option.
    QTest::newRow("all interfaces") << QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")}
                                    << QStringLiteral("--allow-remote");
    // 70000 is above 65535, the highest TCP port, so the value must be rejected as a port.
    QTest::newRow("port out of range")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:70000")}
        << QStringLiteral("puerto");
    // A listen value with no colon and port must be refused with a message that shows the
    // HOST:PUERTO form.
    QTest::newRow("no port") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1")}
                             << QStringLiteral("HOST:PUERTO");
    // A seed name the server does not accept must be refused, and the message must name demo.
    QTest::newRow("unknown seed") << QStringList{QStringLiteral("--seed"), QStringLiteral("grande")}
                                  << QStringLiteral("demo");
    // A token lifetime of zero must be refused, with the option named in the message.
    QTest::newRow("token lifetime zero")
        << QStringList{QStringLiteral("--token-ttl"), QStringLiteral("0")} << QStringLiteral("--token-ttl");
    // The certificate path points into the test data folder, so the refusal must come from the
    // missing --tls-key, which the message has to name.
    QTest::newRow("certificate without key")
        << QStringList{QStringLiteral("--tls-cert"), QStringLiteral(BACKOFFICE_TEST_DATA "/test-tls.crt")}
        << QStringLiteral("--tls-key");
    // Port zero is refused for a demo printer, unlike --listen, where port 0 is accepted elsewhere
    // in this file.
    QTest::newRow("printer port zero")
        << QStringList{QStringLiteral("--demo-printer-bar-port"), QStringLiteral("0")}
        << QStringLiteral("--demo-printer-bar-port");
    // A port given as a word instead of a number must be refused, naming the option.
    QTest::newRow("printer port in words")
        << QStringList{QStringLiteral("--demo-printer-kitchen-port"), QStringLiteral("cocina")}
        << QStringLiteral("--demo-printer-kitchen-port");
    // An option the parser does not know; the message must repeat its name.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << QStringLiteral("verbose");
}

void TestBackofficeProcess::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // Every row also gets an in-memory database, so nothing is written to disk whatever the
    // outcome; appending changes only the fetched copy of the row.
    ServerProcess server(arguments << QStringLiteral("--db") << QStringLiteral(":memory:"));
    // The process must have stopped on its own instead of serving.
    QVERIFY(!server.isRunning());
    // Exit code 2 tells a refused command line apart from the normal exit with 0 seen in help.
    QCOMPARE(server.waitForExit(), 2);
    // On failure the whole output is printed, so the actual message can be compared with the
    // expected text.
    QVERIFY2(server.output().contains(message), qPrintable(server.output()));
}

void TestBackofficeProcess::help()
{
    // Neither a database nor a listen address is given: --help is expected to answer without them.
    ServerProcess server({QStringLiteral("--help")});
    QCOMPARE(server.waitForExit(), 0);
    // Each option name is checked on its own, so a failure reports exactly which one is missing.
    for (const char *option :
         {"--listen", "--db", "--seed", "--test-mode", "--token-ttl", "--tls-cert", "--tls-key",
          "--allow-remote", "--demo-printer-kitchen-port", "--demo-printer-bar-port"})
        QVERIFY2(server.output().contains(QLatin1String(option)), option);
}

void TestBackofficeProcess::dataSurvivesARestart()
{
    // QTemporaryDir removes the folder and the database file inside it when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("duzorodo.db"));
    // Both processes get the same arguments, so the second opens the file the first wrote; port 0
    // lets the system pick a free port each time.
    const QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--db"), file};

    // The tokens are declared outside the block so they outlive the first process.
    QString refreshToken;
    QString accessToken;
    {
        ServerProcess first(arguments + QStringList{QStringLiteral("--seed"), QStringLiteral("demo")});
        // If the server did not start, its output is printed to show why.
        QVERIFY2(first.isRunning(), qPrintable(first.output()));
        const HttpResult result = login(first.baseUrl(), DemoUsers::ownerUser, DemoUsers::ownerPassword);
        QCOMPARE(result.status, 200);
        // Both tokens come from a process that is gone by the time they are used, so they can only
        // work if the second process finds the sessions in the file.
        refreshToken = result.json().value(QStringLiteral("refreshToken")).toString();
        accessToken = result.json().value(QStringLiteral("token")).toString();
    }

    // Seeding an existing database changes nothing, and the session is still valid.
    ServerProcess second(arguments + QStringList{QStringLiteral("--seed"), QStringLiteral("demo")});
    QVERIFY2(second.isRunning(), qPrintable(second.output()));
    // The access token from before the restart is sent as a bearer header; 200 means it is still
    // accepted.
    HttpCall info("GET", QStringLiteral("/api/user/info"));
    info.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}};
    QCOMPARE(send(second.baseUrl(), info).status, 200);
    // The refresh token issued before the restart must also be accepted by the new process.
    HttpCall refresh("POST", QStringLiteral("/api/refresh"),
                     jsonBody({{QStringLiteral("refreshToken"), refreshToken}}));
    refresh.headers = {{"Content-Type", "application/json"}};
    QCOMPARE(send(second.baseUrl(), refresh).status, 200);
    // The server is stopped before the file is opened directly below, so the inspection does not
    // run alongside a live process.
    second.stop();

    // What is on disk: the schema version, hashes instead of passwords and tokens.
    {
        // A named connection keeps this inspection apart from Qt's default connection and is
        // removed by that name after the block.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The highest recorded schema version must be at least 1.
        QVERIFY(query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && query.next());
        QVERIFY(query.value(0).toInt() >= 1);
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM users")) && query.next());
        // The user count must be seven after two runs with --seed demo; a second seeding that
        // added users again would raise it.
        QCOMPARE(query.value(0).toInt(), 7);
        QVERIFY(query.exec(QStringLiteral("SELECT password_hash FROM users")));
        while (query.next()) {
            const QString hash = query.value(0).toString();
            // Each stored hash must start with the pbkdf2-sha256 prefix and must not contain the
            // owner's plain password.
            QVERIFY2(hash.startsWith(QLatin1String("pbkdf2-sha256$")), qPrintable(hash));
            QVERIFY(!hash.contains(DemoUsers::ownerPassword));
        }
        // Access and refresh token hashes are read in one query; none may equal a token the client
        // was given.
        QVERIFY(query.exec(QStringLiteral("SELECT token_hash FROM access_tokens UNION ALL"
                                          " SELECT token_hash FROM refresh_tokens")));
        int tokens = 0;
        while (query.next()) {
            ++tokens;
            QVERIFY(query.value(0).toString() != accessToken);
            QVERIFY(query.value(0).toString() != refreshToken);
        }
        // At least two rows must exist, so the loop above really compared stored tokens instead of
        // passing on empty tables.
        QVERIFY(tokens >= 2);
        db.close();
    }
    // The connection is removed only after the block, once db and query are destroyed; Qt warns
    // when a connection is removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

void TestBackofficeProcess::demoPrinterPorts()
{
    // The two ports differ, so each printer's row can be told apart in the comparison below.
    ServerProcess server({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                          QStringLiteral(":memory:"), QStringLiteral("--seed"), QStringLiteral("demo"),
                          QStringLiteral("--demo-printer-kitchen-port"), QStringLiteral("19201"),
                          QStringLiteral("--demo-printer-bar-port"), QStringLiteral("19202")});
    QVERIFY2(server.isRunning(), qPrintable(server.output()));
    // The access token is taken straight from the login answer and reused as a bearer header.
    const QByteArray token = login(server.baseUrl(), DemoUsers::ownerUser, DemoUsers::ownerPassword)
                                 .json()
                                 .value(QStringLiteral("token"))
                                 .toString()
                                 .toUtf8();
    HttpCall printers("GET", QStringLiteral("/api/thermal-printers"));
    printers.headers = {{"Authorization", "Bearer " + token}};
    QMap<QString, QString> where;
    for (const QJsonValue &printer : QJsonDocument::fromJson(send(server.baseUrl(), printers).body).array())
        where.insert(printer[QStringLiteral("name")].toString(),
                     QStringLiteral("%1:%2").arg(printer[QStringLiteral("ipAddress")].toString(),
                                                 QString::number(printer[QStringLiteral("port")].toInt())));
    // A missing printer gives an empty string from value(), so the comparison fails instead of
    // crashing.
    QCOMPARE(where.value(QStringLiteral("Cocina")), QStringLiteral("127.0.0.1:19201"));
    QCOMPARE(where.value(QStringLiteral("Barra")), QStringLiteral("127.0.0.1:19202"));
}

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBackofficeProcess)
#include "tst_backofficeprocess.moc"
