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

// What tells one version of a file from another without reading it: device, inode, size and
// the modification and change times to the nanosecond. Unknown where the file cannot be looked
// at, and on systems without such times (Windows), where callers must read the file instead.
struct FileIdentity {
    bool known = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long modified = 0, modifiedNs = 0, changed = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(const std::string& path);

// The same, as a yes or no.
inline bool readFile(const std::string& path, std::string* bytes) { return readWholeFile(path, bytes) == 0; }

}  // namespace cfdidoc
