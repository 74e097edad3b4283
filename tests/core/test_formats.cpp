/*
 * Checks the money, date and typed-amount helpers against fixed tables. Each `_data` slot builds
 * rows that Qt Test feeds one at a time to the slot of the same name, which fetches the columns
 * and compares them. `money` checks both the printed form and the on-screen form derived from it.
 * `parsesTypedAmounts` runs the shared typed-money rows plus its own edge cases through
 * `parseAmount`.
 */
#include "core/formats.h"

#include "importestecleados.h"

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
    // 1.005 is held a little below 1.005 as a double, yet the row expects 1,01, so the rounding
    // must not fall to 1,00 through that binary error.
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
    // The screen form is the paper form with the trailing " EUR" swapped for a no-break space and
    // the euro sign, so one row checks both formatters; "3,50 EUR" becomes 3,50 followed by U+00A0
    // and U+20AC.
    QString screen = paper;
    screen.replace(QStringLiteral(" EUR"), QString(QChar(0x00A0)) + QChar(0x20AC));
    QCOMPARE(Formats::money(value), screen);
}

void TestFormats::spanishDates()
{
    // The expected texts show that the date helper pads dd and MM to two digits and writes weekday
    // and month names in Spanish.
    const QDateTime moment(QDate(2025, 3, 5), QTime(14, 7));
    QCOMPARE(Formats::date(moment, QStringLiteral("dd/MM/yy HH:mm")), QStringLiteral("05/03/25 14:07"));
    QCOMPARE(Formats::date(moment, QStringLiteral("dddd d 'de' MMMM")),
             QStringLiteral("miércoles 5 de marzo"));
    // Halves go away from zero on both sides, 5.5 to 6 and -5.5 to -6, and a whole value passes
    // unchanged.
    QCOMPARE(Formats::roundHalfAwayFromZero(5.5), 6);
    QCOMPARE(Formats::roundHalfAwayFromZero(-5.5), -6);
    QCOMPARE(Formats::roundHalfAwayFromZero(10.0), 10);
}

void TestFormats::parsesTypedAmounts_data()
{
    // The shared rows come first and add the columns tecleado, valido and importe; the rows below
    // reuse those columns, so this call must stay ahead of them.
    filasImportesTecleados();
    QTest::newRow("blanks around") << QStringLiteral("  7 ") << true << 7.0;
    QTest::newRow("zero") << QStringLiteral("0") << true << 0.0;
    QTest::newRow("point and three digits groups") << QStringLiteral("1.234") << true << 1234.0;
    QTest::newRow("millions grouped") << QStringLiteral("1.234.567,89") << true << 1234567.89;
    QTest::newRow("cents only") << QStringLiteral("0,05") << true << 0.05;
    // Nine whole digits is the largest size accepted and ten is refused. The leading-zeros row
    // still passes with ten whole characters, so the limit is on the value, not on the characters
    // typed.
    QTest::newRow("nine whole digits") << QStringLiteral("999999999,99") << true << 999999999.99;
    QTest::newRow("ten whole digits") << QStringLiteral("1000000000") << false << 0.0;
    QTest::newRow("leading zeros do not count") << QStringLiteral("0000000001,5") << true << 1.5;
    QTest::newRow("explicit plus") << QStringLiteral("+5") << false << 0.0;
    QTest::newRow("three decimals") << QStringLiteral("12,505") << false << 0.0;
    QTest::newRow("two commas") << QStringLiteral("1,2,3") << false << 0.0;
    // Groups after the first must be exactly three digits and sit before the comma, so 1.23,4 and
    // 1,234.50 are both refused.
    QTest::newRow("misplaced group") << QStringLiteral("1.23,4") << false << 0.0;
    QTest::newRow("group after a comma") << QStringLiteral("1,234.50") << false << 0.0;
    QTest::newRow("trailing comma") << QStringLiteral("12,") << false << 0.0;
    QTest::newRow("no whole part") << QStringLiteral(",5") << false << 0.0;
    QTest::newRow("digits then letters") << QStringLiteral("12a") << false << 0.0;
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << false << 0.0;
    QTest::newRow("INF upper case") << QStringLiteral("INF") << false << 0.0;
    QTest::newRow("inner blank") << QStringLiteral("1 234") << false << 0.0;
    // Digits outside ASCII are refused, even though they are digits.
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << false << 0.0;
}

void TestFormats::parsesTypedAmounts()
{
    QFETCH(QString, tecleado);
    QFETCH(bool, valido);
    QFETCH(double, importe);
    const auto parsed = Formats::parseAmount(tecleado);
    QCOMPARE(parsed.has_value(), valido);
    // The amount is compared only for valid rows; invalid rows carry 0.0 in the table, but that
    // number is never checked.
    if (valido)
        QCOMPARE(*parsed, importe);
}

QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
