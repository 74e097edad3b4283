#include "widgets/scrolltactil.h"

#include "theme/apptheme.h"
#include "widgets/indicadorprogreso.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>

#include <algorithm>

namespace {
constexpr int kGlobo = 40;

class Globo : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 36));
        p.drawEllipse(QRectF(rect()).adjusted(1, 2, -1, 0));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(1, 0, -1, -2));
    }
};
} // namespace

void ScrollTactil::aplicar(QAbstractScrollArea *area)
{
    QWidget *viewport = area->viewport();
    // The mouse gesture also serves fingers and pens: Qt turns their unhandled
    // touches into mouse events.
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // Presses reach buttons at once; a drag that follows takes over.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::DragStartDistance, 0.003);
    properties.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.45);
    properties.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.15);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

QScrollArea *ScrollTactil::crear(QWidget *contenido, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(contenido);
    area->viewport()->setAutoFillBackground(false);
    contenido->setAutoFillBackground(false);
    aplicar(area);
    return area;
}

TirarParaRefrescar::TirarParaRefrescar(QAbstractScrollArea *area, Accion accion)
    : QObject(area), _area(area), _viewport(area->viewport()), _accion(std::move(accion))
{
    setObjectName(QStringLiteral("tirarParaRefrescar"));
    QScroller *scroller = QScroller::scroller(_viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // The content must follow a pull even when there is nothing to scroll.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    properties.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0.35);
    scroller->setScrollerProperties(properties);

    _globo = new Globo(area);
    _globo->setObjectName(QStringLiteral("refrescoIndicador"));
    _globo->setAttribute(Qt::WA_TransparentForMouseEvents);
    _globo->resize(kGlobo, kGlobo);
    auto *layout = new QHBoxLayout(_globo);
    layout->setContentsMargins(8, 7, 8, 9);
    _indicador = new IndicadorProgreso(_globo);
    _indicador->setDiametro(24);
    _indicador->setGrosor(3);
    layout->addWidget(_indicador);
    _globo->hide();

    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Pressed) {
            _maximoTirado = 0;
        } else if (state == QScroller::Scrolling || state == QScroller::Inactive) {
            _alSoltar();
        }
    });
}

bool TirarParaRefrescar::eventFilter(QObject *watched, QEvent *event)
{
    // Only pointers are compared here: these objects may be half destroyed when they send events.
    if (watched == _viewport && event->type() == QEvent::Scroll) {
        const auto *scroll = static_cast<QScrollEvent *>(event);
        const QScrollBar *bar = _area->verticalScrollBar();
        const bool atTop = bar->value() <= bar->minimum();
        _tirado = atTop ? std::max(0, -static_cast<int>(scroll->overshootDistance().y())) : 0;
        if (QScroller::scroller(_viewport)->state() == QScroller::Dragging)
            _maximoTirado = std::max(_maximoTirado, _tirado);
        _colocarIndicador();
    } else if (watched == _area && event->type() == QEvent::Resize) {
        _colocarIndicador();
    }
    return false;
}

void TirarParaRefrescar::_colocarIndicador()
{
    const bool mostrar = _refrescando || _tirado > 0;
    if (!mostrar) {
        _globo->hide();
        return;
    }
    const int y = _refrescando ? 16 : std::min(_tirado, kDistancia) * 16 / kDistancia;
    _globo->move((_area->width() - kGlobo) / 2, y);
    _indicador->setColor(appTheme().progress.color);
    _globo->show();
    _globo->raise();
}

void TirarParaRefrescar::_alSoltar()
{
    const int tirado = std::exchange(_maximoTirado, 0);
    if (tirado >= kDistancia && !_refrescando)
        QCoro::connect(refrescar(), this, [] {});
}

QCoro::Task<void> TirarParaRefrescar::refrescar()
{
    if (_refrescando)
        co_return;
    QPointer<TirarParaRefrescar> self(this);
    _refrescando = true;
    _colocarIndicador();
    emit refrescoIniciado();
    try {
        co_await _accion();
    } catch (const std::exception &) {
        // The screen reports its own failures; the indicator only has to go away.
    }
    if (!self)
        co_return;
    _refrescando = false;
    _colocarIndicador();
    emit refrescoTerminado();
}
