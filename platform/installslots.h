#pragma once
// The install slots of every layer: the places where a lower layer takes the
// routine, object or event sink an upper layer gives it (message boxes,
// document events, dialogs of the model, ...). Each slot registers its name
// and whether it still holds its default (the stand-in that answers while
// nothing is installed), so that a program's composition can be checked for
// a slot it forgot to fill.
#include <QStringList>

#include <functional>
#include <type_traits>

namespace wl {

// One slot, registered at static initialisation: a namespace-scope object
// beside the slot, named after its install routine.
class InstallSlotRegistration {
public:
  InstallSlotRegistration(const char* name, bool (*atDefault)());
};

// Every registered slot, sorted by name.
QStringList InstallSlotNames();
// The registered slots that hold their default, sorted by name.
QStringList InstallSlotsAtDefault();

// Installs values through an install routine for the life of the guard. At
// its end the routine gets empty values (nullptr), which gives every slot
// its default again, also when a test assertion failed in between. The
// composition roots keep theirs for the life of the program.
class ScopedInstall {
public:
  template <typename... Args>
  explicit ScopedInstall(void (*install)(Args...), std::type_identity_t<Args>... values)
      : restore_([install] { install(Args{}...); }) {
    install(values...);
  }
  // For a slot whose earlier content must come back instead of its default:
  // runs install now and restore at the end.
  ScopedInstall(const std::function<void()>& install, std::function<void()> restore) : restore_(std::move(restore)) {
    install();
  }
  ~ScopedInstall() {
    if (restore_) restore_();
  }
  ScopedInstall(ScopedInstall&& other) noexcept : restore_(std::move(other.restore_)) { other.restore_ = nullptr; }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;
  ScopedInstall& operator=(ScopedInstall&&) = delete;

private:
  std::function<void()> restore_;
};

}  // namespace wl
