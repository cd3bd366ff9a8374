// The network view's layout: the placement walk worked by hand, the line
// fits and their cut-off, damaged distances, linked copies, sub-networks
// side by side, geography against geodesic distances, the relayout
// commands with scripted answers, the stiffened grid of the UTDF export,
// and a flip that keeps the curves.
#include "editing/networklayout.h"
#include "editing/intersectionundo.h"
#include "editing/undo_snapshots.h"
#include "model/diagramwindow.h"
#include "model/geogeometry.h"
#include "model/network.h"
#include "networkfixture.h"
#include "recordingtest.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace wl {
namespace {

constexpr double Deg = std::numbers::pi / 180;

class NetworkLayoutTest : public test::RecordingDocumentTest {
protected:
  void SetUp() override {
    RecordingDocumentTest::SetUp();
    installDocumentUndoList(&list);
  }
  void TearDown() override {
    installDocumentUndoList(nullptr);
    RecordingDocumentTest::TearDown();
  }
  static void ExpectAt(IntersectionLink* n, double x, double y, double tolerance = 1e-3) {
    EXPECT_NEAR(n->Parameters().Record.LayoutX, x, tolerance);
    EXPECT_NEAR(n->Parameters().Record.LayoutY, y, tolerance);
  }
  static void Measure(IntersectionLink* n, double latDeg, double lonDeg) {
    GPSPositionMeasurement m{};
    m.Name.assign(QStringLiteral("m"));
    m.Latitude = latDeg * Deg;
    m.Longitude = lonDeg * Deg;
    m.Height = 0;
    n->Parameters().Measurements = {m};
  }
  test::NetworkFixture net;
  NetworkViewGeometry view;
  NetworkLayout layout{view};
};

using F = test::NetworkFixture;

// Handles bending the curves on both sides of a node.
CurveHandles Bent() { return {40, 10, -25, 5}; }

}  // namespace

TEST_F(NetworkLayoutTest, OnePlacedIntersectionAndTheRestByCompassSteps) {
  net.Build();
  F::Place(F::At(net.NorthSouth, 1), 0, 0);
  layout.BuildNetworkLayout(false);
  EXPECT_TRUE(prompts.requests().isEmpty());
  ExpectAt(F::At(net.NorthSouth, 2), 0, 500);
  ExpectAt(F::At(net.NorthSouth, 3), 0, 900);
  ExpectAt(F::At(net.NorthSouth, 4), 0, 1500);
  // The crossing's copy shares the position; its arterial runs east.
  ExpectAt(F::At(net.EastWest, 2), 0, 500);
  ExpectAt(F::At(net.EastWest, 3), 300, 500);
  ExpectAt(F::At(net.EastWest, 1), -300, 500);
  // The arterial linked Offsets Only is a sub-network of its own: 10 % of its
  // height (200 ft) right of the first, top-aligned, widened by 5 % of its
  // height on both sides.
  ExpectAt(F::At(net.South, 1), 330, 1500);
  ExpectAt(F::At(net.South, 2), 330, 1300);
  // The unlinked one: right again, its zero height widened by 5 % of its width.
  ExpectAt(F::At(net.Unlinked, 1), 345, 1475);
  ExpectAt(F::At(net.Unlinked, 3), 845, 1475);
  EXPECT_DOUBLE_EQ(view.Extent.XMin, -300);
  EXPECT_DOUBLE_EQ(view.Extent.XMax, 845);
  EXPECT_DOUBLE_EQ(view.Extent.YMin, 0);
  EXPECT_DOUBLE_EQ(view.Extent.YMax, 1500);
  ASSERT_EQ(view.GroupExtents.size(), 3u);
  EXPECT_DOUBLE_EQ(view.GroupExtents[1].ShiftX, 330);
}

TEST_F(NetworkLayoutTest, LineFitsBetweenAndBeyondPlacedNeighbours) {
  net.Build();
  // Between two placed: on the straight line at the ratio of the distances.
  F::Place(F::At(net.NorthSouth, 1), 0, 0);
  F::Place(F::At(net.NorthSouth, 3), 90, 900);
  layout.BuildNetworkLayout(false);
  ExpectAt(F::At(net.NorthSouth, 2), 50, 500);
  // Beyond two placed: the line through them continued.
  ExpectAt(F::At(net.NorthSouth, 4), 90 + 60, 1500);
}

TEST_F(NetworkLayoutTest, TheLineFitsCutOffAtOnePointTwo) {
  for (double ratio : {1.19, 1.21}) {
    SCOPED_TRACE(ratio);
    ReplaceCurrentDocument(nullptr);
    test::NetworkFixture n;
    n.Build();
    F::SetDistances(n.NorthSouth, {0, 100, 400, 600});
    F::Place(F::At(n.NorthSouth, 1), 0, 0);
    F::Place(F::At(n.NorthSouth, 2), float(100 * ratio), 100);
    layout.BuildNetworkLayout(false);
    // Continued through 1 and 2 while the line runs mostly north; a north
    // step from 2 once it runs more than 1.2 times as far east.
    if (ratio < 1.2) ExpectAt(F::At(n.NorthSouth, 3), 100 * ratio * 5, 500, 1e-2);
    else ExpectAt(F::At(n.NorthSouth, 3), 100 * ratio, 500, 1e-2);
  }
}

TEST_F(NetworkLayoutTest, ZeroAndDamagedDistancesKeepTheCompassStep) {
  net.Build();
  F::SetDistances(net.NorthSouth, {0, 0, 400, std::nanf("")});
  F::Place(F::At(net.NorthSouth, 1), 0, 0);
  F::Place(F::At(net.EastWest, 1), INFINITY, 3);  // not finite: unplaced
  CurveHandles h;
  h.NextX = std::nanf("");
  SetCurveHandles(F::At(net.NorthSouth, 1)->Parameters().Record, h);
  layout.BuildNetworkLayout(false);
  ExpectAt(F::At(net.NorthSouth, 2), 0, 0);
  ExpectAt(F::At(net.NorthSouth, 3), 0, 400);
  ExpectAt(F::At(net.NorthSouth, 4), 0, 400);
  ExpectAt(F::At(net.EastWest, 1), -300, 0);
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) { EXPECT_TRUE(IsPlaced(n)); });
  view.Fit({400, 300, 0, 0});
  EXPECT_EQ(view.PixelsOf(F::At(net.NorthSouth, 1))->NextHandle, QPoint(0, 0));
}

TEST_F(NetworkLayoutTest, TwoUnlinkedArterialsSideBySideOrOneBelowTheOther) {
  TDiagramForm* a = test::makeArtery(3);
  TDiagramForm* b = test::makeArtery(3);
  for (TDiagramForm* w : {a, b}) {
    w->ArterialParms().Orientation = 6;
    F::SetDistances(w, {0, 500, 500});
    F::Unplace(w);
  }
  TDiagramForm* single = test::makeArtery(1);
  single->ArterialParms().Orientation = 4;
  F::Unplace(single);
  layout.BuildNetworkLayout(false);
  // Both 1000 ft wide and flat: the second goes below, left-aligned, 10 % of
  // its width under the first's widened extent.
  ExpectAt(F::At(b, 1), 0, -50 - 100 - 50);
  ExpectAt(F::At(b, 3), 1000, -200);
  // A single intersection is a box of +-1 ft, below again.
  ExpectAt(F::At(single, 1), 1, -250 - 0.2 - 1);
  // One group: the extent only, nothing moves.
  F::Place(F::At(b, 1), 7, 7);
  layout.ArrangeSubnetworks(true);
  ExpectAt(F::At(b, 1), 7, 7);
  EXPECT_EQ(view.GroupExtents.size(), 1u);
  EXPECT_NEAR(view.Extent.YMin, -251.2, 1e-3);
}

TEST_F(NetworkLayoutTest, ArterialsWithoutACompassDirectionAreWarnedAboutOnce) {
  net.Build();
  net.Unlinked->ArterialParms().Orientation = 0;
  layout.BuildNetworkLayout(false);
  layout.RefreshLayout(true);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            "To properly display a network view, you should set the orientation (North, South, etc.) for\n\t\"" +
                net.Unlinked->Caption + "\".");
  EXPECT_EQ(prompts.requests()[0].helpContext, 22);
}

TEST_F(NetworkLayoutTest, ALongArterialIsWalkedWithoutRecursion) {
  TDiagramForm* w = nullptr;
  {
    CapacityUpdateBatch once;
    w = test::makeArtery(20000);
  }
  w->ArterialParms().Orientation = 4;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Record.Distance = 100;
  F::Unplace(w);
  layout.BuildNetworkLayout(false);
  ExpectAt(w->FLastIntersection, 0, 100.0 * 19999, 1);
}

// ---------------------------------------------------------------- geography

namespace {

// Made once with GeodSolve -i -p 6 on the WGS-84 ellipsoid: latitude and
// longitude (degrees) of each pair and their geodesic distance (metres).
struct GeodesicRow {
  int a, b;
  double metres;
};
constexpr double Places[4][2] = {{40.0, -105.0}, {40.0, -104.99}, {40.008, -105.0}, {40.006, -104.985}};
constexpr GeodesicRow Geodesics[] = {{0, 1, 853.938569},  {0, 2, 888.277676}, {0, 3, 1443.750188},
                                     {1, 2, 1232.137657}, {1, 3, 791.277512}, {2, 3, 1299.886427}};

}  // namespace

TEST_F(NetworkLayoutTest, GeographicLayoutAgainstGeodesicDistances) {
  TDiagramForm* w = test::makeArtery(4);
  w->ArterialParms().Orientation = 4;
  for (int i = 0; i < 4; ++i) Measure(F::At(w, i + 1), Places[i][0], Places[i][1]);
  layout.RefreshLayout(true);
  EXPECT_GT(view.EarthRadius, 20'800'000);
  EXPECT_LT(view.EarthRadius, 20'950'000);
  for (const GeodesicRow& r : Geodesics) {
    SCOPED_TRACE(testing::Message() << r.a << "-" << r.b);
    const NetworkPoint p = LayoutPosition(F::At(w, r.a + 1)), q = LayoutPosition(F::At(w, r.b + 1));
    const double feet = std::hypot(p.X - q.X, p.Y - q.Y);
    EXPECT_NEAR(feet, r.metres / MetresPerFoot, 0.01 * r.metres / MetresPerFoot);
  }
  // East is +X and north +Y.
  EXPECT_GT(LayoutPosition(F::At(w, 2)).X, 2000);
  EXPECT_NEAR(LayoutPosition(F::At(w, 2)).Y, 0, 1e-6);
  EXPECT_GT(LayoutPosition(F::At(w, 3)).Y, 2000);
  // Every intersection has coordinates: one group, nothing arranged.
  EXPECT_EQ(view.GroupExtents.size(), 1u);
  ExpectAt(F::At(w, 1), 0, 0);
}

TEST_F(NetworkLayoutTest, AGeoReferencedMapCornerComesBackWhereItWas) {
  TDiagramForm* w = test::makeArtery(4);
  for (int i = 0; i < 4; ++i) Measure(F::At(w, i + 1), Places[i][0], Places[i][1]);
  layout.RefreshLayout(true);
  NetworkParmRecord& parms = NetworkParms();
  // The drop geo-references the corner from its network position.
  const NetworkPoint corner{-812.25, 3311.5};
  double lat = 0, lon = 0;
  ASSERT_TRUE(view.NetworkToGeographic(corner, lat, lon));
  parms.MapImageNWLatitude = lat;
  parms.MapImageNWLongitude = lon;
  parms.MapImageGeoReferenced = 1;
  parms.MapImageNWX = 5;
  parms.MapImageNWY = 5;
  layout.LayoutFromGeographicCoordinates(true);
  EXPECT_NEAR(parms.MapImageNWX, corner.X, 0.01);
  EXPECT_NEAR(parms.MapImageNWY, corner.Y, 0.01);
  // Without a reference the corner stays.
  parms.MapImageGeoReferenced = 0;
  parms.MapImageNWX = 5;
  layout.LayoutFromGeographicCoordinates(true);
  EXPECT_EQ(parms.MapImageNWX, 5);
}

TEST_F(NetworkLayoutTest, RelayoutGridAsksBeforeItPushes) {
  TDiagramForm* w = test::makeArtery(4, 11);
  w->ArterialParms().Orientation = 6;
  w->Caption = QStringLiteral("Main St");
  for (int i = 1; i <= 4; ++i) F::Place(F::At(w, i), float(1000 * (i - 1)), 0);
  // Measured: the first and the last. The two others' centroid lies 1500 ft
  // from the first and 3000 ft from the last.
  Measure(F::At(w, 1), 40.0, -105.0);
  Measure(F::At(w, 4), 40.0, -104.98);
  F::Place(F::At(w, 4), 4500, 0);
  TDiagramForm* refWindow = nullptr;
  EXPECT_EQ(NetworkLayout::GeographicReference(refWindow), F::At(w, 1));
  EXPECT_EQ(refWindow, w);
  // A tie goes to the first found.
  F::Place(F::At(w, 4), 3000, 0);
  EXPECT_EQ(NetworkLayout::GeographicReference(refWindow), F::At(w, 1));

  const QByteArray before = test::documentBytes();
  prompts.answer(PbNo);
  EXPECT_FALSE(layout.RelayoutGrid(false));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(test::documentBytes(), before);
  ASSERT_EQ(prompts.requests().size(), 1);
  const PromptRequest& q = prompts.requests()[0];
  EXPECT_EQ(q.text, "Assign geographic coordinates to these intersections using their current x-y layout?");
  ASSERT_EQ(q.lines.size(), 6);
  EXPECT_EQ(q.lines[0],
            "The following intersections don't yet have geographic coordinates (longitude, latitude):\r\n");
  EXPECT_TRUE(q.lines[1].startsWith("  ") && q.lines[1].endsWith(" of Main St")) << q.lines[1].toStdString();
  EXPECT_TRUE(q.lines[3].contains(" of Main St?"));

  prompts.clear();
  prompts.answers({PbYes, PbOk});
  EXPECT_TRUE(layout.RelayoutGrid(false));
  // The layout step, then the estimate's own.
  ASSERT_GE(list.Count(), 2);
  EXPECT_EQ(list.LastOperation()->Description(), "Extrapolate Geographic Coordinates");
  EXPECT_FALSE(F::At(w, 2)->Parameters().Measurements.empty());
  EXPECT_FALSE(DiagramSaved());
  // Extrapolated from the layout: the geographic layout puts them back.
  ExpectAt(F::At(w, 2), 1000, 0, 0.5);
  ExpectAt(F::At(w, 3), 2000, 0, 0.5);
}

TEST_F(NetworkLayoutTest, StiffenGridLeavesTheDocumentAndItsHistoryAsTheyWere) {
  net.Build();
  net.Unlinked->ArterialParms().Orientation = 0;  // the layout resolves it
  F::Place(F::At(net.NorthSouth, 1), 0, 0);
  layout.BuildNetworkLayout(false);
  // Hand-placed positions that a stiffening discards.
  F::Place(F::At(net.NorthSouth, 3), 77, 888);
  net.Unlinked->ArterialParms().Orientation = 0;
  prompts.clear();
  const QByteArray before = test::documentBytes();
  SetDocumentSavedState(true, true);
  for (int i = 0; i < TUndoList::MaxOperations; ++i) list.Add(std::make_unique<TUndoNetworkLayout>());
  const uint64_t added = list.AddedCount();

  StiffenedGrid kept = layout.StiffenGrid();
  ExpectAt(F::At(net.NorthSouth, 3), 0, 900);  // strictly on the grid
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_EQ(list.AddedCount(), added);
  EXPECT_TRUE(DiagramSaved());
  layout.UndoStiffenGrid(kept);
  EXPECT_EQ(test::documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(list.Count(), TUndoList::MaxOperations);
  EXPECT_EQ(list.AddedCount(), added);
}

TEST_F(NetworkLayoutTest, StiffenGridCommandIsOneStep) {
  net.Build();
  F::Place(F::At(net.NorthSouth, 1), 0, 0);
  layout.BuildNetworkLayout(false);
  F::Place(F::At(net.NorthSouth, 3), 77, 888);
  const QByteArray before = test::documentBytes();
  EXPECT_TRUE(layout.RelayoutGrid(true));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), "Network Layout");
  ExpectAt(F::At(net.NorthSouth, 3), 0, 900);
  list.Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(NetworkLayoutTest, AFlipKeepsTheCurvesAndFlipsBack) {
  net.Build();
  F::Place(F::At(net.NorthSouth, 1), 0, 0);
  layout.BuildNetworkLayout(false);
  SetCurveHandles(F::At(net.NorthSouth, 2)->Parameters().Record, Bent());
  view.Fit({600, 400, 0, 0});
  // The curve between the second and third intersections, as drawn.
  QPoint curve[4];
  ASSERT_TRUE(view.SegmentControlPoints(F::At(net.NorthSouth, 2), F::At(net.NorthSouth, 3), curve));
  const QByteArray before = test::documentBytes();
  IntersectionLink* second = F::At(net.NorthSouth, 2);
  IntersectionLink* third = F::At(net.NorthSouth, 3);
  FlipOrientation(*net.NorthSouth, true);
  ASSERT_EQ(F::At(net.NorthSouth, 3), second);
  view.UpdatePixelCache();
  QPoint flipped[4];
  ASSERT_TRUE(view.SegmentControlPoints(third, second, flipped));
  // Drawn the other way round: the same four points reversed.
  EXPECT_EQ(flipped[0], curve[3]);
  EXPECT_EQ(flipped[1], curve[2]);
  EXPECT_EQ(flipped[2], curve[1]);
  EXPECT_EQ(flipped[3], curve[0]);
  list.Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

}  // namespace wl

// ---------------------------------------------------------------- drops

namespace wl {
namespace {

// The document's bytes with every layout position taken out, and the
// positions apart: the arrangement recomputes other sub-networks' shifts,
// which come back to within float rounding.
struct Snapshot {
  QByteArray rest;
  std::vector<NetworkPoint> positions;
  static Snapshot Take() {
    Snapshot s;
    std::vector<std::pair<float, float>> kept;
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
      IntersectionRecord& r = n->Parameters().Record;
      s.positions.push_back(LayoutPosition(n));
      kept.emplace_back(r.LayoutX, r.LayoutY);
      r.LayoutX = r.LayoutY = 0;
    });
    s.rest = test::documentBytes();
    size_t i = 0;
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
      n->Parameters().Record.LayoutX = kept[i].first;
      n->Parameters().Record.LayoutY = kept[i].second;
      ++i;
    });
    return s;
  }
  void ExpectSame(const Snapshot& other) const {
    EXPECT_EQ(rest, other.rest);
    ASSERT_EQ(positions.size(), other.positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      EXPECT_NEAR(positions[i].X, other.positions[i].X, 0.01) << i;
      EXPECT_NEAR(positions[i].Y, other.positions[i].Y, 0.01) << i;
    }
  }
};

class NetworkDropTest : public NetworkLayoutTest {
protected:
  void SetUp() override {
    NetworkLayoutTest::SetUp();
    net.Build();
    // A third arterial through the crossing, running south: opposite to
    // the north-south one.
    southbound = test::makeArtery(3, 501);
    southbound->ArterialParms().Orientation = 5;
    F::SetDistances(southbound, {0, 300, 300});
    F::Unplace(southbound);
    test::linkSlots(F::At(net.NorthSouth, 2), F::At(southbound, 2), LKEverything);
    F::Place(F::At(net.NorthSouth, 1), 0, 0);
    layout.BuildNetworkLayout(false);
    SetCurveHandles(crossing()->Parameters().Record, Bent());
    MirrorNetworkPosition(net.NorthSouth, crossing());
    view.Fit({600, 400, 0, 0});
    SetDocumentSavedState(true, true);
    list.SetUnchangedAtStart(true);
  }
  IntersectionLink* crossing() { return F::At(net.NorthSouth, 2); }
  // What the view's refresh does after an undo step.
  void UndoAsTheViewWould() {
    list.Undo();
    layout.RefreshLayout(false);
  }
  TDiagramForm* southbound = nullptr;
};

}  // namespace

TEST_F(NetworkDropTest, ANodeDropMovesItsWholeRingInOneStep) {
  const Snapshot before = Snapshot::Take();
  const CurveHandles handles = GetCurveHandles(crossing()->Parameters().Record);
  const QPoint press = view.PixelsOf(crossing())->Pixel;
  // On its press point: no step, nothing changed.
  EXPECT_FALSE(layout.DropNode(net.NorthSouth, crossing(), press, press));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(DiagramSaved());

  const QPoint drop = press + QPoint(30, -20);
  const NetworkPoint target = view.ScreenToNetwork(drop);
  ASSERT_TRUE(layout.DropNode(net.NorthSouth, crossing(), press, drop));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), "Network Drag");
  EXPECT_FALSE(DiagramSaved());
  for (IntersectionLink* n : {crossing(), F::At(net.EastWest, 2), F::At(southbound, 2)}) {
    EXPECT_NEAR(LayoutPosition(n).X, target.X, 0.01);
    EXPECT_NEAR(LayoutPosition(n).Y, target.Y, 0.01);
  }
  EXPECT_EQ(GetCurveHandles(crossing()->Parameters().Record), handles);
  UndoAsTheViewWould();
  Snapshot::Take().ExpectSame(before);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(NetworkDropTest, AHandleDropBendsTheCopiesAsTheirArterialsRun) {
  const Snapshot before = Snapshot::Take();
  const CurveHandles crossingArterial = GetCurveHandles(F::At(net.EastWest, 2)->Parameters().Record);
  const QPoint node = view.PixelsOf(crossing())->Pixel;
  const QPoint press = NetworkViewGeometry::HandleEnd(*view.PixelsOf(crossing()), 0);
  const QPoint drop = node + QPoint(25, -30);
  ASSERT_TRUE(layout.DropCurveHandle(net.NorthSouth, crossing(), 0, press, drop, 4));
  const CurveHandles h = GetCurveHandles(crossing()->Parameters().Record);
  EXPECT_GT(h.NextX, 0);
  EXPECT_GT(h.NextY, 0);
  EXPECT_EQ(h.PreviousX, -25);
  // The opposite arterial's copy: the same bend with the handles exchanged;
  // the crossing arterial keeps its own.
  EXPECT_EQ(GetCurveHandles(F::At(southbound, 2)->Parameters().Record), h.swapped());
  EXPECT_EQ(GetCurveHandles(F::At(net.EastWest, 2)->Parameters().Record), crossingArterial);
  UndoAsTheViewWould();
  Snapshot::Take().ExpectSame(before);
}

TEST_F(NetworkDropTest, AHandleDroppedNearItsNodeStartsTheCurveStraight) {
  const Snapshot before = Snapshot::Take();
  const QPoint node = view.PixelsOf(crossing())->Pixel;
  const QPoint press = NetworkViewGeometry::HandleEnd(*view.PixelsOf(crossing()), 1);
  ASSERT_TRUE(layout.DropCurveHandle(net.NorthSouth, crossing(), 1, press, node + QPoint(2, 2), 4));
  const CurveHandles h = GetCurveHandles(crossing()->Parameters().Record);
  EXPECT_EQ(h.PreviousX, 0);
  EXPECT_EQ(h.PreviousY, 0);
  EXPECT_EQ(h.NextX, 40);
  EXPECT_EQ(GetCurveHandles(F::At(southbound, 2)->Parameters().Record), h.swapped());
  // Beyond the pick radius it stays a bend.
  ASSERT_TRUE(layout.DropCurveHandle(net.NorthSouth, crossing(), 1, node, node + QPoint(3, 3), 4));
  EXPECT_NE(GetCurveHandles(crossing()->Parameters().Record).PreviousX, 0);
  UndoAsTheViewWould();
  UndoAsTheViewWould();
  Snapshot::Take().ExpectSame(before);
  // A drop on the press point pushes nothing.
  EXPECT_FALSE(layout.DropCurveHandle(net.NorthSouth, crossing(), 1, press, press, 4));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace wl
