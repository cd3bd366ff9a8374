// Copies of one intersection on two crossing arterials describe one signal:
// once synchronised, synchronising again changes nothing, and the green of
// each street starts at the same moment in both copies.
#include "files/diagramfiles.h"
#include "model/linked.h"
#include "model/linking.h"
#include "model/offsets.h"

#include "model/timingplans.h"
#include "richdocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace wl::test {
namespace {

QByteArray Serialise() {
  CurrentDiagramWindow() = nullptr;
  return StoreDiagramStream(nullptr);
}

// Distance of two offsets around the cycle (percent).
double CycleDistance(double a, double b) {
  const double d = std::fabs(WrappedPercent(a - b));
  return std::min(d, 100.0 - d);
}

struct Case {
  const char* name;
  uint8_t first, second;  // the arterials' orientations
  std::function<void(IntersectionLink*)> vary;  // applied to both copies
  bool fillsCycle = false;  // the two streets' phases fill the cycle exactly
};

double Signed(double x) { return WrappedPercent(x + 50.0) - 50.0; }

void Pedestrians(IntersectionLink* n) {
  for (IntersectionTimingRecord& t : n->Parameters().Timings) {
    t.Approaches[0].PedestrianPhasing = t.Approaches[1].PedestrianPhasing = PPLag;
    t.Approaches[0].Splits[MVPedestrian].Split = 9.0f;
    t.Approaches[2].PedestrianPhasing = t.Approaches[3].PedestrianPhasing = PPLead;
    t.Approaches[2].Splits[MVPedestrian].Split = 7.0f;
  }
}

void LeadingLefts(IntersectionLink* n) {
  for (IntersectionTimingRecord& t : n->Parameters().Timings)
    for (int a = 0; a < ApproachCount; ++a) {
      t.Approaches[a].LeftTurnPhasing = a % 2 == 0 ? LTPLead : LTPLag;
      t.Approaches[a].Splits[MVLeft].Split = 11.0f + float(a);
    }
}

void CrossStreetReference(IntersectionLink* n) {
  n->Parameters().Record.OffsetReferencesCrossStreet = 1;
  n->Parameters().Record.OffsetReferencePoint = ORPArterialPhaseYellow;
}

void YellowReference(IntersectionLink* n) { n->Parameters().Record.OffsetReferencePoint = ORPArterialPhaseYellow; }

// Through phases only, filling the cycle: 55 % arterial, 45 % cross street.
void FullSplits(IntersectionLink* n) {
  for (IntersectionTimingRecord& t : n->Parameters().Timings)
    for (int a = 0; a < ApproachCount; ++a) {
      t.Approaches[a].LeftTurnPhasing = LTPNone;
      t.Approaches[a].Splits[MVLeft].Split = 0.0f;
      t.Approaches[a].Splits[MVThrough].Split = a < 2 ? 55.0f : 45.0f;
    }
}

class LinkedSync : public ::testing::TestWithParam<Case> {
protected:
  void TearDown() override { ResetWholeDocument(); }
};

TEST_P(LinkedSync, SecondRoundChangesNothingAndGreensAgree) {
  const Case& c = GetParam();
  BuildRichDocument(2, 3, 2, false);
  TDiagramForm* a = ArterialFrameAt(1);
  TDiagramForm* b = ArterialFrameAt(2);
  a->ArterialParms().Orientation = c.first;
  b->ArterialParms().Orientation = c.second;
  // Linked with Everything: A's second and B's first intersection.
  IntersectionLink* na = IntersectionAt(a, 2);
  IntersectionLink* nb = IntersectionAt(b, 1);
  na->Parameters().Record.Orientation = 0;
  if (c.vary) {
    c.vary(na);
    c.vary(nb);
  }
  SyncEveryLinkedIntersection();
  const QByteArray first = Serialise();
  for (int round = 1; round <= 3; ++round) {
    SyncEveryLinkedIntersection();
    const QByteArray again = Serialise();
    ASSERT_TRUE(again == first) << "round " << round << ": " << FirstDifference(first, again).toStdString();
  }

  const bool parallel = LinkedArterialsParallel(a, na->Parameters().Record, b, nb->Parameters().Record);
  for (size_t p = 0; p < na->Parameters().Timings.size(); ++p) {
    const double cycle = PlanCycleLength(int(p));
    const IntersectionRecord& ra = na->Parameters().Record;
    const IntersectionRecord& rb = nb->Parameters().Record;
    const IntersectionTimingRecord& ta = na->Parameters().Timings[p];
    const IntersectionTimingRecord& tb = nb->Parameters().Timings[p];
    const double artA = ArterialGreenStartOffset(a->ArterialParms(), ra, ta, cycle);
    const double artB = ArterialGreenStartOffset(b->ArterialParms(), rb, tb, cycle);
    const double sideA = SideStreetGreenStartOffset(a->ArterialParms(), ra, ta, cycle);
    const double sideB = SideStreetGreenStartOffset(b->ArterialParms(), rb, tb, cycle);
    if (parallel) {
      EXPECT_LT(CycleDistance(artA, artB), 0.01) << "plan " << p;
      continue;
    }
    // Crossing copies: where the two copies agree on how far apart the
    // streets' greens lie, each street's green starts at the same moment in
    // both; where they do not, each copy sees the other's arterial start
    // the same distance away.
    const double arterialOfA = Signed(sideB - artA);
    const double arterialOfB = Signed(sideA - artB);
    EXPECT_NEAR(arterialOfA, arterialOfB, 0.01) << "plan " << p;
    if (c.fillsCycle) {
      EXPECT_NEAR(arterialOfA, 0.0, 0.01) << "plan " << p;
      EXPECT_NEAR(arterialOfB, 0.0, 0.01) << "plan " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OrientationsAndTimings, LinkedSync,
    ::testing::Values(Case{"NorthAndNorth", 4, 4, nullptr}, Case{"NorthAndSouth", 4, 5, nullptr},
                      Case{"NorthAndEast", 4, 6, nullptr}, Case{"EastAndNorth", 6, 4, nullptr},
                      Case{"NorthAndWest", 4, 7, nullptr}, Case{"SouthAndEast", 5, 6, nullptr},
                      Case{"WestAndSouth", 7, 5, nullptr}, Case{"NorthAndEastFullSplits", 4, 6, FullSplits, true},
                      Case{"SouthAndWestFullSplits", 5, 7, FullSplits, true},
                      Case{"WestAndNorthFullSplitsYellowReference", 7, 4,
                           [](IntersectionLink* n) {
                             FullSplits(n);
                             YellowReference(n);
                           },
                           true},
                      Case{"NorthAndEastPedestrians", 4, 6, Pedestrians},
                      Case{"NorthAndEastLeadingLefts", 4, 6, LeadingLefts},
                      Case{"NorthAndEastYellowReference", 4, 6, YellowReference},
                      Case{"NorthAndEastCrossStreetReference", 4, 6, CrossStreetReference},
                      Case{"EastAndSouthEverything", 6, 5,
                           [](IntersectionLink* n) {
                             LeadingLefts(n);
                             Pedestrians(n);
                             YellowReference(n);
                           }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wl::test
