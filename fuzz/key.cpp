// A CSD's private key: encrypted PKCS#8 DER as SAT issues it (first byte even) or PEM as the
// sandbox keeps its own (odd), opened with a fixed password. A key that opens makes a trial
// signature checked with its own public half, as opening a CSD does with the certificate's.
// The seeds are encrypted with one PBKDF2 iteration: SAT's 2048 would make every input that
// reaches the decryption cost a millisecond.
#include "crypto.h"
#include "fuzz_support.h"

#include <openssl/x509.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string bytes(input.rest());
    namespace crypto = cfdidoc::crypto;
    static const std::string kPassword = "12345678a";
    crypto::PKeyPtr key;
    if ((choice & 1) == 0) {
        crypto::KeyOpenError why = crypto::KeyOpenError::None;
        key = crypto::openPkcs8Der(bytes, kPassword, &why);
        if ((key != nullptr) != (why == crypto::KeyOpenError::None)) __builtin_trap();
    } else {
        key = crypto::privateKeyFromPem(bytes, kPassword);
    }
    // Far bigger keys than a CSD's only make the run slow.
    if (!key || EVP_PKEY_get_bits(key.get()) > 4096) return 0;
    try {
        const std::string signature = crypto::signSha256(key.get(), "||3.3|A|15||");
        (void)crypto::verifySha256(key.get(), "||3.3|A|15||", signature);
    } catch (const std::runtime_error&) {
        // A key that cannot sign is refused by its callers as damaged.
    }
    return 0;
}
