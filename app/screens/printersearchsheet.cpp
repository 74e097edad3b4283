/*
 * Scans the network for printers, shows progress while the scan runs, then lists each answer as a
 * card. The constructor lays out the widgets and starts a search at once. buscar refuses to
 * overlap runs and hands off to the coroutine _buscar, which resets the state, awaits the
 * discovery service and stores its results or error. _progreso and the end of _buscar both update
 * the shared fields (_buscando, _fraccion, _resultados, _error) and call _mostrar, which rebuilds
 * everything visible from those fields. A card for an address not yet saved closes the sheet with
 * that result, and elegir returns it.
 */
#include "screens/printersearchsheet.h"

#include "core/errors.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/piezasimpresoras.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Lets a DiscoveredPrinter travel inside a QVariant, which is how a pressed card hands its result
// to the sheet's closing value and how elegir reads it back.
Q_DECLARE_METATYPE(DiscoveredPrinter)

namespace {
// Address whose card is titled as the PC's USB printer instead of showing the bare IP.
const QString kLocal = QStringLiteral("127.0.0.1");
// Resolution of the determinate bar: a fraction of 0.437 becomes the value 437 out of 1000.
constexpr int kPasos = 1000;
constexpr int kIcono = 24;

// Wrapping label in the app font at the given size and weight, used for every text in the sheet.
QLabel *texto(const QString &contenido, int tamano, int peso, const QColor &color, QWidget *parent)
{
    return etiqueta(contenido, AppFonts::font(tamano, peso), color, parent, Ajuste::partir);
}
} // namespace

PrinterSearchSheet::PrinterSearchSheet(PrinterDiscoveryService descubrimiento,
                                       QList<ThermalPrinter> guardadas, QWidget *parent)
    : QWidget(parent), _descubrimiento(std::move(descubrimiento)), _guardadas(std::move(guardadas))
{
    setObjectName(QStringLiteral("hojaBuscarImpresoras"));
    const AppTheme &theme = appTheme();
    const QColor secundario = AppColors::secondaryText;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(AppSpacing::sheetPadding, 0, AppSpacing::sheetPadding,
                               AppSpacing::sheetPadding);
    layout->setSpacing(AppSpacing::sections);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(AppSpacing::rows);
    auto *icono = new QLabel(this);
    icono->setPixmap(PiezasImpresoras::icono(QStringLiteral("buscar"), theme.text)
                         .pixmap(QSize(kIcono, kIcono), devicePixelRatioF()));
    cabecera->addWidget(icono);
    QLabel *titulo =
        texto(QStringLiteral("Buscar impresoras"), AppType::headlineSmall, 800, theme.text, this);
    titulo->setObjectName(QStringLiteral("tituloBusqueda"));
    cabecera->addWidget(titulo, 1);
    layout->addLayout(cabecera);

    layout->addWidget(
        texto(QStringLiteral("Busca en la WiFi de este móvil impresoras de tickets (puerto 9100). "
                             "La impresora debe estar encendida y en la misma red."),
              AppType::body, 400, secundario, this));

    _barra = new QProgressBar(this);
    _barra->setObjectName(QStringLiteral("progresoBusqueda"));
    _barra->setTextVisible(false);
    _barra->setFixedHeight(6);
    _barra->setRange(0, kPasos);
    // The %3 placeholder appears in both rules, so the track and the filled chunk share the same
    // rounded ends.
    _barra->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: %3px; background: %1; }"
                                         "QProgressBar::chunk { border-radius: %3px; background: %2; }")
                              .arg(AppColors::border.css(), theme.scheme.primary.name())
                              .arg(AppRadius::circle(6)));
    layout->addWidget(_barra);
    _textoProgreso = texto(QString(), AppType::body, 600, theme.text, this);
    _textoProgreso->setObjectName(QStringLiteral("textoProgreso"));
    layout->addWidget(_textoProgreso);

    _mensaje = texto(QString(), AppType::body, 500, secundario, this);
    _mensaje->setObjectName(QStringLiteral("mensajeBusqueda"));
    layout->addWidget(_mensaje);

    _lista = new QWidget(this);
    _lista->setObjectName(QStringLiteral("resultados"));
    _filas = new QVBoxLayout(_lista);
    _filas->setContentsMargins(0, 0, 0, 0);
    _filas->setSpacing(AppSpacing::items);
    layout->addWidget(_lista);

    _otraVez = new Boton(QStringLiteral("Buscar otra vez"), Boton::Variante::contorno, this);
    _otraVez->setObjectName(QStringLiteral("buscarOtraVez"));
    _otraVez->setIcon(Iconos::icono(QStringLiteral("refrescar"), theme.outlinedButton.text));
    layout->addWidget(_otraVez);
    layout->addStretch(1);

    // While a search runs, _mostrar hides this button, and buscar ignores presses anyway.
    connect(_otraVez, &QPushButton::clicked, this, &PrinterSearchSheet::buscar);
    // The search starts as soon as the sheet is built, so it is already running when the sheet
    // first appears.
    buscar();
}

QCoro::Task<std::optional<DiscoveredPrinter>>
PrinterSearchSheet::elegir(QWidget *contexto, PrinterDiscoveryService descubrimiento,
                           QList<ThermalPrinter> guardadas)
{
    // Created without a parent and handed to mostrarHoja to be shown over contexto's window.
    auto *hoja = new PrinterSearchSheet(std::move(descubrimiento), std::move(guardadas));
    OpcionesHoja opciones;
    // The sheet keeps one height while results come and go.
    opciones.alturaInicial = 0.7;
    // Completes with the value the sheet closed with, which is the QVariant a card passes to
    // cerrarCon; valorDe turns it into the optional result, none when the sheet was closed without
    // a choice.
    const QVariant valor = co_await mostrarHoja(contexto, hoja, opciones);
    co_return valorDe<DiscoveredPrinter>(valor);
}

bool PrinterSearchSheet::guardada(const DiscoveredPrinter &encontrada) const
{
    // A result counts as saved only when a registered printer has both the same IP and the same
    // port; the same IP on another port is still offered.
    return std::any_of(_guardadas.cbegin(), _guardadas.cend(), [&](const ThermalPrinter &impresora) {
        return impresora.ipAddress == encontrada.ip && impresora.port == encontrada.port;
    });
}

void PrinterSearchSheet::buscar()
{
    // A second press while a search runs is ignored, so two coroutines never write the same
    // fields.
    if (_buscando)
        return;
    // Starts the coroutine tied to this widget; the empty callback discards its void result.
    QCoro::connect(_buscar(), this, [] {});
}

QCoro::Task<void> PrinterSearchSheet::_buscar()
{
    // Checked after the await, because the sheet may be closed and deleted while the search runs.
    QPointer<PrinterSearchSheet> self(this);
    _buscando = true;
    _fraccion = 0.0;
    _resultados.clear();
    _error.clear();
    // With _fraccion back at 0 this shows the moving bar and clears the old cards and message.
    _mostrar();
    // The service's tries refer to it until the search ends, so this frame holds its own copy.
    PrinterDiscoveryService descubrimiento = _descubrimiento;
    // A named callback: GCC 12 destroys a temporary one in an awaited call twice.
    const std::function<void(int, int)> alProgresar = [self](int probadas, int total) {
        // The service may report progress after the sheet is gone, so progress is only forwarded
        // while self is alive.
        if (self)
            self->_progreso(probadas, total);
    };
    QList<DiscoveredPrinter> encontradas;
    QString error;
    try {
        encontradas = co_await descubrimiento.buscar(alProgresar);
    } catch (const std::exception &fallo) {
        // A failed search leaves encontradas empty and carries only the message, which _mostrar
        // shows instead of the not-found text.
        error = displayMessage(fallo);
    }
    // If the sheet died during the await, none of its members may be touched.
    if (!self)
        co_return;
    _buscando = false;
    _fraccion = 1.0;
    _resultados = encontradas;
    _error = error;
    _mostrar();
    // Emitted after both success and failure.
    emit busquedaTerminada();
}

void PrinterSearchSheet::_progreso(int probadas, int total)
{
    // No candidates at all counts as finished: 0 of 0 gives 1.0 rather than dividing by zero. For
    // example, 37 of 254 tried gives about 0.146.
    _fraccion = total > 0 ? static_cast<double>(probadas) / total : 1.0;
    _mostrar();
}

void PrinterSearchSheet::_mostrar()
{
    // The bar and percentage show only while searching, and the retry button only when idle.
    _barra->setVisible(_buscando);
    _textoProgreso->setVisible(_buscando);
    _otraVez->setVisible(!_buscando);
    if (_buscando) {
        // A bar that moves on its own until the first batch has been tried.
        if (_fraccion <= 0.0)
            _barra->setRange(0, 0);
        else {
            _barra->setRange(0, kPasos);
            // A fraction of 0.146 puts the bar at 146 of 1000, and the label below rounds 14.6 to
            // "15%".
            _barra->setValue(static_cast<int>(std::lround(_fraccion * kPasos)));
        }
        _textoProgreso->setText(QStringLiteral("Buscando... %1%").arg(std::lround(_fraccion * 100)));
    }

    // Each rebuild deletes every previous card and its layout item, so the rows always match
    // _resultados exactly.
    while (QLayoutItem *item = _filas->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QString mensaje;
    // A message appears only after a search ends, and an error takes precedence over the not-found
    // text.
    if (!_buscando) {
        if (!_error.isEmpty())
            mensaje = _error;
        else if (_resultados.isEmpty())
            mensaje = QStringLiteral("No se ha encontrado ninguna impresora. Comprueba que está encendida y "
                                     "conectada a la misma WiFi, o añádela a mano con su IP.");
    }
    _mensaje->setText(mensaje);
    _mensaje->setVisible(!mensaje.isEmpty());
    // _resultados is cleared when a search starts, so no cards show until it finishes.
    for (const DiscoveredPrinter &encontrada : std::as_const(_resultados))
        _filas->addWidget(_tarjeta(encontrada));
    _lista->setVisible(!_resultados.isEmpty());
}

QWidget *PrinterSearchSheet::_tarjeta(const DiscoveredPrinter &encontrada)
{
    const AppTheme &theme = appTheme();
    const bool yaGuardada = guardada(encontrada);
    auto *tarjeta = new Tarjeta(_lista);
    // The IP in the object name lets each card be found by address.
    tarjeta->setObjectName(QStringLiteral("resultado_") + encontrada.ip);
    tarjeta->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                                AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
    // A saved printer's card is not pressable and gets no handler below, so it can never be
    // chosen.
    tarjeta->setPulsable(!yaGuardada);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::sections);
    auto *icono = new QLabel(tarjeta);
    icono->setPixmap(PiezasImpresoras::icono(QStringLiteral("impresora"), theme.scheme.primary)
                         .pixmap(QSize(kIcono, kIcono), devicePixelRatioF()));
    fila->addWidget(icono);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    // The loopback address is titled as the PC's USB printer; every other result is titled by its
    // IP.
    QLabel *titulo = texto(encontrada.ip == kLocal ? QStringLiteral("Impresora del PC (USB)") : encontrada.ip,
                           AppType::bodyLarge, 700, theme.text, tarjeta);
    titulo->setObjectName(QStringLiteral("tituloResultado"));
    textos->addWidget(titulo);
    QLabel *subtitulo = texto(encontrada.ip + QLatin1Char(':') + QString::number(encontrada.port) +
                                  (yaGuardada ? QStringLiteral(" · ya guardada") : QString()),
                              theme.listRow.subtitleFontSize, 400, theme.listRow.subtitle, tarjeta);
    subtitulo->setObjectName(QStringLiteral("subtituloResultado"));
    textos->addWidget(subtitulo);
    fila->addLayout(textos, 1);

    auto *marca = new QLabel(tarjeta);
    marca->setObjectName(yaGuardada ? QStringLiteral("marcaGuardada") : QStringLiteral("marcaAnadir"));
    // A check in the positive colour marks a saved printer, and an add symbol marks one that can
    // be chosen.
    const QIcon simbolo = yaGuardada
                              ? Iconos::icono(QStringLiteral("hecho"), AppColors::positive)
                              : PiezasImpresoras::icono(QStringLiteral("anadir"), theme.scheme.primary);
    marca->setPixmap(simbolo.pixmap(QSize(kIcono, kIcono), devicePixelRatioF()));
    fila->addWidget(marca);

    if (!yaGuardada) {
        // The lambda holds its own copy of the result, so the closing value stays valid even
        // though _mostrar deletes this card on the next rebuild.
        connect(tarjeta, &Tarjeta::pulsada, this,
                [this, encontrada] { Superposicion::cerrarCon(this, QVariant::fromValue(encontrada)); });
    }
    return tarjeta;
}
