#pragma once
// TimbreFiscalDigital 1.1: the stamp a certification provider adds to a sealed CFDI.
#include <libxml/tree.h>

#include <ctime>
#include <string>

namespace cfdidoc {

struct TimbreFiscalDigital {
    std::string uuid;
    std::string fechaTimbrado;    // local YYYY-MM-DDTHH:MM:SS
    std::string rfcProvCertif;
    std::string leyenda;          // optional: left out of the node and the cadena when empty
    std::string selloCFD;
    std::string noCertificadoSAT;
    std::string selloSAT;         // not part of its own cadena
};

// "||1.1|UUID|FechaTimbrado|RfcProvCertif[|Leyenda]|SelloCFD|NoCertificadoSAT||", each value
// whitespace-normalised, exactly as SAT's cadenaoriginal_TFD_1_1 transform writes it.
std::string tfdCadenaOriginal(const TimbreFiscalDigital& tfd);

// Random (version 4) UUID in upper case. Throws std::runtime_error when the system's random
// source fails: a UUID must never repeat.
std::string newUuidV4();

// The tfd:TimbreFiscalDigital in any Complemento of the Comprobante root; null when there is
// none. Complemento is matched by local name: whoever made the document, a stamp in it counts.
xmlNodePtr findTimbre(xmlNodePtr root);

// The stamp's values as a tfd:TimbreFiscalDigital element carries them (empty where missing).
TimbreFiscalDigital readTimbre(xmlNodePtr timbre);

// Appends tfd:TimbreFiscalDigital as the last child of the document's first cfdi:Complemento,
// creating that element (before any cfdi:Addenda) when the document has none.
// Throws std::runtime_error when the root is not a cfdi:Comprobante.
void appendTimbre(xmlDocPtr doc, const TimbreFiscalDigital& tfd);

}  // namespace cfdidoc
