#include "gps/ui/triplogwindows.h"

namespace wl {

// Placeholders until the windows exist.
bool EditTripLogProperties(TTripLog&, QWidget*) { return false; }
void ShowTripLogDetailsTable(TTripLog&) {}
bool EditFilterParameters(QWidget*) { return false; }

}  // namespace wl
