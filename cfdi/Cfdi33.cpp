#include "cfdi/Cfdi33.h"

#include "db/Cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace cfdi {

namespace {

constexpr int kMaxNumberArguments = 2;
const QString kLibraryName = QStringLiteral("CfdiDoc");
const QString kProcessExport = QStringLiteral("CfdiDoc_ProcesaDocumento");
const QString kGetValueExport = QStringLiteral("CfdiDoc_GetValue");
const QString kFreeExport = QStringLiteral("CfdiDoc_Free");
const QString kProbeExport = QStringLiteral("CfdiDoc_ProbarServicio");
constexpr int kErrorTextIndex = 2;

enum class ResultKind { Int, Text, Void };

struct BridgeState {
    std::mutex mutex;
    QString libraryPath;
    QString lastError;
    // First bridge failure of each document, by handle, until the document is freed.
    QHash<std::int32_t, QString> documentErrors;
};

BridgeState& state()
{
    static BridgeState s;
    return s;
}

const QHash<QString, Signature>& knownSignatures()
{
    static const QHash<QString, Signature> table = {
        {QStringLiteral("CfdiDoc_New"), {0, 1}},
        {QStringLiteral("CfdiDoc_SetPACInfo"), {1, 2}},
        {QStringLiteral("CfdiDoc_SetStampingService"), {1, 1}},
        {QStringLiteral("CfdiDoc_SetComprobanteInfo_cfdi33"), {1, 14}},
        {QStringLiteral("CfdiDoc_SetEmisorInfo_cfdi33"), {1, 3}},
        {QStringLiteral("CfdiDoc_SetReceptorInfo_cfdi33"), {1, 5}},
        {QStringLiteral("CfdiDoc_AddConcepto_cfdi33"), {1, 9}},
        {QStringLiteral("CfdiDoc_SetNomina12"), {1, 8}},
        {QStringLiteral("CfdiDoc_Nomina12SetEmisor"), {1, 5}},
        {QStringLiteral("CfdiDoc_Nomina12SetReceptor"), {1, 18}},
        {QStringLiteral("CfdiDoc_Nomina12SetPercepciones"), {1, 5}},
        {QStringLiteral("CfdiDoc_Nomina12AddPercepcion"), {1, 11}},
        {QStringLiteral("CfdiDoc_Nomina12AddHorasExtra"), {1, 4}},
        {QStringLiteral("CfdiDoc_Nomina12SetDeducciones"), {1, 2}},
        {QStringLiteral("CfdiDoc_Nomina12AddOtroPago"), {1, 8}},
        {QStringLiteral("CfdiDoc_Nomina12AddDeduccion"), {1, 4}},
        {QStringLiteral("CfdiDoc_ProcesaDocumento"), {1, 4}},
        {QStringLiteral("CfdiDoc_GetValue"), {2, 0}},
        {QStringLiteral("CfdiDoc_Free"), {1, 0}},
        {QStringLiteral("CfdiDoc_CerKeyMatch"), {1, 3}},
        {QStringLiteral("CfdiDoc_RecuperaPendiente"), {1, 2}},
        {QStringLiteral("CfdiDoc_SetNoOverwrite"), {2, 0}},
        {QStringLiteral("CfdiDoc_LeePendiente"), {1, 1}},
        {QStringLiteral("CfdiDoc_LeeTimbrado"), {1, 1}},
        {kProbeExport, {1, 0}},
    };
    return table;
}

Signature signatureFor(const QString& name, qsizetype argumentCount)
{
    const auto it = knownSignatures().constFind(name);
    if (it != knownSignatures().constEnd())
        return *it;
    if (argumentCount == 0)
        return {0, 0};
    return {1, static_cast<int>(argumentCount - 1)};
}

std::int32_t toInt32(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return 0;
    }
    const double d = value.toDouble();
    // Out of the 32-bit range there is no faithful value to pass; treat it as no number.
    if (!std::isfinite(d) || d < std::numeric_limits<std::int32_t>::min()
        || d > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(d);
}

// One call shape: N integers then M text pointers, returning R.
template <typename R, std::size_t... J, std::size_t... I>
R callShape(QFunctionPointer fn, const std::int32_t* numbers, const char* const* texts,
            std::index_sequence<J...>, std::index_sequence<I...>)
{
    using Fn = R (*)(decltype((void)J, std::int32_t{})..., decltype((void)I, static_cast<const char*>(nullptr))...);
    [[maybe_unused]] const auto* n = numbers;
    [[maybe_unused]] const auto* t = texts;
    return reinterpret_cast<Fn>(fn)(n[J]..., t[I]...);
}

template <typename R>
using Caller = R (*)(QFunctionPointer, const std::int32_t*, const char* const*);

template <typename R, std::size_t N, std::size_t M>
R callFixed(QFunctionPointer fn, const std::int32_t* numbers, const char* const* texts)
{
    return callShape<R>(fn, numbers, texts, std::make_index_sequence<N>{}, std::make_index_sequence<M>{});
}

template <typename R, std::size_t N, std::size_t... M>
constexpr std::array<Caller<R>, sizeof...(M)> callerRow(std::index_sequence<M...>)
{
    return {&callFixed<R, N, M>...};
}

template <typename R>
Caller<R> callerFor(int numbers, int texts)
{
    using Texts = std::make_index_sequence<kMaxTextArguments + 1>;
    static constexpr std::array<std::array<Caller<R>, kMaxTextArguments + 1>, kMaxNumberArguments + 1> table = {
        callerRow<R, 0>(Texts{}), callerRow<R, 1>(Texts{}), callerRow<R, 2>(Texts{})};
    return table[numbers][texts];
}

QStringList candidatePaths(const QString& overrideFolder)
{
    if (!overrideFolder.isEmpty())
        return {QDir(overrideFolder).filePath(kLibraryName)};
    QStringList paths;
    // The program's own folder comes first, as the Windows loader searches it.
    if (QCoreApplication::instance()) {
        const QDir program(QCoreApplication::applicationDirPath());
        paths << program.filePath(kLibraryName);
#ifdef ZELQOR_PRIVATE_LIBDIR
        // Installed, the program is <prefix>/bin/zelqor and the library is private to it under
        // <prefix>/lib/<triplet>/zelqor/, with the sandbox's certificate beside it.
        paths << program.filePath(QStringLiteral("../" ZELQOR_PRIVATE_LIBDIR "/") + kLibraryName);
#endif
    }
    paths << kLibraryName;
    return paths;
}

QFunctionPointer findExport(const QString& name, const QString& overrideFolder, QString* error)
{
    for (const QString& path : candidatePaths(overrideFolder)) {
        // A QLibrary going out of scope does not unload, so the library stays loaded for good.
        QLibrary library(path);
        if (!library.load())
            continue;
        if (QFunctionPointer fn = library.resolve(name.toLatin1().constData()))
            return fn;
        *error = QStringLiteral("La biblioteca CfdiDoc no tiene la función %1").arg(name);
        return nullptr;
    }
    *error = QStringLiteral("No se encontró la biblioteca CfdiDoc");
    return nullptr;
}

void wipe(QByteArray& bytes)
{
    // Texts include the key password; leave no copy of it in freed memory.
    volatile char* p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

struct Outcome {
    std::int32_t number = kBridgeFailure;
    QString text;
};

Outcome invoke(const QString& name, Signature signature, ResultKind kind, const QVariantList& args)
{
    Outcome outcome;
    auto& s = state();
    std::unique_lock lock(s.mutex);
    s.lastError.clear();

    const bool hasHandle = signature.numbers >= 1 && name != QLatin1String("CfdiDoc_New");
    const std::int32_t handle = hasHandle && !args.isEmpty() ? toInt32(args.first()) : 0;
    auto fail = [&](const QString& message) {
        s.lastError = message;
        // A failed New hands out kBridgeFailure as its handle; the document calls that follow
        // on it then carry this message to ProcesaDocumento and GetValue.
        const std::int32_t owner = hasHandle ? handle : kBridgeFailure;
        if ((hasHandle || name == QLatin1String("CfdiDoc_New")) && !s.documentErrors.contains(owner))
            s.documentErrors.insert(owner, message);
        if (hasHandle && name == kFreeExport)
            s.documentErrors.remove(handle);
        if (kind == ResultKind::Text && name == kGetValueExport && toInt32(args.value(1)) == kErrorTextIndex)
            outcome.text = s.documentErrors.value(handle, message);
        return outcome;
    };

    if (signature.numbers < 0 || signature.numbers > kMaxNumberArguments || signature.texts < 0
        || signature.texts > kMaxTextArguments)
        return fail(QStringLiteral("La función %1 de CfdiDoc tiene demasiados argumentos").arg(name));

    // A document that lost a call to a missing export must not be processed, nor its service
    // checked (a lost SetStampingService would check the sandbox instead), and its error text
    // is the bridge's message.
    if (hasHandle && s.documentErrors.contains(handle)) {
        if (name == kProcessExport || name == kProbeExport)
            return fail(s.documentErrors.value(handle));
        if (name == kGetValueExport && toInt32(args.value(1)) == kErrorTextIndex) {
            outcome.text = s.documentErrors.value(handle);
            return outcome;
        }
    }

    QString error;
    const QFunctionPointer fn = findExport(name, s.libraryPath, &error);
    if (!fn)
        return fail(error);

    std::array<std::int32_t, kMaxNumberArguments> numbers{};
    for (int i = 0; i < signature.numbers; ++i)
        numbers[i] = toInt32(args.value(i));
    std::vector<QByteArray> buffers(signature.texts);
    std::array<const char*, kMaxTextArguments> texts{};
    for (int i = 0; i < signature.texts; ++i) {
        const QVariant& value = args.value(signature.numbers + i);
        if (value.typeId() == QMetaType::QString) {
            buffers[i] = db::toCp1252(value.toString());
            texts[i] = buffers[i].constData(); // never null, also for the empty text
        }
    }

    // The library may take long (network); the lock only guards the bridge's bookkeeping
    // and all calls come from one thread, so it is released for the call.
    lock.unlock();
    switch (kind) {
    case ResultKind::Int:
        outcome.number = callerFor<std::int32_t>(signature.numbers, signature.texts)(fn, numbers.data(), texts.data());
        break;
    case ResultKind::Text:
        if (const char* result = callerFor<const char*>(signature.numbers, signature.texts)(fn, numbers.data(), texts.data()))
            outcome.text = db::fromCp1252(QByteArray(result)); // the library may reuse its buffer
        break;
    case ResultKind::Void:
        callerFor<void>(signature.numbers, signature.texts)(fn, numbers.data(), texts.data());
        break;
    }
    for (QByteArray& bytes : buffers)
        wipe(bytes);

    lock.lock();
    if (hasHandle && name == kFreeExport)
        s.documentErrors.remove(handle);
    // Handles may be reused after Free; a fresh document starts without failures.
    if (name == QLatin1String("CfdiDoc_New"))
        s.documentErrors.remove(outcome.number);
    return outcome;
}

} // namespace

void SetLibraryPath(const QString& folder)
{
    std::lock_guard lock(state().mutex);
    state().libraryPath = folder;
}

QString LibraryPath()
{
    std::lock_guard lock(state().mutex);
    return state().libraryPath;
}

bool LastCallFailed()
{
    std::lock_guard lock(state().mutex);
    return !state().lastError.isEmpty();
}

QString LastBridgeError()
{
    std::lock_guard lock(state().mutex);
    return state().lastError;
}

int CallInt(const QString& name, Signature signature, const QVariantList& args)
{
    return invoke(name, signature, ResultKind::Int, args).number;
}

QString CallText(const QString& name, Signature signature, const QVariantList& args)
{
    return invoke(name, signature, ResultKind::Text, args).text;
}

void CallVoid(const QString& name, Signature signature, const QVariantList& args)
{
    invoke(name, signature, ResultKind::Void, args);
}

int CallInt(const QString& name, const QVariantList& args)
{
    return CallInt(name, signatureFor(name, args.size()), args);
}

QString CallText(const QString& name, const QVariantList& args)
{
    return CallText(name, signatureFor(name, args.size()), args);
}

void CallVoid(const QString& name, const QVariantList& args)
{
    CallVoid(name, signatureFor(name, args.size()), args);
}

int CfdiDoc_New(const Arg& version)
{
    return CallInt(QStringLiteral("CfdiDoc_New"), {version});
}

void CfdiDoc_SetPACInfo(const Arg& handle, const Arg& user, const Arg& password)
{
    CallVoid(QStringLiteral("CfdiDoc_SetPACInfo"), {handle, user, password});
}

void CfdiDoc_SetStampingService(const Arg& handle, const Arg& service)
{
    CallVoid(QStringLiteral("CfdiDoc_SetStampingService"), {handle, service});
}

void CfdiDoc_SetComprobanteInfo_cfdi33(const Arg& handle, const Arg& Serie, const Arg& Folio,
    const Arg& Fecha, const Arg& FormaPago, const Arg& CondicionesDePago, const Arg& SubTotal,
    const Arg& Descuento, const Arg& Moneda, const Arg& TipoCambio, const Arg& Total,
    const Arg& TipoDeComprobante, const Arg& MetodoPago, const Arg& LugarExpedicion,
    const Arg& Confirmacion)
{
    CallVoid(QStringLiteral("CfdiDoc_SetComprobanteInfo_cfdi33"),
             {handle, Serie, Folio, Fecha, FormaPago, CondicionesDePago, SubTotal, Descuento, Moneda,
              TipoCambio, Total, TipoDeComprobante, MetodoPago, LugarExpedicion, Confirmacion});
}

void CfdiDoc_SetEmisorInfo_cfdi33(const Arg& handle, const Arg& Rfc, const Arg& Nombre,
    const Arg& RegimenFiscal)
{
    CallVoid(QStringLiteral("CfdiDoc_SetEmisorInfo_cfdi33"), {handle, Rfc, Nombre, RegimenFiscal});
}

void CfdiDoc_SetReceptorInfo_cfdi33(const Arg& handle, const Arg& Rfc, const Arg& Nombre,
    const Arg& ResidenciaFiscal, const Arg& NumRegIdTrib, const Arg& UsoCFDI)
{
    CallVoid(QStringLiteral("CfdiDoc_SetReceptorInfo_cfdi33"),
             {handle, Rfc, Nombre, ResidenciaFiscal, NumRegIdTrib, UsoCFDI});
}

void CfdiDoc_AddConcepto_cfdi33(const Arg& handle, const Arg& ClaveProdServ,
    const Arg& NoIdentificacion, const Arg& Cantidad, const Arg& ClaveUnidad, const Arg& Unidad,
    const Arg& Descripcion, const Arg& ValorUnitario, const Arg& Importe, const Arg& Descuento)
{
    CallVoid(QStringLiteral("CfdiDoc_AddConcepto_cfdi33"),
             {handle, ClaveProdServ, NoIdentificacion, Cantidad, ClaveUnidad, Unidad, Descripcion,
              ValorUnitario, Importe, Descuento});
}

void CfdiDoc_SetNomina12(const Arg& handle, const Arg& TipoNomina, const Arg& FechaPago,
    const Arg& FechaInicialPago, const Arg& FechaFinalPago, const Arg& NumDiasPagados,
    const Arg& TotalPercepciones, const Arg& TotalDeducciones, const Arg& TotalOtrosPagos)
{
    CallVoid(QStringLiteral("CfdiDoc_SetNomina12"),
             {handle, TipoNomina, FechaPago, FechaInicialPago, FechaFinalPago, NumDiasPagados,
              TotalPercepciones, TotalDeducciones, TotalOtrosPagos});
}

void CfdiDoc_Nomina12SetEmisor(const Arg& handle, const Arg& Curp, const Arg& RegistroPatronal,
    const Arg& RfcPatronOrigen, const Arg& OrigenRecurso, const Arg& MontoRecursoPropio)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12SetEmisor"),
             {handle, Curp, RegistroPatronal, RfcPatronOrigen, OrigenRecurso, MontoRecursoPropio});
}

void CfdiDoc_Nomina12SetReceptor(const Arg& handle, const Arg& Curp, const Arg& NumSeguridadSocial,
    const Arg& FechaInicioRelLaboral, const Arg& Antiguedad, const Arg& TipoContrato,
    const Arg& Sindicalizado, const Arg& TipoJornada, const Arg& TipoRegimen,
    const Arg& NumEmpleado, const Arg& Departamento, const Arg& Puesto, const Arg& RiesgoPuesto,
    const Arg& PeriodicidadPago, const Arg& Banco, const Arg& CuentaBancaria,
    const Arg& SalarioBaseCotApor, const Arg& SalarioDiarioIntegrado, const Arg& ClaveEntFed)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12SetReceptor"),
             {handle, Curp, NumSeguridadSocial, FechaInicioRelLaboral, Antiguedad, TipoContrato,
              Sindicalizado, TipoJornada, TipoRegimen, NumEmpleado, Departamento, Puesto,
              RiesgoPuesto, PeriodicidadPago, Banco, CuentaBancaria, SalarioBaseCotApor,
              SalarioDiarioIntegrado, ClaveEntFed});
}

void CfdiDoc_Nomina12SetPercepciones(const Arg& handle, const Arg& TotalSueldos,
    const Arg& TotalSeparacionIndemnizacion, const Arg& TotalJubilacionPensionRetiro,
    const Arg& TotalGravado, const Arg& TotalExento)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12SetPercepciones"),
             {handle, TotalSueldos, TotalSeparacionIndemnizacion, TotalJubilacionPensionRetiro,
              TotalGravado, TotalExento});
}

void CfdiDoc_Nomina12AddPercepcion(const Arg& handle, const Arg& Clave, const Arg& TipoPercepcion,
    const Arg& Concepto, const Arg& ImporteGravado, const Arg& ImporteExento, const Arg& Dias,
    const Arg& TipoHoras, const Arg& HorasExtra, const Arg& ImportePagado, const Arg& ValorMercado,
    const Arg& PrecioAlOtorgarse)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12AddPercepcion"),
             {handle, Clave, TipoPercepcion, Concepto, ImporteGravado, ImporteExento, Dias,
              TipoHoras, HorasExtra, ImportePagado, ValorMercado, PrecioAlOtorgarse});
}

void CfdiDoc_Nomina12AddHorasExtra(const Arg& handle, const Arg& Dias, const Arg& TipoHoras,
    const Arg& HorasExtra, const Arg& ImportePagado)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12AddHorasExtra"),
             {handle, Dias, TipoHoras, HorasExtra, ImportePagado});
}

void CfdiDoc_Nomina12SetDeducciones(const Arg& handle, const Arg& TotalOtrasDeducciones,
    const Arg& TotalImpuestosRetenidos)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12SetDeducciones"),
             {handle, TotalOtrasDeducciones, TotalImpuestosRetenidos});
}

void CfdiDoc_Nomina12AddOtroPago(const Arg& handle, const Arg& TipoOtroPago, const Arg& Clave,
    const Arg& Concepto, const Arg& Importe, const Arg& SaldoAFavor, const Arg& Anio,
    const Arg& RemanenteSalFav, const Arg& SubsidioCausado)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12AddOtroPago"),
             {handle, TipoOtroPago, Clave, Concepto, Importe, SaldoAFavor, Anio, RemanenteSalFav,
              SubsidioCausado});
}

void CfdiDoc_Nomina12AddDeduccion(const Arg& handle, const Arg& TipoDeduccion, const Arg& Clave,
    const Arg& Concepto, const Arg& Importe)
{
    CallVoid(QStringLiteral("CfdiDoc_Nomina12AddDeduccion"),
             {handle, TipoDeduccion, Clave, Concepto, Importe});
}

int CfdiDoc_ProcesaDocumento(const Arg& handle, const Arg& cerPath, const Arg& keyPath,
    const Arg& keyPassword, const Arg& outputPath)
{
    return CallInt(kProcessExport, {handle, cerPath, keyPath, keyPassword, outputPath});
}

QString CfdiDoc_GetValue(const Arg& handle, const Arg& index)
{
    return CallText(kGetValueExport, {handle, index});
}

void CfdiDoc_Free(const Arg& handle)
{
    CallVoid(kFreeExport, {handle});
}

int CfdiDoc_CerKeyMatch(const Arg& handle, const Arg& cerPath, const Arg& keyPath,
    const Arg& keyPassword)
{
    return CallInt(QStringLiteral("CfdiDoc_CerKeyMatch"), {handle, cerPath, keyPath, keyPassword});
}

int CfdiDoc_RecuperaPendiente(const Arg& handle, const Arg& pendingPath, const Arg& outputPath)
{
    return CallInt(QStringLiteral("CfdiDoc_RecuperaPendiente"), {handle, pendingPath, outputPath});
}

void CfdiDoc_SetNoOverwrite(const Arg& handle, bool enabled)
{
    // As a number: a QVariant bool is no number to the bridge and would arrive as 0 (off).
    CallVoid(QStringLiteral("CfdiDoc_SetNoOverwrite"), {handle, enabled ? 1 : 0});
}

int CfdiDoc_LeePendiente(const Arg& handle, const Arg& pendingPath)
{
    return CallInt(QStringLiteral("CfdiDoc_LeePendiente"), {handle, pendingPath});
}

int CfdiDoc_LeeTimbrado(const Arg& handle, const Arg& xmlPath)
{
    return CallInt(QStringLiteral("CfdiDoc_LeeTimbrado"), {handle, xmlPath});
}

int CfdiDoc_ProbarServicio(const Arg& handle)
{
    return CallInt(kProbeExport, {handle});
}

} // namespace cfdi
