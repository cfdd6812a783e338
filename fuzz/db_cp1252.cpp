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
    if (decoded.size() > typed.size()) __builtin_trap();
    for (qsizetype i = 0; i < decoded.size(); ++i)
        if (decoded[i] != QLatin1Char('?') && decoded[i] != typed[i]) __builtin_trap();
    return 0;
}
