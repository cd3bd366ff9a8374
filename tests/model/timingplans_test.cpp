#include "documentfixture.h"
#include "model/timingplans.h"

using namespace wl;
using namespace wl::test;

namespace {

class TimingPlans : public DocumentTest {};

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
  for (size_t p = 0; p < NetworkTimingPlans.size(); ++p) NetworkTimingPlans[p].CycleLength = float(60 + 10 * p);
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
  NetworkTimingPlans[0].Name.assign(QString(60, QLatin1Char('x')));
  markPlans();
  DiagramSaved = true;
  AddCopyOfTimingPlan(false);
  ASSERT_EQ(NetworkTimingPlans.size(), 2u);
  const QString name = NetworkTimingPlans[1].Name.toQString();
  EXPECT_EQ(name.size(), 63);
  EXPECT_TRUE(name.startsWith(QStringLiteral("Copy of xxx")));
  EXPECT_EQ(NetworkTimingPlans[1].CycleLength, 60.0f);
  EXPECT_FALSE(DiagramSaved);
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
  NetworkTimingPlans.resize(3, NetworkTimingPlans[0]);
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
  NetworkTimingPlans.resize(3, NetworkTimingPlans[0]);
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Timings.resize(3);
  w->FTimingPlanLayouts.resize(3);
  markPlans();
  owners.logs = {setOf({0, 2}), setOf({1})};
  owners.notes = {setOf({0})};
  w->FAnnotations.push_back(std::make_unique<TDiagramAnnotationItem>());
  w->FAnnotations[0]->ApplicablePlans = setOf({2});

  RemoveTimingPlan(0, false);
  installPlanSetOwners(nullptr);
  ASSERT_EQ(NetworkTimingPlans.size(), 2u);
  EXPECT_EQ(NetworkTimingPlans[0].CycleLength, 70.0f);
  EXPECT_EQ(NetworkTimingPlans[1].CycleLength, 80.0f);
  EXPECT_EQ(w->FTimingPlanLayouts[0].TopMargin, 2.0f);
  EXPECT_EQ(w->FFirstIntersection->Parameters().Timings[1].Offset, 3.0f);
  EXPECT_EQ(owners.logs[0], setOf({1}));
  EXPECT_EQ(owners.logs[1], setOf({0}));
  EXPECT_TRUE(owners.notes[0].empty());
  EXPECT_EQ(w->FAnnotations[0]->ApplicablePlans, setOf({1}));

  RemoveTimingPlan(5, false);  // no such plan
  RemoveTimingPlan(1, false);
  DiagramSaved = true;
  RemoveTimingPlan(0, false);  // the only plan stays
  EXPECT_EQ(NetworkTimingPlans.size(), 1u);
  EXPECT_TRUE(DiagramSaved);
}
