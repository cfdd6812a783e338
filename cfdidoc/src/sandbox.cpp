#include "sandbox.h"

#include "CfdiDoc.h"
#include "messages.h"
#include "module_path.h"
#include "pac.h"
#include "read_file.h"
#include "sandbox_rules.h"
#include "tfd.h"
#include "xmlutil.h"

#include <openssl/x509.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

namespace cfdidoc {

namespace {

// A missing file is a build or installation fault; any other failure (permissions, a folder
// at the name) needs its own reason, or the operator looks for a file that is there.
std::string unreadableMessage(const char* what, const std::string& path, int error) {
    if (error == ENOENT)
        return std::string("No se encontr\xC3\xB3 ") + what + " del servicio de timbrado de prueba: " + path;
    return std::string("No se pudo leer ") + what + " del servicio de timbrado de prueba " + path + ": " +
           readFailureReason(error) + ".";
}

std::shared_ptr<const SandboxCredentials> readCredentials(const std::string& folder, std::string* error) {
    const std::string cerPath = folder + "/pac.cer";
    const std::string keyPath = folder + "/pac.key.pem";
    std::string der;
    if (const int readError = readWholeFile(cerPath, &der)) {
        *error = unreadableMessage("el certificado", cerPath, readError);
        return nullptr;
    }
    auto credentials = std::make_shared<SandboxCredentials>();
    credentials->certificate = crypto::certificateFromDer(der);
    if (!credentials->certificate) {
        *error = "El certificado del servicio de timbrado de prueba no es v\xC3\xA1lido: " + cerPath;
        return nullptr;
    }
    std::string pem;
    if (const int readError = readWholeFile(keyPath, &pem)) {
        crypto::wipe(pem);
        *error = unreadableMessage("la llave", keyPath, readError);
        return nullptr;
    }
    credentials->key = crypto::privateKeyFromPem(pem, "");
    crypto::wipe(pem);
    if (!credentials->key || !crypto::keyMatchesCertificate(credentials->key.get(), credentials->certificate.get())) {
        *error = "La llave del servicio de timbrado de prueba no corresponde a su certificado: " + keyPath;
        return nullptr;
    }
    credentials->certificateNumber = crypto::satCertificateNumber(credentials->certificate.get());
    credentials->rfc = crypto::certificateRfc(credentials->certificate.get());
    if (credentials->rfc.empty()) credentials->rfc = kSandboxDefaultRfc;
    return credentials;
}

}  // namespace

std::shared_ptr<const SandboxCredentials> loadSandboxCredentials(const std::string& folder, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const SandboxCredentials>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(folder);
    if (found != cache.end()) return found->second;
    std::string message;
    auto credentials = readCredentials(folder, &message);
    if (!credentials) {
        if (error) *error = message;
        return nullptr;
    }
    cache.emplace(folder, credentials);
    return credentials;
}

std::string sandboxCredentialsFolder() {
    // The library does not move while loaded; asking the loader again for every stamp is waste.
    static const std::string folder = moduleDirectory() + "/sandbox-pac";
    return folder;
}

SandboxStampingService::SandboxStampingService(std::shared_ptr<const SandboxCredentials> credentials,
                                               Clock clock)
    : credentials_(std::move(credentials)), clock_(std::move(clock)) {}

StampResult SandboxStampingService::stamp(const std::string& sealedXmlUtf8) {
    try {
        XmlDocPtr doc = xmlFromString(sealedXmlUtf8);
        if (!doc) return StampResult::failed(CFDIDOC_E_DOCUMENT, "CFDI33000: El XML del comprobante no está bien formado.");
        // A CFDI has no DTD; refusing one keeps entity tricks out of the parser's reach.
        const std::string prefix = sandbox::cfdiCodePrefix(doc.get());
        if (doc->intSubset || doc->extSubset)
            return StampResult::failed(CFDIDOC_E_DOCUMENT, prefix + "000: El XML del comprobante no debe declarar un DOCTYPE.");
        if (findTimbre(xmlDocGetRootElement(doc.get())) != nullptr)
            return StampResult::failed(CFDIDOC_E_DOCUMENT, prefix + "160: El comprobante ya tiene un tfd:TimbreFiscalDigital.");

        // The system clock, not time(): on Linux time() may read a coarse clock a few
        // milliseconds behind the one the caller dated its document with, and a stamp dated a
        // second before its document is refused.
        const std::time_t now = clock_ ? clock_()
                                       : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        const auto findings = sandbox::checkDocument(doc.get(), now);
        if (!findings.empty()) return StampResult::failed(CFDIDOC_E_DOCUMENT, sandbox::formatFindings(findings));

        TimbreFiscalDigital tfd;
        tfd.uuid = newUuidV4();
        tfd.fechaTimbrado = sandbox::formatLocalDateTime(now);
        tfd.rfcProvCertif = credentials_->rfc;
        tfd.leyenda = kSandboxLeyenda;
        tfd.selloCFD = xmlAttribute(xmlDocGetRootElement(doc.get()), "Sello");
        tfd.noCertificadoSAT = credentials_->certificateNumber;
        const std::string cadena = tfdCadenaOriginal(tfd);
        tfd.selloSAT = crypto::base64Encode(crypto::signSha256(credentials_->key.get(), cadena));
        appendTimbre(doc.get(), tfd);

        StampResult result;
        result.stampedXml = xmlToString(doc.get());
        result.uuid = tfd.uuid;
        result.fechaTimbrado = tfd.fechaTimbrado;
        result.rfcProvCertif = tfd.rfcProvCertif;
        result.leyenda = tfd.leyenda;
        result.selloCFD = tfd.selloCFD;
        result.noCertificadoSAT = tfd.noCertificadoSAT;
        result.selloSAT = tfd.selloSAT;
        result.tfdCadena = cadena;
        return result;
    } catch (const std::exception& e) {
        return StampResult::failed(CFDIDOC_E_INTERNAL, std::string("Error interno del servicio de timbrado de prueba: ") + e.what());
    }
}

ProbeResult SandboxStampingService::probe() {
    return {0, "Servicio de timbrado de pruebas sin conexi\xC3\xB3n (sandbox): no usa la red ni una cuenta y sus "
               "timbres no tienen validez fiscal. Para timbrar con validez configure un proveedor (finkok o sw)."};
}

std::unique_ptr<StampingService> makeStampingService(const std::string& name, const std::string& user,
                                                     const std::string& password, std::string* error) {
    if (isRemoteService(name)) return makeRemoteStampingService(name, user, password, error);
    // The sandbox has no accounts: it never looks at the user or the password.
    if (!name.empty() && name != "sandbox") {
        if (error) *error = "Servicio de timbrado no disponible: " + shown(name);
        return nullptr;
    }
    std::string message;
    auto credentials = loadSandboxCredentials(sandboxCredentialsFolder(), &message);
    if (!credentials) {
        if (error) *error = message;
        return nullptr;
    }
    return std::make_unique<SandboxStampingService>(std::move(credentials));
}

}  // namespace cfdidoc
