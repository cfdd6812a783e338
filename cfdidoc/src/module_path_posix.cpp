// Compiled on every platform so a folder glob can take it; only POSIX builds get a body.
#ifndef _WIN32

#include "module_path.h"

#include <dlfcn.h>

namespace cfdidoc {

std::string moduleDirectory() {
    Dl_info info{};
    // Any address inside this module does; the function's own is always there.
    if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace cfdidoc

#endif
