/*
 * Holds the state behind the intersection dialog and reacts to its controls: values sit in
 * fields_, what is visible or enabled in view_. A load copies the node's records into the fields.
 * An edit builds work_ from the pending records with the fields laid over them, changes it, and
 * ShowWorkingCopy writes it back to the fields and drops it. pending_ carries changes that have no
 * field, such as phase numbers, until applyChanges commits. exact_ keeps the unrounded numbers
 * behind the shown texts. Field exits act while edited_ is set and clear it; loading_ mutes
 * reactions during a load.
 */
#include "editing/intersectioneditor.h"

#include "editing/lanegroupparameters.h"
#include "editing/movementparameters.h"
#include "editing/countvolumes.h"
#include "editing/volumefile.h"
#include "gps/coordinatetext.h"
#include "model/geogeometry.h"
#include "gps/triplogcollection.h"
#include "model/capacity.h"
#include "model/cyclechange.h"
#include "model/diagramform.h"
#include "model/drivingside.h"
#include "model/hooks.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace wl {

namespace {

constexpr int kHelpOffsetQuestion = 27;

// A preference above 7 counts as 7 decimals here and in offsetDecimals.
int splitDecimals() { return std::clamp<int>(UnitPrefs.SplitDecimals, 0, 7); }
int offsetDecimals() { return std::clamp<int>(UnitPrefs.OffsetDecimals, 0, 7); }
// The plan's cycle before the intersection's own factor is applied; intersectionCycle gives the
// scaled one.
double planCycle() { return PlanCycleLength(CurrentPlanIndex()); }
QString percentOrSeconds(int unit) { return unit == 1 ? QStringLiteral("seconds") : QStringLiteral("percent"); }
bool isTurnInBand(int band) { return band == 1 || band == 3; }
// An out-of-range code falls back to item 0, not to the nearest item: 7 out of 6 items gives 0,
// not 5.
int clampItem(int v, int count) { return v >= 0 && v < count ? v : 0; }

// The column (feeding approach) of a band of a travel direction: the through
// band sits under its own direction, a turn-in band under the approach whose
// turn joins the direction.
int bandColumn(int direction, int band) {
  // Direction 0 has band 1 under approach 3 and band 3 under approach 2; direction 1 has them the
  // other way round. Each cross-street column is therefore shared by band 1 of one direction and
  // band 3 of the other.
  if (band == 3) return OppositeApproach[TurnFeedApproach[direction]];
  if (band == 1 || band == 2) return TurnFeedApproach[direction];
  return direction;
}

// An untouched field passes even when its stored value lies outside the field's range, so an
// intersection holding such a value can still be stored unchanged.
bool validField(const ScaledValue& f, const ExactFieldValues& exact) { return exact.untouched(f) || f.isValid(); }

}  // namespace

// Sets kinds and limits for the count fields only. The fields with units get their ranges later:
// speeds in PrepareForDiagram, offsets, splits and bands in setUnitScales, the distance in
// LoadIntersectionFields.
EditorFields::EditorFields() {
  auto make = [](ScaledValue& f, long double high) {
    f = ScaledValue(SimpleFieldType::sftWord);
    f.setRange(0, high);
  };
  for (auto& row : Volume)
    for (auto& f : row) make(f, MaxEditorVolume);
  for (auto& row : IdealSatFlow)
    for (auto& f : row) make(f, MaxEditorVolume);
  for (auto& row : Lanes)
    for (auto& f : row) make(f, MaxEditorLanes);
  for (auto& f : DownstreamSaturation) make(f, MaxDownstreamSaturation);
  IDNumber.setRange(0, 2147483647.0L);
}

int QueueChoiceValue(int approach, int item, bool leftHand) {
  // ShowQueueRight: left, through, right, maximum (right, through, left with
  // left-hand drive); ShowQueueLeft the other way round.
  static constexpr int Right[2][4] = {{1, 0, 2, 3}, {2, 0, 1, 3}};
  // Odd approaches mirror the list and so does left-hand traffic, so the two cancel out: approach
  // 1 with left-hand traffic uses the same row as approach 0 with right-hand traffic, where items
  // 0, 1 and 2 give 1, 0 and 2.
  const bool reversed = (approach & 1) != 0;
  return Right[leftHand != reversed ? 1 : 0][item & 3];
}

// Inverts QueueChoiceValue by search. A stored value above 3 matches no item and gives -1, which
// ControlsToRecord skips so that the stored value survives.
int QueueChoiceItem(int approach, int value, bool leftHand) {
  for (int i = 0; i < 4; ++i)
    if (QueueChoiceValue(approach, i, leftHand) == value) return i;
  return -1;
}

EditorRunMemory& IntersectionEditorMemory() { return AppSettings().Part<EditorRunMemory>(); }

IntersectionEditor::IntersectionEditor() {
  // Page, speed type and saturation flow choice carry over from the last dialog; FormClose writes
  // them back.
  const EditorRunMemory& m = IntersectionEditorMemory();
  fields_.Page = m.Page;
  fields_.VisibleSpeedType = m.VisibleSpeedType;
  fields_.ShowSatFlow = m.ShowSatFlow;
}

IntersectionEditor::~IntersectionEditor() = default;

// ---------------------------------------------------------------------------
// Fields that remember the exact value they were filled with.

void IntersectionEditor::showFloat(ScaledValue& field, double value) { exact_.showFloat(field, value); }
void IntersectionEditor::showInteger(ScaledValue& field, int64_t value) { exact_.showInteger(field, value); }
void IntersectionEditor::keepExact(ScaledValue& field, double value) { exact_.keep(field, value); }
// A field the user has not retyped returns the value it was filled with, not
// that value rounded to the shown decimals: loading and storing an
// intersection must not change it.
double IntersectionEditor::readFloat(const ScaledValue& field) const { return exact_.readFloat(field); }
int64_t IntersectionEditor::readInteger(const ScaledValue& field) const { return exact_.readInteger(field); }

double IntersectionEditor::FieldValue(const ScaledValue& field) const { return exact_.value(field); }

// ---------------------------------------------------------------------------
// Records

const ArterialParmRecord& IntersectionEditor::arterial() const {
  // With no diagram a value-initialised record is returned instead, so callers need no null test.
  // It is static because the result is a reference that must outlive the call.
  static const ArterialParmRecord none{};
  return diagram_ ? diagram_->ArterialParms() : none;
}

EditorWorkingCopy IntersectionEditor::nodeRecords() const { return CurrentRecordsOf(node_); }

const EditorWorkingCopy& IntersectionEditor::PendingRecords() const {
  // The returned reference holds until pending_ is reset or, with nothing pending, until the next
  // call refills nodeRecords_. Code that needs the data for longer takes a copy.
  if (pending_) return *pending_;
  nodeRecords_ = nodeRecords();
  return nodeRecords_;
}

bool IntersectionEditor::HasPendingChanges() const { return pending_ != nullptr; }

void IntersectionEditor::ensurePending() {
  // Starts from the node's stored records, so the first pending change keeps the rest as stored.
  // An existing pending copy is left alone, with the changes it has gathered.
  if (!pending_) pending_ = std::make_unique<EditorWorkingCopy>(nodeRecords());
}

void IntersectionEditor::adoptRecords(const EditorWorkingCopy& records) {
  // The records hold the controls too; Apply writes the controls over them
  // again, Cancel drops them. Records equal to the node's are nothing pending.
  const EditorWorkingCopy stored = nodeRecords();
  // The struct is packed, so no padding between its two records can upset a byte comparison. A
  // difference in any byte counts as a change, even a negative zero against a positive one.
  if (std::memcmp(&records, &stored, sizeof stored) == 0) {
    pending_.reset();
    return;
  }
  ensurePending();
  *pending_ = records;
}

EditorWorkingCopy IntersectionEditor::ControlsAsRecords() const {
  // Starting from the pending records keeps everything that has no control. An open work_ is not
  // consulted, so a change still waiting there is not in the result.
  EditorWorkingCopy c = PendingRecords();
  ControlsToRecord(c.Intersection, c.Timing);
  return c;
}

double IntersectionEditor::intersectionCycle(const IntersectionTimingRecord& tr) const {
  // With a plan cycle of 120 seconds and a factor of 0.5, for example, the intersection runs on 60
  // seconds.
  return planCycle() * AdjustedCycleFactor(tr.AdjustedCycle);
}

// ---------------------------------------------------------------------------
// Opening and loading

namespace {
// What the trip logs measured on the links at a node: per direction, whether
// any traversal was found; false when nothing at all.
bool measuredAt(TDiagramForm* diagram, IntersectionLink* node, bool distances[2]) {
  bool lost[2];
  // Cleared before the early return, so callers may read the array even when the answer is false.
  distances[0] = distances[1] = false;
  if (!diagram || !node) return false;
  return TripLogs().MeasureAtIntersection(*diagram, node, lost, distances);
}
}  // namespace

void IntersectionEditor::LoadIntersection(IntersectionLink* node, TDiagramForm* diagram) {
  // Has to come first: it sets the scale and decimals of the distance field, from which the
  // loading step derives the field's range and text.
  PrepareForDiagram(diagram);
  LoadIntersectionFields(node);
}

void IntersectionEditor::PrepareForDiagram(TDiagramForm* diagram) {
  diagram_ = diagram;
  const bool platoon = diagram && diagram->FDiagramParms.DiagramType == DTPlatoonProgression;
  view_.Page3Caption = platoon ? QStringLiteral("&Speeds") : QStringLiteral("&Green Bands");
  view_.SpeedGroupCaption = platoon ? QStringLiteral("Speeds") : QStringLiteral("New Green Band Parameters");
  view_.TimingsPageCaption =
      QStringLiteral("Splits (%1) && Phase Sequences").arg(percentOrSeconds(UnitPrefs.SplitUnit));

  const int du = DistanceUnit();
  const double df = DistanceUnitFactor(du);
  fields_.Distance.setDecimals(du == 2 || du == 4 ? 4 : 1);
  fields_.Distance.setScaleFactor(df);
  view_.DistanceUnitLabel = QStringLiteral("(%1)").arg(DistanceUnitName(LongDistanceNames, du));

  const QString offsetUnit = percentOrSeconds(UnitPrefs.OffsetUnit);
  view_.OffsetUnitLabel = QStringLiteral("(%1)").arg(offsetUnit);
  const QString speedUnit = SpeedUnitName(SpeedUnit());
  for (int a = 0; a < ApproachCount; ++a) {
    view_.OffsetLabel[a] = QStringLiteral("Offset (%1)").arg(offsetUnit);
    view_.WidthLabel[a] = QStringLiteral("Width (sec)");
    view_.SpeedLabel[a] = QStringLiteral("&Speed (%1)").arg(speedUnit);
  }
  const double sf = SpeedUnitFactor(SpeedUnit());
  for (int a = 0; a < ApproachCount; ++a) {
    fields_.Speed[a].setDecimals(1);
    fields_.SpeedLimit[a].setDecimals(a < 2 ? 0 : 1);
    // A zero speed lies below this range, yet a stored zero still passes fieldsValid while its
    // text is untouched.
    for (ScaledValue* f : {&fields_.Speed[a], &fields_.SpeedLimit[a]}) {
      f->setScaleFactor(sf);
      f->setRange(0.1L, 100000.0L);
    }
  }

  view_.AdjustedCycleItems.clear();
  // The captions quote the resulting cycle: a 90 second plan with a factor of 2 reads 180 seconds.
  // They are built from the plan cycle at the time of this call.
  for (int i = 0; i < AdjustedCycleCount; ++i)
    view_.AdjustedCycleItems << QStringLiteral("%1 (%2 seconds)")
                                    .arg(QLatin1String(AdjustedCycleCaptions[i]))
                                    .arg(planCycle() * AdjustedCycleFactors[i], 0, 'f', 0);

  const EditorRunMemory& m = IntersectionEditorMemory();
  fields_.Page = m.Page;
  fields_.VisibleSpeedType = m.VisibleSpeedType;
  fields_.ShowSatFlow = m.ShowSatFlow;
}

void IntersectionEditor::setUnitScales(int adjustedCycle) {
  // The scales turn percent of the intersection's cycle into the shown unit. A factor of 100/120
  // percent per second gives a scale of 1.2: a split of 50 percent then shows as 60 and the range
  // ends at 120.
  const CycleUnitFactors units = CycleUnitFactorsFor(adjustedCycle);
  const double offsetScale = SafeDiv(1.0, units.OffsetUnitToPercent, 1.0);
  const double splitScale = SafeDiv(1.0, units.SplitUnitToPercent, 1.0);
  // The value is read before the new scale is set, because a retyped text means a number in the
  // old unit. A 30 typed at scale 0.6 is 50 percent, and after a change to scale 1.2 it shows as
  // 60.
  auto rescale = [&](ScaledValue& f, double scale, int decimals, double highPercent) {
    // Keep what the field holds exactly across the change of unit.
    const double value = readFloat(f);
    f.setDecimals(decimals);
    f.setScaleFactor(scale);
    f.setRange(0, highPercent * scale);
    showFloat(f, value);
  };
  rescale(fields_.Offset, offsetScale, offsetDecimals(), 100);
  for (auto& row : fields_.Split)
    for (auto& f : row) rescale(f, splitScale, splitDecimals(), 100);
  for (auto& f : fields_.PhaseTable) rescale(f, splitScale, splitDecimals(), 100);
  for (int d = 0; d < 2; ++d)
    for (int b = 0; b < BandsPerDirection; ++b) {
      rescale(fields_.BandOffset[d][b], offsetScale, offsetDecimals(), 99.99);
      // Widths are held in seconds, not percent, so their scale stays 1 whichever unit is chosen;
      // they share the decimals of the splits.
      rescale(fields_.BandWidth[d][b], 1.0, splitDecimals(), 600);
    }
}

void IntersectionEditor::LoadIntersectionFields(IntersectionLink* node) {
  // The order below matters: copies of the previous intersection go first, then ranges and scales
  // are set, then values are shown in them, and last the control reactions run with loading_ set.
  // A null node, or one without records, leaves the present state as it is.
  if (!node || !node->Intersection) return;
  node_ = node;
  if (diagram_) diagram_->FSelectedIntersection = node;
  work_.reset();
  drag_.reset();
  pending_.reset();
  exact_.clear();

  // Distance limits, in shown units.
  const double df = fields_.Distance.scaleFactor();
  // With a predecessor the distance must be positive: at least one unit of the last shown decimal
  // or 0.1 foot, whichever is more. At scale 1 with one decimal both are 0.1. The first
  // intersection measures from the left margin and may lie on either side of it.
  if (node->Previous) {
    const double oneDigit = 1.0 / Pow10(fields_.Distance.decimals());
    fields_.Distance.setRange(std::max(oneDigit, 0.1 * df), 999999.0 * df);
    view_.PreviousIntName = IntersectionDisplayName(node->Previous->Parameters());
  } else {
    fields_.Distance.setRange(-999999.0 * df, 999999.0 * df);
    view_.PreviousIntName = QStringLiteral("the left margin");
  }

  const EditorWorkingCopy records = nodeRecords();
  // The scales depend on this intersection's adjusted cycle and have to be in place before
  // RecordToControls formats the values.
  setUnitScales(records.Timing.AdjustedCycle);
  view_.NextEnabled = node->Next != nullptr;
  view_.PreviousEnabled = node->Previous != nullptr;

  loading_ = true;
  RecordToControls(records.Intersection, records.Timing);
  // NameOfIntExit does nothing unless edited_ is set, so it is raised here to get the window
  // caption written.
  edited_ = true;
  NameOfIntExit();
  AdjustedCycleClick();
  // For a split-phased approach this evens out the through and left splits even during a load,
  // which creates a pending copy.
  for (int a = 0; a < ApproachCount; ++a) LeftPhaseChange(a);
  PedestrianPhaseChange(0);
  PedestrianPhaseChange(2);
  LocalOneWayDesignationChange();
  {
    // Taken from the pending records after the phase reactions, because equalising a split-phased
    // pair may have changed splits the green start depends on.
    const EditorWorkingCopy& r = PendingRecords();
    greenStart_ = greenStartOf(r);
  }
  offsetShift_ = 0;
  UpdateCoordinateLabels();
  loading_ = false;

  UpdateEffectiveSaturationFlows();
  ShowWorkingCopy();
  UpdateTravelTimeLabels();

  // The trip-log buttons work when the logs measured a link here; without
  // them the distance is checked against the coordinates instead.
  bool measured[2];
  view_.TripLogButtonsEnabled = measuredAt(diagram_, node_, measured);
  // The fields now say what was loaded, so leaving one without typing sets off no reaction.
  edited_ = false;
}

// ---------------------------------------------------------------------------
// Control mapping

void IntersectionEditor::RecordToControls(const IntersectionRecord& ir, const IntersectionTimingRecord& tr) {
  // Numbers go in through showFloat and showInteger, which remember the exact stored value behind
  // the rounded text. The split correction and the phase table come last because they work on
  // split fields already filled.
  EditorFields& f = fields_;
  f.Name = ir.Name.toQString();
  f.Notes = ir.Notes.toQString();
  showFloat(f.Distance, ir.Distance);
  showInteger(f.IDNumber, ir.IDNumber);
  const int forward = EffectiveForwardOrientation(arterial(), ir);
  // Codes below ORNorth name no direction and give item 0. Otherwise the item is the code less 3,
  // at most 4, so code 4 is item 1; ControlsToRecord adds the 3 back.
  f.Orientation = forward < ORNorth ? 0 : std::min(forward - 3, 4);
  f.LocalOneWay = LocalOneWayItem(tr);
  f.ExclusiveDirection = ExclusiveDirectionItem(ir);
  f.AdjustedCycle = clampItem(tr.AdjustedCycle, AdjustedCycleCount);

  showFloat(f.Offset, tr.Offset);
  f.LockedOffset = tr.OffsetLocked != 0;
  LockedOffsetClick();
  f.OffsetForSideStreet = ir.OffsetReferencesCrossStreet != 0;
  f.OffsetReference = clampItem(ir.OffsetReferencePoint, OffsetReferencePointCount);

  for (int a = 0; a < ApproachCount; ++a) {
    const ApproachTimingRecord& at = tr.Approaches[a];
    const ApproachRecord& ar = ir.Approaches[a];
    for (int m = 0; m < MovementCount; ++m) {
      showFloat(f.Split[a][m], at.Splits[m].Split);
      f.SplitFixed[a][m] = at.Splits[m].Held != 0;
      view_.SplitArrowCaption[a][m] = QStringLiteral("f%1").arg(ar.Movements[m].PhaseNumber);
    }
    f.LeftPhase[a] = clampItem(at.LeftTurnPhasing, 6);
    f.PermittedLeft[a] = ar.PermittedLeft != 0;
    f.RightTurnOnRed[a] = ar.RightTurnOnRed != 0;
    showFloat(f.Speed[a], at.DesignSpeed);
    showFloat(f.SpeedLimit[a], at.PostedSpeed);
    for (int g = 0; g < LaneGroupCount; ++g) {
      showInteger(f.Volume[a][g], at.Volumes[g].Volume);
      showInteger(f.IdealSatFlow[a][g], ar.LaneGroups[g].IdealSaturationFlow);
      showInteger(f.Lanes[a][g], ar.LaneGroups[g].Lanes);
      // Group 0 is the through group itself, so it is never marked as shared with it.
      f.LanesShared[a][g] = g > 0 && ar.LaneGroups[g].SharedWithThrough != 0;
    }
  }
  for (int a = 0; a < ApproachCount; ++a)
    f.PedestrianPhase[a] = clampItem(tr.Approaches[PedestrianPhaseApproach[a]].PedestrianPhasing, 3);
  for (int a = 0; a < 2; ++a) {
    f.PhaseSeqLocked[a] = tr.Approaches[a].LeftTurnSequenceHeld != 0;
    f.QueueChoice[a] = QueueChoiceItem(a, ir.Approaches[a].QueueLaneGroup, LeftHandTraffic());
    showInteger(f.DownstreamSaturation[a], ir.Approaches[a].DownstreamSaturationFlow);
  }
  for (int d = 0; d < 2; ++d)
    for (int b = 0; b < BandsPerDirection; ++b) {
      const BandEntry& e = tr.Directions[d].Bands[b];
      // The lagging turn-in band has no action control; ControlsToRecord derives its action from
      // band 1 and the feeding approach's phasing.
      if (b != BandLaggingLeftIn) f.BandAction[d][b] = clampItem(e.Action, BandActionCount);
      showFloat(f.BandOffset[d][b], e.Offset);
      showFloat(f.BandWidth[d][b], e.Width);
      f.LockedBandOffset[d][b] = e.OffsetHeld != 0;
      f.LockedBandWidth[d][b] = e.WidthHeld != 0;
    }

  // Notes which adjusted cycle the shown splits belong to. AdjustedCycleClick compares it with a
  // newly chosen one to find how far the splits must be rescaled.
  splitReference_ = f.AdjustedCycle;
  EditorWorkingCopy shown{ir, tr};
  // Runs before the phase table is filled, since the table copies the split texts this may
  // correct.
  balanceRingSplits(shown);
  fillPhaseTable(shown);
  updateTimingsView();
}

void IntersectionEditor::ControlsToRecord(IntersectionRecord& ir, IntersectionTimingRecord& tr) const {
  // Lays the fields over the records passed in and leaves whatever has no control as the caller
  // supplied it. Fields the user has not retyped return their exact stored values.
  const EditorFields& f = fields_;
  // Untouched texts keep their stored bytes (a Windows-1252 round trip and
  // the padding after the text would otherwise change them).
  if (f.Name != ir.Name.toQString()) ir.Name.assign(f.Name.left(63));
  if (f.Notes != ir.Notes.toQString()) ir.Notes.assign(f.Notes.left(63));
  ir.Distance = float(readFloat(f.Distance));
  ir.IDNumber = int32_t(std::clamp<int64_t>(readInteger(f.IDNumber), 0, 2147483647));
  // An orientation equal to the arterial's is stored as 0, which updateDirectionItems reads as
  // taking the arterial's own.
  int code = f.Orientation > 0 ? f.Orientation + 3 : 0;
  if (code == arterial().Orientation) code = 0;
  ir.Orientation = uint8_t(code);
  // Inverts LocalOneWayItem: items 0, 1 and 2 are stored as 2, 1 and 0.
  tr.OneWayDesignation = uint8_t(2 - std::clamp(f.LocalOneWay, 0, 2));
  // Both direction bits are cleared and at most one is set again, leaving the other bits of the
  // byte alone. Item 1 sets bit 0, item 2 sets bit 1.
  ir.ExclusiveDirections &= uint8_t(~(ExclusiveForward | ExclusiveReverse));
  if (f.ExclusiveDirection > 0) ir.ExclusiveDirections |= uint8_t(1u << (std::min(f.ExclusiveDirection, 2) - 1));
  tr.AdjustedCycle = uint8_t(clampItem(f.AdjustedCycle, AdjustedCycleCount));
  tr.Offset = float(readFloat(f.Offset));
  tr.OffsetLocked = f.LockedOffset;
  ir.OffsetReferencesCrossStreet = f.OffsetForSideStreet;
  ir.OffsetReferencePoint = uint8_t(clampItem(f.OffsetReference, OffsetReferencePointCount));

  for (int a = 0; a < ApproachCount; ++a) {
    ApproachTimingRecord& at = tr.Approaches[a];
    ApproachRecord& ar = ir.Approaches[a];
    for (int m = 0; m < MovementCount; ++m) {
      at.Splits[m].Split = float(readFloat(f.Split[a][m]));
      at.Splits[m].Held = f.SplitFixed[a][m];
    }
    at.LeftTurnPhasing = uint8_t(clampItem(f.LeftPhase[a], 6));
    ar.PermittedLeft = f.PermittedLeft[a];
    ar.RightTurnOnRed = f.RightTurnOnRed[a];
    at.DesignSpeed = float(readFloat(f.Speed[a]));
    at.PostedSpeed = float(readFloat(f.SpeedLimit[a]));
    for (int g = 0; g < LaneGroupCount; ++g) {
      // Clamped before narrowing to 16 bits, where 70000 would otherwise wrap round to 4464.
      at.Volumes[g].Volume = uint16_t(std::clamp<int64_t>(readInteger(f.Volume[a][g]), 0, 65535));
      ar.LaneGroups[g].IdealSaturationFlow = uint16_t(std::clamp<int64_t>(readInteger(f.IdealSatFlow[a][g]), 0, 65535));
      ar.LaneGroups[g].Lanes = uint16_t(std::clamp<int64_t>(readInteger(f.Lanes[a][g]), 0, 65535));
      if (g > 0) ar.LaneGroups[g].SharedWithThrough = f.LanesShared[a][g];
    }
  }
  // One pedestrian phase per street, held by both of its approaches.
  for (int a : {0, 2}) {
    const uint8_t p = uint8_t(clampItem(f.PedestrianPhase[a], 3));
    tr.Approaches[a].PedestrianPhasing = p;
    tr.Approaches[OppositeApproach[a]].PedestrianPhasing = p;
  }
  for (int a = 0; a < 2; ++a) {
    tr.Approaches[a].LeftTurnSequenceHeld = f.PhaseSeqLocked[a];
    // A stored value no item stands for stays until an item is chosen.
    if (f.QueueChoice[a] >= 0 && f.QueueChoice[a] < 4)
      ir.Approaches[a].QueueLaneGroup = uint8_t(QueueChoiceValue(a, f.QueueChoice[a], LeftHandTraffic()));
    ir.Approaches[a].DownstreamSaturationFlow =
        uint16_t(std::clamp<int64_t>(readInteger(f.DownstreamSaturation[a]), 0, 65535));
  }
  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < BandsPerDirection; ++b) {
      BandEntry& e = tr.Directions[d].Bands[b];
      if (b != BandLaggingLeftIn) e.Action = uint8_t(clampItem(f.BandAction[d][b], BandActionCount));
      e.Offset = float(readFloat(f.BandOffset[d][b]));
      e.Width = float(readFloat(f.BandWidth[d][b]));
      e.OffsetHeld = f.LockedBandOffset[d][b];
      e.WidthHeld = f.LockedBandWidth[d][b];
    }
    // The lagging left turns in follow the left turns in only when the
    // feeding approach has both a leading and a lagging left.
    tr.Directions[d].Bands[BandLaggingLeftIn].Action =
        tr.Approaches[TurnFeedApproach[d]].LeftTurnPhasing == LTPLeadLag ? tr.Directions[d].Bands[1].Action
                                                                          : uint8_t(BAStop);
  }
}

// ---------------------------------------------------------------------------
// Working copy

void IntersectionEditor::BuildWorkingCopy() {
  // An existing copy is kept, so several steps of one reaction add to the same copy. It does not
  // see fields changed after it was built, which is why equalizeSplitPhase updates an open copy
  // itself.
  if (work_) return;
  work_ = std::make_unique<EditorWorkingCopy>(PendingRecords());
  ControlsToRecord(work_->Intersection, work_->Timing);
}

void IntersectionEditor::ShowWorkingCopy() {
  // The copy is moved out before the fields are filled; from then on the fields hold the values
  // and the next BuildWorkingCopy reads them again. A change to something without a field has to
  // be made in pending_ as well, or it goes with the copy.
  if (!work_) return;
  const std::unique_ptr<EditorWorkingCopy> copy = std::move(work_);
  RecordToControls(copy->Intersection, copy->Timing);
}

// ---------------------------------------------------------------------------
// Service states

EditorWorkingCopy IntersectionEditor::directionControls() const {
  // Fills in just the two direction settings, which are all the service-state functions read from
  // a copy, so a visibility test needs no full set of records.
  EditorWorkingCopy c{};
  c.Timing.OneWayDesignation = uint8_t(2 - std::clamp(fields_.LocalOneWay, 0, 2));
  if (fields_.ExclusiveDirection > 0)
    c.Intersection.ExclusiveDirections = uint8_t(1u << (std::min(fields_.ExclusiveDirection, 2) - 1));
  return c;
}

int IntersectionEditor::ApproachServiceState(int approach) const {
  return wl::ApproachServiceState(directionControls(), arterial().OneWay, approach & 3);
}

int IntersectionEditor::MovementServiceState(int approach, int movement) const {
  return wl::MovementServiceState(directionControls(), arterial().OneWay, approach & 3, movement & 3);
}

// ---------------------------------------------------------------------------
// Name page

void IntersectionEditor::NameOfIntExit() {
  if (!edited_) return;
  edited_ = false;
  view_.WindowCaption = QStringLiteral("Edit Intersection - %1").arg(fields_.Name);
}

void IntersectionEditor::OrientationChange() { updateDirectionItems(); }

void IntersectionEditor::updateDirectionItems() {
  int forward = fields_.Orientation > 0 ? fields_.Orientation + 3 : arterial().Orientation;
  auto directionName = [&](int approach) {
    return QLatin1String(OrientationNames[ApproachDirectionName(forward, approach)]) + QStringLiteral("bound");
  };
  // Item 0 names no direction; items 1 and 2 take the names of approaches 0 and 1. A text that
  // starts with a comma gets the name in front, as in "Northbound, only", and the others get it
  // behind, as in "One-way, Northbound".
  auto items = [&](const QStringList& texts) {
    QStringList out;
    for (int i = 0; i < texts.size(); ++i) {
      if (i == 0) {
        out << texts[i];
        continue;
      }
      const QString name = directionName(i - 1);
      out << (texts[i].startsWith(QLatin1Char(',')) ? name + texts[i] : texts[i] + name);
    }
    return out;
  };
  view_.LocalOneWayItems = items({QStringLiteral("Two-way"), QStringLiteral("One-way, "), QStringLiteral("One-way, ")});
  view_.ExclusiveDirectionItems = items({QStringLiteral("Both ways"), QStringLiteral(", only"), QStringLiteral(", only")});
}

void IntersectionEditor::LocalOneWayDesignationChange() {
  // The two restrictions exclude each other: choosing one disables the combo of the other, and on
  // a one-way arterial both are disabled.
  const bool twoWay = arterial().OneWay == TwoWay;
  view_.LocalOneWayEnabled = twoWay && fields_.ExclusiveDirection == 0;
  view_.ExclusiveDirectionEnabled = twoWay && fields_.LocalOneWay == 0;
  updateDirectionItems();

  for (int a = 0; a < 2; ++a) {
    const bool served = ApproachServiceState(a) != 1;
    view_.ArterialLabelsVisible[a] = served;
    view_.QueueChoiceVisible[a] = served;
    view_.DownstreamSatVisible[a] = served;
  }
  for (int a = 0; a < ApproachCount; ++a) {
    bool any = false;
    // Stops before the pedestrian movement, whose field belongs to a street rather than an
    // approach and is therefore shown at approaches 0 and 2 only.
    for (int m = 0; m < MVPedestrian; ++m) {
      view_.SplitVisible[a][m] = MovementServiceState(a, m) == 0;
      any = any || view_.SplitVisible[a][m];
    }
    view_.SplitVisible[a][MVPedestrian] = a == 0 || a == 2;
    // A cross approach with none of its vehicle movements served loses the panel; the two arterial
    // approaches keep theirs.
    view_.FixedPanelVisible[a] = a < 2 || any;
    view_.LeftPhaseVisible[a] = MovementServiceState(a, MVLeft) == 0;
    view_.RightTurnOnRedVisible[a] = MovementServiceState(a, MVThrough) == 0;
    // The tests are against 1, not for 0: traffic the signal does not control (2) gets no split
    // field but still has lanes and volumes to show.
    const bool groups[LaneGroupCount] = {MovementServiceState(a, MVThrough) != 1, MovementServiceState(a, MVLeft) != 1,
                                         ApproachServiceState(a) != 1};
    for (int g = 0; g < LaneGroupCount; ++g) {
      view_.LaneGroupVisible[a][g] = groups[g];
      view_.IdealSatFlowVisible[a][g] = groups[g] && fields_.ShowSatFlow == 0;
    }
  }
  updateBandsView();
}

// ---------------------------------------------------------------------------
// Timings page

void IntersectionEditor::updateTimingsView() {
  // fieldsValid skips a split that is disabled here, so text left in the field of a phase no
  // longer in use does not hold up closing.
  for (int a = 0; a < ApproachCount; ++a) {
    const int left = fields_.LeftPhase[a];
    view_.SplitEnabled[a][MVThrough] = true;
    view_.SplitEnabled[a][MVLeft] = left != LTPNone;
    view_.SplitEnabled[a][MVLagLeft] = left == LTPLeadLag;
    view_.SplitEnabled[a][MVPedestrian] = fields_.PedestrianPhase[PedestrianPhaseApproach[a]] != PPNone;
  }
}

EditorSplitFields IntersectionEditor::splitFieldValues() const {
  EditorSplitFields v{};
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) v[a][m] = readFloat(fields_.Split[a][m]);
  return v;
}

void IntersectionEditor::balanceRingSplits(const EditorWorkingCopy& records) {
  EditorSplitFields shown{};
  // Reads the rounded numbers on show rather than the exact values, because the correction is
  // about what the visible digits add up to. Three splits shown as 33.3 where the records add up
  // to 100 leave 0.1 for one of them to take.
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) shown[a][m] = fields_.Split[a][m].getUnscaledFloat();
  const EditorSplitFields before = shown;
  BalanceRingSplits(arterial(), records, splitDecimals(), UnitPrefs.SplitUnit == 1, planCycle(), shown);
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) {
      if (shown[a][m] == before[a][m]) continue;
      // The shown value changes, the stored one does not.
      ScaledValue& f = fields_.Split[a][m];
      // The new text has to be set before keepExact, which ties the exact value to whatever text
      // the field shows at that moment.
      f.setUnscaledFloat(shown[a][m]);
      keepExact(f, records.Timing.Approaches[a].Splits[m].Split);
    }
}

void IntersectionEditor::fillPhaseTable(const EditorWorkingCopy& records) {
  // The table has one row per phase number, at most PhaseTableRowCount of them. Rows beyond the
  // result are hidden and get number 0.
  const std::vector<PhaseTableRow> rows = FillPhaseTable(arterial(), records, splitFieldValues());
  for (int i = 0; i < PhaseTableRows; ++i) {
    const bool visible = i < int(rows.size());
    view_.PhaseTableRowVisible[i] = visible;
    view_.PhaseTableLabel[i] = visible ? rows[i].Label : QString();
    phaseTableNumbers_[i] = visible ? rows[i].PhaseNumber : 0;
    if (visible) {
      ScaledValue& f = fields_.PhaseTable[i];
      const ScaledValue& source = fields_.Split[rows[i].Approach][rows[i].Movement];
      // Copies the split field's text instead of formatting the value again, so that a ring
      // correction shows in the table too; the exact value is kept behind it.
      f.setText(source.text());
      keepExact(f, readFloat(source));
    }
  }
}

void IntersectionEditor::recomputeBands(EditorWorkingCopy& c, bool offsets, bool widths) const {
  for (int d = 0; d < 2; ++d) {
    if (offsets) RecomputeBandOffsets(arterial(), c.Intersection, c.Timing, d, planCycle());
    if (widths) RecomputeBandWidths(arterial(), c.Intersection, c.Timing, d, planCycle());
  }
}

void IntersectionEditor::updateSideStreetSplit() {
  // Skipped during a load so that opening an intersection does not rewrite its cross-street
  // splits.
  if (loading_ || !work_) return;
  UpdateSideStreetSplit(arterial(), *work_);
}

void IntersectionEditor::SplitExit(int approach, int movement) {
  if (!edited_) return;
  // Cleared before the reaction, so that leaving the field again without typing does not repeat
  // it.
  edited_ = false;
  splitReaction(approach & 3, movement & 3);
}

void IntersectionEditor::splitReaction(int approach, int movement) {
  // The splits that follow the edited one are settled first, because the bands, saturation flows
  // and green start are computed from them. All of this happens on work_, which the last call
  // writes to the fields and drops.
  BuildWorkingCopy();
  FollowEditedSplit(arterial(), *work_, approach, movement);
  recomputeBands(*work_, true, true);
  UpdateEffectiveSaturationFlows();
  UpdateGreenStart();
  ShowWorkingCopy();
}

void IntersectionEditor::equalizeSplitPhase(int approach, int movement, bool pickLarger) {
  // The timing parameters shared by the two movements have no fields here, so they are changed in
  // the pending records. The two split fields are then refreshed from the result.
  ensurePending();
  EditorSplitFields values = splitFieldValues();
  const int source = EqualizeSplitPhase(*pending_, values, approach, movement, pickLarger);
  for (int m : {int(MVThrough), int(MVLeft)}) {
    showFloat(fields_.Split[approach][m], values[approach][m]);
    // The source movement's fixed flag goes to both movements; for the source itself this changes
    // nothing, so the loop order does not matter.
    fields_.SplitFixed[approach][m] = fields_.SplitFixed[approach][source & 3];
  }
  if (work_) {
    // The working copy follows the pending records it was built from.
    for (int m : {int(MVThrough), int(MVLeft)}) {
      work_->Intersection.Approaches[approach].Movements[m] = pending_->Intersection.Approaches[approach].Movements[m];
      work_->Timing.Approaches[approach].Splits[m] = pending_->Timing.Approaches[approach].Splits[m];
    }
  }
}

void IntersectionEditor::LeftPhaseChange(int approach) {
  const int a = approach & 3;
  // The flag breaks the recursion between an approach and its opposite: switching approach 0 to
  // split phasing calls this for approach 1, whose own look at approach 0 could otherwise call
  // back. Release clears the flag however the function is left.
  if (leftPhaseGuard_[a]) return;
  leftPhaseGuard_[a] = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{leftPhaseGuard_[a]};

  updateTimingsView();
  const int o = OppositeApproach[a];
  const int type = fields_.LeftPhase[a];
  // Split phasing exists only in pairs, so leaving it takes the opposite approach out as well: its
  // split lead becomes a plain lead and its split lag a plain lag.
  if (!PhasingIsSplit(type)) {
    if (PhasingIsSplit(fields_.LeftPhase[o])) {
      fields_.LeftPhase[o] = fields_.LeftPhase[o] == LTPSplitLead ? LTPLead : LTPLag;
      LeftPhaseChange(o);
    }
  } else {
    // Both approaches are evened out with the larger split as the source, so neither of the joined
    // movements loses green by the switch.
    equalizeSplitPhase(a, MVThrough, true);
    equalizeSplitPhase(o, MVThrough, true);
    // One approach of the pair has to run first, so split lead here means split lag opposite, and
    // the reverse.
    const int partner = type == LTPSplitLead ? LTPSplitLag : LTPSplitLead;
    if (fields_.LeftPhase[o] != partner) {
      fields_.LeftPhase[o] = partner;
      LeftPhaseChange(o);
    }
  }
  if (a >= 2) {
    // The opposite approach's left turn feeds a direction of the arterial.
    const int direction = TurnFeedApproach[o];
    if (direction < 2) BandActionChange(direction, 1);
  }
  if (!loading_) {
    BuildWorkingCopy();
    updateSideStreetSplit();
    // Only the band offsets are recomputed after a change of phasing; the widths stay as they are.
    recomputeBands(*work_, true, false);
    UpdateEffectiveSaturationFlows();
    UpdateGreenStart();
    ShowWorkingCopy();
  }
}

void IntersectionEditor::PedestrianPhaseChange(int approach) {
  updateTimingsView();
  (void)approach;
  if (loading_) return;
  BuildWorkingCopy();
  // The side street's share leaves out approach 0's pedestrian split where it has one, so it has
  // to be worked out again before the offsets that build on it.
  updateSideStreetSplit();
  recomputeBands(*work_, true, false);
  UpdateGreenStart();
  ShowWorkingCopy();
}

void IntersectionEditor::AdjustedCycleClick() {
  if (loading_) return;
  // The splits go into work_ in percent, which does not depend on the shown unit, so the change of
  // scales that follows leaves them intact.
  BuildWorkingCopy();
  const int index = clampItem(fields_.AdjustedCycle, AdjustedCycleCount);
  setUnitScales(index);
  // The old factor over the new one is the ratio at which a split keeps its seconds. When the
  // cycle doubles from 60 to 120 it is 0.5: 30 percent of 60 and 15 percent of 120 are both 18
  // seconds.
  const double ratio = SafeDiv(AdjustedCycleFactor(splitReference_), AdjustedCycleFactor(index), 1.0);
  RescaleFreeSplits(diagram_, work_->Intersection, work_->Timing, ratio);
  recomputeBands(*work_, false, true);
  UpdateEffectiveSaturationFlows();
  UpdateGreenStart();
  ShowWorkingCopy();
}

void IntersectionEditor::PhaseTableEditExit(int row) {
  if (!edited_) return;
  edited_ = false;
  // Rows without a phase have no number to apply the value to.
  if (row < 0 || row >= PhaseTableRows || !view_.PhaseTableRowVisible[row]) return;
  const double value = readFloat(fields_.PhaseTable[row]);
  EditorSplitFields values = splitFieldValues();
  // One row can stand for several movements, so the value goes to the split field of each movement
  // with that phase number before the usual split reaction runs.
  ApplyPhaseTableValue(PendingRecords().Intersection, phaseTableNumbers_[row], value, values);
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      if (values[a][m] != readFloat(fields_.Split[a][m])) showFloat(fields_.Split[a][m], values[a][m]);
  // Several splits may have changed, so no single field is the edited one. Approach 0 is named
  // because an arterial approach also brings the side-street split up to date.
  splitReaction(0, MVPedestrian);
}

void IntersectionEditor::RotatePhasesBtnClick(bool clockwise) {
  // Phase numbers have no field, so they are turned in pending_ before the working copy is built
  // from it. Showing that copy then refreshes the arrow captions and the phase table.
  ensurePending();
  RotatePhaseNumbers(pending_->Intersection, clockwise);
  BuildWorkingCopy();
  ShowWorkingCopy();
}

void IntersectionEditor::ReversePhaseClick(bool artery) {
  ensurePending();
  // The flag is negated because ReversePhaseNumbers asks for the side street and this method for
  // the artery.
  ReversePhaseNumbers(pending_->Intersection, !artery);
  BuildWorkingCopy();
  ShowWorkingCopy();
}

// ---------------------------------------------------------------------------
// Dual-ring picture

EditorWorkingCopy IntersectionEditor::PictureRecords() const {
  // The picture follows the most current state: the drag copy during a drag, else an open working
  // copy, else the fields.
  if (drag_ && drag_->Active()) return drag_->Copy();
  if (work_) return *work_;
  return ControlsAsRecords();
}

void IntersectionEditor::SetHotSpots(const TMovementHotSpotsArray& spots, int pictureWidth) {
  // HotSpotAt compares mouse positions with these rectangles and a drag scales by the width, so
  // both must come from the same drawing of the picture.
  hotSpots_ = spots;
  pictureWidth_ = pictureWidth;
}

int IntersectionEditor::HotSpotAt(int x, int y) const {
  // Where rectangles overlap, the first one in the array wins.
  for (size_t i = 0; i < hotSpots_.size(); ++i)
    if (hotSpots_[i].Rect.contains(x, y)) return int(i);
  return -1;
}

bool IntersectionEditor::BeginBoundaryDrag(int x, int y) {
  const int i = HotSpotAt(x, y);
  // Without a picture width a mouse movement cannot be turned into a share of the cycle.
  if (i < 0 || pictureWidth_ <= 0) return false;
  const MovementHotSpot& h = hotSpots_[size_t(i)];
  PhaseBoundarySpot spot;
  spot.Kind = h.Kind;
  spot.RingApproach = h.RingApproach;
  spot.OtherApproach = h.OtherApproach;
  spot.Approach = h.Approach;
  spot.Movement = h.Movement;
  // The drag starts from the splits as the fields have them and works on its own copy. work_ is
  // dropped again, so the reaction at the end builds a new one from the dragged splits.
  BuildWorkingCopy();
  const EditorWorkingCopy start = *work_;
  work_.reset();
  drag_ = std::make_unique<PhaseBoundaryDrag>();
  drag_->Start(arterial(), start, spot, x, planCycle());
  return true;
}

void IntersectionEditor::showDragSplits() {
  // Shows the splits and what depends directly on their texts. Bands, saturation flows and green
  // start wait for splitReaction at the end of the drag.
  const EditorWorkingCopy& c = drag_->Copy();
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) showFloat(fields_.Split[a][m], c.Timing.Approaches[a].Splits[m].Split);
  balanceRingSplits(c);
  fillPhaseTable(c);
}

void IntersectionEditor::MoveBoundaryDrag(int x) {
  if (!dragging()) return;
  if (drag_->DragPhaseBoundary(x, pictureWidth_)) showDragSplits();
}

void IntersectionEditor::EndBoundaryDrag(int x) {
  if (!dragging()) return;
  // The last position has to be shown before Finish, which takes the splits as the fields hold
  // them. They are shown once more only if Finish corrected a ring, and the split reaction then
  // carries the result to bands and flows.
  if (drag_->DragPhaseBoundary(x, pictureWidth_)) showDragSplits();
  if (drag_->Finish(splitFieldValues(), diagram_, node_)) showDragSplits();
  drag_.reset();
  splitReaction(0, MVPedestrian);
}

void IntersectionEditor::CancelBoundaryDrag() { drag_.reset(); }

bool IntersectionEditor::dragging() const { return drag_ && drag_->Active(); }

// ---------------------------------------------------------------------------
// Offset

double IntersectionEditor::greenStartOf(const EditorWorkingCopy& c) const {
  // The green start is a percentage of the intersection's own cycle and is turned into seconds
  // here: 25 percent of 80 seconds is 20.
  const double cycle = intersectionCycle(c.Timing);
  return GreenStartOffsetPercent(arterial(), c.Intersection, c.Timing, true, 0, planCycle()) * cycle / 100;
}

void IntersectionEditor::UpdateGreenStart() {
  // Sets a new baseline without recording a shift. It serves changes of splits and phasing, while
  // TrackGreenStartShift is for changes of the offset.
  if (work_) greenStart_ = greenStartOf(*work_);
  else greenStart_ = greenStartOf(ControlsAsRecords());
}

void IntersectionEditor::TrackGreenStartShift() {
  // Successive offset edits add up: a green start going from 10 to 15 and then to 12 seconds
  // leaves a shift of 5 - 3 = 2. commitInput passes the sum on and applyChanges sets it back to
  // zero.
  const double now = work_ ? greenStartOf(*work_) : greenStartOf(ControlsAsRecords());
  offsetShift_ += now - greenStart_;
  greenStart_ = now;
}

void IntersectionEditor::OffsetExit(bool forced) {
  // forced is for changes that do not come from typing, such as the side-street check box, where
  // edited_ may not be set.
  if (!forced && !edited_) return;
  edited_ = false;
  BuildWorkingCopy();
  TrackGreenStartShift();
  recomputeBands(*work_, true, false);
  ShowWorkingCopy();
}

// ---------------------------------------------------------------------------
// Values measured from trip logs

IntersectionLink* IntersectionEditor::TripLogUpstream(int d) const {
  if (!node_ || (d != 0 && d != 1)) return nullptr;
  // Direction 0 runs from Previous to Next and direction 1 the other way. The result is null where
  // the artery ends.
  return d == 0 ? node_->Previous : node_->Next;
}

IntersectionLink* IntersectionEditor::TripLogDownstream(int d) const {
  if (!node_ || (d != 0 && d != 1)) return nullptr;
  return d == 0 ? node_->Next : node_->Previous;
}

bool IntersectionEditor::ApplyTripLogOffset(int d, double seconds) {
  IntersectionLink* upstream = TripLogUpstream(d);
  // Written as a negated comparison so that NaN is refused along with zero and negative times.
  if (!upstream || !upstream->Intersection || !(seconds > 0)) return false;
  const IntersectionTimingRecord* upstreamTiming = upstream->Parameters().Timing(CurrentPlanIndex());
  if (!upstreamTiming) return false;
  BuildWorkingCopy();
  // This intersection's band starts the travel time after the upstream one's.
  const double h = ThroughBandStartSeconds(arterial(), upstream->Parameters().Record, *upstreamTiming, d,
                                           intersectionCycle(*upstreamTiming));
  const double cycle = intersectionCycle(work_->Timing);
  const double l = ThroughBandStartSeconds(arterial(), work_->Intersection, work_->Timing, d, cycle);
  if (cycle > 0) {
    // With the upstream band starting at 10 seconds, this one at 25, a travel time of 30 and a
    // cycle of 100, the offset moves by 10 - 25 + 30 = 15 percent and the band to second 40. An
    // offset of 95 would become 110, hence the wrap.
    double offset = double(work_->Timing.Offset) + (h - l + seconds) * 100 / cycle;
    WrapPercent(offset);
    work_->Timing.Offset = float(offset);
  }
  ShowWorkingCopy();
  return true;
}

bool IntersectionEditor::ApplyTripLogSpeed(int d, double mph) {
  if (!TripLogDownstream(d) || !(mph > 0)) return false;
  BuildWorkingCopy();
  work_->Timing.Approaches[d].DesignSpeed = float(mph);
  ShowWorkingCopy();
  // Called after the copy is shown, because the travel times are worked out from the speed fields.
  UpdateTravelTimeLabels();
  return true;
}

bool IntersectionEditor::ApplyTripLogDistance(double feet) {
  // The distance is the one from the previous intersection, so the first intersection has none to
  // take over.
  if (!node_ || !node_->Previous || !(feet > 0)) return false;
  BuildWorkingCopy();
  work_->Intersection.Distance = float(feet);
  ShowWorkingCopy();
  return true;
}

void IntersectionEditor::OffsetTripLogBtnClick(int d, EditorDialogs& dialogs) {
  IntersectionLink* upstream = TripLogUpstream(d);
  bool distances[2];
  // The offset depends on the link that arrives here, so the measurement is looked up at the
  // upstream node. The speed button looks at this node, whose link leads downstream.
  measuredAt(diagram_, upstream, distances);
  if (!upstream || !distances[d]) return;
  ApplyTripLogOffset(d, dialogs.ChooseTripLogOffset(node_, d));
}

void IntersectionEditor::SpeedTripLogBtnClick(int d, EditorDialogs& dialogs) {
  bool distances[2];
  measuredAt(diagram_, node_, distances);
  if (!TripLogDownstream(d) || !distances[d]) return;
  ApplyTripLogSpeed(d, dialogs.ChooseTripLogSpeed(node_, d));
}

void IntersectionEditor::GetDistanceFromTripLogsBtnClick(EditorDialogs& dialogs) {
  bool distances[2];
  if (!measuredAt(diagram_, node_, distances)) return;
  ApplyTripLogDistance(dialogs.ChooseTripLogDistance(node_));
}

void IntersectionEditor::GPSPositionBtnClick(EditorDialogs& dialogs) {
  // Each pass shows the dialog for one intersection. Next and Previous store the present one and
  // go on with its neighbour; OK, any other answer or the end of the artery ends the loop.
  while (node_ && node_->Intersection) {
    bool checkDistances = false;
    const int answer = dialogs.ShowGPSPositions(diagram_, node_, fields_.Name, checkDistances);
    if (answer != EditorDialogs::OK && answer != EditorDialogs::Next && answer != EditorDialogs::Previous) return;
    UpdateCoordinateLabels();
    if (answer == EditorDialogs::OK || checkDistances) {
      EditorCommitInput input = commitInput();
      CheckStraightLineDistances(input);
      const float taken = input.Controls.Intersection.Distance;
      const float shown = float(readFloat(fields_.Distance));
      // NaN is unequal to itself, so without the second test a NaN distance would count as changed
      // on each pass.
      if (taken != shown && !(std::isnan(taken) && std::isnan(shown))) showFloat(fields_.Distance, taken);
    }
    if (answer == EditorDialogs::OK) return;
    IntersectionLink* const before = node_;
    GoToNeighbour(answer == EditorDialogs::Next ? 0 : 1);
    if (node_ == before) return;
  }
}

void IntersectionEditor::LockedOffsetClick() {
  view_.OffsetEnabled = !fields_.LockedOffset;
}

void IntersectionEditor::OffsetForSideStreetClick() {
  // The question is asked only when the box is newly ticked compared with the pending records and
  // the crossing intersection's offset refers to its own artery. Both offsets then describe the
  // same movement, so one can be taken over for the other.
  if (fields_.OffsetForSideStreet && !PendingRecords().Intersection.OffsetReferencesCrossStreet) {
    TDiagramForm* otherWindow = nullptr;
    IntersectionLink* other = nullptr;
    if (callFindCrossingIntersection(diagram_, node_, otherWindow, other) && other && other->Intersection &&
        !other->Parameters().Record.OffsetReferencesCrossStreet) {
      const IntersectionTimingRecord* t = other->Parameters().Timing(CurrentPlanIndex());
      if (t) {
        const int reference = clampItem(other->Parameters().Record.OffsetReferencePoint, OffsetReferencePointCount);
        const QString offset = QStringLiteral("%1 %2")
                                   .arg(double(t->Offset) * fields_.Offset.scaleFactor(), 0, 'f', offsetDecimals())
                                   .arg(percentOrSeconds(UnitPrefs.OffsetUnit));
        const QString text =
            QStringLiteral(
                "The offset now references the cross-street movement.\r\nWould you like to set the Offset and "
                "Reference Point to those given in the diagram for the crossing artery?\r\n(Offset: %1, "
                "Reference Point: %2)")
                .arg(offset, QLatin1String(OffsetReferencePointCaptions[reference]));
        if (messageDlg(text, PromptKind::Confirmation, PbYesNo | PbHelp, kHelpOffsetQuestion) == PbYes) {
          // Takes the stored percentage, not the rounded figure quoted in the question.
          showFloat(fields_.Offset, t->Offset);
          fields_.OffsetReference = reference;
        }
      }
    }
  }
  // Runs whatever the answer was, since ticking the box alone changes what the offset refers to
  // and with it the green start.
  OffsetExit(true);
}

// ---------------------------------------------------------------------------
// Green Bands page

bool IntersectionEditor::isStartNode(int direction) const {
  if (!node_) return false;
  // A direction starts where nothing lies upstream of it: at the first intersection for direction
  // 0, at the last for direction 1.
  return direction == 0 ? node_->Previous == nullptr : node_->Next == nullptr;
}

bool IntersectionEditor::isEndNode(int direction) const {
  if (!node_) return false;
  return direction == 0 ? node_->Next == nullptr : node_->Previous == nullptr;
}

int IntersectionEditor::diagramType() const { return diagram_ ? int(diagram_->FDiagramParms.DiagramType) : int(DTTimeSpace); }

void IntersectionEditor::BandActionChange(int direction, int band) {
  const int l = direction & 1;
  const int b = band & 3;
  if (b == BandLaggingLeftIn) return;
  // At a start node no band arrives that could be continued, and a turn-in band begins at this
  // intersection, so only start and stop make sense. Another action is turned into start.
  const bool startStopOnly = isStartNode(l) || isTurnInBand(b);
  view_.BandActionStartStopOnly[l][b] = startStopOnly;
  int& action = fields_.BandAction[l][b];
  if (startStopOnly && action != BAStart && action != BAStop) action = BAStart;
  updateBandsView();
}

void IntersectionEditor::updateBandsView() {
  // The loops over bands 0, 1 and 3 leave out the lagging turn-in band, which has no controls of
  // its own and follows band 1. Actions are settled before anything else because the visibility of
  // rows, speeds and labels depends on them.
  const int t = diagramType();
  for (int l = 0; l < 2; ++l)
    for (int b : {0, 1, 3}) {
      view_.BandActionStartStopOnly[l][b] = isStartNode(l) || isTurnInBand(b);
      int& action = fields_.BandAction[l][b];
      if (view_.BandActionStartStopOnly[l][b] && action != BAStart && action != BAStop) action = BAStart;
    }

  view_.ActionLabelVisible.fill(false);
  view_.ColumnLabelsVisible.fill(false);
  std::array<bool, 2> speedsShown{};
  for (int l = 0; l < 2; ++l) {
    const int s = ApproachServiceState(l);
    const bool e = isEndNode(l);
    bool n = false;
    for (int b : {0, 1, 3}) n = n || fields_.BandAction[l][b] != BAStop;
    // A speed is shown unless the direction has no traffic, ends at this intersection or, on a
    // time-space diagram, has all of its bands stopped here, so that none is drawn onwards.
    speedsShown[l] = s != 1 && !(!n && t == DTTimeSpace) && !e;
    const bool bandsShown = t == DTTimeSpace && !e && s != 1;
    for (int b : {0, 1, 3}) {
      // Only a fully served direction has band actions: state 2, traffic the signal does not
      // control, shows none. Turn-in bands also have none where the direction ends.
      const bool actionShown = t != DTPlatoonProgression && !(e && isTurnInBand(b)) && s == 0;
      view_.BandActionVisible[l][b] = actionShown;
      view_.BandRowVisible[l][b] = bandsShown && fields_.BandAction[l][b] == BAStart;
      if (isTurnInBand(b)) {
        view_.BandArrowVisible[l][b] = bandsShown && actionShown;
        if (t == DTTimeSpace) view_.ActionLabelVisible[bandColumn(l, b)] = true;
      } else {
        view_.BandArrowVisible[l][b] = speedsShown[l] || actionShown || bandsShown;
        view_.ActionLabelVisible[l] = actionShown;
      }
    }
    view_.BandActionVisible[l][BandLaggingLeftIn] = false;
    view_.BandArrowVisible[l][BandLaggingLeftIn] = false;
    // Lead-lag phasing gives the feeding approach a second left-turn green, so a second turn-in
    // band appears beneath band 1.
    view_.BandRowVisible[l][BandLaggingLeftIn] =
        view_.BandRowVisible[l][1] && fields_.LeftPhase[TurnFeedApproach[l]] == LTPLeadLag;

    view_.DesignSpeedVisible[l] = speedsShown[l] && fields_.VisibleSpeedType == 0;
    view_.PostedSpeedVisible[l] = speedsShown[l] && fields_.VisibleSpeedType == 1;
    view_.SpeedLabelVisible[l] = speedsShown[l];
    view_.SpeedArrowVisible[l] = false;
    view_.SpeedTripLogBtnVisible[l] = view_.DesignSpeedVisible[l];
    const IntersectionLink* upstream = node_ ? (l == 0 ? node_->Previous : node_->Next) : nullptr;
    view_.OffsetTripLogBtnVisible[l] = upstream != nullptr && s == 0;
  }

  // Column labels: a column shows its offset and width labels for its own
  // band row, or for the band of the other direction that shares it.
  for (int l = 0; l < 2; ++l) {
    view_.ColumnLabelsVisible[l] = view_.ColumnLabelsVisible[l] || view_.BandRowVisible[l][0];
    for (int b : {1, 3}) {
      const int column = bandColumn(l, b);
      const int o = 1 - l;
      const int shared = b == 1 ? 3 : 1;  // the other direction's band of this column
      // Either direction can claim a column, so the answers are joined with "or" and one that
      // needs no labels does not hide those of the other. Band 1 of direction 0 and band 3 of
      // direction 1, for instance, share column 3.
      const bool visible = view_.BandRowVisible[l][b] ||
                           (fields_.BandAction[o][shared] == BAStart && t == DTTimeSpace &&
                            ApproachServiceState(o) == 0 && !isStartNode(l));
      view_.ColumnLabelsVisible[column] = view_.ColumnLabelsVisible[column] || visible;
    }
  }

  // Cross-street speeds belong to platoon progression.
  const bool crossSpeeds =
      t == DTPlatoonProgression && ApproachServiceState(0) != 2 && ApproachServiceState(1) != 2;
  for (int a = 2; a < ApproachCount; ++a) {
    view_.SpeedLabelVisible[a] = crossSpeeds;
    view_.SpeedArrowVisible[a] = crossSpeeds;
    view_.DesignSpeedVisible[a] = crossSpeeds && fields_.VisibleSpeedType == 0;
    view_.PostedSpeedVisible[a] = crossSpeeds && fields_.VisibleSpeedType == 1;
  }
}

void IntersectionEditor::SpeedChange(int approach) {
  if (approach < 2) UpdateTravelTimeLabels();
}

void IntersectionEditor::PageChanged(int page) {
  fields_.Page = page;
  UpdateTravelTimeLabels();
}

void IntersectionEditor::UpdateTravelTimeLabels() {
  for (int i = 0; i < 2; ++i) {
    QString& label = view_.SpeedLabel[i];
    // Removes the travel time added by an earlier call. This relies on the label itself having no
    // comma followed by a space.
    const int cut = label.indexOf(QStringLiteral(", "));
    if (cut >= 0) label.truncate(cut);
    double d = 0;
    if (node_) {
      // An intersection stores the distance from its predecessor. The link ahead in direction 0 is
      // therefore found in the next intersection's record, while direction 1 leads back along the
      // distance in this editor's own field.
      if (i == 0) {
        if (node_->Next && node_->Next->Intersection) d = node_->Next->Parameters().Record.Distance;
      } else if (node_->Previous) {
        d = readFloat(fields_.Distance);
      }
    }
    double v = readFloat(fields_.Speed[i]);
    // The posted speed counts when it is the one on show, unless it is zero; then the design speed
    // stays in use.
    if (view_.PostedSpeedVisible[i]) {
      const double posted = readFloat(fields_.SpeedLimit[i]);
      if (posted > 0) v = posted;
    }
    // 22/15 turns miles per hour into feet per second: 30 mph is 44 feet per second, so 1320 feet
    // take 30 seconds.
    if (d > 0) label += QStringLiteral(", %1 sec").arg(SafeDiv(d, v * 22.0 / 15.0, 0.0), 0, 'f', 0);
  }
}

// ---------------------------------------------------------------------------
// Lanes and Volumes pages

void IntersectionEditor::ShowSatFlowClick() {
  for (int a = 0; a < ApproachCount; ++a)
    for (int g = 0; g < LaneGroupCount; ++g)
      view_.IdealSatFlowVisible[a][g] = view_.LaneGroupVisible[a][g] && fields_.ShowSatFlow == 0;
  UpdateEffectiveSaturationFlows();
}

void IntersectionEditor::UpdateEffectiveSaturationFlows() {
  // An open working copy comes first because it may hold changes the fields do not show yet.
  const EditorWorkingCopy c = work_ ? *work_ : ControlsAsRecords();
  for (int a = 0; a < ApproachCount; ++a) {
    const SaturationFlows flows =
        ComputeSaturationFlows(arterial(), c.Intersection, c.Timing, planCycle(), a, false, false);
    for (int g = 0; g < LaneGroupCount; ++g) view_.EffectiveSatFlow[a][g] = QString::number(flows.Flows[g]);
  }
}

void IntersectionEditor::SetDownstreamSaturationFromLanes(int approach) {
  if (!work_ || approach < 0 || approach > 1) return;
  ApproachRecord& a = work_->Intersection.Approaches[approach];
  // Two lanes of 1900 give 3800. The product is formed in 32 bits and then limited to what the
  // 16-bit record field can hold: 40 lanes of 1900 would be 76000 and are stored as 65535.
  const uint32_t flow = uint32_t(a.LaneGroups[LGThrough].IdealSaturationFlow) * a.LaneGroups[LGThrough].Lanes;
  a.DownstreamSaturationFlow = uint16_t(std::min<uint32_t>(flow, 65535u));
}

void IntersectionEditor::LanesExit(int approach, int group) {
  if (!edited_) return;
  edited_ = false;
  const int a = approach & 3, g = std::clamp(group, 0, LaneGroupCount - 1);
  // Text that is no value stays for OK to refuse.
  if (!validField(fields_.Lanes[a][g], exact_)) return;
  BuildWorkingCopy();
  UpdateEffectiveSaturationFlows();
  // Only the through lanes of the two arterial approaches determine a downstream saturation flow;
  // the other groups leave it alone.
  if (g == LGThrough && a < 2) SetDownstreamSaturationFromLanes(a);
  ShowWorkingCopy();
}

void IntersectionEditor::LanesSharedClick(int approach, int group) {
  (void)approach;
  (void)group;
  BuildWorkingCopy();
  UpdateEffectiveSaturationFlows();
  ShowWorkingCopy();
}

void IntersectionEditor::ThroughCapacityExit(int approach, int group) {
  if (!edited_) return;
  edited_ = false;
  const int a = approach & 3, g = std::clamp(group, 0, LaneGroupCount - 1);
  if (!validField(fields_.IdealSatFlow[a][g], exact_)) return;
  BuildWorkingCopy();
  if (g == LGThrough && a < 2) SetDownstreamSaturationFromLanes(a);
  UpdateEffectiveSaturationFlows();
  ShowWorkingCopy();
}

void IntersectionEditor::VolumeExit(int approach, int group) {
  if (!edited_) return;
  edited_ = false;
  if (!validField(fields_.Volume[approach & 3][std::clamp(group, 0, LaneGroupCount - 1)], exact_)) return;
  // Volumes change the shared-lane assignment and the permitted-turn factors.
  BuildWorkingCopy();
  UpdateEffectiveSaturationFlows();
  ShowWorkingCopy();
}

std::vector<LaneGlyph> IntersectionEditor::LanesPicture(QSize box) const {
  const EditorWorkingCopy c = ControlsAsRecords();
  std::array<bool, 4> served{};
  for (int k = 0; k < ApproachCount; ++k) served[size_t(k)] = ApproachServiceState(k) != 1;
  return LanesPictureGlyphs(c.Intersection, served, LeftHandTraffic(), box);
}

// ---------------------------------------------------------------------------
// Parameter dialogs

void IntersectionEditor::SplitArrowBtnClick(int approach, int movement, EditorDialogs& dialogs) {
  // The dialog can be paged: Next and Previous accept what was entered and open it again for the
  // neighbouring movement, until OK or another answer ends the loop.
  if (!node_ || !node_->Intersection || !diagram_) return;
  int a = approach & 3, m = movement & 3;
  for (;;) {
    BuildWorkingCopy();
    // The dialog edits this separate copy, so its changes vanish when it is cancelled. work_ is
    // dropped so that the next one is built on the records adopted from the dialog.
    EditorWorkingCopy records = *work_;
    work_.reset();
    MovementParameters dialog;
    dialog.Load({diagram_, node_, a, m, &records});
    dialog.EnableStartUpLostTime(StartUpLostTimeMeasurable(diagram_, node_, a, m));
    const int answer = dialogs.ShowMovementParameters(dialog);
    if (answer != EditorDialogs::OK && answer != EditorDialogs::Next && answer != EditorDialogs::Previous) return;
    adoptRecords(records);
    BuildWorkingCopy();
    // Split-phased movements share their timing parameters, so what was entered for one goes to
    // the other, with the edited movement as the source. The change is made in pending_, hence the
    // working copy is closed before and built again after.
    if (PhasingIsSplit(work_->Timing.Approaches[a].LeftTurnPhasing)) {
      work_.reset();
      equalizeSplitPhase(a, m, false);
      BuildWorkingCopy();
    }
    recomputeBands(*work_, true, true);
    UpdateEffectiveSaturationFlows();
    UpdateGreenStart();
    if (answer != EditorDialogs::OK) {
      // On to the neighbouring entry of the phase table, round its ends.
      const SequenceOfMovements sequence = BuildPhaseTableSequence(arterial(), *work_, false);
      if (!sequence.empty()) {
        size_t i = 0;
        while (i < sequence.size() && !(sequence[i].Approach == a && sequence[i].Movement == m)) ++i;
        if (i == sequence.size()) i = 0;
        const size_t n = sequence.size();
        // Adding n - 1 steps back without the unsigned index falling below zero: from entry 0 of 8
        // it gives 7.
        i = answer == EditorDialogs::Next ? (i + 1) % n : (i + n - 1) % n;
        a = sequence[i].Approach & 3;
        m = sequence[i].Movement & 3;
      }
    }
    ShowWorkingCopy();
    if (answer == EditorDialogs::OK) return;
  }
}

void IntersectionEditor::StepLaneGroup(int& approach, int& group, bool forward, bool leftHand) {
  // Within an approach: right, through, left (left, through, right with
  // left-hand drive); between approaches 0, 3, 1, 2 forward, 0, 2, 1, 3 back.
  const int order[3] = {leftHand ? LGLeft : LGRight, LGThrough, leftHand ? LGRight : LGLeft};
  int i = 0;
  while (i < 3 && order[i] != group) ++i;
  if (i == 3) i = 0;
  if (forward) {
    if (++i == 3) {
      i = 0;
      approach = TurnFeedApproach[approach & 3];
    }
  } else if (--i < 0) {
    i = 2;
    // Going back needs the inverse of TurnFeedApproach, found by searching for the approach that
    // leads to the present one. Forward from 0 gives 3, and back from 3 gives 0 again.
    for (int k = 0; k < ApproachCount; ++k)
      if (TurnFeedApproach[k] == (approach & 3)) {
        approach = k;
        break;
      }
  }
  group = order[i];
}

void IntersectionEditor::SatFlowAdjustArrowBtnClick(int approach, int group, EditorDialogs& dialogs) {
  if (!node_ || !node_->Intersection || !diagram_) return;
  int a = approach & 3, g = std::clamp(group, 0, LaneGroupCount - 1);
  // Records are adopted before stepping on, so cancelling the dialog for a later lane group keeps
  // what was accepted for the earlier ones.
  for (;;) {
    const EditorWorkingCopy shown = ControlsAsRecords();
    EditorWorkingCopy records = shown;
    LaneGroupParameters dialog;
    dialog.Load({diagram_, node_, a, g, &records});
    const int answer = dialogs.ShowLaneGroupParameters(dialog);
    if (answer != EditorDialogs::OK && answer != EditorDialogs::Next && answer != EditorDialogs::Previous) return;
    adoptRecords(records);
    UpdateEffectiveSaturationFlows();
    BuildWorkingCopy();
    ShowWorkingCopy();
    if (answer == EditorDialogs::OK) return;
    StepLaneGroup(a, g, answer == EditorDialogs::Next, LeftHandTraffic());
  }
}

// ---------------------------------------------------------------------------
// Volume files

bool IntersectionEditor::volumeFileOrientationSet() {
  // The orientation control shows the effective orientation, so item 0 means that neither the
  // intersection nor the arterial supplies one.
  if (fields_.Orientation > 0) return true;
  messageDlg(QStringLiteral("You must specify the arterial orientation (North, South, etc.) before you can read or "
                            "save volumes files."),
             PromptKind::Error, PbOk | PbHelp, 122);
  return false;
}

void IntersectionEditor::LoadVolumesBtnClick(EditorDialogs& dialogs) {
  if (!node_ || !volumeFileOrientationSet()) return;
  QString fileName;
  if (!dialogs.ChooseVolumeFileToRead(fileName)) return;
  // Only the first line decides which of the two formats is read. The limit of 4096 bytes bounds
  // the read when a file has no line breaks, and the block closes the file before the reader opens
  // it.
  QString first;
  {
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) first = TextLines::fromCp1252(file.readLine(4096)).readLine();
  }
  BuildWorkingCopy();
  const bool read = IsTurningMovementCountLine(first) ? ReadCountVolumeFile(fileName, diagram_, *work_)
                                                      : ReadPlainVolumeFile(fileName);
  if (!read) {
    // Dropping the copy leaves the fields as they were before the file was chosen.
    work_.reset();
    return;
  }
  UpdateEffectiveSaturationFlows();
  ShowWorkingCopy();
}

bool IntersectionEditor::ReadPlainVolumeFile(const QString& fileName) {
  if (!work_) return false;
  // Lines are read into a separate copy that replaces work_ only after the last one has been
  // accepted. An error halfway through leaves no mixture of old and new volumes.
  EditorWorkingCopy copy = *work_;
  try {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EColumnInvalid(QStringLiteral("Cannot open the volumes file \"%1\".\r\n%2").arg(fileName, file.errorString()),
                           VolumeFileHelpContext);
    TextLines lines = TextLines::fromCp1252(file.readAll());
    ReadVolumeFileLines(lines, copy, EffectiveForwardOrientation(arterial(), copy.Intersection), LeftHandTraffic());
  } catch (const EColumnInvalid& e) {
    messageDlg(e.message(), PromptKind::Error, PbOk | PbHelp, VolumeFileHelpContext);
    return false;
  }
  *work_ = copy;
  return true;
}

void IntersectionEditor::SaveVolumesBtnClick(EditorDialogs& dialogs) {
  if (!node_ || !volumeFileOrientationSet()) return;
  QString fileName;
  if (!dialogs.ChooseVolumeFileToSave(fileName)) return;
  BuildWorkingCopy();
  // The directions in the file follow the effective orientation, the same one ReadPlainVolumeFile
  // passes when reading.
  const QByteArray text = FormatVolumeFile(*work_, EffectiveForwardOrientation(arterial(), work_->Intersection),
                                           LeftHandTraffic());
  work_.reset();
  // Written beside the target and renamed over it: a failed write leaves an
  // existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw std::runtime_error(QStringLiteral("Cannot write the volumes file \"%1\".\r\n%2")
                                 .arg(fileName, file.errorString())
                                 .toStdString());
}

// ---------------------------------------------------------------------------
// Coordinates

void IntersectionEditor::UpdateCoordinateLabels() {
  // The average is taken from the measurements themselves: the node's copy
  // of it is only filled by the routines that need it (distances, tracks).
  IntersectionGeography g;
  if (node_ && AveragedIntersectionGeography(*node_, g)) {
    FormatLongitudeLatitude(g.Longitude, g.Latitude, view_.Longitude, view_.Latitude);
  } else {
    view_.Latitude = QStringLiteral("(not set)");
    view_.Longitude = QStringLiteral("(not set)");
  }
}

// ---------------------------------------------------------------------------
// Navigation and closing

bool IntersectionEditor::fieldsValid() const {
  auto ok = [this](const ScaledValue& f) { return validField(f, exact_); };
  // Splits, speeds, downstream flows and bands are checked only where they are shown, since the
  // user could not correct a hidden field. Distance, number, offset, volumes and lanes are checked
  // in any case.
  if (!ok(fields_.Distance) || !ok(fields_.IDNumber) || !ok(fields_.Offset)) return false;
  for (int a = 0; a < ApproachCount; ++a) {
    for (int m = 0; m < MovementCount; ++m)
      if (view_.SplitVisible[a][m] && view_.SplitEnabled[a][m] && !ok(fields_.Split[a][m])) return false;
    if (view_.DesignSpeedVisible[a] && !ok(fields_.Speed[a])) return false;
    if (view_.PostedSpeedVisible[a] && !ok(fields_.SpeedLimit[a])) return false;
    for (int g = 0; g < LaneGroupCount; ++g)
      if (!ok(fields_.Volume[a][g]) || !ok(fields_.IdealSatFlow[a][g]) || !ok(fields_.Lanes[a][g])) return false;
  }
  for (int d = 0; d < 2; ++d)
    if (view_.DownstreamSatVisible[d] && !ok(fields_.DownstreamSaturation[d])) return false;
  for (int d = 0; d < 2; ++d)
    for (int b = 0; b < BandsPerDirection; ++b)
      if (view_.BandRowVisible[d][b] && (!ok(fields_.BandOffset[d][b]) || !ok(fields_.BandWidth[d][b])))
        return false;
  return true;
}

EditorCommitInput IntersectionEditor::commitInput() const {
  EditorCommitInput input;
  input.Diagram = diagram_;
  input.Node = node_;
  // A copy of the field values: validation can change it without touching the editor, and whatever
  // should be kept is then taken back explicitly, as validate does with the distance.
  input.Controls = ControlsAsRecords();
  input.OffsetShift = offsetShift_;
  input.DistanceScale = fields_.Distance.scaleFactor();
  input.DistanceDecimals = fields_.Distance.decimals();
  input.DistanceFromTripLogsEnabled = view_.TripLogButtonsEnabled;
  return input;
}

bool IntersectionEditor::validate(bool leaving) {
  EditorCommitInput input = commitInput();
  const ValidationResult result = ValidateParameters(input, leaving);
  // Validation may take over a straight-line distance into the controls.
  const float taken = input.Controls.Intersection.Distance;
  const float shown = float(readFloat(fields_.Distance));
  if (taken != shown && !(std::isnan(taken) && std::isnan(shown))) showFloat(fields_.Distance, taken);
  if (!result.Allowed) {
    // A refusal names the page and control to go to; a negative page leaves the present one open.
    if (result.Page >= 0) fields_.Page = result.Page;
    focusControl_ = result.FocusControl;
  }
  return result.Allowed;
}

void IntersectionEditor::applyChanges() {
  // Controls that say exactly what the records hold, with nothing pending and
  // no offset moved, commit nothing: OK after Apply, or paging through the
  // intersections, leaves no empty undo steps and no unsaved document.
  const EditorCommitInput input = commitInput();
  const EditorWorkingCopy stored = nodeRecords();
  // The contents are compared as well, because a pending copy can equal the stored records, for
  // instance when equalising splits during a load had nothing to change.
  const bool nothingPending =
      !pending_ || std::memcmp(pending_.get(), &stored, sizeof(EditorWorkingCopy)) == 0;
  const bool unchanged = nothingPending && offsetShift_ == 0 &&
                         std::memcmp(&input.Controls, &stored, sizeof(EditorWorkingCopy)) == 0;
  if (!unchanged) ApplyChanges(input);
  // Stored: nothing is pending any more, and the offset shift is spent.
  pending_.reset();
  work_.reset();
  exact_.clear();
  offsetShift_ = 0;
  if (node_) {
    // The fields are filled again from the node, so later edits and the next comparison start from
    // what it now holds, with a new baseline for the green start.
    const EditorWorkingCopy records = nodeRecords();
    loading_ = true;
    RecordToControls(records.Intersection, records.Timing);
    loading_ = false;
    greenStart_ = greenStartOf(records);
  }
}

bool IntersectionEditor::GetNextIntClick(int direction) {
  // A refused field or check keeps the present intersection on show. The result tells whether
  // leaving was allowed, so it is true even at the end of the artery, where the editor stays put.
  if (!fieldsValid() || !validate(true)) return false;
  GoToNeighbour(direction);
  return true;
}

void IntersectionEditor::GoToNeighbour(int direction) {
  if (!node_) return;
  IntersectionLink* neighbour = direction == 0 ? node_->Next : node_->Previous;
  if (!neighbour) return;
  IntersectionEditorMemory().Page = fields_.Page;
  // Has to come before the load, which drops the pending records and replaces node_. No validation
  // happens here; GetNextIntClick does it beforehand.
  applyChanges();
  work_.reset();
  LoadIntersectionFields(neighbour);
}

bool IntersectionEditor::FormCloseQuery(bool okResult) {
  // Closing without OK is never refused, whatever the fields contain.
  if (!okResult) {
    Cancel();
    return true;
  }
  // A field holding invalid input keeps the dialog open before anything is checked or stored.
  if (!fieldsValid()) return false;
  if (!validate(true)) return false;
  applyChanges();
  return true;
}

bool IntersectionEditor::ApplyBtnClick() {
  // Invalid input would be stored as zero: it is refused like on OK.
  if (!fieldsValid() || !validate(false)) return false;
  applyChanges();
  work_.reset();
  return true;
}

void IntersectionEditor::Cancel() {
  // Drops the copies without writing to the node. Changes stored by an earlier Apply, or by paging
  // to another intersection, stay.
  work_.reset();
  drag_.reset();
  pending_.reset();
}

void IntersectionEditor::FormClose() {
  EditorRunMemory& m = IntersectionEditorMemory();
  m.Page = fields_.Page;
  m.VisibleSpeedType = fields_.VisibleSpeedType;
  m.ShowSatFlow = fields_.ShowSatFlow;
  work_.reset();
  drag_.reset();
  hotSpots_.clear();
}

}  // namespace wl
