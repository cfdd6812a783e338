// Element declarations of CFDI 4.0, in the order of SAT's 4.0 schema. The element keys are
// those of 3.3 (the prefix stays "cfdi", bound to the 4.0 namespace), so the Nómina and value
// exports reach the same nodes under either version.
#include "cadena.h"
#include "schema_tables.h"

namespace cfdidoc {

VersionSchema makeCfdi40() {
    VersionSchema s;
    s.version = "4.0";
    s.rootKey = "cfdi:Comprobante";
    s.cadenaOriginal = cadenaOriginalCfdi40;
    s.namespaces = {{"cfdi", "http://www.sat.gob.mx/cfd/4"},
                    {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                    {"nomina12", "http://www.sat.gob.mx/nomina12"}};
    s.schemaLocation =
        "http://www.sat.gob.mx/cfd/4 http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd "
        "http://www.sat.gob.mx/nomina12 "
        "http://www.sat.gob.mx/sitio_internet/cfd/nomina/nomina12.xsd";

    ElementDecl comprobante = declareElement(
        "cfdi:Comprobante",
        {"Version!", "Serie", "Folio", "Fecha!", "Sello*", "FormaPago", "NoCertificado*",
         "Certificado*", "CondicionesDePago", "SubTotal!", "Descuento", "Moneda!", "TipoCambio",
         "Total!", "TipoDeComprobante!", "Exportacion!", "MetodoPago", "LugarExpedicion!",
         "Confirmacion"},
        {"cfdi:InformacionGlobal", "cfdi:CfdiRelacionados", "cfdi:Emisor!", "cfdi:Receptor!",
         "cfdi:Conceptos!", "cfdi:Impuestos", "cfdi:Complemento", "cfdi:Addenda"});
    comprobante.fixed = {{"Version", "4.0"}};
    declare(s, std::move(comprobante));
    declare(s, declareElement("cfdi:InformacionGlobal",
                              {"Periodicidad!", "Meses!", "A\xC3\xB1" "o!"}, {}));
    declare(s, declareElement("cfdi:CfdiRelacionados", {"TipoRelacion!"}, {"cfdi:CfdiRelacionado!"}));
    declare(s, declareElement("cfdi:CfdiRelacionado", {"UUID!"}, {}));
    declare(s, declareElement("cfdi:Emisor", {"Rfc!", "Nombre!", "RegimenFiscal!", "FacAtrAdquirente"},
                              {}));
    declare(s, declareElement("cfdi:Receptor",
                              {"Rfc!", "Nombre!", "DomicilioFiscalReceptor!", "ResidenciaFiscal",
                               "NumRegIdTrib", "RegimenFiscalReceptor!", "UsoCFDI!"},
                              {}));
    declare(s, declareElement("cfdi:Conceptos", {}, {"cfdi:Concepto!"}, true));
    declare(s, declareElement("cfdi:Concepto",
                              {"ClaveProdServ!", "NoIdentificacion", "Cantidad!", "ClaveUnidad!",
                               "Unidad", "Descripcion!", "ValorUnitario!", "Importe!", "Descuento",
                               "ObjetoImp!"},
                              {}));
    declare(s, declareElement("cfdi:Complemento", {}, {"nomina12:Nomina", "tfd:TimbreFiscalDigital"},
                              true));
    declareNomina12(s);
    return s;
}

}  // namespace cfdidoc
