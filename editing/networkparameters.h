#pragma once
// The "Network Parameters" dialog without its widgets: the current timing
// plan's name, notes, cycle length, vertical-scale synchronisation and flow
// baseline, and the network's horizontal-scale synchronisation. Applying a
// new cycle length rescales the splits of every diagram, offers to scale the
// speeds, refits the scales and checks the clearances, as one undo step
// (the speed scaling is a step of its own).
#include "editing/exactfields.h"
#include "controls/scaledvalue.h"

#include <QString>

namespace wl {

struct NetworkParameterFields {
  QString PlanName;   // TimingPlanID, at most 63 characters
  QString Notes;      // Memo, at most 63 characters
  ScaledValue CycleLength{SimpleFieldType::sftDouble, 1};  // seconds, 1 to 10000
  bool SyncVScales = false;
  bool SyncHScales = false;
  int FlowBaseline = 0;  // SaturationFlowBase item
};

class NetworkParameters {
public:
  static constexpr int HelpContext = 18;
  static constexpr int CycleHelpContext = 19;
  static constexpr int ScalesHelpContext = 20;
  static constexpr int ApplyHelpContext = 41;

  NetworkParameters();

  // Fills the fields from the current timing plan and the network record.
  void LoadFromTimingPlan();
  NetworkParameterFields& fields() { return fields_; }
  const NetworkParameterFields& fields() const { return fields_; }

  // Apply: commits the fields; false, with nothing changed, while a field
  // holds invalid input (focusControl names it).
  bool ApplyBtnClick();
  // OK commits as Apply does and closes unless a field is invalid; Cancel
  // closes and keeps what an earlier Apply committed.
  bool FormCloseQuery(bool okResult);
  const QString& focusControl() const { return focusControl_; }

private:
  NetworkParameterFields fields_;
  ExactFieldValues exact_;
  QString focusControl_;
};

}  // namespace wl
