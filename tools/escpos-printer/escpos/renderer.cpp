/*
 * Draws a Document onto a white strip as wide as the paper in dots and returns it in grayscale.
 * The height is the sum of all item heights plus two margins, capped at kMaxHeight. Items are
 * stacked top to bottom in printing order, each drawn by type and then advancing by the same
 * itemHeight() used to size the strip. Drawing stops once the cap is reached, and drawer pulses
 * take no space.
 */
#include "escpos/renderer.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace escpos {

namespace {

// Top and bottom margin only; items are drawn from x 0.
constexpr int kMargin = 12;
// Default ESC/POS line spacing: 30 dots for a 24-dot font.
constexpr int kLineGap = 6;
constexpr int kCutHeight = 24;

template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// The tallest run cell times its height multiplier, plus the gap; at least 24 + 6 = 30, and font B
// at triple height gives 51 + 6 = 57.
int lineHeight(const Line &line)
{
    int height = kFontAHeight;
    for (const Run &run : line.runs)
        height = std::max(height, (run.font == Font::A ? kFontAHeight : kFontBHeight) * run.heightMul);
    return height + kLineGap;
}

int imageScaleX(const Image &image)
{
    return (image.scaleMode & 1) ? 2 : 1;
}
int imageScaleY(const Image &image)
{
    return (image.scaleMode & 2) ? 2 : 1;
}

int itemHeight(const Item &item)
{
    return std::visit(Overloaded{
                          [](const Line &line) { return lineHeight(line); },
                          [](const Image &image) { return image.height() * imageScaleY(image); },
                          [](const Cut &) { return kCutHeight; },
                          [](const DrawerPulse &) { return 0; },
                      },
                      item);
}

QFont fontFor(const Run &run)
{
    // The TypeWriter hint asks Qt for another monospace font when this family is not installed.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    // DejaVu Sans Mono advances 0.6 em: 20 px gives the 12-dot cell, 15 px the 9-dot one.
    font.setPixelSize(run.font == Font::A ? 20 : 15);
    font.setBold(run.bold);
    return font;
}

void drawLine(QPainter &painter, const Line &line, int top)
{
    // Runs share a bottom edge at the top of the gap, so taller runs grow upward.
    const int baseline = top + lineHeight(line) - kLineGap;
    for (int i = 0; i < line.runs.size(); ++i) {
        const Run &run = line.runs.at(i);
        const int cellWidth = run.font == Font::A ? kFontAWidth : kFontBWidth;
        const int cellHeight = (run.font == Font::A ? kFontAHeight : kFontBHeight);
        const int runTop = baseline - cellHeight * run.heightMul;
        const int x = line.placedX(i);
        const QRect area(x, runTop, int(run.text.size()) * cellWidth * run.widthMul,
                         cellHeight * run.heightMul);
        if (run.reverse)
            painter.fillRect(area, Qt::black);
        painter.setPen(run.reverse ? Qt::white : Qt::black);
        painter.setFont(fontFor(run));
        // Characters are drawn one cell at a time so the layout follows the dot grid rather than
        // font metrics; drawing stops at the first cell that starts past the paper edge.
        for (int c = 0; c < run.text.size() && x + c * cellWidth * run.widthMul < line.paperDots; ++c) {
            painter.save();
            painter.translate(x + c * cellWidth * run.widthMul, runTop);
            painter.scale(run.widthMul, run.heightMul);
            painter.drawText(QRectF(0, 0, cellWidth, cellHeight), Qt::AlignCenter, QString(run.text.at(c)));
            painter.restore();
        }
    }
}

void drawImage(QPainter &painter, const Image &image, int top, int paperDots)
{
    const int width = image.width() * imageScaleX(image);
    const int height = image.height() * imageScaleY(image);
    int x = 0;
    // Alignment uses the scaled size, e.g. a 200-dot image at double width on 384 dots is 400 wide
    // and is placed at 0.
    if (image.align == Align::Center)
        x = std::max(0, (paperDots - width) / 2);
    else if (image.align == Align::Right)
        x = std::max(0, paperDots - width);
    painter.drawImage(QRect(x, top, width, height), image.image);
}

void drawCut(QPainter &painter, int top, int paperDots)
{
    QPen pen(Qt::black, 2, Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(0, top + kCutHeight / 2, paperDots, top + kCutHeight / 2);
}

} // namespace

QImage Renderer::toImage(const Document &document)
{
    int height = 2 * kMargin;
    for (const Item &item : document.items()) {
        height += itemHeight(item);
        // Summing stops early once the cap is reached, so a very long document cannot overflow
        // height.
        if (height >= kMaxHeight)
            break;
    }
    height = std::min(height, kMaxHeight);

    QImage paper(document.paperDots(), height, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    int top = kMargin;
    for (const Item &item : document.items()) {
        // Items starting below the strip are skipped; one that starts inside but runs past the
        // bottom is clipped by the image.
        if (top >= height)
            break;
        std::visit(Overloaded{
                       [&](const Line &line) { drawLine(painter, line, top); },
                       [&](const Image &image) { drawImage(painter, image, top, document.paperDots()); },
                       [&](const Cut &) { drawCut(painter, top, document.paperDots()); },
                       [](const DrawerPulse &) {},
                   },
                   item);
        top += itemHeight(item);
    }
    painter.end();
    return paper.convertToFormat(QImage::Format_Grayscale8);
}

QString Renderer::toText(const Document &document)
{
    return document.text();
}

// Returns false when QImage cannot write the file.
bool Renderer::savePng(const Document &document, const QString &path)
{
    return toImage(document).save(path, "PNG");
}

} // namespace escpos
