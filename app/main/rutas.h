#pragma once

class QWidget;

// Where every screen that is reached by name lives: home's menu entries, the table order
// screen, login and home themselves. Wiring a new screen to its entry is one line of the
// table in rutas.cpp; an entry left out there tells the user it is not available yet.
namespace Rutas {
// Fills the table that screens ask through Destinos. The root object calls it.
void instalar();
QWidget *crearLogin();
QWidget *crearInicio();
} // namespace Rutas
