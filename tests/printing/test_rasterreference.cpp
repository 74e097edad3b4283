/*
 * Checks that TicketRaster::document sends byte for byte the same ESC/POS stream as the reference
 * pipeline kept here. For each page, the reference flattens the page onto white and area-averages
 * it to the paper's dot width: first across each source row into a float buffer, then down. It
 * then thresholds luminance into packed bits and hands strips of TicketRaster::kStripRows rows to
 * EscPos::Builder, ending with a feed and a cut. The data rows cover PDF-rendered text and boxes,
 * gradients, greys by the threshold, alpha and grey formats, and extreme sizes, each compared on
 * both paper widths.
 */
#include "printing/escposbuilder.h"
#include "printing/ticketraster.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

// The sale ticket's reduction to printer dots, written the plain way it was first written:
// floating-point area weights, an RGB copy of the page at each step, one pixel at a time.
// The product's integer version must send exactly what this sends.
namespace Reference {

// The source pixels that feed one output pixel: the index of the first, and the share of the
// output cell each one covers, in order.
struct Span
{
    int first = 0;
    std::vector<float> weights;
};

// Cuts `from` source pixels into `to` equal cells. For example, from 3 and to 2 give a scale of
// 1.5: cell 0 covers 0 to 1.5, so first 0 with weights 0.667 and 0.333; cell 1 covers 1.5 to 3, so
// first 1 with weights 0.333 and 0.667. When enlarging, each cell lies inside a single source
// pixel with weight 1.
std::vector<Span> spans(int from, int to)
{
    std::vector<Span> out(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        // The clamp keeps floating error in (i+1)*scale from pushing the last cell's end past the
        // source.
        const double end = std::min<double>(from, (i + 1) * scale);
        Span &span = out[static_cast<size_t>(i)];
        span.first = static_cast<int>(std::floor(start));
        // A cell ending exactly on a pixel edge takes no zero-width pixel after it, and last never
        // passes the final source index.
        const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
        const double total = end - start;
        for (int s = span.first; s <= last; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
            // Dividing by the cell's length makes each span's weights sum to 1, so a flat colour
            // keeps its level.
            span.weights.push_back(static_cast<float>(covered / total));
        }
    }
    return out;
}

// Scales a page to widthDots across, keeping its aspect ratio.
QImage toPaperWidth(const QImage &page, int widthDots)
{
    // Painting onto white puts transparent and premultiplied pixels as they would lie on paper,
    // and turns grey pages into RGB32, so the sums below read one format.
    QImage flat(page.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, page);
    }

    const int sourceWidth = flat.width();
    const int sourceHeight = flat.height();
    // Height rounds to the nearest row and is never below 1. For example, 800x700 at a width of
    // 576 gives 700*576/800 = 504 rows.
    const int height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(sourceHeight) * widthDots / sourceWidth)));
    const std::vector<Span> across = spans(sourceWidth, widthDots);
    const std::vector<Span> down = spans(sourceHeight, height);

    // The horizontal pass keeps full height and unrounded float sums, so rounding happens once,
    // after the vertical pass.
    std::vector<float> narrow(static_cast<size_t>(sourceHeight) * widthDots * 3);
    for (int y = 0; y < sourceHeight; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(flat.constScanLine(y));
        float *out = narrow.data() + static_cast<size_t>(y) * widthDots * 3;
        for (int x = 0; x < widthDots; ++x) {
            const Span &span = across[static_cast<size_t>(x)];
            float r = 0, g = 0, b = 0;
            for (size_t k = 0; k < span.weights.size(); ++k) {
                const QRgb pixel = line[span.first + static_cast<int>(k)];
                const float w = span.weights[k];
                r += w * static_cast<float>(qRed(pixel));
                g += w * static_cast<float>(qGreen(pixel));
                b += w * static_cast<float>(qBlue(pixel));
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }

    QImage result(widthDots, height, QImage::Format_RGB32);
    std::vector<float> accumulated(static_cast<size_t>(widthDots) * 3);
    for (int y = 0; y < height; ++y) {
        // Each output row starts its sums from zero before adding its weighted source rows.
        std::fill(accumulated.begin(), accumulated.end(), 0.0f);
        const Span &span = down[static_cast<size_t>(y)];
        for (size_t k = 0; k < span.weights.size(); ++k) {
            const float w = span.weights[k];
            const float *row =
                narrow.data() + static_cast<size_t>(span.first + static_cast<int>(k)) * widthDots * 3;
            for (size_t i = 0; i < accumulated.size(); ++i)
                accumulated[i] += w * row[i];
        }
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < widthDots; ++x) {
            const auto channel = [&](int c) {
                // The weights sum to 1, but float sums can land just outside 0..255; rounding then
                // clamping keeps each channel a valid byte.
                return std::clamp(static_cast<int>(std::lround(accumulated[static_cast<size_t>(x * 3 + c)])),
                                  0, 255);
            };
            out[x] = qRgb(channel(0), channel(1), channel(2));
        }
    }
    return result;
}

// Packs `rows` rows from firstRow into one bit per dot, most significant bit first, each row
// padded to whole bytes. For example, a width of 10 gives 2 bytes per row.
QByteArray dots(const QImage &image, int firstRow, int rows)
{
    const int bytesPerRow = (image.width() + 7) / 8;
    QByteArray bits(static_cast<qsizetype>(bytesPerRow) * rows, '\0');
    for (int y = 0; y < rows; ++y) {
        char *out = bits.data() + static_cast<qsizetype>(y) * bytesPerRow;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, firstRow + y);
            // Luminance with the ITU-R BT.601 weights; a dot is printed only when it is darker
            // than 128.
            const double grey = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
            // For x = 10 this sets byte 1, mask 0x80 >> 2 = 0x20.
            if (grey < 128.0)
                out[x / 8] = static_cast<char>(out[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return bits;
}

QByteArray document(PaperWidth paper, const QList<QImage> &pages)
{
    EscPos::Builder doc(paper, false);
    const int width = EscPos::dotsPerLine(paper);
    for (const QImage &page : pages) {
        // Null pages add nothing to the stream.
        if (page.isNull())
            continue;
        const QImage paperImage = toPaperWidth(page, width);
        for (int top = 0; top < paperImage.height(); top += TicketRaster::kStripRows) {
            // The last strip of a page holds whatever rows remain, for example 20 when the height
            // is one strip plus 20.
            const int rows = std::min(TicketRaster::kStripRows, paperImage.height() - top);
            doc.rasterStrip(dots(paperImage, top, rows), width / 8, rows);
        }
    }
    // The feed and the cut come once, after every page.
    doc.feed(2);
    doc.cut();
    return doc.take();
}

} // namespace Reference

namespace {

// A one-page PDF `size` points big with what `draw` paints on it, rendered as the printer
// service renders a sale ticket.
template <typename Draw> QImage renderedPage(QSizeF size, Draw draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one point is one device unit, so `size` and the drawing coordinates are in points.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    // ExactMatch keeps the custom size instead of snapping it to a nearby standard page.
    writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    draw(painter);
    painter.end();
    const QList<QImage> pages = TicketRaster::renderPdf(bytes);
    // If rendering yields no pages, the result is a null image.
    return pages.isEmpty() ? QImage() : pages.first();
}

QImage textPage()
{
    // 226.77 points is 80 mm.
    return renderedPage(QSizeF(226.77, 160), [](QPainter &painter) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(7.5);
        painter.setFont(font);
        painter.drawText(QRectF(0, 6, 226, 20), Qt::AlignHCenter, QStringLiteral("BAR LA ESQUINA"));
        for (int i = 0; i < 10; ++i) {
            const qreal y = 30 + i * 12.3;
            painter.drawText(QPointF(8.4, y),
                             QStringLiteral("%1 x Ración de croquetas %2").arg(1 + i % 3).arg(i));
            painter.drawText(QPointF(170.2, y), QStringLiteral("%1,50 €").arg(i + 1));
        }
    });
}

QImage blackBoxPage()
{
    // Edges between pixels of both the page and the paper.
    return renderedPage(QSizeF(226.77, 90), [](QPainter &painter) {
        // Fractional coordinates put edges partway through pixels.
        painter.fillRect(QRectF(10.3, 7.7, 150.45, 60.2), Qt::black);
        painter.fillRect(QRectF(170.1, 20.35, 40.0, 3.3), QColor(90, 90, 90));
    });
}

// Every level from black to white across, and down again in each colour channel.
QImage gradientPage(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int across = x * 255 / (size.width() - 1);
            const int down = y * 255 / (size.height() - 1);
            line[x] = qRgb(across, (across + down) / 2, 255 - down);
        }
    }
    return page;
}

// Greys a level or two either side of the threshold: averages that land on a half (and
// that single-precision rounding can carry to either side) are everywhere.
QImage nearThresholdPage(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    // A fixed seed makes every run draw the same pixels.
    QRandomGenerator random(1234);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Levels 126 to 129.
            const int level = 126 + random.bounded(4);
            line[x] = qRgb(level, level, level);
        }
    }
    return page;
}

// Every level at every alpha, unpremultiplied as the PDF renderer gives them: what lies
// on white paper depends on how the painter would have blended each one.
QImage everyAlphaPage()
{
    // One row per alpha value. Columns 0-255 are greys, 256-511 invert the green channel, and
    // 512-575 also drop the blue channel.
    QImage page(576, 256, QImage::Format_ARGB32);
    for (int a = 0; a < 256; ++a) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(a));
        for (int x = 0; x < 576; ++x) {
            const int level = x % 256;
            line[x] = qRgba(level, x < 256 ? level : 255 - level, x < 512 ? level : 0, a);
        }
    }
    return page;
}

} // namespace

class TestRasterReference : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsTheReference_data();
    void sameBytesAsTheReference();
};

void TestRasterReference::sameBytesAsTheReference_data()
{
    QTest::addColumn<QImage>("page");

    const QImage text = textPage();
    // Only this row is checked, because a null page would be skipped by the reference and would
    // prove nothing.
    QVERIFY(!text.isNull());
    QTest::newRow("text rendered from a PDF") << text;
    QTest::newRow("black box rendered from a PDF") << blackBoxPage();
    QTest::newRow("grey gradient") << gradientPage(QSize(800, 700));
    QTest::newRow("levels by the threshold, three pixels a dot") << nearThresholdPage(QSize(1728, 301));
    QTest::newRow("levels by the threshold, width not a multiple") << nearThresholdPage(QSize(803, 517));
    QTest::newRow("gradient, width not a multiple") << gradientPage(QSize(1001, 333));
    QTest::newRow("narrower than the paper: enlarged") << gradientPage(QSize(301, 97));
    QTest::newRow("every level at every alpha") << everyAlphaPage();
    QTest::newRow("premultiplied page")
        << everyAlphaPage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("grey page") << gradientPage(QSize(700, 300)).convertToFormat(QImage::Format_Grayscale8);
    // Solid black, 255 times its pixels, no longer fits in 32 bits.
    QTest::newRow("far wider than the paper, sums past 32 bits") << gradientPage(QSize(16500, 1021));
    // A 1x1 page, copied from a 2x2 gradient.
    QTest::newRow("one pixel") << gradientPage(QSize(2, 2)).copy(0, 0, 1, 1);
}

// Each page is compared on both paper widths.
void TestRasterReference::sameBytesAsTheReference()
{
    QFETCH(QImage, page);
    for (const PaperWidth paper : {PaperWidth::mm80, PaperWidth::mm58}) {
        const QByteArray expected = Reference::document(paper, {page});
        const QByteArray actual = TicketRaster::document(paper, {page});
        // Comparing sizes first ensures that std::mismatch, which reads expected up to actual's
        // length, stays inside both arrays.
        QCOMPARE(actual.size(), expected.size());
        // Where the first differing byte lies says which dot row went wrong.
        const auto [differs, unused] = std::mismatch(actual.cbegin(), actual.cend(), expected.cbegin());
        Q_UNUSED(unused);
        // The offset equals the size only when no byte differs.
        QCOMPARE(differs - actual.cbegin(), actual.size());
    }
}

QTEST_MAIN(TestRasterReference)
#include "test_rasterreference.moc"
