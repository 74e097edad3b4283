#pragma once

// The code signature of a downloaded installer, checked by Windows itself
// (WinVerifyTrust) and then by the signer's name. No Qt inside: the MinGW check
// (host/win32/check-mingw.sh) compiles it on every machine; on Windows the
// application module builds it in behind the core's installer check
// (verificadorwindows.cpp).

#include <string>

namespace firmawin {

struct Resultado
{
    bool valida = false;
    // Why it is not valid, in Spanish and in lower case.
    std::wstring motivo;
    std::wstring firmante;
};

// Valid when Windows trusts the signature (image digest and chain to a root of
// the system's store, or to a certificate of `archivoCaExtra`, a PEM file that may
// be empty) and the signer's display name is `editorEsperado` (never when that is empty).
Resultado verificar(const std::wstring &ruta, const std::wstring &editorEsperado,
                    const std::wstring &archivoCaExtra);

} // namespace firmawin
