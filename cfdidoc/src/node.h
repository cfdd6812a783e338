#pragma once
// A generic element node plus per-version declarations of each element's name, attribute
// order and child order. Output follows the declarations, never the order of the calls.
#include "xmlutil.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cfdidoc {

enum class Use {
    Optional,
    Required,
    Sealing,  // required, but filled by the library when it seals
};

struct AttributeDecl {
    std::string name;
    Use use = Use::Optional;
};

struct ChildDecl {
    std::string key;  // key of the child's ElementDecl in its VersionSchema
    bool required = false;
};

struct ElementDecl {
    std::string prefix;
    std::string name;
    std::vector<AttributeDecl> attributes;  // in schema order
    std::vector<ChildDecl> children;        // in schema order
    std::vector<std::pair<std::string, std::string>> fixed;  // filled on creation (Version)
    // A list node (Deducciones, OtrosPagos, ...) is written only with at least one item:
    // its totals alone would break the schema.
    bool dropWithoutChildren = false;

    std::string qname() const { return prefix + ":" + name; }
    const AttributeDecl* attribute(std::string_view name) const;
};

struct Namespace {
    std::string prefix;
    std::string uri;
};

// Everything that differs between CFDI versions: one instance per supported version.
struct VersionSchema {
    std::string version;
    std::string rootKey;
    std::vector<Namespace> namespaces;  // declared on the root, in this order
    std::string schemaLocation;
    std::map<std::string, ElementDecl> elements;
    // The version's cadena original (what the seal signs) of a document of this version.
    std::string (*cadenaOriginal)(xmlDocPtr) = nullptr;

    // Throws std::logic_error for an undeclared key: a programming error, not a user's.
    const ElementDecl& element(const std::string& key) const;
};

// Null when the version is not supported.
const VersionSchema* findVersionSchema(std::string_view version);

class Node {
public:
    Node(const VersionSchema& schema, const std::string& key);

    const ElementDecl& decl() const { return *decl_; }
    const std::string& key() const { return key_; }

    // An empty value removes the attribute. Throws std::logic_error for an undeclared name.
    void set(const std::string& name, const std::string& value);
    std::string get(const std::string& name) const;
    // The attribute's value in place; null when absent.
    const std::string* find(const std::string& name) const {
        auto it = attributes_.find(name);
        return it == attributes_.end() ? nullptr : &it->second;
    }
    bool has(const std::string& name) const { return attributes_.count(name) != 0; }

    // The child of that key, created when missing.
    Node& single(const std::string& key);
    Node& append(const std::string& key);
    // Last child of that key; null when none.
    Node* last(const std::string& key);

    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    // Whether the node is written: it carries something beyond its fixed attributes.
    bool isWritten() const;

private:
    const VersionSchema* schema_;
    const ElementDecl* decl_;
    std::string key_;
    std::map<std::string, std::string> attributes_;
    std::vector<std::unique_ptr<Node>> children_;
};

// First missing required attribute or node of the written tree, as Spanish text; empty when
// none. Attributes of Use::Sealing are not checked.
std::string firstMissing(const Node& root);

// The written tree as a libxml2 document with the version's namespaces and schemaLocation.
XmlDocPtr toXml(const Node& root, const VersionSchema& schema);

}  // namespace cfdidoc
