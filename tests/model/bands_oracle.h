#pragma once
// An independent model of the through band for tests: vehicles leave the
// first signal every `step` seconds, travel at the link speeds and are kept
// only while they meet every signal on green. Nothing here uses the band
// routines; the windows are given by the caller.
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace wl::test {

struct OracleSignal {
  double period = 0;      // adjusted cycle (s)
  double windowStart = 0; // begin of the through window in one cycle (s)
  double windowLength = 0;
  bool alwaysGreen = false;  // never stops traffic (no window)
  double travelTime = 0;     // to the next signal downstream (s)
};

struct OracleRun {
  double start = 0;  // seconds within the common period
  double width = 0;
};

inline double positiveMod(double x, double p) {
  double r = std::fmod(x, p);
  if (r < 0) r += p;
  if (r >= p) r -= p;
  return r;
}

inline bool inPeriodic(double x, double start, double width, double period) {
  return positiveMod(x - start, period) < width;
}

// Runs of true samples on a circle of n samples (sample i at (i + 0.5) * step
// plus `shift`), merged as the band routine merges pieces: runs whose gap is
// below `mergeGap` become one run with the sum of the widths.
inline std::vector<OracleRun> circularRuns(const std::vector<bool>& on, double step, double shift,
                                           double period, double mergeGap) {
  std::vector<OracleRun> runs;
  const size_t n = on.size();
  if (n == 0) return runs;
  size_t first = n;
  for (size_t i = 0; i < n; ++i)
    if (!on[i] && on[(i + 1) % n]) {
      first = (i + 1) % n;
      break;
    }
  if (first == n) {
    if (on[0]) runs.push_back({positiveMod(shift, period), double(n) * step});
    return runs;
  }
  size_t i = first;
  size_t visited = 0;
  while (visited < n) {
    if (on[i]) {
      size_t len = 0;
      const size_t begin = i;
      while (on[i] && visited < n) {
        ++len;
        ++visited;
        i = (i + 1) % n;
      }
      runs.push_back({positiveMod(double(begin) * step + shift, period), double(len) * step});
    } else {
      ++visited;
      i = (i + 1) % n;
    }
  }
  // Merge neighbours closer than the gap (the last with the first, too).
  if (runs.size() > 1) {
    std::vector<OracleRun> merged;
    for (const OracleRun& r : runs) {
      if (!merged.empty()) {
        OracleRun& prev = merged.back();
        const double gap = positiveMod(r.start - (prev.start + prev.width), period);
        if (gap < mergeGap - 1e-9) {
          prev.width += r.width;
          continue;
        }
      }
      merged.push_back(r);
    }
    if (merged.size() > 1) {
      OracleRun& last = merged.back();
      const double gap = positiveMod(merged.front().start - (last.start + last.width), period);
      if (gap < mergeGap - 1e-9) {
        last.width += merged.front().width;
        merged.erase(merged.begin());
      }
    }
    runs = merged;
  }
  return runs;
}

// The vehicles leaving the first signal within its band, followed through
// the signals. Departures are sampled over `horizon` seconds (a common period
// of all signals); alive[k][i] tells whether departure i passes signals 0..k.
class ThroughBandOracle {
public:
  ThroughBandOracle(std::vector<OracleSignal> chain, double bandStart, double bandWidth, double horizon,
                    double step = 0.01)
      : chain_(std::move(chain)), step_(step), horizon_(horizon) {
    const size_t n = size_t(std::llround(horizon / step));
    arrival_.assign(chain_.size(), 0.0);
    for (size_t k = 1; k < chain_.size(); ++k) arrival_[k] = arrival_[k - 1] + chain_[k - 1].travelTime;
    alive_.assign(chain_.size(), std::vector<bool>(n, false));
    for (size_t i = 0; i < n; ++i) {
      const double t = (double(i) + 0.5) * step;
      bool ok = !chain_.empty() && inPeriodic(t, bandStart, bandWidth, chain_[0].period);
      for (size_t k = 0; k < chain_.size(); ++k) {
        if (k > 0 && ok && !chain_[k].alwaysGreen)
          ok = inPeriodic(t + arrival_[k], chain_[k].windowStart, chain_[k].windowLength, chain_[k].period);
        alive_[k][i] = ok;
      }
    }
  }

  size_t sampleCount() const { return alive_.empty() ? 0 : alive_[0].size(); }
  double step() const { return step_; }
  double horizon() const { return horizon_; }
  double arrival(size_t k) const { return arrival_[k]; }

  // The departures that got through chain 0..j, seen at signal k.
  std::vector<OracleRun> runsThrough(size_t j, size_t k, double mergeGap = 0.1) const {
    return circularRuns(alive_[j], step_, arrival_[k], horizon_, mergeGap);
  }
  // Band leaving signal k when every signal tapers: what got through 0..k.
  std::vector<OracleRun> taperRuns(size_t k, double mergeGap = 0.1) const { return runsThrough(k, k, mergeGap); }
  // Band leaving signal k when every signal clips: only the departures that
  // get through the whole arterial.
  std::vector<OracleRun> clipRuns(size_t k, double mergeGap = 0.1) const {
    return runsThrough(alive_.size() - 1, k, mergeGap);
  }

  // Runs of a computed band list sampled at the same instants as signal k
  // sees the departures, so both sides quantise alike.
  struct Band {
    double start, width, period;
  };
  std::vector<OracleRun> runsOf(const std::vector<Band>& bands, size_t k, double mergeGap = 0.1) const {
    std::vector<bool> on(sampleCount(), false);
    for (size_t i = 0; i < on.size(); ++i) {
      const double x = (double(i) + 0.5) * step_ + arrival_[k];
      for (const Band& b : bands)
        if (b.period > 0 && inPeriodic(x, b.start, b.width, b.period)) {
          on[i] = true;
          break;
        }
    }
    return circularRuns(on, step_, arrival_[k], horizon_, mergeGap);
  }

private:
  std::vector<OracleSignal> chain_;
  double step_;
  double horizon_;
  std::vector<double> arrival_;
  std::vector<std::vector<bool>> alive_;
};

}  // namespace wl::test
