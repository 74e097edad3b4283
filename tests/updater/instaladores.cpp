/*
 * Builds the files the updater tests sign and serve. `programaSinFirmar` lays out a 1024-byte
 * PE32+ image by hand: 0x200 bytes of headers, then one 0x200-byte code section. `Material`
 * creates two certificate authorities and five key pairs in a temporary folder. It then signs the
 * same unsigned image three times with osslsigncode, once per code-signing leaf. The first failure
 * is kept in `_error`, and every later `firmar` call returns an empty array, so `listo()` reports
 * any failed step. `alterado` and `falsificado` derive tampered variants from the signed image.
 */
#include "instaladores.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace Instaladores {

namespace {

// File offset of the PE signature; the DOS header points to it with the value stored at 0x3c.
constexpr int kCabeceraPe = 0x80;
// The headers take the first 0x200 bytes, and the section's raw data starts right after them.
constexpr int kTamanoCabeceras = 0x200;
constexpr int kTamanoSeccion = 0x200;

// Writes `valor` little-endian at byte `en`; the caller must keep `en + sizeof(T)` within `bytes`.
template <typename T> void poner(QByteArray &bytes, int en, T valor)
{
    qToLittleEndian(valor, bytes.data() + en);
}

bool escribirArchivo(const QString &ruta, const QByteArray &bytes)
{
    QFile archivo(ruta);
    // True only when the file opened, was truncated, and every byte was written.
    return archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) && archivo.write(bytes) == bytes.size();
}

QByteArray leerArchivo(const QString &ruta)
{
    QFile archivo(ruta);
    // An unreadable file yields an empty array, the same result callers get after a failure.
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

} // namespace

QByteArray programaSinFirmar(const QByteArray &marca)
{
    QByteArray pe(kTamanoCabeceras + kTamanoSeccion, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    poner<quint32>(pe, 0x3c, kCabeceraPe);
    pe.replace(kCabeceraPe, 4, QByteArray("PE\0\0", 4));
    // COFF header at 0x84 (132), right after the 4-byte signature; the optional header follows 20
    // bytes later at 152.
    const int coff = kCabeceraPe + 4;
    poner<quint16>(pe, coff, 0x8664); // x86-64
    poner<quint16>(pe, coff + 2, 1);  // one section
    poner<quint16>(pe, coff + 16, 240);
    poner<quint16>(pe, coff + 18, 0x0022); // executable, large addresses
    const int opcional = coff + 20;
    poner<quint16>(pe, opcional, 0x20b); // PE32+
    pe[opcional + 2] = 14;
    poner<quint32>(pe, opcional + 4, kTamanoSeccion);
    poner<quint32>(pe, opcional + 16, 0x1000); // entry point
    poner<quint32>(pe, opcional + 20, 0x1000);
    poner<quint64>(pe, opcional + 24, 0x140000000ULL);
    poner<quint32>(pe, opcional + 32, 0x1000); // section alignment
    poner<quint32>(pe, opcional + 36, 0x200);  // file alignment
    poner<quint16>(pe, opcional + 40, 6);
    poner<quint16>(pe, opcional + 48, 6);
    poner<quint32>(pe, opcional + 56, 0x2000); // size of image
    poner<quint32>(pe, opcional + 60, kTamanoCabeceras);
    poner<quint16>(pe, opcional + 68, 2); // GUI
    poner<quint16>(pe, opcional + 70, 0x8160);
    poner<quint64>(pe, opcional + 72, 0x100000);
    poner<quint64>(pe, opcional + 80, 0x1000);
    poner<quint64>(pe, opcional + 88, 0x100000);
    poner<quint64>(pe, opcional + 96, 0x1000);
    poner<quint32>(pe, opcional + 108, 16); // data directories
    // Section header at 152 + 240 = 392, the same 240 bytes written as the optional header size at
    // coff + 16.
    const int seccion = opcional + 240;
    pe.replace(seccion, 8, QByteArray(".text\0\0\0", 8));
    poner<quint32>(pe, seccion + 8, 0x100);
    poner<quint32>(pe, seccion + 12, 0x1000);
    poner<quint32>(pe, seccion + 16, kTamanoSeccion);
    poner<quint32>(pe, seccion + 20, kTamanoCabeceras);
    poner<quint32>(pe, seccion + 36, 0x60000020); // code, execute, read
    pe[kTamanoCabeceras] = char(0xc3);            // ret
    // `marca` starts at 0x210, past the `ret`; it stays inside the section only while it is at
    // most 496 bytes.
    pe.replace(kTamanoCabeceras + 16, marca.size(), marca);
    return pe;
}

Material::Material()
{
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return;
    }
    const Certificados::Par ca = Certificados::crearCa(QStringLiteral("CA de pruebas de la comandera"));
    const Certificados::Par ajena = Certificados::crearCa(QStringLiteral("CA que nadie conoce"));
    // The `||` chain stops at the first pair that is empty or fails to write, so later pairs are
    // never created.
    if (!guardarPar(QStringLiteral("ca"), ca) ||
        !guardarPar(QStringLiteral("servidor"), Certificados::crearHoja(ca, QStringLiteral("127.0.0.1"),
                                                                        Certificados::Uso::servidorLocal)) ||
        !guardarPar(QStringLiteral("editor"),
                    Certificados::crearHoja(ca, kEditor, Certificados::Uso::firmaCodigo)) ||
        !guardarPar(QStringLiteral("otro"), Certificados::crearHoja(ca, QStringLiteral("Otra Empresa S.A."),
                                                                    Certificados::Uso::firmaCodigo)) ||
        !guardarPar(QStringLiteral("suplantador"),
                    Certificados::crearHoja(ajena, kEditor, Certificados::Uso::firmaCodigo))) {
        _error = QStringLiteral("could not write the certificates");
        return;
    }
    // All three signatures start from these same bytes, so the signed programs differ only in
    // their signer.
    _sinFirmar = programaSinFirmar();
    _firmado = firmar(_sinFirmar, QStringLiteral("editor"));
    _otroEditor = firmar(_sinFirmar, QStringLiteral("otro"));
    _raizNoFiable = firmar(_sinFirmar, QStringLiteral("suplantador"));
}

QString Material::certificadoServidor() const
{
    return ruta(QStringLiteral("servidor.crt"));
}

QString Material::claveServidor() const
{
    return ruta(QStringLiteral("servidor.key"));
}

QString Material::caExtra() const
{
    return ruta(QStringLiteral("ca.crt"));
}

QByteArray Material::alterado() const
{
    QByteArray bytes = _firmado;
    // A byte of the code, well inside what the signature covers.
    bytes[kTamanoCabeceras + 20] = char(bytes[kTamanoCabeceras + 20] ^ 0x01);
    return bytes;
}

QByteArray Material::falsificado() const
{
    // The image digest as Authenticode takes it: up to the certificate table, without
    // the checksum and the certificate table entry.
    const auto resumen = [](const QByteArray &pe) {
        // For this layout the checksum is at 152 + 64 = 216 and the certificate-table entry at 152
        // + 112 + 32 = 296; `tabla` is that entry's file offset.
        const int sumaControl = kCabeceraPe + 24 + 64;
        const int entrada = kCabeceraPe + 24 + 112 + 32;
        const int tabla = int(qFromLittleEndian<quint32>(pe.constData() + entrada));
        QCryptographicHash sha(QCryptographicHash::Sha256);
        sha.addData(QByteArrayView(pe).first(sumaControl));
        sha.addData(QByteArrayView(pe).sliced(sumaControl + 4, entrada - sumaControl - 4));
        sha.addData(QByteArrayView(pe).sliced(entrada + 8, tabla - entrada - 8));
        return sha.result();
    };
    QByteArray bytes = alterado();
    const QByteArray firmado = resumen(_firmado);
    // Finds the digest of the signed image inside the signature itself; if it is not found, the
    // result is empty rather than a forgery.
    const int donde = int(bytes.indexOf(firmado));
    if (donde < 0)
        return {};
    // The digest is taken after the byte flip, so the embedded digest matches the altered code and
    // only the signature over it disagrees.
    bytes.replace(donde, firmado.size(), resumen(bytes));
    return bytes;
}

bool Material::guardarPar(const QString &nombre, const Certificados::Par &par)
{
    // An empty certificate PEM counts as a failed creation, and nothing is written for it.
    return !par.certificadoPem.isEmpty() &&
           escribirArchivo(ruta(nombre + QStringLiteral(".crt")), par.certificadoPem) &&
           escribirArchivo(ruta(nombre + QStringLiteral(".key")), par.clavePem);
}

QByteArray Material::firmar(const QByteArray &programa, const QString &firmante)
{
    // After any earlier failure no file is written and no process runs, and the first error
    // message is kept.
    if (!_error.isEmpty())
        return {};
    const QString entrada = ruta(firmante + QStringLiteral("-entrada.exe"));
    const QString salida = ruta(firmante + QStringLiteral("-firmado.exe"));
    if (!escribirArchivo(entrada, programa)) {
        _error = QStringLiteral("could not write ") + entrada;
        return {};
    }
    QProcess osslsigncode;
    // Merging the channels lets `readAll()` below put osslsigncode's diagnostics into `_error`.
    osslsigncode.setProcessChannelMode(QProcess::MergedChannels);
    osslsigncode.start(QStringLiteral("osslsigncode"),
                       {QStringLiteral("sign"), QStringLiteral("-certs"),
                        ruta(firmante + QStringLiteral(".crt")), QStringLiteral("-key"),
                        ruta(firmante + QStringLiteral(".key")), QStringLiteral("-h"),
                        QStringLiteral("sha256"), QStringLiteral("-n"), QStringLiteral("Zadididi ZUV"),
                        QStringLiteral("-in"), entrada, QStringLiteral("-out"), salida});
    // A timeout, a crash and a non-zero exit all count as failures.
    if (!osslsigncode.waitForFinished(60000) || osslsigncode.exitStatus() != QProcess::NormalExit ||
        osslsigncode.exitCode() != 0) {
        _error = QStringLiteral("osslsigncode failed (is it installed? scripts/setup): ") +
                 osslsigncode.errorString() + ' ' + QString::fromUtf8(osslsigncode.readAll());
        return {};
    }
    return leerArchivo(salida);
}

} // namespace Instaladores
