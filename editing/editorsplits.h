#pragma once
// The intersection editor's split rules: which splits follow an edited one,
// split phasing, the side-street split, the rounding correction of the shown
// splits, the phase table, phase-number rotation and the drag of a phase
// boundary on the dual-ring picture. Everything works on plain records (an
// EditorWorkingCopy and the split field values), so the editor's control
// reactions call these and tests run them without a dialog.
#include "editing/editorworkingcopy.h"
#include "model/arterial.h"
#include "model/rings.h"

#include <QString>
#include <array>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// The split fields of the Timings page as they return their values: percent
// of the intersection's cycle, already rounded to the shown decimals in the
// shown unit. Indexed [approach][movement]; only approaches 0 and 2 have a
// pedestrian field, [1][3] and [3][3] are ignored.
using EditorSplitFields = std::array<std::array<double, MovementCount>, ApproachCount>;

// The split fields filled from a timing record (no rounding, no correction).
EditorSplitFields SplitFieldsFromRecord(const IntersectionTimingRecord& timing);
// Writes the fields into the timing record's split entries (held flags stay).
void SplitFieldsToRecord(const EditorSplitFields& fields, IntersectionTimingRecord& timing);

// Whether approach a has no protected left turn and it and its opposite
// approach either both have through-plus-left lanes or both have none (the
// opposite counts none when its through movement has no traffic).
// arterialOneWay is the arterial's one-way direction (2 two-way).
bool RunsWithOpposite(const EditorWorkingCopy& copy, int arterialOneWay, int approach);

// When both cross approaches run with their opposites and approach 2 has no
// pedestrian phase, the cross street's through splits become the side
// street's share of the cycle (less approach 0's pedestrian split when it has
// one). Callers skip this while loading.
void UpdateSideStreetSplit(const ArterialParmRecord& arterial, EditorWorkingCopy& copy);

// What follows the edit of split field (approach, movement) on the working
// copy (whose splits already hold the fields): the shared pedestrian split,
// the opposite through split when both approaches run with their opposites,
// the partner of a split-phased movement, and for an arterial approach the
// side-street split.
void FollowEditedSplit(const ArterialParmRecord& arterial, EditorWorkingCopy& copy, int approach, int movement);

// Makes the through and left movements of a split-phased approach equal.
// With pickLarger the source is the left turn when its field is above the
// through field, else the through movement (movement is then ignored). Both
// fields get the source field's value. In `pending` (the editor's pending
// copy of the node's records, not the document) both movements get the
// source's timing parameters, each keeping its own lost times, and both
// current-plan split entries become the source's entry. Returns the source
// movement.
int EqualizeSplitPhase(EditorWorkingCopy& pending, EditorSplitFields& fields, int approach, int movement,
                       bool pickLarger);

// The rounding correction of the shown splits: for each of the two rings,
// when the fields of its movements do not add up to the records' splits
// (within half a unit of the last shown decimal), the field whose rounding
// lost most takes the difference. `records` are the loaded records (never
// changed). splitInSeconds: the split unit is seconds of the cycle, with
// `cycle` the current plan's cycle (s).
void BalanceRingSplits(const ArterialParmRecord& arterial, const EditorWorkingCopy& records, int splitDecimals,
                       bool splitInSeconds, double cycle, EditorSplitFields& fields);

// Movements of both rings ordered by phase number (ties by approach, then
// movement), each movement once; with onePerPhase only the first movement of
// each phase number.
SequenceOfMovements BuildPhaseTableSequence(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy,
                                            bool onePerPhase);

constexpr int PhaseTableRowCount = 13;

// One visible row of the phase table.
struct PhaseTableRow {
  int PhaseNumber = 0;
  int Approach = 0;   // the movement whose field the row shows
  int Movement = 0;
  QString Label;      // "f%d"
  double Value = 0;   // that movement's split field value
};

// The visible rows (at most PhaseTableRowCount) of the phase table.
std::vector<PhaseTableRow> FillPhaseTable(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy,
                                          const EditorSplitFields& fields);

// A phase-table row edited: every movement with that phase number
// (pedestrian only on approaches 0 and 2) gets the value in its split field.
// Returns how many fields took it.
int ApplyPhaseTableValue(const IntersectionRecord& intersection, int phaseNumber, double value,
                         EditorSplitFields& fields);

// Moves the phase numbers of all four movements of every approach around the
// intersection. Clockwise: 0 takes 2's, 2 takes 1's, 1 takes 3's, 3 takes 0's.
void RotatePhaseNumbers(IntersectionRecord& intersection, bool clockwise);
// Exchanges the phase numbers of approaches 0 and 1 (artery) or 2 and 3.
void ReversePhaseNumbers(IntersectionRecord& intersection, bool sideStreet);

// The hot spot a drag starts on, as the dual-ring picture reports it.
struct PhaseBoundarySpot {
  int Kind = 0;            // 0 within a street, 1 next to a pedestrian interval, 2 barrier
  int RingApproach = 0;    // ring approach on the street of the interval
  int OtherApproach = 0;   // ring approach on the other street
  int Approach = 0;        // of the interval just before the boundary
  int Movement = 0;
};

// A drag of a phase boundary on the dual-ring picture. Works on its own copy
// of the records (the drag copy); the editor shows the copy's splits after
// every move and takes them over through its split fields at the end.
class PhaseBoundaryDrag {
public:
  // Starts on a fresh working copy. cycle: the current plan's cycle (s);
  // x: the mouse position where the drag starts.
  void Start(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy, const PhaseBoundarySpot& spot,
             int x, double cycle);
  // Moves the boundary to x on a picture pictureWidth wide (the picture spans
  // the intersection's cycle). Returns whether any split changed.
  bool DragPhaseBoundary(int x, int pictureWidth);
  // The end of the drag: the split fields (as the editor shows them after the
  // last move) are written into the drag copy, and a ring whose idle time the
  // drag changed gives the change back to its largest free split where the
  // clearances allow it. window and node (may be null) tell which movements
  // are in use. Returns whether the correction changed a split; the drag
  // stays readable until the next Start or Cancel.
  bool Finish(const EditorSplitFields& fields, TDiagramForm* window, IntersectionLink* node);
  void Cancel() { active_ = false; }

  bool Active() const { return active_; }
  const EditorWorkingCopy& Copy() const { return copy_; }
  const PhaseBoundarySpot& Spot() const { return spot_; }

private:
  ArterialParmRecord arterial_;
  EditorWorkingCopy copy_{};
  PhaseBoundarySpot spot_;
  double cycle_ = 0;
  int lastX_ = 0;
  bool active_ = false;
  std::array<double, ApproachCount> idleAtStart_{};
};

}  // namespace wl
