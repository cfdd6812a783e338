#include "sandbox.h"

#include "CfdiDoc.h"
#include "module_path.h"
#include "sandbox_rules.h"
#include "tfd.h"
#include "xmlutil.h"

#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace cfdidoc {

namespace {

constexpr const char* kCfdiNs = "http://www.sat.gob.mx/cfd/3";
constexpr const char* kTfdNs = "http://www.sat.gob.mx/TimbreFiscalDigital";

bool readFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::shared_ptr<const SandboxCredentials> readCredentials(const std::string& folder, std::string* error) {
    const std::string cerPath = folder + "/pac.cer";
    const std::string keyPath = folder + "/pac.key.pem";
    std::string der;
    if (!readFile(cerPath, &der)) {
        *error = "No se encontró el certificado del servicio de timbrado de prueba: " + cerPath;
        return nullptr;
    }
    auto credentials = std::make_shared<SandboxCredentials>();
    credentials->certificate = crypto::certificateFromDer(der);
    if (!credentials->certificate) {
        *error = "El certificado del servicio de timbrado de prueba no es válido: " + cerPath;
        return nullptr;
    }
    std::string pem;
    if (!readFile(keyPath, &pem)) {
        *error = "No se encontró la llave del servicio de timbrado de prueba: " + keyPath;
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

bool hasTimbre(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) return false;
    for (xmlNodePtr c = root->children; c; c = c->next) {
        if (!xmlIs(c, kCfdiNs, "Complemento")) continue;
        for (xmlNodePtr t = c->children; t; t = t->next)
            if (xmlIs(t, kTfdNs, "TimbreFiscalDigital")) return true;
    }
    return false;
}

StampResult failure(int code, std::string message) {
    StampResult result;
    result.code = code;
    result.error = std::move(message);
    return result;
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

std::string sandboxCredentialsFolder() { return moduleDirectory() + "/sandbox-pac"; }

SandboxStampingService::SandboxStampingService(std::shared_ptr<const SandboxCredentials> credentials,
                                               Clock clock)
    : credentials_(std::move(credentials)), clock_(std::move(clock)) {}

StampResult SandboxStampingService::stamp(const std::string& sealedXmlUtf8) {
    try {
        XmlDocPtr doc = xmlFromString(sealedXmlUtf8);
        if (!doc) return failure(CFDIDOC_E_DOCUMENT, "CFDI33000: El XML del comprobante no está bien formado.");
        // A CFDI has no DTD; refusing one keeps entity tricks out of the parser's reach.
        if (doc->intSubset || doc->extSubset)
            return failure(CFDIDOC_E_DOCUMENT, "CFDI33000: El XML del comprobante no debe declarar un DOCTYPE.");
        if (hasTimbre(doc.get()))
            return failure(CFDIDOC_E_DOCUMENT, "CFDI33160: El comprobante ya tiene un tfd:TimbreFiscalDigital.");

        const std::time_t now = clock_ ? clock_() : std::time(nullptr);
        const auto findings = sandbox::checkDocument(doc.get(), now);
        if (!findings.empty()) return failure(CFDIDOC_E_DOCUMENT, sandbox::formatFindings(findings));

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
        return failure(CFDIDOC_E_INTERNAL, std::string("Error interno del servicio de timbrado de prueba: ") + e.what());
    }
}

std::unique_ptr<StampingService> makeStampingService(const std::string& name, const std::string& /*user*/,
                                                     const std::string& /*password*/, std::string* error) {
    // The sandbox has no accounts: it never looks at the user or the password.
    if (!name.empty() && name != "sandbox") {
        if (error) *error = "Servicio de timbrado no disponible: " + name;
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
