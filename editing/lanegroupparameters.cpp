/*
 * Edits the saturation-flow values of one lane group and spreads them over a chosen scope. Load
 * takes a working copy of the records, keeps the starting values aside and fills the fields;
 * RecomputeFactors writes the fields back into the copy and derives the factors from it. Apply
 * validates, then compares target lane groups with the starting values to decide which items they
 * receive from the copy. Load has to come first, since the later steps rely on the target, copy
 * and starting values it sets. Until Apply passes validation, edits stay in the working copy.
 */
#include "editing/lanegroupparameters.h"

#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/capacity.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/drivingside.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/numeric.h"

#include <algorithm>

namespace wl {

namespace {

// Indexed by lane group: 0 through, 1 left, 2 right. Load swaps the two turns for left-hand
// traffic before looking a name up.
const char* const GroupNames[LaneGroupCount] = {"Through", "Left turn", "Right turn"};

// The stored preference is clamped because it is used to pick a unit factor and a unit name; an
// out-of-range value falls back to the nearest valid unit.
int vehicleLengthUnit() { return std::clamp<int>(UnitPrefs.VehicleLengthUnit, 0, UnitCount - 1); }

QString factorText(double f) { return QString::number(f, 'f', 2); }

}  // namespace

// Sets the ranges that don't depend on preferences; the lane width's range is set in Load together
// with its unit scale. The peak hour factor and the volume multiplier start at 0.01, so zero is
// outside their range.
LaneGroupFields::LaneGroupFields() {
  Include.fill(true);
  HeavyVehicles.setRange(0, 100);
  Grade.setRange(-9, 15);
  BusesStopping.setRange(0, 250);
  HighestLaneVolume.setRange(0, 65535);
  ParkingManeuvers.setRange(0, 180);
  PeakHourFactor.setRange(0.01L, 1);
  ConflictingPeds.setRange(0, 65535);
  VolumeMultiplier.setRange(0.01L, 100);
}

void LaneGroupParameters::Load(const ParameterTarget& target) {
  target_ = target;
  // The approach wraps into 0 to 3 (5 becomes 1), while the group index is clamped (7 becomes 2),
  // so both can index the record arrays below.
  target_.Approach &= 3;
  target_.Index = std::clamp(target_.Index, 0, LaneGroupCount - 1);
  const int a = target_.Approach, g = target_.Index;
  // A target with its own working copy is edited from that copy, otherwise from the node's current
  // records. The starting values come from the same source, so Apply compares like with like.
  copy_ = target.Own ? *target.Own : CurrentRecordsOf(target.Node);
  initial_.Group = copy_.Intersection.Approaches[a].LaneGroups[g];
  initial_.Movement = copy_.Timing.Approaches[a].Volumes[g];
  exact_.clear();
  focusControl_.clear();

  // A target without a diagram uses default arterial parameters, so the caption can still name a
  // direction.
  static const ArterialParmRecord none{};
  const ArterialParmRecord& arterial = target.Diagram ? target.Diagram->ArterialParms() : none;
  const int direction = ApproachDirectionName(EffectiveForwardOrientation(arterial, copy_.Intersection), a);
  // With left-hand traffic the turns trade names: group 1 gives 3 - 1 = 2 and group 2 gives 1.
  // Through stays 0, and only the caption is affected, not the group edited.
  const int named = LeftHandTraffic() && g > 0 ? LaneGroupCount - g : g;
  view_.Caption = QStringLiteral("Lane Group Parameters, %1bound %2")
                      .arg(QLatin1String(OrientationNames[direction]), QLatin1String(GroupNames[named]));

  const int unit = vehicleLengthUnit();
  fields_.LaneWidth.setScaleFactor(DistanceUnitFactor(unit));
  fields_.LaneWidth.setRange(0, 100);
  view_.LaneWidthUnit = DistanceUnitName(LongDistanceNames, unit);

  const LaneGroupRecord& lg = initial_.Group;
  const MovementVolumeRecord& mv = initial_.Movement;
  LaneGroupFields& f = fields_;
  exact_.showFloat(f.LaneWidth, lg.LaneWidth);
  exact_.showFloat(f.HeavyVehicles, mv.HeavyVehicles);
  exact_.showFloat(f.Grade, lg.Grade);
  exact_.showFloat(f.BusesStopping, mv.BusesStopping);
  f.UseDefaultLaneUtilization = mv.LaneUtilizationComputed != 0;
  f.CentralBusinessDistrict = lg.CentralBusinessDistrict != 0;
  f.HasParking = lg.Parking != 0;
  exact_.showFloat(f.ParkingManeuvers, mv.ParkingManoeuvres);
  exact_.showFloat(f.PeakHourFactor, mv.PeakHourFactor);
  exact_.showInteger(f.ConflictingPeds, mv.ConflictingPedestrians);
  exact_.showFloat(f.VolumeMultiplier, mv.VolumeMultiplier);

  const LaneGroupAssignment groups = AssignLanesToGroups(copy_.Intersection, copy_.Timing, a);
  // The highest lane volume isn't stored but worked back from the utilisation factor: 900 vehicles
  // in 2 lanes with a factor of 0.9 give 900 / (0.9 * 2) = 500. Without lanes or with a zero
  // factor it stays 0, which avoids a division by zero.
  const double factor = LaneUtilizationAdjustment(copy_.Timing, a, groups.Lanes, g);
  int64_t highest = 0;
  if (groups.Lanes[g] > 0 && factor > 0) highest = Round<int64_t>(groups.Volumes[g] / (factor * groups.Lanes[g]));
  exact_.showInteger(f.HighestLaneVolume, std::clamp<int64_t>(highest, 0, 65535));

  // Has to follow the filling of the fields, because it writes them into the copy before
  // computing.
  RecomputeFactors();
  UpdateEnablings();
}

void LaneGroupParameters::writeFieldsIntoCopy() {
  const int a = target_.Approach, g = target_.Index;
  LaneGroupRecord& lg = copy_.Intersection.Approaches[a].LaneGroups[g];
  MovementVolumeRecord& mv = copy_.Timing.Approaches[a].Volumes[g];
  const LaneGroupFields& f = fields_;
  // A field holding invalid input keeps what the copy has.
  auto put = [this](const ScaledValue& field, float& into) {
    // An untouched field is taken even if its loaded value lies outside the range, so odd stored
    // data doesn't count as bad input.
    if (field.isValid() || exact_.untouched(field)) into = float(exact_.readFloat(field));
  };
  put(f.LaneWidth, lg.LaneWidth);
  put(f.HeavyVehicles, mv.HeavyVehicles);
  put(f.Grade, lg.Grade);
  put(f.BusesStopping, mv.BusesStopping);
  put(f.ParkingManeuvers, mv.ParkingManoeuvres);
  put(f.PeakHourFactor, mv.PeakHourFactor);
  put(f.VolumeMultiplier, mv.VolumeMultiplier);
  // Clamped before the cast, so the value can't wrap around in 16 bits.
  if (f.ConflictingPeds.isValid() || exact_.untouched(f.ConflictingPeds))
    mv.ConflictingPedestrians = uint16_t(std::clamp<int64_t>(exact_.readInteger(f.ConflictingPeds), 0, 65535));
  lg.CentralBusinessDistrict = f.CentralBusinessDistrict;
  lg.Parking = f.HasParking;
  mv.LaneUtilizationComputed = f.UseDefaultLaneUtilization;

  // The lane utilisation factor follows an edited highest lane volume that
  // lies between the average lane volume and the group's volume; anything
  // else would give a factor above 1 or below the group's share.
  if (!f.UseDefaultLaneUtilization && !exact_.untouched(f.HighestLaneVolume) && f.HighestLaneVolume.isValid()) {
    const LaneGroupAssignment groups = AssignLanesToGroups(copy_.Intersection, copy_.Timing, a);
    const int64_t highest = f.HighestLaneVolume.getUnscaledInteger();
    const int lanes = groups.Lanes[g];
    const int volume = groups.Volumes[g];
    // With 900 vehicles in 2 lanes, 450 to 900 is accepted: 450 gives a factor of 1, 500 gives 0.9
    // and 900 gives 0.5. Outside that span, or with no lanes or no volume, the copy keeps its
    // earlier factor.
    if (lanes > 0 && highest != 0 && highest <= volume && double(highest) * lanes >= volume)
      mv.LaneUtilization = float(double(volume) / (double(lanes) * double(highest)));
  }
}

void LaneGroupParameters::RecomputeFactors() {
  // The factors are computed from the copy, not from the fields, so the copy must be brought up to
  // date first. A field with invalid input therefore shows the factor of the last value the copy
  // accepted.
  writeFieldsIntoCopy();
  const int a = target_.Approach, g = target_.Index;
  const IntersectionRecord& ir = copy_.Intersection;
  const IntersectionTimingRecord& tr = copy_.Timing;
  const LaneGroupAssignment groups = AssignLanesToGroups(ir, tr, a);
  std::array<double, LaneGroupFactorCount> f{};
  f[LGFLaneWidth] = LaneWidthAdjustment(ir, a, g);
  f[LGFHeavyVehicles] = HeavyVehicleAdjustment(tr, a, g);
  f[LGFGrade] = GradeAdjustment(ir, a, g);
  f[LGFBuses] = BusBlockageAdjustment(tr, a, groups.Lanes, g);
  f[LGFAreaType] = AreaTypeAdjustment(ir, a, g);
  f[LGFLaneUtilization] = LaneUtilizationAdjustment(tr, a, groups.Lanes, g);
  f[LGFParking] = ParkingAdjustment(ir, tr, a, groups.Lanes, g);
  // The peak hour factor is shown as entered; there is no adjustment to compute for it.
  f[LGFPeakHour] = tr.Approaches[a].Volumes[g].PeakHourFactor;
  for (int i = 0; i < LaneGroupFactorCount; ++i) view_.Factors[size_t(i)] = factorText(f[size_t(i)]);
}

// These flags do more than grey out controls: fieldsValid skips disabled fields, and Apply ignores
// "only like" while its box is disabled. They must be refreshed after a change to the boxes or the
// scope.
void LaneGroupParameters::UpdateEnablings() {
  const LaneGroupFields& f = fields_;
  view_.IncludeEnabled = f.ApplyItems == 1;
  view_.HighestLaneVolumeEnabled = !f.UseDefaultLaneUtilization;
  view_.ParkingManeuversEnabled = f.HasParking;
  view_.ArteryEnabled = f.ApplyIntersection == 1;
  view_.ApplyOnlyLikeEnabled = f.ApplyLaneGroup == 1 || f.ApplyApproach == 1 || f.ApplyIntersection == 1;
}

// Stops at the first bad field, so the order of the table decides which control is named.
bool LaneGroupParameters::fieldsValid() {
  struct Checked {
    const ScaledValue* field;
    const char* name;
    bool enabled;
  };
  const LaneGroupFields& f = fields_;
  const Checked checked[] = {
      {&f.LaneWidth, "LaneWidth", true},
      {&f.HeavyVehicles, "HeavyVehicles", true},
      {&f.Grade, "Grade", true},
      {&f.BusesStopping, "BusesStopping", true},
      {&f.HighestLaneVolume, "HighestLaneVolume", view_.HighestLaneVolumeEnabled},
      {&f.ParkingManeuvers, "ParkingManeuvers", view_.ParkingManeuversEnabled},
      {&f.PeakHourFactor, "PeakHourFactor", true},
      {&f.ConflictingPeds, "ConflictingPeds", true},
      {&f.VolumeMultiplier, "VolumeMultiplier", true},
  };
  // A disabled field may hold bad input without blocking the dialog; writeFieldsIntoCopy then
  // leaves the copy's value in place.
  for (const Checked& c : checked)
    if (c.enabled && !exact_.untouched(*c.field) && !c.field->isValid()) {
      focusControl_ = QLatin1String(c.name);
      return false;
    }
  return true;
}

bool LaneGroupParameters::Apply() {
  focusControl_.clear();
  // Comes before validation because fieldsValid reads the enabled flags.
  UpdateEnablings();
  if (!fieldsValid()) return false;
  const ParameterScope scope =
      ParameterScope::FromItems(fields_.ApplyApproach, fields_.ApplyIntersection, fields_.ApplyArtery);
  // The undo entry is added after validation, so rejected input leaves none, and before any record
  // is written.
  if (scope.AllIntersections)
    if (TUndoList* list = DocumentUndoList()) list->Add(std::make_unique<TUndoEditLaneGroup>());
  RecomputeFactors();

  // A tick left over from a wider scope has no effect once the scope is back to a single lane
  // group.
  const bool likeOnly = view_.ApplyOnlyLikeEnabled && fields_.ApplyOnlyLike;
  auto included = [this](int item) { return fields_.ApplyItems == 0 || fields_.Include[size_t(item)]; };
  bool anyIncluded = false;
  for (int i = 0; i < LaneGroupItemCount; ++i) anyIncluded = anyIncluded || included(i);

  // The new values come from the working copy and the old ones from Load. "Only like" tests
  // targets against the old ones: if a width of 12 is changed to 11, the groups still at 12 are
  // those that get 11.
  const LaneGroupRecord& ng = copy_.Intersection.Approaches[target_.Approach].LaneGroups[target_.Index];
  const MovementVolumeRecord& nm = copy_.Timing.Approaches[target_.Approach].Volumes[target_.Index];
  const LaneGroupRecord& ig = initial_.Group;
  const MovementVolumeRecord& im = initial_.Movement;

  // Which items go to one target lane group, decided on the records the
  // target is compared with.
  auto decide = [&](const LaneGroupRecord& tg, const MovementVolumeRecord& tm) {
    std::array<bool, LaneGroupItemCount> copy{};
    auto eligible = [&](int item, bool equal) { return included(item) && (!likeOnly || equal); };
    copy[LGIVolumeMultiplier] = eligible(LGIVolumeMultiplier, tm.VolumeMultiplier == im.VolumeMultiplier);
    copy[LGIPeakHourFactor] = eligible(LGIPeakHourFactor, tm.PeakHourFactor == im.PeakHourFactor);
    copy[LGIHeavyVehicles] = eligible(LGIHeavyVehicles, tm.HeavyVehicles == im.HeavyVehicles);
    copy[LGIBusesStopping] = eligible(LGIBusesStopping, tm.BusesStopping == im.BusesStopping);
    copy[LGIConflictingPeds] = eligible(LGIConflictingPeds, tm.ConflictingPedestrians == im.ConflictingPedestrians);
    copy[LGILaneWidth] = eligible(LGILaneWidth, tg.LaneWidth == ig.LaneWidth);
    copy[LGIGrade] = eligible(LGIGrade, tg.Grade == ig.Grade);
    // The parking flag and the manoeuvres travel as one item, so "only like" needs both to match.
    copy[LGIParking] =
        eligible(LGIParking, tg.Parking == ig.Parking && tm.ParkingManoeuvres == im.ParkingManoeuvres);
    copy[LGIAreaType] = eligible(LGIAreaType, tg.CentralBusinessDistrict == ig.CentralBusinessDistrict);
    copy[LGILaneUtilization] =
        eligible(LGILaneUtilization, tm.LaneUtilizationComputed == im.LaneUtilizationComputed &&
                                         tm.LaneUtilization == im.LaneUtilization);
    return copy;
  };
  auto write = [&](const std::array<bool, LaneGroupItemCount>& copy, LaneGroupRecord& tg, MovementVolumeRecord& tm,
                   bool ownGroup) {
    if (copy[LGIVolumeMultiplier]) tm.VolumeMultiplier = nm.VolumeMultiplier;
    if (copy[LGIPeakHourFactor]) tm.PeakHourFactor = nm.PeakHourFactor;
    if (copy[LGIHeavyVehicles]) tm.HeavyVehicles = nm.HeavyVehicles;
    if (copy[LGIBusesStopping]) tm.BusesStopping = nm.BusesStopping;
    if (copy[LGIConflictingPeds]) tm.ConflictingPedestrians = nm.ConflictingPedestrians;
    if (copy[LGILaneWidth]) tg.LaneWidth = ng.LaneWidth;
    if (copy[LGIGrade]) tg.Grade = ng.Grade;
    if (copy[LGIParking]) {
      tg.Parking = ng.Parking;
      tm.ParkingManoeuvres = nm.ParkingManoeuvres;
    }
    if (copy[LGIAreaType]) tg.CentralBusinessDistrict = ng.CentralBusinessDistrict;
    if (copy[LGILaneUtilization]) {
      tm.LaneUtilizationComputed = nm.LaneUtilizationComputed;
      // Another lane group's own factor stays while the defaults are taken.
      if (!nm.LaneUtilizationComputed || ownGroup) tm.LaneUtilization = nm.LaneUtilization;
    }
  };

  bool wroteDocument = false;
  std::vector<TDiagramForm*> tripLogDiagrams;
  for (const ScopeIntersection& x : ScopeIntersections(target_, scope)) {
    // Copied by value, because the record is overwritten below and the lane widths are compared
    // with it afterwards.
    const IntersectionRecord before = *x.Record;
    for (int ta : ScopeApproaches(target_.Diagram, x.Diagram, target_.Approach, scope.AllApproaches)) {
      for (int tgi = 0; tgi < LaneGroupCount; ++tgi) {
        if (fields_.ApplyLaneGroup == 0 && tgi != target_.Index) continue;
        const bool ownGroup = x.Node == target_.Node && ta == target_.Approach && tgi == target_.Index;
        // Decided once before either write, so that writing the first destination can't change
        // what the second one receives.
        const auto copy = decide(x.ComparedRecord().Approaches[ta].LaneGroups[tgi],
                                 x.ComparedTiming().Approaches[ta].Volumes[tgi]);
        if (x.Own)
          write(copy, x.Own->Intersection.Approaches[ta].LaneGroups[tgi], x.Own->Timing.Approaches[ta].Volumes[tgi],
                ownGroup);
        if (x.Direct)
          write(copy, x.Record->Approaches[ta].LaneGroups[tgi], x.Timing->Approaches[ta].Volumes[tgi], ownGroup);
      }
    }
    // Where the values went only to a working copy, the document is unchanged and needs no syncing
    // or repainting.
    if (!x.Direct) continue;
    wroteDocument = true;
    // Diagrams are collected without duplicates and refreshed after the loop, so several changed
    // intersections on one diagram cost one refresh, made with the final widths.
    if (ArterialLaneWidthsDiffer(before, *x.Record) &&
        std::find(tripLogDiagrams.begin(), tripLogDiagrams.end(), x.Diagram) == tripLogDiagrams.end())
      tripLogDiagrams.push_back(x.Diagram);
    SyncLinkedCopies(x.Diagram, x.Node);
  }
  // Trip logs are matched with radii that depend on the lane widths.
  for (TDiagramForm* w : tripLogDiagrams) arterialListEvents().refreshTripLogs(w);
  if (wroteDocument) {
    // With "checked items" and no box ticked nothing was copied, so the document isn't marked as
    // changed.
    if (anyIncluded) MarkDocumentChanged(DCIntersection, true);
    ForEachArterialFrame([](TDiagramForm* w) { w->InvalidateDiagram(); });
  }
  return true;
}

}  // namespace wl
