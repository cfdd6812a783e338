#include "xmlutil.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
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

namespace {

// Escapes as libxml2 does when it writes UTF-8: attribute values also escape '"' and the
// whitespace characters a reader would otherwise normalise.
void appendEscaped(std::string& out, const xmlChar* text, bool attribute) {
    const char* p = reinterpret_cast<const char*>(text);
    const char* run = p;
    for (; *p != '\0'; ++p) {
        const char* replacement = nullptr;
        switch (*p) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '\r': replacement = "&#13;"; break;
        case '"': replacement = attribute ? "&quot;" : nullptr; break;
        case '\n': replacement = attribute ? "&#10;" : nullptr; break;
        case '\t': replacement = attribute ? "&#9;" : nullptr; break;
        default: break;
        }
        if (replacement != nullptr) {
            out.append(run, static_cast<std::size_t>(p - run));
            out += replacement;
            run = p + 1;
        }
    }
    out.append(run, static_cast<std::size_t>(p - run));
}

void appendName(std::string& out, xmlNsPtr ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) {
        out += reinterpret_cast<const char*>(ns->prefix);
        out += ':';
    }
    out += reinterpret_cast<const char*>(name);
}

bool plainHref(const xmlChar* href) {
    return href != nullptr && std::strpbrk(reinterpret_cast<const char*>(href), "\"&<") == nullptr;
}

// A CFDI is elements, attributes and text alone. False, with out half written, on anything
// else (comments, CDATA, entity references, unusual namespace names): libxml2 writes those.
bool writeElement(std::string& out, xmlNodePtr n) {
    out += '<';
    appendName(out, n->ns, n->name);
    for (xmlNsPtr ns = n->nsDef; ns != nullptr; ns = ns->next) {
        if (!plainHref(ns->href)) return false;
        out += " xmlns";
        if (ns->prefix != nullptr) {
            out += ':';
            out += reinterpret_cast<const char*>(ns->prefix);
        }
        out += "=\"";
        out += reinterpret_cast<const char*>(ns->href);
        out += '"';
    }
    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
        out += ' ';
        appendName(out, a->ns, a->name);
        out += "=\"";
        for (xmlNodePtr t = a->children; t != nullptr; t = t->next) {
            if (t->type != XML_TEXT_NODE) return false;
            if (t->content != nullptr) appendEscaped(out, t->content, true);
        }
        out += '"';
    }
    if (n->children == nullptr) {
        out += "/>";
        return true;
    }
    out += '>';
    for (xmlNodePtr c = n->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            if (!writeElement(out, c)) return false;
        } else if (c->type == XML_TEXT_NODE && c->name != xmlStringTextNoenc) {
            if (c->content != nullptr) appendEscaped(out, c->content, false);
        } else {
            return false;
        }
    }
    out += "</";
    appendName(out, n->ns, n->name);
    out += '>';
    return true;
}

// The document as xmlDocDumpMemoryEnc writes it in UTF-8, byte for byte, in a fraction of its
// time; empty when the document holds something only libxml2 writes.
std::string writePlainDocument(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr || doc->intSubset != nullptr || doc->children != root || root->next != nullptr ||
        doc->standalone == 1)
        return {};
    std::string out;
    out.reserve(8192);
    out += "<?xml version=\"";
    out += doc->version != nullptr ? reinterpret_cast<const char*>(doc->version) : "1.0";
    out += "\" encoding=\"UTF-8\"?>\n";
    if (!writeElement(out, root)) return {};
    out += '\n';
    return out;
}

}  // namespace

bool xmlIsLocal(xmlNodePtr node, const char* local) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}

xmlNodePtr xmlChildLocal(xmlNodePtr parent, const char* local) {
    if (parent == nullptr) return nullptr;
    for (xmlNodePtr c = parent->children; c != nullptr; c = c->next)
        if (xmlIsLocal(c, local)) return c;
    return nullptr;
}

std::string xmlToString(xmlDocPtr doc) {
    std::string plain = writePlainDocument(doc);
    if (!plain.empty()) return plain;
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
