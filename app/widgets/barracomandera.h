#pragma once

#include "widgets/barratitulo.h"

#include <QString>
#include <QStringList>

class QMenu;
class QToolButton;

// The comandera's title bar: the drawer, refresh and the "Más opciones" menu. It draws the
// entries it is given and says which one was chosen; what they do is the screen's.
//
// Object names: "barraTitulo" with the actions "abrirCajon", "actualizar", "masOpciones" and
// the menu "menuComandera" ("menu_<valor>" per entry).
class BarraComandera : public BarraTitulo
{
    Q_OBJECT
public:
    explicit BarraComandera(QWidget *parent = nullptr);

    void setActualizarHabilitado(bool habilitado);
    // Opens the menu under its button with `valores` (OrderTaking's menu entries) in order.
    void abrirMenu(const QStringList &valores);

signals:
    void abrirCajon();
    void actualizar();
    // The menu button was pressed: the screen answers with abrirMenu().
    void menuPedido();
    void elegido(const QString &valor);

private:
    QToolButton *_accionActualizar = nullptr;
    QToolButton *_accionMenu = nullptr;
    QMenu *_menu = nullptr;
};
