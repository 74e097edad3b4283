/*
 * Lists the business's active till terminals as cards and opens the terminal editor from them. The
 * constructor lays down two fixed rows, an information card and a hidden error label, and then
 * starts the load. _load runs through _carga: it fetches the terminals and the business printers,
 * keeps only the active terminals in _terminales and stores the printers in _impresoras. _mostrar
 * then shows either the loading panel or the list, rebuilding every card after the two fixed rows.
 * Each card, its printer counter and the floating add button run _abrirEditor.
 */
#include "screens/tpvconfigscreen.h"

#include "core/errors.h"
#include "screens/destinos.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvterminalservice.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/botonflotante.h"
#include "widgets/carga.h"
#include "widgets/etiqueta.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/punto.h"
#include "widgets/scrolltactil.h"
#include "widgets/tarjeta.h"
#include "widgets/trazos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Diameter of the cash-state dot on each card.
constexpr int kPuntoCaja = 10;

// Stroke data handed to Trazos::icono to build the card, printer, arrow and information icons.
const QByteArray kCaja =
    R"(<rect x="3" y="10" width="18" height="10" rx="2"/><path d="M7 10V4h10v6"/><path d="M7 15h2M11 15h2M15 15h2"/>)";
const QByteArray kImpresora =
    R"(<path d="M7 9V4h10v5"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v6H7z"/>)";
const QByteArray kFlecha = R"(<path d="M9 6l6 6-6 6"/>)";
const QByteArray kInfo = R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)";

// Renders at the parent's device pixel ratio so the pixmap stays sharp on high-density screens;
// without a parent it uses 1.0.
QLabel *icono(const QByteArray &trazo, const QColor &color, int lado, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(
        Trazos::icono(trazo, color).pixmap(QSize(lado, lado), parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(lado, lado);
    return label;
}

} // namespace

TpvConfigScreen::TpvConfigScreen(QWidget *parent) : PantallaLista(QStringLiteral("TPV"), parent)
{
    setObjectName(QStringLiteral("tpvConfigScreen"));
    const AppTheme &theme = appTheme();
    _estado->setObjectName(QStringLiteral("cargando"));
    // _crearLista hands back the column widget, the row layout that the cards go into and the
    // scroll view holding them.
    const Lista lista = _crearLista(AppSpacing::groups, AppSpacing::floatingButtonRoom, AppSpacing::sections);
    _lista = lista.columna;
    _filas = lista.filas;
    _listaVista = lista.scroll;
    _cuerpo->addWidget(_listaVista);

    // The fixed head of the list: the information box and the last failure.
    auto *informacion = new Tarjeta(_lista);
    informacion->setObjectName(QStringLiteral("informacion"));
    informacion->setFondo(theme.scheme.primaryContainer);
    informacion->setBorde(Qt::transparent, 0);
    auto *filaInfo = new QHBoxLayout(informacion);
    filaInfo->setContentsMargins(0, 0, 0, 0);
    filaInfo->setSpacing(AppSpacing::sections);
    filaInfo->addWidget(icono(kInfo, theme.scheme.onPrimaryContainer, 22, informacion), 0, Qt::AlignTop);
    filaInfo->addWidget(
        etiqueta(QStringLiteral("Cada TPV tiene su propia caja, su serie y hasta 4 impresoras. "
                                "Cada tablet elige en qué TPV cobra desde Caja o Comandera."),
                 AppFonts::font(AppType::body), theme.scheme.onPrimaryContainer, informacion, Ajuste::partir),
        1);
    _filas->addWidget(informacion);
    // Hidden until a load ends with an error; _mostrar sets its text and visibility after every
    // load.
    _errorTexto =
        etiqueta(QString(), AppFonts::font(AppType::body, 600), AppColors::negative, _lista, Ajuste::partir);
    _errorTexto->setObjectName(QStringLiteral("error"));
    _errorTexto->hide();
    _filas->addWidget(_errorTexto);

    // The floating button opens the editor with no terminal, that is, to create one.
    _anadir = _crearAnadir(QStringLiteral("Añadir TPV"), QStringLiteral("anadirTpv"),
                           Trazos::icono(Trazos::kMas, AppColors::onColor));
    // QCoro::connect runs the task with an empty continuation tied to this screen, so nothing runs
    // after it once the screen is gone.
    connect(_anadir, &QPushButton::clicked, this,
            [this] { QCoro::connect(_abrirEditor(std::nullopt), this, [] {}); });
    // Called last, once the fixed rows and the add button exist.
    _empezar();
}

namespace {
// Bundles both lists so a single load delivers them together.
struct TerminalesEImpresoras
{
    QList<TpvTerminal> terminales;
    QList<ThermalPrinter> impresoras;
};
} // namespace

// A failure listing terminals is not caught here, so it reaches _carga and ends the load as an
// error; a failure listing printers is swallowed and leaves the printer list empty.
QCoro::Task<void> TpvConfigScreen::_load()
{
    return _carga->cargar<TerminalesEImpresoras>(
        []() -> QCoro::Task<TerminalesEImpresoras> {
            TerminalesEImpresoras respuesta;
            respuesta.terminales = co_await TpvTerminalService::instance().list();
            try {
                respuesta.impresoras = co_await ThermalPrinterApiService().list();
            } catch (const std::exception &) {
                // Without the printers the blocks read as if none were assigned; no error is shown.
            }
            co_return respuesta;
        },
        [this](TerminalesEImpresoras respuesta) {
            _terminales.clear();
            for (const TpvTerminal &terminal : std::as_const(respuesta.terminales)) {
                // Inactive terminals are dropped here, so they get no card.
                if (terminal.active)
                    _terminales.append(terminal);
            }
            _impresoras = std::move(respuesta.impresoras);
        });
}

// There are three cases. On the first load, with no cards yet and no pull under way, the loading
// panel is shown. While a later load runs, the screen is left as it is. When a load has ended, the
// error line and the cards are refreshed.
void TpvConfigScreen::_mostrar()
{
    // The first load shows the indicator; later ones keep the cards under the pull's spinner.
    if (_carga->cargando() && _terminales.isEmpty() && !_carga->tirando()) {
        _estado->mostrarCargando();
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    if (_carga->cargando())
        return;
    // An empty error text means the last load succeeded and hides the line.
    _errorTexto->setText(_carga->error());
    _errorTexto->setVisible(!_carga->error().isEmpty());
    // Cards follow the information box and the error line.
    vaciar(_filas, 2);
    for (const TpvTerminal &terminal : std::as_const(_terminales))
        _filas->addWidget(_tarjeta(terminal, _lista));
    _cuerpo->setCurrentWidget(_listaVista);
}

// Builds one card. The terminal is copied into the click handlers, so a card keeps the data it was
// built with until the next load rebuilds it.
Tarjeta *TpvConfigScreen::_tarjeta(const TpvTerminal &terminal, QWidget *padre)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(padre);
    tarjeta->setObjectName(QStringLiteral("tpv_%1").arg(terminal.id));
    tarjeta->setPulsable(true);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::sections);
    fila->addWidget(icono(kCaja, theme.scheme.primary, 28, tarjeta), 0, Qt::AlignTop);

    auto *columna = new QVBoxLayout;
    columna->setSpacing(AppSpacing::small);
    QLabel *nombre = etiqueta(terminal.name, AppFonts::font(AppType::title, 800), theme.text, tarjeta);
    nombre->setObjectName(QStringLiteral("nombre"));
    columna->addWidget(nombre);

    auto *estado = new QHBoxLayout;
    estado->setSpacing(AppSpacing::small);
    // Green dot and text for an open cash session, red for a closed one.
    const QColor colorCaja =
        terminal.hasOpenSession ? QColor(AppColors::positive) : QColor(AppColors::negative);
    estado->addWidget(new Punto(colorCaja, kPuntoCaja, tarjeta));
    QLabel *caja =
        etiqueta(terminal.hasOpenSession ? QStringLiteral("Caja abierta") : QStringLiteral("Caja cerrada"),
                 AppFonts::font(AppType::label, 700), colorCaja, tarjeta);
    caja->setObjectName(QStringLiteral("estadoCaja"));
    estado->addWidget(caja);
    estado->addSpacing(AppSpacing::sections);
    // A terminal with no series name shows "Serie predeterminada".
    QLabel *serie = etiqueta(terminal.ticketSeriesName.value_or(QStringLiteral("Serie predeterminada")),
                             AppFonts::font(theme.listRow.subtitleFontSize), theme.listRow.subtitle, tarjeta);
    serie->setObjectName(QStringLiteral("serie"));
    estado->addWidget(serie);
    estado->addStretch(1);
    columna->addLayout(estado);

    // The business's printers this terminal lists, in the business's order.
    bool alguna = false;
    // The loop runs over the business printers, not over the terminal's ids, so ids with no
    // matching printer are not shown. If the printer list failed to load, "sinImpresoras" appears
    // even when the terminal has ids.
    for (const ThermalPrinter &impresora : std::as_const(_impresoras)) {
        if (!terminal.printerIds.contains(impresora.id))
            continue;
        alguna = true;
        auto *linea = new QWidget(tarjeta);
        linea->setObjectName(QStringLiteral("impresora_%1").arg(impresora.id));
        auto *filaImpresora = new QHBoxLayout(linea);
        filaImpresora->setContentsMargins(0, 0, 0, 0);
        filaImpresora->setSpacing(AppSpacing::small);
        filaImpresora->addWidget(icono(kImpresora, theme.listRow.subtitle, 16, linea));
        const QString familias =
            impresora.categoryNames.isEmpty()
                ? QStringLiteral("→ sin familias")
                : QStringLiteral("→ ") + impresora.categoryNames.join(QStringLiteral(", "));
        QLabel *texto =
            etiqueta(impresora.name + QLatin1Char(' ') + familias,
                     AppFonts::font(theme.listRow.subtitleFontSize), theme.text, linea, Ajuste::partir);
        texto->setObjectName(QStringLiteral("texto"));
        filaImpresora->addWidget(texto, 1);
        columna->addWidget(linea);
    }
    // Shown when no listed printer matched the terminal's ids.
    if (!alguna) {
        QFont cursiva = AppFonts::font(theme.listRow.subtitleFontSize);
        cursiva.setItalic(true);
        QLabel *sin = etiqueta(QStringLiteral("Sin impresoras asignadas (usa todas las del negocio)"),
                               cursiva, theme.listRow.subtitle, tarjeta, Ajuste::partir);
        sin->setObjectName(QStringLiteral("sinImpresoras"));
        columna->addWidget(sin);
    }
    // The counter counts the terminal's ids, including any that matched no listed printer, against
    // the limit of 4.
    auto *contador = new Boton(QStringLiteral("Impresoras %1/4").arg(terminal.printerIds.size()),
                               Boton::Variante::contorno, tarjeta);
    contador->setObjectName(QStringLiteral("contador"));
    contador->setIcon(Trazos::icono(kImpresora, theme.scheme.primary));
    columna->addWidget(contador, 0, Qt::AlignLeft);
    fila->addLayout(columna, 1);
    fila->addWidget(icono(kFlecha, theme.listRow.subtitle, 22, tarjeta), 0, Qt::AlignVCenter);

    connect(contador, &QPushButton::clicked, this,
            [this, terminal] { QCoro::connect(_abrirEditor(terminal), this, [] {}); });
    connect(tarjeta, &Tarjeta::pulsada, this,
            [this, terminal] { QCoro::connect(_abrirEditor(terminal), this, [] {}); });
    return tarjeta;
}

// With std::nullopt the editor opens to create a terminal; with a terminal it opens to edit that
// one.
QCoro::Task<void> TpvConfigScreen::_abrirEditor(std::optional<TpvTerminal> terminal)
{
    // Closing the editor any other way than saving or deactivating changes nothing here.
    co_await _abrir(Destinos::crearEditorTpv(std::move(terminal)));
}
