#pragma once
// The services the program does not have: each routine below is empty while
// the subsystem that provides it does not exist, and an empty routine is "not
// available". The start-up, the close query and the file dispatcher call
// them through here: a step that is not available is skipped, its command
// stays disabled and a file of its kind is answered with "... is not
// available yet". Each routine is an install slot of its own.
#include "platform/prompt.h"

#include <QString>
#include <functional>

namespace wl {

class TDiagramForm;
class TGPSReceiver;

struct NotAvailableServices {
  // Other file kinds.
  // Reads a diagram file's timing plans (signature version) and appends them
  // to the document.
  std::function<void(const QString& fileName, int version)> MergeLoadedTimingPlans;

  // Live GPS: each fix for the intersection-crossing check and the
  // diagrams' marker; the crossing check starts over with each start and
  // stop.
  std::function<void(TGPSReceiver& receiver)> CheckIntersectionCrossing;
  std::function<void(TGPSReceiver& receiver)> UpdateGPSMarker;
  std::function<void()> ResetCrossingTracker;

  // Commands of windows the program does not have yet: the cycle timer
  // (ticked or not), the preferences dialog.
  std::function<void(bool on)> ToggleCycleTimer;
  std::function<void()> ShowPreferences;
};

NotAvailableServices& notAvailableServices();

}  // namespace wl
