/*
 * Builds the cash-register screen. It has a title bar with a refresh action, a band with the
 * terminal chip shown only when there are several terminals, and a stacked body that switches
 * between a loading/state panel and a scrolling list. _load gets the open session and the past
 * closings through CashSessionFlow, and _mostrar rebuilds the whole list from those fields on
 * every call. Opening and closing go through the amount dialog in _pedirImporte; _enFlujo keeps a
 * single flow running and disables the card's button meanwhile. Closing offers to print the
 * closing ticket, and each history tile can print one directly.
 */
#include "screens/cashregisterscreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "flows/cashsessionflow.h"
#include "providers/authprovider.h"
#include "services/tpvterminalservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"
#include "widgets/mensajero.h"
#include "widgets/panelestado.h"
#include "widgets/preguntaimpresora.h"
#include "widgets/scrolltactil.h"
#include "widgets/selectortpv.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kVerde = QColor::fromRgba(AppColors::positive);
const QColor kRojo = QColor::fromRgba(AppColors::negative);
const QColor kTinta = QColor::fromRgba(AppColors::ink);
const QColor kSecundario = QColor::fromRgba(AppColors::secondaryText);
const QString kFecha = QStringLiteral("dd/MM/yyyy HH:mm");

// Builds a labelled field named `nombre`, with its inner edit named `nombre` plus "Edit", e.g.
// "efectivoInicial" and "efectivoInicialEdit". Numeric fields ask the input method for formatted
// numbers only.
CampoTexto *campo(const QString &nombre, const QString &etiquetaCampo, const QString &texto, bool numerico,
                  QWidget *parent)
{
    auto *c = new CampoTexto(etiquetaCampo, QString(), parent);
    c->setObjectName(nombre);
    c->edit()->setObjectName(nombre + QStringLiteral("Edit"));
    c->setTexto(texto);
    if (numerico)
        c->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return c;
}

// A session with no recorded difference counts as balanced, as does exactly 0.0. Any other value,
// e.g. -0.50, is a discrepancy.
bool hayDescuadre(const CashSession &session)
{
    return session.cashDifference.value_or(0.0) != 0.0;
}
} // namespace

CashRegisterScreen::CashRegisterScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cashRegisterScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *barra = new BarraTitulo(QStringLiteral("Caja"), this);
    _actualizar = barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _actualizar->setObjectName(QStringLiteral("actualizar"));
    layout->addWidget(barra);

    // The terminal chip sits in a band of the title's colour under it.
    _bandaTpv = new QWidget(this);
    _bandaTpv->setObjectName(QStringLiteral("bandaTpv"));
    _bandaTpv->setAttribute(Qt::WA_StyledBackground);
    _bandaTpv->setStyleSheet(QStringLiteral("#bandaTpv { background: %1; }").arg(kTinta.name()));
    auto *banda = new QHBoxLayout(_bandaTpv);
    banda->setContentsMargins(AppSpacing::actionBarPaddingH, 0, AppSpacing::actionBarPaddingH,
                              AppSpacing::rows);
    // Picking a terminal in the chip reloads the session data.
    auto *chip = new TpvChip([this] { _load(); }, _bandaTpv);
    chip->setEnBarraTitulo(true);
    banda->addWidget(chip);
    banda->addStretch(1);
    layout->addWidget(_bandaTpv);
    // Hidden while hasMultiple() is false. It is re-evaluated on every terminalsChanged and once
    // now for the current list.
    const auto seguirTpv = [this] { _bandaTpv->setVisible(TpvTerminalService::instance().hasMultiple()); };
    connect(&TpvTerminalService::instance(), &TpvTerminalService::terminalsChanged, this, seguirTpv);
    seguirTpv();

    _cuerpo = new QStackedWidget(this);
    _estado = new PanelEstado(_cuerpo);
    _cuerpo->addWidget(_estado);
    auto *contenido = new QWidget;
    _lista = new QVBoxLayout(contenido);
    _lista->setContentsMargins(0, 0, 0, 0);
    _lista->setSpacing(AppSpacing::sections);
    auto *marco = new QWidget;
    auto *marcoLayout = new QVBoxLayout(marco);
    marcoLayout->setContentsMargins(AppSpacing::screenPadding, AppSpacing::screenPadding,
                                    AppSpacing::screenPadding, AppSpacing::screenPaddingBottom);
    marcoLayout->addWidget(new AnchoPc(contenido, AnchoPc::kGeneral, marco));
    marcoLayout->addStretch(1);
    _scroll = ScrollTactil::crear(marco, _cuerpo);
    _cuerpo->addWidget(_scroll);
    layout->addWidget(_cuerpo, 1);
    // The callback awaits _load. While the pull is refreshing, _mostrar keeps the list in place
    // instead of switching to the loading panel. The QPointer makes a pull after the screen is
    // gone do nothing.
    _tirar =
        new TirarParaRefrescar(_scroll, [self = QPointer<CashRegisterScreen>(this)]() -> QCoro::Task<void> {
            if (self)
                co_await self->_load();
        });

    connect(_actualizar, &QToolButton::clicked, this, [this] { _load(); });
    // The loading panel shows from construction until the first load finishes.
    _estado->mostrarCargando();
    _cuerpo->setCurrentWidget(_estado);
}

CashRegisterScreen::~CashRegisterScreen() = default;

void CashRegisterScreen::paintEvent(QPaintEvent *)
{
    // The screen paints its own background with the theme colour.
    QPainter(this).fillRect(rect(), appTheme().background);
}

void CashRegisterScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading starts only on the first show; later shows keep the data until a refresh. The
    // zero-delay timer lets showEvent return before _iniciar starts awaiting.
    if (_iniciado)
        return;
    _iniciado = true;
    QTimer::singleShot(0, this, [this] { _iniciar(); });
}

void CashRegisterScreen::_showMessage(const QString &texto, bool error)
{
    Mensajero::avisar(this, texto, error ? Mensajero::Tipo::error : Mensajero::Tipo::normal);
}

QCoro::Task<void> CashRegisterScreen::_iniciar()
{
    QPointer<CashRegisterScreen> self(this);
    // _load runs only after asegurarTpv has finished.
    co_await asegurarTpv(this);
    if (!self)
        co_return;
    co_await _load();
}

QCoro::Task<void> CashRegisterScreen::_load()
{
    QPointer<CashRegisterScreen> self(this);
    _loading = true;
    _error.reset();
    // The refresh button stays disabled until this load ends.
    _actualizar->setEnabled(false);
    _mostrar();
    try {
        CashSessionFlow::State estado = co_await CashSessionFlow().load();
        if (!self)
            co_return;
        // If the load fails, _open and _history keep their last values, so the list still shows
        // them under the error box.
        _open = std::move(estado.open);
        _history = std::move(estado.closings);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _error = displayMessage(error);
    }
    _loading = false;
    _actualizar->setEnabled(true);
    _mostrar();
    // Emitted after success and after failure alike.
    emit cargado();
}

void CashRegisterScreen::_mostrar()
{
    // A pull refresh keeps the current list on screen; any other load shows the loading panel and
    // leaves the list untouched.
    if (_loading && !_tirar->refrescando()) {
        _estado->mostrarCargando();
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    // Rebuilds from scratch. Old widgets are only deleted later, so they are hidden and stripped
    // of their object names, children included. Lookups by name then find only the new widgets,
    // which reuse the same names.
    while (QLayoutItem *item = _lista->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            for (QObject *hijo : w->findChildren<QObject *>())
                hijo->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    QWidget *padre = _lista->parentWidget();
    // The error box goes above the state card, and the old data is still listed below it.
    if (_error) {
        auto *caja = new QWidget(padre);
        caja->setObjectName(QStringLiteral("errorCaja"));
        caja->setAttribute(Qt::WA_StyledBackground);
        QColor fondo = kRojo;
        // The red is used at 8% for the background and 35% for the border. HexArgb keeps the alpha
        // in the style sheet.
        fondo.setAlphaF(0.08);
        QColor borde = kRojo;
        borde.setAlphaF(0.35);
        caja->setStyleSheet(
            QStringLiteral("#errorCaja { background: %1; border: 1px solid %2; border-radius: %3px; }")
                .arg(fondo.name(QColor::HexArgb), borde.name(QColor::HexArgb))
                .arg(AppRadius::notice));
        auto *h = new QHBoxLayout(caja);
        h->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                              AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
        auto *icono = new QLabel(caja);
        icono->setPixmap(IconosCaja::pixmap(QStringLiteral("error"), kRojo, 22, devicePixelRatioF()));
        h->addWidget(icono, 0, Qt::AlignTop);
        auto *texto = etiqueta(*_error, AppFonts::font(AppType::body, 600), kRojo, caja, Ajuste::partir);
        texto->setObjectName(QStringLiteral("textoErrorCaja"));
        h->addWidget(texto, 1);
        _lista->addWidget(caja);
    }
    _lista->addWidget(_tarjetaEstado());
    auto *cabecera = etiqueta(QStringLiteral("HISTÓRICO DE CIERRES"), AppFonts::font(AppType::label, 800),
                              kSecundario, padre, Ajuste::partir);
    cabecera->setContentsMargins(AppSpacing::tight, AppSpacing::sections, AppSpacing::tight, 0);
    _lista->addWidget(cabecera);
    // An empty history shows one line of text instead of tiles.
    if (_history.isEmpty()) {
        auto *vacio = etiqueta(QStringLiteral("Todavía no hay cierres de caja."),
                               AppFonts::font(AppType::body), kSecundario, padre, Ajuste::partir);
        vacio->setObjectName(QStringLiteral("sinCierres"));
        vacio->setContentsMargins(AppSpacing::tight, 0, AppSpacing::tight, 0);
        _lista->addWidget(vacio);
    } else {
        for (const CashSession &sesion : std::as_const(_history))
            _lista->addWidget(_tileCierre(sesion));
    }
    _cuerpo->setCurrentWidget(_scroll);
}

// An open session gets a green-tinted card with theme text. A closed one gets a card filled with
// the ink colour and text in onColor.
QWidget *CashRegisterScreen::_tarjetaEstado()
{
    auto *tarjeta = new Tarjeta(_lista->parentWidget());
    tarjeta->setObjectName(QStringLiteral("estadoCaja"));
    const bool abierta = _open.has_value();
    if (abierta) {
        QColor fondo = kVerde;
        fondo.setAlphaF(0.08);
        tarjeta->setFondo(fondo);
        tarjeta->setBorde(kVerde, 1);
    } else {
        tarjeta->setFondo(kTinta);
        tarjeta->setBorde(kTinta, 1);
    }
    const QColor texto = abierta ? appTheme().text : QColor(AppColors::onColor);
    // On the dark card, secondary text is onColor at 190/255, about 75% opacity.
    const QColor secundario = abierta ? kSecundario : withAlpha(AppColors::onColor, 190.0 / 255.0);
    auto *v = new QVBoxLayout(tarjeta);
    v->setContentsMargins(AppSpacing::tight, AppSpacing::tight, AppSpacing::tight, AppSpacing::tight);
    v->setSpacing(AppSpacing::items);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(AppSpacing::sections);
    auto *icono = new QLabel(tarjeta);
    icono->setPixmap(
        IconosCaja::pixmap(abierta ? QStringLiteral("candado-abierto") : QStringLiteral("candado-cerrado"),
                           abierta ? kVerde : QColor(AppColors::onColor), 32, devicePixelRatioF()));
    fila->addWidget(icono);
    auto *titulo = etiqueta(abierta ? QStringLiteral("Caja abierta") : QStringLiteral("Caja cerrada"),
                            AppFonts::font(AppType::headline, 800, AppFonts::condensed),
                            abierta ? kVerde : QColor(AppColors::onColor), tarjeta, Ajuste::partir);
    titulo->setObjectName(QStringLiteral("tituloEstado"));
    fila->addWidget(titulo, 1);
    v->addLayout(fila);
    Boton *boton = nullptr;
    if (abierta) {
        const CashSession &s = *_open;
        auto *abiertaPor = etiqueta(
            QStringLiteral("Abierta: %1 · %2").arg(Formats::date(s.openedAt, kFecha), s.openedByName),
            AppFonts::font(AppType::body), secundario, tarjeta, Ajuste::partir);
        abiertaPor->setObjectName(QStringLiteral("abiertaCaja"));
        v->addWidget(abiertaPor);
        // Ticket count and expected cash show only when expectedCash returns a value. Otherwise
        // the card lists only when and by whom it was opened.
        if (const std::optional<double> esperadoCaja = CashSessionFlow::expectedCash(s)) {
            auto *tickets = etiqueta(QStringLiteral("Tickets emitidos: %1").arg(s.ticketCount),
                                     AppFonts::font(AppType::body), texto, tarjeta, Ajuste::partir);
            tickets->setObjectName(QStringLiteral("ticketsCaja"));
            v->addWidget(tickets);
            auto *esperado =
                etiqueta(QStringLiteral("Efectivo esperado: ") + Formats::money(*esperadoCaja),
                         AppFonts::font(AppType::titleSmall, 700), texto, tarjeta, Ajuste::partir);
            esperado->setObjectName(QStringLiteral("esperadoCaja"));
            v->addWidget(esperado);
        }
        boton = new Boton(QStringLiteral("Contar efectivo y cerrar caja"), Boton::Variante::accion, tarjeta);
        boton->setObjectName(QStringLiteral("cerrarCaja"));
        boton->setIcon(IconosCaja::icono(QStringLiteral("billetes"), AppColors::onColor));
        connect(boton, &QPushButton::clicked, this, [this] { _closeSessionFlow(); });
    } else {
        v->addWidget(etiqueta(QStringLiteral("No hay ninguna sesión de caja abierta."),
                              AppFonts::font(AppType::body), secundario, tarjeta, Ajuste::partir));
        boton = new Boton(QStringLiteral("Abrir caja"), Boton::Variante::exito, tarjeta);
        boton->setObjectName(QStringLiteral("abrirCaja"));
        boton->setIcon(IconosCaja::icono(QStringLiteral("candado-abierto"), AppColors::onColor));
        connect(boton, &QPushButton::clicked, this, [this] { _openSessionFlow(); });
    }
    // While a flow runs, the card is rebuilt with its button disabled, so a second tap cannot
    // start another dialog.
    boton->setEnabled(!_enFlujo);
    v->addSpacing(AppSpacing::tight);
    v->addWidget(boton);
    return tarjeta;
}

QWidget *CashRegisterScreen::_tileCierre(const CashSession &s)
{
    const QString id = QString::number(s.id);
    auto *tarjeta = new Tarjeta(_lista->parentWidget());
    // Names carry the session id, e.g. cierre_12, tituloCierre_12 and ticketCierre_12 for session
    // 12, so each tile's widgets are distinct.
    tarjeta->setObjectName(QStringLiteral("cierre_") + id);
    tarjeta->setContentsMargins(AppSpacing::cardPadding, AppSpacing::compactCardPadding,
                                AppSpacing::compactCardPadding, AppSpacing::compactCardPadding);
    auto *h = new QHBoxLayout(tarjeta);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::sections);
    auto *v = new QVBoxLayout;
    v->setSpacing(AppSpacing::textLines);
    auto *titulo =
        etiqueta(QStringLiteral("Cierre nº %1 · %2").arg(s.id).arg(Formats::money(s.totalSales)),
                 AppFonts::font(AppType::titleSmall, 700), appTheme().text, tarjeta, Ajuste::partir);
    titulo->setObjectName(QStringLiteral("tituloCierre_") + id);
    v->addWidget(titulo);
    QString subtitulo;
    // A session without closedAt shows only its ticket count. A closed one with cashDifference
    // -2.5 shows its date and count plus " · Descuadre: " and money(-2.5), and hayDescuadre turns
    // the text red.
    if (!s.closedAt) {
        subtitulo = QStringLiteral("%1 tickets").arg(s.ticketCount);
    } else {
        subtitulo =
            QStringLiteral("%1 · %2 tickets").arg(Formats::date(*s.closedAt, kFecha)).arg(s.ticketCount);
        if (hayDescuadre(s))
            subtitulo += QStringLiteral(" · Descuadre: ") + Formats::money(*s.cashDifference);
    }
    auto *sub = etiqueta(subtitulo, AppFonts::font(AppType::label), hayDescuadre(s) ? kRojo : kSecundario,
                         tarjeta, Ajuste::partir);
    sub->setObjectName(QStringLiteral("subtituloCierre_") + id);
    sub->setProperty("descuadre", hayDescuadre(s));
    v->addWidget(sub);
    h->addLayout(v, 1);
    auto *ticket = new Boton(QStringLiteral("Ticket"), Boton::Variante::contorno, tarjeta);
    ticket->setObjectName(QStringLiteral("ticketCierre_") + id);
    ticket->setIcon(IconosCaja::icono(QStringLiteral("impresora"), appTheme().text));
    // The session is captured by value, so the tile prints the closing as it was loaded even after
    // _history is replaced.
    connect(ticket, &QPushButton::clicked, this, [this, s] { _printClosing(s); });
    h->addWidget(ticket);
    return tarjeta;
}

QCoro::Task<std::optional<CashRegisterScreen::Tecleado>>
CashRegisterScreen::_pedirImporte(DialogoImporte dialogo)
{
    // Returns what was typed, or nothing when the dialog is cancelled or the screen is gone.
    // tecleado lives in this coroutine's frame. The editado handlers capture it by reference and
    // are tied to contenido, so they stop when the dialog content is destroyed.
    QPointer<CashRegisterScreen> self(this);
    auto *contenido = new QWidget;
    contenido->setObjectName(dialogo.nombre);
    auto *v = new QVBoxLayout(contenido);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::rows);
    if (!dialogo.pista.isEmpty()) {
        auto *pista =
            etiqueta(dialogo.pista, AppFonts::font(AppType::caption), kSecundario, contenido, Ajuste::partir);
        pista->setObjectName(QStringLiteral("pistaSugerido"));
        v->addWidget(pista);
    }
    if (!dialogo.linea.isEmpty()) {
        auto *linea = etiqueta(dialogo.linea, AppFonts::font(AppType::titleSmall, 700), appTheme().text,
                               contenido, Ajuste::partir);
        linea->setObjectName(QStringLiteral("esperadoDialogo"));
        v->addWidget(linea);
    }
    CampoTexto *importe =
        campo(dialogo.campoImporte, dialogo.etiquetaImporte, dialogo.importe, true, contenido);
    v->addWidget(importe);
    CampoTexto *notas =
        campo(dialogo.campoNotas, QStringLiteral("Notas (opcional)"), QString(), false, contenido);
    v->addWidget(notas);
    // The dialog may destroy the fields before the await resumes. They are read again only if they
    // still exist; otherwise the values caught by editado stand.
    QPointer<CampoTexto> importeP(importe);
    QPointer<CampoTexto> notasP(notas);
    // Starts with the suggested amount, so accepting without typing submits it.
    Tecleado tecleado{importe->texto(), QString()};
    // The fields are read before the dialog goes away.
    connect(importe, &CampoTexto::editado, contenido,
            [&tecleado](const QString &t) { tecleado.importe = t; });
    connect(notas, &CampoTexto::editado, contenido, [&tecleado](const QString &t) { tecleado.notas = t; });
    // Typing replaces the suggested amount, and Enter in it confirms as the button does.
    importe->edit()->selectAll();
    // Enter closes the overlay with true, the same answer as the accept button.
    connect(importe->edit(), &QLineEdit::returnPressed, contenido,
            [contenido] { Superposicion::cerrarCon(contenido, true); });
    OpcionesDialogo opciones;
    opciones.titulo = dialogo.titulo;
    // Cancel answers false and accept answers true; respuesta.toBool() reads that answer. A dialog
    // dismissed without a true answer counts as cancelled.
    opciones.botones.append(
        {QStringLiteral("Cancelar"), false, Boton::Variante::texto, QStringLiteral("cancelar")});
    opciones.botones.append({dialogo.aceptar, true, dialogo.variante, QStringLiteral("aceptar")});
    const QVariant respuesta = co_await mostrarDialogo(this, contenido, opciones);
    if (importeP)
        tecleado.importe = importeP->texto();
    if (notasP)
        tecleado.notas = notasP->texto();
    if (!self || !respuesta.toBool())
        co_return std::nullopt;
    co_return tecleado;
}

QCoro::Task<void> CashRegisterScreen::_openSessionFlow()
{
    QPointer<CashRegisterScreen> self(this);
    // Ignores taps while another open or close flow is running.
    if (_enFlujo)
        co_return;
    _enFlujo = true;
    _mostrar();
    // With no suggestion the field starts blank. With 150.0 suggested it starts as "150.00", and
    // the hint appears only when the amount came from the previous closing.
    const std::optional<SuggestedOpeningCash> sugerido = co_await CashSessionFlow().suggestedFloat();
    if (!self)
        co_return;
    DialogoImporte dialogo{QStringLiteral("dialogoAbrirCaja"),
                           QStringLiteral("Abrir caja"),
                           QStringLiteral("Abrir caja"),
                           Boton::Variante::exito,
                           QStringLiteral("efectivoInicial"),
                           QStringLiteral("Efectivo inicial (€)"),
                           sugerido ? QString::number(sugerido->suggestedAmount, 'f', 2) : QString(),
                           QStringLiteral("notasApertura"),
                           sugerido && sugerido->fromPreviousSession
                               ? QStringLiteral("Sugerido según el efectivo contado en el último cierre.")
                               : QString(),
                           QString()};
    const std::optional<Tecleado> tecleado = co_await _pedirImporte(dialogo);
    if (!self)
        co_return;
    // On cancel the flag drops and the card is rebuilt with its button enabled again.
    if (!tecleado) {
        _enFlujo = false;
        _mostrar();
        co_return;
    }
    std::optional<QString> fallo;
    try {
        co_await CashSessionFlow().open(tecleado->importe, tecleado->notas);
    } catch (const std::exception &error) {
        fallo = displayMessage(error);
    }
    if (!self)
        co_return;
    // Cleared before the rebuild or reload, so the new card has its button enabled.
    _enFlujo = false;
    if (fallo) {
        _mostrar();
        _showMessage(*fallo, true);
        co_return;
    }
    _showMessage(QStringLiteral("Caja abierta correctamente."));
    co_await _load();
}

QCoro::Task<void> CashRegisterScreen::_closeSessionFlow()
{
    QPointer<CashRegisterScreen> self(this);
    if (!_open || _enFlujo)
        co_return;
    // Without the figures (an employee's view) the count starts blank and nothing is expected.
    const std::optional<double> esperado = CashSessionFlow::expectedCash(*_open);
    _enFlujo = true;
    _mostrar();
    DialogoImporte dialogo{QStringLiteral("dialogoCerrarCaja"),
                           QStringLiteral("Contar efectivo y cerrar caja"),
                           QStringLiteral("Cerrar caja"),
                           Boton::Variante::peligro,
                           QStringLiteral("efectivoContado"),
                           QStringLiteral("Efectivo contado (€)"),
                           esperado ? QString::number(*esperado, 'f', 2) : QString(),
                           QStringLiteral("notasCierre"),
                           QString(),
                           esperado ? QStringLiteral("Efectivo esperado: ") + Formats::money(*esperado)
                                    : QString()};
    const std::optional<Tecleado> tecleado = co_await _pedirImporte(dialogo);
    if (!self)
        co_return;
    // The flag drops while the answer is checked and is set again for the close request, with a
    // rebuild each time.
    _enFlujo = false;
    if (!tecleado) {
        _mostrar();
        co_return;
    }
    _enFlujo = true;
    _mostrar();
    std::optional<CashSession> cerrada;
    std::optional<QString> fallo;
    try {
        cerrada = co_await CashSessionFlow().close(tecleado->importe, tecleado->notas);
    } catch (const std::exception &error) {
        fallo = displayMessage(error);
    }
    if (!self)
        co_return;
    _enFlujo = false;
    if (fallo) {
        _mostrar();
        _showMessage(*fallo, true);
        co_return;
    }
    _showMessage(QStringLiteral("Caja cerrada correctamente."));
    // The print offer comes after the reload, so the screen already shows the closed state behind
    // the question.
    co_await _load();
    if (!self)
        co_return;
    co_await _offerPrint(*cerrada);
}

QCoro::Task<void> CashRegisterScreen::_offerPrint(CashSession session)
{
    QPointer<CashRegisterScreen> self(this);
    QString texto = QStringLiteral("¿Imprimir el ticket de cierre?");
    // A discrepancy goes on its own line before the question, e.g. "Descuadre: " plus money(-3)
    // plus ".".
    if (hayDescuadre(session))
        texto = QStringLiteral("Descuadre: %1.\n").arg(Formats::money(*session.cashDifference)) + texto;
    const bool imprimir = co_await confirmar(this, QStringLiteral("Cierre completado"), texto,
                                             QStringLiteral("Imprimir"), false, QStringLiteral("Ahora no"));
    if (!self || !imprimir)
        co_return;
    co_await _printClosing(std::move(session));
}

QCoro::Task<void> CashRegisterScreen::_printClosing(CashSession session)
{
    QPointer<CashRegisterScreen> self(this);
    const AuthProvider *auth = AuthProvider::instance();
    // The ticket needs a logged-in user. Without one nothing is printed and no message appears.
    if (!auth || !auth->user())
        co_return;
    // Copied, so the printed user stays fixed while the print is awaited, even if the session
    // changes.
    const AppUser usuario = *auth->user();
    const PrintOutcome impreso =
        co_await CashSessionFlow().printClosing(std::move(session), usuario, preguntaImpresora(this));
    if (!self)
        co_return;
    // Outcomes are checked in order: printed, then an error message, then which printer is
    // missing. Any other outcome shows nothing.
    if (impreso.printed)
        _showMessage(QStringLiteral("Ticket de cierre enviado a la impresora."));
    else if (impreso.error)
        _showMessage(*impreso.error, true);
    else if (impreso.missing == PrinterChoice::Missing::noPrinters)
        _showMessage(QStringLiteral("No tienes ninguna impresora guardada."), true);
    else if (impreso.missing == PrinterChoice::Missing::noneForTerminal)
        _showMessage(QStringLiteral("Este TPV no tiene impresoras disponibles."), true);
}
