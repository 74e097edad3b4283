#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The start of the application module, in the order the application needs:
// toolkit and names, the font licence, the session-expiry return, the root
// object, the updater.
namespace Entrada {
// With these names the settings file is
// <config>/duzorodo/vezozuvi-zodiv/settings.ini (on Linux <config> is
// $XDG_CONFIG_HOME, by default ~/.config).
inline const QString kOrganizacion = QStringLiteral("duzorodo");
inline const QString kAplicacion = QStringLiteral("vezozuvi-zodiv");

// Builds the application inside `ventana` (the host's window). The arguments
// are accepted and ignored. False when the root object could not be made.
bool iniciar(QWidget *ventana, const QStringList &argumentos);

// Adds assets/fonts/OFL.txt as the licence entry of the fonts.
void registrarLicenciaFuentes();
// Installs retornoSesionCaducada() as the authenticated client's onSessionExpired.
void instalarRetornoSesionCaducada();
// A lost session: every screen, sheet and dialog goes, and the login screen
// becomes the only screen. Does nothing before the root stack exists.
void retornoSesionCaducada();
} // namespace Entrada
