#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Line icons of charging, bills and the cash register (payment methods, printer, till,
// locks, quantity buttons). They are drawn like the theme's icons, in any colour; a name
// that is not one of them is looked up among the theme's icons.
namespace IconosCaja {
QIcon icono(const QString &nombre, const QColor &color);
QPixmap pixmap(const QString &nombre, const QColor &color, int tamano, qreal escala = 1.0);
} // namespace IconosCaja
