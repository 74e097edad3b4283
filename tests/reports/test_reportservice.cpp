/*
 * Drives ReportService().load over a date range and checks the SalesReport it builds from the
 * tickets listing: totals, tax, ticket and correction counts, product and family rows, sums by
 * day, hour and payment method, paging and failure messages. initTestCase starts the test session
 * once, and init calls freshRun before each test. Most tests queue canned listing answers with
 * _session.answer, one per expected request in order. productNamed looks up real catalogue ids,
 * since the session's data decides them. The last two tests instead charge, amend and list through
 * the session's real endpoints.
 */
#include "datatest.h"

#include "services/reportservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Status and body of each listing page, in order.
using Pages = QList<QPair<int, QByteArray>>;

// The listing path, used both to queue answers and to count the GET requests made to it.
const QString kTickets = QStringLiteral("/api/tickets");
const QString kProducts = QStringLiteral("/api/products");

// pageOf("[]") gives {"content": [], "totalPages": 1}.
QByteArray pageOf(const QByteArray &content, const QByteArray &totalPages = "1")
{
    return R"({"content": )" + content + R"(, "totalPages": )" + totalPages + "}";
}

// "name|family|units|amount|tickets" per product row, in the report's order.
QStringList productRows(const SalesReport &report)
{
    // 'g' with 6 digits prints 6.6 as "6.6"; the last field counts the tickets a row came from,
    // not its lines.
    QStringList rows;
    for (const ReportRow &row : report.products)
        rows.append(QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(row.name, row.group)
                        .arg(row.units, 0, 'g', 6)
                        .arg(row.amount, 0, 'g', 6)
                        .arg(row.tickets.size()));
    return rows;
}

} // namespace

// The sales of a period from the tickets the back office lists and its catalogue.
class TestReportService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void figuresOfTheTickets_data();
    void figuresOfTheTickets();
    void namesAndFamiliesOfTheLines_data();
    void namesAndFamiliesOfTheLines();
    void daysHoursAndPaymentMethods();
    void datesAreReadAsWritten_data();
    void datesAreReadAsWritten();
    void everyPageIsRead_data();
    void everyPageIsRead();
    void listingFailures_data();
    void listingFailures();
    void aChargedTicketAndItsCorrection();
    void theDemoHistoryPageByPage();

private:
    // Returns the catalogue id of the product with exactly that name, or 0 if there is none.
    qint64 productNamed(const QString &name);

    // The test session: server, canned answers and request log shared by every test.
    DataTestSession _session;
};

void TestReportService::initTestCase()
{
    QString error;
    // Started once for the whole class; a failed start reports the session's error.
    QVERIFY2(_session.start(QStringLiteral("test_reportservice"), &error), qPrintable(error));
}

void TestReportService::init()
{
    // Each test starts from freshRun, not from the answers or data left by the previous one.
    _session.freshRun();
}

qint64 TestReportService::productNamed(const QString &name)
{
    // Fetches the whole catalogue on each call and scans it in order; the first match wins.
    for (const Product &product : await(ComanderaService().getAllProducts()))
        if (product.name == name)
            return product.id;
    return 0;
}

void TestReportService::figuresOfTheTickets_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("tax");
    QTest::addColumn<qsizetype>("tickets");
    QTest::addColumn<qsizetype>("amendments");
    QTest::addColumn<double>("average");

    // Total 20 + 20 − 10 = 30 and tax 1.82 + 1.82 − 0.91 = 2.73, but only the two plain tickets
    // count, so the average is 30 / 2 = 15.
    QTest::newRow("a correction counts in the total, not as a ticket")
        << QByteArray(
               R"([{"id": 1, "totalAmount": 20, "taxAmount": 1.82, "issuedDate": "2026-03-02T13:00:00"},
                          {"id": 2, "totalAmount": 20, "taxAmount": 1.82, "issuedDate": "2026-03-02T14:00:00"},
                          {"id": 3, "totalAmount": -10, "taxAmount": -0.91, "amendTicketId": 1,
                           "issuedDate": "2026-03-02T15:00:00"}])")
        << 30.0 << 2.73 << qsizetype(2) << qsizetype(1) << 15.0;
    QTest::newRow("a null amendTicketId is no correction")
        << QByteArray(R"([{"id": 1, "totalAmount": 12.5, "amendTicketId": null}])") << 12.5 << 0.0
        << qsizetype(1) << qsizetype(0) << 12.5;
    // With no plain ticket the average is 0 rather than a division by zero.
    QTest::newRow("only corrections: average 0")
        << QByteArray(R"([{"id": 4, "totalAmount": -8, "amendTicketId": 3}])") << -8.0 << 0.0 << qsizetype(0)
        << qsizetype(1) << 0.0;
    QTest::newRow("no tickets") << QByteArray("[]") << 0.0 << 0.0 << qsizetype(0) << qsizetype(0) << 0.0;
}

void TestReportService::figuresOfTheTickets()
{
    QFETCH(QByteArray, content);
    QFETCH(double, total);
    QFETCH(double, tax);
    QFETCH(qsizetype, tickets);
    QFETCH(qsizetype, amendments);
    QFETCH(double, average);

    _session.answer(kTickets, 200, pageOf(content));
    const SalesReport report = await(ReportService().load(QDate(2026, 3, 2), QDate(2026, 3, 2)));
    QCOMPARE(report.total, total);
    // Compared within 1e-9, since 1.82 + 1.82 − 0.91 in doubles need not equal 2.73 exactly.
    QVERIFY(qAbs(report.tax - tax) < 1e-9);
    QCOMPARE(report.ticketCount, tickets);
    QCOMPARE(report.amendmentCount, amendments);
    QCOMPARE(report.averageTicket(), average);
}

void TestReportService::namesAndFamiliesOfTheLines_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<bool>("catalogueFails");
    QTest::addColumn<QStringList>("products");
    QTest::addColumn<QStringList>("families");

    // Both lines without productId go to one manual row whatever their names: 1 + 2 = 3 units, 2.2
    // + 4.4 = 6.6, one ticket. With 3 units it comes before Caña's 1.
    QTest::newRow("lines typed by hand, whatever their names: one manual row beside the catalogue's")
        << QStringLiteral(R"([{"description": "caña", "quantity": 1, "totalPriceWithVat": 2.2},
                              {"description": "Tapa del día", "quantity": 2, "totalPriceWithVat": 4.4},
                              {"productId": %caña%, "description": "Caña", "quantity": 1,
                               "totalPriceWithVat": 2.2}])")
        << false
        << QStringList{QStringLiteral("Artículos manuales|Sin familia|3|6.6|1"),
                       QStringLiteral("Caña|Cervezas|1|2.2|1")}
        << QStringList{QStringLiteral("Sin familia|3|6.6"), QStringLiteral("Cervezas|1|2.2")};
    // The catalogue name wins over the line's own description.
    QTest::newRow("a catalogue product is named after it, in its family")
        << QStringLiteral(R"([{"productId": %caña%, "description": "Cañita", "quantity": 2,
                               "totalPriceWithVat": 4.4}])")
        << false << QStringList{QStringLiteral("Caña|Cervezas|2|4.4|1")}
        << QStringList{QStringLiteral("Cervezas|2|4.4")};
    QTest::newRow("unknown product id: its description, no family")
        << QStringLiteral(R"([{"productId": 999999, "description": "Tapa del día", "quantity": 1,
                               "totalPriceWithVat": 3.5}])")
        << false << QStringList{QStringLiteral("Tapa del día|Sin familia|1|3.5|1")}
        << QStringList{QStringLiteral("Sin familia|1|3.5")};
    // A blank description and a missing one both fall into the manual row: 2 units, 1 + 2 = 3.
    QTest::newRow("no product and an empty description")
        << QStringLiteral(R"([{"description": "  ", "quantity": 1, "totalPriceWithVat": 1},
                              {"quantity": 1, "totalPriceWithVat": 2}])")
        << false << QStringList{QStringLiteral("Artículos manuales|Sin familia|2|3|1")}
        << QStringList{QStringLiteral("Sin familia|2|3")};
    QTest::newRow("a product outside every family")
        << QStringLiteral(R"([{"productId": %hielo%, "quantity": 1, "totalPriceWithVat": 2}])") << false
        << QStringList{QStringLiteral("Bolsa de hielo (2 kg)|Sin familia|1|2|1")}
        << QStringList{QStringLiteral("Sin familia|1|2")};
    // When the catalogue fails the line keeps its description and has no family, but the load
    // still succeeds.
    QTest::newRow("failed catalogue: descriptions, no families")
        << QStringLiteral(R"([{"productId": %caña%, "description": "Cañita", "quantity": 2,
                               "totalPriceWithVat": 4.4}])")
        << true << QStringList{QStringLiteral("Cañita|Sin familia|2|4.4|1")}
        << QStringList{QStringLiteral("Sin familia|2|4.4")};
    // Both Caña lines merge into 3 units and 4.4 + 2.2 = 6.6, still one ticket, and sort ahead of
    // the ice's single unit.
    QTest::newRow("the same product id twice, in order of units and amount")
        << QStringLiteral(R"([{"productId": %hielo%, "quantity": 1, "totalPriceWithVat": 2},
                              {"productId": %caña%, "quantity": 2, "totalPriceWithVat": 4.4},
                              {"productId": %caña%, "quantity": 1, "totalPriceWithVat": 2.2}])")
        << false
        << QStringList{QStringLiteral("Caña|Cervezas|3|6.6|1"),
                       QStringLiteral("Bolsa de hielo (2 kg)|Sin familia|1|2|1")}
        << QStringList{QStringLiteral("Cervezas|3|6.6"), QStringLiteral("Sin familia|1|2")};
}

void TestReportService::namesAndFamiliesOfTheLines()
{
    QFETCH(QString, lines);
    QFETCH(bool, catalogueFails);
    QFETCH(QStringList, products);
    QFETCH(QStringList, families);

    // The placeholders become the real ids of the session's catalogue.
    lines.replace(QStringLiteral("%caña%"), QString::number(productNamed(QStringLiteral("Caña"))));
    lines.replace(QStringLiteral("%hielo%"),
                  QString::number(productNamed(QStringLiteral("Bolsa de hielo (2 kg)"))));
    // A 500 on the catalogue path stands for the failed catalogue.
    if (catalogueFails)
        _session.answer(kProducts, 500, R"({"message": "caído"})");
    _session.answer(kTickets, 200,
                    pageOf(R"([{"id": 7, "totalAmount": 10, "ticketDetails": )" + lines.toUtf8() + "}]"));
    const SalesReport report = await(ReportService().load(QDate(2026, 3, 2), QDate(2026, 3, 2)));

    QCOMPARE(productRows(report), products);
    QStringList familyRows;
    for (const ReportRow &row : report.families) {
        // Family rows carry the family in their name and leave group empty.
        QVERIFY(row.group.isEmpty());
        familyRows.append(
            QStringLiteral("%1|%2|%3").arg(row.name).arg(row.units, 0, 'g', 6).arg(row.amount, 0, 'g', 6));
    }
    QCOMPARE(familyRows, families);
    // The report's units must equal the sum of its product rows.
    double units = 0;
    for (const ReportRow &row : report.products)
        units += row.units;
    QCOMPARE(report.units, units);
}

void TestReportService::daysHoursAndPaymentMethods()
{
    // Totals by day: 2 March 5 + 2 = 7, 3 March 10 + 30 = 40. By hour: 0h 2, 13h 10 + 5 = 15, 21h
    // 30.
    _session.answer(kTickets, 200, pageOf(R"([
        {"id": 1, "totalAmount": 10, "paymentMethod": " Efectivo ", "issuedDate": "2026-03-03T13:10:00"},
        {"id": 2, "totalAmount": 5, "paymentMethod": "", "issuedDate": "2026-03-02T13:59:59"},
        {"id": 3, "totalAmount": 30, "paymentMethod": "Tarjeta", "issuedDate": "2026-03-03T21:00:00"},
        {"id": 4, "totalAmount": 2, "issuedDate": "2026-03-02T00:30:00"}])"));
    const SalesReport report = await(ReportService().load(QDate(2026, 3, 2), QDate(2026, 3, 3)));

    const QList<QPair<QDate, double>> days{{QDate(2026, 3, 2), 7.0}, {QDate(2026, 3, 3), 40.0}};
    QCOMPARE(report.byDay, days);
    std::array<double, 24> hours{};
    hours[0] = 2;
    hours[13] = 15;
    hours[21] = 30;
    QCOMPARE(report.byHour, hours);
    // " Efectivo " is trimmed, and an empty or missing method becomes "Sin indicar" (5 + 2 = 7);
    // rows run from the largest amount down.
    const QList<QPair<QString, double>> methods{{QStringLiteral("Tarjeta"), 30.0},
                                                {QStringLiteral("Efectivo"), 10.0},
                                                {QStringLiteral("Sin indicar"), 7.0}};
    QCOMPARE(report.byPayment, methods);
    QCOMPARE(report.tickets.size(), 4);
    // The tickets keep the listing's order.
    QCOMPARE(report.tickets.at(0).id, 1);
}

void TestReportService::datesAreReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("dates");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hour");

    // Each row's day and hour are those written in the text, whatever zone or offset follows them.
    QTest::newRow("no zone: local time")
        << QByteArray(R"("issuedDate": "2026-03-02T23:30:00")") << QDate(2026, 3, 2) << 23;
    QTest::newRow("an offset stays, not converted")
        << QByteArray(R"("issuedDate": "2026-03-02T23:30:00.250-05:00")") << QDate(2026, 3, 2) << 23;
    QTest::newRow("UTC stays UTC") << QByteArray(R"("issuedDate": "2026-03-01T00:15:00Z")")
                                   << QDate(2026, 3, 1) << 0;
    QTest::newRow("createdAt when issuedDate is null")
        << QByteArray(R"("issuedDate": null, "createdAt": "2026-02-28T09:05:00+01:00")") << QDate(2026, 2, 28)
        << 9;
    QTest::newRow("day only") << QByteArray(R"("createdAt": "2026-02-27")") << QDate(2026, 2, 27) << 0;
}

void TestReportService::datesAreReadAsWritten()
{
    QFETCH(QByteArray, dates);
    QFETCH(QDate, day);
    QFETCH(int, hour);

    _session.answer(kTickets, 200, pageOf(R"([{"id": 1, "totalAmount": 4, )" + dates + "}]"));
    // The range runs from 27 February to 2 March, so it covers every row's day.
    const SalesReport report = await(ReportService().load(QDate(2026, 2, 27), QDate(2026, 3, 2)));
    QCOMPARE(report.byDay, (QList<QPair<QDate, double>>{{day, 4.0}}));
    QCOMPARE(report.byHour.at(static_cast<std::size_t>(hour)), 4.0);
}

void TestReportService::everyPageIsRead_data()
{
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<QList<qint64>>("ids");

    // totalPages 3 leads to three requests, whose tickets join in page order.
    QTest::newRow("three pages") << QList<QByteArray>{pageOf(R"([{"id": 1}, {"id": 2}])", "3"),
                                                      pageOf(R"([{"id": 3}])", "3"),
                                                      pageOf(R"([{"id": 4}])", "3")}
                                 << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("totalPages missing: one page")
        << QList<QByteArray>{QByteArray(R"({"content": [{"id": 5}]})")} << QList<qint64>{5};
    // Even with no pages, one request is still made.
    QTest::newRow("no tickets, no pages: one call")
        << QList<QByteArray>{QByteArray(R"({"content": null, "totalPages": 0})")} << QList<qint64>{};
}

void TestReportService::everyPageIsRead()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(QList<qint64>, ids);

    for (const QByteArray &page : pages)
        _session.answer(kTickets, 200, page);
    const SalesReport report = await(ReportService().load(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    QList<qint64> read;
    for (const ReportTicket &ticket : report.tickets)
        read.append(ticket.id);
    QCOMPARE(read, ids);
    // One request per queued page, so the loader neither stops early nor asks for more.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kTickets), pages.size());
}

void TestReportService::listingFailures_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<QString>("message");

    // Any failed page, first or later, gives kLoadFailed and drops the server's own message.
    QTest::newRow("first page answered 500")
        << Pages{{500, R"({"message": "Error interno"})"}} << ReportService::kLoadFailed;
    QTest::newRow("second page answered 403, whatever its message")
        << Pages{{200, pageOf(R"([{"id": 1}])", "2")}, {403, R"({"message": "Solo el propietario"})"}}
        << ReportService::kLoadFailed;
    // Decoding faults surface as the DecodeError message naming the field and the expected kind.
    QTest::newRow("a ticket without id")
        << Pages{{200, pageOf(R"([{"totalAmount": 3}])")}}
        << DecodeError::missing(QStringLiteral("id"), QStringLiteral("un número")).message();
    QTest::newRow("an amount as text")
        << Pages{{200, pageOf(R"([{"id": 1, "totalAmount": "3,00"}])")}}
        << DecodeError::wrongType(QStringLiteral("totalAmount"), QStringLiteral("un número")).message();
    QTest::newRow("a line that is no object")
        << Pages{{200, pageOf(R"([{"id": 1, "ticketDetails": [3]}])")}}
        << DecodeError::wrongType(QStringLiteral("ticketDetails"), QStringLiteral("una lista de objetos"))
               .message();
    QTest::newRow("a date that is no date")
        << Pages{{200, pageOf(R"([{"id": 1, "issuedDate": "ayer"}])")}}
        << DecodeError::wrongType(QStringLiteral("issuedDate"), QStringLiteral("una fecha ISO-8601"))
               .message();
}

void TestReportService::listingFailures()
{
    QFETCH(Pages, pages);
    QFETCH(QString, message);

    for (const auto &[status, body] : pages)
        _session.answer(kTickets, status, body);
    // awaitFailure yields the message the load failed with.
    QCOMPARE(awaitFailure(ReportService().load(QDate(2026, 3, 1), QDate(2026, 3, 31))), message);
}

// A ticket charged at a real table and its correction, read back through the listing.
void TestReportService::aChargedTicketAndItsCorrection()
{
    const qint64 cana = productNamed(QStringLiteral("Caña"));
    const QJsonArray tables =
        QJsonDocument::fromJson(_session.call("GET", QStringLiteral("/api/tpv/tables")).body).array();
    qint64 table = 0;
    // Any table with status FREE will do; the last one listed wins.
    for (const QJsonValue &candidate : tables)
        if (candidate[QStringLiteral("status")] == QStringLiteral("FREE"))
            table = candidate[QStringLiteral("id")].toInteger();
    QVERIFY(table > 0);
    const QJsonArray series =
        QJsonDocument::fromJson(_session.call("GET", QStringLiteral("/api/invoice-series?type=TICKET")).body)
            .array();
    QVERIFY(!series.isEmpty());
    const QString order = QStringLiteral("/api/tpv/tables/%1/order").arg(table);
    // Three Caña at 2 each with 10% VAT: 6.6 in all.
    QCOMPARE(_session
                 .call("POST", order + QStringLiteral("/lines"),
                       QStringLiteral(R"({"lines": [{"productId": %1, "quantity": 3, "unitPrice": 2,
                                                      "vatRate": 10}]})")
                           .arg(cana)
                           .toUtf8())
                 .status,
             200);
    // Charged by card with the first ticket series listed.
    const ServerFixture::Reply charged =
        _session.call("POST", order + QStringLiteral("/close"),
                      QStringLiteral(R"({"seriesId": %1, "paymentMethod": "TARJETA"})")
                          .arg(series.first()[QStringLiteral("id")].toInteger())
                          .toUtf8());
    QCOMPARE(charged.status, 200);
    const qint64 ticket = QJsonDocument::fromJson(charged.body)[QStringLiteral("ticketId")].toInteger();

    const ServerFixture::Reply amended =
        _session.call("POST", QStringLiteral("/api/tickets/%1/amend").arg(ticket));
    // The correction refers to the charged ticket and negates its 6.6.
    QCOMPARE(amended.status, 201);
    const QJsonObject correction = QJsonDocument::fromJson(amended.body).object();
    QCOMPARE(correction[QStringLiteral("amendTicketId")].toInteger(), ticket);
    QCOMPARE(correction[QStringLiteral("totalAmount")].toDouble(), -6.6);
    // Once only, and never a correction of a correction.
    QCOMPARE(_session.call("POST", QStringLiteral("/api/tickets/%1/amend").arg(ticket)).status, 409);
    QCOMPARE(
        _session
            .call("POST",
                  QStringLiteral("/api/tickets/%1/amend").arg(correction[QStringLiteral("id")].toInteger()))
            .status,
        400);

    const QDate today = QDate::currentDate();
    // The ticket and its correction cancel out: one ticket, one correction, total and tax 0, and
    // one Caña row with 0 units from 2 tickets.
    const SalesReport report = await(ReportService().load(today, today));
    QCOMPARE(report.ticketCount, 1);
    QCOMPARE(report.amendmentCount, 1);
    QCOMPARE(report.total, 0.0);
    QCOMPARE(report.tax, 0.0);
    QCOMPARE(productRows(report), QStringList{QStringLiteral("Caña|Cervezas|0|0|2")});
    // The card payment nets to 0 and still shows as its own row.
    QCOMPARE(report.byPayment, (QList<QPair<QString, double>>{{QStringLiteral("TARJETA"), 0.0}}));
    QCOMPARE(report.byDay.size(), 1);
    QCOMPARE(report.byDay.first().first, today);
}

// The demo's weeks of sales come in pages of 200 and every ticket is read once.
void TestReportService::theDemoHistoryPageByPage()
{
    const QDate today = QDate::currentDate();
    const QDate from = today.addDays(-60);
    // A one-item listing, read only for totalElements, the count load must reproduce.
    const QJsonObject first =
        QJsonDocument::fromJson(
            _session
                .call("GET", QStringLiteral("/api/tickets?page=0&size=1&from=%1&to=%2")
                                 .arg(from.toString(Qt::ISODate), today.toString(Qt::ISODate)))
                .body)
            .object();
    const qint64 listed = first[QStringLiteral("totalElements")].toInteger();
    // Cleared so the request count below covers only the report's own load.
    _session.server().clearRequestLog();
    // More than two pages' worth ensures the loader has to go past its second page.
    QVERIFY2(listed > 2 * ReportService::kPageSize, "the demo has weeks of sales");

    const SalesReport report = await(ReportService().load(from, today));
    QCOMPARE(report.tickets.size(), listed);
    QSet<qint64> ids;
    for (const ReportTicket &ticket : report.tickets)
        ids.insert(ticket.id);
    QCOMPARE(ids.size(), listed);
    // Rounded-up division: with pages of 200 and 450 tickets, (450 + 199) / 200 = 3 requests.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kTickets),
             (listed + ReportService::kPageSize - 1) / ReportService::kPageSize);
    // The demo history holds corrections, at least three payment methods and sales on over 40
    // days.
    QVERIFY(report.amendmentCount > 0);
    QVERIFY(report.byPayment.size() >= 3);
    QVERIFY(report.byDay.size() > 40);
}

QTEST_GUILESS_MAIN(TestReportService)
#include "test_reportservice.moc"
