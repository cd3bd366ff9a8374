/*
 * Carries an arterial's settings from its window into a detached working copy and back, and
 * adjusts the intersections to whatever changed. LoadArterialSettings fills the copy,
 * ValidateForwardDirection can refuse its direction, and ApplyArterialSettings writes it back.
 * Applying does not run the validation itself, so the caller has to do that first. The write-back
 * compares copy and window before it stores anything, because the later steps (layout positions,
 * offsets, direction clearing, refreshes) are chosen by what differed.
 */
#include "model/arterialsettings.h"

#include "model/diagramform.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/undohooks.h"
#include "platform/prompt.h"

#include <vector>

namespace wl {

namespace {

constexpr int OffsetReferenceHelp = 8;
constexpr int FreezeOffsetsHelp = 143;
constexpr int ForwardDirectionHelp = 96;

// The record stores the direction that has no traffic, so one-way travel in a direction shows as
// its opposite being stored; a two-way arterial matches neither direction.
bool OneWayIn(const ArterialParmRecord& a, int direction) { return a.OneWay == OppositeApproach[direction]; }

// Direction j lost its traffic: its phasing, through split, volumes and
// saturation flows no longer mean anything, and its band continues.
void ClearDirectionWithoutTraffic(const ArterialParmRecord& arterial, IntersectionRecord& record,
                                  TIntersectionTimingArray& timings, int j) {
  const int o = OppositeApproach[j];
  for (size_t p = 0; p < timings.size(); ++p) {
    IntersectionTimingRecord& t = timings[p];
    t.Approaches[j].LeftTurnPhasing = 0;
    // Left-turn phasing goes on both approaches, while the other direction keeps its own volumes
    // and split.
    t.Approaches[o].LeftTurnPhasing = 0;
    t.Approaches[j].Splits[MVThrough].Split = t.Approaches[o].Splits[MVThrough].Split;
    for (MovementVolumeRecord& v : t.Approaches[j].Volumes) {
      v.Volume = 0;
      v.ConflictingPedestrians = 0;
    }
    t.Directions[j].Bands[0].Action = BAContinue;
    const double cycle = PlanCycleLength(int(p));
    // Both directions are recomputed, each plan with its own cycle length, and only after the
    // phasing, split and band action above are set, since the timing record passed in must already
    // hold the new values.
    RecomputeBandOffsets(arterial, record, t, 0, cycle);
    RecomputeBandOffsets(arterial, record, t, 1, cycle);
  }
  // Saturation flows belong to the intersection record and not to a timing plan, so they are
  // cleared once, outside the plan loop.
  for (LaneGroupRecord& g : record.Approaches[j].LaneGroups) g.IdealSaturationFlow = 0;
}

}  // namespace

ArterialSettings LoadArterialSettings(const TDiagramForm& window) {
  ArterialSettings s;
  const ArterialParmRecord& a = window.ArterialParms();
  // Caption and notes come from the window's full strings, because the parameter record holds no
  // more than their first 63 characters.
  s.Name = window.Caption;
  s.Notes = window.FArterialNotes;
  s.Orientation = a.Orientation;
  s.OffsetReferencePoint = a.OffsetReferencePoint;
  s.VehicleLength = a.VehicleLength;
  s.PlatoonDispersionFactor = a.PlatoonDispersionFactor;
  s.MaximumDispersionTime = a.MaximumDispersionTime;
  for (int i = 0; i < 2; ++i) {
    s.OneWay[i] = OneWayIn(a, i);
    s.Directions[i] = window.FArterial.Directions[i];
  }
  s.Layout = window.FDiagramParms;
  const int plan = CurrentPlanIndex();
  // Without a layout record for the current plan, Plan keeps its initial values;
  // ApplyArterialSettings then discards what would be stored for it.
  if (plan >= 0 && size_t(plan) < window.FTimingPlanLayouts.size()) s.Plan = window.FTimingPlanLayouts[size_t(plan)];
  s.Fonts = window.FLabelFonts;
  // Starts equal to Layout.HorizontalScale, so a copy applied without edits does not count as a
  // scale change.
  s.ShownHorizontalScale = window.FDiagramParms.HorizontalScale;
  return s;
}

void StoreArterialLayout(const ArterialSettings& s, DiagramParmRecord& layout, DiagramTimingPlanRecord& plan,
                         TLabelFonts& fonts) {
  const uint8_t zoom = layout.ZoomIndex;  // not the dialog's
  layout = s.Layout;
  layout.ZoomIndex = zoom;
  // Like the zoom, the weight is saved around the whole-record copy, which would otherwise replace
  // the target's value with the working copy's.
  const float weight = plan.ForwardWeight;
  plan = s.Plan;
  plan.ForwardWeight = weight;
  fonts = s.Fonts;
}

OffsetReferenceAnswers AskOffsetReferenceQuestions() {
  OffsetReferenceAnswers answers;
  // Only Yes sets a flag; with any other answer it stays false.
  answers.applyToAll =
      messageDlg(QStringLiteral("You've changed the arterial Offset Reference Point.\r\n"
                                "Would you like to apply this change to the Offset Reference Points of all "
                                "intersections along this artery?\r\n(Clicking \"No\" means the new arterial "
                                "Offset Reference Point will apply only to any new intersections you may add "
                                "to this artery)."),
                 PromptKind::Confirmation, PbYes | PbNo | PbHelp, OffsetReferenceHelp) == PbYes;
  // With the intersections' own reference points left alone, no offset needs compensating, so the
  // second question is skipped.
  if (!answers.applyToAll) return answers;
  answers.freeze =
      messageDlg(QStringLiteral("You've changed the Offset Reference Points for all intersections along this "
                                "artery.\r\nWould you like all offsets adjusted so the phases are effectively "
                                "\"frozen\" in the cycle?\r\n(Clicking \"No\" effectively shifts all phases in "
                                "the cycle since the offsets now reference a different point)."),
                 PromptKind::Confirmation, PbYes | PbNo | PbHelp, FreezeOffsetsHelp) == PbYes;
  return answers;
}

bool ValidateForwardDirection(TDiagramForm& window, uint8_t orientation) {
  if (!window.FFirstIntersection) return true;
  if (!HasLinksToOtherArteries(&window, LKEverything) && !HasLinksToOtherArteries(&window, LKAllTimings)) return true;
  // A Yes here does not end the check. Changing a linked arterial from 4 to 0 asks this question
  // and then the one about the change, while leaving it at 0 asks only this one.
  if (orientation == 0 &&
      messageDlg(QStringLiteral("This artery is linked to other arteries.\r\nLeaving the \"Forward\" direction "
                                "unspecified may have undesirable effects.\r\nExit anyway?"),
                 PromptKind::Confirmation, PbYes | PbNo | PbHelp, ForwardDirectionHelp) == PbNo)
    return false;
  if (orientation == window.ArterialParms().Orientation) return true;
  return messageDlg(QStringLiteral("This artery is linked to other arteries.\r\nChanging the \"Forward\" direction "
                                   "may have undesirable effects.\r\nExit anyway?"),
                    PromptKind::Confirmation, PbYes | PbNo | PbHelp, ForwardDirectionHelp) != PbNo;
}

void ApplyArterialSettings(TDiagramForm& window, const ArterialSettings& s) {
  ArterialParmRecord& a = window.ArterialParms();
  const bool orientationChanged = s.Orientation != a.Orientation;
  const bool referenceChanged = s.OffsetReferencePoint != a.OffsetReferencePoint;
  bool oneWayChanged[2];
  // These comparisons need the old record, so they must stay ahead of the writes below; OneWayIn
  // would otherwise compare the new setting with itself.
  for (int i = 0; i < 2; ++i) oneWayChanged[i] = s.OneWay[i] != OneWayIn(a, i);
  const bool rewritesIntersections = window.FFirstIntersection &&
                                     (orientationChanged || referenceChanged || oneWayChanged[0] || oneWayChanged[1]);
  // Called before the first write, so the recorder still sees the old state; the flag tells it
  // whether the intersections will be rewritten too.
  undoRecorder().EditDiagram(&window, rewritesIntersections);

  const bool scaleChanged = s.Layout.HorizontalScale != s.ShownHorizontalScale;
  // Has to be tested before StoreArterialLayout overwrites the window's width.
  if (s.Layout.Width != window.FDiagramParms.Width) window.FDiagramFlags |= DFPagesStale;
  const OffsetReferenceAnswers answers = referenceChanged ? AskOffsetReferenceQuestions() : OffsetReferenceAnswers{};

  // The layout records; an untouched scale field keeps the exact scale.
  const float exactScale = window.FDiagramParms.HorizontalScale;
  const int planIndex = CurrentPlanIndex();
  // Takes the plan part of the store when the current plan has no layout record; its content is
  // dropped on return.
  DiagramTimingPlanRecord unused;
  DiagramTimingPlanRecord& plan = planIndex >= 0 && size_t(planIndex) < window.FTimingPlanLayouts.size()
                                      ? window.FTimingPlanLayouts[size_t(planIndex)]
                                      : unused;
  StoreArterialLayout(s, window.FDiagramParms, plan, window.FLabelFonts);
  if (!scaleChanged) window.FDiagramParms.HorizontalScale = exactScale;

  // The arterial's parameters.
  window.Caption = s.Name;
  a.Name.assign(s.Name.left(63));
  a.Notes.assign(s.Notes.left(63));
  window.FArterialNotes = s.Notes;
  a.Orientation = s.Orientation;
  a.VehicleLength = s.VehicleLength;
  a.OffsetReferencePoint = s.OffsetReferencePoint;
  a.PlatoonDispersionFactor = s.PlatoonDispersionFactor;
  a.MaximumDispersionTime = s.MaximumDispersionTime;
  // Starts as two-way and lets a checked box override it. If both boxes are checked, direction 1
  // is handled last and wins, so the record never holds more than one direction without traffic.
  a.OneWay = TwoWay;
  for (int i = 0; i < 2; ++i) {
    window.FArterial.Directions[i] = s.Directions[i];
    if (s.OneWay[i]) a.OneWay = OppositeApproach[i];
  }

  if (scaleChanged) {
    PlaceFirstIntersection(window);
    window.FDiagramFlags |= DFPagesStale;
  }
  EqualizeDiagramScales(&window);

  const int plans = int(NetworkTimingPlans().size());
  for (IntersectionLink* n = window.FFirstIntersection; n; n = n->Next) {
    TIntersectionParameters& p = n->Parameters();
    IntersectionRecord& r = p.Record;
    // The stored position belonged to the old direction, so it is unset here; the network layout
    // is refreshed once, after the loop has reached every intersection.
    if (orientationChanged) r.LayoutX = UnsetCoordinate;
    // Green starts per plan, measured under the old reference point. The list stays empty unless
    // the offsets are to be frozen, and then the correction loop below does nothing.
    std::vector<double> greens;
    if (answers.freeze)
      for (int k = 0; k < plans && size_t(k) < p.Timings.size(); ++k)
        greens.push_back(GreenStartOffsetPercent(a, r, p.Timings[size_t(k)], true, 0, PlanCycleLength(k)));
    // Must stand between the two measurements: the green starts above need the old reference
    // point, those below the new one.
    if (answers.applyToAll) r.OffsetReferencePoint = a.OffsetReferencePoint;
    for (size_t k = 0; k < greens.size(); ++k) {
      IntersectionTimingRecord& t = p.Timings[k];
      // Shifts the offset by the difference between the two measurements. With offset 40, a green
      // start of 30 before and 45 after the change, the new offset is 40 + 30 - 45 = 25, which
      // puts the green start back at 30.
      double offset = t.Offset + greens[k] - GreenStartOffsetPercent(a, r, t, true, 0, PlanCycleLength(int(k)));
      WrapPercent(offset);
      t.Offset = float(offset);
    }
    // A box newly checked leaves the other direction without traffic.
    for (int i = 0; i < 2; ++i)
      if (oneWayChanged[i] && s.OneWay[i] && a.OneWay == OppositeApproach[i])
        ClearDirectionWithoutTraffic(a, r, p.Timings, OppositeApproach[i]);
  }
  if (window.FFirstIntersection && (oneWayChanged[0] || oneWayChanged[1]))
    arterialListEvents().refreshTripLogs(&window);

  // Runs after the layout, scale and intersection changes, so the paint box is sized from the
  // final state.
  if (window.ScaleToFit) SetScaleToFit(window, true);
  else ResizePaintBox(window);
  window.InvalidateDiagram();
  if (orientationChanged) arterialListEvents().refreshNetworkLayout();
  if (window.FFirstIntersection) MarkDocumentChanged(DCArterial, true, &window);
  else NotifyDocumentChange(DCArterial, &window);
}

}  // namespace wl
