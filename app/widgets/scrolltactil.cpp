#include "widgets/scrolltactil.h"

#include "theme/apptheme.h"
#include "widgets/indicadorprogreso.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <tuple>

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
        p.setBrush(AppColors::shadowFaint);
        p.drawEllipse(QRectF(rect()).adjusted(1, 2, -1, 0));
        p.setBrush(AppColors::surface);
        p.drawEllipse(QRectF(rect()).adjusted(1, 0, -1, -2));
    }
};

// Feeds the scrollers of the lists from the mouse events themselves (fingers
// and pens arrive as mouse events: Qt turns unhandled touches into them).
// Qt's gesture recogniser would do this, but it only watches events straight
// from the window system, and inside the desktop's scaled view every widget
// gets its events from the view. A press reaches the widget under it at once;
// once the press turns into a drag, that widget is told the press ended
// elsewhere, so nothing is clicked by scrolling.
class Arrastre : public QObject
{
public:
    static Arrastre &instance()
    {
        static Arrastre *unico = [] {
            auto *a = new Arrastre(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(a);
            return a;
        }();
        return *unico;
    }

    void registrar(QWidget *viewport) { viewport->setProperty(kMarca, true); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type tipo = event->type();
        if (_enviando || !watched->isWidgetType() ||
            (tipo != QEvent::MouseButtonPress && tipo != QEvent::MouseMove &&
             tipo != QEvent::MouseButtonRelease))
            return false;
        auto *raton = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        // Only events of widgets inside a list count (the scaled view's own
        // events are not), and Qt hands an unaccepted event on to each parent
        // in turn: one input, one feed.
        QWidget *viewport = tipo == QEvent::MouseButtonPress ? viewportDe(widget) : _viewport.data();
        if (!viewport || (widget != viewport && !viewport->isAncestorOf(widget)))
            return false;
        const auto huella = std::make_tuple(tipo, raton->globalPosition(), raton->timestamp());
        const bool repetido = huella == _ultima;
        _ultima = huella;
        if (tipo == QEvent::MouseButtonPress && raton->button() == Qt::LeftButton) {
            if (!repetido) {
                _viewport = viewport;
                _pulsado = widget;
                _cancelado = false;
                _comido = false;
                QScroller::scroller(_viewport)->handleInput(QScroller::InputPress, enViewport(widget, raton),
                                                            _reloj.elapsed());
            }
            // A press nothing in a scroll view wanted is the view's: taking it
            // keeps the moves coming (inside the scaled view, only a taken press
            // does). An item view takes its presses itself.
            if (widget == viewport && !qobject_cast<QAbstractItemView *>(viewport->parentWidget())) {
                event->accept();
                return true;
            }
            return false;
        }
        if (repetido)
            return _comido;
        _comido = false;
        if (tipo == QEvent::MouseButtonPress)
            return false;
        if (!(raton->buttons() & Qt::LeftButton || tipo == QEvent::MouseButtonRelease))
            return false;
        QScroller *scroller = QScroller::scroller(_viewport);
        if (tipo == QEvent::MouseMove) {
            scroller->handleInput(QScroller::InputMove, enViewport(widget, raton), _reloj.elapsed());
            if (!_cancelado && scroller->state() == QScroller::Dragging) {
                _cancelado = true;
                cancelarPulsacion();
            }
        } else if (raton->button() == Qt::LeftButton) {
            scroller->handleInput(QScroller::InputRelease, enViewport(widget, raton), _reloj.elapsed());
            _viewport = nullptr;
        }
        _comido = _cancelado;
        return _comido;
    }

private:
    static constexpr const char *kMarca = "_arrastreTactil";

    explicit Arrastre(QObject *parent) : QObject(parent) { _reloj.start(); }

    static QWidget *viewportDe(QWidget *w)
    {
        for (; w; w = w->parentWidget()) {
            if (w->property(kMarca).toBool())
                return w;
            if (w->isWindow())
                break;
        }
        return nullptr;
    }

    QPointF enViewport(QWidget *widget, const QMouseEvent *raton) const
    {
        return QPointF(widget->mapTo(_viewport, QPoint(0, 0))) + raton->position();
    }

    // The widget that got the press sees it end far outside itself.
    void cancelarPulsacion()
    {
        if (!_pulsado)
            return;
        const QPointF fuera(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
        QMouseEvent fin(QEvent::MouseButtonRelease, fuera, fuera, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
        _enviando = true;
        QCoreApplication::sendEvent(_pulsado, &fin);
        _enviando = false;
    }

    QElapsedTimer _reloj;
    QPointer<QWidget> _viewport;
    QPointer<QWidget> _pulsado;
    bool _cancelado = false;
    bool _enviando = false;
    bool _comido = false;
    std::tuple<QEvent::Type, QPointF, quint64> _ultima;
};
// Turns the wheel of a sideways row into sideways scrolling.
class RuedaLateral : public QObject
{
public:
    RuedaLateral(QAbstractScrollArea *area) : QObject(area), _area(area) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *rueda = static_cast<QWheelEvent *>(event);
        QScrollBar *barra = _area->horizontalScrollBar();
        if (barra->maximum() <= barra->minimum())
            return false;
        const QPoint pixeles = rueda->pixelDelta();
        const QPoint angulo = rueda->angleDelta();
        // A notch (120) moves about three chips' width; a trackpad gives pixels.
        int paso = 0;
        if (!pixeles.isNull())
            paso = std::abs(pixeles.x()) > std::abs(pixeles.y()) ? pixeles.x() : pixeles.y();
        else
            paso = (std::abs(angulo.x()) > std::abs(angulo.y()) ? angulo.x() : angulo.y()) * kPorMuesca / 120;
        barra->setValue(barra->value() - paso);
        event->accept();
        return true;
    }

private:
    static constexpr int kPorMuesca = 120;
    QAbstractScrollArea *_area;
};
} // namespace

void ScrollTactil::aplicarFila(QAbstractScrollArea *area)
{
    aplicar(area);
    area->viewport()->installEventFilter(new RuedaLateral(area));
}

void ScrollTactil::aplicar(QAbstractScrollArea *area)
{
    QWidget *viewport = area->viewport();
    Arrastre::instance().registrar(viewport);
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
