// The program's Windows-1252 codec (db/Cp1252): every byte string survives a round trip, the
// five undefined bytes included, and any text converts to bytes that read back as the text
// wherever the code page has its characters.
#include "db/Cp1252.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = db::fromCp1252(bytes);
    if (db::toCp1252(text) != bytes) __builtin_trap();

    // The same bytes taken as UTF-8 (what a form or the database may hand over).
    const QString typed = QString::fromUtf8(bytes);
    const QByteArray encoded = db::toCp1252(typed);
    const QString decoded = db::fromCp1252(encoded);
    // One byte per character: a character outside the code page (a surrogate pair among them)
    // is one '?'.
    qsizetype at = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (at >= typed.size()) __builtin_trap();
        const bool pair = typed[at].isHighSurrogate() && at + 1 < typed.size() && typed[at + 1].isLowSurrogate();
        if (decoded[i] != QLatin1Char('?') && (pair || decoded[i] != typed[at])) __builtin_trap();
        at += pair ? 2 : 1;
    }
    if (at != typed.size()) __builtin_trap();
    return 0;
}
