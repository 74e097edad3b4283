#include "widgets/menus.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

QRect Menus::colocar(QSize tamano, QRect ancla, QSize ventana)
{
    int x = ancla.left();
    if (x + tamano.width() > ventana.width())
        x = ancla.right() + 1 - tamano.width();
    x = std::clamp(x, 0, std::max(0, ventana.width() - tamano.width()));
    int y = ancla.bottom() + 1;
    if (y + tamano.height() > ventana.height())
        y = ancla.top() - tamano.height();
    y = std::clamp(y, 0, std::max(0, ventana.height() - tamano.height()));
    return {QPoint(x, y), tamano};
}

void Menus::abrirBajo(QMenu *menu, QWidget *ancla)
{
    QWidget *ventana = ancla->window();
    menu->ensurePolished();
    const QRect anclaEnVentana(ancla->mapTo(ventana, QPoint(0, 0)), ancla->size());
    const QRect sitio = colocar(menu->sizeHint(), anclaEnVentana, ventana->size());
    // Mapped through the window: inside the desktop's scaled view that also maps
    // through its transform, which the menu's own placement would not.
    const QPoint global = ventana->mapToGlobal(sitio.topLeft());
    menu->popup(global);
    // popup() keeps menus on the screen, not in the window; the place is ours.
    menu->move(global);
}
