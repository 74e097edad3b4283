#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The code signature (Authenticode) of a downloaded installer. An installer may
// be started only when:
// - the digest of its image, computed again here, equals the signed one;
// - the signature chains to a trusted root: the system's store plus the extra CA
//   file of the settings;
// - the signing certificate was issued to the expected publisher (its common
//   name, as Windows shows the publisher) and may sign code.
// The check is an interface of the core. Off Windows the portable verifier on
// OpenSSL answers; on Windows the application module puts in the platform's own
// (app/platform/win32/) when it loads. With none in place nothing is trusted.
namespace FirmaInstalador {

struct Resultado
{
    bool valida = false;
    // Why it is not valid, in Spanish and in lower case, to follow "No se pudo actualizar: ".
    QString motivo;
    // The signer's name, when the signature could be read.
    QString firmante;
};

class Verificador
{
public:
    virtual ~Verificador() = default;
    // `editorEsperado` empty means no installer is trusted at all.
    virtual Resultado verificar(const QString &ruta, const QString &editorEsperado,
                                const QString &archivoCaExtra) const = 0;
};

// Puts `verificador` in place of the one in use; none leaves nothing trusted.
void usar(std::unique_ptr<Verificador> verificador);

// Asks the verifier in use.
Resultado verificar(const QString &ruta, const QString &editorEsperado, const QString &archivoCaExtra);

#ifndef Q_OS_WIN
// The portable verifier on OpenSSL, the one in use off Windows until another is put in.
class VerificadorPortable final : public Verificador
{
public:
    Resultado verificar(const QString &ruta, const QString &editorEsperado,
                        const QString &archivoCaExtra) const override;
};
#endif

} // namespace FirmaInstalador
