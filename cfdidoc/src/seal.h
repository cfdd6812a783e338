#pragma once
// The CSD side of sealing: open the certificate and the key, check they belong together,
// sign. Each step fails with its own code.
#include "crypto.h"

#include <ctime>
#include <memory>
#include <string>

namespace cfdidoc {

// An opened CSD. Copies share one immutable set of OpenSSL objects, so a credential taken from
// the process-wide cache stays valid while another thread replaces that cache.
class Credential {
public:
    struct Parts {
        crypto::X509Ptr certificate;
        crypto::PKeyPtr key;
        std::string certificateDer;
        std::string certificateBase64;  // the Certificado attribute
        std::string number;             // NoCertificado
        // The certificate's validity, read once: every receipt of a run is checked against it.
        std::time_t notBefore = 0, notAfter = 0;
    };

    Credential() = default;
    explicit Credential(std::shared_ptr<const Parts> parts) : parts_(std::move(parts)) {}

    X509* certificate() const { return parts_->certificate.get(); }
    EVP_PKEY* key() const { return parts_->key.get(); }
    const std::string& certificateDer() const { return parts_->certificateDer; }
    const std::string& certificateBase64() const { return parts_->certificateBase64; }
    const std::string& number() const { return parts_->number; }
    std::time_t notBefore() const { return parts_->notBefore; }
    std::time_t notAfter() const { return parts_->notAfter; }

private:
    std::shared_ptr<const Parts> parts_;
};

// Throws Failure: CFDIDOC_E_CERTIFICATE, CFDIDOC_E_KEY, CFDIDOC_E_PASSWORD or
// CFDIDOC_E_KEY_MISMATCH. Paths are the platform's; shownCer/shownKey are how messages name
// them. The password is only read.
//
// The last credential opened successfully is kept for the life of the library, keyed by the
// certificate's bytes, the key file's bytes and a salted digest of the password: issuing a
// payroll with one CSD decrypts the key once. Any difference in the three opens afresh, so a
// wrong password still fails as before. The password itself is never kept.
Credential openCredential(const std::string& cerPath, const std::string& keyPath,
                          const std::string& password, const std::string& shownCer,
                          const std::string& shownKey);

// Throws Failure(CFDIDOC_E_CERTIFICATE_DATE) when the document's Fecha (local time of the
// place of issue, "YYYY-MM-DDThh:mm:ss") lies outside the certificate's validity, and
// Failure(CFDIDOC_E_DOCUMENT) when Fecha has another form.
void checkValidOn(const Credential& credential, const std::string& fecha);

// Throws Failure(CFDIDOC_E_CERTIFICATE_DATE) when `now` lies outside the certificate's
// validity: a CSD that has expired (or is not valid yet) seals nothing SAT accepts.
void checkValidAt(const Credential& credential, std::time_t now);

}  // namespace cfdidoc
