#include "printing/ticketraster.h"

#include "printing/escposbuilder.h"
#include "printing/printingerrors.h"

#include <QBuffer>
#include <QCoro/QCoroThread>
#include <QPainter>
#include <QPdfDocument>
#include <QThread>

#include <algorithm>
#include <cmath>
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

// Source pixels (with fractional coverage) that make up each destination pixel.
struct Span
{
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> spans(int from, int to)
{
    std::vector<Span> out(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = std::min<double>(from, (i + 1) * scale);
        Span &span = out[static_cast<size_t>(i)];
        span.first = static_cast<int>(std::floor(start));
        const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
        const double total = end - start;
        for (int s = span.first; s <= last; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
            span.weights.push_back(static_cast<float>(covered / total));
        }
    }
    return out;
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

QImage toPaperWidth(const QImage &page, int widthDots)
{
    // Transparent parts of the page print as paper.
    QImage flat(page.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, page);
    }

    const int sourceWidth = flat.width();
    const int sourceHeight = flat.height();
    const int height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(sourceHeight) * widthDots / sourceWidth)));
    const std::vector<Span> across = spans(sourceWidth, widthDots);
    const std::vector<Span> down = spans(sourceHeight, height);

    // Across first (each source row), then down; three channels of floats.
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
                return std::clamp(static_cast<int>(std::lround(accumulated[static_cast<size_t>(x * 3 + c)])),
                                  0, 255);
            };
            out[x] = qRgb(channel(0), channel(1), channel(2));
        }
    }
    return result;
}

QByteArray dots(const QImage &image, int firstRow, int rows)
{
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int bytesPerRow = (rgb.width() + 7) / 8;
    QByteArray bits(static_cast<qsizetype>(bytesPerRow) * rows, '\0');
    for (int y = 0; y < rows; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(firstRow + y));
        char *out = bits.data() + static_cast<qsizetype>(y) * bytesPerRow;
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = line[x];
            const double grey = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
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
        if (page.isNull())
            continue;
        const QImage paperImage = toPaperWidth(page, width);
        for (int top = 0; top < paperImage.height(); top += kStripRows) {
            const int rows = std::min(kStripRows, paperImage.height() - top);
            doc.rasterStrip(dots(paperImage, top, rows), width / 8, rows);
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
