#include "qr.h"

#include <qrencode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace cfdidoc {

namespace {

constexpr int kQuietZoneModules = 4;  // the minimum readers expect around a QR symbol
constexpr int kPixelsPerModule = 4;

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

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// The symbol with its quiet zone, one byte per module (1 = dark), top row first. Images are
// drawn from this by whole rows: each module row becomes kPixelsPerModule identical pixel rows.
struct Modules {
    int count = 0;  // modules per side, quiet zone included
    std::vector<std::uint8_t> dark;
    int pixels() const { return count * kPixelsPerModule; }
    bool isDark(int pixelX, int pixelY) const {
        return dark[static_cast<std::size_t>(pixelY / kPixelsPerModule) * count + pixelX / kPixelsPerModule];
    }
};

Modules modulesOf(const QRcode& code) {
    Modules m;
    m.count = code.width + 2 * kQuietZoneModules;
    m.dark.assign(static_cast<std::size_t>(m.count) * m.count, 0);
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x)
            m.dark[static_cast<std::size_t>(y + kQuietZoneModules) * m.count + x + kQuietZoneModules] =
                code.data[y * code.width + x] & 1;
    return m;
}

void putLe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    putLe16(out, v & 0xffff);
    putLe16(out, v >> 16);
}
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back((v >> 24) & 0xff);
    out.push_back((v >> 16) & 0xff);
    out.push_back((v >> 8) & 0xff);
    out.push_back(v & 0xff);
}

// 24-bit BMP: rows stored bottom-up, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> encodeBmp(const Modules& m) {
    const int size = m.pixels();
    const std::uint32_t rowBytes = (size * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * size;
    const std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> out;
    out.reserve(headerBytes + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    putLe32(out, headerBytes + pixelBytes);
    putLe32(out, 0);
    putLe32(out, headerBytes);
    putLe32(out, 40);  // BITMAPINFOHEADER
    putLe32(out, size);
    putLe32(out, size);  // positive height: bottom-up
    putLe16(out, 1);
    putLe16(out, 24);
    putLe32(out, 0);  // BI_RGB
    putLe32(out, pixelBytes);
    putLe32(out, 2835);  // 72 dpi
    putLe32(out, 2835);
    putLe32(out, 0);
    putLe32(out, 0);
    std::vector<std::uint8_t> row(rowBytes, 0);
    for (int y = size - 1; y >= 0; --y) {
        if (y == size - 1 || (y + 1) % kPixelsPerModule == 0) {
            for (int x = 0; x < size; ++x) {
                const std::uint8_t v = m.isDark(x, y) ? 0 : 255;
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void putPngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the chunk type and data, not the length.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeStart,
                            static_cast<uInt>(out.size() - typeStart));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

// 1-bit greyscale PNG (0 black, 1 white), no filtering: a few kilobytes to deflate.
bool encodePng(const Modules& m, std::vector<std::uint8_t>& out) {
    const int size = m.pixels();
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(size) + 7) / 8;  // filter byte + bits
    std::vector<std::uint8_t> scanlines(rowBytes * size, 0);
    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = scanlines.data() + rowBytes * y;
        if (y % kPixelsPerModule != 0) {
            std::copy(row - rowBytes, row, row);
            continue;
        }
        for (int x = 0; x < size; ++x)
            if (!m.isDark(x, y)) row[1 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    uLongf compressedSize = compressBound(static_cast<uLong>(scanlines.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, scanlines.data(),
                  static_cast<uLong>(scanlines.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    compressed.resize(compressedSize);

    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(std::begin(signature), std::end(signature));
    std::vector<std::uint8_t> header;
    putBe32(header, size);
    putBe32(header, size);
    header.insert(header.end(), {1, 0, 0, 0, 0});  // depth 1, greyscale, deflate, adaptive, no interlace
    putPngChunk(out, "IHDR", header);
    putPngChunk(out, "IDAT", compressed);
    putPngChunk(out, "IEND", {});
    return true;
}

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (file) ok = std::fclose(file.release()) == 0 && ok;
    if (!ok && error) *error = "No se pudo escribir la imagen del código QR: " + path;
    return ok;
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

bool writeQrImages(const std::string& text, const std::string& basePath, std::string* error) {
    std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M));
    if (!code) {
        if (error) *error = "No se pudo generar el código QR.";
        return false;
    }
    const Modules modules = modulesOf(*code);
    std::vector<std::uint8_t> png;
    if (!encodePng(modules, png)) {
        if (error) *error = "No se pudo comprimir la imagen del código QR.";
        return false;
    }
    return writeFile(basePath + ".bmp", encodeBmp(modules), error) &&
           writeFile(basePath + ".png", png, error);
}

}  // namespace cfdidoc
