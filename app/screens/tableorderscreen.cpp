/*
 * Shows one table's open order and lets staff change it, send it to the kitchen, print a pre-bill
 * or charge it. _load first awaits the fixed-VAT ticket setting, then fetches the order, rebuilds
 * one TileLineaPedido per line and calls _mostrar. _mostrar picks the body page and refreshes
 * every tile, then _mostrarBarra sets up the bottom bar. Quantity edits live in _edits (line id to
 * new quantity) until "Guardar y enviar" sends them all. Each coroutine keeps a QPointer to the
 * screen and stops after any await that outlived it. The busy flags _saving, _billing, _charging
 * and _sendingKitchen drive which buttons are enabled.
 */
#include "screens/tableorderscreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "flows/chargeflow.h"
#include "flows/roundflow.h"
#include "models/pricing.h"
#include "screens/destinos.h"
#include "services/comanderaservice.h"
#include "services/tpvopenorderservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/avisosinmarchar.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/divisioncuenta.h"
#include "widgets/elegirmetodopago.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/preguntaimpresora.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kRojo = QColor::fromRgba(AppColors::negative);
const QColor kAmbar = QColor::fromRgba(AppColors::warning);
const QColor kAcento = QColor::fromRgba(AppColors::accent);
const QColor kVerde = QColor::fromRgba(AppColors::positive);
const QColor kSecundario = QColor::fromRgba(AppColors::secondaryText);

// The color is taken by value, so the caller's constant keeps its alpha. For example,
// conAlfa(kRojo, 0.08) gives the 8 % red used behind a line marked for removal.
QColor conAlfa(QColor color, double alfa)
{
    color.setAlphaF(alfa);
    return color;
}

// Builds a round 40×40 quantity button with a tinted icon and a border at 45 % of the icon color.
// When disabled it keeps only the plain border color on a transparent background. The first arg()
// call fills both %1 and %2; the later ones fill %3 and %4.
QToolButton *botonCantidad(const QString &nombre, const QString &icono, const QColor &color, QWidget *parent)
{
    auto *boton = new QToolButton(parent);
    boton->setObjectName(nombre);
    boton->setIcon(IconosCaja::icono(icono, color));
    boton->setIconSize(QSize(18, 18));
    boton->setFixedSize(40, 40);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %3px; background: %4; }"
                       "QToolButton:disabled { border-color: %2; background: transparent; }")
            .arg(conAlfa(color, 0.45).name(QColor::HexArgb), QColor::fromRgba(AppColors::border).name())
            .arg(AppRadius::circle(40))
            .arg(AppColors::surface.css()));
    return boton;
}

} // namespace

// One line of the order: round badge, text, what changes, note, and either its amount
// or the quantity controls.
class TileLineaPedido : public Tarjeta
{
public:
    // The tile never changes its own quantity. Its buttons call `cambiar` with the line id and the
    // requested quantity, and the screen decides, stores the edit and calls mostrar again. Each
    // object name ends in the line id, so every tile's controls can be found separately.
    TileLineaPedido(const TpvOpenOrderLine &linea, std::function<void(qint64, qint64)> cambiar,
                    QWidget *parent)
        : Tarjeta(parent), _linea(linea)
    {
        const QString id = QString::number(linea.id);
        setObjectName(QStringLiteral("lineaPedido_") + id);
        setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                           AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
        auto *fila = new QHBoxLayout(this);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(AppSpacing::sections);
        auto *ronda = etiqueta(QStringLiteral("R%1").arg(linea.roundNumber), AppFonts::font(13, 800),
                               AppColors::onColor, this);
        ronda->setObjectName(QStringLiteral("rondaLinea_") + id);
        ronda->setAlignment(Qt::AlignCenter);
        ronda->setFixedSize(38, 38);
        ronda->setStyleSheet(QStringLiteral("color: %2; background: %1; border-radius: %3px;")
                                 .arg(QColor::fromRgba(AppColors::ink).name(), AppColors::onColor.css())
                                 .arg(AppRadius::circle(38)));
        fila->addWidget(ronda, 0, Qt::AlignTop);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(AppSpacing::textLines);
        _texto = etiqueta(QString(), AppFonts::font(16, 700), appTheme().text, this);
        _texto->setObjectName(QStringLiteral("textoLinea_") + id);
        _texto->setWordWrap(true);
        textos->addWidget(_texto);
        _antes = etiqueta(QString(), AppFonts::font(13, 700), kAmbar, this);
        _antes->setObjectName(QStringLiteral("antesLinea_") + id);
        textos->addWidget(_antes);
        // A missing note becomes an empty string, which hides the note label.
        const QString nota = linea.note.value_or(QString());
        _nota = etiqueta(QStringLiteral("Nota: ") + nota, AppFonts::font(13), kSecundario, this);
        _nota->setObjectName(QStringLiteral("notaLinea_") + id);
        _nota->setWordWrap(true);
        _nota->setVisible(!nota.isEmpty());
        textos->addWidget(_nota);
        fila->addLayout(textos, 1);
        _importe = etiqueta(QString(), AppFonts::font(16, 800), appTheme().text, this);
        _importe->setObjectName(QStringLiteral("importeLinea_") + id);
        fila->addWidget(_importe);
        _menos = botonCantidad(QStringLiteral("menosLinea_") + id, QStringLiteral("menos"), kAcento, this);
        _cantidad = etiqueta(QString(), AppFonts::font(18, 800), appTheme().text, this);
        _cantidad->setObjectName(QStringLiteral("cantidadLinea_") + id);
        _cantidad->setAlignment(Qt::AlignCenter);
        _cantidad->setMinimumWidth(32);
        _mas = botonCantidad(QStringLiteral("masLinea_") + id, QStringLiteral("mas"), kAcento, this);
        _quitar = botonCantidad(QStringLiteral("quitarLinea_") + id, QStringLiteral("papelera"), kRojo, this);
        _quitar->setToolTip(QStringLiteral("Quitar"));
        fila->addWidget(_menos);
        fila->addWidget(_cantidad);
        fila->addWidget(_mas);
        fila->addSpacing(AppSpacing::small);
        fila->addWidget(_quitar);
        const qint64 lineId = linea.id;
        // Minus and plus work from _q, the quantity last given to mostrar. From 1, minus asks for
        // 0, which marks the line for removal. The button is disabled at 0, so it never asks for
        // -1 from the tile.
        connect(_menos, &QToolButton::clicked, this, [this, cambiar, lineId] { cambiar(lineId, _q - 1); });
        connect(_mas, &QToolButton::clicked, this, [this, cambiar, lineId] { cambiar(lineId, _q + 1); });
        // Removing asks for quantity 0, which is only a pending edit. The line goes when the edits
        // are saved.
        connect(_quitar, &QToolButton::clicked, this, [cambiar, lineId] { cambiar(lineId, 0); });
    }

    const TpvOpenOrderLine &linea() const { return _linea; }

    // `q` is the quantity to show, possibly edited; `enEdiciones` says whether this line has a
    // pending edit; `editando` is edit mode. Example: stored 3 edited to 1 shows "Antes: 3" in
    // amber with an amber 2 px border. Edited to 0 shows the text struck out, "Se quitará" in red
    // and a red-tinted background.
    void mostrar(qint64 q, bool enEdiciones, bool editando)
    {
        _q = q;
        // Outside edit mode the text shows the stored quantity, as in "2 x description". In edit
        // mode the quantity sits in the counter instead.
        _texto->setText(editando ? _linea.description
                                 : QStringLiteral("%1 x %2").arg(_linea.quantity).arg(_linea.description));
        QFont fuente = _texto->font();
        fuente.setStrikeOut(q == 0);
        _texto->setFont(fuente);
        _antes->setVisible(enEdiciones);
        _antes->setText(q != 0 ? QStringLiteral("Antes: %1").arg(_linea.quantity)
                               : QStringLiteral("Se quitará"));
        _antes->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg((q == 0 ? kRojo : kAmbar).name()));
        _importe->setVisible(!editando);
        // The amount is priced for `q`, not for the stored quantity. It is visible only outside
        // edit mode, where `q` comes from _cantidad.
        _importe->setText(Formats::money(TableOrderScreen::importe(_linea, q)));
        for (QWidget *control : {static_cast<QWidget *>(_menos), static_cast<QWidget *>(_cantidad),
                                 static_cast<QWidget *>(_mas), static_cast<QWidget *>(_quitar)})
            control->setVisible(editando);
        _cantidad->setText(QString::number(q));
        // At 0 there is nothing to subtract or remove, so both buttons are disabled and only plus
        // can bring the line back.
        _menos->setEnabled(q >= 1);
        _quitar->setEnabled(q >= 1);
        if (q == 0) {
            setFondo(conAlfa(kRojo, 0.08));
            setBorde(conAlfa(kRojo, 0.35), 1);
        } else if (enEdiciones) {
            setFondo(conAlfa(kAmbar, 0.10));
            setBorde(kAmbar, 2);
        } else {
            setFondo(AppColors::surface);
            setBorde(QColor::fromRgba(AppColors::border), 1);
        }
    }

private:
    TpvOpenOrderLine _linea;
    qint64 _q = 0;
    QLabel *_texto;
    QLabel *_antes;
    QLabel *_nota;
    QLabel *_importe;
    QToolButton *_menos;
    QLabel *_cantidad;
    QToolButton *_mas;
    QToolButton *_quitar;
};

// `startEditing` opens the screen already in edit mode. The body is a stack of three pages: the
// state panel (loading or error), the "no order" page and the scrolling list of tiles. Below it
// sits a footer with either the editing pair or the total and the actions.
TableOrderScreen::TableOrderScreen(qint64 tableId, QString tableName, bool startEditing, QWidget *parent)
    : QWidget(parent), _tableId(tableId), _tableName(std::move(tableName)), _editando(startEditing)
{
    setObjectName(QStringLiteral("tableOrderScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _barra = new BarraTitulo(_tableName, this);
    _modificar = new QToolButton(_barra);
    _modificar->setObjectName(QStringLiteral("modificar"));
    _modificar->setText(QStringLiteral("Modificar"));
    _modificar->setIcon(IconosCaja::icono(QStringLiteral("lapiz"), AppColors::onColor));
    _modificar->setIconSize(QSize(20, 20));
    _modificar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _modificar->setFont(AppFonts::font(14, 700));
    _modificar->setCursor(Qt::PointingHandCursor);
    _modificar->setMinimumHeight(40);
    _modificar->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0 %2px;"
                                             " border-radius: %3px; background: transparent; }"
                                             "QToolButton:hover { background: %4; }")
                                  .arg(AppColors::onColor.css())
                                  .arg(AppSpacing::rows)
                                  .arg(AppRadius::button)
                                  .arg(AppColors::onDarkHover.css()));
    _barra->agregarWidget(_modificar);
    _refrescar = _barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _refrescar->setObjectName(QStringLiteral("refrescar"));
    layout->addWidget(_barra);

    _cuerpo = new QStackedWidget(this);
    _estado = new PanelEstado(_cuerpo);
    _cuerpo->addWidget(_estado);
    _vacio = new QWidget(_cuerpo);
    _vacio->setObjectName(QStringLiteral("sinPedido"));
    {
        auto *v = new QVBoxLayout(_vacio);
        v->addStretch(1);
        auto *icono = new QLabel(_vacio);
        icono->setAlignment(Qt::AlignCenter);
        icono->setPixmap(IconosCaja::pixmap(QStringLiteral("recibo"), QColor::fromRgba(AppColors::paleIcon),
                                            64, devicePixelRatioF()));
        v->addWidget(icono);
        auto *texto = new QLabel(
            QStringLiteral(
                "Esta mesa no tiene ningún pedido abierto.\nMándale una ronda desde la Comandera."),
            _vacio);
        texto->setObjectName(QStringLiteral("textoSinPedido"));
        texto->setAlignment(Qt::AlignCenter);
        texto->setWordWrap(true);
        texto->setProperty("rol", QStringLiteral("secundario"));
        texto->setFont(AppFonts::font(15, 500));
        v->addWidget(texto);
        v->addStretch(1);
    }
    _cuerpo->addWidget(_vacio);
    // Tiles are parented to contenidoLista, which _construirLineas reaches through
    // _lista->parentWidget(). The stretch after AnchoPc keeps the tiles at the top when they are
    // few.
    auto *contenidoLista = new QWidget;
    _lista = new QVBoxLayout(contenidoLista);
    _lista->setContentsMargins(0, 0, 0, 0);
    _lista->setSpacing(AppSpacing::rows);
    auto *marco = new QWidget;
    auto *marcoLayout = new QVBoxLayout(marco);
    marcoLayout->setContentsMargins(AppSpacing::cardPadding, AppSpacing::cardPadding, AppSpacing::cardPadding,
                                    AppSpacing::cardPadding);
    marcoLayout->addWidget(new AnchoPc(contenidoLista, AnchoPc::kGeneral, marco));
    marcoLayout->addStretch(1);
    _scroll = ScrollTactil::crear(marco, _cuerpo);
    _cuerpo->addWidget(_scroll);
    layout->addWidget(_cuerpo, 1);

    // Bottom bar: the editing pair, or the total with the three actions.
    auto *pie = new QWidget(this);
    pie->setObjectName(QStringLiteral("barraPedido"));
    pie->setAttribute(Qt::WA_StyledBackground);
    pie->setStyleSheet(QStringLiteral("#barraPedido { background: %2; border-top: 1px solid %1; }")
                           .arg(QColor::fromRgba(AppColors::border).name(), AppColors::surface.css()));
    auto *pieLayout = new QVBoxLayout(pie);
    pieLayout->setContentsMargins(AppSpacing::actionBarPaddingH, AppSpacing::actionBarPaddingV,
                                  AppSpacing::actionBarPaddingH, AppSpacing::actionBarPaddingV);
    // The editing pair and the normal bar share the footer. _mostrarBarra shows exactly one of
    // them according to _editando.
    _barraEdicion = new QWidget(pie);
    {
        auto *h = new QHBoxLayout(_barraEdicion);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::sections);
        _cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::contorno, _barraEdicion);
        _cancelar->setObjectName(QStringLiteral("cancelarEdicion"));
        _guardar = new Boton(QStringLiteral("Guardar y enviar"), Boton::Variante::accion, _barraEdicion);
        _guardar->setObjectName(QStringLiteral("guardarYEnviar"));
        _guardar->setIcon(IconosCaja::icono(QStringLiteral("enviar"), AppColors::onColor));
        h->addWidget(_cancelar, 1);
        h->addWidget(_guardar, 2);
    }
    pieLayout->addWidget(_barraEdicion);
    _barraNormal = new QWidget(pie);
    {
        auto *v = new QVBoxLayout(_barraNormal);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(AppSpacing::rows);
        auto *filaTotal = new QHBoxLayout;
        filaTotal->addWidget(
            etiqueta(QStringLiteral("Total acumulado"), AppFonts::font(15, 600), kSecundario, _barraNormal));
        filaTotal->addStretch(1);
        _total = etiqueta(QString(), AppFonts::font(24, 800), appTheme().text, _barraNormal);
        _total->setObjectName(QStringLiteral("totalAcumulado"));
        filaTotal->addWidget(_total);
        v->addLayout(filaTotal);
        auto *botones = new QHBoxLayout;
        botones->setSpacing(AppSpacing::rows);
        _anadir = new Boton(QStringLiteral("Añadir más productos"), Boton::Variante::contorno, _barraNormal);
        _anadir->setObjectName(QStringLiteral("anadirMas"));
        _anadir->setIcon(IconosCaja::icono(QStringLiteral("mas"), appTheme().text));
        _ver = new Boton(QStringLiteral("Ver"), Boton::Variante::contorno, _barraNormal);
        _ver->setObjectName(QStringLiteral("ver"));
        _ver->setIcon(IconosCaja::icono(QStringLiteral("ver"), appTheme().text));
        _sacarTicketBoton =
            new Boton(QStringLiteral("Sacar ticket"), Boton::Variante::contorno, _barraNormal);
        _sacarTicketBoton->setObjectName(QStringLiteral("sacarTicket"));
        _sacarTicketBoton->setIcon(IconosCaja::icono(QStringLiteral("impresora"), appTheme().text));
        _cobrar = new Boton(QStringLiteral("Cobrar"), Boton::Variante::exito, _barraNormal);
        _cobrar->setObjectName(QStringLiteral("cobrar"));
        _cobrar->setIcon(IconosCaja::icono(QStringLiteral("billetes"), AppColors::onColor));
        botones->addWidget(_anadir, 2);
        botones->addWidget(_ver, 1);
        botones->addWidget(_sacarTicketBoton, 2);
        botones->addWidget(_cobrar, 2);
        v->addLayout(botones);
    }
    pieLayout->addWidget(_barraNormal);
    // Inserted at index 0, so the unsent-items notice sits above whichever bar is visible.
    _sinMarchar = new AvisoSinMarchar(pie);
    pieLayout->insertWidget(0, _sinMarchar);
    layout->addWidget(pie);

    connect(_modificar, &QToolButton::clicked, this, [this] { _setEditando(true); });
    // Calling _load starts the coroutine without awaiting it. The refresh button is disabled while
    // _loading, so it cannot start overlapping loads by itself.
    connect(_refrescar, &QToolButton::clicked, this, [this] { _load(); });
    connect(_estado, &PanelEstado::reintentar, this, [this] { _load(); });
    // Dropping every pending edit before leaving edit mode returns all tiles to their stored
    // quantities.
    connect(_cancelar, &QPushButton::clicked, this, [this] {
        _edits.clear();
        _setEditando(false);
    });
    connect(_guardar, &QPushButton::clicked, this, [this] { _guardarCambios(); });
    // "Añadir más productos" only closes this screen, with the default result of _cerrar.
    connect(_anadir, &QPushButton::clicked, this, [this] { _cerrar(); });
    connect(_ver, &QPushButton::clicked, this, [this] { _previewTicket(); });
    connect(_sacarTicketBoton, &QPushButton::clicked, this, [this] { _sacarTicket(); });
    connect(_cobrar, &QPushButton::clicked, this, [this] { _closeTable(); });
    connect(_sinMarchar, &AvisoSinMarchar::enviar, this, [this] { _enviarSinMarchar(); });

    _mostrar();
    _load();
}

TableOrderScreen::~TableOrderScreen() = default;

void TableOrderScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

// Prices the line in cents through Pricing with the fixed-VAT ticket setting that _load awaited,
// then converts to euros. It is static so the tiles can use it for any quantity.
double TableOrderScreen::importe(const TpvOpenOrderLine &linea, qint64 q)
{
    return Pricing::euros(Pricing::lineCents(linea, q, ComanderaService::ivaFijoTicket()));
}

// Sums the stored quantities of every line; pending edits do not change it. Without an order it is
// 0.
double TableOrderScreen::totalMesa() const
{
    return _order ? Pricing::euros(Pricing::orderCents(_order->lines, ComanderaService::ivaFijoTicket()))
                  : 0.0;
}

// The edited quantity when the line has one, otherwise the stored quantity.
qint64 TableOrderScreen::_cantidad(const TpvOpenOrderLine &linea) const
{
    return _edits.value(linea.id, linea.quantity);
}

// Negative quantities, a missing order and unknown ids are ignored. Setting a line back to its
// stored quantity removes its entry, so _edits holds only real changes, and "Guardar y enviar"
// turns disabled again when nothing differs. Example: stored 2, plus stores 3, minus removes the
// entry.
void TableOrderScreen::_cambiar(qint64 lineId, qint64 n)
{
    if (n < 0 || !_order)
        return;
    const auto linea = std::find_if(_order->lines.cbegin(), _order->lines.cend(),
                                    [lineId](const TpvOpenOrderLine &l) { return l.id == lineId; });
    if (linea == _order->lines.cend())
        return;
    if (n == linea->quantity)
        _edits.remove(lineId);
    else
        _edits.insert(lineId, n);
    _mostrar();
}

void TableOrderScreen::_setEditando(bool editando)
{
    _editando = editando;
    _mostrar();
}

void TableOrderScreen::_aviso(const QString &texto, bool error)
{
    Mensajero::avisar(this, texto, error ? Mensajero::Tipo::error : Mensajero::Tipo::normal);
}

// Closes only when this screen is a route of the navigator found for it; otherwise nothing
// happens.
void TableOrderScreen::_cerrar(const QVariant &resultado)
{
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->isRoute(this))
        navigator->close(this, resultado);
}

void TableOrderScreen::_construirLineas()
{
    for (TileLineaPedido *tile : std::as_const(_tiles)) {
        // Gone from lookups at once; deleted once no signal of it is running.
        tile->setObjectName(QString());
        for (QObject *hijo : tile->findChildren<QObject *>())
            hijo->setObjectName(QString());
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    // Without an order the old tiles are gone and no new ones are built.
    if (!_order)
        return;
    for (const TpvOpenOrderLine &linea : _order->lines) {
        auto *tile = new TileLineaPedido(
            linea, [this](qint64 id, qint64 n) { _cambiar(id, n); }, _lista->parentWidget());
        _lista->addWidget(tile);
        _tiles.append(tile);
    }
}

// Page priority is loading, then error, then "no lines", then the list. Tiles are refreshed even
// on the other pages, so they are current when the list shows again. Modificar appears only
// outside edit mode and only when there are lines to edit.
void TableOrderScreen::_mostrar()
{
    const bool conLineas = _order && !_order->lines.isEmpty();
    if (_loading) {
        _estado->mostrarCargando();
        _cuerpo->setCurrentWidget(_estado);
    } else if (_error) {
        _estado->mostrarError(*_error);
        _cuerpo->setCurrentWidget(_estado);
    } else if (!conLineas) {
        _cuerpo->setCurrentWidget(_vacio);
    } else {
        _cuerpo->setCurrentWidget(_scroll);
    }
    for (TileLineaPedido *tile : std::as_const(_tiles))
        tile->mostrar(_cantidad(tile->linea()), _edits.contains(tile->linea().id), _editando);
    _modificar->setVisible(!_editando && conLineas);
    _refrescar->setVisible(!_editando);
    _refrescar->setEnabled(!_loading);
    _mostrarBarra();
}

// The footer, the parent of both bars, is hidden when the order has no lines. Saving needs at
// least one edit. Printing a ticket and charging disable each other while either runs. The
// unsent-items notice gets no order while editing.
void TableOrderScreen::_mostrarBarra()
{
    const bool conLineas = _order && !_order->lines.isEmpty();
    _barraEdicion->parentWidget()->setVisible(conLineas);
    _barraEdicion->setVisible(_editando);
    _barraNormal->setVisible(!_editando);
    _cancelar->setEnabled(!_saving);
    _guardar->setText(_saving ? QStringLiteral("Enviando...") : QStringLiteral("Guardar y enviar"));
    _guardar->setOcupado(_saving);
    _guardar->setEnabled(!_saving && !_edits.isEmpty());
    _total->setText(Formats::money(totalMesa()));
    _sacarTicketBoton->setOcupado(_billing);
    _sacarTicketBoton->setEnabled(!_billing && !_charging);
    _cobrar->setText(_charging ? QStringLiteral("Cobrando...") : QStringLiteral("Cobrar"));
    _cobrar->setOcupado(_charging);
    _cobrar->setEnabled(!_charging && !_billing);
    _sinMarchar->mostrar(_editando ? std::nullopt : _order);
    _sinMarchar->setEnviando(_sendingKitchen);
}

// Loading clears any old error and shows the spinner before the first await. On success the order
// is replaced and the tiles rebuilt. On a failure the previous _order and tiles stay, but the
// error page shows with its retry. _edits is not touched here. `cargado` is emitted after either
// outcome, but not when the screen was destroyed meanwhile.
QCoro::Task<void> TableOrderScreen::_load()
{
    QPointer<TableOrderScreen> self(this);
    _loading = true;
    _error.reset();
    _mostrar();
    co_await ComanderaService().loadIvaFijoTicket();
    // After each await the screen may have been closed and deleted; the QPointer turns null then,
    // and no member is touched.
    if (!self)
        co_return;
    try {
        std::optional<TpvOpenOrder> pedido = co_await TpvOpenOrderService().getOrderForTable(_tableId);
        if (!self)
            co_return;
        _order = std::move(pedido);
        _loading = false;
        _construirLineas();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _error = displayMessage(error);
        _loading = false;
    }
    _mostrar();
    emit cargado();
}

// With nothing to save it just leaves edit mode. The current lines and all edits go to
// RoundFlow::changeLines together. On success it leaves edit mode, clears the edits, reports any
// print problem and reloads. If the reloaded order is missing or empty, as when every line was set
// to 0, the screen closes.
QCoro::Task<void> TableOrderScreen::_guardarCambios()
{
    QPointer<TableOrderScreen> self(this);
    if (!_order || _edits.isEmpty()) {
        _setEditando(false);
        co_return;
    }
    _saving = true;
    _mostrarBarra();
    const LineChange cambio = co_await RoundFlow::changeLines(_tableId, _tableName, _order->lines, _edits);
    if (!self)
        co_return;
    _saving = false;
    if (cambio.saveError) {
        // Editing and every edit stay: pressing again sends them all again.
        _mostrarBarra();
        _aviso(*cambio.saveError, true);
        co_return;
    }
    _editando = false;
    _edits.clear();
    _mostrar();
    if (!cambio.print.problem)
        _aviso(QStringLiteral("Pedido modificado y enviado a cocina."));
    else
        _aviso(QStringLiteral("Pedido modificado, pero no se pudo imprimir: ") + *cambio.print.problem, true);
    co_await _load();
    if (!self)
        co_return;
    if (!_order || _order->lines.isEmpty())
        _cerrar();
}

// _sendingKitchen stops a second press from starting another send while one is running. The
// message order is: kitchen error, then a print problem while items are still pending, then a
// print problem after the send, then plain success. A reload follows in every case, so the notice
// reflects what is still unsent.
QCoro::Task<void> TableOrderScreen::_enviarSinMarchar()
{
    QPointer<TableOrderScreen> self(this);
    if (_sendingKitchen || !_order)
        co_return;
    _sendingKitchen = true;
    _mostrarBarra();
    const auto envio = std::make_shared<RoundFlow>();
    const KitchenSend enviado = co_await envio->sendUnsent(_tableId, _tableName);
    if (!self)
        co_return;
    _sendingKitchen = false;
    if (enviado.kitchenError)
        _aviso(QStringLiteral("No se pudo enviar a cocina: ") + *enviado.kitchenError, true);
    else if (enviado.print.problem && enviado.pending)
        _aviso(QStringLiteral("No se pudo imprimir la comanda: ") + *enviado.print.problem, true);
    else if (enviado.print.problem)
        _aviso(QStringLiteral("Enviado a cocina. ") + *enviado.print.problem, true);
    else
        _aviso(QStringLiteral("Enviado a cocina."));
    co_await _load();
}

// The lines are copied before any dialog, so the selection and the printout use the order as it
// was when the button was pressed, even if a reload replaces _order meanwhile. "All" selects every
// line at its stored quantity. A cancelled or empty selection prints nothing.
QCoro::Task<void> TableOrderScreen::_sacarTicket()
{
    QPointer<TableOrderScreen> self(this);
    if (!_order || _order->lines.isEmpty())
        co_return;
    const QList<TpvOpenOrderLine> lineas = _order->lines;
    const std::optional<bool> todo =
        co_await elegirTodoOParte(this, QStringLiteral("Sacar ticket de..."), Formats::money(totalMesa()));
    if (!self || !todo)
        co_return;
    TpvOpenOrderService::PartialLines seleccion;
    if (*todo) {
        for (const TpvOpenOrderLine &linea : lineas)
            seleccion.append({linea.id, linea.quantity});
    } else {
        const auto elegidas = co_await elegirLineas(this, QStringLiteral("Imprimir esta cuenta"), lineas,
                                                    ComanderaService::ivaFijoTicket());
        if (!self)
            co_return;
        if (elegidas)
            seleccion = *elegidas;
    }
    if (seleccion.isEmpty())
        co_return;

    _billing = true;
    _mostrarBarra();
    const PrintOutcome impresa =
        co_await ChargeFlow().printPreBill(_tableName, lineas, seleccion, preguntaImpresora(this));
    if (!self)
        co_return;
    if (impresa.printed)
        _aviso(QStringLiteral("Cuenta impresa. La mesa sigue abierta."));
    else if (impresa.error)
        _aviso(*impresa.error, true);
    else if (impresa.missing != PrinterChoice::Missing::notChosen)
        _aviso(QStringLiteral("Este TPV no tiene impresoras"), true);
    // _billing is cleared after every printing outcome, so the ticket and charge buttons come
    // back.
    _billing = false;
    _mostrarBarra();
}

// "Part" hands over to _cobrarParte. For the whole order the printer is asked for only when
// _printsTicket is set. On success the screen closes with the whole WholeCharge when a ticket is
// printed, or only its ticketId otherwise, and _charging stays set because the screen is leaving.
// On failure the flag is cleared and the message shown.
QCoro::Task<void> TableOrderScreen::_closeTable()
{
    QPointer<TableOrderScreen> self(this);
    if (!_order || _order->lines.isEmpty())
        co_return;
    const QString total = Formats::money(totalMesa());
    const std::optional<bool> todo = co_await elegirTodoOParte(this, QStringLiteral("Cobrar"), total);
    if (!self || !todo)
        co_return;
    if (!*todo) {
        co_await _cobrarParte();
        co_return;
    }
    const std::optional<QString> metodo = co_await elegirMetodoPago(this, total);
    if (!self || !metodo)
        co_return;
    _charging = true;
    _mostrarBarra();
    const qint64 mesa = _tableId;
    std::optional<PrinterAsk> ticket;
    if (_printsTicket)
        ticket = preguntaImpresora(this);
    try {
        const WholeCharge cobro = co_await ChargeFlow().chargeWhole(mesa, *metodo, ticket);
        if (!self)
            co_return;
        _cerrar(_printsTicket ? QVariant::fromValue(cobro) : QVariant::fromValue(cobro.ticketId));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _charging = false;
        _mostrarBarra();
        _aviso(displayMessage(error), true);
    }
}

// The amount shown to the payment-method dialog comes from ChargeFlow::chargedCents for the chosen
// lines, not from the whole table. A cancelled or empty selection, or no method, charges nothing.
QCoro::Task<void> TableOrderScreen::_cobrarParte()
{
    QPointer<TableOrderScreen> self(this);
    if (!_order)
        co_return;
    const QList<TpvOpenOrderLine> lineas = _order->lines;
    const auto elegidas =
        co_await elegirLineas(this, QStringLiteral("Cobrar esto"), lineas, ComanderaService::ivaFijoTicket());
    if (!self || !elegidas || elegidas->isEmpty())
        co_return;
    const QString importeTexto = Formats::money(Pricing::euros(ChargeFlow::chargedCents(lineas, *elegidas)));
    const std::optional<QString> metodo = co_await elegirMetodoPago(this, importeTexto);
    if (!self || !metodo)
        co_return;
    _charging = true;
    _mostrarBarra();
    const qint64 mesa = _tableId;
    PartialCharge resultado;
    std::optional<QString> fallo;
    // The exception is only recorded here, because C++ does not allow co_await inside a catch
    // handler, and the failure path needs to await _load.
    try {
        resultado = co_await ChargeFlow().chargePart(mesa, *elegidas, *metodo, preguntaImpresora(this));
    } catch (const std::exception &error) {
        fallo = displayMessage(error);
    }
    if (!self)
        co_return;
    if (fallo) {
        // The back office may have changed the order before failing.
        _charging = false;
        _mostrarBarra();
        _aviso(*fallo, true);
        co_await _load();
        co_return;
    }
    // A charge without a ticket result counts as having no print problem, so it reports "Ticket
    // impreso".
    const std::optional<QString> problema = resultado.ticket ? resultado.ticket->reason() : std::nullopt;
    _charging = false;
    _mostrarBarra();
    if (!problema)
        _aviso(QStringLiteral("Cobrado %1. Ticket impreso.").arg(importeTexto));
    else
        _aviso(QStringLiteral("Cobrado %1, pero no se pudo imprimir: %2").arg(importeTexto, *problema), true);
    // When the charge freed the table the screen closes; otherwise the remaining lines are
    // reloaded.
    if (resultado.tableFreed)
        _cerrar();
    else
        co_await _load();
}

// Builds a ticket preview from the current lines and pushes the screen made by
// Destinos::crearVistaTicket. A failure is reported through _aviso without the error flag. Nothing
// is pushed when there is no navigator or no screen is created.
QCoro::Task<void> TableOrderScreen::_previewTicket()
{
    QPointer<TableOrderScreen> self(this);
    if (!_order || _order->lines.isEmpty())
        co_return;
    std::optional<TicketPreview> vista;
    try {
        vista = co_await ChargeFlow().preview(_order->lines);
    } catch (const std::exception &error) {
        if (self)
            _aviso(displayMessage(error));
        co_return;
    }
    if (!self)
        co_return;
    Navigator *navigator = Navigator::of(this);
    if (QWidget *pantalla = navigator ? Destinos::crearVistaTicket(*vista) : nullptr)
        navigator->push(pantalla);
}
