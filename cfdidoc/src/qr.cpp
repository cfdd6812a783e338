#include "qr.h"

#include "encoding.h"
#include "failure.h"
#include "output_files.h"
#include "qrcode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace cfdidoc {

namespace {

constexpr int kQuietZoneModules = 4;  // the minimum readers expect around a QR symbol
constexpr int kPixelsPerModule = 4;

// Paths reach this file in the platform's form; messages are UTF-8.
std::string pathForMessages(const std::string& path) {
#ifdef _WIN32
    return cp1252ToUtf8(path);
#else
    return path;
#endif
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// An RFC may hold '&' (and 'Ñ'): left bare, '&' would end the query parameter early.
std::string percentEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "1234.5" -> "0000001234.500000". Longer integer parts are kept whole rather than cut.
std::string totalField(const std::string& total) {
    std::string text;
    for (char c : total)
        if (c != ' ') text += c;
    const auto dot = text.find('.');
    std::string integer = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (integer.empty()) integer = "0";
    if (integer.size() < 10) integer.insert(0, 10 - integer.size(), '0');
    fraction.resize(6, '0');
    return integer + "." + fraction;
}

// The symbol with its quiet zone, one byte per module (1 = dark), top row first. Images are
// drawn from this by whole rows: each module row becomes kPixelsPerModule identical pixel rows.
struct Modules {
    int count = 0;  // modules per side, quiet zone included
    std::vector<std::uint8_t> dark;
    int pixels() const { return count * kPixelsPerModule; }
    const std::uint8_t* row(int moduleY) const { return dark.data() + static_cast<std::size_t>(moduleY) * count; }
};

Modules modulesOf(const qrcode::Symbol& symbol) {
    Modules m;
    m.count = symbol.width + 2 * kQuietZoneModules;
    m.dark.assign(static_cast<std::size_t>(m.count) * m.count, 0);
    for (int y = 0; y < symbol.width; ++y)
        std::memcpy(m.dark.data() + static_cast<std::size_t>(y + kQuietZoneModules) * m.count + kQuietZoneModules,
                    symbol.dark.data() + static_cast<std::size_t>(y) * symbol.width, static_cast<std::size_t>(symbol.width));
    return m;
}

std::uint8_t* putLe16(std::uint8_t* out, std::uint32_t v) {
    out[0] = v & 0xff;
    out[1] = (v >> 8) & 0xff;
    return out + 2;
}
std::uint8_t* putLe32(std::uint8_t* out, std::uint32_t v) { return putLe16(putLe16(out, v & 0xffff), v >> 16); }

// One pixel row of a module row at one bit per pixel, first pixel in the high bit, light set.
// Four pixels per module make two modules a byte.
static_assert(kPixelsPerModule == 4, "packLightBits packs two modules per byte");
void packLightBits(const std::uint8_t* modules, int pixels, std::uint8_t* out) {
    const int count = pixels / kPixelsPerModule;
    for (int x = 0; x + 1 < count; x += 2)
        *out++ = static_cast<std::uint8_t>((modules[x] ? 0 : 0xf0) | (modules[x + 1] ? 0 : 0x0f));
    if (count % 2) *out = modules[count - 1] ? 0 : 0xf0;
}

// 1-bit BMP with a two-colour palette (0 black, 1 white): rows stored bottom-up, each padded
// to a multiple of 4 bytes. A QR symbol has two colours; at 24 bits the file was 24 times the
// size and its writing cost more than the rest of the stamp's ending.
std::string encodeBmp(const Modules& m) {
    const int size = m.pixels();
    const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(size) + 31) / 32) * 4;
    const std::uint32_t pixelBytes = rowBytes * size;
    const std::uint32_t headerBytes = 14 + 40 + 2 * 4;  // file header, BITMAPINFOHEADER, palette
    std::string out(headerBytes + pixelBytes, '\0');
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(out.data());
    *p++ = 'B';
    *p++ = 'M';
    p = putLe32(p, headerBytes + pixelBytes);
    p = putLe32(p, 0);
    p = putLe32(p, headerBytes);
    p = putLe32(p, 40);  // BITMAPINFOHEADER
    p = putLe32(p, size);
    p = putLe32(p, size);  // positive height: bottom-up
    p = putLe16(p, 1);
    p = putLe16(p, 1);
    p = putLe32(p, 0);  // BI_RGB
    p = putLe32(p, pixelBytes);
    p = putLe32(p, 2835);  // 72 dpi
    p = putLe32(p, 2835);
    p = putLe32(p, 2);  // colours in the palette
    p = putLe32(p, 2);  // both of them matter
    p = putLe32(p, 0x000000);  // palette entries are blue, green, red, reserved
    putLe32(p, 0xffffff);
    std::uint8_t* pixels = reinterpret_cast<std::uint8_t*>(out.data()) + headerBytes;
    for (int moduleY = 0; moduleY < m.count; ++moduleY) {
        // Module row 0 is the top of the image, i.e. the last pixel rows of the file.
        std::uint8_t* first = pixels + static_cast<std::size_t>(size - (moduleY + 1) * kPixelsPerModule) * rowBytes;
        packLightBits(m.row(moduleY), size, first);
        for (int k = 1; k < kPixelsPerModule; ++k) std::memcpy(first + k * rowBytes, first, rowBytes);
    }
    return out;
}

bool writeBitmap(const QrBitmap& bitmap, const std::string& basePath, std::string* error) {
    const std::string shownBase = pathForMessages(basePath);
    try {
        placeOutputFiles({{basePath + ".bmp", shownBase + ".bmp", kQrImageDescription, bitmap.bytes, false}});
        return true;
    } catch (const Failure& f) {
        if (error) *error = f.what();
        return false;
    }
}

}  // namespace

std::string verificationUrl(const std::string& uuid, const std::string& rfcEmisor,
                            const std::string& rfcReceptor, const std::string& total,
                            const std::string& sello) {
    // fe stays as SAT prints it (base64 tail, '=' included); its readers expect it raw.
    const std::string fe = sello.size() > 8 ? sello.substr(sello.size() - 8) : sello;
    return "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=" + uuid +
           "&re=" + percentEncode(rfcEmisor) + "&rr=" + percentEncode(rfcReceptor) +
           "&tt=" + totalField(total) + "&fe=" + fe;
}

bool encodeQrBitmap(const std::string& text, QrBitmap* bitmap, std::string* error) {
    const std::optional<qrcode::Symbol> symbol = qrcode::encodeBytes(text);
    if (!symbol) {
        if (error) *error = "No se pudo generar el c\xC3\xB3" "digo QR.";
        return false;
    }
    *bitmap = encodeQrBitmap(*symbol);
    return true;
}

QrBitmap encodeQrBitmap(const qrcode::Symbol& symbol) { return {encodeBmp(modulesOf(symbol))}; }

bool writeQrBitmap(const std::string& text, const std::string& basePath, std::string* error) {
    QrBitmap bitmap;
    if (!encodeQrBitmap(text, &bitmap, error)) return false;
    return writeBitmap(bitmap, basePath, error);
}

bool writeQrBitmap(const qrcode::Symbol& symbol, const std::string& basePath, std::string* error) {
    return writeBitmap(encodeQrBitmap(symbol), basePath, error);
}

}  // namespace cfdidoc
