/*
 * Wraps the Win32 calls the host needs: console attachment, the COM apartment, the command line,
 * window placement for the monitor's DPI, and the title-bar theme. hostlogic does the pure
 * decisions; here the values are read from the system and applied. Window messages reach
 * onWindowMessage, which re-enables non-client DPI scaling or reapplies the theme.
 */
#include "win32host.h"

#include "hostlogic.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

namespace win32host {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE, not named by every SDK.
constexpr DWORD kImmersiveDarkMode = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

void pointStreamsAtConsole()
{
    // stdout and stderr are reopened onto the new console, and sync_with_stdio makes the C++
    // streams follow them.
    FILE *unused = nullptr;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    freopen_s(&unused, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
}
} // namespace

void attachConsole()
{
    // Started from a console: its streams are already there. Under a debugger
    // without one: a console of its own, so that the output is seen.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent() && AllocConsole())
        pointStreamsAtConsole();
}

// CoUninitialize runs only when initialisation succeeded, so each call is balanced.
ComApartment::ComApartment() : _initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment()
{
    if (_initialized)
        CoUninitialize();
}

std::vector<std::string> commandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return arguments;
    // Index 0 is the program itself and is skipped, so only the real arguments are passed on.
    for (int i = 1; i < count; ++i) {
        const std::wstring_view wide(argv[i]);
        // wchar_t is 16 bits on Windows, so the wide text is read as UTF-16 units as they stand.
        const std::u16string_view utf16(reinterpret_cast<const char16_t *>(wide.data()), wide.size());
        // An argument with an unpaired surrogate becomes an empty string but keeps its position.
        arguments.push_back(hostlogic::utf16ToUtf8(utf16));
    }
    // Frees the single block that CommandLineToArgvW allocated.
    LocalFree(argv);
    return arguments;
}

std::optional<std::uint32_t> readAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Only a DWORD is accepted; a missing value or one of another type gives nullopt, which leaves
    // the title bar as it is.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

void applyTitleBarTheme(HWND window)
{
    const std::optional<bool> dark = hostlogic::darkTitleBarFor(readAppsUseLightTheme());
    if (!dark)
        return;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &enable, sizeof(enable));
}

void enableNonClientDpiScaling(HWND window)
{
    // The function is looked up at run time, so where user32 does not export it this does nothing.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableFn>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

unsigned dpiNear(POINT point)
{
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 96;
    UINT dpiY = 96;
    // With no monitor or no DPI reading, 96 is used, which means a scale of 1.
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return 96;
    return dpiX;
}

void placeWindow(HWND window)
{
    const hostlogic::Rect logical = hostlogic::kWindowRect;
    // The DPI comes from the monitor nearest the window's logical origin, and the whole rectangle
    // is scaled by it.
    const unsigned dpi = dpiNear(POINT{logical.x, logical.y});
    const hostlogic::Rect scaled = hostlogic::scaledWindowRect(logical, dpi);
    SetWindowPos(window, nullptr, scaled.x, scaled.y, scaled.width, scaled.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void onWindowMessage(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_NCCREATE:
        enableNonClientDpiScaling(window);
        break;
    // Rereads the registry on each colorization change, so the title bar follows the current
    // theme.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        break;
    default:
        break;
    }
}

} // namespace win32host
