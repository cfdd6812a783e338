#pragma once

namespace masterdata {
// Registers the pictures of the master-data forms; safe to call more than once.
void InitResources();
}  // namespace masterdata
