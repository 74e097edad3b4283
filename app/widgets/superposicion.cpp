/*
 * Builds the modal layers. A Superposicion fills its window, paints the scrim and hosts a panel,
 * which HojaInferior slides up from the bottom and Dialogo centres; the free helpers open one and
 * await the value it closes with. Open layers sit in a process-wide stack in opening order. An
 * application-wide filter drops input aimed at widgets of the top layer's window that lie outside
 * it, and pulls stray focus back in. A subclass builds its panel and then calls abrir; cerrar
 * completes the awaited result at once and removes the widget only after the exit animation.
 */
#include "widgets/superposicion.h"

#include "theme/apptheme.h"
#include "widgets/scrolltactil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQueue>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
// Layers between abrir and cerrar, oldest first. QPointer turns a destroyed layer into null
// instead of a dangling entry.
QList<QPointer<Superposicion>> &openLayers()
{
    static QList<QPointer<Superposicion>> layers;
    return layers;
}

// Test answers for the next layers to open, first in first out; each abrir takes at most one.
QQueue<std::function<QVariant(Superposicion *)>> &pendingAnswers()
{
    static QQueue<std::function<QVariant(Superposicion *)>> answers;
    return answers;
}

// The newest layer still open, skipping destroyed entries. Null when none is open, which lets all
// input through.
Superposicion *topLayer()
{
    auto &layers = openLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (*it && (*it)->abierta())
            return *it;
    }
    return nullptr;
}

// The event types the modal filter may drop; paint, resize, focus and the like always pass.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Keeps input inside the top layer of its window: what is under the scrim is out of reach.
class ModalFilter : public QObject
{
public:
    // Built on the first call, which each layer's constructor makes, so the filter and focus hook
    // exist once for the whole application.
    static ModalFilter &instance()
    {
        static ModalFilter *filter = [] {
            auto *f = new ModalFilter;
            // Focus landing on a widget of the top layer's window outside the layer, for instance
            // by Tab, is moved to the layer itself.
            QObject::connect(qApp, &QApplication::focusChanged, f, [](QWidget *, QWidget *now) {
                Superposicion *top = topLayer();
                if (top && now && now->window() == top->window() && now != top && !top->isAncestorOf(now))
                    top->setFocus(Qt::OtherFocusReason);
            });
            qApp->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

protected:
    // Returns true, dropping the event, only when a layer is open, the target is a widget in that
    // layer's window, and the target is neither the layer nor inside it. Other windows and
    // non-widget objects are untouched, and the layer itself still gets clicks on its scrim.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isInputEvent(event->type()) || !watched->isWidgetType())
            return false;
        Superposicion *top = topLayer();
        if (!top)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() != top->window())
            return false;
        return widget != top && !top->isAncestorOf(widget);
    }
};

class Panel : public QWidget
{
public:
    Panel(QWidget *parent, QColor background, int radius, bool onlyTopCorners)
        : QWidget(parent), _background(std::move(background)), _radius(radius), _onlyTop(onlyTopCorners)
    {
        setObjectName(QStringLiteral("panel"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QPainterPath path;
        const QRectF r = rect();
        if (_onlyTop) {
            // For a sheet the path is one radius taller and clipped to the widget, so only the top
            // corners round. With height 300 and radius 16, the path runs to 316 and its bottom 16
            // pixels are cut off.
            path.addRoundedRect(r.adjusted(0, 0, 0, _radius), _radius, _radius);
        } else {
            path.addRoundedRect(r, _radius, _radius);
        }
        p.setClipRect(r);
        p.fillPath(path, _background);
    }

private:
    QColor _background;
    int _radius;
    bool _onlyTop;
};

// The drag bar of a sheet. Its object name "asa" is what HojaInferior::eventFilter recognises as
// the drag source.
class Handle : public QWidget
{
public:
    Handle(QWidget *parent, QColor color) : QWidget(parent), _color(std::move(color))
    {
        const auto &sheet = appTheme().sheet;
        setFixedHeight(sheet.handleHeight + 2 * sheet.handleMargin);
        setCursor(Qt::OpenHandCursor);
        setObjectName(QStringLiteral("asa"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &sheet = appTheme().sheet;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        // A pill centred horizontally, inset from the top by the margin.
        const QRectF bar((width() - sheet.handleWidth) / 2.0, sheet.handleMargin, sheet.handleWidth,
                         sheet.handleHeight);
        p.drawRoundedRect(bar, sheet.handleHeight / 2.0, sheet.handleHeight / 2.0);
    }

private:
    QColor _color;
};

// The height `widget` needs at `width`: the layout's height-for-width first, then the widget's
// own, then its size hint. This lets wrapped text grow in narrower panels. The result never drops
// below the minimum size hint or minimum height.
int naturalHeight(QWidget *widget, int width)
{
    int height = widget->sizeHint().height();
    if (QLayout *layout = widget->layout(); layout && layout->hasHeightForWidth())
        height = layout->totalHeightForWidth(width);
    else if (widget->hasHeightForWidth())
        height = widget->heightForWidth(width);
    return std::max({height, widget->minimumSizeHint().height(), widget->minimumHeight()});
}

// Durations in milliseconds, shared by the scrim fade and the sheet slide so both end together.
constexpr int kEnterMs = 250;
constexpr int kExitMs = 200;
} // namespace

// The layer is a child of the context's top-level window so it can cover all of it. The panel
// stays null until the subclass builds it; abrir needs it, so it runs after that.
Superposicion::Superposicion(QWidget *contexto, QWidget *contenido, bool cancelable)
    : QWidget(contexto->window()), _panel(nullptr), _contenido(contenido), _cancelable(cancelable),
      _resultado(Resultado<QVariant>::crear()), _fondo(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("superposicion"));
    setFocusPolicy(Qt::StrongFocus);
    // Nothing but paintEvent's scrim is drawn as background.
    setAttribute(Qt::WA_NoSystemBackground);
    // _fondo drives the scrim opacity: 0 to 1 on entry, back to 0 on exit.
    connect(_fondo, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOpacidadFondo(value.toReal()); });
    ModalFilter::instance();
}

// A layer destroyed without cerrar, for instance along with its window, still completes its result
// with the dismissed value so its opener resumes. Dead entries of other layers are purged as well.
Superposicion::~Superposicion()
{
    openLayers().removeAll(QPointer<Superposicion>(this));
    openLayers().removeAll(QPointer<Superposicion>());
    _resultado->completar(QVariant());
}

// The geometry and panel are set before show, so the first frame is right. The layer joins the
// stack before focus moves, or the focus hook would pull focus back to the previous top layer.
void Superposicion::abrir()
{
    QWidget *ventana = parentWidget();
    setGeometry(ventana->rect());
    // Window resizes reach eventFilter, which refits the layer and the panel.
    ventana->installEventFilter(this);
    openLayers().append(this);
    colocarPanel();
    show();
    // Puts the layer above its siblings, earlier layers in the same window included.
    raise();
    // Keyboard focus moves into the layer: to its first field or button, else to the layer itself.
    QWidget *first = nullptr;
    // The first child found that takes Tab focus, is enabled and would be visible receives the
    // focus.
    for (QWidget *child : _panel->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(this)) {
            first = child;
            break;
        }
    }
    (first ? first : this)->setFocus(Qt::OtherFocusReason);
    animarEntrada();

    // A queued test answer is applied on a later turn of the event loop, after the constructor has
    // returned and the layer is shown. It is skipped if something closed the layer first.
    if (!pendingAnswers().isEmpty()) {
        auto answer = pendingAnswers().dequeue();
        QTimer::singleShot(0, this, [this, answer = std::move(answer)] {
            if (abierta())
                cerrar(answer(this));
        });
    }
}

// Only the first call acts, because abierta turns false once the result completes.
void Superposicion::cerrar(QVariant valor)
{
    if (!abierta())
        return;
    // Leaving the stack at once hands modality to the layer below and stops the window being
    // blocked. The transparent flag lets clicks pass through the fading scrim.
    openLayers().removeAll(QPointer<Superposicion>(this));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clearFocus();
    // The guard covers a layer destroyed before its exit ends. With animations off, fin runs
    // inside animarSalida, but _quitar only defers deletion, so the emit and completion below
    // still run on a live object.
    QPointer<Superposicion> self(this);
    animarSalida([self] {
        if (self)
            self->_quitar();
    });
    // The opener resumes here, while the exit animation is still playing.
    emit cerrada(valor);
    _resultado->completar(std::move(valor));
}

void Superposicion::_quitar()
{
    hide();
    deleteLater();
}

QCoro::Task<QVariant> Superposicion::resultado()
{
    return Resultado<QVariant>::esperar(_resultado);
}

// Walks up from `dentro` itself, so the content, the panel and the layer all map to the same
// layer.
Superposicion *Superposicion::de(const QWidget *dentro)
{
    for (const QWidget *w = dentro; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<const Superposicion *>(w))
            return const_cast<Superposicion *>(layer);
    }
    return nullptr;
}

void Superposicion::cerrarCon(const QWidget *dentro, QVariant valor)
{
    if (Superposicion *layer = de(dentro))
        layer->cerrar(std::move(valor));
}

// Closed layers have already left the stack; the check also skips destroyed ones.
QList<Superposicion *> Superposicion::abiertas()
{
    QList<Superposicion *> list;
    for (const auto &layer : openLayers()) {
        if (layer && layer->abierta())
            list.append(layer);
    }
    return list;
}

void Superposicion::responderSiguiente(QVariant valor)
{
    pendingAnswers().enqueue([valor](Superposicion *) { return valor; });
}

void Superposicion::responderSiguiente(std::function<QVariant(Superposicion *)> respuesta)
{
    pendingAnswers().enqueue(std::move(respuesta));
}

void Superposicion::olvidarRespuestas()
{
    pendingAnswers().clear();
}

void Superposicion::setOpacidadFondo(qreal opacidad)
{
    _opacidadFondo = opacidad;
    update();
}

// Follows the application's general UI effects setting; when it is off, layers appear and vanish
// at once.
bool Superposicion::animacionesActivas() const
{
    return QApplication::isEffectEnabled(Qt::UI_General);
}

void Superposicion::animarEntrada()
{
    // Without animations the scrim keeps its full opacity of 1.0.
    if (!animacionesActivas())
        return;
    _fondo->stop();
    _fondo->setDuration(kEnterMs);
    _fondo->setStartValue(0.0);
    _fondo->setEndValue(1.0);
    _fondo->start();
}

void Superposicion::animarSalida(std::function<void()> fin)
{
    if (!animacionesActivas()) {
        fin();
        return;
    }
    // Starts from the current opacity, so a layer closed mid-entry fades from where the scrim is.
    _fondo->stop();
    _fondo->setDuration(kExitMs);
    _fondo->setStartValue(_opacidadFondo);
    _fondo->setEndValue(0.0);
    // One connection per exit; cerrar reaches this at most once per layer.
    connect(_fondo, &QVariantAnimation::finished, this, [fin = std::move(fin)] { fin(); });
    _fondo->start();
}

void Superposicion::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor scrim = appTheme().scrim;
    // The theme's scrim alpha scaled by the fade: an alpha of 0.4 halfway through (0.5) paints at
    // 0.2.
    scrim.setAlphaF(scrim.alphaF() * static_cast<float>(_opacidadFondo));
    p.fillRect(rect(), scrim);
}

void Superposicion::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted so none reaches the window beneath. Presses on the panel's empty
    // area can arrive here too, which is why only points outside the panel dismiss.
    event->accept();
    if (_cancelable && abierta() && !_panel->geometry().contains(event->position().toPoint()))
        cerrar();
}

void Superposicion::keyPressEvent(QKeyEvent *event)
{
    // All keys are accepted so they stop at the layer; Escape dismisses only a cancelable one.
    event->accept();
    if (event->key() == Qt::Key_Escape && _cancelable)
        cerrar();
}

bool Superposicion::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the layer covering the window and the panel placed after a window resize; the event is
    // never consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        colocarPanel();
    }
    return QWidget::eventFilter(watched, event);
}

// --- HojaInferior ---------------------------------------------------------------

HojaInferior::HojaInferior(QWidget *contexto, QWidget *contenido, OpcionesHoja opciones)
    : Superposicion(contexto, contenido, opciones.cancelable), _opciones(std::move(opciones)),
      _movimiento(new QVariantAnimation(this))
{
    // The handle turns light on a dark background (lightness under 128) and is filtered by the
    // sheet for dragging. Without a handle, a margin-high gap keeps the content off the top edge.
    // The content goes into a touch scroll area that takes the remaining height. abrir runs last,
    // so colocarPanel dispatches to this class.
    setObjectName(QStringLiteral("hojaInferior"));
    const auto &theme = appTheme().sheet;
    const QColor background = _opciones.fondo.value_or(theme.background);
    QColor handleColor = background.lightness() < 128 ? QColor(AppColors::onDarkHandle) : theme.handle;
    _panel = new Panel(this, background, theme.topRadius, true);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_opciones.asa) {
        auto *handle = new Handle(_panel, handleColor);
        handle->installEventFilter(this);
        layout->addWidget(handle);
    } else {
        layout->addSpacing(theme.handleMargin);
    }
    _scroll = ScrollTactil::crear(contenido, _panel);
    layout->addWidget(_scroll, 1);
    connect(_movimiento, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _moverPanel(value.toInt()); });
    abrir();
}

int HojaInferior::_alturaMaximaPx() const
{
    // The cap in pixels: a window 800 high with the default 0.9 allows 720.
    return static_cast<int>(std::lround(parentWidget()->height() * _opciones.alturaMaxima));
}

int HojaInferior::_alturaNatural() const
{
    const auto &theme = appTheme().sheet;
    // The strip above the content plus the content's height at the panel width, which is the
    // window width capped by the theme's maximum.
    const int top = _opciones.asa ? theme.handleHeight + 2 * theme.handleMargin : theme.handleMargin;
    const int width = std::min(parentWidget()->width(), theme.maxWidth);
    return top + naturalHeight(_contenido, width);
}

// With alturaInicial, the fraction sets the height only while it is still 0, so a dragged height
// survives resizes and is only capped. A window 800 high at 0.5 opens at 400; shrinking the window
// to 300 caps it at 270. Without alturaInicial the sheet fits its content, up to the cap.
void HojaInferior::colocarPanel()
{
    const int maximum = _alturaMaximaPx();
    if (_opciones.alturaInicial) {
        if (_altura == 0)
            _altura = static_cast<int>(std::lround(parentWidget()->height() * *_opciones.alturaInicial));
        _altura = std::min(_altura, maximum);
    } else {
        _altura = std::min(_alturaNatural(), maximum);
    }
    // Reapplies the current slide offset, so a resize during an animation or a drag keeps it.
    _moverPanel(_desplazamiento);
}

// Offset 0 rests the panel on the bottom edge; an offset equal to _altura puts it just below the
// window.
void HojaInferior::_moverPanel(int desplazamiento)
{
    _desplazamiento = desplazamiento;
    const int width = std::min(this->width(), appTheme().sheet.maxWidth);
    _panel->setGeometry((this->width() - width) / 2, height() - _altura + desplazamiento, width, _altura);
}

void HojaInferior::animarEntrada()
{
    Superposicion::animarEntrada();
    if (!animacionesActivas())
        return;
    _movimiento->stop();
    _movimiento->setDuration(kEnterMs);
    _movimiento->setEasingCurve(QEasingCurve::OutCubic);
    _movimiento->setStartValue(_altura);
    _movimiento->setEndValue(0);
    // The panel starts below the window so it never shows at rest first. Without animations it
    // keeps the offset colocarPanel gave it.
    _moverPanel(_altura);
    _movimiento->start();
}

void HojaInferior::animarSalida(std::function<void()> fin)
{
    // The base ties `fin` to the scrim fade of the same length, so removal coincides with the
    // slide's end. Without animations the base has already called `fin`.
    Superposicion::animarSalida(std::move(fin));
    if (!animacionesActivas())
        return;
    _movimiento->stop();
    _movimiento->setDuration(kExitMs);
    _movimiento->setEasingCurve(QEasingCurve::InCubic);
    _movimiento->setStartValue(_desplazamiento);
    _movimiento->setEndValue(_altura);
    _movimiento->start();
}

bool HojaInferior::eventFilter(QObject *watched, QEvent *event)
{
    // Only the handle's events while the sheet is open form a drag; all else, window resizes
    // included, goes to the base.
    if (watched->objectName() != QLatin1String("asa") || !abierta())
        return Superposicion::eventFilter(watched, event);
    // The handle drags the sheet: down to dismiss it, up to enlarge a sheet that started lower.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Stopping a running settle keeps it from fighting the drag. Global coordinates are used
        // because the handle moves with the panel, so local ones would shift during the drag.
        _movimiento->stop();
        _arrastrando = true;
        _arrastreInicioY = mouse->globalPosition().toPoint().y();
        _arrastreInicioAltura = _altura;
        return true;
    }
    case QEvent::MouseMove: {
        if (!_arrastrando)
            break;
        // On a sheet with alturaInicial, upward motion grows it (from 400 up by 100 to 500),
        // capped at the maximum. Downward motion shrinks it only when its height is already under
        // the one at press. Otherwise a cancelable sheet slides down by dy, never above rest, and
        // a non-cancelable one stays put. The move is consumed in every case.
        const int dy = static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y() - _arrastreInicioY;
        if (_opciones.alturaInicial && dy < 0) {
            _altura = std::min(_alturaMaximaPx(), _arrastreInicioAltura - dy);
            _moverPanel(0);
        } else if (_opciones.alturaInicial && _arrastreInicioAltura > _altura) {
            _altura = std::max(_arrastreInicioAltura - dy, 0);
            _moverPanel(0);
        } else if (cancelable()) {
            _moverPanel(std::max(0, dy));
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!_arrastrando)
            break;
        _arrastrando = false;
        _soltar();
        return true;
    default:
        break;
    }
    return Superposicion::eventFilter(watched, event);
}

void HojaInferior::_soltar()
{
    // Dragged down past half of its height: dismissed; otherwise it settles back.
    if (cancelable() && _desplazamiento > _altura / 2) {
        // A 400-high sheet closes once released more than 200 pixels down.
        cerrar();
        return;
    }
    // A sheet with alturaInicial also closes when shrunk below half its initial height: under 200
    // for a window 800 high at 0.5.
    if (_opciones.alturaInicial) {
        const int minimum =
            static_cast<int>(std::lround(parentWidget()->height() * *_opciones.alturaInicial)) / 2;
        if (cancelable() && _altura < minimum) {
            cerrar();
            return;
        }
    }
    // Otherwise the offset animates back to 0; a non-cancelable sheet always ends here.
    _movimiento->stop();
    _movimiento->setDuration(kExitMs);
    _movimiento->setEasingCurve(QEasingCurve::OutCubic);
    _movimiento->setStartValue(_desplazamiento);
    _movimiento->setEndValue(0);
    _movimiento->start();
}

// --- Dialogo --------------------------------------------------------------------

Dialogo::Dialogo(QWidget *contexto, QWidget *contenido, OpcionesDialogo opciones)
    : Superposicion(contexto, contenido, opciones.cancelable)
{
    // The title is plain text, so markup shows literally. The content is reparented into the panel
    // and takes the spare height, and the buttons sit right-aligned behind a stretch, each closing
    // with its own value. abrir runs last, once the panel exists.
    setObjectName(QStringLiteral("dialogo"));
    const auto &theme = appTheme().dialog;
    _panel = new Panel(this, theme.background, theme.radius, false);
    auto *layout = new QVBoxLayout(_panel);
    // The buttons' own padding makes up the rest of the bottom margin.
    layout->setContentsMargins(theme.padding, theme.padding, theme.padding,
                               theme.padding - AppSpacing::items);
    layout->setSpacing(AppSpacing::groups);
    if (!opciones.titulo.isEmpty()) {
        auto *title = new QLabel(opciones.titulo, _panel);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("tituloDialogo"));
        title->setWordWrap(true);
        title->setFont(AppFonts::font(theme.titleFontSize, theme.titleWeight));
        layout->addWidget(title);
    }
    if (contenido) {
        contenido->setParent(_panel);
        layout->addWidget(contenido, 1);
    }
    if (!opciones.botones.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::items);
        row->addStretch(1);
        for (const BotonDialogo &spec : opciones.botones) {
            auto *button = new Boton(spec.texto, spec.variante, _panel);
            if (!spec.objectName.isEmpty())
                button->setObjectName(spec.objectName);
            connect(button, &QPushButton::clicked, this, [this, value = spec.valor] { cerrar(value); });
            row->addWidget(button);
        }
        layout->addLayout(row);
    }
    abrir();
}

void Dialogo::colocarPanel()
{
    const auto &theme = appTheme().dialog;
    // The width is the panel's preferred width, raised to the theme minimum and capped by the
    // theme maximum and the window minus its side margins. The height is the natural height at
    // that width, capped by the window minus top and bottom margins. Both floor at 0 on tiny
    // windows, and the card is centred.
    const int available = std::max(0, width() - 2 * AppSpacing::dialogScreenMarginH);
    const int preferred = std::max(_panel->sizeHint().width(), theme.minWidth);
    const int w = std::min({preferred, theme.maxWidth, available});
    const int h =
        std::min(naturalHeight(_panel, w), std::max(0, height() - 2 * AppSpacing::dialogScreenMarginV));
    _panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void Dialogo::animarEntrada()
{
    // The scrim fades in; the panel appears whole (an opacity effect would draw
    // it unscaled in the desktop's scaled view).
    Superposicion::animarEntrada();
}

void Dialogo::animarSalida(std::function<void()> fin)
{
    Superposicion::animarSalida(std::move(fin));
}

// --- helpers ----------------------------------------------------------------------

QCoro::Task<QVariant> mostrarHoja(QWidget *contexto, QWidget *contenido, OpcionesHoja opciones)
{
    // The sheet opens in its constructor and deletes itself after closing, so nothing here owns
    // it.
    auto *sheet = new HojaInferior(contexto, contenido, std::move(opciones));
    co_return co_await sheet->resultado();
}

QCoro::Task<QVariant> mostrarDialogo(QWidget *contexto, QWidget *contenido, OpcionesDialogo opciones)
{
    auto *dialog = new Dialogo(contexto, contenido, std::move(opciones));
    co_return co_await dialog->resultado();
}

QCoro::Task<bool> confirmar(QWidget *contexto, QString titulo, QString texto, QString aceptar, bool peligro,
                            QString cancelar)
{
    // Parentless until the dialog reparents it into its panel.
    auto *label = new QLabel(texto);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("textoDialogo"));
    label->setWordWrap(true);
    label->setProperty("rol", QStringLiteral("secundario"));
    label->setFont(AppFonts::font(15));
    // Cancel answers false and accept answers true. A dismissal gives an invalid value, whose
    // toBool is also false, so only accept yields true.
    OpcionesDialogo opciones{titulo,
                             {{cancelar, false, Boton::Variante::texto, QStringLiteral("cancelar")},
                              {aceptar, true, peligro ? Boton::Variante::peligro : Boton::Variante::relleno,
                               QStringLiteral("aceptar")}}};
    const QVariant answer = co_await mostrarDialogo(contexto, label, std::move(opciones));
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> elegirOpcion(QWidget *contexto, QString titulo, QStringList opciones)
{
    // Each option closes the list's layer with its index through cerrarCon. There is no button
    // row, so the only other way out is dismissal, which valorDe turns into none.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("opciones"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < opciones.size(); ++i) {
        auto *button = new Boton(opciones[i], Boton::Variante::texto, list);
        button->setObjectName(QStringLiteral("opcion_%1").arg(i));
        button->setStyleSheet(
            QStringLiteral("text-align: left; color: %1; font-weight: 500; font-size: 16px;")
                .arg(appTheme().text.name()));
        QObject::connect(button, &QPushButton::clicked, list,
                         [list, i] { Superposicion::cerrarCon(list, i); });
        layout->addWidget(button);
    }
    const QVariant answer = co_await mostrarDialogo(contexto, list, {titulo, {}, true});
    co_return valorDe<int>(answer);
}
