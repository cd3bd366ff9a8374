#pragma once
// Undo operations of the structure edits that keep no diagram-file stream:
// new diagrams and intersections, timing plans, speed scaling, diagram pages,
// orientation flips and horizontal rescaling; and the recorder that the list
// routines of the model call to push them.
#include "editing/undolist.h"
#include "model/intersection.h"
#include "model/network.h"
#include "model/diagramrecords.h"
#include "model/undohooks.h"

#include <array>
#include <cstdint>
#include <vector>

namespace wl {

// How an operation makes a timing plan current again: the main window
// installs its plan selection (which redraws diagrams, network view and
// caption); the headless one sets the index and repaints the diagrams.
using SelectTimingPlanFn = void (*)(int index);
void installSelectTimingPlan(SelectTimingPlanFn fn);
void SelectTimingPlanForUndo(int index);
// Makes the plan current and redraws every diagram; nothing else (no undo
// step, no change mark).
void ShowTimingPlan(int index);

// Pushed right after a diagram window was created; undoing removes it.
class TUndoAddDiagram : public TUndoDiagramOperation {
public:
  using TUndoDiagramOperation::TUndoDiagramOperation;
  bool Undo() override;
  QString Description() const override { return QStringLiteral("New Diagram"); }
};

// What inserting or deleting an intersection changes at a neighbour: its
// distance and, per plan, the through-band actions of both directions.
struct NeighbourRepairs {
  bool present = false;
  float distance = 0;
  std::vector<std::array<uint8_t, 2>> actions;  // per plan, through band of both directions

  static NeighbourRepairs Capture(const IntersectionLink* node);
  void Restore(IntersectionLink* node) const;
};

// Pushed right after an intersection was inserted; undoing deletes it and
// puts back what the deletion repairs around it (the neighbours' distances
// and through-band actions, the view record and the first distance), so
// that the document is as it was before the insertion.
class TUndoAddIntersection : public TUndoIntersectionOperation {
public:
  TUndoAddIntersection(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("New Intersection"); }

private:
  NeighbourRepairs previous_, next_;
  DiagramParmRecord view_{};
  bool firstSaved_ = false;
  float firstDistance_ = 0;
};

// Remembers the current timing plan; undoing makes it current again.
class TUndoChangeTimingPlan : public TUndoOperation {
public:
  TUndoChangeTimingPlan();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Switch Timing Plan"); }

protected:
  int plan_ = 0;
};

// Undoing removes the last plan, then selects the remembered one.
class TUndoAddTimingPlan : public TUndoChangeTimingPlan {
public:
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Add Timing Plan"); }
};

// Undoing removes the plans appended since and the network annotations and
// trip logs the merge added (what was added after it stays), then selects the
// remembered plan.
class TUndoMergeTimingPlans : public TUndoChangeTimingPlan {
public:
  explicit TUndoMergeTimingPlans(int addedAnnotations = 0, int addedTripLogs = 0);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Merge Timing Plans"); }

private:
  int planCount_ = 1;
  int annotationsFrom_ = 0, annotationsAdded_ = 0;
  int tripLogsFrom_ = 0, tripLogsAdded_ = 0;
};

// Keeps a plan about to be deleted: its network record, every diagram's and
// every intersection's record of it and which plan sets held it.
class TUndoDeleteTimingPlan : public TUndoChangeTimingPlan {
public:
  explicit TUndoDeleteTimingPlan(int index);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Delete Timing Plan"); }

private:
  int index_ = 0;
  NetworkTimingPlanRecord record_{};
  std::vector<int> networkAnnotations_, tripLogs_;
  std::vector<int32_t> diagramAnnotations_;  // diagram index x 65536 + annotation index
  std::vector<DiagramTimingPlanRecord> layouts_;
  std::vector<IntersectionTimingRecord> timings_;
};

// The design speeds of the current plan, per approach of every intersection.
// Every intersection's geographic measurements, as the assignment of
// waypoints finds them, and its name, which the assignment may take from a
// waypoint.
class TUndoEditGPSPositions : public TUndoOperation {
public:
  TUndoEditGPSPositions();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Geographic Coordinates Change"); }

private:
  std::vector<TGPSPositionMeasurementArray> measurements_;  // canonical order
  std::vector<ShortString<63>> names_;
};

// Every intersection's distance from the previous one, before they are
// recomputed from the geographic positions.
class TUndoResetDistances : public TUndoOperation {
public:
  TUndoResetDistances();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Distances Recalculation"); }

private:
  std::vector<float> distances_;  // canonical order
};

class TUndoScaleSpeeds : public TUndoOperation {
public:
  TUndoScaleSpeeds();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Speed Scaling"); }

private:
  std::vector<float> speeds_;
};

// The first intersection's distance, where the shown page starts.
class TUndoPageDiagram : public TUndoDiagramOperation {
public:
  explicit TUndoPageDiagram(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Diagram Page Change"); }

private:
  float distance_ = 0;
};

// The diagram type and where the shown page starts.
class TUndoToggleDgmType : public TUndoDiagramOperation {
public:
  explicit TUndoToggleDgmType(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Diagram Type Toggle"); }

private:
  uint8_t type_ = 0;
  float distance_ = 0;
};

// Which flow cycles one direction shows.
class TUndoShowFlow : public TUndoDiagramOperation {
public:
  TUndoShowFlow(TDiagramForm* diagram, int direction);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Show Flow Change"); }

private:
  int direction_ = 0;
  uint8_t flow_ = 0;
};

// Undoing flips the diagram back and puts back the section-boundary flags of
// its ends, which a flip moves along.
class TUndoFlipOrientation : public TUndoDiagramOperation {
public:
  explicit TUndoFlipOrientation(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Orientation Flip"); }

private:
  uint8_t firstBoundary_ = 0, lastBoundary_ = 0;
};

// Every diagram's horizontal scale and first distance.
class TUndoRescaleOperation : public TUndoOperation {
public:
  TUndoRescaleOperation();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Zoom Scale"); }

private:
  struct Saved {
    float scale = 0;
    bool hasFirst = false;
    float firstDistance = 0;
  };
  std::vector<Saved> diagrams_;
};

// The network parameters of the current plan and what a change of them
// moves in every diagram: the network record, the plan's record, each
// diagram's horizontal scale, first distance and vertical scales (of every
// plan: synchronised scales follow across plans), and per intersection the
// arterial design speeds, the splits of all four approaches and both
// directions' bands in the current plan. Undoing puts them back and refits
// the diagrams.
class TUndoNetworkOperation : public TUndoOperation {
public:
  TUndoNetworkOperation();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Network Change"); }

private:
  struct Diagram {
    float horizontalScale = 0;
    bool hasFirst = false;
    float firstDistance = 0;
    std::vector<float> verticalScales;  // per plan
  };
  struct Timing {
    float speeds[2] = {0, 0};
    SplitEntry splits[ApproachCount][MovementCount]{};
    DirectionBandBlock bands[2]{};
  };
  NetworkParmRecord network_{};
  NetworkTimingPlanRecord plan_{};
  std::vector<Diagram> diagrams_;
  std::vector<Timing> timings_;
};

// The phase movement blocks and the current plan's splits of every approach
// of every intersection. Undoing recomputes the bands of an intersection
// whose lost times it puts back.
class TUndoEditMovement : public TUndoOperation {
public:
  TUndoEditMovement();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Phase && Movement Change"); }

private:
  struct Approach {
    PhaseMovementRecord movements[MovementCount]{};
    SplitEntry splits[MovementCount]{};
  };
  std::vector<Approach> approaches_;  // four per intersection
};

// The lane groups and the current plan's movement volume records of every
// approach of every intersection.
class TUndoEditLaneGroup : public TUndoOperation {
public:
  TUndoEditLaneGroup();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Lane Group Change"); }

private:
  struct Approach {
    LaneGroupRecord groups[LaneGroupCount]{};
    MovementVolumeRecord volumes[LaneGroupCount]{};
  };
  std::vector<Approach> approaches_;  // four per intersection
};

// What the offset optimiser changes in the current timing plan: every
// intersection's timing record (offsets, left-turn orders and bands; linked
// copies in other arterials move too), the diagram's section boundaries and
// optimiser settings, its forward weight and the plan's cycle search; with
// network also the nested network operation (the cycle may change).
class TUndoOptimizeDgm : public TUndoDiagramOperation {
public:
  TUndoOptimizeDgm(TDiagramForm* diagram, bool withNetwork);
  ~TUndoOptimizeDgm() override;
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Optimization"); }

private:
  std::unique_ptr<TUndoNetworkOperation> network_;
  int plan_ = 0;
  uint16_t stable_ = 0, signalsPerSection_ = 0;
  uint8_t range_ = 0, phaseSequences_ = 0;
  float forwardWeight_ = 0.5f;
  uint8_t searchCycle_ = 0;
  float low_ = 0, high_ = 0;
  std::vector<uint8_t> boundaries_;
  std::vector<IntersectionTimingRecord> timings_;  // every intersection of every diagram
};

class TUndoFineTuneDgm : public TUndoOptimizeDgm {
public:
  explicit TUndoFineTuneDgm(TDiagramForm* diagram) : TUndoOptimizeDgm(diagram, false) {}
  QString Description() const override { return QStringLiteral("Fine Tuning"); }
};

// Keeps minus the shift; undoing moves every offset of every diagram back.
class TUndoOffsetShiftOperation : public TUndoOperation {
public:
  explicit TUndoOffsetShiftOperation(double seconds) : shift_(-seconds) {}
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Overall Offset Shift"); }

private:
  double shift_ = 0;
};

// The background map's settings with the rest of the network record: the
// map dialog's Apply and OK and the network view's map gestures push it.
// Undoing puts the record back (all but the current timing plan, which its
// own steps follow), so the map's blended picture is made again and the
// views repaint.
class TUndoBackgroundMap : public TUndoOperation {
public:
  TUndoBackgroundMap() : network_(NetworkParms()) {}
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Background Map Change"); }

private:
  NetworkParmRecord network_{};
};

// Whether an arterial approach's lane width differs by more than 0.1 ft: the
// trip logs' capture radii depend on it.
bool ArterialLaneWidthsDiffer(const IntersectionRecord& a, const IntersectionRecord& b);

// Builds the operations the model's list routines ask for and pushes them
// onto the list. The deletion of a diagram or an intersection is kept as a
// diagram-file stream and is not recorded here.
class UndoListRecorder : public UndoRecorder {
public:
  // Pushes onto `list`, or without one onto the current document's list.
  explicit UndoListRecorder(TUndoList* list = nullptr) : fixed_(list) {}
  void AddDiagram(TDiagramForm* window) override;
  void AddIntersection(TDiagramForm* window, IntersectionLink* node) override;
  void AddTimingPlan() override;
  void MergeTimingPlans(int addedAnnotations, int addedTripLogs) override;
  void DeleteTimingPlan(int index) override;
  void ScaleSpeeds() override;
  void PageDiagram(TDiagramForm* window) override;
  void FlipOrientation(TDiagramForm* window) override;
  void OffsetShift(TDiagramForm* window, IntersectionLink* node) override;
  void Rescale() override;
  void DownstreamBandAction(TDiagramForm* window, int direction, IntersectionLink* node) override;
  void QueueLaneGroup(TDiagramForm* window, int approach, IntersectionLink* node) override;
  void ExtrapolateGPSPositions() override;
  void EditGPSPositions() override;
  void ResetDistances() override;
  void EditIntersectionGPSPosition(TDiagramForm* window, IntersectionLink* node) override;
  void DeleteTripLog(int index, std::unique_ptr<TTripLog>& log) override;
  void DeleteAllTripLogs(std::vector<std::unique_ptr<TTripLog>>& logs) override;
  void ImportTripLog() override;
  void PasteTripLog() override;
  void SplitTripLog(int index) override;
  void JoinTripLog(int firstIndex, int appendedIndex, std::unique_ptr<TTripLog>& appended) override;
  void DisableTripLogPoints(int index) override;
  void FilterTripLog(int index) override;
  void RenameTripLog(int index) override;
  void ChangeTripLog(int index) override;
  void ChangeMultiTripLogs() override;
  void OptimizeDiagram(TDiagramForm* window, bool withNetwork) override;
  void FineTuneDiagram(TDiagramForm* window) override;
  void EditTripLogPlot(TDiagramForm* window) override;
  void OverallOffsetShift(double seconds) override;

protected:
  // Takes the operation over; dropped when there is no list.
  void Push(std::unique_ptr<TUndoOperation> operation);
  // The list pushed onto; nullptr when there is none.
  TUndoList* List() const;

private:
  TUndoList* fixed_;
};

}  // namespace wl
