#pragma once
// The two parameter dialogs the intersection editor opens: "Phase & Movement
// Parameters" from a split arrow and "Lane Group Parameters" from a factor
// button. Each shows its headless half, which applies the values when the
// dialog closes with OK, Next (101) or Previous (102); a field holding
// invalid input keeps the dialog open with that field focused.
#include "editing/lanegroupparameters.h"
#include "editing/movementparameters.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace wl {

class TRadioGroup;
class TScaledSimpleField;

class TMovementParametersForm : public QDialog {
  Q_OBJECT
public:
  static constexpr const char* PlacementName = "PhaseParameters";

  TMovementParametersForm(MovementParameters& parameters, QWidget* parent = nullptr);
  ~TMovementParametersForm() override;

  std::array<TScaledSimpleField*, MovementItemCount> Fields{};
  std::array<QCheckBox*, MovementItemCount> Include{};
  std::array<QLabel*, MovementItemCount> Labels{};
  QGroupBox* LostTimes = nullptr;
  QPushButton* StartUpLostTimeBtn = nullptr;
  QComboBox* ApplyItemsComboBox = nullptr;
  QComboBox* ApplyMovementComboBox = nullptr;
  QComboBox* ApplyApproachComboBox = nullptr;
  QComboBox* ApplyIntersectionComboBox = nullptr;
  QComboBox* ApplyArteryComboBox = nullptr;
  QCheckBox* ApplyOnlyLikeParameters = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;
  QPushButton *GetNextMovement = nullptr, *GetPreviousMovement = nullptr;

protected:
  void done(int result) override;

private:
  void showFields();
  void readFields();
  void showEnablings();

  MovementParameters& parameters_;
  bool showing_ = false;
};

class TSatFlowAdjustFactDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr const char* PlacementName = "VolumeAndSaturationFlowAdjustmentFactors";

  TSatFlowAdjustFactDlg(LaneGroupParameters& parameters, QWidget* parent = nullptr);
  ~TSatFlowAdjustFactDlg() override;

  TScaledSimpleField *LaneWidth = nullptr, *HeavyVehicles = nullptr, *Grade = nullptr, *BusesStopping = nullptr,
                     *HighestLaneVolume = nullptr, *ParkingManeuvers = nullptr, *PeakHourFactor = nullptr,
                     *ConflictingPeds = nullptr, *VolumeMultiplier = nullptr;
  QCheckBox *UseDefaultLaneUtilization = nullptr, *CentralBusinessDistrict = nullptr, *HasParkingLane = nullptr;
  QLabel* LaneWidthUnit = nullptr;
  std::array<QCheckBox*, LaneGroupItemCount> Include{};
  std::array<QLabel*, LaneGroupFactorCount> Factors{};
  TRadioGroup *ApplyItemsRadioGroup = nullptr, *ApplyLaneGroupRadioGroup = nullptr,
              *ApplyApproachRadioGroup = nullptr, *ApplyIntersectionRadioGroup = nullptr,
              *ApplyArteryRadioGroup = nullptr;
  QCheckBox* ApplyOnlyLikeParameters = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;
  QPushButton *GetNextLaneGroup = nullptr, *GetPreviousLaneGroup = nullptr;

protected:
  void done(int result) override;

private:
  void showFields();
  void readFields();
  void showView();
  // RecomputeFactors after a field was left or a box clicked.
  void parameterChanged();

  LaneGroupParameters& parameters_;
  bool showing_ = false;
};

}  // namespace wl
