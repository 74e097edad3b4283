/*
 * Pins the exact bytes EscPos::Builder writes for text, rows, rules, feeds, cuts and raster
 * strips, along with encodeText's character mapping, columnCapacity and PrinterService's money
 * format. Expected output is built from hex strings, and most tests skip the five-byte document
 * start with mid(5) so they check only what their own calls added. With the code page enabled,
 * each text line ends its style changes with kFsAndTable. A builder made with false ends them with
 * only the first two bytes of that constant.
 */
#include "core/errors.h"
#include "printing/escposbuilder.h"
#include "printing/printingerrors.h"
#include "services/printerservice.h"

#include <QTest>

using namespace EscPos;

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips the spaces, so byte groups can be written apart for reading.
    return QByteArray::fromHex(text);
}

// What every piece of text ends its style changes with on a code page 1252 document.
const QByteArray kFsAndTable = hex("1c2e 1b7410");

} // namespace

class TestEscPosBuilder : public QObject
{
    Q_OBJECT

private slots:
    void startOfDocument();
    void sendsOnlyTheStyleThatChanged();
    void unnamedFontKeepsThePrinterFont();
    void rightAlignedTextStartsAtItsDot();
    void longTextContinuesInItsColumn();
    void columnCapacities_data();
    void columnCapacities();
    void fullWidthTextIsNotWrapped();
    void ruleFollowsTheCurrentFont();
    void feedsAndCut();
    void rasterStrips();
    void encoding_data();
    void encoding();
    void textOutsideLatin1FailsTheDocument_data();
    void textOutsideLatin1FailsTheDocument();
    void money_data();
    void money();
};

void TestEscPosBuilder::startOfDocument()
{
    // The default builder adds three bytes after the two-byte start, and passing false leaves them
    // out; those same three bytes close kFsAndTable.
    QCOMPARE(Builder(PaperWidth::mm58).bytes(), hex("1b40 1b7410"));
    QCOMPARE(Builder(PaperWidth::mm80, false).bytes(), hex("1b40"));
}

void TestEscPosBuilder::sendsOnlyTheStyleThatChanged()
{
    Builder doc(PaperWidth::mm80);
    // A sets alignment, emphasis and size but no reverse or font, since reverse is off and the
    // font is unnamed; B only differs in size; C changes all five; D returns to the defaults but
    // sends no font command, so Font::b stays selected.
    doc.text(QStringLiteral("A"), Style{Align::center, true, false, Font::unnamed, 2, 2});
    doc.text(QStringLiteral("B"), Style{Align::center, true});
    doc.text(QStringLiteral("C"), Style{Align::right, false, true, Font::b, 2, 1});
    doc.text(QStringLiteral("D"), Style{});

    QByteArray expected = hex("1b40 1b7410");
    // Order: alignment, emphasis, reverse, font, size.
    expected += hex("1b240000 1b6131 1b4501 1d2111") + kFsAndTable + "A\n";
    expected += hex("1b240000 1d2100") + kFsAndTable + "B\n";
    expected += hex("1b240000 1b6132 1b4500 1d4201 1b4d01 1d2101") + kFsAndTable + "C\n";
    expected += hex("1b240000 1b6130 1d4200 1d2100") + kFsAndTable + "D\n";
    QCOMPARE(doc.bytes(), expected);
}

void TestEscPosBuilder::unnamedFontKeepsThePrinterFont()
{
    Builder doc(PaperWidth::mm58, false);
    // Style{} after Font::b sends no font command, so "still b" prints in font b; choosing Font::a
    // afterwards is sent.
    doc.text(QStringLiteral("b"), Style{Align::left, false, false, Font::b});
    doc.text(QStringLiteral("still b"));
    doc.text(QStringLiteral("a"), Style{Align::left, false, false, Font::a});
    QCOMPARE(doc.bytes(), hex("1b40") + hex("1b240000 1b4d01 1c2e") + "b\n" + hex("1b240000 1c2e") +
                              "still b\n" + hex("1b240000 1b4d00 1c2e") + "a\n");
}

void TestEscPosBuilder::rightAlignedTextStartsAtItsDot()
{
    Builder doc(PaperWidth::mm80);
    // The empty first column writes only its prefix and kFsAndTable; the right-aligned column is
    // positioned from its text length, and 462 is written low byte first as ce 01.
    doc.row({Column{QString(), 6, Style{}}, Column{QStringLiteral("123456789"), 6, Style{Align::right}}});
    // 575 - 5 - 9 × 12 = 462 = 0x01CE.
    QCOMPARE(doc.bytes().mid(5),
             hex("1b240000") + kFsAndTable + hex("1b24ce01 1b6132") + kFsAndTable + "123456789\n");
}

void TestEscPosBuilder::longTextContinuesInItsColumn()
{
    const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    QCOMPARE(name.size(), 30);
    // 30 characters in a 26-character column: the first row gets 26 and a continuation row carries
    // the other 4 at the same column start, with the quantity column left empty.
    Builder doc(PaperWidth::mm58);
    doc.row({Column{QStringLiteral("2x"), 2, Style{}}, Column{name, 10, Style{}}});

    // The name column starts at 2 × 384 / 12 − 1 = 63 and holds 26 characters.
    const QByteArray nameColumn = hex("1b243f00") + kFsAndTable;
    const QByteArray firstRow =
        hex("1b240000") + kFsAndTable + "2x" + nameColumn + name.left(26).toLatin1() + "\n";
    const QByteArray continuation =
        hex("1b240000") + kFsAndTable + nameColumn + name.mid(26).toLatin1() + "\n";
    QCOMPARE(doc.bytes().mid(5), firstRow + continuation);
}

void TestEscPosBuilder::columnCapacities_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("mm58Normal");
    QTest::addColumn<int>("mm58Double");
    QTest::addColumn<int>("mm80Normal");
    QTest::addColumn<int>("mm80Double");
    // Start and width are in twelfths of the line, followed by the capacities on 58 and 80 mm
    // paper at normal and double size; for example the name column 2+10 holds 26 characters on 58
    // mm, 39 on 80 mm, and about half that when doubled.
    QTest::newRow("quantity 0+2") << 0 << 2 << 4 << 2 << 7 << 3;
    QTest::newRow("name 2+10") << 2 << 10 << 26 << 13 << 39 << 19;
    QTest::newRow("left half 0+6") << 0 << 6 << 15 << 7 << 23 << 11;
    QTest::newRow("right half 6+6") << 6 << 6 << 15 << 7 << 23 << 11;
    QTest::newRow("label 0+7") << 0 << 7 << 18 << 9 << 27 << 13;
    QTest::newRow("amount 7+5") << 7 << 5 << 12 << 6 << 19 << 9;
    QTest::newRow("line 0+8") << 0 << 8 << 20 << 10 << 31 << 15;
    QTest::newRow("amount 8+4") << 8 << 4 << 10 << 5 << 15 << 7;
}

void TestEscPosBuilder::columnCapacities()
{
    QFETCH(int, start);
    QFETCH(int, width);
    QFETCH(int, mm58Normal);
    QFETCH(int, mm58Double);
    QFETCH(int, mm80Normal);
    QFETCH(int, mm80Double);
    const Style normal{};
    const Style wide{Align::left, true, false, Font::unnamed, 2, 2};
    QCOMPARE(columnCapacity(PaperWidth::mm58, start, width, normal), mm58Normal);
    QCOMPARE(columnCapacity(PaperWidth::mm58, start, width, wide), mm58Double);
    QCOMPARE(columnCapacity(PaperWidth::mm80, start, width, normal), mm80Normal);
    QCOMPARE(columnCapacity(PaperWidth::mm80, start, width, wide), mm80Double);

    // The builder cuts exactly there: a text one longer leaves one character for the next row.
    Builder doc(PaperWidth::mm80);
    // An empty column fills the rest of the 12-unit line, before or after the checked one, so the
    // mm80Normal + 1 x's are the only text that can overflow.
    const QList<Column> columns =
        start == 0 ? QList<Column>{Column{QString(mm80Normal + 1, QLatin1Char('x')), width},
                                   Column{QString(), 12 - width}}
                   : QList<Column>{Column{QString(), start},
                                   Column{QString(mm80Normal + 1, QLatin1Char('x')), width}};
    doc.row(columns);
    const QByteArray bytes = doc.bytes();
    // Two lines: the first holds exactly the capacity and the second the single leftover x.
    QCOMPARE(bytes.count('\n'), 2);
    QCOMPARE(bytes.left(bytes.indexOf('\n')).count('x'), mm80Normal);
    QCOMPARE(bytes.count('x'), mm80Normal + 1);
}

void TestEscPosBuilder::fullWidthTextIsNotWrapped()
{
    Builder doc(PaperWidth::mm58);
    const QString forty(40, QLatin1Char('w'));
    // Plain text is not wrapped: 40 characters stay on one line on 58 mm paper, where a rule holds
    // only 32 dashes.
    doc.text(forty);
    QCOMPARE(doc.bytes().mid(5), hex("1b240000") + kFsAndTable + forty.toLatin1() + "\n");
}

void TestEscPosBuilder::ruleFollowsTheCurrentFont()
{
    // Rule length is 32 dashes on 58 mm, 48 on 80 mm and 42 after Font::b on 58 mm; after bold
    // centered text the rule first puts alignment and emphasis back, while after font b it sends
    // no font command, so font b stays and sets the length.
    Builder narrow(PaperWidth::mm58);
    narrow.rule();
    QVERIFY(narrow.bytes().endsWith(kFsAndTable + QByteArray(32, '-') + "\n"));

    Builder wide(PaperWidth::mm80);
    wide.text(QStringLiteral("negrita"), Style{Align::center, true});
    wide.rule();
    QVERIFY(wide.bytes().endsWith(hex("1b240000 1b6130 1b4500") + kFsAndTable + QByteArray(48, '-') + "\n"));

    Builder small(PaperWidth::mm58);
    small.text(QStringLiteral("pie"), Style{Align::center, false, false, Font::b});
    small.rule();
    QVERIFY(small.bytes().endsWith(kFsAndTable + QByteArray(42, '-') + "\n"));
}

void TestEscPosBuilder::feedsAndCut()
{
    Builder doc(PaperWidth::mm80, false);
    // Feeds of 0, 3 and 255 each give one three-byte command ending in their count, while 256 and
    // -1 do not; the expected bytes fix exactly what they write, and the cash drawer pulse is
    // pinned as a fixed sequence.
    doc.feed(0);
    doc.feed(3);
    doc.feed(255);
    doc.feed(256);
    doc.feed(-1);
    doc.cut();
    QCOMPARE(doc.bytes(), hex("1b40 1b6400 1b6403 1b64ff 0a0a0a0a0a 1d5630"));
    QCOMPARE(PrinterService::cashDrawerPulse(), hex("1b700019fa"));
}

void TestEscPosBuilder::rasterStrips()
{
    Builder doc(PaperWidth::mm58, false);
    // Each strip writes its two numeric arguments as two-byte values, low byte first, followed by
    // its data; one command comes before the first strip only, and each strip is preceded by the
    // first two bytes of kFsAndTable.
    doc.rasterStrip(hex("80ff 0001"), 2, 2);
    doc.rasterStrip(hex("ff00"), 2, 1);
    QCOMPARE(doc.bytes(), hex("1b40 1b6131 1c2e 1d763000 0200 0200 80ff0001 1c2e 1d763000 0200 0100 ff00"));
}

void TestEscPosBuilder::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // encodeText replaces some typographic marks with ASCII (’ and ´ become ', » becomes ", •
    // becomes .) and writes Spanish letters as single Latin-1 bytes, so ñ becomes f1.
    QTest::newRow("right quote") << QStringLiteral("Chef’s") << QByteArray("Chef's");
    QTest::newRow("acute accent") << QStringLiteral("d´Or") << QByteArray("d'Or");
    QTest::newRow("guillemet") << QStringLiteral("»Oferta") << QByteArray("\"Oferta");
    QTest::newRow("bullet") << QStringLiteral("• Pan") << QByteArray(". Pan");
    QTest::newRow("spanish letters") << QStringLiteral("ñÑáéíóúü¿¡ºª")
                                     << hex("f1 d1 e1 e9 ed f3 fa fc bf a1 ba aa");
}

void TestEscPosBuilder::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeText(text), bytes);
}

void TestEscPosBuilder::textOutsideLatin1FailsTheDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("character");
    QTest::newRow("euro sign") << QStringLiteral("Menú 12€") << QStringLiteral("€");
    // Curly double quotes are not among the replacements, unlike the right single quote, so they
    // fail just as the euro sign and the emoji do.
    QTest::newRow("curly double quotes") << QStringLiteral("“Especial”") << QStringLiteral("“");
    QTest::newRow("emoji") << QStringLiteral("Tarta 🎂") << QStringLiteral("🎂");
}

void TestEscPosBuilder::textOutsideLatin1FailsTheDocument()
{
    QFETCH(QString, text);
    QFETCH(QString, character);
    Builder doc(PaperWidth::mm80);
    const QByteArray before = doc.bytes();
    try {
        // The row throws PrintEncodingError carrying the whole text and naming the character; the
        // builder's bytes stay as they were, so nothing of the row is written, not even "1x".
        doc.row({Column{QStringLiteral("1x"), 2}, Column{text, 10}});
        QFAIL("the text should not have been accepted");
    } catch (const PrintEncodingError &error) {
        QCOMPARE(error.text(), text);
        QVERIFY2(error.message().contains(text) && error.message().contains(character),
                 qPrintable(error.message()));
    }
    QCOMPARE(doc.bytes(), before);
}

void TestEscPosBuilder::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    // Spanish style uses dots between thousands, a comma before two decimals and " EUR"; halves
    // round away from zero, so 2.675 gives 2,68 even though the nearest double to 2.675 lies just
    // below it, and -0.125 gives -0,13.
    QTest::newRow("zero") << 0.0 << "0,00 EUR";
    QTest::newRow("one decimal") << 3.5 << "3,50 EUR";
    QTest::newRow("four digits are grouped") << 1234.5 << "1.234,50 EUR";
    QTest::newRow("millions, rounded") << 1234567.891 << "1.234.567,89 EUR";
    QTest::newRow("negative") << -2.0 << "-2,00 EUR";
    QTest::newRow("half away from zero") << 2.675 << "2,68 EUR";
    QTest::newRow("negative half away from zero") << -0.125 << "-0,13 EUR";
}

void TestEscPosBuilder::money()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(PrinterService::money(amount), text);
}

QTEST_GUILESS_MAIN(TestEscPosBuilder)
#include "test_escposbuilder.moc"
