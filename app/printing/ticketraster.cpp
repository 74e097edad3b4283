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
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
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

    // Calls ink(s, red, green, blue) for each pixel s of row y that is not white, with how far
    // below white each of its channels is. Most of a ticket is bare paper and costs one test.
    template <typename Ink> void inkedPixels(int y, Ink ink) const
    {
        const auto *line = reinterpret_cast<const QRgb *>(_image.constScanLine(y));
        const int width = _image.width();
        for (int block = 0; block < width; block += kBlock) {
            const int end = std::min(width, block + kBlock);
            if (_transparentIsWhite) {
                QRgb drawn = 0;
                for (int s = block; s < end; ++s)
                    drawn |= line[s];
                if (qAlpha(drawn) == 0)
                    continue;
            }
            for (int s = block; s < end; ++s) {
                const QRgb stored = line[s];
                if (_transparentIsWhite && qAlpha(stored) == 0)
                    continue;
                const QRgb rgb = pixel(stored);
                if ((rgb & 0xFFFFFF) == 0xFFFFFF)
                    continue;
                ink(s, static_cast<std::uint32_t>(255 - qRed(rgb)),
                    static_cast<std::uint32_t>(255 - qGreen(rgb)),
                    static_cast<std::uint32_t>(255 - qBlue(rgb)));
            }
        }
    }

    QRgb pixel(int x, int y) const
    {
        return pixel(reinterpret_cast<const QRgb *>(_image.constScanLine(y))[x]);
    }

private:
    // Transparent pixels are skipped this many at a time.
    static constexpr int kBlock = 16;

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

// Coverage turned around: for each source pixel, the destination pixels it lies in and how
// much of it lies in each.
struct Spread
{
    std::vector<int> offset; // into destination and weight; one more than the source pixels
    std::vector<int> destination;
    std::vector<std::uint32_t> weight;
};

Spread spread(const Coverage &coverage, int from)
{
    // Entry k of destination pixel i covers source pixel first[i] + k - offset[i].
    struct Entry
    {
        size_t source;
        int destination;
        std::uint32_t weight;
    };
    std::vector<Entry> entries;
    entries.reserve(coverage.weight.size());
    for (size_t i = 0; i < coverage.first.size(); ++i) {
        for (int k = coverage.offset[i]; k < coverage.offset[i + 1]; ++k) {
            entries.push_back({static_cast<size_t>(coverage.first[i] + k - coverage.offset[i]),
                               static_cast<int>(i), coverage.weight[static_cast<size_t>(k)]});
        }
    }
    // Already in destination order within each source pixel.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.source < b.source; });

    Spread out;
    out.offset.assign(static_cast<size_t>(from) + 1, 0);
    for (const Entry &entry : entries) {
        ++out.offset[entry.source + 1];
        out.destination.push_back(entry.destination);
        out.weight.push_back(entry.weight);
    }
    for (size_t s = 0; s < static_cast<size_t>(from); ++s)
        out.offset[s + 1] += out.offset[s];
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
    if (image.isNull() || widthDots <= 0)
        return {};
    const PaperPage page(image);
    const int sourceWidth = page.width();
    const int sourceHeight = page.height();
    const int height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(sourceHeight) * widthDots / sourceWidth)));
    const int bytesPerRow = (widthDots + 7) / 8;
    QByteArray bits(static_cast<qsizetype>(bytesPerRow) * height, '\0');

    // Levels weighted by the area covered, in whole numbers: a dot's sum over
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
    const double clearOfRounding = nearHalf + 1e-6;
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

    // Worked in ink, how far below white each channel is, so that paper adds nothing: a
    // source row's ink across (red, then green, then blue), zero outside [inkFrom, inkTo).
    // Kept for the next dot row, which usually shares it.
    const size_t width = static_cast<size_t>(widthDots);
    const Spread acrossSpread = spread(across, sourceWidth);
    std::vector<std::uint32_t> rowInk(width * 3);
    int summedRow = -1;
    int inkFrom = 0;
    int inkTo = 0;
    const auto sumRow = [&](int t) {
        if (t == summedRow)
            return;
        summedRow = t;
        for (size_t c = 0; c < 3 && inkFrom < inkTo; ++c)
            std::fill(rowInk.begin() + static_cast<qsizetype>(c * width) + inkFrom,
                      rowInk.begin() + static_cast<qsizetype>(c * width) + inkTo, 0);
        inkFrom = widthDots;
        inkTo = 0;
        page.inkedPixels(t, [&](int s, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
            const int first = acrossSpread.offset[static_cast<size_t>(s)];
            const int end = acrossSpread.offset[static_cast<size_t>(s) + 1];
            for (int e = first; e < end; ++e) {
                const size_t d = static_cast<size_t>(acrossSpread.destination[static_cast<size_t>(e)]);
                const std::uint32_t w = acrossSpread.weight[static_cast<size_t>(e)];
                rowInk[d] += w * red;
                rowInk[width + d] += w * green;
                rowInk[2 * width + d] += w * blue;
            }
            inkFrom = std::min(inkFrom, acrossSpread.destination[static_cast<size_t>(first)]);
            inkTo = std::max(inkTo, acrossSpread.destination[static_cast<size_t>(end) - 1] + 1);
        });
    };

    // The dot row's ink, zero outside [sumFrom, sumTo) and left all zero for the next row; in
    // 32 bits whenever solid black fits, which is any page a ticket printer would get.
    const std::uint64_t solid = 255 * static_cast<std::uint64_t>(sourceWidth) * sourceHeight;
    const auto dotRows = [&](auto &sums) {
        using Sum = typename std::remove_reference_t<decltype(sums)>::value_type;
        sums.assign(width * 3, 0);
        for (int y = 0; y < height; ++y) {
            const size_t dy = static_cast<size_t>(y);
            int sumFrom = widthDots;
            int sumTo = 0;
            for (int k = down.offset[dy]; k < down.offset[dy + 1]; ++k) {
                sumRow(down.first[dy] + (k - down.offset[dy]));
                if (inkFrom >= inkTo)
                    continue;
                const Sum w = down.weight[static_cast<size_t>(k)];
                for (size_t c = 0; c < 3; ++c) {
                    Sum *sum = sums.data() + c * width;
                    const std::uint32_t *ink = rowInk.data() + c * width;
                    for (int x = inkFrom; x < inkTo; ++x)
                        sum[x] += w * ink[x];
                }
                sumFrom = std::min(sumFrom, inkFrom);
                sumTo = std::max(sumTo, inkTo);
            }
            if (sumFrom >= sumTo)
                continue; // bare paper: no dots
            char *out = bits.data() + static_cast<qsizetype>(y) * bytesPerRow;
            for (size_t x = static_cast<size_t>(sumFrom); x < static_cast<size_t>(sumTo); ++x) {
                const std::uint64_t ink[3] = {sums[x], sums[width + x], sums[2 * width + x]};
                if ((ink[0] | ink[1] | ink[2]) == 0)
                    continue;
                if (ink[0] == solid && ink[1] == solid && ink[2] == solid) {
                    out[x / 8] = static_cast<char>(out[x / 8] | (0x80 >> (x % 8)));
                    continue;
                }
                // Each level rounds by at most a half (and what single precision could add to
                // that), and so does the grey they make: well away from the threshold the exact
                // average decides alone.
                const double inkGrey =
                    (0.299 * static_cast<double>(ink[0]) + 0.587 * static_cast<double>(ink[1]) +
                     0.114 * static_cast<double>(ink[2])) *
                    perSum;
                if (inkGrey > 127.5 + clearOfRounding) {
                    out[x / 8] = static_cast<char>(out[x / 8] | (0x80 >> (x % 8)));
                    continue;
                }
                if (inkGrey < 126.5 - clearOfRounding)
                    continue;
                int levels[3];
                bool sure = true;
                for (size_t c = 0; c < 3; ++c) {
                    const double rounded = 255.5 - static_cast<double>(ink[c]) * perSum;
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
            for (size_t c = 0; c < 3; ++c)
                std::fill(sums.begin() + static_cast<qsizetype>(c * width) + sumFrom,
                          sums.begin() + static_cast<qsizetype>(c * width) + sumTo, 0);
        }
    };
    if (solid <= std::numeric_limits<std::uint32_t>::max()) {
        std::vector<std::uint32_t> sums;
        dotRows(sums);
    } else {
        std::vector<std::uint64_t> sums;
        dotRows(sums);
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
