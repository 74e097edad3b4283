#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace escpos {

enum class Align { Left, Center, Right };
enum class Font { A, B };

// Font A is 12 dots wide on both papers (384 dots = 32 columns, 576 dots = 48 columns).
inline constexpr int kFontAWidth = 12;
inline constexpr int kFontAHeight = 24;
// Font B: 576 / 64 on 80 mm; the 58 mm printers use the same 9-dot glyphs.
inline constexpr int kFontBWidth = 9;
inline constexpr int kFontBHeight = 17;

inline constexpr int kDots58 = 384;
inline constexpr int kDots80 = 576;

// Paper width in dots for 58 or 80 mm paper.
constexpr int dotsForPaper(int paperMm)
{
    return paperMm == 58 ? kDots58 : kDots80;
}

// A piece of text printed with one style from one position.
struct Run
{
    QString text;
    int x = 0; // start in dots from the left edge
    bool bold = false;
    bool reverse = false;
    Font font = Font::A;
    int widthMul = 1;
    int heightMul = 1;
    Align align = Align::Left;

    // Character cell width in dots, multiplier included.
    int charWidth() const { return (font == Font::A ? kFontAWidth : kFontBWidth) * widthMul; }
};

// One printed line (ended by LF, ESC d, a cut or a raster image). An empty line has no runs.
struct Line
{
    QList<Run> runs;
    // Alignment in effect when the line's first text arrived (at its end for an empty line).
    Align align = Align::Left;
    int paperDots = kDots80;

    bool isEmpty() const { return runs.isEmpty(); }
    int columns() const { return paperDots / kFontAWidth; }
    int heightMul() const;

    // Where a run starts on paper: a lone full-width run that is centred or right-aligned is
    // placed by the printer's justification; every other run starts at its own position.
    int placedX(int runIndex) const;

    // The line as a character grid of the paper (font A columns): each run at column
    // round(x / 12), later runs overwriting earlier ones, trailing spaces trimmed.
    QString text() const;
    // The runs' texts joined with one space, trimmed.
    QString plain() const;
};

// A raster image (GS v 0). `image` is QImage::Format_Mono: index 1 is a printed dot.
struct Image
{
    QImage image;
    Align align = Align::Left;
    int scaleMode = 0; // m of GS v 0: 0 normal, 1 double width, 2 double height, 3 both

    int width() const { return image.width(); }
    int height() const { return image.height(); }
    bool dot(int x, int y) const;
};

struct Cut
{
    bool partial = false;
};

// ESC p m t1 t2.
struct DrawerPulse
{
    int pin = 2; // connector pin 2 (m = 0) or 5 (m = 1)
    int onMs = 0;
    int offMs = 0;
};

using Item = std::variant<Line, Image, Cut, DrawerPulse>;

// What a printer made of one document, in printing order.
class Document
{
public:
    const std::vector<Item> &items() const { return _items; }
    QList<Line> lines() const;
    QList<Image> images() const;
    QList<DrawerPulse> drawerPulses() const;
    int cutCount() const;
    int drawerPulseCount() const;

    // text() of each line; images as "[imagen WxH]", cuts as "[corte]", pulses as "[cajón]".
    QStringList textLines() const;
    // textLines() joined by '\n'.
    QString text() const;

    // Problems met while decoding (unknown or truncated commands), in Spanish.
    const QStringList &warnings() const { return _warnings; }

    int paperMm() const { return _paperMm; }
    int paperDots() const { return dotsForPaper(_paperMm); }
    int columns() const { return paperDots() / kFontAWidth; }
    // True when the paper width was not given and was deduced from the content.
    bool paperGuessed() const { return _paperGuessed; }

    void append(Item item) { _items.push_back(std::move(item)); }
    void addWarning(const QString &warning) { _warnings.append(warning); }
    void setPaper(int paperMm, bool guessed);

private:
    std::vector<Item> _items;
    QStringList _warnings;
    int _paperMm = 80;
    bool _paperGuessed = true;
};

} // namespace escpos
