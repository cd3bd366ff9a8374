#pragma once
// When a pasted or merged diagram has another cycle length in a timing plan
// than the document, the user chooses which one the plan keeps. The readers
// ask once per such plan.
#include <QString>

namespace wl {

// The texts of the question: the label with the plan's name and the two
// choices, the existing cycle first ("80 sec (existing diagram)").
struct SelectCycleTexts {
  QString Query;
  QString ExistingItem;
  QString PastedItem;
};
SelectCycleTexts PrepareSelectCycle(const QString& planName, double pastedCycle, double existingCycle);

// Shows the question; True keeps the existing cycle. The window layer
// installs the dialog; headless the existing cycle is kept, as when the
// dialog is closed without a change.
using SelectCycleFn = bool (*)(const QString& planName, double pastedCycle, double existingCycle);
void installSelectCycle(SelectCycleFn fn);
bool KeepExistingCycle(const QString& planName, double pastedCycle, double existingCycle);

}  // namespace wl
