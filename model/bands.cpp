#include "model/bands.h"

#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/tables.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

namespace wl {

const char* const UncoordinatedCyclesWarning =
    "The cycle lengths in this network are effectively uncoordinated.\n"
    "They're so remotely related that the pattern does not repeat within 24 hours.";

namespace {

// Common periods longer than a day are not followed.
constexpr double kLongestPeriod = 86400.0;
// Two band pieces whose distance is within this of a whole period meet.
constexpr double kMergeTolerance = 0.1;

bool IsClipAction(int action) { return action == BAClip || action == BAClipOrStart || action == BAClipAndStart; }
bool IsTaperOrClipAction(int action) { return action >= BATaper && action <= BAClipAndStart; }
bool StartsWhenNothingPasses(int action) {
  return action == BATaperStart || action == BAClipOrStart || action == BAClipAndStart;
}

// x counts as a whole number of periods p when it lies within the merge
// tolerance of one, on either side.
bool IsMultipleOfPeriod(double x, double p) {
  if (!(p > 0)) return false;
  return std::fabs(x - p * std::nearbyint(x / p)) < kMergeTolerance;
}

// Moves x back by whole periods p while x + extra > 0, as a count rather than
// a loop so that large values cannot stall a repaint.
double MoveBackByPeriods(double x, double extra, double p) {
  if (!(p > 0) || !std::isfinite(x + extra)) return x;
  const double v = x + extra;
  if (v <= 0) return x;
  x -= std::ceil(v / p) * p;
  for (int guard = 0; guard < 4 && x + extra > 0; ++guard) x -= p;
  for (int guard = 0; guard < 4 && x + extra + p <= 0; ++guard) x += p;
  return x;
}

// Raises x by whole periods p until it is at least `floor`.
double RaiseByPeriods(double x, double floor, double p) {
  if (!(p > 0) || !std::isfinite(x) || !std::isfinite(floor)) return x;
  if (x >= floor) return x;
  x += std::ceil((floor - x) / p) * p;
  for (int guard = 0; guard < 4 && x < floor; ++guard) x += p;
  for (int guard = 0; guard < 4 && x - p >= floor; ++guard) x -= p;
  return x;
}

// Periods are combined on the grid of one sixth of the network cycle, which
// holds every adjusted cycle exactly.
struct PeriodGrid {
  double cycle;  // network cycle C
  double q;      // grid units per second, 6 / C

  int64_t units(double seconds) const {
    // NaN and anything below one unit count as one unit.
    return std::clamp<int64_t>(Round(seconds * q), 1, 9'000'000'000'000'000);
  }
  double seconds(int64_t u) const { return double(u) * cycle / 6.0; }

  // LCM of two periods on the grid, clamped to a day; sets `clamped` then.
  double common(double a, double b, bool& clamped) const {
    const int64_t ua = units(a), ub = units(b);
    const int64_t g = std::gcd(ua, ub);
    const int64_t limit = units(kLongestPeriod) + 1;
    double result;
    if (ua / g > limit / ub + 1)
      result = kLongestPeriod + 1.0;
    else
      result = seconds((ua / g) * ub);
    if (result > kLongestPeriod) {
      clamped = true;
      return kLongestPeriod;
    }
    return result;
  }
};

// Every band of the list whose period is below R is widened to period R:
// copies one old period apart cover the new one.
void WidenToPeriod(TBandSetArray& bands, double R) {
  const size_t count = bands.size();
  for (size_t i = 0; i < count; ++i) {
    const double p = bands[i].Period;
    if (!(p > 0) || !(p < R)) continue;
    const int64_t n = Round(R / p);
    bands[i].Period = float(R);
    if (n <= 1) continue;
    const BandRecord original = bands[i];
    for (int64_t j = 1; j < n; ++j) {
      BandRecord copy = original;
      copy.StartTime = float(double(original.StartTime) + double(j) * p);
      bands.push_back(copy);
    }
  }
}

struct WalkNode {
  const IntersectionLink* link;
  const IntersectionTimingRecord* timing;  // nullptr: no timing for the plan
  BandSetParmRecord* set;                  // the node's band set in the caller's list
};

double ApproachSpeed(const IntersectionTimingRecord& timing, int approach, bool postedSpeed) {
  const ApproachTimingRecord& a = timing.Approaches[approach];
  return postedSpeed ? a.PostedSpeed : a.DesignSpeed;
}

class BandWalk {
public:
  BandWalk(const TDiagramForm& diagram, int direction, int layer, bool postedSpeed, GreenBandSets& sets)
      : diagram_(diagram),
        arterial_(diagram.ArterialParms()),
        d_(direction),
        layer_(layer),
        posted_(postedSpeed),
        sets_(sets) {}

  double run();

private:
  void appendDefaultBand(TBandSetArray& bands, const IntersectionTimingRecord& timing, int source, double Y) const;
  const BandEntry& sourceEntry(const IntersectionTimingRecord& timing, int source) const;
  void sideStreetTerms(BandSetParmRecord& set, const IntersectionRecord& intersection,
                       const IntersectionTimingRecord& timing) const;
  void throughWindows(BandSetParmRecord& upstream, BandSetParmRecord& set, const IntersectionRecord& intersection,
                      const IntersectionTimingRecord& timing, double Y);
  void trimBackward();

  const TDiagramForm& diagram_;
  const ArterialParmRecord& arterial_;
  const int d_;
  const int layer_;
  const bool posted_;
  GreenBandSets& sets_;

  std::vector<WalkNode> nodes_;
  std::vector<TBandSetArray> saved_;  // results of Clip & Start intersections before their fresh band
  PeriodGrid grid_{80.0, 6.0 / 80.0};
  bool leftHandDrive_ = false;
  bool oneBandOnly_ = false;
  double accelA_ = 0.8, accelB_ = 4.0;
  bool anyClip_ = false;
  bool uncoordinated_ = false;
  double clipped_ = 0.0;
};

const BandEntry& BandWalk::sourceEntry(const IntersectionTimingRecord& timing, int source) const {
  // Under left-hand drive the turns in come from the other side of the street.
  const int block = source >= 1 && leftHandDrive_ ? 1 - d_ : d_;
  return timing.Directions[block].Bands[source];
}

void BandWalk::appendDefaultBand(TBandSetArray& bands, const IntersectionTimingRecord& timing, int source,
                                 double Y) const {
  const BandEntry& entry = sourceEntry(timing, source);
  BandRecord band{};
  band.Width = entry.Width;
  band.StartTime = float(double(entry.Offset) * 0.01 * Y);
  band.Period = float(Y);
  band.CreatedHere = 1;
  band.Source = uint8_t(source);
  bands.push_back(band);
}

void BandWalk::sideStreetTerms(BandSetParmRecord& set, const IntersectionRecord& intersection,
                               const IntersectionTimingRecord& timing) const {
  int feed = TurnFeedApproach[d_];
  if (leftHandDrive_) feed = OppositeApproach[feed];
  const PhaseMovementRecord* feeding[3] = {&intersection.Approaches[feed].Movements[MVLeft],
                                           &intersection.Approaches[feed].Movements[MVLagLeft],
                                           &intersection.Approaches[OppositeApproach[feed]].Movements[MVThrough]};
  const double through = intersection.Approaches[d_].Movements[MVThrough].StartUpLostTime;
  const double v = ApproachSpeed(timing, d_, posted_);
  const double A = accelA_, B = accelB_;
  for (int i = 0; i < 3; ++i) {
    const double delay = std::max(0.0, double(feeding[i]->StartUpLostTime) - through);
    set.TurnStartDelay[i] = float(delay);
    // The guard keeps the divisor at least pi - 0.98 pi.
    const double t = 0.49 * std::numbers::pi > A ? delay / (std::numbers::pi - 2.0 * A) : 0.0;
    set.TurnAccelerationDistance[i] = float(2.0 * A * t * (t * B * (A + 4.0) + v) * 5280.0 / 3600.0);
  }
}

// The arriving bands intersected with the node's through windows.
void BandWalk::throughWindows(BandSetParmRecord& upstream, BandSetParmRecord& set,
                              const IntersectionRecord& intersection, const IntersectionTimingRecord& timing,
                              double Y) {
  // One common period for the arriving list.
  double R = Y;
  for (const BandRecord& b : upstream.Bands) R = grid_.common(R, b.Period, uncoordinated_);
  WidenToPeriod(upstream.Bands, R);

  const PhaseMovementRecord& through = intersection.Approaches[d_].Movements[MVThrough];
  const double split = timing.Approaches[d_].Splits[MVThrough].Split;
  const double ws0 = ThroughBandStartSeconds(arterial_, intersection, timing, d_, grid_.cycle);
  const double length = Y * split / 100.0 - through.StartUpLostTime - through.ClearanceLostTime;
  const double we0 = ws0 + length;
  const double travel = upstream.TravelTime;

  TBandSetArray& out = set.Bands;
  for (const BandRecord& b : upstream.Bands) {
    const double per = std::max(Y, double(b.Period));
    double Qs = double(b.StartTime) + travel;
    if (!oneBandOnly_) Qs = RaiseByPeriods(Qs, per, per);
    // A band wider than its period already covers every instant of it.
    const double Qe = Qs + std::min(double(b.Width), per);
    if (!std::isfinite(Qs) || !std::isfinite(Qe)) continue;

    // First window: the last one that ends at or before the band's front.
    double j = std::floor((Qs - we0) / Y);
    for (int guard = 0; guard < 4 && we0 + j * Y > Qs; ++guard) j -= 1;
    for (int guard = 0; guard < 4 && we0 + (j + 1) * Y <= Qs; ++guard) j += 1;
    const int maxWindows = Trunc<int>(std::min(1.0e6, std::ceil((Qe - Qs) / Y) + 3));
    for (int w = 0; w < maxWindows; ++w, j += 1) {
      const double ws = ws0 + j * Y;
      if (!(ws < Qe)) break;
      const double we = ws + length;
      double start = Qs;
      if (Qs < ws) {
        start = ws;
        const double cut = ws - Qs;
        if (cut > 0 && cut < Y) clipped_ += cut / per;
      }
      const double width = std::min(Qe, we) - start;
      // Pieces of no width pass nothing and never join a neighbour.
      if (!(width > 0)) continue;
      if (!out.empty()) {
        BandRecord& prev = out.back();
        const double prevStart = prev.StartTime, prevWidth = prev.Width, prevPeriod = prev.Period;
        if (IsMultipleOfPeriod(start + width - prevStart, per)) {
          prev.StartTime = float(start);
          prev.Width = float(prevWidth + width);
          continue;
        }
        if (IsMultipleOfPeriod(prevStart + prevWidth - start, prevPeriod)) {
          prev.Width = float(prevWidth + width);
          continue;
        }
      }
      BandRecord band{};
      band.Width = float(width);
      band.StartTime = float(start);
      band.Period = float(per);
      band.CreatedHere = 0;
      band.Source = b.Source;
      out.push_back(band);
    }
  }
}

double BandWalk::run() {
  const TDiagramForm& diagram = diagram_;
  size_t count = 0;
  for (const IntersectionLink* n = diagram.FFirstIntersection; n; n = n->Next) ++count;
  sets_.assign(count, BandSetParmRecord{});
  size_t at = d_ == 0 ? 0 : count - 1;
  for (const IntersectionLink* n = d_ == 0 ? diagram.FFirstIntersection : diagram.FLastIntersection; n && at < count;
       n = d_ == 0 ? n->Next : n->Previous, d_ == 0 ? ++at : --at) {
    const IntersectionTimingRecord* timing = n->Intersection ? n->Intersection->Timing(CurrentPlanIndex()) : nullptr;
    nodes_.push_back({n, timing, &sets_[at]});
  }
  if (nodes_.empty()) return 0.0;

  const double C = PlanCycleLength(CurrentPlanIndex());
  leftHandDrive_ = LayoutPrefs.DriveRule != 0;
  oneBandOnly_ = (LayoutPrefs.BandFlags & BFOneBandPerDirection) != 0;
  accelA_ = LayoutPrefs.AccelerationConstant2;
  accelB_ = LayoutPrefs.AccelerationConstant1;

  if (!(C > 0) || !std::isfinite(C)) {
    // No usable cycle: no bands anywhere.
    return 0.0;
  }
  grid_ = PeriodGrid{C, 6.0 / C};
  saved_.assign(nodes_.size(), {});

  bool first = true;
  for (size_t k = 0; k < nodes_.size(); ++k) {
    const IntersectionLink& N = *nodes_[k].link;
    BandSetParmRecord* U = k > 0 ? nodes_[k - 1].set : nullptr;
    BandSetParmRecord& set = *nodes_[k].set;
    if (!nodes_[k].timing || !N.Intersection) continue;  // nothing to time in this plan
    const IntersectionTimingRecord& timing = *nodes_[k].timing;
    const IntersectionRecord& intersection = N.Intersection->Record;

    const MovementDesignation m = ClassifyMovement(arterial_, intersection, timing, MVThrough, d_);
    sideStreetTerms(set, intersection, timing);
    if (m == MDAbsent) continue;  // no through traffic this way: an empty band set

    const int action = layer_ == 1 ? int(BAClip) : int(timing.Directions[d_].Bands[0].Action);
    const double Y = AdjustedCycleSeconds(timing, C);
    const double v = ApproachSpeed(timing, d_, posted_);
    const bool upstreamEmpty = !U || U->Bands.empty();

    if (first) {
      if (layer_ == 0) {
        for (int i = 0; i < 4; ++i)
          if (sourceEntry(timing, i).Action != BAStop) appendDefaultBand(set.Bands, timing, i, Y);
      } else {
        appendDefaultBand(set.Bands, timing, 0, Y);
      }
      set.TravelTime = float(LinkTravelTimeSeconds(diagram, N, d_, posted_));
      set.Speed = float(v);
      set.Flags = set.Bands.empty() ? 0 : BandSetStartsHere;
    } else {
      set.TravelTime = float(LinkTravelTimeSeconds(diagram, N, d_, posted_));
      set.Speed = float(v);
      const IntersectionTimingRecord* upTiming = nodes_[k - 1].timing;
      const bool sameSpeed = upTiming && std::fabs(ApproachSpeed(*upTiming, d_, posted_) - v) <= 0.05;
      set.Flags = sameSpeed ? 0 : BandSetStartsHere;

      const auto carryOn = [&] {
        for (const BandRecord& b : U->Bands) {
          BandRecord band = b;
          band.StartTime = float(double(b.StartTime) + double(U->TravelTime));
          band.CreatedHere = 0;
          set.Bands.push_back(band);
        }
      };
      if (action == BAStart) {
        appendDefaultBand(set.Bands, timing, 0, Y);
        if (upstreamEmpty) set.Flags |= BandSetStartsHere;
      } else if (action == BAStop) {
        // every band ends here
      } else if (IsTaperOrClipAction(action)) {
        const double split = timing.Approaches[d_].Splits[MVThrough].Split;
        if (split < 99.9 && m != MDUncontrolled) {
          throughWindows(*U, set, intersection, timing, Y);
          // A clip that lets nothing through must empty the bands upstream as
          // well, so any clip calls for the trimming.
          if (IsClipAction(action)) anyClip_ = true;
          if (StartsWhenNothingPasses(action) && set.Bands.empty()) {
            // Nothing got through: a band of the whole through green starts here.
            const PhaseMovementRecord& through = intersection.Approaches[d_].Movements[MVThrough];
            double startPercent = ThroughStartOffsetPercent(arterial_, intersection, timing, true, d_, C) +
                                  double(through.StartUpLostTime) * 100.0 / Y;
            WrapPercent(startPercent);
            BandRecord band{};
            band.CreatedHere = 1;
            band.Source = 0;
            band.Period = float(Y);
            band.Width = float(Y * 0.01 * split - (double(through.StartUpLostTime) + through.ClearanceLostTime));
            band.StartTime = float(startPercent * 0.01 * Y);
            set.Bands.push_back(band);
            set.Flags |= BandSetRestarted;
          }
        } else {
          carryOn();
        }
      } else {
        carryOn();  // Continue, and any action this program does not know
      }

      if (layer_ == 0)
        for (int i = 1; i < 4; ++i)
          if (sourceEntry(timing, i).Action == BAStart) {
            appendDefaultBand(set.Bands, timing, i, Y);
            if (upstreamEmpty) set.Flags |= BandSetStartsHere;
          }
      if (set.Bands.empty()) set.Flags &= uint8_t(~BandSetStartsHere);
    }

    if (action == BAClipAndStart) {
      // The bands that got through are kept for the trimming upstream; a fresh
      // band starts here, beside the turns in that this intersection starts.
      TBandSetArray fresh;
      TBandSetArray& keep = saved_[k];
      for (const BandRecord& b : set.Bands) {
        if (b.CreatedHere && b.Source != 0)
          fresh.push_back(b);
        else
          keep.push_back(b);
      }
      set.Bands.clear();
      appendDefaultBand(set.Bands, timing, 0, Y);
      set.Bands.insert(set.Bands.end(), fresh.begin(), fresh.end());
      if (upstreamEmpty) set.Flags |= BandSetStartsHere;
      if (!oneBandOnly_)
        for (BandRecord& b : keep)
          b.StartTime = float(MoveBackByPeriods(b.StartTime, double(set.TravelTime) + b.Width, b.Period));
    }

    // Each band is kept as the repetition whose end reaches the next
    // intersection at or before time 0.
    if (!oneBandOnly_)
      for (BandRecord& b : set.Bands)
        b.StartTime = float(MoveBackByPeriods(b.StartTime, double(set.TravelTime) + b.Width, b.Period));

    first = false;
  }

  if (anyClip_ && arterial_.OneWay != d_) trimBackward();

  if (uncoordinated_ && !UncoordinatedWarned()) {
    UncoordinatedWarned() = true;
    messageDlg(QString::fromLatin1(UncoordinatedCyclesWarning), PromptKind::Warning, PbOk | PbHelp,
               UncoordinatedCyclesHelpContext);
  }
  return clipped_;
}

// Clips work back upstream: an intersection's bands keep only what gets
// through the clipping intersection downstream of it.
void BandWalk::trimBackward() {
  if (nodes_.size() < 2) return;
  for (size_t k = nodes_.size() - 1; k-- > 0;) {
    BandSetParmRecord& M = *nodes_[k].set;
    BandSetParmRecord& V = *nodes_[k + 1].set;
    const IntersectionTimingRecord* vTiming = nodes_[k + 1].timing;
    const int action = layer_ == 1 ? int(BAClip) : (vTiming ? int(vTiming->Directions[d_].Bands[0].Action) : -1);
    const bool clips = IsClipAction(action) && !(V.Flags & BandSetRestarted);
    // A Clip & Start intersection passes on the bands saved before its fresh start.
    const TBandSetArray& downstream = action == BAClipAndStart ? saved_[k + 1] : V.Bands;

    if (!downstream.empty() && !M.Bands.empty()) {
      double R = grid_.cycle * 0.5;
      for (const BandRecord& c : downstream) R = grid_.common(R, c.Period, uncoordinated_);
      if (clips) WidenToPeriod(M.Bands, R);
    }
    if (!clips) continue;

    TBandSetArray trimmed;
    for (const BandRecord& b : M.Bands)
      for (const BandRecord& c : downstream) {
        if (c.CreatedHere != 0) continue;
        double t = double(c.StartTime) - double(M.TravelTime) - double(c.Period);
        t = RaiseByPeriods(t, double(b.StartTime) - double(c.Period) * 0.0001, c.Period);
        if (t < double(b.StartTime) + double(b.Width)) {
          BandRecord copy = b;
          copy.StartTime = float(t);
          copy.Width = c.Width;
          copy.Source = 0;
          trimmed.push_back(copy);
        }
      }
    M.Bands = std::move(trimmed);
  }
}

}  // namespace

double LinkTravelTimeSeconds(const TDiagramForm& /*diagram*/, const IntersectionLink& node, int direction,
                             bool postedSpeed) {
  const int d = direction & 1;
  const IntersectionLink* next = d == 0 ? node.Next : node.Previous;
  if (!next || !node.Intersection) return 0.0;
  const IntersectionTimingRecord* timing = node.Intersection->Timing(CurrentPlanIndex());
  if (!timing) return 0.0;
  const double v = ApproachSpeed(*timing, d, postedSpeed);
  if (!(v > 0)) return 0.0;
  const IntersectionLink& measured = d == 0 ? *next : node;
  if (!measured.Intersection) return 0.0;
  const double L = measured.Intersection->Record.Distance;
  const double t = (3600.0 / 5280.0) * L / v;
  // A speed so small that the time leaves the stored range counts as none.
  return std::isfinite(t) && std::fabs(t) <= std::numeric_limits<float>::max() ? t : 0.0;
}

void ComputeGreenBandSet(const TDiagramForm& diagram, int direction, int layer, double& clipped, bool postedSpeed,
                         GreenBandSets& sets) {
  clipped = 0.0;
  if (direction < 0 || direction > 1 || layer < 0 || layer > 1) {
    sets.clear();
    return;
  }
  BandWalk walk(diagram, direction, layer, postedSpeed, sets);
  clipped = walk.run();
}

}  // namespace wl
