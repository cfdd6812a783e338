#include "xmlutil.h"

#include <libxml/parser.h>
#include <cstring>
#include <stdexcept>

namespace cfdidoc {

namespace {

// Without a DTD no attribute has a default value, so the element's own list is the whole truth;
// with one, libxml2's lookups (which consult it) are used instead.
bool mayHaveDefaults(xmlNodePtr node) {
    return node != nullptr && node->doc != nullptr &&
           (node->doc->intSubset != nullptr || node->doc->extSubset != nullptr);
}

xmlAttrPtr plainAttribute(xmlNodePtr node, const char* name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
    // The first letter settles most comparisons without a call; cadenas look up every
    // attribute of every element this way.
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
        if (a->ns == nullptr && a->name[0] == static_cast<unsigned char>(name[0]) &&
            std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0)
            return a;
    return nullptr;
}

}  // namespace

std::optional<std::string> xmlAttributeIfPresent(xmlNodePtr node, const char* name) {
    if (!mayHaveDefaults(node)) {
        xmlAttrPtr a = plainAttribute(node, name);
        if (a == nullptr) return std::nullopt;
        xmlNodePtr text = a->children;
        if (text == nullptr) return std::string();
        // The usual case: one text child, read in place instead of copied twice.
        if (text->type == XML_TEXT_NODE && text->next == nullptr)
            return text->content != nullptr ? std::string(reinterpret_cast<const char*>(text->content))
                                            : std::string();
    }
    if (node == nullptr) return std::nullopt;
    xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
    if (value == nullptr) return std::nullopt;
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

std::string xmlAttribute(xmlNodePtr node, const char* name) {
    return xmlAttributeIfPresent(node, name).value_or(std::string());
}

bool xmlHasAttribute(xmlNodePtr node, const char* name) {
    if (!mayHaveDefaults(node)) return plainAttribute(node, name) != nullptr;
    return xmlHasNsProp(node, BAD_CAST name, nullptr) != nullptr;
}

bool xmlIs(xmlNodePtr node, const char* uri, const char* local) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           node->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), uri) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}

std::string xmlToString(xmlDocPtr doc) {
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &memory, &size, "UTF-8");
    if (memory == nullptr) throw std::runtime_error("XML serialisation failed");
    std::string text(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return text;
}

XmlDocPtr xmlFromString(const std::string& text) {
    // One parser per thread, reset by each read: setting one up cost a fifth of a parse.
    struct Context {
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        ~Context() { xmlFreeParserCtxt(ctxt); }
    };
    thread_local Context context;
    // COMPACT keeps short texts inside their nodes: fewer allocations, same tree.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    if (context.ctxt == nullptr)
        return XmlDocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "cfdi.xml", "UTF-8", options));
    return XmlDocPtr(xmlCtxtReadMemory(context.ctxt, text.data(), static_cast<int>(text.size()), "cfdi.xml",
                                       "UTF-8", options));
}

}  // namespace cfdidoc
