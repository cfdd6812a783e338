#pragma once
// SAT catalogs the stamping checks need, compiled in: the library must not depend on the
// schema files at run time. Codes as SAT publishes them in its catalog schemas of CFDI 3.3,
// CFDI 4.0 and the Nómina. Where a list changed with CFDI 4.0 the catalog has a 4.0 twin: a 3.3
// receipt is still judged by the lists of its day.
#include <span>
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
    OrigenRecurso,
    TipoIncapacidad,
    // CFDI 4.0
    MetodoPago40,
    RegimenFiscal40,
    UsoCFDI40,
    Exportacion,
    ObjetoImp,
};

// True when code is one of the catalog's keys (exact, case-sensitive).
bool inCatalog(Catalog catalog, std::string_view code);

// Name of the catalog as SAT writes it ("c_FormaPago"), for messages.
std::string_view catalogName(Catalog catalog);

// Every key of the catalog, sorted. The span refers to static storage.
std::span<const std::string_view> catalogCodes(Catalog catalog);

// c_CodigoPostal: five digits that name an existing postal code.
bool isPostalCode(std::string_view code);

}  // namespace cfdidoc::sat
