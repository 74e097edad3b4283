#pragma once

#include <QByteArray>
#include <QString>

// Throw-away certificates for the feed's HTTPS and for signing test installers:
// a private CA and leaves it issues, with P-256 keys, as PEM.
namespace Certificados {

struct Par
{
    QByteArray certificadoPem;
    QByteArray clavePem;
};

enum class Uso {
    // A TLS server on loopback: names 127.0.0.1 and localhost.
    servidorLocal,
    // Code signing.
    firmaCodigo,
};

// A self-signed CA named `nombre`, valid from an hour ago for `dias` days.
Par crearCa(const QString &nombre, int dias = 30);
// A certificate for `nombre` issued by `ca`; empty when `ca` cannot be read.
Par crearHoja(const Par &ca, const QString &nombre, Uso uso, int dias = 30);

// Writes `pem` to `ruta`; false when it could not.
bool escribir(const QString &ruta, const QByteArray &pem);

} // namespace Certificados
