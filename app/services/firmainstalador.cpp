#include "services/firmainstalador.h"

#ifdef Q_OS_WIN
#include "firmawin.h"
#endif

namespace FirmaInstalador {

Resultado verificar(const QString &ruta, const QString &editorEsperado, const QString &archivoCaExtra)
{
#ifdef Q_OS_WIN
    // The platform's verifier: WinVerifyTrust, then the signer's name.
    const firmawin::Resultado windows = firmawin::verificar(
        ruta.toStdWString(), editorEsperado.toStdWString(), archivoCaExtra.toStdWString());
    return {windows.valida, QString::fromStdWString(windows.motivo),
            QString::fromStdWString(windows.firmante)};
#else
    return verificarPortable(ruta, editorEsperado, archivoCaExtra);
#endif
}

} // namespace FirmaInstalador
