#pragma once
#include <cstdint>

namespace cfdidoc {

class Document;

// The document behind a handle of the C interface; null when the handle is unknown. For the
// library's own code and its tests; callers outside use the handle.
Document* documentForHandle(int32_t handle);

}  // namespace cfdidoc
