#include "backofficetest.h"
#include "serverfixture.h"

#include <QBuffer>
#include <QJsonArray>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// Amounts the server accepts, and the one rounding rule every total follows.
class TestBackofficeMoney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void amountsAreBounded_data();
    void amountsAreBounded();
    void everyTotalAgreesToTheCent_data();
    void everyTotalAgreesToTheCent();

private:
    JsonReply api(const QByteArray &method, const QString &path,
                  const QJsonValue &body = QJsonValue(QJsonValue::Undefined));

    std::unique_ptr<ServerFixture> _server;
    QByteArray _token;
};

struct Line
{
    double unitPrice;
    int quantity;
    double vatRate;
};
Q_DECLARE_METATYPE(Line)

namespace {

// "1.234,50", as the receipt prints amounts.
QString moneyText(double amount)
{
    const qint64 cents = qRound64(amount * 100);
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return QStringLiteral("%1,%2").arg(whole).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QJsonObject roundOf(const QList<Line> &lines)
{
    QJsonArray array;
    for (const Line &line : lines)
        array.append(QJsonObject{{QStringLiteral("description"), QStringLiteral("Línea")},
                                 {QStringLiteral("quantity"), line.quantity},
                                 {QStringLiteral("unitPrice"), line.unitPrice},
                                 {QStringLiteral("vatRate"), line.vatRate}});
    return QJsonObject{{QStringLiteral("lines"), array}};
}

} // namespace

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

void TestBackofficeMoney::amountsAreBounded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");

    const QString round = QStringLiteral("/api/tpv/tables/19/order/lines");
    const auto line = [](const QByteArray &quantity, const QByteArray &price) {
        return R"({"lines":[{"description":"Caña","quantity":)" + quantity + R"(,"unitPrice":)" + price +
               R"(,"vatRate":10}]})";
    };
    QTest::newRow("unit price of 1e300") << round << line("1", "1e300") << QStringLiteral("unitPrice");
    QTest::newRow("unit price past the maximum")
        << round << line("1", "100000.01") << QStringLiteral("unitPrice");
    QTest::newRow("negative unit price") << round << line("1", "-0.01") << QStringLiteral("unitPrice");
    QTest::newRow("unit price as text") << round << line("1", R"("2,20")") << QStringLiteral("unitPrice");
    QTest::newRow("half a unit") << round << line("1.5", "2") << QStringLiteral("quantity");
    QTest::newRow("no units") << round << line("0", "2") << QStringLiteral("quantity");
    QTest::newRow("too many units") << round << line("10001", "2") << QStringLiteral("quantity");
    QTest::newRow("two lines of 1e308")
        << round
        << QByteArray(R"({"lines":[{"description":"A","quantity":1,"unitPrice":1e308,"vatRate":10},)"
                      R"({"description":"B","quantity":1,"unitPrice":1e308,"vatRate":10}]})")
        << QStringLiteral("unitPrice");
    QTest::newRow("product price of 1e300")
        << QStringLiteral("/api/products")
        << QByteArray(R"({"name":"Caro","price":1e300,"typeService":false})") << QStringLiteral("price");
    QTest::newRow("opening cash of 1e308")
        << QStringLiteral("/api/tpv/cash-sessions/open")
        << QByteArray(R"({"openingCash":1e308,"openingNotes":""})") << QStringLiteral("openingCash");
    QTest::newRow("opening cash past the maximum")
        << QStringLiteral("/api/tpv/cash-sessions/open") << QByteArray(R"({"openingCash":1000000.01})")
        << QStringLiteral("openingCash");
}

void TestBackofficeMoney::amountsAreBounded()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, field);

    const ServerFixture::Reply reply = _server->call("POST", path, body, _token);
    QCOMPARE(reply.status, 400);
    const QString message =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(QStringLiteral("«%1»").arg(field)), qPrintable(message));
    // Nothing was stored: the table stays free and no drawer opened.
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/tables/19/order")).status, 204);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/cash-sessions/open")).status, 204);
}

void TestBackofficeMoney::everyTotalAgreesToTheCent_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<double>("total");

    // Per rate: base rounded to cents, tax on that base rounded to cents, halves away
    // from zero; the total adds them.
    QTest::newRow("1,15 at 10 %") << QList<Line>{{1.15, 1, 10}} << 1.27;
    QTest::newRow("x,x5 prices at two rates") << QList<Line>{{2.05, 3, 21}, {0.45, 1, 10}} << 7.94;
    QTest::newRow("many units") << QList<Line>{{0.35, 999, 10}} << 384.62;
    QTest::newRow("four rates") << QList<Line>{{1.25, 2, 4}, {3.33, 3, 21}, {0.05, 7, 10}, {10, 1, 0}}
                                << 25.08;
    QTest::newRow("net price with many decimals") << QList<Line>{{1.1363636, 3, 10}} << 3.75;
    QTest::newRow("halves in one rate") << QList<Line>{{0.15, 1, 10}, {0.25, 1, 10}, {0.35, 1, 10}} << 0.83;
    QTest::newRow("19,95 seven times at 21 %") << QList<Line>{{19.95, 7, 21}} << 168.98;
    QTest::newRow("the largest line") << QList<Line>{{100000, 10000, 21}} << 1210000000.0;
}

void TestBackofficeMoney::everyTotalAgreesToTheCent()
{
    QFETCH(QList<Line>, lines);
    QFETCH(double, total);

    const QString table = QStringLiteral("/api/tpv/tables/18/order");
    JsonReply reply = api("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                          QJsonObject{{QStringLiteral("openingCash"), 0}});
    QCOMPARE(reply.status, 201);

    // What the till shows for the open order...
    reply = api("POST", table + QStringLiteral("/lines"), roundOf(lines));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object().value(QStringLiteral("totalAmount")).toDouble(), total);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/open-orders"))
                 .array()
                 .first()[QStringLiteral("totalAmount")]
                 .toDouble(),
             total);

    // ...is what the ticket charges...
    reply = api("POST", table + QStringLiteral("/close"),
                QJsonObject{{QStringLiteral("seriesId"), 1},
                            {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object().value(QStringLiteral("total")).toDouble(), total);
    const qint64 ticketId = reply.object().value(QStringLiteral("ticketId")).toInteger();
    const QJsonObject ticket = api("GET", QStringLiteral("/api/tickets/%1").arg(ticketId)).object();
    QCOMPARE(ticket.value(QStringLiteral("totalAmount")).toDouble(), total);
    double taxes = 0;
    for (const QJsonValue &tax : ticket.value(QStringLiteral("taxes")).toArray())
        taxes += tax[QStringLiteral("taxableBase")].toDouble() + tax[QStringLiteral("taxAmount")].toDouble();
    QCOMPARE(qRound64(taxes * 100), qRound64(total * 100));

    // ...what its PDF prints...
    const ServerFixture::Reply pdf =
        _server->call("GET", QStringLiteral("/api/tickets/%1/pdf").arg(ticketId), {}, _token);
    QCOMPARE(pdf.status, 200);
    QByteArray bytes = pdf.body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    // Text extraction may break a long amount across lines of its narrow column.
    const QString printed = document.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(printed.contains(QStringLiteral("TOTAL")) && printed.contains(moneyText(total)),
             qPrintable(printed));

    // ...and what the cash closing adds up.
    reply = api("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
                QJsonObject{{QStringLiteral("countedCash"), 0}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object().value(QStringLiteral("totalSales")).toDouble(), total);
    QCOMPARE(reply.object().value(QStringLiteral("expectedCash")).toDouble(), total);
}

QTEST_GUILESS_MAIN(TestBackofficeMoney)
#include "tst_backofficemoney.moc"
