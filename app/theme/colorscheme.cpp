/*
 * Converts between sRGB and CIE LCh, going through linear RGB, XYZ and Lab with the D65 white, to
 * build tonal palettes. A palette fixes hue and chroma, and a tone chooses the lightness. When the
 * requested chroma does not fit in sRGB at that lightness, tone reduces it by bisection.
 * ColorScheme::lightFromSeed takes the seed's hue, builds primary, secondary, tertiary, neutral
 * and error palettes, and gives each role a fixed tone.
 */
#include "theme/colorscheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {
// sRGB with the D65 white point.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;

double toLinear(double channel)
{
    // Undoes the sRGB transfer curve: a linear segment up to 0.04045 and a 2.4 power above it.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    // The CIE constants ε = 216/24389 and κ = 24389/27 choose between the cube root and the linear
    // segment near black.
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = f * f * f;
    return cube > e ? cube : (116.0 * f - 16.0) / k;
}

struct Lch
{
    double l;
    double c;
    double h;
};

Lch lchOf(QRgb rgb)
{
    const double r = toLinear(qRed(rgb)), g = toLinear(qGreen(rgb)), b = toLinear(qBlue(rgb));
    const double x = (0.41233895 * r + 0.35762064 * g + 0.18051042 * b) * 100.0;
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) * 100.0;
    const double z = (0.01932141 * r + 0.11916382 * g + 0.95034478 * b) * 100.0;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    const double l = 116.0 * fy - 16.0;
    const double a = 500.0 * (fx - fy);
    const double bb = 200.0 * (fy - fz);
    // Hue is in degrees and is moved into [0, 360).
    double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
    if (h < 0)
        h += 360.0;
    // Chroma is the distance from the grey axis in the a-b plane.
    return {l, std::hypot(a, bb), h};
}

// The sRGB colour of an LCh value, or none when it falls outside the gamut.
std::optional<QColor> rgbOf(const Lch &lch)
{
    const double hr = lch.h * std::numbers::pi / 180.0;
    const double a = lch.c * std::cos(hr), b = lch.c * std::sin(hr);
    const double fy = (lch.l + 16.0) / 116.0;
    const double x = labFInverse(fy + a / 500.0) * kWhiteX / 100.0;
    const double y = labFInverse(fy) * kWhiteY / 100.0;
    const double z = labFInverse(fy - b / 200.0) * kWhiteZ / 100.0;
    const std::array<double, 3> linear{3.2413774792 * x - 1.5376652402 * y - 0.4988972185 * z,
                                       -0.9691452513 * x + 1.8758853451 * y + 0.0415506288 * z,
                                       0.0557207552 * x - 0.2040210506 * y + 1.0571716776 * z};
    std::array<int, 3> channels{};
    // A channel may overshoot [0, 1] by up to 1e-4 from matrix rounding and is then clamped.
    // Beyond that, the colour counts as out of gamut.
    constexpr double kSlack = 1e-4;
    for (std::size_t i = 0; i < 3; ++i) {
        if (linear[i] < -kSlack || linear[i] > 1.0 + kSlack)
            return std::nullopt;
        channels[i] = static_cast<int>(std::lround(std::clamp(fromLinear(linear[i]), 0.0, 1.0) * 255.0));
    }
    return QColor(channels[0], channels[1], channels[2]);
}
} // namespace

TonalPalette TonalPalette::fromColor(QRgb color)
{
    const Lch lch = lchOf(color);
    return {lch.h, lch.c};
}

QColor TonalPalette::tone(double tone) const
{
    // Tones 0 and 100 are pure black and pure white whatever the chroma.
    if (tone <= 0)
        return QColor(0, 0, 0);
    if (tone >= 100)
        return QColor(255, 255, 255);
    if (auto exact = rgbOf({tone, _chroma, _hue}))
        return *exact;
    // The largest chroma that still fits, found by halving.
    double low = 0, high = _chroma;
    // The grey of the same tone is the first best fit. Each of the 24 steps keeps the midpoint
    // chroma when it fits and halves the interval, so the result is within chroma / 2^24 of the
    // largest chroma that fits.
    QColor best = *rgbOf({tone, 0, _hue});
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        if (auto color = rgbOf({tone, mid, _hue})) {
            best = *color;
            low = mid;
        } else {
            high = mid;
        }
    }
    return best;
}

ColorScheme ColorScheme::lightFromSeed(QRgb seed)
{
    const Lch source = lchOf(seed);
    const auto wrap = [](double hue) { return std::fmod(hue + 360.0, 360.0); };
    // Primary keeps the seed's chroma but at least 48, so a dull seed still gives a vivid primary.
    // The other palettes use fixed chromas.
    const TonalPalette primary(source.h, std::max(source.c, 48.0));
    const TonalPalette secondary(source.h, 20.0);
    // Tertiary turns the hue by 60 degrees, and wrap keeps it in range: 330 becomes 30.
    const TonalPalette tertiary(wrap(source.h + 60.0), 30.0);
    const TonalPalette neutral(source.h, 5.0);
    const TonalPalette neutralVariant(source.h, 10.0);
    // The error palette ignores the seed: hue 32, chroma 80.
    const TonalPalette error(32.0, 80.0);

    ColorScheme s;
    // Each colour family uses tone 40 for the colour, 100 for content on it, 90 for its container
    // and 10 for content on the container.
    s.primary = primary.tone(40);
    s.onPrimary = primary.tone(100);
    s.primaryContainer = primary.tone(90);
    s.onPrimaryContainer = primary.tone(10);
    s.secondary = secondary.tone(40);
    s.onSecondary = secondary.tone(100);
    s.secondaryContainer = secondary.tone(90);
    s.onSecondaryContainer = secondary.tone(10);
    s.tertiary = tertiary.tone(40);
    s.onTertiary = tertiary.tone(100);
    s.tertiaryContainer = tertiary.tone(90);
    s.onTertiaryContainer = tertiary.tone(10);
    s.error = error.tone(40);
    s.onError = error.tone(100);
    s.errorContainer = error.tone(90);
    s.onErrorContainer = error.tone(10);
    // Surfaces come from the nearly grey neutral palette, from tone 100 for the lowest container
    // down to 90 for the highest.
    s.surface = neutral.tone(98);
    s.onSurface = neutral.tone(10);
    s.onSurfaceVariant = neutralVariant.tone(30);
    s.surfaceContainerLowest = neutral.tone(100);
    s.surfaceContainerLow = neutral.tone(96);
    s.surfaceContainer = neutral.tone(94);
    s.surfaceContainerHigh = neutral.tone(92);
    s.surfaceContainerHighest = neutral.tone(90);
    s.outline = neutralVariant.tone(50);
    s.outlineVariant = neutralVariant.tone(80);
    s.inverseSurface = neutral.tone(20);
    s.onInverseSurface = neutral.tone(95);
    s.inversePrimary = primary.tone(80);
    s.shadow = QColor(0, 0, 0);
    s.scrim = QColor(0, 0, 0);
    return s;
}
