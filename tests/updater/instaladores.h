#pragma once

// What the updater's tests serve and verify: throw-away certificate
// authorities, signers, and small Windows programs signed by them with
// osslsigncode.

#include "certificados.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace Instaladores {

// The publisher the settings expect in the tests.
inline const QString kEditor = QStringLiteral("Duzorodo Software S.L.");

// A small but well-formed 64-bit Windows program (PE32+), unsigned; `marca`
// goes into its code section so that two programs differ.
QByteArray programaSinFirmar(const QByteArray &marca = QByteArrayLiteral("instalador de prueba"));

// Everything a test needs, written into a temporary folder once.
class Material
{
public:
    Material();

    bool listo() const { return _error.isEmpty(); }
    QString error() const { return _error; }
    QString carpeta() const { return _dir.path(); }

    // The feed's server certificate and key (issued by the trusted CA).
    QString certificadoServidor() const;
    QString claveServidor() const;
    // The settings' extra CA file: the trusted CA (both TLS and code signing).
    QString caExtra() const;

    // The unsigned program signed by the expected publisher under the trusted CA.
    QByteArray firmado() const { return _firmado; }
    // Signed by another publisher of the same CA.
    QByteArray otroEditor() const { return _otroEditor; }
    // Signed by the expected publisher's name under a CA nobody trusts.
    QByteArray raizNoFiable() const { return _raizNoFiable; }
    QByteArray sinFirmar() const { return _sinFirmar; }
    // firmado() with one byte of its code changed after signing.
    QByteArray alterado() const;
    // alterado() whose signed digest was also replaced by the digest of the altered
    // program: only the signature over that digest gives it away.
    QByteArray falsificado() const;

private:
    // Signs `programa` with the signer `nombre` ("<nombre>.crt"/".key" in the folder).
    QByteArray firmar(const QByteArray &programa, const QString &firmante);
    bool guardarPar(const QString &nombre, const Certificados::Par &par);
    QString ruta(const QString &nombre) const { return _dir.filePath(nombre); }

    QTemporaryDir _dir;
    QString _error;
    QByteArray _sinFirmar;
    QByteArray _firmado;
    QByteArray _otroEditor;
    QByteArray _raizNoFiable;
};

} // namespace Instaladores
