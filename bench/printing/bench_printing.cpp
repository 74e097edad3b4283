/*
 * Times the printer-output paths. One benchmark builds a 40-line kitchen order with
 * PrintDocuments::comanda. The others turn a one-page 80 mm PDF into a printer document with
 * TicketRaster, once including rendering and once reduction only, and reduce a synthetic page made
 * entirely of grey. Every fixture is built once, outside the timed loops. Each loop passes its
 * output to DoNotOptimize, and two of them report the last document's size as a counter. main
 * creates a GUI application so the PDF fixture can render text.
 */
#include "models/comandalayout.h"
#include "models/ticketprintdetail.h"
#include "printing/printdocuments.h"
#include "printing/ticketraster.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

namespace {

// Every third line (i = 0, 3, 6, …) carries a note padded with spaces. Quantities cycle from 1 to
// 4.
QList<TicketPrintDetail> fortyLines()
{
    QList<TicketPrintDetail> lines;
    for (int i = 0; i < 40; ++i) {
        const std::optional<QString> note =
            i % 3 == 0 ? std::optional<QString>(QStringLiteral("  sin cebolla, poco hecho  ")) : std::nullopt;
        lines.append(TicketPrintDetail{
            QStringLiteral("Ración de croquetas caseras de jamón ibérico nº %1").arg(i), 1 + i % 4, note});
    }
    return lines;
}

// A one-page sale ticket on 80 mm paper (226.77 points wide), about as long as a real one.
QByteArray saleTicketPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so every coordinate below is in points on a page
    // 226.77 wide and 600 high.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    // ExactMatch keeps the custom size instead of letting it snap to a nearby standard page size.
    writer.setPageSize(QPageSize(QSizeF(226.77, 600), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    painter.drawText(QRectF(0, 10, 226, 20), Qt::AlignHCenter, QStringLiteral("BAR LA ESQUINA"));
    for (int i = 0; i < 40; ++i) {
        // Rows sit 12 points apart starting at y = 40. The last row (i = 39) is at 508, above the
        // black block at 540.
        const qreal y = 40 + i * 12;
        painter.drawText(QPointF(8, y), QStringLiteral("%1 x Producto de prueba %2").arg(1 + i % 3).arg(i));
        painter.drawText(QPointF(170, y), QStringLiteral("%1,50 EUR").arg(i + 1));
    }
    painter.fillRect(QRectF(8, 540, 210, 40), Qt::black);
    painter.end();
    return bytes;
}

void BM_KitchenTicket40Lines(benchmark::State &state)
{
    const QList<TicketPrintDetail> lines = fortyLines();
    const ComandaLayout layout;
    const QDateTime moment = QDateTime::currentDateTime();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray document =
            PrintDocuments::comanda(PaperWidth::mm80, lines, QStringLiteral("Cocina"),
                                    QStringLiteral("Mesa 12"), std::nullopt, layout, moment);
        bytes = document.size();
        benchmark::DoNotOptimize(document.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KitchenTicket40Lines);

void BM_SaleTicketPdf80mm(benchmark::State &state)
{
    // The PDF is built once, so each iteration times both renderPdf and document on the same
    // bytes.
    const QByteArray pdf = saleTicketPdf();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray document = TicketRaster::document(PaperWidth::mm80, TicketRaster::renderPdf(pdf));
        bytes = document.size();
        benchmark::DoNotOptimize(document.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel("rasterise at 200 dpi, reduce to 576 dots, strips of 240 rows");
}
BENCHMARK(BM_SaleTicketPdf80mm)->Unit(benchmark::kMillisecond);

// Only the image work, for a page already rendered.
void BM_SaleTicketImageToStrips(benchmark::State &state)
{
    // Rendering happens once here; the loop measures only the conversion of the rendered page.
    const QList<QImage> pages = TicketRaster::renderPdf(saleTicketPdf());
    for (auto _ : state) {
        const QByteArray document = TicketRaster::document(PaperWidth::mm80, pages);
        benchmark::DoNotOptimize(document.constData());
    }
}
BENCHMARK(BM_SaleTicketImageToStrips)->Unit(benchmark::kMillisecond);

// The worst page for the reduction: no paper at all, every dot grey and every level
// rounded, many of them by the threshold.
void BM_GreyPageToStrips(benchmark::State &state)
{
    QImage page(800, 1667, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            // A horizontal ramp from 0 to 255, shifted by y % 7 and wrapped at 256. At x = 799, y
            // = 3 the level is 255 + 3 = 258, which becomes 2, so on most rows the right edge
            // wraps back to near black.
            const int level = (x * 255 / (page.width() - 1) + y % 7) % 256;
            line[x] = qRgb(level, level, level);
        }
    }
    for (auto _ : state) {
        const QByteArray document = TicketRaster::document(PaperWidth::mm80, {page});
        benchmark::DoNotOptimize(document.constData());
    }
}
BENCHMARK(BM_GreyPageToStrips)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts for the PDF fixture need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before any QFont or QPdfWriter is used by the fixtures.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on a flag the library does not recognise, instead of running anything.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
