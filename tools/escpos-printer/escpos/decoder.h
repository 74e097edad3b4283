#pragma once

#include "escpos/document.h"

#include <QByteArray>

namespace escpos {

// Turns the raw bytes a printer received into a Document. The input is untrusted: unknown,
// malformed or truncated commands become warnings and decoding goes on.
//
// Understood: ESC @, ESC t, ESC a, ESC E, ESC M, ESC $, ESC d, ESC p, GS !, GS B, GS V (all forms),
// GS v 0, FS ., LF, CR (ignored) and HT. Text bytes are read with the selected code table:
// 16 is Windows-1252, 0 (the power-on table) is PC437; others are read as Latin-1 with a warning.
class Decoder
{
public:
    // paperMm: 58 or 80; 0 guesses it from the content (the widest raster image, else the
    // rule lines and how far the text reaches).
    explicit Decoder(int paperMm = 0);

    Document decode(const QByteArray &bytes) const;

private:
    int _paperMm = 0;
};

// Shorthand for Decoder(paperMm).decode(bytes).
Document decode(const QByteArray &bytes, int paperMm = 0);

} // namespace escpos
