/*
 * Builds the table-picking sheet: an optional remove-table row, then one row per table. Each table
 * row shows an icon coloured by occupancy, the table's name, its room and an "Ocupada" tag when
 * occupied. Every row is a PiezasHoja::fila carrying an id, and the sheet closes with that value.
 * The task turns it into an EleccionMesa: a negative id means no table, and an invalid value means
 * the sheet was dismissed.
 */
#include "widgets/hojamesas.h"

#include "theme/apptheme.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"
#include "widgets/piezashoja.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QCoro::Task<std::optional<EleccionMesa>> elegirMesa(QWidget *contexto, QList<TpvTable> mesas,
                                                    QList<TpvSpace> espacios, bool conQuitar)
{
    const QColor ambar = QColor::fromRgba(AppColors::warning);
    const QColor verde = QColor::fromRgba(AppColors::positive);
    const QColor rojo = QColor::fromRgba(AppColors::negative);
    const QColor secundario = QColor::fromRgba(AppColors::secondaryText);
    // Icons render at the context's pixel ratio, or at 1.0 when no context is given.
    const qreal dpr = contexto ? contexto->devicePixelRatioF() : 1.0;
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaMesas"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::items);
    col->addWidget(
        etiqueta(QStringLiteral("Elegir mesa"), AppFonts::font(20, 800), appTheme().text, contenido));
    if (conQuitar) {
        // -1 is the value of the no-table row; any id below zero is read back as a direct sale.
        auto *quitar = PiezasHoja::fila(QStringLiteral("quitarMesa"), contenido, qint64(-1));
        auto *f = new QHBoxLayout(quitar);
        f->setContentsMargins(0, 0, 0, 0);
        auto *icono = new QLabel(quitar);
        icono->setPixmap(IconosCaja::pixmap(QStringLiteral("menos"), rojo, 22, dpr));
        f->addWidget(icono);
        f->addWidget(
            etiqueta(QStringLiteral("Quitar mesa (venta directa)"), AppFonts::font(15, 700), rojo, quitar),
            1);
        col->addWidget(quitar);
    }
    for (const TpvTable &mesa : std::as_const(mesas)) {
        auto *fila = PiezasHoja::fila(QStringLiteral("elegirMesa_%1").arg(mesa.id), contenido, mesa.id);
        auto *f = new QHBoxLayout(fila);
        f->setContentsMargins(0, 0, 0, 0);
        // Amber for occupied tables and green for free ones; the same amber marks the Ocupada tag.
        const QColor color = mesa.isOccupied() ? ambar : verde;
        auto *icono = new QLabel(fila);
        icono->setPixmap(Iconos::pixmap(QStringLiteral("mesa"), color, 22, dpr));
        f->addWidget(icono);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(etiqueta(mesa.name, AppFonts::font(15, 800), appTheme().text, fila));
        // Starts with the room name the table carries and replaces it with the matching entry of
        // espacios. If several entries share the id, the last one wins.
        QString espacio = mesa.spaceName;
        for (const TpvSpace &e : std::as_const(espacios)) {
            if (e.id == mesa.spaceId)
                espacio = e.name;
        }
        textos->addWidget(etiqueta(espacio, AppFonts::font(13), secundario, fila));
        f->addLayout(textos, 1);
        if (mesa.isOccupied())
            f->addWidget(etiqueta(QStringLiteral("Ocupada"), AppFonts::font(13, 700), ambar, fila));
        col->addWidget(fila);
    }
    OpcionesHoja opciones;
    opciones.alturaInicial = 0.6;
    opciones.alturaMaxima = 0.9;
    const QVariant valor = co_await mostrarHoja(contexto, contenido, opciones);
    // An invalid value means the sheet closed without a row being chosen.
    if (!valor.isValid())
        co_return std::nullopt;
    const qint64 id = valor.toLongLong();
    // An empty EleccionMesa, with tableId unset, stands for the direct sale.
    if (id < 0)
        co_return EleccionMesa{};
    co_return EleccionMesa{id};
}
