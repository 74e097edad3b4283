#!/usr/bin/env bash
# Cross-compiles the Windows pieces with no Qt inside with MinGW-w64 so that they
# cannot rot on a Linux machine: the host's (host/win32/) and the application's
# installer signature check (app/platform/win32/firmawin.cpp), every source to an
# object file with our warnings as errors, the resources with windres, and a link
# of both with the Windows libraries they need into a throw-away program.
# Exit status: 0 when everything compiled and linked, non-zero otherwise.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
APP_WIN32="$(cd "$HERE/../../app/platform/win32" && pwd)"
CXX="${MINGW_CXX:-x86_64-w64-mingw32-g++}"
WINDRES="${MINGW_WINDRES:-x86_64-w64-mingw32-windres}"

for tool in "$CXX" "$WINDRES"; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-mingw: $tool not found (Debian package g++-mingw-w64-x86-64, see scripts/setup)" >&2
    exit 1
  fi
done

OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
FLAGS=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
       -D_WIN32_WINNT=0x0A00 -I"$HERE" -I"$APP_WIN32")

objects=()
for source in "$HERE"/*.cpp "$APP_WIN32/firmawin.cpp"; do
  object="$OUT/$(basename "${source%.cpp}").o"
  echo "check-mingw: $CXX -c $(basename "$source")"
  "$CXX" "${FLAGS[@]}" -c "$source" -o "$object"
  objects+=("$object")
done

echo "check-mingw: $WINDRES resources/vuvidere_roziv.rc"
"$WINDRES" --input-format=rc --output-format=coff -I"$HERE/resources" \
  "$HERE/resources/vuvidere_roziv.rc" -o "$OUT/resources.o"

# A program that calls every piece, so that the link proves the imports resolve.
cat >"$OUT/link_check.cpp" <<'CPP'
#include "win32host.h"
#include "hostlogic.h"
#include "firmawin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    win32host::attachConsole();
    win32host::ComApartment com;
    const auto arguments = win32host::commandLineArguments();
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    win32host::placeWindow(window);
    win32host::applyTitleBarTheme(window);
    win32host::onWindowMessage(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    DestroyWindow(window);
    const firmawin::Resultado firma = firmawin::verificar(L"instalador.exe", L"Editor", L"ca.pem");
    return static_cast<int>(arguments.size()) + (firma.valida ? 1 : 0);
}
CPP
echo "check-mingw: linking the objects and resources"
"$CXX" "${FLAGS[@]}" -municode -mwindows "$OUT/link_check.cpp" "${objects[@]}" "$OUT/resources.o" \
  -o "$OUT/link_check.exe" -ldwmapi -lshcore -lole32 -lshell32 -lwintrust -lcrypt32
echo "check-mingw: host/win32 and app/platform/win32/firmawin compile and link for Windows (x86_64)"
