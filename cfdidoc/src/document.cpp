#include "document.h"

#include "CfdiDoc.h"
#include "crypto.h"
#include "encoding.h"
#include "failure.h"
#include "messages.h"
#include "output_files.h"
#include "pac.h"
#include "pending.h"
#include "qr.h"
#include "seal.h"
#include "stamping.h"

#include <string_view>
#include <vector>

namespace cfdidoc {
namespace {

// Holds a secret only for the length of one operation.
class SecretText {
public:
    // From the caller's Windows-1252 text; null is the empty secret.
    explicit SecretText(const char* cp1252) {
        if (cp1252 != nullptr) cp1252ToUtf8Into(cp1252, value_);
    }
    ~SecretText() { crypto::wipe(value_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    const std::string& get() const { return value_; }

private:
    std::string value_;
};

}  // namespace

Document::Document(const VersionSchema& schema)
    : schema_(&schema), root_(std::make_unique<Node>(schema, schema.rootKey)), service_("sandbox") {}

Document::~Document() { crypto::wipe(password_); }

void Document::setAccount(const std::string& user, const std::string& password) {
    crypto::wipe(password_);
    user_ = user;
    password_ = password;
}

void Document::recordVersionMisuse(const std::string& exportName) {
    if (!versionMisuse_.empty()) return;
    // Every version-bound export ends in its version ("_cfdi33"); its twin has the same stem.
    const std::string twin = exportName.substr(0, exportName.rfind('_')) +
                             (schema_->version == "4.0" ? "_cfdi40" : "_cfdi33");
    versionMisuse_ = "La funci\xC3\xB3n " + exportName + " no corresponde a un comprobante " +
                     schema_->version + "; use " + twin + ".";
}

const char* Document::value(int index) const {
    if (index < 1 || index > CFDIDOC_VALUE_COUNT) return nullptr;
    return values_[static_cast<std::size_t>(index)].c_str();
}

void Document::setValue(int index, const std::string& utf8) {
    values_[static_cast<std::size_t>(index)] = utf8ToCp1252(utf8);
}

void Document::startOperation() {
    lastCode_ = CFDIDOC_OK;
    lastError_.clear();
    for (auto& v : values_) v.clear();
}

int Document::fail(int code, const std::string& messageUtf8) {
    for (auto& v : values_) v.clear();
    lastCode_ = code;
    lastError_ = messageUtf8;
    setValue(CFDIDOC_VALUE_FECHA_TIMBRADO, messageUtf8);
    return code;
}

template <typename Body>
int Document::guarded(const char* what, Body&& body) {
    try {
        startOperation();
        return body();
    } catch (const Failure& f) {
        return fail(f.code(), f.what());
    } catch (const std::bad_alloc&) {
        return fail(CFDIDOC_E_INTERNAL, std::string("Memoria insuficiente para ") + what + ".");
    } catch (const std::exception&) {
        return fail(CFDIDOC_E_INTERNAL, std::string("Error interno al ") + what + ".");
    }
}

int Document::checkCredential(const char* cerPath, const char* keyPath, const char* password) {
    return guarded("revisar el certificado y la llave", [&] {
        if (cerPath == nullptr || *cerPath == '\0' || keyPath == nullptr || *keyPath == '\0')
            throw Failure(CFDIDOC_E_ARGUMENT, "Faltan las rutas del certificado y de la llave privada.");
        SecretText secret(password);
        const Credential credential = openCredential(callerPath(cerPath), callerPath(keyPath),
                                                     secret.get(), callerText(cerPath),
                                                     callerText(keyPath));
        checkValidAt(credential, std::time(nullptr));
        return CFDIDOC_OK;
    });
}

int Document::process(const char* cerPath, const char* keyPath, const char* password,
                      const char* outPath) {
    return guarded("procesar el comprobante", [&] {
        SecretText secret(password);
        return processOrThrow(cerPath, keyPath, secret.get(), outPath);
    });
}

std::unique_ptr<StampingService> Document::stampingService() const {
    std::string serviceError;
    std::unique_ptr<StampingService> service = makeStampingService(service_, user_, password_, &serviceError);
    if (!service)
        throw Failure(CFDIDOC_E_SERVICE, serviceError.empty()
                                             ? "El servicio de timbrado " + shown(service_) + " no est\xC3\xA1 disponible."
                                             : serviceError);
    return service;
}

int Document::probeService() {
    return guarded("probar el servicio de timbrado", [&] {
        const ProbeResult result = stampingService()->probe();
        if (result.code != CFDIDOC_OK) throw Failure(result.code, result.message);
        setValue(CFDIDOC_VALUE_FECHA_TIMBRADO, result.message);
        return CFDIDOC_OK;
    });
}

int Document::recover(const char* pendingPath, const char* outPath) {
    return guarded("recuperar el comprobante", [&] { return recoverOrThrow(pendingPath, outPath); });
}

int Document::readPending(const char* pendingPath) {
    return guarded("leer el archivo pendiente", [&] { return readPendingOrThrow(pendingPath); });
}

int Document::readStamped(const char* xmlPath) {
    return guarded("leer el comprobante timbrado", [&] { return readStampedOrThrow(xmlPath); });
}

Document::Sealed Document::seal(const Credential& credential) {
    Node& root = *root_;
    root.set("NoCertificado", credential.number());
    root.set("Certificado", credential.certificateBase64());
    // A placeholder keeps Sello in its place among the attributes; the cadena never reads it.
    root.set("Sello", "-");
    std::string missing = firstMissing(root);
    if (!missing.empty()) {
        root.set("Sello", "");
        throw Failure(CFDIDOC_E_DOCUMENT, missing);
    }

    Sealed sealed;
    XmlDocPtr xml;
    try {
        xml = toXml(root, *schema_);
        sealed.cadena = schema_->cadenaOriginal(xml.get());
        sealed.sello = crypto::base64Encode(crypto::signSha256(credential.key(), sealed.cadena));
    } catch (...) {
        root.set("Sello", "");
        throw;
    }
    root.set("Sello", sealed.sello);
    xmlSetProp(xmlDocGetRootElement(xml.get()), BAD_CAST "Sello", BAD_CAST sealed.sello.c_str());
    sealed.xml = xmlToString(xml.get());
    return sealed;
}

int Document::processOrThrow(const char* cerPath, const char* keyPath, const std::string& password,
                             const char* outPath) {
    if (stamped_) throw Failure(CFDIDOC_E_STATE, "El comprobante ya fue timbrado.");
    if (!versionMisuse_.empty()) throw Failure(CFDIDOC_E_ARGUMENT, versionMisuse_);
    if (cerPath == nullptr || *cerPath == '\0')
        throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta del certificado (.cer).");
    if (keyPath == nullptr || *keyPath == '\0')
        throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta de la llave privada (.key).");
    std::string out = callerPath(outPath);
    if (out.empty()) throw Failure(CFDIDOC_E_ARGUMENT, "Falta la ruta del archivo XML a escribir.");
    const std::string shownOut = callerText(outPath);
    // Before anything is sealed or stamped: a receipt stamped and then not saved is lost work.
    refuseUnusableOutputs(receiptFiles(out, shownOut, {}, {}),
                          noOverwrite_ ? Placement::KeepExisting : Placement::Replace);
    removeStrayTemporaries(out);
    // An earlier send of this receipt to a remote provider may have been stamped (pending.h).
    const PendingFile pending(out + kPendingSuffix, shownOut + kPendingSuffix, isRemoteService(service_));
    pending.refuseIfPresent();

    Credential credential = openCredential(callerPath(cerPath), callerPath(keyPath), password,
                                           callerText(cerPath), callerText(keyPath));
    Node& root = *root_;
    if (root.has("Fecha")) checkValidOn(credential, root.get("Fecha"));
    Sealed sealed = seal(credential);
    const std::string& cadena = sealed.cadena;
    const std::string& sello = sealed.sello;
    const std::string& sealedXml = sealed.xml;

    std::unique_ptr<StampingService> service = stampingService();
    StampResult stamp = stampKeepingPending(pending, *service, sealedXml, service_, user_);
    if (stamp.code != CFDIDOC_OK)
        throw Failure(stamp.code, stamp.error.empty() ? "El servicio de timbrado rechaz\xC3\xB3 el comprobante."
                                                      : stamp.error);
    if (stamp.stampedXml.empty())
        throw Failure(CFDIDOC_E_SERVICE, "El servicio de timbrado no devolvi\xC3\xB3 el comprobante timbrado.");

    SealedFacts facts;
    facts.version = root.get("Version");
    facts.serie = root.get("Serie");
    facts.folio = root.get("Folio");
    facts.fecha = root.get("Fecha");
    facts.noCertificado = credential.number();
    facts.sello = sello;
    facts.cadena = cadena;
    facts.rfcEmisor = root.single("cfdi:Emisor").get("Rfc");
    facts.rfcReceptor = root.single("cfdi:Receptor").get("Rfc");
    facts.total = root.get("Total");
    return finishStamp(facts, stamp, pending, out, outPath);
}

int Document::finishStamp(const SealedFacts& facts, const StampResult& stamp, const PendingFile& pending,
                          const std::string& out, const char* outPath) {
    const std::string shownOut = callerText(outPath);
    const std::string url = verificationUrl(stamp.uuid, facts.rfcEmisor, facts.rfcReceptor, facts.total, facts.sello);
    QrBitmap qr;
    std::string qrError;
    // Stamped by a provider, the receipt exists whatever fails now: its sealed XML stays pending.
    if (!encodeQrBitmap(url, &qr, &qrError))
        throw Failure(CFDIDOC_E_WRITE, pending.active() ? pending.keptForRecovery(qrError) : qrError);
    placeReceipt(pending, out, shownOut, qr.bytes, stamp);

    stamped_ = true;
    setSealedValues(facts);
    setValue(CFDIDOC_VALUE_UUID, stamp.uuid);
    setValue(CFDIDOC_VALUE_FECHA_TIMBRADO, stamp.fechaTimbrado);
    setValue(CFDIDOC_VALUE_NO_CERTIFICADO_SAT, stamp.noCertificadoSAT);
    setValue(CFDIDOC_VALUE_SELLO_SAT, stamp.selloSAT);
    setValue(CFDIDOC_VALUE_CADENA_TFD, stamp.tfdCadena);
    setValue(CFDIDOC_VALUE_RFC_PROV_CERTIF, stamp.rfcProvCertif);
    setValue(CFDIDOC_VALUE_QR_TEXT, url);
    setValue(CFDIDOC_VALUE_LEYENDA, stamp.leyenda);
    setValue(CFDIDOC_VALUE_XML_PATH, shownOut);
    setValue(CFDIDOC_VALUE_QR_BMP_PATH, shownOut + ".bmp");
    setValue(CFDIDOC_VALUE_SERVICE, service_);
    return CFDIDOC_OK;
}

void Document::setSealedValues(const SealedFacts& facts) {
    setValue(CFDIDOC_VALUE_NO_CERTIFICADO, facts.noCertificado);
    setValue(CFDIDOC_VALUE_SELLO, facts.sello);
    setValue(CFDIDOC_VALUE_CADENA_CFDI, facts.cadena);
    setValue(CFDIDOC_VALUE_VERSION, facts.version);
    setValue(CFDIDOC_VALUE_SERIE, facts.serie);
    setValue(CFDIDOC_VALUE_FOLIO, facts.folio);
    setValue(CFDIDOC_VALUE_FECHA, facts.fecha);
    setValue(CFDIDOC_VALUE_RFC_EMISOR, facts.rfcEmisor);
    setValue(CFDIDOC_VALUE_RFC_RECEPTOR, facts.rfcReceptor);
    setValue(CFDIDOC_VALUE_TOTAL, facts.total);
}

namespace {

// "Recibos/X-A15.XML" with the stamp's UUID: "Recibos/X-A15-<UUID>.XML", then "-2", "-3"...
std::string withUuid(const std::string& path, const std::string& uuid, int attempt) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "-" + uuid + (attempt > 1 ? "-" + std::to_string(attempt) : std::string()) +
           path.substr(dot);
}

constexpr int kSafeNameAttempts = 9;

}  // namespace

void Document::placeReceipt(const PendingFile& pending, const std::string& out, const std::string& shownOut,
                            std::string_view bmp, const StampResult& stamp) const {
    const Placement placement = noOverwrite_ ? Placement::KeepExisting : Placement::Replace;
    const std::string stamped = " El comprobante s\xC3\xAD qued\xC3\xB3 timbrado (UUID " + stamp.uuid + ")";
    const std::string stillPending =
        pending.active() ? ". Su XML sellado se conserva en " + shown(pending.shownPath()) +
                               " para recuperar el timbre cuando se pueda escribir (CfdiDoc_RecuperaPendiente)."
                         : ".";
    try {
        // The XML goes in last: callers take its presence for success.
        placeOutputFiles(receiptFiles(out, shownOut, bmp, stamp.stampedXml), placement);
        pending.remove();
        return;
    } catch (const Failure& f) {
        if (f.code() != CFDIDOC_E_OUTPUT_EXISTS) {
            if (!pending.active()) throw;
            throw Failure(f.code(), std::string(f.what()) + stamped + stillPending);
        }
        // A file appeared at the receipt's name after the look before sending: the stamped
        // receipt is not lost, it takes a name that holds its UUID. The pending file stays, so
        // that the receipt is not issued again before the operator has looked.
        std::string lastError;
        for (int attempt = 1; attempt <= kSafeNameAttempts; ++attempt) {
            const std::string safe = withUuid(out, stamp.uuid, attempt);
            const std::string shownSafe = withUuid(shownOut, stamp.uuid, attempt);
            try {
                placeOutputFiles(receiptFiles(safe, shownSafe, bmp, stamp.stampedXml), Placement::KeepExisting);
            } catch (const Failure& again) {
                lastError = again.what();
                if (again.code() == CFDIDOC_E_OUTPUT_EXISTS) continue;
                break;
            }
            throw Failure(CFDIDOC_E_OUTPUT_EXISTS,
                          std::string(f.what()) + stamped + " y se guard\xC3\xB3 en " + shown(shownSafe) +
                              " (c\xC3\xB3" "digo QR en " + shown(shownSafe + ".bmp") + ")" +
                              (pending.active() ? ". Su XML sellado se conserva en " + shown(pending.shownPath()) +
                                                      ": no emita el comprobante de nuevo."
                                                : "."));
        }
        throw Failure(CFDIDOC_E_WRITE, std::string(f.what()) + " " + lastError + stamped + stillPending);
    }
}

}  // namespace cfdidoc
