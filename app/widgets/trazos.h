#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>

// Line icons drawn from SVG paths in a 24 × 24 box, stroked 2 wide with round ends in one
// colour; the paths several screens draw are here once.
namespace Trazos {
QIcon icono(const QByteArray &trazo, const QColor &color);

inline const QByteArray kMas = QByteArrayLiteral(R"(<path d="M12 5v14M5 12h14"/>)");
inline const QByteArray kBorrar =
    QByteArrayLiteral(R"(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/>)");
inline const QByteArray kLapiz =
    QByteArrayLiteral(R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M14 6l4 4"/>)");
} // namespace Trazos
