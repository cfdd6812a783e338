#pragma once
// OpenSSL helpers shared by sealing and stamping. Every OpenSSL object lives in an RAII holder.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace cfdidoc::crypto {

struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct PKeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

std::string base64Encode(const std::string& bytes);
// nullopt when text is not valid base64.
std::optional<std::string> base64Decode(const std::string& text);

// DER X.509 bytes to a certificate; null when they do not parse.
X509Ptr certificateFromDer(const std::string& der);
// SAT's NoCertificado: the serial's bytes read as ASCII digits (20 digits for a CSD).
std::string satCertificateNumber(X509* cert);
// RFC the certificate was issued to (x500UniqueIdentifier, first token); empty when none.
std::string certificateRfc(X509* cert);
std::time_t certificateNotBefore(X509* cert);
std::time_t certificateNotAfter(X509* cert);

// Opens a PKCS#8 encrypted DER private key (SAT's .key) with its password; null when the
// password is wrong or the bytes are no such key. The password copy is wiped after use.
PKeyPtr privateKeyFromPkcs8Der(const std::string& der, const std::string& password);
// As privateKeyFromPkcs8Der, telling why it failed: the bytes are no encrypted PKCS#8 key,
// or they are and the password does not open them.
enum class KeyOpenError { None, NotAKey, WrongPassword };
PKeyPtr openPkcs8Der(const std::string& der, const std::string& password, KeyOpenError* why);
// Same for PEM, as the sandbox stamping key is kept.
PKeyPtr privateKeyFromPem(const std::string& pem, const std::string& password);
bool keyMatchesCertificate(EVP_PKEY* key, X509* cert);
// A trial signature verifies with the certificate's public key. A key file damaged inside its
// encryption may still open and carry the certificate's public half while its private numbers
// are wrong; only signing shows it.
bool keySignsForCertificate(EVP_PKEY* key, X509* cert);

// RSA PKCS#1 v1.5 with SHA-256; throws std::runtime_error on failure. Returns the raw signature.
// SHA-256, fetched from the default provider once: OpenSSL 3 looks EVP_sha256() up again on
// every use, and a receipt is digested several times.
const EVP_MD* sha256();

std::string signSha256(EVP_PKEY* key, const std::string& data);
bool verifySha256(EVP_PKEY* publicKey, const std::string& data, const std::string& signature);

// Overwrites the string's bytes before it is released.
void wipe(std::string& secret);

}  // namespace cfdidoc::crypto
