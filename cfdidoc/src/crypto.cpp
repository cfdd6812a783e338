#include "crypto.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace cfdidoc::crypto {
namespace {

struct BioFree { void operator()(BIO* p) const { BIO_free(p); } };
struct SigFree { void operator()(X509_SIG* p) const { X509_SIG_free(p); } };
struct P8Free { void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); } };
struct MdCtxFree { void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); } };
struct BnFree { void operator()(BIGNUM* p) const { BN_free(p); } };
struct OsslFree { void operator()(char* p) const { OPENSSL_free(p); } };
struct Utf8Free { void operator()(unsigned char* p) const { OPENSSL_free(p); } };

// Failed OpenSSL calls leave their reasons queued; they must not leak into the next call.
struct ErrorQueueGuard { ~ErrorQueueGuard() { ERR_clear_error(); } };

std::time_t toTime(const ASN1_TIME* t) {
    std::tm tm{};
    if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return timegm(&tm);
#endif
}

int pemPassword(char* buf, int size, int /*rwflag*/, void* user) {
    const auto* password = static_cast<const std::string*>(user);
    int n = static_cast<int>(std::min<std::size_t>(password->size(), static_cast<std::size_t>(size)));
    std::copy_n(password->data(), n, buf);
    return n;
}

}  // namespace

std::string base64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        char c = clean[i];
        bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (c == '=') {
            if (i + 2 < clean.size()) return std::nullopt;
            ++padding;
        } else if (padding > 0 || !(alnum || c == '+' || c == '/')) {
            return std::nullopt;
        }
    }
    std::string out(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

X509Ptr certificateFromDer(const std::string& der) {
    ErrorQueueGuard guard;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    return cert;
}

std::string satCertificateNumber(X509* cert) {
    ErrorQueueGuard guard;
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    std::unique_ptr<BIGNUM, BnFree> bn(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!bn) return {};
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn.get())), '\0');
    BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    bool digits = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (digits) return bytes;
    // Not a SAT-style serial: fall back to its decimal value.
    std::unique_ptr<char, OsslFree> dec(BN_bn2dec(bn.get()));
    return dec ? std::string(dec.get()) : std::string();
}

std::string certificateRfc(X509* cert) {
    ErrorQueueGuard guard;
    X509_NAME* subject = X509_get_subject_name(cert);
    int index = X509_NAME_get_index_by_NID(subject, NID_x500UniqueIdentifier, -1);
    if (index < 0) return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, data);
    if (n < 0) return {};
    std::unique_ptr<unsigned char, Utf8Free> holder(utf8);
    std::string value(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
    // "RFC / RFC of the legal representative": the issuer's RFC is the first token.
    auto begin = value.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    auto end = value.find_first_of(" /", begin);
    return value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::time_t certificateNotBefore(X509* cert) { return toTime(X509_get0_notBefore(cert)); }
std::time_t certificateNotAfter(X509* cert) { return toTime(X509_get0_notAfter(cert)); }

PKeyPtr openPkcs8Der(const std::string& der, const std::string& password, KeyOpenError* why) {
    ErrorQueueGuard guard;
    KeyOpenError ignored;
    if (why == nullptr) why = &ignored;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509_SIG, SigFree> sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size())));
    if (!sig) {
        *why = KeyOpenError::NotAKey;
        return nullptr;
    }
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> info(
        PKCS8_decrypt(sig.get(), password.data(), static_cast<int>(password.size())));
    if (!info) {
        *why = KeyOpenError::WrongPassword;
        return nullptr;
    }
    PKeyPtr key(EVP_PKCS82PKEY(info.get()));
    *why = key ? KeyOpenError::None : KeyOpenError::NotAKey;
    return key;
}

PKeyPtr privateKeyFromPkcs8Der(const std::string& der, const std::string& password) {
    std::string copy = password;
    PKeyPtr key = openPkcs8Der(der, copy, nullptr);
    wipe(copy);
    return key;
}

PKeyPtr privateKeyFromPem(const std::string& pem, const std::string& password) {
    ErrorQueueGuard guard;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    // A callback, never a null one: OpenSSL would otherwise prompt on the terminal.
    std::string copy = password;
    PKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, pemPassword, &copy));
    wipe(copy);
    return key;
}

bool keyMatchesCertificate(EVP_PKEY* key, X509* cert) {
    ErrorQueueGuard guard;
    EVP_PKEY* publicKey = X509_get0_pubkey(cert);
    return key != nullptr && publicKey != nullptr && EVP_PKEY_eq(publicKey, key) == 1;
}

bool keySignsForCertificate(EVP_PKEY* key, X509* cert) {
    static const std::string kTrial = "CfdiDoc: firma de prueba de la llave privada";
    try {
        return verifySha256(X509_get0_pubkey(cert), kTrial, signSha256(key, kTrial));
    } catch (const std::runtime_error&) {
        return false;
    }
}

const EVP_MD* sha256() {
    // Never freed: it lives as long as the library, and a failed fetch falls back to the
    // implicit lookup.
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
}

std::string signSha256(EVP_PKEY* key, const std::string& data) {
    ErrorQueueGuard guard;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    const int maxSize = EVP_PKEY_get_size(key);
    if (!ctx || maxSize <= 0 || EVP_DigestSignInit(ctx.get(), nullptr, sha256(), nullptr, key) != 1)
        throw std::runtime_error("signing failed");
    std::string signature(static_cast<std::size_t>(maxSize), '\0');
    std::size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw std::runtime_error("signing failed");
    signature.resize(size);
    return signature;
}

bool verifySha256(EVP_PKEY* publicKey, const std::string& data, const std::string& signature) {
    ErrorQueueGuard guard;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return ctx && publicKey != nullptr &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, sha256(), nullptr, publicKey) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace cfdidoc::crypto
