#include "encoding.h"

#include <array>
#include <cstdint>

namespace cfdidoc {
namespace {

// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char toCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string cp1252ToUtf8(std::string_view text) {
    std::string out;
    cp1252ToUtf8Into(text, out);
    return out;
}

// Both directions copy runs of plain ASCII whole: receipts are nearly all ASCII, and the
// values handed back (seals, cadenas) run to kilobytes.
void cp1252ToUtf8Into(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() * 3);  // the longest UTF-8 form of a code page byte
    auto plain = [](unsigned char b) { return b < 0x80 && (b >= 0x20 || b == '\t' || b == '\n' || b == '\r'); };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
        out.append(text.data() + i, run - i);
        if (run == text.size()) break;
        const auto b = static_cast<unsigned char>(text[run]);
        if (b < 0x20) {
            out += ' ';
        } else if (b < 0xA0) {
            char32_t c = kHighControls[b - 0x80];
            if (c == 0) out += '?';
            else appendUtf8(out, c);
        } else {
            appendUtf8(out, b);
        }
        i = run + 1;
    }
}

std::string utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        auto b = static_cast<unsigned char>(text[i]);
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) { out += '?'; ++i; continue; }
        char32_t c = b & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) { valid = false; break; }
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) { valid = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!valid) { out += '?'; ++i; continue; }
        out += toCp1252(c);
        i += extra + 1;
    }
    return out;
}

std::string trimBlanks(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

namespace {

// Trimmed before converting: every byte up to the space becomes a blank once converted
// (control characters turn into spaces), so the result is the same and smaller to convert.
std::string_view trimmedCallerBytes(const char* text) {
    std::string_view v(text);
    auto blankOnceConverted = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!v.empty() && blankOnceConverted(v.front())) v.remove_prefix(1);
    while (!v.empty() && blankOnceConverted(v.back())) v.remove_suffix(1);
    return v;
}

}  // namespace

std::string callerText(const char* text) {
    if (text == nullptr) return {};
    return cp1252ToUtf8(trimmedCallerBytes(text));
}

std::string callerPath(const char* path) {
    if (path == nullptr) return {};
#ifdef _WIN32
    return trimBlanks(path);
#else
    return cp1252ToUtf8(trimmedCallerBytes(path));
#endif
}

}  // namespace cfdidoc
