#include "Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAppResources() { Q_INIT_RESOURCE(app); }

namespace app {
void InitResources()
{
    static const bool done = (registerAppResources(), true);
    Q_UNUSED(done);
}
}  // namespace app
