#pragma once
// The CSD side of sealing: open the certificate and the key, check they belong together,
// sign. Each step fails with its own code.
#include "crypto.h"

#include <ctime>
#include <string>

namespace cfdidoc {

struct Credential {
    crypto::X509Ptr certificate;
    crypto::PKeyPtr key;
    std::string certificateDer;
    std::string number;  // NoCertificado
};

// Throws Failure: CFDIDOC_E_CERTIFICATE, CFDIDOC_E_KEY, CFDIDOC_E_PASSWORD or
// CFDIDOC_E_KEY_MISMATCH. Paths are the platform's; shownCer/shownKey are how messages name
// them. The password is only read.
Credential openCredential(const std::string& cerPath, const std::string& keyPath,
                          const std::string& password, const std::string& shownCer,
                          const std::string& shownKey);

// Throws Failure(CFDIDOC_E_CERTIFICATE_DATE) when the document's Fecha (local time of the
// place of issue, "YYYY-MM-DDThh:mm:ss") lies outside the certificate's validity, and
// Failure(CFDIDOC_E_DOCUMENT) when Fecha has another form.
void checkValidOn(const Credential& credential, const std::string& fecha);

// Whole file into memory; false when it cannot be read.
bool readFile(const std::string& path, std::string* contents);

}  // namespace cfdidoc
