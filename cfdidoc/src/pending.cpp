/*
 * Keeps a sealed receipt on disk while it may be at the stamping service, so a sending left
 * without an answer can have its stamp recovered instead of being issued again. formatPending
 * writes a header (magic line, escaped service and user, optional UTC send time, SHA-256, length),
 * then a blank line and the XML. parsePending reads that back, checking the header, the length and
 * the digest; bytes without the magic line are taken as bare XML of unknown provenance.
 * PendingFile writes the file before sending and refuses to write over one already there.
 * stampKeepingPending orders write, stamp and removal around StampingService::stamp.
 */
#include "pending.h"

#include "CfdiDoc.h"
#include "failure.h"
#include "messages.h"
#include "pac.h"
#include "qr.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace cfdidoc {

namespace {

constexpr const char* kPendingDescription = "el XML sellado pendiente";
constexpr std::string_view kMagic = "CFDIDOC-PENDIENTE 1\n";

// One header line per value: a user name with a line break in it must not forge another key.
std::string escaped(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes, DEL and '%' become %XX in uppercase hex, so a line break becomes "%0A"
        // and "50%" becomes "50%25". Escaping '%' itself makes unescaped an exact inverse.
        if (b < 0x20 || b == 0x7F || c == '%') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // A '%' needs two more characters: "%4" has size 2, and 0 + 2 >= 2 rejects it. Lowercase
        // digits are accepted as well.
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = hexDigit(value[i + 1]), low = hexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::time_t> utcFrom(const std::string& text) {
    std::tm tm{};
    char zone = 0;
    // Accepts only the 20-character form utcTimestamp writes, with a final 'Z' caught by %c. The
    // fields are then shifted to struct tm's base (years from 1900, months from 0) and read as
    // UTC, not local time.
    if (text.size() != 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon,
                                         &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return timegm(&tm);
#endif
}

// An empty text passes; parsePending checks the length of 64 separately.
bool isLowerHex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The unknown-result failure for a pending file left by an earlier sending, naming where its XML
// waits for recovery.
Failure presentFailure(const std::string& shownPath) {
    return Failure(CFDIDOC_E_UNKNOWN_RESULT,
                   "Resultado desconocido: un env\xC3\xADo anterior de este comprobante qued\xC3\xB3 sin respuesta y "
                   "su XML sellado sigue en " +
                       shown(shownPath) +
                       ". Recupere su timbre (CfdiDoc_RecuperaPendiente) antes de volver a emitirlo.");
}

}  // namespace

std::string utcTimestamp(std::time_t t) { return utcText(t, "%Y-%m-%dT%H:%M:%SZ"); }

std::string formatPending(const PendingRecord& record) {
    std::string out(kMagic);
    out += "servicio=" + escaped(record.service) + "\n";
    out += "usuario=" + escaped(record.user) + "\n";
    if (record.sentAt) out += "enviado=" + utcTimestamp(*record.sentAt) + "\n";
    // The digest is taken from the XML here, so any sha256 already in the record is not written.
    out += "sha256=" + pac::sha256Hex(record.sealedXml) + "\n";
    out += "longitud=" + std::to_string(record.sealedXml.size()) + "\n\n";
    out += record.sealedXml;
    return out;
}

PendingRecord parsePending(const std::string& bytes, const std::string& shownPath) {
    PendingRecord record;
    if (bytes.compare(0, kMagic.size(), kMagic) != 0) {
        // The bare sealed XML of a file written before the header existed.
        record.sealedXml = bytes;
        record.sha256 = pac::sha256Hex(bytes);
        return record;
    }
    const std::string named = "El archivo pendiente " + shown(shownPath);
    // Searching from the magic's own newline lets a header with no lines still end at once. Such a
    // file is then refused below as incomplete.
    const std::size_t headerEnd = bytes.find("\n\n", kMagic.size() - 1);
    if (headerEnd == std::string::npos)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " est\xC3\xA1 cortado: le falta el XML sellado. Se conserva como est\xC3\xA1.");
    bool haveService = false, haveUser = false;
    std::string length;
    // Each line up to the one ending at headerEnd is read. Lines without '=' and unknown keys are
    // skipped, and a repeated key keeps its last value. An unreadable send time leaves sentAt
    // empty instead of failing.
    for (std::size_t at = kMagic.size(); at < headerEnd + 1;) {
        const std::size_t end = bytes.find('\n', at);
        const std::string_view line(bytes.data() + at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::optional<std::string> value = unescaped(line.substr(equals + 1));
        if (!value)
            throw Failure(CFDIDOC_E_DOCUMENT, named + " tiene un encabezado da\xC3\xB1" "ado. Se conserva como est\xC3\xA1.");
        if (key == "servicio") {
            record.service = *value;
            haveService = true;
        } else if (key == "usuario") {
            record.user = *value;
            haveUser = true;
        } else if (key == "enviado") {
            record.sentAt = utcFrom(*value);
        } else if (key == "sha256") {
            record.sha256 = *value;
        } else if (key == "longitud") {
            length = *value;
        }
    }
    // Besides requiring the service and user keys, this caps the length at 12 digits, which keeps
    // std::stoull in range.
    if (!haveService || !haveUser || record.sha256.size() != 64 || !isLowerHex(record.sha256) || length.empty() ||
        length.find_first_not_of("0123456789") != std::string::npos || length.size() > 12)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " tiene un encabezado incompleto. Se conserva como est\xC3\xA1.");
    record.sealedXml = bytes.substr(headerEnd + 2);
    if (record.sealedXml.size() != std::stoull(length))
        throw Failure(CFDIDOC_E_DOCUMENT, named + " est\xC3\xA1 cortado o alterado: guarda " +
                                              std::to_string(record.sealedXml.size()) + " bytes del XML sellado y "
                                              "deben ser " + length + ". Se conserva como est\xC3\xA1.");
    if (pac::sha256Hex(record.sealedXml) != record.sha256)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " est\xC3\xA1 da\xC3\xB1" "ado: su XML sellado no corresponde al "
                                                  "resumen SHA-256 registrado. Se conserva como est\xC3\xA1.");
    // Only a headed file that passed every check has a known service, user and digest.
    record.provenanceKnown = true;
    return record;
}

PendingFile::PendingFile(std::string path, std::string shownPath, bool active)
    : path_(std::move(path)), shownPath_(std::move(shownPath)), active_(active) {}

void PendingFile::refuseIfPresent() const {
    if (!active_) return;
    // An inactive file never refuses. An active one refuses to start while refuseUnusableOutput
    // reports its path.
    if (refuseUnusableOutput({path_, shownPath_, kPendingDescription, {}, true})) throw presentFailure(shownPath_);
}

void PendingFile::write(const std::string& sealedXml, const std::string& service, const std::string& user) const {
    if (!active_) return;
    PendingRecord record;
    record.sealedXml = sealedXml;
    record.service = service;
    record.user = user;
    // The send time is taken just before writing, ahead of the sending itself. SW's 71-hour window
    // is measured from it.
    record.sentAt = std::time(nullptr);
    const std::string bytes = formatPending(record);
    std::error_code folderError;
    try {
        // Never over another call's pending file: its bytes may be at the provider already.
        folderError = placeOutputFiles({{path_, shownPath_, kPendingDescription, bytes, true}}, Placement::KeepExisting);
    } catch (const Failure& f) {
        // An existing file is another sending's pending receipt, so it is reported as such.
        if (f.code() == CFDIDOC_E_OUTPUT_EXISTS) throw presentFailure(shownPath_);
        throw;
    }
    // Sent only once the file's name is as durable as its bytes.
    if (folderError) {
        // The file is removed when its folder could not be made durable, and the receipt is not
        // sent.
        remove();
        throw Failure(CFDIDOC_E_WRITE, "No se pudo asegurar en el disco " + std::string(kPendingDescription) + " " +
                                           shown(shownPath_) + ": " + systemReason(folderError) +
                                           ". No se envi\xC3\xB3 el comprobante.");
    }
}

// Errors are ignored, so a missing file or an inactive PendingFile is not a failure.
void PendingFile::remove() const {
    if (!active_) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string PendingFile::keptForRecovery(const std::string& reason) const {
    return sentence(reason) + " El comprobante pudo quedar timbrado: no lo emita de nuevo; su XML sellado se conserva en " +
           shown(shownPath_) + " para recuperar su timbre (CfdiDoc_RecuperaPendiente).";
}

std::string PendingFile::keptForRetry(const std::string& reason) const {
    return sentence(reason) + " El XML sellado se conserva en " + shown(shownPath_) + " para intentarlo de nuevo.";
}

StampResult stampKeepingPending(const PendingFile& pending, StampingService& service, const std::string& sealedXml,
                                const std::string& serviceName, const std::string& user) {
    // A local service gets no pending file: nothing leaves the machine.
    if (!service.remote()) return service.stamp(sealedXml);
    // The file is written before stamping, so an interruption after sending still leaves the bytes
    // to recover; a failed write throws and nothing is sent.
    pending.write(sealedXml, serviceName, user);
    StampResult result;
    try {
        result = service.stamp(sealedXml);
    } catch (const std::exception&) {
        // An exception during stamp leaves the receipt's fate unknown, so the file is kept.
        throw Failure(CFDIDOC_E_INTERNAL, pending.keptForRecovery("Error interno al enviar el comprobante."));
    }
    if (result.code == CFDIDOC_OK && !result.stampedXml.empty()) return result;
    // OK without stamped XML is treated like an unknown result. The file is kept and the failure
    // points to recovery.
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
    // The QR image comes first, at the output path plus ".bmp", then the receipt's XML at the
    // output path itself.
    return {{out + ".bmp", shownOut + ".bmp", kQrImageDescription, bmp, false},
            {out, shownOut, "el archivo", xml, true}};
}

}  // namespace cfdidoc
