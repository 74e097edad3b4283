#pragma once

#include <QGraphicsView>
#include <QPointer>

class QGraphicsProxyWidget;

// The desktop draws every screen at 90 % of its natural size. The content is
// laid out in a box 1 / 0.9 the size of the window and that box is scaled to
// fill the window exactly, so width thresholds compare against the enlarged
// size. Drawing and input go through the same transform, which is why this is
// a graphics view and not a device-pixel ratio below 1: Qt 6.4 clips child
// widgets wrongly below a ratio of 1, and its downscaled drawing does not map
// input or layout the way it draws.
class EscalaEscritorioVista : public QGraphicsView
{
    Q_OBJECT
public:
    // Takes `contenido` (a widget without a parent) and shows it scaled.
    explicit EscalaEscritorioVista(QWidget *contenido, QWidget *parent = nullptr);

    QWidget *contenido() const { return _contenido; }
    // The box the content is laid out in, for a window of `ventana` pixels.
    static QSize cajaPara(QSize ventana);
    // Where a point of the content (its own logical coordinates) is drawn in
    // this view.
    QPointF enVista(QPointF puntoContenido) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void _ajustar();

    QPointer<QWidget> _contenido;
    QGraphicsProxyWidget *_proxy;
};
