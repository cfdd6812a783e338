// Element declarations of CFDI 3.3, in the order of SAT's 3.3 schema.
#include "cadena.h"
#include "schema_tables.h"

namespace cfdidoc {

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

    ElementDecl comprobante = declareElement(
        "cfdi:Comprobante",
        {"Version!", "Serie", "Folio", "Fecha!", "Sello*", "FormaPago", "NoCertificado*",
         "Certificado*", "CondicionesDePago", "SubTotal!", "Descuento", "Moneda!", "TipoCambio",
         "Total!", "TipoDeComprobante!", "MetodoPago", "LugarExpedicion!", "Confirmacion"},
        {"cfdi:CfdiRelacionados", "cfdi:Emisor!", "cfdi:Receptor!", "cfdi:Conceptos!",
         "cfdi:Impuestos", "cfdi:Complemento", "cfdi:Addenda"});
    comprobante.fixed = {{"Version", "3.3"}};
    declare(s, std::move(comprobante));
    declare(s, declareElement("cfdi:CfdiRelacionados", {"TipoRelacion!"}, {"cfdi:CfdiRelacionado!"}));
    declare(s, declareElement("cfdi:CfdiRelacionado", {"UUID!"}, {}));
    declare(s, declareElement("cfdi:Emisor", {"Rfc!", "Nombre", "RegimenFiscal!"}, {}));
    declare(s, declareElement("cfdi:Receptor",
                              {"Rfc!", "Nombre", "ResidenciaFiscal", "NumRegIdTrib", "UsoCFDI!"}, {}));
    declare(s, declareElement("cfdi:Conceptos", {}, {"cfdi:Concepto!"}, true));
    declare(s, declareElement("cfdi:Concepto",
                              {"ClaveProdServ!", "NoIdentificacion", "Cantidad!", "ClaveUnidad!",
                               "Unidad", "Descripcion!", "ValorUnitario!", "Importe!", "Descuento"},
                              {}));
    declare(s, declareElement("cfdi:Complemento", {}, {"nomina12:Nomina", "tfd:TimbreFiscalDigital"},
                              true));
    declareNomina12(s);
    return s;
}

}  // namespace cfdidoc
