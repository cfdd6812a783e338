#include "messages.h"

#include "encoding.h"

#include <algorithm>

namespace cfdidoc {

std::string shown(std::string_view utf8) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (characters == kShownCharacters) return std::string(utf8.substr(0, i)) + "\xE2\x80\xA6";
        ++characters;
    }
    return std::string(utf8);
}

std::string shownLines(const std::vector<std::string>& lines) {
    std::string text;
    const std::size_t shownCount = std::min(lines.size(), kShownLines);
    for (std::size_t i = 0; i < shownCount; ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    if (lines.size() > shownCount)
        text += "\n\xE2\x80\xA6 y " + std::to_string(lines.size() - shownCount) + " m\xC3\xA1s.";
    return text;
}

std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::string utcText(std::time_t t, const char* format) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[64];
    const std::size_t size = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, size);
}

std::string systemReason(const std::error_code& error) {
    std::string text = error.message();
#ifdef _WIN32
    // Windows words its reasons in the ANSI code page; messages are assembled in UTF-8.
    text = cp1252ToUtf8(text);
#endif
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' ||
                             text.back() == ' '))
        text.pop_back();
    return text;
}

std::string systemReason(int errnoValue) {
    return systemReason(std::error_code(errnoValue, std::generic_category()));
}

}  // namespace cfdidoc
