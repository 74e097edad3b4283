/*
 * Lists the printers registered on the back office as cards, or an empty-state panel when there
 * are none, inside the frame that PantallaLista provides. _load fetches the list into _impresoras,
 * and _mostrar switches _cuerpo to the empty panel or rebuilds one card per printer. Each card's
 * buttons start coroutines for the test ticket, the default flag and removal, and pressing the
 * card opens the editor. The network search opens the search sheet and, when a printer is chosen,
 * the editor prefilled with it. _probando records test tickets in flight and _botonesProbar maps
 * each id to its current button, so a rebuild keeps the busy look.
 */
#include "screens/printerslistscreen.h"

#include "core/errors.h"
#include "flows/printercheck.h"
#include "screens/destinos.h"
#include "services/thermalprinterapiservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/botonflotante.h"
#include "widgets/carga.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/filafluida.h"
#include "widgets/iconos.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/piezasimpresoras.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Any width other than mm58 is labelled as 80 mm.
QString papel(PrinterPaperWidth ancho)
{
    return ancho == PrinterPaperWidth::mm58 ? QStringLiteral("58 mm") : QStringLiteral("80 mm");
}
} // namespace

PrintersListScreen::PrintersListScreen(QWidget *parent)
    : PantallaLista(QStringLiteral("Impresoras"), parent, [](BarraTitulo *barra) {
          PiezasImpresoras::accion(barra, QStringLiteral("buscar"),
                                   QStringLiteral("Buscar impresoras en la red"))
              ->setObjectName(QStringLiteral("buscarImpresoras"));
          PiezasImpresoras::accion(barra, QStringLiteral("diseno"), QStringLiteral("Diseño de comanda"))
              ->setObjectName(QStringLiteral("disenoComanda"));
      })
{
    setObjectName(QStringLiteral("printersListScreen"));
    const AppTheme &theme = appTheme();
    auto *buscar = _barra->findChild<QToolButton *>(QStringLiteral("buscarImpresoras"));
    auto *diseno = _barra->findChild<QToolButton *>(QStringLiteral("disenoComanda"));

    // Empty-state panel, which _mostrar shows in place of the scroll area when no printer is
    // registered.
    _vacio = new QWidget(_cuerpoVista);
    _vacio->setObjectName(QStringLiteral("sinImpresoras"));
    auto *vacio = new QVBoxLayout(_vacio);
    vacio->setContentsMargins(AppSpacing::dialogPadding, AppSpacing::dialogPadding, AppSpacing::dialogPadding,
                              AppSpacing::dialogPadding);
    vacio->setSpacing(AppSpacing::iconToText);
    vacio->addStretch(1);
    auto *dibujo = new QLabel(_vacio);
    dibujo->setAlignment(Qt::AlignCenter);
    dibujo->setPixmap(PiezasImpresoras::icono(QStringLiteral("impresora"), AppColors::paleIcon)
                          .pixmap(QSize(72, 72), devicePixelRatioF()));
    vacio->addWidget(dibujo);
    QLabel *textoVacio =
        etiqueta(QStringLiteral("No tienes ninguna impresora guardada.\nAñade una para imprimir "
                                "tickets desde la Comandera."),
                 AppFonts::font(AppType::bodyLarge, 500), theme.listRow.subtitle, _vacio, Ajuste::partir);
    textoVacio->setObjectName(QStringLiteral("textoVacio"));
    textoVacio->setAlignment(Qt::AlignCenter);
    vacio->addWidget(textoVacio);
    auto *buscarEnRed =
        new Boton(QStringLiteral("Buscar impresoras en la red"), Boton::Variante::relleno, _vacio);
    buscarEnRed->setObjectName(QStringLiteral("buscarEnLaRed"));
    buscarEnRed->setIcon(PiezasImpresoras::icono(QStringLiteral("red"), theme.scheme.onPrimary));
    vacio->addWidget(buscarEnRed, 0, Qt::AlignHCenter);
    vacio->addStretch(1);
    // _cuerpo holds both the empty panel and the scroll area, and _mostrar picks one with
    // setCurrentWidget.
    _cuerpo->addWidget(_vacio);

    // Room at the bottom so the floating button never hides the last card's buttons.
    const Lista lista =
        _crearLista(AppSpacing::screenPadding, AppSpacing::floatingButtonRoom, AppSpacing::sections);
    _lista = lista.columna;
    _lista->setObjectName(QStringLiteral("listaImpresoras"));
    _filas = lista.filas;
    _scroll = lista.scroll;
    _cuerpo->addWidget(_scroll);

    _anadir = _crearAnadir(QStringLiteral("Añadir impresora"), QStringLiteral("anadirImpresora"),
                           PiezasImpresoras::icono(QStringLiteral("anadir"), AppColors::onColor));

    // The title-bar action and the empty panel's button both run the same _buscar.
    connect(buscar, &QToolButton::clicked, this, [this] { QCoro::connect(_buscar(), this, [] {}); });
    connect(diseno, &QToolButton::clicked, this, [this] { QCoro::connect(_abrirDiseno(), this, [] {}); });
    // Adding by hand opens the editor with neither an existing nor a discovered printer.
    connect(_anadir, &QPushButton::clicked, this,
            [this] { QCoro::connect(_abrirEditor(std::nullopt, std::nullopt), this, [] {}); });
    connect(buscarEnRed, &QPushButton::clicked, this, [this] { QCoro::connect(_buscar(), this, [] {}); });
    _empezar();
}

void PrintersListScreen::setDescubrimiento(std::function<PrinterDiscoveryService()> crear)
{
    // Only the factory is stored; _buscar calls it once per search, and with none set a
    // default-constructed service is used.
    _descubrimiento = std::move(crear);
}

QCoro::Task<void> PrintersListScreen::_load()
{
    // The load runs through _carga, and on success the fetched list replaces _impresoras for
    // _mostrar to read.
    return _carga->cargar<QList<ThermalPrinter>>(
        []() -> QCoro::Task<QList<ThermalPrinter>> { co_return co_await ThermalPrinterApiService().list(); },
        [this](QList<ThermalPrinter> impresoras) { _impresoras = std::move(impresoras); });
}

void PrintersListScreen::_mostrar()
{
    // While _carga is showing its own state panel, the cards are left untouched.
    if (_carga->mostrarEstado())
        return;
    if (_impresoras.isEmpty()) {
        // An empty list shows the empty panel; any earlier cards stay in _filas, hidden behind it.
        _cuerpo->setCurrentWidget(_vacio);
        return;
    }
    // The button map is cleared before vaciar empties the rows, so it never keeps buttons from
    // deleted cards; _tarjeta fills it again.
    _botonesProbar.clear();
    vaciar(_filas);
    for (const ThermalPrinter &impresora : std::as_const(_impresoras))
        _filas->addWidget(_tarjeta(impresora));
    _cuerpo->setCurrentWidget(_scroll);
}

Tarjeta *PrintersListScreen::_tarjeta(const ThermalPrinter &impresora)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(_lista);
    tarjeta->setObjectName(QStringLiteral("impresora_%1").arg(impresora.id));
    tarjeta->setPulsable(true);
    // The default printer gets this outline, a badge, and no "Por defecto" button below.
    if (impresora.isDefault)
        tarjeta->setBorde(theme.scheme.primary, 2);
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(AppSpacing::items);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(AppSpacing::rows);
    auto *icono = new QLabel(tarjeta);
    icono->setPixmap(PiezasImpresoras::icono(QStringLiteral("impresora"), theme.scheme.primary)
                         .pixmap(QSize(24, 24), devicePixelRatioF()));
    cabecera->addWidget(icono);
    QLabel *nombre =
        etiqueta(impresora.name, AppFonts::font(AppType::title, 800), theme.text, tarjeta, Ajuste::partir);
    nombre->setObjectName(QStringLiteral("nombre"));
    // Maximum keeps the name only as wide as its text, so the badge sits right next to it before
    // the stretch.
    nombre->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    cabecera->addWidget(nombre);
    if (impresora.isDefault) {
        auto *insignia = new QLabel(QStringLiteral("Por defecto"), tarjeta);
        insignia->setObjectName(QStringLiteral("insigniaPorDefecto"));
        insignia->setFont(AppFonts::font(AppType::caption, 700));
        insignia->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
                .arg(theme.scheme.onPrimaryContainer.name(), theme.scheme.primaryContainer.name())
                .arg(AppRadius::chip)
                .arg(AppSpacing::tagPaddingV)
                .arg(AppSpacing::tagPaddingH));
        cabecera->addWidget(insignia);
    }
    cabecera->addStretch(1);
    columna->addLayout(cabecera);

    QLabel *direccion =
        etiqueta(impresora.ipAddress + QLatin1Char(':') + QString::number(impresora.port) +
                     QStringLiteral(" · ") + papel(impresora.paperWidth),
                 AppFonts::font(AppType::body), theme.listRow.subtitle, tarjeta, Ajuste::partir);
    direccion->setObjectName(QStringLiteral("direccion"));
    columna->addWidget(direccion);

    // A printer without categories gets an italic note instead of chips.
    if (impresora.categoryNames.isEmpty()) {
        QFont cursiva = AppFonts::font(theme.listRow.subtitleFontSize);
        cursiva.setItalic(true);
        QLabel *nota = etiqueta(
            QStringLiteral("Sin categorías asignadas (imprime todo lo que no vaya a otra impresora)"),
            cursiva, theme.listRow.subtitle, tarjeta, Ajuste::partir);
        nota->setObjectName(QStringLiteral("sinFamilias"));
        columna->addWidget(nota);
    } else {
        auto *familias = new QWidget(tarjeta);
        familias->setObjectName(QStringLiteral("familias"));
        auto *fila = new FilaFluida(familias, 6);
        for (const QString &familia : impresora.categoryNames) {
            // The chips are display only: they cannot be toggled or focused, and mouse events pass
            // through them to the widgets below.
            auto *chip = new Chip(familia, theme.scheme.secondary, familias);
            chip->setObjectName(QStringLiteral("familia"));
            chip->setAlternable(false);
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            fila->addWidget(chip);
        }
        columna->addWidget(familias);
    }

    auto *botones = new QHBoxLayout;
    botones->setSpacing(AppSpacing::tight);
    botones->addStretch(1);
    auto *probar = new Boton(QStringLiteral("Probar"), Boton::Variante::texto, tarjeta);
    probar->setTextoOcupado(QStringLiteral("Imprimiendo..."));
    probar->setObjectName(QStringLiteral("probar"));
    probar->setIcon(PiezasImpresoras::icono(QStringLiteral("imprimir"), theme.scheme.primary));
    // Busy state comes from _probando, so a card rebuilt while its test is running still shows the
    // busy button.
    probar->setOcupado(_probando.contains(impresora.id));
    _botonesProbar.insert(impresora.id, probar);
    botones->addWidget(probar);
    connect(probar, &QPushButton::clicked, this,
            [this, impresora] { QCoro::connect(_probar(impresora), this, [] {}); });
    if (!impresora.isDefault) {
        auto *porDefecto = new Boton(QStringLiteral("Por defecto"), Boton::Variante::texto, tarjeta);
        porDefecto->setObjectName(QStringLiteral("porDefecto"));
        porDefecto->setIcon(PiezasImpresoras::icono(QStringLiteral("estrella"), theme.scheme.primary));
        botones->addWidget(porDefecto);
        // The button reaches the coroutine as a QPointer, which becomes null if a rebuild deletes
        // the card during the request.
        connect(porDefecto, &QPushButton::clicked, this, [this, impresora, porDefecto] {
            QCoro::connect(_marcarPorDefecto(impresora, porDefecto), this, [] {});
        });
    }
    auto *eliminar = new Boton(QStringLiteral("Eliminar"), Boton::Variante::textoPeligro, tarjeta);
    eliminar->setObjectName(QStringLiteral("eliminar"));
    eliminar->setIcon(PiezasImpresoras::icono(QStringLiteral("borrar"), AppColors::negative));
    botones->addWidget(eliminar);
    connect(eliminar, &QPushButton::clicked, this,
            [this, impresora, eliminar] { QCoro::connect(_eliminar(impresora, eliminar), this, [] {}); });
    columna->addLayout(botones);

    // Pressing anywhere else on the card opens the editor on this printer.
    connect(tarjeta, &Tarjeta::pulsada, this,
            [this, impresora] { QCoro::connect(_abrirEditor(impresora, std::nullopt), this, [] {}); });
    return tarjeta;
}

void PrintersListScreen::_actualizarProbar()
{
    // Applies _probando to every test button currently shown; ids without a card are not in the
    // map.
    for (auto it = _botonesProbar.cbegin(); it != _botonesProbar.cend(); ++it)
        it.value()->setOcupado(_probando.contains(it.key()));
}

QCoro::Task<void> PrintersListScreen::_probar(ThermalPrinter impresora)
{
    QPointer<PrintersListScreen> self(this);
    // A second press for the same printer while its ticket is on its way returns at once.
    if (_probando.contains(impresora.id))
        co_return;
    _probando.insert(impresora.id);
    _actualizarProbar();
    QString error;
    try {
        // Any std::exception from the test print becomes a message for the user.
        co_await PrinterCheck::printTestTicket(impresora);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    // The screen may have been closed while printing, and then nothing more is done.
    if (!self)
        co_return;
    // The busy state is cleared before either message, whatever the outcome.
    _probando.remove(impresora.id);
    _actualizarProbar();
    if (error.isEmpty())
        Mensajero::avisar(this, QStringLiteral("Ticket de prueba enviado a \"%1\". Comprueba que ha salido.")
                                    .arg(impresora.name));
    else
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
}

// The button stays disabled after a successful change and is re-enabled only when _cambiar reports
// the change did not happen.
QCoro::Task<void> PrintersListScreen::_marcarPorDefecto(ThermalPrinter impresora, QPointer<Boton> boton)
{
    if (boton)
        boton->setEnabled(false);
    // Only the id is captured, so the change does not hold the whole printer.
    const qint64 id = impresora.id;
    const Cambio cambio = [id]() -> QCoro::Task<void> { co_await ThermalPrinterApiService().setDefault(id); };
    const bool hecho = co_await _cambiar(cambio);
    if (!hecho && boton)
        boton->setEnabled(true);
}

QCoro::Task<void> PrintersListScreen::_eliminar(ThermalPrinter impresora, QPointer<Boton> boton)
{
    const qint64 id = impresora.id;
    // Here the button is disabled only when _borrar runs the change, not before the confirmation
    // is shown.
    const Cambio borrado = [id, boton]() -> QCoro::Task<void> {
        if (boton)
            boton->setEnabled(false);
        co_await ThermalPrinterApiService().remove(id);
    };
    const bool hecho =
        co_await _borrar(QStringLiteral("Eliminar impresora"),
                         QStringLiteral("¿Seguro que quieres eliminar \"%1\"?").arg(impresora.name),
                         QStringLiteral("Eliminar"), borrado);
    // If the removal did not happen, the button is usable again, provided its card still exists.
    if (!hecho && boton)
        boton->setEnabled(true);
}

QCoro::Task<void> PrintersListScreen::_buscar()
{
    QPointer<PrintersListScreen> self(this);
    PrinterDiscoveryService descubrimiento;
    // With no factory set, the default-constructed service searches.
    if (_descubrimiento)
        descubrimiento = _descubrimiento();
    const std::optional<DiscoveredPrinter> elegida =
        co_await Destinos::buscarImpresora(this, std::move(descubrimiento), _impresoras);
    // Nothing more happens when the screen is gone or the sheet closed without a choice.
    if (!self || !elegida)
        co_return;
    // The chosen result starts a new printer in the editor; no existing printer is passed.
    co_await _abrirEditor(std::nullopt, elegida);
}

QCoro::Task<void> PrintersListScreen::_abrirEditor(std::optional<ThermalPrinter> impresora,
                                                   std::optional<DiscoveredPrinter> encontrada)
{
    // Callers in this screen pass both arguments empty to add by hand, only the printer to edit a
    // card, or only the result to start from a search.
    co_await _abrir(Destinos::crearEditorImpresora(std::move(impresora), std::move(encontrada)));
}

QCoro::Task<void> PrintersListScreen::_abrirDiseno()
{
    Navigator *navigator = Navigator::of(this);
    // Without a navigator above this screen, the design screen is not opened.
    if (!navigator)
        co_return;
    // When Destinos::crear gives no widget, nothing is pushed.
    if (QWidget *diseno = Destinos::crear(Destino::disenoComanda))
        co_await navigator->push(diseno);
}
