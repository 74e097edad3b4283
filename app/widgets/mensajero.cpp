/*
 * Shows short messages over one window. The constructor builds a hidden, click-through child of
 * the window holding an optional icon and a wrapping label, and filters the window's events.
 * mostrar sets colour and text, places the toast above visible bottom bars marked with apartarDe,
 * shows it and starts a single-shot timer whose timeout calls ocultar. A process-wide presenter is
 * kept in a static QPointer, and de and avisar fall back to it when a window has none of its own.
 */
#include "widgets/mensajero.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/etiqueta.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {
// Dynamic property set by apartarDe and read by _colocar.
constexpr const char *kApartar = "_apartaAvisos";

QPointer<Mensajero> &globalPresenter()
{
    // A QPointer turns null when its presenter is destroyed, so global() cannot return a dangling
    // pointer.
    static QPointer<Mensajero> presenter;
    return presenter;
}

class ToastWidget : public QWidget
{
public:
    using QWidget::QWidget;
    QColor fondo;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::shadow);
        const qreal r = appTheme().toast.radius;
        // The shadow is the same shape shifted 2 pixels down; the background leaves off its bottom
        // 2 pixels so the shadow shows there.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), r, r);
        p.setBrush(fondo);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), r, r);
    }
};
} // namespace

Mensajero::Mensajero(QWidget *ventana) : QObject(ventana), _ventana(ventana)
{
    setObjectName(QStringLiteral("mensajero"));
    const auto &theme = appTheme().toast;
    auto *toast = new ToastWidget(ventana);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    Accesible::setRol(toast, QAccessible::AlertMessage);
    _toast = toast;
    auto *layout = new QHBoxLayout(_toast);
    // The extra 2 pixels at the bottom keep the text clear of the shadow strip.
    layout->setContentsMargins(theme.paddingH, theme.paddingV, theme.paddingH, theme.paddingV + 2);
    _icono = new QLabel(_toast);
    _icono->setObjectName(QStringLiteral("toastIcono"));
    _icono->hide();
    layout->addWidget(_icono);
    _etiqueta = new QLabel(_toast);
    _etiqueta->setTextFormat(Qt::PlainText);
    _etiqueta->setObjectName(QStringLiteral("toastTexto"));
    _etiqueta->setWordWrap(true);
    _etiqueta->setFont(AppFonts::font(theme.fontSize, 500));
    colorEtiqueta(_etiqueta, theme.text);
    layout->addWidget(_etiqueta);
    _toast->hide();

    _temporizador.setSingleShot(true);
    connect(&_temporizador, &QTimer::timeout, this, &Mensajero::ocultar);
    // Lets eventFilter react to the window's resizes and new children.
    ventana->installEventFilter(this);
}

Mensajero::~Mensajero()
{
    // The toast is a child of the window, not of this object, so it is deleted here; data() is
    // null if the window already destroyed it.
    delete _toast.data();
    if (globalPresenter() == this)
        globalPresenter() = nullptr;
}

void Mensajero::mostrar(const QString &texto, Tipo tipo, std::chrono::milliseconds duracion)
{
    // Either pointer is null once the window or the toast has been destroyed.
    if (!_ventana || !_toast)
        return;
    const auto &theme = appTheme().toast;
    _tipo = tipo;
    QColor fondo = theme.background;
    if (tipo == Tipo::error)
        fondo = theme.errorBackground;
    else if (tipo == Tipo::exito)
        fondo = AppColors::positive;
    // The cast holds because _toast only ever refers to the ToastWidget built in the constructor.
    static_cast<ToastWidget *>(_toast.data())->fondo = fondo;
    _toast->setProperty("esError", tipo == Tipo::error);
    _icono->hide();
    // Resets the weight to 500, since mostrarNoticia may have left it at 700.
    _etiqueta->setFont(AppFonts::font(theme.fontSize, 500));
    _etiqueta->setText(texto);
    _colocar();
    _toast->show();
    _toast->raise();
    _toast->update();
    Accesible::anunciar(_toast);
    // Zero or a negative duration falls back to the theme's duration.
    _temporizador.start(duracion.count() > 0 ? duracion : theme.duration);
    qDebug().noquote() << "[AVISO]" << texto;
    emit mostrado(texto, tipo == Tipo::error);
}

void Mensajero::error(const QString &texto, std::chrono::milliseconds duracion)
{
    mostrar(texto, Tipo::error, duracion);
}

void Mensajero::mostrarNoticia(const QString &texto, const QPixmap &icono, std::chrono::milliseconds duracion)
{
    // mostrar hides the icon and sets weight 500; both are overridden here, and the toast is
    // placed again because icon and bold text change its height.
    mostrar(texto, Tipo::exito, duracion);
    if (!_toast)
        return;
    _etiqueta->setFont(AppFonts::font(appTheme().toast.fontSize, 700));
    _icono->setPixmap(icono);
    _icono->setVisible(!icono.isNull());
    _colocar();
}

void Mensajero::ocultar()
{
    _temporizador.stop();
    // The timer is stopped first so that an explicit hide cancels the pending timeout; ocultado is
    // emitted only if something was shown.
    if (!_toast || !_toast->isVisible())
        return;
    _toast->hide();
    _etiqueta->clear();
    emit ocultado();
}

QString Mensajero::texto() const
{
    return _toast && _toast->isVisible() ? _etiqueta->text() : QString();
}

bool Mensajero::visible() const
{
    return _toast && _toast->isVisible();
}

Mensajero *Mensajero::global()
{
    return globalPresenter();
}

void Mensajero::setGlobal(Mensajero *mensajero)
{
    globalPresenter() = mensajero;
}

Mensajero *Mensajero::de(const QWidget *contexto)
{
    if (contexto) {
        // Only direct children of the top-level window count, so a presenter held deeper in the
        // tree is not found here.
        if (auto *own = contexto->window()->findChild<Mensajero *>(QString(), Qt::FindDirectChildrenOnly))
            return own;
    }
    return global();
}

void Mensajero::avisar(const QWidget *contexto, const QString &texto, Tipo tipo,
                       std::chrono::milliseconds duracion)
{
    if (auto *mensajero = de(contexto))
        mensajero->mostrar(texto, tipo, duracion);
}

bool Mensajero::eventFilter(QObject *watched, QEvent *event)
{
    if (!_toast)
        return QObject::eventFilter(watched, event);
    if (watched == _ventana && event->type() == QEvent::Resize && _toast->isVisible())
        _colocar();
    // Sheets and dialogs open above everything; a toast stays above them.
    if (watched == _ventana && event->type() == QEvent::ChildAdded && _toast->isVisible())
        QTimer::singleShot(0, _toast, [toast = _toast] {
            if (toast)
                toast->raise();
        });
    return QObject::eventFilter(watched, event);
}

void Mensajero::apartarDe(QWidget *barra)
{
    barra->setProperty(kApartar, true);
}

void Mensajero::_colocar()
{
    const auto &theme = appTheme().toast;
    const int available = _ventana->width() - 2 * theme.margin;
    // E.g. a 400-pixel window with margin 16 and maxWidth 560 gives 368; a window narrower than
    // two margins gives 0.
    const int width = std::max(0, std::min(available, theme.maxWidth));
    // The label wraps, so the height follows the chosen width when the layout supports that.
    const int height = _toast->layout()->hasHeightForWidth() ? _toast->layout()->totalHeightForWidth(width)
                                                             : _toast->sizeHint().height();
    // Above the bars along the bottom that are on screen now: what the waiter reaches for next.
    int bottom = _ventana->height();
    for (const QWidget *barra : _ventana->findChildren<QWidget *>()) {
        if (!barra->property(kApartar).toBool() || !barra->isVisibleTo(_ventana))
            continue;
        const int top = barra->mapTo(_ventana, QPoint(0, 0)).y();
        // Only marked bars whose top is in the lower half count; in an 800-pixel window a bar at
        // 740 lowers the limit to 740, while one at 100 is ignored.
        if (top > _ventana->height() / 2)
            bottom = std::min(bottom, top);
    }
    // Centred horizontally, with its bottom one margin above the limit.
    _toast->setGeometry((_ventana->width() - width) / 2, bottom - theme.margin - height, width, height);
}
