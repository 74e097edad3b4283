// The portable Authenticode verifier: the PE image digest is computed again and
// compared with the signed one, the PKCS#7 signature over it is checked, the
// signer chains to a trusted root, and the signer is the expected publisher.

#include "services/firmainstalador.h"

#ifndef Q_OS_WIN

#include <QFile>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace FirmaInstalador {

namespace {

// Deleter that calls the OpenSSL free function given as its template argument, so each unique_ptr
// alias below releases its object on every return path.
template <auto Liberar> struct Liberador
{
    template <typename T> void operator()(T *p) const { Liberar(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Liberador<PKCS7_free>>;
using BioPtr = std::unique_ptr<BIO, Liberador<BIO_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Liberador<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Liberador<X509_STORE_CTX_free>>;
using ObjetoPtr = std::unique_ptr<ASN1_OBJECT, Liberador<ASN1_OBJECT_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Liberador<EVP_MD_CTX_free>>;
// The stack from PKCS7_get0_signers is freed with sk_X509_free, which releases only the stack; the
// certificates in it stay owned by the PKCS7 object.
struct LiberarPilaX509
{
    void operator()(STACK_OF(X509) * pila) const { sk_X509_free(pila); }
};
using PilaX509Ptr = std::unique_ptr<STACK_OF(X509), LiberarPilaX509>;

// Bytes of the file, read without copies.
struct Vista
{
    // Points into the QFile mapping, so it is valid only while that file stays open.
    const unsigned char *datos = nullptr;
    std::size_t tamano = 0;

    // Little-endian read. Testing en > tamano before tamano - en < 4 means the subtraction never
    // wraps and nothing is added that could overflow. With tamano 10, u32(7) is refused and u32(6)
    // reads bytes 6 to 9.
    std::optional<std::uint32_t> u32(std::size_t en) const
    {
        if (en > tamano || tamano - en < 4)
            return std::nullopt;
        return std::uint32_t(datos[en]) | std::uint32_t(datos[en + 1]) << 8 |
               std::uint32_t(datos[en + 2]) << 16 | std::uint32_t(datos[en + 3]) << 24;
    }
    std::optional<std::uint16_t> u16(std::size_t en) const
    {
        if (en > tamano || tamano - en < 2)
            return std::nullopt;
        // Little-endian two-byte read, with the same bound check as u32.
        return std::uint16_t(datos[en] | datos[en + 1] << 8);
    }
};

// Where the parts of a PE file that the signed digest leaves out are.
struct ImagenPe
{
    std::size_t sumaControl = 0;  // the 4-byte checksum field
    std::size_t entradaFirma = 0; // the 8-byte certificate table entry
    std::size_t tablaFirma = 0;   // offset of the certificate table
    std::size_t tamanoTabla = 0;
};

constexpr std::uint16_t kPe32 = 0x10b;
constexpr std::uint16_t kPe32Plus = 0x20b;
constexpr int kEntradaCertificados = 4;

const QString kNoEsPrograma = QStringLiteral("el archivo descargado no es un programa de Windows");
const QString kIlegible = QStringLiteral("la firma del instalador no se puede leer");

// Nothing, with `motivo` set, when the file is not a PE image or is not signed.
std::optional<ImagenPe> leerPe(const Vista &v, QString *motivo)
{
    *motivo = kNoEsPrograma;
    // At least 64 bytes are required, so the header offset at 0x3c can be read, and the file must
    // start with MZ.
    if (v.tamano < 64 || v.datos[0] != 'M' || v.datos[1] != 'Z')
        return std::nullopt;
    const auto cabecera = v.u32(0x3c);
    // The offset found at 0x3c must leave room for four bytes, and those bytes must be PE followed
    // by two zero bytes.
    if (!cabecera || !v.u32(*cabecera) || std::memcmp(v.datos + *cabecera, "PE\0\0", 4) != 0)
        return std::nullopt;
    // Offsets chain from that header. With 0x80 stored at 0x3c, the COFF part starts at 0x84, the
    // optional-header size is read at 0x94, the optional header starts at 0x98 and the checksum
    // sits at 0xD8.
    const std::size_t coff = *cabecera + 4;
    const auto tamanoOpcional = v.u16(coff + 16);
    const std::size_t opcional = coff + 20;
    const auto magia = v.u16(opcional);
    if (!tamanoOpcional || !magia || (*magia != kPe32 && *magia != kPe32Plus))
        return std::nullopt;
    // The directory count sits 92 bytes into a PE32 optional header and 108 into a PE32+ one. For
    // PE32 at 0x98 the count is at 0xF4, the directories start at 0xF8 and the certificate entry,
    // the fifth eight-byte entry, is at 0x118.
    const std::size_t numeroDirectorios = opcional + (*magia == kPe32 ? 92 : 108);
    const std::size_t directorios = numeroDirectorios + 4;
    const auto cuantos = v.u32(numeroDirectorios);
    ImagenPe pe;
    pe.sumaControl = opcional + 64;
    pe.entradaFirma = directorios + 8 * kEntradaCertificados;
    // More than four directories must be declared, and the certificate entry must end inside both
    // the declared optional header and the file.
    if (!cuantos || *cuantos <= kEntradaCertificados || pe.entradaFirma + 8 > opcional + *tamanoOpcional ||
        !v.u32(pe.entradaFirma + 4))
        return std::nullopt;

    *motivo = QStringLiteral("el instalador no está firmado");
    pe.tablaFirma = *v.u32(pe.entradaFirma);
    pe.tamanoTabla = *v.u32(pe.entradaFirma + 4);
    // A zero offset or size means there is no certificate table, which is reported as an unsigned
    // installer.
    if (pe.tablaFirma == 0 || pe.tamanoTabla == 0)
        return std::nullopt;
    // The table must close the file: bytes after it would run without being covered by the digest.
    *motivo = kIlegible;
    // The table must start after the entry and run exactly to the end of the file: in a 1000-byte
    // file, a table at 900 must declare size 100.
    if (pe.tablaFirma <= pe.entradaFirma + 8 || pe.tablaFirma > v.tamano ||
        v.tamano - pe.tablaFirma != pe.tamanoTabla)
        return std::nullopt;
    // An empty motivo tells the caller that the image was accepted.
    motivo->clear();
    return pe;
}

// One DER element: its tag and the span of its value.
struct Der
{
    unsigned char etiqueta = 0;
    const unsigned char *inicio = nullptr; // the element, tag included
    const unsigned char *valor = nullptr;
    std::size_t longitud = 0;
    const unsigned char *fin() const { return valor + longitud; }
};

std::optional<Der> leerDer(const unsigned char *p, const unsigned char *fin)
{
    // At least a tag byte and a length byte are needed.
    if (fin - p < 2)
        return std::nullopt;
    Der der;
    der.inicio = p;
    der.etiqueta = *p++;
    std::size_t longitud = *p++;
    // In the long form, the low seven bits count the length bytes that follow, big-endian: 0x82
    // 0x01 0x00 gives 256. A count of zero (indefinite length) or of more than four is refused.
    if (longitud & 0x80) {
        const int bytes = int(longitud & 0x7f);
        if (bytes == 0 || bytes > 4 || fin - p < bytes)
            return std::nullopt;
        longitud = 0;
        for (int i = 0; i < bytes; ++i)
            longitud = longitud << 8 | *p++;
    }
    // The value must fit in what is left before `fin`, so every Der returned lies inside the span
    // it was given.
    if (std::size_t(fin - p) < longitud)
        return std::nullopt;
    der.valor = p;
    der.longitud = longitud;
    return der;
}

constexpr unsigned char kSecuencia = 0x30;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kOctetos = 0x04;

// What SpcIndirectDataContent says was signed: the digest's algorithm and value.
struct ResumenFirmado
{
    const EVP_MD *algoritmo = nullptr;
    QByteArray valor;
};

std::optional<ResumenFirmado> leerResumenFirmado(const Der &contenido, QString *motivo)
{
    *motivo = kIlegible;
    // SEQUENCE { SpcAttributeTypeAndOptionalValue, DigestInfo { AlgorithmIdentifier { OID, ... }, OCTET
    // STRING } }
    const auto atributo = leerDer(contenido.valor, contenido.fin());
    // The first element is only checked to be a SEQUENCE and is then skipped; DigestInfo starts
    // where it ends.
    if (!atributo || atributo->etiqueta != kSecuencia)
        return std::nullopt;
    const auto digestInfo = leerDer(atributo->fin(), contenido.fin());
    if (!digestInfo || digestInfo->etiqueta != kSecuencia)
        return std::nullopt;
    const auto algoritmo = leerDer(digestInfo->valor, digestInfo->fin());
    if (!algoritmo || algoritmo->etiqueta != kSecuencia)
        return std::nullopt;
    const auto oid = leerDer(algoritmo->valor, algoritmo->fin());
    // The digest OCTET STRING follows the AlgorithmIdentifier inside DigestInfo. Anything after
    // the OID inside the algorithm is ignored.
    const auto resumen = leerDer(algoritmo->fin(), digestInfo->fin());
    if (!oid || oid->etiqueta != kOid || !resumen || resumen->etiqueta != kOctetos)
        return std::nullopt;

    const unsigned char *p = oid->inicio;
    // d2i_ASN1_OBJECT needs the whole element with its tag and length, so decoding starts at
    // inicio rather than at valor.
    ObjetoPtr objeto(d2i_ASN1_OBJECT(nullptr, &p, long(oid->fin() - oid->inicio)));
    if (!objeto)
        return std::nullopt;
    const int nid = OBJ_obj2nid(objeto.get());
    // Only SHA-256, SHA-384 and SHA-512 are accepted, and any other algorithm gets its own reason
    // instead of the generic unreadable one.
    if (nid != NID_sha256 && nid != NID_sha384 && nid != NID_sha512) {
        *motivo = QStringLiteral("la firma del instalador usa un resumen que no se admite");
        return std::nullopt;
    }
    ResumenFirmado firmado;
    firmado.algoritmo = EVP_get_digestbynid(nid);
    // The signed digest is copied out as raw bytes so it can be compared with what resumenImagen
    // returns.
    firmado.valor = QByteArray(reinterpret_cast<const char *>(resumen->valor), qsizetype(resumen->longitud));
    // A nid that this OpenSSL cannot map to a digest is reported as unreadable.
    if (!firmado.algoritmo)
        return std::nullopt;
    motivo->clear();
    return firmado;
}

// The Authenticode image digest: the whole file up to the certificate table, without
// the checksum field and the certificate table entry.
QByteArray resumenImagen(const Vista &v, const ImagenPe &pe, const EVP_MD *algoritmo)
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // Any OpenSSL failure gives an empty array.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), algoritmo, nullptr) != 1)
        return {};
    const auto tramo = [&](std::size_t desde, std::size_t hasta) {
        return EVP_DigestUpdate(ctx.get(), v.datos + desde, hasta - desde) == 1;
    };
    unsigned char salida[EVP_MAX_MD_SIZE];
    unsigned int longitud = 0;
    // Three spans are hashed. With the checksum at 0xD8, the entry at 0x118 and the table at 5000,
    // they are bytes 0 to 0xD7, 0xDC to 0x117 and 0x120 to 4999; the table itself is never hashed.
    if (!tramo(0, pe.sumaControl) || !tramo(pe.sumaControl + 4, pe.entradaFirma) ||
        !tramo(pe.entradaFirma + 8, pe.tablaFirma) || EVP_DigestFinal_ex(ctx.get(), salida, &longitud) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(salida), int(longitud));
}

// SPC_INDIRECT_DATA, which this OpenSSL has no name for.
bool esContenidoIndirecto(const ASN1_OBJECT *tipo)
{
    // With no_name set to 1, OBJ_obj2txt writes the dotted numeric form, so the comparison does
    // not depend on OpenSSL's name tables.
    char texto[64];
    return OBJ_obj2txt(texto, sizeof texto, tipo, 1) > 0 && std::strcmp(texto, "1.3.6.1.4.1.311.2.1.4") == 0;
}

QString nombreDe(X509 *certificado)
{
    const X509_NAME *sujeto = X509_get_subject_name(certificado);
    // The common name comes first, and the organization name is used only when no common name can
    // be read. The first entry of each kind is taken, and an empty name is returned when neither
    // is usable.
    for (const int nid : {NID_commonName, NID_organizationName}) {
        const int indice = X509_NAME_get_index_by_NID(sujeto, nid, -1);
        if (indice < 0)
            continue;
        unsigned char *utf8 = nullptr;
        const int longitud =
            ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeto, indice)));
        if (longitud < 0)
            continue;
        const QString nombre = QString::fromUtf8(reinterpret_cast<const char *>(utf8), longitud);
        // ASN1_STRING_to_UTF8 allocates the buffer, so it is freed once copied into the QString.
        OPENSSL_free(utf8);
        return nombre;
    }
    return {};
}

} // namespace

Resultado VerificadorPortable::verificar(const QString &ruta, const QString &editorEsperado,
                                         const QString &archivoCaExtra) const
{
    Resultado resultado;
    // Checked before the file is touched: a blank publisher refuses every installer.
    if (editorEsperado.trimmed().isEmpty()) {
        resultado.motivo = QStringLiteral("no hay un editor de instaladores de confianza en los ajustes "
                                          "(updates/expectedPublisher), así que no se ejecuta ninguno");
        return resultado;
    }

    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        resultado.motivo = QStringLiteral("no se pudo leer el instalador descargado");
        return resultado;
    }
    Vista v;
    v.tamano = std::size_t(archivo.size());
    // An empty file is not mapped, and leerPe then refuses it for being under 64 bytes. The
    // mapping belongs to `archivo`, which lives until this function returns.
    v.datos = v.tamano ? archivo.map(0, archivo.size()) : nullptr;
    if (v.tamano && !v.datos) {
        resultado.motivo = QStringLiteral("no se pudo leer el instalador descargado");
        return resultado;
    }

    // leerPe sets motivo itself, so its reason is returned unchanged.
    const auto pe = leerPe(v, &resultado.motivo);
    if (!pe)
        return resultado;

    // WIN_CERTIFICATE: length, revision 2.0, type PKCS#7 signed data, then the signature.
    resultado.motivo = kIlegible;
    const auto longitud = v.u32(pe->tablaFirma);
    const auto revision = v.u16(pe->tablaFirma + 4);
    const auto tipo = v.u16(pe->tablaFirma + 6);
    // The declared length counts its own 8-byte header and may not exceed the table. A length of
    // 1200 in a 1208-byte table passes and leaves 1192 bytes for the PKCS#7 parse.
    if (!longitud || *longitud <= 8 || *longitud > pe->tamanoTabla || revision != 0x0200 || tipo != 0x0002)
        return resultado;
    const unsigned char *p = v.datos + pe->tablaFirma + 8;
    // d2i_PKCS7 gets only the bytes after the 8-byte header: the declared length minus 8.
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, long(*longitud - 8)));
    // The signed content must be Authenticode indirect data held as a SEQUENCE, and exactly one
    // signer info is accepted.
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign->contents ||
        !esContenidoIndirecto(p7->d.sign->contents->type) || !p7->d.sign->contents->d.other ||
        p7->d.sign->contents->d.other->type != V_ASN1_SEQUENCE ||
        sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1)
        return resultado;

    // value.sequence holds the content's full DER encoding, so it is parsed again to reach its
    // value and the DigestInfo inside it.
    const ASN1_STRING *secuencia = p7->d.sign->contents->d.other->value.sequence;
    const unsigned char *inicio = ASN1_STRING_get0_data(secuencia);
    const auto contenido = leerDer(inicio, inicio + ASN1_STRING_length(secuencia));
    if (!contenido || contenido->etiqueta != kSecuencia)
        return resultado;
    const auto firmado = leerResumenFirmado(*contenido, &resultado.motivo);
    if (!firmado)
        return resultado;

    // This runs before the signature check, so a file changed after signing is reported as
    // modified rather than as a bad signature.
    if (resumenImagen(v, *pe, firmado->algoritmo) != firmado->valor) {
        resultado.motivo = QStringLiteral("el instalador fue modificado después de firmarse");
        return resultado;
    }

    // The signed attributes carry the digest of the content's value (without its own tag and length).
    StorePtr almacen(X509_STORE_new());
    // The memory BIO reads the content bytes where they are, without copying them.
    BioPtr datos(BIO_new_mem_buf(contenido->valor, int(contenido->longitud)));
    if (!almacen || !datos)
        return resultado;
    // PKCS7_NOVERIFY checks the signature only and not the signer's chain, which is why the store
    // can still be empty here. PKCS7_BINARY keeps the content bytes from any text conversion.
    if (PKCS7_verify(p7.get(), nullptr, almacen.get(), datos.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) !=
        1) {
        resultado.motivo = QStringLiteral("la firma del instalador no es válida");
        return resultado;
    }
    PilaX509Ptr firmantes(PKCS7_get0_signers(p7.get(), nullptr, 0));
    // Exactly one signer certificate must be found, to match the single signer info required
    // above.
    if (!firmantes || sk_X509_num(firmantes.get()) != 1)
        return resultado;
    X509 *firmante = sk_X509_value(firmantes.get(), 0);
    resultado.firmante = nombreDe(firmante);

    // Trusted roots: the system's store and the extra CA file of the settings.
    X509_STORE_set_default_paths(almacen.get());
    if (!archivoCaExtra.isEmpty())
        X509_STORE_load_file(almacen.get(), QFile::encodeName(archivoCaExtra).constData());
    StoreCtxPtr cadena(X509_STORE_CTX_new());
    // The certificates carried in the signature serve as untrusted intermediates when the chain is
    // built to a root in the store.
    if (!cadena || X509_STORE_CTX_init(cadena.get(), almacen.get(), firmante, p7->d.sign->cert) != 1)
        return resultado;
    // Code signing has no purpose of its own in this OpenSSL; its key usage is checked below.
    X509_STORE_CTX_set_purpose(cadena.get(), X509_PURPOSE_ANY);
    // On failure the reason carries OpenSSL's text for the chain error, for example when the root
    // is in neither the system store nor the extra CA file.
    if (X509_verify_cert(cadena.get()) != 1) {
        resultado.motivo =
            QStringLiteral("la firma no procede de una autoridad de confianza (") +
            QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(cadena.get()))) + ')';
        return resultado;
    }
    // A certificate without an extended key usage extension passes this test; one that has the
    // extension must list code signing.
    if ((X509_get_extension_flags(firmante) & EXFLAG_XKUSAGE) &&
        !(X509_get_extended_key_usage(firmante) & XKU_CODE_SIGN)) {
        resultado.motivo = QStringLiteral("el certificado del firmante no sirve para firmar programas");
        return resultado;
    }

    // The signer's name must match the trimmed setting exactly, case included. A signer with
    // neither a common name nor an organization name has an empty name and never matches, because
    // a blank setting was refused at the start.
    if (resultado.firmante != editorEsperado.trimmed()) {
        resultado.motivo = QStringLiteral("el instalador está firmado por «%1» y no por «%2»")
                               .arg(resultado.firmante, editorEsperado.trimmed());
        return resultado;
    }
    // valida becomes true only here, once every earlier test has passed, and motivo is cleared.
    resultado.valida = true;
    resultado.motivo.clear();
    return resultado;
}

} // namespace FirmaInstalador

#endif
