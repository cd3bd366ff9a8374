// The applicable-plan set: order, renumbering and its file section.
#include "model/applicableplans.h"
#include "model/network.h"
#include "model/ui/timingplanmenu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace wl {
namespace {

std::vector<int32_t> plans(const TApplicableTimingPlans& s) { return s.Plans(); }

// Builds a set through Include one index at a time, so callers may list indices in any order.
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
  // Excluding an index that is not in the set leaves it unchanged.
  s.Exclude(7);
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(s.Contains(3));
  EXPECT_FALSE(s.Contains(2));
}

// Removing plan 2 drops it and lowers 5 to 4. Inserting plan 1 as a member raises 4 to 5 and adds
// 1. Inserting plan 0 as a non-member raises all three and adds nothing.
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
  // The set cannot tell by itself whether the plan belonged to it: {1, 2} and {2} both become {1}
  // when plan 1 goes. The caller has to remember that and pass it as the flag.
  s.PlanInserted(1, true);  // the undo re-inserts plan 1 and its membership
  EXPECT_EQ(plans(s), (std::vector<int32_t>{1, 2}));

  // Here the removed plan is the highest member, so nothing moves down and the undo only has to
  // add it again.
  TApplicableTimingPlans t = setOf({1, 2});
  t.PlanRemoved(2);
  t.PlanInserted(2, true);
  EXPECT_EQ(plans(t), (std::vector<int32_t>{1, 2}));
}

// Builds an 8-byte section head followed by raw element bytes. Count and size are written as
// given, whatever the number of bytes, so that damaged sections can be made.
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
  // ReadSection expects its caller to have consumed the head, so the two tag bytes are skipped and
  // count and size are read first, in stream order.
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
  // The old member 7 must be gone afterwards, which shows that reading replaces the set and does
  // not merge into it.
  TApplicableTimingPlans back = setOf({7});
  readBack(b, back, 5);
  EXPECT_EQ(back, s);

  QByteArray empty;
  ByteWriter we(empty);
  // An empty set writes nothing, not even a head with count zero.
  WriteApplicableTimingPlans(TApplicableTimingPlans(), we, 9, 5);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(ApplicableTimingPlans, OtherElementSizesAndBadIndices) {
  struct Case {
    const char* what;
    QByteArray bytes;
    std::vector<int32_t> expected;
  };
  // Elements are little-endian, so the two-byte case holds 2, 0, 1 and comes back sorted. The last
  // index of the third case has all bits set and is dropped along with 4, since four plans allow 0
  // to 3.
  const Case cases[] = {
      {"two-byte elements", section(3, 2, {2, 0, 0, 0, 1, 0}), {0, 1, 2}},
      {"eight-byte elements keep the first four", section(2, 8, {1, 0, 0, 0, 9, 9, 9, 9, 3, 0, 0, 0, 9, 9, 9, 9}), {1, 3}},
      {"indices at or above the plan count are dropped", section(3, 4, {1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), {1}},
      {"unsorted and repeated indices", section(3, 4, {3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}), {0, 3}},
      {"count zero", section(0, 4, {}), {}},
  };
  for (const Case& c : cases) {
    // Starting from {2} makes the count-zero case meaningful: the section must clear the set.
    TApplicableTimingPlans s = setOf({2});
    readBack(c.bytes, s, 4);
    EXPECT_EQ(plans(s), c.expected) << c.what;
  }
}

TEST(ApplicableTimingPlans, ElementsBeyondTheDataAreRefusedAndTheSetKept) {
  // The four sections need 12 bytes but have 8, need 16 but have 9, multiply to about 1.4e14,
  // which overflows 32 bits, and carry a negative element size.
  for (const QByteArray& bytes : {section(3, 4, {1, 0, 0, 0, 2, 0, 0, 0}), section(2, 8, {1, 0, 0, 0, 0, 0, 0, 0, 2}),
                                   section(0xFFFF, 0x7FFFFFFF, {1}), section(1, -4, {1, 0, 0, 0})}) {
    TApplicableTimingPlans s = setOf({2});
    EXPECT_THROW(readBack(bytes, s, 4), StreamError);
    // The old member must survive the exception, so the set may not be cleared before the elements
    // are known to be there.
    EXPECT_EQ(plans(s), (std::vector<int32_t>{2}));
  }
}

// Gives the network 40 plans, more than the 35 menu keys, so that both entries with a key and
// entries without one occur.
struct TimingPlanMenu : ::testing::Test {
  void SetUp() override {
    NetworkTimingPlans().assign(40, NetworkTimingPlans()[0]);
    for (int i = 0; i < 40; ++i) {
      NetworkTimingPlans()[size_t(i)].Name.assign(QStringLiteral("Plan %1").arg(i));
      // The quarter second must vanish from the captions: plan 0 has 60.25 and shows as 60 sec.
      NetworkTimingPlans()[size_t(i)].CycleLength = 60.0f + float(i) + 0.25f;
    }
    NetworkParms().CurrentTimingPlan = 2;
  }
  // The plan list and the current plan are shared by the whole test program, so they are put back
  // for the tests that run later.
  void TearDown() override {
    ResetTimingPlans();
    NetworkParms().CurrentTimingPlan = 0;
  }
};

TEST_F(TimingPlanMenu, HotKeysOnTheFirstThirtyFiveAndTheCurrentPlanChecked) {
  const auto entries = TimingPlanMenuEntries(nullptr, nullptr);
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries[0].Caption, QStringLiteral("&1. Plan 0 (60 sec)"));
  EXPECT_EQ(entries[8].Caption, QStringLiteral("&9. Plan 8 (68 sec)"));
  // Digits 1 to 9 serve plans 0 to 8 and letters A to Z plans 9 to 34, so plan 35 is the first
  // without a key.
  EXPECT_EQ(entries[9].Caption, QStringLiteral("&A. Plan 9 (69 sec)"));
  EXPECT_EQ(entries[34].Caption, QStringLiteral("&Z. Plan 34 (94 sec)"));
  EXPECT_EQ(entries[35].Caption, QStringLiteral("Plan 35 (95 sec)"));
  // Without sets, the check marks the current plan, which the fixture makes 2.
  for (const auto& e : entries) EXPECT_EQ(e.Checked, e.Tag == 2);

  const QString extra = QStringLiteral("All Timing Plans");
  const auto withExtra = TimingPlanMenuEntries(nullptr, &extra);
  ASSERT_EQ(withExtra.size(), 41u);
  EXPECT_EQ(withExtra[0].Caption, QStringLiteral("&0. All Timing Plans"));
  // The extra entry has tag -1, so the plans keep their own index as tag although each sits one
  // place lower in the menu.
  EXPECT_EQ(withExtra[0].Tag, -1);
  EXPECT_EQ(withExtra[1].Tag, 0);
}

TEST_F(TimingPlanMenu, AnAmpersandInAPlanNameIsShownNotTakenForTheKey) {
  NetworkTimingPlans()[0].Name.assign(QStringLiteral("AM & PM"));
  const auto entries = TimingPlanMenuEntries(nullptr, nullptr);
  // Qt menus take a single ampersand as the key marker and show a doubled one as a plain
  // character.
  EXPECT_EQ(entries[0].Caption, QStringLiteral("&1. AM && PM (60 sec)"));
}

TEST_F(TimingPlanMenu, SetsMustAgreeForACheck) {
  const TApplicableTimingPlans a = setOf({1, 3, 5});
  const TApplicableTimingPlans b = setOf({1, 5, 7});
  const std::vector<const TApplicableTimingPlans*> sets = {&a, &b};
  const auto entries = TimingPlanMenuEntries(&sets, nullptr);
  std::vector<int> checked;
  for (const auto& e : entries)
    if (e.Checked) checked.push_back(e.Tag);
  // Only 1 and 5 are in both sets. Plan 2 stays unchecked although it is the current plan, because
  // given sets replace that rule.
  EXPECT_EQ(checked, (std::vector<int>{1, 5}));

  QMenu menu;
  std::vector<int> clicks;
  BuildTimingPlanMenu(&menu, &sets, [&](int tag) { clicks.push_back(tag); }, QStringLiteral("hint"));
  ASSERT_EQ(menu.actions().size(), 40);
  EXPECT_TRUE(menu.actions()[5]->isChecked());
  EXPECT_FALSE(menu.actions()[3]->isChecked());
  // Triggering an action works without showing the menu, and the callback must receive the plan's
  // tag, here 7.
  menu.actions()[7]->trigger();
  EXPECT_EQ(clicks, std::vector<int>{7});
}

}  // namespace
}  // namespace wl
