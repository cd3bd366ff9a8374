#pragma once
// What the intersection editor does when it commits: the checks before a
// commit (every warning in one box), the commit itself as one undoable step,
// and the questions that carry a changed value to the intersections further
// downstream. Headless: the editor hands in its controls as a working copy.
#include "editing/editorworkingcopy.h"

#include <QString>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// The editor's state at the moment of a commit.
struct EditorCommitInput {
  TDiagramForm* Diagram = nullptr;
  IntersectionLink* Node = nullptr;
  // The node's records with the controls stored over them (ControlsToRecord
  // over the editor's pending copy). CheckStraightLineDistances may change
  // Controls.Intersection.Distance; the editor shows the copy again after it.
  EditorWorkingCopy Controls{};
  // Seconds the offset was moved by the offset field since loading; the
  // linked copies follow by the same amount.
  double OffsetShift = 0;
  // How the distance field shows feet: shown = feet x scale, rounded to the
  // decimals. A distance the user did not touch reads back as the record's
  // distance rounded that way and is no change.
  double DistanceScale = 1;
  int DistanceDecimals = 1;
  // "Get from Trip Logs..." is enabled: the previous link's distance was
  // measured, so the straight-line offer for it is not made.
  bool DistanceFromTripLogsEnabled = false;
};

// Notebook pages of the editor, as ValidateParameters names them.
enum EditorPage { EPName = 0, EPTimings = 1, EPGreenBands = 2, EPLanes = 3, EPVolumes = 4 };

struct ValidationResult {
  bool Allowed = true;
  // The page to turn to and the control to focus when not allowed; Page -1
  // leaves the page, an empty name focuses nothing.
  int Page = -1;
  QString FocusControl;
};

// Control names the validation focuses: split fields (movement word +
// "Split" + approach word), the left-phase combo ("LeftPhase" + approach
// word), fixed boxes (movement word + "SplitFixed" + approach word).
QString SplitFieldName(int approach, int movement);
QString SplitFixedBoxName(int approach, int movement);
QString LeftPhaseComboName(int approach);

// Runs every check on the controls; Leaving is true for OK and navigation,
// false for Apply. May move GPS measurements to a neighbour or change the
// next intersection's distance when the user agrees (each recorded for
// undo), and the controls' distance.
ValidationResult ValidateParameters(EditorCommitInput& input, bool leaving);

// Offers the straight-line distances to the previous intersection (into the
// controls) and to the next one (into its record, undoably).
void CheckStraightLineDistances(EditorCommitInput& input);

// Stores the controls into the node as one undo step, then offers the
// changes downstream and refreshes what depends on them.
void ApplyChanges(const EditorCommitInput& input);

// How the editor asks whether a new ID number goes to the unset IDs further
// downstream: true for Yes, with the step (negative for decreasing numbers).
class IdIncrementChooser {
public:
  virtual ~IdIncrementChooser() = default;
  virtual bool Choose(const QString& message, int& step) = 0;
};
// nullptr restores the headless one, which answers No.
void installIdIncrementChooser(IdIncrementChooser* chooser);
IdIncrementChooser& idIncrementChooser();

}  // namespace wl
