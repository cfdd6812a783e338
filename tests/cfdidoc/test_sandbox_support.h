/*
 * Builds signed payroll fixtures for the sandbox stamping tests. validReceiptXml and
 * validReceiptXml40 produce the unsigned text for a chosen issue time. sealReceipt parses that
 * text, lets a test change it through setAttribute or removeNodes, then writes the certificate
 * fields and signs the cadena original with the demo issuer. forEachNode binds the cfdi prefix to
 * whichever namespace the root uses. SandboxSuite loads the sandbox credentials and the demo
 * issuer once per suite into static members, so SetUpTestSuite must have succeeded before stamp or
 * sealedValid is used.
 */
#pragma once
// Shared by the sandbox tests: a valid payroll receipt sealed with the build's demo CSD, and
// the paths of the build-time certificates and SAT's reference files. Header-only so that
// each test program stays one source file.
#include "cadena.h"
#include "crypto.h"
#include "module_path.h"
#include "sandbox.h"
#include "sandbox_rules.h"
#include "tool_support.h"
#include "xmlutil.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace testing_support {

namespace crypto = cfdidoc::crypto;
using tools::haveTool;
using tools::readFile;
using tools::run;
using tools::sharedDir;
using tools::writeFile;

// The build puts sandbox-pac/ beside the test program and the demo CSD in csd/ one level up.
inline std::string binaryDirectory() { return cfdidoc::moduleDirectory(); }
// Resolved against the folder of the running test program, so the tests find these files wherever
// the build tree sits.
inline std::string sandboxPacDirectory() { return binaryDirectory() + "/sandbox-pac"; }
// The ".." is kept in the string and resolved only when a file under it is opened.
inline std::string demoCsdDirectory() { return binaryDirectory() + "/../csd"; }

// Each call creates the folder when it is missing and only joins the name when it already exists.
// Nothing here deletes the files, so later runs overwrite or reuse them.
inline std::string tempPath(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "zelqor-sandbox-tests";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// What sealReceipt needs from a CSD: the certificate fills NoCertificado and Certificado, and the
// key signs the cadena into Sello.
struct Issuer {
    crypto::X509Ptr certificate;
    crypto::PKeyPtr key;
};

// Reads demo.cer, demo.password.txt and demo.key from the demo CSD folder and decrypts the PKCS#8
// key with the password. Any failure surfaces as one exception.
inline Issuer demoIssuer() {
    const std::string dir = demoCsdDirectory();
    Issuer issuer;
    issuer.certificate = crypto::certificateFromDer(readFile(dir + "/demo.cer"));
    // The password file may end in "\n" or "\r\n", and the loop below strips both from the end
    // before decrypting ("abc\r\n" becomes "abc"). Characters inside the password are kept.
    std::string password = readFile(dir + "/demo.password.txt");
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    issuer.key = crypto::privateKeyFromPkcs8Der(readFile(dir + "/demo.key"), password);
    // Both handles are checked after both attempts, so a bad certificate, a bad key and a wrong
    // password all give the same exception.
    if (!issuer.certificate || !issuer.key) throw std::runtime_error("demo CSD does not open");
    return issuer;
}

// The complement both versions' receipts carry, from cfdi:Complemento to the end.
inline const char* const kValidComplement = R"(  <cfdi:Complemento>
    <nomina12:Nomina Version="1.2" TipoNomina="O" FechaPago="2024-01-15" FechaInicialPago="2024-01-01" FechaFinalPago="2024-01-15" NumDiasPagados="15" TotalPercepciones="1230.00" TotalDeducciones="150.50" TotalOtrosPagos="0.00">
      <nomina12:Emisor RegistroPatronal="B5510768108"/>
      <nomina12:Receptor Curp="XOJI740919MDFDMN09" NumSeguridadSocial="12345678901" FechaInicioRelLaboral="2020-01-01" Antigüedad="P210W" TipoContrato="01" TipoJornada="01" TipoRegimen="02" NumEmpleado="15" Departamento="VENTAS" Puesto="VENDEDOR" RiesgoPuesto="1" PeriodicidadPago="04" Banco="002" CuentaBancaria="1234567890" SalarioDiarioIntegrado="80.00" ClaveEntFed="NLE"/>
      <nomina12:Percepciones TotalSueldos="1230.00" TotalGravado="1100.00" TotalExento="130.00">
        <nomina12:Percepcion TipoPercepcion="001" Clave="P01" Concepto="SUELDO" ImporteGravado="1000.00" ImporteExento="0.00"/>
        <nomina12:Percepcion TipoPercepcion="019" Clave="019" Concepto="HORAS EXTRA" ImporteGravado="100.00" ImporteExento="130.00">
          <nomina12:HorasExtra Dias="1" TipoHoras="01" HorasExtra="3" ImportePagado="230.00"/>
        </nomina12:Percepcion>
      </nomina12:Percepciones>
      <nomina12:Deducciones TotalOtrasDeducciones="30.00" TotalImpuestosRetenidos="120.50">
        <nomina12:Deduccion TipoDeduccion="002" Clave="002" Concepto="ISR" Importe="120.50"/>
        <nomina12:Deduccion TipoDeduccion="001" Clave="001" Concepto="IMSS" Importe="30.00"/>
      </nomina12:Deducciones>
      <nomina12:OtrosPagos>
        <nomina12:OtroPago TipoOtroPago="002" Clave="PSU" Concepto="SUBSIDIO AL EMPLEO" Importe="0.00">
          <nomina12:SubsidioAlEmpleo SubsidioCausado="0.00"/>
        </nomina12:OtroPago>
      </nomina12:OtrosPagos>
    </nomina12:Nomina>
  </cfdi:Complemento>
</cfdi:Comprobante>
)";

// A receipt that passes every rule once sealed: 1000.00 salary + 230.00 overtime (100.00
// taxable, 130.00 exempt), ISR 120.50 and IMSS 30.00, the employment subsidy at 0.00.
inline std::string validReceiptXml(std::time_t issued) {
    // Fecha is the issue time in local time, formatted by the sandbox's own formatter. Sello,
    // NoCertificado and Certificado are left empty for sealReceipt to fill.
    const std::string fecha = cfdidoc::sandbox::formatLocalDateTime(issued);
    // The amounts agree with one another: SubTotal 1230.00 less Descuento 150.50 (ISR 120.50 +
    // IMSS 30.00) gives Total 1079.50.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:nomina12="http://www.sat.gob.mx/nomina12" xsi:schemaLocation="http://www.sat.gob.mx/cfd/3 http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd http://www.sat.gob.mx/nomina12 http://www.sat.gob.mx/sitio_internet/cfd/nomina/nomina12.xsd" Version="3.3" Serie="A" Folio="15" Fecha=")" +
           fecha + R"(" Sello="" FormaPago="99" NoCertificado="" Certificado="" SubTotal="1230.00" Descuento="150.50" Moneda="MXN" Total="1079.50" TipoDeComprobante="N" MetodoPago="PUE" LugarExpedicion="64000">
  <cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA KEMPER URGATE" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="XOJI740919U48" Nombre="INGRID XODAR JIMENEZ" UsoCFDI="P01"/>
  <cfdi:Conceptos>
    <cfdi:Concepto ClaveProdServ="84111505" Cantidad="1" ClaveUnidad="ACT" Descripcion="Pago de nómina" ValorUnitario="1230.00" Importe="1230.00" Descuento="150.50"/>
  </cfdi:Conceptos>
)" + kValidComplement;
}

// The same receipt as CFDI 4.0: no FormaPago, Exportacion 01, both names, the employee's fiscal
// postal code and regime 605, UsoCFDI CN01 and ObjetoImp 01.
inline std::string validReceiptXml40(std::time_t issued) {
    // Same issue-time handling as the 3.3 receipt; only the header and the Receptor and Concepto
    // attributes differ, and the complement string is shared.
    const std::string fecha = cfdidoc::sandbox::formatLocalDateTime(issued);
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/4" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:nomina12="http://www.sat.gob.mx/nomina12" xsi:schemaLocation="http://www.sat.gob.mx/cfd/4 http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd http://www.sat.gob.mx/nomina12 http://www.sat.gob.mx/sitio_internet/cfd/nomina/nomina12.xsd" Version="4.0" Serie="A" Folio="15" Fecha=")" +
           fecha + R"(" Sello="" NoCertificado="" Certificado="" SubTotal="1230.00" Descuento="150.50" Moneda="MXN" Total="1079.50" TipoDeComprobante="N" Exportacion="01" MetodoPago="PUE" LugarExpedicion="64000">
  <cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA KEMPER URGATE" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="XOJI740919U48" Nombre="INGRID XODAR JIMENEZ" DomicilioFiscalReceptor="06300" RegimenFiscalReceptor="605" UsoCFDI="CN01"/>
  <cfdi:Conceptos>
    <cfdi:Concepto ClaveProdServ="84111505" Cantidad="1" ClaveUnidad="ACT" Descripcion="Pago de nómina" ValorUnitario="1230.00" Importe="1230.00" Descuento="150.50" ObjetoImp="01"/>
  </cfdi:Conceptos>
)" + kValidComplement;
}

// Deleters that free the XPath context and result on every way out of forEachNode, including the
// throw when nothing matches.
struct XPathContextFree {
    void operator()(xmlXPathContext* p) const { xmlXPathFreeContext(p); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* p) const { xmlXPathFreeObject(p); }
};

// "cfdi" names the namespace of the document's root, so one XPath serves 3.3 and 4.0.
template <typename Fn>
void forEachNode(xmlDocPtr doc, const char* xpath, Fn fn) {
    std::unique_ptr<xmlXPathContext, XPathContextFree> ctx(xmlXPathNewContext(doc));
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // A root with no namespace, or with any other namespace, falls back to the 3.3 URI.
    const bool v40 = root && root->ns && xmlStrEqual(root->ns->href, BAD_CAST "http://www.sat.gob.mx/cfd/4");
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "cfdi",
                       BAD_CAST(v40 ? "http://www.sat.gob.mx/cfd/4" : "http://www.sat.gob.mx/cfd/3"));
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "nomina12", BAD_CAST "http://www.sat.gob.mx/nomina12");
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "tfd", BAD_CAST "http://www.sat.gob.mx/TimbreFiscalDigital");
    // libxml2 evaluates the expression with the three prefixes registered above. A prefix not
    // registered there makes evaluation fail and so reaches the throw below.
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(xmlXPathEvalExpression(BAD_CAST xpath, ctx.get()));
    // An expression that selects nothing, or fails to evaluate, throws with the expression in the
    // message. A mistyped path therefore fails the test instead of silently editing nothing.
    if (!result || !result->nodesetval || result->nodesetval->nodeNr == 0)
        throw std::runtime_error(std::string("no node for ") + xpath);
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) fn(result->nodesetval->nodeTab[i]);
}

// Sets (or, with value null, removes) an attribute on every node the XPath selects.
inline void setAttribute(xmlDocPtr doc, const char* xpath, const char* name, const char* value) {
    // xmlSetProp replaces an existing attribute or adds a new one. xmlUnsetProp on a node without
    // the attribute leaves it as it was.
    forEachNode(doc, xpath, [&](xmlNodePtr node) {
        if (value)
            xmlSetProp(node, BAD_CAST name, BAD_CAST value);
        else
            xmlUnsetProp(node, BAD_CAST name);
    });
}

// Each selected node is unlinked from its parent before it is freed, so the document never points
// at freed memory.
inline void removeNodes(xmlDocPtr doc, const char* xpath) {
    forEachNode(doc, xpath, [](xmlNodePtr node) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    });
}

// Parses xml, lets edit change it, then fills NoCertificado, Certificado and Sello.
inline std::string sealReceipt(const std::string& xml, const Issuer& issuer,
                               const std::function<void(xmlDocPtr)>& edit = {}) {
    // The fixture text is expected to parse, and a parse failure is reported as a broken fixture
    // rather than as a test result.
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
    if (!doc) throw std::runtime_error("fixture XML does not parse");
    // The edit runs before the certificate fields and the seal are written, so whatever it changes
    // is covered by the signature. An edit to Sello, NoCertificado or Certificado is overwritten
    // below.
    if (edit) edit(doc.get());
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    unsigned char* der = nullptr;
    // With der starting null, i2d_X509 allocates the DER buffer and returns its length. The bytes
    // are copied into a string and the buffer is released with OPENSSL_free.
    const int length = i2d_X509(issuer.certificate.get(), &der);
    const std::string derBytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    xmlSetProp(root, BAD_CAST "NoCertificado",
               BAD_CAST crypto::satCertificateNumber(issuer.certificate.get()).c_str());
    xmlSetProp(root, BAD_CAST "Certificado", BAD_CAST crypto::base64Encode(derBytes).c_str());
    // The cadena is computed after NoCertificado and Certificado are in place and before Sello is
    // written, so it matches what a verifier rebuilds from the finished document.
    const std::string cadena = cfdidoc::cadenaOriginal(doc.get());
    xmlSetProp(root, BAD_CAST "Sello",
               BAD_CAST crypto::base64Encode(crypto::signSha256(issuer.key.get(), cadena)).c_str());
    return cfdidoc::xmlToString(doc.get());
}

// A suite against the sandbox with its stamping certificate and the demo issuer. Receipts
// are issued a minute ago and stamped now unless a test says otherwise; Valid makes the
// version's valid receipt.
template <std::string (*Valid)(std::time_t)>
class SandboxSuite : public ::testing::Test {
protected:
    // Runs once per instantiation. If loading the credentials fails, ASSERT_TRUE returns from here
    // before demoIssuer, so issuer_ stays null.
    static void SetUpTestSuite() {
        std::string error;
        credentials_ = cfdidoc::loadSandboxCredentials(sandboxPacDirectory(), &error);
        ASSERT_TRUE(credentials_) << error;
        issuer_ = new Issuer(demoIssuer());
    }
    // Deletes the issuer and resets the pointer, so a later suite of the same instantiation does
    // not see a dangling pointer.
    static void TearDownTestSuite() {
        delete issuer_;
        issuer_ = nullptr;
    }

    // Each call builds a fresh service whose clock lambda always returns the given time, so a test
    // can stamp at any instant; for example, now_ + 3600 stamps an hour late.
    cfdidoc::StampResult stampAt(const std::string& xml, std::time_t now) {
        cfdidoc::SandboxStampingService service(credentials_, [now] { return now; });
        return service.stamp(xml);
    }
    cfdidoc::StampResult stamp(const std::string& xml) { return stampAt(xml, now_); }
    // Seals the version's valid receipt with issued_ as its Fecha, after applying the optional
    // edit.
    std::string sealedValid(const std::function<void(xmlDocPtr)>& edit = {}) {
        return sealReceipt(Valid(issued_), *issuer_, edit);
    }

    // Member initializers run for every test object, so each test reads the clock once. issued_ is
    // 60 s before that reading and now_ adds the 60 s back.
    std::time_t issued_ = std::time(nullptr) - 60;
    std::time_t now_ = issued_ + 60;
    // Inline static members of a class template exist once per instantiation, so the 3.3 and 4.0
    // suites each hold their own credentials and issuer.
    inline static std::shared_ptr<const cfdidoc::SandboxCredentials> credentials_;
    inline static Issuer* issuer_ = nullptr;
};

}  // namespace testing_support
