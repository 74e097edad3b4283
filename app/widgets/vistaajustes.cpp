/*
 * Builds the column-count dialog, shows it with mostrarDialogo and turns its result into an
 * optional count. The three checkable buttons for 2, 3 and 4 are made exclusive by hand: a click
 * records its number in a shared int and unchecks the others. Aplicar closes the overlay with that
 * int, while Cancelar closes it without a value, which comes back as an invalid QVariant and
 * becomes none.
 */
#include "widgets/vistaajustes.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconoscaja.h"
#include "widgets/superposicion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<int>> mostrarAjustesVista(QWidget *contexto, int columnas)
{
    QPointer<QWidget> self(contexto);
    // The int is shared so that the click lambdas and the Aplicar lambda all see one choice while
    // the coroutine is suspended. It starts at the current count, so Aplicar without a click
    // returns that count unchanged.
    auto elegida = std::make_shared<int>(columnas);

    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("ajustesVista"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sections);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(contenido);
    icono->setPixmap(
        IconosCaja::pixmap(QStringLiteral("todo"), appTheme().text, 24, contenido->devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("Configuración de vista"), contenido);
    titulo->setFont(AppFonts::font(AppType::headlineSmall, 800));
    cabecera->addWidget(titulo, 1);
    col->addLayout(cabecera);
    auto *rejilla = new QLabel(QStringLiteral("Rejilla de productos"), contenido);
    rejilla->setFont(AppFonts::font(AppType::bodyLarge, 700));
    col->addWidget(rejilla);
    auto *texto = new QLabel(QStringLiteral("Columnas por fila:"), contenido);
    colorEtiqueta(texto, AppColors::secondaryText);
    col->addWidget(texto);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(AppSpacing::items);
    QList<QPushButton *> opciones;
    for (int n = 2; n <= 4; ++n) {
        auto *boton = new QPushButton(QString::number(n), contenido);
        boton->setObjectName(QStringLiteral("columnas_%1").arg(n));
        boton->setCheckable(true);
        boton->setCursor(Qt::PointingHandCursor);
        boton->setMinimumHeight(48);
        boton->setFont(AppFonts::font(AppType::titleSmall, 800));
        boton->setStyleSheet(
            QStringLiteral("QPushButton { background: %3; color: %1; border: none; border-radius: %5px; }"
                           "QPushButton:checked { background: %2; color: %4; }")
                .arg(AppColors::secondaryText.css(), AppColors::accent.css(), AppColors::quietFill.css(),
                     AppColors::onColor.css())
                .arg(AppRadius::button));
        // If columnas is not 2, 3 or 4, no button starts checked, yet Aplicar still returns that
        // value.
        boton->setChecked(n == columnas);
        fila->addWidget(boton, 1);
        opciones.append(boton);
    }
    for (QPushButton *boton : std::as_const(opciones)) {
        // The button's text is its count, so clicking "3" stores 3. Every button's checked state
        // is then reset, so a click on the one already checked, which a checkable button would
        // toggle off, leaves exactly one checked.
        QObject::connect(boton, &QPushButton::clicked, boton, [boton, opciones, elegida] {
            *elegida = boton->text().toInt();
            for (QPushButton *otro : opciones)
                otro->setChecked(otro == boton);
        });
    }
    col->addLayout(fila);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
    cancelar->setObjectName(QStringLiteral("cancelarVista"));
    auto *aplicar = new Boton(QStringLiteral("Aplicar"), Boton::Variante::accion, contenido);
    aplicar->setObjectName(QStringLiteral("aplicarVista"));
    botones->addWidget(cancelar);
    botones->addWidget(aplicar);
    col->addLayout(botones);
    // Cancelar passes no value, and the check on valor below reads an invalid result as none.
    QObject::connect(cancelar, &QPushButton::clicked, contenido,
                     [contenido] { Superposicion::cerrarCon(contenido); });
    QObject::connect(aplicar, &QPushButton::clicked, contenido,
                     [contenido, elegida] { Superposicion::cerrarCon(contenido, *elegida); });

    OpcionesDialogo opcionesDialogo;
    const QVariant valor = co_await mostrarDialogo(self, contenido, opcionesDialogo);
    if (!valor.isValid())
        co_return std::nullopt;
    // The value comes from *elegida, an int, so toInt returns the chosen count.
    co_return valor.toInt();
}
