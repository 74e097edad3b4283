/*
 * Checks the money handling of the running backoffice server through its HTTP API. Out-of-range
 * amounts must be refused with nothing stored. Each case of a shared pricing table is ordered,
 * charged whole, in parts or corrected, then checked against the stored tickets, their PDFs and
 * the cash closing. Every seeded ticket of recent weeks must also add up. All slots share one
 * server started by initTestCase and the owner's token, so state such as the open cash session and
 * the ticket tax preference carries from slot to slot. Amounts are compared as whole cents made by
 * cents(), so floating-point noise never decides a comparison.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <numeric>

// Amounts the server accepts, and the one rounding rule every total follows.
class TestBackofficeMoney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void amountsAreBounded_data();
    void amountsAreBounded();
    void sharedCasesOnEveryPaper_data();
    void sharedCasesOnEveryPaper();
    void everySeededTicketAddsUp();

private:
    // Every call goes through the shared fixture with the owner's token fetched in initTestCase,
    // so it can only be used once that slot has run.
    JsonReply api(const QByteArray &method, const QString &path,
                  const QJsonValue &body = QJsonValue(QJsonValue::Undefined));

    // Started once for the whole class and kept until the test object is destroyed; every slot
    // talks to this one server.
    std::unique_ptr<ServerFixture> _server;
    // Bearer token of the demo owner, filled by initTestCase and sent by every api() call and
    // every raw call in this file.
    QByteArray _token;
};

namespace {

// Rounds euros to the nearest whole cent. For example, 2.20 is held as 2.2000000000000002 and
// scales to 220.00000000000003, which becomes exactly 220. Every comparison in this file is made
// on these integers.
qint64 cents(double euros)
{
    return qRound64(euros * 100);
}

// Reads a list of amounts already written in cents in the pricing table, in order, so it can be
// compared with the cents() of stored figures.
QList<qint64> amountsOf(const QJsonArray &array)
{
    QList<qint64> amounts;
    for (const QJsonValue &value : array)
        amounts.append(value.toInteger());
    return amounts;
}

// A stored ticket's figures in cents: its lines' amounts, base and tax of each rate in
// turn, and its total.
struct Printed
{
    // One entry per ticket line, in the order the ticket lists them.
    QList<qint64> lines;
    // Two entries per rate, base then tax, so its size is twice the number of rates.
    QList<qint64> taxes;
    // Stays 0 when the ticket holds no totalAmount, since a missing JSON value reads as 0.
    qint64 total = 0;
};

// Collects the stored figures in the order a receipt prints them: each line's total with VAT, then
// each tax entry's base and tax, then the total. An absent array adds nothing. pdfAmounts returns
// the same order, so the two lists can be compared whole.
Printed printedOf(const QJsonObject &ticket)
{
    Printed printed;
    for (const QJsonValue &line : ticket.value(QStringLiteral("ticketDetails")).toArray())
        printed.lines.append(cents(line[QStringLiteral("totalPriceWithVat")].toDouble()));
    for (const QJsonValue &tax : ticket.value(QStringLiteral("taxes")).toArray())
        printed.taxes << cents(tax[QStringLiteral("taxableBase")].toDouble())
                      << cents(tax[QStringLiteral("taxAmount")].toDouble());
    printed.total = cents(ticket.value(QStringLiteral("totalAmount")).toDouble());
    return printed;
}

// Every amount a receipt PDF prints ("-1.234,50 €"), in cents, in the order it prints them.
QList<qint64> pdfAmounts(QByteArray bytes)
{
    // Reads from this function's own copy of the bytes, which stays alive until the buffer and
    // document go out of scope.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A body that is not a readable PDF yields an empty list, which fails the caller's first
    // comparison.
    if (document.status() != QPdfDocument::Status::Ready)
        return {};
    // Text extraction may break a long amount across lines of its narrow column.
    const QString text = document.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    // The groups are the sign, the euros with dots between thousands, and the two cent digits, all
    // before the euro sign. Whitespace is already gone, so "-1.234,50 €" is matched as
    // "-1.234,50€".
    static const QRegularExpression amount(QStringLiteral("(-?)(\\d{1,3}(?:\\.\\d{3})*),(\\d{2})€"));
    QList<qint64> amounts;
    for (const QRegularExpressionMatch &match : amount.globalMatch(text)) {
        // Worked example: the match captures "-", "1.234" and "50". Dropping the dots gives 1234,
        // then 1234 × 100 + 50 = 123450, negated to -123450.
        const qint64 value =
            match.captured(2).remove(QLatin1Char('.')).toLongLong() * 100 + match.captured(3).toLongLong();
        amounts.append(match.captured(1).isEmpty() ? value : -value);
    }
    return amounts;
}

} // namespace

// Runs before every other slot. If the server does not start, its start error becomes the failure
// message and no other slot runs.
void TestBackofficeMoney::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
}

JsonReply TestBackofficeMoney::api(const QByteArray &method, const QString &path, const QJsonValue &body)
{
    return callApi(*_server, method, path, _token, body);
}

// Each row is a POST the server must refuse: the path, the raw JSON body, and the words the
// refusal's message must start with.
void TestBackofficeMoney::amountsAreBounded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // How the refusal names the field, as a person reads it.
    QTest::addColumn<QString>("field");

    // Table 19 is where these rows try to add a round; the test checks afterwards that it still
    // has no order.
    const QString round = QStringLiteral("/api/tpv/tables/19/order/lines");
    // Builds the body as raw bytes, so a price is sent exactly as written, including an exponent
    // or a quoted string, on one line at 10 % VAT.
    const auto line = [](const QByteArray &quantity, const QByteArray &price) {
        return R"({"lines":[{"description":"Caña","quantity":)" + quantity + R"(,"unitPrice":)" + price +
               R"(,"vatRate":10}]})";
    };
    QTest::newRow("unit price of 1e300")
        << round << line("1", "1e300") << QStringLiteral("El precio de cada línea");
    // One cent above 100000.00, the value this row treats as the maximum.
    QTest::newRow("unit price past the maximum")
        << round << line("1", "100000.01") << QStringLiteral("El precio de cada línea");
    QTest::newRow("negative unit price")
        << round << line("1", "-0.01") << QStringLiteral("El precio de cada línea");
    QTest::newRow("unit price as text")
        << round << line("1", R"("2,20")") << QStringLiteral("El precio de cada línea");
    // Half a unit, no units and 10001 units are each refused as a quantity.
    QTest::newRow("half a unit") << round << line("1.5", "2") << QStringLiteral("La cantidad de cada línea");
    QTest::newRow("no units") << round << line("0", "2") << QStringLiteral("La cantidad de cada línea");
    QTest::newRow("too many units") << round << line("10001", "2")
                                    << QStringLiteral("La cantidad de cada línea");
    // Each price alone is a finite double, but the two together exceed the largest double. The
    // refusal must still name the line price.
    QTest::newRow("two lines of 1e308")
        << round
        << QByteArray(R"({"lines":[{"description":"A","quantity":1,"unitPrice":1e308,"vatRate":10},)"
                      R"({"description":"B","quantity":1,"unitPrice":1e308,"vatRate":10}]})")
        << QStringLiteral("El precio de cada línea");
    // The same bound on the catalogue: a product priced at 1e300 is refused before it is stored.
    QTest::newRow("product price of 1e300")
        << QStringLiteral("/api/products")
        << QByteArray(R"({"name":"Caro","price":1e300,"typeService":false})")
        << QStringLiteral("El precio debe");
    // Opening a cash session checks its float the same way, both for an overflowing value and for
    // one cent over 1000000.00.
    QTest::newRow("opening cash of 1e308")
        << QStringLiteral("/api/tpv/cash-sessions/open")
        << QByteArray(R"({"openingCash":1e308,"openingNotes":""})") << QStringLiteral("El efectivo inicial");
    QTest::newRow("opening cash past the maximum")
        << QStringLiteral("/api/tpv/cash-sessions/open") << QByteArray(R"({"openingCash":1000000.01})")
        << QStringLiteral("El efectivo inicial");
}

// Posts the row's bytes untouched through the fixture's raw call instead of api(), so malformed
// values reach the server as written.
void TestBackofficeMoney::amountsAreBounded()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, field);

    const ServerFixture::Reply reply = _server->call("POST", path, body, _token);
    // The refusal must be a 400 whose JSON message starts with the row's phrase; the message
    // itself is the failure text, so a changed wording shows directly.
    QCOMPARE(reply.status, 400);
    const QString message =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("message")).toString();
    QVERIFY2(message.startsWith(field), qPrintable(message));
    // Nothing was stored: the table stays free and no drawer opened.
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/tables/19/order")).status, 204);
    // Both checks run on every row whatever its path, so this slot needs no cash session open when
    // it starts.
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/cash-sessions/open")).status, 204);
}

// Loads the shared case table from the path compiled in as PRICING_CASES, one row per case, named
// by its name field. A missing file or an empty case list fails the data function, so no row runs.
void TestBackofficeMoney::sharedCasesOnEveryPaper_data()
{
    QTest::addColumn<QJsonObject>("testCase");
    QFile file(QStringLiteral(PRICING_CASES));
    QVERIFY2(file.open(QIODevice::ReadOnly), PRICING_CASES);
    const QJsonArray cases =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray();
    QVERIFY(!cases.isEmpty());
    for (const QJsonValue &value : cases)
        QTest::newRow(qPrintable(value[QStringLiteral("name")].toString())) << value.toObject();
}

// The table of awkward orders the application's test reads too, sent to the server as a
// till would: the open order's total, each ticket (whole, in parts, or corrected), what its
// PDF prints and what the cash closing adds up agree with the table and add up.
void TestBackofficeMoney::sharedCasesOnEveryPaper()
{
    QFETCH(QJsonObject, testCase);
    // Table 18 serves every case; each case must leave it free, as checked below, for the next
    // one.
    const QString table = QStringLiteral("/api/tpv/tables/18/order");
    const QString preferences = QStringLiteral("/api/settings/document-tax-preferences");
    // A corrective case charges as usual, then amends each ticket and checks the correction in its
    // place.
    const bool corrective = testCase.value(QStringLiteral("corrective")).toBool();

    // Opens a drawer with no float. Every charge below pays in cash, so the closing's expected
    // cash must equal what was charged.
    QCOMPARE(api("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                 QJsonObject{{QStringLiteral("openingCash"), 0}})
                 .status,
             201);
    // A failed row must not leave the drawer open or a fixed rate behind for the next one.
    const auto cleanUp = qScopeGuard([this, preferences] {
        // Runs on every exit, including the early return of a failed comparison. After a
        // successful row the drawer is already closed, and this second close's reply is ignored.
        api("PUT", preferences,
            QJsonObject{{QStringLiteral("documentType"), QStringLiteral("TICKET")},
                        {QStringLiteral("taxTypeId"), QJsonValue::Null}});
        api("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
            QJsonObject{{QStringLiteral("countedCash"), 0}});
    });
    // Only a case with a numeric fixedRate sets a ticket-wide tax type. The last tax type whose
    // rate equals it is chosen, and none matching fails the row.
    if (testCase.value(QStringLiteral("fixedRate")).isDouble()) {
        const double fixed = testCase.value(QStringLiteral("fixedRate")).toDouble();
        QJsonValue typeId;
        for (const QJsonValue &type : api("GET", QStringLiteral("/api/tax-types")).array()) {
            if (type[QStringLiteral("rate")].toDouble() == fixed)
                typeId = type[QStringLiteral("id")];
        }
        QVERIFY(typeId.isDouble());
        QCOMPARE(api("PUT", preferences,
                     QJsonObject{{QStringLiteral("documentType"), QStringLiteral("TICKET")},
                                 {QStringLiteral("taxTypeId"), typeId}})
                     .status,
                 200);
    }

    // The round, at the net prices the catalogue would keep.
    QJsonArray round;
    // Example: a price of 2.20 that includes 10 % VAT is sent as 2.20 / 1.1 ≈ 2.0, unrounded, so
    // all rounding is left to the server.
    for (const QJsonValue &value : testCase.value(QStringLiteral("lines")).toArray()) {
        const double price = value[QStringLiteral("price")].toDouble();
        const double rate = value[QStringLiteral("rate")].toDouble();
        const double net =
            value[QStringLiteral("includesVat")].toBool() ? price / (1.0 + rate / 100.0) : price;
        round.append(QJsonObject{{QStringLiteral("description"), value[QStringLiteral("description")]},
                                 {QStringLiteral("quantity"), value[QStringLiteral("quantity")]},
                                 {QStringLiteral("unitPrice"), net},
                                 {QStringLiteral("vatRate"), rate}});
    }
    JsonReply reply =
        api("POST", table + QStringLiteral("/lines"), QJsonObject{{QStringLiteral("lines"), round}});
    QCOMPARE(reply.status, 200);
    // The case's whole is already in cents.
    const qint64 whole = testCase.value(QStringLiteral("whole")).toInteger();
    // Ids in the order the reply lists the lines; a partial charge's "line" index points into this
    // list.
    QList<qint64> lineIds;
    for (const QJsonValue &line : reply.object().value(QStringLiteral("lines")).toArray())
        lineIds.append(line[QStringLiteral("id")].toInteger());
    // A corrective ticket cancels the order charged whole: the order is worth its negative.
    QCOMPARE(cents(reply.object().value(QStringLiteral("totalAmount")).toDouble()),
             corrective ? -whole : whole);

    qint64 charged = 0;
    const QJsonArray tickets = testCase.value(QStringLiteral("tickets")).toArray();
    // A single ticket closes the order at once. With more tickets, each charges the units the case
    // names, and only the last frees the table.
    for (qsizetype t = 0; t < tickets.size(); ++t) {
        const QJsonObject expected = tickets.at(t).toObject();
        const QJsonObject charge{{QStringLiteral("seriesId"), 1},
                                 {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}};
        if (tickets.size() == 1) {
            reply = api("POST", table + QStringLiteral("/close"), charge);
        } else {
            QJsonArray units;
            for (const QJsonValue &part : expected.value(QStringLiteral("charge")).toArray())
                units.append(
                    QJsonObject{{QStringLiteral("lineId"), lineIds.at(part[QStringLiteral("line")].toInt())},
                                {QStringLiteral("quantity"), part[QStringLiteral("units")]}});
            QJsonObject partial = charge;
            partial.insert(QStringLiteral("lines"), units);
            reply = api("POST", table + QStringLiteral("/close-partial"), partial);
        }
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object().value(QStringLiteral("tableFreed")).toBool(), t == tickets.size() - 1);
        // For a corrective case the charged ticket is kept as the original, and its amendment
        // (201) becomes the ticket checked below.
        qint64 ticketId = reply.object().value(QStringLiteral("ticketId")).toInteger();
        const QJsonObject original = api("GET", QStringLiteral("/api/tickets/%1").arg(ticketId)).object();
        if (corrective) {
            reply = api("POST", QStringLiteral("/api/tickets/%1/amend").arg(ticketId));
            QCOMPARE(reply.status, 201);
            ticketId = reply.object().value(QStringLiteral("id")).toInteger();
        }
        const QJsonObject ticket = api("GET", QStringLiteral("/api/tickets/%1").arg(ticketId)).object();
        if (corrective) {
            // Exactly the negative of what was stored, line by line and rate by rate.
            for (const QString &key :
                 {QStringLiteral("totalAmount"), QStringLiteral("totalBase"), QStringLiteral("taxAmount")})
                QCOMPARE(cents(ticket.value(key).toDouble()), -cents(original.value(key).toDouble()));
            // The original's total is added here and the correction's, its negative, at the end of
            // the loop, so each pair adds to zero.
            charged += cents(original.value(QStringLiteral("totalAmount")).toDouble());
        }

        // From here on, ticket is whichever ticket the case's amounts describe: the charge itself,
        // or its correction.
        const Printed stored = printedOf(ticket);
        QCOMPARE(stored.lines, amountsOf(expected.value(QStringLiteral("amounts")).toArray()));
        QList<qint64> rates;
        for (const QJsonValue &rate : expected.value(QStringLiteral("byRate")).toArray())
            rates << rate[QStringLiteral("base")].toInteger() << rate[QStringLiteral("tax")].toInteger();
        QCOMPARE(stored.taxes, rates);
        const qint64 total = expected.value(QStringLiteral("total")).toInteger();
        QCOMPARE(stored.total, total);
        QCOMPARE(cents(ticket.value(QStringLiteral("totalBase")).toDouble()) +
                     cents(ticket.value(QStringLiteral("taxAmount")).toDouble()),
                 total);
        // Skipped for a corrective case, where reply holds the amendment and not the charge.
        if (!corrective)
            QCOMPARE(cents(reply.object().value(QStringLiteral("total")).toDouble()), total);
        // Per rate, base + tax is the sum of that rate's lines.
        QHash<double, qint64> grossByRate;
        // Sums line totals per VAT rate; a tax entry whose rate has no line compares with 0.
        for (const QJsonValue &line : ticket.value(QStringLiteral("ticketDetails")).toArray())
            grossByRate[line[QStringLiteral("vatRate")].toDouble()] +=
                cents(line[QStringLiteral("totalPriceWithVat")].toDouble());
        for (const QJsonValue &tax : ticket.value(QStringLiteral("taxes")).toArray())
            QCOMPARE(cents(tax[QStringLiteral("taxableBase")].toDouble()) +
                         cents(tax[QStringLiteral("taxAmount")].toDouble()),
                     grossByRate.value(tax[QStringLiteral("rate")].toDouble()));

        // The customer's PDF, its text read back, prints the same figures, which add up.
        const ServerFixture::Reply pdf =
            _server->call("GET", QStringLiteral("/api/tickets/%1/pdf").arg(ticketId), {}, _token);
        // Fetched through the raw call to keep the PDF bytes.
        QCOMPARE(pdf.status, 200);
        const QList<qint64> printed = pdfAmounts(pdf.body);
        // Printed must match the stored figures one for one and in the same order. Only once this
        // passes is printed known to be non-empty, which last() below needs.
        QCOMPARE(printed, stored.lines + stored.taxes + QList<qint64>{stored.total});
        // The lines add up to the total, and so do all bases and taxes together, taken without the
        // final entry.
        QCOMPARE(std::accumulate(printed.cbegin(), printed.cbegin() + stored.lines.size(), qint64(0)),
                 printed.last());
        QCOMPARE(std::accumulate(printed.cbegin() + stored.lines.size(), printed.cend() - 1, qint64(0)),
                 printed.last());
        charged += total;
    }
    // The parts add up to the whole (a corrective ticket and its original to nothing).
    QCOMPARE(charged, corrective ? 0 : whole);
    // The table ends free, ready for the next case.
    QCOMPARE(api("GET", table).status, 204);

    // The cash closing adds the stored tickets: its breakdown adds up per rate and in all.
    reply = api("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
                QJsonObject{{QStringLiteral("countedCash"), 0}});
    QCOMPARE(reply.status, 200);
    const QJsonObject closing = reply.object();
    // With a float of 0 and every ticket paid in cash, both sales and expected cash equal what was
    // charged.
    QCOMPARE(cents(closing.value(QStringLiteral("totalSales")).toDouble()), charged);
    QCOMPARE(cents(closing.value(QStringLiteral("expectedCash")).toDouble()), charged);
    QCOMPARE(cents(closing.value(QStringLiteral("totalBase")).toDouble()) +
                 cents(closing.value(QStringLiteral("totalTax")).toDouble()),
             charged);
    qint64 byRate = 0;
    // Each rate's base plus tax equals that rate's total, and the rate totals add up to the whole.
    for (const QJsonValue &rate : closing.value(QStringLiteral("vatBreakdown")).toArray()) {
        QCOMPARE(cents(rate[QStringLiteral("taxableBase")].toDouble()) +
                     cents(rate[QStringLiteral("taxAmount")].toDouble()),
                 cents(rate[QStringLiteral("total")].toDouble()));
        byRate += cents(rate[QStringLiteral("total")].toDouble());
    }
    QCOMPARE(byRate, charged);
}

// Every ticket of the demo bar's weeks of sales adds up: the sum of its lines is its total,
// base + tax per rate is the sum of that rate's lines, and a corrective ticket is the exact
// negative of the one it cancels.
void TestBackofficeMoney::everySeededTicketAddsUp()
{
    // Reads every ticket of the last 70 days, 500 per page, indexing them by id and setting aside
    // those that amend another ticket.
    const QDate today = QDate::currentDate();
    QHash<qint64, QJsonObject> byId;
    QList<QJsonObject> corrections;
    for (int page = 0;; ++page) {
        const JsonReply reply =
            api("GET", QStringLiteral("/api/tickets?page=%1&size=500&from=%2&to=%3")
                           .arg(page)
                           .arg(today.addDays(-70).toString(Qt::ISODate), today.toString(Qt::ISODate)));
        QCOMPARE(reply.status, 200);
        for (const QJsonValue &value : reply.object().value(QStringLiteral("content")).toArray()) {
            const QJsonObject ticket = value.toObject();
            byId.insert(ticket.value(QStringLiteral("id")).toInteger(), ticket);
            if (ticket.value(QStringLiteral("amendTicketId")).isDouble())
                corrections.append(ticket);
        }
        // Stops after the last page the reply reports; a reply without totalPages reads as 0 and
        // stops after page 0.
        if (page + 1 >= reply.object().value(QStringLiteral("totalPages")).toInt())
            break;
    }
    // More than 1000 tickets and at least one correction keep the checks below from passing on
    // nearly empty data.
    QVERIFY2(byId.size() > 1000, "the demo bar has weeks of sales");
    QVERIFY(!corrections.isEmpty());

    for (const QJsonObject &ticket : std::as_const(byId)) {
        // The ticket's number labels each failure below.
        const QString code = ticket.value(QStringLiteral("numero")).toString();
        const Printed stored = printedOf(ticket);
        // The line totals add up exactly to the ticket total, in cents.
        QVERIFY2(std::accumulate(stored.lines.cbegin(), stored.lines.cend(), qint64(0)) == stored.total,
                 qPrintable(code));
        QHash<double, qint64> grossByRate;
        for (const QJsonValue &line : ticket.value(QStringLiteral("ticketDetails")).toArray())
            grossByRate[line[QStringLiteral("vatRate")].toDouble()] +=
                cents(line[QStringLiteral("totalPriceWithVat")].toDouble());
        const QJsonArray taxes = ticket.value(QStringLiteral("taxes")).toArray();
        // There is one tax entry per distinct line rate, no more and no fewer.
        QVERIFY2(taxes.size() == grossByRate.size(), qPrintable(code));
        for (const QJsonValue &tax : taxes) {
            const double rate = tax[QStringLiteral("rate")].toDouble();
            const qint64 base = cents(tax[QStringLiteral("taxableBase")].toDouble());
            const qint64 gross = grossByRate.value(rate);
            QVERIFY2(base + cents(tax[QStringLiteral("taxAmount")].toDouble()) == gross, qPrintable(code));
            // The base comes out of the gross the customer was shown.
            QVERIFY2(qAbs(static_cast<double>(gross) / (1.0 + rate / 100.0) - static_cast<double>(base)) <=
                         0.5 + 1e-9,
                     qPrintable(code));
        }
        QVERIFY2(cents(ticket.value(QStringLiteral("totalBase")).toDouble()) +
                         cents(ticket.value(QStringLiteral("taxAmount")).toDouble()) ==
                     stored.total,
                 qPrintable(code));
    }
    // Each correction is compared figure by figure with its original, negated, found by
    // amendTicketId among the tickets read.
    for (const QJsonObject &correction : std::as_const(corrections)) {
        const QJsonObject original =
            byId.value(correction.value(QStringLiteral("amendTicketId")).toInteger());
        const Printed cancelled = printedOf(original);
        const Printed stored = printedOf(correction);
        QList<qint64> negated;
        for (const qint64 amount : cancelled.lines + cancelled.taxes + QList<qint64>{cancelled.total})
            negated.append(-amount);
        QCOMPARE(stored.lines + stored.taxes + QList<qint64>{stored.total}, negated);
    }
}

QTEST_GUILESS_MAIN(TestBackofficeMoney)
#include "tst_backofficemoney.moc"
