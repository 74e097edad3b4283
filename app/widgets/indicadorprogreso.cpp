/*
 * Draws an indeterminate circular progress arc whose shape depends only on elapsed milliseconds.
 * While the widget is shown, a timer repaints it every 16 ms, and each paint passes the elapsed
 * clock to the static pintar, which other widgets can also call with their own clock. Colour,
 * diameter and stroke start from the theme and can be changed later. PantallaProgreso centres one
 * indicator over the theme background.
 */
#include "widgets/indicadorprogreso.h"

#include "theme/apptheme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int kFrameMs = 16;
// One grow-and-shrink cycle; the spin uses its own 1568 ms period, so the two drift against each
// other.
constexpr double kCycleMs = 1333.0;
} // namespace

IndicadorProgreso::IndicadorProgreso(QWidget *parent)
    : QWidget(parent), _color(appTheme().progress.color), _diametro(appTheme().progress.size),
      _grosor(appTheme().progress.stroke)
{
    setObjectName(QStringLiteral("indicadorProgreso"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _timer.setInterval(kFrameMs);
    // qOverload picks the no-argument update() out of QWidget's overloads.
    connect(&_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Started at construction, so the animation phase counts from creation, not from the first
    // show.
    _reloj.start();
}

void IndicadorProgreso::setColor(const QColor &color)
{
    _color = color;
    update();
}

void IndicadorProgreso::setDiametro(int diametro)
{
    _diametro = diametro;
    // The diameter is the size hint, so the layout must be told to ask again.
    updateGeometry();
    update();
}

void IndicadorProgreso::setGrosor(int grosor)
{
    _grosor = grosor;
    update();
}

QSize IndicadorProgreso::sizeHint() const
{
    return {_diametro, _diametro};
}

void IndicadorProgreso::pintar(QPainter &painter, const QRectF &rect, const QColor &color, qreal grosor,
                               qint64 milisegundos)
{
    // The arc's head runs ahead while it grows and its tail catches up while it
    // shrinks; the whole arc also turns, as Material's indicator does.
    const double cycle = std::fmod(static_cast<double>(milisegundos), kCycleMs) / kCycleMs;
    // Half a cosine wave: maps 0…1 onto 0…1 with zero slope at both ends.
    const auto ease = [](double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * x); };
    const double head = cycle < 0.5 ? ease(cycle * 2) : 1.0;
    // E.g. cycle 0.25 gives head 0.5 and tail 0; cycle 0.75 gives head 1 and tail 0.5, so the span
    // is 0.5·270 + 10 = 145 degrees.
    const double tail = cycle < 0.5 ? 0.0 : ease((cycle - 0.5) * 2);
    const double spin = std::fmod(static_cast<double>(milisegundos) / 1568.0 * 360.0, 360.0);
    // Each finished cycle adds 270 degrees, which is where the previous tail ended (tail·270 with
    // tail = 1), so no jump occurs between cycles.
    const double rounds = std::fmod(std::floor(static_cast<double>(milisegundos) / kCycleMs) * 270.0, 360.0);
    const double start = spin + rounds + tail * 270.0;
    const double span = std::max(10.0, (head - tail) * 270.0 + 10.0);

    // Insetting by half the stroke keeps the pen's outer edge inside rect.
    const qreal inset = grosor / 2.0;
    const QRectF arcRect = rect.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, grosor);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // QPainter angles are in sixteenths of a degree and run counter-clockwise; the negation makes
    // the arc run clockwise.
    painter.drawArc(arcRect, static_cast<int>(-(start)*16), static_cast<int>(-span * 16));
    painter.restore();
}

void IndicadorProgreso::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The smallest of width, height and diameter, so a smaller widget shrinks the arc, which stays
    // centred.
    const int d = std::min({width(), height(), _diametro});
    const QRectF rect((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    pintar(painter, rect, _color, _grosor, _reloj.elapsed());
}

void IndicadorProgreso::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _timer.start();
}

void IndicadorProgreso::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _timer.stop();
}

PantallaProgreso::PantallaProgreso(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pantallaProgreso"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new IndicadorProgreso(this), 0, Qt::AlignCenter);
}

void PantallaProgreso::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}
