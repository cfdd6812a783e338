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

// Writes the QR code of text (byte mode, error correction level M) as basePath + ".bmp"
// (24-bit BMP) and basePath + ".png". False with *error set when encoding or writing fails.
bool writeQrImages(const std::string& text, const std::string& basePath, std::string* error);

// The same for a symbol already encoded.
bool writeQrImages(const qrcode::Symbol& symbol, const std::string& basePath, std::string* error);

}  // namespace cfdidoc
