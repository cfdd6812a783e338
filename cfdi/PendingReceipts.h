#pragma once
// Receipts settled when the program starts: those on disk the record does not know are
// recorded, pending ones settled (each through the service and account it went to), a stamped
// one printed to its PDF, and the operator told in one message what became of each.
#include "db/Receipts.h"

#include <QList>

namespace cfdi {

struct StampingAccount;

// Does nothing when there is nothing to settle. Blocks while the services answer.
void SettlePendingAtStart();

// Before pending receipts of an older version, which do not say where they were sent, go to
// `account`: asks the operator when the record names more than one provider's account, since
// any of them may have been it. True to send them.
bool ConfirmAccountForOlderPending(const QList<db::IssuedReceipt>& pending, const StampingAccount& account);

}  // namespace cfdi
