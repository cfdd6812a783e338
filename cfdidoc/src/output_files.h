#pragma once
// The files a call leaves on disk. Each is written under a fresh name of its own in the
// destination's folder (mode 0600) and renamed into place only once every one of them is
// complete, so that nothing is ever written through a link or into a device planted at a
// predictable name, two calls writing the same names never mix their files, and a failure
// leaves what was there before as it was. An image placed before the last file is instead
// created at its own name, exclusively, when that name is free (see placeOutputFiles).
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace cfdidoc {

struct OutputFile {
    std::string path;         // as the platform's file functions want it
    std::string shownPath;    // UTF-8, as messages name it
    const char* description;  // what it is, in a message: "el archivo", "la imagen del código QR"
    std::string_view bytes;   // must outlive the call
    // Forced to the disk before it takes its name, so that after a crash the name holds the
    // whole file or the previous one. That costs a disk round trip per file, several times the
    // rest of a sandbox receipt: worth it for the stamped XML, not for images made again from
    // it (and which callers delete once they have shown them). Nothing is forced on a
    // memory-backed file system (tmpfs), nor on one mounted synchronously, which already is.
    bool durable;
};

// Replace: a regular file at a destination is replaced (atomically, by rename).
// KeepExisting: nothing at a destination is ever replaced, even a file that appears between
// any look and the final step: each file takes its name only while the name is free.
enum class Placement { Replace, KeepExisting };

// Throws Failure(CFDIDOC_E_WRITE) when the path exists and is not a regular file (a folder, a
// device, a FIFO, a symbolic link to anything), or cannot be looked at. A missing path is fine.
// Returns whether a (regular) file is there.
bool refuseUnusableOutput(const OutputFile& file);
// The same for each file, the last one first: a fault shared by all of them (a path too long,
// a missing folder) is reported against the file the caller asked for. With KeepExisting,
// anything at all at a name is refused with CFDIDOC_E_OUTPUT_EXISTS instead.
void refuseUnusableOutputs(const std::vector<OutputFile>& files, Placement placement = Placement::Replace);

// Places the files in the order given; the last one is the one whose appearance callers take
// for success, so it is renamed into place last. A file that is not durable and not the last
// (the QR image) is created at its own name when that is free, and otherwise placed as the
// others are. Then, where a durable file was forced to the disk, the folder itself is too, so
// that the new names survive a crash; that step's failure is returned (the files are in place
// all the same). Throws Failure(CFDIDOC_E_WRITE) naming the file and the system's
// reason, or with KeepExisting Failure(CFDIDOC_E_OUTPUT_EXISTS) naming the name found taken;
// then every destination holds what it held before (or is still absent) and no temporary file
// remains. Calls from different threads are placed one after the other, never interleaved.
std::error_code placeOutputFiles(const std::vector<OutputFile>& files, Placement placement = Placement::Replace);

// Forces the folder holding path to the disk: a rename or a removal there is durable only then.
std::error_code syncFolderOf(const std::string& path);

// Removes what a killed process left in the folder of destination: regular files of this
// user named as the library names its temporaries, unchanged for longer than a grace period
// (a live call keeps its temporaries for moments only). Looks at a folder at most once per
// grace period per process; failures are ignored.
void removeStrayTemporaries(const std::string& destination);

namespace testing {
// Called with each destination just before it is looked at and put in place (with
// KeepExisting, or for an image created at its own name: just before the final step that
// takes the name), under the lock that keeps concurrent calls apart. A non-zero result is taken as that step's failure.
// Empty by default; tests set it to make a rename fail part-way.
using BeforePlaceHook = std::function<std::error_code(const std::string& destination)>;
void setBeforePlaceHook(BeforePlaceHook hook);
// The grace period of removeStrayTemporaries, in seconds; a negative value restores the default.
void setStrayGraceSeconds(long seconds);
// Whether name is one the library gives its temporaries.
bool isTemporaryName(std::string_view name);
// Whether a durable file written in folder is forced to the disk, and the folder after it.
bool forcesWritesIn(const std::string& folder);
}  // namespace testing

}  // namespace cfdidoc
