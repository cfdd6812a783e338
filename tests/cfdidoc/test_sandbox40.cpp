// The offline sandbox on CFDI 4.0 payroll receipts: each fault of a 4.0 payroll receipt refused
// with its own code and the values it found, the receipt that keeps them stamped into a
// schema-valid document, and the compiled catalogs held against SAT's files.
#include "test_sandbox_support.h"

#include "CfdiDoc.h"
#include "sandbox.h"
#include "sandbox_rules.h"
#include "sat_catalogs.h"
#include "stamping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace testing_support;
namespace sat = cfdidoc::sat;

namespace {

using Sandbox40Test = SandboxSuite<validReceiptXml40>;

// ------------------------------------------------------------------ one row per fault

using Edit = std::function<void(xmlDocPtr)>;

// Sets an attribute on every node the XPath selects; a null value removes it.
Edit set(const char* xpath, const char* attribute, const char* value) {
    // Captures the three pointers rather than copies of the strings, so each string must stay
    // alive until the edit runs. Literals always do, and in the long-value test the local
    // std::string outlives the stamp call that runs the edit.
    return [=](xmlDocPtr doc) { setAttribute(doc, xpath, attribute, value); };
}
// Wraps removeNodes the way set wraps setAttribute, so a row can drop a whole node such as the
// Receptor.
Edit remove(const char* xpath) {
    return [=](xmlDocPtr doc) { removeNodes(doc, xpath); };
}
// Appends an empty child in the parent's namespace, with one attribute when given.
Edit addChild(const char* xpath, const char* name, const char* attribute = nullptr, const char* value = nullptr) {
    // When attribute is null, value is ignored and the child gets no attributes.
    return [=](xmlDocPtr doc) {
        forEachNode(doc, xpath, [&](xmlNodePtr parent) {
            // Passing parent->ns keeps the child under the parent's prefix (cfdi: or nomina12:),
            // so the sandbox's XPaths and the schema see it where that node would really sit. Null
            // content makes an empty element.
            xmlNodePtr node = xmlNewChild(parent, parent->ns, BAD_CAST name, nullptr);
            if (attribute) xmlSetProp(node, BAD_CAST attribute, BAD_CAST value);
        });
    };
}

// One row of the parameterised fault test: name becomes the gtest name, so it must be unique and
// use only letters, digits and underscores.
struct FaultCase {
    const char* name;
    Edit edit;
    // Expected refusal code; the test requires it followed by ": " in the error.
    const char* code;
    // Several rows share a code (CFDI40170 for a missing and an uncatalogued Exportacion), so this
    // fragment is what tells those cases apart.
    const char* fragment;  // must appear in the message: the rule's words and the values found
};

const char* const kComprobante = "/cfdi:Comprobante";
const char* const kEmisor = "/cfdi:Comprobante/cfdi:Emisor";
const char* const kReceptor = "/cfdi:Comprobante/cfdi:Receptor";
// The leading // reaches every Concepto wherever it sits, so set and addChild touch each one.
const char* const kConcepto = "//cfdi:Concepto";

// Each row's edit is handed to sealedValid on top of the valid 4.0 receipt and must cause exactly
// the refusal named. Rows whose fragment is only a value, like "ObjetoImp (09)", pin the quoted
// value but leave the wording free.
const FaultCase kFaults[] = {
    // What a 4.0 payroll receipt must carry and must leave out.
    {"FormaPagoPresent", set(kComprobante, "FormaPago", "99"), "NOM216",
     "cfdi:Comprobante@FormaPago (99) no debe existir en un recibo de nómina"},
    {"ExportacionNot01", set(kComprobante, "Exportacion", "02"), "NOM217",
     "cfdi:Comprobante@Exportacion (02) debe ser 01 en un recibo de nómina"},
    {"ExportacionMissing", set(kComprobante, "Exportacion", nullptr), "CFDI40170",
     "cfdi:Comprobante@Exportacion es requerido y no existe"},
    {"ExportacionNotInCatalog", set(kComprobante, "Exportacion", "05"), "CFDI40170",
     "Exportacion (05) no cumple con el tipo c_Exportacion"},
    {"MetodoPagoNotPue", set(kComprobante, "MetodoPago", "PPD"), "NOM204", "MetodoPago (PPD) debe ser PUE"},
    {"MetodoPagoPipGoneIn40", set(kComprobante, "MetodoPago", "PIP"), "CFDI40113",
     "MetodoPago (PIP) no cumple con el tipo c_MetodoPago"},
    {"UsoCfdiNotCn01", set(kReceptor, "UsoCFDI", "G03"), "NOM218",
     "cfdi:Receptor@UsoCFDI (G03) debe ser CN01 en un recibo de nómina"},
    {"UsoCfdiP01GoneIn40", set(kReceptor, "UsoCFDI", "P01"), "CFDI40120",
     "UsoCFDI (P01) no cumple con el tipo c_UsoCFDI"},
    {"Cn01WithAnotherRegime", set(kReceptor, "RegimenFiscalReceptor", "612"), "NOM219",
     "RegimenFiscalReceptor (612) no admite UsoCFDI (CN01)"},
    {"RegimenFiscalReceptorMissing", set(kReceptor, "RegimenFiscalReceptor", nullptr), "CFDI40173",
     "cfdi:Receptor@RegimenFiscalReceptor es requerido y no existe"},
    {"RegimenFiscalReceptorGoneIn40", set(kReceptor, "RegimenFiscalReceptor", "609"), "CFDI40173",
     "RegimenFiscalReceptor (609) no cumple con el tipo c_RegimenFiscal"},
    {"ReceptorNombreMissing", set(kReceptor, "Nombre", nullptr), "CFDI40119",
     "cfdi:Receptor@Nombre es requerido y no existe"},
    {"DomicilioFiscalReceptorMissing", set(kReceptor, "DomicilioFiscalReceptor", nullptr), "CFDI40172",
     "cfdi:Receptor@DomicilioFiscalReceptor es requerido y no existe"},
    {"DomicilioFiscalReceptorFourDigits", set(kReceptor, "DomicilioFiscalReceptor", "6300"), "CFDI40172",
     "DomicilioFiscalReceptor (6300) no cumple con el tipo c_CodigoPostal"},
    {"DomicilioFiscalReceptorWithLetters", set(kReceptor, "DomicilioFiscalReceptor", "O6300"), "CFDI40172",
     "DomicilioFiscalReceptor (O6300) no cumple con el tipo c_CodigoPostal"},
    {"DomicilioFiscalReceptorNotInCatalog", set(kReceptor, "DomicilioFiscalReceptor", "00000"), "CFDI40172",
     "DomicilioFiscalReceptor (00000) no cumple con el tipo c_CodigoPostal"},
    {"ObjetoImpNot01", set(kConcepto, "ObjetoImp", "02"), "NOM225",
     "cfdi:Concepto@ObjetoImp (02) debe ser 01 en un recibo de nómina"},
    {"ObjetoImpMissing", set(kConcepto, "ObjetoImp", nullptr), "CFDI40174",
     "cfdi:Concepto@ObjetoImp es requerido y no existe"},
    {"ObjetoImpNotInCatalog", set(kConcepto, "ObjetoImp", "09"), "CFDI40174", "ObjetoImp (09)"},
    {"ImpuestosNode", addChild(kComprobante, "Impuestos", "TotalImpuestosRetenidos", "0.00"), "NOM215",
     "El nodo cfdi:Impuestos no debe existir"},
    {"ConceptoImpuestosNode", addChild(kConcepto, "Impuestos"), "NOM215",
     "cfdi:Impuestos del cfdi:Concepto no debe existir"},
    // The rest of 4.0's schema for the issuer.
    {"EmisorNombreMissing", set(kEmisor, "Nombre", nullptr), "CFDI40116",
     "cfdi:Emisor@Nombre es requerido y no existe"},
    {"EmisorRegimenGoneIn40", set(kEmisor, "RegimenFiscal", "609"), "CFDI40117",
     "RegimenFiscal (609) no cumple con el tipo c_RegimenFiscal"},
    {"FacAtrAdquirenteMalformed", set(kEmisor, "FacAtrAdquirente", "12345"), "CFDI40171",
     "FacAtrAdquirente (12345)"},
    // Rules 4.0 shares with 3.3 keep working, under 4.0's codes where they are the Comprobante's.
    {"TotalNotSubTotalMinusDescuento", set(kComprobante, "Total", "1200.00"), "CFDI40150",
     "Total (1200.00) no es igual a SubTotal - Descuento (1079.50)"},
    {"EmisorRfcNotTheCertificates", set(kEmisor, "Rfc", "AAA010101AAA"), "CFDI40134",
     "Rfc (AAA010101AAA) no es el RFC del certificado (EKU9003173C9)"},
    {"ReceptorMissing", remove(kReceptor), "CFDI40003", "El nodo cfdi:Receptor es requerido y no existe"},
    {"TwoConceptos", addChild("/cfdi:Comprobante/cfdi:Conceptos", "Concepto"), "CFDI40004", "(tiene 2)"},
    {"CurpMalformed", set("//nomina12:Receptor", "Curp", "XOJI740919MDFDMN0"), "NOM113",
     "Curp (XOJI740919MDFDMN0) no cumple con el tipo t_CURP"},
    {"SubTotalNotPercepcionesPlusOtrosPagos", set(kComprobante, "SubTotal", "1300.00"), "NOM220",
     "SubTotal (1300.00)"},
    // Nómina catalogs the sandbox reads under either version.
    {"OrigenRecursoNotInCatalog", addChild("//nomina12:Emisor", "EntidadSNCF", "OrigenRecurso", "IX"), "NOM156",
     "OrigenRecurso (IX) no cumple con el tipo c_OrigenRecurso"},
    {"TipoIncapacidadNotInCatalog",
     [](xmlDocPtr doc) {
         // Builds an Incapacidades list holding one Incapacidad with a valid DiasIncapacidad, so
         // the only fault left is the TipoIncapacidad key.
         forEachNode(doc, "//nomina12:Nomina", [](xmlNodePtr nomina) {
             xmlNodePtr list = xmlNewChild(nomina, nomina->ns, BAD_CAST "Incapacidades", nullptr);
             // The item takes nomina->ns, not list->ns. Both are the same namespace here, since
             // the list was created with it.
             xmlNodePtr item = xmlNewChild(list, nomina->ns, BAD_CAST "Incapacidad", nullptr);
             xmlSetProp(item, BAD_CAST "DiasIncapacidad", BAD_CAST "1");
             xmlSetProp(item, BAD_CAST "TipoIncapacidad", BAD_CAST "05");
         });
     },
     "NOM159", "TipoIncapacidad (05) no cumple con el tipo c_TipoIncapacidad"},
};

// Combines the suite built on validReceiptXml40 with gtest's parameter interface so every kFaults
// row runs against the same fixture.
class Sandbox40FaultTest : public Sandbox40Test, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Sandbox40FaultTest, IsRefusedWithItsCodeAndValues) {
    const FaultCase& c = GetParam();
    // The whole stamping path runs, not only the sandbox checks, so the refusal must surface
    // through stamp's result.
    const auto result = stamp(sealedValid(c.edit));
    // A refused document yields CFDIDOC_E_DOCUMENT and no stamped text at all.
    EXPECT_EQ(result.code, CFDIDOC_E_DOCUMENT);
    EXPECT_TRUE(result.stampedXml.empty());
    // Appending ": " demands the whole code. Without it, "CFDI4011" would also match inside
    // "CFDI40113".
    EXPECT_NE(result.error.find(std::string(c.code) + ": "), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.fragment), std::string::npos) << result.error;
    // A 4.0 document is never judged by 3.3's lists.
    EXPECT_EQ(result.error.find("CFDI33"), std::string::npos) << result.error;
}

// The name generator turns each row's name into the test's suffix, so a failure reads as
// Faults/Sandbox40FaultTest.IsRefusedWithItsCodeAndValues/<name>.
INSTANTIATE_TEST_SUITE_P(Faults, Sandbox40FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The receipt a 4.0 payroll run issues breaks no rule, though 3.3 would refuse its UsoCFDI.
TEST_F(Sandbox40Test, ValidReceiptBreaksNoRule) {
    // sealedValid with no edit is the untouched receipt. It is checked straight through
    // checkDocument, at the fixture's now_, rather than through stamp.
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(sealedValid());
    const auto findings = cfdidoc::sandbox::checkDocument(doc.get(), now_);
    // On failure, formatFindings prints every finding so the broken rule is visible.
    EXPECT_TRUE(findings.empty()) << cfdidoc::sandbox::formatFindings(findings);
}

// The namespace makes a document 4.0; a Version saying otherwise is its own fault.
TEST_F(Sandbox40Test, VersionMustMatchTheNamespace) {
    // The receipt is not sealed here: only checkDocument runs, so no seal is needed.
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(validReceiptXml40(issued_));
    // Only the attribute changes; the namespace stays 4.0's, and that is what makes the document
    // 4.0.
    setAttribute(doc.get(), kComprobante, "Version", "3.3");
    const std::string text = cfdidoc::sandbox::formatFindings(cfdidoc::sandbox::checkDocument(doc.get(), now_));
    // The expected text stops at "cfd/4.", a prefix of the namespace URI, so the end of the quoted
    // URI is left free.
    EXPECT_NE(text.find("CFDI40002: El atributo cfdi:Comprobante@Version (3.3) debe ser 4.0 en el espacio "
                        "http://www.sat.gob.mx/cfd/4."),
              std::string::npos)
        << text;
}

// A value quoted by a refusal is cut at sixty characters, so a huge one gives a short text.
TEST_F(Sandbox40Test, LongValuesAreQuotedToSixtyCharacters) {
    // 13 + 400 + 1 = 414 characters. The first 60 are "NOMBRE-LARGO-" plus 47 N's, so the trailing
    // "|" must not appear.
    const std::string nombre = "NOMBRE-LARGO-" + std::string(400, 'N') + "|";
    const auto result = stamp(sealedValid(set(kReceptor, "Nombre", nombre.c_str())));
    ASSERT_NE(result.error.find("CFDI40119: "), std::string::npos) << result.error;
    // The quote must be those 60 characters followed by the UTF-8 bytes of U+2026 (horizontal
    // ellipsis) inside the parentheses.
    EXPECT_NE(result.error.find("(" + nombre.substr(0, 60) + "\xE2\x80\xA6)"), std::string::npos) << result.error;
    // The 61-character prefix is "NOMBRE-LARGO-" plus 48 N's; its absence proves no 61st character
    // was quoted.
    EXPECT_EQ(result.error.find(nombre.substr(0, 61)), std::string::npos);
    // Bounds the whole message, not only the quote, to under 300 bytes.
    EXPECT_LT(result.error.size(), 300u) << result.error;
}

TEST_F(Sandbox40Test, StampedReceiptIsSchemaValidAndKeepsItsSeal) {
    const std::string sealed = sealedValid();
    const auto result = stamp(sealed);
    ASSERT_EQ(result.code, CFDIDOC_OK) << result.error;
    cfdidoc::XmlDocPtr stamped = cfdidoc::xmlFromString(result.stampedXml);
    cfdidoc::XmlDocPtr before = cfdidoc::xmlFromString(sealed);
    // An equal cadena original before and after stamping shows that stamping added the timbre
    // without altering any sealed content.
    EXPECT_EQ(cfdidoc::cadenaOriginalCfdi40(stamped.get()), cfdidoc::cadenaOriginalCfdi40(before.get()));
    int timbres = 0;
    forEachNode(stamped.get(), "/cfdi:Comprobante/cfdi:Complemento/tfd:TimbreFiscalDigital",
                [&](xmlNodePtr) { ++timbres; });
    // Exactly one TimbreFiscalDigital must sit directly under cfdi:Complemento.
    EXPECT_EQ(timbres, 1);
    // Stamped once: the 4.0 document says so under its own code.
    const auto again = stamp(result.stampedXml);
    EXPECT_NE(again.error.find("CFDI40160: "), std::string::npos) << again.error;

    // The skip comes after the sandbox assertions, so those still count when the SAT files or
    // xmllint are absent.
    if (sharedDir().empty() || !haveTool("xmllint")) GTEST_SKIP() << "SAT reference files or xmllint not available";
    const std::string path = tempPath("stamped40.xml");
    writeFile(path, result.stampedXml);
    // satSchemaErrors returns an empty string when the file validates against the 4.0 schema.
    EXPECT_EQ(tools::satSchemaErrors(path, "4.0"), "");
}

// ------------------------------------------------------------------ catalogs against SAT's files

// Keys of a simpleType's enumeration in one of SAT's catalog files; each file is read once.
std::set<std::string> satCodes(const std::string& file, const std::string& type) {
    // Cached for the whole process and shared by every catalog test. operator[] inserts a null
    // entry the first time a file is asked for.
    static std::map<std::string, cfdidoc::XmlDocPtr> parsed;
    auto& doc = parsed[file];
    // XML_PARSE_NONET forbids fetching anything over the network; XML_PARSE_HUGE lifts libxml2's
    // size limits, which the postal-code catalog needs.
    if (!doc) doc.reset(xmlReadFile((sharedDir() + "/sat/" + file).c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE));
    // A failed parse leaves a null entry, so every later call for that file retries and throws
    // again.
    if (!doc) throw std::runtime_error("cannot parse " + file);
    std::unique_ptr<xmlXPathContext, XPathContextFree> ctx(xmlXPathNewContext(doc.get()));
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "xs", BAD_CAST "http://www.w3.org/2001/XMLSchema");
    // Selects the value attribute of every enumeration at any depth under the simpleType with that
    // exact name.
    const std::string xpath = "//xs:simpleType[@name='" + type + "']//xs:enumeration/@value";
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx.get()));
    std::set<std::string> codes;
    // A null result or empty node set returns an empty set, which HoldsExactlySatsKeys turns into
    // a failed assertion.
    if (result && result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // On an attribute node, xmlNodeGetContent yields the attribute's value as a new
            // string, freed just after copying.
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            codes.insert(reinterpret_cast<const char*>(text));
            xmlFree(text);
        }
    return codes;
}

struct CatalogCase {
    const char* name;
    sat::Catalog catalog;
    // Relative to sharedDir()'s sat directory, as satCodes builds the path.
    const char* file;  // under ../shared/sat
    const char* type;
};

// kCat33 and kCatNomina mirror SAT's site layout under the sat directory, while kCat40 sits at its
// top.
const char* const kCat33 = "www.sat.gob.mx/sitio_internet/cfd/catalogos/catCFDI.xsd";
const char* const kCat40 = "catCFDI40.xsd";
const char* const kCatNomina = "www.sat.gob.mx/sitio_internet/cfd/catalogos/Nomina/catNomina.xsd";

// Catalogs 3.3 and 4.0 share (FormaPago, TipoDeComprobante, Estado) appear twice with one enum
// value, so the compiled list must match both files. MetodoPago, RegimenFiscal and UsoCFDI have a
// separate 4.0 member.
const CatalogCase kCatalogs[] = {
    {"FormaPago33", sat::Catalog::FormaPago, kCat33, "c_FormaPago"},
    {"MetodoPago33", sat::Catalog::MetodoPago, kCat33, "c_MetodoPago"},
    {"RegimenFiscal33", sat::Catalog::RegimenFiscal, kCat33, "c_RegimenFiscal"},
    {"UsoCFDI33", sat::Catalog::UsoCFDI, kCat33, "c_UsoCFDI"},
    {"TipoDeComprobante33", sat::Catalog::TipoDeComprobante, kCat33, "c_TipoDeComprobante"},
    {"Estado33", sat::Catalog::Estado, kCat33, "c_Estado"},
    {"FormaPago40", sat::Catalog::FormaPago, kCat40, "c_FormaPago"},
    {"MetodoPago40", sat::Catalog::MetodoPago40, kCat40, "c_MetodoPago"},
    {"RegimenFiscal40", sat::Catalog::RegimenFiscal40, kCat40, "c_RegimenFiscal"},
    {"UsoCFDI40", sat::Catalog::UsoCFDI40, kCat40, "c_UsoCFDI"},
    {"TipoDeComprobante40", sat::Catalog::TipoDeComprobante, kCat40, "c_TipoDeComprobante"},
    {"Exportacion40", sat::Catalog::Exportacion, kCat40, "c_Exportacion"},
    {"ObjetoImp40", sat::Catalog::ObjetoImp, kCat40, "c_ObjetoImp"},
    {"Estado40", sat::Catalog::Estado, kCat40, "c_Estado"},
    {"TipoNomina", sat::Catalog::TipoNomina, kCatNomina, "c_TipoNomina"},
    {"TipoPercepcion", sat::Catalog::TipoPercepcion, kCatNomina, "c_TipoPercepcion"},
    {"TipoDeduccion", sat::Catalog::TipoDeduccion, kCatNomina, "c_TipoDeduccion"},
    {"TipoOtroPago", sat::Catalog::TipoOtroPago, kCatNomina, "c_TipoOtroPago"},
    {"TipoContrato", sat::Catalog::TipoContrato, kCatNomina, "c_TipoContrato"},
    {"TipoJornada", sat::Catalog::TipoJornada, kCatNomina, "c_TipoJornada"},
    {"TipoRegimen", sat::Catalog::TipoRegimen, kCatNomina, "c_TipoRegimen"},
    {"RiesgoPuesto", sat::Catalog::RiesgoPuesto, kCatNomina, "c_RiesgoPuesto"},
    {"PeriodicidadPago", sat::Catalog::PeriodicidadPago, kCatNomina, "c_PeriodicidadPago"},
    {"Banco", sat::Catalog::Banco, kCatNomina, "c_Banco"},
    {"TipoHoras", sat::Catalog::TipoHoras, kCatNomina, "c_TipoHoras"},
    {"OrigenRecurso", sat::Catalog::OrigenRecurso, kCatNomina, "c_OrigenRecurso"},
    {"TipoIncapacidad", sat::Catalog::TipoIncapacidad, kCatNomina, "c_TipoIncapacidad"},
};

class CompiledCatalog : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(CompiledCatalog, HoldsExactlySatsKeys) {
    const auto& c = GetParam();
    const auto compiled = sat::catalogCodes(c.catalog);
    // Lookups are binary searches.
    EXPECT_TRUE(std::adjacent_find(compiled.begin(), compiled.end(), std::greater_equal<>()) == compiled.end())
        << "not strictly sorted";
    // Sortedness is checked before this skip, so it runs even without the reference files.
    if (sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    const std::set<std::string> expected = satCodes(c.file, c.type);
    ASSERT_FALSE(expected.empty()) << c.type << " not found in " << c.file;
    // The compiled list is first shown free of duplicates, so comparing it as a set loses nothing.
    EXPECT_EQ(std::set<std::string>(compiled.begin(), compiled.end()), expected);
    // Checks that the lookup accepts each key, not only that the list holds it.
    for (const auto& code : expected) EXPECT_TRUE(sat::inCatalog(c.catalog, code)) << code;
}

INSTANTIATE_TEST_SUITE_P(Sat, CompiledCatalog, ::testing::ValuesIn(kCatalogs),
                         [](const auto& info) { return std::string(info.param.name); });

// The postal codes 4.0 judges DomicilioFiscalReceptor and LugarExpedicion by.
TEST(CompiledCatalog, PostalCodesAreSatsList) {
    if (sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    const std::set<std::string> expected = satCodes(kCat40, "c_CodigoPostal");
    // More than 30000 keys guards against a truncated or wrong simpleType being read.
    ASSERT_GT(expected.size(), 30000u);
    std::size_t accepted = 0;
    // Five digits plus the terminating NUL.
    char code[6];
    for (int n = 0; n < 100000; ++n) {
        // %05d pads with zeros, so 6300 becomes "06300", the form the catalog uses.
        std::snprintf(code, sizeof code, "%05d", n);
        const bool inBitmap = sat::isPostalCode(code);
        accepted += inBitmap;
        // Mismatches are reported per code in both directions: a code accepted but absent from
        // SAT's list, and one listed but refused.
        if (inBitmap != (expected.count(code) != 0)) ADD_FAILURE() << code;
    }
    // The count also catches listed keys that are not five-digit numbers, which the loop never
    // generates.
    EXPECT_EQ(accepted, expected.size());
}

}  // namespace
