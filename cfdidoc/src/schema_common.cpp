// The Nómina 1.2 declarations in the order of SAT's schema, shared by every CFDI version,
// and the lookup of a version's table.
#include "schema_tables.h"

namespace cfdidoc {

ElementDecl declareElement(const std::string& qname, std::initializer_list<const char*> attributes,
                           std::initializer_list<const char*> children, bool dropWithoutChildren) {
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

void declare(VersionSchema& schema, ElementDecl decl) {
    std::string key = decl.qname();
    schema.elements.emplace(key, std::move(decl));
}

void declareNomina12(VersionSchema& s) {
    ElementDecl nomina = declareElement(
        "nomina12:Nomina",
        {"Version!", "TipoNomina!", "FechaPago!", "FechaInicialPago!", "FechaFinalPago!",
         "NumDiasPagados!", "TotalPercepciones", "TotalDeducciones", "TotalOtrosPagos"},
        {"nomina12:Emisor", "nomina12:Receptor!", "nomina12:Percepciones", "nomina12:Deducciones",
         "nomina12:OtrosPagos", "nomina12:Incapacidades"});
    nomina.fixed = {{"Version", "1.2"}};
    declare(s, std::move(nomina));
    declare(s, declareElement("nomina12:Emisor", {"Curp", "RegistroPatronal", "RfcPatronOrigen"},
                              {"nomina12:EntidadSNCF"}));
    declare(s, declareElement("nomina12:EntidadSNCF", {"OrigenRecurso!", "MontoRecursoPropio"}, {}));
    declare(s, declareElement(
                   "nomina12:Receptor",
                   {"Curp!", "NumSeguridadSocial", "FechaInicioRelLaboral", "Antig\xC3\xBC" "edad",
                    "TipoContrato!", "Sindicalizado", "TipoJornada", "TipoRegimen!", "NumEmpleado!",
                    "Departamento", "Puesto", "RiesgoPuesto", "PeriodicidadPago!", "Banco",
                    "CuentaBancaria", "SalarioBaseCotApor", "SalarioDiarioIntegrado", "ClaveEntFed!"},
                   {"nomina12:SubContratacion"}));
    declare(s, declareElement("nomina12:SubContratacion", {"RfcLabora!", "PorcentajeTiempo!"}, {}));
    declare(s, declareElement("nomina12:Percepciones",
                              {"TotalSueldos", "TotalSeparacionIndemnizacion",
                               "TotalJubilacionPensionRetiro", "TotalGravado!", "TotalExento!"},
                              {"nomina12:Percepcion!", "nomina12:JubilacionPensionRetiro",
                               "nomina12:SeparacionIndemnizacion"},
                              true));
    declare(s, declareElement("nomina12:Percepcion",
                              {"TipoPercepcion!", "Clave!", "Concepto!", "ImporteGravado!",
                               "ImporteExento!"},
                              {"nomina12:AccionesOTitulos", "nomina12:HorasExtra"}));
    declare(s, declareElement("nomina12:AccionesOTitulos", {"ValorMercado!", "PrecioAlOtorgarse!"}, {}));
    declare(s, declareElement("nomina12:HorasExtra",
                              {"Dias!", "TipoHoras!", "HorasExtra!", "ImportePagado!"}, {}));
    declare(s, declareElement("nomina12:JubilacionPensionRetiro",
                              {"TotalUnaExhibicion", "TotalParcialidad", "MontoDiario",
                               "IngresoAcumulable!", "IngresoNoAcumulable!"},
                              {}));
    declare(s, declareElement("nomina12:SeparacionIndemnizacion",
                              {"TotalPagado!", "NumA\xC3\xB1" "osServicio!", "UltimoSueldoMensOrd!",
                               "IngresoAcumulable!", "IngresoNoAcumulable!"},
                              {}));
    declare(s, declareElement("nomina12:Deducciones",
                              {"TotalOtrasDeducciones", "TotalImpuestosRetenidos"},
                              {"nomina12:Deduccion!"}, true));
    declare(s, declareElement("nomina12:Deduccion", {"TipoDeduccion!", "Clave!", "Concepto!", "Importe!"},
                              {}));
    declare(s, declareElement("nomina12:OtrosPagos", {}, {"nomina12:OtroPago!"}, true));
    declare(s, declareElement("nomina12:OtroPago", {"TipoOtroPago!", "Clave!", "Concepto!", "Importe!"},
                              {"nomina12:SubsidioAlEmpleo", "nomina12:CompensacionSaldosAFavor"}));
    declare(s, declareElement("nomina12:SubsidioAlEmpleo", {"SubsidioCausado!"}, {}));
    declare(s, declareElement("nomina12:CompensacionSaldosAFavor",
                              {"SaldoAFavor!", "A\xC3\xB1" "o!", "RemanenteSalFav!"}, {}));
    declare(s, declareElement("nomina12:Incapacidades", {}, {"nomina12:Incapacidad!"}, true));
    declare(s, declareElement("nomina12:Incapacidad",
                              {"DiasIncapacidad!", "TipoIncapacidad!", "ImporteMonetario"}, {}));
}

const VersionSchema* findVersionSchema(std::string_view version) {
    static const VersionSchema cfdi33 = makeCfdi33();
    static const VersionSchema cfdi40 = makeCfdi40();
    if (version == cfdi33.version) return &cfdi33;
    if (version == cfdi40.version) return &cfdi40;
    return nullptr;
}

}  // namespace cfdidoc
