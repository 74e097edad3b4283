/*
 * Form screen for creating, editing and deleting a thermal printer. The constructor builds the
 * cards, fills them from the given printer, from a network search result, or with defaults, and
 * starts loading the categories in the background. Every action goes through payload(), which
 * validates all fields at once and builds the data to send. The test, save and delete coroutines
 * each mark their button busy while they await and re-check that the screen still exists before
 * touching it. Saving or deleting closes the route with true.
 */
#include "screens/printereditorscreen.h"

#include "core/errors.h"
#include "flows/printercheck.h"
#include "services/thermalprinterapiservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/filafluida.h"
#include "widgets/iconos.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/interruptor.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/piezasimpresoras.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace {
using namespace std::chrono_literals;

// How long the success notices stay up. Error notices use Mensajero's own duration.
constexpr auto kAvisoCorrecto = 4000ms;

// A field with its name above it.
QWidget *campo(const QString &nombre, CampoTexto *campoTexto, QWidget *parent)
{
    // The box is given `parent`. addWidget then moves `campoTexto` into the box, so the field is
    // owned through the box.
    auto *caja = new QWidget(parent);
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(AppSpacing::small);
    columna->addWidget(
        etiqueta(nombre, AppFonts::font(AppType::label, 700), appTheme().text, caja, Ajuste::partir));
    columna->addWidget(campoTexto);
    return caja;
}

bool ipValida(const QString &ip)
{
    // Four groups of one to three digits; the groups are not checked against 255.
    static const QRegularExpression forma(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    return forma.match(ip).hasMatch();
}

// Only checks that the text is an integer. The 1–65535 range is checked by _validar. " 9100 "
// gives 9100. "", "abc" and text that overflows int give none.
std::optional<int> puertoDe(const QString &texto)
{
    bool numero = false;
    const int puerto = texto.trimmed().toInt(&numero);
    if (!numero)
        return std::nullopt;
    return puerto;
}
} // namespace

// `_impresora` is set in the initializer list, so esNueva() already gives the right answer for the
// title and the delete button below.
PrinterEditorScreen::PrinterEditorScreen(std::optional<ThermalPrinter> impresora,
                                         std::optional<DiscoveredPrinter> encontrada, QWidget *parent)
    : QWidget(parent), _impresora(std::move(impresora))
{
    // The object names set here and below are the ones listed in the header for tests and tools.
    setObjectName(QStringLiteral("printerEditorScreen"));
    const AppTheme &theme = appTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BarraTitulo(
        esNueva() ? QStringLiteral("Nueva impresora") : QStringLiteral("Editar impresora"), this));

    // Column that holds the two cards and the buttons. AnchoPc wraps it further down to limit its
    // width.
    auto *columna = new QWidget;
    columna->setObjectName(QStringLiteral("formularioImpresora"));
    auto *filas = new QVBoxLayout(columna);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(AppSpacing::formFields);

    auto *datos = new Tarjeta(columna);
    auto *formulario = new QVBoxLayout(datos);
    formulario->setContentsMargins(0, 0, 0, 0);
    formulario->setSpacing(AppSpacing::formFields);
    _nombre = new CampoTexto(QStringLiteral("Ej. Barra, Cocina..."), QString(), datos);
    _nombre->edit()->setObjectName(QStringLiteral("nombre"));
    _nombre->etiquetaError()->setObjectName(QStringLiteral("errorNombre"));
    formulario->addWidget(campo(QStringLiteral("Nombre"), _nombre, datos));

    auto *direccion = new QHBoxLayout;
    direccion->setSpacing(AppSpacing::sections);
    _ip = new CampoTexto(QStringLiteral("192.168.1.50"), QString(), datos);
    _ip->edit()->setObjectName(QStringLiteral("ip"));
    _ip->edit()->setInputMethodHints(Qt::ImhPreferNumbers);
    _ip->etiquetaError()->setObjectName(QStringLiteral("errorIp"));
    direccion->addWidget(campo(QStringLiteral("Dirección IP"), _ip, datos), 2, Qt::AlignTop);
    _puerto = new CampoTexto(QStringLiteral("9100"), QString(), datos);
    _puerto->edit()->setObjectName(QStringLiteral("puerto"));
    _puerto->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _puerto->etiquetaError()->setObjectName(QStringLiteral("errorPuerto"));
    direccion->addWidget(campo(QStringLiteral("Puerto"), _puerto, datos), 1, Qt::AlignTop);
    formulario->addLayout(direccion);

    formulario->addWidget(PiezasImpresoras::titulo(QStringLiteral("ANCHO DE PAPEL"), datos));
    auto *papeles = new QHBoxLayout;
    papeles->setSpacing(AppSpacing::items);
    // The paper chips are not toggleable. Their selection changes only through _ponerPapel in the
    // click handlers, so exactly one of them is selected.
    _papel58 = new Chip(QStringLiteral("58 mm"), theme.scheme.primary, datos);
    _papel58->setObjectName(QStringLiteral("papel58"));
    _papel80 = new Chip(QStringLiteral("80 mm"), theme.scheme.primary, datos);
    _papel80->setObjectName(QStringLiteral("papel80"));
    for (Chip *chip : {_papel58, _papel80}) {
        chip->setAlternable(false);
        papeles->addWidget(chip);
    }
    papeles->addStretch(1);
    formulario->addLayout(papeles);

    auto *defecto = new QHBoxLayout;
    defecto->setSpacing(AppSpacing::sections);
    auto *textosDefecto = new QVBoxLayout;
    textosDefecto->setSpacing(AppSpacing::textLines);
    textosDefecto->addWidget(etiqueta(QStringLiteral("Impresora por defecto"),
                                      AppFonts::font(AppType::bodyLarge, 700), theme.text, datos,
                                      Ajuste::partir));
    textosDefecto->addWidget(etiqueta(
        QStringLiteral("Recibe los productos sin categoría asignada a otra impresora"),
        AppFonts::font(theme.listRow.subtitleFontSize), theme.listRow.subtitle, datos, Ajuste::partir));
    defecto->addLayout(textosDefecto, 1);
    _porDefecto = new Interruptor(datos);
    _porDefecto->setObjectName(QStringLiteral("porDefecto"));
    _porDefecto->setAccessibleName(QStringLiteral("Impresora por defecto"));
    defecto->addWidget(_porDefecto, 0, Qt::AlignVCenter);
    formulario->addLayout(defecto);
    filas->addWidget(datos);

    auto *familias = new Tarjeta(columna);
    auto *bloqueFamilias = new QVBoxLayout(familias);
    bloqueFamilias->setContentsMargins(0, 0, 0, 0);
    bloqueFamilias->setSpacing(AppSpacing::rows);
    bloqueFamilias->addWidget(PiezasImpresoras::titulo(QStringLiteral("CATEGORÍAS ASIGNADAS"), familias));
    bloqueFamilias->addWidget(
        etiqueta(QStringLiteral("Los productos de estas categorías se imprimirán en esta impresora"),
                 AppFonts::font(AppType::body), theme.listRow.subtitle, familias, Ajuste::partir));
    // Shown from the start because `_cargandoFamilias` begins true. `_sinFamilias` and
    // `_cajaFamilias` start hidden until _mostrarFamilias decides.
    _indicadorFamilias = new IndicadorProgreso(familias);
    _indicadorFamilias->setObjectName(QStringLiteral("cargandoFamilias"));
    _indicadorFamilias->setDiametro(24);
    _indicadorFamilias->setGrosor(3);
    bloqueFamilias->addWidget(_indicadorFamilias, 0, Qt::AlignLeft);
    _sinFamilias =
        etiqueta(QStringLiteral("No hay categorías creadas todavía."), AppFonts::font(AppType::body, 500),
                 theme.listRow.subtitle, familias, Ajuste::partir);
    _sinFamilias->setObjectName(QStringLiteral("sinFamilias"));
    _sinFamilias->hide();
    bloqueFamilias->addWidget(_sinFamilias);
    _cajaFamilias = new QWidget(familias);
    _cajaFamilias->setObjectName(QStringLiteral("familias"));
    // Holds one chip per category. _mostrarFamilias rebuilds it each time it runs.
    _filaFamilias = new FilaFluida(_cajaFamilias, 8);
    _cajaFamilias->hide();
    bloqueFamilias->addWidget(_cajaFamilias);
    filas->addWidget(familias);

    _probar = new Boton(QStringLiteral("Probar conexión"), Boton::Variante::contorno, columna);
    _probar->setTextoOcupado(QStringLiteral("Probando..."), false);
    _probar->setObjectName(QStringLiteral("probarConexion"));
    _probar->setIcon(PiezasImpresoras::icono(QStringLiteral("red"), theme.outlinedButton.text));
    filas->addWidget(_probar);
    _guardarBoton = new Boton(QStringLiteral("Guardar impresora"), Boton::Variante::accion, columna);
    _guardarBoton->setTextoOcupado(QStringLiteral("Guardando..."), false);
    _guardarBoton->setObjectName(QStringLiteral("guardar"));
    _guardarBoton->setIcon(Iconos::icono(QStringLiteral("hecho"), AppColors::onColor));
    filas->addWidget(_guardarBoton);
    // Only an existing printer can be deleted. For a new one `_eliminarBoton` stays nullptr, and
    // the connect below checks for that.
    if (!esNueva()) {
        _eliminarBoton =
            new Boton(QStringLiteral("Eliminar impresora"), Boton::Variante::textoPeligro, columna);
        _eliminarBoton->setTextoOcupado(QStringLiteral("Eliminando..."), false);
        _eliminarBoton->setObjectName(QStringLiteral("eliminarImpresora"));
        _eliminarBoton->setIcon(PiezasImpresoras::icono(QStringLiteral("borrar"), AppColors::negative));
        filas->addWidget(_eliminarBoton);
    }

    auto *cuerpo = new QWidget;
    auto *margenes = new QVBoxLayout(cuerpo);
    margenes->setContentsMargins(AppSpacing::screenPadding, AppSpacing::screenPadding,
                                 AppSpacing::screenPadding, AppSpacing::screenPaddingBottom);
    // The trailing stretch keeps the form at the top when it is shorter than the scroll area.
    margenes->addWidget(new AnchoPc(columna, AnchoPc::kGeneral, cuerpo));
    margenes->addStretch(1);
    layout->addWidget(ScrollTactil::crear(cuerpo, this), 1);

    // Filled from the printer, or from what the search found, or with the defaults.
    if (_impresora) {
        // The categories keep the printer's order. Chips ticked later are appended after them.
        _nombre->setTexto(_impresora->name);
        _ip->setTexto(_impresora->ipAddress);
        _puerto->setTexto(QString::number(_impresora->port));
        _papel = _impresora->paperWidth;
        _porDefecto->setChecked(_impresora->isDefault);
        _elegidas = _impresora->categoryIds;
    } else {
        // A new printer without a search result gets an empty IP and port 9100. The name is always
        // left empty.
        _ip->setTexto(encontrada ? encontrada->ip : QString());
        _puerto->setTexto(QString::number(encontrada ? encontrada->port : 9100));
    }
    // Brings the chips in line with `_papel`, which is 80 mm unless the printer says otherwise.
    _ponerPapel(_papel);

    // Editing a field clears only that field's message. The others stay until the next validation.
    connect(_nombre, &CampoTexto::editado, this, [this] { _nombre->setError({}); });
    connect(_ip, &CampoTexto::editado, this, [this] { _ip->setError({}); });
    connect(_puerto, &CampoTexto::editado, this, [this] { _puerto->setError({}); });
    connect(_papel58, &QAbstractButton::clicked, this, [this] { _ponerPapel(PrinterPaperWidth::mm58); });
    connect(_papel80, &QAbstractButton::clicked, this, [this] { _ponerPapel(PrinterPaperWidth::mm80); });
    // QCoro::connect runs the task with this screen as context and an empty continuation. Each
    // coroutine guards itself against a repeated click and against this screen being destroyed.
    connect(_probar, &QPushButton::clicked, this, [this] { QCoro::connect(_probarConexion(), this, [] {}); });
    connect(_guardarBoton, &QPushButton::clicked, this, [this] { QCoro::connect(_guardar(), this, [] {}); });
    if (_eliminarBoton)
        connect(_eliminarBoton, &QPushButton::clicked, this,
                [this] { QCoro::connect(_eliminar(), this, [] {}); });
    // Giving focus to the screen puts the cursor in the name field.
    setFocusProxy(_nombre->edit());

    // Runs concurrently with the user filling in the form. familiasCargadas is emitted when it
    // ends, whether it succeeded or failed.
    QCoro::connect(_cargarFamilias(), this, [] {});
}

void PrinterEditorScreen::paintEvent(QPaintEvent *)
{
    // The screen paints its own theme background.
    QPainter(this).fillRect(rect(), appTheme().background);
}

void PrinterEditorScreen::_ponerPapel(PrinterPaperWidth ancho)
{
    _papel = ancho;
    _papel58->setSeleccionado(ancho == PrinterPaperWidth::mm58);
    _papel80->setSeleccionado(ancho == PrinterPaperWidth::mm80);
}

// Sets or clears the message of all three fields on every call, so each wrong field shows its
// message at the same time. For example, port "70000" parses to 70000, fails the range check and
// shows "Puerto no válido". Port "0" fails the same way.
bool PrinterEditorScreen::_validar()
{
    const QString nombre = _nombre->texto().trimmed();
    const QString ip = _ip->texto().trimmed();
    const std::optional<int> puerto = puertoDe(_puerto->texto());

    _nombre->setError(nombre.isEmpty() ? QStringLiteral("Introduce un nombre") : QString());
    if (ip.isEmpty())
        _ip->setError(QStringLiteral("Introduce la IP de la impresora"));
    else
        _ip->setError(ipValida(ip) ? QString() : QStringLiteral("Formato de IP no válido"));
    const bool puertoBien = puerto && *puerto >= 1 && *puerto <= 65535;
    _puerto->setError(puertoBien ? QString() : QStringLiteral("Puerto no válido"));
    return !nombre.isEmpty() && ipValida(ip) && puertoBien;
}

// Each call re-runs the validation and so refreshes the messages under the fields.
std::optional<ThermalPrinterPayload> PrinterEditorScreen::payload()
{
    if (!_validar())
        return std::nullopt;
    ThermalPrinterPayload datos;
    // The name and IP are sent trimmed, as they were validated.
    datos.name = _nombre->texto().trimmed();
    datos.ipAddress = _ip->texto().trimmed();
    if (datos.name.isEmpty() || datos.ipAddress.isEmpty())
        return std::nullopt;
    datos.port = puertoDe(_puerto->texto()).value_or(9100);
    datos.paperWidth = _papel;
    datos.isDefault = _porDefecto->isChecked();
    datos.categoryIds = _elegidas;
    return datos;
}

QCoro::Task<void> PrinterEditorScreen::_cargarFamilias()
{
    // The coroutine may outlive the screen. Members are touched only after `self` is checked once
    // the await returns.
    QPointer<PrinterEditorScreen> self(this);
    QList<ProductCategory> familias;
    try {
        ThermalPrinterApiService api;
        familias = co_await api.listCategories();
    } catch (const std::exception &) {
        // Without families the printer can still be saved; the editor says there are none.
        familias.clear();
    }
    if (!self)
        co_return;
    // On failure `familias` is empty, so the editor shows "no categories" instead of an error.
    _familias = familias;
    _cargandoFamilias = false;
    _mostrarFamilias();
    emit familiasCargadas();
}

void PrinterEditorScreen::_mostrarFamilias()
{
    // Three mutually exclusive states: loading shows the indicator, no categories shows the
    // notice, otherwise the chip row.
    _indicadorFamilias->setVisible(_cargandoFamilias);
    _sinFamilias->setVisible(!_cargandoFamilias && _familias.isEmpty());
    _cajaFamilias->setVisible(!_cargandoFamilias && !_familias.isEmpty());
    // Takes items one by one until the row is empty, deleting each old chip and its layout item,
    // so a rebuild leaves no stale chips.
    while (QLayoutItem *item = _filaFamilias->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ProductCategory &familia : std::as_const(_familias)) {
        // The category colour comes as text. If it does not parse to a valid colour, the chip uses
        // the theme's primary colour.
        const QColor color(familia.color);
        auto *chip =
            new Chip(familia.name, color.isValid() ? color : appTheme().scheme.primary, _cajaFamilias);
        chip->setObjectName(QStringLiteral("familia_%1").arg(familia.id));
        // Chips start ticked for the categories already chosen, including ids kept from the
        // printer.
        chip->setSeleccionado(_elegidas.contains(familia.id));
        const qint64 id = familia.id;
        // Keeps `_elegidas` free of duplicates. Ticking appends the id at the end, and unticking
        // removes every copy.
        connect(chip, &QAbstractButton::toggled, this, [this, id](bool elegida) {
            if (elegida && !_elegidas.contains(id))
                _elegidas.append(id);
            else if (!elegida)
                _elegidas.removeAll(id);
        });
        _filaFamilias->addWidget(chip);
    }
}

QCoro::Task<void> PrinterEditorScreen::_probarConexion()
{
    // An invalid form shows its messages and tests nothing. A busy button means a test is already
    // running, so a second click is ignored.
    const std::optional<ThermalPrinterPayload> datos = payload();
    if (!datos || _probar->ocupado())
        co_return;
    QPointer<PrinterEditorScreen> self(this);
    _probar->setOcupado(true);
    // The test uses the form's current values, not the saved printer's, so an address can be
    // checked before it is saved.
    const PrinterConfig destino{datos->ipAddress, datos->port, toPaperWidth(datos->paperWidth), datos->name};
    QString error;
    try {
        co_await PrinterCheck::testConnection(destino);
    } catch (const std::exception &fallo) {
        // An empty `error` after the try means success. displayMessage turns the exception into
        // the text shown.
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    _probar->setOcupado(false);
    if (error.isEmpty())
        Mensajero::avisar(this, QStringLiteral("✓ Conexión correcta con la impresora"),
                          Mensajero::Tipo::exito, kAvisoCorrecto);
    else
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
}

// The same validation and busy-button guards as the connection test apply here.
QCoro::Task<void> PrinterEditorScreen::_guardar()
{
    const std::optional<ThermalPrinterPayload> datos = payload();
    if (!datos || _guardarBoton->ocupado())
        co_return;
    QPointer<PrinterEditorScreen> self(this);
    _guardarBoton->setOcupado(true);
    QString error;
    try {
        ThermalPrinterApiService api;
        // Whether the printer already exists decides between update and create.
        if (_impresora)
            co_await api.update(_impresora->id, *datos);
        else
            co_await api.create(*datos);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    // The button is released before either result is shown. On an error the form stays open with
    // its values kept.
    _guardarBoton->setOcupado(false);
    if (!error.isEmpty()) {
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
        co_return;
    }
    Mensajero::avisar(this, QStringLiteral("Impresora guardada"), Mensajero::Tipo::exito, kAvisoCorrecto);
    // The success notice is raised on this screen just before the route closes with true.
    _cerrar();
}

// Asks for confirmation before anything is marked busy. Cancelling the dialog changes nothing.
QCoro::Task<void> PrinterEditorScreen::_eliminar()
{
    if (!_impresora || _eliminarBoton->ocupado())
        co_return;
    QPointer<PrinterEditorScreen> self(this);
    const bool seguro =
        co_await confirmar(this, QStringLiteral("Eliminar impresora"),
                           QStringLiteral("¿Seguro que quieres eliminar \"%1\"?").arg(_impresora->name),
                           QStringLiteral("Eliminar"), true);
    // The confirmation dialog awaits, so the screen may be gone by the time it returns. `self` is
    // checked before it is used.
    if (!self || !seguro)
        co_return;
    _eliminarBoton->setOcupado(true);
    QString error;
    try {
        ThermalPrinterApiService api;
        co_await api.remove(_impresora->id);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    _eliminarBoton->setOcupado(false);
    if (!error.isEmpty()) {
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
        co_return;
    }
    // A successful delete closes with true and shows no notice here.
    _cerrar();
}

// Closes only when this screen is a route of the nearest Navigator. Shown any other way, saving or
// deleting leaves it open.
void PrinterEditorScreen::_cerrar()
{
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->isRoute(this))
        navigator->close(this, true);
}
