/*
 * Implements the Document model's queries: Line layout for rendering and text dumps, Image dot
 * lookup, and filters over the item list in printing order. Lines carry the paper width that
 * setPaper() copies into them; placedX() and text() use it to justify a lone centred or
 * right-aligned run, while other runs keep their decoded x.
 */
#include "escpos/document.h"

#include <algorithm>
#include <cmath>

namespace escpos {

namespace {

// Merges several lambdas into one visitor for std::visit over Item.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// A lone run at position 0 is full-width text that the printer justifies.
bool isJustified(const Line &line)
{
    return line.runs.size() == 1 && line.runs.first().x == 0 && line.runs.first().align != Align::Left;
}

} // namespace

// At least 1, which is also the result for an empty line.
int Line::heightMul() const
{
    int height = 1;
    for (const Run &run : runs)
        height = std::max(height, run.heightMul);
    return height;
}

// E.g. 10 centred font A characters on 576 dots: width 120, free 456, x 228; a run wider than the
// paper gets 0.
int Line::placedX(int runIndex) const
{
    const Run &run = runs.at(runIndex);
    if (!isJustified(*this))
        return run.x;
    const int width = int(run.text.size()) * run.charWidth();
    const int free = std::max(0, paperDots - width);
    return run.align == Align::Center ? free / 2 : free;
}

QString Line::text() const
{
    QString grid;
    const bool justified = isJustified(*this);
    for (const Run &run : runs) {
        // Dots map to font A columns by rounding, e.g. x 90 is 7.5 and rounds to column 8; every
        // character takes one column whatever its font or width.
        int column = int(std::lround(run.x / double(kFontAWidth)));
        if (justified) {
            // Free space counts widthMul columns per character, e.g. 10 double-width characters on
            // 48 columns leave 28 free and are centred at column 14.
            const int free = std::max(0, columns() - int(run.text.size()) * run.widthMul);
            column = run.align == Align::Center ? free / 2 : free;
        }
        const qsizetype end = column + run.text.size();
        if (grid.size() < end)
            grid.append(QString(end - grid.size(), QLatin1Char(' ')));
        // Overlapping runs overwrite earlier text instead of shifting it.
        grid.replace(column, run.text.size(), run.text);
    }
    while (grid.endsWith(QLatin1Char(' ')))
        grid.chop(1);
    return grid;
}

QString Line::plain() const
{
    QStringList texts;
    for (const Run &run : runs)
        texts.append(run.text);
    return texts.join(QLatin1Char(' ')).trimmed();
}

bool Image::dot(int x, int y) const
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    return image.pixelIndex(x, y) == 1;
}

QList<Line> Document::lines() const
{
    QList<Line> result;
    for (const Item &item : _items)
        if (const auto *line = std::get_if<Line>(&item))
            result.append(*line);
    return result;
}

QList<Image> Document::images() const
{
    QList<Image> result;
    for (const Item &item : _items)
        if (const auto *image = std::get_if<Image>(&item))
            result.append(*image);
    return result;
}

QList<DrawerPulse> Document::drawerPulses() const
{
    QList<DrawerPulse> result;
    for (const Item &item : _items)
        if (const auto *pulse = std::get_if<DrawerPulse>(&item))
            result.append(*pulse);
    return result;
}

int Document::cutCount() const
{
    return int(std::count_if(_items.begin(), _items.end(),
                             [](const Item &item) { return std::holds_alternative<Cut>(item); }));
}

int Document::drawerPulseCount() const
{
    return int(std::count_if(_items.begin(), _items.end(),
                             [](const Item &item) { return std::holds_alternative<DrawerPulse>(item); }));
}

QStringList Document::textLines() const
{
    QStringList result;
    for (const Item &item : _items) {
        result.append(
            std::visit(Overloaded{
                           [](const Line &line) { return line.text(); },
                           [](const Image &image) {
                               return QStringLiteral("[imagen %1x%2]").arg(image.width()).arg(image.height());
                           },
                           [](const Cut &) { return QStringLiteral("[corte]"); },
                           [](const DrawerPulse &) { return QStringLiteral("[cajón]"); },
                       },
                       item));
    }
    return result;
}

QString Document::text() const
{
    return textLines().join(QLatin1Char('\n'));
}

void Document::setPaper(int paperMm, bool guessed)
{
    // Any value but 58 becomes 80; only Lines already in the list are updated, so Lines appended
    // later keep their own paperDots.
    _paperMm = paperMm == 58 ? 58 : 80;
    _paperGuessed = guessed;
    for (Item &item : _items)
        if (auto *line = std::get_if<Line>(&item))
            line->paperDots = paperDots();
}

} // namespace escpos
