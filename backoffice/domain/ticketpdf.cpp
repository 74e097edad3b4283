/*
 * Renders a customer receipt as a one-page PDF held in memory. ReceiptLayout moves a vertical
 * cursor down the receipt one row at a time, and layOut feeds it every section in order.
 * renderTicketPdf runs layOut twice over the same layout. The first pass has no painter and only
 * measures the height; the page is then sized to that height and the second pass draws with a
 * painter. Both passes measure fonts against the same 300 dpi writer, so the drawn rows land where
 * the measuring pass put them.
 */
#include "domain/ticketpdf.h"
#include "domain/money.h"

#include "api.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

constexpr int kDpi = 300;
constexpr double kPaperMm = 80.0;
constexpr double kMarginMm = 4.0;
constexpr double kMinimumHeightMm = 50.0;

double dots(double mm)
{
    // Converts millimetres to device dots at 300 dpi: the 72 mm printable width (80 mm less two 4
    // mm margins) is about 850 dots.
    return mm * kDpi / 25.4;
}

struct Cell
{
    QString text;
    double from;  // fraction of the printable width
    double width; // fraction of the printable width
    Qt::Alignment align = Qt::AlignLeft;
};

// Lays the receipt out twice: once to measure the page, once to draw on it.
class ReceiptLayout
{
public:
    ReceiptLayout(QPaintDevice *device, double width) : _device(device), _width(width) {}

    void begin(QPainter *painter)
    {
        _painter = painter;
        _y = dots(kMarginMm);
    }

    // Cursor plus the bottom margin: after a measuring pass, this is the page height in dots.
    double height() const { return _y + dots(kMarginMm); }

    // The row is as tall as its tallest cell. Each cell's text is wrapped into a box of its own
    // width and unlimited height, so a description that wraps to two lines makes the whole row two
    // lines tall. The cursor advances whether or not a painter is set, which keeps the measuring
    // and drawing passes in step.
    void row(const QList<Cell> &cells, const QFont &font)
    {
        const QFontMetricsF metrics(font, _device);
        double rowHeight = metrics.height();
        for (const Cell &cell : cells) {
            const QRectF box(0, 0, cell.width * _width, 1e6);
            rowHeight = std::max(
                rowHeight, metrics.boundingRect(box, Qt::TextWordWrap | cell.align, cell.text).height());
        }
        if (_painter) {
            _painter->setFont(font);
            for (const Cell &cell : cells)
                _painter->drawText(
                    QRectF(dots(kMarginMm) + cell.from * _width, _y, cell.width * _width, rowHeight),
                    Qt::TextWordWrap | Qt::AlignTop | cell.align, cell.text);
        }
        _y += rowHeight;
    }

    void centered(const QString &text, const QFont &font) { row({{text, 0, 1, Qt::AlignHCenter}}, font); }
    void split(const QString &left, const QString &right, const QFont &font)
    {
        // The label may use the left 60 % and the value the right 60 %, aligned right, so each
        // sits at its own edge.
        row({{left, 0, 0.6, Qt::AlignLeft}, {right, 0.4, 0.6, Qt::AlignRight}}, font);
    }

    void rule()
    {
        // Each rule takes 2.8 mm: 1.2 mm above the dashed line and 1.6 mm below it.
        _y += dots(1.2);
        if (_painter) {
            QPen pen(Qt::black, dots(0.25), Qt::DashLine);
            _painter->setPen(pen);
            _painter->drawLine(QPointF(dots(kMarginMm), _y), QPointF(dots(kMarginMm) + _width, _y));
            // Restores a solid black pen for the text that follows.
            _painter->setPen(Qt::black);
        }
        _y += dots(1.6);
    }

    void gap(double mm) { _y += dots(mm); }

private:
    QPaintDevice *_device;
    double _width;
    QPainter *_painter = nullptr;
    double _y = 0;
};

QString percent(double rate)
{
    // Whole rates print without decimals and others with one, using a comma as separator: 21 gives
    // "21 %" and 5.5 gives "5,5 %".
    return QString::number(rate, 'f', rate == static_cast<qint64>(rate) ? 0 : 1)
               .replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" %");
}

void layOut(ReceiptLayout &layout, const TicketPrintout &ticket)
{
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setStyleHint(QFont::SansSerif);
    body.setPointSizeF(7.5);
    QFont bold = body;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(11);
    QFont total = bold;
    total.setPointSizeF(12);
    QFont small = body;
    small.setPointSizeF(6.5);

    layout.centered(ticket.businessName, title);
    for (const QString &detail : ticket.businessDetails)
        layout.centered(detail, small);
    layout.rule();
    layout.centered(QStringLiteral("FACTURA SIMPLIFICADA"), bold);
    layout.split(QStringLiteral("Ticket"), ticket.code, bold);
    layout.split(QStringLiteral("Fecha"), ticket.issuedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")), body);
    // Optional header rows are skipped when their text is empty, so the measured height follows
    // what is actually printed.
    if (!ticket.tableName.isEmpty())
        layout.split(QStringLiteral("Mesa"), ticket.tableName, body);
    if (!ticket.terminalName.isEmpty())
        layout.split(QStringLiteral("TPV"), ticket.terminalName, body);
    if (!ticket.servedBy.isEmpty())
        layout.split(QStringLiteral("Le atendió"), ticket.servedBy, body);
    layout.rule();
    // Quantity, description and amount take the first 12 %, the next 60 % and the last 30 % of the
    // width.
    layout.row({{QStringLiteral("Ud."), 0, 0.12},
                {QStringLiteral("Descripción"), 0.12, 0.6},
                {QStringLiteral("Importe"), 0.7, 0.3, Qt::AlignRight}},
               bold);
    for (const TicketPrintout::Line &line : ticket.lines)
        layout.row({{QString::number(line.quantity), 0, 0.12},
                    {line.description, 0.12, 0.6},
                    {Money::text(line.total), 0.7, 0.3, Qt::AlignRight}},
                   body);
    layout.rule();
    layout.row({{QStringLiteral("IVA"), 0, 0.2},
                {QStringLiteral("Base"), 0.2, 0.4, Qt::AlignRight},
                {QStringLiteral("Cuota"), 0.6, 0.4, Qt::AlignRight}},
               bold);
    for (const TicketPrintout::Tax &tax : ticket.taxes)
        layout.row({{percent(tax.rate), 0, 0.2},
                    {Money::text(tax.base), 0.2, 0.4, Qt::AlignRight},
                    {Money::text(tax.amount), 0.6, 0.4, Qt::AlignRight}},
                   body);
    layout.rule();
    layout.split(QStringLiteral("TOTAL"), Money::text(ticket.total), total);
    layout.split(QStringLiteral("Forma de pago"), ticket.paymentMethod, body);
    layout.gap(3);
    layout.centered(QStringLiteral("IVA incluido. ¡Gracias por su visita!"), small);
}

} // namespace

QByteArray renderTicketPdf(const TicketPrintout &ticket)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The writer fills `bytes` through this buffer. The scope below ends the painter and then the
    // writer before `bytes` is returned, so the PDF is complete by then.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setCreator(QStringLiteral("duzorodo-server"));
        writer.setTitle(QStringLiteral("Ticket %1").arg(ticket.code));
        ReceiptLayout layout(&writer, dots(kPaperMm - 2 * kMarginMm));
        // No painter: this pass only measures.
        layout.begin(nullptr);
        layOut(layout, ticket);
        // Converts dots back to millimetres, with a floor: 1500 dots give 127 mm, and a short
        // receipt still gets 50 mm.
        const double heightMm = std::max(kMinimumHeightMm, layout.height() * 25.4 / kDpi);
        // The page is set before the painter starts on the writer. Its margins are zero because
        // the layout draws its own 4 mm ones.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPaperMm, heightMm), QPageSize::Millimeter,
                                                   QStringLiteral("Ticket"), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        QPainter painter(&writer);
        painter.setPen(Qt::black);
        layout.begin(&painter);
        layOut(layout, ticket);
    }
    return bytes;
}
