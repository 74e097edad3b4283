#pragma once

#include <QString>
#include <QtGlobal>

// The code signature (Authenticode) of a downloaded installer. An installer may
// be started only when:
// - the digest of its image, computed again here, equals the signed one;
// - the signature chains to a trusted root: the system's store plus the extra CA
//   file of the settings;
// - the signing certificate was issued to the expected publisher (its common
//   name, as Windows shows the publisher) and may sign code.
// On Windows the platform's verifier decides; elsewhere a portable one on OpenSSL.
namespace FirmaInstalador {

struct Resultado
{
    bool valida = false;
    // Why it is not valid, in Spanish and in lower case, to follow "No se pudo actualizar: ".
    QString motivo;
    // The signer's name, when the signature could be read.
    QString firmante;
};

// `editorEsperado` empty means no installer is trusted at all.
Resultado verificar(const QString &ruta, const QString &editorEsperado, const QString &archivoCaExtra);

#ifndef Q_OS_WIN
// The portable verifier on OpenSSL, which verificar() uses off Windows.
Resultado verificarPortable(const QString &ruta, const QString &editorEsperado,
                            const QString &archivoCaExtra);
#endif

} // namespace FirmaInstalador
