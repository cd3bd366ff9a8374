#include "model/linking.h"

#include "editing/undo_snapshots.h"
#include "model/geogeometry.h"
#include "model/hooks.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/rings.h"
#include "support/testsupport.h"

#include "documentfixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

namespace {

constexpr double Degree = 3.14159265358979323846 / 180.0;

TDiagramForm* arteryNamed(const char* caption, uint8_t orientation, int count, uint16_t firstId = 0) {
  TDiagramForm* w = makeArtery(count, firstId);
  w->Caption = QString::fromLatin1(caption);
  w->ArterialParms().Orientation = orientation;
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    n->Parameters().Record.Name.assign(QStringLiteral("%1 %2").arg(QString::fromLatin1(caption)).arg(++i));
  return w;
}

void measureAt(IntersectionLink* node, double latitude, double longitude) {
  GPSPositionMeasurement m{};
  m.Latitude = latitude;
  m.Longitude = longitude;
  m.Height = 0;
  node->Parameters().Measurements = {m};
}

// Latitude step (radians) that puts a point the given distance north of the
// reference point, as the straight-line distance measures it.
double northStep(double feet, double latitude, double longitude) {
  const double probe = 1e-5;
  const double d = ECEFDistanceFeet(GeodeticToECEF(latitude, longitude, 0),
                                    GeodeticToECEF(latitude + probe, longitude, 0));
  return probe * feet / d;
}

QString line(const char* text) { return QStringLiteral("\t") + QString::fromLatin1(text) + QStringLiteral("\r\n"); }

class Linking : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    main_ = arteryNamed("Main", ORNorth, 3);
    cross_ = arteryNamed("Cross", OREast, 3);
  }
  IntersectionLink* main(int n) const { return IntersectionAt(main_, n); }
  IntersectionLink* cross(int n) const { return IntersectionAt(cross_, n); }

  TDiagramForm* main_ = nullptr;
  TDiagramForm* cross_ = nullptr;
  ScriptedPrompts prompts;
};

// ---- Copies sharing an ID far apart -------------------------------------------------

TEST_F(Linking, DistantCommonIDsAreListedOnlyBeyondThreeHundredFeet) {
  const double lat = 40 * Degree, lon = -75 * Degree;
  main(2)->Parameters().Record.IDNumber = 12;
  cross(2)->Parameters().Record.IDNumber = 12;
  struct Case {
    double feet;
    bool listed;
  };
  for (const Case c : {Case{299.99, false}, Case{300.01, true}, Case{301.0, true}}) {
    SCOPED_TRACE(c.feet);
    measureAt(main(2), lat, lon);
    measureAt(cross(2), lat + northStep(c.feet, lat, lon), lon);
    EXPECT_EQ(ListDistantCommonIDs(main(2)).isEmpty(), !c.listed);
    EXPECT_EQ(ListDistantCommonIDs(nullptr).isEmpty(), !c.listed);
  }
  // At 301 ft: each copy starts a group of its own, in ring order from its window.
  const QString mainFirst = line("Main 2 (#12) of Main") + line("Cross 2 (#12) of Cross (301 feet)");
  const QString crossFirst = line("Cross 2 (#12) of Cross") + line("Main 2 (#12) of Main (301 feet)");
  EXPECT_EQ(ListDistantCommonIDs(cross(2)),
            QStringLiteral("These intersections have the same ID number, but a suspiciously large distance separates "
                           "their geographic locations:\r\n") +
                mainFirst + QStringLiteral("\r\n") + crossFirst +
                QStringLiteral("\r\nThis isn't necessarily an error, but it can have unintended consequences when "
                               "importing/exporting geographic coordinates or UTDF files or when using the Ferrolex "
                               "utility.\r\nYou'll probably want to correct this before doing any of these."));
  QString bare = mainFirst + QStringLiteral("\r\n") + crossFirst;
  bare.chop(2);
  EXPECT_EQ(ListDistantCommonIDs(nullptr), bare);

  // A node outside every group, and the switched-off warning, give nothing.
  EXPECT_EQ(ListDistantCommonIDs(main(1)), QString());
  DesktopPrefs.WarningsOff = DistantCommonIDsWarning;
  EXPECT_EQ(ListDistantCommonIDs(main(2)), QString());
  EXPECT_EQ(ListDistantCommonIDs(nullptr), QString());
}

TEST_F(Linking, CopiesWithoutPositionOrDocumentAreNotDistant) {
  main(2)->Parameters().Record.IDNumber = 12;
  cross(2)->Parameters().Record.IDNumber = 12;
  measureAt(main(2), 40 * Degree, -75 * Degree);
  EXPECT_EQ(ListDistantCommonIDs(main(2)), QString());
  ResetDiagramDocument();
  EXPECT_EQ(ListDistantCommonIDs(nullptr), QString());
}

// ---- Crossing queries ---------------------------------------------------------------------

TEST_F(Linking, CrossingMemberIsFoundPastParallelCopies) {
  TDiagramForm* south = arteryNamed("South", ORSouth, 3);
  // Ring Main 2 -> South 2 -> Cross 2 -> Main 2.
  linkSlots(main(2), cross(2), LKEverything);
  linkSlots(main(2), IntersectionAt(south, 2), LKEverything);
  ResolveIntersectionLinks();
  ASSERT_EQ(main(2)->LinkedNode[LKEverything], IntersectionAt(south, 2));

  TDiagramForm* w = main_;
  IntersectionLink* n = main(1);
  EXPECT_TRUE(FindCrossingIntersection(main_, main(2), &w, &n));
  EXPECT_EQ(w, cross_);
  EXPECT_EQ(n, cross(2));
  EXPECT_TRUE(LinkedAcrossArtery(main_, main(2)));
  EXPECT_TRUE(LinkedAcrossArtery(cross_, cross(2)));
  // The model's own hook answers the same.
  TDiagramForm* hw = nullptr;
  IntersectionLink* hn = nullptr;
  EXPECT_TRUE(callFindCrossingIntersection(south, IntersectionAt(south, 2), hw, hn));
  EXPECT_EQ(hn, cross(2));

  // Unlinked, or linked only to a parallel copy: nothing, outputs cleared.
  EXPECT_FALSE(FindCrossingIntersection(main_, main(1), &w, &n));
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(n, nullptr);
  EXPECT_FALSE(LinkedAcrossArtery(main_, main(1)));
  EXPECT_FALSE(LinkedAcrossArtery(nullptr, main(2)));
  EXPECT_FALSE(FindCrossingIntersection(nullptr, nullptr, &w, &n));
  linkSlots(main(3), IntersectionAt(south, 3), LKEverything);
  EXPECT_FALSE(LinkedAcrossArtery(main_, main(3)));
  EXPECT_FALSE(FindCrossingIntersection(main_, main(3), &w, &n));
}

TEST_F(Linking, NeighboursOfACrossingFillAllFourDirections) {
  linkSlots(main(2), cross(2), LKEverything);
  NeighbourTable table;
  CollectNeighbourIntersections(main_, main(2), table);
  struct Expect {
    int index;
    TDiagramForm* window;
    IntersectionLink* node;
  } expected[] = {{0, main_, main(3)}, {1, main_, main(1)}, {2, cross_, cross(3)}, {3, cross_, cross(1)}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(table[e.index].Window, e.window);
    EXPECT_EQ(table[e.index].Node, e.node);
  }
  // Alone at the end of its arterial: only the one neighbour it has.
  CollectNeighbourIntersections(main_, main(3), table);
  EXPECT_EQ(table[1].Node, main(2));
  EXPECT_EQ(table[0].Node, nullptr);
  EXPECT_EQ(table[2].Node, nullptr);
  EXPECT_EQ(table[3].Node, nullptr);
}

// ---- Rescaling splits ---------------------------------------------------------------------

double longerRingsTotal(TDiagramForm* w, IntersectionLink* n, int plan) {
  const TIntersectionParameters& p = n->Parameters();
  return CollectRingSplits(w->ArterialParms(), p.Record, p.Timings[size_t(plan)], 0).LongerTotal +
         CollectRingSplits(w->ArterialParms(), p.Record, p.Timings[size_t(plan)], 2).LongerTotal;
}

TEST_F(Linking, RescaleBringsTheLongerRingsToOneHundredPercent) {
  TIntersectionParameters& p = main(2)->Parameters();
  IntersectionTimingRecord& t = p.Timings[0];
  const double before = longerRingsTotal(main_, main(2), 0);
  ASSERT_GT(before, 0);
  for (ApproachTimingRecord& a : t.Approaches)
    for (SplitEntry& s : a.Splits) s.Split *= 1.25f;
  RescaleSplitsToPercent(main_->ArterialParms(), p.Record, t);
  EXPECT_NEAR(longerRingsTotal(main_, main(2), 0), 100.0, 1e-4);
}

TEST_F(Linking, RescaleLeavesSplitsAddingUpToNothingAlone) {
  TIntersectionParameters& p = main(2)->Parameters();
  IntersectionTimingRecord& t = p.Timings[0];
  for (ApproachTimingRecord& a : t.Approaches)
    for (SplitEntry& s : a.Splits) s.Split = 0;
  const IntersectionTimingRecord before = t;
  RescaleSplitsToPercent(main_->ArterialParms(), p.Record, t);
  EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
}

}  // namespace
