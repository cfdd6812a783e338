// Records every call as one line "name|handle|arg|arg...", each text argument as "null" or
// "hex:<bytes>", so tests see exactly which pointers and bytes crossed the boundary.
// CfdiDoc_Nomina12AddHorasExtra is left out on purpose: a missing export.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

// Exports C functions under the CfdiDoc names, and each one appends a line to one log for the
// whole process instead of doing any work. FakeCfdiDoc_TakeLog hands over what has been logged and
// empties it, so a test reads only the calls made since its last take. New always returns the same
// handle. The few functions with results pick them from their password, path or handle argument,
// so a test can check what crossed both by the returned code and by the log. All state is global
// and nothing locks it.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Grows with every logged call until FakeCfdiDoc_TakeLog moves it into g_taken.
std::string g_log;
// Holds the taken text after the function returns, because the caller gets a pointer into it.
std::string g_taken;
// The only handle New gives out; ProbarServicio answers 0 only for it.
constexpr std::int32_t kHandle = 7;

// Hex keeps every byte readable on one log line, even a '|' or newline inside a text, and keeps
// null apart from empty: an empty string gives just "hex:".
std::string describe(const char* text)
{
    if (!text)
        return "null";
    std::string out = "hex:";
    char byte[3];
    for (const char* p = text; *p; ++p) {
        // The cast to unsigned char stops bytes at or above 0x80 from printing as sign-extended
        // digits. The buffer of 3 fits two hex digits and the terminator; for example 'A' (0x41)
        // adds "41".
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*p));
        out += byte;
    }
    return out;
}

// Gives the exports that take pointers one shape: the name, the decimal handle, then one
// describe() per text in call order. The closing newline is what the tests split on.
void record(const char* name, std::int32_t handle, std::initializer_list<const char*> texts)
{
    g_log += name;
    g_log += '|' + std::to_string(handle);
    for (const char* t : texts)
        g_log += '|' + describe(t);
    g_log += '\n';
}

} // namespace

// The returned pointer stays valid only until the next take, which overwrites g_taken.
FAKE_EXPORT const char* FakeCfdiDoc_TakeLog()
{
    g_taken = g_log;
    g_log.clear();
    return g_taken.c_str();
}

FAKE_EXPORT std::int32_t CfdiDoc_New(const char* version)
{
    // New has no handle, so it writes its line directly; going through record would add a handle
    // field.
    g_log += "CfdiDoc_New|" + describe(version) + '\n';
    return kHandle;
}

FAKE_EXPORT void CfdiDoc_SetPACInfo(std::int32_t h, const char* a, const char* b)
{
    record("CfdiDoc_SetPACInfo", h, {a, b});
}

FAKE_EXPORT void CfdiDoc_SetStampingService(std::int32_t h, const char* a)
{
    record("CfdiDoc_SetStampingService", h, {a});
}

FAKE_EXPORT void CfdiDoc_SetComprobanteInfo_cfdi33(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
    const char* a9, const char* a10, const char* a11, const char* a12, const char* a13, const char* a14)
{
    record("CfdiDoc_SetComprobanteInfo_cfdi33", h, {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14});
}

FAKE_EXPORT void CfdiDoc_SetEmisorInfo_cfdi33(std::int32_t h, const char* a1, const char* a2, const char* a3)
{
    record("CfdiDoc_SetEmisorInfo_cfdi33", h, {a1, a2, a3});
}

FAKE_EXPORT void CfdiDoc_SetReceptorInfo_cfdi33(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5)
{
    record("CfdiDoc_SetReceptorInfo_cfdi33", h, {a1, a2, a3, a4, a5});
}

FAKE_EXPORT void CfdiDoc_AddConcepto_cfdi33(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
    const char* a9)
{
    record("CfdiDoc_AddConcepto_cfdi33", h, {a1, a2, a3, a4, a5, a6, a7, a8, a9});
}

FAKE_EXPORT void CfdiDoc_SetNomina12(std::int32_t h, const char* a1, const char* a2, const char* a3,
    const char* a4, const char* a5, const char* a6, const char* a7, const char* a8)
{
    record("CfdiDoc_SetNomina12", h, {a1, a2, a3, a4, a5, a6, a7, a8});
}

FAKE_EXPORT void CfdiDoc_Nomina12SetEmisor(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5)
{
    record("CfdiDoc_Nomina12SetEmisor", h, {a1, a2, a3, a4, a5});
}

FAKE_EXPORT void CfdiDoc_Nomina12SetReceptor(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
    const char* a9, const char* a10, const char* a11, const char* a12, const char* a13,
    const char* a14, const char* a15, const char* a16, const char* a17, const char* a18)
{
    record("CfdiDoc_Nomina12SetReceptor", h,
           {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18});
}

FAKE_EXPORT void CfdiDoc_Nomina12SetPercepciones(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5)
{
    record("CfdiDoc_Nomina12SetPercepciones", h, {a1, a2, a3, a4, a5});
}

FAKE_EXPORT void CfdiDoc_Nomina12AddPercepcion(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
    const char* a9, const char* a10, const char* a11)
{
    record("CfdiDoc_Nomina12AddPercepcion", h, {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11});
}

FAKE_EXPORT void CfdiDoc_Nomina12SetDeducciones(std::int32_t h, const char* a1, const char* a2)
{
    record("CfdiDoc_Nomina12SetDeducciones", h, {a1, a2});
}

FAKE_EXPORT void CfdiDoc_Nomina12AddOtroPago(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4, const char* a5, const char* a6, const char* a7, const char* a8)
{
    record("CfdiDoc_Nomina12AddOtroPago", h, {a1, a2, a3, a4, a5, a6, a7, a8});
}

FAKE_EXPORT void CfdiDoc_Nomina12AddDeduccion(std::int32_t h, const char* a1, const char* a2,
    const char* a3, const char* a4)
{
    record("CfdiDoc_Nomina12AddDeduccion", h, {a1, a2, a3, a4});
}

// Succeeds only with the password "ok", so a test can tell the argument reached it.
FAKE_EXPORT std::int32_t CfdiDoc_ProcesaDocumento(std::int32_t h, const char* cer, const char* key,
    const char* password, const char* output)
{
    record("CfdiDoc_ProcesaDocumento", h, {cer, key, password, output});
    // Any other password, null included, gives 3; numberResults expects 3 both for "mala" and for
    // a missing password.
    return password && std::string(password) == "ok" ? 0 : 3;
}

// 1: a text with a Windows-1252 letter; 2: the error text; 3: a buffer rewritten on every
// call, so only a copy taken at once keeps its value; anything else: no value.
FAKE_EXPORT const char* CfdiDoc_GetValue(std::int32_t h, std::int32_t index)
{
    // One buffer is shared by all calls, so index 3 overwrites it and a pointer from an earlier
    // call now reads the newer text.
    static std::string reused;
    static int calls = 0;
    // The index is logged as a decimal number, not through describe, because it is not text.
    g_log += "CfdiDoc_GetValue|" + std::to_string(h) + '|' + std::to_string(index) + '\n';
    switch (index) {
    case 1:
        // The bytes above 0x7f are meant as Windows-1252; textResults compares the decoded text.
        return "Timbrado en Le\xf3n \x93OK\x94";
    case 2:
        return "Sello inv\xe1lido";
    case 3:
        // The first call gives "valor 1" and the next "valor 2", both in the same storage.
        reused = "valor " + std::to_string(++calls);
        return reused.c_str();
    default:
        return nullptr;
    }
}

FAKE_EXPORT void CfdiDoc_Free(std::int32_t h)
{
    record("CfdiDoc_Free", h, {});
}

FAKE_EXPORT std::int32_t CfdiDoc_CerKeyMatch(std::int32_t h, const char* cer, const char* key, const char* password)
{
    record("CfdiDoc_CerKeyMatch", h, {cer, key, password});
    // Failure here is 1, while ProcesaDocumento gives 3, so the two exports can be told apart by
    // their code.
    return password && std::string(password) == "ok" ? 0 : 1;
}

FAKE_EXPORT void CfdiDoc_SetNoOverwrite(std::int32_t h, std::int32_t enabled)
{
    // enabled is logged as its integer value, so a true from the caller shows as 1.
    g_log += "CfdiDoc_SetNoOverwrite|" + std::to_string(h) + '|' + std::to_string(enabled) + '\n';
}

// 0 for any path, 2 (a missing argument) for none.
FAKE_EXPORT std::int32_t CfdiDoc_LeePendiente(std::int32_t h, const char* path)
{
    record("CfdiDoc_LeePendiente", h, {path});
    return path ? 0 : 2;
}

// 0 for the handle New gives, 1 (an unknown handle) for any other, so a test sees which crossed.
FAKE_EXPORT std::int32_t CfdiDoc_ProbarServicio(std::int32_t h)
{
    record("CfdiDoc_ProbarServicio", h, {});
    return h == kHandle ? 0 : 1;
}
