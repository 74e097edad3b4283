#pragma once

#include <chrono>

class QWidget;

// Short entrance and attention effects. They move a widget away from the place
// its layout gives it and back. No opacity effects: the desktop draws through a
// scaled view, and Qt's graphics effects on widgets ignore the painter's scale.
// Nothing moves when the platform asks for reduced motion.
namespace Efectos {
using namespace std::chrono_literals;

bool activos();

// After `retraso`, `widget` rises `subida` pixels into place.
void aparecer(QWidget *widget, std::chrono::milliseconds retraso = 0ms, int subida = 0,
              std::chrono::milliseconds duracion = 450ms);
// Shakes `widget` sideways, four oscillations per second, dying out over `duracion`.
void sacudir(QWidget *widget, std::chrono::milliseconds duracion = 500ms, int amplitud = 10);
} // namespace Efectos
