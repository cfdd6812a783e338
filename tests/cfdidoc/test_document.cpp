// The document built through the C interface: schema validity, declared order regardless of
// call order, omission of empty attributes and nodes, Windows-1252 in, UTF-8 and escaping out.
#include "document_fixture.h"

#include <gtest/gtest.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// These deleters let unique_ptr release libxml2 XPath contexts and results through libxml2's own
// free functions, so each query cleans up even when an assertion leaves the test early.
struct XPathContextFree { void operator()(xmlXPathContext* p) const { xmlXPathFreeContext(p); } };
struct XPathObjectFree { void operator()(xmlXPathObject* p) const { xmlXPathFreeObject(p); } };

// Parsed sealed receipt with XPath queries over it.
class Parsed {
public:
    // The sealed text is parsed with the library's own reader. A null tree means it is not
    // well-formed XML, and throwing fails the test here instead of letting later queries run on a
    // null document.
    explicit Parsed(const std::string& xml) : doc_(cfdidoc::xmlFromString(xml)) {
        if (!doc_) throw std::runtime_error("sealed XML does not parse");
    }
    // A result that is null or not a node-set counts as 0, the same as an expression that matches
    // nothing.
    int count(const std::string& xpath) const {
        auto result = eval(xpath);
        return result && result->nodesetval ? result->nodesetval->nodeNr : 0;
    }
    // Value of an attribute XPath (".../@Name"); nullopt when absent.
    std::optional<std::string> value(const std::string& xpath) const {
        auto result = eval(xpath);
        if (!result || !result->nodesetval || result->nodesetval->nodeNr == 0) return std::nullopt;
        // For an attribute node, xmlNodeGetContent returns the value with entities already
        // resolved, in a newly allocated string that is freed once it has been copied.
        xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
        std::string v(reinterpret_cast<const char*>(text));
        xmlFree(text);
        return v;
    }
    // Local names of the element's attributes in document order.
    std::string attributeOrder(const std::string& xpath) const {
        auto result = eval(xpath);
        if (!result || !result->nodesetval || result->nodesetval->nodeNr == 0) return "<none>";
        std::string names;
        for (xmlAttrPtr a = result->nodesetval->nodeTab[0]->properties; a; a = a->next) {
            if (a->ns != nullptr) continue;
            names += reinterpret_cast<const char*>(a->name);
            // Each name is followed by a space, so every expected order string ends with a
            // trailing blank.
            names += ' ';
        }
        return names;
    }

private:
    // Each query gets a fresh context over the same tree. Only the three prefixes registered here
    // may appear in a test's XPath. Matching goes by the namespace URI, whatever prefix the
    // document itself uses.
    std::unique_ptr<xmlXPathObject, XPathObjectFree> eval(const std::string& xpath) const {
        std::unique_ptr<xmlXPathContext, XPathContextFree> ctx(xmlXPathNewContext(doc_.get()));
        xmlXPathRegisterNs(ctx.get(), BAD_CAST "cfdi", BAD_CAST "http://www.sat.gob.mx/cfd/3");
        xmlXPathRegisterNs(ctx.get(), BAD_CAST "nomina12", BAD_CAST "http://www.sat.gob.mx/nomina12");
        xmlXPathRegisterNs(ctx.get(), BAD_CAST "xsi",
                           BAD_CAST "http://www.w3.org/2001/XMLSchema-instance");
        // The result is taken into ownership here. It is null when evaluation fails, and every
        // caller treats that like no match.
        return std::unique_ptr<xmlXPathObject, XPathObjectFree>(
            xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx.get()));
    }
    // The context on each query only borrows this tree, so the tree must outlive every eval()
    // call.
    cfdidoc::XmlDocPtr doc_;
};

// This scoped owner frees the document handle at the end of its block, also after a failed ASSERT
// returns early.
struct Handle {
    int32_t h;
    explicit Handle(int32_t handle) : h(handle) {}
    ~Handle() { CfdiDoc_Free(h); }
};

// This path from the root to the payroll complement is joined with further steps by most queries
// below.
const std::string kNomina = "/cfdi:Comprobante/cfdi:Complemento/nomina12:Nomina";

std::string sealedXml(const std::function<void(int32_t)>& edit = {}) {
    Handle doc(fixture::newReceipt("2024-01-15T10:00:00"));
    // An empty std::function means the plain receipt, with no edit.
    if (edit) edit(doc.h);
    return fixture::seal(doc.h, fixture::demoCsd()).xml;
}

// ---------------------------------------------------------------------------------------
// Schema validity of variants built through the exports.

struct VariantCase {
    const char* name;
    // The edit runs on the live handle after the fixture has filled every required field, so it
    // can add to those values or overwrite them.
    std::function<void(int32_t)> edit;
};

class SchemaValidity : public ::testing::TestWithParam<VariantCase> {};

TEST_P(SchemaValidity, SealedDocumentValidatesAgainstSatSchemas) {
    // Schema checking needs the SAT reference files. When they are absent the test is skipped, not
    // failed.
    if (fixture::sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    // Each variant writes to its own file named after the case.
    std::string path = fixture::tempDir() + "/schema-" + GetParam().name + ".xml";
    fixture::writeFile(path, sealedXml(GetParam().edit));
    // satSchemaErrors returns the validator's messages, so an empty string means the file is
    // valid.
    EXPECT_EQ(tools::satSchemaErrors(path), "");
}

const VariantCase kVariants[] = {
    {"receipt", {}},
    {"overtime_three_blocks",
     [](int32_t h) {
         CfdiDoc_Nomina12AddPercepcion(h, "P19", "019", "Horas extra", "100.00", "130.00", "1", "01",
                                       "3", "230.00", nullptr, nullptr);
         CfdiDoc_Nomina12AddHorasExtra(h, "2", "02", "1", "150.00");
         CfdiDoc_Nomina12AddHorasExtra(h, "1", "03", "2", "90.00");
     }},
    {"every_optional_node",
     fixture::addEveryOptionalNode},
    {"markup_and_accents",
     [](int32_t h) {
         // The name has surrounding blanks, doubled inner blanks, every markup character and a
         // code-page byte. This checks that trimming, conversion and escaping together still give
         // a valid document.
         CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "  PE\xD1" "A & <HIJOS> \"LA  FE\"  ", "",
                                        "", "P01");
     }},
};

// The generator turns the case name into the test name, so names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Variants, SchemaValidity, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Output order follows the schema, not the calls.

TEST(DeclaredOrder, CallOrderDoesNotChangeTheDocument) {
    // The reference document is built in the fixture's call order.
    std::string inOrder = sealedXml();

    Handle doc(CfdiDoc_New("3.3"));
    int32_t h = doc.h;
    // ISR is added before IMSS. Items of one kind keep their call order, so swapping these two
    // calls would change the output and break the equality.
    CfdiDoc_Nomina12AddDeduccion(h, "002", "002", "ISR", "120.50");
    // nullptr arguments are passed where the other calls pass empty text.
    CfdiDoc_Nomina12AddOtroPago(h, "002", "PSU", "SUBSIDIO AL EMPLEO", "0.00", nullptr, nullptr,
                                nullptr, "0.00");
    CfdiDoc_Nomina12AddDeduccion(h, "001", "001", "IMSS", "30.00");
    CfdiDoc_Nomina12SetDeducciones(h, "30.00", "120.50");
    CfdiDoc_Nomina12AddPercepcion(h, "P01", "001", "SUELDO", "1000.00", "0.00", nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    // Empty optional totals leave their attributes out of the document.
    CfdiDoc_Nomina12SetPercepciones(h, "1000.00", "", "", "1000.00", "0.00");
    CfdiDoc_Nomina12SetReceptor(h, "XOJI740919MDFDMN09", "12345678901", "2020-01-01", "P210W", "01",
                                "", "01", "02", "15", "VENTAS", "VENDEDOR", "    1", "04", "002",
                                "1234567890", "", "    80.00", "NLE");
    CfdiDoc_Nomina12SetEmisor(h, "", "B5510768108", "", "", "");
    CfdiDoc_SetNomina12(h, "O", "2024-01-15", "2024-01-01", "2024-01-15", "15", "1000.00", "150.50",
                        "0.00");
    CfdiDoc_AddConcepto_cfdi33(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1000.00",
                               "1000.00", "150.50");
    CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "", "", "P01");
    CfdiDoc_SetEmisorInfo_cfdi33(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601");
    CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", "15", "2024-01-15T10:00:00", "99", "", "1000.00",
                                      "150.50", "MXN", "", "849.50", "N", "PUE", "64000", "");
    EXPECT_EQ(fixture::seal(h, fixture::demoCsd()).xml, inOrder);
}

// Sello, NoCertificado and Certificado come from sealing, yet they sit in their schema position
// between the caller's attributes.
TEST(DeclaredOrder, AttributesFollowSchemaOrder) {
    Parsed xml(sealedXml());
    EXPECT_EQ(xml.attributeOrder("/cfdi:Comprobante"),
              "Version Serie Folio Fecha Sello FormaPago NoCertificado Certificado SubTotal "
              "Descuento Moneda Total TipoDeComprobante MetodoPago LugarExpedicion ");
    EXPECT_EQ(xml.attributeOrder(kNomina + "/nomina12:Percepciones/nomina12:Percepcion"),
              "TipoPercepcion Clave Concepto ImporteGravado ImporteExento ");
}

// Deduccion[1] and [2] are positional. ISR must come first because it was added first.
TEST(DeclaredOrder, ItemsKeepCallOrderWithinTheirKind) {
    Parsed xml(sealedXml());
    EXPECT_EQ(xml.value(kNomina + "/nomina12:Deducciones/nomina12:Deduccion[1]/@Concepto"), "ISR");
    EXPECT_EQ(xml.value(kNomina + "/nomina12:Deducciones/nomina12:Deduccion[2]/@Concepto"), "IMSS");
}

// ---------------------------------------------------------------------------------------
// Empty texts and empty optional nodes are left out.

struct OmissionCase {
    const char* name;
    std::function<void(int32_t)> edit;
    std::string xpath;
    // This is the number of matches, so 0 asserts absence and 1 or 2 assert presence.
    int expected;  // nodes the XPath finds
};

class Omission : public ::testing::TestWithParam<OmissionCase> {};

// Every case seals the fixture receipt after its edit and counts what the XPath selects.
TEST_P(Omission, NodeCount) {
    Parsed xml(sealedXml(GetParam().edit));
    EXPECT_EQ(xml.count(GetParam().xpath), GetParam().expected);
}

// Cases with an empty edit check what the plain fixture receipt omits or keeps.
const OmissionCase kOmissions[] = {
    {"empty_text_leaves_attribute_out", {}, "/cfdi:Comprobante/@CondicionesDePago", 0},
    {"blank_text_leaves_attribute_out",
     [](int32_t h) { CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "   ", nullptr, "", "P01"); },
     "/cfdi:Comprobante/cfdi:Receptor/@Nombre", 0},
    {"nomina_emisor_without_attributes_left_out",
     [](int32_t h) { CfdiDoc_Nomina12SetEmisor(h, "", "  ", nullptr, nullptr, nullptr); },
     kNomina + "/nomina12:Emisor", 0},
    {"entidad_sncf_only_when_given", {}, kNomina + "/nomina12:Emisor/nomina12:EntidadSNCF", 0},
    {"deducciones_with_deductions_written", {}, kNomina + "/nomina12:Deducciones", 1},
    {"horas_extra_only_when_given", {}, kNomina + "//nomina12:HorasExtra", 0},
    {"horas_extra_with_blank_texts_left_out",
     [](int32_t h) {
         CfdiDoc_Nomina12AddPercepcion(h, "P19", "019", "Horas extra", "100.00", "130.00", " ", "",
                                       "  ", "", nullptr, nullptr);
     },
     kNomina + "//nomina12:HorasExtra", 0},
    {"add_horas_extra_appends_to_last_percepcion",
     [](int32_t h) {
         // The fixture already holds one percepción, so this one is Percepcion[2]. The following
         // AddHorasExtra attaches to it as the latest one.
         CfdiDoc_Nomina12AddPercepcion(h, "P19", "019", "Horas extra", "100.00", "130.00", "1", "01",
                                       "3", "230.00", nullptr, nullptr);
         CfdiDoc_Nomina12AddHorasExtra(h, "2", "02", "1", "150.00");
     },
     kNomina + "/nomina12:Percepciones/nomina12:Percepcion[2]/nomina12:HorasExtra", 2},
    {"subsidio_node_when_causado_given", {},
     kNomina + "/nomina12:OtrosPagos/nomina12:OtroPago/nomina12:SubsidioAlEmpleo", 1},
    {"compensacion_only_when_given", {}, kNomina + "//nomina12:CompensacionSaldosAFavor", 0},
    {"acciones_only_when_given", {}, kNomina + "//nomina12:AccionesOTitulos", 0},
};

INSTANTIATE_TEST_SUITE_P(Nodes, Omission, ::testing::ValuesIn(kOmissions),
                         [](const auto& info) { return std::string(info.param.name); });

// A receipt without deduction lines: the program still sends TotalOtrasDeducciones 0.00.
TEST(Omission, ListNodesWithoutItemsAreLeftOut) {
    // This receipt is built by hand so that no deduction lines or other payments are ever added.
    Handle doc(CfdiDoc_New("3.3"));
    int32_t h = doc.h;
    CfdiDoc_Nomina12AddHorasExtra(h, "1", "01", "1", "1.00");  // no Percepcion yet: ignored
    CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", "15", "2024-01-15T10:00:00", "99", "", "1000.00", "",
                                      "MXN", "", "1000.00", "N", "PUE", "64000", "");
    CfdiDoc_SetEmisorInfo_cfdi33(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601");
    CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "", "", "P01");
    CfdiDoc_AddConcepto_cfdi33(h, "84111505", "", "1", "ACT", "", "Pago", "1000.00", "1000.00", "");
    CfdiDoc_SetNomina12(h, "O", "2024-01-15", "2024-01-01", "2024-01-15", "15", "1000.00", "",
                        "0.00");
    CfdiDoc_Nomina12SetReceptor(h, "XOJI740919MDFDMN09", "", "", "", "01", "", "", "02", "15", "", "",
                                "", "04", "", "", "", "", "NLE");
    CfdiDoc_Nomina12SetPercepciones(h, "1000.00", "", "", "1000.00", "0.00");
    CfdiDoc_Nomina12AddPercepcion(h, "P01", "001", "SUELDO", "1000.00", "0.00", nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    CfdiDoc_Nomina12SetDeducciones(h, "0.00", nullptr);
    std::string sealed = fixture::seal(h, fixture::demoCsd()).xml;
    Parsed xml(sealed);
    EXPECT_EQ(xml.count(kNomina + "/nomina12:Deducciones"), 0);
    // AddOtroPago is never called, so OtrosPagos must be absent too.
    EXPECT_EQ(xml.count(kNomina + "/nomina12:OtrosPagos"), 0);
    EXPECT_EQ(xml.count(kNomina + "//nomina12:HorasExtra"), 0);
    EXPECT_EQ(xml.count(kNomina + "/nomina12:Percepciones/nomina12:Percepcion"), 1);
    // The node counts run everywhere. Validation runs only where the SAT reference files are
    // present.
    if (!fixture::sharedDir().empty()) {
        std::string path = fixture::tempDir() + "/no-deductions.xml";
        fixture::writeFile(path, sealed);
        EXPECT_EQ(tools::satSchemaErrors(path), "");
    }
}

// ---------------------------------------------------------------------------------------
// Texts: Windows-1252 in, UTF-8 out, blanks trimmed only around, markup escaped.

struct TextCase {
    const char* name;
    const char* sent;      // Windows-1252, as the caller passes it
    const char* expected;  // UTF-8 attribute value read back by an XML parser
};

class Texts : public ::testing::TestWithParam<TextCase> {};

// GetParam() inside the lambda is valid because sealedXml runs the edit right away, within this
// test body.
TEST_P(Texts, ReceptorNombreRoundTrip) {
    Parsed xml(sealedXml([](int32_t h) {
        CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", GetParam().sent, "", "", "P01");
    }));
    EXPECT_EQ(xml.value("/cfdi:Comprobante/cfdi:Receptor/@Nombre"), std::string(GetParam().expected));
}

// Each pair is the text sent and the value expected back. Blanks, including tabs and control
// characters, are trimmed from both ends, while inner runs of blanks are kept as they are.
const TextCase kTexts[] = {
    {"enye_and_accent", "PE\xD1" "A NU\xD1" "EZ Jos\xE9", "PE\xC3\x91" "A NU\xC3\x91" "EZ Jos\xC3\xA9"},
    {"code_page_high_block", "\x80 \x93x\x94 \x96", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x93"},
    {"markup_characters", "A & B <C> \"D\" 'E'", "A & B <C> \"D\" 'E'"},
    {"surrounding_blanks_dropped", "   JUAN PEREZ \t ", "JUAN PEREZ"},
    {"inner_blanks_kept", "JUAN   PEREZ", "JUAN   PEREZ"},
    // Control characters read as blanks: dropped around, a space within.
    {"control_characters", "\x01JUAN\x1F" "PEREZ\x02", "JUAN PEREZ"},
};

INSTANTIATE_TEST_SUITE_P(Encoding, Texts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Texts, MarkupIsEscapedInTheFile) {
    std::string xml = sealedXml([](int32_t h) {
        CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "A & B <C> \"D\"", "", "", "P01");
    });
    // The raw file text is searched, so the escapes for &, < and > and for the double quote must
    // literally appear inside the double-quoted attribute.
    EXPECT_NE(xml.find("Nombre=\"A &amp; B &lt;C&gt; &quot;D&quot;\""), std::string::npos) << xml;
}

TEST(Texts, RightAlignedNumbersLoseTheirBlanks) {
    Parsed xml(sealedXml());
    // The fixture sends these numbers padded on the left, and the library strips the padding.
    EXPECT_EQ(xml.value(kNomina + "/nomina12:Receptor/@SalarioDiarioIntegrado"), "80.00");
    EXPECT_EQ(xml.value(kNomina + "/nomina12:Receptor/@RiesgoPuesto"), "1");
}

// ---------------------------------------------------------------------------------------
// The library writes its XML itself; it must come out exactly as libxml2 writes it.

std::string libxml2Text(xmlDocPtr doc) {
    xmlChar* memory = nullptr;
    int size = 0;
    // libxml2's own serializer, with UTF-8 named explicitly, produces the reference text, XML
    // declaration included. The size comes from the out parameter, not from a string length.
    xmlDocDumpMemoryEnc(doc, &memory, &size, "UTF-8");
    std::string text(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return text;
}

TEST(XmlText, BuiltDocumentsAreWrittenAsLibxml2WritesThem) {
    // The 3.3 and 4.0 trees both go through the same writer, so both schemas' node sets are
    // covered.
    for (const bool v40 : {false, true}) {
        SCOPED_TRACE(v40 ? "4.0" : "3.3");
        Handle doc(v40 ? fixture::newReceipt40() : fixture::newReceipt());
        fixture::addEveryOptionalNode(doc.h);
        // Every character an attribute must escape, and text beyond ASCII.
        CfdiDoc_Nomina12SetEmisor(doc.h, "", "B5510768108", "", nullptr, nullptr);
        // The concept holds every character an attribute needs escaped, plus two code-page bytes,
        // to cover escaping and conversion in one value.
        CfdiDoc_Nomina12AddDeduccion(doc.h, "004", "004", "A & B <C> \"D\" 'E' \x80 \xD1", "1.00");
        // This reaches the internal document behind the handle. A null result would mean the
        // handle is unknown.
        cfdidoc::Document* d = cfdidoc::documentForHandle(doc.h);
        ASSERT_NE(d, nullptr);
        // Sello is set directly to "-", so the tree can be written without sealing or a
        // certificate.
        d->root().set("Sello", "-");
        // One tree goes to both writers, so any difference comes from the library's serializer
        // alone.
        cfdidoc::XmlDocPtr xml = cfdidoc::toXml(d->root(), d->schema());
        EXPECT_EQ(cfdidoc::xmlToString(xml.get()), libxml2Text(xml.get()));
    }
}

struct WrittenCase {
    const char* name;
    const char* xml;
};

class XmlTextParsed : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(XmlTextParsed, IsWrittenAsLibxml2WritesIt) {
    // The library's reader parses arbitrary XML here. This covers node kinds the receipt builder
    // never makes: comments, CDATA, processing instructions and a standalone declaration.
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(GetParam().xml);
    ASSERT_TRUE(doc);
    EXPECT_EQ(cfdidoc::xmlToString(doc.get()), libxml2Text(doc.get()));
}

// The cases include character references for tab, newline and carriage return inside an attribute,
// and a quote inside a single-quoted namespace URI.
const WrittenCase kWritten[] = {
    {"empty_and_nested", "<a xmlns=\"urn:x\" xmlns:p=\"urn:p\"><p:b c=\"1\"/><d></d></a>"},
    {"attribute_escapes", "<a v=\"&amp; &lt; &gt; &quot; ' &#9;&#10;&#13; \xC3\xB1 \xE2\x82\xAC\"/>"},
    {"text_escapes", "<a>x &amp; &lt; &gt; \" ' &#13; \xC3\xB1\n</a>"},
    {"prefixed_attributes", "<a xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"u v\"/>"},
    {"standalone", "<?xml version=\"1.0\" standalone=\"yes\"?><a/>"},
    {"comment", "<a><!-- note --><b/></a>"},
    {"comment_before_root", "<!-- note --><a/>"},
    {"cdata", "<a><![CDATA[<x>]]></a>"},
    {"processing_instruction", "<a><?pi data?></a>"},
    {"quote_in_namespace", "<a xmlns:q='urn:\"q\"'/>"},
};

INSTANTIATE_TEST_SUITE_P(Documents, XmlTextParsed, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlText, StampedReceiptIsWrittenAsLibxml2WritesIt) {
    Handle doc(fixture::newReceipt40());
    const fixture::CsdFiles csd = fixture::demoCsd();
    const std::string out = fixture::tempDir() + "/written-as-libxml2.xml";
    // This goes through the whole issuing path to a real file. On failure, value 2 carries the
    // error text, which is printed next to the assertion.
    ASSERT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str()),
              CFDIDOC_OK)
        << CfdiDoc_GetValue(doc.h, 2);
    const std::string written = tools::readFile(out);
    cfdidoc::XmlDocPtr stamped = cfdidoc::xmlFromString(written);
    ASSERT_TRUE(stamped);
    // Rewriting the parsed file must reproduce it byte for byte, so the file on disk is already in
    // libxml2's form.
    EXPECT_EQ(written, libxml2Text(stamped.get()));
}

// ---------------------------------------------------------------------------------------
// What the library fills.

TEST(LibraryFills, VersionsNamespacesAndSchemaLocation) {
    Parsed xml(sealedXml());
    // The caller never sets the versions, the namespace schema locations or the certificate
    // number. All of them come from the library and the demo certificate.
    EXPECT_EQ(xml.value("/cfdi:Comprobante/@Version"), "3.3");
    EXPECT_EQ(xml.value(kNomina + "/@Version"), "1.2");
    EXPECT_EQ(xml.value("/cfdi:Comprobante/@xsi:schemaLocation"),
              "http://www.sat.gob.mx/cfd/3 http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd "
              "http://www.sat.gob.mx/nomina12 "
              "http://www.sat.gob.mx/sitio_internet/cfd/nomina/nomina12.xsd");
    EXPECT_EQ(xml.value("/cfdi:Comprobante/@NoCertificado"), "30001000000500009999");
}

TEST(Versions, OnlySupportedVersionsGiveAHandle) {
    // Only "3.3" and "4.0", after trimming blanks, give a handle. "4" and "40" are refused, so the
    // version is compared as text, not as a number. A handle of 0 means none.
    for (const char* unsupported : {"3.2", "4.1", "4", "40"}) EXPECT_EQ(CfdiDoc_New(unsupported), 0) << unsupported;
    EXPECT_EQ(CfdiDoc_New(nullptr), 0);
    EXPECT_EQ(CfdiDoc_New(""), 0);
    for (const char* supported : {" 3.3 ", "4.0 "}) {
        Handle doc(CfdiDoc_New(supported));
        // A supported version gives a positive handle.
        EXPECT_GT(doc.h, 0) << supported;
    }
}

TEST(Versions, HandlesAreDistinct) {
    Handle a(CfdiDoc_New("3.3"));
    Handle b(CfdiDoc_New("3.3"));
    // Two live documents never share a handle.
    EXPECT_NE(a.h, b.h);
}

// ---------------------------------------------------------------------------------------
// Missing required content is refused before anything is written.

struct MissingCase {
    const char* name;
    std::function<void(int32_t)> edit;
    const char* fragment;  // part of the error text
};

class Missing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(Missing, ProcesaDocumentoRefusesAndNamesIt) {
    Handle doc(fixture::newReceipt());
    // The edit empties, blanks or nulls one required field of the otherwise complete fixture
    // receipt.
    GetParam().edit(doc.h);
    fixture::CsdFiles csd = fixture::demoCsd();
    std::string out = fixture::tempDir() + "/missing-" + GetParam().name + ".xml";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_E_DOCUMENT);
    EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 2)).find(GetParam().fragment), std::string::npos)
        << CfdiDoc_GetValue(doc.h, 2);
    // Neither the XML nor the .bmp exists afterwards, so the check runs before anything is
    // written.
    EXPECT_FALSE(fixture::fs::exists(out));
    EXPECT_FALSE(fixture::fs::exists(out + ".bmp"));
}

const MissingCase kMissing[] = {
    {"emisor_rfc",
     [](int32_t h) { CfdiDoc_SetEmisorInfo_cfdi33(h, "", "ESCUELA KEMPER URGATE", "601"); },
     "Rfc en cfdi:Emisor"},
    {"receptor_uso", [](int32_t h) { CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "X", "", "", "  "); },
     "UsoCFDI en cfdi:Receptor"},
    {"total",
     [](int32_t h) {
         CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", "15", fixture::localNow().c_str(), "99", "",
                                           "1000.00", "150.50", "MXN", "", nullptr, "N", "PUE",
                                           "64000", "");
     },
     "Total en cfdi:Comprobante"},
    {"horas_extra_part",
     [](int32_t h) {
         // TipoHoras is empty while the other overtime parts are given, so the block is incomplete
         // and refused rather than omitted.
         CfdiDoc_Nomina12AddPercepcion(h, "P19", "019", "Horas extra", "100.00", "130.00", "1", "",
                                       "3", "230.00", nullptr, nullptr);
     },
     "TipoHoras en nomina12:HorasExtra"},
};

INSTANTIATE_TEST_SUITE_P(Rules, Missing, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Missing, NoConceptoIsRefused) {
    Handle doc(CfdiDoc_New("3.3"));
    // No concepto is ever added. The refusal names cfdi:Conceptos, the element left empty.
    CfdiDoc_SetComprobanteInfo_cfdi33(doc.h, "A", "1", fixture::localNow().c_str(), "99", "", "1.00",
                                      "", "MXN", "", "1.00", "N", "PUE", "64000", "");
    CfdiDoc_SetEmisorInfo_cfdi33(doc.h, "EKU9003173C9", "X", "601");
    CfdiDoc_SetReceptorInfo_cfdi33(doc.h, "XOJI740919U48", "Y", "", "", "P01");
    fixture::CsdFiles csd = fixture::demoCsd();
    std::string out = fixture::tempDir() + "/no-concepto.xml";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_E_DOCUMENT);
    EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 2)).find("cfdi:Conceptos"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Unknown handles and out-of-range values fail cleanly.

TEST(Handles, UnknownHandleIsHarmless) {
    int32_t freed = CfdiDoc_New("3.3");
    CfdiDoc_Free(freed);
    // The cases are 0, a negative value, a handle already freed, and a value never issued. Setters
    // ignore them silently, and calls that return a code report CFDIDOC_E_HANDLE.
    for (int32_t h : {0, -1, freed, 987654}) {
        SCOPED_TRACE(h);
        CfdiDoc_SetEmisorInfo_cfdi33(h, "A", "B", "C");
        CfdiDoc_Nomina12AddHorasExtra(h, "1", "01", "1", "1.00");
        EXPECT_EQ(CfdiDoc_ProcesaDocumento(h, "a.cer", "a.key", "x", "out.xml"), CFDIDOC_E_HANDLE);
        EXPECT_EQ(CfdiDoc_CerKeyMatch(h, "a.cer", "a.key", "x"), CFDIDOC_E_HANDLE);
        // Asking an unknown handle for a value gives null, not an empty string.
        EXPECT_EQ(CfdiDoc_GetValue(h, 2), nullptr);
        // Freeing an unknown or already freed handle again must also do nothing.
        CfdiDoc_Free(h);
    }
}

TEST(Handles, ValuesOutsideOneToTwentyFourAreNull) {
    // This ties the loop bound 24 to the header's count, so a change to that count breaks the
    // build here first.
    static_assert(CFDIDOC_VALUE_COUNT == 24);
    Handle doc(CfdiDoc_New("3.3"));
    // Indices below 1 or above 24 give null. Every index from 1 to 24 on a fresh document gives an
    // empty string.
    for (int index : {-1, 0, 25, 1000}) EXPECT_EQ(CfdiDoc_GetValue(doc.h, index), nullptr) << index;
    for (int index = 1; index <= 24; ++index) {
        ASSERT_NE(CfdiDoc_GetValue(doc.h, index), nullptr) << index;
        EXPECT_STREQ(CfdiDoc_GetValue(doc.h, index), "") << index;
    }
}

}  // namespace
