#pragma once

#include "theme/apptheme.h"

// The ring drawn around the control that has the keyboard focus: the scheme's
// primary colour, thick enough to tell at a glance which control Enter presses.
struct AnilloFoco
{
    static constexpr qreal ancho = 2.5;
    static QColor color() { return appTheme().scheme.primary; }
};
