#pragma once

class QWidget;

// The screens that the session flow swaps in: the login screen and the home
// screen. Screens ask here instead of naming each other, so the home screen can
// change without touching the login screen or the root switch.
namespace Rutas {
QWidget *crearLogin();
QWidget *crearInicio();
} // namespace Rutas
