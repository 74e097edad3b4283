/*
 * Provides the two split-bill sheets and the widget that picks the lines. elegirTodoOParte offers
 * two cards, and the card tapped closes the sheet with true or false. elegirLineas hosts a
 * SeleccionLineas, whose state is `_eleccion`, a map from line id to units that holds only
 * positive counts. Every change goes through `poner`: it clamps the count, updates the map,
 * repaints the cards and the footer in `_refrescar`, and emits `cambiada`. Confirming closes the
 * sheet with `eleccion()` wrapped in a QVariant, and elegirLineas unwraps it.
 */
#include "widgets/divisioncuenta.h"

#include "core/formats.h"
#include "models/pricing.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// kCuadro is the side of the tinted icon square in an option card, and kRedondo is the side of the
// round unit buttons.
constexpr int kCuadro = 48;
constexpr int kRedondo = 36;

// An option of the first sheet: icon on a tinted square, title, subtitle and a chevron.
Tarjeta *opcion(const QString &nombre, const QString &icono, const QColor &color, const QString &titulo,
                const QString &subtitulo, QWidget *parent)
{
    auto *tarjeta = new Tarjeta(parent);
    tarjeta->setObjectName(nombre);
    tarjeta->setPulsable(true);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::iconToText);
    auto *cuadro = new QLabel(tarjeta);
    cuadro->setFixedSize(kCuadro, kCuadro);
    cuadro->setAlignment(Qt::AlignCenter);
    cuadro->setPixmap(IconosCaja::pixmap(icono, color, 26, tarjeta->devicePixelRatioF()));
    // The square's background is the option's colour at 12 % opacity.
    cuadro->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(withAlpha(color, 0.12).name(QColor::HexArgb))
                              .arg(AppRadius::button));
    fila->addWidget(cuadro);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    textos->addWidget(etiqueta(titulo, AppFonts::font(17, 800), appTheme().text, tarjeta, Ajuste::partir));
    auto *sub = etiqueta(subtitulo, AppFonts::font(13), AppColors::secondaryText, tarjeta, Ajuste::partir);
    sub->setObjectName(nombre + QStringLiteral("Subtitulo"));
    textos->addWidget(sub);
    fila->addLayout(textos, 1);
    auto *chevron = new QLabel(tarjeta);
    chevron->setPixmap(IconosCaja::pixmap(QStringLiteral("chevron"), AppColors::secondaryText, 20,
                                          tarjeta->devicePixelRatioF()));
    fila->addWidget(chevron);
    return tarjeta;
}

QToolButton *botonRedondo(const QString &nombre, const QString &icono, QWidget *parent)
{
    auto *boton = new QToolButton(parent);
    boton->setObjectName(nombre);
    boton->setIcon(IconosCaja::icono(icono, AppColors::accent));
    boton->setIconSize(QSize(18, 18));
    boton->setFixedSize(kRedondo, kRedondo);
    boton->setCursor(Qt::PointingHandCursor);
    // The two-string `arg` fills %1 and %2 in one pass, then the next calls fill %3 (radius) and
    // %4 (background); disabled buttons switch to the plain border colour.
    boton->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %3px; background: %4; }"
                       "QToolButton:disabled { border-color: %2; }")
            .arg(withAlpha(AppColors::accent, 0.5).name(QColor::HexArgb), AppColors::border.css())
            .arg(AppRadius::circle(kRedondo))
            .arg(AppColors::surface.css()));
    return boton;
}
} // namespace

QCoro::Task<std::optional<bool>> elegirTodoOParte(QWidget *contexto, QString titulo, QString subtitulo)
{
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("elegirTodoOParte"));
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(AppSpacing::sheetPadding, 0, AppSpacing::sheetPadding,
                               AppSpacing::sheetPadding);
    layout->setSpacing(AppSpacing::sections);
    auto *cabecera = etiqueta(titulo, AppFonts::font(20, 800), appTheme().text, contenido, Ajuste::partir);
    cabecera->setAlignment(Qt::AlignCenter);
    layout->addWidget(cabecera);
    Tarjeta *toda = opcion(QStringLiteral("todaLaMesa"), QStringLiteral("todo"), AppColors::positive,
                           QStringLiteral("Toda la mesa"), subtitulo, contenido);
    Tarjeta *parte = opcion(QStringLiteral("elegirArticulos"), QStringLiteral("dividir"), AppColors::accent,
                            QStringLiteral("Elegir artículos"),
                            QStringLiteral("Dividir la cuenta: solo lo que marques"), contenido);
    // The card tapped decides the close value: true for the whole table, false for choosing items;
    // valorDe turns it into the optional result.
    QObject::connect(toda, &Tarjeta::pulsada, contenido,
                     [contenido] { Superposicion::cerrarCon(contenido, true); });
    QObject::connect(parte, &Tarjeta::pulsada, contenido,
                     [contenido] { Superposicion::cerrarCon(contenido, false); });
    layout->addWidget(toda);
    layout->addWidget(parte);
    const QVariant respuesta = co_await mostrarHoja(contexto, contenido);
    co_return valorDe<bool>(respuesta);
}

QCoro::Task<std::optional<TpvOpenOrderService::PartialLines>> elegirLineas(QWidget *contexto,
                                                                           QString etiqueta,
                                                                           QList<TpvOpenOrderLine> lineas,
                                                                           std::optional<double> ivaFijo)
{
    auto *contenido = new SeleccionLineas(std::move(etiqueta), std::move(lineas), ivaFijo);
    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.85;
    const QVariant respuesta = co_await mostrarHoja(contexto, contenido, opciones);
    // A dismissed sheet gives an invalid value. A confirmed one is never empty, because the
    // confirm button is enabled only while something is chosen.
    if (!respuesta.isValid())
        co_return std::nullopt;
    co_return respuesta.value<TpvOpenOrderService::PartialLines>();
}

SeleccionLineas::SeleccionLineas(QString etiquetaBoton, QList<TpvOpenOrderLine> lineas,
                                 std::optional<double> ivaFijo, QWidget *parent)
    : QWidget(parent), _lineas(std::move(lineas)), _ivaFijo(ivaFijo)
{
    setObjectName(QStringLiteral("seleccionLineas"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(AppSpacing::sheetPadding, 0, AppSpacing::sheetPadding,
                               AppSpacing::sheetPadding);
    layout->setSpacing(AppSpacing::rows);
    auto *titulo = etiqueta(QStringLiteral("¿Qué se cobra?"), AppFonts::font(20, 800), appTheme().text, this,
                            Ajuste::partir);
    titulo->setAlignment(Qt::AlignCenter);
    layout->addWidget(titulo);
    auto *pista = etiqueta(QStringLiteral("Toca un artículo para marcarlo entero o ajusta las unidades."),
                           AppFonts::font(13), AppColors::secondaryText, this, Ajuste::partir);
    pista->setAlignment(Qt::AlignCenter);
    layout->addWidget(pista);

    // One card per line. `_filas` keys each card by line id so `_refrescar` can find it again.
    for (const TpvOpenOrderLine &linea : std::as_const(_lineas)) {
        Fila fila;
        fila.tarjeta = new Tarjeta(this);
        fila.tarjeta->setObjectName(QStringLiteral("linea_%1").arg(linea.id));
        fila.tarjeta->setPulsable(true);
        fila.tarjeta->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                                         AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
        auto *h = new QHBoxLayout(fila.tarjeta);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::sections);
        fila.marca = new QLabel(fila.tarjeta);
        fila.marca->setFixedSize(26, 26);
        h->addWidget(fila.marca);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(AppSpacing::textLines);
        textos->addWidget(etiqueta(linea.description, AppFonts::font(15, 700), appTheme().text, fila.tarjeta,
                                   Ajuste::partir));
        textos->addWidget(etiqueta(
            QStringLiteral("%1 en la mesa · %2/ud").arg(linea.quantity).arg(Formats::money(precio(linea))),
            AppFonts::font(13), AppColors::secondaryText, fila.tarjeta, Ajuste::partir));
        h->addLayout(textos, 1);
        // Unit buttons are built only for lines with more than one unit. For other lines
        // `unidades` stays null, and `_refrescar` checks that pointer before touching the buttons.
        if (linea.quantity > 1) {
            const qint64 id = linea.id;
            fila.menos =
                botonRedondo(QStringLiteral("menos_%1").arg(id), QStringLiteral("menos"), fila.tarjeta);
            fila.unidades = new QLabel(fila.tarjeta);
            fila.unidades->setObjectName(QStringLiteral("unidades_%1").arg(id));
            fila.unidades->setFont(AppFonts::font(16, 800));
            fila.unidades->setMinimumWidth(28);
            fila.unidades->setAlignment(Qt::AlignCenter);
            fila.mas = botonRedondo(QStringLiteral("mas_%1").arg(id), QStringLiteral("mas"), fila.tarjeta);
            // The buttons do not check bounds, because `poner` clamps the count: minus at 0 asks
            // for -1 and stays at 0, and plus at the quantity stays there.
            connect(fila.menos, &QToolButton::clicked, this, [this, id] { poner(id, unidadesDe(id) - 1); });
            connect(fila.mas, &QToolButton::clicked, this, [this, id] { poner(id, unidadesDe(id) + 1); });
            h->addWidget(fila.menos);
            h->addWidget(fila.unidades);
            h->addWidget(fila.mas);
        }
        const qint64 id = linea.id;
        // A tap on the card toggles the whole line (see `_pulsar`).
        connect(fila.tarjeta, &Tarjeta::pulsada, this, [this, id] { _pulsar(id); });
        layout->addWidget(fila.tarjeta);
        _filas.insert(linea.id, fila);
    }

    auto *pie = new QHBoxLayout;
    _resumen = etiqueta(QString(), AppFonts::font(14, 600), AppColors::secondaryText, this, Ajuste::partir);
    _resumen->setObjectName(QStringLiteral("resumenUnidades"));
    pie->addWidget(_resumen, 1);
    _total = etiqueta(QString(), AppFonts::font(20, 800), appTheme().text, this, Ajuste::partir);
    _total->setObjectName(QStringLiteral("totalSeleccion"));
    _total->setWordWrap(false);
    pie->addWidget(_total);
    layout->addSpacing(AppSpacing::tight);
    layout->addLayout(pie);
    _confirmar = new Boton(etiquetaBoton, Boton::Variante::accion, this);
    _confirmar->setObjectName(QStringLiteral("confirmarSeleccion"));
    // The choice travels as a QVariant; elegirLineas reads it back with `value<PartialLines>`.
    connect(_confirmar, &QPushButton::clicked, this,
            [this] { Superposicion::cerrarCon(this, QVariant::fromValue(eleccion())); });
    layout->addWidget(_confirmar);
    // First paint with nothing chosen: every card unmarked, "0 unidades", the total of nothing,
    // and confirm disabled.
    _refrescar();
}

double SeleccionLineas::precio(const TpvOpenOrderLine &linea) const
{
    // lineCents prices one unit in cents, with the fixed ticket rate when one is given, and
    // `euros` converts the cents to euros.
    return Pricing::euros(Pricing::lineCents(linea, 1, _ivaFijo));
}

void SeleccionLineas::poner(qint64 lineId, qint64 unidades)
{
    const auto linea = std::find_if(_lineas.cbegin(), _lineas.cend(),
                                    [lineId](const TpvOpenOrderLine &l) { return l.id == lineId; });
    // An id that is not among the lines is ignored and emits nothing.
    if (linea == _lineas.cend())
        return;
    // The upper bound is never below 0. Example with quantity 3: asking for 5 gives 3, and asking
    // for -1 gives 0. A line with a quantity of 0 or less can never be chosen.
    const qint64 valor = std::clamp<qint64>(unidades, 0, std::max<qint64>(linea->quantity, 0));
    // Zero counts are removed so the map holds only chosen lines. `_pulsar`'s contains test and
    // the confirm button's enabled state both rely on that.
    if (valor == 0)
        _eleccion.remove(lineId);
    else
        _eleccion.insert(lineId, valor);
    _refrescar();
    // `cambiada` is emitted even when the clamped count equals the old one.
    emit cambiada();
}

void SeleccionLineas::_pulsar(qint64 lineId)
{
    const auto linea = std::find_if(_lineas.cbegin(), _lineas.cend(),
                                    [lineId](const TpvOpenOrderLine &l) { return l.id == lineId; });
    // A tap on a chosen line clears it whatever its count; otherwise the tap takes every unit.
    // Example: quantity 4 with 2 chosen, a tap gives 0, and a second tap gives 4.
    if (linea != _lineas.cend())
        poner(lineId, _eleccion.contains(lineId) ? 0 : linea->quantity);
}

TpvOpenOrderService::PartialLines SeleccionLineas::eleccion() const
{
    TpvOpenOrderService::PartialLines resultado;
    // The loop runs over `_lineas`, not over the hash, so the result follows the order of the
    // lines and not the hash's order.
    for (const TpvOpenOrderLine &linea : _lineas) {
        if (_eleccion.contains(linea.id))
            resultado.append({linea.id, _eleccion.value(linea.id)});
    }
    return resultado;
}

qint64 SeleccionLineas::unidades() const
{
    qint64 suma = 0;
    for (const qint64 n : _eleccion)
        suma += n;
    return suma;
}

double SeleccionLineas::total() const
{
    // What the back office will charge for this part: a line's last units take what is left
    // of its amount, so the parts of a table add up to its whole.
    qint64 suma = 0;
    // Lines that are not chosen ask partCents for 0 units. The sum stays in cents and is converted
    // to euros only once, at the end.
    for (const TpvOpenOrderLine &linea : _lineas)
        suma += Pricing::partCents(linea, _eleccion.value(linea.id, 0), _ivaFijo);
    return Pricing::euros(suma);
}

void SeleccionLineas::_refrescar()
{
    const QColor gris = AppColors::border;
    for (const TpvOpenOrderLine &linea : std::as_const(_lineas)) {
        // Every line got a card in the constructor, so this lookup finds an existing entry.
        const Fila &fila = _filas[linea.id];
        const qint64 n = unidadesDe(linea.id);
        const bool elegida = n > 0;
        fila.tarjeta->setBorde(elegida ? AppColors::accent : gris, elegida ? 2 : 1);
        fila.tarjeta->setFondo(elegida ? withAlpha(AppColors::accent, 0.08) : QColor(AppColors::surface));
        fila.marca->setPixmap(
            IconosCaja::pixmap(elegida ? QStringLiteral("marcado") : QStringLiteral("sin-marcar"),
                               elegida ? AppColors::accent : AppColors::muted, 26, devicePixelRatioF()));
        if (fila.unidades) {
            fila.unidades->setText(QString::number(n));
            // Minus is enabled from 1 unit upward, and plus only while the count is below the
            // line's quantity.
            fila.menos->setEnabled(n >= 1);
            fila.mas->setEnabled(n < linea.quantity);
        }
    }
    const qint64 total = unidades();
    // Only exactly 1 takes the singular "unidad"; 0 and 2 or more take "unidades".
    _resumen->setText(QString::number(total) +
                      (total == 1 ? QStringLiteral(" unidad") : QStringLiteral(" unidades")));
    _total->setText(Formats::money(this->total()));
    // Confirm is enabled only while at least one line is chosen, which is why elegirLineas never
    // returns an empty choice.
    _confirmar->setEnabled(!_eleccion.isEmpty());
}
