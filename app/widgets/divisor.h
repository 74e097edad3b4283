#pragma once

#include "theme/apptheme.h"

#include <QFrame>

// A one-pixel line in the theme's divider colour (drawn by the style sheet).
inline QFrame *crearDivisor(QWidget *parent = nullptr, Qt::Orientation orientacion = Qt::Horizontal)
{
    auto *line = new QFrame(parent);
    line->setProperty("divisor", true);
    line->setFrameShape(QFrame::NoFrame);
    if (orientacion == Qt::Horizontal) {
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        line->setFixedHeight(appTheme().divider.width);
    } else {
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        line->setFixedWidth(appTheme().divider.width);
    }
    return line;
}
