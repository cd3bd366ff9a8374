/*
 * Edits the phase and timing values of one movement and spreads them over other movements,
 * approaches and intersections. Load fills the fields from a working copy and keeps the starting
 * record, which Apply uses both as the base of the new values and as the yardstick for "only
 * like". Apply validates first, then decides item by item what a target receives, and holds back
 * increases in clearance times that the clearance check refuses. Pedestrian movements run through
 * the same path but store flashing don't walk in the yellow slot, which explains most of the
 * special cases.
 */
#include "editing/movementparameters.h"

#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "gps/triplogcollection.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "platform/installslots.h"
#include "model/offsets.h"

#include <algorithm>

namespace wl {

namespace {

// Indexed by the same item numbers as MovementFields::field, so the order must match them;
// fieldsValid uses it to name the control at fault.
const char* const ItemControls[MovementItemCount] = {"PhaseNumber", "MinimumSplit", "AllRed", "Yellow",
                                                     "FlashingDontWalk", "Walk", "StartUpLostTime",
                                                     "ClearanceLostTime"};

bool pedestrian(int movement) { return movement == MVPedestrian; }

}  // namespace

// Phase number and minimum split start unticked, so "checked items" doesn't spread them unless
// asked to. The ranges not set here depend on the cycle length and are set in Load.
MovementFields::MovementFields() {
  Include.fill(true);
  Include[MIPhaseNumber] = false;
  Include[MIMinimumSplit] = false;
  PhaseNumber.setRange(0, 65535);
  MinimumSplit.setRange(0, 500);
  StartUpLostTime.setRange(0, 500);
  ClearanceLostTime.setRange(0, 500);
}

ScaledValue& MovementFields::field(int item) {
  // Reuses the const overload to keep the mapping in one place. The cast is sound because this
  // overload is called on a non-const object.
  return const_cast<ScaledValue&>(static_cast<const MovementFields*>(this)->field(item));
}

const ScaledValue& MovementFields::field(int item) const {
  switch (item) {
    case MIPhaseNumber: return PhaseNumber;
    case MIMinimumSplit: return MinimumSplit;
    case MIAllRed: return AllRed;
    case MIYellow: return Yellow;
    case MIFlashingDontWalk: return FlashingDontWalk;
    case MIWalk: return Walk;
    case MIStartUpLostTime: return StartUpLostTime;
    // Any item number without a case of its own ends up here, so a new item needs a case above.
    default: return ClearanceLostTime;
  }
}

void MovementParameters::Load(const ParameterTarget& target) {
  target_ = target;
  // Both indices wrap into 0 to 3, so 5 becomes 1, and can index the record arrays.
  target_.Approach &= 3;
  target_.Index &= 3;
  const int a = target_.Approach, m = target_.Index;
  copyA_ = target.Own ? *target.Own : CurrentRecordsOf(target.Node);
  initial_ = copyA_.Intersection.Approaches[a].Movements[m];
  exact_.clear();
  focusControl_.clear();

  static const ArterialParmRecord none{};
  const ArterialParmRecord& arterial = target.Diagram ? target.Diagram->ArterialParms() : none;
  view_.Pedestrian = pedestrian(m);
  if (view_.Pedestrian) {
    // A pedestrian caption names both ends of the street: the approach's direction and that of the
    // opposite approach.
    const int forward = EffectiveForwardOrientation(arterial, copyA_.Intersection);
    view_.Caption = QStringLiteral("Phase & Movement Parameters, %1-%2 Pedestrian")
                        .arg(QLatin1String(OrientationNames[ApproachDirectionName(forward, a)]),
                             QLatin1String(OrientationNames[ApproachDirectionName(forward, OppositeApproach[a])]));
  } else {
    view_.Caption = QStringLiteral("Phase & Movement Parameters, ") +
                    DescribeMovement(arterial, copyA_.Intersection, a, false, m);
  }

  // The limit is three quarters of the current plan's cycle, so a cycle of 120 allows up to 90. It
  // is worked out at Load and doesn't follow a later change of plan.
  const double limit = 0.75 * PlanCycleLength(CurrentPlanIndex());
  for (ScaledValue* f : {&fields_.AllRed, &fields_.Yellow, &fields_.FlashingDontWalk, &fields_.Walk})
    f->setRange(0, limit);
  const PhaseMovementRecord& b = initial_;
  exact_.showInteger(fields_.PhaseNumber, b.PhaseNumber);
  exact_.showFloat(fields_.MinimumSplit, b.MinimumSplit);
  exact_.showFloat(fields_.AllRed, b.AllRed);
  // For a pedestrian movement this shows the same number as the flashing don't walk field, but
  // Apply reads only the latter.
  exact_.showFloat(fields_.Yellow, b.Yellow);
  // The pedestrian movement keeps its flashing don't walk in the yellow slot.
  exact_.showFloat(fields_.FlashingDontWalk, view_.Pedestrian ? b.Yellow : b.FlashingDontWalk);
  exact_.showFloat(fields_.Walk, b.Walk);
  exact_.showFloat(fields_.StartUpLostTime, b.StartUpLostTime);
  exact_.showFloat(fields_.ClearanceLostTime, b.ClearanceLostTime);
  UpdateEnablings();
}

void MovementParameters::UpdateEnablings() {
  const MovementFields& f = fields_;
  view_.IncludeEnabled = f.ApplyItems == 1;
  view_.ArteryEnabled = f.ApplyIntersection == 1;
  // ApplyMovement has two wider settings, 1 for all movements and 2 for those with the same phase
  // number, hence the test for above 0.
  view_.ApplyOnlyLikeEnabled = f.ApplyMovement > 0 || f.ApplyApproach > 0 || f.ApplyIntersection > 0;
}

void MovementParameters::SetMeasuredStartUpLostTime(double seconds) {
  // A negative result leaves the field as it was; zero is accepted as a measurement.
  if (seconds >= 0) fields_.StartUpLostTime.setUnscaledFloat(seconds);
}

namespace {

// A static inside the function is initialised on first use, so the slot can be filled during
// start-up whatever order the source files initialise in.
StartUpLostTimeDialogFn& startUpLostTimeDialog() {
  static StartUpLostTimeDialogFn fn = nullptr;
  return fn;
}

}  // namespace

void installStartUpLostTimeDialog(StartUpLostTimeDialogFn fn) { startUpLostTimeDialog() = fn; }
// The check registered here returns true while no dialog function is installed.
const InstallSlotRegistration startUpLostTimeDialogSlot("installStartUpLostTimeDialog",
                                                        [] { return startUpLostTimeDialog() == nullptr; });
bool StartUpLostTimeDialogInstalled() { return startUpLostTimeDialog() != nullptr; }

bool StartUpLostTimeMeasurable(TDiagramForm* diagram, IntersectionLink* node, int approach, int movement) {
  // Besides limiting the measurement to through movements, the test on the approach keeps the
  // index into the two-element arrays in bounds.
  if (!StartUpLostTimeDialogInstalled() || !diagram || !node || movement != MVThrough || approach < 0 || approach > 1)
    return false;
  bool lost[2] = {false, false}, distances[2] = {false, false};
  TripLogs().MeasureAtIntersection(*diagram, node, lost, distances);
  return lost[approach];
}

void MovementParameters::StartUpLostTimeBtnClick() {
  if (!view_.StartUpLostTimeEnabled || !startUpLostTimeDialog()) return;
  // The result goes through SetMeasuredStartUpLostTime, so a negative one changes nothing.
  SetMeasuredStartUpLostTime(startUpLostTimeDialog()(target_.Diagram, target_.Node, target_.Approach));
}

bool MovementParameters::fieldsValid() {
  for (int item = 0; item < MovementItemCount; ++item) {
    // Yellow and the two lost times aren't taken from the fields for a pedestrian movement, so bad
    // input in them mustn't block the dialog.
    const bool shown = !view_.Pedestrian || (item != MIYellow && item != MIStartUpLostTime &&
                                             item != MIClearanceLostTime);
    const ScaledValue& f = fields_.field(item);
    if (shown && !exact_.untouched(f) && !f.isValid()) {
      focusControl_ = QLatin1String(ItemControls[item]);
      return false;
    }
  }
  return true;
}

bool MovementParameters::Apply() {
  focusControl_.clear();
  UpdateEnablings();
  if (!fieldsValid()) return false;
  const ParameterScope scope =
      ParameterScope::FromItems(fields_.ApplyApproach, fields_.ApplyIntersection, fields_.ApplyArtery);
  if (scope.AllIntersections)
    if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoEditMovement>());
  // One warning object serves the whole run, so messages from different targets are shown together
  // at the end.
  TScrollableWarning warning;

  // The edited values (copy B's block).
  const int a = target_.Approach, m = target_.Index;
  const bool pedE = pedestrian(m);
  // Starting from the loaded record keeps whatever isn't overwritten below, such as a pedestrian
  // movement's lost times.
  PhaseMovementRecord nb = initial_;
  nb.PhaseNumber = uint16_t(std::clamp<int64_t>(exact_.readInteger(fields_.PhaseNumber), 0, 65535));
  nb.MinimumSplit = float(exact_.readFloat(fields_.MinimumSplit));
  nb.AllRed = float(exact_.readFloat(fields_.AllRed));
  nb.Walk = float(exact_.readFloat(fields_.Walk));
  if (pedE) {
    // The flashing don't walk field goes back to the yellow slot it was loaded from, and the slot
    // of its own is cleared.
    nb.Yellow = float(exact_.readFloat(fields_.FlashingDontWalk));
    nb.FlashingDontWalk = 0;
  } else {
    nb.Yellow = float(exact_.readFloat(fields_.Yellow));
    nb.FlashingDontWalk = float(exact_.readFloat(fields_.FlashingDontWalk));
    nb.StartUpLostTime = float(exact_.readFloat(fields_.StartUpLostTime));
    nb.ClearanceLostTime = float(exact_.readFloat(fields_.ClearanceLostTime));
  }
  const PhaseMovementRecord& ib = initial_;

  const bool likeOnly = view_.ApplyOnlyLikeEnabled && fields_.ApplyOnlyLike;
  const bool sameNumberOnly = fields_.ApplyMovement == 2;
  auto included = [&](int item) {
    // A pedestrian source never spreads these items, whatever boxes are ticked.
    if (pedE && (item == MIYellow || item == MIStartUpLostTime || item == MIClearanceLostTime)) return false;
    return fields_.ApplyItems == 0 || fields_.Include[size_t(item)];
  };
  bool anyIncluded = false;
  for (int i = 0; i < MovementItemCount; ++i) anyIncluded = anyIncluded || included(i);

  bool wroteDocument = false;
  for (const ScopeIntersection& x : ScopeIntersections(target_, scope)) {
    IntersectionRecord& nodeRecord = *x.Record;
    IntersectionTimingRecord* nodeTiming = x.Timing;
    EditorWorkingCopy* own = x.Own;
    const bool direct = x.Direct;
    // Kept per intersection, to decide whether its bands must be recomputed.
    bool startUpCopied = false, clearanceCopied = false;
    for (int ta : ScopeApproaches(target_.Diagram, x.Diagram, a, scope.AllApproaches)) {
      for (int tm = 0; tm < MovementCount; ++tm) {
        if (fields_.ApplyMovement == 0 && tm != m) continue;
        if (pedestrian(tm) && ta != 0 && ta != 2) continue;  // one pedestrian movement per street
        const IntersectionRecord& cr = x.ComparedRecord();
        const IntersectionTimingRecord& ct = x.ComparedTiming();
        // Copied by value: the compared record may be one of those written below, and writeInto
        // still tests against the values from before the edit.
        const PhaseMovementRecord t = cr.Approaches[ta].Movements[tm];
        // Matched on the number the movement had at Load, not on a newly typed one.
        if (sameNumberOnly && t.PhaseNumber != ib.PhaseNumber) continue;
        const bool pedT = pedestrian(tm);
        auto eligible = [&](int item, bool equal) { return included(item) && (!likeOnly || equal); };

        const bool minimumEl = eligible(MIMinimumSplit, t.MinimumSplit == ib.MinimumSplit);
        const bool yellowEl = !pedT && eligible(MIYellow, t.Yellow == ib.Yellow);
        const bool allRedEl = eligible(MIAllRed, t.AllRed == ib.AllRed);
        const bool walkEl = eligible(MIWalk, t.Walk == ib.Walk);
        // Flashing don't walk goes between two movements of one kind only;
        // a pedestrian movement keeps it in the yellow slot.
        bool fdwEl = false;
        float fdwNew = 0, fdwNow = 0;
        if (!pedE && !pedT) {
          fdwEl = eligible(MIFlashingDontWalk, t.FlashingDontWalk == ib.FlashingDontWalk);
          fdwNew = nb.FlashingDontWalk;
          fdwNow = t.FlashingDontWalk;
        } else if (pedE && pedT) {
          fdwEl = eligible(MIFlashingDontWalk, t.Yellow == ib.Yellow);
          fdwNew = nb.Yellow;
          fdwNow = t.Yellow;
        }
        const bool pedestrianPair = pedE || pedT;
        // Sums the changes that would be copied; only a net increase needs checking. Yellow from 3
        // to 4 with all red from 2 to 1.5 gives 1 - 0.5 = 0.5, so the check runs.
        double growth = 0;
        if (yellowEl) growth += double(nb.Yellow) - t.Yellow;
        if (allRedEl) growth += double(nb.AllRed) - t.AllRed;
        if (walkEl && !(likeOnly && pedestrianPair)) growth += double(nb.Walk) - t.Walk;
        if (fdwEl && !(likeOnly && pedestrianPair)) growth += double(fdwNew) - fdwNow;
        const bool ok = growth > 0 ? warning.CheckProposedClearance(x.Diagram, x.Node, tm, ta, ct, cr, float(growth))
                                   : true;

        // Reductions are written regardless, increases only if the check passed. In the example
        // above a refusal keeps yellow at 3 but still lowers all red to 1.5. Both destinations get
        // the same decisions.
        auto writeInto = [&](PhaseMovementRecord& r) {
          if (minimumEl) r.MinimumSplit = nb.MinimumSplit;
          if (yellowEl && (nb.Yellow < t.Yellow || ok)) r.Yellow = nb.Yellow;
          if (allRedEl && (nb.AllRed < t.AllRed || ok)) r.AllRed = nb.AllRed;
          if (walkEl && (nb.Walk < t.Walk || ok)) r.Walk = nb.Walk;
          if (fdwEl && (fdwNew < fdwNow || ok)) {
            if (pedT) {
              r.Yellow = nb.Yellow;
              r.FlashingDontWalk = nb.FlashingDontWalk;
            } else {
              r.FlashingDontWalk = nb.FlashingDontWalk;
            }
          }
          if (!pedestrianPair) {
            if (eligible(MIStartUpLostTime, t.StartUpLostTime == ib.StartUpLostTime))
              r.StartUpLostTime = nb.StartUpLostTime;
            if (eligible(MIClearanceLostTime, t.ClearanceLostTime == ib.ClearanceLostTime))
              r.ClearanceLostTime = nb.ClearanceLostTime;
          }
          if (eligible(MIPhaseNumber, t.PhaseNumber == ib.PhaseNumber)) r.PhaseNumber = nb.PhaseNumber;
        };
        if (own) writeInto(own->Intersection.Approaches[ta].Movements[tm]);
        if (direct) {
          PhaseMovementRecord& r = nodeRecord.Approaches[ta].Movements[tm];
          // Lets the flags below record real changes, so copying an equal lost time doesn't
          // trigger a recomputation.
          const PhaseMovementRecord was = r;
          writeInto(r);
          startUpCopied = startUpCopied || r.StartUpLostTime != was.StartUpLostTime;
          clearanceCopied = clearanceCopied || r.ClearanceLostTime != was.ClearanceLostTime;
        }
      }
    }
    if (!direct) continue;
    wroteDocument = true;
    const double cycle = PlanCycleLength(CurrentPlanIndex());
    const ArterialParmRecord& arterial = x.Diagram->ArterialParms();
    for (int d = 0; d < 2; ++d) {
      // A changed start-up lost time affects both band offsets and widths, a changed clearance
      // lost time just the widths.
      if (startUpCopied) RecomputeBandOffsets(arterial, nodeRecord, *nodeTiming, d, cycle);
      if (startUpCopied || clearanceCopied) RecomputeBandWidths(arterial, nodeRecord, *nodeTiming, d, cycle);
    }
    // Follows the band updates, so the record is final when the linked copies are synchronised.
    SyncLinkedCopies(x.Diagram, x.Node);
  }
  if (wroteDocument) {
    if (anyIncluded) MarkDocumentChanged(DCIntersection, true);
    ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  }
  // Shown last, when the permitted values are already written and the diagrams have been told to
  // repaint.
  if (!warning.StringList.isEmpty()) warning.ShowModal();
  return true;
}

}  // namespace wl
