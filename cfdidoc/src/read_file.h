#pragma once
#include <cstddef>
#include <limits>
#include <string>

namespace cfdidoc {

// readWholeFile's answer when the name holds something other than a regular file or a folder
// (a FIFO, a device, a socket): such a thing could block the read or never end.
inline constexpr int kNotRegularFile = -1;

// The whole of a regular file into *bytes. 0 when it was read; otherwise the errno of the step
// that failed (ENOENT for a missing file, EISDIR for a folder), kNotRegularFile, or EFBIG once
// the file holds more than maxBytes (its size is looked at before reading; reading stops there
// too). Opened without blocking, so a FIFO planted at the name fails at once.
int readWholeFile(const std::string& path, std::string* bytes,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Why readWholeFile failed, in Spanish for kNotRegularFile and EFBIG, else the system's words.
std::string readFailureReason(int error);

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
