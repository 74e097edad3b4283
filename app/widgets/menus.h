#pragma once

#include <QRect>

class QMenu;
class QWidget;

// Menus open inside the window that shows them, whole: under their anchor and
// starting at its left edge where they fit, else ending at its right edge, else
// pushed in from the window's edges; above the anchor when there is no room below.
namespace Menus {
// Where a menu of `tamano` opens for an anchor at `ancla`, both in the window's
// own coordinates, in a window of `ventana`.
QRect colocar(QSize tamano, QRect ancla, QSize ventana);
// Opens `menu` under `ancla` inside the window of `ancla`.
void abrirBajo(QMenu *menu, QWidget *ancla);
} // namespace Menus
