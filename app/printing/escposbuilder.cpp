/*
 * Builds ESC/POS byte streams for thermal printers. Text is mapped to single Latin-1 bytes, and
 * column text is placed at absolute dot positions derived from twelfths of the paper width.
 * Builder keeps the last style it sent in _state and appends every command to _bytes, sending a
 * style attribute only when it changes; take() hands the bytes over. The geometry helpers are
 * exported, so they can also be used outside the builder.
 */
#include "printing/escposbuilder.h"

#include "printing/printingerrors.h"

#include <algorithm>
#include <cmath>

namespace EscPos {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
constexpr char kFs = 0x1C;
constexpr char kLf = 0x0A;
// Room left between a column's text and the next column.
constexpr double kColumnGap = 5.0;

// Font A is the printer's own when a piece names none.
Font effectiveFont(Font font)
{
    return font == Font::unnamed ? Font::a : font;
}

// The number of dots one character of this style takes. For example, 80 mm with font A gives 576 /
// 48 = 12 dots, and width 2 doubles that to 24.
double charWidth(PaperWidth paper, const Style &style)
{
    return static_cast<double>(dotsPerLine(paper)) / charsPerLine(paper, style.font) * style.width;
}

} // namespace

int dotsPerLine(PaperWidth paper)
{
    return paper == PaperWidth::mm58 ? 384 : 576;
}

int charsPerLine(PaperWidth paper, Font font)
{
    const bool fontB = effectiveFont(font) == Font::b;
    if (paper == PaperWidth::mm58)
        return fontB ? 42 : 32;
    return fontB ? 64 : 48;
}

// Boundary 0 is the left edge, and every other boundary sits one dot left of k twelfths. On 80 mm,
// boundary 12 is therefore 575, the last dot, not one past it.
double columnPosition(PaperWidth paper, int twelfths)
{
    if (twelfths == 0)
        return 0.0;
    return twelfths * static_cast<double>(dotsPerLine(paper)) / 12.0 - 1.0;
}

// Floors the room between two boundaries, less the gap, divided by the character width. Example on
// 80 mm, start 0, width 7, font A at width 1: 336 - 1 = 335, minus 5 is 330, and 330 / 12 = 27.5,
// so 27 characters.
int columnCapacity(PaperWidth paper, int start, int width, const Style &style)
{
    const double room = columnPosition(paper, start + width) - kColumnGap - columnPosition(paper, start);
    return static_cast<int>(std::floor(room / charWidth(paper, style)));
}

QByteArray encodeText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        switch (codePoint) {
        case U'\u2019':
        case U'\u00B4':
            out += '\'';
            continue;
        case U'\u00BB':
            out += '"';
            continue;
        case U'\u2022':
            out += '.';
            continue;
        default:
            break;
        }
        // Any code point above U+00FF has no single byte here and throws.
        if (codePoint > 0xFF)
            throw PrintEncodingError(text, codePoint);
        out += static_cast<char>(codePoint);
    }
    return out;
}

// The document opens with ESC @, the printer reset, which the builder's default-constructed _state
// is taken to match.
Builder::Builder(PaperWidth paper, bool selectCodePage1252) : _paper(paper), _codePage1252(selectCodePage1252)
{
    _bytes.append(kEsc).append('@');
    if (_codePage1252)
        _bytes.append(kEsc).append('t').append(char(16));
}

void Builder::applyStyle(const Style &style)
{
    if (style.align != _state.align) {
        const char digit = style.align == Align::left ? '0' : style.align == Align::center ? '1' : '2';
        _bytes.append(kEsc).append('a').append(digit);
        _state.align = style.align;
    }
    if (style.bold != _state.bold) {
        _bytes.append(kEsc).append('E').append(char(style.bold ? 1 : 0));
        _state.bold = style.bold;
    }
    if (style.reverse != _state.reverse) {
        _bytes.append(kGs).append('B').append(char(style.reverse ? 1 : 0));
        _state.reverse = style.reverse;
    }
    // An unnamed font sends no ESC M and leaves _state.font as it was, so the last font sent stays
    // in effect.
    if (style.font != Font::unnamed && style.font != _state.font) {
        _bytes.append(kEsc).append('M').append(char(style.font == Font::b ? 1 : 0));
        _state.font = style.font;
    }
    if (style.height != _state.height || style.width != _state.width) {
        // GS ! packs height - 1 into the low nibble and width - 1 into the high nibble. Height 2
        // with width 1 gives 1, and height 2 with width 2 gives 17. The byte is built from clamped
        // values, but _state keeps the values it was given.
        const int height = std::clamp(style.height, 1, 8);
        const int width = std::clamp(style.width, 1, 8);
        _bytes.append(kGs).append('!').append(char((height - 1) + 16 * (width - 1)));
        _state.height = style.height;
        _state.width = style.width;
    }
    // Some printers come up in Kanji mode or lose the code table after a mode change.
    _bytes.append(kFs).append('.');
    if (_codePage1252)
        _bytes.append(kEsc).append('t').append(char(16));
}

void Builder::positionAt(int dot)
{
    // ESC $ takes an absolute dot position as two bytes, low byte first. Dot 300 sends 44 and then
    // 1.
    _bytes.append(kEsc).append('$').append(char(dot & 0xFF)).append(char((dot >> 8) & 0xFF));
}

void Builder::text(const QString &text, const Style &style)
{
    // Encoding happens before anything is appended, so text that throws leaves _bytes unchanged.
    const QByteArray encoded = encodeText(text);
    positionAt(0);
    applyStyle(style);
    _bytes.append(encoded).append(kLf);
}

void Builder::row(const QList<Column> &columns)
{
    QList<QByteArray> remaining;
    remaining.reserve(columns.size());
    for (const Column &column : columns)
        remaining.append(encodeText(column.text));

    // Each pass prints one physical row. Every column takes up to its capacity from its remaining
    // bytes, and the loop repeats while any column still has text. Columns that have run out still
    // get a position and style but print nothing.
    bool more = true;
    while (more) {
        more = false;
        int start = 0;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const Column &column = columns.at(i);
            const double left = columnPosition(_paper, start);
            const double right = columnPosition(_paper, start + column.width) - kColumnGap;
            const double cell = charWidth(_paper, column.style);
            // A column narrower than one character still prints one per row, so text always ends.
            const int capacity = std::max(1, columnCapacity(_paper, start, column.width, column.style));
            QByteArray printed = remaining.at(i).left(capacity);
            remaining[i] = remaining.at(i).mid(printed.size());
            more = more || !remaining.at(i).isEmpty();

            const double n = static_cast<double>(printed.size());
            // Right-aligned text ends at the column's right boundary less the gap. Centred text
            // puts its middle halfway between the left edge and that point. A negative x is
            // clamped to 0.
            double x = left;
            if (column.style.align == Align::right)
                x = right - n * cell;
            else if (column.style.align == Align::center)
                x = left + (right - left) / 2.0 - n * cell / 2.0;
            positionAt(static_cast<int>(std::round(std::max(0.0, x))));
            applyStyle(column.style);
            _bytes.append(printed);
            start += column.width;
        }
        _bytes.append(kLf);
    }
}

void Builder::rule()
{
    // The width follows the font last sent, so after font B the rule has more characters. An
    // unnamed font counts as A.
    text(QString(charsPerLine(_paper, _state.font), QLatin1Char('-')), Style{});
}

void Builder::feed(int lines)
{
    if (lines < 0 || lines > 255)
        return;
    _bytes.append(kEsc).append('d').append(char(lines));
}

void Builder::cut()
{
    _bytes.append(QByteArray(5, kLf));
    _bytes.append(kGs).append('V').append('0');
}

void Builder::rasterStrip(const QByteArray &bits, int bytesPerRow, int rows)
{
    // Centring goes through applyStyle, so _state stays in step with what the printer has
    // received.
    applyStyle(Style{Align::center});
    _bytes.append(kGs).append('v').append('0').append(char(0));
    _bytes.append(char(bytesPerRow & 0xFF)).append(char((bytesPerRow >> 8) & 0xFF));
    _bytes.append(char(rows & 0xFF)).append(char((rows >> 8) & 0xFF));
    _bytes.append(bits);
}

} // namespace EscPos
