// The library's C exports end to end, the slow path: a payroll receipt (3.3 or 4.0) built
// through the exports with texts and amounts taken from the input, sealed with the demo CSD
// and stamped by the offline sandbox, then every value read. Each input pays two RSA
// signatures when the receipt is accepted, and a signature check when it is not.
//
// Input: one byte of flags (bit 0: CFDI 4.0; bit 1: a second Percepcion and Deduccion), then
// any number of replacements, each a byte naming one of the receipt's texts and the new text
// up to the byte 0x1F.
#include "CfdiDoc.h"
#include "fuzz_support.h"

#include <array>
#include <ctime>
#include <fstream>
#include <iterator>

namespace {

// The sample receipt's texts in the order the exports below take them.
enum Field {
    Serie, Folio, Fecha, FormaPago, SubTotal, Descuento, Moneda, Total, TipoDeComprobante, Exportacion,
    MetodoPago, LugarExpedicion, EmisorRfc, EmisorNombre, RegimenFiscal, ReceptorRfc, ReceptorNombre,
    DomicilioFiscal, RegimenReceptor, UsoCFDI, ClaveProdServ, Cantidad, ClaveUnidad, Descripcion,
    ValorUnitario, Importe, ConceptoDescuento, ObjetoImp, TipoNomina, FechaPago, FechaInicial, FechaFinal,
    NumDias, TotalPercepciones, TotalDeducciones, TotalOtrosPagos, RegistroPatronal, Curp, Nss, InicioRel,
    Antiguedad, TipoContrato, TipoJornada, TipoRegimen, NumEmpleado, Departamento, Puesto, Riesgo,
    Periodicidad, Banco, Cuenta, Sdi, EntFed, TotalSueldos, TotalGravado, TotalExento, PClave, PTipo,
    PConcepto, PGravado, PExento, OtrasDeducciones, Retenidos, OTipo, OClave, OConcepto, OImporte,
    Subsidio, D1Tipo, D1Clave, D1Concepto, D1Importe, D2Tipo, D2Clave, D2Concepto, D2Importe, kFields
};

std::string localNow() {
    const std::time_t t = std::time(nullptr) - 300;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

std::array<std::string, kFields> sampleReceipt() {
    return {"A", "15", localNow(), "99", "1000.00", "150.50", "MXN", "849.50", "N", "01", "PUE", "64000",
            "EKU9003173C9", "ESCUELA KEMPER URGATE", "601", "XOJI740919U48", "INGRID XODAR JIMENEZ", "06300",
            "605", "P01", "84111505", "1", "ACT", "Pago de n\xF3mina", "1000.00", "1000.00", "150.50", "01",
            "O", "2024-01-15", "2024-01-01", "2024-01-15", "15", "1000.00", "150.50", "0.00", "B5510768108",
            "XOJI740919MDFDMN09", "12345678901", "2020-01-01", "P210W", "01", "01", "02", "15", "VENTAS",
            "VENDEDOR", "    1", "04", "002", "1234567890", "    80.00", "NLE", "1000.00", "1000.00", "0.00",
            "P01", "001", "SUELDO", "1000.00", "0.00", "30.00", "120.50", "002", "PSU", "SUBSIDIO AL EMPLEO",
            "0.00", "0.00", "002", "002", "ISR", "120.50", "001", "001", "IMSS", "30.00"};
}

struct Csd {
    std::string cer, key, password;
};

const Csd& demoCsd() {
    static const Csd csd = [] {
        const std::string dir = ZELQOR_DEMO_CSD_DIR;
        std::ifstream in(dir + "/demo.password.txt");
        std::string password((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Csd{dir + "/demo.cer", dir + "/demo.key", password};
    }();
    return csd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    std::array<std::string, kFields> v = sampleReceipt();
    while (!input.empty()) {
        const std::size_t field = input.byte() % kFields;
        v[field] = input.text('\x1F');
    }
    auto t = [&](Field f) { return v[f].c_str(); };

    const bool cfdi40 = (flags & 1) != 0;
    const int32_t h = CfdiDoc_New(cfdi40 ? "4.0" : "3.3");
    if (cfdi40) {
        CfdiDoc_SetComprobanteInfo_cfdi40(h, t(Serie), t(Folio), t(Fecha), "", "", t(SubTotal), t(Descuento),
                                          t(Moneda), "", t(Total), t(TipoDeComprobante), t(Exportacion),
                                          t(MetodoPago), t(LugarExpedicion), "");
        CfdiDoc_SetEmisorInfo_cfdi40(h, t(EmisorRfc), t(EmisorNombre), t(RegimenFiscal), "");
        CfdiDoc_SetReceptorInfo_cfdi40(h, t(ReceptorRfc), t(ReceptorNombre), t(DomicilioFiscal), "", "",
                                       t(RegimenReceptor), "CN01");
        CfdiDoc_AddConcepto_cfdi40(h, t(ClaveProdServ), "", t(Cantidad), t(ClaveUnidad), "", t(Descripcion),
                                   t(ValorUnitario), t(Importe), t(ConceptoDescuento), t(ObjetoImp));
    } else {
        CfdiDoc_SetComprobanteInfo_cfdi33(h, t(Serie), t(Folio), t(Fecha), t(FormaPago), "", t(SubTotal),
                                          t(Descuento), t(Moneda), "", t(Total), t(TipoDeComprobante),
                                          t(MetodoPago), t(LugarExpedicion), "");
        CfdiDoc_SetEmisorInfo_cfdi33(h, t(EmisorRfc), t(EmisorNombre), t(RegimenFiscal));
        CfdiDoc_SetReceptorInfo_cfdi33(h, t(ReceptorRfc), t(ReceptorNombre), "", "", t(UsoCFDI));
        CfdiDoc_AddConcepto_cfdi33(h, t(ClaveProdServ), "", t(Cantidad), t(ClaveUnidad), "", t(Descripcion),
                                   t(ValorUnitario), t(Importe), t(ConceptoDescuento));
    }
    CfdiDoc_SetNomina12(h, t(TipoNomina), t(FechaPago), t(FechaInicial), t(FechaFinal), t(NumDias),
                        t(TotalPercepciones), t(TotalDeducciones), t(TotalOtrosPagos));
    CfdiDoc_Nomina12SetEmisor(h, "", t(RegistroPatronal), "", "", "");
    CfdiDoc_Nomina12SetReceptor(h, t(Curp), t(Nss), t(InicioRel), t(Antiguedad), t(TipoContrato), "",
                                t(TipoJornada), t(TipoRegimen), t(NumEmpleado), t(Departamento), t(Puesto),
                                t(Riesgo), t(Periodicidad), t(Banco), t(Cuenta), "", t(Sdi), t(EntFed));
    CfdiDoc_Nomina12SetPercepciones(h, t(TotalSueldos), "", "", t(TotalGravado), t(TotalExento));
    const int percepciones = (flags & 2) != 0 ? 2 : 1;
    for (int i = 0; i < percepciones; ++i)
        CfdiDoc_Nomina12AddPercepcion(h, t(PClave), t(PTipo), t(PConcepto), t(PGravado), t(PExento), nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
    CfdiDoc_Nomina12SetDeducciones(h, t(OtrasDeducciones), t(Retenidos));
    CfdiDoc_Nomina12AddOtroPago(h, t(OTipo), t(OClave), t(OConcepto), t(OImporte), nullptr, nullptr, nullptr,
                                t(Subsidio));
    CfdiDoc_Nomina12AddDeduccion(h, t(D1Tipo), t(D1Clave), t(D1Concepto), t(D1Importe));
    CfdiDoc_Nomina12AddDeduccion(h, t(D2Tipo), t(D2Clave), t(D2Concepto), t(D2Importe));
    if (percepciones == 2) CfdiDoc_Nomina12AddDeduccion(h, t(D1Tipo), t(D1Clave), t(D1Concepto), t(D1Importe));

    const Csd& csd = demoCsd();
    const std::string out = (fuzz::privateFolder() / "recibo.XML").string();
    CfdiDoc_ProcesaDocumento(h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str());
    // Every value is read whole, so that a value left unterminated shows.
    for (int index = 1; index <= CFDIDOC_VALUE_COUNT; ++index)
        if (const char* value = CfdiDoc_GetValue(h, index)) (void)std::string(value).size();
    CfdiDoc_Free(h);
    return 0;
}
