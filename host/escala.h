#pragma once

#include <span>
#include <string>
#include <string_view>

// The desktop build draws everything at 90 %. Before QApplication exists the
// host sets QT_SCALE_FACTOR to the user's own factor (1 when unset, unreadable
// or not positive, as Qt reads it) times kFactorEscritorio.
inline constexpr double kFactorEscritorio = 0.9;

std::string factorEscalaConEscritorio(std::string_view actual);

// Qt 6.4 widgets paint their children wrongly when a screen's ratio of device
// pixels to logical pixels is below 1 (a 100 % display times 0.9). Qt can draw
// them at ratio 1 and scale the result down instead (QT_WIDGETS_HIGHDPI_DOWNSCALE);
// true when some screen needs it.
bool necesitaDibujoReducido(std::span<const double> ratios);
