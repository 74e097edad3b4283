#pragma once

#include "escpos/document.h"

#include <QImage>
#include <QString>

namespace escpos {

// Draws a Document as the paper that would come out of the printer.
class Renderer
{
public:
    // White paper, paperDots() wide, black dots. Text uses a monospace font in 12x24-dot cells
    // (9x17 for font B) scaled by the size multipliers; reverse text is white on black; raster
    // images are copied dot for dot; a cut is a dashed line. Very long documents are cut short
    // at kMaxHeight dots.
    static QImage toImage(const Document &document);
    // Document::text(): one line per printed line, image, cut or drawer pulse.
    static QString toText(const Document &document);
    // toImage() written as PNG.
    static bool savePng(const Document &document, const QString &path);

    static constexpr int kMaxHeight = 30000;
};

} // namespace escpos
