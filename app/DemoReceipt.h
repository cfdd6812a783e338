#pragma once
// The first demo employee's receipt issued as an operator would, in the working folder: its
// period calculated and stored through the calculation form, then stamped through the receipt
// form (the sandbox, until a provider is configured). For the screenshots and the tests that
// need a receipt issued by the program's own forms; not part of the program.
#include <QDate>

namespace app {

// "Conceptos Automaticos" for the first employee: bonuses ticked, amounts and ISR calculated,
// lines stored.
void StoreFirstEmployeeLines();

// "Timbrar" for the first employee's stored lines over the fortnight ending `end`; the
// preview is skipped. The receipt form tells its outcome through the message adapter.
void StampFirstEmployee(const QDate& end);

}  // namespace app
