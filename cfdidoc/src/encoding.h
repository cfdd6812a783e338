#pragma once
// The library's callers speak Windows-1252; the XML and everything inside speaks UTF-8.
#include <string>
#include <string_view>

namespace cfdidoc {

// Bytes the code page leaves undefined become '?'; C0 controls other than tab, line feed and
// carriage return become a blank, since XML 1.0 cannot carry them even escaped.
std::string cp1252ToUtf8(std::string_view text);
// Same, written into out without reallocating it (out is reserved first), so that a secret
// leaves no stray copy in freed memory.
void cp1252ToUtf8Into(std::string_view text, std::string& out);
// Characters without a Windows-1252 byte (and malformed UTF-8) become '?'.
std::string utf8ToCp1252(std::string_view text);

// Drops surrounding blanks, tabs and line breaks (callers pass right-aligned numbers).
std::string trimBlanks(std::string_view text);

// A caller's optional text: null is absent; the result is UTF-8 without surrounding blanks.
std::string callerText(const char* text);

// A caller's path as the platform's file functions want it (UTF-8 on POSIX, the code page's
// bytes on Windows).
std::string callerPath(const char* path);

}  // namespace cfdidoc
