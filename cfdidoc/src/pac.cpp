/*
 * Shared helpers for the remote stamping providers: picking a service by name, reading a
 * provider's code and message into a result code, scrubbing the provider's text, composing the
 * Spanish result texts, and checking that a returned stamp belongs to the receipt sent. A
 * provider's reply typically flows through leadingCode (when the code sits inside the message),
 * refusalClass, sanitized and then refusal, which builds the StampResult. acceptStamp parses both
 * the sealed and the stamped XML and compares their seals before copying the stamp's values. The
 * probe functions build ProbeResult texts the same way, and probeRefused reuses refusal's wording.
 */
#include "pac.h"

#include "CfdiDoc.h"
#include "crypto.h"
#include "messages.h"
#include "pac_finkok.h"
#include "pac_sw.h"
#include "tfd.h"
#include "xmlutil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace cfdidoc {

namespace {

// A provider's message is shown to the operator as it came; past this it is noise.
constexpr std::size_t kLongestProviderText = 400;

// The next search starts after the inserted text, so a replacement that contains the searched text
// is never matched again. Example: "abcabc" with "abc" replaced by "***" matches at 0, then
// searches from 3 and matches at 3. An empty search text would match everywhere, so it returns at
// once.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Compares case-insensitively, byte for byte; checking the sizes first keeps std::equal from
// reading past the end of b.
bool sameUuid(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Each byte is cast to unsigned char so that UTF-8 bytes above 0x7F never reach std::tolower as
// negative values.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Exact, case-sensitive names; anything else is not remote.
bool isRemoteService(const std::string& name) {
    return name == "finkok" || name == "finkok-demo" || name == "sw" || name == "sw-test";
}

// The "-demo" and "-test" names build the same provider class with its test flag set.
std::unique_ptr<StampingService> makeRemoteStampingService(const std::string& name, const std::string& user,
                                                           const std::string& password, std::string* error) {
    if (name == "finkok" || name == "finkok-demo")
        return std::make_unique<FinkokStampingService>(name == "finkok-demo", user, password);
    if (name == "sw" || name == "sw-test")
        return std::make_unique<SwStampingService>(name == "sw-test", user, password);
    if (error) *error = "Servicio de timbrado no disponible: " + shown(name);
    return nullptr;
}

namespace pac {

// Both secrets are overwritten in place; copying is deleted in the header, so this type makes no
// second copy.
Account::~Account() {
    crypto::wipe(user);
    crypto::wipe(password);
}

// Holds only a reference, so the string must outlive this object.
WipeOnExit::~WipeOnExit() { crypto::wipe(secret_); }

// Traces: "  AU2000 - El usuario" skips 2 spaces, takes "AU2000", and accepts it because a space
// follows. "Error 5" yields "Error", which has no digit, so the result is empty. "307, x" is
// refused because a comma is no separator.
std::string leadingCode(std::string_view message) {
    std::size_t start = 0;
    while (start < message.size() && message[start] == ' ') ++start;
    std::size_t end = start;
    while (end < message.size() && std::isalnum(static_cast<unsigned char>(message[end]))) ++end;
    // The message is empty, all spaces, or starts with punctuation.
    if (end == start) return {};
    const std::string_view token = message.substr(start, end - start);
    // A code holds a digit and is followed by a separator, not by more of a sentence.
    if (std::none_of(token.begin(), token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return {};
    // A token that ends the message is accepted as a code.
    if (end < message.size() && message[end] != ' ' && message[end] != '.' && message[end] != '-' &&
        message[end] != ':')
        return {};
    return std::string(token);
}

// Exact codes are checked first, then the wording of the lower-cased message. Account wording
// counts only when there is no code, so a coded refusal keeps its class.
int refusalClass(std::string_view providerCode, std::string_view message) {
    const std::string code(providerCode);
    // SAT's numbering for what a provider checks, shared by the providers, and their own
    // account codes.
    if (code == "300" || code == "703" || (code.size() > 2 && (code.rfind("AU", 0) == 0)))
        return CFDIDOC_E_ACCOUNT;
    if (code == "302" || code == "303" || code == "304" || code == "305" || code == "306" || code == "308" ||
        code == "712")
        return CFDIDOC_E_SEAL_REFUSED;
    if (code == "401" || code == "403") return CFDIDOC_E_DATE_REFUSED;
    if (code == "402" || code == "701" || code == "702") return CFDIDOC_E_RFC_REFUSED;
    if (code == "718") return CFDIDOC_E_CREDIT;
    // The provider failed to add its own seal: nothing was stamped, and a later try may work.
    if (code == "709") return CFDIDOC_E_SERVICE;
    // Credit refusals do not always carry a published code; their wording is recognisable.
    const std::string words = lowered(message);
    if (words.find("timbres") != std::string::npos &&
        (words.find("suficiente") != std::string::npos || words.find("agotad") != std::string::npos ||
         words.find("disponible") != std::string::npos || words.find("sin timbres") != std::string::npos ||
         words.find("saldo") != std::string::npos))
        return CFDIDOC_E_CREDIT;
    // Finkok also words it in English ("Invalid Username or Password").
    if (code.empty() && ((words.find("usuario") != std::string::npos && words.find("contrase") != std::string::npos) ||
                         (words.find("username") != std::string::npos && words.find("password") != std::string::npos)))
        return CFDIDOC_E_ACCOUNT;
    return CFDIDOC_E_DOCUMENT;
}

// The password is masked before the user, so a user name inside the password cannot break the
// password's match and leave part of it visible. A user shorter than 3 characters is left alone,
// so it does not mask common letters. Tabs and line breaks become spaces, so the text stays on one
// line.
std::string sanitized(std::string_view text, const Account& account, const std::string& token) {
    std::string out(text);
    if (!account.password.empty()) replaceAll(out, account.password, "***");
    if (account.user.size() >= 3) replaceAll(out, account.user, "***");
    if (!token.empty()) replaceAll(out, token, "***");
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (out.size() > kLongestProviderText) {
        std::size_t cut = kLongestProviderText;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out = out.substr(0, cut) + "\xE2\x80\xA6";
    }
    return out;
}

// The reason is chosen from the result code. The provider's code is put in front of its message
// only when the message does not already start with it. Example: code "307" with "307. El
// comprobante..." keeps the message as it is, avoiding "307 - 307. ...".
StampResult refusal(const std::string& provider, int code, const std::string& providerCode,
                    const std::string& providerMessage) {
    std::string reason;
    switch (code) {
    case CFDIDOC_E_ACCOUNT: reason = " rechaz\xC3\xB3 la cuenta de timbrado"; break;
    case CFDIDOC_E_CREDIT: reason = " no tiene timbres disponibles en la cuenta"; break;
    case CFDIDOC_E_SEAL_REFUSED: reason = " rechaz\xC3\xB3 el sello o el certificado del comprobante"; break;
    case CFDIDOC_E_RFC_REFUSED: reason = " rechaz\xC3\xB3 el RFC del emisor"; break;
    case CFDIDOC_E_DATE_REFUSED:
        reason = " rechaz\xC3\xB3 la fecha del comprobante (debe estar entre las 72 horas anteriores y el "
                 "momento del timbrado)";
        break;
    case CFDIDOC_E_SERVICE: reason = " no pudo timbrar el comprobante en este momento"; break;
    default: reason = " rechaz\xC3\xB3 el comprobante"; break;
    }
    std::string said = providerMessage;
    if (!providerCode.empty() && leadingCode(providerMessage) != providerCode)
        said = providerCode + (providerMessage.empty() ? std::string() : " - " + providerMessage);
    return StampResult::failed(code, provider + reason + ": " + said);
}

StampResult notSent(const std::string& provider, const std::string& problem) {
    return StampResult::failed(CFDIDOC_E_SERVICE, "No se pudo enviar el comprobante a " + provider + ": " + problem + ".");
}

StampResult withoutAccount(const std::string& provider, const std::string& missing) {
    return StampResult::failed(CFDIDOC_E_ACCOUNT, "No hay cuenta de timbrado para " + provider + ": falta " + missing +
                                                      ". No se envi\xC3\xB3 nada.");
}

StampResult unknown(const std::string& provider, const std::string& what) {
    return StampResult::failed(CFDIDOC_E_UNKNOWN_RESULT, "Resultado desconocido con " + provider + ": " + what + ".");
}

// If the sealed XML does not parse, sello stays empty and the seal check below reports an unknown
// result, never success.
StampResult acceptStamp(const std::string& provider, const std::string& sealedXml, std::string stampedXml,
                        const std::string& claimedUuid) {
    XmlDocPtr sealed = xmlFromString(sealedXml);
    const std::string sello = sealed ? xmlAttribute(xmlDocGetRootElement(sealed.get()), "Sello") : std::string();
    XmlDocPtr doc = xmlFromString(stampedXml);
    // Documents carrying a document type declaration are refused along with unparsable ones.
    if (!doc || doc->intSubset || doc->extSubset || !xmlIsLocal(xmlDocGetRootElement(doc.get()), "Comprobante"))
        return unknown(provider, "devolvi\xC3\xB3 un comprobante timbrado que no es un CFDI legible");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr timbre = findTimbre(root);
    if (timbre == nullptr) return unknown(provider, "devolvi\xC3\xB3 un comprobante sin tfd:TimbreFiscalDigital");

    const TimbreFiscalDigital tfd = readTimbre(timbre);
    // All three must agree: the sent seal, the stamped root's Sello, and the timbre's SelloCFD.
    if (sello.empty() || xmlAttribute(root, "Sello") != sello || tfd.selloCFD != sello)
        return unknown(provider, "devolvi\xC3\xB3 un timbre que no corresponde a este comprobante (su sello no es "
                                 "el del comprobante enviado)");
    if (tfd.uuid.empty() || tfd.selloSAT.empty())
        return unknown(provider, "devolvi\xC3\xB3 un timbre sin UUID o sin SelloSAT");
    // An empty claimedUuid means the provider gave no separate UUID, so only the timbre's is used.
    if (!claimedUuid.empty() && !sameUuid(claimedUuid, tfd.uuid))
        return unknown(provider, "devolvi\xC3\xB3 un UUID distinto del que lleva el timbre del comprobante");

    StampResult result;
    // stampedXml was taken by value, so it is moved into the result, not copied.
    result.stampedXml = std::move(stampedXml);
    result.uuid = tfd.uuid;
    result.fechaTimbrado = tfd.fechaTimbrado;
    result.rfcProvCertif = tfd.rfcProvCertif;
    result.leyenda = tfd.leyenda;
    result.selloCFD = tfd.selloCFD;
    result.noCertificadoSAT = tfd.noCertificadoSAT;
    result.selloSAT = tfd.selloSAT;
    result.tfdCadena = tfdCadenaOriginal(tfd);
    return result;
}

// std::min keeps a configured timeout that is already shorter than 30 s.
http::Settings probeSettings(http::Settings settings) {
    settings.retries = 0;
    settings.totalTimeoutMs = std::min(settings.totalTimeoutMs, 30000L);
    return settings;
}

ProbeResult probeConnected(const std::string& provider) {
    return {CFDIDOC_OK, "Conexi\xC3\xB3n correcta con " + provider +
                            ": el servicio acept\xC3\xB3 la cuenta de timbrado. No se timbr\xC3\xB3 nada."};
}

// The TLS text is used only when nothing was sent and the certificate was untrusted. Other unsent
// cases show the HTTP layer's problem as it is, and any other outcome is worded as a missing
// answer.
ProbeResult probeUnreachable(const std::string& provider, const http::Response& response) {
    if (response.outcome == http::Outcome::NotSent && response.untrustedCertificate)
        return {CFDIDOC_E_TLS,
                "No se pudo conectar con " + provider + " de forma segura: " + response.problem +
                    ". Puede faltar en el equipo la lista de certificados ra\xC3\xADz de confianza, o un proxy o "
                    "filtro de la red est\xC3\xA1 interceptando la conexi\xC3\xB3n. La cuenta no se envi\xC3\xB3."};
    const std::string what = response.outcome == http::Outcome::NotSent
                                 ? response.problem
                                 : "el servidor no respondi\xC3\xB3 (" + response.problem + ")";
    return {CFDIDOC_E_SERVICE, "No se pudo conectar con " + provider + ": " + what +
                                   ". Revise la conexi\xC3\xB3n a Internet e int\xC3\xA9ntelo de nuevo."};
}

ProbeResult probeUnanswered(const std::string& provider, const std::string& what) {
    return {CFDIDOC_E_SERVICE, "El servicio " + provider + " no pudo comprobar la cuenta: " + what +
                                   ". Int\xC3\xA9ntelo de nuevo m\xC3\xA1s tarde."};
}

// Trailing periods and spaces are stripped from refusal's text so the advice, which begins with ".
// ", does not double the period.
ProbeResult probeRefused(const std::string& provider, int code, const std::string& providerCode,
                         const std::string& providerMessage) {
    StampResult refused = refusal(provider, code, providerCode, providerMessage);
    while (!refused.error.empty() && (refused.error.back() == '.' || refused.error.back() == ' '))
        refused.error.pop_back();
    const char* advice = code == CFDIDOC_E_CREDIT ? ". La conexi\xC3\xB3n funciona; la cuenta no tiene timbres."
                                                  : ". Revise los datos de la cuenta de timbrado.";
    return {refused.code, refused.error + advice};
}

ProbeResult probeWithoutAccount(const std::string& provider, const std::string& missing) {
    return {CFDIDOC_E_ACCOUNT, "No hay cuenta de timbrado que probar con " + provider + ": falta " + missing +
                                   ". No se envi\xC3\xB3 nada."};
}

// The digest fills at most EVP_MAX_MD_SIZE bytes, and size receives its actual length. Each byte
// becomes two digits, high nibble first, so a 32-byte digest gives 64 characters. A digest failure
// throws.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, crypto::sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 no disponible");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// All five predefined entities are escaped, so the result fits element content and attributes
// quoted either way. Every other byte, UTF-8 included, is copied unchanged.
std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace pac
}  // namespace cfdidoc
