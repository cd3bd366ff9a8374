/*
 * Keeps the one shared hook and registers both of its routines, each with a check that is true
 * while that routine is empty.
 */
#include "gps/triplogpointhint.h"

#include "platform/installslots.h"

namespace wl {

TTripLogPointHintHook& TripLogPointHint() {
  static TTripLogPointHintHook hook;
  return hook;
}

namespace {

const InstallSlotRegistration armSlot("TTripLogPointHintHook::Arm", [] { return !TripLogPointHint().Arm; });
const InstallSlotRegistration cancelSlot("TTripLogPointHintHook::Cancel", [] { return !TripLogPointHint().Cancel; });

}  // namespace

}  // namespace wl
