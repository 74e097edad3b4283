#pragma once

class QWidget;

// Where every screen that is reached by name lives: home's menu entries, the table order
// screen, login and home themselves. Wiring a new screen to its entry is one line of the
// table in rutas.cpp; an entry left out there tells the user it is not available yet.
namespace Rutas {
// Fills the table that screens ask through Destinos. The root object calls it.
void instalar();
// Home's update checks (on entry and by its button). The application's entry installs them
// with the updater itself; screens made without it (tests) leave the release feed alone.
void instalarActualizador();
QWidget *crearLogin();
QWidget *crearInicio();
} // namespace Rutas
