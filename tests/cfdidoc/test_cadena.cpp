// The cadena original computed in C++ against SAT's XSLT run by xsltproc.
#include "cadena.h"
#include "document_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

struct Handle {
    int32_t h;
    explicit Handle(int32_t handle) : h(handle) {}
    ~Handle() { CfdiDoc_Free(h); }
};

// ---------------------------------------------------------------------------------------
// Documents built through the exports.

struct BuiltCase {
    const char* name;
    std::function<void(int32_t)> edit;
};

class BuiltDocument : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltDocument, CadenaEqualsSatXslt) {
    if (fixture::sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    Handle doc(fixture::newReceipt("2024-01-15T10:00:00"));
    if (GetParam().edit) GetParam().edit(doc.h);
    cfdidoc::Document::Sealed sealed = fixture::seal(doc.h, fixture::demoCsd());
    std::string path = fixture::tempDir() + "/cadena-" + GetParam().name + ".xml";
    fixture::writeFile(path, sealed.xml);
    EXPECT_EQ(sealed.cadena, fixture::xsltCadena(path));
}

const BuiltCase kBuilt[] = {
    {"receipt", {}},
    {"overtime_two_blocks",
     [](int32_t h) {
         CfdiDoc_Nomina12AddPercepcion(h, "P19", "019", "Horas extra", "100.00", "130.00", "1", "01",
                                       "3", "230.00", nullptr, nullptr);
         CfdiDoc_Nomina12AddHorasExtra(h, "2", "02", "1", "150.00");
     }},
    {"without_optional_nodes",
     [](int32_t h) {
         CfdiDoc_Nomina12SetEmisor(h, "", "", "", "", "");
         CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "", "", "", "P01");
         CfdiDoc_SetComprobanteInfo_cfdi33(h, "", "", "2024-01-15T10:00:00", "", "", "1000.00", "",
                                           "MXN", "", "849.50", "N", "", "64000", "");
     }},
    {"every_optional_node",
     fixture::addEveryOptionalNode},
    {"markup_accents_and_inner_blanks",
     [](int32_t h) {
         CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", " PE\xD1" "A  &  <HIJOS>\t\"LA FE\" ", "",
                                        "", "P01");
         CfdiDoc_AddConcepto_cfdi33(h, "84111505", "ID  7", "1", "ACT", "Serv\xED" "cio",
                                    "Descripci\xF3n\r\ncon   saltos", "1.00", "1.00", "");
     }},
};

INSTANTIATE_TEST_SUITE_P(Exports, BuiltDocument, ::testing::ValuesIn(kBuilt),
                         [](const auto& info) { return std::string(info.param.name); });

// Pinned so that a clone without SAT's files still checks the cadena.
TEST(BuiltDocument, ReceiptCadenaIsPinned) {
    Handle doc(fixture::newReceipt("2024-01-15T10:00:00"));
    EXPECT_EQ(fixture::seal(doc.h, fixture::demoCsd()).cadena,
              "||3.3|A|15|2024-01-15T10:00:00|99|30001000000500009999|1000.00|150.50|MXN|849.50|N|PUE|"
              "64000|EKU9003173C9|ESCUELA KEMPER URGATE|601|XOJI740919U48|INGRID XODAR JIMENEZ|P01|"
              "84111505|1|ACT|Pago de n\xC3\xB3mina|1000.00|1000.00|150.50|1.2|O|2024-01-15|2024-01-01|"
              "2024-01-15|15|1000.00|150.50|0.00|B5510768108|XOJI740919MDFDMN09|12345678901|2020-01-01|"
              "P210W|01|01|02|15|VENTAS|VENDEDOR|1|04|002|1234567890|80.00|NLE|1000.00|1000.00|0.00|"
              "001|P01|SUELDO|1000.00|0.00|30.00|120.50|002|002|ISR|120.50|001|001|IMSS|30.00|002|PSU|"
              "SUBSIDIO AL EMPLEO|0.00|0.00||");
}

// ---------------------------------------------------------------------------------------
// Hand-written documents for the stylesheet's corners the exports never produce.

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" "
    "xmlns:nomina12=\"http://www.sat.gob.mx/nomina12\" xmlns:x=\"urn:other\" ";

struct FixtureCase {
    const char* name;
    std::string xml;
};

class HandWritten : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(HandWritten, CadenaEqualsSatXslt) {
    if (fixture::sharedDir().empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    std::string path = fixture::tempDir() + "/hand-" + GetParam().name + ".xml";
    fixture::writeFile(path, GetParam().xml);
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(GetParam().xml);
    ASSERT_TRUE(doc);
    EXPECT_EQ(cfdidoc::cadenaOriginalCfdi33(doc.get()), fixture::xsltCadena(path));
}

const FixtureCase kHandWritten[] = {
    // Optional attributes present but empty still give a pipe; required ones absent give one too.
    {"empty_optional_and_absent_required",
     kHead + "Version=\"3.3\" Serie=\"\" Fecha=\"2024-01-01T00:00:00\" SubTotal=\"1\" Moneda=\"MXN\" "
             "Total=\"1\" TipoDeComprobante=\"N\" LugarExpedicion=\"64000\">"
             "<cfdi:Emisor Rfc=\"A\" Nombre=\"\" RegimenFiscal=\"601\"/><cfdi:Receptor UsoCFDI=\"P01\"/>"
             "</cfdi:Comprobante>"},
    // Character references survive parsing as tabs and line breaks; normalize-space folds them.
    {"whitespace_references",
     kHead + "Version=\"3.3\" Fecha=\"2024-01-01T00:00:00\" NoCertificado=\"1\" SubTotal=\" 1&#9;\" "
             "Moneda=\"MXN\" Total=\"1\" TipoDeComprobante=\"N\" LugarExpedicion=\"64000\">"
             "<cfdi:Emisor Rfc=\"A\" Nombre=\"&#10;  X &#13;&#10; Y&#9;\" RegimenFiscal=\"601\"/>"
             "</cfdi:Comprobante>"},
    {"taxes_parts_and_related",
     kHead + "Version=\"3.3\" Fecha=\"2024-01-01T00:00:00\" NoCertificado=\"1\" SubTotal=\"1\" "
             "Moneda=\"MXN\" Total=\"1\" TipoDeComprobante=\"I\" LugarExpedicion=\"64000\">"
             "<cfdi:CfdiRelacionados TipoRelacion=\"04\"><cfdi:CfdiRelacionado UUID=\"U1\"/>"
             "<cfdi:CfdiRelacionado UUID=\"U2\"/></cfdi:CfdiRelacionados>"
             "<cfdi:Emisor Rfc=\"A\" RegimenFiscal=\"601\"/><cfdi:Receptor Rfc=\"B\" UsoCFDI=\"G01\"/>"
             "<cfdi:Conceptos><cfdi:Concepto ClaveProdServ=\"1\" Cantidad=\"1\" ClaveUnidad=\"H87\" "
             "Descripcion=\"D\" ValorUnitario=\"1\" Importe=\"1\">"
             "<cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base=\"1\" Impuesto=\"002\" "
             "TipoFactor=\"Exento\"/></cfdi:Traslados><cfdi:Retenciones><cfdi:Retencion Base=\"1\" "
             "Impuesto=\"001\" TipoFactor=\"Tasa\" TasaOCuota=\"0.1\" Importe=\"0.1\"/>"
             "</cfdi:Retenciones></cfdi:Impuestos>"
             "<cfdi:InformacionAduanera NumeroPedimento=\"P1\"/><cfdi:CuentaPredial Numero=\"C1\"/>"
             "<cfdi:Parte ClaveProdServ=\"2\" Cantidad=\"1\" Descripcion=\"PD\">"
             "<cfdi:InformacionAduanera NumeroPedimento=\"P2\"/></cfdi:Parte>"
             "</cfdi:Concepto></cfdi:Conceptos>"
             "<cfdi:Impuestos TotalImpuestosRetenidos=\"0.1\" TotalImpuestosTrasladados=\"0\">"
             "<cfdi:Retenciones><cfdi:Retencion Impuesto=\"001\" Importe=\"0.1\"/></cfdi:Retenciones>"
             "<cfdi:Traslados><cfdi:Traslado Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.16\" "
             "Importe=\"0\"/></cfdi:Traslados></cfdi:Impuestos>"
             "</cfdi:Comprobante>"},
    // A complement without a template contributes its text, as XSLT's built-in rule does.
    {"unknown_complement_text",
     kHead + "Version=\"3.3\" Fecha=\"2024-01-01T00:00:00\" NoCertificado=\"1\" SubTotal=\"1\" "
             "Moneda=\"MXN\" Total=\"1\" TipoDeComprobante=\"N\" LugarExpedicion=\"64000\">"
             "<cfdi:Complemento><x:Other A=\"1\">  loose <x:In>text</x:In></x:Other></cfdi:Complemento>"
             "</cfdi:Comprobante>"},
    {"nomina_rare_nodes",
     kHead + "Version=\"3.3\" Fecha=\"2024-01-01T00:00:00\" NoCertificado=\"1\" SubTotal=\"1\" "
             "Moneda=\"MXN\" Total=\"1\" TipoDeComprobante=\"N\" LugarExpedicion=\"64000\">"
             "<cfdi:Complemento><nomina12:Nomina Version=\"1.2\" TipoNomina=\"E\" FechaPago=\"a\" "
             "FechaInicialPago=\"b\" FechaFinalPago=\"c\" NumDiasPagados=\"1\">"
             "<nomina12:Emisor><nomina12:EntidadSNCF OrigenRecurso=\"IM\" MontoRecursoPropio=\"5\"/>"
             "</nomina12:Emisor>"
             "<nomina12:Receptor Curp=\"C\" Antig\xC3\xBC" "edad=\"P1W\" TipoContrato=\"01\" TipoRegimen=\"02\" "
             "NumEmpleado=\"1\" PeriodicidadPago=\"99\" ClaveEntFed=\"NLE\">"
             "<nomina12:SubContratacion RfcLabora=\"R\" PorcentajeTiempo=\"50\"/></nomina12:Receptor>"
             "<nomina12:Percepciones TotalSeparacionIndemnizacion=\"1\" TotalJubilacionPensionRetiro=\"2\" "
             "TotalGravado=\"3\" TotalExento=\"0\">"
             "<nomina12:Percepcion TipoPercepcion=\"022\" Clave=\"K\" Concepto=\"C\" ImporteGravado=\"1\" "
             "ImporteExento=\"0\"/>"
             "<nomina12:JubilacionPensionRetiro TotalUnaExhibicion=\"2\" IngresoAcumulable=\"2\" "
             "IngresoNoAcumulable=\"0\"/>"
             "<nomina12:SeparacionIndemnizacion TotalPagado=\"1\" NumA\xC3\xB1" "osServicio=\"3\" "
             "UltimoSueldoMensOrd=\"9\" IngresoAcumulable=\"1\" IngresoNoAcumulable=\"0\"/>"
             "</nomina12:Percepciones>"
             "<nomina12:OtrosPagos><nomina12:OtroPago TipoOtroPago=\"004\" Clave=\"K\" Concepto=\"C\" "
             "Importe=\"0\"><nomina12:CompensacionSaldosAFavor SaldoAFavor=\"1\" A\xC3\xB1" "o=\"2023\" "
             "RemanenteSalFav=\"0\"/></nomina12:OtroPago></nomina12:OtrosPagos>"
             "<nomina12:Incapacidades><nomina12:Incapacidad DiasIncapacidad=\"2\" TipoIncapacidad=\"01\" "
             "ImporteMonetario=\"10\"/><nomina12:Incapacidad DiasIncapacidad=\"1\" "
             "TipoIncapacidad=\"02\"/></nomina12:Incapacidades>"
             "</nomina12:Nomina></cfdi:Complemento>"
             "</cfdi:Comprobante>"},
};

INSTANTIATE_TEST_SUITE_P(Corners, HandWritten, ::testing::ValuesIn(kHandWritten),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandWritten, OtherRootsAreRefused) {
    for (const char* xml :
         {"<a/>", "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" Version=\"4.0\"/>",
          "<cfdi:Comprobante xmlns:cfdi=\"urn:wrong\" Version=\"3.3\"/>"}) {
        cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
        ASSERT_TRUE(doc) << xml;
        EXPECT_THROW(cfdidoc::cadenaOriginalCfdi33(doc.get()), std::runtime_error) << xml;
    }
}

// ---------------------------------------------------------------------------------------

struct SpaceCase {
    const char* name;
    const char* in;
    const char* out;
};

class NormalizeSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(NormalizeSpace, AsXPath) { EXPECT_EQ(cfdidoc::normalizeSpace(GetParam().in), GetParam().out); }

const SpaceCase kSpaces[] = {
    {"empty", "", ""},
    {"only_blanks", " \t\r\n ", ""},
    {"surrounding", "  a b  ", "a b"},
    {"inner_runs", "a  \t\n b", "a b"},
    {"no_break_space_is_not_xpath_whitespace", "a\xC2\xA0 b", "a\xC2\xA0 b"},
    {"multibyte_kept", " \xC3\xB1 ", "\xC3\xB1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeSpace, ::testing::ValuesIn(kSpaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
