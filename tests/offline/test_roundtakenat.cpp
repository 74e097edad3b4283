// A round sent late, after an outage, says when the till took it: the back office keeps that time
// beside its own, and refuses with a clear message a time it cannot stand behind.

#include "serverfixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

class TestRoundTakenAt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void takenAtIsKeptOrRefused_data();
    void takenAtIsKeptOrRefused();

private:
    std::unique_ptr<ServerFixture> _server;
    QByteArray _token;
    // Every row posts to this same table, so its order grows from case to case.
    qint64 _table = 0;
};

void TestRoundTakenAt::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_token.isEmpty());
    const QJsonArray tables =
        QJsonDocument::fromJson(_server->call("GET", "/api/tpv/tables", {}, _token).body).array();
    QVERIFY(!tables.isEmpty());
    // The first table the owner can see is used by all rows.
    _table = tables.first().toObject().value(QStringLiteral("id")).toInteger();
}

void TestRoundTakenAt::takenAtIsKeptOrRefused_data()
{
    QTest::addColumn<QJsonValue>("takenAt");
    // 0: kept; else the refusal's status and a part of its message.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Read once when the rows are built; every time below is an offset from it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString zoned = QStringLiteral("zona horaria");
    QTest::newRow("absent") << QJsonValue() << 0 << QString();
    QTest::newRow("an hour ago, with offset")
        << QJsonValue(now.addSecs(-3600).toOffsetFromUtc(3600).toString(Qt::ISODate)) << 0 << QString();
    QTest::newRow("six days ago, UTC")
        << QJsonValue(now.addDays(-6).toString(Qt::ISODateWithMs)) << 0 << QString();
    QTest::newRow("a minute ahead (clock skew)")
        << QJsonValue(now.addSecs(60).toString(Qt::ISODate)) << 0 << QString();
    QTest::newRow("an hour ahead") << QJsonValue(now.addSecs(3600).toString(Qt::ISODate)) << 400
                                   << QStringLiteral("posterior a la hora del servidor");
    QTest::newRow("eight days ago") << QJsonValue(now.addDays(-8).toString(Qt::ISODate)) << 400
                                    << QStringLiteral("más de 7 días");
    // A time without offset, a plain number and free text all get the same refusal about the time
    // zone.
    QTest::newRow("without offset") << QJsonValue(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) << 400
                                    << zoned;
    QTest::newRow("a number") << QJsonValue(now.toMSecsSinceEpoch()) << 400 << zoned;
    QTest::newRow("not a date") << QJsonValue(QStringLiteral("ayer a las 9")) << 400 << zoned;
}

void TestRoundTakenAt::takenAtIsKeptOrRefused()
{
    QFETCH(QJsonValue, takenAt);
    QFETCH(int, status);
    QFETCH(QString, message);

    QJsonObject round{{QStringLiteral("lines"),
                       QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                              {QStringLiteral("quantity"), 1},
                                              {QStringLiteral("unitPrice"), 2.0},
                                              {QStringLiteral("vatRate"), 10}}}}};
    if (!takenAt.isUndefined())
        round.insert(QStringLiteral("takenAt"), takenAt);
    // Taken just before the call; the check below rounds it down to whole seconds, so 12345 ms
    // becomes 12000, because addedAt comes back without milliseconds.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ServerFixture::Reply reply =
        _server->call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(_table),
                      QJsonDocument(round).toJson(QJsonDocument::Compact), _token);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    if (status != 0) {
        QCOMPARE(reply.status, status);
        QVERIFY2(answer.value(QStringLiteral("message")).toString().contains(message),
                 reply.body.constData());
        return;
    }
    QCOMPARE(reply.status, 200);
    // The line just added is the last one, since the table keeps the lines of earlier rows.
    const QJsonObject added = answer.value(QStringLiteral("lines")).toArray().last().toObject();
    const QDateTime addedAt =
        QDateTime::fromString(added.value(QStringLiteral("addedAt")).toString(), Qt::ISODate);
    // The server's own time, whatever the till said (its ISO form keeps whole seconds).
    QVERIFY(addedAt.isValid());
    QVERIFY(addedAt.toMSecsSinceEpoch() >= before / 1000 * 1000);
    if (takenAt.isUndefined()) {
        QVERIFY(added.value(QStringLiteral("takenAt")).isNull());
    } else {
        const QDateTime kept =
            QDateTime::fromString(added.value(QStringLiteral("takenAt")).toString(), Qt::ISODate);
        // Compared in whole seconds, because the kept time may come back without its milliseconds
        // while the sent value can carry them.
        QCOMPARE(kept.toSecsSinceEpoch(),
                 QDateTime::fromString(takenAt.toString(), Qt::ISODateWithMs).toSecsSinceEpoch());
    }
}

QTEST_GUILESS_MAIN(TestRoundTakenAt)
#include "test_roundtakenat.moc"
