#pragma once
// RAII holders for libxml2 objects and the few tree helpers several files need.
#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <string>

namespace cfdidoc {

struct XmlDocFree { void operator()(xmlDoc* p) const { xmlFreeDoc(p); } };
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Value of an attribute without namespace; empty when absent.
std::string xmlAttribute(xmlNodePtr node, const char* name);
// The same, nullopt when absent (an empty value is present).
std::optional<std::string> xmlAttributeIfPresent(xmlNodePtr node, const char* name);
// Whether the attribute exists at all (even empty), as an XPath node-set test sees it.
bool xmlHasAttribute(xmlNodePtr node, const char* name);
// Whether node is the element {uri}local.
bool xmlIs(xmlNodePtr node, const char* uri, const char* local);
// Whether node is an element of that local name, in any namespace.
bool xmlIsLocal(xmlNodePtr node, const char* local);
// The first child element of that local name; null when there is none or parent is null.
xmlNodePtr xmlChildLocal(xmlNodePtr parent, const char* local);

// UTF-8 serialisation with the XML declaration; throws std::runtime_error when it fails.
std::string xmlToString(xmlDocPtr doc);
// Parses UTF-8 text without touching the network; null when it is not well-formed.
XmlDocPtr xmlFromString(const std::string& text);

}  // namespace cfdidoc
