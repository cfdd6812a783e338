#pragma once
// The sealed XML kept beside the receipt while a remote provider's verdict is not known.
//
// A provider recognises a receipt sent again only by its exact bytes, and sealing the same
// document again later may give other bytes (another Fecha, another certificate). So the bytes
// are put on disk before they leave, under outPath + ".pendiente", and stay there until the
// outcome is known: removed once the receipt is written or certainly was not stamped, kept
// when the answer was lost, so that CfdiDoc_RecuperaPendiente can ask for the same bytes'
// stamp instead of a receipt being issued twice.
//
// The file records where the bytes went, because only that service and account can hand
// back their stamp: a header of "key=value" lines, then an empty line, then the bytes:
//
//   CFDIDOC-PENDIENTE 1
//   servicio=finkok
//   usuario=cuenta@empresa.mx
//   enviado=2024-01-15T18:04:05Z
//   sha256=<64 lower-case hex digits of the bytes>
//   longitud=<number of bytes>
//
//   <?xml ...the sealed XML, byte for byte as sent...
//
// Values are UTF-8 with '%', control characters and DEL written as %XX. Never a password or
// a token. A file written before the header existed is the bare XML; its service is unknown.
#include "output_files.h"
#include "stamping.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace cfdidoc {

inline constexpr const char* kPendingSuffix = ".pendiente";

// What a pending file holds.
struct PendingRecord {
    std::string sealedXml;
    bool provenanceKnown = false;  // false for a file of the older, bare form
    std::string service;           // as CfdiDoc_SetStampingService names it
    std::string user;              // the account's user; empty for a token
    std::optional<std::time_t> sentAt;
    std::string sha256;            // of sealedXml, lower-case hex
};

// "AAAA-MM-DDThh:mm:ssZ", as the header's enviado.
std::string utcTimestamp(std::time_t t);

// The file's bytes for a record (sha256 is computed here).
std::string formatPending(const PendingRecord& record);

// The record in a file's bytes. Throws Failure(CFDIDOC_E_DOCUMENT) naming shownPath when
// the header is broken or the bytes are not those it records (a cut or altered file).
PendingRecord parsePending(const std::string& bytes, const std::string& shownPath);

class PendingFile {
public:
    // path as the platform's file functions want it, shownPath as messages name it (UTF-8).
    // An inactive pending file (a service that is not remote) does nothing at all.
    PendingFile(std::string path, std::string shownPath, bool active);

    const std::string& path() const { return path_; }
    const std::string& shownPath() const { return shownPath_; }
    bool active() const { return active_; }

    // Before anything is sealed. Throws Failure: CFDIDOC_E_WRITE when the name holds something
    // other than a regular file, or cannot be examined; CFDIDOC_E_UNKNOWN_RESULT when a pending
    // file is there: an earlier send of this receipt has no known outcome.
    void refuseIfPresent() const;

    // Written whole, forced to the disk with its folder, never over another file. Throws
    // Failure (CFDIDOC_E_WRITE, or CFDIDOC_E_UNKNOWN_RESULT when another call's pending file
    // took the name meanwhile); then nothing has been sent.
    void write(const std::string& sealedXml, const std::string& service, const std::string& user) const;

    // Removes the file; a failure is ignored, since a pending file left over only makes a later
    // call ask the provider for a stamp it already has.
    void remove() const;

    // reason + where the sealed XML is kept and what to do, for failures that keep it.
    std::string keptForRecovery(const std::string& reason) const;
    std::string keptForRetry(const std::string& reason) const;

private:
    std::string path_;
    std::string shownPath_;
    bool active_;
};

// For CfdiDoc_ProcesaDocumento: keeps the sealed XML as the pending file (for a remote
// service, recording its name and the account's user), has it stamped, and settles the pending
// file by the outcome. A remote service's failure is thrown as Failure: its own code, after
// removing the pending file, when the receipt certainly was not stamped;
// CFDIDOC_E_UNKNOWN_RESULT, keeping it, otherwise. Any other service's result is returned as
// it came.
StampResult stampKeepingPending(const PendingFile& pending, StampingService& service, const std::string& sealedXml,
                                const std::string& serviceName, const std::string& user);

// The receipt's files in the order they are placed: the QR bitmap, then the XML.
std::vector<OutputFile> receiptFiles(const std::string& out, const std::string& shownOut, std::string_view bmp,
                                     std::string_view xml);

}  // namespace cfdidoc
