/*
 * Draws a scaled-down paper preview of an order ticket from a ComandaLayout, the order lines, a
 * zone, a reference and an optional moment. _filas turns that state into a flat list of rows
 * (text, date, item, gap, cut line) following the layout's switches. lineasTexto reads those rows
 * as plain strings. _recorrer walks them either to measure the total height (null painter) or to
 * paint them, so the measured and the drawn heights come from the same code. Each setter stores
 * its value and repaints; all but setMomento also ask for a new layout.
 */
#include "widgets/comandaticketpreview.h"

#include "theme/roles.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kMargenLado = 14;
constexpr qreal kMargenArriba = 16;
constexpr qreal kMargenAbajo = 14;
constexpr qreal kEntreFilas = 3;
constexpr qreal kHuecoCabecera = 8;
constexpr qreal kHuecoPorLineaFinal = 6;

constexpr int kTamanoZona = 20;
constexpr int kTamanoTitulo = 12;
constexpr int kTamanoSeparador = 11;
constexpr int kTamanoReferencia = 15;
constexpr int kTamanoFecha = 11;
constexpr int kTamanoNota = 11;
constexpr int kTamanoTotal = 12;
constexpr int kTamanoPie = 12;
constexpr int kTamanoCorte = 9;
constexpr qreal kCeldaCantidad = 2.4;
constexpr qreal kHuecoEntreArticulos = 0.6;

const QColor kTinta = AppColors::paperInk;
const QColor kCorte = AppColors::paperRule;

// Maps the item size setting to a pixel size; alto falls out of the switch to 14, as does any
// value outside the enum.
int tamanoArticulo(TamanoArticulo tamano)
{
    switch (tamano) {
    case TamanoArticulo::normal:
        return 12;
    case TamanoArticulo::alto:
        break;
    case TamanoArticulo::grande:
        return 17;
    }
    return 14;
}

QFont fuente(int tamano, bool negrita)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Pixel sizes keep the preview's row heights independent of the screen's point-to-pixel
    // setting.
    font.setPixelSize(tamano);
    font.setBold(negrita);
    return font;
}

qreal altoTexto(const QFont &font, qreal ancho, const QString &texto)
{
    const QFontMetricsF metrics(font);
    // An empty string still takes one line's height, so an empty zone or reference keeps its row.
    if (texto.isEmpty())
        return metrics.height();
    // Wraps within ancho against a practically unbounded height to measure how tall the wrapped
    // text is.
    return metrics.boundingRect(QRectF(0, 0, ancho, 1e6), Qt::TextWordWrap, texto).height();
}
} // namespace

// One preview row; which fields matter depends on tipo, and _filas builds rows by aggregate
// initialisation in field order, so reordering fields changes every initialiser there.
struct ComandaTicketPreview::Fila
{
    enum class Tipo { texto, fecha, articulo, hueco, corte };

    Tipo tipo = Tipo::texto;
    // texto: the text; fecha: the date; articulo: the quantity cell.
    QString izquierda;
    // fecha: the time; articulo: the name.
    QString derecha;
    int tamano = 11;
    bool negrita = false;
    Qt::Alignment alineacion = Qt::AlignLeft;
    // hueco: its height.
    qreal alto = 0;
};

ComandaTicketPreview::ComandaTicketPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vistaPreviaComanda"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ComandaTicketPreview::setDiseno(const ComandaLayout &diseno)
{
    _diseno = diseno;
    updateGeometry();
    update();
}

void ComandaTicketPreview::setDetalles(const QList<TicketPrintDetail> &detalles)
{
    _detalles = detalles;
    updateGeometry();
    update();
}

void ComandaTicketPreview::setZona(const QString &zona)
{
    _zona = zona;
    updateGeometry();
    update();
}

void ComandaTicketPreview::setReferencia(const QString &referencia)
{
    _referencia = referencia;
    updateGeometry();
    update();
}

void ComandaTicketPreview::setMomento(std::optional<QDateTime> momento)
{
    _momento = std::move(momento);
    update();
}

QList<ComandaTicketPreview::Fila> ComandaTicketPreview::_filas() const
{
    using Tipo = Fila::Tipo;
    const ComandaLayout &d = _diseno;
    // Only the first character of the separator setting is used, with '=' when it is empty; the
    // row repeats it kColumnasSeparador times.
    const QChar marca = d.separador.isEmpty() ? QLatin1Char('=') : d.separador.at(0);
    const Fila separador{Tipo::texto,     QString(kColumnasSeparador, marca), {}, kTamanoSeparador, false,
                         Qt::AlignHCenter};
    // Without a set moment the current time is read on every call, so sizing and painting may show
    // different minutes.
    const QDateTime momento = _momento.value_or(QDateTime::currentDateTime());
    const int tamano = tamanoArticulo(d.tamanoArticulos);

    QList<Fila> filas;
    if (d.mostrarZona)
        filas.append({Tipo::texto, _zona.toUpper(), {}, kTamanoZona, true, Qt::AlignHCenter});
    if (d.mostrarTituloComanda)
        filas.append({Tipo::texto, QStringLiteral("COMANDA"), {}, kTamanoTitulo, true, Qt::AlignHCenter});
    filas.append(separador);
    if (d.mostrarReferencia)
        filas.append({Tipo::texto, _referencia, {}, kTamanoReferencia, true, Qt::AlignHCenter});
    if (d.mostrarFechaHora)
        filas.append({Tipo::fecha, momento.toString(QStringLiteral("dd/MM/yyyy")),
                      QStringLiteral("Hora: ") + momento.toString(QStringLiteral("HH:mm")), kTamanoFecha});
    // The second separator only closes a block that has content after the first one.
    if (d.mostrarReferencia || d.mostrarFechaHora)
        filas.append(separador);
    filas.append({Tipo::hueco, {}, {}, 0, false, {}, kHuecoCabecera});

    int unidades = 0;
    for (const TicketPrintDetail &detalle : _detalles) {
        // unidades sums quantities, not rows: lines of 2x and 1x give 3 unidades.
        unidades += detalle.cantidad;
        filas.append({Tipo::articulo, QString::number(detalle.cantidad) + QLatin1Char('x'),
                      d.mayusculas ? detalle.nombre.toUpper() : detalle.nombre, tamano, true});
        // A note shows only when notes are enabled and the note exists and is not blank after
        // trimming; it is then indented with a marker.
        if (d.mostrarNotas && detalle.nota && !detalle.nota->trimmed().isEmpty())
            filas.append({Tipo::texto,
                          QStringLiteral("    > ") + detalle.nota->trimmed(),
                          {},
                          kTamanoNota,
                          true,
                          Qt::AlignLeft});
        if (d.espacioEntreArticulos)
            filas.append({Tipo::hueco, {}, {}, 0, false, {}, kHuecoEntreArticulos * tamano});
    }

    const QString pie = d.textoPie.trimmed();
    if (d.mostrarTotalUnidades || !pie.isEmpty())
        filas.append(separador);
    if (d.mostrarTotalUnidades)
        filas.append({Tipo::texto,
                      QString::number(unidades) +
                          (unidades == 1 ? QStringLiteral(" unidad") : QStringLiteral(" unidades")),
                      {},
                      kTamanoTotal,
                      true,
                      Qt::AlignHCenter});
    if (!pie.isEmpty())
        filas.append({Tipo::texto, pie, {}, kTamanoPie, false, Qt::AlignHCenter});
    // Each final blank line adds 6 px, so 3 lineasFinales give 18 px before the cut mark, and zero
    // gives no gap.
    filas.append({Tipo::hueco, {}, {}, 0, false, {}, kHuecoPorLineaFinal * d.lineasFinales});
    filas.append({Tipo::corte,
                  QStringLiteral("- ").repeated(16).trimmed(),
                  {},
                  kTamanoCorte,
                  false,
                  Qt::AlignHCenter});
    return filas;
}

QStringList ComandaTicketPreview::lineasTexto() const
{
    QStringList lineas;
    for (const Fila &fila : _filas()) {
        // Gaps and the cut line give no text; two-column rows are joined with one space, so an
        // item reads as its quantity cell, a space, then the name.
        switch (fila.tipo) {
        case Fila::Tipo::texto:
            lineas.append(fila.izquierda.trimmed());
            break;
        case Fila::Tipo::fecha:
        case Fila::Tipo::articulo:
            lineas.append((fila.izquierda + QLatin1Char(' ') + fila.derecha).trimmed());
            break;
        case Fila::Tipo::hueco:
        case Fila::Tipo::corte:
            break;
        }
    }
    return lineas;
}

qreal ComandaTicketPreview::_recorrer(QPainter *painter) const
{
    // Content width is the fixed paper width minus both side margins; every row wraps within it.
    const qreal ancho = kAncho - 2 * kMargenLado;
    qreal y = kMargenArriba;
    for (const Fila &fila : _filas()) {
        if (fila.tipo == Fila::Tipo::hueco) {
            // Gaps add only their own height, without the kEntreFilas spacing that other rows get.
            y += fila.alto;
            continue;
        }
        const QFont font = fuente(fila.tamano, fila.negrita);
        qreal alto = 0;
        switch (fila.tipo) {
        case Fila::Tipo::texto:
        case Fila::Tipo::corte: {
            alto = altoTexto(font, ancho, fila.izquierda);
            if (painter) {
                painter->setFont(font);
                painter->setPen(fila.tipo == Fila::Tipo::corte ? kCorte : kTinta);
                painter->drawText(QRectF(kMargenLado, y, ancho, alto), fila.alineacion | Qt::TextWordWrap,
                                  fila.izquierda);
            }
            break;
        }
        case Fila::Tipo::fecha: {
            const QFont negrita = fuente(fila.tamano, true);
            // The date sits on the left half in the row's weight and the time on the right half,
            // always bold; the row is as tall as the taller of the two.
            alto = std::max(altoTexto(font, ancho / 2, fila.izquierda),
                            altoTexto(negrita, ancho / 2, fila.derecha));
            if (painter) {
                painter->setPen(kTinta);
                painter->setFont(font);
                painter->drawText(QRectF(kMargenLado, y, ancho / 2, alto), Qt::AlignLeft | Qt::AlignTop,
                                  fila.izquierda);
                painter->setFont(negrita);
                painter->drawText(QRectF(kMargenLado + ancho / 2, y, ancho / 2, alto),
                                  Qt::AlignRight | Qt::AlignTop, fila.derecha);
            }
            break;
        }
        case Fila::Tipo::articulo: {
            // The quantity cell widens with the font: 2.4 × 12 = 28.8 px at normal size; the name
            // wraps in the remaining width.
            const qreal celda = kCeldaCantidad * fila.tamano;
            const qreal resto = ancho - celda;
            alto = std::max(altoTexto(font, celda, fila.izquierda), altoTexto(font, resto, fila.derecha));
            if (painter) {
                painter->setPen(kTinta);
                painter->setFont(font);
                painter->drawText(QRectF(kMargenLado, y, celda, alto), Qt::AlignLeft | Qt::AlignTop,
                                  fila.izquierda);
                painter->drawText(QRectF(kMargenLado + celda, y, resto, alto),
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, fila.derecha);
            }
            break;
        }
        case Fila::Tipo::hueco:
            break;
        }
        // Every non-gap row, the last included, adds 3 px after itself.
        y += alto + kEntreFilas;
    }
    return y + kMargenAbajo;
}

QSize ComandaTicketPreview::sizeHint() const
{
    // The width is always kAncho; the height is the measured height rounded up.
    return {kAncho, static_cast<int>(std::ceil(_recorrer(nullptr)))};
}

QSize ComandaTicketPreview::minimumSizeHint() const
{
    return {kAncho / 4, 80};
}

void ComandaTicketPreview::paintEvent(QPaintEvent *)
{
    const qreal alto = _recorrer(nullptr);
    // Scales down only: never above 1, and small enough for both width and height; a widget half
    // as wide as kAncho gives 0.5 unless the height needs less.
    const qreal escala = std::min({1.0, width() / static_cast<qreal>(kAncho), height() / alto});
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Centres the paper horizontally; it stays at the top.
    p.translate((width() - kAncho * escala) / 2.0, 0);
    p.scale(escala, escala);
    // The paper is filled in unscaled coordinates, so the scale applies to it as well as to the
    // rows of the second pass.
    p.fillRect(QRectF(0, 0, kAncho, alto), AppColors::paper);
    _recorrer(&p);
}
