#pragma once
// The "Edit Intersection" dialog without its widgets: the value of every
// control, what is shown and enabled, and every reaction of the dialog. The
// dialog copies the widgets into EditorFields before it calls a reaction and
// shows EditorFields and EditorView afterwards; tests drive it the same way.
//
// Nothing of the document changes before Apply, OK or a move to a neighbour,
// except through the pending copy of the intersection's records: phase-number
// rotation, reversal and split-phase equalisation change that copy, which
// Apply stores with the rest and Cancel drops.
#include "editing/editorcommit.h"
#include "editing/editorsplits.h"
#include "editing/editorworkingcopy.h"
#include "editing/exactfields.h"
#include "editing/lanespicture.h"
#include "model/intersectionlink.h"
#include "model/rings.h"
#include "controls/scaledvalue.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>

namespace wl {

class TDiagramForm;
class LaneGroupParameters;
class MovementParameters;

// What the editor's buttons open: the parameter dialogs and the volume file
// choosers. The dialog supplies the windows; tests script the answers.
class EditorDialogs {
public:
  static constexpr int Cancel = 0;
  static constexpr int OK = 1;
  static constexpr int Next = 101;
  static constexpr int Previous = 102;

  virtual ~EditorDialogs() = default;
  // Shows the dialog, which applies its values on OK, Next and Previous, and
  // returns the answer.
  virtual int ShowMovementParameters(MovementParameters& dialog) = 0;
  virtual int ShowLaneGroupParameters(LaneGroupParameters& dialog) = 0;
  // The open ("Read Volumes") and save ("Save Volumes") dialogs of the
  // volume file; false when cancelled.
  virtual bool ChooseVolumeFileToRead(QString& fileName) = 0;
  virtual bool ChooseVolumeFileToSave(QString& fileName) = 0;
  // The trip-log selection dialogs: the average the user accepted (travel
  // seconds to the node in direction d, mph from the node in direction d,
  // feet from the previous node); 0 when cancelled or none is offered.
  virtual double ChooseTripLogOffset(IntersectionLink* /*node*/, int /*d*/) { return 0; }
  virtual double ChooseTripLogSpeed(IntersectionLink* /*node*/, int /*d*/) { return 0; }
  virtual double ChooseTripLogDistance(IntersectionLink* /*node*/) { return 0; }
  // The geographic positions dialog of the node: OK, Next, Previous or
  // Cancel. On the first three it has stored its list (one undo step);
  // checkDistances is its box for advancing to a neighbour.
  virtual int ShowGPSPositions(TDiagramForm* /*diagram*/, IntersectionLink* /*node*/, const QString& /*name*/,
                               bool& /*checkDistances*/) {
    return Cancel;
  }
};

constexpr int PhaseTableRows = 13;
// Ranges of the Lanes and Volumes pages.
constexpr int MaxEditorLanes = 20;
constexpr int MaxEditorVolume = 30000;           // volumes and ideal saturation flows per lane
constexpr int MaxDownstreamSaturation = 50000;
constexpr int BandsPerDirection = 4;   // through, left in, lagging left in, right in
constexpr int BandLaggingLeftIn = 2;

// The value of every control. Unit-scaled fields hold what the widget holds:
// the shown text with scale, decimals and range; what they return is the
// text read back (so rounded to the shown decimals in the shown unit).
struct EditorFields {
  QString Name;                 // NameOfInt, at most 63 characters
  QString Notes;                // Memo, at most 63 characters
  ScaledValue Distance{SimpleFieldType::sftDouble};
  ScaledValue IDNumber{SimpleFieldType::sftLongInt};
  int Orientation = 0;          // OrientationOfRight item
  int LocalOneWay = 0;          // LocalOneWayDesignation item
  int ExclusiveDirection = 0;   // ExclusiveDirection item
  int AdjustedCycle = 0;        // AdjustedCycle item

  ScaledValue Offset{SimpleFieldType::sftDouble};
  int OffsetReference = 0;
  bool LockedOffset = false;
  bool OffsetForSideStreet = false;

  // [approach][movement]
  std::array<std::array<ScaledValue, MovementCount>, ApproachCount> Split;
  std::array<std::array<bool, MovementCount>, ApproachCount> SplitFixed{};
  std::array<int, ApproachCount> LeftPhase{};
  std::array<int, ApproachCount> PedestrianPhase{};  // approaches 0 and 2 have a combo
  std::array<bool, ApproachCount> PermittedLeft{};
  std::array<bool, ApproachCount> RightTurnOnRed{};
  std::array<bool, 2> PhaseSeqLocked{};

  // [approach]: design (approach) speed and posted speed, stored in mph.
  std::array<ScaledValue, ApproachCount> Speed;
  std::array<ScaledValue, ApproachCount> SpeedLimit;
  int VisibleSpeedType = 0;     // 0 "Design Speed", 1 "Posted Speed Limit"

  // [direction][band]; the lagging-left-in band has no action combo.
  std::array<std::array<int, BandsPerDirection>, 2> BandAction{};
  std::array<std::array<ScaledValue, BandsPerDirection>, 2> BandOffset;
  std::array<std::array<ScaledValue, BandsPerDirection>, 2> BandWidth;
  std::array<std::array<bool, BandsPerDirection>, 2> LockedBandOffset{};
  std::array<std::array<bool, BandsPerDirection>, 2> LockedBandWidth{};

  // [approach][lane group]
  std::array<std::array<ScaledValue, LaneGroupCount>, ApproachCount> Volume;
  std::array<std::array<ScaledValue, LaneGroupCount>, ApproachCount> IdealSatFlow;
  std::array<std::array<ScaledValue, LaneGroupCount>, ApproachCount> Lanes;
  std::array<std::array<bool, LaneGroupCount>, ApproachCount> LanesShared{};  // groups 1 and 2
  std::array<int, 2> QueueChoice{};  // item of ShowQueue, see QueueChoiceValue; -1 none
  std::array<ScaledValue, 2> DownstreamSaturation;
  int ShowSatFlow = 0;          // 0 "&Ideal, Per-lane", 1 "A&ctual, Total"

  std::array<ScaledValue, PhaseTableRows> PhaseTable;

  int Page = 0;                 // notebook page: Name, Timings, Green Bands, Lanes, Volumes

  EditorFields();
};

// What the dialog shows and enables beyond the values.
struct EditorView {
  QString WindowCaption;
  QString Page3Caption;         // "&Green Bands" or "&Speeds"
  QString SpeedGroupCaption;    // "New Green Band Parameters" or "Speeds"
  QString TimingsPageCaption;   // "Splits (percent) && Phase Sequences"
  QString DistanceUnitLabel;    // "(feet)"
  QString OffsetUnitLabel;      // "(seconds)"
  QString PreviousIntName;      // previous intersection's name or "the left margin"
  QString Latitude, Longitude;  // "(not set)" without a position
  QStringList AdjustedCycleItems;    // "Full (60 seconds)" ...
  QStringList LocalOneWayItems;      // with the direction names
  QStringList ExclusiveDirectionItems;
  std::array<QString, ApproachCount> OffsetLabel;  // "Offset (percent)"
  std::array<QString, ApproachCount> WidthLabel;   // "Width (sec)"
  std::array<QString, ApproachCount> SpeedLabel;   // "&Speed (mph), 21 sec"

  bool NextEnabled = false, PreviousEnabled = false;
  bool LocalOneWayEnabled = true, ExclusiveDirectionEnabled = true;
  bool OffsetEnabled = true;    // LockedOffset unchecked
  // Trip-log and GPS buttons come with the trip logs: shown, never enabled.
  bool TripLogButtonsEnabled = false;
  std::array<bool, 2> OffsetTripLogBtnVisible{};
  // Split arrows and the lane groups' factor buttons.
  bool SplitArrowsEnabled = true;
  bool FactorButtonsEnabled = true;

  // Timings page, [approach][movement] (split field, fixed box and arrow alike).
  std::array<std::array<bool, MovementCount>, ApproachCount> SplitVisible{};
  std::array<std::array<bool, MovementCount>, ApproachCount> SplitEnabled{};
  std::array<std::array<QString, MovementCount>, ApproachCount> SplitArrowCaption;  // "f2"
  std::array<bool, ApproachCount> FixedPanelVisible{};
  std::array<bool, ApproachCount> LeftPhaseVisible{};     // also permitted left and sequence lock
  std::array<bool, ApproachCount> RightTurnOnRedVisible{};
  std::array<bool, PhaseTableRows> PhaseTableRowVisible{};
  std::array<QString, PhaseTableRows> PhaseTableLabel;    // "f%d"

  // Green Bands page.
  std::array<std::array<bool, BandsPerDirection>, 2> BandActionVisible{};
  // Items other than Start and Stop greyed (start node, turn-in bands).
  std::array<std::array<bool, BandsPerDirection>, 2> BandActionStartStopOnly{};
  std::array<std::array<bool, BandsPerDirection>, 2> BandArrowVisible{};
  // Offset, width and both locks of the band row.
  std::array<std::array<bool, BandsPerDirection>, 2> BandRowVisible{};
  std::array<bool, ApproachCount> ActionLabelVisible{};   // per column (feeding approach)
  std::array<bool, ApproachCount> ColumnLabelsVisible{};  // offset and width labels of the column
  std::array<bool, ApproachCount> DesignSpeedVisible{};
  std::array<bool, ApproachCount> PostedSpeedVisible{};
  std::array<bool, ApproachCount> SpeedLabelVisible{};
  std::array<bool, ApproachCount> SpeedArrowVisible{};
  std::array<bool, 2> SpeedTripLogBtnVisible{};

  // Lanes and Volumes pages.
  std::array<bool, 2> ArterialLabelsVisible{};   // downstream, queue, volume, saturation labels
  std::array<bool, 2> QueueChoiceVisible{};
  std::array<std::array<bool, LaneGroupCount>, ApproachCount> LaneGroupVisible{};
  std::array<std::array<bool, LaneGroupCount>, ApproachCount> IdealSatFlowVisible{};
  std::array<bool, 2> DownstreamSatVisible{};
  std::array<std::array<QString, LaneGroupCount>, ApproachCount> EffectiveSatFlow;
};

// The value an item of a queue choice stores: the lane group it stands for
// (3 = the maximum of the groups). Each item sits beside the lane row of its
// group, so the table depends on the side (approach 0 "ShowQueueRight",
// approach 1 "ShowQueueLeft") and on the driving side.
int QueueChoiceValue(int approach, int item, bool leftHand);
// The item of a stored value; -1 when no item stores it.
int QueueChoiceItem(int approach, int value, bool leftHand);

class IntersectionEditor {
public:
  IntersectionEditor();
  ~IntersectionEditor();
  IntersectionEditor(const IntersectionEditor&) = delete;
  IntersectionEditor& operator=(const IntersectionEditor&) = delete;

  // Opening: PrepareForDiagram, then LoadIntersectionFields.
  void LoadIntersection(IntersectionLink* node, TDiagramForm* diagram);
  void PrepareForDiagram(TDiagramForm* diagram);
  void LoadIntersectionFields(IntersectionLink* node);

  EditorFields& fields() { return fields_; }
  const EditorFields& fields() const { return fields_; }
  const EditorView& view() const { return view_; }
  TDiagramForm* diagram() const { return diagram_; }
  IntersectionLink* node() const { return node_; }
  bool loading() const { return loading_; }

  // OnChange of an edit field: the following exit reaction acts.
  void EditChange() { edited_ = true; }
  bool edited() const { return edited_; }

  void RecordToControls(const IntersectionRecord& ir, const IntersectionTimingRecord& tr);
  void ControlsToRecord(IntersectionRecord& ir, IntersectionTimingRecord& tr) const;
  // The intersection's records as the editor would store them now: the
  // pending copy with the controls written over it.
  EditorWorkingCopy ControlsAsRecords() const;
  // The node's records with the editor's pending changes (rotation, reversal,
  // equalisation); the node's own records when nothing is pending.
  const EditorWorkingCopy& PendingRecords() const;
  bool HasPendingChanges() const;

  // Working-copy protocol of every deriving reaction.
  void BuildWorkingCopy();
  void ShowWorkingCopy();
  EditorWorkingCopy* workingCopy() { return work_.get(); }

  int ApproachServiceState(int approach) const;
  int MovementServiceState(int approach, int movement) const;

  // Reactions.
  void NameOfIntExit();
  void SplitExit(int approach, int movement);
  void LeftPhaseChange(int approach);
  void PedestrianPhaseChange(int approach);
  void AdjustedCycleClick();
  void PhaseTableEditExit(int row);  // 0-based row
  void RotatePhasesBtnClick(bool clockwise);
  void ReversePhaseClick(bool artery);
  void LocalOneWayDesignationChange();  // also ExclusiveDirection and VisibleSpeedType
  void OrientationChange();             // repaints the direction items
  void OffsetExit(bool forced = false); // forced: sender is OffsetReference or OffsetForSideStreet
  void OffsetForSideStreetClick();
  void LockedOffsetClick();
  // The trip-log buttons: the neighbour a direction's measurement starts
  // from (offset) or runs to (speed), nullptr without one; and the averages
  // their dialogs return, applied to the working copy (false: nothing
  // applied). The offset makes this intersection's band start the travel
  // time after the upstream one's.
  IntersectionLink* TripLogUpstream(int d) const;
  IntersectionLink* TripLogDownstream(int d) const;
  bool ApplyTripLogOffset(int d, double seconds);
  bool ApplyTripLogSpeed(int d, double mph);
  bool ApplyTripLogDistance(double feet);
  // The buttons: each needs a measurement of the trip logs for its link,
  // opens its dialog and applies the average accepted there.
  void OffsetTripLogBtnClick(int d, EditorDialogs& dialogs);
  void SpeedTripLogBtnClick(int d, EditorDialogs& dialogs);
  void GetDistanceFromTripLogsBtnClick(EditorDialogs& dialogs);
  // The positions dialog, reopened for the neighbour while the answer is
  // Next or Previous.
  void GPSPositionBtnClick(EditorDialogs& dialogs);
  void BandActionChange(int direction, int band);
  void SpeedChange(int approach);
  void ShowSatFlowClick();
  // Lanes and Volumes pages: a lane field left after an edit, a shared box
  // clicked, an ideal saturation flow or a volume left after an edit.
  void LanesExit(int approach, int group);
  void LanesSharedClick(int approach, int group);
  void ThroughCapacityExit(int approach, int group);
  void VolumeExit(int approach, int group);
  // On the working copy: the downstream saturation flow of arterial approach
  // 0 or 1 from its through lanes.
  void SetDownstreamSaturationFromLanes(int approach);
  // The lanes picture of the controls.
  std::vector<LaneGlyph> LanesPicture(QSize box) const;

  // A split arrow: the phase and movement parameters of (approach,
  // movement), then of the phases Next and Previous step to.
  void SplitArrowBtnClick(int approach, int movement, EditorDialogs& dialogs);
  // A factor button: the lane group parameters of (approach, group), then of
  // the lane groups Next and Previous step to.
  void SatFlowAdjustArrowBtnClick(int approach, int group, EditorDialogs& dialogs);
  // Reading and saving the volume file; the save's write errors propagate.
  void LoadVolumesBtnClick(EditorDialogs& dialogs);
  bool ReadPlainVolumeFile(const QString& fileName);
  void SaveVolumesBtnClick(EditorDialogs& dialogs);
  // The lane group Next (forward) or Previous steps to from (approach, group).
  static void StepLaneGroup(int& approach, int& group, bool forward, bool leftHand);

  void PageChanged(int page);
  void UpdateTravelTimeLabels();
  void UpdateGreenStart();
  void TrackGreenStartShift();
  void UpdateEffectiveSaturationFlows();
  void UpdateCoordinateLabels();

  // Dual-ring picture: the records to paint (drag copy while dragging, else
  // the controls over the pending records) and the hot spots the painting
  // returned.
  EditorWorkingCopy PictureRecords() const;
  void SetHotSpots(const TMovementHotSpotsArray& spots, int pictureWidth);
  const TMovementHotSpotsArray& hotSpots() const { return hotSpots_; }
  // Index of the hot spot under (x, y), -1 when none.
  int HotSpotAt(int x, int y) const;
  // Left-button press on a hot spot; false when nothing was under it.
  bool BeginBoundaryDrag(int x, int y);
  void MoveBoundaryDrag(int x);
  void EndBoundaryDrag(int x);
  void CancelBoundaryDrag();
  bool dragging() const;

  // Navigation (0 next, 1 previous) after validating for leaving.
  bool GetNextIntClick(int direction);
  void GoToNeighbour(int direction);
  // OK: validates for leaving and applies; true when the dialog may close.
  bool FormCloseQuery(bool okResult);
  // Apply: validates for applying and applies; true when applied.
  bool ApplyBtnClick();
  // Cancel (or the close box): drops every pending change.
  void Cancel();
  // The dialog closes: remembers page and choices for the run.
  void FormClose();

  double greenStart() const { return greenStart_; }
  double offsetShift() const { return offsetShift_; }
  // What a scaled field returns: the value it was filled with while its text
  // is unchanged, else its text read back in the stored unit.
  double FieldValue(const ScaledValue& field) const;
  // True while the field shows the text it was filled with: a stored value
  // outside the field's range is kept, not refused.
  bool FieldUntouched(const ScaledValue& field) const { return exact_.untouched(field); }
  // The control a failed validation asks to focus (empty: none).
  const QString& focusControl() const { return focusControl_; }

private:
  void showFloat(ScaledValue& field, double value);
  void showInteger(ScaledValue& field, int64_t value);
  void keepExact(ScaledValue& field, double value);
  double readFloat(const ScaledValue& field) const;
  int64_t readInteger(const ScaledValue& field) const;
  const ArterialParmRecord& arterial() const;
  EditorWorkingCopy nodeRecords() const;
  EditorWorkingCopy directionControls() const;
  void ensurePending();
  // A sub-dialog wrote into the editor's records of the node.
  void adoptRecords(const EditorWorkingCopy& records);
  bool volumeFileOrientationSet();
  double intersectionCycle(const IntersectionTimingRecord& tr) const;
  void setUnitScales(int adjustedCycle);
  void updateDirectionItems();
  void updateTimingsView();
  void updateBandsView();
  EditorSplitFields splitFieldValues() const;
  void balanceRingSplits(const EditorWorkingCopy& records);
  void fillPhaseTable(const EditorWorkingCopy& records);
  void recomputeBands(EditorWorkingCopy& copy, bool offsets, bool widths) const;
  void updateSideStreetSplit();
  void splitReaction(int approach, int movement);
  void equalizeSplitPhase(int approach, int movement, bool pickLarger);
  void showDragSplits();
  double greenStartOf(const EditorWorkingCopy& copy) const;
  bool isStartNode(int direction) const;
  bool isEndNode(int direction) const;
  int diagramType() const;
  bool fieldsValid() const;
  EditorCommitInput commitInput() const;
  bool validate(bool leaving);
  void applyChanges();

  EditorFields fields_;
  EditorView view_;
  TDiagramForm* diagram_ = nullptr;
  IntersectionLink* node_ = nullptr;
  std::unique_ptr<EditorWorkingCopy> work_;
  std::unique_ptr<EditorWorkingCopy> pending_;  // nullptr: nothing pending
  std::unique_ptr<PhaseBoundaryDrag> drag_;
  mutable EditorWorkingCopy nodeRecords_{};
  ExactFieldValues exact_;
  std::array<int, PhaseTableRows> phaseTableNumbers_{};
  int splitReference_ = 0;
  double greenStart_ = 0;
  double offsetShift_ = 0;
  bool loading_ = false;
  bool edited_ = false;
  std::array<bool, ApproachCount> leftPhaseGuard_{};
  TMovementHotSpotsArray hotSpots_;
  int pictureWidth_ = 0;
  QString focusControl_;
};

// Remembered for the rest of the run: the notebook page, VisibleSpeedType and
// ShowSatFlow (the main window sets the latter from the preferences). Kept
// among the application settings.
struct EditorRunMemory {
  int Page = 0;
  int VisibleSpeedType = 0;
  int ShowSatFlow = 0;
};
EditorRunMemory& IntersectionEditorMemory();

}  // namespace wl
