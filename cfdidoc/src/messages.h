#pragma once
// Pieces every Spanish message of the library is built from (UTF-8).
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace cfdidoc {

// Longest part of a value a message repeats: enough to recognise a path or a name, while a
// huge argument still gives a message a person can read.
inline constexpr std::size_t kShownCharacters = 60;

// A value as messages quote it: the whole value when it has at most kShownCharacters
// characters, otherwise its first kShownCharacters characters followed by "…". Characters,
// not bytes, so a letter is never cut in half.
std::string shown(std::string_view utf8);

// Most lines a message lists (one per offending node, say): a thousand bad nodes make a
// hundred kilobytes no one reads, and the first ones show what is wrong.
inline constexpr std::size_t kShownLines = 20;

// Lines joined by '\n', at most kShownLines of them, the rest counted on a last line:
// "… y 980 más.".
std::string shownLines(const std::vector<std::string>& lines);

// The text as a sentence, ending in a full stop (added when missing), so that another may
// follow it: a provider's refusal is quoted as it came, without one.
std::string sentence(std::string text);

// t in UTC as strftime's format gives it.
std::string utcText(std::time_t t, const char* format);

// The system's own words for why a file operation failed.
std::string systemReason(const std::error_code& error);
std::string systemReason(int errnoValue);

}  // namespace cfdidoc
