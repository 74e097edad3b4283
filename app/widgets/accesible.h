#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QString>

#include <optional>

class QAbstractButton;
class QPainter;
class QRectF;
class QWidget;

// What the kit tells assistive technology (screen readers, desktop automation)
// beyond what Qt's own widgets say: names for controls that only show an icon,
// Enter as a press on buttons, and interfaces for the controls the kit paints
// itself (product cards, the bottom bar's destinations, cards that can be pressed,
// sheets and dialogs).
namespace Accesible {

// Registers, once, the interfaces of the kit's painted controls. Each of those
// widgets calls it when built, before anything can ask for its interface.
void instalar();
// A painted control's class registers how its interface is made (by class name).
using Creador = QAccessibleInterface *(*)(QWidget *widget);
void registrar(const char *clase, Creador crear);

// A button that shows only an icon says what it does through its tool tip and,
// the same text, its accessible name.
void nombrarIcono(QWidget *boton, const QString &texto);

// Enter and Return press the button as Space does; the filter lives as long as it.
void pulsarConEnter(QAbstractButton *boton);

// What a widget shows as text, its labels' visible texts joined with ", ".
QString textoVisible(const QWidget *widget);

// Where `rect` (in `widget`'s coordinates) is drawn on the screen, through any
// scaled view the widget is shown in.
QRect rectEnPantalla(const QWidget *widget, const QRect &rect);

// A plain widget that plays a role of its own (a toast: an alert). Set before
// anything asks for its interface.
void setRol(QWidget *widget, QAccessible::Role rol);

// Announces `origen`'s text as an alert (a toast that appeared).
void anunciar(QWidget *origen);

// The ring around the control that has the keyboard focus.
void pintarAnilloFoco(QPainter &painter, const QRectF &rect, qreal radio);

} // namespace Accesible

// A widget that paints items a person can press (product cards, destinations):
// the items are its accessible children, and an item may have pressable parts of
// its own (a card's "−" and "+"). `fila` numbers the items; `parte` the parts of
// an item (-1: the item itself).
class ContenedorAccesible : public QAccessibleWidget
{
public:
    struct Elemento
    {
        QString nombre;
        QAccessible::Role rol = QAccessible::Button;
        QRect rect; // in the widget's coordinates
        QAccessible::State estado;
        bool pulsable = true;
    };

    ContenedorAccesible(QWidget *widget, QAccessible::Role rol);
    ~ContenedorAccesible() override;

    virtual int elementos() const = 0;
    virtual int partes(int fila) const = 0;
    virtual std::optional<Elemento> elemento(int fila, int parte) const = 0;
    virtual void pulsar(int fila, int parte) = 0;

    QAccessibleInterface *interfazDe(int fila, int parte) const;
    QWidget *control() const { return widget(); }

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QRect rect() const override;

private:
    mutable QHash<quint64, QAccessible::Id> _hijos;
};
