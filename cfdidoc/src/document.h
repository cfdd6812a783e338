#pragma once
// One CFDI being built: its element tree, its stamping account and service, and the outcome
// of its last operation.
#include "CfdiDoc.h"
#include "node.h"
#include "seal.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace cfdidoc {

class PendingFile;
struct PendingRecord;
struct StampResult;
class StampingService;

// What a stamped receipt's values are made of besides the stamp itself: read from the
// document when it was just sealed, from the pending XML when it is recovered.
struct SealedFacts {
    std::string version, serie, folio, fecha, noCertificado, sello, cadena;
    std::string rfcEmisor, rfcReceptor, total;
};

class Document {
public:
    explicit Document(const VersionSchema& schema);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const VersionSchema& schema() const { return *schema_; }
    Node& root() { return *root_; }

    // Texts in UTF-8; the password is overwritten when replaced and when the document goes.
    void setAccount(const std::string& user, const std::string& password);
    void setService(const std::string& name) { service_ = name; }
    const std::string& service() const { return service_; }
    // CfdiDoc_SetNoOverwrite: never replace a receipt's files, refuse before sending instead.
    void setNoOverwrite(bool on) { noOverwrite_ = on; }

    // An export of another CFDI version was called on this document. Its values are not
    // taken; the first such call is kept and refuses every later process (CFDIDOC_E_ARGUMENT):
    // a receipt missing what the caller meant to set must not be stamped.
    void recordVersionMisuse(const std::string& exportName);

    // Arguments as the caller passed them (Windows-1252, null = absent). Each returns a
    // CFDIDOC_* code and leaves the reason in value 2 when it fails; nothing escapes.
    int process(const char* cerPath, const char* keyPath, const char* password, const char* outPath);
    int checkCredential(const char* cerPath, const char* keyPath, const char* password);
    // CfdiDoc_RecuperaPendiente and CfdiDoc_LeePendiente (defined in recovery.cpp).
    int recover(const char* pendingPath, const char* outPath);
    int readPending(const char* pendingPath);
    // CfdiDoc_LeeTimbrado (recovery.cpp).
    int readStamped(const char* xmlPath);
    // CfdiDoc_ProbarServicio: the service's answer to the account; value 2 says it, also on
    // success.
    int probeService();

    struct Sealed {
        std::string xml;     // UTF-8 serialisation, ready for the stamping service
        std::string cadena;  // what the seal signs
        std::string sello;
    };
    // Completes NoCertificado, Certificado and Sello with the credential. Throws Failure
    // (CFDIDOC_E_DOCUMENT) naming the first missing required attribute or node.
    Sealed seal(const Credential& credential);

    // Value 1..CFDIDOC_VALUE_COUNT as Windows-1252; null outside that range.
    const char* value(int index) const;
    int lastCode() const { return lastCode_; }
    // Reason of the last failure in UTF-8; empty after a success.
    const std::string& lastError() const { return lastError_; }

private:
    void startOperation();
    // The document's service with its account; throws Failure (CFDIDOC_E_SERVICE) when the
    // name is unknown or the service cannot start.
    std::unique_ptr<StampingService> stampingService() const;
    int fail(int code, const std::string& messageUtf8);
    // Starts an operation and runs body, turning whatever it throws into fail(): a Failure as
    // it is, anything else as an internal error while doing `what` ("procesar el comprobante").
    template <typename Body>
    int guarded(const char* what, Body&& body);
    void setValue(int index, const std::string& utf8);
    int processOrThrow(const char* cerPath, const char* keyPath, const std::string& password,
                       const char* outPath);
    int recoverOrThrow(const char* pendingPath, const char* outPath);
    int readPendingOrThrow(const char* pendingPath);
    int readStampedOrThrow(const char* xmlPath);
    // Pending file to record, checked whole; the file is never changed. Throws Failure.
    PendingRecord loadPending(const PendingFile& pending, SealedFacts* facts) const;
    // Values 3, 5, 10 and 12..18 from the sealed receipt's facts.
    void setSealedValues(const SealedFacts& facts);
    // After a stamp: the QR, the receipt's files in place, the pending file gone, values 1..21.
    int finishStamp(const SealedFacts& facts, const StampResult& stamp, const PendingFile& pending,
                    const std::string& out, const char* outPath);
    // The receipt's files at out; with noOverwrite_ a name found taken keeps the stamped
    // files under a name of their own (see CfdiDoc.h). Throws Failure.
    void placeReceipt(const PendingFile& pending, const std::string& out, const std::string& shownOut,
                      std::string_view bmp, const StampResult& stamp) const;

    const VersionSchema* schema_;
    std::unique_ptr<Node> root_;
    std::string user_;
    std::string password_;
    std::string service_;
    std::string versionMisuse_;  // reason in UTF-8; empty while every export fitted
    bool stamped_ = false;
    bool noOverwrite_ = false;
    int lastCode_ = 0;
    std::string lastError_;
    std::array<std::string, CFDIDOC_VALUE_COUNT + 1> values_;  // index 0 unused; Windows-1252
};

}  // namespace cfdidoc
