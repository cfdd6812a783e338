// The library's Windows-1252 codec both ways, with the properties callers rely on: a caller's
// text converts to UTF-8 that converts back to the same bytes (but for the bytes it replaces),
// and message quotes never cut a character.
#include "encoding.h"
#include "fuzz_support.h"
#include "messages.h"

#include <cstring>

namespace {

// The bytes cp1252ToUtf8 keeps: not a C0 control other than tab, line feed and carriage
// return, nor one of the five the code page leaves undefined.
bool kept(unsigned char b) {
    if (b < 0x20) return b == '\t' || b == '\n' || b == '\r';
    return b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = cfdidoc::cp1252ToUtf8(bytes);
    std::string expected = bytes;
    for (char& c : expected)
        if (!kept(static_cast<unsigned char>(c))) c = static_cast<unsigned char>(c) < 0x20 ? ' ' : '?';
    if (cfdidoc::utf8ToCp1252(utf8) != expected) __builtin_trap();

    // The other way from any bytes, malformed UTF-8 included.
    const std::string back = cfdidoc::utf8ToCp1252(bytes);
    if (back.size() > bytes.size()) __builtin_trap();
    (void)cfdidoc::trimBlanks(bytes);

    // As an export's argument: the text up to its first NUL.
    (void)cfdidoc::callerText(bytes.c_str());
    (void)cfdidoc::callerPath(bytes.c_str());

    const std::string quoted = cfdidoc::shown(utf8);
    if (quoted.size() < utf8.size() && quoted.compare(0, quoted.size() - 3, utf8, 0, quoted.size() - 3) != 0)
        __builtin_trap();
    return 0;
}
