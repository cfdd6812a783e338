#pragma once
// The sealed XML kept beside the receipt while a remote provider's verdict is not known.
//
// A provider recognises a receipt sent again only by its exact bytes, and sealing the same
// document again later may give other bytes (another Fecha, another certificate). So the bytes
// are put on disk before they leave, under outPath + ".pendiente", and stay there until the
// outcome is known: removed once the receipt is written or certainly was not stamped, kept
// when the answer was lost, so that CfdiDoc_RecuperaPendiente can ask for the same bytes'
// stamp instead of a receipt being issued twice.
#include "output_files.h"
#include "stamping.h"

#include <string>
#include <vector>

namespace cfdidoc {

inline constexpr const char* kPendingSuffix = ".pendiente";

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

    // Written whole and forced to the disk like the receipt's XML. Throws Failure
    // (CFDIDOC_E_WRITE); then nothing has been sent.
    void write(const std::string& sealedXml) const;

    // Removes the file; a failure is ignored, since a pending file left over only makes a later
    // call ask the provider for a stamp it already has.
    void remove() const;

    // reason + where the sealed XML is kept and what to do, for failures that keep it.
    std::string keptForRecovery(const std::string& reason) const;
    std::string keptForRetry(const std::string& reason) const;

    // Places the receipt's files and then removes the pending file. When placing fails the
    // receipt is stamped all the same: the Failure (CFDIDOC_E_WRITE) says so and the pending
    // file stays for a later recovery.
    void placeAndRemove(const std::vector<OutputFile>& files, const std::string& uuid) const;

private:
    std::string path_;
    std::string shownPath_;
    bool active_;
};

// For CfdiDoc_ProcesaDocumento: keeps the sealed XML as the pending file (for a remote
// service), has it stamped, and settles the pending file by the outcome. A remote service's
// failure is thrown as Failure: its own code, after removing the pending file, when the receipt
// certainly was not stamped; CFDIDOC_E_UNKNOWN_RESULT, keeping it, otherwise. Any other
// service's result is returned as it came.
StampResult stampKeepingPending(const PendingFile& pending, StampingService& service, const std::string& sealedXml);

// The receipt's files in the order they are placed: the QR bitmap, then the XML.
std::vector<OutputFile> receiptFiles(const std::string& out, const std::string& shownOut, std::string_view bmp,
                                     std::string_view xml);

}  // namespace cfdidoc
