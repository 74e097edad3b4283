/*
 * Paints a fixed square widget as a smooth circle with no outline, filled with the colour given at
 * construction and also stored as its "color" property.
 */
#include "widgets/punto.h"

#include <QPainter>

Punto::Punto(const QColor &color, int diametro, QWidget *parent) : QWidget(parent), _color(color)
{
    setFixedSize(diametro, diametro);
    setProperty("color", color);
}

void Punto::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(rect());
}
