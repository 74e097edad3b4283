/*
 * Checks escpos::decode against ESC/POS byte streams built with the EscposBytes helpers, and
 * asserts on the Document it returns. The checks cover lines split into styled runs on a character
 * grid, code-table text, feeds, raster images, paper width, cuts, drawer pulses and warnings. Most
 * cases put start() in front of their bytes and pass a paper width in millimetres. The paper cases
 * leave the width out, so the decoder has to guess it. The last two slots feed malformed, random
 * and mutated streams and require that decoding and rendering still give output.
 */
#include "escposbytes.h"

#include <escpos/decoder.h>
#include <escpos/renderer.h>

#include <QRandomGenerator>
#include <QTest>

using namespace EscposBytes;

class TestEscposDecoder : public QObject
{
    Q_OBJECT

private slots:
    void kitchenHeadingIsOneBoldCentredDoubleRun();
    void columnsLandOnTheirGridColumns_data();
    void columnsLandOnTheirGridColumns();
    void codeTables_data();
    void codeTables();
    void feedsAndLineStructure_data();
    void feedsAndLineStructure();
    void rasterStripBitsBecomePixels();
    void paperIsGuessedFromTheContent_data();
    void paperIsGuessedFromTheContent();
    void cutsAndDrawerPulsesAreCounted();
    void malformedInputGivesWarnings_data();
    void malformedInputGivesWarnings();
    void randomAndMutatedInputNeverCrashes();
};

// A centred, bold, double-size heading must come out as one line holding one run, with both the
// run and the line set to centre alignment. text() pads the heading onto the 48-column grid, while
// plain() keeps only its characters.
void TestEscposDecoder::kitchenHeadingIsOneBoldCentredDoubleRun()
{
    const escpos::Document document = escpos::decode(start() + kitchenHeading(), 80);

    QVERIFY2(document.warnings().isEmpty(), qPrintable(document.warnings().join('\n')));
    const QList<escpos::Line> lines = document.lines();
    QCOMPARE(lines.size(), 1);
    const escpos::Line &line = lines.first();
    QCOMPARE(line.runs.size(), 1);
    const escpos::Run &run = line.runs.first();
    QCOMPARE(run.text, QStringLiteral("COCINA"));
    QCOMPARE(run.x, 0);
    QVERIFY(run.bold);
    QVERIFY(!run.reverse);
    QCOMPARE(run.align, escpos::Align::Center);
    QCOMPARE(run.widthMul, 2);
    QCOMPARE(run.heightMul, 2);
    QCOMPARE(line.align, escpos::Align::Center);
    // 6 characters twice as wide fill 12 of the 48 columns: 18 free on the left.
    QCOMPARE(line.text(), QString(18, ' ') + QStringLiteral("COCINA"));
    QCOMPARE(line.plain(), QStringLiteral("COCINA"));
}

// Each row gives the bytes of one printed line and a paper width. It expects text() laid on the
// grid of 12-dot columns (48 columns at 80 mm, 32 at 58 mm), and plain(), which joins the runs
// with one space.
void TestEscposDecoder::columnsLandOnTheirGridColumns_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("paperMm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    const QByteArray right = QByteArray("\x1b\x61\x32", 3);
    // Right alignment moves the run so that it ends in the last column: 10 characters, 27 spaces
    // and 11 characters make exactly 48.
    QTest::newRow("time right-aligned at dot 438 on 80 mm")
        << at(0) + textMode() + "05/03/2025" + at(438) + right + QByteArray("\x1b\x45\x01", 3) + textMode() +
               "Hora: 14:07\n"
        << 80 << QStringLiteral("05/03/2025") + QString(27, ' ') + QStringLiteral("Hora: 14:07")
        << QStringLiteral("05/03/2025 Hora: 14:07");
    // Dot 95 falls at column 7.9, and the run starts at column 8. Double height leaves "2x" two
    // columns wide.
    QTest::newRow("item name column at dot 95, double height")
        << at(0) + QByteArray("\x1d\x21\x01", 3) + textMode() + "2x" + at(95) + textMode() + "CROQUETAS\n"
        << 80 << QStringLiteral("2x      CROQUETAS") << QStringLiteral("2x CROQUETAS");
    // The same right-alignment rule on 32 columns: 8 characters, 16 spaces and 8 characters fill
    // exactly 32.
    QTest::newRow("amount right-aligned at dot 282 on 58 mm")
        << at(0) + textMode() + latin1(QStringLiteral("2 x Caña")) + at(282) + right + textMode() +
               "7,20 EUR\n"
        << 58 << QStringLiteral("2 x Caña") + QString(16, ' ') + QStringLiteral("7,20 EUR")
        << QStringLiteral("2 x Caña 7,20 EUR");
    // The first column stays empty, so text() starts with the 5 columns before dot 63 (63 / 12 =
    // 5.25), and plain() holds only JAMON.
    QTest::newRow("continuation row with an empty first column")
        << at(0) + textMode() + at(63) + textMode() + "JAMON\n"
        << 58 << QString(5, ' ') + QStringLiteral("JAMON") << QStringLiteral("JAMON");
    // 7 characters leave 25 of the 32 columns free, and the centred line puts 12 of them on the
    // left.
    QTest::newRow("centred full-width line on 58 mm")
        << at(0) + QByteArray("\x1b\x61\x31", 3) + textMode() + "COMANDA\n"
        << 58 << QString(12, ' ') + QStringLiteral("COMANDA") << QStringLiteral("COMANDA");
    // 48 - 3 = 45 leading spaces.
    QTest::newRow("right-aligned full-width line on 80 mm")
        << at(0) + right + textMode() + "FIN\n"
        << 80 << QString(45, ' ') + QStringLiteral("FIN") << QStringLiteral("FIN");
    // Dot 24 is column 2, so B replaces the third A in text(). plain() keeps both runs whole and
    // joins them with a space.
    QTest::newRow("later run overwrites an earlier one")
        << at(0) + "AAAAAA" + at(24) + "B\n"
        << 80 << QStringLiteral("AABAAA") << QStringLiteral("AAAAAA B");
    // Setting bold again while bold is already on starts no new run. The line therefore has two
    // runs, "Uno " and "dostres", and plain() shows the join as two spaces.
    QTest::newRow("style change splits runs, same style keeps one")
        << QByteArray("Uno ") + QByteArray("\x1b\x45\x01", 3) + "dos" + QByteArray("\x1b\x45\x01", 3) +
               "tres\n"
        << 80 << QStringLiteral("Uno dostres") << QStringLiteral("Uno  dostres");
}

// Every row must decode without warnings into exactly one line.
void TestEscposDecoder::columnsLandOnTheirGridColumns()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, paperMm);
    QFETCH(QString, text);
    QFETCH(QString, plain);

    const escpos::Document document = escpos::decode(start() + bytes, paperMm);

    QVERIFY2(document.warnings().isEmpty(), qPrintable(document.warnings().join('\n')));
    QCOMPARE(document.lines().size(), 1);
    QCOMPARE(document.lines().first().text(), text);
    QCOMPARE(document.lines().first().plain(), plain);
}

void TestEscposDecoder::codeTables_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("cp1252 Spanish letters and signs")
        << start() + "\xf1\xd1\xe1\xe9\xed\xf3\xfa\xfc\xbf\xa1\xba\xaa\n"
        << QStringLiteral("ñÑáéíóúü¿¡ºª");
    QTest::newRow("cp1252 0x80-0x9F") << start() + "\x80\x92\x93\x94\x95\n" << QStringLiteral("€’“”•");
    // Without start() there is no cp1252 set-up, so these bytes read as PC437, the table in force
    // at power-on, as the row name says.
    QTest::newRow("power-on table is PC437")
        << QByteArray("\x1b\x40\xa4\xa0\x81\n", 6) << QStringLiteral("ñáü");
    // ESC @ after start() resets the code table, so the byte is read as PC437 again.
    QTest::newRow("ESC @ goes back to PC437")
        << start() + QByteArray("\x1b\x40\xa4\n", 4) << QStringLiteral("ñ");
}

// decode gets each row's bytes unchanged, with no start() added, so each row sets up its own
// table.
void TestEscposDecoder::codeTables()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    const escpos::Document document = escpos::decode(bytes, 80);

    QVERIFY2(document.warnings().isEmpty(), qPrintable(document.warnings().join('\n')));
    QCOMPARE(document.textLines(), QStringList{text});
}

void TestEscposDecoder::feedsAndLineStructure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("textLines");

    // Each LF ends a line even when there is no text, which gives an empty entry.
    QTest::newRow("LF alone is an empty line") << QByteArray("A\n\nB\n") << QStringList{"A", "", "B"};
    // "A" is closed by its own LF, then ESC d 3 adds three empty lines.
    QTest::newRow("ESC d n feeds n empty lines")
        << QByteArray("A\n\x1b\x64\x03", 5) << QStringList{"A", "", "", ""};
    // ESC d prints the pending "A" as the first of its two lines, so only one empty line follows.
    QTest::newRow("ESC d prints pending text as its first line")
        << QByteArray("A\x1b\x64\x02", 4) << QStringList{"A", ""};
    // "A" sits at column 0 and the tab moves to column 8, so 7 spaces separate A and B. CR adds
    // nothing.
    QTest::newRow("CR is ignored, HT moves to the next 8-column stop")
        << QByteArray("A\tB\r\n") << QStringList{"A       B"};
    QTest::newRow("trailing spaces are trimmed") << QByteArray("A   \n") << QStringList{"A"};
}

void TestEscposDecoder::feedsAndLineStructure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, textLines);

    const escpos::Document document = escpos::decode(start() + bytes, 80);

    QVERIFY2(document.warnings().isEmpty(), qPrintable(document.warnings().join('\n')));
    QCOMPARE(document.textLines(), textLines);
    // An empty line must also have empty text, and a line with text must not report itself as
    // empty.
    for (const escpos::Line &line : document.lines())
        QCOMPARE(line.isEmpty(), line.text().isEmpty());
}

// A raster 2 bytes wide and 3 rows high, sent after a centring command, must become one 16 x 3
// image. Its dots follow the bits, and it keeps the alignment in force when it was decoded.
void TestEscposDecoder::rasterStripBitsBecomePixels()
{
    // 16 x 3 dots: row 0 has the leftmost and rightmost dot, row 1 the left half, row 2 nothing.
    const QByteArray data("\x80\x01\xff\x00\x00\x00", 6);
    const QByteArray bytes = QByteArray("\x1b\x40\x1b\x61\x31\x1c\x2e", 7) + raster(2, 3, data);

    const escpos::Document document = escpos::decode(bytes, 58);

    QVERIFY2(document.warnings().isEmpty(), qPrintable(document.warnings().join('\n')));
    const QList<escpos::Image> images = document.images();
    QCOMPARE(images.size(), 1);
    const escpos::Image &image = images.first();
    QCOMPARE(image.width(), 16);
    QCOMPARE(image.height(), 3);
    QCOMPARE(image.align, escpos::Align::Center);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Matches the comment above: in row 0 only x 0 and x 15 are set, in row 1 x 0 to 7,
            // and row 2 is blank.
            const bool expected = (y == 0 && (x == 0 || x == 15)) || (y == 1 && x < 8);
            QVERIFY2(image.dot(x, y) == expected, qPrintable(QStringLiteral("dot %1,%2").arg(x).arg(y)));
        }
    }
    // In textLines the image appears as a single placeholder that gives its size.
    QCOMPARE(document.textLines(), QStringList{QStringLiteral("[imagen 16x3]")});
}

// A raster's width in bytes times 8 gives its dots: 72 bytes is 576 dots (80 mm) and 48 bytes is
// 384 dots (58 mm). Rule-line length and text position are the other clues.
void TestEscposDecoder::paperIsGuessedFromTheContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("paperMm");

    QTest::newRow("576-dot raster") << raster(72, 1, QByteArray(72, '\0')) << 80;
    QTest::newRow("384-dot raster") << raster(48, 1, QByteArray(48, '\0')) << 58;
    QTest::newRow("48-character rule line") << QByteArray(48, '-') + '\n' << 80;
    QTest::newRow("32-character rule line") << QByteArray(32, '=') + '\n' << 58;
    // Text placed at dot 470 cannot fit within 384 dots, so 80 mm is expected.
    QTest::newRow("text reaching past 384 dots") << at(470) + "7,20 EUR\n" << 80;
}

void TestEscposDecoder::paperIsGuessedFromTheContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, paperMm);

    // No paper width is passed, so the decoder must guess it and report the width as guessed.
    const escpos::Document guessed = escpos::decode(start() + bytes);
    QCOMPARE(guessed.paperMm(), paperMm);
    QVERIFY(guessed.paperGuessed());
    QCOMPARE(guessed.paperDots(), paperMm == 58 ? 384 : 576);

    // 138 - 58 = 80 and 138 - 80 = 58, so the given width is always the other size from the guess,
    // and it must take priority over the guess.
    const escpos::Document given = escpos::decode(start() + bytes, 138 - paperMm);
    QCOMPARE(given.paperMm(), 138 - paperMm);
    QVERIFY(!given.paperGuessed());
}

// kitchenTicket() on its own must be recognised as 80 mm, with exactly one cut and no drawer
// pulse. The cut appears as the last text line.
void TestEscposDecoder::cutsAndDrawerPulsesAreCounted()
{
    const escpos::Document ticket = escpos::decode(kitchenTicket());
    QVERIFY2(ticket.warnings().isEmpty(), qPrintable(ticket.warnings().join('\n')));
    QCOMPARE(ticket.paperMm(), 80);
    QCOMPARE(ticket.cutCount(), 1);
    QCOMPARE(ticket.drawerPulseCount(), 0);
    QCOMPARE(ticket.textLines().last(), QStringLiteral("[corte]"));
    QVERIFY(ticket.textLines().contains(QStringLiteral("2x      CROQUETAS DE JAMÓN")));
    // Three fed lines and five LFs before the cut.
    QCOMPARE(ticket.textLines().mid(ticket.textLines().size() - 9, 8), QStringList(8, QString()));

    // A lone ESC p makes a drawer-pulse item but no printed line. textLines still shows it as
    // "[cajón]".
    const escpos::Document drawer = escpos::decode(QByteArray("\x1b\x70\x00\x19\xfa", 5));
    QVERIFY(drawer.warnings().isEmpty());
    QCOMPARE(drawer.drawerPulseCount(), 1);
    QCOMPARE(drawer.lines().size(), 0);
    const escpos::DrawerPulse pulse = drawer.drawerPulses().first();
    QCOMPARE(pulse.pin, 2);
    QCOMPARE(pulse.onMs, 50);
    QCOMPARE(pulse.offMs, 500);
    QCOMPARE(drawer.textLines(), QStringList{QStringLiteral("[cajón]")});

    // Every GS V form: function A (0, 1, "0", "1") and the feed-and-cut forms B, C, D.
    const escpos::Document cuts =
        escpos::decode(QByteArray("\x1d\x56\x00\x1d\x56\x31\x1d\x56\x41\x05\x1d\x56\x42\x00\x1d\x56\x62\x03"
                                  "\x1d\x56\x67\x00",
                                  22));
    QVERIFY2(cuts.warnings().isEmpty(), qPrintable(cuts.warnings().join('\n')));
    // std::get throws if an item is not a Cut, so all six commands must decode to cuts, in the
    // order of the bytes.
    QCOMPARE(cuts.cutCount(), 6);
    QList<bool> partial;
    for (const escpos::Item &item : cuts.items())
        partial.append(std::get<escpos::Cut>(item).partial);
    QCOMPARE(partial, (QList<bool>{false, true, false, true, true, false}));
}

// Each row is sent after "OK\n". Whatever the garbage does, that good line must survive, at least
// one warning must appear, and the document must still render.
void TestEscposDecoder::malformedInputGivesWarnings_data()
{
    QTest::addColumn<QByteArray>("garbage");

    QTest::newRow("ESC at the end") << QByteArray("\x1b", 1);
    QTest::newRow("GS at the end") << QByteArray("\x1d", 1);
    QTest::newRow("FS at the end") << QByteArray("\x1c", 1);
    QTest::newRow("ESC a without its value") << QByteArray("\x1b\x61", 2);
    QTest::newRow("ESC $ with one byte") << QByteArray("\x1b\x24\x10", 3);
    QTest::newRow("ESC p without times") << QByteArray("\x1b\x70\x00\x19", 4);
    QTest::newRow("GS ! without size") << QByteArray("\x1d\x21", 2);
    QTest::newRow("GS V without mode") << QByteArray("\x1d\x56", 2);
    QTest::newRow("GS V B without feed") << QByteArray("\x1d\x56\x42", 3);
    QTest::newRow("GS v 0 header cut short") << QByteArray("\x1d\x76\x30\x00\x02", 5);
    QTest::newRow("GS v 0 missing data") << raster(2, 3, QByteArray("\xff\xff\xff", 3));
    // The header claims a 65535 x 65535 raster, but no data follows it.
    QTest::newRow("GS v 0 of 65535 x 65535 and no data") << raster(0xFFFF, 0xFFFF, QByteArray());
    QTest::newRow("GS v 0 empty") << raster(0, 5, QByteArray());
    QTest::newRow("unknown ESC command") << QByteArray("\x1b\x07", 2);
    QTest::newRow("unknown GS command") << QByteArray("\x1d\xee", 2);
    QTest::newRow("unknown FS command") << QByteArray("\x1c\x26", 2);
    QTest::newRow("ESC a out of range") << QByteArray("\x1b\x61\x09", 3);
    QTest::newRow("GS ! beyond 8 x 8") << QByteArray("\x1d\x21\xff", 3);
    QTest::newRow("unsupported code table") << QByteArray("\x1b\x74\x05", 3);
    QTest::newRow("control bytes") << QByteArray("\x01\x02\x7f", 3);
    // Text with no closing LF also counts as malformed and must raise a warning.
    QTest::newRow("text without a final LF") << QByteArray("sin fin");
}

void TestEscposDecoder::malformedInputGivesWarnings()
{
    QFETCH(QByteArray, garbage);

    const escpos::Document document = escpos::decode(start() + "OK\n" + garbage);

    QVERIFY(!document.warnings().isEmpty());
    QCOMPARE(document.textLines().first(), QStringLiteral("OK"));
    QVERIFY(!escpos::Renderer::toImage(document).isNull());
}

// A fixed seed makes every round repeat exactly from run to run, so a crash can be reproduced.
void TestEscposDecoder::randomAndMutatedInputNeverCrashes()
{
    QRandomGenerator random(20250305);
    const QByteArray commandBytes("\x1b\x1d\x1c\x0a\x40\x74\x61\x45\x42\x4d\x21\x2e\x24\x64\x56\x76\x30\x70",
                                  18);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 1 to 599 bytes. About one byte in three is any value, and the rest are
        // picked from commandBytes.
        QByteArray bytes(random.bounded(1, 600), '\0');
        for (char &byte : bytes) {
            // Mostly command bytes so that parameters and lengths are what gets exercised.
            byte = random.bounded(3) == 0 ? char(random.bounded(256))
                                          : commandBytes.at(random.bounded(int(commandBytes.size())));
        }
        // Odd rounds pass 58 and even rounds pass 0.
        const escpos::Document document = escpos::decode(bytes, round % 2 ? 58 : 0);
        // Whatever the input, each item must give exactly one text line.
        QCOMPARE(document.textLines().size(), qsizetype(document.items().size()));
    }

    const QByteArray ticket = kitchenTicket();
    // The second pass overwrites four random bytes of a real ticket, cuts it to between 1 byte and
    // its full length, and still requires a renderable image.
    for (int round = 0; round < 40; ++round) {
        QByteArray bytes = ticket;
        for (int flips = 0; flips < 4; ++flips)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        bytes.truncate(random.bounded(1, int(bytes.size()) + 1));
        const escpos::Document document = escpos::decode(bytes);
        QVERIFY(!escpos::Renderer::toImage(document).isNull());
    }
}

QTEST_MAIN(TestEscposDecoder)
#include "test_escposdecoder.moc"
