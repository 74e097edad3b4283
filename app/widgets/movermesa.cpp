/*
 * Builds the move sheet and runs a table move through it. elegirMesaDestino fills a sheet with one
 * card per candidate table, waits on mostrarHoja, and maps the id a card closed the sheet with
 * back to a table. moverMesa hands that chooser to MoveTableFlow::move, which supplies the
 * candidates, then shows the flow's notice as a toast. Both hold the context widget in a QPointer
 * and check it after every await, ending with none when it has gone.
 */
#include "widgets/movermesa.h"

#include "flows/movetableflow.h"
#include "theme/apptheme.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"
#include "widgets/mensajero.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Wraps the text in straight double quotes for the sheet title.
QString entreComillas(const QString &texto)
{
    return QStringLiteral("\"") + texto + QStringLiteral("\"");
}

// A destination: the table's name and "Libre" or "Ocupada · juntar", green or amber.
Tarjeta *mesaDestino(const TpvTable &mesa, QWidget *parent)
{
    const QColor color = mesa.isOccupied() ? AppColors::warning : AppColors::positive;
    auto *tarjeta = new Tarjeta(parent);
    tarjeta->setObjectName(QStringLiteral("destino_%1").arg(mesa.id));
    tarjeta->setPulsable(true);
    tarjeta->setFondo(withAlpha(color, 0.10));
    tarjeta->setBorde(color, 1);
    tarjeta->setRadio(AppRadius::tile);
    tarjeta->setContentsMargins(AppSpacing::compactCardPadding, AppSpacing::items,
                                AppSpacing::compactCardPadding, AppSpacing::items);
    tarjeta->setMinimumHeight(64);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    auto *icono = new QLabel(tarjeta);
    icono->setPixmap(
        IconosCaja::pixmap(mesa.isOccupied() ? QStringLiteral("dividir") : QStringLiteral("mesa"), color, 22,
                           tarjeta->devicePixelRatioF()));
    fila->addWidget(icono);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(0);
    auto *nombre = new QLabel(mesa.name, tarjeta);
    nombre->setTextFormat(Qt::PlainText);
    nombre->setFont(AppFonts::font(16, 800));
    nombre->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(appTheme().text.name()));
    textos->addWidget(nombre);
    auto *estado =
        new QLabel(mesa.isOccupied() ? QStringLiteral("Ocupada · juntar") : QStringLiteral("Libre"), tarjeta);
    estado->setFont(AppFonts::font(12, 700));
    estado->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    textos->addWidget(estado);
    fila->addLayout(textos, 1);
    const qint64 id = mesa.id;
    // A tap closes the enclosing overlay with the table id as its value, which is what mostrarHoja
    // hands back to elegirMesaDestino; the card is the context object, so the connection ends with
    // it.
    QObject::connect(tarjeta, &Tarjeta::pulsada, tarjeta,
                     [tarjeta, id] { Superposicion::cerrarCon(tarjeta, QVariant::fromValue(id)); });
    return tarjeta;
}
} // namespace

QCoro::Task<std::optional<TpvTable>> elegirMesaDestino(QWidget *contexto, QString nombre,
                                                       QList<TpvTable> mesas)
{
    // Tracks the context so a widget deleted before or during the wait ends the task with none.
    QPointer<QWidget> self(contexto);
    if (!self)
        co_return std::nullopt;
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaMover"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::rows);
    auto *titulo =
        new QLabel(QStringLiteral("Mover ") + entreComillas(nombre) + QStringLiteral(" a…"), contenido);
    titulo->setObjectName(QStringLiteral("tituloMover"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setFont(AppFonts::font(20, 800));
    titulo->setStyleSheet(QStringLiteral("color: %1;").arg(appTheme().text.name()));
    col->addWidget(titulo);
    auto *texto =
        new QLabel(QStringLiteral("Si la mesa ya tiene pedido, se juntan las dos cuentas."), contenido);
    texto->setWordWrap(true);
    texto->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::secondaryText.css()));
    col->addWidget(texto);
    auto *rejilla = new QGridLayout;
    rejilla->setSpacing(AppSpacing::rows);
    // Two cards per row: with five tables the fifth sits alone at row 2, column 0.
    for (int i = 0; i < mesas.size(); ++i)
        rejilla->addWidget(mesaDestino(mesas.at(i), contenido), i / 2, i % 2);
    col->addLayout(rejilla);

    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.75;
    const QVariant valor = co_await mostrarHoja(self, contenido, opciones);
    // An invalid value means the sheet closed without a card being tapped.
    if (!self || !valor.isValid())
        co_return std::nullopt;
    // The id is looked up in the task's own copy of `mesas`, a by-value parameter that lives
    // across the await; an id not in it gives none.
    for (const TpvTable &mesa : std::as_const(mesas)) {
        if (mesa.id == valor.toLongLong())
            co_return mesa;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TpvTable>> moverMesa(QWidget *contexto, QString nombre, qint64 mesaId)
{
    QPointer<QWidget> self(contexto);
    // Named: GCC 12 destroys a lambda made inside an awaited call twice.
    MoveTableFlow::ChooseDestination elegir = [self, nombre](QList<TpvTable> mesas) {
        return elegirMesaDestino(self, nombre, std::move(mesas));
    };
    const TableMove movida = co_await MoveTableFlow::move(mesaId, nombre, std::move(elegir));
    // The flow has finished, but its notice is shown only while the context still exists.
    if (!self)
        co_return std::nullopt;
    // Failures show as an error toast, other notices as a normal one; without a notice nothing is
    // shown.
    if (movida.notice)
        Mensajero::avisar(self, *movida.notice,
                          movida.failed ? Mensajero::Tipo::error : Mensajero::Tipo::normal);
    co_return movida.destination;
}
