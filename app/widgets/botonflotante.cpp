/*
 * Keeps a floating action button in its parent's bottom-right corner. The constructor styles it,
 * adds a shadow, filters the parent's events and places it once; every resize or layout request of
 * the parent places it again.
 */
#include "widgets/botonflotante.h"

#include "theme/apptheme.h"
#include "widgets/sombra.h"

#include <QEvent>
#include <QIcon>

BotonFlotante::BotonFlotante(const QString &texto, const QIcon &icono, QWidget *parent)
    : Boton(texto, Boton::Variante::accion, parent)
{
    // Placement and the event filter both need the parent; without one, colocar returns at once.
    Q_ASSERT(parent);
    const AppTheme::Fab &fab = appTheme().fab;
    setIcon(icono);
    setIconSize(QSize(fab.iconSize, fab.iconSize));
    new Sombra(this, fab.shadowBlur, QPoint(0, fab.elevation), fab.shadow, fab.radius);
    setStyleSheet(QStringLiteral("border-radius: %1px; padding: %2px %3px;")
                      .arg(fab.radius)
                      .arg(fab.paddingV)
                      .arg(fab.paddingH));
    parent->installEventFilter(this);
    colocar();
}

void BotonFlotante::colocar()
{
    QWidget *padre = parentWidget();
    if (!padre)
        return;
    const int margen = appTheme().fab.margin;
    const QSize hint = sizeHint();
    // For example, a 400 by 300 parent, a 120 by 56 hint and a 16 margin give a button at (264,
    // 228).
    setGeometry(padre->width() - hint.width() - margen, padre->height() - hint.height() - margen,
                hint.width(), hint.height());
    raise();
}

bool BotonFlotante::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request follows a sibling being added (which would cover the
    // button) as well as a new text of this button.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        colocar();
    // The filter never consumes an event, so the parent still sees each one.
    return Boton::eventFilter(watched, event);
}
