/*
 * Builds the table bar as one row: a table icon, then the table's name stretching to fill the
 * spare width, then three round 44-pixel icon buttons whose clicks are forwarded unchanged as the
 * mover, verCuenta and soltar signals. The name starts empty, and only setNombre changes it
 * afterwards.
 */
#include "widgets/barramesa.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

BarraMesa::BarraMesa(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barraMesa"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this widget's object name, so the table colour fills the bar alone and
    // does not cascade to the label and buttons inside it. WA_StyledBackground is what lets a
    // plain QWidget paint a style-sheet background at all.
    setStyleSheet(QStringLiteral("#barraMesa { background: %1; }").arg(AppColors::table.css()));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::tight, AppSpacing::items,
                             AppSpacing::tight);
    auto *iconoMesa = new QLabel(this);
    iconoMesa->setPixmap(Iconos::pixmap(QStringLiteral("mesa"), AppColors::onColor, 22, devicePixelRatioF()));
    fila->addWidget(iconoMesa);
    _nombre = etiqueta(QString(), AppFonts::font(17, 800), AppColors::onColor, this);
    _nombre->setObjectName(QStringLiteral("nombreBarraMesa"));
    fila->addWidget(_nombre, 1);
    // Each call makes one button, styles it as a transparent circle that tints on hover, and
    // appends it to the row, so the buttons appear left to right in the order of the calls below.
    auto boton = [this, fila](const QString &nombre, const QString &icono, const QString &texto) {
        auto *boton = new QToolButton(this);
        boton->setObjectName(nombre);
        Accesible::nombrarIcono(boton, texto);
        Accesible::pulsarConEnter(boton);
        boton->setIcon(IconosCaja::icono(icono, AppColors::onColor));
        boton->setIconSize(QSize(22, 22));
        boton->setFixedSize(44, 44);
        boton->setCursor(Qt::PointingHandCursor);
        boton->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                           "QToolButton:hover { background: %2; }")
                .arg(AppRadius::circle(44))
                .arg(AppColors::onDarkHover.css()));
        fila->addWidget(boton);
        return boton;
    };
    connect(boton(QStringLiteral("moverBarraMesa"), QStringLiteral("mover-mesa"),
                  QStringLiteral("Mover de mesa")),
            &QToolButton::clicked, this, &BarraMesa::mover);
    connect(boton(QStringLiteral("verCuenta"), QStringLiteral("recibo"), QStringLiteral("Ver cuenta")),
            &QToolButton::clicked, this, &BarraMesa::verCuenta);
    connect(boton(QStringLiteral("soltarMesa"), QStringLiteral("cerrar"), QStringLiteral("Soltar mesa")),
            &QToolButton::clicked, this, &BarraMesa::soltar);
}

void BarraMesa::setNombre(const QString &nombre)
{
    _nombre->setText(nombre);
}
