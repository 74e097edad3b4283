/*
 * Builds a small X.509 hierarchy with OpenSSL. crearCa makes a self-signed P-256 CA. crearHoja
 * parses that CA back from its PEM pair, generates a fresh key and signs a leaf certificate for
 * either a loopback TLS server or code signing. Both return certificate and private key as PEM,
 * which escribir writes to disk. nuevoCertificado fills the fields both share, and the callers add
 * issuer, extensions and signature.
 */
#include "certificados.h"

#include <QFile>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace Certificados {

namespace {

// Turns an OpenSSL free function into a unique_ptr deleter, so every handle is released on all
// return paths, including crearHoja's early one.
template <auto Liberar> struct Liberador
{
    template <typename T> void operator()(T *p) const { Liberar(p); }
};
using ClavePtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Liberador<BIO_free>>;

ClavePtr nuevaClave()
{
    return ClavePtr(EVP_EC_gen("P-256"));
}

// BIO_get_mem_data points into memory owned by the BIO, so the bytes are copied into the
// QByteArray before bio is freed.
QByteArray pemDe(X509 *certificado)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificado);
    char *datos = nullptr;
    const long longitud = BIO_get_mem_data(bio.get(), &datos);
    return QByteArray(datos, int(longitud));
}

QByteArray pemDe(EVP_PKEY *clave)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Written unencrypted: no cipher and no passphrase.
    PEM_write_bio_PrivateKey(bio.get(), clave, nullptr, nullptr, 0, nullptr, nullptr);
    char *datos = nullptr;
    const long longitud = BIO_get_mem_data(bio.get(), &datos);
    return QByteArray(datos, int(longitud));
}

void extension(X509 *certificado, X509 *emisor, int nid, const char *valor)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Giving both issuer and subject lets values such as "hash" and "keyid" be computed from the
    // certificates. A value OpenSSL cannot parse adds no extension.
    X509V3_set_ctx(&ctx, emisor, certificado, nullptr, nullptr, 0);
    if (X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor)) {
        X509_add_ext(certificado, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

X509Ptr nuevoCertificado(const QString &nombre, EVP_PKEY *clave, int dias)
{
    X509Ptr certificado(X509_new());
    // Version value 2 means X.509 v3, which is what allows extensions.
    X509_set_version(certificado.get(), 2);
    // A random serial, so that two runs never issue the same one.
    unsigned char serie[16];
    RAND_bytes(serie, sizeof serie);
    // Clearing the top bit keeps the 128-bit serial a positive DER integer.
    serie[0] &= 0x7f;
    BIGNUM *numero = BN_bin2bn(serie, sizeof serie, nullptr);
    BN_to_ASN1_INTEGER(numero, X509_get_serialNumber(certificado.get()));
    BN_free(numero);
    // Starting one hour back makes the certificate already valid on a machine whose clock is up to
    // an hour behind. The end lies dias days ahead, computed in long: 365 gives 31,536,000
    // seconds.
    X509_gmtime_adj(X509_getm_notBefore(certificado.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificado.get()), long(dias) * 24 * 3600);
    X509_set_pubkey(certificado.get(), clave);
    X509_NAME *sujeto = X509_get_subject_name(certificado.get());
    const QByteArray cn = nombre.toUtf8();
    X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.constData()), int(cn.size()), -1,
                               0);
    return certificado;
}

} // namespace

Par crearCa(const QString &nombre, int dias)
{
    ClavePtr clave = nuevaClave();
    X509Ptr certificado = nuevoCertificado(nombre, clave.get(), dias);
    // Self-signed: issuer equals subject, and the CA signs with its own key. The subject key
    // identifier added here is what a leaf's "keyid" authority identifier copies.
    X509_set_issuer_name(certificado.get(), X509_get_subject_name(certificado.get()));
    extension(certificado.get(), certificado.get(), NID_basic_constraints, "critical,CA:TRUE");
    extension(certificado.get(), certificado.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    extension(certificado.get(), certificado.get(), NID_subject_key_identifier, "hash");
    X509_sign(certificado.get(), clave.get(), EVP_sha256());
    return {pemDe(certificado.get()), pemDe(clave.get())};
}

Par crearHoja(const Par &ca, const QString &nombre, Uso uso, int dias)
{
    BioPtr bioCert(BIO_new_mem_buf(ca.certificadoPem.constData(), int(ca.certificadoPem.size())));
    BioPtr bioClave(BIO_new_mem_buf(ca.clavePem.constData(), int(ca.clavePem.size())));
    X509Ptr emisor(PEM_read_bio_X509(bioCert.get(), nullptr, nullptr, nullptr));
    ClavePtr claveEmisor(PEM_read_bio_PrivateKey(bioClave.get(), nullptr, nullptr, nullptr));
    // An unreadable CA certificate or key yields an empty Par.
    if (!emisor || !claveEmisor)
        return {};
    ClavePtr clave = nuevaClave();
    X509Ptr certificado = nuevoCertificado(nombre, clave.get(), dias);
    X509_set_issuer_name(certificado.get(), X509_get_subject_name(emisor.get()));
    extension(certificado.get(), emisor.get(), NID_basic_constraints, "critical,CA:FALSE");
    extension(certificado.get(), emisor.get(), NID_authority_key_identifier, "keyid");
    if (uso == Uso::servidorLocal) {
        extension(certificado.get(), emisor.get(), NID_key_usage, "critical,digitalSignature");
        extension(certificado.get(), emisor.get(), NID_ext_key_usage, "serverAuth");
        extension(certificado.get(), emisor.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        extension(certificado.get(), emisor.get(), NID_key_usage, "critical,digitalSignature");
        extension(certificado.get(), emisor.get(), NID_ext_key_usage, "codeSigning");
    }
    X509_sign(certificado.get(), claveEmisor.get(), EVP_sha256());
    return {pemDe(certificado.get()), pemDe(clave.get())};
}

bool escribir(const QString &ruta, const QByteArray &pem)
{
    QFile archivo(ruta);
    return archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) && archivo.write(pem) == pem.size();
}

} // namespace Certificados
