#pragma once
// "Number of Intersections": the count and the "Forward" direction of a new
// arterial.
#include "model/lists.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QSpinBox;

namespace wl {

class TNumOfIntersectsDlg : public QDialog {
public:
  explicit TNumOfIntersectsDlg(QWidget* parent = nullptr, bool showHints = true);
  int IntersectionCount() const;
  // 4 Northbound, 5 Southbound, 6 Eastbound, 7 Westbound.
  uint8_t Orientation() const;

  QSpinBox* TheNumber = nullptr;
  QComboBox* OrientationOfRight = nullptr;
};

// Shows the dialog modally; nullopt unless confirmed with OK.
std::optional<NewArteryChoice> AskNewArtery(QWidget* parent, bool showHints);

}  // namespace wl
