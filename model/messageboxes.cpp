/*
 * Collects timing problems as text lines and shows them through ask. A check works out the time a
 * movement needs and hands it to IsClearanceWithinSplit; on failure it adds a heading for the
 * intersection, unless the last heading was for the same one, and a tabbed line for the movement.
 * The remembered heading belongs to the present list and lapses once that list is empty.
 * WarnClearancesAfterCycleChange runs both checks over the whole ring, so the new cycle length
 * must already be in the current plan.
 */
#include "model/messageboxes.h"

#include "model/diagramform.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/rings.h"

namespace wl {

namespace {

const ArterialParmRecord& arterialOf(TDiagramForm* window) {
  // Static because the function returns a reference, which must outlive the call when there is no
  // window.
  static const ArterialParmRecord none;
  return window ? window->ArterialParms() : none;
}

QString captionOf(TDiagramForm* window) { return window ? window->Caption : QString(); }

QString quotedHeading(const QString& intersection, TDiagramForm* window) {
  return QStringLiteral("\"%1\" of \"%2\"").arg(intersection, captionOf(window));
}

}  // namespace

// Clear empties only the list, so the remembered headings are dropped here, before the next line
// is added. Otherwise a node listed before Clear would get its lines without a heading afterwards.
void TScrollableWarning::forgetHeadingsWhenEmpty() {
  if (!StringList.isEmpty()) return;
  FLastIntersection = nullptr;
  FLastNode.reset();
}

void TScrollableWarning::addHeading(IntersectionLink* node, const QString& heading) {
  forgetHeadingsWhenEmpty();
  // Only the last node is compared: lines for A, A, B, A give the headings A, B, A, so callers
  // should add the lines of one node together. The test for an empty list gives a null node its
  // heading too, since null equals the reset value.
  if (node != FLastIntersection || StringList.isEmpty()) StringList << heading;
  FLastIntersection = node;
}

void TScrollableWarning::AddMissingNode(int node, int missing) {
  forgetHeadingsWhenEmpty();
  // FLastNode is optional so that the first node differs from it whatever its number, 0 included.
  if (FLastNode != node) StringList << QStringLiteral("Node #%1 connects to missing nodes(s):").arg(node);
  StringList << QStringLiteral("\t#%1").arg(missing);
  FLastNode = node;
}

bool TScrollableWarning::CheckProposedClearance(TDiagramForm* window, IntersectionLink* node, int movement,
                                                int approach, const IntersectionTimingRecord& timing,
                                                const IntersectionRecord& intersection, float added) {
  const PhaseMovementRecord& pm = intersection.Approaches[approach & 3].Movements[movement & 3];
  // Walk 7, flashing 12, yellow 4, all-red 1 and added 2 make 26 seconds to fit. The values come
  // from the record passed in, which need not be the one stored at the node.
  const double t = double(pm.Walk) + pm.FlashingDontWalk + pm.Yellow + pm.AllRed + added;
  if (IsClearanceWithinSplit(window, node, intersection, t, movement, approach, timing,
                             PlanCycleLength(CurrentPlanIndex())))
    return true;
  addHeading(node, quotedHeading(intersection.Name.toQString(), window));
  StringList << QStringLiteral("\t") + DescribeMovement(arterialOf(window), intersection, approach, true, movement);
  return false;
}

bool TScrollableWarning::CheckMovementClearance(TDiagramForm* window, IntersectionLink* node, int movement,
                                                int approach, float added) {
  // True also means that there was nothing to check: no node, no intersection or no timing for the
  // current plan.
  if (!node || !node->Intersection) return true;
  const IntersectionTimingRecord* timing = node->Intersection->Timing(CurrentPlanIndex());
  if (!timing) return true;
  const IntersectionRecord& intersection = node->Intersection->Record;
  const double t = double(intersection.Approaches[approach & 3].Movements[movement & 3].MinimumSplit) + added;
  if (IsClearanceWithinSplit(window, node, intersection, t, movement, approach, *timing,
                             PlanCycleLength(CurrentPlanIndex())))
    return true;
  addHeading(node, quotedHeading(intersection.Name.toQString(), window));
  StringList << QStringLiteral("\t") + DescribeMovement(arterialOf(window), intersection, approach, true, movement);
  return false;
}

void TScrollableWarning::AddMovementLine(TDiagramForm* window, IntersectionLink* node, int movement, int approach) {
  if (!node || !node->Intersection) return;
  const IntersectionRecord& intersection = node->Intersection->Record;
  // If the node already has the last heading, that one stays, even where its text came from the
  // plain Name.
  addHeading(node, quotedHeading(IntersectionDisplayName(intersection), window));
  StringList << QStringLiteral("\t") + DescribeMovement(arterialOf(window), intersection, approach, true, movement);
}

PromptButton TScrollableWarning::ShowModal() const {
  PromptRequest r;
  r.kind = PromptKind::Warning;
  r.caption = Caption;
  r.text = WarningLabel;
  r.lines = StringList;
  r.buttons = PbOk | PbHelp;
  r.defaultButton = PbOk;
  r.helpContext = HelpContext;
  return ask(r);
}

PromptButton TMultiErrorMsgBox::ShowModal() const {
  PromptRequest r;
  r.kind = FNotice ? PromptKind::Information : PromptKind::Confirmation;
  r.caption = Caption;
  // A notice asks nothing, so the question is left out and only the list is shown.
  r.text = FNotice ? QString() : ConfirmationQueryLabel;
  r.lines = StringList;
  r.buttons = FNotice ? (PbOk | PbHelp) : (PbYes | PbNo | PbHelp);
  r.helpContext = HelpContext;
  return ask(r);
}

void WarnClearancesAfterCycleChange() {
  if (!FirstArterialFrame()) return;
  const int plan = CurrentPlanIndex();
  TScrollableWarning warning;
  // Pass 0 tests the clearance times and pass 1 the minimum splits, each with its own prompt, so
  // the user sees at most two and none when everything fits.
  for (int pass = 0; pass < 2; ++pass) {
    TDiagramForm* window = FirstArterialFrame();
    do {
      for (IntersectionLink* node = window->FFirstIntersection; node; node = node->Next) {
        if (!node->Intersection) continue;
        const IntersectionTimingRecord* timing = node->Intersection->Timing(plan);
        if (!timing) continue;
        for (int k = 0; k < ApproachCount; ++k)
          for (int m = 0; m < MovementCount; ++m) {
            if (pass == 0)
              warning.CheckProposedClearance(window, node, m, k, *timing, node->Intersection->Record, 0.0f);
            else
              warning.CheckMovementClearance(window, node, m, k, 0.0f);
          }
      }
      window = window->FNextDiagram;
    } while (window && window != FirstArterialFrame());
    if (!warning.StringList.isEmpty()) {
      warning.WarningLabel =
          pass == 0 ? QStringLiteral(
                          "With the new cycle length, the clearance time (Walk + Flashing Don't Walk + Yellow + All "
                          "Red) for the following movements exceeds the split.\r\nYou should increase the splits (or, "
                          "if appropriate, reduce the clearance times) to avoid unpredictable results.")
                    : QStringLiteral(
                          "With the new cycle length, the split for the following movements is less than the minimum "
                          "split.\r\nYou should increase the split (or, if appropriate, reduce the minimum split).");
      warning.ShowModal();
    }
    // Pass 1 reuses the same object; without this its prompt would repeat the lines of pass 0.
    warning.Clear();
  }
}

}  // namespace wl
