#pragma once

#include "widgets/boton.h"

class QIcon;

// The floating "add" button of a list screen: an action button with a shadow,
// kept in its parent's bottom-right corner (theme margin) and above its
// siblings as the parent resizes or relays out. Its parent is fixed at
// construction.
class BotonFlotante : public Boton
{
    Q_OBJECT
public:
    BotonFlotante(const QString &texto, const QIcon &icono, QWidget *parent);

    // Puts the button back in the corner at its current size hint; called by
    // itself on the parent's resizes, and after a text change.
    void colocar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
