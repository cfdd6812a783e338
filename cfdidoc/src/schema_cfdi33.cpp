// Element declarations of CFDI 3.3 with the Nomina 1.2 complement, in the order of SAT's
// schemas (cfdv33.xsd, nomina12.xsd). A later CFDI version gets a table of its own.
#include "cadena.h"
#include "node.h"

#include <initializer_list>

namespace cfdidoc {
namespace {

// Marks after a name: '!' required, '*' required and filled when sealing.
ElementDecl element(const std::string& qname, std::initializer_list<const char*> attributes,
                    std::initializer_list<const char*> children, bool dropWithoutChildren = false) {
    ElementDecl decl;
    auto colon = qname.find(':');
    decl.prefix = qname.substr(0, colon);
    decl.name = qname.substr(colon + 1);
    for (std::string a : attributes) {
        Use use = Use::Optional;
        if (a.back() == '!') use = Use::Required;
        if (a.back() == '*') use = Use::Sealing;
        if (use != Use::Optional) a.pop_back();
        decl.attributes.push_back({a, use});
    }
    for (std::string c : children) {
        bool required = c.back() == '!';
        if (required) c.pop_back();
        decl.children.push_back({c, required});
    }
    decl.dropWithoutChildren = dropWithoutChildren;
    return decl;
}

VersionSchema makeCfdi33() {
    VersionSchema s;
    s.version = "3.3";
    s.rootKey = "cfdi:Comprobante";
    s.cadenaOriginal = cadenaOriginalCfdi33;
    s.namespaces = {{"cfdi", "http://www.sat.gob.mx/cfd/3"},
                    {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                    {"nomina12", "http://www.sat.gob.mx/nomina12"}};
    s.schemaLocation =
        "http://www.sat.gob.mx/cfd/3 http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd "
        "http://www.sat.gob.mx/nomina12 "
        "http://www.sat.gob.mx/sitio_internet/cfd/nomina/nomina12.xsd";

    auto add = [&s](ElementDecl decl) {
        std::string key = decl.qname();
        s.elements.emplace(key, std::move(decl));
    };
    ElementDecl comprobante = element(
        "cfdi:Comprobante",
        {"Version!", "Serie", "Folio", "Fecha!", "Sello*", "FormaPago", "NoCertificado*",
         "Certificado*", "CondicionesDePago", "SubTotal!", "Descuento", "Moneda!", "TipoCambio",
         "Total!", "TipoDeComprobante!", "MetodoPago", "LugarExpedicion!", "Confirmacion"},
        {"cfdi:CfdiRelacionados", "cfdi:Emisor!", "cfdi:Receptor!", "cfdi:Conceptos!",
         "cfdi:Impuestos", "cfdi:Complemento", "cfdi:Addenda"});
    comprobante.fixed = {{"Version", "3.3"}};
    add(std::move(comprobante));
    add(element("cfdi:CfdiRelacionados", {"TipoRelacion!"}, {"cfdi:CfdiRelacionado!"}));
    add(element("cfdi:CfdiRelacionado", {"UUID!"}, {}));
    add(element("cfdi:Emisor", {"Rfc!", "Nombre", "RegimenFiscal!"}, {}));
    add(element("cfdi:Receptor", {"Rfc!", "Nombre", "ResidenciaFiscal", "NumRegIdTrib", "UsoCFDI!"},
                {}));
    add(element("cfdi:Conceptos", {}, {"cfdi:Concepto!"}, true));
    add(element("cfdi:Concepto",
                {"ClaveProdServ!", "NoIdentificacion", "Cantidad!", "ClaveUnidad!", "Unidad",
                 "Descripcion!", "ValorUnitario!", "Importe!", "Descuento"},
                {}));
    add(element("cfdi:Complemento", {}, {"nomina12:Nomina", "tfd:TimbreFiscalDigital"}, true));

    ElementDecl nomina = element(
        "nomina12:Nomina",
        {"Version!", "TipoNomina!", "FechaPago!", "FechaInicialPago!", "FechaFinalPago!",
         "NumDiasPagados!", "TotalPercepciones", "TotalDeducciones", "TotalOtrosPagos"},
        {"nomina12:Emisor", "nomina12:Receptor!", "nomina12:Percepciones", "nomina12:Deducciones",
         "nomina12:OtrosPagos", "nomina12:Incapacidades"});
    nomina.fixed = {{"Version", "1.2"}};
    add(std::move(nomina));
    add(element("nomina12:Emisor", {"Curp", "RegistroPatronal", "RfcPatronOrigen"},
                {"nomina12:EntidadSNCF"}));
    add(element("nomina12:EntidadSNCF", {"OrigenRecurso!", "MontoRecursoPropio"}, {}));
    add(element("nomina12:Receptor",
                {"Curp!", "NumSeguridadSocial", "FechaInicioRelLaboral", "Antig\xC3\xBC" "edad",
                 "TipoContrato!", "Sindicalizado", "TipoJornada", "TipoRegimen!", "NumEmpleado!",
                 "Departamento", "Puesto", "RiesgoPuesto", "PeriodicidadPago!", "Banco",
                 "CuentaBancaria", "SalarioBaseCotApor", "SalarioDiarioIntegrado", "ClaveEntFed!"},
                {"nomina12:SubContratacion"}));
    add(element("nomina12:SubContratacion", {"RfcLabora!", "PorcentajeTiempo!"}, {}));
    add(element("nomina12:Percepciones",
                {"TotalSueldos", "TotalSeparacionIndemnizacion", "TotalJubilacionPensionRetiro",
                 "TotalGravado!", "TotalExento!"},
                {"nomina12:Percepcion!", "nomina12:JubilacionPensionRetiro",
                 "nomina12:SeparacionIndemnizacion"},
                true));
    add(element("nomina12:Percepcion",
                {"TipoPercepcion!", "Clave!", "Concepto!", "ImporteGravado!", "ImporteExento!"},
                {"nomina12:AccionesOTitulos", "nomina12:HorasExtra"}));
    add(element("nomina12:AccionesOTitulos", {"ValorMercado!", "PrecioAlOtorgarse!"}, {}));
    add(element("nomina12:HorasExtra", {"Dias!", "TipoHoras!", "HorasExtra!", "ImportePagado!"}, {}));
    add(element("nomina12:JubilacionPensionRetiro",
                {"TotalUnaExhibicion", "TotalParcialidad", "MontoDiario", "IngresoAcumulable!",
                 "IngresoNoAcumulable!"},
                {}));
    add(element("nomina12:SeparacionIndemnizacion",
                {"TotalPagado!", "NumA\xC3\xB1" "osServicio!", "UltimoSueldoMensOrd!",
                 "IngresoAcumulable!", "IngresoNoAcumulable!"},
                {}));
    add(element("nomina12:Deducciones", {"TotalOtrasDeducciones", "TotalImpuestosRetenidos"},
                {"nomina12:Deduccion!"}, true));
    add(element("nomina12:Deduccion", {"TipoDeduccion!", "Clave!", "Concepto!", "Importe!"}, {}));
    add(element("nomina12:OtrosPagos", {}, {"nomina12:OtroPago!"}, true));
    add(element("nomina12:OtroPago", {"TipoOtroPago!", "Clave!", "Concepto!", "Importe!"},
                {"nomina12:SubsidioAlEmpleo", "nomina12:CompensacionSaldosAFavor"}));
    add(element("nomina12:SubsidioAlEmpleo", {"SubsidioCausado!"}, {}));
    add(element("nomina12:CompensacionSaldosAFavor",
                {"SaldoAFavor!", "A\xC3\xB1" "o!", "RemanenteSalFav!"}, {}));
    add(element("nomina12:Incapacidades", {}, {"nomina12:Incapacidad!"}, true));
    add(element("nomina12:Incapacidad", {"DiasIncapacidad!", "TipoIncapacidad!", "ImporteMonetario"},
                {}));
    return s;
}

}  // namespace

const VersionSchema* findVersionSchema(std::string_view version) {
    static const VersionSchema cfdi33 = makeCfdi33();
    if (version == cfdi33.version) return &cfdi33;
    return nullptr;
}

}  // namespace cfdidoc
