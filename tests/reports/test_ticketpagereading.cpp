// A listing page read straight from its bytes gives what the reader through QJsonDocument
// gives, and a page of any other shape fails with the same words.

#include "core/errors.h"
#include "services/reportservice.h"

#include <QTest>

#include <functional>

namespace {

// Passed as the current time to every reader, so all three ways of reading see the same instant; a
// fixed value with a one-hour offset (3600 seconds) keeps each run's results the same whatever the
// machine's clock or zone.
const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 30), Qt::OffsetFromUTC, 3600);

// Seventeen significant digits in 'g' form are enough to tell any two doubles apart: 0.1 prints as
// 0.10000000000000001. Two readers that round an amount even slightly differently therefore give
// different strings and fail the comparison.
QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// Every field of every ticket, dates with their zone.
QString describe(const ReportService::TicketsPage &page)
{
    // One line per ticket, so that two pages compare as a single string and QCOMPARE shows the
    // first field that differs as readable text.
    QStringList tickets;
    for (const ReportTicket &ticket : page.tickets) {
        QStringList lines;
        // A missing productId prints as "-", so an absent id never compares equal to an id of 0.
        for (const ReportLine &line : ticket.lines)
            lines.append(QStringLiteral("%1/%2/%3/%4")
                             .arg(line.productId ? QString::number(*line.productId) : QStringLiteral("-"),
                                  line.description, number(line.quantity), number(line.amount)));
        // The timeSpec number is printed beside the ISO text because two dates can print the same
        // text yet carry a different spec, and that difference must still fail the comparison.
        tickets.append(QStringLiteral("%1|%2 %3|%4|%5|%6|%7|[%8]")
                           .arg(ticket.id)
                           .arg(ticket.issued.toString(Qt::ISODateWithMs))
                           .arg(ticket.issued.timeSpec())
                           .arg(number(ticket.total), number(ticket.tax), ticket.paymentMethod,
                                ticket.amended ? QStringLiteral("rectificativo") : QStringLiteral("normal"),
                                lines.join(QLatin1Char(';'))));
    }
    // The page count comes first, so pages with the same tickets but different totalPages still
    // differ.
    return QStringLiteral("%1 páginas: ").arg(page.totalPages) + tickets.join(QStringLiteral(" · "));
}

// Turns a read into one string whether it succeeds or throws DecodeError, so a success and a
// failure can be compared with a single QCOMPARE. A success text starts with the page count, so it
// never starts with "fallo: ". Any other exception is not caught and fails the test.
QString outcome(const std::function<ReportService::TicketsPage()> &read)
{
    try {
        return describe(read());
    } catch (const DecodeError &error) {
        return QStringLiteral("fallo: ") + error.message();
    }
}

// The tickets text goes into the list unchanged, so it may hold several comma-separated objects or
// a value that is not an object, such as "1".
QByteArray pageOf(const QByteArray &tickets)
{
    return R"({"content": [)" + tickets + R"(], "totalPages": 1})";
}

const QByteArray kUsualPage = QByteArray(
    R"({"content":[{"amendTicketId":null,"createdAt":"2026-03-02T13:00:05+01:00","id":41,)"
    R"("issuedDate":"2026-03-02T13:00:00.250+01:00","numero":"T2600041","paymentMethod":"Tarjeta",)"
    R"("tableName":"Terraza 4","taxAmount":0.4,"ticketDetails":[{"description":"Ca\u00f1a","productId":3,)"
    "\"quantity\":2,\"totalPriceWithVat\":4.4,\"unitPrice\":2.2,\"vatRate\":10},{\"description\":"
    "\"Caf\xC3\xA9\","
    R"("productId":null,"quantity":1,"totalPriceWithVat":1.2}],"totalAmount":5.6}],)"
    R"("number":0,"size":200,"totalElements":1,"totalPages":1})");

} // namespace

// Each body is read three ways: readAnyPage gives the reference outcome, readUsualPage returns an
// optional that is empty when it declines the body, and readPage must match the reference on every
// body, failures included.
class TestTicketPageReading : public QObject
{
    Q_OBJECT

private slots:
    void bothWaysReadTheSame_data();
    void bothWaysReadTheSame();
    void everyCutPageFailsAsBefore_data();
    void everyCutPageFailsAsBefore();
};

void TestTicketPageReading::bothWaysReadTheSame_data()
{
    QTest::addColumn<QByteArray>("body");
    // True when readUsualPage must accept the body. On false rows readAnyPage alone decides, with
    // a page or with a DecodeError, and readPage must still give the same outcome.
    QTest::addColumn<bool>("straight");

    QTest::newRow("the back office's own shape") << kUsualPage << true;
    QTest::newRow("escapes and UTF-8 in names, trimmed")
        << pageOf(R"({"id": 1, "paymentMethod": "  Tarjeta\t", "ticketDetails": [)"
                  R"({"description": " Caf\u00e9 \"solo\"\n", "quantity": 1, "totalPriceWithVat": 1.2},)"
                  "{\"description\": \"Ca\xC3\xB1"
                  "a \xF0\x9F\x8D\xBA\", \"quantity\": 1},"
                  R"({"description": "\uD83C\uDF7A doble"}]})")
        << true;
    QTest::newRow("unknown keys of every type are passed over")
        << QByteArray(R"({"pageable": {"sort": {"sorted": false, "by": ["id", null]}}, "content": [)"
                      R"({"id": 2, "mesa": {"zona": ["Terraza", 4, true, null, {}]}, "tags": [],)"
                      R"( "ticketDetails": [{"notas": [[1, 2], {"a": "b"}], "quantity": 3}]}],)"
                      R"( "first": true, "totalElements": 1, "totalPages": 4})")
        << true;
    QTest::newRow("nulls are as missing")
        << QByteArray(
               R"({"content": [{"id": 3, "issuedDate": null, "createdAt": "2026-02-28T09:05:00Z",)"
               R"( "totalAmount": null, "taxAmount": null, "paymentMethod": null, "amendTicketId": null,)"
               R"( "ticketDetails": [{"productId": null, "description": null, "quantity": null,)"
               R"( "totalPriceWithVat": null}]}, {"id": 4, "ticketDetails": null}], "totalPages": null})")
        << true;
    QTest::newRow("no content, no pages") << QByteArray(R"({"content": null, "totalPages": 0})") << true;
    QTest::newRow("an empty object") << QByteArray("{}") << true;
    // 9.007199254740993e15 is one above 2^53 (9007199254740992), so a double cannot hold it
    // exactly. The straight reader must truncate it, -0, 12.5 and -2.5 to the same ids as the
    // reference.
    QTest::newRow("ids with decimals and exponents are taken whole")
        << pageOf(
               R"({"id": 3.0}, {"id": 7.9}, {"id": -2.5}, {"id": 1e3, "ticketDetails": [{"productId": 12.5},)"
               R"( {"productId": -0}, {"productId": 9.007199254740993e15}]})")
        << true;
    // 1e-320 is below the smallest normal double, and 12345678901234567890 is larger than any
    // qint64 (about 9.22e18), so both must come through as doubles, parsed the same both ways.
    QTest::newRow("amounts of every form")
        << pageOf(R"({"id": 1, "totalAmount": 1.5e3, "taxAmount": -2.5E-1, "ticketDetails": [)"
                  R"({"quantity": 1e-320, "totalPriceWithVat": 12345678901234567890}]})")
        << true;
    // The later null issuedDate must override the earlier text, and the later empty ticketDetails
    // must override the earlier list, just as in the reference reader.
    QTest::newRow("a key written twice: the last counts")
        << pageOf(R"({"id": 1, "id": 2, "paymentMethod": "A", "paymentMethod": "B", "amendTicketId": 5,)"
                  R"( "amendTicketId": null, "ticketDetails": [{"quantity": 1}], "ticketDetails": [],)"
                  R"( "issuedDate": "2026-03-01T10:00:00", "issuedDate": null, "createdAt": "2026-03-03"})")
        << true;
    QTest::newRow("any non-null amendTicketId is a correction")
        << pageOf(
               R"({"id": 1, "amendTicketId": "T1"}, {"id": 2, "amendTicketId": {}}, {"id": 3, "amendTicketId": 0})")
        << true;
    QTest::newRow("dates as written: offsets, UTC, local, day only, other forms")
        << pageOf(
               R"({"id": 1, "issuedDate": "2026-03-02T23:30:00.250-05:00"},)"
               R"( {"id": 2, "issuedDate": "2026-03-01T00:15:00Z"}, {"id": 3, "createdAt": "2026-02-27"},)"
               R"( {"id": 4, "issuedDate": "2026-02-27 08:00:00"}, {"id": 5, "issuedDate": "2026-02-27T08:00"},)"
               R"( {"id": 6, "issuedDate": "2026-02-27T08:00:00+0130"}, {"id": 7})")
        << true;
    // The straight reader declines this body even though the issuedDate is readable; the reference
    // reader then decides the outcome.
    QTest::newRow("a createdAt of another type, unread behind an issuedDate")
        << pageOf(R"({"id": 1, "createdAt": 5, "issuedDate": "2026-03-02T13:00:00"})") << false;
    // "1." and ".5" break the JSON grammar, so the straight reader declines them rather than
    // disagreeing with the reference reader.
    QTest::newRow("numbers QJsonDocument takes though JSON does not")
        << pageOf(R"({"id": 1., "totalAmount": .5})") << false;
    // The rows from here on are declined by readUsualPage. Whatever error the reference gives,
    // readPage must give the same message.
    QTest::newRow("a ticket without id") << pageOf(R"({"totalAmount": 3})") << false;
    QTest::newRow("an id as text") << pageOf(R"({"id": "1"})") << false;
    QTest::newRow("an id no qint64 holds") << pageOf(R"({"id": 1e19})") << false;
    QTest::newRow("an amount as text") << pageOf(R"({"id": 1, "totalAmount": "3,00"})") << false;
    QTest::newRow("a method that is no text") << pageOf(R"({"id": 1, "paymentMethod": 3})") << false;
    QTest::newRow("a line that is no object") << pageOf(R"({"id": 1, "ticketDetails": [3]})") << false;
    QTest::newRow("a null line") << pageOf(R"({"id": 1, "ticketDetails": [null]})") << false;
    QTest::newRow("lines that are no list") << pageOf(R"({"id": 1, "ticketDetails": {}})") << false;
    QTest::newRow("a product id as text")
        << pageOf(R"({"id": 1, "ticketDetails": [{"productId": "3"}]})") << false;
    QTest::newRow("a date that is no date") << pageOf(R"({"id": 1, "issuedDate": "ayer"})") << false;
    QTest::newRow("a date that is a number") << pageOf(R"({"id": 1, "issuedDate": 20260302})") << false;
    QTest::newRow("a ticket that is no object") << pageOf(R"(1)") << false;
    QTest::newRow("content that is no list") << QByteArray(R"({"content": {"id": 1}})") << false;
    QTest::newRow("totalPages with decimals") << QByteArray(R"({"content": [], "totalPages": 2.5})") << false;
    QTest::newRow("totalPages as text") << QByteArray(R"({"content": [], "totalPages": "2"})") << false;
    QTest::newRow("a list, not an object") << QByteArray(R"([{"id": 1}])") << false;
    // Trailing text after a complete object must not be taken as a valid page.
    QTest::newRow("something after the object") << QByteArray(R"({"content": []} x)") << false;
    QTest::newRow("a comma too many") << pageOf(R"({"id": 1,})") << false;
    QTest::newRow("not JSON at all") << QByteArray("<html>Mantenimiento</html>") << false;
}

// The reference is computed first. readUsualPage must accept exactly the rows marked straight, and
// whatever it accepts must describe the same as the reference.
void TestTicketPageReading::bothWaysReadTheSame()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, straight);

    const QString expected = outcome([&] { return ReportService::readAnyPage(body, kNow); });
    const std::optional<ReportService::TicketsPage> usual = ReportService::readUsualPage(body, kNow);
    QCOMPARE(bool(usual), straight);
    if (usual)
        QCOMPARE(describe(*usual), expected);
    // This runs on every row, so a failure is checked down to its exact message.
    QCOMPARE(outcome([&] { return ReportService::readPage(body, kNow); }), expected);
}

void TestTicketPageReading::everyCutPageFailsAsBefore_data()
{
    // Only bodies that readUsualPage accepts whole belong here, so any refusal in the loop comes
    // from the cut and not from the content.
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("the back office's own shape") << kUsualPage;
    QTest::newRow("escapes, nulls and nested keys")
        << QByteArray(R"({"content":[{"id":1,"x":{"y":[null,true,"\u00e9"]},"ticketDetails":[)"
                      R"({"description":"\"a\"\\b","productId":-1.5e1}]}],"totalPages":2})");
}

// A page cut anywhere (an answer that ended early) fails, as through QJsonDocument.
void TestTicketPageReading::everyCutPageFailsAsBefore()
{
    QFETCH(QByteArray, body);

    // The whole body must be accepted first; otherwise refusing the prefixes would prove nothing.
    QVERIFY(ReportService::readUsualPage(body, kNow));
    const QString refused = QStringLiteral("fallo: ") + DecodeError::notAnObject().message();
    // Lengths run from 0 (an empty body) up to size - 1, so every prefix is tried except the full
    // body; kUsualPage cut at length 1 is just "{".
    for (qsizetype length = 0; length < body.size(); ++length) {
        const QByteArray cut = body.left(length);
        // The cut text is the failure message, so a failing run shows which prefix was wrongly
        // accepted.
        QVERIFY2(!ReportService::readUsualPage(cut, kNow), cut.constData());
        // Every prefix must fail with the notAnObject message, whatever point the cut falls at.
        QCOMPARE(outcome([&] { return ReportService::readPage(cut, kNow); }), refused);
    }
}

// Runs the tests under a QCoreApplication with no GUI. The generated moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTicketPageReading)
#include "test_ticketpagereading.moc"
