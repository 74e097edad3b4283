#include "printing/ticketraster.h"

#include "printing/escposbuilder.h"
#include "printing/printingerrors.h"

#include <QBuffer>
#include <QCoro/QCoroThread>
#include <QPainter>
#include <QPdfDocument>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace TicketRaster {

namespace {

QString pdfErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None:
        break;
    case QPdfDocument::Error::Unknown:
        return QStringLiteral("error desconocido");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("datos incompletos");
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("no se encontró el documento");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("formato no válido");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("el documento está protegido con contraseña");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("seguridad del documento no admitida");
    }
    return QStringLiteral("documento vacío");
}

// What QPainter makes of level `c` at alpha `a` (not premultiplied) drawn over white, asked
// of QPainter itself once: the page is then read as the painter would have flattened it,
// without drawing a copy of it.
const std::array<std::uint8_t, 256 * 256> &overWhite()
{
    static const std::array<std::uint8_t, 256 * 256> table = [] {
        QImage probe(256, 256, QImage::Format_ARGB32);
        for (int a = 0; a < 256; ++a) {
            auto *line = reinterpret_cast<QRgb *>(probe.scanLine(a));
            for (int c = 0; c < 256; ++c)
                line[c] = qRgba(c, c, c, a);
        }
        QImage flat(256, 256, QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, probe);
        }
        std::array<std::uint8_t, 256 * 256> levels{};
        for (int a = 0; a < 256; ++a) {
            const auto *line = reinterpret_cast<const QRgb *>(flat.constScanLine(a));
            for (int c = 0; c < 256; ++c)
                levels[static_cast<size_t>(a * 256 + c)] = static_cast<std::uint8_t>(qRed(line[c]));
        }
        return levels;
    }();
    return table;
}

// The page as it prints: on white paper, transparent parts as paper.
class PaperPage
{
public:
    explicit PaperPage(const QImage &page)
    {
        if (page.format() == QImage::Format_RGB32) {
            _image = page;
        } else if (page.format() == QImage::Format_ARGB32) {
            // What the PDF renderer gives.
            _image = page;
            _overWhite = overWhite().data();
            _transparentIsWhite =
                std::all_of(_overWhite, _overWhite + 256, [](std::uint8_t level) { return level == 255; });
        } else {
            _image = QImage(page.size(), QImage::Format_RGB32);
            _image.fill(Qt::white);
            QPainter painter(&_image);
            painter.drawImage(0, 0, page);
        }
    }

    int width() const { return _image.width(); }
    int height() const { return _image.height(); }

    // Row y, one plane of levels per channel; true when the whole row is white.
    bool row(int y, std::uint8_t *red, std::uint8_t *green, std::uint8_t *blue) const
    {
        const auto *line = reinterpret_cast<const QRgb *>(_image.constScanLine(y));
        const int width = _image.width();
        if (_overWhite != nullptr && _transparentIsWhite) {
            // Most rows of a ticket are bare paper: nothing drawn on them at all.
            QRgb drawn = 0;
            for (int x = 0; x < width; ++x)
                drawn |= line[x];
            if (qAlpha(drawn) == 0)
                return true;
        }
        unsigned all = 0xFF;
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = pixel(line[x]);
            red[x] = static_cast<std::uint8_t>(qRed(rgb));
            green[x] = static_cast<std::uint8_t>(qGreen(rgb));
            blue[x] = static_cast<std::uint8_t>(qBlue(rgb));
            all &= rgb & (rgb >> 8) & (rgb >> 16);
        }
        return (all & 0xFF) == 0xFF;
    }

    QRgb pixel(int x, int y) const
    {
        return pixel(reinterpret_cast<const QRgb *>(_image.constScanLine(y))[x]);
    }

private:
    QRgb pixel(QRgb stored) const
    {
        if (_overWhite == nullptr)
            return stored;
        const std::uint8_t *levels = _overWhite + static_cast<size_t>(qAlpha(stored)) * 256;
        return qRgb(levels[qRed(stored)], levels[qGreen(stored)], levels[qBlue(stored)]);
    }

    QImage _image;
    const std::uint8_t *_overWhite = nullptr;
    bool _transparentIsWhite = false;
};

// The source pixels each destination pixel covers, and how much of each, in 1/to of a
// source pixel: exact, and `from` in all for every destination pixel.
struct Coverage
{
    std::vector<int> first;            // per destination pixel
    std::vector<int> offset;           // into weight; one more than the pixels
    std::vector<std::uint32_t> weight; // per source pixel covered
};

Coverage coverage(int from, int to)
{
    Coverage out;
    out.first.resize(static_cast<size_t>(to));
    out.offset.reserve(static_cast<size_t>(to) + 1);
    for (int i = 0; i < to; ++i) {
        const qint64 start = qint64(i) * from;
        const qint64 end = start + from;
        const int first = static_cast<int>(start / to);
        const int last = static_cast<int>((end - 1) / to);
        out.first[static_cast<size_t>(i)] = first;
        out.offset.push_back(static_cast<int>(out.weight.size()));
        for (int s = first; s <= last; ++s) {
            const qint64 covered = std::min(end, qint64(s + 1) * to) - std::max(start, qint64(s) * to);
            out.weight.push_back(static_cast<std::uint32_t>(covered));
        }
    }
    out.offset.push_back(static_cast<int>(out.weight.size()));
    return out;
}

// The same coverage as fractions in single precision, worked out as the first printing code did:
// for the few levels that fall so near a half that the rounding of those fractions decides them.
struct Fractions
{
    std::vector<int> first;
    std::vector<int> offset;
    std::vector<float> weight;
    int widest = 0;
};

Fractions fractions(int from, int to)
{
    Fractions out;
    out.first.resize(static_cast<size_t>(to));
    out.offset.reserve(static_cast<size_t>(to) + 1);
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = std::min<double>(from, (i + 1) * scale);
        const int first = static_cast<int>(std::floor(start));
        const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
        const double total = end - start;
        out.first[static_cast<size_t>(i)] = first;
        out.offset.push_back(static_cast<int>(out.weight.size()));
        for (int s = first; s <= last; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
            out.weight.push_back(static_cast<float>(covered / total));
        }
        out.widest = std::max(out.widest, last - first + 1);
    }
    out.offset.push_back(static_cast<int>(out.weight.size()));
    return out;
}

// A dot where 0.299 R + 0.587 G + 0.114 B is below 128; in thousandths it is exact, but for
// the one sum that lands on 128 itself, whose side the decimal weights decide.
bool isDot(int red, int green, int blue)
{
    const int thousandths = 299 * red + 587 * green + 114 * blue;
    if (thousandths != 128000)
        return thousandths < 128000;
    return 0.299 * red + 0.587 * green + 0.114 * blue < 128.0;
}

} // namespace

QList<QImage> renderPdf(const QByteArray &pdf, int dpi)
{
    // Readers accept the header anywhere in the first kilobyte; anything else is not a PDF,
    // and is refused here rather than by the rasteriser.
    if (!pdf.left(1024).contains("%PDF-")) {
        throw PrintDocumentError(QStringLiteral("No se pudo leer el PDF del ticket: %1.")
                                     .arg(pdfErrorText(QPdfDocument::Error::InvalidFileFormat)));
    }
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready) {
        throw PrintDocumentError(
            QStringLiteral("No se pudo leer el PDF del ticket: %1.").arg(pdfErrorText(document.error())));
    }
    QList<QImage> pages;
    pages.reserve(document.pageCount());
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        const QSize size(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0));
        if (size.isEmpty())
            continue;
        const QImage image = document.render(page, size);
        if (!image.isNull())
            pages.append(image);
    }
    return pages;
}

QByteArray paperDots(const QImage &image, int widthDots)
{
    const PaperPage page(image);
    const int sourceWidth = page.width();
    const int sourceHeight = page.height();
    const int height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(sourceHeight) * widthDots / sourceWidth)));
    const int bytesPerRow = (widthDots + 7) / 8;
    QByteArray bits(static_cast<qsizetype>(bytesPerRow) * height, '\0');

    // Sums of levels weighted by the area covered, in whole numbers: a dot's sum over
    // sourceWidth * sourceHeight is its exact average.
    const Coverage across = coverage(sourceWidth, widthDots);
    const Coverage down = coverage(sourceHeight, height);
    const double perSum = 1.0 / (static_cast<double>(sourceWidth) * sourceHeight);

    // The first printing code averaged in single precision, whose error can carry a level
    // that is all but a half to either side. Nearer a half than that error can reach (a few
    // units in the last place of 255 for each term summed), the level is worked out that same
    // way instead, so that the dots sent stay the ones it sent.
    const Fractions acrossFractions = fractions(sourceWidth, widthDots);
    const Fractions downFractions = fractions(sourceHeight, height);
    const double nearHalf = (acrossFractions.widest + downFractions.widest + 4) * 512.0 / (1 << 24) + 1e-9;
    const auto singlePrecisionLevels = [&](int x, int y, int *levels) {
        float sum[3] = {0, 0, 0};
        const size_t dx = static_cast<size_t>(x);
        const size_t dy = static_cast<size_t>(y);
        for (int k = downFractions.offset[dy]; k < downFractions.offset[dy + 1]; ++k) {
            const int t = downFractions.first[dy] + (k - downFractions.offset[dy]);
            float narrow[3] = {0, 0, 0};
            for (int j = acrossFractions.offset[dx]; j < acrossFractions.offset[dx + 1]; ++j) {
                const QRgb pixel =
                    page.pixel(acrossFractions.first[dx] + (j - acrossFractions.offset[dx]), t);
                const float w = acrossFractions.weight[static_cast<size_t>(j)];
                narrow[0] += w * static_cast<float>(qRed(pixel));
                narrow[1] += w * static_cast<float>(qGreen(pixel));
                narrow[2] += w * static_cast<float>(qBlue(pixel));
            }
            const float w = downFractions.weight[static_cast<size_t>(k)];
            for (int c = 0; c < 3; ++c)
                sum[c] += w * narrow[c];
        }
        for (int c = 0; c < 3; ++c)
            levels[c] = std::clamp(static_cast<int>(std::lround(sum[c])), 0, 255);
    };

    const size_t width = static_cast<size_t>(widthDots);
    std::vector<std::uint8_t> rowLevels(static_cast<size_t>(sourceWidth) * 3);
    std::uint8_t *const planes[3] = {rowLevels.data(), rowLevels.data() + sourceWidth,
                                     rowLevels.data() + 2 * static_cast<size_t>(sourceWidth)};
    // One source row across (red, then green, then blue), kept for the next dot row, which
    // usually shares it.
    std::vector<std::uint32_t> rowSums(width * 3);
    int summedRow = -1;
    bool summedRowWhite = false;
    const auto sumRow = [&](int t) {
        if (t == summedRow)
            return;
        summedRow = t;
        summedRowWhite = page.row(t, planes[0], planes[1], planes[2]);
        if (summedRowWhite)
            return;
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t *levels = planes[c];
            std::uint32_t *out = rowSums.data() + c * width;
            for (size_t x = 0; x < width; ++x) {
                const std::uint8_t *source = levels + across.first[x];
                const std::uint32_t *weight = across.weight.data() + across.offset[x];
                const int count = across.offset[x + 1] - across.offset[x];
                std::uint32_t sum = 0;
                for (int k = 0; k < count; ++k)
                    sum += weight[k] * source[k];
                out[x] = sum;
            }
        }
    };

    std::vector<std::uint64_t> sums(width * 3);
    for (int y = 0; y < height; ++y) {
        const size_t dy = static_cast<size_t>(y);
        std::uint64_t whiteWeight = 0;
        bool blank = true;
        for (int k = down.offset[dy]; k < down.offset[dy + 1]; ++k) {
            sumRow(down.first[dy] + (k - down.offset[dy]));
            const std::uint64_t w = down.weight[static_cast<size_t>(k)];
            if (summedRowWhite) {
                whiteWeight += w;
                continue;
            }
            if (blank) {
                std::fill(sums.begin(), sums.end(), 0);
                blank = false;
            }
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += w * rowSums[i];
        }
        if (blank)
            continue; // white paper: no dots
        const std::uint64_t white = whiteWeight * 255 * static_cast<std::uint64_t>(sourceWidth);
        char *out = bits.data() + static_cast<qsizetype>(y) * bytesPerRow;
        const std::uint64_t paper = 255 * static_cast<std::uint64_t>(sourceWidth) * sourceHeight;
        for (size_t x = 0; x < width; ++x) {
            const std::uint64_t red = sums[x] + white;
            const std::uint64_t green = sums[width + x] + white;
            const std::uint64_t blue = sums[2 * width + x] + white;
            // Paper and solid black, most of any ticket, need no rounding.
            if (red == paper && green == paper && blue == paper)
                continue;
            if (red == 0 && green == 0 && blue == 0) {
                out[x / 8] = static_cast<char>(out[x / 8] | (0x80 >> (x % 8)));
                continue;
            }
            int levels[3];
            bool sure = true;
            for (size_t c = 0; c < 3; ++c) {
                const double rounded = static_cast<double>(sums[c * width + x] + white) * perSum + 0.5;
                const double whole = std::floor(rounded);
                const double past = rounded - whole;
                sure = sure && past > nearHalf && past < 1.0 - nearHalf;
                levels[c] = std::clamp(static_cast<int>(whole), 0, 255);
            }
            if (!sure)
                singlePrecisionLevels(static_cast<int>(x), y, levels);
            if (isDot(levels[0], levels[1], levels[2]))
                out[x / 8] = static_cast<char>(out[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return bits;
}

QByteArray document(PaperWidth paper, const QList<QImage> &pages)
{
    EscPos::Builder doc(paper, false);
    const int width = EscPos::dotsPerLine(paper);
    const int bytesPerRow = (width + 7) / 8;
    for (const QImage &page : pages) {
        if (page.isNull())
            continue;
        const QByteArray bits = paperDots(page, width);
        const int height = static_cast<int>(bits.size() / bytesPerRow);
        for (int top = 0; top < height; top += kStripRows) {
            const int rows = std::min(kStripRows, height - top);
            doc.rasterStrip(bits.mid(static_cast<qsizetype>(top) * bytesPerRow,
                                     static_cast<qsizetype>(rows) * bytesPerRow),
                            width / 8, rows);
        }
    }
    doc.feed(2);
    doc.cut();
    return doc.take();
}

QCoro::Task<QByteArray> documentFromPdf(PaperWidth paper, QByteArray pdf)
{
    // Filled by the worker and read only after it has finished.
    struct Result
    {
        QByteArray document;
        std::optional<QString> error;
    };
    auto result = std::make_shared<Result>();
    std::unique_ptr<QThread> worker(QThread::create([paper, pdf, result] {
        try {
            result->document = document(paper, renderPdf(pdf));
        } catch (const PrintDocumentError &error) {
            result->error = error.message();
        } catch (const std::exception &) {
            // Nothing may leave a thread's function; out of memory, say, is a failed ticket.
            result->error = QStringLiteral("No se pudo preparar el ticket para imprimir.");
        }
    }));
    worker->start();
    co_await qCoro(worker.get()).waitForFinished();
    if (result->error)
        throw PrintDocumentError(*result->error);
    co_return std::move(result->document);
}

} // namespace TicketRaster
