#include "seal.h"

#include "CfdiDoc.h"
#include "failure.h"
#include "messages.h"
#include "read_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <ctime>
#include <cstdio>
#include <mutex>

namespace cfdidoc {
namespace {

// A CSD's certificate or key is a few kilobytes; anything far bigger is not one.
constexpr std::size_t kLargestCsdFile = 64 * 1024;

// Documents carry the local time of the place of issue; central Mexico is UTC-6 all year.
constexpr std::time_t kIssueZoneOffset = 6 * 3600;

std::string utcDate(std::time_t t) { return utcText(t, "%Y-%m-%d"); }

using Digest = std::array<unsigned char, 32>;

// The certificate and key files by path and identity.
struct FileSet {
    std::string cerPath, keyPath;
    FileIdentity cer, key;
    bool operator==(const FileSet&) const = default;

    // File times are kept to a clock tick of some milliseconds: a file rewritten in place
    // within one tick, at the same size, keeps its identity. Only files that had not changed
    // for a while when they were read are trusted by identity; a later change then falls in a
    // later tick. (Version control tools treat "racily clean" files the same way.)
    bool settledAt(std::time_t readAt) const {
        auto settled = [readAt](const FileIdentity& id) {
            return id.known && id.modified < readAt - 2 && id.changed < readAt - 2;
        };
        return settled(cer) && settled(key);
    }
};

// The one credential worth keeping: a payroll run seals every receipt with the same CSD.
class CredentialCache {
public:
    CredentialCache() {
        // Registers OpenSSL's own exit cleanup before this object's destructor, so the cached
        // key is freed while OpenSSL can still free it.
        OPENSSL_init_crypto(0, nullptr);
        usable_ = RAND_bytes(salt_.data(), static_cast<int>(salt_.size())) == 1;
    }
    ~CredentialCache() { OPENSSL_cleanse(salt_.data(), salt_.size()); }
    CredentialCache(const CredentialCache&) = delete;
    CredentialCache& operator=(const CredentialCache&) = delete;

    // Salted, so the digest kept beside the key cannot be looked up in a table of passwords.
    bool passwordDigest(const std::string& password, Digest* digest) const {
        if (!usable_) return false;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned int size = 0;
        bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, crypto::sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, salt_.data(), salt_.size()) == 1 &&
                  EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, digest->data(), &size) == 1 && size == digest->size();
        EVP_MD_CTX_free(ctx);
        return ok;
    }

    // Both files as they were when last read, looked at without reading them again.
    std::shared_ptr<const Credential::Parts> findUnchanged(const FileSet& files, const Digest& password) {
        if (!files.cer.known || !files.key.known) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!entry_ || !entry_->settled || !(entry_->files == files) ||
            CRYPTO_memcmp(entry_->password.data(), password.data(), password.size()) != 0)
            return nullptr;
        return entry_->parts;
    }

    std::shared_ptr<const Credential::Parts> find(const std::string& certificateDer,
                                                  const std::string& keyDer,
                                                  const Digest& password) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!entry_ || entry_->certificateDer != certificateDer || entry_->keyDer != keyDer ||
            CRYPTO_memcmp(entry_->password.data(), password.data(), password.size()) != 0)
            return nullptr;
        return entry_->parts;
    }

    // files as looked at before they were read: a change after that look shows at the next.
    void keep(const FileSet& files, std::time_t readAt, const std::string& keyDer, const Digest& password,
              std::shared_ptr<const Credential::Parts> parts) {
        auto entry = std::make_shared<Entry>();
        entry->files = files;
        entry->settled = files.settledAt(readAt);
        entry->certificateDer = parts->certificateDer;
        entry->keyDer = keyDer;
        entry->password = password;
        entry->parts = std::move(parts);
        std::lock_guard<std::mutex> lock(mutex_);
        entry_.swap(entry);
    }

private:
    struct Entry {
        FileSet files;
        bool settled = false;  // files may be judged by identity alone
        std::string certificateDer;
        std::string keyDer;  // still encrypted: the file's bytes
        Digest password{};
        std::shared_ptr<const Credential::Parts> parts;
        ~Entry() {
            crypto::wipe(keyDer);
            OPENSSL_cleanse(password.data(), password.size());
        }
    };

    std::mutex mutex_;
    std::array<unsigned char, 32> salt_{};
    bool usable_ = false;
    std::shared_ptr<Entry> entry_;
};

CredentialCache& credentialCache() {
    static CredentialCache cache;
    return cache;
}

std::shared_ptr<const Credential::Parts> openParts(std::string certificateDer,
                                                   int keyError, const std::string& keyDer,
                                                   const std::string& password,
                                                   const std::string& shownCer,
                                                   const std::string& shownKey) {
    auto c = std::make_shared<Credential::Parts>();
    c->certificateDer = std::move(certificateDer);
    c->certificate = crypto::certificateFromDer(c->certificateDer);
    if (!c->certificate)
        throw Failure(CFDIDOC_E_CERTIFICATE,
                      "El archivo " + shown(shownCer) + " no es un certificado X.509 en formato DER (.cer).");
    c->number = crypto::satCertificateNumber(c->certificate.get());
    c->notBefore = crypto::certificateNotBefore(c->certificate.get());
    c->notAfter = crypto::certificateNotAfter(c->certificate.get());

    if (keyError != 0)
        throw Failure(CFDIDOC_E_KEY, "No se pudo leer el archivo de la llave privada (.key) " + shown(shownKey) +
                                         ": " + readFailureReason(keyError) + ".");
    crypto::KeyOpenError why = crypto::KeyOpenError::None;
    c->key = crypto::openPkcs8Der(keyDer, password, &why);
    if (why == crypto::KeyOpenError::WrongPassword)
        throw Failure(CFDIDOC_E_PASSWORD,
                      "La contrase\xC3\xB1" "a de la llave privada no es correcta.");
    if (!c->key)
        throw Failure(CFDIDOC_E_KEY, "El archivo " + shown(shownKey) +
                                         " no es una llave privada PKCS#8 cifrada (.key).");
    if (!crypto::keyMatchesCertificate(c->key.get(), c->certificate.get()))
        throw Failure(CFDIDOC_E_KEY_MISMATCH,
                      "La llave privada no corresponde al certificado " + shown(c->number) + ".");
    if (!crypto::keySignsForCertificate(c->key.get(), c->certificate.get()))
        throw Failure(CFDIDOC_E_KEY, "La llave privada " + shown(shownKey) +
                                         " est\xC3\xA1 da\xC3\xB1" "ada: abre con su contrase\xC3\xB1" "a, pero su firma no "
                                         "se verifica con el certificado " + shown(c->number) +
                                         ". Use una copia sana del archivo .key.");
    c->certificateBase64 = crypto::base64Encode(c->certificateDer);
    return c;
}

}  // namespace

Credential openCredential(const std::string& cerPath, const std::string& keyPath,
                          const std::string& password, const std::string& shownCer,
                          const std::string& shownKey) {
    CredentialCache& cache = credentialCache();
    const std::time_t readAt = std::time(nullptr);
    const FileSet files{cerPath, keyPath, fileIdentity(cerPath), fileIdentity(keyPath)};
    Digest digest{};
    const bool digested = cache.passwordDigest(password, &digest);
    // Every receipt of a run opens the same CSD; reading both files again each time cost
    // more than the rest of opening them.
    if (digested) {
        if (auto unchanged = cache.findUnchanged(files, digest)) {
            OPENSSL_cleanse(digest.data(), digest.size());
            return Credential(std::move(unchanged));
        }
    }

    std::string certificateDer;
    if (const int cerError = readWholeFile(cerPath, &certificateDer, kLargestCsdFile))
        throw Failure(CFDIDOC_E_CERTIFICATE, "No se pudo leer el archivo del certificado (.cer) " + shown(shownCer) +
                                                 ": " + readFailureReason(cerError) + ".");
    std::string keyDer;
    const int keyError = readWholeFile(keyPath, &keyDer, kLargestCsdFile);
    const bool keyRead = keyError == 0;

    std::shared_ptr<const Credential::Parts> parts;
    try {
        if (digested && keyRead) parts = cache.find(certificateDer, keyDer, digest);
        if (!parts) {
            parts = openParts(std::move(certificateDer), keyError, keyDer, password, shownCer,
                              shownKey);
        }
        if (digested && keyRead) cache.keep(files, readAt, keyDer, digest, parts);
    } catch (...) {
        crypto::wipe(keyDer);
        OPENSSL_cleanse(digest.data(), digest.size());
        throw;
    }
    crypto::wipe(keyDer);
    OPENSSL_cleanse(digest.data(), digest.size());
    return Credential(std::move(parts));
}

void checkValidOn(const Credential& credential, const std::string& fecha) {
    std::tm tm{};
    char tail = 0;
    int n = std::sscanf(fecha.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon,
                        &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail);
    if (n != 6 || fecha.size() != 19)
        throw Failure(CFDIDOC_E_DOCUMENT, "El atributo Fecha de cfdi:Comprobante (" + shown(fecha) +
                                              ") no tiene la forma AAAA-MM-DDThh:mm:ss.");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
#ifdef _WIN32
    std::time_t local = _mkgmtime(&tm);
#else
    std::time_t local = timegm(&tm);
#endif
    std::time_t utc = local + kIssueZoneOffset;
    std::time_t from = credential.notBefore();
    std::time_t to = credential.notAfter();
    if (utc < from || utc > to)
        throw Failure(CFDIDOC_E_CERTIFICATE_DATE,
                      "La Fecha " + shown(fecha) + " del comprobante no est\xC3\xA1 dentro de la vigencia "
                      "del certificado " + shown(credential.number()) + " (" + utcDate(from) + " a " +
                      utcDate(to) + ").");
}

void checkValidAt(const Credential& credential, std::time_t now) {
    const std::time_t from = credential.notBefore();
    const std::time_t to = credential.notAfter();
    if (now > to)
        throw Failure(CFDIDOC_E_CERTIFICATE_DATE,
                      "El certificado " + shown(credential.number()) + " venci\xC3\xB3 el " + utcDate(to) +
                          "; tramite un CSD nuevo ante el SAT.");
    if (now < from)
        throw Failure(CFDIDOC_E_CERTIFICATE_DATE,
                      "El certificado " + shown(credential.number()) + " es v\xC3\xA1lido hasta el " +
                          utcDate(from) + ".");
}

}  // namespace cfdidoc
