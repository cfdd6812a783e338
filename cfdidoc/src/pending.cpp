#include "pending.h"

#include "CfdiDoc.h"
#include "failure.h"
#include "messages.h"
#include "qr.h"

#include <filesystem>
#include <system_error>

namespace cfdidoc {

namespace {

constexpr const char* kPendingDescription = "el XML sellado pendiente";

}  // namespace

PendingFile::PendingFile(std::string path, std::string shownPath, bool active)
    : path_(std::move(path)), shownPath_(std::move(shownPath)), active_(active) {}

void PendingFile::refuseIfPresent() const {
    if (!active_) return;
    refuseUnusableOutput({path_, shownPath_, kPendingDescription, {}, true});
    std::error_code error;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(path_, error));
    if (present)
        throw Failure(CFDIDOC_E_UNKNOWN_RESULT,
                      "Resultado desconocido: un env\xC3\xADo anterior de este comprobante qued\xC3\xB3 sin respuesta y "
                      "su XML sellado sigue en " +
                          shown(shownPath_) +
                          ". Recupere su timbre (CfdiDoc_RecuperaPendiente) antes de volver a emitirlo.");
}

void PendingFile::write(const std::string& sealedXml) const {
    if (!active_) return;
    placeOutputFiles({{path_, shownPath_, kPendingDescription, sealedXml, true}});
}

void PendingFile::remove() const {
    if (!active_) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string PendingFile::keptForRecovery(const std::string& reason) const {
    return reason + " El comprobante pudo quedar timbrado: no lo emita de nuevo; su XML sellado se conserva en " +
           shown(shownPath_) + " para recuperar su timbre (CfdiDoc_RecuperaPendiente).";
}

std::string PendingFile::keptForRetry(const std::string& reason) const {
    return reason + " El XML sellado se conserva en " + shown(shownPath_) + " para intentarlo de nuevo.";
}

void PendingFile::placeAndRemove(const std::vector<OutputFile>& files, const std::string& uuid) const {
    if (!active_) {
        placeOutputFiles(files);
        return;
    }
    try {
        placeOutputFiles(files);
    } catch (const Failure& f) {
        throw Failure(f.code(), std::string(f.what()) + " El comprobante s\xC3\xAD qued\xC3\xB3 timbrado (UUID " + uuid +
                                    "): su XML sellado se conserva en " + shown(shownPath_) +
                                    " para recuperar el timbre cuando se pueda escribir (CfdiDoc_RecuperaPendiente).");
    }
    remove();
}

StampResult stampKeepingPending(const PendingFile& pending, StampingService& service, const std::string& sealedXml) {
    if (!service.remote()) return service.stamp(sealedXml);
    pending.write(sealedXml);
    StampResult result;
    try {
        result = service.stamp(sealedXml);
    } catch (const std::exception&) {
        throw Failure(CFDIDOC_E_INTERNAL, pending.keptForRecovery("Error interno al enviar el comprobante."));
    }
    if (result.code == CFDIDOC_OK && !result.stampedXml.empty()) return result;
    if (result.code == CFDIDOC_OK || result.code == CFDIDOC_E_UNKNOWN_RESULT) {
        const std::string reason = result.code == CFDIDOC_OK
                                       ? "Resultado desconocido: el servicio de timbrado no devolvi\xC3\xB3 el comprobante timbrado."
                                       : result.error;
        throw Failure(CFDIDOC_E_UNKNOWN_RESULT, pending.keptForRecovery(reason));
    }
    // Nothing reached the provider, or it refused: the receipt has no stamp and can be issued
    // again, sealed afresh if need be.
    pending.remove();
    throw Failure(result.code, result.error);
}

std::vector<OutputFile> receiptFiles(const std::string& out, const std::string& shownOut, std::string_view bmp,
                                     std::string_view xml) {
    return {{out + ".bmp", shownOut + ".bmp", kQrImageDescription, bmp, false},
            {out, shownOut, "el archivo", xml, true}};
}

}  // namespace cfdidoc
