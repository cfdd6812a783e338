#pragma once
// The offline sandbox stamping service: checks a sealed CFDI the way a certification provider
// does and, when every rule holds, adds a TimbreFiscalDigital signed with its own throwaway
// certificate. Its stamps carry a legend saying they have no fiscal validity.
#include "crypto.h"
#include "stamping.h"

#include <ctime>
#include <functional>
#include <memory>

namespace cfdidoc {

inline constexpr const char* kSandboxLeyenda = "Timbre de prueba sin validez fiscal";
inline constexpr const char* kSandboxDefaultRfc = "SPR190613I52";

// The sandbox's certificate and key, loaded once and shared (read-only) by every instance.
struct SandboxCredentials {
    crypto::X509Ptr certificate;
    crypto::PKeyPtr key;
    std::string certificateNumber;  // NoCertificadoSAT
    std::string rfc;                // RfcProvCertif
};

// Reads <folder>/pac.cer (DER) and <folder>/pac.key.pem (unencrypted PEM). Null with *error
// set on failure: a Spanish text naming the missing, unreadable (with the system's reason) or
// broken file. Results are cached per
// folder for the life of the process, so repeated services do not re-read the files.
std::shared_ptr<const SandboxCredentials> loadSandboxCredentials(const std::string& folder,
                                                                 std::string* error);

class SandboxStampingService : public StampingService {
public:
    using Clock = std::function<std::time_t()>;

    // clock gives the stamping time; the system clock when empty. Tests pass a fixed one.
    explicit SandboxStampingService(std::shared_ptr<const SandboxCredentials> credentials,
                                    Clock clock = {});

    // Never throws: every failure comes back as a code of CfdiDoc.h and a Spanish text.
    StampResult stamp(const std::string& sealedXmlUtf8) override;
    // Always CFDIDOC_OK: there is no network and no account to check.
    ProbeResult probe() override;

private:
    std::shared_ptr<const SandboxCredentials> credentials_;
    Clock clock_;
};

// Folder where the library's sandbox certificate lives: <library folder>/sandbox-pac.
std::string sandboxCredentialsFolder();

}  // namespace cfdidoc
