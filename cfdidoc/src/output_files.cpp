#include "output_files.h"

#include "CfdiDoc.h"
#include "failure.h"
#include "messages.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#endif
#endif

namespace cfdidoc {
namespace {

// ---------------------------------------------------------------- the platform's file calls

struct PathState {
    bool exists = false;
    const char* notRegular = nullptr;  // what it is instead, for the message; null when regular
    std::error_code error;             // the path could not be looked at
};

#ifdef _WIN32

std::error_code lastError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

bool alreadyExists(const std::error_code& e) {
    return e.value() == ERROR_FILE_EXISTS || e.value() == ERROR_ALREADY_EXISTS;
}

// A reparse point may be a symbolic link or a junction; either would send the write elsewhere.
PathState lookAt(const std::string& path) {
    PathState state;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            state.error = std::error_code(static_cast<int>(code), std::system_category());
        return state;
    }
    state.exists = true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) state.notRegular = "es un enlace simb\xC3\xB3lico";
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY) state.notRegular = "es una carpeta";
    else if (attributes & FILE_ATTRIBUTE_DEVICE) state.notRegular = "es un dispositivo";
    return state;
}

// CREATE_NEW fails on any existing name, a link included: nothing is opened but our own file.
std::error_code writeNewFile(const std::string& path, std::string_view bytes, bool durable, bool* created,
                             bool* forced) {
    *created = false;
    *forced = durable;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    *created = true;
    std::error_code error;
    while (!bytes.empty() && !error) {
        // Parenthesised: <windows.h> may define min as a macro.
        const DWORD chunk = static_cast<DWORD>((std::min)(bytes.size(), std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) error = lastError();
        bytes.remove_prefix(written);
    }
    if (!error && durable && !FlushFileBuffers(file)) error = lastError();
    if (!CloseHandle(file) && !error) error = lastError();
    return error;
}

std::error_code renameReplacing(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return lastError();
}

std::error_code hardLink(const std::string& existing, const std::string& newName) {
    if (CreateHardLinkA(newName.c_str(), existing.c_str(), nullptr)) return {};
    return lastError();
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on any name already taken.
std::error_code renameKeeping(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    return lastError();
}

// MOVEFILE_WRITE_THROUGH already made the rename durable.
std::error_code syncFolder(const std::string&) { return {}; }

void removeStrays(const std::string&, long) {}

void removeQuietly(const std::string& path) { DeleteFileA(path.c_str()); }

std::size_t folderEnd(const std::string& path) {
    const std::size_t at = path.find_last_of("/\\:");
    return at == std::string::npos ? 0 : at + 1;
}

#else

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

bool alreadyExists(const std::error_code& e) { return e.value() == EEXIST; }

// lstat, not stat: a symbolic link is judged as itself, never by what it points at.
PathState lookAt(const std::string& path) {
    PathState state;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) state.error = lastError();
        return state;
    }
    state.exists = true;
    if (S_ISLNK(info.st_mode)) state.notRegular = "es un enlace simb\xC3\xB3lico";
    else if (S_ISDIR(info.st_mode)) state.notRegular = "es una carpeta";
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) state.notRegular = "es un dispositivo";
    else if (S_ISFIFO(info.st_mode)) state.notRegular = "es una tuber\xC3\xAD" "a con nombre (FIFO)";
    else if (S_ISSOCK(info.st_mode)) state.notRegular = "es un socket";
    else if (!S_ISREG(info.st_mode)) state.notRegular = "no es un archivo regular";
    return state;
}

// Whether a file and the folder entry naming it must be forced to the disk to outlast a crash.
// Not on a memory-backed file system, which nothing outlasts and where forcing does nothing,
// nor on one mounted synchronously, where every write and every name already reached the disk
// when its call returned.
bool needsForcing(int fd) {
#ifdef __linux__
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;
    if (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC) return false;
    if (info.f_flags & ST_SYNCHRONOUS) return false;
#else
    (void)fd;
#endif
    return true;
}

// O_EXCL makes the name ours alone: an existing file, link or device there fails the open.
// O_NOFOLLOW guards systems where O_EXCL alone would still follow a final link.
// *forced: the file was forced to the disk, so its folder must be too once it has its name.
std::error_code writeNewFile(const std::string& path, std::string_view bytes, bool durable, bool* created,
                             bool* forced) {
    *created = false;
    *forced = false;
    // 0600: receipts carry employees' pay and personal data; only the issuing user reads them.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    *created = true;
    std::error_code error;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = lastError();
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!error && durable && needsForcing(fd)) {
        *forced = true;
        if (::fsync(fd) != 0) error = lastError();
    }
    if (::close(fd) != 0 && !error) error = lastError();
    return error;
}

std::error_code renameReplacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return lastError();
}

// Flags 0: the link is made to the name itself, never to what a symbolic link points at.
std::error_code hardLink(const std::string& existing, const std::string& newName) {
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, newName.c_str(), 0) == 0) return {};
    return lastError();
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

std::size_t folderEnd(const std::string& path) {
    const std::size_t at = path.find_last_of('/');
    return at == std::string::npos ? 0 : at + 1;
}

std::error_code renameKeeping(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    // The file system cannot rename without replacing: a hard link takes the name only while
    // it is free, and the temporary name then goes.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST) return lastError();
    // No hard links either: an empty file created exclusively reserves the name, and the
    // rename then replaces only that.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    const std::error_code error = lastError();
    ::unlink(to.c_str());
    return error;
}

std::error_code syncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code error;
    // Some file systems cannot force a folder; there is nothing more to do for them.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = lastError();
    ::close(fd);
    return error;
}

bool olderThan(const struct timespec& t, const struct timespec& limit) {
    return t.tv_sec < limit.tv_sec || (t.tv_sec == limit.tv_sec && t.tv_nsec < limit.tv_nsec);
}

// The change time is the test: a link made to a file (a backup kept while placing) or a write
// renews it, and no caller can set it back. A backup left behind is only ever of a QR image
// (the XML's rename is the last step and keeps no copy), which its XML gives again.
void removeStrays(const std::string& folder, long graceSeconds) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    struct timespec limit {};
    ::clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec -= graceSeconds;
    const int fd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    while (const struct dirent* entry = ::readdir(dir)) {
        if (!testing::isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != me) continue;
        if (!olderThan(info.st_ctim, limit) || !olderThan(info.st_mtim, limit)) continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

#endif

// ---------------------------------------------------------------- names and messages

constexpr std::string_view kTemporaryPrefix = ".cfdidoc-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryRandomBytes = 8;

// In the destination's folder, so that the final rename stays within one file system; random,
// so that no one can plant anything at the name beforehand; short, so that a long
// destination name does not push it past the system's limit.
std::string freshNameBeside(const std::string& destination) {
    unsigned char random[kTemporaryRandomBytes];
    if (RAND_bytes(random, sizeof random) != 1) {
        std::random_device device;
        for (auto& b : random) b = static_cast<unsigned char>(device());
    }
    static const char* hex = "0123456789abcdef";
    std::string name = destination.substr(0, folderEnd(destination));
    name += kTemporaryPrefix;
    for (unsigned char b : random) {
        name += hex[b >> 4];
        name += hex[b & 15];
    }
    name += kTemporarySuffix;
    return name;
}

std::string writeMessage(const OutputFile& file, const std::error_code& error) {
    return std::string("No se pudo escribir ") + file.description + " " + shown(file.shownPath) +
           ": " + systemReason(error) + ".";
}

Failure writeFailure(const OutputFile& file, const std::error_code& error) {
    return Failure(CFDIDOC_E_WRITE, writeMessage(file, error));
}

// A name taken with an exclusive create can collide only with a file someone else made;
// another random name then does.
constexpr int kNameAttempts = 16;

// Writes bytes under a fresh name beside the destination and returns that name; *forced as
// writeNewFile says it.
std::string writeTemporary(const OutputFile& file, bool* forced) {
    std::error_code error;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = freshNameBeside(file.path);
        bool created = false;
        error = writeNewFile(name, file.bytes, file.durable, &created, forced);
        if (!error) return name;
        if (created) removeQuietly(name);
        if (!alreadyExists(error)) break;
    }
    throw writeFailure(file, error);
}

// What an earlier file of the set held, kept until the whole set is in place.
struct Slot {
    std::string temporary;  // the new content, until renamed into place
    std::string backup;     // empty when the destination did not exist
    bool backupMoved = false;  // the old file was renamed away, not linked
    bool placed = false;
    bool forced = false;    // its content was forced to the disk; its name must be too
};

// A hard link keeps the old file at its name until the new one atomically replaces it; where
// the file system has no hard links the old file is renamed aside instead.
std::error_code keepPrevious(const OutputFile& file, Slot& slot) {
    std::error_code error;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = freshNameBeside(file.path);
        error = hardLink(file.path, name);
        if (!error) {
            slot.backup = name;
            return {};
        }
        if (!alreadyExists(error)) break;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // The empty file reserves the name; the rename then replaces only our own file.
        const std::string name = freshNameBeside(file.path);
        bool created = false;
        bool forced = false;
        error = writeNewFile(name, {}, false, &created, &forced);
        if (error) {
            if (created) removeQuietly(name);
            if (alreadyExists(error)) continue;
            return error;
        }
        error = renameReplacing(file.path, name);
        if (error) {
            removeQuietly(name);
            return error;
        }
        slot.backup = name;
        slot.backupMoved = true;
        return {};
    }
    return error;
}

void dropBackups(std::vector<Slot>& slots) {
    for (Slot& slot : slots)
        if (!slot.backup.empty()) removeQuietly(slot.backup);
}

// Puts every destination back as it was before the call and removes what the call made.
void rollBack(const std::vector<OutputFile>& files, std::vector<Slot>& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        if (!slot.placed && !slot.temporary.empty()) removeQuietly(slot.temporary);
        if (!slot.backup.empty()) {
            // Should this rename fail too, the old content stays under the backup's name
            // rather than being lost.
            if (slot.placed || slot.backupMoved) renameReplacing(slot.backup, files[i].path);
            else removeQuietly(slot.backup);
        } else if (slot.placed) {
            removeQuietly(files[i].path);
        }
    }
}

std::mutex& placeMutex() {
    static std::mutex mutex;
    return mutex;
}

testing::BeforePlaceHook& beforePlaceHook() {
    static testing::BeforePlaceHook hook;
    return hook;
}

}  // namespace

namespace {

// What lookAt found at the destination, or the refusal when it can't take a file.
PathState usableOrThrow(const OutputFile& file) {
    const PathState state = lookAt(file.path);
    if (state.error)
        throw Failure(CFDIDOC_E_WRITE, std::string("No se puede escribir ") + file.description + " " +
                                           shown(file.shownPath) + ": " + systemReason(state.error) + ".");
    if (state.exists && state.notRegular)
        throw Failure(CFDIDOC_E_WRITE, std::string("No se puede escribir ") + file.description + " " +
                                           shown(file.shownPath) + ": ya existe y " + state.notRegular +
                                           ", no un archivo regular.");
    return state;
}

Failure nameTaken(const OutputFile& file) {
    return Failure(CFDIDOC_E_OUTPUT_EXISTS, std::string("Ya existe ") + file.description + " " + shown(file.shownPath) +
                                                "; no se sobrescribe.");
}

constexpr long kDefaultStrayGraceSeconds = 5 * 60;

long& strayGraceSeconds() {
    static long seconds = kDefaultStrayGraceSeconds;
    return seconds;
}

}  // namespace

bool refuseUnusableOutput(const OutputFile& file) { return usableOrThrow(file).exists; }

void refuseUnusableOutputs(const std::vector<OutputFile>& files, Placement placement) {
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (usableOrThrow(*file).exists && placement == Placement::KeepExisting) throw nameTaken(*file);
    }
}

std::error_code placeOutputFiles(const std::vector<OutputFile>& files, Placement placement) {
    // An image before the last file is created at its own name when that name is free: its
    // appearance signals nothing (callers wait for the last file), the lock below keeps other
    // calls out, and an exclusive create never replaces anything. A temporary and a rename
    // would only make its name twice.
    auto direct = [&files](std::size_t i) { return !files[i].durable && i + 1 < files.size(); };

    // Written last first, for the same reason as refuseUnusableOutputs. The destinations are
    // judged once, just before each is put in place: a look beforehand would only repeat that one.
    std::vector<Slot> slots(files.size());
    std::size_t pending = files.size();
    try {
        for (; pending > 0; --pending) {
            Slot& slot = slots[pending - 1];
            if (!direct(pending - 1)) slot.temporary = writeTemporary(files[pending - 1], &slot.forced);
        }
    } catch (...) {
        for (std::size_t i = pending; i < files.size(); ++i)
            if (!slots[i].temporary.empty()) removeQuietly(slots[i].temporary);
        throw;
    }

    // Another call's files for the same names must go in all before or all after ours.
    std::lock_guard<std::mutex> lock(placeMutex());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputFile& file = files[i];
        Slot& slot = slots[i];
        std::error_code error;
        if (beforePlaceHook()) error = beforePlaceHook()(file.path);
        if (!error && direct(i)) {
            // The exclusive create is the look: it fails on anything already at the name.
            bool created = false;
            error = writeNewFile(file.path, file.bytes, false, &created, &slot.forced);
            if (!error) {
                slot.placed = true;
                continue;
            }
            if (created) removeQuietly(file.path);
            if (placement == Placement::Replace && alreadyExists(error)) {
                // Taken: judged and replaced below as any other file (a link or device is refused).
                error.clear();
                try {
                    slot.temporary = writeTemporary(file, &slot.forced);
                } catch (...) {
                    rollBack(files, slots);
                    throw;
                }
            }
        }
        if (placement == Placement::KeepExisting) {
            // The final step is the only look: it fails on anything already at the name.
            if (!error) error = renameKeeping(slot.temporary, file.path);
            if (error) {
                rollBack(files, slots);
                if (alreadyExists(error)) throw nameTaken(file);
                throw writeFailure(file, error);
            }
            slot.placed = true;
            continue;
        }
        bool exists = false;
        try {
            if (!error) exists = usableOrThrow(file).exists;
        } catch (...) {
            rollBack(files, slots);
            throw;
        }
        // The last file needs no copy of what it replaces: its rename is the final step.
        if (!error && i + 1 < files.size() && exists) error = keepPrevious(file, slot);
        if (!error) error = renameReplacing(slot.temporary, file.path);
        if (error) {
            rollBack(files, slots);
            throw writeFailure(file, error);
        }
        slot.placed = true;
    }
    dropBackups(slots);
    // Where the contents had to be forced, so do the names that now point at them.
    const bool forced = std::any_of(slots.begin(), slots.end(), [](const Slot& slot) { return slot.forced; });
    return forced ? syncFolderOf(files.back().path) : std::error_code();
}

std::error_code syncFolderOf(const std::string& path) { return syncFolder(path.substr(0, folderEnd(path))); }

void removeStrayTemporaries(const std::string& destination) {
    static std::mutex mutex;
    static std::map<std::string, std::chrono::steady_clock::time_point> lastLook;
    const std::string folder = destination.substr(0, folderEnd(destination));
    long grace = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        grace = strayGraceSeconds();
        const auto now = std::chrono::steady_clock::now();
        auto [at, fresh] = lastLook.try_emplace(folder, now);
        // A payroll run stamps hundreds of receipts into one folder; once per grace period is
        // enough to find what a killed run left.
        if (!fresh && now - at->second < std::chrono::seconds(grace)) return;
        at->second = now;
    }
    removeStrays(folder, grace);
}

namespace testing {
void setBeforePlaceHook(BeforePlaceHook hook) {
    std::lock_guard<std::mutex> lock(placeMutex());
    beforePlaceHook() = std::move(hook);
}

void setStrayGraceSeconds(long seconds) {
    strayGraceSeconds() = seconds < 0 ? kDefaultStrayGraceSeconds : seconds;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + 2 * kTemporaryRandomBytes + kTemporarySuffix.size() ||
        name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return false;
    const std::string_view random = name.substr(kTemporaryPrefix.size(), 2 * kTemporaryRandomBytes);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool forcesWritesIn(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool forces = needsForcing(fd);
    ::close(fd);
    return forces;
#endif
}
}  // namespace testing

}  // namespace cfdidoc
