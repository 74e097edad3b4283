/*
 * Lets the back office list, create, edit and delete product families. FamiliasScreen builds on
 * PantallaLista: it loads the families through FamiliaService and draws one card per family with a
 * coloured initial square. A new family or a tapped card opens FamiliaEditor as a sheet, and the
 * list reloads when the sheet closes with true. The editor keeps its working colour, combination
 * target and quick notes in members, redraws the circles and chips from them after each change,
 * and only on save turns them into a FamiliaWrite.
 */
#include "screens/familiasscreen.h"

#include "core/errors.h"
#include "services/familiaservice.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/boton.h"
#include "widgets/botonflotante.h"
#include "widgets/campotexto.h"
#include "widgets/carga.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/filafluida.h"
#include "widgets/interruptor.h"
#include "widgets/mensajero.h"
#include "widgets/panelestado.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"
#include "widgets/trazos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Diameter of a palette circle. The button is 8 px larger (451), leaving 4 px on each side for the
// selection ring that is drawn outside the fill.
constexpr int kCirculo = 36;

// Section heading used for the colour, combination and quick-note blocks: caption size at weight
// 800, in the list subtitle colour.
QLabel *seccion(const QString &texto, QWidget *parent)
{
    return etiqueta(texto, AppFonts::font(AppType::caption, 800), appTheme().listRow.subtitle, parent);
}

// One colour of the palette: a filled circle; the chosen one has a dark ring and a white check.
class CirculoColor : public QAbstractButton
{
public:
    // The colour string is parsed once for painting and is also the accessible name of this
    // icon-only button. The editor makes it checkable (571); nothing here does.
    CirculoColor(const QString &color, QWidget *parent)
        : QAbstractButton(parent), _color(AppColors::parse(color))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kCirculo + 8, kCirculo + 8);
        Accesible::nombrarIcono(this, color);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With the 44 px widget this gives a 36 px circle, centred by the 4 px inset.
        const QRectF circulo = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (isChecked()) {
            p.setPen(QPen(appTheme().text, 3));
            p.setBrush(Qt::NoBrush);
            // The ring is drawn before the fill, grown by 2.5 px per side with a 3 px pen. Its
            // radius is 18 + 2.5 = 20.5, so the stroke spans 19 to 22 px from the centre: 1 px
            // clear of the 18 px fill and reaching the widget edge exactly.
            p.drawEllipse(circulo.adjusted(-2.5, -2.5, 2.5, 2.5));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(circulo);
        if (isChecked()) {
            QPainterPath marca;
            const QPointF c = circulo.center();
            // Check mark relative to the centre: from (-7, 0) down to (-2, 5), then up to (8, -5).
            // That is 15 px wide, inside the 36 px circle.
            marca.moveTo(c + QPointF(-7, 0));
            marca.lineTo(c + QPointF(-2, 5));
            marca.lineTo(c + QPointF(8, -5));
            p.setPen(QPen(AppColors::onColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(marca);
        }
    }

private:
    QColor _color;
};

} // namespace

// --- The initial square ----------------------------------------------------------------

CuadroInicial::CuadroInicial(int lado, QWidget *parent)
    : QWidget(parent), _color(AppColors::parse(ProductCategory::kDefaultColor))
{
    // The initial's font size is taken from the height (520), so the side alone sets both box and
    // letter size.
    setFixedSize(lado, lado);
}

void CuadroInicial::setColor(const QColor &color)
{
    _color = color;
    update();
}

void CuadroInicial::setNombre(const QString &nombre)
{
    _nombre = nombre;
    update();
}

QString CuadroInicial::inicial() const
{
    // Surrounding spaces are ignored: "  bebidas" gives "B". An empty or blank name gives "?".
    const QString limpio = _nombre.trimmed();
    return limpio.isEmpty() ? QStringLiteral("?") : limpio.left(1).toUpper();
}

void CuadroInicial::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(rect(), AppRadius::button, AppRadius::button);
    p.setPen(AppColors::onColor);
    // Font size is two fifths of the height, using integer division: 44 gives 17 and 42 gives 16.
    p.setFont(AppFonts::font(height() * 2 / 5, 800));
    p.drawText(rect(), Qt::AlignCenter, inicial());
}

// --- The editor --------------------------------------------------------------------------

FamiliaEditor::FamiliaEditor(std::optional<ProductCategory> familia, QList<ProductCategory> familias,
                             QWidget *parent)
    : QWidget(parent), _familia(std::move(familia)), _familias(std::move(familias))
{
    setObjectName(QStringLiteral("familiaEditor"));
    const AppTheme &theme = appTheme();
    // Seeds the working state from the family being edited, or from defaults for a new one.
    // _guardar reads these members, not the widgets, for colour, combination and notes.
    _color = _familia ? _familia->color : ProductCategory::kDefaultColor;
    _combinado = _familia && _familia->allowCombination;
    _combinarCon = _familia ? _familia->combineWithCategoryId : std::nullopt;
    // A separate list, so adding or removing note chips leaves _familia untouched until a save
    // succeeds.
    _notas = _familia ? QStringList(_familia->quickNotes) : QStringList();

    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(AppSpacing::sheetPadding, 0, AppSpacing::sheetPadding,
                                AppSpacing::sheetPadding);
    columna->setSpacing(AppSpacing::sections);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(AppSpacing::sections);
    // The header square previews the family: name edits (650) and colour clicks (575) update it as
    // they happen.
    _cuadro = new CuadroInicial(44, this);
    _cuadro->setObjectName(QStringLiteral("cuadro"));
    _cuadro->setColor(AppColors::parse(_color));
    _cuadro->setNombre(_familia ? _familia->name : QString());
    cabecera->addWidget(_cuadro);
    QLabel *titulo = etiqueta(_familia ? QStringLiteral("Editar familia") : QStringLiteral("Nueva familia"),
                              AppFonts::font(AppType::headlineSmall, 800), theme.text, this);
    titulo->setObjectName(QStringLiteral("titulo"));
    cabecera->addWidget(titulo, 1);
    columna->addLayout(cabecera);

    _nombreCampo = new CampoTexto(QStringLiteral("Nombre"), QString(), this);
    _nombreCampo->setObjectName(QStringLiteral("nombre"));
    _nombreCampo->edit()->setPlaceholderText(QStringLiteral("Ej. Bebidas"));
    _nombreCampo->setTexto(_familia ? _familia->name : QString());
    columna->addWidget(_nombreCampo);
    _descripcionCampo = new CampoTexto(QStringLiteral("Descripción (opcional)"), QString(), this);
    _descripcionCampo->setObjectName(QStringLiteral("descripcion"));
    _descripcionCampo->setTexto(_familia ? _familia->description.value_or(QString()) : QString());
    columna->addWidget(_descripcionCampo);

    columna->addWidget(seccion(QStringLiteral("COLOR"), this));
    auto *colores = new QWidget(this);
    auto *filaColores = new FilaFluida(colores, AppSpacing::small);
    // One circle per palette entry. The index i names the circle and is also how _ponerColores
    // pairs _circulos with palette colours, so both lists must stay in the same order.
    for (qsizetype i = 0; i < ColorChoices::families.size(); ++i) {
        auto *circulo = new CirculoColor(ColorChoices::families.at(i), colores);
        circulo->setObjectName(QStringLiteral("color_%1").arg(i));
        circulo->setCheckable(true);
        const QString color = ColorChoices::families.at(i);
        // A click on a checkable button toggles it by itself. _ponerColores then sets every circle
        // from _color, so only the chosen circle stays checked, and clicking the chosen one again
        // does not uncheck it.
        connect(circulo, &QAbstractButton::clicked, this, [this, color] {
            _color = color;
            _cuadro->setColor(AppColors::parse(_color));
            _ponerColores();
        });
        filaColores->addWidget(circulo);
        _circulos.append(circulo);
    }
    columna->addWidget(colores);

    auto *filaCombinado = new QHBoxLayout;
    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    textos->addWidget(etiqueta(QStringLiteral("Permitir combinado"), AppFonts::font(AppType::bodyLarge, 700),
                               theme.text, this));
    textos->addWidget(etiqueta(QStringLiteral("Al pedir uno de sus artículos se elige con qué mezclarlo "
                                              "(ej. ron + cola)."),
                               AppFonts::font(theme.listRow.subtitleFontSize), theme.listRow.subtitle, this,
                               Ajuste::partir));
    filaCombinado->addLayout(textos, 1);
    auto *interruptor = new Interruptor(this);
    interruptor->setObjectName(QStringLiteral("combinado"));
    // This is set before the toggled connection (652) exists, so it triggers no redraw; the first
    // drawing of the combination block happens at 647.
    interruptor->setChecked(_combinado);
    _interruptor = interruptor;
    filaCombinado->addWidget(interruptor);
    columna->addLayout(filaCombinado);

    _combinarCaja = new QWidget(this);
    _combinarCaja->setObjectName(QStringLiteral("combinarCon"));
    auto *combinar = new QVBoxLayout(_combinarCaja);
    combinar->setContentsMargins(0, 0, 0, 0);
    combinar->setSpacing(AppSpacing::items);
    combinar->addWidget(seccion(QStringLiteral("COMBINAR CON LA FAMILIA"), _combinarCaja));
    _combinarChips = new QWidget(_combinarCaja);
    // The layout created here becomes the chip row's layout, which _ponerCombinar reaches through
    // layout() to clear and refill.
    new FilaFluida(_combinarChips, AppSpacing::small);
    combinar->addWidget(_combinarChips);
    columna->addWidget(_combinarCaja);

    columna->addWidget(seccion(QStringLiteral("NOTAS RÁPIDAS"), this));
    columna->addWidget(etiqueta(
        QStringLiteral("Salen como botones al poner una nota a sus artículos en la comandera."),
        AppFonts::font(theme.listRow.subtitleFontSize), theme.listRow.subtitle, this, Ajuste::partir));
    _notasChips = new QWidget(this);
    _notasChips->setObjectName(QStringLiteral("notas"));
    // Same pattern as the combination chips: _ponerNotas reaches this row through layout().
    new FilaFluida(_notasChips, AppSpacing::small);
    columna->addWidget(_notasChips);
    auto *filaNota = new QHBoxLayout;
    filaNota->setSpacing(AppSpacing::items);
    _nuevaNota = new CampoTexto(QStringLiteral("Ej. poco hecha, sin sal, sin mayonesa"), QString(), this);
    _nuevaNota->setObjectName(QStringLiteral("nuevaNota"));
    filaNota->addWidget(_nuevaNota, 1);
    auto *anadirNota = new QToolButton(this);
    anadirNota->setObjectName(QStringLiteral("anadirNota"));
    Accesible::nombrarIcono(anadirNota, QStringLiteral("Añadir nota"));
    anadirNota->setIcon(Trazos::icono(Trazos::kMas, theme.scheme.primary));
    anadirNota->setIconSize(QSize(24, 24));
    anadirNota->setAutoRaise(true);
    anadirNota->setCursor(Qt::PointingHandCursor);
    anadirNota->setFixedSize(theme.touchTarget, theme.touchTarget);
    filaNota->addWidget(anadirNota, 0, Qt::AlignTop);
    columna->addLayout(filaNota);

    _errorEtiqueta =
        etiqueta(QString(), AppFonts::font(AppType::body, 600), AppColors::negative, this, Ajuste::partir);
    _errorEtiqueta->setObjectName(QStringLiteral("error"));
    _errorEtiqueta->hide();
    columna->addWidget(_errorEtiqueta);

    _botonGuardar = new Boton(QStringLiteral("Guardar"), Boton::Variante::relleno, this);
    _botonGuardar->setObjectName(QStringLiteral("guardar"));
    _botonGuardar->setMinimumHeight(theme.touchTarget + AppSpacing::items);
    columna->addWidget(_botonGuardar);

    // First drawing from the seeded state. It runs before the signal connections below, so
    // building the widgets fires none of them.
    _ponerColores();
    _ponerCombinar();
    _ponerNotas();

    connect(_nombreCampo->edit(), &QLineEdit::textChanged, this,
            [this](const QString &texto) { _cuadro->setNombre(texto); });
    connect(interruptor, &QAbstractButton::toggled, this, [this](bool activo) {
        // The earlier choice stays while it is off, so switching on again shows it.
        _combinado = activo;
        _ponerCombinar();
    });
    connect(_nuevaNota->edit(), &QLineEdit::returnPressed, this, [this] { _anadirNota(); });
    connect(anadirNota, &QToolButton::clicked, this, [this] { _anadirNota(); });
    // The save coroutine is started and tied to this widget, with an empty continuation; its
    // result is shown through _setError or by closing the sheet.
    connect(_botonGuardar, &QPushButton::clicked, this, [this] { QCoro::connect(_guardar(), this, [] {}); });
    // Only a new family starts with the cursor in the name field.
    if (!_familia)
        _nombreCampo->edit()->setFocus();
}

void FamiliaEditor::_ponerColores()
{
    for (qsizetype i = 0; i < _circulos.size(); ++i)
        _circulos.at(i)->setChecked(ColorChoices::families.at(i) == _color.toLower());
}

void FamiliaEditor::_ponerCombinar()
{
    _combinarCaja->setVisible(_combinado);
    // The row is emptied on every call, including when combination is turned off. Turning it on
    // again therefore always rebuilds from _familias, with the chip for _combinarCon still marked.
    PantallaLista::vaciar(_combinarChips->layout());
    if (!_combinado)
        return;
    for (const ProductCategory &otra : std::as_const(_familias)) {
        // The family being edited is left out, so it cannot be offered as its own partner. For a
        // new family, every family is offered.
        if (_familia && otra.id == _familia->id)
            continue;
        auto *chip = new Chip(otra.name, AppColors::parse(otra.color), _combinarChips);
        chip->setObjectName(QStringLiteral("combinar_%1").arg(otra.id));
        chip->setAlternable(false);
        chip->setSeleccionado(_combinarCon == otra.id);
        const qint64 id = otra.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            _combinarCon = id;
            // Only the selection marks are redrawn, by matching each sibling chip's object name to
            // the clicked id, instead of rebuilding the row.
            for (auto *hermano : _combinarChips->findChildren<Chip *>())
                hermano->setSeleccionado(hermano->objectName() == QStringLiteral("combinar_%1").arg(id));
        });
        _combinarChips->layout()->addWidget(chip);
    }
}

void FamiliaEditor::_ponerNotas()
{
    // The notes are rebuilt from scratch, and object names follow the current positions. After a
    // removal, "nota_2" can name a different note than before.
    PantallaLista::vaciar(_notasChips->layout());
    for (qsizetype i = 0; i < _notas.size(); ++i) {
        auto *chip = new Chip(_notas.at(i), appTheme().scheme.secondary, _notasChips);
        chip->setObjectName(QStringLiteral("nota_%1").arg(i));
        chip->setIcono(QStringLiteral("cerrar"));
        chip->setToolTip(QStringLiteral("Quitar"));
        chip->setAlternable(false);
        const QString nota = _notas.at(i);
        connect(chip, &QAbstractButton::clicked, this, [this, nota] {
            // Removes the first note equal to the chip's text, then redraws.
            _notas.removeOne(nota);
            _ponerNotas();
        });
        _notasChips->layout()->addWidget(chip);
    }
    // With no notes the chip row is hidden instead of leaving an empty gap.
    _notasChips->setVisible(!_notas.isEmpty());
}

void FamiliaEditor::_anadirNota()
{
    const QString nota = _nuevaNota->texto().trimmed();
    if (nota.isEmpty())
        return;
    // The duplicate test ignores case: with "Sin sal" held, "sin sal" is not added. The field is
    // cleared either way.
    const bool repetida = std::any_of(_notas.begin(), _notas.end(), [&](const QString &otra) {
        return otra.compare(nota, Qt::CaseInsensitive) == 0;
    });
    if (!repetida) {
        _notas.append(nota);
        _ponerNotas();
    }
    _nuevaNota->setTexto(QString());
}

void FamiliaEditor::_setError(std::optional<QString> error)
{
    _error = std::move(error);
    // Clearing the error empties the text and hides the label.
    _errorEtiqueta->setText(_error.value_or(QString()));
    _errorEtiqueta->setVisible(_error.has_value());
}

QCoro::Task<void> FamiliaEditor::_guardar()
{
    // The widget may be destroyed while the save is awaited; the check at 770 uses this guard
    // before touching members.
    QPointer<FamiliaEditor> self(this);
    // A second press while a save is in flight does nothing. The button is also disabled from 750.
    if (_guardando)
        co_return;
    const QString nombre = _nombreCampo->texto().trimmed();
    // The name is measured after trimming, in QChars: " A " is rejected, "Té" passes.
    if (nombre.size() < 2) {
        _setError(QStringLiteral("El nombre debe tener al menos 2 letras."));
        co_return;
    }
    // Combination needs a target only while it is on. With it off, the target kept from before is
    // still written at 761, next to allowCombination false.
    if (_combinado && !_combinarCon) {
        _setError(QStringLiteral("Elige con qué familia se combina."));
        co_return;
    }
    _guardando = true;
    _botonGuardar->setOcupado(true);
    _botonGuardar->setEnabled(false);
    _botonGuardar->setText(QStringLiteral("Guardando..."));
    _setError(std::nullopt);

    FamiliaWrite escrito;
    escrito.name = nombre;
    const QString descripcion = _descripcionCampo->texto().trimmed();
    // A blank description is left unset in the write instead of being sent as an empty string.
    if (!descripcion.isEmpty())
        escrito.description = descripcion;
    escrito.color = _color;
    escrito.allowCombination = _combinado;
    escrito.combineWithCategoryId = _combinarCon;
    escrito.quickNotes = _notas;
    std::optional<QString> error;
    try {
        // The family's id is passed when editing and nullopt when creating, through the same save
        // call.
        co_await FamiliaService().save(_familia ? std::optional<qint64>(_familia->id) : std::nullopt,
                                       escrito);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    if (!error) {
        // Closing with true is what FamiliasScreen::_editar reads as a successful save. The busy
        // state is not undone because the editor goes away.
        Superposicion::cerrarCon(this, true);
        co_return;
    }
    // On failure the button is restored and the edits are kept, so the person can correct them and
    // try again.
    _guardando = false;
    _botonGuardar->setOcupado(false);
    _botonGuardar->setEnabled(true);
    _botonGuardar->setText(QStringLiteral("Guardar"));
    _setError(error);
}

// --- The list ------------------------------------------------------------------------------

FamiliasScreen::FamiliasScreen(QWidget *parent) : PantallaLista(QStringLiteral("Familias"), parent)
{
    setObjectName(QStringLiteral("familiasScreen"));
    // Room at the bottom so the floating button never hides the last card's bin.
    const Lista lista = _crearLista(AppSpacing::groups, AppSpacing::floatingButtonRoom, AppSpacing::rows);
    _lista = lista.columna;
    _lista->setObjectName(QStringLiteral("listaFamilias"));
    _filas = lista.filas;
    _scroll = lista.scroll;
    _cuerpo->addWidget(_scroll);

    // The floating button opens the editor with no family, which means create.
    _nueva = _crearAnadir(QStringLiteral("Nueva familia"), QStringLiteral("nuevaFamilia"),
                          Trazos::icono(Trazos::kMas, appTheme().scheme.onPrimary));
    connect(_nueva, &QPushButton::clicked, this,
            [this] { QCoro::connect(_editar(std::nullopt), this, [] {}); });
    _empezar();
}

QCoro::Task<void> FamiliasScreen::_load()
{
    // The loader runs the first function to fetch the families and hands the result to the second,
    // which replaces _familias.
    return _carga->cargar<QList<ProductCategory>>(
        []() -> QCoro::Task<QList<ProductCategory>> { co_return co_await FamiliaService().list(); },
        [this](QList<ProductCategory> familias) { _familias = std::move(familias); });
}

void FamiliasScreen::_mostrar()
{
    // While the loader is showing a loading or error state, the list is not drawn.
    if (_carga->mostrarEstado())
        return;
    // An empty list shows the empty state with a hint, instead of an empty scroll area.
    if (_familias.isEmpty()) {
        _estado->mostrarVacio(
            QStringLiteral("menu"),
            QStringLiteral("Aún no tienes familias.\nCrea la primera con \"Nueva familia\"."));
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    // All cards are removed and built again from _familias on every call.
    vaciar(_filas);
    for (const ProductCategory &familia : std::as_const(_familias))
        _filas->addWidget(_tarjeta(familia));
    _cuerpo->setCurrentWidget(_scroll);
}

QWidget *FamiliasScreen::_tarjeta(const ProductCategory &familia)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(_lista);
    tarjeta->setObjectName(QStringLiteral("familia_%1").arg(familia.id));
    tarjeta->setPulsable(true);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::sections);
    auto *cuadro = new CuadroInicial(42, tarjeta);
    cuadro->setObjectName(QStringLiteral("cuadro"));
    cuadro->setColor(AppColors::parse(familia.color));
    cuadro->setNombre(familia.name);
    fila->addWidget(cuadro);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    QLabel *nombre = etiqueta(familia.name, AppFonts::font(AppType::titleSmall, 700), theme.text, tarjeta);
    nombre->setObjectName(QStringLiteral("nombre"));
    textos->addWidget(nombre);
    // A description is shown only if it has non-blank text. simplified() folds line breaks and
    // runs of spaces into single spaces.
    if (familia.description && !familia.description->trimmed().isEmpty()) {
        QLabel *descripcion =
            etiqueta(familia.description->simplified(), AppFonts::font(theme.listRow.subtitleFontSize),
                     theme.listRow.subtitle, tarjeta);
        descripcion->setObjectName(QStringLiteral("descripcion"));
        textos->addWidget(descripcion);
    }
    fila->addLayout(textos, 1);
    auto *borrar = new QToolButton(tarjeta);
    borrar->setObjectName(QStringLiteral("borrar"));
    Accesible::nombrarIcono(borrar, QStringLiteral("Borrar"));
    borrar->setIcon(Trazos::icono(Trazos::kBorrar, AppColors::negative));
    borrar->setIconSize(QSize(22, 22));
    borrar->setAutoRaise(true);
    borrar->setCursor(Qt::PointingHandCursor);
    borrar->setFixedSize(theme.touchTarget, theme.touchTarget);
    fila->addWidget(borrar);
    // The family is captured by value, so both handlers act on the snapshot from the load that
    // drew this card.
    connect(borrar, &QToolButton::clicked, this,
            [this, familia] { QCoro::connect(_borrarFamilia(familia), this, [] {}); });
    connect(tarjeta, &Tarjeta::pulsada, this,
            [this, familia] { QCoro::connect(_editar(familia), this, [] {}); });
    return tarjeta;
}

QCoro::Task<void> FamiliasScreen::_editar(std::optional<ProductCategory> familia)
{
    QPointer<FamiliasScreen> self(this);
    const bool nueva = !familia;
    // The editor gets the current list so it can offer combination partners. A dismissed sheet, or
    // one closed with anything other than true, gives false and changes nothing.
    const QVariant guardada = co_await mostrarHoja(this, new FamiliaEditor(familia, _familias));
    // The screen may be gone by the time the sheet closes, so nothing is touched unless the guard
    // still holds.
    if (!self || !guardada.toBool())
        co_return;
    Mensajero::avisar(this, nueva ? QStringLiteral("Familia creada.") : QStringLiteral("Familia guardada."),
                      Mensajero::Tipo::exito);
    // Reloads after a successful save so the card shows the stored values.
    co_await _load();
}

QCoro::Task<void> FamiliasScreen::_borrarFamilia(ProductCategory familia)
{
    const qint64 id = familia.id;
    // The delete is wrapped as a Cambio and handed to _borrar together with the dialog title, the
    // question, the button text and the success message.
    const Cambio borrado = [id]() -> QCoro::Task<void> { co_await FamiliaService().remove(id); };
    co_await _borrar(QStringLiteral("Borrar familia"),
                     QStringLiteral("¿Borrar \"%1\"? Solo se puede si no tiene artículos.").arg(familia.name),
                     QStringLiteral("Borrar"), borrado, QStringLiteral("\"%1\" borrada.").arg(familia.name));
}
