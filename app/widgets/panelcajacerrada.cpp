/*
 * Shows what covers the order-taking screen while the cash is closed: a padlock icon, a title
 * filled in later, a fixed hint and three centred buttons, all stacked between two stretches so
 * the group sits in the vertical middle. The panel makes no decisions itself. Each button's click
 * is re-emitted as the matching signal (`abrirCaja`, `cambiarTpv`, `yaAbierta`) for the owner to
 * handle. The owner then calls `mostrar` to set the title and show or hide "Cambiar de TPV", and
 * calls `setAbriendo` around an opening. Apart from the widgets, the panel keeps no state.
 */
#include "widgets/panelcajacerrada.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"

#include <QLabel>
#include <QVBoxLayout>

PanelCajaCerrada::PanelCajaCerrada(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cajaCerrada"));
    // A plain QWidget subclass does not paint a stylesheet background unless this attribute is
    // set, so without it the `#cajaCerrada` surface colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#cajaCerrada { background: %1; }").arg(AppColors::surface.css()));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::dialogPadding, AppSpacing::dialogPadding, AppSpacing::dialogPadding,
                            AppSpacing::dialogPadding);
    col->setSpacing(AppSpacing::sections);
    // This stretch and the one added after the last button split the spare height evenly, which
    // centres the content vertically.
    col->addStretch();
    auto *icono = new QLabel(this);
    icono->setPixmap(Iconos::pixmap(QStringLiteral("candado"), QColor::fromRgba(AppColors::negative), 64,
                                    devicePixelRatioF()));
    icono->setAlignment(Qt::AlignCenter);
    col->addWidget(icono);
    // The title starts empty; it only gets text when `mostrar` is called.
    _titulo = etiqueta(QString(), AppFonts::font(22, 800), appTheme().text, this);
    _titulo->setObjectName(QStringLiteral("tituloCajaCerrada"));
    _titulo->setAlignment(Qt::AlignCenter);
    col->addWidget(_titulo);
    auto *texto = etiqueta(QStringLiteral("Elige el TPV y abre su caja para poder vender y cobrar mesas."),
                           AppFonts::font(15), QColor::fromRgba(AppColors::secondaryText), this);
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    col->addWidget(texto);
    _abrir = new Boton(QStringLiteral("Abrir caja"), Boton::Variante::accion, this);
    _abrir->setObjectName(QStringLiteral("abrirCaja"));
    _abrir->setIcon(IconosCaja::icono(QStringLiteral("candado"), AppColors::onColor));
    col->addWidget(_abrir, 0, Qt::AlignHCenter);
    _cambiarTpv = new Boton(QStringLiteral("Cambiar de TPV"), Boton::Variante::texto, this);
    _cambiarTpv->setObjectName(QStringLiteral("cambiarTpv"));
    col->addWidget(_cambiarTpv, 0, Qt::AlignHCenter);
    auto *ya = new Boton(QStringLiteral("Ya la abrí en otro sitio"), Boton::Variante::texto, this);
    ya->setObjectName(QStringLiteral("yaAbierta"));
    ya->setIcon(Iconos::icono(QStringLiteral("refrescar"), QColor::fromRgba(AppColors::seed)));
    col->addWidget(ya, 0, Qt::AlignHCenter);
    col->addStretch();
    // The clicks are forwarded unchanged. Nothing here checks state, so a disabled `_abrir` is the
    // only thing that stops a second request.
    connect(_abrir, &QPushButton::clicked, this, &PanelCajaCerrada::abrirCaja);
    connect(_cambiarTpv, &QPushButton::clicked, this, &PanelCajaCerrada::cambiarTpv);
    connect(ya, &QPushButton::clicked, this, &PanelCajaCerrada::yaAbierta);
}

void PanelCajaCerrada::mostrar(const QString &titulo, bool cambiarTpv)
{
    _titulo->setText(titulo);
    // With false, "Cambiar de TPV" is hidden and the layout closes the gap. "Ya la abrí en otro
    // sitio" always stays visible.
    _cambiarTpv->setVisible(cambiarTpv);
}

void PanelCajaCerrada::setAbriendo(bool abriendo)
{
    // Only "Abrir caja" is disabled. The other two buttons stay usable while an opening runs.
    _abrir->setEnabled(!abriendo);
}
