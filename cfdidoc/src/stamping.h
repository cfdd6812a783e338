#pragma once
// The stamping service seam: a sealed CFDI goes in, a stamped one (or a rejection) comes out.
// The offline sandbox is one implementation; a real PAC's web service is another.
//
// The sandbox's own stamping certificate is made at build time (cfdidoc/GenerateCerts.cmake):
// <folder of the library>/sandbox-pac/pac.cer (DER) and pac.key.pem (PEM, unencrypted and
// readable by every user: a throwaway key made per build tree, worthless outside the sandbox;
// open it with crypto::privateKeyFromPem(pem, "")). Failure codes are the CFDIDOC_E_* of CfdiDoc.h:
// CFDIDOC_E_DOCUMENT for a broken rule, CFDIDOC_E_SERVICE / CFDIDOC_E_ACCOUNT for the service;
// a remote provider's further codes are listed in pac.h.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace cfdidoc {

struct StampResult {
    int code = 0;            // 0 stamped; otherwise a failure code of CfdiDoc.h
    std::string error;       // Spanish text naming the rule and the attribute
    std::string stampedXml;  // UTF-8 document with tfd:TimbreFiscalDigital in cfdi:Complemento
    std::string uuid;
    std::string fechaTimbrado;
    std::string rfcProvCertif;
    std::string leyenda;
    std::string selloCFD;
    std::string noCertificadoSAT;
    std::string selloSAT;
    std::string tfdCadena;   // cadena original of the TimbreFiscalDigital

    static StampResult failed(int code, std::string error) {
        StampResult result;
        result.code = code;
        result.error = std::move(error);
        return result;
    }
};

// What a connection check (CfdiDoc_ProbarServicio) found: CFDIDOC_OK, CFDIDOC_E_ACCOUNT,
// CFDIDOC_E_CREDIT, CFDIDOC_E_SERVICE or CFDIDOC_E_TLS, and a Spanish text for the operator
// (also on success). Never holds the account's password or token.
struct ProbeResult {
    int code = 0;
    std::string message;
};

class StampingService {
public:
    virtual ~StampingService() = default;
    virtual StampResult stamp(const std::string& sealedXmlUtf8) = 0;
    // Reaches the service and has it accept the account without stamping anything.
    virtual ProbeResult probe() = 0;
    // Whether the receipt travels to a provider whose answer can be lost after it arrived:
    // then the caller keeps the sealed bytes until the outcome is known (pending.h).
    virtual bool remote() const { return false; }
    // For bytes sent before with no known outcome: their stamp if the provider made one,
    // otherwise a stamp made now for the same bytes; never a second stamp. Same results as
    // stamp().
    virtual StampResult recover(const std::string& sealedXmlUtf8) { return stamp(sealedXmlUtf8); }
    // Whether recover()'s refusal of the document (seal, RFC, date, content) shows the bytes
    // sent first at sentAt (unknown for an older pending file) were never stamped. Not so where
    // the provider forgets earlier sendings after a while and then judges them as new.
    virtual bool refusalProvesUnstamped(std::optional<std::time_t> /*sentAt*/) const { return true; }
};

// name: "sandbox" (also for empty) or a configured real service. Null with *error set when
// the name is unknown or the service cannot start (its certificate missing, say).
std::unique_ptr<StampingService> makeStampingService(const std::string& name,
                                                     const std::string& user,
                                                     const std::string& password,
                                                     std::string* error);

}  // namespace cfdidoc
