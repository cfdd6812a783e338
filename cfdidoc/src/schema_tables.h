#pragma once
// What the per-version declaration tables are built from. Each CFDI version declares its own
// elements; the Nómina 1.2 complement is the same under every version and is declared once.
#include "node.h"

#include <initializer_list>
#include <string>

namespace cfdidoc {

// Marks after a name: '!' required, '*' required and filled when sealing.
ElementDecl declareElement(const std::string& qname, std::initializer_list<const char*> attributes,
                           std::initializer_list<const char*> children,
                           bool dropWithoutChildren = false);

// Adds the declaration under its qualified name.
void declare(VersionSchema& schema, ElementDecl decl);

// Every nomina12 element the exports can create.
void declareNomina12(VersionSchema& schema);

VersionSchema makeCfdi33();
VersionSchema makeCfdi40();

}  // namespace cfdidoc
