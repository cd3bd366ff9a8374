/*
 * Checks that adding, copying and deleting timing plans keeps several parallel arrays in step: the
 * network's plans, each arterial frame's plan layouts and each intersection's timings, where one
 * index means the same plan throughout. Beside the arrays stand sets of plan numbers, held by
 * annotations and by an installed owner object, which have to be renumbered when a plan goes. Most
 * tests tag a plan's records with recognisable values, run one operation and look for the tags at
 * their new indexes. The last test covers the recomputing of one plan's bands.
 */
#include "documentfixture.h"
#include "model/offsets.h"
#include "model/timingplans.h"
#include "model/document.h"

#include <QRandomGenerator>
#include <set>

using namespace wl;
using namespace wl::test;

namespace {

class TimingPlans : public DocumentTest {};

// Supplies plan sets from two plain vectors. The pointers lead into the vectors' own elements, so
// they are built anew for each call and hold only until a vector is reassigned or grown.
struct Owners : PlanSetOwners {
  std::vector<TApplicableTimingPlans> logs, notes;
  std::vector<TApplicableTimingPlans*> tripLogPlanSets() override { return pointers(logs); }
  std::vector<TApplicableTimingPlans*> networkAnnotationPlanSets() override { return pointers(notes); }
  static std::vector<TApplicableTimingPlans*> pointers(std::vector<TApplicableTimingPlans>& sets) {
    std::vector<TApplicableTimingPlans*> p;
    for (auto& s : sets) p.push_back(&s);
    return p;
  }
};

TApplicableTimingPlans setOf(std::initializer_list<int> plans) {
  TApplicableTimingPlans s;
  for (int p : plans) s.Include(p);
  return s;
}

// Marks plan p's records in every array with p + 1.
void markPlans() {
  // The cycle carries its own series, so plans 0, 1 and 2 get 60, 70 and 80, while layouts and
  // offsets get 1, 2 and 3.
  for (size_t p = 0; p < NetworkTimingPlans().size(); ++p) NetworkTimingPlans()[p].CycleLength = float(60 + 10 * p);
  ForEachArterialFrame([](TDiagramForm* w) {
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p) w->FTimingPlanLayouts[p].TopMargin = float(p + 1);
  });
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
    auto& t = n->Parameters().Timings;
    for (size_t p = 0; p < t.size(); ++p) t[p].Offset = float(p + 1);
  });
}

}  // namespace

TEST_F(TimingPlans, ACopyOfTheCurrentPlanIsAppendedEverywhere) {
  makeArtery(2);
  makeArtery(3);
  // The prefix "Copy of " has 8 characters and would make 68 with these 60, so the copy's name has
  // to be cut to the 63 expected below.
  NetworkTimingPlans()[0].Name.assign(QString(60, QLatin1Char('x')));
  markPlans();
  // Set by hand so that the check after the call can show that adding a plan marks the diagram as
  // unsaved.
  CurrentDocument().DiagramSaved = true;
  AddCopyOfTimingPlan(false);
  ASSERT_EQ(NetworkTimingPlans().size(), 2u);
  const QString name = NetworkTimingPlans()[1].Name.toQString();
  EXPECT_EQ(name.size(), 63);
  EXPECT_TRUE(name.startsWith(QStringLiteral("Copy of xxx")));
  // The copy has the cycle of plan 0, which stays the current plan after the call.
  EXPECT_EQ(NetworkTimingPlans()[1].CycleLength, 60.0f);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_EQ(CurrentPlanIndex(), 0);
  ForEachArterialFrame([](TDiagramForm* w) {
    ASSERT_EQ(w->FTimingPlanLayouts.size(), 2u);
    EXPECT_EQ(w->FTimingPlanLayouts[1].TopMargin, 1.0f);
  });
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) {
    ASSERT_EQ(n->Parameters().Timings.size(), 2u);
    EXPECT_EQ(n->Parameters().Timings[1].Offset, 1.0f);
  });
}

TEST_F(TimingPlans, CopyingOntoShortArraysGrowsThemFirst) {
  TDiagramForm* w = makeArtery(2);
  // Only the network's array grows here. The layouts and timings stay shorter, so the copy to
  // index 2 has to extend them before it can write.
  NetworkTimingPlans().resize(3, NetworkTimingPlans()[0]);
  markPlans();
  CopyTimingPlanData(0, 2, w);
  ASSERT_EQ(w->FTimingPlanLayouts.size(), 3u);
  EXPECT_EQ(w->FTimingPlanLayouts[2].TopMargin, 1.0f);
  EXPECT_EQ(w->FTimingPlanLayouts[1].Height, 0.0f);  // grown zero-filled
  ASSERT_EQ(w->FFirstIntersection->Parameters().Timings.size(), 3u);
  EXPECT_EQ(w->FFirstIntersection->Parameters().Timings[2].Offset, 1.0f);
  CopyTimingPlanData(0, 2, nullptr);  // nothing
  CopyTimingPlanData(0, 7, w);        // no plan 7: nothing
}

TEST_F(TimingPlans, DeletingAPlanRenumbersEveryArrayAndPlanSet) {
  Owners owners;
  installPlanSetOwners(&owners);
  TDiagramForm* w = makeArtery(2);
  NetworkTimingPlans().resize(3, NetworkTimingPlans()[0]);
  // Resizing the network's plans leaves the other arrays alone, and markPlans goes by each array's
  // own size, so each one is brought to three records first.
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Timings.resize(3);
  w->FTimingPlanLayouts.resize(3);
  markPlans();
  // Deleting plan 0 drops 0 from a set and lowers the higher numbers by one: {0, 2} becomes {1},
  // {1} becomes {0} and {0} becomes empty.
  owners.logs = {setOf({0, 2}), setOf({1})};
  owners.notes = {setOf({0})};
  w->FAnnotations.push_back(std::make_unique<TDiagramAnnotationItem>());
  w->FAnnotations[0]->ApplicablePlans = setOf({2});

  RemoveTimingPlan(0, false);
  // The owners object is local, so it is taken out before the first ASSERT that could leave the
  // test early and let the slot point at a dead object.
  installPlanSetOwners(nullptr);
  ASSERT_EQ(NetworkTimingPlans().size(), 2u);
  // The cycles 60, 70, 80 have become 70, 80, and likewise the tags 1, 2, 3 of the other arrays
  // have become 2, 3.
  EXPECT_EQ(NetworkTimingPlans()[0].CycleLength, 70.0f);
  EXPECT_EQ(NetworkTimingPlans()[1].CycleLength, 80.0f);
  EXPECT_EQ(w->FTimingPlanLayouts[0].TopMargin, 2.0f);
  EXPECT_EQ(w->FFirstIntersection->Parameters().Timings[1].Offset, 3.0f);
  EXPECT_EQ(owners.logs[0], setOf({1}));
  EXPECT_EQ(owners.logs[1], setOf({0}));
  EXPECT_TRUE(owners.notes[0].empty());
  EXPECT_EQ(w->FAnnotations[0]->ApplicablePlans, setOf({1}));

  RemoveTimingPlan(5, false);  // no such plan
  RemoveTimingPlan(1, false);
  // The flag is raised just before the refused deletion, so finding it still set shows that a
  // refusal does not touch the document.
  CurrentDocument().DiagramSaved = true;
  RemoveTimingPlan(0, false);  // the only plan stays
  EXPECT_EQ(NetworkTimingPlans().size(), 1u);
  EXPECT_TRUE(DiagramSaved());
}

// Runs random steps against a simple model: for each plan set, the tags of the plans it should
// contain. Tags are never reused and do not change when plans are renumbered, so they identify a
// plan where its index cannot.
TEST_F(TimingPlans, RandomAddsAndDeletesKeepTheArraysParallelAndPlanSetsOnTheirPlans) {
  Owners owners;
  installPlanSetOwners(&owners);
  makeArtery(2);
  makeArtery(3);
  ForEachArterialFrame([](TDiagramForm* w) {
    w->FAnnotations.push_back(std::make_unique<TDiagramAnnotationItem>());
  });
  // Each plan carries a tag in all three arrays; the sets are checked by tag.
  float nextTag = 1;
  auto tag = [](int plan) { return NetworkTimingPlans()[size_t(plan)].CycleLength; };
  NetworkTimingPlans()[0].CycleLength = nextTag++;
  ForEachArterialFrame([](TDiagramForm* w) { w->FTimingPlanLayouts[0].TopMargin = 1; });
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) { n->Parameters().Timings[0].Offset = 1; });
  owners.logs.assign(3, TApplicableTimingPlans());
  owners.notes.assign(2, TApplicableTimingPlans());
  std::vector<std::set<float>> expected(6);  // 3 logs, 2 notes, 1 diagram annotation of the first arterial
  // Position s must mean the same set here and in expected. The pointers are fetched anew at each
  // use.
  auto sets = [&]() {
    std::vector<TApplicableTimingPlans*> s = {&owners.logs[0], &owners.logs[1], &owners.logs[2], &owners.notes[0],
                                              &owners.notes[1], &FirstArterialFrame()->FAnnotations[0]->ApplicablePlans};
    return s;
  };
  // The fixed seed repeats the same sequence in each run, so a step number in a failure message
  // can be reached again.
  QRandomGenerator random(77);
  for (int step = 0; step < 200; ++step) {
    const int plans = int(NetworkTimingPlans().size());
    const int action = int(random.bounded(3));
    // With 12 plans an action of 0 falls through to the last branch and includes a plan in a set
    // instead.
    if (action == 0 && plans < 12) {
      NetworkParms().CurrentTimingPlan = int(random.bounded(plans));
      AddCopyOfTimingPlan(false);
      const float t = nextTag++;
      // Until this line the copy still has the tag of the plan it was made from. It gets a fresh
      // one in all three arrays, and expected stays as it is because a new plan belongs to no set.
      NetworkTimingPlans().back().CycleLength = t;
      ForEachArterialFrame([&](TDiagramForm* w) { w->FTimingPlanLayouts.back().TopMargin = t; });
      ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) { n->Parameters().Timings.back().Offset = t; });
    } else if (action == 1) {
      const int i = int(random.bounded(plans));
      // Read before the deletion, since index i belongs to another plan or to none afterwards.
      const float gone = tag(i);
      RemoveTimingPlan(i, false);
      // The only plan cannot be deleted, so in that case its tag has to stay in the model.
      if (plans > 1)
        for (auto& e : expected) e.erase(gone);
    } else {
      const int which = int(random.bounded(6));
      const int plan = int(random.bounded(plans));
      sets()[size_t(which)]->Include(plan);
      expected[size_t(which)].insert(tag(plan));
    }
    const size_t n = NetworkTimingPlans().size();
    ForEachArterialFrame([&](TDiagramForm* w) {
      ASSERT_EQ(w->FTimingPlanLayouts.size(), n);
      for (size_t p = 0; p < n; ++p) ASSERT_EQ(w->FTimingPlanLayouts[p].TopMargin, tag(int(p))) << step;
    });
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* node) {
      ASSERT_EQ(node->Parameters().Timings.size(), n);
      for (size_t p = 0; p < n; ++p) ASSERT_EQ(node->Parameters().Timings[p].Offset, tag(int(p))) << step;
    });
    // Turns plan numbers back into tags before comparing. If plans tagged 1, 4, 5 lose the first,
    // a set {1, 2} must become {0, 1} and still read as 4 and 5.
    for (size_t s = 0; s < 6; ++s) {
      std::set<float> actual;
      for (int plan : sets()[s]->Plans()) {
        ASSERT_LT(size_t(plan), n);
        actual.insert(tag(plan));
      }
      ASSERT_EQ(actual, expected[s]) << "step " << step << " set " << s;
    }
  }
  installPlanSetOwners(nullptr);
}

TEST_F(TimingPlans, BandsOfOnePlanAreRecomputedWithItsCycle) {
  TDiagramForm* w = makeArtery(2);
  AddCopyOfTimingPlan(false);
  NetworkTimingPlans()[1].CycleLength = 120;
  // Both references are taken after the plan was added, because growing the array may move its
  // records.
  IntersectionTimingRecord& t0 = w->FFirstIntersection->Parameters().Timings[0];
  IntersectionTimingRecord& t1 = w->FFirstIntersection->Parameters().Timings[1];
  // A width of -1 marks a band as untouched; recomputed bands are expected to be wider than 0.
  t0.Directions[0].Bands[0].Width = -1;
  t1.Directions[0].Bands[0].Width = -1;
  t1.Directions[1].Bands[0].Width = -1;
  // Copied after the markers are set, so whatever the two functions below leave alone is equal in
  // both records.
  IntersectionTimingRecord expected = t1;
  for (int d = 0; d < 2; ++d) {
    RecomputeBandOffsets(w->ArterialParms(), w->FFirstIntersection->Parameters().Record, expected, d, 120);
    RecomputeBandWidths(w->ArterialParms(), w->FFirstIntersection->Parameters().Record, expected, d, 120);
  }
  ResetBandsOfPlan(1);
  EXPECT_EQ(t0.Directions[0].Bands[0].Width, -1);  // other plans stay
  // Compares the whole record, so a change outside the bands would show too.
  EXPECT_EQ(std::memcmp(&expected, &t1, sizeof t1), 0);
  EXPECT_GT(t1.Directions[0].Bands[0].Width, 0);
  EXPECT_GT(t1.Directions[1].Bands[0].Width, 0);
  ResetBandsOfPlan(7);  // no such plan: nothing
}
