/*
 * Checks the intersection editor's working copy and writes it into the document.
 * ValidateParameters gathers doubtful values into one message, asks some questions of its own and
 * answers whether to go on. ApplyChanges compares the working copy with the stored records, pushes
 * an undo step, stores, and then offers to carry changed values to the intersections downstream.
 * Each accepted offer pushes a further undo step, so undoing peels the offers off before the main
 * edit. Snapshots are taken before the writes they cover, an order any new edit here must keep.
 */
#include "editing/editorcommit.h"

#include "editing/intersectionundo.h"
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/diagramform.h"
#include "model/downstream.h"
#include "model/geogeometry.h"
#include "model/hooks.h"
#include "model/linked.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/scales.h"
#include "model/units.h"
#include "platform/installslots.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "model/document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace wl {

namespace {

// Stands in while no chooser is installed: it declines, so offerIdNumbers returns without
// numbering anything.
class NoIdIncrement : public IdIncrementChooser {
public:
  bool Choose(const QString&, int&) override { return false; }
};
NoIdIncrement silentChooser;
IdIncrementChooser* installedChooser = &silentChooser;

const char* const ApproachWords[] = {"Right", "Left", "Into", "OutOf"};
const char* const MovementWords[] = {"Through", "Left", "LagLeft", "Pedestrian"};

// Bits of the "Warn me when" preference; a set bit switches the warning off.
enum WarningBit {
  WBSplitsSum = 0,
  WBYellowAllRed = 1,
  WBPedestrianClearance = 2,
  WBMinimumSplit = 3,
  WBAllFixed = 4,
  WBYellowTrap = 5,
  WBMisplacedMeasurements = 7,
  WBMeasurementExtent = 8,
  WBToleranceRadius = 9,
  WBStraightLineDistance = 10,
};
// The bit number is turned into a mask: bit 3 tests the value 8, and the warning is on while that
// bit is clear.
bool warningOn(int bit) { return (DesktopPrefs.WarningsOff & (1u << bit)) == 0; }

QString fixed1(double v) { return QString::number(v, 'f', 1); }

// Null for a missing node, a node without an intersection, or a plan without a timing record, so
// one test of the result covers all three.
IntersectionTimingRecord* currentTiming(IntersectionLink* node) {
  return node && node->Intersection ? node->Parameters().Timing(CurrentPlanIndex()) : nullptr;
}

// The next intersection in travel direction d (0 forward, 1 reverse).
IntersectionLink* downstreamOf(IntersectionLink* node, int d) { return d == 0 ? node->Next : node->Previous; }

QString directionName(const TDiagramForm* w, const IntersectionRecord& record, int approach) {
  const int code = EffectiveForwardOrientation(w->ArterialParms(), record);
  return QLatin1String(OrientationNames[ApproachDirectionName(code, approach)]);
}

PromptButton askYesNoHelp(const QString& text, int help) {
  return messageDlg(text, PromptKind::Confirmation, PbYes | PbNo | PbHelp, help);
}

// Every intersection linked to the node by any kind, through any chain of
// links, without the node itself.
std::vector<std::pair<TDiagramForm*, IntersectionLink*>> linkedClosure(IntersectionLink* node) {
  std::vector<std::pair<TDiagramForm*, IntersectionLink*>> found;
  // The links must be resolved before they are followed below.
  ResolveIntersectionLinks();
  // The number of intersections bounds each walk along the links, so a chain that never comes back
  // to its start still ends.
  int limit = 0;
  ForEachIntersection([&limit](TDiagramForm*, IntersectionLink*) { ++limit; });
  // The queue grows while the loop below reads it. Each intersection found is searched in turn for
  // all link kinds, which reaches nodes linked only through another one. Indexing rather than
  // iterators keeps this valid when push_back reallocates.
  std::vector<IntersectionLink*> queue{node};
  auto known = [&](IntersectionLink* x) {
    return x == node || std::any_of(found.begin(), found.end(), [x](const auto& p) { return p.second == x; });
  };
  for (size_t i = 0; i < queue.size(); ++i)
    for (int k = 0; k < LinkKindCount; ++k) {
      IntersectionLink* x = queue[i]->LinkedNode[k];
      TDiagramForm* xw = queue[i]->LinkedWindow[k];
      // One kind of link is followed from node to node until it returns to its start, ends in null
      // or reaches the limit.
      for (int steps = 0; x && x != queue[i] && steps < limit; ++steps) {
        if (!known(x) && xw && x->Intersection) {
          found.emplace_back(xw, x);
          queue.push_back(x);
        }
        // The window belongs to the link that leads to the next node, so it is read before x moves
        // on.
        TDiagramForm* nextWindow = x->LinkedWindow[k];
        x = x->LinkedNode[k];
        xw = nextWindow;
      }
    }
  return found;
}

// One step of the editor's history that keeps several intersections (each
// with every copy linked to it, which the commit synchronises) and, when the
// diagram scales may be refitted, every diagram's view, plan layouts,
// arterial block and first distance. Undo puts all of it back.
class TUndoEditorCommit : public TUndoOperation {
public:
  // Call this before any record changes, since the snapshots are made here. Nodes already held are
  // skipped, so an intersection reached through several links is kept once, in its oldest state.
  void AddIntersection(TDiagramForm* w, IntersectionLink* node) {
    if (has(node)) return;
    add(w, node);
    for (const auto& [lw, ln] : linkedClosure(node))
      if (!has(ln)) add(lw, ln);
  }
  // Stores the frames by position, as Undo finds them again by the same order. A diagram without
  // intersections is kept with hasFirst false, and its distance of 0 is never written back.
  void KeepDiagrams() {
    ForEachArterialFrame([this](TDiagramForm* w) {
      WindowState s{w->FDiagramParms, w->FTimingPlanLayouts, w->FArterial, false, 0.0f};
      if (w->FFirstIntersection) {
        s.hasFirst = true;
        s.firstDistance = w->FFirstIntersection->Parameters().Record.Distance;
      }
      windows_.push_back(std::move(s));
    });
  }
  bool Undo() override {
    bool ok = true;
    // Parts go back in the reverse of the order they were added. Undo stands before the && so that
    // a failed part does not stop the others.
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) ok = (*it)->Undo() && ok;
    size_t i = 0;
    ForEachArterialFrame([&](TDiagramForm* w) {
      // When KeepDiagrams was not called, windows_ is empty and this returns at once for each
      // frame, leaving the diagrams' own settings untouched.
      if (i >= windows_.size()) return;
      const WindowState& s = windows_[i++];
      w->FDiagramParms = s.parms;
      w->FTimingPlanLayouts = s.layouts;
      w->FArterial = s.arterial;
      // Written after the intersection parts, so the kept first distance is the one that stands.
      if (s.hasFirst && w->FFirstIntersection) w->FFirstIntersection->Parameters().Record.Distance = s.firstDistance;
      w->FDiagramFlags |= DFPagesStale;
      w->InvalidateDiagram();
    });
    return ok;
  }
  QString Description() const override { return QStringLiteral("Intersection Change"); }

private:
  struct WindowState {
    DiagramParmRecord parms;
    TDiagramTimingPlanRecordArray layouts;
    ArterialBlock arterial;
    bool hasFirst;
    float firstDistance;
  };
  bool has(IntersectionLink* node) const { return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end(); }
  void add(TDiagramForm* w, IntersectionLink* node) {
    nodes_.push_back(node);
    parts_.push_back(std::make_unique<TUndoEditIntersection>(w, false, node));
  }
  std::vector<IntersectionLink*> nodes_;  // only while recording
  std::vector<std::unique_ptr<TUndoEditIntersection>> parts_;
  std::vector<WindowState> windows_;
};

// With no undo list the operation is dropped and the edit carries on without an undo step.
void pushUndo(std::unique_ptr<TUndoOperation> op) {
  if (TUndoList* list = DocumentUndoList()) list->Add(std::move(op));
}

void markChanged() { MarkDocumentChanged(DCIntersection, true); }

// The straight-line offer of one link: made when the geographic distance is
// known and the travel distance is far shorter, or still the 500-ft default.
bool offerStraightLine(double g, double d) {
  // A distance of zero or less means no usable geographic distance, so there is nothing to offer.
  if (g <= 0) return false;
  // A travel distance may well exceed the straight line, as roads bend, but it cannot sensibly be
  // shorter. The tolerance is 3 ft or 5 percent, whichever is larger: g = 40 offers below 37, g =
  // 100 below 95. The default of 500 is also questioned when it is more than 20 ft off, so 500
  // against 450 asks but 500 against 490 does not.
  return (std::fabs(d - g) > 20 && std::fabs(d - 500) < 1) || d < std::min(g - 3, 0.95 * g);
}

PromptButton askStraightLine(IntersectionLink* neighbour, double g, double d) {
  const QString text =
      QStringLiteral("Based on the geographic coordinates, the \"straight line\" distance from this intersection to "
                     "%1 is %2 instead of %3.\r\nWould you like to set the travel distance to this?")
          .arg(IntersectionDisplayName(neighbour->Parameters()), FormatDistance(LongDistanceNames, g),
               FormatDistance(LongDistanceNames, d));
  return askYesNoHelp(text, 25);
}

// The distance as the field shows it, in steps of its last decimal.
double shownDistanceSteps(double feet, const EditorCommitInput& in) {
  // A missing or negative scale counts as 1, and the decimals are held to 0..9 so that the power
  // of ten stays reasonable.
  const double scale = in.DistanceScale > 0 ? in.DistanceScale : 1.0;
  const int decimals = std::clamp(in.DistanceDecimals, 0, 9);
  // With scale 1 and one decimal, 500.04 and 499.98 both become 5000 steps and count as the same
  // distance.
  return RoundF(feet * scale * Pow10(decimals));
}
bool sameShownDistance(double a, double b, const EditorCommitInput& in) {
  const double x = shownDistanceSteps(a, in), y = shownDistanceSteps(b, in);
  // NaN never equals itself, so two NaN distances need their own test to count as unchanged.
  return x == y || (std::isnan(x) && std::isnan(y));
}

}  // namespace

// Null brings back the silent chooser, so installedChooser is never null and idIncrementChooser
// can dereference it without a test. The pointer is only borrowed, and the installed chooser must
// outlive its use.
void installIdIncrementChooser(IdIncrementChooser* chooser) { installedChooser = chooser ? chooser : &silentChooser; }
IdIncrementChooser& idIncrementChooser() { return *installedChooser; }
const InstallSlotRegistration idIncrementSlot("installIdIncrementChooser",
                                               [] { return installedChooser == &silentChooser; });

QString SplitFieldName(int approach, int movement) {
  // Builds the control's name from the two word tables: movement 0 on approach 0 gives
  // "ThroughSplitRight". The mask keeps the index inside the four entries. The names must match
  // the dialog's controls, because ValidateParameters hands them back as the field to focus.
  return QLatin1String(MovementWords[movement & 3]) + QLatin1String("Split") + QLatin1String(ApproachWords[approach & 3]);
}
QString SplitFixedBoxName(int approach, int movement) {
  return QLatin1String(MovementWords[movement & 3]) + QLatin1String("SplitFixed") +
         QLatin1String(ApproachWords[approach & 3]);
}
QString LeftPhaseComboName(int approach) {
  return QLatin1String("LeftPhase") + QLatin1String(ApproachWords[approach & 3]);
}

// ---- Validation ----------------------------------------------------------------------

ValidationResult ValidateParameters(EditorCommitInput& in, bool leaving) {
  // Without a diagram or an intersection the default result is returned and no check is made.
  ValidationResult result;
  TDiagramForm* w = in.Diagram;
  IntersectionLink* node = in.Node;
  if (!w || !node || !node->Intersection) return result;
  const EditorWorkingCopy& c = in.Controls;
  const IntersectionRecord& ir = c.Intersection;
  const IntersectionTimingRecord& tr = c.Timing;
  const ArterialParmRecord& arterial = w->ArterialParms();
  const double cycle = CurrentPlan().CycleLength;

  TMultiErrorMsgBox box;
  box.ConfirmationQueryLabel = leaving ? QStringLiteral("Exit anyway?") : QStringLiteral("Apply changes anyway?");
  int page = -1;
  QString control;
  // The texts pile up in one box, but help topic, page and control are overwritten each time, so
  // the focus goes to the failure reported last. The order of the checks therefore decides where
  // the user lands.
  auto fail = [&](const QString& text, int help, int failPage, const QString& failControl) {
    box.StringList << text;
    box.HelpContext = help;
    page = failPage;
    control = failControl;
  };

  QString report;
  if (warningOn(WBSplitsSum) && !CheckSplitsAddUp(arterial, ir, tr, report, cycle))
    fail(QStringLiteral("Splits' sum is not equal to the cycle length.") + report + QStringLiteral("\r\n"), 97,
         EPTimings, SplitFieldName(0, MVThrough));

  const double factor = AdjustedCycleFactor(tr.AdjustedCycle);
  for (int a = 0; a < ApproachCount; ++a) {
    // The approach tested is the one whose left turn lags; the text pairs it with the permitted
    // left of the opposite approach, and the focus goes to the lagging approach's combo box.
    if (warningOn(WBYellowTrap) && HasYellowTrapRisk(ir, tr, a))
      fail(QStringLiteral("The permitted %1 is followed by a lagging, protected %2.\r\nThis can create a \"yellow "
                          "trap\" and is often prohibited due to safety concerns.\r\n")
               .arg(DescribeMovement(arterial, ir, OppositeApproach[a], false, MVLeft),
                    DescribeMovement(arterial, ir, a, true, MVLeft)),
           14, EPTimings, LeftPhaseComboName(a));
    for (int m = 0; m < MovementCount; ++m) {
      const PhaseMovementRecord& mv = ir.Approaches[a].Movements[m];
      // Three lower bounds are tested against the same split: yellow plus all red, the full
      // pedestrian time on top of that, and the minimum split. Each has its own warning bit, so
      // one short split can add several lines.
      const double yr = double(mv.Yellow) + double(mv.AllRed);
      const double all = double(mv.Walk) + double(mv.FlashingDontWalk) + yr;
      const double minimum = mv.MinimumSplit;
      // Splits are percentages of the adjusted cycle: 25 percent of a 100-second cycle at factor 1
      // is 25 seconds. The figure is for the messages; IsClearanceWithinSplit does the judging.
      const double seconds = factor * cycle * double(tr.Approaches[a].Splits[m].Split) / 100.0;
      const QString movement = DescribeMovement(arterial, ir, a, true, m);
      const QString field = SplitFieldName(a, m);
      if (warningOn(WBYellowAllRed) && !IsClearanceWithinSplit(w, node, ir, yr, m, a, tr, cycle))
        fail(QStringLiteral("The total Yellow + All Red clearance time (%1 seconds) exceeds the split for the %2 (%3 "
                            "seconds).\r\n")
                 .arg(fixed1(yr), movement, fixed1(seconds)),
             14, EPTimings, field);
      if (warningOn(WBPedestrianClearance) && !IsClearanceWithinSplit(w, node, ir, all, m, a, tr, cycle))
        fail(QStringLiteral("The Walk + Flashing Don't Walk + Yellow + All Red clearance time (%1 seconds) exceeds "
                            "the split for the %2 (%3 seconds).\r\n")
                 .arg(fixed1(all), movement, fixed1(seconds)),
             14, EPTimings, field);
      if (warningOn(WBMinimumSplit) && !IsClearanceWithinSplit(w, node, ir, minimum, m, a, tr, cycle))
        fail(QStringLiteral("The split (%1 seconds) is less than the minimum split (%2 seconds) for the %3.\r\n")
                 .arg(fixed1(seconds), fixed1(minimum), movement),
             14, EPTimings, field);
    }
  }

  // Movements sharing a phase number must share their clearances. Every
  // pair is compared once.
  for (int i = 0; i < ApproachCount * MovementCount; ++i) {
    // One index runs over approach and movement together; with four movements per approach, 6
    // means approach 1, movement 2. Starting j at i + 1 avoids comparing a movement with itself or
    // a pair twice.
    const int a = i / MovementCount, m = i % MovementCount;
    const PhaseMovementRecord& first = ir.Approaches[a].Movements[m];
    // Phase number 0 is left out, so movements that all carry 0 are not held to common clearances.
    // This check has no warning bit and cannot be switched off by the preference.
    if (first.PhaseNumber == 0 || !IsMovementInUse(w, node, ir, m, a, tr)) continue;
    for (int j = i + 1; j < ApproachCount * MovementCount; ++j) {
      const int b = j / MovementCount, n = j % MovementCount;
      const PhaseMovementRecord& second = ir.Approaches[b].Movements[n];
      if (second.PhaseNumber != first.PhaseNumber) continue;
      if (second.Yellow == first.Yellow && second.AllRed == first.AllRed) continue;
      if (!IsMovementInUse(w, node, ir, n, b, tr)) continue;
      fail(QStringLiteral("There are different clearance times for the %1 and the %2, but their phase numbers are "
                          "the same.\r\n")
               .arg(DescribeMovement(arterial, ir, a, false, m), DescribeMovement(arterial, ir, b, true, n)),
           14, EPTimings, SplitFieldName(a, m));
    }
  }

  bool someHeld = false;
  // someHeld is filled because the function wants it; the decision uses the result alone.
  if (warningOn(WBAllFixed) && CheckSplitsHeldFixed(tr, someHeld))
    fail(QStringLiteral("All splits are fixed.\r\nIf you should change the cycle length, this is the same as having "
                        "no splits fixed!"),
         91, EPTimings, SplitFixedBoxName(0, MVThrough));

  // Geographic checks against both neighbours.
  if (AverageIntersectionPosition(node)) {
    IntersectionLink* encompassed = nullptr;
    bool firstMove = true;
    for (int d = 0; d < 2; ++d) {
      IntersectionLink* neighbour = d == 0 ? node->Next : node->Previous;
      if (!neighbour || !neighbour->Intersection) continue;
      TECEF here{}, there{};
      if (warningOn(WBMisplacedMeasurements) && IntersectionECEFPosition(node, here) &&
          IntersectionECEFPosition(neighbour, there)) {
        // A live reference into the document: an accepted move takes effect at once with its own
        // undo steps and does not wait for ApplyChanges.
        TGPSPositionMeasurementArray& own = node->Parameters().Measurements;
        std::vector<size_t> closer;
        for (size_t i = 0; i < own.size(); ++i) {
          if (!MeasurementHasPosition(own[i])) continue;
          const TECEF p = GeodeticToECEF(own[i].Latitude, own[i].Longitude, 0.0);
          // A measurement counts as misplaced when it is strictly nearer the neighbour's centroid
          // than this one's; equal distances leave it here.
          if (ECEFDistanceFeet(p, there) < ECEFDistanceFeet(p, here)) closer.push_back(i);
        }
        if (!closer.empty()) {
          const QString text =
              QStringLiteral("%1 of the %2 geographic coordinate measurements are closer to the centroid of\r\n\t%3\r\n"
                             "than they are this centroid.\r\nThis may mean they belong there and were mistakenly "
                             "applied to this intersection instead.\r\nWould you like to move these measurements?")
                  .arg(closer.size())
                  .arg(own.size())
                  .arg(IntersectionDisplayName(neighbour->Parameters()));
          if (askYesNoHelp(text, 204) == PbYes) {
            // The node's snapshot is pushed only before the first move, so it holds the
            // measurements as they were before either neighbour received some.
            if (firstMove) pushUndo(std::make_unique<TUndoEditIntersectionGPSPosition>(w, node));
            firstMove = false;
            pushUndo(std::make_unique<TUndoEditIntersectionGPSPosition>(w, neighbour));
            TGPSPositionMeasurementArray& theirs = neighbour->Parameters().Measurements;
            // Erasing from the back keeps the smaller indices valid: with 1 and 3 to move,
            // removing 3 first leaves 1 where it was.
            for (auto it = closer.rbegin(); it != closer.rend(); ++it) {
              theirs.push_back(own[*it]);
              own.erase(own.begin() + std::ptrdiff_t(*it));
            }
            // Both averages depend on the arrays just changed, so they are renewed before the
            // copies, the trip logs and the radius test below use them.
            AverageIntersectionPosition(node);
            AverageIntersectionPosition(neighbour);
            SyncLinkedCopies(w, neighbour);
            arterialListEvents().refreshTripLogs(w);
            markChanged();
          }
        }
      }
      // Tested after any move, so a neighbour that lay within the radius only because of misplaced
      // measurements may no longer be reported. If both neighbours lie within it, the previous one
      // is named, being tested last.
      if (AverageIntersectionPosition(neighbour) && AverageIntersectionPosition(node) &&
          DistanceBetweenIntersections(node, neighbour) <= node->CaptureRadius)
        encompassed = neighbour;
    }
    if (encompassed && warningOn(WBToleranceRadius)) {
      const QString text =
          QStringLiteral("The effective intersection width (or the radius of tolerance) about the geographic "
                         "coordinates is %1.\r\nThis is large enough that it encompasses the neighboring intersection "
                         "\"%2\"%3")
              .arg(FormatDistance(LongDistanceNames, node->CaptureRadius),
                   IntersectionDisplayName(encompassed->Parameters()),
                   QStringLiteral(", and that usually indicates either a bad measurement or that one or more "
                                  "measurements were taken with the GPS receiver at the neighboring intersection.\r\n")) +
          box.ConfirmationQueryLabel;
      // This question stands apart from the collected box. Any answer but Yes ends validation at
      // once on the name page, and the failures gathered so far are not shown.
      if (askYesNoHelp(text, 204) != PbYes) {
        result.Allowed = false;
        result.Page = EPName;
        return result;
      }
    }
  }

  // Common ID numbers, judged with the ID the user typed.
  {
    // ListDistantCommonIDs takes only the node and so reads the stored number. The typed one is
    // put into the record for that call and the old one restored straight after, since validation
    // must not change the document's ID.
    int32_t& id = node->Parameters().Record.IDNumber;
    const int32_t saved = id;
    id = ir.IDNumber;
    const QString text = ListDistantCommonIDs(node);
    id = saved;
    if (!text.isEmpty()) fail(text, 151, EPName, QStringLiteral("IDNumber"));
  }

  if (warningOn(WBMeasurementExtent)) {
    // Lanes and widths come from the stored record, not from the values being edited.
    const IntersectionRecord& own = node->Parameters().Record;
    double widest = 0;
    for (const ApproachRecord& approach : own.Approaches) {
      double width = 0;
      // Adds the lane widths over an approach's lane groups; the widest approach then sets the
      // allowance.
      for (const LaneGroupRecord& g : approach.LaneGroups) width += double(g.Lanes) * double(g.LaneWidth);
      widest = std::max(widest, width);
    }
    const double spread = GPSMeasurementSpread(node->Parameters().Measurements);
    // The allowance is three times the widest approach plus 94 ft. Four lanes of 12 ft give 48, so
    // a spread above 3 * 142 = 426 ft is reported.
    if (3 * (widest + 40 + 4 + 50) < spread)
      fail(QStringLiteral("The maximum extent of the geographic coordinates measurements is %1.\r\n%2")
               .arg(FormatDistance(LongDistanceNames, spread),
                    QStringLiteral("This is pretty large for the given number of lanes and lane width, and that "
                                   "usually indicates either a bad measurement or that one or more measurements were "
                                   "taken with the GPS receiver too far away, perhaps at an adjacent intersection.")),
           204, EPName, QStringLiteral("GPSPositionBtn"));
  }

  // Runs before the collected box is shown and may change the distance in the working copy, which
  // is why the input is not const here.
  CheckStraightLineDistances(in);

  // Nothing is asked when no check failed. Page and control are filled in only on refusal, to take
  // the user to the field.
  if (!box.StringList.isEmpty() && box.ShowModal() != PbYes) {
    result.Allowed = false;
    result.Page = page;
    result.FocusControl = control;
  }
  return result;
}

void CheckStraightLineDistances(EditorCommitInput& in) {
  TDiagramForm* w = in.Diagram;
  IntersectionLink* node = in.Node;
  if (!w || !node || !node->Intersection || !warningOn(WBStraightLineDistance)) return;
  // An intersection's Distance is measured from the previous one, so this correction belongs to
  // the field being edited. It goes into the working copy and reaches the document through
  // ApplyChanges. While trip logs supply the distance, no offer is made.
  if (IntersectionLink* previous = node->Previous; previous && !in.DistanceFromTripLogsEnabled) {
    const double g = DistanceBetweenIntersections(node, previous);
    const double d = in.Controls.Intersection.Distance;
    if (offerStraightLine(g, d) && askStraightLine(previous, g, d) == PbYes)
      in.Controls.Intersection.Distance = float(g);
  }
  if (IntersectionLink* next = node->Next; next && next->Intersection) {
    const double g = DistanceBetweenIntersections(node, next);
    // The distance to the next intersection lives in that neighbour's record, outside the working
    // copy, so it is written to the document directly.
    float& distance = next->Parameters().Record.Distance;
    if (offerStraightLine(g, distance) && askStraightLine(next, g, distance) == PbYes) {
      // The snapshot is made and pushed before the reference above is written through.
      auto op = std::make_unique<TUndoEditorCommit>();
      op->AddIntersection(w, next);
      pushUndo(std::move(op));
      distance = float(g);
      w->FDiagramFlags |= DFPagesStale;
      markChanged();
    }
  }
}

// ---- Apply ---------------------------------------------------------------------------

namespace {

// What the controls change, judged before anything is stored.
struct Changes {
  bool id = false, distance = false, anyDownstreamSaturation = false, laneCounts = false, laneWidths = false;
  int orientationBefore = 0;
  // Index 0 is the forward direction and 1 the reverse. Each of these flags leads to a question
  // about the intersections downstream, while the flags above concern the intersection itself.
  bool designSpeed[2] = {}, postedSpeed[2] = {}, bandAction[2] = {}, queueGroup[2] = {};
  bool throughLanes[2] = {}, downstreamSaturation[2] = {}, throughVolume[2] = {};
};

// Must run before the store, because ir and tr refer to the live records that ApplyChanges then
// overwrites.
Changes compare(const EditorCommitInput& in, const IntersectionRecord& ir, const IntersectionTimingRecord& tr) {
  const TDiagramForm* w = in.Diagram;
  const EditorWorkingCopy& c = in.Controls;
  Changes ch;
  ch.id = c.Intersection.IDNumber != ir.IDNumber;
  // Compared as displayed, so a stored distance that the field merely rounded does not count as
  // edited.
  ch.distance = !sameShownDistance(c.Intersection.Distance, ir.Distance, in);
  ch.orientationBefore = EffectiveForwardOrientation(w->ArterialParms(), ir);
  ch.laneWidths = ArterialLaneWidthsDiffer(c.Intersection, ir);
  for (int d = 0; d < 2; ++d) {
    const ApproachRecord& was = ir.Approaches[d];
    const ApproachRecord& now = c.Intersection.Approaches[d];
    // Gathered for both approaches before the service test below, since capacity and trip logs
    // depend on them even where no question is asked.
    if (was.DownstreamSaturationFlow != now.DownstreamSaturationFlow) ch.anyDownstreamSaturation = true;
    for (int g = 0; g < LaneGroupCount; ++g)
      if (was.LaneGroups[g].Lanes != now.LaneGroups[g].Lanes) ch.laneCounts = true;
    // The flags behind the downstream questions stay false for an approach in this state.
    if (ApproachServiceState(c, w->ArterialParms().OneWay, d) == 1) continue;
    const ApproachTimingRecord& wasT = tr.Approaches[d];
    const ApproachTimingRecord& nowT = c.Timing.Approaches[d];
    // Differences up to 0.1 are ignored, so a small rounding remainder in the speed raises no
    // question.
    ch.designSpeed[d] = std::fabs(double(nowT.DesignSpeed) - double(wasT.DesignSpeed)) > 0.1;
    ch.postedSpeed[d] = std::fabs(double(nowT.PostedSpeed) - double(wasT.PostedSpeed)) > 0.1;
    const uint8_t before = tr.Directions[d].Bands[0].Action;
    const uint8_t after = c.Timing.Directions[d].Bands[0].Action;
    const IntersectionLink* start = d == 0 ? w->FFirstIntersection : w->FLastIntersection;
    // Where the direction starts every band starts: only Stop differs.
    ch.bandAction[d] = in.Node == start ? (before == BAStop) != (after == BAStop) : before != after;
    ch.queueGroup[d] = was.QueueLaneGroup != now.QueueLaneGroup;
    ch.throughLanes[d] = was.LaneGroups[LGThrough].Lanes != now.LaneGroups[LGThrough].Lanes;
    ch.downstreamSaturation[d] = was.DownstreamSaturationFlow != now.DownstreamSaturationFlow;
    ch.throughVolume[d] = wasT.Volumes[LGThrough].Volume != nowT.Volumes[LGThrough].Volume;
  }
  return ch;
}

// Every intersection of the diagram lies on the edited one's row or column
// of the layout.
bool onOneStraightRow(const TDiagramForm* w, const IntersectionRecord& record) {
  for (const IntersectionLink* x = w->FFirstIntersection; x; x = x->Next) {
    const IntersectionRecord& r = x->Parameters().Record;
    // Only an intersection that differs in both coordinates fails: with the edited one at (3, 5),
    // (9, 5) and (3, 1) pass but (9, 1) does not.
    if (r.LayoutX != record.LayoutX && r.LayoutY != record.LayoutY) return false;
  }
  return true;
}

// Whether the forward direction set here looks reversed, and on what grounds.
bool forwardDirectionUnlikely(TDiagramForm* w, IntersectionLink* node, QString& grounds) {
  const IntersectionRecord& record = node->Parameters().Record;
  const uint8_t arterialCode = w->ArterialParms().Orientation;
  // A first judgement from the codes alone: the intersection points exactly opposite to the
  // arterial. It stands when the coordinates below cannot decide.
  bool unlikely = record.Orientation == OppositeOrientation[arterialCode & 7];
  grounds = QStringLiteral("forward direction of the diagram");
  const int effective = EffectiveForwardOrientation(w->ArterialParms(), record);
  if (!IsCompassOrientation(effective) || !AverageIntersectionPosition(node)) return unlikely;
  IntersectionLink* other = node->Next;
  double sign = 1;
  // The last intersection has no next one, so the previous one is used and the sign turned, as it
  // lies behind rather than ahead.
  if (!other) {
    other = node->Previous;
    sign = -1;
  }
  if (!other || !AverageIntersectionPosition(other)) return unlikely;
  grounds = QStringLiteral("geographic coordinates");
  // A degree of longitude shrinks towards the poles; scaling by the cosine of the latitude puts
  // the east and north differences in the same unit.
  const double dx = std::cos(node->AverageLatitude) * (other->AverageLongitude - node->AverageLongitude);
  const double dy = other->AverageLatitude - node->AverageLatitude;
  // Two equal positions give no direction, and the division below would be by zero.
  if (dx == 0 && dy == 0) return false;
  double along = 0;
  switch (effective) {
    case ORNorth: along = dy; break;
    case ORSouth: along = -dy; break;
    case OREast: along = dx; break;
    default: along = -dx; break;
  }
  // The quotient is the cosine of the angle between the set direction and the real one. At -0.7 or
  // less they differ by about 134 degrees or more. Set to north with the neighbour at dx = 1, dy =
  // -3, it is about -0.95 and counts as unlikely.
  return sign * along / std::sqrt(dx * dx + dy * dy) <= -0.7;
}

// Asks one "set all further downstream" question; Yes pushes the operation
// and copies the value to every intersection downstream in direction d.
template <typename Op, typename Copy>
bool offerDownstream(TDiagramForm* w, IntersectionLink* node, int d, const QString& text, int help, Copy copy) {
  if (askYesNoHelp(text, help) != PbYes) return false;
  // A single operation covers the whole run downstream, so it must be built before the first copy
  // is made.
  pushUndo(std::make_unique<Op>(w, d, node));
  for (IntersectionLink* x = downstreamOf(node, d); x; x = downstreamOf(x, d)) {
    // Entries without an intersection are passed over, but the walk goes on beyond them.
    if (!x->Intersection) continue;
    copy(x);
    SyncLinkedCopies(w, x);
  }
  markChanged();
  return true;
}

void offerIdNumbers(TDiagramForm* w, IntersectionLink* node) {
  const int32_t id = node->Parameters().Record.IDNumber;
  int step = 1;
  const QString message =
      QStringLiteral("You have changed the ID number to %1.\r\nWould you like to set all unset ID numbers further "
                     "downstream to this new number incremented (or decremented) at each intersection?")
          .arg(id);
  // A declined choice leaves the numbers alone; otherwise step holds the signed increment.
  if (!idIncrementChooser().Choose(message, step)) return;
  // Which intersections get a number, before any changes.
  std::vector<std::pair<IntersectionLink*, int64_t>> given;
  IntersectionLink* leftAtZero = nullptr;
  // Kept in 64 bits so that counting past the 32-bit limit cannot overflow before the range test.
  int64_t n = id;
  for (IntersectionLink* x = node->Next; x; x = x->Next) {
    // The number advances at each entry, even one that keeps its own ID. From 10 with step 1, an
    // unset neighbour gets 11, a numbered one is passed over, and the unset one after it gets 13.
    n += step;
    if (!x->Intersection || x->Parameters().Record.IDNumber != 0) continue;
    // Only numbers from 1 to the 32-bit maximum are given. From 2 with step -1, the neighbour gets
    // 1 and the next unset one would get 0, so it is remembered for the warning. Numbers above the
    // maximum are skipped without a message.
    if (n >= 1 && n <= std::numeric_limits<int32_t>::max())
      given.emplace_back(x, n);
    else if (n < 1 && !leftAtZero)
      leftAtZero = x;
  }
  if (!given.empty()) {
    auto op = std::make_unique<TUndoEditorCommit>();
    // All receivers go into one undo step, and their snapshots are complete before the first
    // number is written.
    for (const auto& [x, value] : given) op->AddIntersection(w, x);
    pushUndo(std::move(op));
    for (const auto& [x, value] : given) {
      x->Parameters().Record.IDNumber = int32_t(value);
      SyncLinkedCopies(w, x);
    }
    markChanged();
  }
  if (leftAtZero)
    messageDlg(QStringLiteral("The ID number for %1 and downstream intersections is being left at 0 because "
                              "decrementing them would otherwise result in negative ID numbers.")
                   .arg(IntersectionDisplayName(leftAtZero->Parameters())),
               PromptKind::Warning, PbOk | PbHelp, 151);
}

}  // namespace

void ApplyChanges(const EditorCommitInput& in) {
  TDiagramForm* w = in.Diagram;
  IntersectionLink* node = in.Node;
  IntersectionTimingRecord* timing = currentTiming(node);
  // A null timing also covers a missing node or intersection, so record can be taken right after.
  if (!w || !timing) return;
  IntersectionRecord& record = node->Parameters().Record;
  const Changes ch = compare(in, record, *timing);
  // The first intersection is excluded, as its distance is the one that PlaceFirstIntersection
  // deals with.
  const bool refitScales = ch.distance && w->FDiagramParms.HScaleUnlocked && node != w->FFirstIntersection;

  {
    auto op = std::make_unique<TUndoEditorCommit>();
    op->AddIntersection(w, node);
    // Refitting scales and the arterial's forward direction reach beyond the node.
    op->KeepDiagrams();
    // Pushed before anything is stored, and before the offers below push theirs, so it is the last
    // of this commit to be undone.
    pushUndo(std::move(op));
  }

  // Judged now because the store below replaces the layout coordinates held in record.
  const bool layoutReset = ch.distance && onOneStraightRow(w, record);
  if (ch.distance) w->FDiagramFlags |= DFPagesStale;

  // Store. The record keeps its exact distance unless the user changed it.
  const float distance = record.Distance;
  record = in.Controls.Intersection;
  *timing = in.Controls.Timing;
  // A stored 500.3 shown as 500 would otherwise be replaced by the rounded value on an unrelated
  // edit.
  if (!ch.distance) record.Distance = distance;
  if (layoutReset) record.LayoutX = UnsetCoordinate;
  markChanged();
  // Trip logs are matched with a radius that depends on the lanes just stored.
  if (ch.laneCounts || ch.laneWidths) arterialListEvents().refreshTripLogs(w);

  QString grounds;
  // Reads the node's stored record, so it has to follow the store to judge the new orientation.
  if (forwardDirectionUnlikely(w, node, grounds)) {
    const int effective = EffectiveForwardOrientation(w->ArterialParms(), record);
    const int opposite = OppositeOrientation[effective & 7];
    const QString text =
        QStringLiteral("The forward direction from this intersection to the next is set to %1, but this seems "
                       "unlikely based on the %2.\r\nIs this is a mistake?\r\nThat is, would you like to change the "
                       "forward direction to %3 instead?")
            .arg(QLatin1String(OrientationNames[effective & 7]), grounds, QLatin1String(OrientationNames[opposite]));
    // A direction equal to the arterial's own is stored as 0 instead of being repeated at the
    // intersection.
    if (askYesNoHelp(text, 22) == PbYes)
      record.Orientation = opposite == w->ArterialParms().Orientation ? 0 : uint8_t(opposite);
  }
  // Computed after the question, since a Yes may turn the direction back to what it was, and then
  // the forward questions below are not asked.
  const int orientationNow = EffectiveForwardOrientation(w->ArterialParms(), record);
  const bool forwardChanged = IsCompassOrientation(orientationNow) && orientationNow != ch.orientationBefore;

  if (refitScales) {
    FitHorizontalScale(*w);
    PlaceFirstIntersection(*w);
    EqualizeDiagramScales(w);
  }

  // Asked only when the immediate neighbour is still unnumbered, even if unset numbers occur
  // further on.
  if (ch.id && node->Next && node->Next->Intersection && node->Next->Parameters().Record.IDNumber == 0)
    offerIdNumbers(w, node);

  const int speedUnit = SpeedUnit();
  const QString speedUnitName = SpeedUnitName(speedUnit);
  // Design speeds are handled for both directions first, then posted speeds, so the travel-time
  // notice falls between the two.
  for (int pass = 0; pass < 2; ++pass) {
    const bool design = pass == 0;
    const QString what = design ? QStringLiteral("design speed") : QStringLiteral("posted speed limit");
    for (int d = 0; d < 2; ++d) {
      if (!(design ? ch.designSpeed[d] : ch.postedSpeed[d]) || !downstreamOf(node, d)) continue;
      // The copied value stays in the stored unit; the unit factor is applied only to the number
      // in the text.
      const float speed = design ? timing->Approaches[d].DesignSpeed : timing->Approaches[d].PostedSpeed;
      const QString text =
          QStringLiteral("You have changed the %1bound downstream %2 to %3 %4.\r\nWould you like to set all %2s "
                         "further downstream to this new %2?")
              .arg(directionName(w, record, d), what, fixed1(double(speed) * SpeedUnitFactor(speedUnit)),
                   speedUnitName);
      offerDownstream<TUndoDownstreamSpeedAction>(w, node, d, text, 33, [&](IntersectionLink* x) {
        if (IntersectionTimingRecord* t = currentTiming(x))
          (design ? t->Approaches[d].DesignSpeed : t->Approaches[d].PostedSpeed) = speed;
      });
    }
    // Sent once for both directions, and also when the offer was declined, because this
    // intersection's own design speed has changed anyway.
    if (design && (ch.designSpeed[0] || ch.designSpeed[1])) linkedIntersectionEvents().travelTimesChanged(w);
  }

  for (int d = 0; d < 2; ++d) {
    if (!downstreamOf(node, d)) continue;
    const ApproachRecord& own = record.Approaches[d];
    bool lanesGiven = false;
    if (ch.throughLanes[d]) {
      const uint16_t lanes = own.LaneGroups[LGThrough].Lanes;
      const QString text = QStringLiteral("You have changed the number of %1bound through lanes to %2.\r\nWould you "
                                          "like to set all through lanes further downstream to the new number?")
                               .arg(directionName(w, record, d))
                               .arg(lanes);
      lanesGiven = offerDownstream<TUndoDownstreamLanesAction>(w, node, d, text, 39, [&](IntersectionLink* x) {
        ApproachRecord& r = x->Parameters().Record.Approaches[d];
        r.LaneGroups[LGThrough].Lanes = lanes;
        // Each receiver's flow follows from its own ideal flow and the new lane count: 1900 with 2
        // lanes gives 3800. The product is formed in 32 bits and capped at 65535, as it would
        // otherwise wrap in the 16-bit field.
        r.DownstreamSaturationFlow =
            uint16_t(std::min<uint32_t>(uint32_t(r.LaneGroups[LGThrough].IdealSaturationFlow) * lanes, 65535u));
      });
    }
    // Accepting the lanes has already set the downstream flows, so the flow question is dropped;
    // its answer would overwrite them with one common number.
    if (!lanesGiven && ch.downstreamSaturation[d]) {
      const uint16_t flow = own.DownstreamSaturationFlow;
      const QString text =
          QStringLiteral("You have changed the %1bound downstream saturation flow to %2 vph.\r\nWould you like to set "
                         "all downstream saturation flows further downstream to the new number?")
              .arg(directionName(w, record, d))
              .arg(flow);
      offerDownstream<TUndoDownstreamDownStreamCapacityAction>(
          w, node, d, text, 37, [&](IntersectionLink* x) { x->Parameters().Record.Approaches[d].DownstreamSaturationFlow = flow; });
    }
  }

  for (int d = 0; d < 2; ++d) {
    if (!ch.throughVolume[d] || !downstreamOf(node, d)) continue;
    const uint16_t volume = timing->Approaches[d].Volumes[LGThrough].Volume;
    const QString text = QStringLiteral("You have changed the %1bound through volume to %2.\r\nWould you like to set "
                                        "all through volumes further downstream to the new number?")
                             .arg(directionName(w, record, d))
                             .arg(volume);
    offerDownstream<TUndoDownstreamVolumesAction>(w, node, d, text, 37, [&](IntersectionLink* x) {
      // Intersections without a timing record for the current plan are left out; other plans keep
      // their volumes.
      if (IntersectionTimingRecord* t = currentTiming(x)) t->Approaches[d].Volumes[LGThrough].Volume = volume;
    });
  }

  // The same two offer functions serve the diagram pop-up, so both ways of editing ask alike.
  for (int d = 0; d < 2; ++d)
    if (ch.bandAction[d]) OfferBandActionDownstream(w, node, d);
  for (int d = 0; d < 2; ++d)
    if (ch.queueGroup[d]) OfferQueueGroupDownstream(w, node, d);

  if (forwardChanged) {
    const QString changed = QStringLiteral("You have changed the forward direction to %1.\r\n")
                                .arg(QLatin1String(OrientationNames[orientationNow & 7]));
    bool askDownstream = true;
    // An arterial without a direction of its own is offered this one first. Accepting it drops the
    // question about the intersections downstream; declining still leads to it.
    if (!IsCompassOrientation(w->ArterialParms().Orientation)) {
      if (askYesNoHelp(changed + QStringLiteral("Would you like to set arterial forward direction, which is not yet "
                                                "specified, to match?"),
                       22) == PbYes) {
        w->ArterialParms().Orientation = record.Orientation;
        askDownstream = false;
      }
    }
    if (askDownstream && node->Next &&
        askYesNoHelp(changed + QStringLiteral("Would you like to set the forward direction at all intersections "
                                              "further downstream to match?"),
                     22) == PbYes) {
      auto op = std::make_unique<TUndoEditorCommit>();
      std::vector<IntersectionLink*> turned;
      // Only intersections that differ are collected. If none do, the operation is discarded and
      // the undo list gets no empty step.
      for (IntersectionLink* x = node->Next; x; x = x->Next)
        if (x->Intersection && x->Parameters().Record.Orientation != record.Orientation) {
          op->AddIntersection(w, x);
          turned.push_back(x);
        }
      if (!turned.empty()) {
        pushUndo(std::move(op));
        for (IntersectionLink* x : turned) x->Parameters().Record.Orientation = record.Orientation;
      }
    }
  }

  w->InvalidateDiagram();
  documentEvents().updateActionStates();
  // The links are resolved anew before the offset shift and the copying below, which both work on
  // linked intersections.
  ResolveIntersectionLinks();
  NotifyDocumentChange(DCArterials);
  // The shift goes to the linked offsets before SyncLinkedCopies brings the copies in line with
  // this intersection.
  if (in.OffsetShift != 0) ShiftLinkedOffsets(node, w, false, in.OffsetShift);
  SyncLinkedCopies(w, node);
  if (ch.anyDownstreamSaturation) UpdateMaximumCapacity();
  // A second notice, because the linked copies and the maximum capacity may have changed since the
  // first.
  NotifyDocumentChange(DCArterials);
  markChanged();
}

}  // namespace wl
