#pragma once
// Pending receipts settled when the program starts: each through the service and account it
// went to, a stamped one printed to its PDF, and the operator told what became of each.
class QWidget;

namespace cfdi {

// Does nothing when no receipt is pending. Blocks while the services answer.
void SettlePendingAtStart();

}  // namespace cfdi
