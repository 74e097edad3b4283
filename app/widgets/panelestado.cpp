/*
 * Switches one panel among three modes: loading, where only the progress indicator shows; error;
 * and empty. In the error and empty modes it shows a large pale icon, a text and, where given, a
 * button. `_poner` records the mode and sets what is visible for it, and each public method then
 * fills in the icon, text and button. The single button emits `reintentar` in error mode and
 * `accionPulsada` otherwise, so its meaning follows the mode active when it is pressed. A new
 * panel starts in the loading mode.
 */
#include "widgets/panelestado.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/iconos.h"
#include "widgets/indicadorprogreso.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kIcon = 64;
}

PanelEstado::PanelEstado(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelEstado"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(AppSpacing::dialogPadding, AppSpacing::dialogPadding,
                               AppSpacing::dialogPadding, AppSpacing::dialogPadding);
    layout->setSpacing(AppSpacing::sections);
    layout->addStretch(1);
    _indicador = new IndicadorProgreso(this);
    layout->addWidget(_indicador, 0, Qt::AlignHCenter);
    _icono = new QLabel(this);
    _icono->setAlignment(Qt::AlignCenter);
    layout->addWidget(_icono);
    _texto = new QLabel(this);
    _texto->setTextFormat(Qt::PlainText);
    _texto->setObjectName(QStringLiteral("textoEstado"));
    _texto->setAlignment(Qt::AlignCenter);
    _texto->setWordWrap(true);
    _texto->setProperty("rol", QStringLiteral("secundario"));
    _texto->setFont(AppFonts::font(15, 500));
    layout->addWidget(_texto);
    _boton = new Boton(QString(), Boton::Variante::relleno, this);
    _boton->setObjectName(QStringLiteral("reintentar"));
    layout->addWidget(_boton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The mode is read at click time. A button shown for the empty case therefore never emits
    // `reintentar`.
    connect(_boton, &QPushButton::clicked, this, [this] {
        if (_modo == Modo::error)
            emit reintentar();
        else
            emit accionPulsada();
    });
    // Starts in the loading mode with the button hidden, before any caller sets a mode.
    mostrarCargando();
}

void PanelEstado::_poner(Modo modo)
{
    _modo = modo;
    _indicador->setVisible(modo == Modo::cargando);
    _icono->setVisible(modo != Modo::cargando);
    _texto->setVisible(modo != Modo::cargando);
}

void PanelEstado::mostrarCargando()
{
    _poner(Modo::cargando);
    _boton->hide();
}

void PanelEstado::mostrarError(const QString &mensaje)
{
    _poner(Modo::error);
    _icono->setPixmap(
        Iconos::pixmap(QStringLiteral("aviso"), AppColors::paleIcon, kIcon, devicePixelRatioF()));
    _texto->setText(mensaje);
    _boton->setText(QStringLiteral("Reintentar"));
    // The object name is set back here because `mostrarVacio` renames the same button to
    // "accionVacio".
    _boton->setObjectName(QStringLiteral("reintentar"));
    _boton->show();
}

void PanelEstado::mostrarVacio(const QString &icono, const QString &texto, const QString &accion)
{
    _poner(Modo::vacio);
    _icono->setPixmap(Iconos::pixmap(icono, AppColors::paleIcon, kIcon, devicePixelRatioF()));
    _texto->setText(texto);
    _boton->setText(accion);
    _boton->setObjectName(QStringLiteral("accionVacio"));
    // With an empty `accion`, the default, the empty state has no button.
    _boton->setVisible(!accion.isEmpty());
}

QString PanelEstado::texto() const
{
    // Returns empty whenever the label is not visible, for example in the loading mode, even if it
    // still holds an older message.
    return _texto->isVisible() ? _texto->text() : QString();
}
