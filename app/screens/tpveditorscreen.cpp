/*
 * Form to create a till terminal or edit one, with its name, a fixed ticket series and at most
 * kLimiteImpresoras printers. The constructor copies the terminal's series and printer ids into
 * _serieId and _printerIds, builds a stacked body with a spinner page (0) and a form page (1), and
 * starts _load. _load fetches the printers and ticket series, and _mostrarFormulario fills the
 * series combo and one checkbox per printer from them. Clicks go to _togglePrinter, which keeps
 * _printerIds within the limit, and _actualizarCabecera then brings the header count and every
 * checkbox back into line with _printerIds. _save and _deactivate call TpvTerminalService and, on
 * success, close the route with true.
 */
#include "screens/tpveditorscreen.h"

#include "core/errors.h"
#include "services/comanderaservice.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvterminalservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/etiqueta.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"
#include "widgets/trazos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Longest name accepted; the edit field enforces it through setMaxLength.
constexpr int kMaxNombre = 100;

// Stroke data for the deactivate icon, passed to Trazos::icono.
const QByteArray kApagar = R"(<path d="M12 3v9"/><path d="M6.3 7.3a8 8 0 1 0 11.4 0"/>)";

} // namespace

TpvEditorScreen::TpvEditorScreen(std::optional<TpvTerminal> terminal, QWidget *parent)
    : QWidget(parent), _terminal(std::move(terminal))
{
    setObjectName(QStringLiteral("tpvEditorScreen"));
    const AppTheme &theme = appTheme();
    // A new terminal starts with no series (the default) and no printers.
    if (_terminal) {
        _serieId = _terminal->ticketSeriesId;
        _printerIds = _terminal->printerIds;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *barra =
        new BarraTitulo(_terminal ? QStringLiteral("Editar TPV") : QStringLiteral("Nuevo TPV"), this);
    // Only an existing terminal gets the deactivate button; for a new one _desactivar stays unset,
    // which _save and _deactivate check.
    if (_terminal) {
        _desactivar = new QToolButton(barra);
        _desactivar->setObjectName(QStringLiteral("desactivar"));
        _desactivar->setIcon(Trazos::icono(kApagar, theme.titleBar.foreground));
        _desactivar->setIconSize(QSize(22, 22));
        Accesible::nombrarIcono(_desactivar, QStringLiteral("Desactivar TPV"));
        _desactivar->setAutoRaise(true);
        _desactivar->setCursor(Qt::PointingHandCursor);
        _desactivar->setFixedSize(theme.touchTarget, theme.touchTarget);
        barra->agregarWidget(_desactivar);
        connect(_desactivar, &QToolButton::clicked, this,
                [this] { QCoro::connect(_deactivate(), this, [] {}); });
    }
    layout->addWidget(barra);

    auto *cuerpo = new QWidget(this);
    // Page 0 is the spinner shown while loading; _mostrarFormulario switches to page 1, the form.
    _cuerpo = new QStackedLayout(cuerpo);
    auto *cargando = new QWidget(cuerpo);
    cargando->setObjectName(QStringLiteral("cargando"));
    auto *centro = new QVBoxLayout(cargando);
    centro->addWidget(new IndicadorProgreso(cargando), 0, Qt::AlignCenter);
    _cuerpo->addWidget(cargando);

    auto *contenido = new QWidget;
    auto *margenes = new QVBoxLayout(contenido);
    margenes->setContentsMargins(AppSpacing::groups, AppSpacing::groups, AppSpacing::groups,
                                 AppSpacing::groups);
    _formulario = new QWidget;
    _filas = new QVBoxLayout(_formulario);
    _filas->setContentsMargins(0, 0, 0, 0);
    _filas->setSpacing(AppSpacing::groups);
    margenes->addWidget(new AnchoPc(_formulario, AnchoPc::kGeneral, contenido));
    margenes->addStretch(1);
    _cuerpo->addWidget(ScrollTactil::crear(contenido, cuerpo));
    layout->addWidget(cuerpo, 1);

    _filas->addWidget(
        etiqueta(QStringLiteral("Nombre"), AppFonts::font(AppType::body, 700), theme.text, _formulario));
    _nombre = new CampoTexto(QStringLiteral("Ej. Barra, Terraza"), {}, _formulario);
    _nombre->setObjectName(QStringLiteral("nombre"));
    _nombre->edit()->setMaxLength(kMaxNombre);
    _nombre->setTexto(_terminal ? _terminal->name : QString());
    _filas->addWidget(_nombre);

    _filas->addWidget(etiqueta(QStringLiteral("Serie de tickets (fija en este TPV)"),
                               AppFonts::font(AppType::body, 700), theme.text, _formulario));
    _serie = new QComboBox(_formulario);
    _serie->setObjectName(QStringLiteral("serie"));
    _serie->setMinimumHeight(theme.touchTarget);
    _filas->addWidget(_serie);

    _cabecera =
        etiqueta(QString(), AppFonts::font(AppType::caption, 800), AppColors::secondaryText, _formulario);
    _cabecera->setObjectName(QStringLiteral("cabeceraImpresoras"));
    _filas->addWidget(_cabecera);
    _filas->addWidget(
        etiqueta(QStringLiteral("Cada producto sale por la impresora de este TPV que tenga su familia."),
                 AppFonts::font(AppType::body), theme.listRow.subtitle, _formulario, Ajuste::partir));
    _impresorasCaja = new QWidget(_formulario);
    _impresorasFilas = new QVBoxLayout(_impresorasCaja);
    _impresorasFilas->setContentsMargins(0, 0, 0, 0);
    _impresorasFilas->setSpacing(AppSpacing::items);
    _filas->addWidget(_impresorasCaja);

    _guardar = new Boton(_terminal ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear TPV"),
                         Boton::Variante::relleno, _formulario);
    _guardar->setObjectName(QStringLiteral("guardar"));
    _filas->addWidget(_guardar);
    connect(_guardar, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    // activated fires only on a user's choice, not on the setCurrentIndex in _mostrarFormulario,
    // so refilling the combo never overwrites _serieId. Entry 0 has no data, so choosing it gives
    // an invalid QVariant and std::nullopt, the default series.
    connect(_serie, &QComboBox::activated, this, [this](int indice) {
        const QVariant id = _serie->itemData(indice);
        _serieId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });

    // The header shows the count of preloaded ids before any checkbox exists.
    _actualizarCabecera();
    QCoro::connect(_load(), this, [] {});
}

// "T" and "Barra" give "T · Barra"; an empty prefix gives just the name.
QString TpvEditorScreen::etiquetaSerie(const InvoiceSeriesLite &serie)
{
    return serie.prefix.isEmpty() ? serie.name : serie.prefix + QStringLiteral(" · ") + serie.name;
}

void TpvEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

QCoro::Task<void> TpvEditorScreen::_load()
{
    // The screen may close while the requests are awaited; self tells whether it still exists
    // afterwards.
    QPointer<TpvEditorScreen> self(this);
    QString error;
    QList<ThermalPrinter> impresoras;
    QList<InvoiceSeriesLite> series;
    // Both are asked at once and both are always awaited, so neither outlives its service.
    ThermalPrinterApiService printers;
    ComanderaService comandera;
    // Both requests start here before either is awaited, so they run at the same time.
    auto pedirImpresoras = printers.list();
    auto pedirSeries = comandera.listTicketSeries();
    try {
        impresoras = co_await std::move(pedirImpresoras);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    try {
        series = co_await std::move(pedirSeries);
    } catch (const std::exception &fallo) {
        // Only the first failure is reported.
        if (error.isEmpty())
            error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    _cargando = false;
    // If either request fails, neither list is taken. The form then shows what was there before
    // (nothing on the first load), but _printerIds and _serieId keep the terminal's values and are
    // still saved.
    if (error.isEmpty()) {
        _impresoras = impresoras;
        _series = series;
    }
    // The form is shown even after a failure, so the user can still edit the name and save.
    _mostrarFormulario();
    if (!error.isEmpty())
        _snack(error);
    emit cargado();
}

void TpvEditorScreen::_mostrarFormulario()
{
    const AppTheme &theme = appTheme();
    _serie->clear();
    _serie->addItem(QStringLiteral("Serie predeterminada"));
    for (const InvoiceSeriesLite &serie : std::as_const(_series))
        _serie->addItem(etiquetaSerie(serie), serie.id);
    // A chosen series that is not listed shows the default entry but is still what gets saved.
    const int elegida = _serieId ? _serie->findData(*_serieId) : 0;
    // findData returns -1 for an id that is not listed, which falls back to entry 0.
    _serie->setCurrentIndex(elegida < 0 ? 0 : elegida);

    // Removes the previous printer rows; their widgets are freed through deleteLater.
    while (QLayoutItem *item = _impresorasFilas->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (_impresoras.isEmpty()) {
        QLabel *sin =
            etiqueta(QStringLiteral("No hay impresoras. Añádelas en Impresoras."),
                     AppFonts::font(AppType::body), theme.listRow.subtitle, _impresorasCaja, Ajuste::partir);
        sin->setObjectName(QStringLiteral("sinImpresoras"));
        _impresorasFilas->addWidget(sin);
    }
    for (const ThermalPrinter &impresora : std::as_const(_impresoras)) {
        auto *fila = new QWidget(_impresorasCaja);
        auto *columna = new QVBoxLayout(fila);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(AppSpacing::textLines);
        auto *casilla = new QCheckBox(impresora.name, fila);
        casilla->setObjectName(QStringLiteral("impresora_%1").arg(impresora.id));
        casilla->setFont(AppFonts::font(AppType::bodyLarge, 700));
        // Ticks reflect the ids loaded or chosen so far, not the printer list.
        casilla->setChecked(_printerIds.contains(impresora.id));
        columna->addWidget(casilla);
        const QString familias =
            impresora.categoryNames.isEmpty()
                ? QStringLiteral("Sin familias asignadas")
                : QStringLiteral("Familias: ") + impresora.categoryNames.join(QStringLiteral(", "));
        QLabel *texto = etiqueta(familias, AppFonts::font(theme.listRow.subtitleFontSize),
                                 theme.listRow.subtitle, fila, Ajuste::partir);
        texto->setObjectName(QStringLiteral("familias"));
        // At most two lines.
        texto->setMaximumHeight(texto->fontMetrics().lineSpacing() * 2);
        // Indents the family text by the checkbox's icon width plus section spacing so it sits
        // under the printer name.
        texto->setContentsMargins(casilla->iconSize().width() + AppSpacing::sections, 0, 0, 0);
        columna->addWidget(texto);
        _impresorasFilas->addWidget(fila);
        const qint64 id = impresora.id;
        // The row follows _printerIds, not the click: a refused fifth tick is undone at once.
        connect(casilla, &QCheckBox::clicked, this, [this, id] { _togglePrinter(id); });
    }
    _cuerpo->setCurrentIndex(1);
}

// Reads each printer id back from the "impresora_<id>" object name ("impresora_42" gives 42) and
// resets every tick from _printerIds. This is what unticks a box whose click was refused.
void TpvEditorScreen::_actualizarCabecera()
{
    _cabecera->setText(QStringLiteral("Impresoras %1/4").arg(_printerIds.size()).toUpper());
    for (QCheckBox *casilla : _impresorasCaja->findChildren<QCheckBox *>()) {
        const qint64 id = casilla->objectName().section(QLatin1Char('_'), 1).toLongLong();
        casilla->setChecked(_printerIds.contains(id));
    }
}

// Removing uses removeAll, so duplicate ids go too. Suppose four ids are already chosen and a
// fifth box is clicked: the message is shown, the list is unchanged, and _actualizarCabecera
// unticks the clicked box again.
void TpvEditorScreen::_togglePrinter(qint64 printerId)
{
    if (_printerIds.contains(printerId)) {
        _printerIds.removeAll(printerId);
    } else if (_printerIds.size() >= kLimiteImpresoras) {
        _snack(kMaxImpresoras);
    } else {
        _printerIds.append(printerId);
    }
    _actualizarCabecera();
}

QCoro::Task<void> TpvEditorScreen::_save()
{
    QPointer<TpvEditorScreen> self(this);
    // A name that is empty after trimming is refused before the busy check, and the trimmed text
    // is what gets saved.
    const QString nombre = _nombre->texto().trimmed();
    if (nombre.isEmpty()) {
        _snack(kSinNombre);
        co_return;
    }
    if (_guardando)
        co_return;
    _guardando = true;
    // Both save and deactivate are disabled while the request runs, so neither can start twice or
    // overlap the other.
    _guardar->setEnabled(false);
    _guardar->setOcupado(true);
    if (_desactivar)
        _desactivar->setEnabled(false);
    QString error;
    try {
        // For a new terminal the id and sort order go as std::nullopt; for an existing one they
        // are the terminal's own.
        co_await TpvTerminalService::instance().save(
            _terminal ? std::optional<qint64>(_terminal->id) : std::nullopt, nombre, _printerIds,
            _terminal ? std::optional<qint64>(_terminal->sortOrder) : std::nullopt, _serieId);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    // On success the screen closes and stays busy; only a failure restores the buttons and shows
    // the message.
    if (error.isEmpty()) {
        _cerrar();
        co_return;
    }
    _guardando = false;
    _guardar->setEnabled(true);
    _guardar->setOcupado(false);
    if (_desactivar)
        _desactivar->setEnabled(true);
    _snack(error);
}

QCoro::Task<void> TpvEditorScreen::_deactivate()
{
    QPointer<TpvEditorScreen> self(this);
    // Nothing happens for a new terminal or while a save is running.
    if (!_terminal || _guardando)
        co_return;
    // deactivationRefusal gives a message when the terminal may not be deactivated; it is shown
    // and no confirmation is asked.
    if (const auto refusal = TpvTerminalService::deactivationRefusal(*_terminal)) {
        _snack(*refusal);
        co_return;
    }
    const bool seguro = co_await confirmar(
        this, QStringLiteral("Desactivar TPV"),
        QStringLiteral("¿Desactivar \"%1\"? Sus cajas y tickets se conservan.").arg(_terminal->name),
        QStringLiteral("Desactivar"), true);
    // Stops if the screen closed during the dialog or the user did not confirm.
    if (!self || !seguro)
        co_return;
    QString error;
    try {
        co_await TpvTerminalService::instance().deactivate(_terminal->id);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        _snack(error);
        co_return;
    }
    _cerrar();
}

void TpvEditorScreen::_snack(const QString &texto)
{
    // Every message from this screen, including validation refusals, is shown as an error.
    Mensajero::avisar(this, texto, Mensajero::Tipo::error);
}

void TpvEditorScreen::_cerrar()
{
    // Closes only when this screen is a route of a Navigator; the result true tells the opener
    // that something changed.
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->isRoute(this))
        navigator->close(this, true);
}
