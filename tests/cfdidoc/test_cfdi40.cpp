// CFDI 4.0 built through the C interface: the payroll receipt validates against SAT's 4.0
// schemas, its cadena is what SAT's 4.0 stylesheet makes of it, its seal verifies, it goes
// through the sandbox into a written receipt, and an export of the other version is refused.
#include "cadena.h"
#include "document_fixture.h"
#include "encoding.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <functional>

namespace {

namespace fs = fixture::fs;
namespace crypto = cfdidoc::crypto;

struct Handle {
    int32_t h;
    explicit Handle(int32_t handle) : h(handle) {}
    ~Handle() { CfdiDoc_Free(h); }
};

const std::string kFecha = "2024-01-15T10:00:00";

bool sealVerifies(const std::string& cerPath, const std::string& cadena, const std::string& sello) {
    crypto::X509Ptr cert = crypto::certificateFromDer(tools::readFile(cerPath));
    auto signature = crypto::base64Decode(sello);
    return cert && signature && crypto::verifySha256(X509_get0_pubkey(cert.get()), cadena, *signature);
}

// ---------------------------------------------------------------------------------------
// Receipts built through the exports: schema, cadena and seal at once.

struct BuiltCase {
    const char* name;
    std::function<void(int32_t)> edit;
};

class Built40 : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(Built40, ValidatesAndItsCadenaIsSatsAndItsSealVerifies) {
    Handle doc(fixture::newReceipt40(kFecha));
    if (GetParam().edit) GetParam().edit(doc.h);
    const fixture::CsdFiles csd = fixture::demoCsd();
    const cfdidoc::Document::Sealed sealed = fixture::seal(doc.h, csd);
    EXPECT_TRUE(sealVerifies(csd.cer, sealed.cadena, sealed.sello));
    cfdidoc::XmlDocPtr xml = cfdidoc::xmlFromString(sealed.xml);
    ASSERT_TRUE(xml);
    EXPECT_EQ(cfdidoc::cadenaOriginalCfdi40(xml.get()), sealed.cadena);

    if (fixture::sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    const std::string path = fixture::tempDir() + "/built40-" + GetParam().name + ".xml";
    fixture::writeFile(path, sealed.xml);
    EXPECT_EQ(tools::satSchemaErrors(path, "4.0"), "");
    EXPECT_EQ(sealed.cadena, fixture::xsltCadena(path, "4.0"));
}

const BuiltCase kBuilt[] = {
    {"receipt", {}},
    {"overtime_two_blocks",
     [](int32_t h) {
         CfdiDoc_Nomina12AddPercepcion(h, "P19", "019", "Horas extra", "100.00", "130.00", "1", "01",
                                       "3", "230.00", nullptr, nullptr);
         CfdiDoc_Nomina12AddHorasExtra(h, "2", "02", "1", "150.00");
     }},
    {"every_optional_nomina_node", fixture::addEveryOptionalNode},
    {"every_optional_cfdi_attribute",
     [](int32_t h) {
         CfdiDoc_SetComprobanteInfo_cfdi40(h, "A", "15", kFecha.c_str(), "", "Contado", "1000.00", "150.50",
                                           "MXN", "", "849.50", "N", "01", "PUE", "64000", "ECVH1");
         CfdiDoc_SetEmisorInfo_cfdi40(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601", "0123456789");
         CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "06300", "USA",
                                        "123456789", "605", "CN01");
     }},
    {"without_optional_attributes",
     [](int32_t h) {
         CfdiDoc_SetComprobanteInfo_cfdi40(h, "", "", kFecha.c_str(), "", "", "1000.00", "", "MXN", "",
                                           "849.50", "N", "01", "", "64000", "");
         CfdiDoc_Nomina12SetEmisor(h, "", "", "", "", "");
     }},
    {"markup_accents_and_inner_blanks",
     [](int32_t h) {
         CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", " PE\xD1" "A  &  <HIJOS>\t\"LA FE\" ", " 06300 ",
                                        "", "", "605", "CN01");
         CfdiDoc_AddConcepto_cfdi40(h, "84111505", "ID  7", "1", "ACT", "Serv\xED" "cio",
                                    "Descripci\xF3n\r\ncon   saltos", "1.00", "1.00", "", "01");
     }},
};

INSTANTIATE_TEST_SUITE_P(Exports, Built40, ::testing::ValuesIn(kBuilt),
                         [](const auto& info) { return std::string(info.param.name); });

// Pinned so that a clone without SAT's files still checks the 4.0 order and the new fields.
TEST(Built40, ReceiptCadenaIsPinned) {
    Handle doc(fixture::newReceipt40(kFecha));
    EXPECT_EQ(fixture::seal(doc.h, fixture::demoCsd()).cadena,
              "||4.0|A|15|2024-01-15T10:00:00|30001000000500009999|1000.00|150.50|MXN|849.50|N|01|PUE|"
              "64000|EKU9003173C9|ESCUELA KEMPER URGATE|601|XOJI740919U48|INGRID XODAR JIMENEZ|06300|605|"
              "CN01|84111505|1|ACT|Pago de n\xC3\xB3mina|1000.00|1000.00|150.50|01|1.2|O|2024-01-15|"
              "2024-01-01|2024-01-15|15|1000.00|150.50|0.00|B5510768108|XOJI740919MDFDMN09|12345678901|"
              "2020-01-01|P210W|01|01|02|15|VENTAS|VENDEDOR|1|04|002|1234567890|80.00|NLE|1000.00|1000.00|"
              "0.00|001|P01|SUELDO|1000.00|0.00|30.00|120.50|002|002|ISR|120.50|001|001|IMSS|30.00|002|PSU|"
              "SUBSIDIO AL EMPLEO|0.00|0.00||");
}

// ---------------------------------------------------------------------------------------
// The 4.0 stylesheet's corners the payroll exports never produce.

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\" "
    "xmlns:nomina12=\"http://www.sat.gob.mx/nomina12\" xmlns:x=\"urn:other\" "
    "Version=\"4.0\" Fecha=\"2024-01-01T00:00:00\" NoCertificado=\"1\" SubTotal=\"1\" Moneda=\"MXN\" "
    "Total=\"1\" TipoDeComprobante=\"I\" Exportacion=\"01\" LugarExpedicion=\"64000\">";

struct HandCase {
    const char* name;
    std::string xml;
};

class HandWritten40 : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandWritten40, CadenaEqualsSatXslt) {
    if (fixture::sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    const std::string path = fixture::tempDir() + "/hand40-" + GetParam().name + ".xml";
    fixture::writeFile(path, GetParam().xml);
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(GetParam().xml);
    ASSERT_TRUE(doc);
    EXPECT_EQ(cfdidoc::cadenaOriginalCfdi40(doc.get()), fixture::xsltCadena(path, "4.0"));
}

const HandCase kHandWritten[] = {
    // 4.0 requires the names: absent, they still give their pipe; a 3.3-only optional is skipped.
    {"required_names_absent",
     kHead + "<cfdi:Emisor Rfc=\"A\" RegimenFiscal=\"601\"/>"
             "<cfdi:Receptor Rfc=\"B\" UsoCFDI=\"CN01\" NumRegIdTrib=\"\"/></cfdi:Comprobante>"},
    {"global_information_and_two_relation_groups",
     kHead + "<cfdi:InformacionGlobal Periodicidad=\"01\" Meses=\"01\" A\xC3\xB1o=\"2024\"/>"
             "<cfdi:CfdiRelacionados TipoRelacion=\"04\"><cfdi:CfdiRelacionado UUID=\"U1\"/>"
             "<cfdi:CfdiRelacionado UUID=\"U2\"/></cfdi:CfdiRelacionados>"
             "<cfdi:CfdiRelacionados TipoRelacion=\"01\"><cfdi:CfdiRelacionado UUID=\"U3\"/></cfdi:CfdiRelacionados>"
             "<cfdi:Emisor Rfc=\"A\" Nombre=\"E\" RegimenFiscal=\"601\" FacAtrAdquirente=\"0123456789\"/>"
             "<cfdi:Receptor Rfc=\"B\" Nombre=\"R\" DomicilioFiscalReceptor=\"06300\" ResidenciaFiscal=\"USA\" "
             "NumRegIdTrib=\"9\" RegimenFiscalReceptor=\"616\" UsoCFDI=\"S01\"/></cfdi:Comprobante>"},
    {"concept_taxes_third_parties_and_parts",
     kHead + "<cfdi:Conceptos><cfdi:Concepto ClaveProdServ=\"1\" Cantidad=\"1\" ClaveUnidad=\"H87\" "
             "Descripcion=\"D\" ValorUnitario=\"1\" Importe=\"1\" ObjetoImp=\"02\">"
             "<cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base=\"1\" Impuesto=\"002\" TipoFactor=\"Exento\"/>"
             "<cfdi:Traslado Base=\"1\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" "
             "Importe=\"0.16\"/></cfdi:Traslados><cfdi:Retenciones><cfdi:Retencion Base=\"1\" Impuesto=\"001\" "
             "TipoFactor=\"Tasa\" TasaOCuota=\"0.100000\" Importe=\"0.10\"/></cfdi:Retenciones></cfdi:Impuestos>"
             "<cfdi:ACuentaTerceros RfcACuentaTerceros=\"T\" NombreACuentaTerceros=\"N\" "
             "RegimenFiscalACuentaTerceros=\"601\" DomicilioFiscalACuentaTerceros=\"64000\"/>"
             "<cfdi:InformacionAduanera NumeroPedimento=\"P1\"/><cfdi:CuentaPredial Numero=\"C1\"/>"
             "<cfdi:CuentaPredial Numero=\"C2\"/>"
             "<cfdi:Parte ClaveProdServ=\"2\" Cantidad=\"1\" Descripcion=\"PD\" Importe=\"1\">"
             "<cfdi:InformacionAduanera NumeroPedimento=\"P2\"/></cfdi:Parte>"
             "</cfdi:Concepto></cfdi:Conceptos>"
             "<cfdi:Impuestos TotalImpuestosRetenidos=\"0.10\" TotalImpuestosTrasladados=\"0.16\">"
             "<cfdi:Retenciones><cfdi:Retencion Impuesto=\"001\" Importe=\"0.10\"/></cfdi:Retenciones>"
             "<cfdi:Traslados><cfdi:Traslado Base=\"1\" Impuesto=\"002\" TipoFactor=\"Exento\"/>"
             "<cfdi:Traslado Base=\"1\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" "
             "Importe=\"0.16\"/></cfdi:Traslados></cfdi:Impuestos>"
             "</cfdi:Comprobante>"},
    // Elements of the 3.3 namespace inside a 4.0 receipt match no template of the stylesheet.
    {"other_namespaces_in_the_complement",
     kHead + "<cfdi:Complemento><x:Other A=\"1\">  loose <x:In>text</x:In></x:Other>"
             "<c3:Emisor xmlns:c3=\"http://www.sat.gob.mx/cfd/3\" Rfc=\"Z\">kept</c3:Emisor>"
             "<nomina12:Nomina Version=\"1.2\" TipoNomina=\"E\" FechaPago=\"a\" FechaInicialPago=\"b\" "
             "FechaFinalPago=\"c\" NumDiasPagados=\"1\"><nomina12:Receptor Curp=\"C\" TipoContrato=\"99\" "
             "TipoRegimen=\"09\" NumEmpleado=\"1\" PeriodicidadPago=\"99\" ClaveEntFed=\"NLE\"/>"
             "</nomina12:Nomina></cfdi:Complemento></cfdi:Comprobante>"},
};

INSTANTIATE_TEST_SUITE_P(Corners, HandWritten40, ::testing::ValuesIn(kHandWritten),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandWritten40, OtherRootsAreRefused) {
    for (const char* xml : {"<a/>", "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\" Version=\"3.3\"/>",
                            "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" Version=\"4.0\"/>"}) {
        cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
        ASSERT_TRUE(doc) << xml;
        EXPECT_THROW(cfdidoc::cadenaOriginalCfdi40(doc.get()), std::runtime_error) << xml;
    }
}

// ---------------------------------------------------------------------------------------
// The whole road: sealed, stamped by the sandbox, written, and every value agrees.

struct CsdCase {
    const char* name;
    std::function<fixture::CsdFiles()> csd;
};

class Process40 : public ::testing::TestWithParam<CsdCase> {};

TEST_P(Process40, StampsAReceiptSatWouldRead) {
    const fixture::CsdFiles csd = GetParam().csd();
    if (csd.cer.empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    Handle doc(fixture::newReceipt40());
    const std::string out = fixture::tempDir() + "/EKU9003173C9-A15-40-" + GetParam().name + ".XML";
    ASSERT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_OK)
        << CfdiDoc_GetValue(doc.h, 2);
    EXPECT_TRUE(fs::exists(out + ".bmp"));
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, CFDIDOC_VALUE_VERSION), "4.0");
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, CFDIDOC_VALUE_NO_CERTIFICADO), csd.number.c_str());
    const std::string cadena = cfdidoc::cp1252ToUtf8(CfdiDoc_GetValue(doc.h, CFDIDOC_VALUE_CADENA_CFDI));
    const std::string sello = CfdiDoc_GetValue(doc.h, CFDIDOC_VALUE_SELLO);
    EXPECT_TRUE(sealVerifies(csd.cer, cadena, sello));
    const std::string uuid = CfdiDoc_GetValue(doc.h, CFDIDOC_VALUE_UUID);
    EXPECT_EQ(std::string(CfdiDoc_GetValue(doc.h, CFDIDOC_VALUE_QR_TEXT)),
              "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=" + uuid +
                  "&re=EKU9003173C9&rr=XOJI740919U48&tt=0000000849.500000&fe=" + sello.substr(sello.size() - 8));

    const std::string written = tools::readFile(out);
    EXPECT_NE(written.find("xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\""), std::string::npos);
    EXPECT_NE(written.find("UUID=\"" + uuid + "\""), std::string::npos);
    if (fixture::sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    EXPECT_EQ(tools::satSchemaErrors(out, "4.0"), "");
    EXPECT_EQ(cadena, fixture::xsltCadena(out, "4.0"));
}

INSTANTIATE_TEST_SUITE_P(Csd, Process40,
                         ::testing::Values(CsdCase{"build_demo_csd", fixture::demoCsd},
                                           CsdCase{"sat_test_csd", fixture::satTestCsd}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Declared order and what the library checks before sealing.

std::string attributeOrder(const std::string& xml, const char* local) {
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
    std::string names;
    bool found = false;  // the first element of that name in document order
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
        for (; n && !found; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == local) {
                for (xmlAttrPtr a = n->properties; a; a = a->next)
                    if (!a->ns) names += std::string(reinterpret_cast<const char*>(a->name)) + " ";
                found = true;
                return;
            }
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc.get()));
    return names;
}

TEST(DeclaredOrder40, AttributesFollowTheSchemaWhateverTheCallOrder) {
    const std::string inOrder = [] {
        Handle doc(fixture::newReceipt40(kFecha));
        return fixture::seal(doc.h, fixture::demoCsd()).xml;
    }();
    EXPECT_EQ(attributeOrder(inOrder, "Comprobante"),
              "Version Serie Folio Fecha Sello NoCertificado Certificado SubTotal Descuento Moneda Total "
              "TipoDeComprobante Exportacion MetodoPago LugarExpedicion ");
    EXPECT_EQ(attributeOrder(inOrder, "Receptor"),
              "Rfc Nombre DomicilioFiscalReceptor RegimenFiscalReceptor UsoCFDI ");
    EXPECT_EQ(attributeOrder(inOrder, "Concepto"),
              "ClaveProdServ Cantidad ClaveUnidad Descripcion ValorUnitario Importe Descuento ObjetoImp ");

    // The CFDI exports last and in reverse give the same document.
    Handle doc(CfdiDoc_New("4.0"));
    const int32_t h = doc.h;
    CfdiDoc_Nomina12AddDeduccion(h, "002", "002", "ISR", "120.50");
    CfdiDoc_Nomina12AddOtroPago(h, "002", "PSU", "SUBSIDIO AL EMPLEO", "0.00", nullptr, nullptr, nullptr, "0.00");
    CfdiDoc_Nomina12AddDeduccion(h, "001", "001", "IMSS", "30.00");
    CfdiDoc_Nomina12SetDeducciones(h, "30.00", "120.50");
    CfdiDoc_Nomina12AddPercepcion(h, "P01", "001", "SUELDO", "1000.00", "0.00", nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
    CfdiDoc_Nomina12SetPercepciones(h, "1000.00", "", "", "1000.00", "0.00");
    CfdiDoc_Nomina12SetReceptor(h, "XOJI740919MDFDMN09", "12345678901", "2020-01-01", "P210W", "01", "", "01", "02",
                                "15", "VENTAS", "VENDEDOR", "    1", "04", "002", "1234567890", "", "    80.00", "NLE");
    CfdiDoc_Nomina12SetEmisor(h, "", "B5510768108", "", "", "");
    CfdiDoc_SetNomina12(h, "O", "2024-01-15", "2024-01-01", "2024-01-15", "15", "1000.00", "150.50", "0.00");
    CfdiDoc_AddConcepto_cfdi40(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1000.00", "1000.00",
                               "150.50", "01");
    CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "06300", "", "", "605", "CN01");
    CfdiDoc_SetEmisorInfo_cfdi40(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601", "");
    CfdiDoc_SetComprobanteInfo_cfdi40(h, "A", "15", kFecha.c_str(), "", "", "1000.00", "150.50", "MXN", "",
                                      "849.50", "N", "01", "PUE", "64000", "");
    EXPECT_EQ(fixture::seal(h, fixture::demoCsd()).xml, inOrder);
}

struct MissingCase {
    const char* name;
    std::function<void(int32_t)> edit;
    const char* message;
};

class Missing40 : public ::testing::TestWithParam<MissingCase> {};

TEST_P(Missing40, ProcesaDocumentoNamesWhat40Requires) {
    Handle doc(fixture::newReceipt40());
    GetParam().edit(doc.h);
    const fixture::CsdFiles csd = fixture::demoCsd();
    const std::string out = fixture::tempDir() + "/missing40-" + GetParam().name + ".xml";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str()),
              CFDIDOC_E_DOCUMENT);
    EXPECT_EQ(cfdidoc::cp1252ToUtf8(CfdiDoc_GetValue(doc.h, 2)), GetParam().message);
    EXPECT_FALSE(fs::exists(out));
}

const MissingCase kMissing[] = {
    {"exportacion",
     [](int32_t h) {
         CfdiDoc_SetComprobanteInfo_cfdi40(h, "A", "15", fixture::localNow().c_str(), "", "", "1000.00", "150.50",
                                           "MXN", "", "849.50", "N", " ", "PUE", "64000", "");
     },
     "Falta el atributo requerido Exportacion en cfdi:Comprobante."},
    {"emisor_nombre",
     [](int32_t h) { CfdiDoc_SetEmisorInfo_cfdi40(h, "EKU9003173C9", nullptr, "601", ""); },
     "Falta el atributo requerido Nombre en cfdi:Emisor."},
    {"domicilio_fiscal_receptor",
     [](int32_t h) {
         CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "", "", "", "605", "CN01");
     },
     "Falta el atributo requerido DomicilioFiscalReceptor en cfdi:Receptor."},
    {"regimen_fiscal_receptor",
     [](int32_t h) {
         CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "06300", "", "", nullptr, "CN01");
     },
     "Falta el atributo requerido RegimenFiscalReceptor en cfdi:Receptor."},
};

INSTANTIATE_TEST_SUITE_P(Attributes, Missing40, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

// A concept without ObjetoImp is its own document: the receipt's one concept is complete.
TEST(Missing40, ConceptWithoutObjetoImp) {
    Handle doc(CfdiDoc_New("4.0"));
    CfdiDoc_AddConcepto_cfdi40(doc.h, "84111505", "", "1", "ACT", "", "Pago", "1.00", "1.00", "", "");
    CfdiDoc_SetComprobanteInfo_cfdi40(doc.h, "A", "1", fixture::localNow().c_str(), "", "", "1.00", "", "MXN", "",
                                      "1.00", "N", "01", "PUE", "64000", "");
    CfdiDoc_SetEmisorInfo_cfdi40(doc.h, "EKU9003173C9", "E", "601", "");
    CfdiDoc_SetReceptorInfo_cfdi40(doc.h, "XOJI740919U48", "R", "06300", "", "", "605", "CN01");
    const fixture::CsdFiles csd = fixture::demoCsd();
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       (fixture::tempDir() + "/no-objetoimp.xml").c_str()),
              CFDIDOC_E_DOCUMENT);
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 2), "Falta el atributo requerido ObjetoImp en cfdi:Concepto.");
}

// ---------------------------------------------------------------------------------------
// An export of the other version is not applied, and the document is refused for it.

struct MisuseCase {
    const char* name;
    const char* version;  // of the document
    std::function<void(int32_t)> call;
    const char* exportName;
    const char* twin;
};

const MisuseCase kMisuses[] = {
    {"comprobante33_on_40", "4.0",
     [](int32_t h) {
         CfdiDoc_SetComprobanteInfo_cfdi33(h, "B", "99", kFecha.c_str(), "99", "", "1.00", "", "MXN", "", "1.00", "N",
                                           "PUE", "64000", "");
     },
     "CfdiDoc_SetComprobanteInfo_cfdi33", "CfdiDoc_SetComprobanteInfo_cfdi40"},
    {"emisor33_on_40", "4.0", [](int32_t h) { CfdiDoc_SetEmisorInfo_cfdi33(h, "AAA010101AAA", "OTRO", "601"); },
     "CfdiDoc_SetEmisorInfo_cfdi33", "CfdiDoc_SetEmisorInfo_cfdi40"},
    {"receptor33_on_40", "4.0",
     [](int32_t h) { CfdiDoc_SetReceptorInfo_cfdi33(h, "XAXX010101000", "OTRO", "", "", "P01"); },
     "CfdiDoc_SetReceptorInfo_cfdi33", "CfdiDoc_SetReceptorInfo_cfdi40"},
    {"concepto33_on_40", "4.0",
     [](int32_t h) { CfdiDoc_AddConcepto_cfdi33(h, "01010101", "", "2", "H87", "", "Otro", "1.00", "2.00", ""); },
     "CfdiDoc_AddConcepto_cfdi33", "CfdiDoc_AddConcepto_cfdi40"},
    {"comprobante40_on_33", "3.3",
     [](int32_t h) {
         CfdiDoc_SetComprobanteInfo_cfdi40(h, "B", "99", kFecha.c_str(), "", "", "1.00", "", "MXN", "", "1.00", "N",
                                           "01", "PUE", "64000", "");
     },
     "CfdiDoc_SetComprobanteInfo_cfdi40", "CfdiDoc_SetComprobanteInfo_cfdi33"},
    {"emisor40_on_33", "3.3", [](int32_t h) { CfdiDoc_SetEmisorInfo_cfdi40(h, "AAA010101AAA", "OTRO", "601", ""); },
     "CfdiDoc_SetEmisorInfo_cfdi40", "CfdiDoc_SetEmisorInfo_cfdi33"},
    {"receptor40_on_33", "3.3",
     [](int32_t h) { CfdiDoc_SetReceptorInfo_cfdi40(h, "XAXX010101000", "OTRO", "06300", "", "", "616", "S01"); },
     "CfdiDoc_SetReceptorInfo_cfdi40", "CfdiDoc_SetReceptorInfo_cfdi33"},
    {"concepto40_on_33", "3.3",
     [](int32_t h) {
         CfdiDoc_AddConcepto_cfdi40(h, "01010101", "", "2", "H87", "", "Otro", "1.00", "2.00", "", "02");
     },
     "CfdiDoc_AddConcepto_cfdi40", "CfdiDoc_AddConcepto_cfdi33"},
};

class VersionMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(VersionMisuse, IsNotAppliedAndProcesaDocumentoRefusesTheDocument) {
    const MisuseCase& c = GetParam();
    const bool v40 = std::string(c.version) == "4.0";
    Handle doc(v40 ? fixture::newReceipt40(kFecha) : fixture::newReceipt(kFecha));
    const std::string before = fixture::seal(doc.h, fixture::demoCsd()).xml;
    c.call(doc.h);
    // The other version's values went nowhere.
    EXPECT_EQ(fixture::seal(doc.h, fixture::demoCsd()).xml, before);

    const fixture::CsdFiles csd = fixture::demoCsd();
    const std::string out = fixture::tempDir() + "/misuse-" + c.name + ".xml";
    const std::string expected = std::string("La funci\xF3n ") + c.exportName +
                                 " no corresponde a un comprobante " + c.version + "; use " + c.twin + ".";
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                           out.c_str()),
                  CFDIDOC_E_ARGUMENT);
        EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 2), expected.c_str());
        EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 1), "");
        EXPECT_FALSE(fs::exists(out));
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, VersionMisuse, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });

// The first misuse is the one reported: it is where the caller went wrong.
TEST(VersionMisuse, FirstMisuseIsReported) {
    Handle doc(fixture::newReceipt40());
    CfdiDoc_SetReceptorInfo_cfdi33(doc.h, "XOJI740919U48", "X", "", "", "P01");
    CfdiDoc_SetEmisorInfo_cfdi33(doc.h, "EKU9003173C9", "X", "601");
    const fixture::CsdFiles csd = fixture::demoCsd();
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       (fixture::tempDir() + "/misuse-first.xml").c_str()),
              CFDIDOC_E_ARGUMENT);
    EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 2)).find("CfdiDoc_SetReceptorInfo_cfdi33"), std::string::npos);
}

TEST(SharedLibrary, ExportsThe40Functions) {
    void* lib = dlopen(ZELQOR_CFDIDOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"CfdiDoc_SetComprobanteInfo_cfdi40", "CfdiDoc_SetEmisorInfo_cfdi40",
                             "CfdiDoc_SetReceptorInfo_cfdi40", "CfdiDoc_AddConcepto_cfdi40"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "_ZN7cfdidoc20cadenaOriginalCfdi40B5cxx11EP7_xmlDoc"), nullptr);
}

}  // namespace
