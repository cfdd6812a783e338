#include "read_file.h"

#include "messages.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cfdidoc {

std::string readFailureReason(int error) {
    if (error == kNotRegularFile) return "no es un archivo regular";
    if (error == EFBIG) return "es demasiado grande";
    return systemReason(error);
}

#ifdef _WIN32

FileIdentity fileIdentity(const std::string&) { return {}; }

int readWholeFile(const std::string& path, std::string* bytes, std::size_t maxBytes) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) == 0) {
        if (info.st_mode & _S_IFDIR) return EISDIR;
        if (!(info.st_mode & _S_IFREG)) return kNotRegularFile;
        if (static_cast<unsigned long long>(info.st_size) > maxBytes) return EFBIG;
    }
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
// read again for every receipt. O_NONBLOCK keeps the open of a FIFO from waiting for a writer;
// the descriptor's own fstat then judges what was opened, not what a name pointed at earlier.
int readWholeFile(const std::string& path, std::string* bytes, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    bytes->clear();
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) error = errno;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    else if (!S_ISREG(info.st_mode)) error = kNotRegularFile;
    else if (static_cast<unsigned long long>(info.st_size) > maxBytes) error = EFBIG;
    char buffer[16384];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes->append(buffer, static_cast<std::size_t>(n));
            if (bytes->size() > maxBytes) error = EFBIG;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    ::close(fd);
    return error;
}

#endif

}  // namespace cfdidoc
