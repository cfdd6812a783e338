#pragma once
// SAT catalogs the stamping checks need, compiled in: the library must not depend on the
// schema files at run time. Codes as published in catCFDI.xsd and catNomina.xsd.
#include <string_view>

namespace cfdidoc::sat {

enum class Catalog {
    FormaPago,
    MetodoPago,
    RegimenFiscal,
    UsoCFDI,
    TipoDeComprobante,
    Estado,
    TipoNomina,
    TipoPercepcion,
    TipoDeduccion,
    TipoOtroPago,
    TipoContrato,
    TipoJornada,
    TipoRegimen,
    RiesgoPuesto,
    PeriodicidadPago,
    Banco,
    TipoHoras,
};

// True when code is one of the catalog's keys (exact, case-sensitive).
bool inCatalog(Catalog catalog, std::string_view code);

// Name of the catalog as SAT writes it ("c_FormaPago"), for messages.
std::string_view catalogName(Catalog catalog);

// c_CodigoPostal: five digits that name an existing postal code.
bool isPostalCode(std::string_view code);

}  // namespace cfdidoc::sat
