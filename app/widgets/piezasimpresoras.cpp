/*
 * Provides icons, title-bar buttons and captions for the printer screens. `trazo` maps an icon
 * name to SVG shape markup. `icono` wraps that markup in a 24×24 outline-only SVG and hands it to
 * `Iconos::deSvg` with the colour. `accion` builds a square title-bar button of touch-target size
 * with one of those icons, and `titulo` makes a bold caption label.
 */
#include "widgets/piezasimpresoras.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/barratitulo.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"

#include <QHash>
#include <QLabel>
#include <QToolButton>

namespace {
QByteArray trazo(const QString &nombre)
{
    // The table is built once, on the first call. Each entry holds only inner shape elements; the
    // surrounding `<svg>` element is added by `icono`.
    static const QHash<QString, QByteArray> trazos{
        {QStringLiteral("buscar"), R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/>)"},
        {QStringLiteral("diseno"),
         R"(<path d="M6 3h12v18l-3-2-3 2-3-2-3 2z"/><path d="M9 8h6M9 12h6M9 16h3"/>)"},
        {QStringLiteral("anadir"), R"(<path d="M12 5v14M5 12h14"/>)"},
        {QStringLiteral("imprimir"),
         R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v7H7z"/>)"},
        {QStringLiteral("estrella"),
         R"(<path d="M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z"/>)"},
        {QStringLiteral("borrar"), R"(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/>)"},
        {QStringLiteral("reiniciar"), R"(<path d="M4 12a8 8 0 1 0 2.3-5.7"/><path d="M4 4v5h5"/>)"},
        {QStringLiteral("menos"), R"(<path d="M5 12h14"/>)"},
        {QStringLiteral("mas"), R"(<path d="M12 5v14M5 12h14"/>)"},
        {QStringLiteral("impresora"),
         R"(<path d="M7 9V4h10v5"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v6H7z"/><path d="M17 12h1"/>)"},
        {QStringLiteral("red"),
         R"(<path d="M2 9a15 15 0 0 1 20 0"/><path d="M5 12.5a10 10 0 0 1 14 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><circle cx="12" cy="19.5" r="1"/>)"},
    };
    // An unknown name gives an empty byte array, so the icon is an SVG with no shapes.
    return trazos.value(nombre);
}
} // namespace

QIcon PiezasImpresoras::icono(const QString &nombre, const QColor &color)
{
    // All strokes use `currentColor`, 2-unit width and round caps and joins; the colour itself is
    // passed to `Iconos::deSvg` separately.
    return Iconos::deSvg(QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
                                           "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                                           "stroke-linecap=\"round\" stroke-linejoin=\"round\">") +
                             trazo(nombre) + QByteArrayLiteral("</svg>"),
                         color);
}

QToolButton *PiezasImpresoras::accion(BarraTitulo *barra, const QString &icono, const QString &tooltip)
{
    const AppTheme &theme = appTheme();
    auto *boton = new QToolButton(barra);
    // The icon uses the title bar's foreground colour so it matches the bar's other actions.
    boton->setIcon(PiezasImpresoras::icono(icono, theme.titleBar.foreground));
    boton->setIconSize(QSize(24, 24));
    Accesible::nombrarIcono(boton, tooltip);
    Accesible::pulsarConEnter(boton);
    boton->setAutoRaise(true);
    boton->setCursor(Qt::PointingHandCursor);
    // The button is fixed at the theme's touch-target size. The radius from `AppRadius::circle`
    // for that size shapes the hover and pressed backgrounds.
    boton->setFixedSize(theme.touchTarget, theme.touchTarget);
    boton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton:pressed { background: %3; }")
            .arg(AppRadius::circle(theme.touchTarget))
            .arg(AppColors::onDarkHover.css(), AppColors::onDarkPressed.css()));
    // The button is placed in the bar here. The caller still has to connect its `clicked` signal.
    barra->agregarWidget(boton);
    return boton;
}

QLabel *PiezasImpresoras::titulo(const QString &texto, QWidget *parent)
{
    return etiqueta(texto, AppFonts::font(AppType::caption, 800), AppColors::secondaryText, parent,
                    Ajuste::partir);
}
