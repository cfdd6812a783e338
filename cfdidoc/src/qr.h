#pragma once
#include <string>

namespace cfdidoc::qrcode {
struct Symbol;
}

namespace cfdidoc {

// SAT's verification URL for a stamped receipt: id=UUID, re, rr, tt (total as
// 10 integer digits, '.', 6 decimals) and fe (last 8 characters of the seal).
std::string verificationUrl(const std::string& uuid, const std::string& rfcEmisor,
                            const std::string& rfcReceptor, const std::string& total,
                            const std::string& sello);

// The QR code of a text (byte mode, error correction level M) as a 1-bit BMP, in memory.
struct QrBitmap {
    std::string bytes;
};

// How messages call this image.
inline constexpr const char* kQrImageDescription = "la imagen del c\xC3\xB3" "digo QR";

// False with *error set when the text does not fit in a QR symbol.
bool encodeQrBitmap(const std::string& text, QrBitmap* bitmap, std::string* error);
QrBitmap encodeQrBitmap(const qrcode::Symbol& symbol);

// Writes the bitmap of text as basePath + ".bmp", placed as the receipt's files are (see
// output_files.h). False with *error set when encoding or writing fails; then the file has
// not changed.
bool writeQrBitmap(const std::string& text, const std::string& basePath, std::string* error);

// The same for a symbol already encoded.
bool writeQrBitmap(const qrcode::Symbol& symbol, const std::string& basePath, std::string* error);

}  // namespace cfdidoc
