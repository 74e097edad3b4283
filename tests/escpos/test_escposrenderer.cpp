/*
 * Checks what escpos::Renderer draws for decoded documents. The saved PNG must be as wide as the
 * paper in dots, with centred text above a full-width raster, and reverse text must be drawn light
 * on dark. A pixel counts as dark when its gray level is below 128.
 */
#include "escposbytes.h"

#include <escpos/decoder.h>
#include <escpos/renderer.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace EscposBytes;

namespace {

bool isDark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

} // namespace

class TestEscposRenderer : public QObject
{
    Q_OBJECT

private slots:
    void pngHasThePaperWidthTextAndRaster_data();
    void pngHasThePaperWidthTextAndRaster();
    void reverseTextIsWhiteOnBlack();
};

void TestEscposRenderer::pngHasThePaperWidthTextAndRaster_data()
{
    QTest::addColumn<int>("paperMm");
    QTest::addColumn<int>("dots");

    QTest::newRow("58 mm") << 58 << 384;
    QTest::newRow("80 mm") << 80 << 576;
}

// The raster is dots / 8 bytes wide and 8 rows high with every bit set, so exactly 8 page rows
// must be dark from edge to edge.
void TestEscposRenderer::pngHasThePaperWidthTextAndRaster()
{
    QFETCH(int, paperMm);
    QFETCH(int, dots);
    // A centred word, then a full-width strip of 8 black rows, then a cut.
    const QByteArray bytes = start() + QByteArray("\x1b\x61\x31", 3) + "HOLA\n" +
                             raster(dots / 8, 8, QByteArray(dots, '\xff')) + "\x1d\x56\x30";
    const escpos::Document document = escpos::decode(bytes, paperMm);
    QVERIFY(document.warnings().isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ticket.png"));
    QVERIFY(escpos::Renderer::savePng(document, path));
    const QImage paper(path);
    QCOMPARE(paper.width(), dots);

    int firstBlackRow = -1;
    int blackRows = 0;
    // A row counts only if every one of its dots is dark, so rows of text never count.
    for (int y = 0; y < paper.height(); ++y) {
        bool allBlack = true;
        for (int x = 0; x < dots && allBlack; ++x)
            allBlack = isDark(paper, x, y);
        if (allBlack) {
            blackRows += 1;
            if (firstBlackRow < 0)
                firstBlackRow = y;
        }
    }
    QCOMPARE(blackRows, 8);

    // The word is drawn above the strip, inside its centred 48-dot box.
    int left = dots;
    int right = -1;
    for (int y = 0; y < firstBlackRow; ++y) {
        for (int x = 0; x < dots; ++x) {
            if (isDark(paper, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    QVERIFY2(right >= 0, "no text drawn");
    QVERIFY2(left >= (dots - 48) / 2 && right < (dots + 48) / 2,
             qPrintable(QStringLiteral("text between %1 and %2").arg(left).arg(right)));
}

// Reverse printing is turned on before "AB" on 58 mm paper, and the two cells must come out as
// light glyph dots on a dark ground.
void TestEscposRenderer::reverseTextIsWhiteOnBlack()
{
    const QByteArray bytes = start() + QByteArray("\x1d\x42\x01", 3) + "AB\n";
    const QImage paper = escpos::Renderer::toImage(escpos::decode(bytes, 58));
    QCOMPARE(paper.width(), 384);

    // The two 12x24 cells are mostly black, with some white glyph dots inside.
    int dark = 0;
    int light = 0;
    int top = 0;
    // The first dark dot found going down column 0 marks the top of the reversed cells.
    while (top < paper.height() && !isDark(paper, 0, top))
        ++top;
    for (int y = top; y < top + 24 && y < paper.height(); ++y)
        for (int x = 0; x < 24; ++x)
            (isDark(paper, x, y) ? dark : light) += 1;
    QVERIFY2(dark > 24 * 24 / 2 && light > 0,
             qPrintable(QStringLiteral("%1 dark, %2 light").arg(dark).arg(light)));
    // Dot 30 lies past the two 12-dot cells, so the paper there must stay light.
    QVERIFY(!isDark(paper, 30, top + 12));
}

QTEST_MAIN(TestEscposRenderer)
#include "test_escposrenderer.moc"
