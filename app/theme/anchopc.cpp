/*
 * Maps window sizes to the enlarged layout size and decides whether a window is wide. It also
 * implements AnchoPc, which caps its child's width, centres it, and reports to layouts the child's
 * height at that capped width.
 */
#include "theme/anchopc.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

QSize EscalaEscritorio::tamanoVisto(QSize ventana)
{
    // Example: an 810 × 540 window gives 900 × 600, which is just wide.
    return {static_cast<int>(std::lround(ventana.width() / kFactor)),
            static_cast<int>(std::lround(ventana.height() / kFactor))};
}

bool esPantallaAncha(const QWidget *contexto)
{
    // A null widget gives false. Otherwise the top-level window's width is compared with 900.
    return contexto && esPantallaAncha(contexto->window()->width());
}

AnchoPc::AnchoPc(QWidget *hijo, int anchoMaximo, QWidget *parent)
    : QWidget(parent), _hijo(hijo), _anchoMaximo(anchoMaximo)
{
    _hijo->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets layouts ask for the height the child needs at the width it will
    // actually get.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int AnchoPc::_altoNatural(int ancho) const
{
    const int w = std::min(ancho, _anchoMaximo);
    const int hfw = _hijo->hasHeightForWidth() ? _hijo->heightForWidth(w) : -1;
    // Uses the child's height for the capped width when it reports one, else its size hint height,
    // and never goes below its minimum height.
    return std::max(hfw >= 0 ? hfw : _hijo->sizeHint().height(), _hijo->minimumHeight());
}

QSize AnchoPc::sizeHint() const
{
    const QSize hint = _hijo->sizeHint();
    const int w = std::min(std::max(hint.width(), 0), _anchoMaximo);
    return {w, _altoNatural(w)};
}

QSize AnchoPc::minimumSizeHint() const
{
    const QSize hint = _hijo->minimumSizeHint();
    return {std::min(std::max(hint.width(), 0), _anchoMaximo), std::max(hint.height(), 0)};
}

int AnchoPc::heightForWidth(int ancho) const
{
    return _altoNatural(ancho);
}

bool AnchoPc::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A layout request from the child means its height may have changed. The parent layouts
        // are told to query again, and the child is placed again.
        updateGeometry();
        _colocar();
    }
    return QWidget::event(event);
}

void AnchoPc::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _colocar();
}

void AnchoPc::_colocar()
{
    const int w = std::min(width(), _anchoMaximo);
    // Example: at 1000 px wide with an 860 px cap, the child is placed at x = 70.
    _hijo->setGeometry((width() - w) / 2, 0, w, _altoNatural(w));
}
