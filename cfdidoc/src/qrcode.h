#pragma once
// QR code symbols (ISO/IEC 18004, Model 2) for byte data at error correction level M: the only
// kind the verification URL needs. Written here because choosing the mask the way the standard
// asks (eight trial maskings, each scored) dominated a receipt's cost in the general encoder.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace cfdidoc::qrcode {

struct Symbol {
    int version = 0;  // 1..40
    int mask = 0;     // 0..7
    int width = 0;    // modules per side, quiet zone excluded: 17 + 4 * version
    std::vector<std::uint8_t> dark;  // width * width, top row first, 1 = dark

    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
};

// Byte mode, level M, the smallest version that holds the bytes. mask -1 picks the mask of
// lowest penalty (ISO/IEC 18004 7.8.3); 0..7 forces one. nullopt when the bytes exceed
// version 40 (2331 bytes) or mask is out of range.
std::optional<Symbol> encodeBytes(std::string_view bytes, int mask = -1);

// Penalty score of a finished symbol (rules N1 to N4); the encoder keeps the lowest.
int penalty(const Symbol& symbol);

}  // namespace cfdidoc::qrcode
