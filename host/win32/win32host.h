#pragma once

// The Windows specifics of the host, in plain Win32 (no Qt): console, COM
// apartment, command line, title-bar theme, DPI placement and the window
// messages the host reacts to itself.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32host {

// Attaches to the parent process's console; failing that, and only under a
// debugger, opens a new console. Standard output and error then go to it.
void attachConsole();

// The COM single-threaded apartment of the calling thread, while the object lives.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    bool initialized() const { return _initialized; }

private:
    bool _initialized;
};

// The command line split into arguments, without the program path, in UTF-8.
std::vector<std::string> commandLineArguments();

// "AppsUseLightTheme" of the current user; none when it cannot be read.
std::optional<std::uint32_t> readAppsUseLightTheme();
// Dark title bar (window attribute 20) exactly when the system uses the dark
// theme for applications; nothing changes when the setting cannot be read.
void applyTitleBarTheme(HWND window);
// Lets the caption and frame scale with the monitor's DPI, where the system offers it.
void enableNonClientDpiScaling(HWND window);

// DPI of the monitor nearest to `point` (96 when it cannot be told).
unsigned dpiNear(POINT point);
// The host's window rectangle scaled for the monitor nearest to its origin,
// applied to `window` without showing or activating it.
void placeWindow(HWND window);

// Reacts to the messages the host handles itself (non-client creation,
// colourisation change). Always lets the normal handling continue.
void onWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace win32host
