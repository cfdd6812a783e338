#pragma once
// Cadena original of a CFDI 3.3 or 4.0 with the Nómina 1.2 complement, computed in C++ with
// the same element order, attribute order, pipes and whitespace normalisation as SAT's XSLT.
#include <libxml/tree.h>
#include <string>
#include <string_view>

namespace cfdidoc {

// UTF-8 "||a|b|...||" of the cfdi:Comprobante root of doc. Sello and Certificado never take
// part; NoCertificado does. Throws std::runtime_error when the root is not a Comprobante 3.3.
std::string cadenaOriginalCfdi33(xmlDocPtr doc);
// The same for a cfdi:Comprobante 4.0 (namespace http://www.sat.gob.mx/cfd/4).
std::string cadenaOriginalCfdi40(xmlDocPtr doc);
// The cadena of whichever version the root's namespace names; throws as the two above do.
std::string cadenaOriginal(xmlDocPtr doc);

// Whitespace normalisation SAT applies to every value: runs of blanks, tabs and line breaks
// become one blank, surrounding ones are dropped.
std::string normalizeSpace(const std::string& value);
// The same, appended to out.
void appendNormalized(std::string& out, std::string_view value);

}  // namespace cfdidoc
