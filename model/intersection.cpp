#include "model/intersection.h"

#include "model/arterial.h"
#include "model/hooks.h"
#include "model/preferences.h"
#include "platform/numeric.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace wl {

namespace {

// With the built-in band routine, the timing record a new intersection gets
// for a plan depends only on the preferences, its arterial and the plan's
// cycle: the intersections of an arterial read from a file, or pasted, share
// them. The last arterial's records are kept per cycle and handed out while
// none of those inputs has changed.
constexpr size_t MemoizedCycles = 64;

struct DefaultTimingMemo {
  bool Valid = false;
  DefaultParmRecord Defaults;
  UnitsOfMeasureRecord Units;
  DesktopOptionsRecord Desktop;
  ArterialParmRecord Arterial;
  std::vector<std::pair<uint64_t, IntersectionTimingRecord>> ByCycle;  // bits of the cycle
};

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The memo for these inputs, emptied when any of them changed; nullptr when
// another band routine is installed (it may read anything).
DefaultTimingMemo* DefaultTimingsFor(const ArterialParmRecord& arterial) {
  if (!builtInRecomputeBandOffsetsInstalled()) return nullptr;
  thread_local DefaultTimingMemo memo;
  if (!memo.Valid || !SameBytes(memo.Defaults, DefaultPrefs) || !SameBytes(memo.Units, UnitPrefs) ||
      !SameBytes(memo.Desktop, DesktopPrefs) || !SameBytes(memo.Arterial, arterial)) {
    memo.Defaults = DefaultPrefs;
    memo.Units = UnitPrefs;
    memo.Desktop = DesktopPrefs;
    memo.Arterial = arterial;
    memo.ByCycle.clear();
    memo.Valid = true;
  }
  return &memo;
}

}  // namespace

TIntersectionParameters::TIntersectionParameters() { Record = {}; }

TIntersectionParameters::TIntersectionParameters(const TNetworkTimingPlanRecordArray& plans, int intersectionNumber,
                                                 uint16_t arterialNumber, const ArterialParmRecord& arterial) {
  const DefaultParmRecord& prefs = DefaultPrefs;
  Record = {};

  // 1. Left-turn phasing: none on the approaches that face the arterial's
  // one-way designation (on a two-way arterial, designation 2, that is the
  // cross street), the preferred sequence elsewhere.
  uint8_t phasing[ApproachCount];
  for (int k = 0; k < ApproachCount; ++k)
    phasing[k] = (k == arterial.OneWay || OppositeApproach[k] == arterial.OneWay) ? uint8_t(LTPNone)
                                                                                  : prefs.LeftTurnSequence;

  // 2. Identity and placement.
  Record.Name.assign(QStringLiteral("Intersection #%1").arg(intersectionNumber));
  Record.Distance = 500.0f;
  Record.LayoutX = UnsetCoordinate;
  Record.LayoutY = UnsetCoordinate;
  Record.OffsetReferencePoint = arterial.OffsetReferencePoint;
  for (LinkSlot& slot : Record.LinkSlots) slot = {arterialNumber, uint16_t(intersectionNumber)};

  for (int k = 0; k < ApproachCount; ++k) {
    ApproachRecord& a = Record.Approaches[k];
    // 3. Arterial approaches carry the downstream saturation flow and the queue display.
    a.DownstreamSaturationFlow = k < 2 ? 1900 : 0;
    a.QueueLaneGroup = k < 2 ? 3 : 0;
    // 4. Movements from the preferences, lane groups.
    for (int m = 0; m < MovementCount; ++m) {
      PhaseMovementRecord& pm = a.Movements[m];
      pm.FlashingDontWalk = prefs.FlashingDontWalk;
      pm.Yellow = prefs.Yellow;
      pm.AllRed = prefs.AllRed;
      pm.StartUpLostTime = prefs.StartupLostTime;
      pm.ClearanceLostTime = prefs.ClearanceLostTime;
      pm.PhaseNumber = DefaultPhaseNumbers[k][m];
    }
    for (int g = 0; g < LaneGroupCount; ++g) {
      LaneGroupRecord& lg = a.LaneGroups[g];
      lg.IdealSaturationFlow = 1900;
      lg.LaneWidth = 12.0f;
      lg.Lanes = g == LGThrough ? 1 : (g == LGLeft && phasing[k] != LTPNone ? 1 : 0);
    }
  }

  // 5. One timing record per plan.
  const bool oneWay = arterial.OneWay < 2;
  const int R = arterial.OffsetReferencePoint;
  double baseOffset = 0.0;
  if (R >= 3)
    baseOffset = 75.0;
  else if (!oneWay && R == 2)
    baseOffset = 25.0;
  // The posted limit is a multiple of 5 in the user's speed unit, 1.5 mph
  // above the default design speed.
  const double F = SpeedUnitFactor(UnitPrefs.SpeedUnit);
  const float postedSpeed = float(double(Round(F * 29.476 / 5.0)) * 5.0 / F);

  DefaultTimingMemo* memo = DefaultTimingsFor(arterial);
  Timings.resize(plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    const double C = plans[i].CycleLength;
    IntersectionTimingRecord& t = Timings[i];
    const uint64_t cycleBits = std::bit_cast<uint64_t>(C);
    if (memo) {
      const auto known = std::find_if(memo->ByCycle.begin(), memo->ByCycle.end(),
                                      [&](const auto& entry) { return entry.first == cycleBits; });
      if (known != memo->ByCycle.end()) {
        t = known->second;
        continue;
      }
    }
    t = {};
    t.Offset = 0.0f;
    t.AdjustedCycle = ACFull;
    t.OneWayDesignation = TwoWay;
    double throughOffset = baseOffset + SafeDiv(prefs.StartupLostTime * 100.0, C);
    if (std::isfinite(throughOffset)) throughOffset = std::fmod(throughOffset, 100.0);
    for (DirectionBandBlock& d : t.Directions) {
      d.Bands[0].Offset = float(throughOffset);
      d.Bands[0].Action = prefs.BandAction;
      d.Bands[0].Width = float(C * 0.25 - prefs.StartupLostTime - prefs.ClearanceLostTime);
      for (int b = 1; b < 4; ++b) {
        d.Bands[b].Action = BAStop;
        d.Bands[b].Offset = 75.0f;
        d.Bands[b].Width = 25.0f;
      }
    }
    for (int k = 0; k < ApproachCount; ++k) {
      ApproachTimingRecord& at = t.Approaches[k];
      at.LeftTurnPhasing = phasing[k];
      if (phasing[k] != LTPNone) {
        at.Splits[MVThrough].Split = 25.0f;
        at.Splits[MVLeft].Split = 25.0f;
      } else {
        at.Splits[MVThrough].Split = 50.0f;
      }
      at.PedestrianPhasing = PPNone;
      at.DesignSpeed = 27.976f;
      at.PostedSpeed = postedSpeed;
      for (MovementVolumeRecord& v : at.Volumes) {
        v.VolumeMultiplier = 1.0f;
        v.PeakHourFactor = 1.0f;
        v.LaneUtilization = 1.0f;
        v.LaneUtilizationComputed = 1;
      }
    }
    for (int direction = 0; direction < 2; ++direction)
      callRecomputeBandOffsets(arterial, Record, t, direction, C);
    if (memo) {
      if (memo->ByCycle.size() >= MemoizedCycles) memo->ByCycle.clear();
      memo->ByCycle.emplace_back(cycleBits, t);
    }
  }
}

IntersectionTimingRecord* TIntersectionParameters::Timing(int plan) {
  return plan >= 0 && plan < int(Timings.size()) ? &Timings[size_t(plan)] : nullptr;
}
const IntersectionTimingRecord* TIntersectionParameters::Timing(int plan) const {
  return plan >= 0 && plan < int(Timings.size()) ? &Timings[size_t(plan)] : nullptr;
}

QString IntersectionDisplayName(const IntersectionRecord& record) {
  QString name = record.Name.toQString();
  if (record.IDNumber > 0) name += QStringLiteral(" (#%1)").arg(record.IDNumber);
  return name;
}

QString IntersectionDisplayName(const TIntersectionParameters& intersection) {
  return IntersectionDisplayName(intersection.Record);
}

bool MeasurementHasPosition(const GPSPositionMeasurement& m) {
  return !std::isnan(m.Latitude) && !std::isnan(m.Longitude);
}
bool MeasurementHasHeight(const GPSPositionMeasurement& m) { return !std::isnan(m.Height); }

}  // namespace wl
