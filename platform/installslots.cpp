/*
 * Keeps one process-wide list of slot registrations and answers name queries from it. A slot's
 * state is not stored: its atDefault runs at each query, so the answer follows later installs.
 */
#include "platform/installslots.h"

#include <algorithm>
#include <vector>

namespace wl {

namespace {

// The name is kept as a pointer, so its text must outlive the list, as a string literal does.
struct Slot {
  const char* name;
  bool (*atDefault)();
};

// Filled during static initialisation, from whichever unit comes first.
std::vector<Slot>& registeredSlots() {
  static std::vector<Slot> registered;
  return registered;
}

QStringList names(bool onlyAtDefault) {
  QStringList out;
  for (const Slot& s : registeredSlots())
    if (!onlyAtDefault || s.atDefault()) out << QString::fromLatin1(s.name);
  out.sort();
  out.removeDuplicates();
  return out;
}

}  // namespace

InstallSlotRegistration::InstallSlotRegistration(const char* name, bool (*atDefault)()) {
  registeredSlots().push_back({name, atDefault});
}

QStringList InstallSlotNames() { return names(false); }
QStringList InstallSlotsAtDefault() { return names(true); }

}  // namespace wl
