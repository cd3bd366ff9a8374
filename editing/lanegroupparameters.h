#pragma once
// The "Lane Group Parameters" dialog without its widgets: the
// saturation-flow data of one lane group (lane width, heavy vehicles, grade,
// buses, lane utilisation, area type, parking, peak hour factor,
// conflicting pedestrians, volume multiplier) with the adjustment factors
// they give, and their spreading over lane groups, approaches,
// intersections and arterials.
#include "editing/exactfields.h"
#include "editing/parameterscope.h"
#include "controls/scaledvalue.h"

#include <QString>
#include <array>

namespace wl {

// The items the dialog copies; each has its "Include" box.
enum LaneGroupItem {
  LGILaneWidth,
  LGIHeavyVehicles,
  LGIGrade,
  LGIBusesStopping,
  LGILaneUtilization,  // "Highest Lane Volume" with "Use Default Lane Utilization"
  LGIAreaType,
  LGIParking,          // the parking flag with the manoeuvres
  LGIPeakHourFactor,
  LGIConflictingPeds,
  LGIVolumeMultiplier,
  LaneGroupItemCount
};

struct LaneGroupFields {
  ScaledValue LaneWidth{SimpleFieldType::sftDouble, 3};      // the vehicle-length unit
  ScaledValue HeavyVehicles{SimpleFieldType::sftDouble, 3};  // percent
  ScaledValue Grade{SimpleFieldType::sftDouble, 3};          // percent
  ScaledValue BusesStopping{SimpleFieldType::sftDouble, 3};  // per hour
  ScaledValue HighestLaneVolume{SimpleFieldType::sftWord};   // veh/h
  bool UseDefaultLaneUtilization = true;
  bool CentralBusinessDistrict = false;
  bool HasParking = false;
  ScaledValue ParkingManeuvers{SimpleFieldType::sftDouble, 3};  // per hour
  ScaledValue PeakHourFactor{SimpleFieldType::sftDouble, 3};
  ScaledValue ConflictingPeds{SimpleFieldType::sftWord};         // per hour
  ScaledValue VolumeMultiplier{SimpleFieldType::sftDouble, 3};
  std::array<bool, LaneGroupItemCount> Include{};

  // Scope: "Apply" all items or checked items; "to" this lane group or all;
  // "on" this approach or all; "of" this intersection or all; "along" this
  // artery or all.
  int ApplyItems = 0, ApplyLaneGroup = 0, ApplyApproach = 0, ApplyIntersection = 0, ApplyArtery = 0;
  bool ApplyOnlyLike = false;

  LaneGroupFields();
};

// The adjustment factors shown beside the fields ("Adj. Factor").
enum LaneGroupFactor {
  LGFLaneWidth,
  LGFHeavyVehicles,
  LGFGrade,
  LGFBuses,
  LGFAreaType,
  LGFLaneUtilization,
  LGFParking,
  LGFPeakHour,
  LaneGroupFactorCount
};

struct LaneGroupView {
  QString Caption;        // "Lane Group Parameters, Northbound Through"
  QString LaneWidthUnit;  // the vehicle-length unit's name
  std::array<QString, LaneGroupFactorCount> Factors;  // "%.2f"
  bool IncludeEnabled = false;
  bool HighestLaneVolumeEnabled = false;
  bool ParkingManeuversEnabled = false;
  bool ArteryEnabled = false;
  bool ApplyOnlyLikeEnabled = false;
};

class LaneGroupParameters {
public:
  static constexpr int HelpContext = 15;
  static constexpr int NextResult = 101;
  static constexpr int PreviousResult = 102;

  // FormCreate: the dialog's copy of the target's records, the fields, the
  // factors and the enablings.
  void Load(const ParameterTarget& target);
  LaneGroupFields& fields() { return fields_; }
  const LaneGroupFields& fields() const { return fields_; }
  const LaneGroupView& view() const { return view_; }
  const ParameterTarget& target() const { return target_; }

  // The fields into the dialog's copy, and the factors shown.
  void RecomputeFactors();
  // The enablings that follow the scope, the boxes and "Apply".
  void UpdateEnablings();

  // OK, Next or Previous: spreads the values over the scope. False, with
  // nothing changed, while a field holds invalid input (focusControl names
  // it).
  bool Apply();
  const QString& focusControl() const { return focusControl_; }

  // The dialog's copy of the records (the fields written in by RecomputeFactors).
  const EditorWorkingCopy& copy() const { return copy_; }

private:
  struct Initial {
    LaneGroupRecord Group;
    MovementVolumeRecord Movement;
  };
  bool fieldsValid();
  void writeFieldsIntoCopy();

  ParameterTarget target_;
  EditorWorkingCopy copy_{};
  Initial initial_{};
  LaneGroupFields fields_;
  LaneGroupView view_;
  ExactFieldValues exact_;
  QString focusControl_;
};

}  // namespace wl
