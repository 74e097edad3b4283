#include "main/escalaescritorio.h"

#include "theme/anchopc.h"
#include "theme/apptheme.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QResizeEvent>

namespace {
// The content is the whole window: past its last control Tab starts again at its first,
// and Shift+Tab before its first goes round to its last, as in a window of its own. (A
// proxy alone in its scene has nowhere else to hand the focus, and kept it where it was.)
class ProxyContenido : public QGraphicsProxyWidget
{
protected:
    bool focusNextPrevChild(bool next) override
    {
        QWidget *raiz = widget();
        QWidget *antes = raiz ? raiz->focusWidget() : nullptr;
        if (QGraphicsProxyWidget::focusNextPrevChild(next) && (!raiz || raiz->focusWidget() != antes))
            return true;
        if (!raiz)
            return false;
        for (QWidget *w = next ? raiz->nextInFocusChain() : raiz->previousInFocusChain(); w != raiz;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() &&
                w->isVisibleTo(raiz)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }
};
} // namespace

EscalaEscritorioVista::EscalaEscritorioVista(QWidget *contenido, QWidget *parent)
    : QGraphicsView(parent), _contenido(contenido)
{
    setObjectName(QStringLiteral("escalaEscritorio"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(appTheme().background);
    auto *escena = new QGraphicsScene(this);
    escena->setBackgroundBrush(appTheme().background);
    setScene(escena);
    _proxy = new ProxyContenido;
    _proxy->setWidget(contenido);
    escena->addItem(_proxy);
    _proxy->setPos(0, 0);
    _ajustar();
}

QSize EscalaEscritorioVista::cajaPara(QSize ventana)
{
    return EscalaEscritorio::tamanoVisto(ventana);
}

QPointF EscalaEscritorioVista::enVista(QPointF puntoContenido) const
{
    return transform().map(_proxy->mapToScene(puntoContenido));
}

void EscalaEscritorioVista::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    _ajustar();
}

void EscalaEscritorioVista::focusInEvent(QFocusEvent *event)
{
    QGraphicsView::focusInEvent(event);
    // Keyboard focus belongs to the content: the view itself only carries it.
    if (scene() && !scene()->focusItem())
        scene()->setFocusItem(_proxy, event->reason());
}

void EscalaEscritorioVista::_ajustar()
{
    // The view has no frame and no scroll bars: its viewport is all of it.
    const QSize ventana = contentsRect().size();
    const QSize caja = cajaPara(ventana);
    _proxy->resize(caja);
    scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(caja)));
    // The box fills the window exactly, even where rounding made it a pixel
    // wider or taller than 1 / 0.9 of it.
    const double sx = caja.width() > 0 ? double(ventana.width()) / caja.width() : EscalaEscritorio::kFactor;
    const double sy =
        caja.height() > 0 ? double(ventana.height()) / caja.height() : EscalaEscritorio::kFactor;
    setTransform(QTransform::fromScale(sx, sy));
}
