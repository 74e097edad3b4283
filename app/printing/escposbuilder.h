#pragma once

#include "models/printerconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>

// ESC/POS documents for 58 and 80 mm thermal printers: the exact bytes of each element,
// built in memory. Only what differs from the last style sent is sent again.
namespace EscPos {

enum class Align { left, center, right };
// `unnamed` keeps whatever font the printer is using.
enum class Font { unnamed, a, b };

struct Style
{
    Align align = Align::left;
    bool bold = false;
    bool reverse = false;
    Font font = Font::unnamed;
    int height = 1; // 1..8
    int width = 1;  // 1..8

    friend bool operator==(const Style &, const Style &) = default;
};

// A column of a row: `width` twelfths of the paper.
struct Column
{
    QString text;
    int width = 12;
    Style style{};
};

// Paper geometry.
int dotsPerLine(PaperWidth paper);
int charsPerLine(PaperWidth paper, Font font);
// Where column boundary k (0..12 twelfths) lies, in dots.
double columnPosition(PaperWidth paper, int twelfths);
// How many characters of `style` fit in the column at `start` twelfths, `width` wide.
int columnCapacity(PaperWidth paper, int start, int width, const Style &style);

// ’ and ´ become ', » becomes ", • becomes a full stop; then every character must be
// Latin-1 and is sent as one byte. Throws PrintEncodingError naming the text otherwise.
QByteArray encodeText(const QString &text);

class Builder
{
public:
    // Starts the document: ESC @, and ESC t 16 when it selects code page 1252.
    explicit Builder(PaperWidth paper, bool selectCodePage1252 = true);

    PaperWidth paper() const { return _paper; }
    int dots() const { return dotsPerLine(_paper); }
    const QByteArray &bytes() const { return _bytes; }
    QByteArray take() { return std::move(_bytes); }

    // A full-width line; the printer wraps what does not fit.
    void text(const QString &text, const Style &style = {});
    // One line split into columns whose widths add up to 12; text that does not fit its
    // column continues on the following rows, in the same column.
    void row(const QList<Column> &columns);
    // A line of "-" as wide as the current font allows.
    void rule();
    // ESC d n for 0..255; other values add nothing.
    void feed(int lines);
    // Five line feeds and a full cut.
    void cut();
    // GS v 0 with `rows` rows of `bytesPerRow` bytes, 8 dots a byte, leftmost dot in the
    // top bit; centred.
    void rasterStrip(const QByteArray &bits, int bytesPerRow, int rows);

private:
    void applyStyle(const Style &style);
    void positionAt(int dot);

    PaperWidth _paper;
    bool _codePage1252;
    Style _state;
    QByteArray _bytes;
};

} // namespace EscPos
