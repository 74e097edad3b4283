#pragma once

// The pure parts of the Windows host: no Windows or Qt headers, so they are
// unit-tested on every platform.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostlogic {

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect &, const Rect &) = default;
};

// Title, origin and size of the main window, in logical units (96 DPI).
inline constexpr char kWindowTitle[] = "Zadididi ZUV";
inline constexpr Rect kWindowRect{10, 10, 1366, 820};

// `logical` on a monitor of `dpi`: every value times dpi / 96, truncated.
Rect scaledWindowRect(Rect logical, unsigned dpi);

// Whether the title bar should be dark, from the registry value
// "AppsUseLightTheme": dark exactly when it is 0; none (leave the title bar
// alone) when the value could not be read.
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

// UTF-16 (as Windows hands out command lines) to UTF-8. Text with an unpaired
// surrogate is not valid and gives an empty string.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace hostlogic
