#pragma once

#include <QColor>
#include <QWidget>

// A round dot of one colour (a room's colour, a cash state); the colour is also its "color" property.
class Punto : public QWidget
{
    Q_OBJECT
public:
    Punto(const QColor &color, int diametro, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
};
