/*
 * Split editing for one intersection: conversion between records and entry fields, the changes one
 * edit forces on other movements, the phase number table, and the dragging of a phase boundary.
 * Splits are percentages of the cycle and live twice, as doubles in EditorSplitFields and as
 * floats in the timing record, so callers must keep the two in step. A drag runs Start, then
 * DragPhaseBoundary per pointer movement, then Finish; it works on its own record copy in copy_.
 * Ring sequences are rebuilt from the records when needed, so a changed split shows up in the next
 * sequence built.
 */
#include "editing/editorsplits.h"

#include "model/tables.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// A pedestrian split has a field on approaches 0 and 2 only. The opposite approach's pedestrian
// split is kept equal by FollowEditedSplit instead. The range test also makes this the guard for
// array indexes that come from outside.
bool hasField(int approach, int movement) {
  return approach >= 0 && approach < ApproachCount && movement >= 0 && movement < MovementCount &&
         (movement != MVPedestrian || approach == 0 || approach == 2);
}

// Right-turn lanes do not count: an approach with nothing but a right-turn lane gives 0 here and
// is treated as having no through service by RunsWithOpposite.
int throughAndLeftLanes(const IntersectionRecord& r, int approach) {
  return r.Approaches[approach].LaneGroups[LGThrough].Lanes + r.Approaches[approach].LaneGroups[LGLeft].Lanes;
}

}  // namespace

// Combinations without a field stay 0 from the value initialization, so a 0 on approach 1 or 3 for
// pedestrians says nothing about the record.
EditorSplitFields SplitFieldsFromRecord(const IntersectionTimingRecord& timing) {
  EditorSplitFields fields{};
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      if (hasField(a, m)) fields[a][m] = timing.Approaches[a].Splits[m].Split;
  return fields;
}

// Combinations without a field are left alone in the record, so the zeros SplitFieldsFromRecord
// put there never overwrite a stored split. Values narrow to float, so a round trip can differ in
// the last digits.
void SplitFieldsToRecord(const EditorSplitFields& fields, IntersectionTimingRecord& timing) {
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      if (hasField(a, m)) timing.Approaches[a].Splits[m].Split = float(fields[a][m]);
}

// True when the approach has no left-turn phasing and both directions agree on having through or
// left lanes, which includes both having none. The test is not symmetric: the service state is
// looked up for the opposite approach only, and the phasing for the given one only. Callers that
// need the pair to run together therefore ask for both directions.
bool RunsWithOpposite(const EditorWorkingCopy& copy, int arterialOneWay, int approach) {
  if (approach < 0 || approach >= ApproachCount) return false;
  if (copy.Timing.Approaches[approach].LeftTurnPhasing != LTPNone) return false;
  const int o = OppositeApproach[approach];
  const bool own = throughAndLeftLanes(copy.Intersection, approach) > 0;
  const bool opposite = MovementServiceState(copy, arterialOneWay, o, MVThrough) != 1 &&
                        throughAndLeftLanes(copy.Intersection, o) > 0;
  return own == opposite;
}

// Gives both side street through movements the share the arterial leaves over. It does nothing
// unless approaches 2 and 3 run together in both directions and approach 2 has no pedestrian phase
// of its own.
void UpdateSideStreetSplit(const ArterialParmRecord& arterial, EditorWorkingCopy& copy) {
  if (!RunsWithOpposite(copy, arterial.OneWay, 2) || !RunsWithOpposite(copy, arterial.OneWay, 3)) return;
  if (copy.Timing.Approaches[2].PedestrianPhasing != PPNone) return;
  double s = SideStreetSharePercent(arterial, copy.Intersection, copy.Timing);
  // The main street's pedestrian phase takes its time out of the side street's share: a share of
  // 40 with a pedestrian split of 10 leaves 30 for each side street through. The clamp that
  // follows keeps a long pedestrian phase from producing a negative split.
  if (copy.Timing.Approaches[0].PedestrianPhasing != PPNone) s -= copy.Timing.Approaches[0].Splits[MVPedestrian].Split;
  s = std::max(s, 0.0);
  copy.Timing.Approaches[2].Splits[MVThrough].Split = float(s);
  copy.Timing.Approaches[3].Splits[MVThrough].Split = float(s);
}

// Call this after the edited split is already in copy; it reads the new value from there and
// spreads it. The side street update comes last because it computes its share from the main street
// splits settled above it.
void FollowEditedSplit(const ArterialParmRecord& arterial, EditorWorkingCopy& copy, int approach, int movement) {
  if (!hasField(approach, movement)) return;
  ApproachTimingRecord* t = copy.Timing.Approaches;
  const int o = OppositeApproach[approach];
  if (movement == MVPedestrian) t[o].Splits[MVPedestrian].Split = t[approach].Splits[MVPedestrian].Split;
  // This runs whichever movement was edited, so an edited left turn or pedestrian split also
  // brings the opposite through back in line with this one.
  if (RunsWithOpposite(copy, arterial.OneWay, approach) && RunsWithOpposite(copy, arterial.OneWay, o))
    t[o].Splits[MVThrough].Split = t[approach].Splits[MVThrough].Split;
  // Under split phasing the through and the left turn are one phase, so whichever was edited sets
  // the other.
  if (PhasingIsSplit(t[approach].LeftTurnPhasing)) {
    if (movement == MVThrough) t[approach].Splits[MVLeft].Split = t[approach].Splits[MVThrough].Split;
    if (movement == MVLeft) t[approach].Splits[MVThrough].Split = t[approach].Splits[MVLeft].Split;
  }
  if (approach < 2) UpdateSideStreetSplit(arterial, copy);
}

// Makes the through and left turn of one approach identical in the fields and in the pending
// records. Returns the movement whose values won, or -1 with nothing changed. With pickLarger,
// fields of 25 for the through and 20 for the left give 25 to both; a tie goes to the through.
int EqualizeSplitPhase(EditorWorkingCopy& pending, EditorSplitFields& fields, int approach, int movement,
                       bool pickLarger) {
  if (approach < 0 || approach >= ApproachCount) return -1;
  int m = movement;
  if (pickLarger) m = fields[approach][MVLeft] > fields[approach][MVThrough] ? MVLeft : MVThrough;
  // Only the through and the left turn share a split phase; another
  // movement's parameters would overwrite both with unrelated times.
  if (m != MVThrough && m != MVLeft) return -1;
  fields[approach][MVThrough] = fields[approach][MVLeft] = fields[approach][m];

  PhaseMovementRecord* mv = pending.Intersection.Approaches[approach].Movements;
  // Copied by value because the loop overwrites mv[m] itself. The whole record goes across, phase
  // number and clearance times included, except for the two lost times, which stay with each
  // movement.
  const PhaseMovementRecord source = mv[m];
  for (int target : {int(MVThrough), int(MVLeft)}) {
    PhaseMovementRecord copy = source;
    copy.StartUpLostTime = mv[target].StartUpLostTime;
    copy.ClearanceLostTime = mv[target].ClearanceLostTime;
    mv[target] = copy;
  }
  SplitEntry* splits = pending.Timing.Approaches[approach].Splits;
  // The entry is taken from the pending record, not from the fields, and brings the Held flag
  // along. The record's split can thus differ from the equalized field until the fields are
  // stored.
  const SplitEntry entry = splits[m];
  splits[MVThrough] = splits[MVLeft] = entry;
  return m;
}

// Corrects the fields so that each ring adds up to the same total as its record splits. The whole
// difference goes to a single field per ring, and the second ring already sees what the first one
// changed.
void BalanceRingSplits(const ArterialParmRecord& arterial, const EditorWorkingCopy& records, int splitDecimals,
                       bool splitInSeconds, double cycle, EditorSplitFields& fields) {
  // Half a unit of the last shown decimal is mere rounding: with one decimal that is 0.05. When
  // the fields are shown in seconds it is converted to percent, so 0.05 s in an 80 s cycle becomes
  // 0.0625.
  double tolerance = 0.5 * Pow10(-std::max(0, splitDecimals));
  if (splitInSeconds) {
    const double adjusted = cycle * AdjustedCycleFactor(records.Timing.AdjustedCycle);
    if (adjusted > 0) tolerance = tolerance * 100.0 / adjusted;
  }
  int first = 0, second = 2;
  PickRingOneApproaches(records.Intersection, records.Timing, first, second);
  for (int ring = 0; ring < 2; ++ring) {
    const int a = ring == 0 ? first : OppositeApproach[first];
    const int b = ring == 0 ? second : OppositeApproach[second];
    int boundary = 0;
    const SequenceOfMovements seq =
        BuildRingMovementSequence(arterial, records.Intersection, records.Timing, boundary, a, b);
    double sum = 0, total = 0;
    for (const MovementSequenceElement& e : seq) {
      if (e.Kind == MSFiller || !hasField(e.Approach, e.Movement)) continue;
      sum += fields[e.Approach][e.Movement];
      total += records.Timing.Approaches[e.Approach].Splits[e.Movement].Split;
    }
    const double difference = total - sum;
    if (std::fabs(difference) <= tolerance) continue;
    // Picks the movement whose own gap between record and field comes nearest to the ring's
    // difference. With records of 30 and 20 and fields of 28 and 20, the difference is 2, the gaps
    // are 2 and 0, and the first field returns to 30. Ties go to the earlier movement.
    const MovementSequenceElement* best = nullptr;
    double bestDistance = 0;
    for (const MovementSequenceElement& e : seq) {
      if (e.Kind == MSFiller || !hasField(e.Approach, e.Movement)) continue;
      const double lost = records.Timing.Approaches[e.Approach].Splits[e.Movement].Split - fields[e.Approach][e.Movement];
      const double distance = std::fabs(lost - difference);
      if (!best || distance < bestDistance) {
        best = &e;
        bestDistance = distance;
      }
    }
    if (best) fields[best->Approach][best->Movement] += difference;
  }
}

// Lists the movements of both rings in order of phase number. With onePerPhase, movements sharing
// a number collapse to the one with the lowest approach, then the lowest movement.
SequenceOfMovements BuildPhaseTableSequence(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy,
                                            bool onePerPhase) {
  const IntersectionRecord& r = copy.Intersection;
  int boundary = 0;
  SequenceOfMovements all = BuildRingMovementSequence(arterial, r, copy.Timing, boundary, 2, 0);
  const SequenceOfMovements other = BuildRingMovementSequence(arterial, r, copy.Timing, boundary, 3, 1);
  all.insert(all.end(), other.begin(), other.end());
  auto phase = [&](const MovementSequenceElement& e) { return int(r.Approaches[e.Approach].Movements[e.Movement].PhaseNumber); };
  // Idle time is no phase, and a street's pedestrian phase sits in both rings:
  // each movement is listed once.
  std::erase_if(all, [&](const MovementSequenceElement& e) {
    // The range tests must stay ahead of phase(), which indexes the records with both values. A
    // movement without a number is kept as long as it has a split.
    return e.Kind == MSFiller || e.Approach >= ApproachCount || e.Movement >= MovementCount ||
           (phase(e) == 0 && e.Split == 0.0f);
  });
  // Sorting by phase, approach and movement puts duplicates from the two rings side by side, which
  // the loop below relies on: it compares each entry with the last one kept.
  std::stable_sort(all.begin(), all.end(), [&](const MovementSequenceElement& x, const MovementSequenceElement& y) {
    if (phase(x) != phase(y)) return phase(x) < phase(y);
    if (x.Approach != y.Approach) return x.Approach < y.Approach;
    return x.Movement < y.Movement;
  });
  SequenceOfMovements out;
  for (const MovementSequenceElement& e : all) {
    if (!out.empty() && out.back().Approach == e.Approach && out.back().Movement == e.Movement) continue;
    if (onePerPhase && !out.empty() && phase(out.back()) == phase(e)) continue;
    out.push_back(e);
  }
  return out;
}

// One row per phase number, cut off at PhaseTableRowCount. The row shows the field of the phase's
// first movement, or 0 where that movement has no field, such as pedestrians on approach 1 or 3.
std::vector<PhaseTableRow> FillPhaseTable(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy,
                                          const EditorSplitFields& fields) {
  std::vector<PhaseTableRow> rows;
  for (const MovementSequenceElement& e : BuildPhaseTableSequence(arterial, copy, true)) {
    if (int(rows.size()) == PhaseTableRowCount) break;
    PhaseTableRow row;
    row.PhaseNumber = copy.Intersection.Approaches[e.Approach].Movements[e.Movement].PhaseNumber;
    row.Approach = e.Approach;
    row.Movement = e.Movement;
    row.Label = QStringLiteral("f%1").arg(row.PhaseNumber);
    row.Value = hasField(e.Approach, e.Movement) ? fields[e.Approach][e.Movement] : 0.0;
    rows.push_back(row);
  }
  return rows;
}

// The counterpart of FillPhaseTable: a row stands for one phase, so its value goes to each field
// carrying that number. Returns how many fields were set; 0 means the number is not in use. Only
// the fields change, not the record.
int ApplyPhaseTableValue(const IntersectionRecord& intersection, int phaseNumber, double value,
                         EditorSplitFields& fields) {
  int count = 0;
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      if (hasField(a, m) && intersection.Approaches[a].Movements[m].PhaseNumber == phaseNumber) {
        fields[a][m] = value;
        ++count;
      }
  return count;
}

void RotatePhaseNumbers(IntersectionRecord& intersection, bool clockwise) {
  // takes[k]: the approach whose numbers approach k takes.
  static constexpr int kClockwise[ApproachCount] = {2, 3, 1, 0};
  // The exact inverse of the clockwise table: approach 0 takes from 2 there, and 2 takes from 0
  // here. Change the two together, or turning one way and back no longer restores the numbers.
  static constexpr int kCounterclockwise[ApproachCount] = {3, 2, 0, 1};
  const int* takes = clockwise ? kClockwise : kCounterclockwise;
  // The numbers are saved first because each approach is both a source and a target; copying in
  // place would hand on numbers already replaced.
  uint16_t before[ApproachCount][MovementCount];
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) before[a][m] = intersection.Approaches[a].Movements[m].PhaseNumber;
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m) intersection.Approaches[a].Movements[m].PhaseNumber = before[takes[a]][m];
}

// Swaps the numbers of the two directions of one street, which relies on opposite approaches being
// neighbours in the array: 0 with 1 and 2 with 3. A second call restores them.
void ReversePhaseNumbers(IntersectionRecord& intersection, bool sideStreet) {
  const int a = sideStreet ? 2 : 0;
  for (int m = 0; m < MovementCount; ++m)
    std::swap(intersection.Approaches[a].Movements[m].PhaseNumber,
              intersection.Approaches[a + 1].Movements[m].PhaseNumber);
}

}  // namespace wl

namespace wl {

namespace {

// How far a shrinking split stays above its clearance (s).
constexpr double kClearanceMargin = 0.01;
// Differences up to this size count as zero, so floating-point residue neither blocks a drag nor
// passes for a change.
constexpr double kNoChange = 1e-9;

struct MovementKey {
  int Approach = 0, Movement = 0;
  bool operator==(const MovementKey&) const = default;
};

// One side of a drag: a ring sequence and where its boundary lies.
struct DragSide {
  // Elements up to and including Boundary form the part before it, the rest the part after. At -1
  // the part before is empty.
  SequenceOfMovements Seq;
  int Boundary = -1;        // last index of the part before
  bool IdleOfStreet = false;  // growth into idle time uses the cycle's unused time (barrier)
  int RingApproach = 0;
};

// A split the drag changes: new value = Base + delta x Rate.
struct SplitChange {
  // Rate is the percent of cycle the split gains per percent the boundary moves right: positive
  // before the boundary, negative after it. Base is the split before the current pointer step, not
  // at the start of the drag.
  MovementKey Key;
  double Base = 0, Rate = 0;
  bool Shadow = false;      // the split-phase partner of a changed movement
};

int findMovement(const SequenceOfMovements& seq, int approach, int movement) {
  for (size_t i = 0; i < seq.size(); ++i)
    if (seq[i].Kind != MSFiller && seq[i].Approach == approach && seq[i].Movement == movement) return int(i);
  return -1;
}

// The idle time of a ring that the end of a drag gives back: the closing
// filler's split unless the ring's own through movement runs into it.
double rebalanceIdle(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy, int approach) {
  const SequenceOfMovements seq = BuildApproachMovementSequence(arterial, copy.Intersection, copy.Timing, approach);
  // Only a sequence that starts with a movement and ends in a filler has idle time to give back;
  // other shapes count as none.
  if (seq.size() < 2 || seq.front().Kind == MSFiller || seq.back().Kind != MSFiller) return 0;
  const MovementSequenceElement& filler = seq.back();
  const MovementSequenceElement& before = seq[seq.size() - 2];
  if (before.Approach == filler.Approach && before.Movement == filler.Movement) return 0;
  return filler.Split;
}

double clearanceSeconds(const PhaseMovementRecord& pm) {
  return double(pm.Walk) + pm.FlashingDontWalk + pm.Yellow + pm.AllRed;
}

}  // namespace

// The idle time of each approach is recorded here as the baseline for Finish, so it must be taken
// before the first pointer step changes a split.
void PhaseBoundaryDrag::Start(const ArterialParmRecord& arterial, const EditorWorkingCopy& copy,
                              const PhaseBoundarySpot& spot, int x, double cycle) {
  arterial_ = arterial;
  copy_ = copy;
  spot_ = spot;
  lastX_ = x;
  cycle_ = cycle;
  active_ = true;
  for (int k = 0; k < ApproachCount; ++k) idleAtStart_[k] = rebalanceIdle(arterial_, copy_, k);
}

// Moves the boundary by the distance since the last call and returns true when splits in copy_
// changed. Ten pixels in a 500 pixel picture are 2 percent. The work goes in four steps: find the
// sequences touched, work out a rate per movement, shorten the step to what the limits permit,
// then write the splits.
bool PhaseBoundaryDrag::DragPhaseBoundary(int x, int pictureWidth) {
  if (!active_ || x == lastX_ || pictureWidth <= 0) return false;
  double delta = double(x - lastX_) * 100.0 / pictureWidth;
  // Taken over even if the step is refused or shortened below, so the lost distance is not caught
  // up later by a jump.
  lastX_ = x;
  const double adjustedCycle = cycle_ * AdjustedCycleFactor(copy_.Timing.AdjustedCycle);
  // Written as a negation so that a NaN cycle is refused along with zero and negative ones, before
  // it is used as a divisor.
  if (!(adjustedCycle > 0)) return false;
  const double percentPerSecond = 100.0 / adjustedCycle;

  const PhaseBoundarySpot& h = spot_;
  if (h.RingApproach < 0 || h.RingApproach >= ApproachCount || h.OtherApproach < 0 ||
      h.OtherApproach >= ApproachCount)
    return false;
  const IntersectionRecord& ir = copy_.Intersection;
  IntersectionTimingRecord& tr = copy_.Timing;
  const bool bothSplit = IsSplitPhasedBothStreets(tr);
  const int R = h.RingApproach, O = h.OtherApproach;

  // 1. The sides and their boundaries.
  DragSide sides[2];
  int sideCount = 1;
  // Builds a ring and keeps just its first street by cutting after the boundary. The resize also
  // copes with a boundary of -1, which leaves an empty sequence.
  auto firstStreet = [&](int a, int b, bool withPedestrians) {
    int boundary = -1;
    SequenceOfMovements seq = BuildRingMovementSequence(arterial_, ir, tr, boundary, a, b);
    seq.resize(size_t(std::max(boundary + 1, 0)));
    if (!withPedestrians)
      std::erase_if(seq, [](const MovementSequenceElement& e) { return e.Movement == MVPedestrian; });
    return seq;
  };
  DragSide& s0 = sides[0];
  s0.RingApproach = R;
  // A boundary between the streets moves both rings at once, so the opposite ring becomes a second
  // side. Side 0 splits at the dragged movement, side 1 at the boundary its own sequence reports.
  if (h.Kind == 2) {
    s0.Seq = BuildRingMovementSequence(arterial_, ir, tr, s0.Boundary, O, R);
    s0.Boundary = findMovement(s0.Seq, h.Approach, h.Movement);
    s0.IdleOfStreet = true;
    DragSide& s1 = sides[1];
    s1.Seq = BuildRingMovementSequence(arterial_, ir, tr, s1.Boundary, OppositeApproach[O], OppositeApproach[R]);
    s1.IdleOfStreet = true;
    s1.RingApproach = OppositeApproach[R];
    sideCount = 2;
  } else if (bothSplit) {
    s0.Seq = firstStreet(O, R, h.Kind == 1);
    s0.Boundary = findMovement(s0.Seq, h.Approach, h.Movement);
    if (h.Kind == 1) {
      DragSide& s1 = sides[1];
      s1.Seq = firstStreet(OppositeApproach[O], OppositeApproach[R], true);
      s1.RingApproach = OppositeApproach[R];
      int firstPedestrian = -1;
      for (size_t i = 0; i < s1.Seq.size() && firstPedestrian < 0; ++i)
        if (s1.Seq[i].Movement == MVPedestrian && s1.Seq[i].Kind != MSFiller) firstPedestrian = int(i);
      if (firstPedestrian >= 0) {
        // For a dragged pedestrian phase the other ring splits at the same movement, otherwise
        // just before its first pedestrian phase. If this gives -1, nothing lies before the
        // boundary on that side and the rate pass blocks the drag.
        s1.Boundary = h.Movement == MVPedestrian ? findMovement(s1.Seq, h.Approach, h.Movement) : firstPedestrian - 1;
        sideCount = 2;
      }
    }
  } else {
    s0.Seq = BuildApproachMovementSequence(arterial_, ir, tr, R);
    s0.Boundary = findMovement(s0.Seq, h.Approach, h.Movement);
  }
  // A hot spot that no longer matches the records moves nothing.
  if (s0.Boundary < 0) return false;

  auto held = [&](const MovementSequenceElement& e) { return tr.Approaches[e.Approach].Splits[e.Movement].Held != 0; };
  // The least split in percent: the larger of clearance time and minimum split, plus the margin.
  // With 22 s of clearance, a 15 s minimum and an 80 s cycle, that is 22.01 x 1.25 = 27.5125.
  auto minimumPercent = [&](int a, int m) {
    const PhaseMovementRecord& pm = ir.Approaches[a].Movements[m];
    return (std::max<double>(clearanceSeconds(pm), pm.MinimumSplit) + kClearanceMargin) * percentPerSecond;
  };
  auto splitOf = [&](const MovementKey& k) { return double(tr.Approaches[k.Approach].Splits[k.Movement].Split); };

  // 2. Rates of change per percent of boundary movement. Side 0 shares the
  // movement out by split within each part; side 1 follows with what the
  // movements it shares with side 0 have not already taken.
  std::vector<SplitChange> changes;
  auto changeOf = [&](const MovementKey& k) -> SplitChange* {
    for (SplitChange& c : changes)
      if (c.Key == k) return &c;
    return nullptr;
  };
  bool blocked = false;
  double idleLimit = -1;  // percent of boundary movement allowed into idle time, -1 no limit
  for (int side = 0; side < sideCount && !blocked; ++side) {
    const DragSide& s = sides[side];
    double total[2] = {0, 0};
    double taken[2] = {0, 0};
    std::vector<std::pair<int, int>> movable;  // index, part
    for (int i = 0; i < int(s.Seq.size()); ++i) {
      const MovementSequenceElement& e = s.Seq[i];
      const int part = i <= s.Boundary ? 0 : 1;
      if (e.Kind == MSFiller || e.Approach >= ApproachCount || e.Movement >= MovementCount) continue;
      const MovementKey key{e.Approach, e.Movement};
      if (side == 1) {
        if (const SplitChange* c = changeOf(key)) {
          // The movement already changes through side 0, perhaps as a split-phase partner, so its
          // share is counted and not applied twice. The sign is turned after the boundary because
          // rates there are negative.
          taken[part] += part == 0 ? c->Rate : -c->Rate;
          continue;
        }
        if (e.Movement == MVPedestrian) continue;
      }
      // Held splits and empty ones take no part, so the others absorb the whole movement. This
      // also ensures total[part] is above zero wherever a rate is divided by it.
      if (held(e)) continue;
      const double split = splitOf(key);
      if (split <= 0) continue;
      total[part] += split;
      movable.emplace_back(i, part);
    }
    // What each part of this side moves by per percent of boundary movement.
    const double move[2] = {1.0 - taken[0], 1.0 - taken[1]};
    if (total[0] <= 0 && std::fabs(move[0]) > kNoChange) {
      blocked = true;  // nothing before the boundary can follow it
      break;
    }
    if (total[1] <= 0 && std::fabs(move[1]) > kNoChange && delta > 0) {
      // The boundary grows into idle time.
      double idle = 0;
      if (s.IdleOfStreet) {
        // Idle time at the barrier is what the longer ring of each street leaves of the cycle: 55
        // and 40 leave 5.
        const double longer0 = CollectRingSplits(arterial_, ir, tr, R).LongerTotal;
        const double longer2 = CollectRingSplits(arterial_, ir, tr, O).LongerTotal;
        idle = 100.0 - longer0 - longer2;
      } else {
        const int k = s.RingApproach;
        idle = CollectRingSplits(arterial_, ir, tr, k).LongerTotal - SumSplitsInSubRing(tr, k, true) -
               SumSplitsInSubRing(tr, k, false);
      }
      // Idle time is turned into boundary movement: if this side follows at half the rate, 5
      // percent of idle time allows 10 percent of movement. The tighter of the two sides applies.
      const double limit = std::max(idle, 0.0) / move[1];
      idleLimit = idleLimit < 0 ? limit : std::min(idleLimit, limit);
    }
    for (const auto& [i, part] : movable) {
      const MovementSequenceElement& e = s.Seq[i];
      const MovementKey key{e.Approach, e.Movement};
      // Shares the movement in proportion to the splits: with 30 and 10 before the boundary the
      // rates are 0.75 and 0.25, so a step of 2 percent adds 1.5 and 0.5.
      const double rate = (part == 0 ? 1.0 : -1.0) * move[part] * splitOf(key) / total[part];
      changes.push_back({key, splitOf(key), rate, false});
      if (side == 0 && (e.Movement == MVThrough || e.Movement == MVLeft) &&
          PhasingIsSplit(tr.Approaches[e.Approach].LeftTurnPhasing)) {
        // The partner gets the same base and rate, so both end on one value even if they differed
        // before. Entering it in changes also lets side 1 find it as already taken.
        const MovementKey partner{e.Approach, e.Movement == MVThrough ? MVLeft : MVThrough};
        if (!changeOf(partner)) changes.push_back({partner, splitOf(key), rate, true});
      }
    }
  }
  if (blocked) return false;

  // 3. Limits: no shrinking split goes below its clearance plus a margin, and
  // growth into idle time stops where the idle time ends.
  double allowed = std::fabs(delta);
  for (const SplitChange& c : changes) {
    if (c.Rate * delta >= 0) continue;
    const double room = c.Base - minimumPercent(c.Key.Approach, c.Key.Movement);
    // Room divided by rate is how far the boundary may go: 2.5 percent of room at a rate of -0.5
    // allows 5 percent. A split already below its minimum has no room and stops movement in that
    // direction, while the opposite direction, where it grows, stays open.
    allowed = std::min(allowed, std::max(room, 0.0) / std::fabs(c.Rate));
  }
  if (delta > 0 && idleLimit >= 0) allowed = std::min(allowed, idleLimit);
  delta = delta > 0 ? allowed : -allowed;
  if (std::fabs(delta) <= kNoChange) return false;

  // 4. Redistribution.
  for (const SplitChange& c : changes)
    tr.Approaches[c.Key.Approach].Splits[c.Key.Movement].Split = float(c.Base + delta * c.Rate);
  return true;
}

// Ends the drag: stores the fields over the copy, then hands idle time gained or lost during the
// drag to the largest movement of each approach that is not held. Returns true if such a
// correction was made, so false does not mean that the drag itself changed nothing. A second call
// without a new Start does nothing.
bool PhaseBoundaryDrag::Finish(const EditorSplitFields& fields, TDiagramForm* window, IntersectionLink* node) {
  if (!active_) return false;
  active_ = false;
  SplitFieldsToRecord(fields, copy_.Timing);
  bool changed = false;
  for (int k = 0; k < ApproachCount; ++k) {
    // Positive when the drag left more idle time than it found: from 0 to 3, a largest split of 40
    // becomes 43. A negative change shrinks the split instead.
    const double change = rebalanceIdle(arterial_, copy_, k) - idleAtStart_[k];
    if (std::fabs(change) <= kNoChange) continue;
    const MovementSequenceElement* largest = nullptr;
    const SequenceOfMovements seq = BuildApproachMovementSequence(arterial_, copy_.Intersection, copy_.Timing, k);
    for (const MovementSequenceElement& e : seq) {
      if (e.Kind == MSFiller || e.Approach >= ApproachCount || e.Movement >= MovementCount) continue;
      const SplitEntry& entry = copy_.Timing.Approaches[e.Approach].Splits[e.Movement];
      if (entry.Held) continue;
      if (!largest || entry.Split > copy_.Timing.Approaches[largest->Approach].Splits[largest->Movement].Split)
        largest = &e;
    }
    if (!largest) continue;
    const int a = largest->Approach, m = largest->Movement;
    // The change is tried on a separate copy and taken over only if the split still covers both
    // the clearance time and the minimum split. A rejected approach keeps its idle time, and later
    // approaches are computed from the corrections accepted so far.
    IntersectionTimingRecord trial = copy_.Timing;
    const double grown = trial.Approaches[a].Splits[m].Split + change;
    if (grown < 0) continue;
    trial.Approaches[a].Splits[m].Split = float(grown);
    if ((m == MVThrough || m == MVLeft) && PhasingIsSplit(trial.Approaches[a].LeftTurnPhasing))
      trial.Approaches[a].Splits[m == MVThrough ? MVLeft : MVThrough].Split = float(grown);
    const PhaseMovementRecord& pm = copy_.Intersection.Approaches[a].Movements[m];
    if (!IsClearanceWithinSplit(window, node, copy_.Intersection, clearanceSeconds(pm), m, a, trial, cycle_) ||
        !IsClearanceWithinSplit(window, node, copy_.Intersection, pm.MinimumSplit, m, a, trial, cycle_))
      continue;
    copy_.Timing = trial;
    changed = true;
  }
  return changed;
}

}  // namespace wl
