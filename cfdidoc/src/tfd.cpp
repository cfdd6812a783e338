/*
 * Adds a TimbreFiscalDigital 1.1 stamp to a parsed CFDI and reads one back. appendTimbre finds or
 * creates the Comprobante's Complemento and writes the stamp's attributes there. findTimbre and
 * readTimbre recover those values, and tfdCadenaOriginal joins them in a fixed order. Both leave
 * out an empty Leyenda, so the node and the cadena agree on which values are present. newUuidV4
 * supplies the UUID from OpenSSL's random source.
 */
#include "tfd.h"

#include "cadena.h"
#include "xmlutil.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

namespace cfdidoc {

namespace {

constexpr const char* kCfdi33Ns = "http://www.sat.gob.mx/cfd/3";
constexpr const char* kCfdi40Ns = "http://www.sat.gob.mx/cfd/4";
constexpr const char* kTfdNs = "http://www.sat.gob.mx/TimbreFiscalDigital";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kTfdSchemaLocation =
    "http://www.sat.gob.mx/TimbreFiscalDigital "
    "http://www.sat.gob.mx/sitio_internet/cfd/TimbreFiscalDigital/TimbreFiscalDigitalv11.xsd";

// The stamp is the same under CFDI 3.3 and 4.0; only the Comprobante's namespace differs.
bool isCfdi(xmlNodePtr node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           (xmlStrEqual(node->ns->href, BAD_CAST kCfdi33Ns) || xmlStrEqual(node->ns->href, BAD_CAST kCfdi40Ns)) &&
           xmlStrEqual(node->name, BAD_CAST name);
}

// Returns the first cfdi:Complemento child. Otherwise it creates one with the root's own namespace
// and prefix, placed before the last cfdi:Addenda child seen (addenda is overwritten on each
// match), or as the root's last child when there is no Addenda.
xmlNodePtr complementoOf(xmlNodePtr root) {
    xmlNodePtr addenda = nullptr;
    for (xmlNodePtr c = root->children; c; c = c->next) {
        if (isCfdi(c, "Complemento")) return c;
        if (isCfdi(c, "Addenda")) addenda = c;
    }
    xmlNodePtr complemento = xmlNewNode(root->ns, BAD_CAST "Complemento");
    if (addenda)
        xmlAddPrevSibling(addenda, complemento);
    else
        xmlAddChild(root, complemento);
    return complemento;
}

}  // namespace

// Complemento is matched by local name only, but the stamp by its full namespace; every
// Complemento child is searched, and the first stamp in document order wins.
xmlNodePtr findTimbre(xmlNodePtr root) {
    if (root == nullptr) return nullptr;
    for (xmlNodePtr c = root->children; c != nullptr; c = c->next) {
        if (!xmlIsLocal(c, "Complemento")) continue;
        for (xmlNodePtr t = c->children; t != nullptr; t = t->next)
            if (xmlIs(t, kTfdNs, "TimbreFiscalDigital")) return t;
    }
    return nullptr;
}

// A missing attribute reads as an empty string, so a stamp without Leyenda reads the same as one
// with an empty Leyenda.
TimbreFiscalDigital readTimbre(xmlNodePtr timbre) {
    TimbreFiscalDigital tfd;
    tfd.uuid = xmlAttribute(timbre, "UUID");
    tfd.fechaTimbrado = xmlAttribute(timbre, "FechaTimbrado");
    tfd.rfcProvCertif = xmlAttribute(timbre, "RfcProvCertif");
    tfd.leyenda = xmlAttribute(timbre, "Leyenda");
    tfd.selloCFD = xmlAttribute(timbre, "SelloCFD");
    tfd.noCertificadoSAT = xmlAttribute(timbre, "NoCertificadoSAT");
    tfd.selloSAT = xmlAttribute(timbre, "SelloSAT");
    return tfd;
}

// With UUID U, FechaTimbrado F, RfcProvCertif R, no Leyenda, SelloCFD S and NoCertificadoSAT N the
// result is "||1.1|U|F|R|S|N||"; a Leyenda L makes it "||1.1|U|F|R|L|S|N||".
std::string tfdCadenaOriginal(const TimbreFiscalDigital& tfd) {
    std::string cadena = "||1.1|" + normalizeSpace(tfd.uuid) + "|" + normalizeSpace(tfd.fechaTimbrado) + "|" +
                         normalizeSpace(tfd.rfcProvCertif);
    // The transform tests the attribute's string value: an empty Leyenda adds nothing.
    if (!tfd.leyenda.empty()) cadena += "|" + normalizeSpace(tfd.leyenda);
    cadena += "|" + normalizeSpace(tfd.selloCFD) + "|" + normalizeSpace(tfd.noCertificadoSAT) + "||";
    return cadena;
}

std::string newUuidV4() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no hay fuente de números aleatorios");
    // Byte 6's high nibble becomes 4 and byte 8's top two bits become 10, so the third group
    // always starts with 4 and the fourth with 8, 9, A or B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

void appendTimbre(xmlDocPtr doc, const TimbreFiscalDigital& tfd) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!isCfdi(root, "Comprobante")) throw std::runtime_error("el documento no es un cfdi:Comprobante");
    xmlNodePtr complemento = complementoOf(root);
    xmlNodePtr node = xmlNewChild(complemento, nullptr, BAD_CAST "TimbreFiscalDigital", nullptr);
    xmlNsPtr tfdNs = xmlNewNs(node, BAD_CAST kTfdNs, BAD_CAST "tfd");
    xmlSetNs(node, tfdNs);
    // An xsi namespace already in scope at Complemento is reused; only without one is xsi declared
    // on the stamp itself, as tfd is above.
    xmlNsPtr xsi = xmlSearchNsByHref(doc, complemento, BAD_CAST kXsiNs);
    if (!xsi) xsi = xmlNewNs(node, BAD_CAST kXsiNs, BAD_CAST "xsi");
    xmlNewNsProp(node, xsi, BAD_CAST "schemaLocation", BAD_CAST kTfdSchemaLocation);
    // Attributes go in without namespace, in the fixed order below, Version first; Leyenda is
    // skipped when empty, matching tfdCadenaOriginal.
    auto set = [node](const char* name, const std::string& value) {
        xmlNewProp(node, BAD_CAST name, BAD_CAST value.c_str());
    };
    set("Version", "1.1");
    set("UUID", tfd.uuid);
    set("FechaTimbrado", tfd.fechaTimbrado);
    set("RfcProvCertif", tfd.rfcProvCertif);
    if (!tfd.leyenda.empty()) set("Leyenda", tfd.leyenda);
    set("SelloCFD", tfd.selloCFD);
    set("NoCertificadoSAT", tfd.noCertificadoSAT);
    set("SelloSAT", tfd.selloSAT);
}

}  // namespace cfdidoc
