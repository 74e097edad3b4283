/*
 * Checks a downloaded installer's code signature with WinVerifyTrust and then compares the
 * signer's display name with the expected publisher. Verificacion wraps WinVerifyTrust's verify
 * and close calls, so the provider state, and the signer certificate read from it, last exactly as
 * long as the object. When Windows rejects only the root, the signer's chain is built again with a
 * chain engine whose only roots are the certificates of an extra PEM file. Failure codes are
 * turned into Spanish reasons.
 */
#include "firmawin.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace firmawin {

namespace {

// The state WinVerifyTrust keeps between its verify and close calls.
class Verificacion
{
public:
    // Runs the verification at once and keeps its status. The verify action leaves provider state
    // in _datos.hWVTStateData, which firmante reads and the destructor releases. Only ruta's
    // pointer is stored, so ruta must outlive the object.
    explicit Verificacion(const std::wstring &ruta)
    {
        _archivo.cbStruct = sizeof(_archivo);
        _archivo.pcwszFilePath = ruta.c_str();
        _datos.cbStruct = sizeof(_datos);
        _datos.dwUIChoice = WTD_UI_NONE;
        // Revocation lists may be out of reach on a till; the chain itself is still checked.
        _datos.fdwRevocationChecks = WTD_REVOKE_NONE;
        _datos.dwUnionChoice = WTD_CHOICE_FILE;
        _datos.pFile = &_archivo;
        _datos.dwStateAction = WTD_STATEACTION_VERIFY;
        _estado = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &_accion, &_datos);
    }
    // Releases the state left by the verify call. This also runs when verification failed.
    ~Verificacion()
    {
        _datos.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &_accion, &_datos);
    }
    // Not copyable, because a copy would close the same state twice.
    Verificacion(const Verificacion &) = delete;
    Verificacion &operator=(const Verificacion &) = delete;

    LONG estado() const { return _estado; }

    // The signing certificate, while this object lives.
    PCCERT_CONTEXT firmante() const
    {
        // Walks from the provider data to the first signer and then to the first certificate of
        // its chain, which is the signer's own. Any missing step yields null.
        CRYPT_PROVIDER_DATA *proveedor = WTHelperProvDataFromStateData(_datos.hWVTStateData);
        CRYPT_PROVIDER_SGNR *signer =
            proveedor ? WTHelperGetProvSignerFromChain(proveedor, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT *cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        return cert ? cert->pCert : nullptr;
    }

private:
    GUID _accion = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO _archivo{};
    WINTRUST_DATA _datos{};
    LONG _estado = TRUST_E_NOSIGNATURE;
};

// Calls the API twice: first for the length, which includes the terminating null, then for the
// text. A length of 1 or less means an empty name, returned as an empty string.
std::wstring nombreDe(PCCERT_CONTEXT certificado)
{
    const DWORD longitud =
        CertGetNameStringW(certificado, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (longitud <= 1)
        return {};
    std::wstring nombre(longitud, L'\0');
    CertGetNameStringW(certificado, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nombre.data(), longitud);
    // Drops the terminating null that the length counted.
    nombre.resize(longitud - 1);
    return nombre;
}

// The certificates of a PEM file, in a memory store; null when there are none.
HCERTSTORE leerRaices(const std::wstring &archivo)
{
    // An unreadable file gives null, just like a file with no certificates, so confiaEnCaExtra
    // simply declines.
    std::ifstream entrada(std::filesystem::path(archivo), std::ios::binary);
    if (!entrada)
        return nullptr;
    const std::string pem((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    HCERTSTORE almacen = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!almacen)
        return nullptr;
    const std::string inicio = "-----BEGIN CERTIFICATE-----";
    const std::string fin = "-----END CERTIFICATE-----";
    int cuantos = 0;
    // Each BEGIN marker starts a block that runs to the next END marker. Searching again from
    // desde + 1 moves past the current marker. A BEGIN with no END stops the scan.
    for (std::size_t desde = pem.find(inicio); desde != std::string::npos;
         desde = pem.find(inicio, desde + 1)) {
        const std::size_t hasta = pem.find(fin, desde);
        if (hasta == std::string::npos)
            break;
        const std::string bloque = pem.substr(desde, hasta + fin.size() - desde);
        DWORD tamano = 0;
        // The first call only sizes the DER buffer. A block that fails to decode is skipped
        // without stopping the rest.
        if (!CryptStringToBinaryA(bloque.c_str(), static_cast<DWORD>(bloque.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &tamano, nullptr, nullptr))
            continue;
        std::vector<BYTE> der(tamano);
        if (CryptStringToBinaryA(bloque.c_str(), static_cast<DWORD>(bloque.size()), CRYPT_STRING_BASE64HEADER,
                                 der.data(), &tamano, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(almacen, X509_ASN_ENCODING, der.data(), tamano,
                                             CERT_STORE_ADD_ALWAYS, nullptr))
            ++cuantos;
    }
    // A store that gained no certificate is closed, so the caller gets null and never builds a
    // chain without roots.
    if (cuantos == 0) {
        CertCloseStore(almacen, 0);
        return nullptr;
    }
    return almacen;
}

// Whether the signer chains, for code signing, to one of the certificates of `archivoCa`
// (the signature's own certificates serve as intermediates).
bool confiaEnCaExtra(PCCERT_CONTEXT firmante, const std::wstring &archivoCa)
{
    HCERTSTORE raices = leerRaices(archivoCa);
    if (!raices)
        return false;
    CERT_CHAIN_ENGINE_CONFIG configuracion{};
    configuracion.cbSize = sizeof(configuracion);
    // hExclusiveRoot makes these certificates the only trust anchors, so the system's own roots
    // play no part here.
    configuracion.hExclusiveRoot = raices;
    HCERTCHAINENGINE motor = nullptr;
    bool confia = false;
    if (CertCreateCertificateChainEngine(&configuracion, &motor)) {
        // The chain must allow code signing. With one identifier and USAGE_MATCH_TYPE_AND, exactly
        // that usage is required.
        LPSTR usoFirmaCodigo = const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING);
        CERT_CHAIN_PARA parametros{};
        parametros.cbSize = sizeof(parametros);
        parametros.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        parametros.RequestedUsage.Usage.cUsageIdentifier = 1;
        parametros.RequestedUsage.Usage.rgpszUsageIdentifier = &usoFirmaCodigo;
        PCCERT_CHAIN_CONTEXT cadena = nullptr;
        // The signature's own store, firmante->hCertStore, supplies any intermediate certificates.
        if (CertGetCertificateChain(motor, firmante, nullptr, firmante->hCertStore, &parametros, 0, nullptr,
                                    &cadena)) {
            CERT_CHAIN_POLICY_PARA politica{};
            politica.cbSize = sizeof(politica);
            CERT_CHAIN_POLICY_STATUS estado{};
            estado.cbSize = sizeof(estado);
            // Two conditions must both hold. A TRUE return only means the policy was evaluated;
            // dwError must also be 0.
            confia = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, cadena, &politica, &estado) &&
                     estado.dwError == 0;
            CertFreeCertificateChain(cadena);
        }
        CertFreeCertificateChainEngine(motor);
    }
    CertCloseStore(raices, 0);
    return confia;
}

// Codes not listed get a generic reason. The status is printed as unsigned, so a negative error
// code shows as a large positive number.
std::wstring motivoDe(LONG estado)
{
    switch (estado) {
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
        return L"el instalador no está firmado";
    case TRUST_E_BAD_DIGEST:
        return L"el instalador fue modificado después de firmarse";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case TRUST_E_EXPLICIT_DISTRUST:
        return L"la firma no procede de una autoridad de confianza";
    case CERT_E_EXPIRED:
        return L"el certificado de la firma ha caducado";
    case CERT_E_WRONG_USAGE:
        return L"el certificado del firmante no sirve para firmar programas";
    default:
        return L"la firma del instalador no es válida (código " +
               std::to_wstring(static_cast<unsigned long>(estado)) + L")";
    }
}

} // namespace

Resultado verificar(const std::wstring &ruta, const std::wstring &editorEsperado,
                    const std::wstring &archivoCaExtra)
{
    Resultado resultado;
    // An empty expected publisher refuses before the file is opened, so no installer passes
    // without one set.
    if (editorEsperado.empty()) {
        resultado.motivo = L"no hay un editor de instaladores de confianza en los ajustes "
                           L"(updates/expectedPublisher), así que no se ejecuta ninguno";
        return resultado;
    }
    Verificacion verificacion(ruta);
    LONG estado = verificacion.estado();
    // The certificate is only valid while verificacion lives, so its name is copied at once. The
    // result carries the signer even when it is invalid.
    PCCERT_CONTEXT firmante = verificacion.firmante();
    if (firmante)
        resultado.firmante = nombreDe(firmante);
    // A root that only the settings' extra CA file trusts: the digest and the signature were
    // already checked, so only the chain is built again against those roots.
    if (estado == CERT_E_UNTRUSTEDROOT && firmante && !archivoCaExtra.empty() &&
        confiaEnCaExtra(firmante, archivoCaExtra))
        estado = ERROR_SUCCESS;
    if (estado != ERROR_SUCCESS) {
        resultado.motivo = motivoDe(estado);
        return resultado;
    }
    // The comparison is exact, so names that differ only in letter case do not match.
    if (resultado.firmante != editorEsperado) {
        resultado.motivo = L"el instalador está firmado por «" + resultado.firmante + L"» y no por «" +
                           editorEsperado + L"»";
        return resultado;
    }
    resultado.valida = true;
    return resultado;
}

} // namespace firmawin
