/*
 * Keeps a set of plan indices as a sorted vector without duplicates, stores it as a stream section
 * and builds menu items from such sets. Lookups use binary search, so every change must keep the
 * order. The members are positions in the network's plan list, so they name the right plans only
 * if insertions and deletions there are passed on to the set.
 */
#include "model/applicableplans.h"

#include "model/network.h"
#include "platform/menutext.h"
#include "model/sectionhead.h"

#include <algorithm>
#include <cstring>

namespace wl {

void TApplicableTimingPlans::Include(int index) {
  const auto it = std::lower_bound(FPlans.begin(), FPlans.end(), index);
  if (it == FPlans.end() || *it != index) FPlans.insert(it, index);
}

void TApplicableTimingPlans::Exclude(int index) {
  const auto it = std::lower_bound(FPlans.begin(), FPlans.end(), index);
  if (it != FPlans.end() && *it == index) FPlans.erase(it);
}

bool TApplicableTimingPlans::Contains(int index) const {
  return std::binary_search(FPlans.begin(), FPlans.end(), index);
}

void TApplicableTimingPlans::PlanRemoved(int index) {
  // Must precede the shift. With the set {3} and plan 2 deleted, the 3 becomes 2, and excluding
  // afterwards would drop it.
  Exclude(index);
  for (int32_t& p : FPlans)
    if (p > index) --p;
}

void TApplicableTimingPlans::PlanInserted(int index, bool include) {
  // Members move up first so that a member already at the index keeps its plan.
  for (int32_t& p : FPlans)
    if (p >= index) ++p;
  if (include) Include(index);
}

void TApplicableTimingPlans::ReadSection(ByteReader& reader, uint16_t count, int32_t elementSize, int planCount) {
  if (elementSize < 0)
    throw StreamError(QStringLiteral("Invalid element size %1 of a timing-plan set.").arg(elementSize), reader.pos());
  // The product is formed in 64 bits, because a large count and element size would overflow 32.
  if (qint64(count) * elementSize > reader.remaining())
    throw StreamError(QStringLiteral("The timing-plan set (%1 elements of %2 bytes) extends past the end of the data.")
                          .arg(count)
                          .arg(elementSize),
                      reader.pos());
  FPlans.clear();
  const int known = std::min<int32_t>(elementSize, 4);
  for (int i = 0; i < count; ++i) {
    int32_t value = 0;
    reader.readBytes(&value, known);
    reader.skip(elementSize - known);
    // Include restores the order and drops duplicates, so the stored indices may come in any
    // order.
    if (value >= 0 && value < planCount) Include(value);
  }
}

void WriteApplicableTimingPlans(const TApplicableTimingPlans& set, ByteWriter& writer, uint8_t kind,
                                uint8_t subkind) {
  if (set.empty()) return;
  // The head's count has 16 bits; the check comes before anything is written.
  if (set.size() > 0xFFFF)
    throw StreamError(QStringLiteral("Too many timing plans in a set (%1).").arg(set.size()), writer.pos());
  WriteSectionHead(writer, kind, subkind, uint16_t(set.size()), sizeof(int32_t));
  for (int32_t p : set.Plans()) writer.write(p);
}

std::vector<TimingPlanMenuEntry> TimingPlanMenuEntries(const std::vector<const TApplicableTimingPlans*>* sets,
                                                       const QString* extraCaption) {
  std::vector<TimingPlanMenuEntry> entries;
  if (extraCaption) entries.push_back({QStringLiteral("&0. ") + *extraCaption, -1, false});
  const int current = CurrentPlanIndex();
  for (int i = 0; i < int(NetworkTimingPlans().size()); ++i) {
    const NetworkTimingPlanRecord& plan = NetworkTimingPlans()[size_t(i)];
    QString caption;
    // Index 8 gets 9, index 9 gets A and index 34 gets Z; later plans have no hot key.
    if (i < 35) caption = QStringLiteral("&%1. ").arg(QChar(i < 9 ? char16_t('1' + i) : char16_t('A' + i - 9)));
    caption += MenuText(plan.Name.toQString()) + QString::asprintf(" (%.0f sec)", double(plan.CycleLength));
    bool checked = i == current;
    if (sets) {
      checked = false;
      if (!sets->empty() && sets->front()) {
        // The first set decides, and a null set or one that disagrees clears the check. Once
        // cleared, it cannot be set again by later sets.
        checked = sets->front()->Contains(i);
        for (const TApplicableTimingPlans* s : *sets)
          if (!s || s->Contains(i) != checked) checked = false;
      }
    }
    entries.push_back({caption, i, checked});
  }
  return entries;
}

}  // namespace wl
