#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The application's line icons (assets/icons/<nombre>.svg), drawn in any colour
// and sharp at every scale.
namespace Iconos {
// `nombre` without folder or extension, for example "persona" or "candado".
QIcon icono(const QString &nombre, const QColor &color);
QPixmap pixmap(const QString &nombre, const QColor &color, int tamano, qreal escala = 1.0);
// An icon from SVG source whose strokes and fills say "currentColor".
QIcon deSvg(const QByteArray &svg, const QColor &color);
} // namespace Iconos
