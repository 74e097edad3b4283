/*
 * Lists a business's till spaces (rooms) and tables in two tabs, with one floating button that
 * adds to whichever tab is showing. `_load` fetches spaces, then tables, through the loader, and
 * `_mostrar` rebuilds both card lists from those stored copies. Each card wires its buttons to
 * coroutines that edit, delete, toggle a table's status or open a table's order. Editors are plain
 * widgets built on each call and shown as a dialog by `_editarEn`. Their save buttons pass a
 * deferred service call to `_guardarEditor`, and a dialog that closes with `true` triggers a
 * reload.
 */
#include "screens/tpvspacesscreen.h"

#include "core/errors.h"
#include "screens/destinos.h"
#include "services/tpvspacesservice.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/boton.h"
#include "widgets/botonflotante.h"
#include "widgets/campotexto.h"
#include "widgets/carga.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/punto.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"
#include "widgets/trazos.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// Size given to `Punto` for the colour dot on each space card.
constexpr int kPunto = 14;
// Side of each square colour swatch; it also sets the editor's minimum width below.
constexpr int kMuestra = 36;
// Room for the eight swatches in a row.
constexpr int kAnchoEditor = 8 * kMuestra + 7 * AppSpacing::items;
// Room at the bottom so the floating button never hides the last card.
constexpr std::chrono::milliseconds kAvisoSinEspacios{4000};

// One colour of the space editor: a dot, ringed in ink when it is the chosen one.
class Muestra : public QAbstractButton
{
public:
    // Checkable plus auto-exclusive makes swatches that share a parent act as radio buttons:
    // checking one unchecks the others.
    Muestra(const QColor &color, QWidget *parent) : QAbstractButton(parent), _color(color)
    {
        setCheckable(true);
        setAutoExclusive(true);
        setFixedSize(kMuestra, kMuestra);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With a 36-px swatch the outer circle is 30 px across. When checked, the fill shrinks to
        // 24 px and a 3-px ink ring is drawn on the 30-px circle, leaving a thin gap between ring
        // and fill.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(isChecked() ? r.adjusted(3, 3, -3, -3) : r);
        if (isChecked()) {
            p.setPen(QPen(AppColors::ink, 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
        }
    }

private:
    QColor _color;
};

// Square, borderless icon button sized to the theme's touch target; the tooltip text also goes to
// `Accesible::nombrarIcono`.
QToolButton *botonIcono(const QByteArray &trazo, const QColor &color, const QString &tooltip, QWidget *parent)
{
    auto *boton = new QToolButton(parent);
    boton->setIcon(Trazos::icono(trazo, color));
    boton->setIconSize(QSize(22, 22));
    Accesible::nombrarIcono(boton, tooltip);
    boton->setAutoRaise(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFixedSize(appTheme().touchTarget, appTheme().touchTarget);
    return boton;
}

// Centred, wrapping label in the secondary text colour for an empty list; its object name lets it
// be found by name.
QLabel *textoVacio(const QString &texto, const QString &nombre, QWidget *parent)
{
    QLabel *label = etiqueta(texto, AppFonts::font(AppType::bodyLarge, 500), AppColors::secondaryText, parent,
                             Ajuste::partir);
    label->setObjectName(nombre);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TpvSpacesScreen::TpvSpacesScreen(QWidget *parent) : PantallaLista(QStringLiteral("Espacios y mesas"), parent)
{
    setObjectName(QStringLiteral("tpvSpacesScreen"));
    _pestanas = new QTabBar(this);
    _pestanas->setObjectName(QStringLiteral("pestanas"));
    _pestanas->addTab(QStringLiteral("Espacios"));
    _pestanas->addTab(QStringLiteral("Mesas"));
    _pestanas->setExpanding(true);
    _pestanas->setDrawBase(false);
    // Its look is the application's rule for tabs on the title band.
    _pestanas->setProperty("barra", QStringLiteral("titulo"));
    _pestanas->setAutoFillBackground(true);
    // Under the title bar, above the body, and next after "Actualizar" for the keyboard.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, _pestanas);
    setTabOrder(_refrescar, _pestanas);

    // Both lists share one stacked layout, so the tab index is the page index: 0 is spaces, 1 is
    // tables.
    _listas = new QWidget(_cuerpoVista);
    _paginas = new QStackedLayout(_listas);
    // Created without a parent and passed to `_crearLista` along with the list it belongs to.
    _sinEspacios =
        textoVacio(QStringLiteral("No tienes ningún espacio creado.\nAñade uno (ej. Terraza, Salón, Barra)."),
                   QStringLiteral("sinEspacios"), nullptr);
    _sinMesas =
        textoVacio(QStringLiteral("No tienes ninguna mesa creada.\nAñade una y asígnala a un espacio."),
                   QStringLiteral("sinMesas"), nullptr);
    const Lista espacios =
        _crearLista(AppSpacing::groups, AppSpacing::floatingButtonRoom, AppSpacing::sections, _sinEspacios);
    const Lista mesas =
        _crearLista(AppSpacing::groups, AppSpacing::floatingButtonRoom, AppSpacing::sections, _sinMesas);
    _scrollEspacios = espacios.scroll;
    _filasEspacios = espacios.filas;
    _scrollMesas = mesas.scroll;
    _filasMesas = mesas.filas;
    _paginas->addWidget(_scrollEspacios);
    _paginas->addWidget(_scrollMesas);
    _cuerpo->addWidget(_listas);

    // Starts with the spaces text because tab 0 is current; `_pestanaCambiada` swaps the text on
    // each tab change.
    _flotante = _crearAnadir(QStringLiteral("Añadir espacio"), QStringLiteral("anadir"),
                             Trazos::icono(Trazos::kMas, AppColors::onColor));
    connect(_pestanas, &QTabBar::currentChanged, this, &TpvSpacesScreen::_pestanaCambiada);
    connect(_flotante, &QPushButton::clicked, this, &TpvSpacesScreen::_anadir);
    _empezar();
}

// Singular only for exactly one: 0 gives "0 mesas", 1 gives "1 mesa", 5 gives "5 mesas".
QString TpvSpacesScreen::textoMesas(qint64 cuantas)
{
    return QString::number(cuantas) + (cuantas == 1 ? QStringLiteral(" mesa") : QStringLiteral(" mesas"));
}

// "Terraza" with capacity 4 gives "Terraza · 4 pax"; with no capacity it gives "Terraza". A
// capacity of 0 is still present and gives "Terraza · 0 pax".
QString TpvSpacesScreen::detalleMesa(const TpvTable &mesa)
{
    if (!mesa.capacity)
        return mesa.spaceName;
    return mesa.spaceName + QStringLiteral(" · ") + QString::number(*mesa.capacity) + QStringLiteral(" pax");
}

void TpvSpacesScreen::_pestanaCambiada(int indice)
{
    // The tab change is settled at once here (no sliding pages), so the label follows it.
    _pestana = indice;
    // `_pestana` is what `_anadir` reads to decide which editor to open.
    _paginas->setCurrentIndex(indice);
    _flotante->setText(indice == 0 ? QStringLiteral("Añadir espacio") : QStringLiteral("Añadir mesa"));
    _flotante->colocar();
}

void TpvSpacesScreen::_anadir()
{
    // Tab 0 opens an empty space editor and any other tab an empty table editor. The coroutine
    // runs detached, with an empty continuation tied to this screen.
    if (_pestana == 0)
        QCoro::connect(_editarEspacio(std::nullopt), this, [] {});
    else
        QCoro::connect(_editarMesa(std::nullopt), this, [] {});
}

namespace {
struct EspaciosYMesas
{
    QList<TpvSpace> espacios;
    QList<TpvTable> mesas;
};
} // namespace

// The two requests run one after the other, and the tables request starts only once the spaces
// have returned. A throw from either ends the fetch before it yields a result; otherwise the
// second lambda replaces both stored lists.
QCoro::Task<void> TpvSpacesScreen::_load()
{
    return _carga->cargar<EspaciosYMesas>(
        []() -> QCoro::Task<EspaciosYMesas> {
            TpvSpacesService servicio;
            EspaciosYMesas respuesta;
            respuesta.espacios = co_await servicio.getSpaces();
            respuesta.mesas = co_await servicio.getTables();
            co_return respuesta;
        },
        [this](EspaciosYMesas respuesta) {
            _espacios = std::move(respuesta.espacios);
            _mesas = std::move(respuesta.mesas);
        });
}

// A new room goes after every room there is.
qint64 TpvSpacesScreen::_siguienteOrden() const
{
    // Starting at -1 gives the first space order 0. With orders 0, 3 and 1 the next is 4, so gaps
    // are kept rather than filled.
    qint64 ultimo = -1;
    for (const TpvSpace &espacio : _espacios)
        ultimo = std::max(ultimo, espacio.sortOrder);
    return ultimo + 1;
}

void TpvSpacesScreen::_mostrar()
{
    // Until the rooms have loaded, adding a table would wrongly say there are none.
    _flotante->setEnabled(!_espacios.isEmpty() || (!_carga->cargando() && _carga->error().isEmpty()));
    // A true result leaves the lists as they are and the body on whatever the loader shows.
    if (_carga->mostrarEstado())
        return;
    _llenarEspacios();
    _llenarMesas();
    _cuerpo->setCurrentWidget(_listas);
}

void TpvSpacesScreen::_llenarEspacios()
{
    // Rows are rebuilt from the stored list on each call, after `vaciar` on the old ones.
    vaciar(_filasEspacios);
    _sinEspacios->setVisible(_espacios.isEmpty());
    for (const TpvSpace &espacio : std::as_const(_espacios))
        _filasEspacios->addWidget(_tarjetaEspacio(espacio, _filasEspacios->parentWidget()));
}

void TpvSpacesScreen::_llenarMesas()
{
    vaciar(_filasMesas);
    _sinMesas->setVisible(_mesas.isEmpty());
    for (const TpvTable &mesa : std::as_const(_mesas))
        _filasMesas->addWidget(_tarjetaMesa(mesa, _filasMesas->parentWidget()));
}

// Space card: colour dot, name, table count and a delete button; tapping the card opens the
// editor. The lambdas hold a copy of the space, so the card acts on the values it was built from
// even after `_espacios` is replaced.
Tarjeta *TpvSpacesScreen::_tarjetaEspacio(const TpvSpace &espacio, QWidget *padre)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(padre);
    tarjeta->setObjectName(QStringLiteral("espacio_%1").arg(espacio.id));
    tarjeta->setPulsable(true);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::sections);
    auto *punto = new Punto(AppColors::parse(espacio.color), kPunto, tarjeta);
    punto->setObjectName(QStringLiteral("color"));
    fila->addWidget(punto);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    QLabel *nombre = etiqueta(espacio.name, AppFonts::font(AppType::title, 800), theme.text, tarjeta);
    nombre->setObjectName(QStringLiteral("nombre"));
    textos->addWidget(nombre);
    QLabel *mesas = etiqueta(textoMesas(espacio.tableCount), AppFonts::font(AppType::body),
                             theme.listRow.subtitle, tarjeta);
    mesas->setObjectName(QStringLiteral("mesas"));
    textos->addWidget(mesas);
    fila->addLayout(textos, 1);
    QToolButton *eliminar =
        botonIcono(Trazos::kBorrar, AppColors::negative, QStringLiteral("Eliminar"), tarjeta);
    eliminar->setObjectName(QStringLiteral("eliminar"));
    fila->addWidget(eliminar);
    connect(eliminar, &QToolButton::clicked, this,
            [this, espacio] { QCoro::connect(_deleteSpace(espacio), this, [] {}); });
    connect(tarjeta, &Tarjeta::pulsada, this,
            [this, espacio] { QCoro::connect(_editarEspacio(espacio), this, [] {}); });
    return tarjeta;
}

// Table card: name, space and capacity, an edit button for occupied tables only, a delete button
// and a status chip. The edit button exists because tapping an occupied card opens its order
// instead of the editor.
Tarjeta *TpvSpacesScreen::_tarjetaMesa(const TpvTable &mesa, QWidget *padre)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(padre);
    tarjeta->setObjectName(QStringLiteral("mesa_%1").arg(mesa.id));
    tarjeta->setPulsable(true);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::items);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    QLabel *nombre = etiqueta(mesa.name, AppFonts::font(AppType::title, 800), theme.text, tarjeta);
    nombre->setObjectName(QStringLiteral("nombre"));
    textos->addWidget(nombre);
    QLabel *detalle =
        etiqueta(detalleMesa(mesa), AppFonts::font(AppType::body), theme.listRow.subtitle, tarjeta);
    detalle->setObjectName(QStringLiteral("detalle"));
    textos->addWidget(detalle);
    fila->addLayout(textos, 1);
    if (mesa.isOccupied()) {
        QToolButton *editar =
            botonIcono(Trazos::kLapiz, theme.scheme.primary, QStringLiteral("Editar"), tarjeta);
        editar->setObjectName(QStringLiteral("editar"));
        fila->addWidget(editar);
        connect(editar, &QToolButton::clicked, this,
                [this, mesa] { QCoro::connect(_editarMesa(mesa), this, [] {}); });
    }
    QToolButton *eliminar =
        botonIcono(Trazos::kBorrar, AppColors::negative, QStringLiteral("Eliminar"), tarjeta);
    eliminar->setObjectName(QStringLiteral("eliminar"));
    fila->addWidget(eliminar);
    connect(eliminar, &QToolButton::clicked, this,
            [this, mesa] { QCoro::connect(_deleteTable(mesa), this, [] {}); });
    auto *estado = new Chip(mesa.isOccupied() ? QStringLiteral("Ocupada") : QStringLiteral("Libre"),
                            mesa.isOccupied() ? AppColors::warning : AppColors::positive, tarjeta);
    estado->setObjectName(QStringLiteral("estado"));
    estado->setAlternable(false);
    // The chip's selected look follows the table's status; its click goes to `_toggleTableStatus`,
    // which asks the service for the change.
    estado->setSeleccionado(mesa.isOccupied());
    fila->addWidget(estado);
    connect(estado, &QAbstractButton::clicked, this,
            [this, mesa] { QCoro::connect(_toggleTableStatus(mesa), this, [] {}); });
    // A free table opens the editor; an occupied one opens its order.
    connect(tarjeta, &Tarjeta::pulsada, this, [this, mesa] {
        if (mesa.isOccupied())
            QCoro::connect(_openTableOrder(mesa), this, [] {});
        else
            QCoro::connect(_editarMesa(mesa), this, [] {});
    });
    return tarjeta;
}

// --- Editors ----------------------------------------------------------------------------

Boton *TpvSpacesScreen::_botonesEditor(QWidget *editor, bool nuevo, std::function<void()> guardar)
{
    // Appends a Cancel/Save row to the editor. The editor must have a `QVBoxLayout` and a
    // `CampoTexto` named "nombre", because both are used without a null check. Save stays enabled
    // only while the trimmed name is non-empty, so "   " keeps it disabled.
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, editor);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    auto *guardarBoton = new Boton(nuevo ? QStringLiteral("Crear") : QStringLiteral("Guardar"),
                                   Boton::Variante::relleno, editor);
    guardarBoton->setObjectName(QStringLiteral("guardar"));
    botones->addWidget(cancelar);
    botones->addWidget(guardarBoton);
    static_cast<QVBoxLayout *>(editor->layout())->addLayout(botones);
    auto *nombre = editor->findChild<CampoTexto *>(QStringLiteral("nombre"));
    const auto habilitar = [nombre, guardarBoton] {
        guardarBoton->setEnabled(!nombre->texto().trimmed().isEmpty());
    };
    habilitar();
    connect(nombre->edit(), &QLineEdit::textChanged, guardarBoton, habilitar);
    // Cancel closes with no value, which `_editarEn` reads as not saved, so nothing reloads.
    connect(cancelar, &QPushButton::clicked, editor, [editor] { Superposicion::cerrarCon(editor); });
    connect(guardarBoton, &QPushButton::clicked, this, std::move(guardar));
    // Queued, so focus is set from the event loop after `_editarEn` has put the editor on screen.
    QMetaObject::invokeMethod(nombre->edit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    return guardarBoton;
}

QCoro::Task<void> TpvSpacesScreen::_guardarEditor(QPointer<QWidget> editor, Cambio guardado)
{
    // Save is disabled while the call runs so a second click cannot send it twice.
    auto *guardar = editor->findChild<Boton *>(QStringLiteral("guardar"));
    guardar->setEnabled(false);
    QString error;
    try {
        // Only `std::exception` subclasses are caught; their text comes from `displayMessage`.
        co_await guardado();
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    // If the dialog closed during the await, the editor and its Save button are gone, so this
    // check must come before either is touched.
    if (!editor)
        co_return;
    if (!error.isEmpty()) {
        // On failure the dialog stays open, Save is usable again and the message is shown over the
        // editor.
        guardar->setEnabled(true);
        Mensajero::avisar(editor, error);
        co_return;
    }
    // Closing with `true` is what makes `_editarEn` reload the lists.
    Superposicion::cerrarCon(editor, true);
}

QCoro::Task<void> TpvSpacesScreen::_editarEn(QWidget *editor, QString titulo)
{
    // Guards the reload in case the screen is destroyed while the dialog is open.
    QPointer<TpvSpacesScreen> self(this);
    const QVariant guardado =
        co_await mostrarDialogo(this, editor, OpcionesDialogo{std::move(titulo), {}, true});
    if (!self || !guardado.toBool())
        co_return;
    // Reloads only after a save, so a cancelled dialog costs no request.
    co_await _load();
}

// --- Space editor --------------------------------------------------------------------

QCoro::Task<void> TpvSpacesScreen::_editarEspacio(std::optional<TpvSpace> espacio)
{
    auto *editor = new QWidget;
    editor->setObjectName(QStringLiteral("editorEspacio"));
    editor->setMinimumWidth(kAnchoEditor);
    auto *columna = new QVBoxLayout(editor);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(AppSpacing::sections);
    auto *nombre = new CampoTexto(QStringLiteral("Nombre (ej. Terraza, Salón, Barra)"), {}, editor);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->edit()->setMaxLength(100);
    nombre->setTexto(espacio ? espacio->name : QString());
    columna->addWidget(nombre);
    columna->addWidget(
        etiqueta(QStringLiteral("Color"), AppFonts::font(AppType::body, 700), appTheme().text, editor));
    auto *muestras = new QHBoxLayout;
    muestras->setSpacing(AppSpacing::items);
    // A new space preselects the first colour choice.
    const QString elegido = espacio ? espacio->color : ColorChoices::spaces.first();
    bool marcado = false;
    for (int i = 0; i < ColorChoices::spaces.size(); ++i) {
        auto *muestra = new Muestra(AppColors::parse(ColorChoices::spaces.at(i)), editor);
        muestra->setObjectName(QStringLiteral("color_%1").arg(i));
        muestra->setProperty("valor", ColorChoices::spaces.at(i));
        // Matching ignores case, and only the first matching swatch is checked. A stored colour
        // not in the list checks none, yet it is still saved unless a swatch is tapped.
        if (!marcado && ColorChoices::spaces.at(i).compare(elegido, Qt::CaseInsensitive) == 0) {
            muestra->setChecked(true);
            marcado = true;
        }
        muestras->addWidget(muestra);
    }
    muestras->addStretch(1);
    // The space's own colour stays chosen until a swatch is tapped, even when it is not one of them.
    editor->setProperty("color", elegido);
    // Each swatch click writes its value into the editor's "color" property, which
    // `_guardarEspacio` reads.
    for (Muestra *muestra : editor->findChildren<Muestra *>())
        connect(muestra, &QAbstractButton::clicked, editor,
                [editor, muestra] { editor->setProperty("color", muestra->property("valor")); });
    columna->addLayout(muestras);
    // The editor pointer is wrapped in a `QPointer` at click time so the save coroutine can tell
    // if the dialog closed.
    _botonesEditor(editor, !espacio, [this, editor, espacio] {
        QCoro::connect(_guardarEspacio(QPointer<QWidget>(editor), espacio), this, [] {});
    });
    co_await _editarEn(editor, espacio ? QStringLiteral("Editar espacio") : QStringLiteral("Nuevo espacio"));
}

QCoro::Task<void> TpvSpacesScreen::_guardarEspacio(QPointer<QWidget> editor, std::optional<TpvSpace> espacio)
{
    if (!editor)
        co_return;
    // The name is checked again here even though Save is disabled while it is empty.
    const QString nombre = editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->texto().trimmed();
    const QString color = editor->property("color").toString();
    if (nombre.isEmpty())
        co_return;
    // An existing space keeps its order; a new one goes after the last.
    const qint64 orden = espacio ? espacio->sortOrder : _siguienteOrden();
    // The lambda captures values only; the service call runs when `_guardarEditor` awaits it.
    const Cambio guardado = [espacio, nombre, color, orden]() -> QCoro::Task<void> {
        TpvSpacesService servicio;
        if (espacio)
            co_await servicio.updateSpace(espacio->id, nombre, color, orden);
        else
            co_await servicio.createSpace(nombre, color, orden);
    };
    co_await _guardarEditor(editor, guardado);
}

// --- Table editor --------------------------------------------------------------------

QCoro::Task<void> TpvSpacesScreen::_editarMesa(std::optional<TpvTable> mesa)
{
    // Every table belongs to a space, so with none loaded a 4-second notice appears instead of the
    // editor.
    if (_espacios.isEmpty()) {
        Mensajero::avisar(this,
                          QStringLiteral("Crea primero un espacio (ej. Terraza) antes de añadir mesas."),
                          Mensajero::Tipo::normal, kAvisoSinEspacios);
        co_return;
    }
    auto *editor = new QWidget;
    editor->setObjectName(QStringLiteral("editorMesa"));
    editor->setMinimumWidth(kAnchoEditor);
    auto *columna = new QVBoxLayout(editor);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(AppSpacing::sections);
    auto *nombre = new CampoTexto(QStringLiteral("Nombre (ej. Mesa 1)"), {}, editor);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->edit()->setMaxLength(100);
    nombre->setTexto(mesa ? mesa->name : QString());
    columna->addWidget(nombre);
    auto *aforo = new CampoTexto(QStringLiteral("Aforo (opcional)"), {}, editor);
    aforo->setObjectName(QStringLiteral("aforo"));
    aforo->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Nine characters keep the number well inside `qint64`, so `toLongLong` cannot overflow here.
    aforo->edit()->setMaxLength(9);
    aforo->setTexto(mesa && mesa->capacity ? QString::number(*mesa->capacity) : QString());
    columna->addWidget(aforo);
    columna->addWidget(
        etiqueta(QStringLiteral("Espacio"), AppFonts::font(AppType::body, 700), appTheme().text, editor));
    auto *espacio = new QComboBox(editor);
    espacio->setObjectName(QStringLiteral("espacio"));
    espacio->setMinimumHeight(appTheme().touchTarget);
    // Each item's data holds the space id that `_guardarMesa` saves.
    for (const TpvSpace &uno : std::as_const(_espacios))
        espacio->addItem(uno.name, uno.id);
    // A new table gets the first space. For an existing table, `findData` gives -1 when its space
    // is not among those loaded, and that also falls back to the first space.
    const int actual = mesa ? espacio->findData(mesa->spaceId) : 0;
    espacio->setCurrentIndex(actual < 0 ? 0 : actual);
    columna->addWidget(espacio);
    _botonesEditor(editor, !mesa, [this, editor, mesa] {
        QCoro::connect(_guardarMesa(QPointer<QWidget>(editor), mesa), this, [] {});
    });
    co_await _editarEn(editor, mesa ? QStringLiteral("Editar mesa") : QStringLiteral("Nueva mesa"));
}

QCoro::Task<void> TpvSpacesScreen::_guardarMesa(QPointer<QWidget> editor, std::optional<TpvTable> mesa)
{
    if (!editor)
        co_return;
    const QString nombre = editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->texto().trimmed();
    bool esNumero = false;
    const qint64 leido =
        editor->findChild<CampoTexto *>(QStringLiteral("aforo"))->texto().trimmed().toLongLong(&esNumero);
    // What does not read as a whole number (nothing typed included) saves without capacity.
    const std::optional<qint64> aforo = esNumero ? std::optional<qint64>(leido) : std::nullopt;
    // The space id comes from the selected item's data, not from its visible name.
    const qint64 espacio =
        editor->findChild<QComboBox *>(QStringLiteral("espacio"))->currentData().toLongLong();
    if (nombre.isEmpty())
        co_return;
    const Cambio guardado = [mesa, nombre, aforo, espacio]() -> QCoro::Task<void> {
        TpvSpacesService servicio;
        // An update sends the table's existing sort order; a create sends none.
        if (mesa)
            co_await servicio.updateTable(mesa->id, nombre, aforo, espacio, mesa->sortOrder);
        else
            co_await servicio.createTable(nombre, aforo, espacio);
    };
    co_await _guardarEditor(editor, guardado);
}

// --- Status, deletion, the order -----------------------------------------------------

QCoro::Task<void> TpvSpacesScreen::_toggleTableStatus(TpvTable mesa)
{
    // Checked after the confirmation, because the screen may be destroyed while the question is
    // open.
    QPointer<TpvSpacesScreen> self(this);
    // Freeing a table drops it from service while its bill may still be open: ask first.
    if (mesa.isOccupied()) {
        const bool seguro = co_await confirmar(
            this, QStringLiteral("Liberar mesa"),
            QStringLiteral("¿Marcar \"%1\" como libre? Si tiene una cuenta abierta, cóbrala o muévela antes.")
                .arg(mesa.name),
            QStringLiteral("Liberar"), true);
        if (!self || !seguro)
            co_return;
    }
    const qint64 id = mesa.id;
    // The new status is the opposite of the one the card was built with, not of any status fetched
    // since.
    const TpvTableStatus estado = mesa.isOccupied() ? TpvTableStatus::free : TpvTableStatus::occupied;
    const Cambio cambio = [id, estado]() -> QCoro::Task<void> {
        co_await TpvSpacesService().updateTableStatus(id, estado);
    };
    co_await _cambiar(cambio);
}

QCoro::Task<void> TpvSpacesScreen::_deleteSpace(TpvSpace espacio)
{
    const qint64 id = espacio.id;
    // Only the id is captured, so the deferred call does not depend on the space copy.
    const Cambio borrado = [id]() -> QCoro::Task<void> { co_await TpvSpacesService().deleteSpace(id); };
    co_await _borrar(QStringLiteral("Eliminar espacio"),
                     QStringLiteral("¿Seguro que quieres eliminar \"%1\"?").arg(espacio.name),
                     QStringLiteral("Eliminar"), borrado);
}

QCoro::Task<void> TpvSpacesScreen::_deleteTable(TpvTable mesa)
{
    const qint64 id = mesa.id;
    const Cambio borrado = [id]() -> QCoro::Task<void> { co_await TpvSpacesService().deleteTable(id); };
    co_await _borrar(QStringLiteral("Eliminar mesa"),
                     QStringLiteral("¿Seguro que quieres eliminar \"%1\"?").arg(mesa.name),
                     QStringLiteral("Eliminar"), borrado);
}

QCoro::Task<void> TpvSpacesScreen::_openTableOrder(TpvTable mesa)
{
    // Only a whole charge comes back with its ticket id; anything else leaves the lists as they were.
    const Aceptar cobrada = [](const QVariant &ticket) { return ticket.isValid(); };
    co_await _abrir(Destinos::crearMesa(mesa.id, mesa.name), cobrada);
}
