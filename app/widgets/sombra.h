#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWidget;

// A soft shadow under a widget, painted by its parent just before the widget.
// Graphics effects cannot do this job: the desktop draws every screen through a
// scaled view, and Qt's effects on widgets ignore the painter's scale (they
// draw their widget unscaled and in the wrong place).
class Sombra : public QObject
{
    Q_OBJECT
public:
    // `objetivo` must have a parent. The shadow follows it when it moves or resizes.
    Sombra(QWidget *objetivo, int difuminado, QPoint desplazamiento, QColor color, qreal radio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect _zona() const;

    QPointer<QWidget> _objetivo;
    int _difuminado;
    QPoint _desplazamiento;
    QColor _color;
    qreal _radio;
    QRect _pintada;
};
