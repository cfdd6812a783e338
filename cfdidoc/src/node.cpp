#include "node.h"

#include <algorithm>
#include <stdexcept>

namespace cfdidoc {

const AttributeDecl* ElementDecl::attribute(std::string_view attr) const {
    for (const auto& a : attributes)
        if (a.name == attr) return &a;
    return nullptr;
}

const ElementDecl& VersionSchema::element(const std::string& key) const {
    auto it = elements.find(key);
    if (it == elements.end()) throw std::logic_error("undeclared element " + key);
    return it->second;
}

Node::Node(const VersionSchema& schema, const std::string& key)
    : schema_(&schema), decl_(&schema.element(key)), key_(key) {
    for (const auto& [name, value] : decl_->fixed) attributes_[name] = value;
}

void Node::set(const std::string& name, const std::string& value) {
    if (decl_->attribute(name) == nullptr)
        throw std::logic_error(decl_->qname() + " declares no attribute " + name);
    if (value.empty()) attributes_.erase(name);
    else attributes_[name] = value;
}

std::string Node::get(const std::string& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

Node& Node::single(const std::string& key) {
    if (Node* existing = last(key)) return *existing;
    return append(key);
}

Node& Node::append(const std::string& key) {
    bool declared = std::any_of(decl_->children.begin(), decl_->children.end(),
                                [&](const ChildDecl& c) { return c.key == key; });
    if (!declared) throw std::logic_error(decl_->qname() + " declares no child " + key);
    children_.push_back(std::make_unique<Node>(*schema_, key));
    return *children_.back();
}

Node* Node::last(const std::string& key) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->key_ == key) return it->get();
    return nullptr;
}

bool Node::isWritten() const {
    bool anyChild = std::any_of(children_.begin(), children_.end(),
                                [](const auto& c) { return c->isWritten(); });
    if (decl_->dropWithoutChildren) return anyChild;
    if (anyChild) return true;
    for (const auto& attribute : attributes_) {
        const auto& name = attribute.first;
        bool isFixed = std::any_of(decl_->fixed.begin(), decl_->fixed.end(),
                                   [&](const auto& f) { return f.first == name; });
        if (!isFixed) return true;
    }
    return false;
}

namespace {

// Written children in declared order; children of one kind keep their call order.
std::vector<const Node*> orderedChildren(const Node& node) {
    std::vector<const Node*> result;
    for (const auto& childDecl : node.decl().children)
        for (const auto& child : node.children())
            if (child->key() == childDecl.key && child->isWritten()) result.push_back(child.get());
    return result;
}

std::string missingIn(const Node& node) {
    const ElementDecl& decl = node.decl();
    for (const auto& attr : decl.attributes)
        if (attr.use == Use::Required && !node.has(attr.name))
            return "Falta el atributo requerido " + attr.name + " en " + decl.qname() + ".";
    auto children = orderedChildren(node);
    for (const auto& childDecl : decl.children) {
        if (!childDecl.required) continue;
        bool present = std::any_of(children.begin(), children.end(),
                                   [&](const Node* c) { return c->key() == childDecl.key; });
        if (!present) {
            // The key is the element's qualified name for every element a caller can create.
            return "Falta el nodo requerido " + childDecl.key + " en " + decl.qname() + ".";
        }
    }
    for (const Node* child : children) {
        std::string missing = missingIn(*child);
        if (!missing.empty()) return missing;
    }
    return {};
}

xmlNsPtr findNs(const std::map<std::string, xmlNsPtr>& namespaces, const std::string& prefix) {
    auto it = namespaces.find(prefix);
    if (it == namespaces.end()) throw std::logic_error("undeclared namespace prefix " + prefix);
    return it->second;
}

void writeContent(const Node& node, xmlNodePtr element,
                  const std::map<std::string, xmlNsPtr>& namespaces) {
    for (const auto& attr : node.decl().attributes)
        if (const std::string* value = node.find(attr.name))
            xmlNewProp(element, BAD_CAST attr.name.c_str(), BAD_CAST value->c_str());
    for (const Node* child : orderedChildren(node)) {
        xmlNodePtr childElement = xmlNewChild(element, findNs(namespaces, child->decl().prefix),
                                              BAD_CAST child->decl().name.c_str(), nullptr);
        writeContent(*child, childElement, namespaces);
    }
}

}  // namespace

std::string firstMissing(const Node& root) { return missingIn(root); }

XmlDocPtr toXml(const Node& root, const VersionSchema& schema) {
    XmlDocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc) throw std::runtime_error("out of memory");
    xmlNodePtr element = xmlNewDocNode(doc.get(), nullptr, BAD_CAST root.decl().name.c_str(), nullptr);
    xmlDocSetRootElement(doc.get(), element);
    std::map<std::string, xmlNsPtr> namespaces;
    for (const auto& ns : schema.namespaces)
        namespaces[ns.prefix] = xmlNewNs(element, BAD_CAST ns.uri.c_str(), BAD_CAST ns.prefix.c_str());
    xmlSetNs(element, findNs(namespaces, root.decl().prefix));
    if (!schema.schemaLocation.empty())
        xmlNewNsProp(element, findNs(namespaces, "xsi"), BAD_CAST "schemaLocation",
                     BAD_CAST schema.schemaLocation.c_str());
    writeContent(root, element, namespaces);
    return doc;
}

}  // namespace cfdidoc
