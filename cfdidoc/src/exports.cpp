// The C boundary: handle registry, Windows-1252 arguments to attributes, and no exception
// leaving through any export.
#include "CfdiDoc.h"

#include "crypto.h"
#include "document.h"
#include "encoding.h"
#include "registry.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

using cfdidoc::Document;
using cfdidoc::Node;

namespace {

std::mutex registryMutex;
std::map<int32_t, std::unique_ptr<Document>> registry;
int32_t lastHandle = 0;

Document* find(int32_t handle) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry.find(handle);
    return it == registry.end() ? nullptr : it->second.get();
}

struct Arg {
    const char* attribute;
    const char* text;
};

void setAll(Node& node, std::initializer_list<Arg> args) {
    for (const Arg& a : args) node.set(a.attribute, cfdidoc::callerText(a.text));
}

bool anyGiven(std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        if (!cfdidoc::callerText(t).empty()) return true;
    return false;
}

// Runs a set/add export's body on a known handle; these return nothing, so a failure (out of
// memory) only leaves the document unchanged as far as it got.
template <typename Fn>
void edit(int32_t handle, Fn fn) {
    try {
        if (Document* doc = find(handle)) fn(*doc);
    } catch (...) {
    }
}

// A version-bound export: on a document of the other version its values are dropped and the
// call is recorded, so that ProcesaDocumento refuses the document rather than stamp one that
// lacks what the caller meant to set.
template <typename Fn>
void editVersion(int32_t handle, const char* version, const char* exportName, Fn fn) {
    edit(handle, [&](Document& doc) {
        if (doc.schema().version == version) fn(doc);
        else doc.recordVersionMisuse(exportName);
    });
}

// Runs an int export's body on a known handle; no exception leaves.
template <typename Fn>
int32_t operate(int32_t handle, Fn fn) {
    try {
        Document* doc = find(handle);
        if (doc == nullptr) return CFDIDOC_E_HANDLE;
        return fn(*doc);
    } catch (...) {
        return CFDIDOC_E_INTERNAL;
    }
}

Node& nomina(Document& doc) {
    return doc.root().single("cfdi:Complemento").single("nomina12:Nomina");
}

}  // namespace

namespace cfdidoc {
Document* documentForHandle(int32_t handle) { return find(handle); }
}  // namespace cfdidoc

namespace {

constexpr const char* kAntiguedad = "Antig\xC3\xBC" "edad";
constexpr const char* kAnio = "A\xC3\xB1" "o";

}  // namespace

extern "C" {

CFDIDOC_API int32_t CfdiDoc_New(const char* version) {
    try {
        const cfdidoc::VersionSchema* schema = cfdidoc::findVersionSchema(cfdidoc::callerText(version));
        if (schema == nullptr) return 0;
        auto doc = std::make_unique<Document>(*schema);
        std::lock_guard<std::mutex> lock(registryMutex);
        do {
            lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
        } while (registry.count(lastHandle) != 0);
        registry.emplace(lastHandle, std::move(doc));
        return lastHandle;
    } catch (...) {
        return 0;
    }
}

CFDIDOC_API void CfdiDoc_Free(int32_t handle) {
    try {
        std::unique_ptr<Document> doc;
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            auto it = registry.find(handle);
            if (it == registry.end()) return;
            doc = std::move(it->second);
            registry.erase(it);
        }
    } catch (...) {
    }
}

CFDIDOC_API void CfdiDoc_SetPACInfo(int32_t handle, const char* user, const char* password) {
    edit(handle, [&](Document& doc) {
        std::string secret;
        if (password != nullptr) cfdidoc::cp1252ToUtf8Into(password, secret);
        doc.setAccount(cfdidoc::callerText(user), secret);
        cfdidoc::crypto::wipe(secret);
    });
}

CFDIDOC_API void CfdiDoc_SetStampingService(int32_t handle, const char* name) {
    edit(handle, [&](Document& doc) {
        std::string service = cfdidoc::callerText(name);
        doc.setService(service.empty() ? "sandbox" : service);
    });
}

CFDIDOC_API void CfdiDoc_SetNoOverwrite(int32_t handle, int32_t enabled) {
    edit(handle, [&](Document& doc) { doc.setNoOverwrite(enabled != 0); });
}

CFDIDOC_API void CfdiDoc_SetComprobanteInfo_cfdi33(
    int32_t handle, const char* Serie, const char* Folio, const char* Fecha, const char* FormaPago,
    const char* CondicionesDePago, const char* SubTotal, const char* Descuento, const char* Moneda,
    const char* TipoCambio, const char* Total, const char* TipoDeComprobante, const char* MetodoPago,
    const char* LugarExpedicion, const char* Confirmacion) {
    editVersion(handle, "3.3", "CfdiDoc_SetComprobanteInfo_cfdi33", [&](Document& doc) {
        setAll(doc.root(), {{"Serie", Serie}, {"Folio", Folio}, {"Fecha", Fecha},
                            {"FormaPago", FormaPago}, {"CondicionesDePago", CondicionesDePago},
                            {"SubTotal", SubTotal}, {"Descuento", Descuento}, {"Moneda", Moneda},
                            {"TipoCambio", TipoCambio}, {"Total", Total},
                            {"TipoDeComprobante", TipoDeComprobante}, {"MetodoPago", MetodoPago},
                            {"LugarExpedicion", LugarExpedicion}, {"Confirmacion", Confirmacion}});
    });
}

CFDIDOC_API void CfdiDoc_SetEmisorInfo_cfdi33(int32_t handle, const char* Rfc, const char* Nombre,
                                              const char* RegimenFiscal) {
    editVersion(handle, "3.3", "CfdiDoc_SetEmisorInfo_cfdi33", [&](Document& doc) {
        setAll(doc.root().single("cfdi:Emisor"),
               {{"Rfc", Rfc}, {"Nombre", Nombre}, {"RegimenFiscal", RegimenFiscal}});
    });
}

CFDIDOC_API void CfdiDoc_SetReceptorInfo_cfdi33(int32_t handle, const char* Rfc, const char* Nombre,
                                                const char* ResidenciaFiscal,
                                                const char* NumRegIdTrib, const char* UsoCFDI) {
    editVersion(handle, "3.3", "CfdiDoc_SetReceptorInfo_cfdi33", [&](Document& doc) {
        setAll(doc.root().single("cfdi:Receptor"),
               {{"Rfc", Rfc}, {"Nombre", Nombre}, {"ResidenciaFiscal", ResidenciaFiscal},
                {"NumRegIdTrib", NumRegIdTrib}, {"UsoCFDI", UsoCFDI}});
    });
}

CFDIDOC_API void CfdiDoc_AddConcepto_cfdi33(int32_t handle, const char* ClaveProdServ,
                                            const char* NoIdentificacion, const char* Cantidad,
                                            const char* ClaveUnidad, const char* Unidad,
                                            const char* Descripcion, const char* ValorUnitario,
                                            const char* Importe, const char* Descuento) {
    editVersion(handle, "3.3", "CfdiDoc_AddConcepto_cfdi33", [&](Document& doc) {
        setAll(doc.root().single("cfdi:Conceptos").append("cfdi:Concepto"),
               {{"ClaveProdServ", ClaveProdServ}, {"NoIdentificacion", NoIdentificacion},
                {"Cantidad", Cantidad}, {"ClaveUnidad", ClaveUnidad}, {"Unidad", Unidad},
                {"Descripcion", Descripcion}, {"ValorUnitario", ValorUnitario},
                {"Importe", Importe}, {"Descuento", Descuento}});
    });
}

CFDIDOC_API void CfdiDoc_SetComprobanteInfo_cfdi40(
    int32_t handle, const char* Serie, const char* Folio, const char* Fecha, const char* FormaPago,
    const char* CondicionesDePago, const char* SubTotal, const char* Descuento, const char* Moneda,
    const char* TipoCambio, const char* Total, const char* TipoDeComprobante,
    const char* Exportacion, const char* MetodoPago, const char* LugarExpedicion,
    const char* Confirmacion) {
    editVersion(handle, "4.0", "CfdiDoc_SetComprobanteInfo_cfdi40", [&](Document& doc) {
        setAll(doc.root(), {{"Serie", Serie}, {"Folio", Folio}, {"Fecha", Fecha},
                            {"FormaPago", FormaPago}, {"CondicionesDePago", CondicionesDePago},
                            {"SubTotal", SubTotal}, {"Descuento", Descuento}, {"Moneda", Moneda},
                            {"TipoCambio", TipoCambio}, {"Total", Total},
                            {"TipoDeComprobante", TipoDeComprobante}, {"Exportacion", Exportacion},
                            {"MetodoPago", MetodoPago}, {"LugarExpedicion", LugarExpedicion},
                            {"Confirmacion", Confirmacion}});
    });
}

CFDIDOC_API void CfdiDoc_SetEmisorInfo_cfdi40(int32_t handle, const char* Rfc, const char* Nombre,
                                              const char* RegimenFiscal,
                                              const char* FacAtrAdquirente) {
    editVersion(handle, "4.0", "CfdiDoc_SetEmisorInfo_cfdi40", [&](Document& doc) {
        setAll(doc.root().single("cfdi:Emisor"),
               {{"Rfc", Rfc}, {"Nombre", Nombre}, {"RegimenFiscal", RegimenFiscal},
                {"FacAtrAdquirente", FacAtrAdquirente}});
    });
}

CFDIDOC_API void CfdiDoc_SetReceptorInfo_cfdi40(int32_t handle, const char* Rfc, const char* Nombre,
                                                const char* DomicilioFiscalReceptor,
                                                const char* ResidenciaFiscal,
                                                const char* NumRegIdTrib,
                                                const char* RegimenFiscalReceptor,
                                                const char* UsoCFDI) {
    editVersion(handle, "4.0", "CfdiDoc_SetReceptorInfo_cfdi40", [&](Document& doc) {
        setAll(doc.root().single("cfdi:Receptor"),
               {{"Rfc", Rfc}, {"Nombre", Nombre}, {"DomicilioFiscalReceptor", DomicilioFiscalReceptor},
                {"ResidenciaFiscal", ResidenciaFiscal}, {"NumRegIdTrib", NumRegIdTrib},
                {"RegimenFiscalReceptor", RegimenFiscalReceptor}, {"UsoCFDI", UsoCFDI}});
    });
}

CFDIDOC_API void CfdiDoc_AddConcepto_cfdi40(int32_t handle, const char* ClaveProdServ,
                                            const char* NoIdentificacion, const char* Cantidad,
                                            const char* ClaveUnidad, const char* Unidad,
                                            const char* Descripcion, const char* ValorUnitario,
                                            const char* Importe, const char* Descuento,
                                            const char* ObjetoImp) {
    editVersion(handle, "4.0", "CfdiDoc_AddConcepto_cfdi40", [&](Document& doc) {
        setAll(doc.root().single("cfdi:Conceptos").append("cfdi:Concepto"),
               {{"ClaveProdServ", ClaveProdServ}, {"NoIdentificacion", NoIdentificacion},
                {"Cantidad", Cantidad}, {"ClaveUnidad", ClaveUnidad}, {"Unidad", Unidad},
                {"Descripcion", Descripcion}, {"ValorUnitario", ValorUnitario},
                {"Importe", Importe}, {"Descuento", Descuento}, {"ObjetoImp", ObjetoImp}});
    });
}

CFDIDOC_API void CfdiDoc_SetNomina12(int32_t handle, const char* TipoNomina, const char* FechaPago,
                                     const char* FechaInicialPago, const char* FechaFinalPago,
                                     const char* NumDiasPagados, const char* TotalPercepciones,
                                     const char* TotalDeducciones, const char* TotalOtrosPagos) {
    edit(handle, [&](Document& doc) {
        setAll(nomina(doc), {{"TipoNomina", TipoNomina}, {"FechaPago", FechaPago},
                             {"FechaInicialPago", FechaInicialPago},
                             {"FechaFinalPago", FechaFinalPago}, {"NumDiasPagados", NumDiasPagados},
                             {"TotalPercepciones", TotalPercepciones},
                             {"TotalDeducciones", TotalDeducciones},
                             {"TotalOtrosPagos", TotalOtrosPagos}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12SetEmisor(int32_t handle, const char* Curp,
                                           const char* RegistroPatronal,
                                           const char* RfcPatronOrigen, const char* OrigenRecurso,
                                           const char* MontoRecursoPropio) {
    edit(handle, [&](Document& doc) {
        Node& emisor = nomina(doc).single("nomina12:Emisor");
        setAll(emisor, {{"Curp", Curp}, {"RegistroPatronal", RegistroPatronal},
                        {"RfcPatronOrigen", RfcPatronOrigen}});
        if (anyGiven({OrigenRecurso, MontoRecursoPropio}))
            setAll(emisor.single("nomina12:EntidadSNCF"),
                   {{"OrigenRecurso", OrigenRecurso}, {"MontoRecursoPropio", MontoRecursoPropio}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12SetReceptor(
    int32_t handle, const char* Curp, const char* NumSeguridadSocial,
    const char* FechaInicioRelLaboral, const char* Antiguedad, const char* TipoContrato,
    const char* Sindicalizado, const char* TipoJornada, const char* TipoRegimen,
    const char* NumEmpleado, const char* Departamento, const char* Puesto,
    const char* RiesgoPuesto, const char* PeriodicidadPago, const char* Banco,
    const char* CuentaBancaria, const char* SalarioBaseCotApor,
    const char* SalarioDiarioIntegrado, const char* ClaveEntFed) {
    edit(handle, [&](Document& doc) {
        setAll(nomina(doc).single("nomina12:Receptor"),
               {{"Curp", Curp}, {"NumSeguridadSocial", NumSeguridadSocial},
                {"FechaInicioRelLaboral", FechaInicioRelLaboral}, {kAntiguedad, Antiguedad},
                {"TipoContrato", TipoContrato}, {"Sindicalizado", Sindicalizado},
                {"TipoJornada", TipoJornada}, {"TipoRegimen", TipoRegimen},
                {"NumEmpleado", NumEmpleado}, {"Departamento", Departamento}, {"Puesto", Puesto},
                {"RiesgoPuesto", RiesgoPuesto}, {"PeriodicidadPago", PeriodicidadPago},
                {"Banco", Banco}, {"CuentaBancaria", CuentaBancaria},
                {"SalarioBaseCotApor", SalarioBaseCotApor},
                {"SalarioDiarioIntegrado", SalarioDiarioIntegrado}, {"ClaveEntFed", ClaveEntFed}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12SetPercepciones(int32_t handle, const char* TotalSueldos,
                                                 const char* TotalSeparacionIndemnizacion,
                                                 const char* TotalJubilacionPensionRetiro,
                                                 const char* TotalGravado,
                                                 const char* TotalExento) {
    edit(handle, [&](Document& doc) {
        setAll(nomina(doc).single("nomina12:Percepciones"),
               {{"TotalSueldos", TotalSueldos},
                {"TotalSeparacionIndemnizacion", TotalSeparacionIndemnizacion},
                {"TotalJubilacionPensionRetiro", TotalJubilacionPensionRetiro},
                {"TotalGravado", TotalGravado}, {"TotalExento", TotalExento}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12AddPercepcion(int32_t handle, const char* Clave,
                                               const char* TipoPercepcion, const char* Concepto,
                                               const char* ImporteGravado,
                                               const char* ImporteExento, const char* Dias,
                                               const char* TipoHoras, const char* HorasExtra,
                                               const char* ImportePagado,
                                               const char* ValorMercado,
                                               const char* PrecioAlOtorgarse) {
    edit(handle, [&](Document& doc) {
        Node& percepcion = nomina(doc).single("nomina12:Percepciones").append("nomina12:Percepcion");
        setAll(percepcion, {{"Clave", Clave}, {"TipoPercepcion", TipoPercepcion},
                            {"Concepto", Concepto}, {"ImporteGravado", ImporteGravado},
                            {"ImporteExento", ImporteExento}});
        if (anyGiven({ValorMercado, PrecioAlOtorgarse}))
            setAll(percepcion.single("nomina12:AccionesOTitulos"),
                   {{"ValorMercado", ValorMercado}, {"PrecioAlOtorgarse", PrecioAlOtorgarse}});
        if (anyGiven({Dias, TipoHoras, HorasExtra, ImportePagado}))
            setAll(percepcion.append("nomina12:HorasExtra"),
                   {{"Dias", Dias}, {"TipoHoras", TipoHoras}, {"HorasExtra", HorasExtra},
                    {"ImportePagado", ImportePagado}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12AddHorasExtra(int32_t handle, const char* Dias,
                                               const char* TipoHoras, const char* HorasExtra,
                                               const char* ImportePagado) {
    edit(handle, [&](Document& doc) {
        Node* percepcion = nomina(doc).single("nomina12:Percepciones").last("nomina12:Percepcion");
        if (percepcion == nullptr || !anyGiven({Dias, TipoHoras, HorasExtra, ImportePagado})) return;
        setAll(percepcion->append("nomina12:HorasExtra"),
               {{"Dias", Dias}, {"TipoHoras", TipoHoras}, {"HorasExtra", HorasExtra},
                {"ImportePagado", ImportePagado}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12SetDeducciones(int32_t handle, const char* TotalOtrasDeducciones,
                                                const char* TotalImpuestosRetenidos) {
    edit(handle, [&](Document& doc) {
        setAll(nomina(doc).single("nomina12:Deducciones"),
               {{"TotalOtrasDeducciones", TotalOtrasDeducciones},
                {"TotalImpuestosRetenidos", TotalImpuestosRetenidos}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12AddOtroPago(int32_t handle, const char* TipoOtroPago,
                                             const char* Clave, const char* Concepto,
                                             const char* Importe, const char* SaldoAFavor,
                                             const char* Anio, const char* RemanenteSalFav,
                                             const char* SubsidioCausado) {
    edit(handle, [&](Document& doc) {
        Node& otroPago = nomina(doc).single("nomina12:OtrosPagos").append("nomina12:OtroPago");
        setAll(otroPago, {{"TipoOtroPago", TipoOtroPago}, {"Clave", Clave}, {"Concepto", Concepto},
                          {"Importe", Importe}});
        if (anyGiven({SubsidioCausado}))
            setAll(otroPago.single("nomina12:SubsidioAlEmpleo"), {{"SubsidioCausado", SubsidioCausado}});
        if (anyGiven({SaldoAFavor, Anio, RemanenteSalFav}))
            setAll(otroPago.single("nomina12:CompensacionSaldosAFavor"),
                   {{"SaldoAFavor", SaldoAFavor}, {kAnio, Anio}, {"RemanenteSalFav", RemanenteSalFav}});
    });
}

CFDIDOC_API void CfdiDoc_Nomina12AddDeduccion(int32_t handle, const char* TipoDeduccion,
                                              const char* Clave, const char* Concepto,
                                              const char* Importe) {
    edit(handle, [&](Document& doc) {
        setAll(nomina(doc).single("nomina12:Deducciones").append("nomina12:Deduccion"),
               {{"TipoDeduccion", TipoDeduccion}, {"Clave", Clave}, {"Concepto", Concepto},
                {"Importe", Importe}});
    });
}

CFDIDOC_API int32_t CfdiDoc_ProcesaDocumento(int32_t handle, const char* cerPath,
                                             const char* keyPath, const char* password,
                                             const char* outPath) {
    return operate(handle, [&](Document& doc) { return doc.process(cerPath, keyPath, password, outPath); });
}

CFDIDOC_API int32_t CfdiDoc_RecuperaPendiente(int32_t handle, const char* pendingPath,
                                              const char* outPath) {
    return operate(handle, [&](Document& doc) { return doc.recover(pendingPath, outPath); });
}

CFDIDOC_API int32_t CfdiDoc_LeePendiente(int32_t handle, const char* pendingPath) {
    return operate(handle, [&](Document& doc) { return doc.readPending(pendingPath); });
}

CFDIDOC_API int32_t CfdiDoc_LeeTimbrado(int32_t handle, const char* xmlPath) {
    return operate(handle, [&](Document& doc) { return doc.readStamped(xmlPath); });
}

CFDIDOC_API int32_t CfdiDoc_ProbarServicio(int32_t handle) {
    return operate(handle, [&](Document& doc) { return doc.probeService(); });
}

CFDIDOC_API int32_t CfdiDoc_CerKeyMatch(int32_t handle, const char* cerPath, const char* keyPath,
                                        const char* password) {
    return operate(handle, [&](Document& doc) { return doc.checkCredential(cerPath, keyPath, password); });
}

CFDIDOC_API const char* CfdiDoc_GetValue(int32_t handle, int32_t index) {
    try {
        Document* doc = find(handle);
        return doc == nullptr ? nullptr : doc->value(index);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
