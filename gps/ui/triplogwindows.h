#pragma once
// The trip-log windows the GPS View's trip list opens: the properties of
// one log, its points table, and the limits of the suspicious-point filter.
class QWidget;

namespace wl {

class TTripLog;

// "Trip Log Properties", modal, for one log. True when Apply or OK changed
// the log at least once (each change is its own undo step).
bool EditTripLogProperties(TTripLog& log, QWidget* parent);

// The points table of a log: opened, or raised when one is open already.
void ShowTripLogDetailsTable(TTripLog& log);

// "Trip Log Filter Parameters", modal. True on OK (the limits are stored).
bool EditFilterParameters(QWidget* parent);

}  // namespace wl
