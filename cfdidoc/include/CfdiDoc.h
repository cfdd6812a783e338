#ifndef CFDIDOC_H
#define CFDIDOC_H
/*
 * CfdiDoc: builds a CFDI (3.3 or 4.0, with the Nomina 1.2 complement), seals it with the
 * issuer's CSD and has it stamped by a stamping service.
 *
 * Conventions of every export:
 *  - A document is named by a 32-bit handle from CfdiDoc_New. An unknown or freed handle makes
 *    an export do nothing: set/add exports ignore it, int exports return CFDIDOC_E_HANDLE,
 *    CfdiDoc_GetValue returns NULL.
 *  - Text arguments are null-terminated Windows-1252 strings; NULL means "absent". The library
 *    copies what it keeps; the caller's buffers may be released as soon as the call returns.
 *    Surrounding blanks are dropped, and an absent or empty text leaves its attribute out.
 *  - Set/add exports record the values in the document and return void; they never fail on
 *    content. Missing required attributes are reported by CfdiDoc_ProcesaDocumento.
 *  - Each operation that can fail clears the document's last error when it starts; on failure
 *    it returns one of the codes below and the Spanish reason is value 2 of CfdiDoc_GetValue.
 *    A reason repeats at most 60 characters of any value the caller passed (a path, a name),
 *    followed by an ellipsis (byte 0x85), so that a huge argument gives a short text.
 *  - Secrets (key password, stamping account) are never logged, returned or written to a file,
 *    and the library's copies are overwritten when no longer needed.
 *  - No C++ exception leaves the library.
 *  - Calls on one handle must not run concurrently; distinct handles may be used from distinct
 *    threads.
 */
#include <stdint.h>

#if defined(_WIN32)
#  if defined(CFDIDOC_BUILDING)
#    define CFDIDOC_API __declspec(dllexport)
#  else
#    define CFDIDOC_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define CFDIDOC_API __attribute__((visibility("default")))
#else
#  define CFDIDOC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. 0 is success; each other code is a failure the caller handles differently. */
enum CfdiDocResult {
    CFDIDOC_OK = 0,
    CFDIDOC_E_HANDLE = 1,            /* unknown or freed handle */
    CFDIDOC_E_ARGUMENT = 2,          /* a required argument (path, version) is missing or unsupported,
                                        or an export of another CFDI version was called on the document */
    CFDIDOC_E_CERTIFICATE = 3,       /* .cer missing, unreadable or not a DER X.509 certificate */
    CFDIDOC_E_KEY = 4,               /* .key missing, unreadable or not an encrypted PKCS#8 DER key,
                                        or damaged: it opens but its signature does not verify
                                        with the certificate */
    CFDIDOC_E_PASSWORD = 5,          /* the key does not open with the password given */
    CFDIDOC_E_KEY_MISMATCH = 6,      /* the key does not belong to the certificate */
    CFDIDOC_E_CERTIFICATE_DATE = 7,  /* the certificate is not valid on the document's Fecha */
    CFDIDOC_E_DOCUMENT = 8,          /* the document breaks a rule (missing or invalid attribute or node) */
    CFDIDOC_E_SERVICE = 9,           /* stamping service unknown, unreachable or not answering;
                                        the receipt certainly was not stamped */
    CFDIDOC_E_ACCOUNT = 10,          /* stamping service refused the account (user/password,
                                        token, suspended account) */
    CFDIDOC_E_WRITE = 11,            /* the XML or a QR image could not be written, or an output
                                        path exists and is not a regular file */
    CFDIDOC_E_STATE = 12,            /* the document was already stamped */
    CFDIDOC_E_INTERNAL = 13,         /* unexpected failure inside the library */
    CFDIDOC_E_UNKNOWN_RESULT = 14,   /* "resultado desconocido": the receipt reached the stamping
                                        service and no verdict came back (time out, connection
                                        cut, server error); it may be stamped. Its sealed XML is
                                        kept as a pending file: see CfdiDoc_RecuperaPendiente */
    CFDIDOC_E_SEAL_REFUSED = 15,     /* the service refused the seal or the CSD (seal malformed or
                                        not the issuer's, certificate revoked, expired, not a CSD
                                        or not issued by SAT) */
    CFDIDOC_E_RFC_REFUSED = 16,      /* the service refused the issuer's RFC (not registered with
                                        SAT or in the account, or suspended) */
    CFDIDOC_E_DATE_REFUSED = 17,     /* the service refused the Fecha: more than 72 hours old, or
                                        in the future */
    CFDIDOC_E_CREDIT = 18,           /* the account has no stamps (credit) left */
    CFDIDOC_E_OUTPUT_EXISTS = 19,    /* CfdiDoc_SetNoOverwrite is on and an output name (outPath
                                        or outPath + ".bmp") is taken; value 2 names it */
    CFDIDOC_E_PENDING_ACCOUNT = 20,  /* the pending file was sent with another stamping service
                                        or user than the document's; value 2 names them and
                                        nothing was sent */
    CFDIDOC_E_TLS = 21               /* CfdiDoc_ProbarServicio only: the stamping service's server
                                        certificate is not trusted, so the account was not sent
                                        (stamping calls report this as CFDIDOC_E_SERVICE) */
};
/* A refusal by a real stamping service (CFDIDOC_E_ACCOUNT, _SEAL_REFUSED, _RFC_REFUSED,
 * _DATE_REFUSED, _CREDIT, or CFDIDOC_E_DOCUMENT for any other reason) has in value 2 the
 * service's name, what it refused, and its own code and message (such as Finkok's "302" with
 * its text), never the account. */

/* Indexes of CfdiDoc_GetValue after CfdiDoc_ProcesaDocumento (or CfdiDoc_RecuperaPendiente)
 * returned CFDIDOC_OK. */
enum CfdiDocValue {
    CFDIDOC_VALUE_UUID = 1,                 /* TimbreFiscalDigital UUID */
    CFDIDOC_VALUE_FECHA_TIMBRADO = 2,       /* FechaTimbrado; after a failure: the error text */
    CFDIDOC_VALUE_NO_CERTIFICADO = 3,       /* issuer's NoCertificado */
    CFDIDOC_VALUE_NO_CERTIFICADO_SAT = 4,   /* NoCertificadoSAT */
    CFDIDOC_VALUE_SELLO = 5,                /* Sello of the CFDI (== SelloCFD) */
    CFDIDOC_VALUE_SELLO_SAT = 6,            /* SelloSAT */
    CFDIDOC_VALUE_CADENA_TFD = 7,           /* cadena original of the TimbreFiscalDigital */
    CFDIDOC_VALUE_RFC_PROV_CERTIF = 8,      /* RfcProvCertif */
    CFDIDOC_VALUE_QR_TEXT = 9,              /* SAT verification URL encoded in the QR */
    CFDIDOC_VALUE_CADENA_CFDI = 10,         /* cadena original of the CFDI */
    CFDIDOC_VALUE_LEYENDA = 11,             /* Leyenda of the stamp (often empty) */
    CFDIDOC_VALUE_VERSION = 12,             /* CFDI Version: "3.3" or "4.0" */
    CFDIDOC_VALUE_SERIE = 13,
    CFDIDOC_VALUE_FOLIO = 14,
    CFDIDOC_VALUE_FECHA = 15,               /* Fecha of the CFDI */
    CFDIDOC_VALUE_RFC_EMISOR = 16,
    CFDIDOC_VALUE_RFC_RECEPTOR = 17,
    CFDIDOC_VALUE_TOTAL = 18,
    CFDIDOC_VALUE_XML_PATH = 19,            /* path of the XML written (outPath) */
    CFDIDOC_VALUE_QR_BMP_PATH = 20,         /* outPath + ".bmp" */
    CFDIDOC_VALUE_SERVICE = 21,             /* name of the stamping service that stamped; after
                                               CfdiDoc_LeePendiente: the one the file was sent to */
    /* Only after CfdiDoc_LeePendiente, "" otherwise: */
    CFDIDOC_VALUE_PENDING_USER = 22,        /* the account's user the file was sent with */
    CFDIDOC_VALUE_PENDING_SHA256 = 23,      /* SHA-256 of the sealed XML, lower-case hexadecimal */
    CFDIDOC_VALUE_PENDING_SENT = 24,        /* when it was sent, UTC "AAAA-MM-DDThh:mm:ssZ" */
    CFDIDOC_VALUE_COUNT = 24
};

/* Creates an empty document of the given CFDI version ("3.3" or "4.0"). Returns a handle > 0,
 * or 0 when the version is absent or not supported. Release with CfdiDoc_Free.
 *
 * The exports ending in _cfdi33 fill a 3.3 document and those ending in _cfdi40 a 4.0 one; the
 * Nomina12, processing and value exports serve both. An export of the other version is not
 * applied: the document remembers the first such call, and CfdiDoc_ProcesaDocumento then
 * refuses it with CFDIDOC_E_ARGUMENT (value 2 names the export and its twin) before reading any
 * file, every time it is called. Such a document cannot be mended; free it and build it again. */
CFDIDOC_API int32_t CfdiDoc_New(const char* version);

/* Releases the document and everything it returned; the handle becomes unknown. */
CFDIDOC_API void CfdiDoc_Free(int32_t handle);

/* Stamping-service account. Kept only in memory and wiped by CfdiDoc_Free. For "sw" and
 * "sw-test" an empty user means the password is a long-lived token of the account. */
CFDIDOC_API void CfdiDoc_SetPACInfo(int32_t handle, const char* user, const char* password);

/* Stamping service by name: "sandbox", empty or absent = the offline sandbox (the default);
 * "finkok" and "sw" = those providers (PACs), whose stamps have fiscal value; "finkok-demo" and
 * "sw-test" = their demo services, with a demo account and stamps without fiscal value. The real
 * services are reached over HTTPS (server certificate verified against the system's roots;
 * 10 s to connect, 60 s for an answer); a failure to connect is tried again up to three times.
 *
 * Only in the library's test build (the static variant the library's own tests link, never
 * the shared library a program loads): when the environment variable CFDIDOC_TEST_PAC_URL is
 * set ("https://127.0.0.1:PORT"), every real service is reached there instead, trusting the
 * PEM file CFDIDOC_TEST_PAC_CA, with CFDIDOC_TEST_PAC_CONNECT_TIMEOUT_MS,
 * CFDIDOC_TEST_PAC_TIMEOUT_MS and CFDIDOC_TEST_PAC_RETRY_DELAY_MS (milliseconds) when given.
 * The shared library does not read these variables at all. */
CFDIDOC_API void CfdiDoc_SetStampingService(int32_t handle, const char* name);

/* enabled != 0: CfdiDoc_ProcesaDocumento and CfdiDoc_RecuperaPendiente never replace anything
 * at outPath or outPath + ".bmp". Off (0) by default, for callers that reissue a receipt's
 * files over an earlier copy; a program that must never lose an issued receipt turns it on for
 * every document. Kept by the document until CfdiDoc_Free; an unknown handle is ignored.
 *
 * With it on, a regular file at an output name makes the call return CFDIDOC_E_OUTPUT_EXISTS
 * before anything is sealed or sent, value 2 naming the file (anything else there is refused
 * with CFDIDOC_E_WRITE, as without it).
 * Each file then takes its name only while the name is free (an atomic rename, or for the
 * bitmap an exclusive create, that never replaces), so a file that appears at the name while the receipt is being stamped is left as
 * it is too: the call returns CFDIDOC_E_OUTPUT_EXISTS and value 2 says the receipt WAS stamped
 * (its UUID) and where its files were written instead: the same folder and name with "-" and
 * the UUID before the extension ("X-A15.XML" -> "X-A15-<UUID>.XML", and its ".bmp"; "-2", "-3"
 * ... added should that be taken too). With a real service the pending file is then kept, so
 * that the receipt is not issued again before the operator has looked. */
CFDIDOC_API void CfdiDoc_SetNoOverwrite(int32_t handle, int32_t enabled);

CFDIDOC_API void CfdiDoc_SetComprobanteInfo_cfdi33(
    int32_t handle, const char* Serie, const char* Folio, const char* Fecha, const char* FormaPago,
    const char* CondicionesDePago, const char* SubTotal, const char* Descuento, const char* Moneda,
    const char* TipoCambio, const char* Total, const char* TipoDeComprobante, const char* MetodoPago,
    const char* LugarExpedicion, const char* Confirmacion);

CFDIDOC_API void CfdiDoc_SetEmisorInfo_cfdi33(int32_t handle, const char* Rfc, const char* Nombre,
                                              const char* RegimenFiscal);

CFDIDOC_API void CfdiDoc_SetReceptorInfo_cfdi33(int32_t handle, const char* Rfc, const char* Nombre,
                                                const char* ResidenciaFiscal,
                                                const char* NumRegIdTrib, const char* UsoCFDI);

/* Appends one cfdi:Concepto. */
CFDIDOC_API void CfdiDoc_AddConcepto_cfdi33(int32_t handle, const char* ClaveProdServ,
                                            const char* NoIdentificacion, const char* Cantidad,
                                            const char* ClaveUnidad, const char* Unidad,
                                            const char* Descripcion, const char* ValorUnitario,
                                            const char* Importe, const char* Descuento);

/* CFDI 4.0: the same as the _cfdi33 exports above, with the attributes 4.0 adds in the order of
 * its schema. Version "4.0" is filled by the library. A payroll receipt is accepted by the
 * sandbox with FormaPago absent, Exportacion "01", MetodoPago "PUE", Emisor and Receptor Nombre,
 * the Receptor's DomicilioFiscalReceptor (the postal code of the employee's fiscal address),
 * RegimenFiscalReceptor "605", UsoCFDI "CN01" and ObjetoImp "01" on its one Concepto. */
CFDIDOC_API void CfdiDoc_SetComprobanteInfo_cfdi40(
    int32_t handle, const char* Serie, const char* Folio, const char* Fecha, const char* FormaPago,
    const char* CondicionesDePago, const char* SubTotal, const char* Descuento, const char* Moneda,
    const char* TipoCambio, const char* Total, const char* TipoDeComprobante,
    const char* Exportacion, const char* MetodoPago, const char* LugarExpedicion,
    const char* Confirmacion);

CFDIDOC_API void CfdiDoc_SetEmisorInfo_cfdi40(int32_t handle, const char* Rfc, const char* Nombre,
                                              const char* RegimenFiscal,
                                              const char* FacAtrAdquirente);

CFDIDOC_API void CfdiDoc_SetReceptorInfo_cfdi40(int32_t handle, const char* Rfc, const char* Nombre,
                                                const char* DomicilioFiscalReceptor,
                                                const char* ResidenciaFiscal,
                                                const char* NumRegIdTrib,
                                                const char* RegimenFiscalReceptor,
                                                const char* UsoCFDI);

/* Appends one cfdi:Concepto of a 4.0 document. */
CFDIDOC_API void CfdiDoc_AddConcepto_cfdi40(int32_t handle, const char* ClaveProdServ,
                                            const char* NoIdentificacion, const char* Cantidad,
                                            const char* ClaveUnidad, const char* Unidad,
                                            const char* Descripcion, const char* ValorUnitario,
                                            const char* Importe, const char* Descuento,
                                            const char* ObjetoImp);

/* nomina12:Nomina in cfdi:Complemento; Version "1.2" is filled by the library. */
CFDIDOC_API void CfdiDoc_SetNomina12(int32_t handle, const char* TipoNomina, const char* FechaPago,
                                     const char* FechaInicialPago, const char* FechaFinalPago,
                                     const char* NumDiasPagados, const char* TotalPercepciones,
                                     const char* TotalDeducciones, const char* TotalOtrosPagos);

/* OrigenRecurso and MontoRecursoPropio form the EntidadSNCF node, written only when given. */
CFDIDOC_API void CfdiDoc_Nomina12SetEmisor(int32_t handle, const char* Curp,
                                           const char* RegistroPatronal,
                                           const char* RfcPatronOrigen, const char* OrigenRecurso,
                                           const char* MontoRecursoPropio);

CFDIDOC_API void CfdiDoc_Nomina12SetReceptor(
    int32_t handle, const char* Curp, const char* NumSeguridadSocial,
    const char* FechaInicioRelLaboral, const char* Antiguedad, const char* TipoContrato,
    const char* Sindicalizado, const char* TipoJornada, const char* TipoRegimen,
    const char* NumEmpleado, const char* Departamento, const char* Puesto,
    const char* RiesgoPuesto, const char* PeriodicidadPago, const char* Banco,
    const char* CuentaBancaria, const char* SalarioBaseCotApor,
    const char* SalarioDiarioIntegrado, const char* ClaveEntFed);

CFDIDOC_API void CfdiDoc_Nomina12SetPercepciones(int32_t handle, const char* TotalSueldos,
                                                 const char* TotalSeparacionIndemnizacion,
                                                 const char* TotalJubilacionPensionRetiro,
                                                 const char* TotalGravado,
                                                 const char* TotalExento);

/* Appends one Percepcion. Dias..ImportePagado form a HorasExtra node, written only when one of
 * them is given. ValorMercado and PrecioAlOtorgarse form AccionesOTitulos, likewise. */
CFDIDOC_API void CfdiDoc_Nomina12AddPercepcion(int32_t handle, const char* Clave,
                                               const char* TipoPercepcion, const char* Concepto,
                                               const char* ImporteGravado,
                                               const char* ImporteExento, const char* Dias,
                                               const char* TipoHoras, const char* HorasExtra,
                                               const char* ImportePagado,
                                               const char* ValorMercado,
                                               const char* PrecioAlOtorgarse);

/* Appends a further HorasExtra node to the last Percepcion (overtime carries up to three:
 * double, triple, simple hours). Ignored when there is no Percepcion yet. */
CFDIDOC_API void CfdiDoc_Nomina12AddHorasExtra(int32_t handle, const char* Dias,
                                               const char* TipoHoras, const char* HorasExtra,
                                               const char* ImportePagado);

CFDIDOC_API void CfdiDoc_Nomina12SetDeducciones(int32_t handle, const char* TotalOtrasDeducciones,
                                                const char* TotalImpuestosRetenidos);

/* Appends one OtroPago. SaldoAFavor, Anio and RemanenteSalFav form CompensacionSaldosAFavor;
 * SubsidioCausado forms SubsidioAlEmpleo; each node only when given. */
CFDIDOC_API void CfdiDoc_Nomina12AddOtroPago(int32_t handle, const char* TipoOtroPago,
                                             const char* Clave, const char* Concepto,
                                             const char* Importe, const char* SaldoAFavor,
                                             const char* Anio, const char* RemanenteSalFav,
                                             const char* SubsidioCausado);

/* Appends one Deduccion. */
CFDIDOC_API void CfdiDoc_Nomina12AddDeduccion(int32_t handle, const char* TipoDeduccion,
                                              const char* Clave, const char* Concepto,
                                              const char* Importe);

/* Completes (NoCertificado, Certificado, Sello), seals with the CSD and has the document
 * stamped with the account of CfdiDoc_SetPACInfo. On success writes the stamped XML (UTF-8) to
 * outPath and the QR of the verification URL to outPath + ".bmp" (a 1-bit bitmap, four pixels
 * per module, quiet zone included), and returns CFDIDOC_OK; values 1..21 are then available.
 * password is used only during the call and never kept. Blocks until the service answers.
 * cerPath and keyPath must be regular files of at most 64 KiB (a CSD's are a few KiB); a FIFO,
 * a device or a folder there is refused at once (CFDIDOC_E_CERTIFICATE / CFDIDOC_E_KEY)
 * without waiting on it.
 *
 * Output files: the XML is written whole under a fresh, unpredictable temporary name
 * ".cfdidoc-<16 hex digits>.tmp" in the folder of outPath (created exclusively, never through
 * an existing name or link; mode 0600 whatever the umask, as every file the library writes:
 * receipts hold employees' personal data), forced to the disk, and renamed to its name last;
 * then the folder itself is forced to the disk (neither is forced on a memory-backed file
 * system such as tmpfs, nor on one mounted synchronously). The bitmap comes before it: created
 * exclusively at its own name when that name is free, otherwise written and renamed as the XML
 * is. After a crash outPath holds a whole receipt or what it held before. The library creates no folders. Temporaries of that form left in the
 * folder by a process that was killed (regular files of the same user, unchanged for five
 * minutes) are removed by the next call that writes into the folder.
 * A link or device already at any name the library uses is never written through. Calls from
 * different threads of one process that write the same outPath never mix their files: the
 * two files on disk always come from one successful call. See CfdiDoc_SetNoOverwrite for
 * keeping whatever is at outPath.
 *
 * CFDIDOC_E_WRITE, before anything is sealed, stamped or written: outPath or outPath + ".bmp"
 * exists and is not a regular file (a folder, a device, a FIFO, a symbolic link to anything),
 * or cannot be examined. CFDIDOC_E_WRITE after stamping: a file could not
 * be created, written or renamed (the folder is missing, the disk is full, ...); value 2 names
 * the file and gives the system's reason.
 *
 * Any result other than CFDIDOC_OK means outPath and outPath + ".bmp" hold what they held
 * before the call (or are still absent), byte for byte, and no temporary file is left; value 2
 * holds the reason.
 *
 * With a real stamping service the sealed XML is first kept, byte for byte as it is sent, in
 * the pending file outPath + ".pendiente" (written as the XML is, never over an existing file,
 * and forced to the disk with its folder before anything is sent). Besides the bytes it
 * records the service's name, the account's user (never the password or a token), when it was
 * sent and the bytes' SHA-256:
 *
 *   CFDIDOC-PENDIENTE 1
 *   servicio=<name as CfdiDoc_SetStampingService takes it>
 *   usuario=<user, UTF-8; empty for a token>
 *   enviado=<UTC, AAAA-MM-DDThh:mm:ssZ>
 *   sha256=<64 lower-case hexadecimal digits of the sealed XML>
 *   longitud=<number of bytes of the sealed XML>
 *   <empty line>
 *   <the sealed XML, byte for byte>
 *
 * (lines end in a single line feed; '%', control characters and DEL in a value are written
 * as %XX). A pending file of earlier versions is the bare sealed XML; it is still read, its
 * service and user unknown.
 * The pending file is removed when the call succeeds and when the receipt certainly was not
 * stamped (nothing could be sent, or the service refused it), and kept with
 * CFDIDOC_E_UNKNOWN_RESULT, and with CFDIDOC_E_WRITE or CFDIDOC_E_OUTPUT_EXISTS after stamping.
 * While it is there, ProcesaDocumento with the same outPath returns CFDIDOC_E_UNKNOWN_RESULT
 * before sealing: only CfdiDoc_RecuperaPendiente settles it. */
CFDIDOC_API int32_t CfdiDoc_ProcesaDocumento(int32_t handle, const char* cerPath,
                                             const char* keyPath, const char* password,
                                             const char* outPath);

/* Settles a pending file left by CfdiDoc_ProcesaDocumento: sends its bytes again unchanged (or
 * first asks the service for their stamp) with the document's stamping service and account,
 * which must be the service and user the receipt was sent with (CfdiDoc_LeePendiente tells
 * them). Nothing is sealed again: a service stamps
 * the same bytes once, and answers a second sending with the first stamp, which is taken only
 * when its SelloCFD is the Sello of the pending XML. The document's own content is not used;
 * a fresh handle with only the service and the account set will do.
 *
 * CFDIDOC_OK: outPath and outPath + ".bmp" are written exactly as by
 * ProcesaDocumento, values 1..21 are filled from the stamp and the pending XML, the pending
 * file is removed and the document counts as stamped.
 * CFDIDOC_E_UNKNOWN_RESULT: still no verdict (the service unreachable, no answer, an answer
 * that is not this receipt's stamp); the pending file is kept; try again later.
 * CFDIDOC_E_PENDING_ACCOUNT, before anything is sent: the pending file records another
 * service or user than the document's; value 2 names the recorded ones; the file is kept.
 * CFDIDOC_E_ACCOUNT, CFDIDOC_E_CREDIT: the account was refused; the pending file is kept.
 * CFDIDOC_E_SEAL_REFUSED, CFDIDOC_E_RFC_REFUSED, CFDIDOC_E_DATE_REFUSED, CFDIDOC_E_DOCUMENT
 * (with the service's code and message): the receipt was refused and is not stamped; the
 * pending file is removed and no XML is written. Except with SW ("sw", "sw-test"), which
 * cannot be asked for a stamp without stamping and remembers a sending for 72 hours only:
 * when the pending file was sent more than 71 hours before (or is of the older form, with no
 * time), such a refusal proves nothing, the pending file is kept and value 2 asks the operator
 * to look for the receipt's stamp in the provider's portal.
 * CFDIDOC_E_ARGUMENT: a path is missing, the pending file does not exist or cannot be read, or
 * the service is the sandbox. CFDIDOC_E_DOCUMENT before sending: the pending file is not a sealed,
 * unstamped receipt whose seal verifies, or its header is broken, or its bytes are not those
 * its header records (a cut or altered file); it is left as it is. CFDIDOC_E_WRITE: as for
 * ProcesaDocumento; after stamping the pending file is kept. CFDIDOC_E_OUTPUT_EXISTS: as for
 * ProcesaDocumento with CfdiDoc_SetNoOverwrite. CFDIDOC_E_STATE: this document was already
 * stamped.
 * Should the service's own records show the receipt was never stamped, the operator may delete
 * the pending file by hand and issue the receipt again. */
CFDIDOC_API int32_t CfdiDoc_RecuperaPendiente(int32_t handle, const char* pendingPath,
                                              const char* outPath);

/* Reads a pending file without sending or changing anything, so that the program can tell the
 * operator which service and account must recover it. CFDIDOC_OK: value 21 is the service it
 * was sent to and 22 the account's user (both "" for a file of the older form, whose service is
 * unknown), 23 the SHA-256 of its sealed XML, 24 when it was sent ("" when unknown), and 3, 5,
 * 10 and 12..18 come from the sealed XML. Failures as CfdiDoc_RecuperaPendiente's before
 * sending: CFDIDOC_E_ARGUMENT (missing path, no such file, unreadable), CFDIDOC_E_WRITE (a link
 * or device at the name), CFDIDOC_E_DOCUMENT (cut, altered or not a sealed receipt). The
 * document's state, service and account are not changed. */
CFDIDOC_API int32_t CfdiDoc_LeePendiente(int32_t handle, const char* pendingPath);

/* Reads a stamped receipt's XML (one this library wrote, or an older one) so that the program
 * can record and print it again, sending nothing. It must be a CFDI whose Sello verifies with
 * its own Certificado over its cadena original, with a tfd:TimbreFiscalDigital 1.1 whose UUID,
 * FechaTimbrado, RfcProvCertif, NoCertificadoSAT and SelloSAT are present and whose SelloCFD is
 * the receipt's Sello (SelloSAT itself is not verified: SAT's certificates are not at hand).
 * CFDIDOC_OK: values 1..20 as after ProcesaDocumento (value 21 stays ""), and the QR of the
 * verification URL is written to xmlPath + ".bmp" as ProcesaDocumento writes it; the XML is not
 * changed. CFDIDOC_E_ARGUMENT: missing path, no such file, unreadable. CFDIDOC_E_WRITE: a link
 * or device at the name, or the QR could not be written. CFDIDOC_E_DOCUMENT: not a stamped
 * receipt, or its seal or stamp does not hold (value 2 says which). */
CFDIDOC_API int32_t CfdiDoc_LeeTimbrado(int32_t handle, const char* xmlPath);

/* Connection check for the document's stamping service (CfdiDoc_SetStampingService) and
 * account (CfdiDoc_SetPACInfo): the service is reached and asked to accept the account,
 * WITHOUT stamping anything. Nothing is sealed or sent but the account, no file is read or
 * written, and the document's content and state are not used or changed (a fresh handle with
 * only the service and the account set will do). The password or token is sent to the service
 * only, never kept beyond the account CfdiDoc_SetPACInfo holds, logged or put in a text.
 *
 * Value 2 holds a Spanish message for the operator after every result, success included.
 *   CFDIDOC_OK          the service answered and accepted the account; for the sandbox
 *                       (offline, no account) at once, the message saying it is the offline
 *                       test service whose stamps have no fiscal value.
 *   CFDIDOC_E_ACCOUNT   the service refused the account (its code and words in value 2), or
 *                       no account was given (Finkok needs user and password; SW a password,
 *                       or a token with the user empty).
 *   CFDIDOC_E_CREDIT    the service recognised the account and said it has no stamps left.
 *   CFDIDOC_E_SERVICE   no connection (no network, name not found, host unreachable), no whole
 *                       answer in time, or the service answered with a server error or with
 *                       something that is not its answer; or the name is no service.
 *   CFDIDOC_E_TLS       the server's certificate is not trusted (missing system roots, or a
 *                       proxy that intercepts the connection); the account was not sent.
 *   CFDIDOC_E_HANDLE, CFDIDOC_E_INTERNAL as for every export.
 *
 * What is asked:
 *   Finkok ("finkok", "finkok-demo"): the stamping service's query_pending operation, which
 *     takes the user and password and a UUID, with the UUID of no receipt (all zeros). It
 *     neither stamps nor needs a receipt; the service either refuses the account or answers
 *     about the UUID. Finkok documents no operation made only to check an account.
 *   SW ("sw", "sw-test") with a user: its authentication call (user and password for a
 *     session token, which is dropped at once). With the user empty, the password is a
 *     long-lived token: a query for a stamp by UUID on SW's API host (the all-zeros UUID),
 *     which the token must open; any answer of SW's other than a refusal of the token (401,
 *     403 or an AU code) counts as accepted.
 *
 * Blocks until the service answers: one attempt (no retry), 10 s to connect and at most 30 s
 * for the answer. The test build's endpoint variables (see CfdiDoc_SetStampingService) apply
 * here too. */
CFDIDOC_API int32_t CfdiDoc_ProbarServicio(int32_t handle);

/* Checks that the key opens with the password, belongs to the certificate (a trial signature
 * verifies with the certificate, so a damaged key is CFDIDOC_E_KEY) and that the
 * certificate is valid now. CFDIDOC_OK when so; otherwise CFDIDOC_E_CERTIFICATE, CFDIDOC_E_KEY,
 * CFDIDOC_E_PASSWORD, CFDIDOC_E_KEY_MISMATCH or CFDIDOC_E_CERTIFICATE_DATE (expired or not yet
 * valid) with the reason in value 2. The document itself is not changed. */
CFDIDOC_API int32_t CfdiDoc_CerKeyMatch(int32_t handle, const char* cerPath, const char* keyPath,
                                        const char* password);

/* Value 1..24 (see CfdiDocValue) as Windows-1252 text. Before any result a value is "".
 * Returns NULL for an unknown handle or an index outside 1..24. The text belongs to the
 * document and stays valid until the next call on that handle or CfdiDoc_Free; copy it. */
CFDIDOC_API const char* CfdiDoc_GetValue(int32_t handle, int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* CFDIDOC_H */
