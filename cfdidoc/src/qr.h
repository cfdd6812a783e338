#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cfdidoc::qrcode {
struct Symbol;
}

namespace cfdidoc {

// SAT's verification URL for a stamped receipt: id=UUID, re, rr, tt (total as
// 10 integer digits, '.', 6 decimals) and fe (last 8 characters of the seal).
std::string verificationUrl(const std::string& uuid, const std::string& rfcEmisor,
                            const std::string& rfcReceptor, const std::string& total,
                            const std::string& sello);

// The QR code of a text (byte mode, error correction level M) as a 24-bit BMP and a 1-bit
// greyscale PNG, in memory.
struct QrImages {
    std::unique_ptr<std::uint8_t[]> bmp;
    std::size_t bmpSize = 0;
    std::vector<std::uint8_t> png;
    std::string_view bmpBytes() const { return {reinterpret_cast<const char*>(bmp.get()), bmpSize}; }
    std::string_view pngBytes() const { return {reinterpret_cast<const char*>(png.data()), png.size()}; }
};

// How messages call these images.
inline constexpr const char* kQrImageDescription = "la imagen del c\xC3\xB3" "digo QR";

// False with *error set when the text does not fit in a QR symbol.
bool encodeQrImages(const std::string& text, QrImages* images, std::string* error);
QrImages encodeQrImages(const qrcode::Symbol& symbol);

// Writes the images of text as basePath + ".bmp" and basePath + ".png", each placed as the
// receipt's files are (see output_files.h). False with *error set when encoding or writing
// fails; then neither file has changed.
bool writeQrImages(const std::string& text, const std::string& basePath, std::string* error);

// The same for a symbol already encoded.
bool writeQrImages(const qrcode::Symbol& symbol, const std::string& basePath, std::string* error);

}  // namespace cfdidoc
