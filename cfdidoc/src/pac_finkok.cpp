#include "pac_finkok.h"

#include "CfdiDoc.h"
#include "crypto.h"
#include "xmlutil.h"

#include <libxml/tree.h>

#include <vector>

namespace cfdidoc {

namespace {

constexpr const char* kProductionHost = "https://facturacion.finkok.com";
constexpr const char* kDemoHost = "https://demo-facturacion.finkok.com";
constexpr const char* kStampPath = "/servicios/soap/stamp";

// Elements are looked up by local name: the answer's prefixes and namespaces for the result's
// fields have changed over the years, their names have not.
xmlNodePtr descendant(xmlNodePtr node, const char* name) {
    if (node == nullptr) return nullptr;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (xmlIsLocal(c, name)) return c;
        if (xmlNodePtr found = descendant(c, name)) return found;
    }
    return nullptr;
}

std::string trimmed(std::string text) {
    const char* blanks = " \t\r\n";
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

std::string rawTextOf(xmlNodePtr node) {
    if (node == nullptr) return {};
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

std::string textOf(xmlNodePtr node) { return trimmed(rawTextOf(node)); }

// The stamped receipt is kept as the provider wrote it, but nothing may come before its XML
// declaration.
std::string documentOf(xmlNodePtr node) {
    std::string text = rawTextOf(node);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// SOAP 1.1, document/literal, the operation's fields qualified with the service's namespace.
std::string envelope(const char* operation, const std::string& sealedXml, const pac::Account& account) {
    const std::string encoded = crypto::base64Encode(sealedXml);
    std::string user = pac::xmlEscape(account.user);
    pac::WipeOnExit wipeUser(user);
    std::string password = pac::xmlEscape(account.password);
    pac::WipeOnExit wipePassword(password);
    std::string body;
    // Reserved whole so that growing never leaves a copy of the password behind.
    body.reserve(encoded.size() + user.size() + password.size() + 512);
    body += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:stamp=\"http://facturacion.finkok.com/stamp\">"
            "<soapenv:Header/><soapenv:Body><stamp:";
    body += operation;
    body += "><stamp:xml>";
    body += encoded;
    body += "</stamp:xml><stamp:username>";
    body += user;
    body += "</stamp:username><stamp:password>";
    body += password;
    body += "</stamp:password></stamp:";
    body += operation;
    body += "></soapenv:Body></soapenv:Envelope>";
    return body;
}

}  // namespace

struct FinkokStampingService::Reply {
    http::Response response;
    bool readable = false;  // a SOAP answer holding the operation's result or a fault
    std::string fault;
    std::string xml;
    std::string uuid;
    std::string status;  // CodEstatus
    struct Incident {
        std::string code;
        std::string message;
    };
    std::vector<Incident> incidents;

    bool settles() const {
        return response.outcome == http::Outcome::Answered && readable && fault.empty() && response.status == 200;
    }
    bool hasStamp() const { return !xml.empty() && !uuid.empty(); }
    bool has(const char* code) const {
        for (const Incident& i : incidents)
            if (i.code == code) return true;
        return false;
    }
};

FinkokStampingService::FinkokStampingService(bool demo, const std::string& user, const std::string& password)
    : name_(demo ? "Finkok (demo)" : "Finkok"),
      endpoint_(pac::endpointFor(demo ? kDemoHost : kProductionHost)),
      account_(user, password) {}

FinkokStampingService::Reply FinkokStampingService::call(http::Client& client, const char* operation,
                                                         const std::string& sealedXml) {
    Reply reply;
    http::Request request;
    request.url = endpoint_.baseUrl + kStampPath;
    request.headers = {"Content-Type: text/xml; charset=utf-8", std::string("SOAPAction: \"") + operation + "\""};
    request.body = envelope(operation, sealedXml, account_);
    pac::WipeOnExit wipeBody(request.body);
    reply.response = client.post(request);
    if (reply.response.outcome != http::Outcome::Answered) return reply;

    XmlDocPtr doc = xmlFromString(reply.response.body);
    if (!doc || doc->intSubset || doc->extSubset) return reply;
    xmlNodePtr body = xmlChildLocal(xmlDocGetRootElement(doc.get()), "Body");
    if (!xmlIsLocal(xmlDocGetRootElement(doc.get()), "Envelope") || body == nullptr) return reply;
    if (xmlNodePtr fault = xmlChildLocal(body, "Fault")) {
        reply.readable = true;
        reply.fault = textOf(descendant(fault, "faultstring"));
        if (reply.fault.empty()) reply.fault = textOf(fault);
        if (reply.fault.empty()) reply.fault = "sin descripci\xC3\xB3n";
        return reply;
    }
    const std::string resultName = std::string(operation) + "Result";
    xmlNodePtr result = descendant(body, resultName.c_str());
    if (result == nullptr) return reply;
    reply.readable = true;
    reply.xml = documentOf(xmlChildLocal(result, "xml"));
    reply.uuid = textOf(xmlChildLocal(result, "UUID"));
    reply.status = textOf(xmlChildLocal(result, "CodEstatus"));
    if (xmlNodePtr list = xmlChildLocal(result, "Incidencias")) {
        for (xmlNodePtr i = list->children; i != nullptr; i = i->next) {
            if (i->type != XML_ELEMENT_NODE) continue;
            reply.incidents.push_back({textOf(xmlChildLocal(i, "CodigoError")), textOf(xmlChildLocal(i, "MensajeIncidencia"))});
        }
    }
    return reply;
}

StampResult FinkokStampingService::unsettled(const Reply& reply) {
    if (reply.response.outcome == http::Outcome::Lost) return pac::unknown(name_, reply.response.problem);
    if (!reply.fault.empty())
        return pac::unknown(name_, "respondi\xC3\xB3 con un error SOAP (" + pac::sanitized(reply.fault, account_) + ")");
    if (reply.response.status != 200)
        return pac::unknown(name_, "respondi\xC3\xB3 con el error HTTP " + std::to_string(reply.response.status));
    if (!reply.readable) return pac::unknown(name_, "dio una respuesta que no se pudo leer");
    return pac::unknown(name_, "respondi\xC3\xB3 sin timbre ni motivo de rechazo" +
                                   (reply.status.empty() ? std::string()
                                                         : " (" + pac::sanitized(reply.status, account_) + ")"));
}

StampResult FinkokStampingService::stamp(const std::string& sealedXmlUtf8) {
    http::Client client(endpoint_.http);
    return stampWith(client, sealedXmlUtf8);
}

StampResult FinkokStampingService::stampWith(http::Client& client, const std::string& sealedXml) {
    const Reply reply = call(client, "stamp", sealedXml);
    if (reply.response.outcome == http::Outcome::NotSent) return pac::notSent(name_, reply.response.problem);
    if (!reply.settles()) return unsettled(reply);
    // Also the answer to bytes stamped before (307), which carries the earlier stamp.
    if (reply.hasStamp()) return pac::acceptStamp(name_, sealedXml, reply.xml, reply.uuid);
    if (reply.has("307")) {
        // Right after the first stamp the provider may answer 307 without it for a few seconds;
        // "stamped" hands it over.
        const Reply earlier = call(client, "stamped", sealedXml);
        if (earlier.settles() && earlier.hasStamp())
            return pac::acceptStamp(name_, sealedXml, earlier.xml, earlier.uuid);
        return pac::unknown(name_, "indica que el comprobante ya tiene un timbre (307) y no lo devolvi\xC3\xB3");
    }
    if (!reply.incidents.empty()) {
        const Reply::Incident& first = reply.incidents.front();
        return pac::refusal(name_, pac::refusalClass(first.code, first.message), first.code,
                            pac::sanitized(first.message, account_));
    }
    // A refusal of the whole request (the account, say) may come as the status text alone.
    const std::string code = pac::leadingCode(reply.status);
    const int kind = pac::refusalClass(code, reply.status);
    if (!reply.status.empty() && (!code.empty() || kind == CFDIDOC_E_ACCOUNT))
        return pac::refusal(name_, kind, code, pac::sanitized(reply.status, account_));
    return unsettled(reply);
}

StampResult FinkokStampingService::recover(const std::string& sealedXmlUtf8) {
    http::Client client(endpoint_.http);
    // Asked first, because a provider might judge resent bytes by today's rules (the 72 hours
    // since Fecha, say) before noticing it stamped them long ago.
    const Reply earlier = call(client, "stamped", sealedXmlUtf8);
    if (earlier.response.outcome == http::Outcome::NotSent) return pac::notSent(name_, earlier.response.problem);
    if (!earlier.settles()) return unsettled(earlier);
    if (earlier.hasStamp()) return pac::acceptStamp(name_, sealedXmlUtf8, earlier.xml, earlier.uuid);
    // 603: the provider has no stamp for these bytes, so stamping them now gives the only one.
    if (earlier.has("603")) return stampWith(client, sealedXmlUtf8);
    if (!earlier.incidents.empty()) {
        const Reply::Incident& first = earlier.incidents.front();
        const int kind = pac::refusalClass(first.code, first.message);
        const std::string message = pac::sanitized(first.message, account_);
        if (kind == CFDIDOC_E_ACCOUNT || kind == CFDIDOC_E_CREDIT) return pac::refusal(name_, kind, first.code, message);
        return pac::unknown(name_, "no confirm\xC3\xB3 si el comprobante tiene timbre (" + first.code +
                                       (message.empty() ? std::string() : " - " + message) + ")");
    }
    return unsettled(earlier);
}

}  // namespace cfdidoc
