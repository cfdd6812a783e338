#pragma once
// The files a call leaves on disk. Each is written under a fresh name of its own in the
// destination's folder and renamed into place only once every one of them is complete, or
// (an image before the last file, whose name is free) created at its own name exclusively, so
// that nothing is ever written through a link or into a device planted at a predictable
// name, two calls writing the same names never mix their files, and a failure leaves what
// was there before as it was.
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
    // it (and which callers delete once they have shown them).
    bool durable;
};

// Throws Failure(CFDIDOC_E_WRITE) when the path exists and is not a regular file (a folder, a
// device, a FIFO, a symbolic link to anything), or cannot be looked at. A missing path is fine.
void refuseUnusableOutput(const OutputFile& file);
// The same for each file, the last one first: a fault shared by all of them (a path too long,
// a missing folder) is reported against the file the caller asked for.
void refuseUnusableOutputs(const std::vector<OutputFile>& files);

// Places the files in the order given; the last one is the one whose appearance callers take
// for success, so it is renamed into place last. Throws Failure(CFDIDOC_E_WRITE) naming the
// file and the system's reason; then every destination holds what it held before (or is still
// absent) and no temporary file remains. Calls from different threads are placed one after
// the other, never interleaved.
void placeOutputFiles(const std::vector<OutputFile>& files);

namespace testing {
// Called with each destination just before its file is put in place, renamed or created there
// (under the lock that keeps concurrent calls apart). A non-zero result is taken as that
// step's failure.
// Empty by default; tests set it to make a rename fail part-way.
using BeforePlaceHook = std::function<std::error_code(const std::string& destination)>;
void setBeforePlaceHook(BeforePlaceHook hook);
}  // namespace testing

}  // namespace cfdidoc
