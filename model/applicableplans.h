#pragma once
// The set of timing plans a trip log, a plot or an annotation applies to:
// distinct 0-based plan indices in ascending order, renumbered when plans
// are inserted or deleted.
#include "platform/bytestream.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace wl {

class TApplicableTimingPlans {
public:
  void Include(int index);
  void Exclude(int index);
  bool Contains(int index) const;
  // A plan at that index was deleted: the index leaves the set and higher
  // indices move down by one.
  void PlanRemoved(int index);
  // A plan was inserted at that index: every member at or above it moves up
  // by one, then the index joins the set when include is set.
  void PlanInserted(int index, bool include);

  // Reads the elements of a section whose head gave count and element size:
  // min(size, 4) bytes of each into a zero-filled index, the rest skipped.
  // Indices outside 0..planCount-1 are dropped. Throws StreamError when the
  // elements do not fit in what remains.
  void ReadSection(ByteReader& reader, uint16_t count, int32_t elementSize, int planCount);

  bool empty() const { return FPlans.empty(); }
  int size() const { return int(FPlans.size()); }
  const std::vector<int32_t>& Plans() const { return FPlans; }
  void Clear() { FPlans.clear(); }
  bool operator==(const TApplicableTimingPlans&) const = default;

private:
  std::vector<int32_t> FPlans;
};

// Writes the set as a section {kind, subkind, 16-bit count, 32-bit element
// size 4} followed by the indices; writes nothing at all for an empty set.
void WriteApplicableTimingPlans(const TApplicableTimingPlans& set, ByteWriter& writer, uint8_t kind,
                                uint8_t subkind);

// One item of a timing-plan menu: "&1. AM Peak (80 sec)", tag = plan index
// (-1 for the extra first entry).
struct TimingPlanMenuEntry {
  QString Caption;
  int Tag = 0;
  bool Checked = false;
};

// The items of a timing-plan menu: one per network timing plan, hot keys 1
// to 9 then A to Z on the first 35, after an optional extra entry "&0. ".
// With sets, a plan is checked when every set contains it (all must agree);
// without sets the current plan is checked.
std::vector<TimingPlanMenuEntry> TimingPlanMenuEntries(const std::vector<const TApplicableTimingPlans*>* sets,
                                                       const QString* extraCaption);

}  // namespace wl
