#pragma once
// The "Phase & Movement Parameters" dialog without its widgets: phase
// number, minimum split, clearance times and lost times of one movement of
// one approach, and their spreading over movements, approaches,
// intersections and arterials, refusing clearance raises that would overflow
// a split.
#include "editing/exactfields.h"
#include "editing/parameterscope.h"
#include "controls/scaledvalue.h"

#include <QString>
#include <array>

namespace wl {

enum MovementItem {
  MIPhaseNumber,
  MIMinimumSplit,
  MIAllRed,
  MIYellow,
  MIFlashingDontWalk,
  MIWalk,
  MIStartUpLostTime,
  MIClearanceLostTime,
  MovementItemCount
};

struct MovementFields {
  ScaledValue PhaseNumber{SimpleFieldType::sftWord};
  ScaledValue MinimumSplit{SimpleFieldType::sftDouble, 3};  // seconds
  ScaledValue AllRed{SimpleFieldType::sftDouble, 3};
  ScaledValue Yellow{SimpleFieldType::sftDouble, 3};
  ScaledValue FlashingDontWalk{SimpleFieldType::sftDouble, 3};  // "&FDW"
  ScaledValue Walk{SimpleFieldType::sftDouble, 3};
  ScaledValue StartUpLostTime{SimpleFieldType::sftDouble, 3};
  ScaledValue ClearanceLostTime{SimpleFieldType::sftDouble, 3};
  std::array<bool, MovementItemCount> Include{};

  // Scope: "&Apply" all items or checked items; "&to" this movement, all
  // movements, all movements with this phase number; "&on" this approach or
  // all; "o&f" this intersection or all; "a&long" this artery or all.
  int ApplyItems = 0, ApplyMovement = 2, ApplyApproach = 0, ApplyIntersection = 0, ApplyArtery = 0;
  bool ApplyOnlyLike = true;

  MovementFields();
  ScaledValue& field(int item);
  const ScaledValue& field(int item) const;
};

struct MovementView {
  QString Caption;  // "Phase & Movement Parameters, Northbound Through"
  bool Pedestrian = false;         // yellow and the lost times hidden
  bool IncludeEnabled = false;
  bool ArteryEnabled = false;
  bool ApplyOnlyLikeEnabled = false;
  bool StartUpLostTimeEnabled = false;  // trip logs can measure it
};

// The trip-selection dialog that averages the start-up lost times the trip
// logs measured at the node for one approach (the window layer of the GPS
// subsystem installs it). Answers the average in seconds; negative when
// cancelled. Without it the button stays disabled.
using StartUpLostTimeDialogFn = double (*)(TDiagramForm* diagram, IntersectionLink* node, int approach);
void installStartUpLostTimeDialog(StartUpLostTimeDialogFn fn);
bool StartUpLostTimeDialogInstalled();
// Whether the button is enabled: for the through movement of an arterial
// approach, when the dialog exists and the trip logs measured a start-up
// lost time in that approach's direction.
bool StartUpLostTimeMeasurable(TDiagramForm* diagram, IntersectionLink* node, int approach, int movement);

class MovementParameters {
public:
  static constexpr int HelpContext = 14;
  static constexpr int NextResult = 101;
  static constexpr int PreviousResult = 102;

  // FormCreate for the movement Index of the target's approach; Own holds
  // the editor's working copy.
  void Load(const ParameterTarget& target);
  MovementFields& fields() { return fields_; }
  const MovementFields& fields() const { return fields_; }
  const MovementView& view() const { return view_; }
  const ParameterTarget& target() const { return target_; }
  void UpdateEnablings();
  // The start-up lost time button's measurement; ignored when negative.
  void SetMeasuredStartUpLostTime(double seconds);
  // StartUpLostTimeBtnClick: the dialog for this approach; a result of 0 or
  // more goes into the field.
  void StartUpLostTimeBtnClick();
  void EnableStartUpLostTime(bool enabled) { view_.StartUpLostTimeEnabled = enabled; }

  // OK, Next or Previous: spreads the values, then lists the refused raises
  // in one warning. False, with nothing changed, while a field holds invalid
  // input (focusControl names it).
  bool Apply();
  const QString& focusControl() const { return focusControl_; }

private:
  bool fieldsValid();

  ParameterTarget target_;
  EditorWorkingCopy copyA_{};  // stands for this intersection when targets are compared
  PhaseMovementRecord initial_{};
  MovementFields fields_;
  MovementView view_;
  ExactFieldValues exact_;
  QString focusControl_;
};

}  // namespace wl
