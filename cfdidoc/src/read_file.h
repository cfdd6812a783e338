#pragma once
#include <cstddef>
#include <limits>
#include <string>

namespace cfdidoc {

// The whole file into *bytes. 0 when it was read; otherwise the errno of the step that failed
// (ENOENT for a missing file), so that a message can say why, or EFBIG once the file holds
// more than maxBytes (reading stops there).
int readWholeFile(const std::string& path, std::string* bytes,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// The same, as a yes or no.
inline bool readFile(const std::string& path, std::string* bytes) { return readWholeFile(path, bytes) == 0; }

}  // namespace cfdidoc
