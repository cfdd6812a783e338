#pragma once
// Bridge to the document library CfdiDoc, bound by name at every call.
//
// Each call loads "CfdiDoc" (never unloaded, so later loads only find it again), looks the
// export up by its exact name and calls it. Arguments arrive as QVariants: at a number
// position any numeric value is taken as a 32-bit integer (anything else gives 0); at a text
// position a QString is passed as its Windows-1252 bytes, and an absent position or a value
// that is not a QString is passed as a null pointer. The library never keeps the pointers:
// they live for the call only.
//
// A missing library or export is never called through. The call then does nothing, sets the
// failure state below and returns kBridgeFailure or empty text. A document whose calls hit
// such a failure is not processed afterwards: CfdiDoc_ProcesaDocumento (and
// CfdiDoc_ProbarServicio) returns kBridgeFailure without reaching the library (stamping a document with nodes silently missing would issue
// a wrong receipt) and CfdiDoc_GetValue(handle, 2) gives the first failure's message, so the
// caller shows it like any error text of the library.
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace cfdi {

inline constexpr int kBridgeFailure = -1;
inline constexpr int kMaxTextArguments = 19;

// Shape of an export's parameters: `numbers` 32-bit integers first, then `texts` pointers.
struct Signature {
    int numbers = 1;
    int texts = 0;
};

// Folder that alone is searched for the library; an empty text restores the usual search
// (the program's own folder first, then the system's search for shared libraries).
void SetLibraryPath(const QString& folder);
QString LibraryPath();

// State of the most recent bridge call: whether the library or the export was missing, and
// the operator-facing Spanish message ("No se encontró la biblioteca CfdiDoc" or
// "La biblioteca CfdiDoc no tiene la función <name>"). Empty after a call that went through.
bool LastCallFailed();
QString LastBridgeError();

// Generic calls. The exports the program uses have their shapes built in; for any other
// name the first argument is the handle and every further one a text, unless a Signature is
// given. Fewer arguments than the shape has give nulls (or 0) at the missing positions;
// surplus arguments are dropped. CallText must only name exports that return const char*.
int CallInt(const QString& name, const QVariantList& args);
QString CallText(const QString& name, const QVariantList& args);
void CallVoid(const QString& name, const QVariantList& args);
int CallInt(const QString& name, Signature signature, const QVariantList& args);
QString CallText(const QString& name, Signature signature, const QVariantList& args);
void CallVoid(const QString& name, Signature signature, const QVariantList& args);

// The operations, one per export. A default (invalid) QVariant is an absent argument.
using Arg = QVariant;

int CfdiDoc_New(const Arg& version = {});
void CfdiDoc_SetPACInfo(const Arg& handle, const Arg& user = {}, const Arg& password = {});
// Name of the stamping service the document is sent to; called right after SetPACInfo.
void CfdiDoc_SetStampingService(const Arg& handle, const Arg& service = {});
void CfdiDoc_SetComprobanteInfo_cfdi33(const Arg& handle, const Arg& Serie = {}, const Arg& Folio = {},
    const Arg& Fecha = {}, const Arg& FormaPago = {}, const Arg& CondicionesDePago = {},
    const Arg& SubTotal = {}, const Arg& Descuento = {}, const Arg& Moneda = {},
    const Arg& TipoCambio = {}, const Arg& Total = {}, const Arg& TipoDeComprobante = {},
    const Arg& MetodoPago = {}, const Arg& LugarExpedicion = {}, const Arg& Confirmacion = {});
void CfdiDoc_SetEmisorInfo_cfdi33(const Arg& handle, const Arg& Rfc = {}, const Arg& Nombre = {},
    const Arg& RegimenFiscal = {});
void CfdiDoc_SetReceptorInfo_cfdi33(const Arg& handle, const Arg& Rfc = {}, const Arg& Nombre = {},
    const Arg& ResidenciaFiscal = {}, const Arg& NumRegIdTrib = {}, const Arg& UsoCFDI = {});
void CfdiDoc_AddConcepto_cfdi33(const Arg& handle, const Arg& ClaveProdServ = {},
    const Arg& NoIdentificacion = {}, const Arg& Cantidad = {}, const Arg& ClaveUnidad = {},
    const Arg& Unidad = {}, const Arg& Descripcion = {}, const Arg& ValorUnitario = {},
    const Arg& Importe = {}, const Arg& Descuento = {});
void CfdiDoc_SetNomina12(const Arg& handle, const Arg& TipoNomina = {}, const Arg& FechaPago = {},
    const Arg& FechaInicialPago = {}, const Arg& FechaFinalPago = {}, const Arg& NumDiasPagados = {},
    const Arg& TotalPercepciones = {}, const Arg& TotalDeducciones = {},
    const Arg& TotalOtrosPagos = {});
void CfdiDoc_Nomina12SetEmisor(const Arg& handle, const Arg& Curp = {}, const Arg& RegistroPatronal = {},
    const Arg& RfcPatronOrigen = {}, const Arg& OrigenRecurso = {},
    const Arg& MontoRecursoPropio = {});
void CfdiDoc_Nomina12SetReceptor(const Arg& handle, const Arg& Curp = {},
    const Arg& NumSeguridadSocial = {}, const Arg& FechaInicioRelLaboral = {},
    const Arg& Antiguedad = {}, const Arg& TipoContrato = {}, const Arg& Sindicalizado = {},
    const Arg& TipoJornada = {}, const Arg& TipoRegimen = {}, const Arg& NumEmpleado = {},
    const Arg& Departamento = {}, const Arg& Puesto = {}, const Arg& RiesgoPuesto = {},
    const Arg& PeriodicidadPago = {}, const Arg& Banco = {}, const Arg& CuentaBancaria = {},
    const Arg& SalarioBaseCotApor = {}, const Arg& SalarioDiarioIntegrado = {},
    const Arg& ClaveEntFed = {});
void CfdiDoc_Nomina12SetPercepciones(const Arg& handle, const Arg& TotalSueldos = {},
    const Arg& TotalSeparacionIndemnizacion = {}, const Arg& TotalJubilacionPensionRetiro = {},
    const Arg& TotalGravado = {}, const Arg& TotalExento = {});
void CfdiDoc_Nomina12AddPercepcion(const Arg& handle, const Arg& Clave = {},
    const Arg& TipoPercepcion = {}, const Arg& Concepto = {}, const Arg& ImporteGravado = {},
    const Arg& ImporteExento = {}, const Arg& Dias = {}, const Arg& TipoHoras = {},
    const Arg& HorasExtra = {}, const Arg& ImportePagado = {}, const Arg& ValorMercado = {},
    const Arg& PrecioAlOtorgarse = {});
// Appends one more HorasExtra node to the perception added last.
void CfdiDoc_Nomina12AddHorasExtra(const Arg& handle, const Arg& Dias = {}, const Arg& TipoHoras = {},
    const Arg& HorasExtra = {}, const Arg& ImportePagado = {});
void CfdiDoc_Nomina12SetDeducciones(const Arg& handle, const Arg& TotalOtrasDeducciones = {},
    const Arg& TotalImpuestosRetenidos = {});
void CfdiDoc_Nomina12AddOtroPago(const Arg& handle, const Arg& TipoOtroPago = {}, const Arg& Clave = {},
    const Arg& Concepto = {}, const Arg& Importe = {}, const Arg& SaldoAFavor = {},
    const Arg& Anio = {}, const Arg& RemanenteSalFav = {}, const Arg& SubsidioCausado = {});
void CfdiDoc_Nomina12AddDeduccion(const Arg& handle, const Arg& TipoDeduccion = {}, const Arg& Clave = {},
    const Arg& Concepto = {}, const Arg& Importe = {});
// 0 when the document was sealed, stamped and written to outputPath.
int CfdiDoc_ProcesaDocumento(const Arg& handle, const Arg& cerPath = {}, const Arg& keyPath = {},
    const Arg& keyPassword = {}, const Arg& outputPath = {});
// Copied at once; a null result or a failed call gives the empty text, except the bridge's
// own failure message at index 2 (see above).
QString CfdiDoc_GetValue(const Arg& handle, const Arg& index);
// Also forgets the bridge failures recorded for the handle.
void CfdiDoc_Free(const Arg& handle);
// Settles a receipt whose stamping ended without a verdict: resends the sealed bytes kept in
// `pendingPath` (or fetches the provider's stamp of them) and, on 0, writes the XML and QR at
// `outputPath` as CfdiDoc_ProcesaDocumento does. Never seals anew.
int CfdiDoc_RecuperaPendiente(const Arg& handle, const Arg& pendingPath = {}, const Arg& outputPath = {});
// On: ProcesaDocumento and RecuperaPendiente never replace a file at the output's names; a
// taken name is refused before anything is sent (library code 19, CFDIDOC_E_OUTPUT_EXISTS).
void CfdiDoc_SetNoOverwrite(const Arg& handle, bool enabled = true);
// Reads a pending file without sending anything: on 0, CfdiDoc_GetValue 21 is the stamping
// service it was sent to and 22 the account's user (both empty for an older file), 23 the
// SHA-256 of its sealed XML and 24 when it was sent. RecuperaPendiente accepts only that same
// service and user (library code 20, CFDIDOC_E_PENDING_ACCOUNT, otherwise).
int CfdiDoc_LeePendiente(const Arg& handle, const Arg& pendingPath = {});
// Reads a stamped receipt's XML without sending anything: on 0 its seal and stamp hold, values
// 1..20 are as after ProcesaDocumento and the QR is written beside it (`xmlPath` + ".bmp").
int CfdiDoc_LeeTimbrado(const Arg& handle, const Arg& xmlPath = {});
// "Probar conexión": authenticates with the document's stamping service and account without
// stamping anything. CfdiDoc_GetValue(handle, 2) then holds the Spanish message, on success
// too. 0 connected and the account accepted (at once for the offline sandbox); library codes
// 10 (CFDIDOC_E_ACCOUNT) account refused or missing, 18 (CFDIDOC_E_CREDIT) no stamps left,
// 9 (CFDIDOC_E_SERVICE) no network, host unreachable or no answer, 21 (CFDIDOC_E_TLS) the
// server's certificate not trusted. Blocks up to about 40 s.
int CfdiDoc_ProbarServicio(const Arg& handle);
// 0 when the certificate and the key (opened with the password) belong together.
int CfdiDoc_CerKeyMatch(const Arg& handle, const Arg& cerPath = {}, const Arg& keyPath = {},
    const Arg& keyPassword = {});

} // namespace cfdi
