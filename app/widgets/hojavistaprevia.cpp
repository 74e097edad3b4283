/*
 * Shows a read-only preview of a kitchen ticket in a sheet: a ComandaTicketPreview given the
 * layout, the details and the reference, always for the zone "COCINA". The only close value
 * checked is "diseno", sent by the optional change-layout button. Any other close, dismissal
 * included, returns false.
 */
#include "widgets/hojavistaprevia.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/comandaticketpreview.h"
#include "widgets/etiqueta.h"
#include "widgets/superposicion.h"

#include <QLabel>
#include <QVBoxLayout>

QCoro::Task<bool> mostrarVistaPrevia(QWidget *contexto, ComandaLayout diseno,
                                     QList<TicketPrintDetail> detalles, QString referencia,
                                     bool puedeCambiarDiseno)
{
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaVistaPrevia"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::sections);
    col->addWidget(etiqueta(QStringLiteral("Así saldrá la comanda"), AppFonts::font(20, 800),
                            AppColors::onColor, contenido));
    auto *vista = new ComandaTicketPreview(contenido);
    vista->setObjectName(QStringLiteral("vistaPrevia"));
    vista->setDiseno(diseno);
    vista->setDetalles(detalles);
    // The zone is fixed at "COCINA" for every preview.
    vista->setZona(QStringLiteral("COCINA"));
    vista->setReferencia(referencia);
    col->addWidget(vista, 0, Qt::AlignHCenter);
    if (puedeCambiarDiseno) {
        auto *cambiar = new Boton(QStringLiteral("Cambiar diseño"), Boton::Variante::accion, contenido);
        cambiar->setObjectName(QStringLiteral("cambiarDiseno"));
        QObject::connect(cambiar, &QPushButton::clicked, contenido,
                         [contenido] { Superposicion::cerrarCon(contenido, QStringLiteral("diseno")); });
        col->addWidget(cambiar);
    }
    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.85;
    // The sheet is drawn on previewBackground, and the title above uses onColor to read against
    // it.
    opciones.fondo = AppColors::previewBackground;
    const QVariant valor = co_await mostrarHoja(contexto, contenido, opciones);
    // A dismissed sheet gives an invalid QVariant, whose string is empty, so the result is false.
    co_return valor.toString() == QStringLiteral("diseno");
}
