#include "read_file.h"

#include <cerrno>
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cfdidoc {

#ifdef _WIN32

FileIdentity fileIdentity(const std::string&) { return {}; }

int readWholeFile(const std::string& path, std::string* bytes, std::size_t maxBytes) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno != 0 ? errno : EIO;
    bytes->clear();
    char buffer[16384];
    std::size_t n;
    int error = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->append(buffer, n);
        if (bytes->size() > maxBytes) {
            error = EFBIG;
            break;
        }
    }
    if (error == 0 && std::ferror(file)) error = errno != 0 ? errno : EIO;
    std::fclose(file);
    return error;
}

#else

FileIdentity fileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    FileIdentity id;
    id.known = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = static_cast<unsigned long long>(info.st_size);
    id.modified = info.st_mtim.tv_sec;
    id.modifiedNs = info.st_mtim.tv_nsec;
    id.changed = info.st_ctim.tv_sec;
    id.changedNs = info.st_ctim.tv_nsec;
    return id;
}

// Plain descriptors: stdio adds a stat and a read per file, and the certificate and key are
// read again for every receipt.
int readWholeFile(const std::string& path, std::string* bytes, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    bytes->clear();
    char buffer[16384];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes->append(buffer, static_cast<std::size_t>(n));
            if (bytes->size() > maxBytes) {
                error = EFBIG;
                break;
            }
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

#endif

}  // namespace cfdidoc
