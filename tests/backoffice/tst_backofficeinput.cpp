/*
 * Starts one server seeded with the demo data and logs in as the demo owner. Each malformed body
 * from the data table is then sent to every route in kWriteRoutes, and the test requires a status
 * below 500 from each. Any refusal must also carry a non-empty message with at least three
 * lower-case letters in a row. The tests also open a cash session with no notes and check that a
 * path holding encoded line ends yields one escaped log line. Finally all the server's output is
 * scanned for an error or a 5xx line. The server and token are shared by the tests in slot order,
 * so state one test leaves, such as rounds on table 20, stays for the next.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

// Whatever a client sends to a write route, the answer is a refusal in Spanish, never
// an internal error.
class TestBackofficeInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void malformedBodiesAreRefused_data();
    void malformedBodiesAreRefused();
    void cashOpensWithoutNotes();
    void oneRequestIsOneLogLine();
    void serverLoggedNoError();

private:
    std::unique_ptr<ServerProcess> _server;
    QByteArray _token;
};

namespace {

// Every key some write route reads, so each body below reaches each route's checks.
const QStringList kKeys{
    QStringLiteral("email"),
    QStringLiteral("password"),
    QStringLiteral("refreshToken"),
    QStringLiteral("name"),
    QStringLiteral("description"),
    QStringLiteral("price"),
    QStringLiteral("taxTypeId"),
    QStringLiteral("categoryId"),
    QStringLiteral("typeService"),
    QStringLiteral("barcode"),
    QStringLiteral("priceIncludesVat"),
    QStringLiteral("stock"),
    QStringLiteral("active"),
    QStringLiteral("color"),
    QStringLiteral("allowCombination"),
    QStringLiteral("combineWithCategoryId"),
    QStringLiteral("quickNotes"),
    QStringLiteral("documentType"),
    QStringLiteral("ipAddress"),
    QStringLiteral("port"),
    QStringLiteral("paperWidth"),
    QStringLiteral("isDefault"),
    QStringLiteral("categoryIds"),
    QStringLiteral("sortOrder"),
    QStringLiteral("capacity"),
    QStringLiteral("spaceId"),
    QStringLiteral("status"),
    QStringLiteral("lines"),
    QStringLiteral("quantity"),
    QStringLiteral("note"),
    QStringLiteral("seriesId"),
    QStringLiteral("paymentMethod"),
    QStringLiteral("terminalId"),
    QStringLiteral("ticketSeriesId"),
    QStringLiteral("printerIds"),
    QStringLiteral("openingCash"),
    QStringLiteral("openingNotes"),
    QStringLiteral("countedCash"),
    QStringLiteral("closingNotes"),
    QStringLiteral("tpv_usar"),
    QStringLiteral("tpv_articulos"),
    QStringLiteral("tpv_espacios"),
};

// Builds one object that sets every name in kKeys to the same raw JSON text, pasted unescaped, so
// value must itself be valid JSON. For "null" it gives {"email":null,"password":null,...}. chop(1)
// removes the comma after the last pair.
QByteArray everyKey(const QByteArray &value)
{
    QByteArray body = "{";
    for (const QString &key : kKeys)
        body += '"' + key.toUtf8() + "\":" + value + ',';
    body.chop(1);
    return body + '}';
}

// One write route: its HTTP method and its path, in which {line} is replaced with a real line id
// before sending.
struct Route
{
    QByteArray method;
    QString path;
};

// Table 20 ("B6") holds an open order with line {line}; ids are the demo's.
const QList<Route> kWriteRoutes{
    {"POST", QStringLiteral("/api/auth")},
    {"POST", QStringLiteral("/api/refresh")},
    {"PUT", QStringLiteral("/api/user/me/comandera-preferences")},
    {"PUT", QStringLiteral("/api/user/employee/2/permissions")},
    {"POST", QStringLiteral("/api/products")},
    {"PUT", QStringLiteral("/api/products/1")},
    {"POST", QStringLiteral("/api/products/1/image")},
    {"POST", QStringLiteral("/api/categories")},
    {"PUT", QStringLiteral("/api/categories/1")},
    {"PUT", QStringLiteral("/api/settings/document-tax-preferences")},
    {"POST", QStringLiteral("/api/thermal-printers")},
    {"PUT", QStringLiteral("/api/thermal-printers/1")},
    {"POST", QStringLiteral("/api/tpv/spaces")},
    {"PUT", QStringLiteral("/api/tpv/spaces/1")},
    {"POST", QStringLiteral("/api/tpv/tables")},
    {"PUT", QStringLiteral("/api/tpv/tables/1")},
    {"PATCH", QStringLiteral("/api/tpv/tables/1/status")},
    {"POST", QStringLiteral("/api/tpv/tables/20/order/lines")},
    {"PUT", QStringLiteral("/api/tpv/tables/20/order/lines/{line}")},
    {"POST", QStringLiteral("/api/tpv/tables/20/order/close")},
    {"POST", QStringLiteral("/api/tpv/tables/20/order/close-partial")},
    {"POST", QStringLiteral("/api/tpv/terminals")},
    {"PUT", QStringLiteral("/api/tpv/terminals/1")},
    {"POST", QStringLiteral("/api/tpv/cash-sessions/open")},
    {"POST", QStringLiteral("/api/tpv/cash-sessions/close")},
};

} // namespace

void TestBackofficeInput::initTestCase()
{
    _server = std::make_unique<ServerProcess>(
        QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                    QStringLiteral(":memory:"), QStringLiteral("--seed"), QStringLiteral("demo")});
    QVERIFY(_server->isRunning());
    HttpCall login("POST", QStringLiteral("/api/auth"),
                   jsonBody({{QStringLiteral("email"), DemoUsers::ownerUser},
                             {QStringLiteral("password"), DemoUsers::ownerPassword}}));
    login.headers = {{"Content-Type", "application/json"}};
    // The token is read from the token field of the log-in answer; if it is empty, the whole case
    // fails before any route is tried.
    _token = send(_server->baseUrl(), login).json().value(QStringLiteral("token")).toString().toUtf8();
    QVERIFY(!_token.isEmpty());
}

void TestBackofficeInput::malformedBodiesAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"name\":");
    QTest::newRow("JSON null") << QByteArray("null");
    QTest::newRow("an array") << QByteArray("[1,2]");
    QTest::newRow("a string") << QByteArray("\"hola\"");
    QTest::newRow("not UTF-8") << QByteArray("{\"name\":\"\xff\xfe\xc3\"}");
    // Valid JSON nested 5000 deep, which every route has to answer below 500 like any other body.
    QTest::newRow("deep nesting") << QByteArray(5000, '[') + QByteArray(5000, ']');
    QTest::newRow("deep nesting in a field")
        << "{\"lines\":" + QByteArray(3000, '[') + QByteArray(3000, ']') + '}';
    QTest::newRow("every field null") << everyKey("null");
    QTest::newRow("every field an object") << everyKey("{}");
    QTest::newRow("every field an array of nulls") << everyKey("[null,null]");
    QTest::newRow("every field a string") << everyKey("\"x\"");
    QTest::newRow("every field false") << everyKey("false");
    QTest::newRow("every field huge") << everyKey("1e308");
    QTest::newRow("every field negative huge") << everyKey("-1e308");
    // This number is 2^63, one above the largest qint64, so it cannot be read as a signed 64-bit
    // integer.
    QTest::newRow("every field beyond 2^63") << everyKey("9223372036854775808");
    QTest::newRow("every field a fraction") << everyKey("0.5");
    QTest::newRow("lines of every kind") << QByteArray(
        R"({"lines":[null,1,"x",[],{},{"quantity":null,"unitPrice":null,"vatRate":null},)"
        R"({"lineId":1e300,"quantity":1e300,"unitPrice":1e300,"vatRate":1e300,"productId":1e300}],)"
        R"("seriesId":1,"paymentMethod":"Efectivo"})");
    QTest::newRow("ids out of every range") << QByteArray(
        R"({"seriesId":-1,"terminalId":9007199254740993,"paymentMethod":"Efectivo","spaceId":0,)"
        R"("categoryIds":[-5,1e300],"printerIds":[0.5],"taxTypeId":-3,"categoryId":1e20,"name":"x"})");
}

void TestBackofficeInput::malformedBodiesAreRefused()
{
    QFETCH(QByteArray, body);

    // Every row first adds a fresh round to table 20, so the {line} route has a live line id. That
    // id is read from lines[0].id in the answer.
    const qint64 line =
        send(_server->baseUrl(),
             [&] {
                 HttpCall call(
                     "POST", QStringLiteral("/api/tpv/tables/20/order/lines"),
                     R"({"lines":[{"description":"Caña","quantity":1,"unitPrice":2,"vatRate":10}]})");
                 call.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + _token}};
                 return call;
             }())
            .json()[QStringLiteral("lines")][0][QStringLiteral("id")]
            .toInteger();
    QVERIFY(line > 0);

    for (const Route &route : kWriteRoutes) {
        HttpCall call(route.method,
                      QString(route.path).replace(QStringLiteral("{line}"), QString::number(line)), body);
        call.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + _token}};
        const HttpResult result = send(_server->baseUrl(), call);
        // Method, path, status and the first 200 bytes of the answer, printed when a check below
        // fails.
        const QByteArray where = route.method + ' ' + route.path.toUtf8() + ": " +
                                 QByteArray::number(result.status) + ' ' + result.body.left(200);
        // Every route must stay below 500; a 2xx answer is accepted as well.
        QVERIFY2(result.status < 500, where.constData());
        // Some routes take all their fields as optional, so a few bodies are valid for them.
        if (result.status >= 400) {
            const QString message = result.json().value(QStringLiteral("message")).toString();
            QVERIFY2(!message.isEmpty(), where.constData());
            // Requires three lower-case letters in a row, accents and ñ included, so a message
            // made only of codes, digits or capitals fails.
            QVERIFY2(message.contains(QRegularExpression(QStringLiteral("[a-záéíóúñ]{3}"))),
                     where.constData());
        }
    }
}

void TestBackofficeInput::cashOpensWithoutNotes()
{
    HttpCall open("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                  R"({"openingCash":12.5,"terminalId":1})");
    open.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + _token}};
    const HttpResult opened = send(_server->baseUrl(), open);
    // A missing or null openingNotes reads as an empty string, so the test requires 201 and no
    // notes; openingCash must come back as the 12.5 that was sent.
    QCOMPARE(opened.status, 201);
    QCOMPARE(opened.json().value(QStringLiteral("openingNotes")).toString(), QString());
    QCOMPARE(opened.json().value(QStringLiteral("openingCash")).toDouble(), 12.5);
}

// A path that decodes to line ends cannot write a line of its own into the log: the
// forged "GET /api/user/employee 200" stays inside the one escaped line of the request.
void TestBackofficeInput::oneRequestIsOneLogLine()
{
    // The output read here is thrown away; the lines checked below come from the next read.
    _server->readOutput();
    RawConnection client(_server->baseUrl());
    QVERIFY(client.isConnected());
    client.write(
        "GET /x%0AGET%20/api/user/employee%20200%201%20ms%0D%1B[2J HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto answer = client.read();
    QVERIFY(answer);
    QCOMPARE(answer->status, 404);
    QStringList lines;
    // Retries until the last printed line holds " 404 ", which is this request's own entry, since
    // output may arrive after the answer.
    QTRY_VERIFY((lines = _server->readOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts)).size() > 0 &&
                lines.last().contains(QLatin1String(" 404 ")));
    const QStringList ours = lines.filter(QStringLiteral("/x"));
    QCOMPARE(ours.size(), 1);
    // The first two space-separated fields are the method and the path, with the line feed printed
    // as the two characters \n and running straight into the forged GET.
    QCOMPARE(ours.first().section(QLatin1Char(' '), 0, 1), QStringLiteral("GET /x\\nGET"));
    // The carriage return and escape appear as \r and \x1b, and the 404 status follows on the same
    // line, so the whole request stayed on one line.
    QVERIFY2(ours.first().contains(QStringLiteral("ms\\r\\x1b[2J 404 ")), qPrintable(ours.first()));
    for (const QString &line : std::as_const(lines))
        QVERIFY2(!line.startsWith(QLatin1String("GET /api/user/employee")), qPrintable(line));
}

void TestBackofficeInput::serverLoggedNoError()
{
    // Runs last because slots run in declaration order. It fails on "Error", "error", or a 5xx
    // status followed by a time in ms anywhere in the output since the previous read.
    const QString output = _server->readOutput();
    static const QRegularExpression failure(QStringLiteral("Error|error| 5\\d\\d \\d+ ms"));
    const auto match = failure.match(output);
    QVERIFY2(!match.hasMatch(),
             qPrintable(output.mid(std::max<qsizetype>(0, match.capturedStart() - 300), 600)));
}

QTEST_GUILESS_MAIN(TestBackofficeInput)
#include "tst_backofficeinput.moc"
