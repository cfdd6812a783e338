#include "masterdata/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerMasterdataResources() { Q_INIT_RESOURCE(masterdata); }

namespace masterdata {
void InitResources()
{
    static const bool done = (registerMasterdataResources(), true);
    Q_UNUSED(done);
}
}  // namespace masterdata
