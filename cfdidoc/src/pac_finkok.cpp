#include "pac_finkok.h"

#include "CfdiDoc.h"
#include "crypto.h"
#include "xmlutil.h"

#include <libxml/tree.h>

#include <cstring>
#include <initializer_list>
#include <string_view>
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

// An operation's argument, in the order the service's WSDL gives them.
struct Field {
    const char* name;
    std::string_view value;
};

// SOAP 1.1, document/literal, the operation's fields qualified with the service's namespace.
std::string envelope(const char* operation, std::initializer_list<Field> fields) {
    std::vector<std::string> escaped;
    escaped.reserve(fields.size());  // no reallocation leaves a copy of an escaped password
    std::size_t size = 512;
    for (const Field& f : fields) {
        escaped.push_back(pac::xmlEscape(f.value));
        size += escaped.back().size() + 2 * std::strlen(f.name) + 16;
    }
    std::string body;
    // Reserved whole so that growing never leaves a copy of the password behind.
    body.reserve(size);
    body += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:stamp=\"http://facturacion.finkok.com/stamp\">"
            "<soapenv:Header/><soapenv:Body><stamp:";
    body += operation;
    body += ">";
    std::size_t i = 0;
    for (const Field& f : fields) {
        body += "<stamp:";
        body += f.name;
        body += ">";
        body += escaped[i];
        crypto::wipe(escaped[i++]);
        body += "</stamp:";
        body += f.name;
        body += ">";
    }
    body += "</stamp:";
    body += operation;
    body += "></soapenv:Body></soapenv:Envelope>";
    return body;
}

}  // namespace

FinkokStampingService::FinkokStampingService(bool demo, const std::string& user, const std::string& password)
    : name_(demo ? "Finkok (demo)" : "Finkok"),
      endpoint_(pac::endpointFor(demo ? kDemoHost : kProductionHost)),
      account_(user, password) {}

FinkokStampingService::Reply FinkokStampingService::call(http::Client& client, const char* operation,
                                                         const std::string& sealedXml) {
    return exchange(client, operation,
                    envelope(operation, {{"xml", crypto::base64Encode(sealedXml)},
                                         {"username", account_.user},
                                         {"password", account_.password}}));
}

FinkokStampingService::Reply FinkokStampingService::exchange(http::Client& client, const char* operation,
                                                             std::string soapBody) {
    pac::WipeOnExit wipeBody(soapBody);
    http::Request request;
    request.url = endpoint_.baseUrl + kStampPath;
    request.headers = {"Content-Type: text/xml; charset=utf-8", std::string("SOAPAction: \"") + operation + "\""};
    request.body = std::move(soapBody);
    pac::WipeOnExit wipeRequest(request.body);
    return read(client.send(request), operation);
}

FinkokStampingService::Reply FinkokStampingService::read(http::Response response, const char* operation) {
    Reply reply;
    reply.response = std::move(response);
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
    reply.error = textOf(xmlChildLocal(result, "error"));
    if (xmlNodePtr list = xmlChildLocal(result, "Incidencias")) {
        for (xmlNodePtr i = list->children; i != nullptr; i = i->next) {
            if (i->type != XML_ELEMENT_NODE) continue;
            reply.incidents.push_back({textOf(xmlChildLocal(i, "CodigoError")), textOf(xmlChildLocal(i, "MensajeIncidencia"))});
        }
    }
    return reply;
}

std::string FinkokStampingService::whatWentWrong(const Reply& reply) const {
    if (reply.response.outcome != http::Outcome::Answered) return reply.response.problem;
    if (!reply.fault.empty())
        return "respondi\xC3\xB3 con un error SOAP (" + pac::sanitized(reply.fault, account_) + ")";
    if (reply.response.status != 200) return "respondi\xC3\xB3 con el error HTTP " + std::to_string(reply.response.status);
    if (!reply.readable) return "dio una respuesta que no se pudo leer";
    return "respondi\xC3\xB3 sin timbre ni motivo de rechazo" +
           (reply.status.empty() ? std::string() : " (" + pac::sanitized(reply.status, account_) + ")");
}

StampResult FinkokStampingService::unsettled(const Reply& reply) const { return pac::unknown(name_, whatWentWrong(reply)); }

StampResult FinkokStampingService::stamp(const std::string& sealedXmlUtf8) {
    http::Client client(endpoint_.http);
    return stampWith(client, sealedXmlUtf8);
}

StampResult FinkokStampingService::stampWith(http::Client& client, const std::string& sealedXml) {
    const Reply reply = call(client, "stamp", sealedXml);
    if (reply.response.outcome == http::Outcome::NotSent) return pac::notSent(name_, reply.response.problem);
    if (!reply.settles()) return unsettled(reply);
    if (!reply.hasStamp() && reply.has("307")) {
        // Right after the first stamp the provider may answer 307 without it for a few seconds;
        // "stamped" hands it over.
        const Reply earlier = call(client, "stamped", sealedXml);
        if (earlier.settles() && earlier.hasStamp())
            return pac::acceptStamp(name_, sealedXml, earlier.xml, earlier.uuid);
    }
    return judgeStamp(reply, sealedXml);
}

StampResult FinkokStampingService::judgeStamp(const Reply& reply, const std::string& sealedXml) const {
    // Also the answer to bytes stamped before (307), which carries the earlier stamp.
    if (reply.hasStamp()) return pac::acceptStamp(name_, sealedXml, reply.xml, reply.uuid);
    if (reply.has("307"))
        return pac::unknown(name_, "indica que el comprobante ya tiene un timbre (307) y no lo devolvi\xC3\xB3");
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

ProbeResult FinkokStampingService::probe() {
    if (account_.user.empty() || account_.password.empty())
        return pac::probeWithoutAccount(name_, "el usuario o la contrase\xC3\xB1" "a");
    http::Client client(pac::probeSettings(endpoint_.http));
    // query_pending needs the account and only reads: asked for a UUID no receipt has, it
    // either refuses the account or says it knows nothing of it.
    const Reply reply = exchange(client, "query_pending",
                                 envelope("query_pending", {{"username", account_.user},
                                                            {"password", account_.password},
                                                            {"uuid", pac::kNoSuchUuid}}));
    if (reply.response.outcome != http::Outcome::Answered) return pac::probeUnreachable(name_, reply.response);
    // The account's refusal may come as a fault, the status, an incidence or the error field.
    std::vector<Reply::Incident> said = reply.incidents;
    for (const std::string* text : {&reply.fault, &reply.status, &reply.error})
        if (!text->empty()) said.push_back({pac::leadingCode(*text), *text});
    for (const Reply::Incident& i : said) {
        const int kind = pac::refusalClass(i.code, i.message);
        if (kind == CFDIDOC_E_ACCOUNT || kind == CFDIDOC_E_CREDIT)
            return pac::probeRefused(name_, kind, i.code, pac::sanitized(i.message, account_));
    }
    if (!reply.settles()) return pac::probeUnanswered(name_, whatWentWrong(reply));
    return pac::probeConnected(name_);
}

}  // namespace cfdidoc
