/*
 * Builds the mix sheet: one bordered card per candidate in a two-column grid, each showing what
 * one unit of that candidate costs, plus a "solo" button. Cards close the sheet with the
 * candidate's id, and the button closes it with the string "solo". The task maps that value back
 * to an EleccionMezcla, looking the id up in candidatos.
 */
#include "widgets/hojamezcla.h"

#include "core/formats.h"
#include "models/carrito.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/piezashoja.h"
#include "widgets/productogrid.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

QCoro::Task<std::optional<EleccionMezcla>>
elegirMezcla(QWidget *contexto, Product producto, QList<Product> candidatos, std::optional<double> ivaFijo)
{
    const QColor acento = QColor::fromRgba(AppColors::accent);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaMezcla"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::sections);
    auto *titulo = etiqueta(producto.name + QStringLiteral(" con…"), AppFonts::font(20, 800), appTheme().text,
                            contenido);
    titulo->setObjectName(QStringLiteral("tituloMezcla"));
    col->addWidget(titulo);
    auto *rejilla = new QGridLayout;
    rejilla->setSpacing(AppSpacing::rows);
    for (int i = 0; i < candidatos.size(); ++i) {
        const Product &candidato = candidatos.at(i);
        auto *tile = PiezasHoja::fila(QStringLiteral("mezcla_%1").arg(candidato.id), contenido, candidato.id);
        tile->setMinimumHeight(62);
        // Each card takes its product's colour: at 8 % alpha for the fill, and solid for a 1 px
        // border.
        const QColor color = colorProducto(candidato);
        QColor fondo = color;
        fondo.setAlphaF(0.08);
        tile->setFondo(fondo);
        tile->setBorde(color, 1);
        auto *t = new QVBoxLayout(tile);
        t->setContentsMargins(0, 0, 0, 0);
        t->setSpacing(0);
        t->addWidget(etiqueta(candidato.name, AppFonts::font(15, 800), appTheme().text, tile));
        // The price is the line total of a one-unit CarritoLinea of the candidate. It uses ivaFijo
        // when given and otherwise the product's own rate.
        t->addWidget(etiqueta(QStringLiteral("+ ") +
                                  Formats::money(CarritoLinea{candidato, 1, {}, {}}.lineTotal(ivaFijo)),
                              AppFonts::font(13, 700), acento, tile));
        // Same two-column placement: candidate i goes to row i / 2, column i % 2.
        rejilla->addWidget(tile, i / 2, i % 2);
    }
    col->addLayout(rejilla);
    auto *solo = new Boton(QStringLiteral("Solo (sin mezclar) · ") +
                               Formats::money(CarritoLinea{producto, 1, {}, {}}.lineTotal(ivaFijo)),
                           Boton::Variante::contorno, contenido);
    solo->setObjectName(QStringLiteral("mezclaSolo"));
    QObject::connect(solo, &QPushButton::clicked, contenido,
                     [contenido] { Superposicion::cerrarCon(contenido, QStringLiteral("solo")); });
    col->addWidget(solo);

    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.75;
    const QVariant valor = co_await mostrarHoja(contexto, contenido, opciones);
    if (!valor.isValid())
        co_return std::nullopt;
    // Checked before the id conversion, because "solo" arrives as a string. The type test keeps a
    // numeric value from being compared as text.
    if (valor.typeId() == QMetaType::QString && valor.toString() == QStringLiteral("solo"))
        co_return EleccionMezcla{};
    // The loop below returns the first candidate with this id.
    const qint64 id = valor.toLongLong();
    for (const Product &candidato : std::as_const(candidatos)) {
        if (candidato.id == id)
            co_return EleccionMezcla{candidato};
    }
    // An id that matches no candidate gives nullopt, the same result as dismissing the sheet.
    co_return std::nullopt;
}
