/*
 * Decodes a printer byte stream into a Document by walking it once with Parser. Each control byte
 * dispatches to a handler that checks the command is complete with need(), then updates the
 * cursor, style or code table, or appends Lines, Images, Cuts or DrawerPulses through add().
 * Printable bytes collect as Runs in a pending line, and a new Run starts whenever the style or
 * horizontal position changes. LF, ESC d, cuts and raster images turn the pending runs into a
 * Line. Problems become capped warnings rather than errors, and at the end the paper width is
 * either taken as given or guessed from the content.
 */
#include "escpos/decoder.h"

#include <QSet>

#include <algorithm>

namespace escpos {

namespace {

// Prefix bytes of the three command families handled by escape(), groupSeparator() and
// fileSeparator(); LF, CR and HT are single-byte controls handled directly in run().
constexpr uchar ESC = 0x1B;
constexpr uchar GS = 0x1D;
constexpr uchar FS = 0x1C;
constexpr uchar LF = 0x0A;
constexpr uchar CR = 0x0D;
constexpr uchar HT = 0x09;

// Values of ESC t n that decodeByte() maps specially; any other n is read as Latin-1.
constexpr int kTableCp437 = 0;
constexpr int kTableCp1252 = 16;
// Default tab stops every 8 font A characters.
constexpr int kTabDots = 8 * kFontAWidth;
// Garbage can produce a warning per byte; past this many only a summary is kept.
constexpr int kMaxWarnings = 200;
// Upper bound for the cursor x in dots (16,777,216), applied in print().
constexpr int kMaxX = 1 << 24;
// Real documents have a few hundred items; a flood of LFs must not exhaust memory.
constexpr std::size_t kMaxItems = 100000;

// Windows-1252 0x80..0x9F; 0xFFFD where the code page leaves the byte undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// PC437 0x80..0xFF, what a printer prints when the document never selects a table.
const QString &cp437High()
{
    // Built once on first call; decodeByte() indexes it with c - 0x80, so position i holds the
    // character for byte 0x80 + i.
    static const QString table = QString::fromUtf8("ÇüéâäàåçêëèïîìÄÅ"
                                                   "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                                   "áíóúñÑªº¿⌐¬½¼¡«»"
                                                   "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                                   "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
                                                   "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                                   "αßΓπΣσµτΦΘΩδ∞φε∩"
                                                   "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
    return table;
}

// Formatting state set by ESC a/E/M and GS !/B and reset by ESC @; equality lets setStyle() keep
// the open Run when a command changes nothing.
struct Style
{
    Align align = Align::Left;
    bool bold = false;
    bool reverse = false;
    Font font = Font::A;
    int widthMul = 1;
    int heightMul = 1;

    bool operator==(const Style &) const = default;
};

// Two uppercase hex digits for warnings, e.g. 0x1b gives "1B".
QString hex(uchar byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// Single-use parser over one input: every handler either advances _pos or moves it to the end, so
// run() always terminates.
class Parser
{
public:
    Parser(const QByteArray &bytes, int paperMm) : _bytes(bytes), _paperMm(paperMm) {}

    // Consumes one byte or one command per step; HT jumps to the next 96-dot stop, e.g. _x = 100
    // gives (100 / 96 + 1) * 96 = 192, and _x = 96 also gives 192.
    Document run()
    {
        while (_pos < _bytes.size()) {
            const uchar c = at(_pos);
            switch (c) {
            case ESC:
                escape();
                break;
            case GS:
                groupSeparator();
                break;
            case FS:
                fileSeparator();
                break;
            case LF:
                ++_pos;
                flushLine();
                break;
            case CR:
                ++_pos;
                break;
            case HT:
                ++_pos;
                moveTo((_x / kTabDots + 1) * kTabDots);
                break;
            default:
                // C0 controls not handled above, and DEL, are skipped with a warning; every other
                // byte, 0x80..0xFF included, becomes text.
                if (c < 0x20 || c == 0x7F)
                    warn(_pos, QStringLiteral("byte de control desconocido %1").arg(hex(c)));
                else
                    print(c);
                ++_pos;
                break;
            }
        }
        // Text left without a closing LF is still kept as a final Line.
        if (!_pending.isEmpty()) {
            warn(_pos, QStringLiteral("texto sin salto de línea al final del documento"));
            flushLine();
        }
        // Paper is set last because setPaper() also stamps paperDots into every Line already
        // appended.
        finishPaper();
        return std::move(_doc);
    }

private:
    uchar at(qsizetype i) const { return uchar(_bytes.at(i)); }

    // Every warning is counted but only the first 200 are stored; the notice is added exactly
    // once, at the 201st, because the counter keeps rising.
    void warn(qsizetype offset, const QString &what)
    {
        ++_warningCount;
        if (_warningCount <= kMaxWarnings)
            _doc.addWarning(QStringLiteral("byte %1: %2").arg(offset).arg(what));
        else if (_warningCount == kMaxWarnings + 1)
            _doc.addWarning(QStringLiteral("demasiados avisos; se omiten los siguientes"));
    }

    // True when `length` bytes of the command at _pos are present; otherwise the command is
    // reported as truncated and the rest of the input is consumed.
    bool need(qsizetype length, const QString &name)
    {
        // Length is counted from _pos and so includes the prefix byte, e.g. ESC $ nL nH needs 4.
        if (_bytes.size() - _pos >= length)
            return true;
        warn(_pos, QStringLiteral("comando %1 incompleto").arg(name));
        _pos = _bytes.size();
        return false;
    }

    void escape()
    {
        if (!need(2, QStringLiteral("ESC")))
            return;
        const uchar cmd = at(_pos + 1);
        // Printable command bytes are shown as the character, others in hex, e.g. "ESC @" or "ESC
        // 00".
        const QString name =
            QStringLiteral("ESC %1").arg(QChar(cmd).isPrint() ? QString(QChar(cmd)) : hex(cmd));
        switch (cmd) {
        // Resets style, cursor and code table and drops the unprinted runs; Lines already appended
        // stay.
        case '@':
            if (!_pending.isEmpty())
                warn(_pos, QStringLiteral("ESC @ descarta texto sin imprimir"));
            _pending.clear();
            _runOpen = false;
            _lineStarted = false;
            _x = 0;
            _style = Style{};
            _table = kTableCp437;
            _pos += 2;
            return;
        case 't': {
            if (!need(3, name))
                return;
            // The table is stored even when unsupported, so decodeByte() then reads Latin-1;
            // _warnedTables makes each unsupported number warn only once per document.
            _table = at(_pos + 2);
            if (_table != kTableCp437 && _table != kTableCp1252 && !_warnedTables.contains(_table)) {
                _warnedTables.insert(_table);
                warn(_pos,
                     QStringLiteral("tabla de caracteres %1 no soportada; se lee como Latin-1").arg(_table));
            }
            _pos += 3;
            return;
        }
        case 'a': {
            if (!need(3, name))
                return;
            const uchar n = at(_pos + 2);
            Style style = _style;
            // Both binary 0..2 and ASCII '0'..'2' are accepted; an invalid value leaves the style
            // as it was, so setStyle() changes nothing.
            if (n == 0 || n == '0')
                style.align = Align::Left;
            else if (n == 1 || n == '1')
                style.align = Align::Center;
            else if (n == 2 || n == '2')
                style.align = Align::Right;
            else
                warn(_pos, QStringLiteral("ESC a con valor %1 no válido").arg(n));
            setStyle(style);
            _pos += 3;
            return;
        }
        case 'E': {
            if (!need(3, name))
                return;
            Style style = _style;
            // Only bit 0 of n counts, so n = 0x02 turns bold off.
            style.bold = (at(_pos + 2) & 1) != 0;
            setStyle(style);
            _pos += 3;
            return;
        }
        case 'M': {
            if (!need(3, name))
                return;
            const uchar n = at(_pos + 2);
            Style style = _style;
            if (n == 0 || n == '0')
                style.font = Font::A;
            else if (n == 1 || n == '1')
                style.font = Font::B;
            else
                warn(_pos, QStringLiteral("ESC M con fuente %1 no soportada").arg(n));
            setStyle(style);
            _pos += 3;
            return;
        }
        case '$': {
            if (!need(4, name))
                return;
            // Absolute position nL + 256 * nH in dots, e.g. 0x40 0x01 gives 320; the out-of-paper
            // check runs only when a paper width was given.
            moveTo(at(_pos + 2) + 256 * at(_pos + 3));
            if (_paperMm != 0 && _x >= dotsForPaper(_paperMm))
                warn(_pos, QStringLiteral("ESC $ a %1 puntos, fuera del papel").arg(_x));
            _pos += 4;
            return;
        }
        case 'd': {
            if (!need(3, name))
                return;
            // Feeds n lines, the first of which completes any pending text; see feed().
            feed(at(_pos + 2));
            _pos += 3;
            return;
        }
        case 'p': {
            if (!need(5, name))
                return;
            const uchar m = at(_pos + 2);
            if (m != 0 && m != 1 && m != '0' && m != '1')
                warn(_pos, QStringLiteral("ESC p con conector %1 no válido").arg(m));
            // Odd m selects pin 5, even m pin 2; t1 and t2 are doubled into milliseconds, e.g. t1
            // = 25 gives onMs 50.
            add(DrawerPulse{(m & 1) ? 5 : 2, at(_pos + 3) * 2, at(_pos + 4) * 2});
            _pos += 5;
            return;
        }
        default:
            // Only the two command bytes are consumed; any parameter bytes that follow are parsed
            // as ordinary input.
            warn(_pos, QStringLiteral("comando desconocido %1").arg(name));
            _pos += 2;
            return;
        }
    }

    void groupSeparator()
    {
        if (!need(2, QStringLiteral("GS")))
            return;
        const uchar cmd = at(_pos + 1);
        const QString name =
            QStringLiteral("GS %1").arg(QChar(cmd).isPrint() ? QString(QChar(cmd)) : hex(cmd));
        switch (cmd) {
        case '!': {
            if (!need(3, name))
                return;
            const uchar n = at(_pos + 2);
            Style style = _style;
            // The low nibble is height - 1 and the high nibble width - 1, e.g. n = 0x11 doubles
            // both; n = 0x0F asks for height 16, which is clamped to 8 with a warning.
            style.heightMul = (n & 0x0F) + 1;
            style.widthMul = (n >> 4) + 1;
            if (style.heightMul > 8 || style.widthMul > 8) {
                warn(_pos, QStringLiteral("GS ! con tamaño %1 no válido").arg(hex(n)));
                style.heightMul = std::min(style.heightMul, 8);
                style.widthMul = std::min(style.widthMul, 8);
            }
            setStyle(style);
            _pos += 3;
            return;
        }
        case 'B': {
            if (!need(3, name))
                return;
            Style style = _style;
            style.reverse = (at(_pos + 2) & 1) != 0;
            setStyle(style);
            _pos += 3;
            return;
        }
        case 'V':
            cut(name);
            return;
        case 'v':
            raster(name);
            return;
        default:
            warn(_pos, QStringLiteral("comando desconocido %1").arg(name));
            _pos += 2;
            return;
        }
    }

    void fileSeparator()
    {
        if (!need(2, QStringLiteral("FS")))
            return;
        const uchar cmd = at(_pos + 1);
        // FS . is accepted silently; every FS command, known or not, consumes exactly two bytes.
        if (cmd != '.')
            warn(_pos, QStringLiteral("comando desconocido FS %1").arg(hex(cmd)));
        _pos += 2;
    }

    void cut(const QString &name)
    {
        if (!need(3, name))
            return;
        const uchar m = at(_pos + 2);
        // Modes 0/1 and '0'/'1' take three bytes and are partial when odd; the forms 'A', 'B',
        // 'a', 'b', 'g', 'h' carry one more byte and are partial when even, so 'A' is a full cut
        // and 'B' a partial one.
        qsizetype length = 3;
        bool partial = false;
        switch (m) {
        case 0:
        case 1:
        case '0':
        case '1':
            partial = (m & 1) != 0;
            break;
        case 'A': // feed n, then cut
        case 'B':
        case 'a':
        case 'b':
        case 'g':
        case 'h':
            length = 4;
            partial = (m & 1) == 0;
            break;
        default:
            warn(_pos, QStringLiteral("GS V con modo %1 no válido").arg(m));
            _pos += 3;
            return;
        }
        if (!need(length, name))
            return;
        // Pending text is flushed first so the cut follows it in item order.
        if (!_pending.isEmpty())
            flushLine();
        add(Cut{partial});
        _pos += length;
    }

    void raster(const QString &name)
    {
        if (!need(3, name))
            return;
        // Only GS v 0 is read as a raster; any other GS v form skips three bytes.
        if (at(_pos + 2) != '0') {
            warn(_pos, QStringLiteral("comando desconocido GS v %1").arg(hex(at(_pos + 2))));
            _pos += 3;
            return;
        }
        constexpr qsizetype kHeader = 8;
        if (!need(kHeader, QStringLiteral("GS v 0")))
            return;
        const uchar mode = at(_pos + 3);
        // Header GS v 0 m xL xH yL yH: width in bytes and height in rows, both little-endian, e.g.
        // xL = 48, xH = 0 gives 384 dots.
        const qsizetype bytesPerRow = at(_pos + 4) + 256 * at(_pos + 5);
        const qsizetype rows = at(_pos + 6) + 256 * at(_pos + 7);
        const qsizetype dataSize = bytesPerRow * rows;
        // The whole bitmap must be present; a short image consumes the rest of the input instead
        // of reading its data as commands.
        if (_bytes.size() - _pos - kHeader < dataSize) {
            warn(_pos, QStringLiteral("imagen GS v 0 de %1x%2 truncada: faltan %3 bytes")
                           .arg(bytesPerRow * 8)
                           .arg(rows)
                           .arg(dataSize - (_bytes.size() - _pos - kHeader)));
            _pos = _bytes.size();
            return;
        }
        // Modes 0..3 and '0'..'3' pass silently; only the low two bits are stored in the Image.
        if (mode > 3 && (mode < '0' || mode > '3'))
            warn(_pos, QStringLiteral("GS v 0 con modo %1 no válido").arg(mode));
        if (dataSize == 0) {
            warn(_pos, QStringLiteral("imagen GS v 0 vacía"));
            _pos += kHeader;
            return;
        }
        const int width = int(bytesPerRow * 8);
        if (_paperMm != 0 && width > dotsForPaper(_paperMm))
            warn(_pos, QStringLiteral("imagen de %1 puntos, más ancha que el papel").arg(width));
        // Format_Mono packs eight dots per byte with the most significant bit leftmost, matching
        // the raster data; a null image means it could not be allocated, so its data is skipped.
        QImage image(width, int(rows), QImage::Format_Mono);
        if (image.isNull()) {
            warn(_pos, QStringLiteral("imagen GS v 0 de %1x%2 demasiado grande").arg(width).arg(rows));
            _pos += kHeader + dataSize;
            return;
        }
        // Index 0 is white and index 1 is black, so a set bit is a printed dot, as Image::dot()
        // expects.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        const char *data = _bytes.constData() + _pos + kHeader;
        // Rows are copied one at a time because QImage pads each scan line to 32 bits, e.g. 3
        // bytes per row sit in 4-byte scan lines.
        for (qsizetype row = 0; row < rows; ++row)
            std::copy_n(data + row * bytesPerRow, bytesPerRow, image.scanLine(int(row)));
        if (!_pending.isEmpty())
            flushLine();
        // The image takes the current alignment and does not start or join a Run.
        add(Image{image, _style.align, mode & 0x03});
        // Tracked for the paper guess in finishPaper().
        _widestRaster = std::max(_widestRaster, width);
        _pos += kHeader + dataSize;
    }

    void add(Item item)
    {
        // At 100000 items one warning is added and the rest of the input is abandoned; further
        // adds from the same handler, such as the rest of a feed loop, are dropped without another
        // warning thanks to _tooLong.
        if (_doc.items().size() >= kMaxItems) {
            if (!_tooLong)
                warn(_pos, QStringLiteral("documento demasiado largo; se ignora el resto"));
            _tooLong = true;
            _pos = _bytes.size();
            return;
        }
        _doc.append(std::move(item));
    }

    void setStyle(const Style &style)
    {
        // An unchanged style keeps the open Run, so repeated identical commands do not split text
        // into runs.
        if (style == _style)
            return;
        _style = style;
        _runOpen = false;
    }

    void moveTo(int x)
    {
        // Same rule as setStyle(): only a real move closes the Run.
        if (x == _x)
            return;
        _x = x;
        _runOpen = false;
    }

    // For table 16, bytes 0x80..0x9F come from kCp1252High and 0xA0..0xFF keep their Latin-1 code
    // point; table 0 uses cp437High(); any other table is Latin-1.
    QChar decodeByte(uchar c) const
    {
        if (c < 0x80)
            return QChar(c);
        if (_table == kTableCp1252)
            return c < 0xA0 ? QChar(kCp1252High[c - 0x80]) : QChar(c);
        if (_table == kTableCp437)
            return cp437High().at(c - 0x80);
        return QChar(c);
    }

    // A new Run snapshots the style and cursor whenever the previous one was closed; the first Run
    // of a line also fixes the line's alignment.
    void print(uchar c)
    {
        if (!_runOpen) {
            Run run;
            run.x = _x;
            run.bold = _style.bold;
            run.reverse = _style.reverse;
            run.font = _style.font;
            run.widthMul = _style.widthMul;
            run.heightMul = _style.heightMul;
            run.align = _style.align;
            _pending.append(run);
            _runOpen = true;
            if (!_lineStarted) {
                _lineAlign = _style.align;
                _lineStarted = true;
            }
        }
        // The character joins the last pending Run and _x advances one cell, e.g. 18 dots for font
        // B at double width.
        Run &run = _pending.last();
        run.text.append(decodeByte(c));
        // Held far below INT_MAX however long a line the input makes.
        _x = std::min(_x + run.charWidth(), kMaxX);
    }

    // Ends the pending line as a Line, possibly empty, and returns the cursor to 0; each run also
    // updates the text-reach and rule hints used by finishPaper().
    void flushLine()
    {
        Line line;
        line.runs = std::move(_pending);
        // An empty line takes the alignment in effect now, since no text fixed one.
        line.align = _lineStarted ? _lineAlign : _style.align;
        for (const Run &run : line.runs) {
            _textReach = std::max<qsizetype>(_textReach, run.x + run.text.size() * run.charWidth());
            // A rule is a lone run at x 0 repeating one character in normal-width font A; it
            // counts only at exactly 32 or 48 characters, i.e. 384 or 576 dots.
            const bool rule = run.x == 0 && line.runs.size() == 1 && !run.text.isEmpty() &&
                              run.text.count(run.text.front()) == run.text.size() && run.widthMul == 1 &&
                              run.font == Font::A;
            if (rule &&
                (run.text.size() == kDots58 / kFontAWidth || run.text.size() == kDots80 / kFontAWidth))
                _ruleDots = std::max(_ruleDots, int(run.text.size()) * kFontAWidth);
        }
        add(std::move(line));
        _pending = {};
        _runOpen = false;
        _lineStarted = false;
        _x = 0;
    }

    // The pending line counts as the first of the n lines, so after text ESC d 1 only ends that
    // line, and ESC d 0 still ends it.
    void feed(int lines)
    {
        if (!_pending.isEmpty()) {
            flushLine();
            --lines;
        }
        for (int i = 0; i < lines; ++i)
            flushLine();
    }

    // An explicit 58 or 80 wins; otherwise the first available hint decides, in the order raster
    // width, rule length, text reach, choosing 80 only above 384 dots, e.g. a 400-dot reach gives
    // 80; with no hint 80 is assumed, still marked guessed.
    void finishPaper()
    {
        if (_paperMm == 58 || _paperMm == 80)
            _doc.setPaper(_paperMm, false);
        else if (_widestRaster > 0)
            _doc.setPaper(_widestRaster > kDots58 ? 80 : 58, true);
        else if (_ruleDots > 0)
            _doc.setPaper(_ruleDots > kDots58 ? 80 : 58, true);
        else if (_textReach > 0)
            _doc.setPaper(_textReach > kDots58 ? 80 : 58, true);
        else
            _doc.setPaper(80, true);
    }

    // Held by reference, so the input must outlive the Parser; decode() uses it within one
    // expression.
    const QByteArray &_bytes;
    const int _paperMm;
    qsizetype _pos = 0;
    Document _doc;
    Style _style;
    int _table = kTableCp437;
    QSet<int> _warnedTables;
    int _warningCount = 0;
    bool _tooLong = false;

    // Runs of the line being built; _runOpen says whether print() may append to the last one.
    QList<Run> _pending;
    bool _runOpen = false;
    bool _lineStarted = false;
    Align _lineAlign = Align::Left;
    int _x = 0;

    // Paper-width hints gathered while parsing and read by finishPaper().
    int _widestRaster = 0;
    int _ruleDots = 0;
    qsizetype _textReach = 0;
};

} // namespace

Decoder::Decoder(int paperMm) : _paperMm(paperMm) {}

// A fresh Parser per call, so a Decoder keeps no state between inputs.
Document Decoder::decode(const QByteArray &bytes) const
{
    return Parser(bytes, _paperMm).run();
}

Document decode(const QByteArray &bytes, int paperMm)
{
    return Decoder(paperMm).decode(bytes);
}

} // namespace escpos
