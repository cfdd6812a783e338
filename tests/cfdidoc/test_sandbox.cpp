// The offline sandbox stamping service: the rules it enforces before stamping, and the
// TimbreFiscalDigital it adds.
#include "test_sandbox_support.h"

#include "CfdiDoc.h"
#include "sandbox.h"
#include "sandbox_rules.h"
#include "stamping.h"
#include "tfd.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <regex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
namespace crypto = cfdidoc::crypto;

namespace {

using SandboxTest = SandboxSuite<validReceiptXml>;

// ------------------------------------------------------------------ rule table

struct RuleCase {
    // Doubles as the gtest case name through the name generator below, so it may hold only
    // letters, digits and underscores.
    const char* name;
    // The edit is made inside sealedValid's callback. DocumentChangedAfterSealingIsRefused instead
    // edits a document that is already sealed, and gets CFDI33137.
    const char* xpath;
    const char* attribute;  // null: remove the nodes the XPath selects
    const char* value;      // null with an attribute: remove that attribute
    // Looked for as "<code>: " in the error, so a code that is a prefix of another, such as NOM24
    // against NOM241, cannot match by accident.
    const char* code;
    const char* fragment;   // must appear in the message
};

// Absolute path to the root element. The other XPaths use // and match their node wherever it sits
// in the receipt.
const char* const kComprobante = "/cfdi:Comprobante";
const char* const kConcepto = "//cfdi:Concepto";
const char* const kNomina = "//nomina12:Nomina";
const char* const kNReceptor = "//nomina12:Receptor";
const char* const kPercepciones = "//nomina12:Percepciones";
const char* const kDeducciones = "//nomina12:Deducciones";

// Each row starts from the valid receipt and makes one edit. The receipt's figures can be read off
// the messages: SubTotal 1230.00 = TotalPercepciones + TotalOtrosPagos, and Descuento 150.50 =
// TotalDeducciones = 120.50 of ISR (002) + 30.00 of other deductions. So Total must be 1230.00 -
// 150.50 = 1079.50, and a Total of 1200.00 trips CFDI33150.
const RuleCase kRuleCases[] = {
    // Totals of the Comprobante against the complement.
    {"TotalNotSubTotalMinusDescuento", kComprobante, "Total", "1200.00", "CFDI33150",
     "Total (1200.00) no es igual a SubTotal - Descuento (1079.50)"},
    {"SubTotalNotPercepcionesPlusOtrosPagos", kComprobante, "SubTotal", "1300.00", "NOM220",
     "SubTotal (1300.00) no es igual a TotalPercepciones + TotalOtrosPagos (1230.00)"},
    {"DescuentoNotTotalDeducciones", kComprobante, "Descuento", "100.00", "NOM221",
     "Descuento (100.00) no es igual a TotalDeducciones (150.50)"},
    {"ConceptoValorUnitarioNotSubTotal", kConcepto, "ValorUnitario", "1000.00", "NOM222",
     "ValorUnitario (1000.00) no es igual a SubTotal (1230.00)"},
    {"ConceptoImporteNotSubTotal", kConcepto, "Importe", "1000.00", "NOM223", "Importe (1000.00)"},
    {"ConceptoDescuentoNotDescuento", kConcepto, "Descuento", "0.00", "NOM224",
     "Descuento (0.00) no es igual a Descuento (150.50)"},
    // Totals inside the complement.
    {"TotalPercepcionesNotSum", kNomina, "TotalPercepciones", "1000.00", "NOM230", "TotalPercepciones (1000.00)"},
    {"TotalSueldosNotSum", kPercepciones, "TotalSueldos", "1000.00", "NOM231", "TotalSueldos (1000.00)"},
    {"TotalGravadoNotSum", kPercepciones, "TotalGravado", "1230.00", "NOM234", "TotalGravado (1230.00)"},
    {"TotalExentoNotSum", kPercepciones, "TotalExento", "0.00", "NOM235", "TotalExento (0.00)"},
    {"TotalSeparacionWithoutSuchPerception", kPercepciones, "TotalSeparacionIndemnizacion", "0.00", "NOM232",
     "no debe existir"},
    {"TotalDeduccionesNotSum", kNomina, "TotalDeducciones", "150.00", "NOM240", "TotalDeducciones (150.00)"},
    {"TotalImpuestosRetenidosNotSum", kDeducciones, "TotalImpuestosRetenidos", "100.00", "NOM241",
     "TotalImpuestosRetenidos (100.00) no es igual a la suma de deducciones 002 (ISR) (120.50)"},
    {"TotalImpuestosRetenidosWithoutIsr", "//nomina12:Deduccion[@TipoDeduccion='002']", "TipoDeduccion", "004",
     "NOM241", "no debe existir"},
    {"TotalImpuestosRetenidosMissing", kDeducciones, "TotalImpuestosRetenidos", nullptr, "NOM241", "debe existir"},
    {"DeduccionImporteZero", "//nomina12:Deduccion[@Clave='001']", "Importe", "0.00", "NOM244",
     "Deduccion@Importe (0.00) debe ser mayor que cero"},
    {"TotalOtrasDeduccionesNotSum", kDeducciones, "TotalOtrasDeducciones", "31.00", "NOM242",
     "TotalOtrasDeducciones (31.00)"},
    {"TotalOtrosPagosNotSum", kNomina, "TotalOtrosPagos", "10.00", "NOM250", "TotalOtrosPagos (10.00)"},
    // Coherence.
    {"OvertimeWithoutHorasExtra", "//nomina12:HorasExtra", nullptr, nullptr, "NOM260", "tipo 019"},
    {"SubsidyWithoutSubsidioAlEmpleo", "//nomina12:SubsidioAlEmpleo", nullptr, nullptr, "NOM251",
     "SubsidioAlEmpleo"},
    {"FechaInicialAfterFechaFinal", kNomina, "FechaInicialPago", "2024-01-16", "NOM270",
     "FechaInicialPago (2024-01-16) es posterior a FechaFinalPago (2024-01-15)"},
    {"NumDiasPagadosZero", kNomina, "NumDiasPagados", "0", "NOM106", "NumDiasPagados (0)"},
    {"HireDateAfterPeriodEnd", kNReceptor, "FechaInicioRelLaboral", "2024-02-01", "NOM271",
     "FechaInicioRelLaboral (2024-02-01)"},
    {"AntiguedadWeeksPastPeriodEnd", kNReceptor, "Antigüedad", "P211W", "NOM272", "Antigüedad (P211W)"},
    {"AntiguedadYearsPastPeriodEnd", kNReceptor, "Antigüedad", "P4Y16D", "NOM272", "Antigüedad (P4Y16D)"},
    {"ContractWithoutRegistroPatronal", "//nomina12:Emisor", "RegistroPatronal", nullptr, "NOM280",
     "RegistroPatronal debe existir"},
    {"RegistroPatronalWithoutNss", kNReceptor, "NumSeguridadSocial", nullptr, "NOM281", "NumSeguridadSocial"},
    {"RegistroPatronalWithoutSdi", kNReceptor, "SalarioDiarioIntegrado", nullptr, "NOM281",
     "SalarioDiarioIntegrado"},
    {"RegimenNotSalariedForContract", kNReceptor, "TipoRegimen", "09", "NOM282", "TipoRegimen (09)"},
    {"OrdinaryPayrollWithOtherPeriodicity", kNReceptor, "PeriodicidadPago", "99", "NOM284", "PeriodicidadPago (99)"},
    // Catalogs.
    {"FormaPagoNotInCatalog", kComprobante, "FormaPago", "98", "CFDI33105", "FormaPago (98) no cumple con el tipo c_FormaPago"},
    {"RegimenFiscalNotInCatalog", "//cfdi:Emisor", "RegimenFiscal", "600", "CFDI33117", "c_RegimenFiscal"},
    {"TipoPercepcionNotInCatalog", "//nomina12:Percepcion[@Clave='P01']", "TipoPercepcion", "007", "NOM136",
     "TipoPercepcion (007) no cumple con el tipo c_TipoPercepcion"},
    {"TipoDeduccionNotInCatalog", "//nomina12:Deduccion[@Clave='001']", "TipoDeduccion", "200", "NOM147",
     "c_TipoDeduccion"},
    {"TipoOtroPagoNotInCatalog", "//nomina12:OtroPago", "TipoOtroPago", "010", "NOM151", "c_TipoOtroPago"},
    {"TipoContratoNotInCatalog", kNReceptor, "TipoContrato", "11", "NOM117", "c_TipoContrato"},
    {"TipoJornadaNotInCatalog", kNReceptor, "TipoJornada", "10", "NOM119", "c_TipoJornada"},
    {"RiesgoPuestoNotInCatalog", kNReceptor, "RiesgoPuesto", "6", "NOM124", "c_RiesgoPuesto"},
    {"PeriodicidadPagoNotInCatalog", kNReceptor, "PeriodicidadPago", "12", "NOM125", "c_PeriodicidadPago"},
    {"BancoNotInCatalog", kNReceptor, "Banco", "999", "NOM126", "Banco (999) no cumple con el tipo c_Banco"},
    {"ClaveEntFedNotInCatalog", kNReceptor, "ClaveEntFed", "NLX", "NOM130", "c_Estado"},
    {"TipoHorasNotInCatalog", "//nomina12:HorasExtra", "TipoHoras", "04", "NOM142", "c_TipoHoras"},
    {"LugarExpedicionNotAPostalCode", kComprobante, "LugarExpedicion", "00000", "CFDI33114", "c_CodigoPostal"},
    // Patterns.
    {"ReceptorRfcMalformed", "//cfdi:Receptor", "Rfc", "XOJI7409", "CFDI33118", "Rfc (XOJI7409)"},
    {"ReceptorRfcOfCompany", "//cfdi:Receptor", "Rfc", "EKU9003173C9", "CFDI33118", "persona física"},
    {"CurpMalformed", kNReceptor, "Curp", "XOJI740919MDFDMN0", "NOM113", "Curp (XOJI740919MDFDMN0) no cumple con el tipo t_CURP"},
    {"CurpMissing", kNReceptor, "Curp", nullptr, "NOM113", "nomina12:Receptor@Curp es requerido"},
    {"NssWithLetters", kNReceptor, "NumSeguridadSocial", "1234567890A", "NOM114", "NumSeguridadSocial (1234567890A)"},
    {"SubTotalWithThreeDecimals", kComprobante, "SubTotal", "1230.000", "CFDI33108", "t_ImporteMXN"},
    {"ImporteGravadoNegative", "//nomina12:Percepcion[@Clave='P01']", "ImporteGravado", "-1000.00", "NOM139",
     "ImporteGravado (-1000.00)"},
    {"FechaPagoNotADate", kNomina, "FechaPago", "2024-02-30", "NOM103", "FechaPago (2024-02-30)"},
    {"CuentaBancariaTooShort", kNReceptor, "CuentaBancaria", "123", "NOM127", "CuentaBancaria (123)"},
    {"CuentaBancariaOfThirteenDigits", kNReceptor, "CuentaBancaria", "1234567890123", "NOM287",
     "CuentaBancaria (1234567890123) debe tener 10, 11, 16 o 18 posiciones"},
    {"ClabeBesideBanco", kNReceptor, "CuentaBancaria", "002180700000000011", "NOM288",
     "Banco (002) no debe existir"},
    {"ClabeWithWrongCheckDigit", kNReceptor, "CuentaBancaria", "002180700000000010", "NOM289",
     "dígito de control"},
    {"AccountWithoutBanco", kNReceptor, "Banco", nullptr, "NOM290", "Banco debe existir"},
    // Fixed values of a payroll receipt.
    {"TipoDeComprobanteNotN", kComprobante, "TipoDeComprobante", "I", "NOM201", "TipoDeComprobante (I) debe ser N"},
    {"MonedaNotMxn", kComprobante, "Moneda", "USD", "NOM202", "Moneda (USD) debe ser MXN"},
    {"MetodoPagoNotPue", kComprobante, "MetodoPago", "PPD", "NOM204", "MetodoPago (PPD)"},
    {"TipoCambioPresent", kComprobante, "TipoCambio", "1", "NOM205", "TipoCambio (1) no debe existir"},
    {"UsoCfdiNotP01", "//cfdi:Receptor", "UsoCFDI", "G03", "NOM207", "UsoCFDI (G03) debe ser P01"},
    {"ClaveProdServNotPayroll", kConcepto, "ClaveProdServ", "01010101", "NOM208", "ClaveProdServ (01010101)"},
    {"ClaveUnidadNotAct", kConcepto, "ClaveUnidad", "H87", "NOM210", "ClaveUnidad (H87) debe ser ACT"},
    {"CantidadNotOne", kConcepto, "Cantidad", "2", "NOM209", "Cantidad (2)"},
    {"DescripcionNotPayroll", kConcepto, "Descripcion", "Sueldo", "NOM211", "Descripcion (Sueldo)"},
    {"NominaVersionNot12", kNomina, "Version", "1.1", "NOM214", "Version (1.1)"},
    // Structure and the issuer.
    {"NominaMissing", kNomina, nullptr, nullptr, "NOM001", "nomina12:Nomina"},
    {"ReceptorMissing", "//cfdi:Receptor", nullptr, nullptr, "CFDI33003", "El nodo cfdi:Receptor es requerido"},
    {"DeduccionesWithoutDeduccion", "//nomina12:Deduccion", nullptr, nullptr, "NOM003", "nomina12:Deducciones"},
    {"EmisorRfcNotTheCertificates", "//cfdi:Emisor", "Rfc", "AAA010101AAA", "CFDI33134",
     "Rfc (AAA010101AAA) no es el RFC del certificado (EKU9003173C9)"},
};

// SandboxTest supplies issued_, now_ and the sealing helpers. WithParamInterface adds GetParam,
// which TEST_P needs.
class SandboxRuleTest : public SandboxTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SandboxRuleTest, RejectsWithItsOwnMessage) {
    const RuleCase& c = GetParam();
    const std::string xml = sealedValid([&](xmlDocPtr doc) {
        // A null attribute means the row removes whole nodes. A null value with an attribute goes
        // to setAttribute, which the RuleCase comments say removes that attribute.
        if (c.attribute)
            setAttribute(doc, c.xpath, c.attribute, c.value);
        else
            removeNodes(doc, c.xpath);
    });
    // Stamped at now_, the fixture's stamping time, so the date rules of SandboxIssueDateTest stay
    // out of the way.
    const auto result = stampAt(xml, now_);
    EXPECT_EQ(result.code, CFDIDOC_E_DOCUMENT);
    // A rejected document yields no stamped XML at all, not a partial one.
    EXPECT_TRUE(result.stampedXml.empty());
    EXPECT_NE(result.error.find(std::string(c.code) + ": "), std::string::npos) << result.error;
    // The fragment pins the wording and the quoted values, e.g. both 1200.00 and 1079.50 for the
    // Total row.
    EXPECT_NE(result.error.find(c.fragment), std::string::npos) << result.error;
}

// ValuesIn takes the whole kRuleCases array, so adding a row adds a test.
INSTANTIATE_TEST_SUITE_P(Rules, SandboxRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The hand-written matchers of the schema patterns, one value at a time.
struct PatternCase {
    const char* name;
    // Every row edits nomina12:Receptor, through kNReceptor.
    const char* attribute;  // of nomina12:Receptor
    const char* value;
    // The rule that must fire, or must stay silent, for this value. Other findings are ignored.
    const char* code;       // the attribute's type rule
    // true means no finding may carry code. false means at least one must.
    bool accepted;
};

class SandboxPatternTest : public SandboxTest, public ::testing::WithParamInterface<PatternCase> {};

// Calls checkDocument directly on an unsealed receipt, so each value is judged by the pattern
// matcher alone, without sealing or stamping.
TEST_P(SandboxPatternTest, FollowsTheSchemaPattern) {
    const auto& c = GetParam();
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(validReceiptXml(issued_));
    setAttribute(doc.get(), kNReceptor, c.attribute, c.value);
    const auto findings = cfdidoc::sandbox::checkDocument(doc.get(), now_);
    bool flagged = false;
    // Only the presence of this one code matters. A value may break other rules without changing
    // the outcome.
    for (const auto& f : findings) flagged = flagged || f.code == c.code;
    // On failure the full list of findings is printed, to show what fired instead.
    EXPECT_EQ(flagged, !c.accepted) << cfdidoc::sandbox::formatFindings(findings);
}

// From these rows: weeks take no leading zero and at most four digits. The year-month-day form
// needs D, allows at most 12 months and 31 days, keeps Y, M, D in that order, and refuses 0Y. NSS
// allows 15 digits but not 16. SDI allows at most two decimals and no bare trailing point.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SandboxPatternTest,
    ::testing::Values(
        PatternCase{"CurpValid", "Curp", "XOJI740919MDFDMN09", "NOM113", true},
        PatternCase{"CurpBornAbroad", "Curp", "XOJI740919HNEDMNA9", "NOM113", true},
        PatternCase{"CurpUnknownState", "Curp", "XOJI740919MXXDMN09", "NOM113", false},
        PatternCase{"CurpVowelInConsonants", "Curp", "XOJI740919MDFAMN09", "NOM113", false},
        PatternCase{"CurpSecondLetterNotVowel", "Curp", "XBJI740919MDFDMN09", "NOM113", false},
        PatternCase{"CurpMonth13", "Curp", "XOJI741319MDFDMN09", "NOM113", false},
        PatternCase{"CurpSexNotMHX", "Curp", "XOJI740919ADFDMN09", "NOM113", false},
        PatternCase{"CurpLowerCase", "Curp", "xoji740919mdfdmn09", "NOM113", false},
        PatternCase{"CurpTooLong", "Curp", "XOJI740919MDFDMN091", "NOM113", false},
        PatternCase{"AntiguedadWeeks", "Antigüedad", "P51W", "NOM116", true},
        PatternCase{"AntiguedadZeroWeeks", "Antigüedad", "P0W", "NOM116", true},
        PatternCase{"AntiguedadLeadingZero", "Antigüedad", "P051W", "NOM116", false},
        PatternCase{"AntiguedadFiveDigitWeeks", "Antigüedad", "P10000W", "NOM116", false},
        PatternCase{"AntiguedadYearsMonthsDays", "Antigüedad", "P3Y2M10D", "NOM116", true},
        PatternCase{"AntiguedadDaysOnly", "Antigüedad", "P0D", "NOM116", true},
        PatternCase{"AntiguedadMonthWithoutDays", "Antigüedad", "P3Y2M", "NOM116", false},
        PatternCase{"AntiguedadMonth13", "Antigüedad", "P13M1D", "NOM116", false},
        PatternCase{"AntiguedadDay32", "Antigüedad", "P1Y32D", "NOM116", false},
        PatternCase{"AntiguedadZeroYears", "Antigüedad", "P0Y1D", "NOM116", false},
        PatternCase{"AntiguedadMonthsBeforeYears", "Antigüedad", "P1M1Y1D", "NOM116", false},
        PatternCase{"NssFifteenDigits", "NumSeguridadSocial", "123456789012345", "NOM114", true},
        PatternCase{"NssSixteenDigits", "NumSeguridadSocial", "1234567890123456", "NOM114", false},
        PatternCase{"SdiTwoDecimals", "SalarioDiarioIntegrado", "80.55", "NOM129", true},
        PatternCase{"SdiThreeDecimals", "SalarioDiarioIntegrado", "80.555", "NOM129", false},
        PatternCase{"SdiTrailingPoint", "SalarioDiarioIntegrado", "80.", "NOM129", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every row of kRuleCases and the pattern rows rely on this: since the untouched receipt has no
// findings, the code a row sees comes from its own edit.
TEST_F(SandboxTest, ValidReceiptBreaksNoRule) {
    const std::string xml = sealedValid();
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
    const auto findings = cfdidoc::sandbox::checkDocument(doc.get(), now_);
    EXPECT_TRUE(findings.empty()) << cfdidoc::sandbox::formatFindings(findings);
}

// A CLABE with a right check digit and no bank beside it is what SAT asks for.
TEST_F(SandboxTest, ClabeWithoutBancoPasses) {
    const std::string xml = sealedValid([](xmlDocPtr doc) {
        // 18 digits whose check digit is right. ClabeWithWrongCheckDigit changes only the last
        // digit, 1 to 0, and gets NOM289.
        setAttribute(doc, kNReceptor, "CuentaBancaria", "002180700000000011");
        // With Banco present beside this CLABE, the ClabeBesideBanco row gets NOM288.
        setAttribute(doc, kNReceptor, "Banco", nullptr);
    });
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
    const auto findings = cfdidoc::sandbox::checkDocument(doc.get(), now_);
    EXPECT_TRUE(findings.empty()) << cfdidoc::sandbox::formatFindings(findings);
}

// Optional nodes and totals left out together are no fault: a receipt with no deductions.
TEST_F(SandboxTest, ReceiptWithoutDeductionsPasses) {
    const std::string xml = sealedValid([](xmlDocPtr doc) {
        // Removing the Deducciones node leaves TotalDeducciones and both Descuento attributes
        // referring to nothing, so they go too.
        removeNodes(doc, kDeducciones);
        setAttribute(doc, kNomina, "TotalDeducciones", nullptr);
        setAttribute(doc, kComprobante, "Descuento", nullptr);
        setAttribute(doc, kConcepto, "Descuento", nullptr);
        // Without Descuento, Total must equal SubTotal: 1230.00 - 0 instead of the 1079.50 the
        // valid receipt carries.
        setAttribute(doc, kComprobante, "Total", "1230.00");
    });
    const auto result = stampAt(xml, now_);
    EXPECT_EQ(result.code, CFDIDOC_OK) << result.error;
}

// ------------------------------------------------------------------ sums past 64 bits

// Each amount is a valid one; ten of them pass what a 64-bit count of millionths holds.
struct OverflowCase {
    // Used as the gtest case name.
    const char* name;
    const char* copied;     // XPath of the item that is copied ten times
    const char* attribute;  // set to the largest amount on every copy
    // Split at the first '=' into attribute name and value.
    const char* tipo;       // the copies' type attribute and value, "name=value"; empty: kept
    // Compared whole with result.error, not searched for.
    const char* expected;   // the only finding
};

class SandboxOverflowTest : public SandboxTest, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(SandboxOverflowTest, HugeSumIsRefusedWithoutQuotingIt) {
    const OverflowCase& c = GetParam();
    const std::string xml = sealedValid([&](xmlDocPtr doc) {
        // forEachNode hands over each matching item. Copies are appended to that item's parent, so
        // they join the same list the sum runs over.
        forEachNode(doc, c.copied, [&](xmlNodePtr item) {
            // Each copy carries 999999999999.99, which is 999999999999990000 millionths. Ten
            // copies come to about 9.99e18, past the signed 64-bit maximum of about 9.22e18,
            // before the original item is even added.
            for (int i = 0; i < 10; ++i) {
                // Attributes only: an OtroPago copied without its SubsidioAlEmpleo.
                xmlNodePtr copy = xmlCopyNode(item, 2);
                xmlSetProp(copy, BAD_CAST c.attribute, BAD_CAST "999999999999.99");
                // An empty tipo leaves the copied type attribute as it was.
                const std::string tipo = c.tipo;
                if (!tipo.empty()) {
                    const auto eq = tipo.find('=');
                    // OtroPago copies get TipoOtroPago=999. Without it they would keep the
                    // original type while lacking SubsidioAlEmpleo, which the
                    // SubsidyWithoutSubsidioAlEmpleo row shows raises NOM251 on its own, and the
                    // expected error would no longer be the overflow message alone.
                    xmlSetProp(copy, BAD_CAST tipo.substr(0, eq).c_str(), BAD_CAST tipo.substr(eq + 1).c_str());
                }
                // xmlAddChild puts each copy after its existing siblings. The original item stays
                // in the list.
                xmlAddChild(item->parent, copy);
            }
        });
    });
    const auto result = stampAt(xml, now_);
    EXPECT_EQ(result.code, CFDIDOC_E_DOCUMENT);
    // Exact equality proves the error holds just the overflow message: no oversized sum is quoted,
    // and no total comparison is reported beside it.
    EXPECT_EQ(result.error, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, SandboxOverflowTest,
    ::testing::Values(
        OverflowCase{"Percepciones", "//nomina12:Percepcion[@Clave='P01']", "ImporteGravado", "",
                     "NOM237: La suma de los importes de las percepciones excede el máximo representable."},
        OverflowCase{"Deducciones", "//nomina12:Deduccion[@Clave='001']", "Importe", "",
                     "NOM243: La suma de los importes de las deducciones excede el máximo representable."},
        OverflowCase{"OtrosPagos", "//nomina12:OtroPago", "Importe", "TipoOtroPago=999",
                     "NOM254: La suma de los importes de los otros pagos excede el máximo representable."}),
    [](const auto& info) { return std::string(info.param.name); });

// Just under the limit the sums are still exact, and the totals are checked against them.
TEST_F(SandboxTest, LargeSumsThatFitAreStillCompared) {
    // Eight copies stay under the limit: 8 × 999999999999.99 = 7999999999999.92, which is
    // 7.99999999999992e18 millionths, below about 9.22e18.
    const std::string xml = sealedValid([](xmlDocPtr doc) {
        forEachNode(doc, "//nomina12:Deduccion[@Clave='001']", [](xmlNodePtr item) {
            // The copies keep TipoDeduccion of the 001 item, so they count toward the deductions
            // other than 002.
            for (int i = 0; i < 8; ++i) {
                xmlNodePtr copy = xmlCopyNode(item, 2);
                xmlSetProp(copy, BAD_CAST "Importe", BAD_CAST "999999999999.99");
                xmlAddChild(item->parent, copy);
            }
        });
    });
    const auto result = stampAt(xml, now_);
    // The expected sum is the eight copies plus the 30.00 already in the receipt,
    // 8000000000029.92, to the cent. It shows the large sum is exact and still checked against
    // TotalOtrasDeducciones.
    EXPECT_NE(result.error.find("NOM242: El atributo nomina12:Deducciones@TotalOtrasDeducciones (30.00) no es "
                                "igual a la suma de deducciones distintas de 002 (8000000000029.92)"),
              std::string::npos)
        << result.error;
}

// ------------------------------------------------------------------ seal and certificate

TEST_F(SandboxTest, DocumentChangedAfterSealingIsRefused) {
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(sealedValid());
    // A change after sealing alters the cadena the seal was computed over, so Sello no longer
    // matches.
    setAttribute(doc.get(), "//cfdi:Receptor", "Nombre", "OTRA PERSONA");
    const auto result = stampAt(cfdidoc::xmlToString(doc.get()), now_);
    EXPECT_EQ(result.code, CFDIDOC_E_DOCUMENT);
    EXPECT_NE(result.error.find("CFDI33137: El atributo cfdi:Comprobante@Sello no corresponde"), std::string::npos)
        << result.error;
}

TEST_F(SandboxTest, NoCertificadoOtherThanTheCertificatesIsRefused) {
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(sealedValid());
    // The seal is left alone. Only the number differs from 30001000000500009999, the number of the
    // fixture's certificate.
    setAttribute(doc.get(), kComprobante, "NoCertificado", "30001000000500003416");
    const auto result = stampAt(cfdidoc::xmlToString(doc.get()), now_);
    EXPECT_NE(result.error.find("CFDI33131: El atributo cfdi:Comprobante@NoCertificado (30001000000500003416) "
                                "no es el número del certificado (30001000000500009999)"),
              std::string::npos)
        << result.error;
}

struct X509ExtFree {
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};

// A CSD-like certificate for EKU9003173C9 whose validity ended yesterday.
Issuer expiredIssuer() {
    // The key and the certificate are held in the Issuer, which frees them.
    Issuer issuer;
    // EVP_RSA_gen creates a fresh 2048-bit RSA key on each call, so the expired certificate shares
    // no key with the fixture's issuer.
    issuer.key.reset(EVP_RSA_gen(2048));
    issuer.certificate.reset(X509_new());
    X509* cert = issuer.certificate.get();
    // Version field 2 means an X.509 v3 certificate.
    X509_set_version(cert, 2);
    // SAT's certificate number is the serial's bytes read as ASCII digits.
    const std::string digits = "30001000000500001234";
    // Each ASCII digit becomes one byte of a 20-byte big-endian serial. Reading those bytes back
    // as characters gives 30001000000500001234, which the test asserts before using the
    // certificate.
    BIGNUM* serial = BN_bin2bn(reinterpret_cast<const unsigned char*>(digits.data()),
                               static_cast<int>(digits.size()), nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    // notBefore is 730 days back (-63072000 seconds) and notAfter one day back, so now_ lies after
    // the whole validity period.
    X509_gmtime_adj(X509_getm_notBefore(cert), -2L * 365 * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), -86400);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, BAD_CAST "ESCUELA KEMPER URGATE", -1, -1, 0);
    // The RFC goes in x500UniqueIdentifier. The test expects the sandbox to read the issuer's RFC
    // EKU9003173C9 from it, since no CFDI33134 row fires.
    X509_NAME_add_entry_by_NID(name, NID_x500UniqueIdentifier, MBSTRING_UTF8,
                               BAD_CAST "EKU9003173C9 / XAXX010101000", -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, issuer.key.get());
    X509_sign(cert, issuer.key.get(), EVP_sha256());
    return issuer;
}

TEST_F(SandboxTest, ExpiredCertificateIsRefusedWithItsOwnMessage) {
    const Issuer expired = expiredIssuer();
    ASSERT_EQ(crypto::satCertificateNumber(expired.certificate.get()), "30001000000500001234");
    // The seal is made with the expired key itself, so only the validity dates can fail.
    const std::string xml = sealReceipt(validReceiptXml(issued_), expired);
    const auto result = stampAt(xml, now_);
    EXPECT_EQ(result.code, CFDIDOC_E_DOCUMENT);
    EXPECT_NE(result.error.find("CFDI33132: El certificado del emisor (30001000000500001234) venció"),
              std::string::npos)
        << result.error;
    // The seal itself is sound: only the dates are at fault.
    EXPECT_EQ(result.error.find("CFDI33137"), std::string::npos) << result.error;
}

struct IssueDateCase {
    const char* name;
    // Negative values stamp before Fecha.
    long stampDelaySeconds;  // stamping time minus Fecha
    // An empty string means the stamp must succeed.
    const char* code;
};

class SandboxIssueDateTest : public SandboxTest, public ::testing::WithParamInterface<IssueDateCase> {};

TEST_P(SandboxIssueDateTest, FechaMustBeWithinTheLast72Hours) {
    const auto& c = GetParam();
    // Stamping time is issued_ plus the delay, so the tested distance from Fecha is exact to the
    // second.
    const auto result = stampAt(sealedValid(), issued_ + c.stampDelaySeconds);
    if (!*c.code) {
        EXPECT_EQ(result.code, CFDIDOC_OK) << result.error;
    } else {
        EXPECT_NE(result.error.find(std::string(c.code) + ": El atributo cfdi:Comprobante@Fecha"), std::string::npos)
            << result.error;
    }
}

// 72 * 3600 = 259200 seconds is accepted and 259201 is refused with CFDI33141, so the 72-hour
// bound is inclusive. Even one second ahead of Fecha gives CFDI33140.
INSTANTIATE_TEST_SUITE_P(Dates, SandboxIssueDateTest,
                         ::testing::Values(IssueDateCase{"SameSecond", 0, ""},
                                           IssueDateCase{"JustUnder72Hours", 72 * 3600, ""},
                                           IssueDateCase{"Over72Hours", 72 * 3600 + 1, "CFDI33141"},
                                           IssueDateCase{"InTheFuture", -1, "CFDI33140"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ the stamp

TEST_F(SandboxTest, StampCarriesTheSealAndASignatureThatVerifies) {
    const std::string xml = sealedValid();
    const auto result = stampAt(xml, now_);
    ASSERT_EQ(result.code, CFDIDOC_OK) << result.error;

    // Upper-case hex with 4 as the version digit and 8, 9, A or B as the variant digit: the shape
    // of a random version-4 UUID.
    EXPECT_TRUE(std::regex_match(result.uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << result.uuid;
    // FechaTimbrado is now_ written by formatLocalDateTime, the same function the service is
    // expected to use.
    EXPECT_EQ(result.fechaTimbrado, cfdidoc::sandbox::formatLocalDateTime(now_));
    EXPECT_EQ(result.rfcProvCertif, "SPR190613I52");
    EXPECT_EQ(result.leyenda, "Timbre de prueba sin validez fiscal");
    cfdidoc::XmlDocPtr sealed = cfdidoc::xmlFromString(xml);
    // SelloCFD must repeat the Comprobante's Sello from the sealed input.
    EXPECT_EQ(result.selloCFD, cfdidoc::xmlAttribute(xmlDocGetRootElement(sealed.get()), "Sello"));
    // The TFD 1.1 cadena: fields in this fixed order, separated by '|', opened and closed by "||".
    EXPECT_EQ(result.tfdCadena, "||1.1|" + result.uuid + "|" + result.fechaTimbrado + "|SPR190613I52|" +
                                    result.leyenda + "|" + result.selloCFD + "|" + result.noCertificadoSAT + "||");

    // SelloSAT verifies against pac.cer as shipped, not against what the service holds.
    auto pac = crypto::certificateFromDer(readFile(sandboxPacDirectory() + "/pac.cer"));
    // The shipped pac.cer must parse from DER, or no signature check is possible.
    ASSERT_TRUE(pac);
    EXPECT_EQ(result.noCertificadoSAT, crypto::satCertificateNumber(pac.get()));
    crypto::PKeyPtr pacKey(X509_get_pubkey(pac.get()));
    auto signature = crypto::base64Decode(result.selloSAT);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(crypto::verifySha256(pacKey.get(), result.tfdCadena, *signature));
    // Any change to the signed text, even a trailing space, must fail. This shows the check above
    // is not passing for every input.
    EXPECT_FALSE(crypto::verifySha256(pacKey.get(), result.tfdCadena + " ", *signature));

    // The node in the document says what the result says.
    cfdidoc::XmlDocPtr stamped = cfdidoc::xmlFromString(result.stampedXml);
    ASSERT_TRUE(stamped);
    // Counts TimbreFiscalDigital nodes at the exact Complemento path. Exactly one must be there.
    int found = 0;
    forEachNode(stamped.get(), "/cfdi:Comprobante/cfdi:Complemento/tfd:TimbreFiscalDigital", [&](xmlNodePtr tfd) {
        ++found;
        EXPECT_EQ(cfdidoc::xmlAttribute(tfd, "Version"), "1.1");
        EXPECT_EQ(cfdidoc::xmlAttribute(tfd, "UUID"), result.uuid);
        EXPECT_EQ(cfdidoc::xmlAttribute(tfd, "SelloSAT"), result.selloSAT);
        EXPECT_EQ(cfdidoc::xmlAttribute(tfd, "SelloCFD"), result.selloCFD);
        EXPECT_EQ(cfdidoc::xmlAttribute(tfd, "Leyenda"), result.leyenda);
    });
    EXPECT_EQ(found, 1);
    // The stamp leaves the seal valid: the issuer's cadena is unchanged.
    EXPECT_EQ(cfdidoc::cadenaOriginalCfdi33(stamped.get()), cfdidoc::cadenaOriginalCfdi33(sealed.get()));
}

TEST_F(SandboxTest, EachStampHasItsOwnUuid) {
    const std::string xml = sealedValid();
    // Two stamps of the same document at the same time must differ, so the UUID is not derived
    // from document and time alone.
    EXPECT_NE(stampAt(xml, now_).uuid, stampAt(xml, now_).uuid);
}

TEST_F(SandboxTest, StampedDocumentIsNotStampedAgain) {
    const auto first = stampAt(sealedValid(), now_);
    ASSERT_EQ(first.code, CFDIDOC_OK) << first.error;
    // The output of a successful stamp is fed back in unchanged.
    const auto second = stampAt(first.stampedXml, now_);
    EXPECT_EQ(second.code, CFDIDOC_E_DOCUMENT);
    // CFDI33160 marks the document as already stamped.
    EXPECT_NE(second.error.find("CFDI33160"), std::string::npos) << second.error;
}

TEST_F(SandboxTest, DocumentWithDoctypeIsRefused) {
    std::string xml = sealedValid();
    // An internal DTD with an entity is inserted just before the root element. It is refused as
    // DOCTYPE, not parsed.
    xml.insert(xml.find("<cfdi:Comprobante"), "<!DOCTYPE x [<!ENTITY e \"e\">]>\n");
    const auto result = stampAt(xml, now_);
    EXPECT_EQ(result.code, CFDIDOC_E_DOCUMENT);
    EXPECT_NE(result.error.find("DOCTYPE"), std::string::npos) << result.error;
}

TEST_F(SandboxTest, TfdCadenaMatchesSatTransform) {
    const std::string shared = sharedDir();
    // Skipped, not failed, on machines without the SAT reference files or xsltproc.
    if (shared.empty() || !haveTool("xsltproc")) GTEST_SKIP() << "SAT reference files or xsltproc not available";
    const auto result = stampAt(sealedValid(), now_);
    ASSERT_EQ(result.code, CFDIDOC_OK) << result.error;
    // SAT's transform expects the TimbreFiscalDigital as the document's root.
    cfdidoc::XmlDocPtr stamped = cfdidoc::xmlFromString(result.stampedXml);
    // A new empty document takes a deep copy (flag 1) of the TFD as its root, which is what the
    // transform expects.
    cfdidoc::XmlDocPtr alone(xmlNewDoc(BAD_CAST "1.0"));
    forEachNode(stamped.get(), "//tfd:TimbreFiscalDigital",
                [&](xmlNodePtr tfd) { xmlDocSetRootElement(alone.get(), xmlDocCopyNode(tfd, alone.get(), 1)); });
    const std::string path = tempPath("tfd.xml");
    // xsltproc reads from a file, so the lone TFD is written to a temporary path first.
    writeFile(path, cfdidoc::xmlToString(alone.get()));
    std::string cadena;
    const std::string xslt =
        shared + "/sat/www.sat.gob.mx/sitio_internet/cfd/TimbreFiscalDigital/cadenaoriginal_TFD_1_1.xslt";
    // xsltproc warns on stderr that the transform declares version 2.0; its result is right.
    ASSERT_EQ(run("xsltproc --nonet '" + xslt + "' '" + path + "' 2>/dev/null", &cadena), 0);
    // The service's own cadena must match SAT's transform byte for byte.
    EXPECT_EQ(result.tfdCadena, cadena);
}

TEST_F(SandboxTest, StampedDocumentValidatesAgainstSatSchemas) {
    const std::string shared = sharedDir();
    if (shared.empty() || !haveTool("xmllint")) GTEST_SKIP() << "SAT reference files or xmllint not available";
    const auto result = stampAt(sealedValid(), now_);
    ASSERT_EQ(result.code, CFDIDOC_OK) << result.error;
    const std::string path = tempPath("stamped.xml");
    writeFile(path, result.stampedXml);
    // satSchemaErrors gives an empty string when xmllint reports no error against the SAT schemas.
    EXPECT_EQ(tools::satSchemaErrors(path), "");
}

// ------------------------------------------------------------------ the service seam

TEST(StampingServiceFactory, SandboxIsTheDefault) {
    std::string error;
    // An empty service name with no credentials still yields the sandbox service.
    EXPECT_TRUE(cfdidoc::makeStampingService("", "", "", &error)) << error;
    EXPECT_TRUE(cfdidoc::makeStampingService("sandbox", "user", "secret", &error)) << error;
}

TEST(StampingServiceFactory, UnknownServiceIsNamed) {
    std::string error;
    EXPECT_FALSE(cfdidoc::makeStampingService("pac-real", "user", "secret", &error));
    // The unknown name is echoed back in full.
    EXPECT_EQ(error, "Servicio de timbrado no disponible: pac-real");
    // The password passed in must not leak into the message.
    EXPECT_EQ(error.find("secret"), std::string::npos);
}

// A key the program cannot read is there: the message says so, and why.
struct UnreadableKeyCase {
    const char* name;
    // A root run skips rows marked true, because mode bits do not stop root from reading.
    bool needsNonRoot;  // root reads a file whatever its mode
    // Makes whatever stands at the key path unreadable, in its own way.
    std::function<void(const std::string& key)> spoil;
    // The errno value whose generic_category text must end the message.
    int error;
};

class UnreadableSandboxKey : public ::testing::TestWithParam<UnreadableKeyCase> {};

TEST_P(UnreadableSandboxKey, IsReportedWithItsReason) {
    const UnreadableKeyCase& c = GetParam();
    if (c.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads the key whatever its mode";
    const std::string folder = tempPath(std::string("unreadable-key-") + c.name);
    // Clears leftovers of an earlier run, since copy_file with default options throws when the
    // target already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Only the certificate is copied, so the key is the one thing that can fail to load.
    std::filesystem::copy_file(sandboxPacDirectory() + "/pac.cer", folder + "/pac.cer");
    const std::string key = folder + "/pac.key.pem";
    c.spoil(key);
    std::string error;
    EXPECT_FALSE(cfdidoc::loadSandboxCredentials(folder, &error));
    // Message shape: what could not be read, the full key path, then ": " and the system's reason,
    // ending in a period.
    EXPECT_EQ(error, "No se pudo leer la llave del servicio de timbrado de prueba " + key + ": " +
                         std::generic_category().message(c.error) + ".");
    // Hands owner access back to whatever now sits at the key path, whether file or folder.
    std::filesystem::permissions(key, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UnreadableSandboxKey,
    ::testing::Values(
        UnreadableKeyCase{"mode_000", true,
                          [](const std::string& key) {
                              // The real key is copied so the file exists, and only its mode keeps
                              // it from being read.
                              std::filesystem::copy_file(sandboxPacDirectory() + "/pac.key.pem", key);
                              // perms::none clears every permission bit, so a non-root read fails
                              // with EACCES.
                              std::filesystem::permissions(key, std::filesystem::perms::none);
                          },
                          EACCES},
        UnreadableKeyCase{"folder_at_its_name", false,
                          [](const std::string& key) { std::filesystem::create_directory(key); }, EISDIR}),
    [](const auto& info) { return std::string(info.param.name); });

// Any user who can run the program stamps with the sandbox: its throwaway key is not private.
TEST(StampingServiceFactory, BuiltSandboxKeyIsReadableByEveryUser) {
    // Value-initialised so the mode bits are defined before stat fills them.
    struct stat info {};
    ASSERT_EQ(::stat((sandboxPacDirectory() + "/pac.key.pem").c_str(), &info), 0);
    // 0444 is read permission for owner, group and others. On failure the actual permission bits
    // are printed in octal.
    EXPECT_EQ(info.st_mode & 0444, 0444u) << std::oct << (info.st_mode & 0777);
}

TEST(StampingServiceFactory, MissingCertificateIsNamed) {
    std::string error;
    // The folder is never created, so the certificate is the first file found missing.
    const std::string folder = tempPath("no-such-sandbox");
    EXPECT_FALSE(cfdidoc::loadSandboxCredentials(folder, &error));
    // The missing certificate is named by its full path under the given folder.
    EXPECT_EQ(error, "No se encontró el certificado del servicio de timbrado de prueba: " + folder + "/pac.cer");
}

}  // namespace
