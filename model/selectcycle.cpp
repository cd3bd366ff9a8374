/*
 * Words the cycle length question and passes the choice to an installable function, so this code
 * needs no dialog of its own.
 */
#include "model/selectcycle.h"

#include "platform/installslots.h"

namespace wl {

namespace {

SelectCycleFn& installed() {
  static SelectCycleFn fn = nullptr;
  return fn;
}

}  // namespace

SelectCycleTexts PrepareSelectCycle(const QString& planName, double pastedCycle, double existingCycle) {
  SelectCycleTexts t;
  // The name is inserted by text replacement, not as a format argument, so percent signs in it
  // stay literal.
  t.Query = QStringLiteral(
                "The cycle length in timing plan \"%s\" of the diagram(s) being pasted or merged is not the same as "
                "the current cycle length.\r\nWhich cycle length would you like to use?")
                .replace(QStringLiteral("%s"), planName);
  // Whole seconds only: 79.6 shows as 80 sec.
  t.ExistingItem = QString::asprintf("%.0f sec", existingCycle) + QStringLiteral(" (existing diagram)");
  t.PastedItem = QString::asprintf("%.0f sec", pastedCycle) + QStringLiteral(" (merged or pasted diagram)");
  return t;
}

void installSelectCycle(SelectCycleFn fn) { installed() = fn; }
const InstallSlotRegistration selectCycleSlot("installSelectCycle", [] { return installed() == nullptr; });

// The installed function's answer is returned unchanged; both cycles are passed in seconds.
bool KeepExistingCycle(const QString& planName, double pastedCycle, double existingCycle) {
  return installed() ? installed()(planName, pastedCycle, existingCycle) : true;
}

}  // namespace wl
