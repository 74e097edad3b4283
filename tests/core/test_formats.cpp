#include "core/formats.h"

#include <QTest>

class TestFormats : public QObject
{
    Q_OBJECT
private slots:
    void money_data();
    void money();
    void spanishDates();
    void parsesTypedAmounts_data();
    void parsesTypedAmounts();
};

void TestFormats::money_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("paper");
    QTest::newRow("zero") << 0.0 << "0,00 EUR";
    QTest::newRow("3.5") << 3.5 << "3,50 EUR";
    QTest::newRow("four digits are grouped") << 1234.5 << "1.234,50 EUR";
    QTest::newRow("millions") << 1234567.891 << "1.234.567,89 EUR";
    QTest::newRow("negative") << -2.0 << "-2,00 EUR";
    QTest::newRow("half away from zero") << 2.675 << "2,68 EUR";
    QTest::newRow("binary half 1.005") << 1.005 << "1,01 EUR";
    QTest::newRow("negative half") << -0.125 << "-0,13 EUR";
    QTest::newRow("carry into thousands") << 999.995 << "1.000,00 EUR";
    QTest::newRow("tiny negative is zero") << -0.001 << "0,00 EUR";
    QTest::newRow("three digits") << 999.0 << "999,00 EUR";
}

void TestFormats::money()
{
    QFETCH(double, value);
    QFETCH(QString, paper);
    QCOMPARE(Formats::paperMoney(value), paper);
    QString screen = paper;
    screen.replace(QStringLiteral(" EUR"), QString(QChar(0x00A0)) + QChar(0x20AC));
    QCOMPARE(Formats::money(value), screen);
}

void TestFormats::spanishDates()
{
    const QDateTime moment(QDate(2025, 3, 5), QTime(14, 7));
    QCOMPARE(Formats::date(moment, QStringLiteral("dd/MM/yy HH:mm")), QStringLiteral("05/03/25 14:07"));
    QCOMPARE(Formats::date(moment, QStringLiteral("dddd d 'de' MMMM")),
             QStringLiteral("miércoles 5 de marzo"));
    QCOMPARE(Formats::roundHalfAwayFromZero(5.5), 6);
    QCOMPARE(Formats::roundHalfAwayFromZero(-5.5), -6);
    QCOMPARE(Formats::roundHalfAwayFromZero(10.0), 10);
}

void TestFormats::parsesTypedAmounts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "120,5" << true << 120.5;
    QTest::newRow("point") << "120.5" << true << 120.5;
    QTest::newRow("blanks") << "  7 " << true << 7.0;
    QTest::newRow("letters") << "12a" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("two separators") << "1,2,3" << false << 0.0;
}

void TestFormats::parsesTypedAmounts()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto parsed = Formats::parseAmount(typed);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
