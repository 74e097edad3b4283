/*
 * Keeps the one installer-signature verifier in use in a function-local static and sends every
 * check to it. usar replaces it.
 */
#include "services/firmainstalador.h"

namespace FirmaInstalador {

namespace {

std::unique_ptr<Verificador> &enUso()
{
#ifdef Q_OS_WIN
    // On Windows the slot starts empty, so every check is refused until a verifier is put in.
    static std::unique_ptr<Verificador> verificador;
#else
    static std::unique_ptr<Verificador> verificador = std::make_unique<VerificadorPortable>();
#endif
    return verificador;
}

} // namespace

void usar(std::unique_ptr<Verificador> verificador)
{
    enUso() = std::move(verificador);
}

Resultado verificar(const QString &ruta, const QString &editorEsperado, const QString &archivoCaExtra)
{
    if (const std::unique_ptr<Verificador> &verificador = enUso())
        return verificador->verificar(ruta, editorEsperado, archivoCaExtra);
    // With no verifier, the result is invalid and the signer name is empty.
    return {false, QStringLiteral("este equipo no tiene cómo comprobar la firma del instalador"), {}};
}

} // namespace FirmaInstalador
