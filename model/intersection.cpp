#include "model/intersection.h"

#include "model/arterial.h"
#include "model/hooks.h"
#include "model/preferences.h"
#include "platform/numeric.h"

#include <cmath>
#include <cstring>

namespace wl {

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

  Timings.resize(plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    const double C = plans[i].CycleLength;
    IntersectionTimingRecord& t = Timings[i];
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
