// Windows' own signature check, given to the core's installer check when the
// application module loads, before anything can download an installer.

#include "platform/win32/firmawin.h"
#include "services/firmainstalador.h"

#include <memory>

namespace {

class VerificadorWindows final : public FirmaInstalador::Verificador
{
public:
    FirmaInstalador::Resultado verificar(const QString &ruta, const QString &editorEsperado,
                                         const QString &archivoCaExtra) const override
    {
        const firmawin::Resultado windows = firmawin::verificar(
            ruta.toStdWString(), editorEsperado.toStdWString(), archivoCaExtra.toStdWString());
        return {windows.valida, QString::fromStdWString(windows.motivo),
                QString::fromStdWString(windows.firmante)};
    }
};

// This file is a source of the module itself, not of a static library, so its
// initialisers always run when the module loads.
[[maybe_unused]] const bool kPuesto = [] {
    FirmaInstalador::usar(std::make_unique<VerificadorWindows>());
    return true;
}();

} // namespace
