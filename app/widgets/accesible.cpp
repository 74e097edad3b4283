/*
 * Gives the application's widgets their accessibility answers and two keyboard rules for buttons.
 * Accesible::instalar registers fabrica with Qt and puts TecladoDeBotones on the application;
 * registrar and setRol call it first. fabrica wraps each widget's own interface in
 * EnVistaEscalada, so positions are reported where a scaled graphics view draws them and widgets
 * under an open overlay drop out of the tree; fabricaPropia supplies the interfaces for cards,
 * overlays, field icons, registered classes and widgets given a role. ContenedorAccesible shows
 * items a widget paints as children, caching one ElementoAccesible per (fila, parte) pair that
 * asks the container for every answer.
 */
#include "widgets/accesible.h"

#include "theme/anillofoco.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace {

// Dynamic property that setRol writes and fabricaPropia reads; it holds the role as an int that is
// cast back to QAccessible::Role.
constexpr const char *kRolPropiedad = "rolAccesible";

// Filter that pulsarConEnter puts on one button and parents to it, so it goes when the button
// does. The static_cast holds because it watches only that button. Unlike TecladoDeBotones, it
// does not check focus, auto-repeat or the kind of button.
class EnterPulsa : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *tecla = static_cast<QKeyEvent *>(event);
        // Modifiers are masked with ~KeypadModifier: Enter on the numeric pad carries
        // KeypadModifier and still counts, while Shift+Enter or Ctrl+Enter is passed on untouched.
        if ((tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) ||
            tecla->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *boton = static_cast<QAbstractButton *>(watched);
        if (!boton->isEnabled())
            return false;
        // Returning true consumes the key, so no later handler sees the same Enter.
        boton->click();
        return true;
    }
};

// Two rules for every button of the application, whoever built it: Enter presses the
// focused button as Space does, and a plain icon button (a QToolButton, styled flat by
// whoever made it) shows the focus ring when the keyboard took it there.
class TecladoDeBotones : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on qApp, so it sees events for every object; anything that is not a key press or a
    // paint is passed through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            return enter(watched, static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::Paint)
            return anillo(watched, event);
        return false;
    }

private:
    static bool enter(QObject *watched, const QKeyEvent *tecla)
    {
        // Auto-repeat is skipped, so holding Enter gives exactly one click.
        if ((tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) ||
            tecla->modifiers() & ~Qt::KeypadModifier || tecla->isAutoRepeat())
            return false;
        // A key not taken by the focused widget is offered again to its parents, and the
        // application filter sees each try. The hasFocus check limits the click to the button the
        // key was aimed at.
        auto *boton = qobject_cast<QAbstractButton *>(watched);
        // Check boxes and radio buttons keep Enter for the form they are in.
        if (!boton || qobject_cast<QCheckBox *>(boton) || qobject_cast<QRadioButton *>(boton) ||
            !boton->hasFocus() || !boton->isEnabled())
            return false;
        boton->click();
        return true;
    }

    static bool anillo(QObject *watched, QEvent *event)
    {
        auto *boton = qobject_cast<QToolButton *>(watched);
        // Qt sets WA_KeyboardFocusChange on a window when focus moved there by keyboard, so a
        // mouse click on the button draws no ring.
        if (!boton || !boton->hasFocus() || !boton->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return false;
        // The button paints itself first; the ring goes over it.
        static_cast<QObject *>(boton)->event(event);
        QPainter painter(boton);
        const QRectF r(boton->rect());
        // Half the shorter side, so a square button gets a circle: 32×32 gives a radius of 16.
        const qreal radio = std::min(r.width(), r.height()) / 2.0;
        // A light inner edge keeps the ring readable on the primary-coloured bands.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(AppColors::onColor), 1));
        // pintarAnilloFoco strokes from 0 to ancho inside the edge. A 1 px pen centred at ancho +
        // 0.5 covers ancho to ancho + 1, which is just inside the ring.
        const qreal dentro = AnilloFoco::ancho + 0.5;
        painter.drawRoundedRect(r.adjusted(dentro, dentro, -dentro, -dentro), radio - dentro, radio - dentro);
        Accesible::pintarAnilloFoco(painter, r, radio);
        return true;
    }
};

// One item (or one part of an item) of a ContenedorAccesible. It holds no state of
// its own: every answer is asked of the container, so an item that was filtered
// out or removed stops being valid instead of telling stale things.
class ElementoAccesible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // fila is the item's index; parte is -1 for the whole item, or the index of one of its parts.
    // The widget is held by QPointer so deletion is noticed.
    ElementoAccesible(const ContenedorAccesible *contenedor, int fila, int parte)
        : _widget(contenedor->control()), _contenedor(contenedor), _fila(fila), _parte(parte)
    {
    }

    // Checked against the container's current counts on every call, so an index past a shrunk list
    // reports invalid.
    bool isValid() const override
    {
        if (!_widget || _fila >= _contenedor->elementos())
            return false;
        return _parte < 0 || _parte < _contenedor->partes(_fila);
    }
    // There is no QObject behind an item; Qt reaches it through the id interfazDe registered.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _contenedor->window(); }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *hijo = child(i);
            if (hijo && hijo->rect().contains(x, y))
                return hijo;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        if (!_widget)
            return nullptr;
        // An item's parent is the container widget's interface; a part's parent is its item, found
        // again through interfazDe with parte -1.
        return _parte < 0 ? QAccessible::queryAccessibleInterface(_widget)
                          : _contenedor->interfazDe(_fila, -1);
    }
    QAccessibleInterface *child(int index) const override
    {
        // Parts have no children, so the tree under the container is at most two levels deep.
        if (_parte >= 0 || !isValid() || index < 0 || index >= _contenedor->partes(_fila))
            return nullptr;
        return _contenedor->interfazDe(_fila, index);
    }
    int childCount() const override { return _parte < 0 && isValid() ? _contenedor->partes(_fila) : 0; }
    int indexOfChild(const QAccessibleInterface *hijo) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i) == hijo)
                return i;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        const auto e = _contenedor->elemento(_fila, _parte);
        return e ? e->nombre : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto e = isValid() ? _contenedor->elemento(_fila, _parte) : std::nullopt;
        // e->rect is in the widget's own coordinates; rectEnPantalla maps it to the screen, scaled
        // view included.
        return e ? Accesible::rectEnPantalla(_widget, e->rect) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto e = isValid() ? _contenedor->elemento(_fila, _parte) : std::nullopt;
        return e ? e->rol : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State estado;
        const auto e = isValid() ? _contenedor->elemento(_fila, _parte) : std::nullopt;
        // An item the container no longer describes is reported invisible so it is skipped.
        if (!e) {
            estado.invisible = true;
            return estado;
        }
        return e->estado;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        const auto e = isValid() ? _contenedor->elemento(_fila, _parte) : std::nullopt;
        return e && e->pulsable ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &accion) override
    {
        // actionNames is consulted again, so a press on an item that is not pulsable does nothing.
        // The const_cast is needed because the container is held const while pulsar is not.
        if (accion == pressAction() && !actionNames().isEmpty())
            const_cast<ContenedorAccesible *>(_contenedor)->pulsar(_fila, _parte);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWidget> _widget;
    const ContenedorAccesible *_contenedor;
    int _fila;
    int _parte;
};

// Packs fila into the high 32 bits and parte + 1 into the low ones, so a whole item has a low word
// of 0. For example, fila 3 and parte -1 give 0x0000000300000000; fila 3 and parte 0 give
// 0x0000000300000001.
quint64 clave(int fila, int parte)
{
    return (quint64(quint32(fila)) << 32) | quint32(parte + 1);
}

// A card that can be pressed is a button named by what it shows.
class TarjetaAccesible : public QAccessibleWidget
{
public:
    // The controlling signal is added only if the card is pulsable when its interface is made.
    // role() asks again on each call.
    explicit TarjetaAccesible(Tarjeta *tarjeta)
        : QAccessibleWidget(tarjeta, tarjeta->pulsable() ? QAccessible::Button : QAccessible::Pane)
    {
        if (tarjeta->pulsable())
            addControllingSignal(QStringLiteral("pulsada()"));
    }

    QAccessible::Role role() const override
    {
        return tarjeta()->pulsable() ? QAccessible::Button : QAccessible::Pane;
    }
    QString text(QAccessible::Text t) const override
    {
        // An explicit accessible name wins. Otherwise a pulsable card is named by its visible
        // labels.
        if (t == QAccessible::Name && tarjeta()->accessibleName().isEmpty() && tarjeta()->pulsable())
            return Accesible::textoVisible(tarjeta());
        return QAccessibleWidget::text(t);
    }
    QRect rect() const override { return Accesible::rectEnPantalla(widget(), widget()->rect()); }
    QStringList actionNames() const override
    {
        return tarjeta()->pulsable() ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }
    void doAction(const QString &accion) override
    {
        // Emits pulsada directly instead of simulating a click; a disabled card ignores the press.
        if (accion == pressAction() && tarjeta()->pulsable() && tarjeta()->isEnabled())
            emit tarjeta()->pulsada();
        else
            QAccessibleWidget::doAction(accion);
    }

private:
    Tarjeta *tarjeta() const { return static_cast<Tarjeta *>(widget()); }
};

// Sheets and dialogs are dialogs named by their title: the dialog's own title, or
// the first text its content shows.
class CapaAccesible : public QAccessibleWidget
{
public:
    explicit CapaAccesible(Superposicion *capa) : QAccessibleWidget(capa, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        const auto *capa = static_cast<const Superposicion *>(widget());
        // Looks in the panel when there is one, else in the whole layer. It takes the first label
        // in findChildren order that is non-empty, visible within the layer and not rich text;
        // with none, the name is empty.
        const QWidget *donde = capa->panel() ? capa->panel() : capa;
        for (const QLabel *label : donde->findChildren<QLabel *>()) {
            if (!label->text().isEmpty() && label->isVisibleTo(capa) && label->textFormat() != Qt::RichText)
                return label->text();
        }
        return {};
    }
    QAccessible::State state() const override
    {
        QAccessible::State estado = QAccessibleWidget::state();
        // Always reported modal, whatever the base class says.
        estado.modal = true;
        return estado;
    }
    QRect rect() const override { return Accesible::rectEnPantalla(widget(), widget()->rect()); }
};

// An icon inside a text field: a button named by its tool tip ("Mostrar contraseña"),
// or, without one, a picture that only decorates (the magnifier of a search).
class IconoDeCampo : public QAccessibleWidget
{
public:
    // fabricaPropia builds this for widgets whose class name is QLineEditIconButton.
    explicit IconoDeCampo(QWidget *boton) : QAccessibleWidget(boton) {}

    QAccessible::Role role() const override { return esBoton() ? QAccessible::Button : QAccessible::Graphic; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->toolTip();
        return {};
    }
    QRect rect() const override { return Accesible::rectEnPantalla(widget(), widget()->rect()); }
    QStringList actionNames() const override
    {
        return esBoton() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &accion) override
    {
        if (accion == pressAction() && esBoton() && widget()->isEnabled())
            static_cast<QAbstractButton *>(widget())->click();
    }

private:
    // The tool tip both names the icon and decides its role; nombrarIcono sets the two together.
    bool esBoton() const { return !widget()->toolTip().isEmpty(); }
};

// Only the last overlay in Superposicion::abiertas() counts, and only within its own window. The
// overlay itself, what it contains and its ancestors are not covered, so the path down to the
// overlay stays in the tree.
bool tapado(const QWidget *widget)
{
    const QList<Superposicion *> capas = Superposicion::abiertas();
    if (capas.isEmpty())
        return false;
    const Superposicion *capa = capas.constLast();
    if (capa->window() != widget->window())
        return false;
    return capa != widget && !capa->isAncestorOf(widget) && !widget->isAncestorOf(capa);
}

// A widget shown through the scaled desktop view keeps the interface Qt or the kit
// gives it; this one answers for it with where it is drawn: Qt's own interfaces
// report a widget's unscaled size at its mapped corner, and have no hook to change it.
class EnVistaEscalada : public QAccessibleInterface
{
public:
    // Keeps the wrapped interface's id so the destructor can delete that interface together with
    // the wrapper.
    EnVistaEscalada(QWidget *widget, QAccessibleInterface *propia)
        : _widget(widget), _propia(propia), _id(QAccessible::uniqueId(propia))
    {
    }
    ~EnVistaEscalada() override { QAccessible::deleteAccessibleInterface(_id); }

    bool isValid() const override { return _widget && _propia->isValid(); }
    QObject *object() const override { return _propia->object(); }
    QWindow *window() const override { return _propia->window(); }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return _propia->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return _propia->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Scans from the last child backwards, so a later sibling drawn over an earlier one wins.
        // Covered widgets are skipped, because their wrappers report invisible.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *hijo = child(i);
            if (hijo && !hijo->state().invisible && hijo->rect().contains(x, y))
                return hijo;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override { return _propia->parent(); }
    QAccessibleInterface *child(int index) const override { return _propia->child(index); }
    int childCount() const override { return _propia->childCount(); }
    int indexOfChild(const QAccessibleInterface *hijo) const override { return _propia->indexOfChild(hijo); }
    QString text(QAccessible::Text t) const override { return _propia->text(t); }
    void setText(QAccessible::Text t, const QString &texto) override { _propia->setText(t, texto); }
    QRect rect() const override
    {
        // Computed from the widget through the scaled view; the wrapped interface's rect is never
        // used.
        return _widget ? Accesible::rectEnPantalla(_widget, _widget->rect()) : QRect();
    }
    QAccessible::Role role() const override { return _propia->role(); }
    QAccessible::State state() const override
    {
        QAccessible::State estado = _propia->state();
        // What a sheet or dialog covers leaves the tree while it shows.
        if (_widget && tapado(_widget))
            estado.invisible = true;
        return estado;
    }
    QColor foregroundColor() const override { return _propia->foregroundColor(); }
    QColor backgroundColor() const override { return _propia->backgroundColor(); }
    // Delegated so the action, text or value interfaces of the wrapped interface stay reachable
    // through the wrapper.
    void *interface_cast(QAccessible::InterfaceType type) override { return _propia->interface_cast(type); }

private:
    QPointer<QWidget> _widget;
    QAccessibleInterface *_propia;
    QAccessible::Id _id;
};

// Set while the interface a wrapper stands for is being made.
bool envolviendo = false;

QAccessibleInterface *fabricaPropia(const QString &clase, QObject *objeto);

// Qt asks factories once per class name along the widget's meta-object chain. Wrapping happens
// only for the most-derived name; a superclass name, or the nested query below, goes to
// fabricaPropia.
QAccessibleInterface *fabrica(const QString &clase, QObject *objeto)
{
    auto *widget = qobject_cast<QWidget *>(objeto);
    if (!widget)
        return nullptr;
    // Every widget: an interface is made as soon as a widget is built, before it is
    // placed in the scaled view, and stays for the widget's life.
    if (envolviendo || clase != QLatin1String(widget->metaObject()->className()))
        return fabricaPropia(clase, objeto);
    // The flag routes the nested query's call back into this factory to fabricaPropia, so the
    // widget is not wrapped twice.
    envolviendo = true;
    QAccessibleInterface *propia = QAccessible::queryAccessibleInterface(widget);
    envolviendo = false;
    // When nothing answers for the widget, there is no wrapper either, and Qt goes on to the next
    // class name.
    return propia ? new EnVistaEscalada(widget, propia) : nullptr;
}

QHash<QString, Accesible::Creador> &creadores()
{
    // Created on first use; keyed by the class name exactly as Qt passes it to the factory.
    static QHash<QString, Accesible::Creador> mapa;
    return mapa;
}

QAccessibleInterface *fabricaPropia(const QString &clase, QObject *objeto)
{
    auto *widget = qobject_cast<QWidget *>(objeto);
    if (!widget)
        return nullptr;
    // A registered creator takes precedence over every built-in case below.
    if (const Accesible::Creador crear = creadores().value(clase))
        return crear(widget);
    if (clase == QLatin1String("QLineEditIconButton"))
        return new IconoDeCampo(widget);
    if (clase == QLatin1String("Tarjeta"))
        return new TarjetaAccesible(static_cast<Tarjeta *>(widget));
    if (clase == QLatin1String("Dialogo") || clase == QLatin1String("HojaInferior"))
        return new CapaAccesible(static_cast<Superposicion *>(widget));
    const QVariant rol = widget->property(kRolPropiedad);
    // The role property is honoured only for the most-derived class name, so a widget gets one
    // QAccessibleWidget rather than one per base class.
    if (rol.isValid() && clase == QLatin1String(widget->metaObject()->className()))
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(rol.toInt()));
    return nullptr;
}

} // namespace

namespace Accesible {

void instalar()
{
    // The lambda runs once per process, however many times instalar is called. The filter is added
    // only if an application object exists at that first call.
    static const bool hecho = [] {
        QAccessible::installFactory(fabrica);
        if (qApp)
            qApp->installEventFilter(new TecladoDeBotones(qApp));
        return true;
    }();
    Q_UNUSED(hecho);
}

void registrar(const char *clase, Creador crear)
{
    instalar();
    // Installs first, so the creator is consulted from then on.
    creadores().insert(QString::fromLatin1(clase), crear);
}

void nombrarIcono(QWidget *boton, const QString &texto)
{
    // The same text goes to both, because IconoDeCampo reads the tool tip for both the name and
    // the role.
    boton->setToolTip(texto);
    boton->setAccessibleName(texto);
}

void pulsarConEnter(QAbstractButton *boton)
{
    boton->installEventFilter(new EnterPulsa(boton));
}

QString textoVisible(const QWidget *widget)
{
    QStringList partes;
    // Labels are taken in findChildren order, visible relative to the widget and not blank, each
    // with its whitespace simplified. For example, "Mesa 4" and " 12,50 € " become "Mesa 4, 12,50
    // €"; with no such label the result is empty.
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->isVisibleTo(widget) && !label->text().trimmed().isEmpty())
            partes.append(label->text().simplified());
    }
    return partes.join(QStringLiteral(", "));
}

QRect rectEnPantalla(const QWidget *widget, const QRect &rect)
{
    if (!widget)
        return {};
    const QWidget *raiz = widget->window();
    const QGraphicsProxyWidget *proxy = raiz->graphicsProxyWidget();
    // Without a proxy in a scene with a view, plain mapToGlobal is enough.
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
        return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
    // Inside a scaled view: through the proxy, the scene and the view's transform,
    // as the view draws it.
    const QGraphicsView *vista = proxy->scene()->views().constFirst();
    const QRectF enRaiz(QPointF(widget->mapTo(raiz, rect.topLeft())), QSizeF(rect.size()));
    const QRectF enVista = vista->viewportTransform().mapRect(proxy->mapRectToScene(enRaiz));
    const QPoint origen = vista->viewport()->mapToGlobal(QPoint(0, 0));
    // For example, a view scaled by 1.5, a proxy at the scene origin, a viewport at screen (0,0)
    // and a 100×40 widget at (10,20) in its window give (15,30) 150×60.
    return enVista.toAlignedRect().translated(origen);
}

void setRol(QWidget *widget, QAccessible::Role rol)
{
    instalar();
    widget->setProperty(kRolPropiedad, int(rol));
}

void anunciar(QWidget *origen)
{
    QStringList textos;
    // Unlike textoVisible, hidden labels count too; the joined text becomes the accessible name
    // just before the Alert event is posted.
    for (const QLabel *label : origen->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            textos.append(label->text());
    }
    origen->setAccessibleName(textos.join(QStringLiteral(", ")));
    QAccessibleEvent alerta(origen, QAccessible::Alert);
    QAccessible::updateAccessibility(&alerta);
}

void pintarAnilloFoco(QPainter &painter, const QRectF &rect, qreal radio)
{
    const qreal ancho = AnilloFoco::ancho;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AnilloFoco::color(), ancho));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half the width keeps the whole stroke inside
    // rect.
    const qreal m = ancho / 2.0;
    painter.drawRoundedRect(rect.adjusted(m, m, -m, -m), radio, radio);
    painter.restore();
}

} // namespace Accesible

ContenedorAccesible::ContenedorAccesible(QWidget *widget, QAccessible::Role rol)
    : QAccessibleWidget(widget, rol)
{
}

ContenedorAccesible::~ContenedorAccesible()
{
    // Items keep a plain pointer to this container, so every registered one is deleted with it.
    for (const QAccessible::Id id : std::as_const(_hijos))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *ContenedorAccesible::interfazDe(int fila, int parte) const
{
    // One interface per (fila, parte) pair, created on first request and kept until destruction. A
    // removed index keeps its interface, which then reports invalid.
    const quint64 k = clave(fila, parte);
    const auto it = _hijos.constFind(k);
    if (it != _hijos.cend())
        return QAccessible::accessibleInterface(it.value());
    auto *nueva = new ElementoAccesible(this, fila, parte);
    _hijos.insert(k, QAccessible::registerAccessibleInterface(nueva));
    return nueva;
}

int ContenedorAccesible::childCount() const
{
    // Only items count here; parts are children of their item.
    return elementos();
}

QAccessibleInterface *ContenedorAccesible::child(int index) const
{
    if (index < 0 || index >= elementos())
        return nullptr;
    return interfazDe(index, -1);
}

int ContenedorAccesible::indexOfChild(const QAccessibleInterface *hijo) const
{
    for (auto it = _hijos.cbegin(); it != _hijos.cend(); ++it) {
        // Only interfaces already created are searched. A low word of 0 marks a whole item, and
        // its row is the high word.
        if (QAccessible::accessibleInterface(it.value()) == hijo && (it.key() & 0xffffffffu) == 0)
            return int(it.key() >> 32);
    }
    return -1;
}

QAccessibleInterface *ContenedorAccesible::childAt(int x, int y) const
{
    for (int i = 0; i < elementos(); ++i) {
        QAccessibleInterface *hijo = child(i);
        // Invisible items are skipped. Inside a hit item, a part containing the point is
        // preferred, and the item itself is returned when none does.
        if (hijo->state().invisible)
            continue;
        if (hijo->rect().contains(x, y)) {
            QAccessibleInterface *parte = hijo->childAt(x, y);
            return parte ? parte : hijo;
        }
    }
    return nullptr;
}

QAccessibleInterface *ContenedorAccesible::focusChild() const
{
    for (int i = 0; i < elementos(); ++i) {
        // Only whole items are asked about focus; parts are never returned.
        const auto e = elemento(i, -1);
        if (e && e->estado.focused)
            return child(i);
    }
    return nullptr;
}

QRect ContenedorAccesible::rect() const
{
    return Accesible::rectEnPantalla(widget(), widget()->rect());
}
