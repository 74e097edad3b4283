/*
 * Builds the order's cart panel: an empty-state view, or a header with a scrolling list of line
 * cards, followed by four action tiles, the total and the send button. mostrar is the only entry
 * for data. Each call sets the table tile, switches between the empty and full views, rebuilds
 * every line card from the cart, and then gives all cards the height of the tallest. A line's
 * buttons, and the swipe that removes it, emit signals carrying the line's key; the panel changes
 * nothing itself and waits for the next mostrar.
 */
#include "widgets/carritopanel.h"

#include "core/formats.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/scrolltactil.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QColor kAcento = AppColors::accent;
const QColor kSecundario = AppColors::secondaryText;
// Side of the square minus and plus buttons, also passed to AppRadius::circle for their corner
// radius.
constexpr int kBotonRedondo = 34;

QToolButton *botonRedondo(const QString &nombre, const QString &icono, QWidget *parent)
{
    auto *boton = new QToolButton(parent);
    Accesible::pulsarConEnter(boton);
    boton->setObjectName(nombre);
    boton->setIcon(IconosCaja::icono(icono, kAcento));
    boton->setIconSize(QSize(16, 16));
    boton->setFixedSize(kBotonRedondo, kBotonRedondo);
    boton->setCursor(Qt::PointingHandCursor);
    // A translucent accent border (45% alpha, written as #AARRGGBB) on the surface colour.
    boton->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; background: %3; }")
            .arg(withAlpha(AppColors::accent, 0.45).name(QColor::HexArgb))
            .arg(AppRadius::circle(kBotonRedondo))
            .arg(AppColors::surface.css()));
    return boton;
}

// One of the four cart actions: an icon over a one-line label, in its colour; filled
// with it while highlighted.
class AccionCarrito : public QAbstractButton
{
public:
    AccionCarrito(const QString &icono, const QColor &color, QWidget *parent)
        : QAbstractButton(parent), _icono(icono), _color(color)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(AppFonts::font(AppType::caption, 700));
    }

    void setResaltado(bool resaltado)
    {
        _resaltado = resaltado;
        update();
    }
    bool resaltado() const { return _resaltado; }
    QSize sizeHint() const override { return {80, 58}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fondo = _color;
        // The colour at 8% alpha as a light tint, or fully opaque when highlighted; pressing
        // darkens either one.
        fondo.setAlphaF(_resaltado ? 1.0 : 0.08);
        if (isDown())
            fondo = fondo.darker(110);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        // Inset by one pixel so the antialiased edge is not clipped at the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), AppRadius::button, AppRadius::button);
        const QColor tinta = _resaltado ? QColor(AppColors::onColor) : _color;
        const int lado = 20;
        p.drawPixmap(QRect((width() - lado) / 2, 9, lado, lado),
                     IconosCaja::pixmap(_icono, tinta, lado, devicePixelRatioF()));
        p.setPen(tinta);
        // The icon band runs from y 9 to 29 and the text starts at y 33. At the 58-pixel hint
        // height, the text box is 21 pixels tall and the label is elided to one line.
        const QRect texto(4, 33, width() - 8, height() - 37);
        p.drawText(texto, Qt::AlignHCenter | Qt::AlignTop,
                   fontMetrics().elidedText(text(), Qt::ElideRight, texto.width()));
    }

private:
    QString _icono;
    QColor _color;
    bool _resaltado = false;
};

// A cart line that can be swiped from the leading to the trailing edge to remove it;
// a red band with a bin shows behind it meanwhile.
// A line's note as long as the waiter typed it: the button shows what fits,
// with the whole note as its tool tip, and never widens the line.
class BotonNota : public QToolButton
{
public:
    using QToolButton::QToolButton;

    void setTextoCompleto(const QString &texto)
    {
        _completo = texto;
        setToolTip(texto);
        _ajustar();
    }
    QString textoCompleto() const { return _completo; }

    // Qt's own minimum asks for the size hint: both come from Qt's hint alone.
    QSize minimumSizeHint() const override
    {
        // Leaves about 24 pixels besides the icon. The text's width never enters either hint, so a
        // long note cannot widen the line.
        return {iconSize().width() + 24, QToolButton::sizeHint().height()};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QToolButton::resizeEvent(event);
        _ajustar();
    }

private:
    void _ajustar()
    {
        // For example, a 200-pixel button with a 16-pixel icon has 160 pixels for the note; the
        // text is re-elided on every resize.
        const int disponible = std::max(0, width() - iconSize().width() - 24);
        setText(fontMetrics().elidedText(_completo, Qt::ElideRight, disponible));
    }

    QString _completo;
};

// A line's product name on one line, cut with "…" where it does not fit and whole in
// its tool tip: every cart line has the same height whatever its name.
class NombreLinea : public QLabel
{
public:
    NombreLinea(const QString &nombre, QWidget *parent) : QLabel(parent), _completo(nombre)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(nombre);
        setAccessibleName(nombre);
        // Never wider than the line leaves it, so the steppers and the total stay in.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setText(nombre);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The full name stays in _completo, so widening the label brings back text that was cut
        // before.
        setText(fontMetrics().elidedText(_completo, Qt::ElideRight, std::max(0, width())));
    }

private:
    QString _completo;
};

// Wraps a line card so it can be dragged to the right. The wrapper filters mouse events of the
// card and its children, moves the card by the drag distance, and paints a red band with a bin in
// the space the card leaves. Released past 40% of the width, it calls the removal callback;
// otherwise the card snaps back.
class LineaDeslizable : public QWidget
{
public:
    LineaDeslizable(QWidget *contenido, std::function<void()> alQuitar, QWidget *parent)
        : QWidget(parent), _contenido(contenido), _alQuitar(std::move(alQuitar))
    {
        _contenido->setParent(this);
        _contenido->installEventFilter(this);
        // Only children existing now are filtered, so the card must be complete before it is
        // wrapped.
        for (QWidget *hijo : _contenido->findChildren<QWidget *>())
            hijo->installEventFilter(this);
    }

    // Size queries go to the card, so the layout sizes the wrapper as if it were the card.
    QSize sizeHint() const override { return _contenido->sizeHint(); }
    QSize minimumSizeHint() const override { return _contenido->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return _contenido->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return _contenido->heightForWidth(w); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The card keeps the wrapper's full size and is only offset, so its right part slides out
        // of view.
        _contenido->setGeometry(_desplazamiento, 0, width(), height());
    }

    void paintEvent(QPaintEvent *) override
    {
        // At rest the card covers the wrapper and nothing needs painting.
        if (_desplazamiento <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::negative);
        p.drawRoundedRect(QRectF(rect()), AppRadius::button, AppRadius::button);
        p.drawPixmap(
            QRect(18, (height() - 22) / 2, 22, 22),
            IconosCaja::pixmap(QStringLiteral("papelera"), AppColors::onColor, 22, devicePixelRatioF()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *raton = static_cast<QMouseEvent *>(event);
            // Global coordinates, since the press and the moves may arrive through different
            // children, each with its own local coordinates.
            _inicio = raton->globalPosition().toPoint().x();
            _pulsado = true;
            _arrastrando = false;
            break;
        }
        case QEvent::MouseMove: {
            if (!_pulsado)
                break;
            const int dx = static_cast<QMouseEvent *>(event)->globalPosition().toPoint().x() - _inicio;
            // Moves of 12 pixels or less leave the events alone, so taps on the steppers and the
            // note still work; leftward drags never start a swipe.
            if (!_arrastrando && dx > 12)
                _arrastrando = true;
            if (_arrastrando) {
                // Clamped at 0, so dragging back past the start leaves the card at rest rather
                // than moving it left. The event is consumed so the child under the finger does
                // not also react.
                _mover(std::max(0, dx));
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            _pulsado = false;
            if (_arrastrando) {
                _arrastrando = false;
                // For example, on a 300-pixel line the card must be more than 120 pixels across
                // when released.
                if (_desplazamiento > width() * 0.4) {
                    // Called through a local copy, so the callable stays valid whatever the
                    // signal's handlers do with this line.
                    const auto quitar = _alQuitar;
                    quitar();
                } else {
                    _mover(0);
                }
                // Consumed after a drag so the release does not complete a click on the button
                // where it began.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void _mover(int x)
    {
        _desplazamiento = x;
        _contenido->move(x, 0);
        update();
    }

    QWidget *_contenido;
    std::function<void()> _alQuitar;
    int _inicio = 0;
    int _desplazamiento = 0;
    bool _pulsado = false;
    bool _arrastrando = false;
};
} // namespace

CarritoPanel::CarritoPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("carritoPanel"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(AppSpacing::panelPadding, AppSpacing::panelPadding, AppSpacing::panelPadding,
                             AppSpacing::panelPadding);
    raiz->setSpacing(AppSpacing::rows);

    // Empty state: a pale cart icon and a hint, centred between stretches.
    _vacio = new QWidget(this);
    _vacio->setObjectName(QStringLiteral("carritoVacio"));
    auto *vacio = new QVBoxLayout(_vacio);
    vacio->addStretch();
    auto *icono = new QLabel(_vacio);
    icono->setPixmap(Iconos::pixmap(QStringLiteral("carrito"), AppColors::paleIcon, 72, devicePixelRatioF()));
    icono->setAlignment(Qt::AlignCenter);
    vacio->addWidget(icono);
    auto *texto =
        etiqueta(QStringLiteral("El carrito está vacío.\nAñade artículos desde la pestaña Productos\no "
                                "un producto manual abajo."),
                 AppFonts::font(AppType::bodyLarge), kSecundario, _vacio);
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    vacio->addWidget(texto);
    vacio->addStretch();
    raiz->addWidget(_vacio, 1);

    _lleno = new QWidget(this);
    auto *lleno = new QVBoxLayout(_lleno);
    lleno->setContentsMargins(0, 0, 0, 0);
    lleno->setSpacing(AppSpacing::small);
    auto *cabecera = new QHBoxLayout;
    _cabecera = etiqueta(QString(), AppFonts::font(AppType::titleSmall, 800), appTheme().text, _lleno);
    _cabecera->setObjectName(QStringLiteral("carritoCabecera"));
    cabecera->addWidget(_cabecera, 1);
    cabecera->addWidget(etiqueta(QStringLiteral("desliza → para quitar"), AppFonts::font(AppType::caption),
                                 kSecundario, _lleno));
    lleno->addLayout(cabecera);
    // Created without a parent; ScrollTactil::crear takes it as the scrolled content.
    _lineasCaja = new QWidget;
    _lineasLayout = new QVBoxLayout(_lineasCaja);
    _lineasLayout->setContentsMargins(0, 0, 0, 0);
    _lineasLayout->setSpacing(AppSpacing::items);
    // This stretch stays as the last item. mostrar inserts lines before it and removes everything
    // except it, which keeps the cards at the top.
    _lineasLayout->addStretch();
    auto *scroll = ScrollTactil::crear(_lineasCaja, _lleno);
    scroll->setObjectName(QStringLiteral("lineasCarrito"));
    lleno->addWidget(scroll, 1);
    raiz->addWidget(_lleno, 1);

    raiz->addWidget(_accionesFila(this));

    auto *total = new QHBoxLayout;
    auto *totalTexto =
        etiqueta(QStringLiteral("Total"), AppFonts::font(AppType::titleLarge, 800), appTheme().text, this);
    _total = etiqueta(QString(), AppFonts::font(AppType::headline, 800), appTheme().text, this);
    _total->setObjectName(QStringLiteral("totalCarrito"));
    total->addWidget(totalTexto);
    total->addStretch();
    total->addWidget(_total);
    raiz->addLayout(total);
    // The total row's labels are hidden together with the list when the cart is empty.
    _filasAcciones = {totalTexto, _total};

    // No text here; mostrar sets it on every call from textoEnviar.
    _enviar = new Boton(QString(), Boton::Variante::accion, this);
    _enviar->setObjectName(QStringLiteral("enviar"));
    _enviar->setIcon(IconosCaja::icono(QStringLiteral("enviar"), AppColors::onColor));
    connect(_enviar, &QPushButton::clicked, this, &CarritoPanel::enviar);
    raiz->addWidget(_enviar);
}

QWidget *CarritoPanel::_accionesFila(QWidget *parent)
{
    auto *fila = new QWidget(parent);
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::items);
    struct Def
    {
        QString nombre;
        QString icono;
        QString texto;
        QColor color;
        Accion accion;
    };
    // Order of the tiles from left to right; the object names are how _ponerAcciones finds the
    // table tile later.
    const QList<Def> defs = {
        {QStringLiteral("accionManual"), QStringLiteral("mas"), QStringLiteral("Manual"), kAcento,
         Accion::manual},
        {QStringLiteral("accionVerTicket"), QStringLiteral("recibo"), QStringLiteral("Ver ticket"),
         AppColors::quietAction, Accion::verTicket},
        {QStringLiteral("accionMesa"), QStringLiteral("mesa"), QStringLiteral("Mesa"), AppColors::table,
         Accion::mesa},
        {QStringLiteral("accionCajon"), QStringLiteral("tpv"), QStringLiteral("Abrir cajón"), kAcento,
         Accion::cajon},
    };
    for (const Def &def : defs) {
        auto *boton = new AccionCarrito(def.icono, def.color, fila);
        boton->setObjectName(def.nombre);
        boton->setText(def.texto);
        Accesible::pulsarConEnter(boton);
        const Accion accion = def.accion;
        // this->accion names the signal; the captured local of the same name is its argument.
        connect(boton, &QAbstractButton::clicked, this, [this, accion] { emit this->accion(accion); });
        layout->addWidget(boton);
    }
    return fila;
}

void CarritoPanel::_ponerAcciones(const std::optional<qint64> &mesaId,
                                  const std::optional<QString> &mesaNombre)
{
    // The cast holds because the accionMesa object is the AccionCarrito made in _accionesFila.
    auto *mesa = static_cast<AccionCarrito *>(findChild<QAbstractButton *>(QStringLiteral("accionMesa")));
    // With a table chosen, the tile shows its name (or "Mesa" when the name is missing) and is
    // filled; without one, it reads "Mesa" untinted.
    mesa->setText(mesaId ? mesaNombre.value_or(QStringLiteral("Mesa")) : QStringLiteral("Mesa"));
    mesa->setResaltado(mesaId.has_value());
}

QString CarritoPanel::textoEnviar(bool enviando, const std::optional<qint64> &mesaId,
                                  const std::optional<QString> &mesaNombre)
{
    // For example, no table gives "Enviar a una mesa", a table named Terraza 2 gives "Enviar a
    // Terraza 2", and a table without a name gives "Enviar a la mesa"; sending overrides all
    // three.
    if (enviando)
        return QStringLiteral("Enviando...");
    if (!mesaId)
        return QStringLiteral("Enviar a una mesa");
    return QStringLiteral("Enviar a ") + mesaNombre.value_or(QStringLiteral("la mesa"));
}

void CarritoPanel::mostrar(const Carrito &carrito, std::optional<double> ivaFijo,
                           const std::optional<qint64> &mesaId, const std::optional<QString> &mesaNombre,
                           bool enviando)
{
    _ponerAcciones(mesaId, mesaNombre);
    const bool vacio = carrito.vacio();
    // A tapped send button keeps the focus; disabled or hidden, Qt would hand it to the next
    // control in the window (the bottom bar) and draw a focus ring there nobody asked for.
    if ((vacio || enviando) && _enviar->hasFocus())
        _enviar->clearFocus();
    _vacio->setVisible(vacio);
    _lleno->setVisible(!vacio);
    for (QWidget *w : std::as_const(_filasAcciones))
        w->setVisible(!vacio);
    _enviar->setVisible(!vacio);
    _enviar->setText(textoEnviar(enviando, mesaId, mesaNombre));
    // A busy send button draws its small spinner; enabling is set right after, so both an empty
    // cart and a send in progress leave the button disabled.
    _enviar->setOcupado(enviando);
    _enviar->setEnabled(!vacio && !enviando);
    _total->setText(Formats::money(carrito.total(ivaFijo)));
    _cabecera->setText(QStringLiteral("Venta actual · %1 uds").arg(carrito.unidades()));

    // Removes every item before the trailing stretch.
    while (_lineasLayout->count() > 1) {
        QLayoutItem *item = _lineasLayout->takeAt(0);
        if (QWidget *w = item->widget()) {
            // Out of the tree at once, so the new tiles are the only ones found by name;
            // deleted later, as the tap that asked for the redraw may still be on one.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    int pos = 0;
    QList<QWidget *> filas;
    for (const CarritoLinea &linea : carrito.lineas()) {
        const qint64 clave = linea.clave();
        // The line's key is the suffix of each object name and the argument of every signal of the
        // card, so both lookups by name and handlers address the line by key.
        const QString id = QString::number(clave);
        auto *tarjeta = new QWidget;
        tarjeta->setObjectName(QStringLiteral("contenidoLinea_") + id);
        tarjeta->setAttribute(Qt::WA_StyledBackground);
        // The selector names this card alone, so the border and radius do not cascade to its
        // labels and buttons. arg(id, border, surface) fills %1 to %3, and the last arg fills %4.
        tarjeta->setStyleSheet(QStringLiteral("#contenidoLinea_%1 { background: %3; border: 1px solid %2; "
                                              "border-radius: %4px; }")
                                   .arg(id, AppColors::border.css(), AppColors::surface.css())
                                   .arg(AppRadius::button));
        auto *col = new QVBoxLayout(tarjeta);
        col->setContentsMargins(AppSpacing::compactCardPadding, AppSpacing::items,
                                AppSpacing::compactCardPadding, AppSpacing::items);
        col->setSpacing(AppSpacing::tight);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(AppSpacing::items);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        const QString nombreCompleto = linea.nombre();
        auto *nombre = new NombreLinea(nombreCompleto, tarjeta);
        nombre->setFont(AppFonts::font(AppType::bodyLarge, 700));
        colorEtiqueta(nombre, appTheme().text);
        nombre->setObjectName(QStringLiteral("nombreLinea_") + id);
        textos->addWidget(nombre);
        auto *precio = etiqueta(Formats::money(linea.unitario(ivaFijo)) + QStringLiteral(" / ud"),
                                AppFonts::font(AppType::caption), kSecundario, tarjeta);
        precio->setObjectName(QStringLiteral("precioLinea_") + id);
        textos->addWidget(precio);
        fila->addLayout(textos, 1);
        auto *menos = botonRedondo(QStringLiteral("menosLinea_") + id, QStringLiteral("menos"), tarjeta);
        auto *cantidad = etiqueta(QString::number(linea.quantity), AppFonts::font(AppType::titleSmall, 800),
                                  appTheme().text, tarjeta);
        cantidad->setObjectName(QStringLiteral("cantidadLinea_") + id);
        cantidad->setAlignment(Qt::AlignCenter);
        // Minimum widths keep the quantity and total columns aligned across cards as the number of
        // digits varies.
        cantidad->setMinimumWidth(26);
        auto *mas = botonRedondo(QStringLiteral("masLinea_") + id, QStringLiteral("mas"), tarjeta);
        Accesible::nombrarIcono(menos, QStringLiteral("Quitar una ") + nombreCompleto);
        Accesible::nombrarIcono(mas, QStringLiteral("Añadir una ") + nombreCompleto);
        auto *total = etiqueta(Formats::money(linea.lineTotal(ivaFijo)),
                               AppFonts::font(AppType::bodyLarge, 800), appTheme().text, tarjeta);
        total->setObjectName(QStringLiteral("totalLinea_") + id);
        total->setMinimumWidth(72);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fila->addWidget(menos);
        fila->addWidget(cantidad);
        fila->addWidget(mas);
        fila->addWidget(total);
        col->addLayout(fila);
        auto *nota = new BotonNota(tarjeta);
        nota->setObjectName(QStringLiteral("notaLinea_") + id);
        nota->setCursor(Qt::PointingHandCursor);
        nota->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        nota->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool conNota = linea.note.has_value();
        // A note shows in accent colour and semi-bold, or as the italic grey suggestion when the
        // line has none; a tap edits either way.
        nota->setIcon(IconosCaja::icono(QStringLiteral("lapiz"), conNota ? kAcento : kSecundario));
        nota->setTextoCompleto(conNota ? *linea.note : QStringLiteral("Añadir nota (ej. sin cebolla)"));
        QFont fuente = AppFonts::font(AppType::label, conNota ? 600 : 400);
        fuente.setItalic(!conNota);
        nota->setFont(fuente);
        nota->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                                           "text-align: left; }")
                                .arg((conNota ? kAcento : kSecundario).name()));
        col->addWidget(nota);
        connect(menos, &QToolButton::clicked, this, [this, clave] { emit restar(clave); });
        connect(mas, &QToolButton::clicked, this, [this, clave] { emit sumar(clave); });
        connect(nota, &QToolButton::clicked, this, [this, clave] { emit editarNota(clave); });
        // Wrapped last, once every child of the card exists, so the swipe filter reaches all of
        // them; the wrapper gets its parent from the layout when inserted.
        auto *deslizable = new LineaDeslizable(
            tarjeta, [this, clave] { emit quitar(clave); }, nullptr);
        deslizable->setObjectName(QStringLiteral("lineaCarrito_") + id);
        // pos counts up from 0, so the cards keep the cart's order ahead of the stretch.
        _lineasLayout->insertWidget(pos++, deslizable);
        filas.append(deslizable);
    }
    // One height for every line: a line with a note (in another weight) or a tall glyph
    // would otherwise stand out from the rest.
    int alto = 0;
    for (const QWidget *fila : std::as_const(filas))
        alto = std::max(alto, fila->sizeHint().height());
    // Fixed to the tallest hint, which is measured only after all cards are built.
    for (QWidget *fila : std::as_const(filas))
        fila->setFixedHeight(alto);
}
