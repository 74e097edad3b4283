/*
 * Paints a soft shadow for a widget from inside its parent's paint events, through one event
 * filter installed on both the widget and its parent. When the widget moves, resizes, shows or
 * hides, the parent repaints the area shadowed last time and the new one. The next parent paint
 * then draws stacked translucent rounded rectangles and records the area they cover.
 */
#include "widgets/sombra.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The shadow is a child QObject of its target, so it is destroyed with it. The blur is kept at 1
// pixel or more.
Sombra::Sombra(QWidget *objetivo, int difuminado, QPoint desplazamiento, QColor color, qreal radio)
    : QObject(objetivo), _objetivo(objetivo), _difuminado(std::max(1, difuminado)),
      _desplazamiento(desplazamiento), _color(color), _radio(radio)
{
    objetivo->installEventFilter(this);
    // Painting happens through the parent's events. A target without a parent is watched alone and
    // never gets a shadow.
    if (QWidget *padre = objetivo->parentWidget())
        padre->installEventFilter(this);
}

// The target's rectangle in parent coordinates, offset and grown by the blur on every side; empty
// once the target is gone.
QRect Sombra::_zona() const
{
    if (!_objetivo)
        return {};
    return _objetivo->geometry()
        .translated(_desplazamiento)
        .adjusted(-_difuminado, -_difuminado, _difuminado, _difuminado);
}

bool Sombra::eventFilter(QObject *watched, QEvent *event)
{
    if (!_objetivo)
        return false;
    QWidget *padre = _objetivo->parentWidget();
    if (watched == _objetivo && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The margin around the widget is the parent's to repaint, before and after.
        if (padre) {
            padre->update(_pintada);
            padre->update(_zona());
        }
    } else if (watched == padre && event->type() == QEvent::Paint && _objetivo->isVisible()) {
        QPainter p(padre);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Rings that grow lighter outwards approximate a blurred shadow; it
        // fades out before the parent's edge, which would cut it sharply.
        const QRectF base = QRectF(_objetivo->geometry()).translated(_desplazamiento);
        const QRectF dentro = QRectF(padre->rect());
        const qreal margen = std::min({base.left() - dentro.left(), base.top() - dentro.top(),
                                       dentro.right() - base.right(), dentro.bottom() - base.bottom()});
        // With a blur of 16 and 40 pixels to the parent's nearest edge, the reach is 12 and there
        // are 6 rings. A target touching or past an edge gets the 2-pixel minimum.
        const qreal alcance = std::clamp(std::min<qreal>(_difuminado * 0.75, margen), 2.0, 64.0);
        const int anillos = std::clamp(static_cast<int>(alcance / 2), 3, 16);
        QColor capa = _color;
        // Every ring covers the centre, so the centre stacks all n of them. An alpha of
        // 1-(1-a)^(1/n) each compounds to the colour's own alpha a: 0.3 over 6 rings gives about
        // 0.058 per ring. The outer band is covered once and stays faint.
        capa.setAlphaF(1.0 - std::pow(1.0 - _color.alphaF(), 1.0 / anillos));
        p.setBrush(capa);
        // Drawn from the largest ring inwards; the corner radius grows with each ring so the
        // outlines stay concentric.
        for (int i = anillos; i >= 1; --i) {
            const qreal extra = alcance * qreal(i) / anillos;
            p.drawRoundedRect(base.adjusted(-extra, -extra, extra, extra), _radio + extra, _radio + extra);
        }
        // Remembered so that the next move or hide makes the parent repaint, and so clear, exactly
        // this area.
        _pintada = _zona();
    }
    // Returns false so the watched objects still handle every event, the parent's own paint
    // included.
    return false;
}
