#pragma once

namespace app {
// Pictures compiled into the shell library; a static library's resources must be
// registered explicitly before first use. Safe to call more than once.
void InitResources();
}  // namespace app
