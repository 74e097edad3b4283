/*
 * Paints a checkable button as a switch whose track and thumb change colour, size and side with
 * the checked state, plus a ring when it has keyboard focus.
 */
#include "widgets/interruptor.h"

#include "theme/apptheme.h"

#include <QPainter>

Interruptor::Interruptor(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Interruptor::sizeHint() const
{
    // Width 60 is the 52-pixel track plus 4 pixels on each side.
    return {60, appTheme().touchTarget};
}

void Interruptor::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pista(4, (height() - 32) / 2.0, 52, 32);
    const bool activo = isChecked();
    p.setPen(activo ? Qt::NoPen : QPen(theme.scheme.outline, 2));
    p.setBrush(activo ? theme.scheme.primary : theme.scheme.surfaceContainerHighest);
    // The unchecked track is inset 1 pixel so its 2-pixel outline stays inside the 52×32 area.
    p.drawRoundedRect(activo ? pista : pista.adjusted(1, 1, -1, -1), 16, 16);
    const qreal diametro = activo ? 24 : 16;
    // 16 pixels in from the track's end, which equals its corner radius, so the thumb sits centred
    // in the rounded end.
    const qreal cx = activo ? pista.right() - 16 : pista.left() + 16;
    p.setPen(Qt::NoPen);
    p.setBrush(activo ? theme.scheme.onPrimary : theme.scheme.outline);
    p.drawEllipse(QPointF(cx, pista.center().y()), diametro / 2, diametro / 2);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pista.adjusted(-3, -3, 3, 3), 19, 19);
    }
}
