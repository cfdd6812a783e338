#pragma once
#include <string>

namespace cfdidoc {

// Folder of the binary that holds this library's code (the shared library, or the program
// it is linked into statically), without a trailing separator. Files shipped beside the
// library are found from here, never from the working directory. Empty when unknown.
std::string moduleDirectory();

}  // namespace cfdidoc
