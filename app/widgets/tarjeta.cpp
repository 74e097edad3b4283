/*
 * Paints a rounded card in theme colours and, once made pulsable, turns a tap or a key press into
 * the pulsada signal. The setters only store a value and call update(), so paintEvent reads all
 * state on the next frame. _presionada links the mouse handlers: a left press sets it and a
 * release clears it, emitting only when the pointer is still inside. Return, Enter or Space emit
 * straight away while the card has focus.
 */
#include "widgets/tarjeta.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Tarjeta::Tarjeta(QWidget *parent)
    : QWidget(parent), _fondo(appTheme().card.fill), _borde(appTheme().card.border),
      _anchoBorde(appTheme().card.borderWidth), _radio(appTheme().card.radius)
{
    const int padding = appTheme().card.padding;
    setContentsMargins(padding, padding, padding, padding);
    Accesible::instalar();
}

void Tarjeta::setFondo(const QColor &fondo)
{
    _fondo = fondo;
    update();
}

void Tarjeta::setBorde(const QColor &color, int ancho)
{
    _borde = color;
    _anchoBorde = ancho;
    update();
}

void Tarjeta::setRadio(int radio)
{
    _radio = radio;
    update();
}

void Tarjeta::setPulsable(bool pulsable)
{
    _pulsable = pulsable;
    setCursor(pulsable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tab focus is given only to pulsable cards, so only they can reach the key path in
    // keyPressEvent and show the focus ring.
    setFocusPolicy(pulsable ? Qt::TabFocus : Qt::NoFocus);
}

void Tarjeta::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so insetting by half the border width keeps the stroke
    // inside the widget. With width 2 the shape is the rect shrunk by 1 on every side.
    const qreal inset = _anchoBorde / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(_anchoBorde > 0 ? QPen(_borde, _anchoBorde) : QPen(Qt::NoPen));
    p.setBrush(_fondo);
    p.drawRoundedRect(shape, _radio, _radio);
    if (_presionada || hasFocus()) {
        QColor overlay = appTheme().scheme.onSurface;
        // A pressed card gets a stronger tint (0.08) than a focused one (0.04).
        overlay.setAlphaF(_presionada ? 0.08f : 0.04f);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(shape, _radio, _radio);
    }
    if (_pulsable && hasFocus())
        Accesible::pintarAnilloFoco(p, QRectF(rect()), _radio);
}

void Tarjeta::mousePressEvent(QMouseEvent *event)
{
    if (!_pulsable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _presionada = true;
    update();
}

void Tarjeta::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pulsable || !_presionada) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _presionada = false;
    update();
    // A release outside the card cancels the tap: the pressed look clears but nothing is emitted.
    if (rect().contains(event->position().toPoint()))
        emit pulsada();
}

void Tarjeta::keyPressEvent(QKeyEvent *event)
{
    if (_pulsable &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit pulsada();
        return;
    }
    QWidget::keyPressEvent(event);
}
