// A CSD's certificate file (DER), read as sealing reads it: its number, RFC and validity, and
// its public key checked against a signature.
#include "crypto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string der(reinterpret_cast<const char*>(data), size);
    namespace crypto = cfdidoc::crypto;
    crypto::X509Ptr cert = crypto::certificateFromDer(der);
    if (!cert) return 0;
    (void)crypto::satCertificateNumber(cert.get());
    (void)crypto::certificateRfc(cert.get());
    (void)crypto::certificateNotBefore(cert.get());
    (void)crypto::certificateNotAfter(cert.get());
    (void)crypto::base64Encode(der);
    // A key of a certificate is never trusted blindly: a wrong signature must not verify.
    if (crypto::verifySha256(X509_get0_pubkey(cert.get()), "cadena", std::string(256, '\x01'))) __builtin_trap();
    return 0;
}
