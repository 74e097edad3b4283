/*
 * Lets the user choose which terminal this device charges at, from a sheet of cards, and shows the
 * current terminal as a pill-shaped button. asegurarTpv asks the terminal service first and shows
 * the sheet only when no terminal is settled and active terminals exist. mostrarSelectorTpv
 * refreshes the terminals and the printer names, then builds one card per active terminal.
 * Pressing a card closes the sheet with that card's id, which is then stored as the current
 * terminal. TpvChip follows the service's signals to show the current name, and opens the
 * cancelable sheet when clicked.
 */
#include "widgets/selectortpv.h"

#include "services/thermalprinterapiservice.h"
#include "services/tpvterminalservice.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Room beyond a terminal's name, so that the way a screen draws text never elides one that fits.
constexpr int kHolgura = 4;

// A printer label of a terminal card; dimmed when the terminal has none of its own.
QWidget *chipImpresora(const QString &texto, bool apagado, QWidget *parent)
{
    // A dimmed chip uses the muted colour for its icon, its text and the 12% tint behind them
    // alike.
    const QColor color = apagado ? AppColors::muted : AppColors::accent;
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("chipImpresora"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#chipImpresora { background: %1; border-radius: %2px; }")
                            .arg(withAlpha(color, 0.12).name(QColor::HexArgb))
                            .arg(AppRadius::chip));
    auto *fila = new QHBoxLayout(chip);
    fila->setContentsMargins(AppSpacing::items, AppSpacing::tight, AppSpacing::rows, AppSpacing::tight);
    fila->setSpacing(AppSpacing::chipIconGap);
    auto *icono = new QLabel(chip);
    icono->setPixmap(IconosCaja::pixmap(QStringLiteral("impresora"), color, 14, chip->devicePixelRatioF()));
    fila->addWidget(icono);
    auto *label = new QLabel(texto, chip);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppFonts::font(AppType::caption, 700));
    colorEtiqueta(label, color);
    fila->addWidget(label);
    return chip;
}

QWidget *tarjetaTpv(const TpvTerminal &tpv, bool actual, const QHash<qint64, QString> &impresoras,
                    QWidget *parent)
{
    auto *tarjeta = new Tarjeta(parent);
    // The object name is built from the terminal id; for example, id 7 gives "tpv_7".
    tarjeta->setObjectName(QStringLiteral("tpv_%1").arg(tpv.id));
    tarjeta->setPulsable(true);
    // Only the current terminal's card gets the 2 px accent border and the faint accent fill.
    if (actual) {
        tarjeta->setBorde(AppColors::accent, 2);
        tarjeta->setFondo(withAlpha(AppColors::accent, 0.06));
    }
    auto *v = new QVBoxLayout(tarjeta);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::small);
    auto *nombre = new QLabel(tpv.name, tarjeta);
    nombre->setTextFormat(Qt::PlainText);
    nombre->setFont(AppFonts::font(AppType::title, 800));
    nombre->setWordWrap(true);
    // Limits the name to two lines plus 2 px, so a longer wrapped name is cut at the bottom
    // instead of making the card taller.
    nombre->setMaximumHeight(nombre->fontMetrics().lineSpacing() * 2 + 2);
    v->addWidget(nombre);
    auto *estado = new QHBoxLayout;
    estado->setSpacing(AppSpacing::small);
    auto *punto = new QLabel(tarjeta);
    punto->setFixedSize(10, 10);
    // The dot uses the positive colour when the terminal has an open session and the negative
    // colour otherwise; the caption beside it says the same in words.
    punto->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg((tpv.hasOpenSession ? AppColors::positive : AppColors::negative).css())
                             .arg(AppRadius::dot));
    estado->addWidget(punto);
    auto *caja = new QLabel(
        tpv.hasOpenSession ? QStringLiteral("Caja abierta") : QStringLiteral("Caja cerrada"), tarjeta);
    caja->setProperty("rol", QStringLiteral("secundario"));
    estado->addWidget(caja);
    estado->addStretch(1);
    v->addLayout(estado);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::small);
    int puestos = 0;
    // Printer ids with no entry in impresoras are skipped, for example when the printer list
    // failed to load. puestos therefore counts only the chips actually added.
    for (const qint64 id : tpv.printerIds) {
        if (!impresoras.contains(id))
            continue;
        chips->addWidget(chipImpresora(impresoras.value(id), false, tarjeta));
        ++puestos;
    }
    // When no printer is named, one dimmed chip says the default printer is used, so every card
    // shows at least one chip.
    if (puestos == 0)
        chips->addWidget(
            chipImpresora(QStringLiteral("Sin impresoras · usa la predeterminada"), true, tarjeta));
    chips->addStretch(1);
    v->addLayout(chips);
    // Pressing a card hands its terminal id to Superposicion::cerrarCon; mostrarSelectorTpv reads
    // the sheet's answer as that id.
    QObject::connect(tarjeta, &Tarjeta::pulsada, tarjeta,
                     [tarjeta, id = tpv.id] { Superposicion::cerrarCon(tarjeta, id); });
    return tarjeta;
}
} // namespace

QCoro::Task<std::optional<TpvTerminal>> asegurarTpv(QWidget *contexto)
{
    // The context may be destroyed during the awaits below; the QPointer then turns null and no
    // selector is shown.
    QPointer<QWidget> self(contexto);
    std::optional<TpvTerminal> tpv;
    try {
        // Any exception from the service ends with no terminal and does not offer the selector.
        tpv = co_await TpvTerminalService::instance().ensureTerminal();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (tpv)
        co_return tpv;
    // With no active terminal there would be no card to pick, so nothing is shown.
    if (!self || TpvTerminalService::instance().activeTerminals().isEmpty())
        co_return std::nullopt;
    // The sheet is opened with cancelable false, so it has no Cancelar button.
    co_return co_await mostrarSelectorTpv(self, false);
}

QCoro::Task<std::optional<TpvTerminal>> mostrarSelectorTpv(QWidget *contexto, bool cancelable)
{
    QPointer<QWidget> self(contexto);
    TpvTerminalService &servicio = TpvTerminalService::instance();
    // Only the refresh matters here; the awaited value is unused, and activeTerminals() is read
    // afterwards.
    try {
        co_await servicio.list();
    } catch (const std::exception &) {
        // The terminals already held are offered.
    }
    QHash<qint64, QString> impresoras;
    try {
        for (const ThermalPrinter &impresora : co_await ThermalPrinterApiService().list())
            impresoras.insert(impresora.id, impresora.name);
    } catch (const std::exception &) {
        // Cards then show no printer names.
    }
    // Both awaits above may outlive the context, so it is checked again before any widget is
    // built.
    if (!self)
        co_return std::nullopt;

    TpvTerminalService &tpvs = TpvTerminalService::instance();
    const QList<TpvTerminal> activos = tpvs.activeTerminals();
    // Each card's id is compared with actual to mark the current terminal; an unset id matches no
    // card.
    const std::optional<qint64> actual = tpvs.currentTerminalId();
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("selectorTpv"));
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(AppSpacing::sheetPadding, 0, AppSpacing::sheetPadding, AppSpacing::groups);
    layout->setSpacing(AppSpacing::rows);
    auto *icono = new QLabel(contenido);
    icono->setAlignment(Qt::AlignCenter);
    icono->setPixmap(
        IconosCaja::pixmap(QStringLiteral("tpv"), AppColors::accent, 40, contenido->devicePixelRatioF()));
    layout->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("¿En qué TPV estás?"), contenido);
    titulo->setFont(AppFonts::font(AppType::headlineSmall, 800));
    titulo->setAlignment(Qt::AlignCenter);
    layout->addWidget(titulo);
    auto *texto = new QLabel(
        QStringLiteral("Esta tablet cobrará en el TPV que elijas. Solo se pregunta una vez."), contenido);
    texto->setProperty("rol", QStringLiteral("secundario"));
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    layout->addWidget(texto);
    // Cards are added in the order activeTerminals() returned them.
    for (const TpvTerminal &tpv : activos)
        layout->addWidget(tarjetaTpv(tpv, actual == tpv.id, impresoras, contenido));
    if (cancelable) {
        auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
        cancelar->setObjectName(QStringLiteral("cancelarTpv"));
        // Closes the sheet without passing an id.
        QObject::connect(cancelar, &QPushButton::clicked, contenido,
                         [contenido] { Superposicion::cerrarCon(contenido); });
        layout->addWidget(cancelar, 0, Qt::AlignHCenter);
    }
    OpcionesHoja opciones;
    opciones.cancelable = cancelable;
    const QVariant respuesta = co_await mostrarHoja(self, contenido, opciones);
    // An answer with no valid value gives no terminal.
    if (!respuesta.isValid())
        co_return std::nullopt;
    // The id is looked up again among activos. An id not found there returns nothing and leaves
    // the current terminal unchanged.
    const qint64 elegido = respuesta.toLongLong();
    for (const TpvTerminal &tpv : activos) {
        if (tpv.id == elegido) {
            // The choice is stored through the service before the terminal is returned.
            co_await TpvTerminalService::instance().setCurrentTerminal(tpv.id);
            co_return tpv;
        }
    }
    co_return std::nullopt;
}

TpvChip::TpvChip(std::function<void()> alCambiar, QWidget *parent)
    : QAbstractButton(parent), _alCambiar(std::move(alCambiar))
{
    setObjectName(QStringLiteral("tpvChip"));
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(AppType::label, 700));
    TpvTerminalService &servicio = TpvTerminalService::instance();
    // Both signals update the chip's visibility and text. They are connected with this as context,
    // so they stop when the chip is destroyed.
    connect(&servicio, &TpvTerminalService::terminalsChanged, this, &TpvChip::_seguir);
    connect(&servicio, &TpvTerminalService::currentTerminalIdChanged, this, &TpvChip::_seguir);
    // While _abierto is set, further clicks open no second sheet.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!_abierto)
            _elegir();
    });
    // Syncs the chip once at construction, before any signal arrives.
    _seguir();
}

void TpvChip::setEnBarraTitulo(bool enBarra)
{
    _enBarra = enBarra;
    update();
}

QString TpvChip::nombreMostrado() const
{
    const auto tpv = TpvTerminalService::instance().currentTerminal();
    return tpv ? tpv->name : QStringLiteral("Elegir TPV");
}

void TpvChip::_seguir()
{
    // The chip is hidden unless the service reports more than one terminal.
    setVisible(TpvTerminalService::instance().hasMultiple());
    setText(nombreMostrado());
    // The name's width changes sizeHint, so the layout is asked to measure again.
    updateGeometry();
    update();
}

QCoro::Task<void> TpvChip::_elegir()
{
    // The chip may be destroyed while the sheet is open; the QPointer guards the members touched
    // afterwards.
    QPointer<TpvChip> self(this);
    _abierto = true;
    std::optional<TpvTerminal> elegido;
    try {
        elegido = co_await mostrarSelectorTpv(this, true);
    } catch (const std::exception &) {
        elegido.reset();
    }
    if (!self)
        co_return;
    _abierto = false;
    // The callback runs only when a terminal was actually chosen, not after a cancel.
    if (elegido && _alCambiar)
        _alCambiar();
}

QSize TpvChip::sizeHint() const
{
    // Fractional advances: rounded down, a name that just fits would be drawn elided.
    const QFontMetricsF fm(font());
    // The name width is capped at 220, rounded up, then kHolgura is added; for example, 100.3 px
    // gives 101 + 4 = 105.
    const int nombre = static_cast<int>(std::ceil(std::min(fm.horizontalAdvance(text()), 220.0))) + kHolgura;
    // The parts are: left pad 12, icon 18, gap 6, name, gap 10, the "Cambiar" link, right pad 12.
    // With "Cambiar" measuring 50.2 px (51), the total is 12+18+6+105+10+51+12 = 214.
    const int ancho = 12 + 18 + 6 + nombre + 10 +
                      static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("Cambiar")))) + 12;
    return {ancho, 34};
}

void TpvChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = _enBarra ? AppColors::onColor : AppColors::accent;
    QPainterPath forma;
    // A corner radius of half the height gives the pill its fully round ends.
    forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    // In the title bar the fill is the on-colour tint, otherwise the accent tint; a pressed chip
    // gets a stronger tint in both cases.
    p.fillPath(forma, _enBarra ? withAlpha(AppColors::onColor, isDown() ? 0.28 : 0.18)
                               : withAlpha(AppColors::accent, isDown() ? 0.2 : 0.1));
    // The icon sits at x 12 and is centred vertically; at height 34 it is drawn at y 8.
    p.drawPixmap(12, (height() - 18) / 2,
                 IconosCaja::pixmap(QStringLiteral("tpv"), color, 18, devicePixelRatioF()));
    p.setFont(font());
    p.setPen(color);
    const QFontMetrics fm(font());
    const int cambiar =
        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("Cambiar"))));
    // The name box runs from x 36 (12+18+6) to the gap before "Cambiar". At width 214 with
    // "Cambiar" at 51, it is 214-36-10-51-12 = 105 px, which is exactly the width sizeHint
    // reserved.
    const QRect nombre(36, 0, width() - 36 - 10 - cambiar - 12, height());
    // The name is elided only when the layout gives the chip less than its sizeHint width.
    p.drawText(nombre, Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, nombre.width()));
    QFont subrayada = font();
    subrayada.setUnderline(true);
    subrayada.setWeight(QFont::Normal);
    p.setFont(subrayada);
    // The box is 4 px wider than the width measured in the chip's font, while the word is drawn
    // underlined at normal weight.
    p.drawText(QRect(width() - 12 - cambiar, 0, cambiar + 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Cambiar"));
}
