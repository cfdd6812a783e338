#include "qr.h"

#include "encoding.h"
#include "failure.h"
#include "output_files.h"
#include "qrcode.h"

#include <zlib.h>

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
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back((v >> 24) & 0xff);
    out.push_back((v >> 16) & 0xff);
    out.push_back((v >> 8) & 0xff);
    out.push_back(v & 0xff);
}

struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// 24-bit BMP: rows stored bottom-up, each padded to a multiple of 4 bytes. A module row gives
// kPixelsPerModule identical pixel rows, so each is drawn once and copied. The buffer is not
// zero-filled first: every byte is written, and clearing 180 kB only evicts the cache.
Bytes encodeBmp(const Modules& m) {
    const int size = m.pixels();
    const std::uint32_t rowBytes = (size * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * size;
    const std::uint32_t headerBytes = 14 + 40;
    Bytes out;
    out.size = headerBytes + pixelBytes;
    out.data.reset(new std::uint8_t[out.size]);
    std::uint8_t* p = out.data.get();
    *p++ = 'B';
    *p++ = 'M';
    p = putLe32(p, headerBytes + pixelBytes);
    p = putLe32(p, 0);
    p = putLe32(p, headerBytes);
    p = putLe32(p, 40);  // BITMAPINFOHEADER
    p = putLe32(p, size);
    p = putLe32(p, size);  // positive height: bottom-up
    p = putLe16(p, 1);
    p = putLe16(p, 24);
    p = putLe32(p, 0);  // BI_RGB
    p = putLe32(p, pixelBytes);
    p = putLe32(p, 2835);  // 72 dpi
    p = putLe32(p, 2835);
    p = putLe32(p, 0);
    putLe32(p, 0);
    std::uint8_t* pixels = out.data.get() + headerBytes;
    for (int moduleY = 0; moduleY < m.count; ++moduleY) {
        // Module row 0 is the top of the image, i.e. the last pixel rows of the file.
        std::uint8_t* first = pixels + static_cast<std::size_t>(size - (moduleY + 1) * kPixelsPerModule) * rowBytes;
        const std::uint8_t* modules = m.row(moduleY);
        for (int x = 0; x < m.count; ++x)
            std::memset(first + 3 * kPixelsPerModule * x, modules[x] ? 0 : 255, 3 * kPixelsPerModule);
        std::memset(first + 3 * size, 0, rowBytes - 3 * size);
        for (int k = 1; k < kPixelsPerModule; ++k) std::memcpy(first + k * rowBytes, first, rowBytes);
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

// 1-bit greyscale PNG (0 black, 1 white). The pixel rows repeating the one above carry the
// "Up" filter, so a reader's work per row stays trivial.
bool encodePng(const Modules& m, std::vector<std::uint8_t>& out) {
    constexpr std::uint8_t kFilterNone = 0, kFilterUp = 2;
    const int size = m.pixels();
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(size) + 7) / 8;  // filter byte + bits
    std::vector<std::uint8_t> scanlines(rowBytes * size, 0);
    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = scanlines.data() + rowBytes * y;
        if (y % kPixelsPerModule != 0) {
            row[0] = kFilterUp;
            continue;
        }
        row[0] = kFilterNone;
        const std::uint8_t* modules = m.row(y / kPixelsPerModule);
        for (int x = 0; x < size; ++x)
            if (!modules[x / kPixelsPerModule]) row[1 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    // Stored (uncompressed) deflate blocks: the file is a few kilobytes either way, and
    // compressing it cost more than the rest of the image.
    std::vector<std::uint8_t> compressed;
    compressed.reserve(scanlines.size() + scanlines.size() / 65535 * 5 + 16);
    compressed.push_back(0x78);  // zlib header: deflate, 32K window, no dictionary
    compressed.push_back(0x01);
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min<std::size_t>(scanlines.size() - offset, 65535);
        const bool last = offset + length == scanlines.size();
        compressed.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        compressed.push_back(length & 0xff);
        compressed.push_back((length >> 8) & 0xff);
        compressed.push_back(~length & 0xff);
        compressed.push_back((~length >> 8) & 0xff);
        compressed.insert(compressed.end(), scanlines.begin() + static_cast<std::ptrdiff_t>(offset),
                          scanlines.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < scanlines.size());
    putBe32(compressed, static_cast<std::uint32_t>(
                            adler32(adler32(0L, Z_NULL, 0), scanlines.data(), static_cast<uInt>(scanlines.size()))));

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

bool writeImages(const QrImages& images, const std::string& basePath, std::string* error) {
    const std::string shownBase = pathForMessages(basePath);
    try {
        placeOutputFiles({{basePath + ".bmp", shownBase + ".bmp", kQrImageDescription, images.bmpBytes(), false},
                          {basePath + ".png", shownBase + ".png", kQrImageDescription, images.pngBytes(), false}});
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

bool encodeQrImages(const std::string& text, QrImages* images, std::string* error) {
    const std::optional<qrcode::Symbol> symbol = qrcode::encodeBytes(text);
    if (!symbol) {
        if (error) *error = "No se pudo generar el c\xC3\xB3" "digo QR.";
        return false;
    }
    *images = encodeQrImages(*symbol);
    return true;
}

QrImages encodeQrImages(const qrcode::Symbol& symbol) {
    const Modules modules = modulesOf(symbol);
    QrImages images;
    encodePng(modules, images.png);
    Bytes bmp = encodeBmp(modules);
    images.bmp = std::move(bmp.data);
    images.bmpSize = bmp.size;
    return images;
}

bool writeQrImages(const std::string& text, const std::string& basePath, std::string* error) {
    QrImages images;
    if (!encodeQrImages(text, &images, error)) return false;
    return writeImages(images, basePath, error);
}

bool writeQrImages(const qrcode::Symbol& symbol, const std::string& basePath, std::string* error) {
    return writeImages(encodeQrImages(symbol), basePath, error);
}

}  // namespace cfdidoc
