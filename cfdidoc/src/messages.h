#pragma once
// Pieces every Spanish message of the library is built from (UTF-8).
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

namespace cfdidoc {

// Longest part of a value a message repeats: enough to recognise a path or a name, while a
// huge argument still gives a message a person can read.
inline constexpr std::size_t kShownCharacters = 60;

// A value as messages quote it: the whole value when it has at most kShownCharacters
// characters, otherwise its first kShownCharacters characters followed by "…". Characters,
// not bytes, so a letter is never cut in half.
std::string shown(std::string_view utf8);

// t in UTC as strftime's format gives it.
std::string utcText(std::time_t t, const char* format);

// The system's own words for why a file operation failed.
std::string systemReason(const std::error_code& error);
std::string systemReason(int errnoValue);

}  // namespace cfdidoc
