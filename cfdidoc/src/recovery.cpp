// CfdiDoc_RecuperaPendiente: the outcome of a send whose answer was lost, from the very bytes
// that were sent, without sealing anything again.
#include "document.h"

#include "CfdiDoc.h"
#include "crypto.h"
#include "encoding.h"
#include "failure.h"
#include "messages.h"
#include "node.h"
#include "pac.h"
#include "pending.h"
#include "qr.h"
#include "read_file.h"
#include "stamping.h"
#include "tfd.h"
#include "xmlutil.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace cfdidoc {

namespace {

// Far beyond any receipt; a bigger file is not one of ours.
constexpr long kLargestPending = 32L << 20;
constexpr const char* kStampedDescription = "el comprobante timbrado";

std::string readPendingBytes(const std::string& path, const std::string& shownPath) {
    std::string bytes;
    const int error = readWholeFile(path, &bytes, static_cast<std::size_t>(kLargestPending));
    if (error == ENOENT)
        throw Failure(CFDIDOC_E_ARGUMENT, "No existe el archivo pendiente " + shown(shownPath) + ".");
    if (error == EFBIG)
        throw Failure(CFDIDOC_E_DOCUMENT, "El archivo pendiente " + shown(shownPath) + " es demasiado grande para ser un comprobante.");
    if (error != 0)
        throw Failure(CFDIDOC_E_ARGUMENT,
                      "No se pudo leer el archivo pendiente " + shown(shownPath) + ": " + readFailureReason(error) + ".");
    return bytes;
}

// A user is no secret, but an empty one (a token account) must still read as something.
std::string shownUser(const std::string& user) {
    return user.empty() ? std::string("(ninguno: token de la cuenta)") : shown(user);
}

// The receipt's facts, and its seal checked against its own certificate and cadena original.
SealedFacts sealedFactsOf(xmlDocPtr doc, xmlNodePtr root, const std::string& named) {
    SealedFacts facts;
    facts.version = xmlAttribute(root, "Version");
    facts.serie = xmlAttribute(root, "Serie");
    facts.folio = xmlAttribute(root, "Folio");
    facts.fecha = xmlAttribute(root, "Fecha");
    facts.noCertificado = xmlAttribute(root, "NoCertificado");
    facts.sello = xmlAttribute(root, "Sello");
    facts.total = xmlAttribute(root, "Total");
    if (xmlNodePtr emisor = xmlChildLocal(root, "Emisor")) facts.rfcEmisor = xmlAttribute(emisor, "Rfc");
    if (xmlNodePtr receptor = xmlChildLocal(root, "Receptor")) facts.rfcReceptor = xmlAttribute(receptor, "Rfc");

    const VersionSchema* schema = findVersionSchema(facts.version);
    if (schema == nullptr || schema->cadenaOriginal == nullptr)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " es de una versi\xC3\xB3n de CFDI no soportada: " + shown(facts.version) + ".");
    const std::optional<std::string> der = crypto::base64Decode(xmlAttribute(root, "Certificado"));
    const crypto::X509Ptr certificate = der ? crypto::certificateFromDer(*der) : nullptr;
    const std::optional<std::string> signature = crypto::base64Decode(facts.sello);
    if (facts.sello.empty() || !certificate || !signature)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " no est\xC3\xA1 sellado.");
    try {
        facts.cadena = schema->cadenaOriginal(doc);
    } catch (const std::exception&) {
        throw Failure(CFDIDOC_E_DOCUMENT, named + " no es un comprobante completo.");
    }
    if (!crypto::verifySha256(X509_get0_pubkey(certificate.get()), facts.cadena, *signature))
        throw Failure(CFDIDOC_E_DOCUMENT, named + " est\xC3\xA1 da\xC3\xB1" "ado: su sello no corresponde a su contenido. "
                                                  "Se conserva como est\xC3\xA1.");
    return facts;
}

// The pending file must be a sealed, unstamped receipt whose seal still verifies: a damaged
// file would be refused by the provider, and that refusal would wrongly end the wait for a
// stamp the undamaged bytes may have.
SealedFacts examinePending(const std::string& xml, const std::string& shownPath) {
    const std::string named = "El archivo pendiente " + shown(shownPath);
    XmlDocPtr doc = xmlFromString(xml);
    if (!doc || doc->intSubset || doc->extSubset)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " no es un XML legible.");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!xmlIsLocal(root, "Comprobante")) throw Failure(CFDIDOC_E_DOCUMENT, named + " no es un comprobante.");
    if (findTimbre(root) != nullptr)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " ya lleva un timbre: es un comprobante timbrado, no uno pendiente.");
    return sealedFactsOf(doc.get(), root, named);
}

}  // namespace

int Document::readPendingOrThrow(const char* pendingPath) {
    const std::string pendingName = callerPath(pendingPath);
    if (pendingName.empty()) throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta del archivo pendiente.");
    const PendingFile pending(pendingName, callerText(pendingPath), true);
    SealedFacts facts;
    const PendingRecord record = loadPending(pending, &facts);
    setSealedValues(facts);
    setValue(CFDIDOC_VALUE_SERVICE, record.service);
    setValue(CFDIDOC_VALUE_PENDING_USER, record.user);
    setValue(CFDIDOC_VALUE_PENDING_SHA256, record.sha256);
    if (record.sentAt) setValue(CFDIDOC_VALUE_PENDING_SENT, utcTimestamp(*record.sentAt));
    return CFDIDOC_OK;
}

PendingRecord Document::loadPending(const PendingFile& pending, SealedFacts* facts) const {
    // Looked at as the outputs are: a link or a device at the name is never read or removed.
    refuseUnusableOutput({pending.path(), pending.shownPath(), "el archivo pendiente", {}, false});
    PendingRecord record = parsePending(readPendingBytes(pending.path(), pending.shownPath()), pending.shownPath());
    *facts = examinePending(record.sealedXml, pending.shownPath());
    return record;
}

int Document::recoverOrThrow(const char* pendingPath, const char* outPath) {
    if (stamped_) throw Failure(CFDIDOC_E_STATE, "El comprobante ya fue timbrado.");
    const std::string pendingName = callerPath(pendingPath);
    if (pendingName.empty()) throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta del archivo pendiente.");
    const std::string out = callerPath(outPath);
    if (out.empty()) throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta del archivo XML a escribir.");
    const std::string shownOut = callerText(outPath);
    if (!isRemoteService(service_))
        throw Failure(CFDIDOC_E_ARGUMENT, "El servicio de timbrado " + shown(service_) +
                                              " no deja env\xC3\xADos pendientes: elija el servicio al que se envi\xC3\xB3 "
                                              "el comprobante.");
    const PendingFile pending(pendingName, callerText(pendingPath), true);
    SealedFacts facts;
    const PendingRecord record = loadPending(pending, &facts);
    // Only the service and account that got the bytes can hand back their stamp; another one
    // would stamp them a second time.
    if (record.provenanceKnown && (record.service != service_ || record.user != user_))
        throw Failure(CFDIDOC_E_PENDING_ACCOUNT,
                      "El comprobante pendiente " + shown(pending.shownPath()) + " se envi\xC3\xB3 al servicio " +
                          shown(record.service) + " con el usuario " + shownUser(record.user) +
                          "; recup\xC3\xA9relo con ese mismo servicio y usuario (ahora: servicio " + shown(service_) +
                          ", usuario " + shownUser(user_) + "). No se envi\xC3\xB3 nada.");
    // Before sending: a receipt stamped and then not saved is lost work.
    refuseUnusableOutputs(receiptFiles(out, shownOut, {}, {}),
                          noOverwrite_ ? Placement::KeepExisting : Placement::Replace);
    removeStrayTemporaries(out);

    std::string serviceError;
    std::unique_ptr<StampingService> service = makeStampingService(service_, user_, password_, &serviceError);
    if (!service) throw Failure(CFDIDOC_E_SERVICE, pending.keptForRetry(serviceError));
    StampResult stamp = service->recover(record.sealedXml);
    if (stamp.code != CFDIDOC_OK || stamp.stampedXml.empty()) {
        const int code = stamp.code == CFDIDOC_OK ? CFDIDOC_E_UNKNOWN_RESULT : stamp.code;
        const std::string reason = stamp.error.empty() ? "El servicio de timbrado no devolvi\xC3\xB3 el comprobante timbrado."
                                                       : stamp.error;
        // The earlier send's fate is still open unless the provider judged these very bytes.
        if (code == CFDIDOC_E_UNKNOWN_RESULT || code == CFDIDOC_E_SERVICE || code == CFDIDOC_E_INTERNAL) {
            const std::string prefix = code == CFDIDOC_E_UNKNOWN_RESULT ? "" : "Resultado desconocido: ";
            throw Failure(CFDIDOC_E_UNKNOWN_RESULT, pending.keptForRecovery(prefix + reason));
        }
        if (code == CFDIDOC_E_ACCOUNT || code == CFDIDOC_E_CREDIT) throw Failure(code, pending.keptForRetry(reason));
        if (!service->refusalProvesUnstamped(record.sentAt))
            throw Failure(code, sentence(reason) + " El servicio ya no reconoce env\xC3\xADos de hace m\xC3\xA1s de 72 horas, as\xC3\xAD que "
                                         "esto no prueba que el comprobante carezca de timbre: revise en el portal del "
                                         "proveedor si el comprobante " +
                                    shown(facts.serie + "-" + facts.folio) +
                                    " tiene timbre antes de emitirlo de nuevo. Su XML sellado se conserva en " +
                                    shown(pending.shownPath()) + ".");
        pending.remove();
        throw Failure(code, reason);
    }

    return finishStamp(facts, stamp, pending, out, outPath);
}

int Document::readStampedOrThrow(const char* xmlPath) {
    const std::string path = callerPath(xmlPath);
    if (path.empty()) throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta del comprobante timbrado.");
    const std::string shownPath = callerText(xmlPath);
    const std::string named = "El archivo " + shown(shownPath);
    refuseUnusableOutput({path, shownPath, kStampedDescription, {}, false});
    std::string bytes;
    const int error = readWholeFile(path, &bytes, static_cast<std::size_t>(kLargestPending));
    if (error == ENOENT) throw Failure(CFDIDOC_E_ARGUMENT, "No existe el archivo " + shown(shownPath) + ".");
    if (error != 0)
        throw Failure(CFDIDOC_E_ARGUMENT, "No se pudo leer el archivo " + shown(shownPath) + ": " +
                                              (error == EFBIG ? std::string("es demasiado grande para ser un comprobante")
                                                              : readFailureReason(error)) +
                                              ".");
    XmlDocPtr doc = xmlFromString(bytes);
    if (!doc || doc->intSubset || doc->extSubset) throw Failure(CFDIDOC_E_DOCUMENT, named + " no es un XML legible.");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!xmlIsLocal(root, "Comprobante")) throw Failure(CFDIDOC_E_DOCUMENT, named + " no es un comprobante.");
    xmlNodePtr timbre = findTimbre(root);
    if (timbre == nullptr) throw Failure(CFDIDOC_E_DOCUMENT, named + " no lleva timbre (tfd:TimbreFiscalDigital).");

    const TimbreFiscalDigital tfd = readTimbre(timbre);
    if (xmlAttribute(timbre, "Version") != "1.1" || tfd.uuid.size() != 36 || tfd.fechaTimbrado.empty() ||
        tfd.rfcProvCertif.empty() || tfd.noCertificadoSAT.empty() || tfd.selloSAT.empty())
        throw Failure(CFDIDOC_E_DOCUMENT, named + " tiene un timbre incompleto.");
    // The seal signs the receipt as it was before the stamp was added.
    xmlUnlinkNode(timbre);
    xmlFreeNode(timbre);
    const SealedFacts facts = sealedFactsOf(doc.get(), root, named);
    if (tfd.selloCFD != facts.sello)
        throw Failure(CFDIDOC_E_DOCUMENT, named + " lleva un timbre que no es el suyo: su SelloCFD no es el sello "
                                                  "del comprobante.");

    const std::string url = verificationUrl(tfd.uuid, facts.rfcEmisor, facts.rfcReceptor, facts.total, facts.sello);
    std::string qrError;
    if (!writeQrBitmap(url, path, &qrError)) throw Failure(CFDIDOC_E_WRITE, qrError);
    setSealedValues(facts);
    setValue(CFDIDOC_VALUE_UUID, tfd.uuid);
    setValue(CFDIDOC_VALUE_FECHA_TIMBRADO, tfd.fechaTimbrado);
    setValue(CFDIDOC_VALUE_NO_CERTIFICADO_SAT, tfd.noCertificadoSAT);
    setValue(CFDIDOC_VALUE_SELLO_SAT, tfd.selloSAT);
    setValue(CFDIDOC_VALUE_CADENA_TFD, tfdCadenaOriginal(tfd));
    setValue(CFDIDOC_VALUE_RFC_PROV_CERTIF, tfd.rfcProvCertif);
    setValue(CFDIDOC_VALUE_QR_TEXT, url);
    setValue(CFDIDOC_VALUE_LEYENDA, tfd.leyenda);
    setValue(CFDIDOC_VALUE_XML_PATH, shownPath);
    setValue(CFDIDOC_VALUE_QR_BMP_PATH, shownPath + ".bmp");
    return CFDIDOC_OK;
}

}  // namespace cfdidoc
