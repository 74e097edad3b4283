/*
 * Scales the window rectangle for a monitor's DPI, maps the light-theme registry value to a
 * title-bar choice, and converts UTF-16 to UTF-8 without Windows or Qt.
 */
#include "hostlogic.h"

namespace hostlogic {

Rect scaledWindowRect(Rect logical, unsigned dpi)
{
    // For example, at 144 DPI the scale is 1.5, so 1366×820 at (10,10) becomes 2049×1230 at
    // (15,15); at 120 DPI, 1366 × 1.25 = 1707.5 truncates to 1707.
    const double scale = static_cast<double>(dpi) / 96.0;
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Three bytes per unit is always enough: a BMP unit needs at most three, and a surrogate pair
    // uses two units for four bytes.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate at the end or without a following low one, or a lone low one,
            // empties the whole result rather than truncating it.
            if (i + 1 >= text.size())
                return {};
            const std::uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is four
            // bytes.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return {};
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace hostlogic
