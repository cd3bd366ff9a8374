#pragma once
// Offset optimisation of an arterial: the half-cycle multiples method works
// outward from a key intersection of each section, moving every offset to
// the direction-weighted compromise of the ideal mid-green times; fine
// tuning climbs the band score in half-second steps; the timing-plan
// transition shifts every offset of the network by one amount. All of it
// works on the current timing plan, records one undo step and tells the
// document's change notifier; none of it touches a window.
#include "model/diagramform.h"

#include <QString>

#include <utility>
#include <vector>

namespace wl {

// Optimisation range modes (FArterialParms.OptimizationRange).
enum OptimizationRangeIndex : uint8_t { ORWholeArtery = 0, ORFixedSections = 1, ORSelectedSections = 2 };

// What the optimiser dialog collects (`ReadOptions` stores it).
struct OptimizeOptions {
  int StableIntersection = 1;       // 1-based
  bool OptimizePhaseSequences = false;
  double ForwardWeight = 0.5;       // 0..1
  bool FindCycleLength = false;
  double LowCycle = 0, HighCycle = 0;  // s
  int SignalsPerSection = 3;
  int RangeMode = ORWholeArtery;
  // Per link (intersection i to i + 1): checked joins both into one section.
  std::vector<bool> JoinedLinks;
};

// The options as the diagram and the current plan hold them, with the cycle
// range raised to the network minimum (as the dialog opens); the document is
// only read.
OptimizeOptions StoredOptimizeOptions(TDiagramForm& diagram);

// The choice of cycle length after a scan: scores[i] belongs to low + i;
// returns the chosen index. The program shows the list; without one
// installed the best (first highest) score is taken.
class CycleLengthChooser {
public:
  virtual ~CycleLengthChooser() = default;
  virtual int ChooseCycleLength(const std::vector<double>& scores, double factor, double low) = 0;
};
void installCycleLengthChooser(CycleLengthChooser* chooser);
CycleLengthChooser* cycleLengthChooser();
// Index of the first highest score; 0 for an empty list.
int BestCycleIndex(const std::vector<double>& scores);
// 100 / (4 x intersections - 4): 0 with fewer than two intersections.
double CycleQualityFactor(int intersections);

// The through band actions of both directions of every intersection, kept
// while optimising.
using TSaveThroughBandAction = std::vector<uint8_t>;
// Saves them and sets Start at each direction's first intersection, Taper
// elsewhere.
void ForceStartTaperBandActions(TDiagramForm& diagram, TSaveThroughBandAction& saved);
void RestoreSavedBandActions(TDiagramForm& diagram, const TSaveThroughBandAction& saved);
// Forces them for its lifetime and restores them however the scope ends.
class ForcedBandActions {
public:
  explicit ForcedBandActions(TDiagramForm& diagram) : diagram_(diagram) {
    ForceStartTaperBandActions(diagram_, saved_);
  }
  ~ForcedBandActions() { RestoreSavedBandActions(diagram_, saved_); }
  ForcedBandActions(const ForcedBandActions&) = delete;
  ForcedBandActions& operator=(const ForcedBandActions&) = delete;

private:
  TDiagramForm& diagram_;
  TSaveThroughBandAction saved_;
};

// A value in (-C/2, C/2] equal to x modulo C; 0 for a cycle that is not positive.
double WrapToHalfCycle(double cycle, double x);
// The shift of an intersection from the two directions' wanted shifts (s,
// each already within half a cycle): two shifts more than half a cycle apart
// are brought together first; reverseOnly or forwardOnly (a direction not
// controlled, or the other one's through split above 90 %) take one of
// them, otherwise the weighted mean.
double CompromiseShift(double cycle, double s0, double s1, double forwardWeight, bool reverseOnly, bool forwardOnly);
// Through band start plus half the through split (s) of direction d.
double MidGreenTime(const TDiagramForm& diagram, const IntersectionLink& node, int direction);
// 1, 2 or 4: the left-turn orders the optimiser may choose.
int CountPhaseOrderOptions(const TDiagramForm& diagram, const IntersectionLink& node);
void ResetPhaseOrderLoop(IntersectionLink& node, int approach);
bool NextPhaseOrder(IntersectionLink& node, int approach);
// The stored stable intersection, else the first locked, linked across,
// zero-offset or first one; stored back. 1-based, 0 without intersections.
int ChooseStableIntersection(TDiagramForm& diagram);
// The band score of intersections first..last (0-based, inclusive).
double ScoreBandwidth(const TDiagramForm& diagram, int first, int last, double forwardWeight);
// How often ScoreBandwidth ran (for the benchmark).
long long ScoreBandwidthCalls();

// Cycle change during the scan: splits rescaled, band widths recomputed.
void ChangeNetworkCycleLength(double cycle);
// After the scan: vertical scales refitted and equalised, clearances checked.
void ApplyCycleLengthChange();

// The largest minimum cycle of every intersection of every diagram in the
// current plan (clearances and minimum splits, fixed splits and, when asked,
// the critical v/c ratio 1); 0 without intersections.
double NetworkMinimumCycleLength(bool withVCBound);

// The sections of a range: 0-based inclusive pairs in the order they are
// optimised. key: 0-based key intersection of the whole arterial (fixed
// sections only); breaks: per intersection, the link to the next is a
// section boundary (selected sections only).
std::vector<std::pair<int, int>> OptimizationSections(int mode, int signalsPerSection, int count, int key,
                                                      const std::vector<bool>& breaks);

// The intersections of the diagram and every copy linked to them by any
// kind: what optimising its offsets can change.
std::vector<std::pair<TDiagramForm*, IntersectionLink*>> OptimizedIntersections(TDiagramForm& diagram);

// The offsets, left-turn orders and band entries of intersections in the
// current plan, to be put back. Restore keeps the band actions as they are
// then, and after a change of cycle length refits the band widths and
// unheld band offsets to the new one.
class OffsetSnapshot {
public:
  explicit OffsetSnapshot(const std::vector<std::pair<TDiagramForm*, IntersectionLink*>>& nodes);
  void Restore() const;

private:
  struct Item {
    TDiagramForm* window;
    IntersectionLink* node;
    float offset;
    uint8_t phasing[ApproachCount];
    DirectionBandBlock directions[2];
  };
  std::vector<Item> items_;
  double cycle_;
};

// What "Optimize Arterial Offsets" ended with.
enum class OptimizeOutcome {
  Optimized,
  // The offsets it started from scored higher than what the optimisation
  // found: they were kept.
  StartingOffsetsKept,
};
// The status line's words for StartingOffsetsKept.
QString StartingOffsetsKeptText();

// The optimiser of one diagram.
class TOffsetOptimizer {
public:
  explicit TOffsetOptimizer(TDiagramForm& diagram);

  // Stores the options in the diagram, the current plan and the intersections.
  void ReadOptions(const OptimizeOptions& options);
  // The whole command: undo step, options, optimisation, notice, notifier.
  // A two-way arterial never ends with a lower band score than it started
  // with: the starting offsets are then kept.
  OptimizeOutcome RunOptimization(const OptimizeOptions& options);
  void OptimizeRange();
  // Tries every intersection of the section as the key, each from the same
  // offsets, and propagates from the one whose section scores highest (the
  // key of FindKeyIntersection unless another scores strictly higher). The
  // scores are taken under the band actions the caller forces.
  void OptimizeSection(int first, int last);
  // The key search of the section: leaves the section optimised from the
  // winning key, which it returns (and its score).
  int BestKeyIntersection(int first, int last, double* score = nullptr);
  // The key's phase-order search (when asked for and it has a choice), then
  // the propagation from it; returns the section's score.
  double OptimizeFromKey(int key, int first, int last);
  int FindKeyIntersection(int first, int last) const;
  // Returns the section's score with the orders it leaves set.
  double SearchKeyPhaseOrders(int key, int first, int last);
  void PropagateOffsetsFromKey(int key, int first, int last);

  IntersectionLink* Node(int index) const { return nodes_[size_t(index)]; }
  int Count() const { return int(nodes_.size()); }

private:
  void optimizeOneWay(int travel);
  void stableCorrection(int stable, double originalOffset);
  void warnYellowTraps();

  TDiagramForm& diagram_;
  std::vector<IntersectionLink*> nodes_;
  std::vector<std::pair<TDiagramForm*, IntersectionLink*>> changed_;  // OptimizedIntersections
  OptimizeOptions options_;
};

// "Fine Tune Offsets": a hill climb of the whole arterial's score.
void RefineOffsets(TDiagramForm& diagram);
// The shift (s) that makes the sum of every intersection's offset in
// seconds smallest, on a grid of `step`.
double TransitionShiftSeconds(double step);
// "Minimize Timing Plan Transition": shifts every offset of the network by
// that amount; true when something moved.
bool ShiftOffsetsForTransition();

}  // namespace wl
