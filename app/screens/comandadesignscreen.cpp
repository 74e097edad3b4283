/*
 * Builds the kitchen-ticket layout editor. A stacked body shows a progress page until the stored
 * layout has loaded, then a row with scrollable options on one side and a live preview on the
 * other. Every control copies `_diseno`, changes one field and hands the copy to `_cambiar`.
 * `_cambiar` stores it, redraws every control and the preview through `_mostrarDiseno`, and saves
 * it at once. The test print is a coroutine guarded by `_eligiendo` and `_enviando`: it first
 * chooses a printer, then sends the sample ticket.
 */
#include "screens/comandadesignscreen.h"

#include "core/errors.h"
#include "flows/printercheck.h"
#include "flows/printerchoice.h"
#include "services/comandalayoutservice.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/chip.h"
#include "widgets/comandaticketpreview.h"
#include "widgets/etiqueta.h"
#include "widgets/filafluida.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/mensajero.h"
#include "widgets/piezasimpresoras.h"
#include "widgets/preguntaimpresora.h"
#include "widgets/scrolltactil.h"
#include "widgets/tarjeta.h"

#include <QFontDatabase>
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
// Longest footer text, enforced through `QLineEdit::setMaxLength` on the "pie" field.
constexpr int kMaxPie = 32;
// Bounds for the final paper lines. They only enable or disable the step buttons in
// `_mostrarDiseno`; the value itself is not clamped in this file.
constexpr int kMinLineas = 1;
constexpr int kMaxLineas = 8;
// The options take 11 parts of the width and the preview 9.
constexpr int kPartesOpciones = 11;
// Used as stretch factors in one row: 11 + 9 = 20 parts, so the options get 55% of the spare width
// and the preview 45%.
constexpr int kPartesVista = 9;

// Index i of this list matches chip "separador_i" and `_separadores[i]`, so the selection loop in
// `_mostrarDiseno` depends on both lists keeping the same order.
const QList<QChar> kSeparadores{QLatin1Char('='), QLatin1Char('-'), QLatin1Char('*'), QLatin1Char('.')};

// Every chip is tinted with the theme's primary colour and carries the object name the header
// lists.
Chip *chip(const QString &texto, const QString &nombre, QWidget *parent)
{
    auto *c = new Chip(texto, appTheme().scheme.primary, parent);
    c->setObjectName(nombre);
    return c;
}

// A group of options on a card: its heading and its content under it.
Tarjeta *grupo(const QString &titulo, QWidget *parent, QVBoxLayout **contenido)
{
    auto *tarjeta = new Tarjeta(parent);
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(AppSpacing::items);
    columna->addWidget(
        etiqueta(titulo, AppFonts::font(AppType::bodyLarge, 800), appTheme().text, tarjeta, Ajuste::partir));
    *contenido = columna;
    return tarjeta;
}

// Round 40×40 icon button used for the paper-line steps; its accessible name comes from the
// tooltip text.
QToolButton *paso(const QString &icono, const QString &nombre, const QString &tooltip, QWidget *parent)
{
    const AppTheme &theme = appTheme();
    auto *boton = new QToolButton(parent);
    boton->setObjectName(nombre);
    Accesible::nombrarIcono(boton, tooltip);
    boton->setIcon(PiezasImpresoras::icono(icono, theme.scheme.primary));
    boton->setIconSize(QSize(20, 20));
    boton->setCursor(Qt::PointingHandCursor);
    constexpr int kLado = 40;
    boton->setFixedSize(kLado, kLado);
    // The first `arg` call, given three strings, fills %1–%3; the next call fills the lowest
    // remaining placeholder, %4 (the radius), and the last fills %5.
    boton->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %4px; background: %5; }"
                       "QToolButton:pressed { background: %2; }"
                       "QToolButton:disabled { background: %3; }")
            .arg(AppColors::border.css(), theme.scheme.primaryContainer.name(), theme.background.name())
            .arg(AppRadius::circle(kLado))
            .arg(AppColors::surface.css()));
    return boton;
}

// Picks the first character of the separator, e.g. "-*" gives '-'. An empty separator counts as
// '=', so the "===" chip shows as selected.
QChar marcaDe(const ComandaLayout &diseno)
{
    return diseno.separador.isEmpty() ? QLatin1Char('=') : diseno.separador.at(0);
}
} // namespace

// The preview and the test print share this one source, so the ticket on screen matches the
// printed example.
QList<TicketPrintDetail> ComandaDesignScreen::lineasEjemplo()
{
    return PrinterCheck::sampleComandaLines();
}

ComandaDesignScreen::ComandaDesignScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comandaDesignScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *barra = new BarraTitulo(QStringLiteral("Diseño de comanda"), this);
    _restablecerAccion = PiezasImpresoras::accion(barra, QStringLiteral("reiniciar"),
                                                  QStringLiteral("Volver al diseño por defecto"));
    _restablecerAccion->setObjectName(QStringLiteral("restablecer"));
    layout->addWidget(barra);

    auto *cuerpo = new QWidget(this);
    // Page 0 is the waiting screen and page 1 the panes; `_load` switches between them by index,
    // so the order of the `addWidget` calls matters.
    _pila = new QStackedLayout(cuerpo);
    auto *espera = new PantallaProgreso(cuerpo);
    espera->setObjectName(QStringLiteral("cargandoDiseno"));
    _pila->addWidget(espera);

    auto *panes = new QWidget(cuerpo);
    panes->setObjectName(QStringLiteral("panelesDiseno"));
    auto *fila = new QHBoxLayout(panes);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    fila->addWidget(ScrollTactil::crear(_construirOpciones(), panes), kPartesOpciones);

    auto *oscuro = new QWidget(panes);
    oscuro->setObjectName(QStringLiteral("fondoVistaPrevia"));
    oscuro->setAttribute(Qt::WA_StyledBackground);
    oscuro->setStyleSheet(
        QStringLiteral("#fondoVistaPrevia { background: %1; }").arg(AppColors::designerBackdrop.css()));
    auto *marco = new QVBoxLayout(oscuro);
    marco->setContentsMargins(AppSpacing::previewMargin, AppSpacing::previewMargin, AppSpacing::previewMargin,
                              AppSpacing::previewMargin);
    // The zone, reference and sample lines are fixed here; afterwards only the layout and the
    // moment change.
    _vista = new ComandaTicketPreview(oscuro);
    _vista->setZona(kZona);
    _vista->setReferencia(PrinterCheck::kSampleReference);
    _vista->setDetalles(lineasEjemplo());
    marco->addWidget(_vista, 1);
    fila->addWidget(oscuro, kPartesVista);
    _pila->addWidget(panes);
    layout->addWidget(cuerpo, 1);

    connect(_restablecerAccion, &QToolButton::clicked, this, &ComandaDesignScreen::_restablecer);
    // Shows the default-constructed layout while loading. It must run after `_construirOpciones`
    // and the creation of `_vista`, because `_mostrarDiseno` touches every chip and the preview.
    _mostrarDiseno();
    // Starts the load and ignores its result; the empty continuation only keeps the task running.
    QCoro::connect(_load(), this, [] {});
}

QWidget *ComandaDesignScreen::_construirOpciones()
{
    const AppTheme &theme = appTheme();
    auto *columna = new QWidget;
    columna->setObjectName(QStringLiteral("opcionesDiseno"));
    auto *filas = new QVBoxLayout(columna);
    filas->setContentsMargins(AppSpacing::groups, AppSpacing::groups, AppSpacing::groups,
                              AppSpacing::dialogPadding);
    filas->setSpacing(AppSpacing::sections);

    // Each call to `grupo` repoints this at the new card's column before that group's widgets are
    // added.
    QVBoxLayout *contenido = nullptr;
    filas->addWidget(grupo(QStringLiteral("Mostrar"), columna, &contenido));
    auto *mostrar = new QWidget(columna);
    auto *flujoMostrar = new FilaFluida(mostrar, AppSpacing::items);
    _zona = chip(QStringLiteral("Zona"), QStringLiteral("zona"), mostrar);
    _titulo = chip(QStringLiteral("Título"), QStringLiteral("titulo"), mostrar);
    _mesa = chip(QStringLiteral("Mesa"), QStringLiteral("mesa"), mostrar);
    _hora = chip(QStringLiteral("Hora"), QStringLiteral("hora"), mostrar);
    _notas = chip(QStringLiteral("Notas"), QStringLiteral("notas"), mostrar);
    _unidades = chip(QStringLiteral("Unidades"), QStringLiteral("unidades"), mostrar);
    for (Chip *c : {_zona, _titulo, _mesa, _hora, _notas, _unidades})
        flujoMostrar->addWidget(c);
    contenido->addWidget(mostrar);

    filas->addWidget(grupo(QStringLiteral("Artículos"), columna, &contenido));
    auto *articulos = new QWidget(columna);
    auto *flujoArticulos = new FilaFluida(articulos, AppSpacing::items);
    // This order fixes `_tamanos` at 0 normal, 1 alto, 2 grande, which `_mostrarDiseno` reads by
    // index.
    const QList<std::pair<TamanoArticulo, QString>> tamanos{
        {TamanoArticulo::normal, QStringLiteral("Normal")},
        {TamanoArticulo::alto, QStringLiteral("Alto")},
        {TamanoArticulo::grande, QStringLiteral("Grande")}};
    for (const auto &[tamano, texto] : tamanos) {
        Chip *c = chip(texto, TamanosArticulo::name(tamano), articulos);
        c->setAlternable(false);
        // The init-capture copies this chip's size. A click replaces only `tamanoArticulos` and
        // goes through `_cambiar`.
        connect(c, &QAbstractButton::clicked, this, [this, elegido = tamano] {
            ComandaLayout diseno = _diseno;
            diseno.tamanoArticulos = elegido;
            _cambiar(diseno);
        });
        _tamanos.append(c);
        flujoArticulos->addWidget(c);
    }
    _mayusculas = chip(QStringLiteral("ABC"), QStringLiteral("mayusculas"), articulos);
    _aire = chip(QStringLiteral("Aire"), QStringLiteral("aire"), articulos);
    flujoArticulos->addWidget(_mayusculas);
    flujoArticulos->addWidget(_aire);
    contenido->addWidget(articulos);

    // Each toggle turns its option over.
    const QList<std::pair<Chip *, bool ComandaLayout::*>> interruptores{
        {_zona, &ComandaLayout::mostrarZona},       {_titulo, &ComandaLayout::mostrarTituloComanda},
        {_mesa, &ComandaLayout::mostrarReferencia}, {_hora, &ComandaLayout::mostrarFechaHora},
        {_notas, &ComandaLayout::mostrarNotas},     {_unidades, &ComandaLayout::mostrarTotalUnidades},
        {_mayusculas, &ComandaLayout::mayusculas},  {_aire, &ComandaLayout::espacioEntreArticulos}};
    for (const auto &[c, campo] : interruptores) {
        c->setAlternable(false);
        connect(c, &QAbstractButton::clicked, this, [this, campo = campo] {
            ComandaLayout diseno = _diseno;
            // Flips the field in the copy, e.g. `mostrarNotas` true becomes false. The chip's look
            // then follows from `_mostrarDiseno`.
            diseno.*campo = !(diseno.*campo);
            _cambiar(diseno);
        });
    }

    filas->addWidget(grupo(QStringLiteral("Pie de ticket"), columna, &contenido));
    _pie = new QLineEdit(columna);
    _pie->setObjectName(QStringLiteral("pie"));
    _pie->setPlaceholderText(QStringLiteral("Ej. ¡Marchando!"));
    _pie->setMaxLength(kMaxPie);
    _pie->setMinimumHeight(theme.touchTarget + 4);
    contenido->addWidget(_pie);
    // `textEdited` fires only for user edits, not for `setText` or `clear`, so filling the field
    // in `_load` or `_restablecer` causes no extra save. Each keystroke stores the layout.
    connect(_pie, &QLineEdit::textEdited, this, [this](const QString &texto) {
        ComandaLayout diseno = _diseno;
        diseno.textoPie = texto;
        _cambiar(diseno);
    });

    filas->addWidget(grupo(QStringLiteral("Estilo"), columna, &contenido));
    auto *estilos = new QWidget(columna);
    auto *flujoEstilos = new FilaFluida(estilos, AppSpacing::items);
    // A fixed-pitch bold font makes the chip text look like a separator line on the ticket.
    QFont fija = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fija.setPixelSize(AppType::bodyLarge);
    fija.setBold(true);
    for (qsizetype i = 0; i < kSeparadores.size(); ++i) {
        const QChar marca = kSeparadores.at(i);
        // Shows the mark three times, e.g. '-' becomes "---" on chip "separador_1".
        Chip *c = chip(QString(3, marca), QStringLiteral("separador_%1").arg(i), estilos);
        c->setFont(fija);
        c->setAlternable(false);
        connect(c, &QAbstractButton::clicked, this, [this, marca] {
            ComandaLayout diseno = _diseno;
            diseno.separador = QString(marca);
            _cambiar(diseno);
        });
        _separadores.append(c);
        flujoEstilos->addWidget(c);
    }
    contenido->addWidget(estilos);

    auto *papel = new QHBoxLayout;
    papel->setSpacing(AppSpacing::sections);
    papel->addWidget(etiqueta(QStringLiteral("Papel final"), AppFonts::font(AppType::body, 600), theme.text,
                              columna, Ajuste::partir),
                     1);
    _menos =
        paso(QStringLiteral("menos"), QStringLiteral("menosLineas"), QStringLiteral("Menos papel"), columna);
    papel->addWidget(_menos);
    _lineas = etiqueta(QString(), AppFonts::font(AppType::title, 800), theme.text, columna);
    _lineas->setObjectName(QStringLiteral("lineasFinales"));
    _lineas->setAlignment(Qt::AlignCenter);
    _lineas->setMinimumWidth(28);
    papel->addWidget(_lineas);
    _mas = paso(QStringLiteral("mas"), QStringLiteral("masLineas"), QStringLiteral("Más papel"), columna);
    papel->addWidget(_mas);
    contenido->addLayout(papel);
    // Steps by one without clamping; the limits hold only because `_mostrarDiseno` disables the
    // button at `kMinLineas` and `kMaxLineas`.
    connect(_menos, &QToolButton::clicked, this, [this] {
        ComandaLayout diseno = _diseno;
        diseno.lineasFinales -= 1;
        _cambiar(diseno);
    });
    connect(_mas, &QToolButton::clicked, this, [this] {
        ComandaLayout diseno = _diseno;
        diseno.lineasFinales += 1;
        _cambiar(diseno);
    });

    _probarBoton = new Boton(QStringLiteral("Probar"), Boton::Variante::accion, columna);
    _probarBoton->setTextoOcupado(QStringLiteral("Enviando..."));
    _probarBoton->setObjectName(QStringLiteral("probar"));
    _probarBoton->setIcon(PiezasImpresoras::icono(QStringLiteral("imprimir"), AppColors::onColor));
    filas->addWidget(_probarBoton);
    filas->addStretch(1);
    // Each click starts a new `_probar` task; a click made while a test is running returns at the
    // guard at its start.
    connect(_probarBoton, &QPushButton::clicked, this, [this] { QCoro::connect(_probar(), this, [] {}); });
    return columna;
}

void ComandaDesignScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

// The clock is read once here, so the preview shows that single moment until `setReloj` is called
// again. The stored function is also passed to `printSampleComanda`.
void ComandaDesignScreen::setReloj(std::function<QDateTime()> reloj)
{
    _reloj = std::move(reloj);
    _vista->setMomento(_reloj ? std::optional<QDateTime>(_reloj()) : std::nullopt);
}

QCoro::Task<void> ComandaDesignScreen::_load()
{
    // The screen may be destroyed while the load is awaited; the `QPointer` becomes null then, and
    // the check after the await stops any use of members.
    QPointer<ComandaDesignScreen> self(this);
    _pila->setCurrentIndex(0);
    ComandaLayoutService servicio;
    const ComandaLayout guardado = co_await servicio.load();
    if (!self)
        co_return;
    _diseno = guardado;
    // `_pie` is written only here and in `_restablecer`; `_mostrarDiseno` never sets its text.
    _pie->setText(guardado.textoPie);
    // `_cargando` is cleared and page 1 is shown before `cargado` is emitted, so listeners see a
    // finished screen.
    _cargando = false;
    _mostrarDiseno();
    _pila->setCurrentIndex(1);
    emit cargado();
}

// Saves on every call, even when nothing changed; e.g. toggling a chip twice saves twice.
void ComandaDesignScreen::_cambiar(const ComandaLayout &diseno)
{
    _diseno = diseno;
    _mostrarDiseno();
    ComandaLayoutService::saveNow(_diseno);
}

void ComandaDesignScreen::_mostrarDiseno()
{
    const ComandaLayout &d = _diseno;
    _zona->setSeleccionado(d.mostrarZona);
    _titulo->setSeleccionado(d.mostrarTituloComanda);
    _mesa->setSeleccionado(d.mostrarReferencia);
    _hora->setSeleccionado(d.mostrarFechaHora);
    _notas->setSeleccionado(d.mostrarNotas);
    _unidades->setSeleccionado(d.mostrarTotalUnidades);
    // Needs `_tamanos` to hold the three chips built in `_construirOpciones`.
    _tamanos.at(0)->setSeleccionado(d.tamanoArticulos == TamanoArticulo::normal);
    _tamanos.at(1)->setSeleccionado(d.tamanoArticulos == TamanoArticulo::alto);
    _tamanos.at(2)->setSeleccionado(d.tamanoArticulos == TamanoArticulo::grande);
    _mayusculas->setSeleccionado(d.mayusculas);
    _aire->setSeleccionado(d.espacioEntreArticulos);
    const QChar marca = marcaDe(d);
    for (qsizetype i = 0; i < _separadores.size(); ++i)
        _separadores.at(i)->setSeleccionado(kSeparadores.at(i) == marca);
    _lineas->setText(QString::number(d.lineasFinales));
    // Example: with 1 line the minus button is off, with 8 the plus button is off, and with 5 both
    // are on.
    _menos->setEnabled(d.lineasFinales > kMinLineas);
    _mas->setEnabled(d.lineasFinales < kMaxLineas);
    _vista->setDiseno(d);
}

void ComandaDesignScreen::_restablecer()
{
    // The field is emptied by hand, since `_mostrarDiseno` does not write `_pie` and `clear` does
    // not emit `textEdited`.
    _pie->clear();
    _cambiar(ComandaLayout{});
}

void ComandaDesignScreen::_setEnviando(bool enviando)
{
    _enviando = enviando;
    _probarBoton->setOcupado(enviando);
}

QCoro::Task<void> ComandaDesignScreen::_probar()
{
    // A test that is choosing or sending makes a second call return at once, without emitting
    // `pruebaTerminada`.
    if (_enviando || _eligiendo)
        co_return;
    QPointer<ComandaDesignScreen> self(this);
    // The button waits while the printers are fetched and one is chosen.
    _eligiendo = true;
    _probarBoton->setEnabled(false);
    // Re-enables the button only when no send is under way, then signals that the test ended.
    const auto terminar = [this] {
        _eligiendo = false;
        _probarBoton->setEnabled(!_enviando);
        emit pruebaTerminada();
    };

    PrinterChoice eleccion;
    QString error;
    try {
        eleccion = co_await PrinterChoosing::choose(QStringLiteral("Imprimir prueba en..."),
                                                    preguntaImpresora(this));
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    // No printer without an error gives a message only for the two known missing cases; any other
    // case ends quietly.
    if (!error.isEmpty() || !eleccion.printer) {
        if (!error.isEmpty())
            Mensajero::avisar(this, error, Mensajero::Tipo::error);
        else if (eleccion.missing == PrinterChoice::Missing::noPrinters)
            Mensajero::avisar(this, QStringLiteral("No tienes impresoras guardadas."),
                              Mensajero::Tipo::error);
        else if (eleccion.missing == PrinterChoice::Missing::noneForTerminal)
            Mensajero::avisar(this, QStringLiteral("Este TPV no tiene impresoras disponibles."),
                              Mensajero::Tipo::error);
        terminar();
        co_return;
    }
    // The printer is copied out before the next await, so the send does not depend on `eleccion`.
    const ThermalPrinter impresora = *eleccion.printer;

    // `_enviando` takes over from `_eligiendo`, so the guard at the start still blocks new tests
    // while the button shows as busy.
    _eligiendo = false;
    _setEnviando(true);
    try {
        co_await PrinterCheck::printSampleComanda(impresora, _diseno, _reloj);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    // `_enviando` is cleared before `terminar` runs, so `terminar` enables the button again.
    _setEnviando(false);
    if (error.isEmpty())
        Mensajero::avisar(this, QStringLiteral("Prueba enviada a \"%1\".").arg(impresora.name));
    else
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
    terminar();
}
