/*
 * Builds the QT_SCALE_FACTOR text, the user's factor times kFactorEscritorio, and decides from the
 * screens' ratios whether widgets need drawing at ratio 1 and scaling down.
 */
#include "escala.h"

#include <algorithm>
#include <array>
#include <charconv>

std::string factorEscalaConEscritorio(std::string_view actual)
{
    double factor = 1.0;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(actual.data(), actual.data() + actual.size(), parsed);
    // The whole text must parse and be positive, otherwise 1 is used: "2" gives "1.8", while "",
    // "abc" or "2x" give "0.9".
    if (error == std::errc() && end == actual.data() + actual.size() && parsed > 0.0)
        factor = parsed;
    std::array<char, 32> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), factor * kFactorEscritorio);
    return std::string(buffer.data(), result.ptr);
}

bool necesitaDibujoReducido(std::span<const double> ratios)
{
    return std::any_of(ratios.begin(), ratios.end(), [](double ratio) { return ratio < 1.0; });
}
