// The applicable-plan set: order, renumbering and its file section.
#include "model/applicableplans.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

std::vector<int32_t> plans(const TApplicableTimingPlans& s) { return s.Plans(); }

TApplicableTimingPlans setOf(std::initializer_list<int> indices) {
  TApplicableTimingPlans s;
  for (int i : indices) s.Include(i);
  return s;
}

TEST(ApplicableTimingPlans, IncludeKeepsAscendingDistinct) {
  TApplicableTimingPlans s = setOf({3, 1, 2});
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 2, 3}));
  s.Include(2);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 2, 3}));
  s.Exclude(2);
  s.Exclude(7);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(s.Contains(3));
  EXPECT_FALSE(s.Contains(2));
}

TEST(ApplicableTimingPlans, RemovalAndInsertionRenumber) {
  TApplicableTimingPlans s = setOf({0, 2, 5});
  s.PlanRemoved(2);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{0, 4}));
  s.PlanInserted(1, true);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{0, 1, 5}));
  s.PlanInserted(0, false);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 2, 6}));
}

TEST(ApplicableTimingPlans, UndoOfADeletedPlanRestoresTheSet) {
  TApplicableTimingPlans s = setOf({1, 2});
  s.PlanRemoved(1);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1}));
  s.PlanInserted(1, true);  // the undo re-inserts plan 1 and its membership
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 2}));

  TApplicableTimingPlans t = setOf({1, 2});
  t.PlanRemoved(2);
  t.PlanInserted(2, true);
  EXPECT_EQ(plans(t), (std::vector<int32_t>{1, 2}));
}

QByteArray section(uint16_t count, int32_t size, std::initializer_list<uint8_t> elementBytes) {
  QByteArray b;
  ByteWriter w(b);
  w.write(uint8_t(9));
  w.write(uint8_t(5));
  w.write(count);
  w.write(size);
  for (uint8_t x : elementBytes) w.write(x);
  return b;
}

void readBack(const QByteArray& bytes, TApplicableTimingPlans& s, int planCount) {
  ByteReader r(bytes);
  r.skip(2);
  const auto count = r.read<uint16_t>();
  const auto size = r.read<int32_t>();
  s.ReadSection(r, count, size, planCount);
}

TEST(ApplicableTimingPlans, WrittenSectionReadsBack) {
  const TApplicableTimingPlans s = setOf({0, 3, 4});
  QByteArray b;
  ByteWriter w(b);
  WriteApplicableTimingPlans(s, w, 9, 5);
  ASSERT_EQ(b.size(), 8 + 12);
  EXPECT_EQ(b.left(8), section(3, 4, {}));
  TApplicableTimingPlans back = setOf({7});
  readBack(b, back, 5);
  EXPECT_EQ(back, s);

  QByteArray empty;
  ByteWriter we(empty);
  WriteApplicableTimingPlans(TApplicableTimingPlans(), we, 9, 5);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(ApplicableTimingPlans, OtherElementSizesAndBadIndices) {
  struct Case {
    const char* what;
    QByteArray bytes;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"two-byte elements", section(3, 2, {2, 0, 0, 0, 1, 0}), {0, 1, 2}},
      {"eight-byte elements keep the first four", section(2, 8, {1, 0, 0, 0, 9, 9, 9, 9, 3, 0, 0, 0, 9, 9, 9, 9}), {1, 3}},
      {"indices at or above the plan count are dropped", section(3, 4, {1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), {1}},
      {"unsorted and repeated indices", section(3, 4, {3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}), {0, 3}},
      {"count zero", section(0, 4, {}), {}},
  };
  for (const Case& c : cases) {
    TApplicableTimingPlans s = setOf({2});
    readBack(c.bytes, s, 4);
    EXPECT_EQ(plans(s), c.expected) << c.what;
  }
}

TEST(ApplicableTimingPlans, ElementsBeyondTheDataAreRefusedAndTheSetKept) {
  for (const QByteArray& bytes : {section(3, 4, {1, 0, 0, 0, 2, 0, 0, 0}), section(2, 8, {1, 0, 0, 0, 0, 0, 0, 0, 2}),
                                   section(0xFFFF, 0x7FFFFFFF, {1}), section(1, -4, {1, 0, 0, 0})}) {
    TApplicableTimingPlans s = setOf({2});
    EXPECT_THROW(readBack(bytes, s, 4), StreamError);
    EXPECT_EQ(plans(s), (std::vector<int32_t>{2}));
  }
}

}  // namespace
}  // namespace wl
