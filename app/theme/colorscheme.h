#pragma once

#include <QColor>

// The colour roles of a light scheme generated from one seed colour, in the
// manner of Material 3's "tonal spot": five tonal palettes (primary, secondary,
// tertiary, neutral, neutral variant) plus an error palette, each a hue and a
// chroma; a role is a palette at a fixed tone. Tones are CIE L* (as in Material),
// hue and chroma are taken in CIE LCh(ab).
struct ColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor shadow;
    QColor scrim;

    static ColorScheme lightFromSeed(QRgb seed);
};

// One hue and chroma at any tone (0 black … 100 white).
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    static TonalPalette fromColor(QRgb color);

    // The colour of lightness `tone` with this hue, its chroma reduced as far as
    // needed to stay inside sRGB.
    QColor tone(double tone) const;
    double hue() const { return _hue; }
    double chroma() const { return _chroma; }

private:
    double _hue;
    double _chroma;
};
