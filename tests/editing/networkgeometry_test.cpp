// The network view's geometry: transforms, the fit, the hit tests against
// brute force, the label angle against a sampling oracle, the vehicle
// marker, the map gestures, the wheel's zoom steps and the stored placement.
#include "editing/networkgeometry.h"
#include "editing/networklayout.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/diagramwindow.h"
#include "model/network.h"
#include "platform/muldiv.h"
#include "networkfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <random>

namespace wl {
namespace {

constexpr double Pi = std::numbers::pi;

// The fixture network is built for each test, but laid out and fitted only when a test calls
// LayOut(). Tests of pure arithmetic set the fields of the view by hand instead.
class NetworkGeometryTest : public test::DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    net.Build();
  }
  // The fixture laid out and fitted into a viewport of that size.
  void LayOut(int width = 600, int height = 400) {
    layout.BuildNetworkLayout(false);
    // The viewport holds the client size followed by the scroll position, here unscrolled.
    view.Fit({width, height, 0, 0});
  }
  test::NetworkFixture net;
  // Must be declared before layout, which is initialised with it; members are constructed in the
  // order of their declaration.
  NetworkViewGeometry view;
  NetworkLayout layout{view};
  test::ScriptedPrompts prompts;
};

// Tests name a zoom by its text rather than by its place in the list. A text that is not in the
// list gives -1.
int Zoom(const char* item) { return int(ZoomBoxItems().indexOf(QString::fromLatin1(item))); }

}  // namespace

TEST_F(NetworkGeometryTest, TransformsAndTheirInverse) {
  // The order is XMin, XMax, YMin, YMax, so the north-west corner (100, 300) falls exactly on the
  // margins.
  view.Extent = {100, 1100, -200, 300};
  view.Scale = 0.5;
  view.LeftMargin = 10;
  view.TopMargin = 20;
  EXPECT_EQ(view.NetworkToScreen({100, 300}), QPoint(10, 20));
  // 1000 ft at 0.5 is 500 pixels plus the left margin of 10; 500 ft downward is 250 plus the top
  // margin of 20.
  EXPECT_EQ(view.NetworkToScreen({1100, -200}), QPoint(510, 270));
  // X easting goes right, Y northing goes up.
  EXPECT_EQ(view.NetworkToScreen({301, 299}), QPoint(10 + 100, 20 + 0));  // 100.5 and 0.5 to even
  EXPECT_EQ(view.NetworkToScreen({303, 297}), QPoint(10 + 102, 20 + 2));  // 101.5 and 1.5
  // The inverse takes the margins off first: (260 - 10) / 0.5 + 100 = 600, and 300 - (145 - 20) /
  // 0.5 = 50.
  const NetworkPoint p = view.ScreenToNetwork(QPoint(260, 145));
  EXPECT_DOUBLE_EQ(p.X, 600);
  EXPECT_DOUBLE_EQ(p.Y, 50);
  EXPECT_EQ(view.NetworkToScreen(p), QPoint(260, 145));
  // No scale: the point stays as it was.
  view.Scale = 0;
  NetworkPoint kept{7, 8};
  // The overload with an output point reports failure instead of dividing by a zero scale, and
  // leaves the point untouched.
  EXPECT_FALSE(view.ScreenToNetwork(QPoint(1, 1), kept));
  EXPECT_EQ(kept, (NetworkPoint{7, 8}));
  // Far outside: saturated pixels, no overflow.
  view.Scale = 1e30;
  // The product is near 1e60. Converting such a double to int is undefined in C++, so the value
  // has to be limited before the conversion.
  const QPoint far = view.NetworkToScreen({1e30, -1e30});
  EXPECT_LE(std::abs(far.x()), 1'100'000'000);
  EXPECT_LE(std::abs(far.y()), 1'100'000'000);
}

TEST_F(NetworkGeometryTest, TripLogPointsProjectAboutTheOrigin) {
  view.OriginLatitude = 0.7;
  view.OriginLongitude = -1.8;
  view.OriginCosine = std::cos(0.7);
  view.EarthRadius = 20'900'000;
  view.Extent = {-1000, 1000, -1000, 1000};
  view.Scale = 0.25;
  TTripLog log;
  // The log's reference equals the view's origin here, so the point's own offset is its whole
  // displacement.
  log.Header.RefLatitude = 0.7;
  log.Header.RefLongitude = -1.8;
  TTripLogPoint q;
  // Points store offsets from the log's reference in radians: a distance divided by the earth
  // radius. East-west distances are also divided by the cosine, because circles of latitude shrink
  // toward the poles.
  q.Latitude = float(400 / 20'900'000.0);
  q.Longitude = float(-800 / (20'900'000.0 * std::cos(0.7)));
  log.Points.push_back(q);
  // 800 ft west and 400 ft north of the origin.
  const QPoint px = view.TripLogPointToScreen(log, 0);
  EXPECT_EQ(px, view.NetworkToScreen({-800, 400}));
  // (-800 + 1000) x 0.25 = 50 across and (1000 - 400) x 0.25 = 150 down, with no margins set.
  EXPECT_EQ(px, QPoint(50, 150));
  double lat = 0, lon = 0;
  ASSERT_TRUE(view.NetworkToGeographic({-800, 400}, lat, lon));
  EXPECT_NEAR(lat, 0.7 + q.Latitude, 1e-9);
  EXPECT_NEAR(lon, -1.8 + q.Longitude, 1e-9);
}

TEST_F(NetworkGeometryTest, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(333, 150, 100), 500);  // 499.5
  EXPECT_EQ(MulDiv(331, 150, 100), 497);  // 496.5
  EXPECT_EQ(MulDiv(-333, 150, 100), -500);
  // -1 reports a zero divisor, and on the next line a result of 8,000,000,000 that does not fit
  // into 32 bits.
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
  EXPECT_EQ(MulDiv(2'000'000'000, 4, 1), -1);
}

TEST_F(NetworkGeometryTest, FitOverClientSizesAndZooms) {
  LayOut();
  ASSERT_FALSE(view.Extent.Degenerate());
  // A copy, because the extent belongs to the layout and serves as the fixed reference for all
  // sizes and zooms below.
  const NetworkExtent e = view.Extent;
  struct Case {
    int width, height, percent;
    bool fit;
  };
  const Case cases[] = {{600, 400, 100, true}, {333, 250, 150, false}, {331, 251, 150, false},
                        {800, 200, 100, false}, {200, 800, 250, false}, {1000, 700, 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.percent);
    // Clearing the scale makes each case a first fit. Otherwise Fit() would keep the previous
    // centre and return a scroll position.
    view.Scale = 0;
    view.ScaleToFit = c.fit;
    view.ScalingFactor = c.percent;
    const NetworkFit fit = view.Fit({c.width, c.height, 0, 0});
    ASSERT_TRUE(fit.Fitted);
    EXPECT_FALSE(fit.Scroll.has_value());  // no scale before: no centre to keep
    // The wanted size rounds as MulDiv does: 333 x 1.5 is 500, not 499.
    const int w = int(std::floor(c.width * c.percent / 100.0 + 0.5));
    const int h = int(std::floor(c.height * c.percent / 100.0 + 0.5));
    // The paint box never gets smaller than the client area. At 20 % of 1000 x 700 the drawing
    // wants 200 x 140, but the box stays 1000 x 700.
    EXPECT_EQ(fit.PaintBox, QSize(std::max(c.width, w), std::max(c.height, h)));
    // The tighter of the two axes decides. The factor 0.9 leaves a tenth of that axis free, half
    // of it on either side of the centred drawing.
    EXPECT_DOUBLE_EQ(view.Scale, 0.9 * std::min(w / e.Width(), h / e.Height()));
    // The drawing is centred in the paint box.
    const QPoint nw = view.NetworkToScreen({e.XMin, e.YMax});
    const QPoint se = view.NetworkToScreen({e.XMax, e.YMin});
    // In a centred drawing the opposite edges add up to the box width, such as 30 + 570 = 600. One
    // pixel is allowed for rounding each edge.
    EXPECT_LE(std::abs(nw.x() + se.x() - fit.PaintBox.width()), 1);
    EXPECT_LE(std::abs(nw.y() + se.y() - fit.PaintBox.height()), 1);
    // Every placed node is cached at its transform.
    for (const NodePixels& n : view.Nodes()) EXPECT_EQ(n.Pixel, view.NetworkToScreen(LayoutPosition(n.Node)));
  }
}

TEST_F(NetworkGeometryTest, RefitKeepsTheCentre) {
  LayOut(500, 300);
  for (int percent : {150, 400, 125, 100}) {
    SCOPED_TRACE(percent);
    // The scroll position is not zero, so a fit that ignored it when finding the centre would
    // fail.
    const NetworkViewport vp{500, 300, 37, 11};
    // The middle of the 500 x 300 window in paint box pixels is the scroll position plus (250,
    // 150).
    const NetworkPoint centre = view.ScreenToNetwork(QPoint(vp.ScrollX + 250, vp.ScrollY + 150));
    view.ScaleToFit = false;
    view.ScalingFactor = percent;
    const NetworkFit fit = view.Fit(vp);
    ASSERT_TRUE(fit.Scroll.has_value());
    // Taking the new scroll off the paint box pixel gives the place in the window, which must
    // still be the middle.
    const QPoint now = view.NetworkToScreen(centre) - *fit.Scroll;
    EXPECT_LE(std::abs(now.x() - 250), 1);
    EXPECT_LE(std::abs(now.y() - 150), 1);
  }
}

TEST_F(NetworkGeometryTest, DegenerateOrEmptyDocumentsAreNotFitted) {
  // An extent without width would lead to a division by zero, so it is refused.
  view.Extent = {5, 5, 0, 10};
  EXPECT_FALSE(view.Fit({100, 100, 0, 0}).Fitted);
  // NaN makes ordinary comparisons false, so a check for a positive size has to be written in a
  // way that still refuses it.
  view.Extent = {0, 10, 0, std::nan("")};
  EXPECT_FALSE(view.Fit({100, 100, 0, 0}).Fitted);
  ReplaceCurrentDocument(nullptr);
  view.Extent = {0, 10, 0, 10};
  EXPECT_FALSE(view.Fit({100, 100, 0, 0}).Fitted);
}

// ---------------------------------------------------------------- hit tests

TEST_F(NetworkGeometryTest, NearestIntersectionAgreesWithBruteForce) {
  LayOut(400, 300);
  // The seed is fixed and the sequence of mt19937 is set by the standard, so a failing trial can
  // be repeated.
  std::mt19937 random(38);
  const int radius = 4;
  for (int trial = 0; trial < 3000; ++trial) {
    // Coordinates run up to ten pixels beyond each side of the 400 x 300 box, so points outside it
    // are tried as well.
    QPoint p(int(random() % 420) - 10, int(random() % 320) - 10);
    // Few random points come within 4 pixels of a node, so each fifth trial starts from one and
    // shifts by -4 to 4 pixels.
    if (trial % 5 == 0) p = view.Nodes()[random() % view.Nodes().size()].Pixel + QPoint(int(random() % 9) - 4, 0);
    const IntersectionHit hit = view.FindNearestIntersection(p, radius);
    if (!QRect(0, 0, view.PaintBox.width(), view.PaintBox.height()).contains(p)) {
      EXPECT_EQ(hit.Node, nullptr);
      EXPECT_EQ(hit.Window, nullptr);
      continue;
    }
    const NodePixels* best = nullptr;
    long bestD = 0;
    for (const NodePixels& n : view.Nodes()) {
      // Distances are rounded to whole pixels before they are compared. The oracle has to do the
      // same, since unrounded values would break ties that the view gives to the first node.
      const long d = std::lround(std::hypot(double(p.x() - n.Pixel.x()), double(p.y() - n.Pixel.y())));
      if (!best || d < bestD) {
        best = &n;
        bestD = d;
      }
    }
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(hit.Window, best->Window);
    // The window of the nearest node is reported at any distance inside the box, but the node
    // itself only within the radius.
    EXPECT_EQ(hit.Node, bestD <= radius ? best->Node : nullptr) << p.x() << "," << p.y();
  }
}

TEST_F(NetworkGeometryTest, NearestIntersectionTiesGoToTheFirst) {
  LayOut(400, 300);
  // The crossing's two copies share one pixel: the first in ring order wins.
  const NodePixels* shared = view.PixelsOf(net.At(net.NorthSouth, 2));
  ASSERT_EQ(shared->Pixel, view.PixelsOf(net.At(net.EastWest, 2))->Pixel);
  EXPECT_EQ(view.FindNearestIntersection(shared->Pixel, 4).Node, net.At(net.NorthSouth, 2));
  // A distance equal to the radius still counts; the next line, at 5 pixels, is outside.
  EXPECT_EQ(view.FindNearestIntersection(shared->Pixel + QPoint(4, 0), 4).Node, net.At(net.NorthSouth, 2));
  EXPECT_EQ(view.FindNearestIntersection(shared->Pixel + QPoint(0, 5), 4).Node, nullptr);
}

TEST_F(NetworkGeometryTest, CoincidingHandlesOfLinkedCopiesAreToldApart) {
  LayOut(400, 300);
  const QPoint node = view.PixelsOf(net.At(net.NorthSouth, 2))->Pixel;
  // The handles of both copies meet at one node, so the side on which the mouse lies must decide.
  // Handle 0 points to the next intersection and 1 to the previous one. For (2, -3) the upward
  // part is larger, so the northward handle wins.
  struct Case {
    QPoint offset;
    TDiagramForm* window;
    int handle;
  };
  // North is up on the screen; the east-west arterial runs east.
  const Case cases[] = {{{1, 0}, net.EastWest, 0},
                        {{-1, 0}, net.EastWest, 1},
                        {{0, -1}, net.NorthSouth, 0},
                        {{0, 1}, net.NorthSouth, 1},
                        {{2, -3}, net.NorthSouth, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
    const CurveHandleHit hit = view.FindNearestCurveHandle(node + c.offset, 4);
    EXPECT_EQ(hit.Window, c.window);
    EXPECT_EQ(hit.Node, net.At(c.window, 2));
    EXPECT_EQ(hit.Handle, c.handle);
  }
  // Beyond the pick radius: nothing.
  EXPECT_EQ(view.FindNearestCurveHandle(node + QPoint(30, 30), 4).Node, nullptr);
}

TEST_F(NetworkGeometryTest, BentHandlesAreHitAtTheirEnds) {
  LayOut(400, 300);
  IntersectionLink* n = net.At(net.NorthSouth, 3);
  CurveHandles h;
  h.NextX = 100;  // 100 ft east toward the next intersection
  h.PreviousX = -100;
  SetCurveHandles(n->Parameters().Record, h);
  // Setting the handles changes only the record. Hit tests and HandleEnd() work on cached pixels,
  // which must be renewed first.
  view.UpdatePixelCache();
  const NodePixels* px = view.PixelsOf(n);
  const QPoint end = NetworkViewGeometry::HandleEnd(*px, 0);
  // 100 ft to the east becomes 100 times the scale in pixels, without any vertical shift.
  EXPECT_EQ(end, px->Pixel + QPoint(int(std::nearbyint(100 * view.Scale)), 0));
  const CurveHandleHit exact = view.FindNearestCurveHandle(end, 4);
  EXPECT_EQ(exact.Node, n);
  EXPECT_EQ(exact.Handle, 0);
  const CurveHandleHit other = view.FindNearestCurveHandle(NetworkViewGeometry::HandleEnd(*px, 1) + QPoint(1, 1), 4);
  EXPECT_EQ(other.Node, n);
  EXPECT_EQ(other.Handle, 1);
}

TEST_F(NetworkGeometryTest, ArteryUnderAPointOnStraightAndBentCurves) {
  LayOut(400, 300);
  const QPoint a = view.PixelsOf(net.At(net.EastWest, 1))->Pixel;
  const QPoint b = view.PixelsOf(net.At(net.EastWest, 2))->Pixel;
  // The arterial runs due east, so both nodes share one y and the midpoint needs only the average
  // of x.
  const QPoint middle((a.x() + b.x()) / 2, a.y());
  EXPECT_EQ(view.FindArteryAtPoint(middle), net.EastWest);
  EXPECT_EQ(view.FindArteryAtPoint(middle + QPoint(0, 1)), net.EastWest);
  EXPECT_EQ(view.FindArteryAtPoint(middle + QPoint(0, 12)), nullptr);
  // Bent south at both ends: the straight line misses, the curve below hits.
  CurveHandles ha = GetCurveHandles(net.At(net.EastWest, 1)->Parameters().Record);
  // The present handles are read, changed in one value and written back, so the other values are
  // kept.
  ha.NextY = -200;
  SetCurveHandles(net.At(net.EastWest, 1)->Parameters().Record, ha);
  CurveHandles hb = GetCurveHandles(net.At(net.EastWest, 2)->Parameters().Record);
  hb.PreviousY = -200;
  SetCurveHandles(net.At(net.EastWest, 2)->Parameters().Record, hb);
  view.UpdatePixelCache();
  // With both inner control points 200 ft lower, the middle of a cubic Bezier curve drops by 3/8 +
  // 3/8 = 0.75 of that, or 150 ft. South is down on the screen, so the sag is added to y.
  const int sag = int(std::nearbyint(0.75 * 200 * view.Scale));
  EXPECT_EQ(view.FindArteryAtPoint(middle), nullptr);
  EXPECT_EQ(view.FindArteryAtPoint(middle + QPoint(0, sag)), net.EastWest);
}

TEST_F(NetworkGeometryTest, NearestTripLogPointAgreesWithBruteForce) {
  LayOut(400, 300);
  view.OriginLatitude = 0.7;
  view.OriginLongitude = -1.8;
  view.OriginCosine = std::cos(0.7);
  view.EarthRadius = 20'900'000;
  TTripLogCollection logs;
  std::mt19937 random(7);
  for (int l = 0; l < 3; ++l) {
    auto log = std::make_unique<TTripLog>();
    // Each reference lies 1e-6 rad, about 21 ft, north of the one before. A search that used one
    // log's reference for all of them would miss by that much.
    log->Header.RefLatitude = 0.7 + l * 1e-6;
    log->Header.RefLongitude = -1.8;
    log->Header.Applicability = l == 2 ? 0 : 1;  // the third applies to no plan
    for (int i = 0; i < 200; ++i) {
      TTripLogPoint q;
      q.Latitude = float((int(random() % 2000) - 300) / 20'900'000.0);
      // 16,000,000 is close to the earth radius times cos(0.7), so the points spread about 1000 ft
      // to either side of the origin.
      q.Longitude = float((int(random() % 2000) - 1000) / 16'000'000.0);
      log->Points.push_back(q);
    }
    logs.Add(std::move(log));
  }
  for (int trial = 0; trial < 300; ++trial) {
    const QPoint p(int(random() % 400), int(random() % 300));
    const TripLogPointHit hit = view.NearestTripLogPoint(logs, 0, p, QSize(4, 4));
    int bestLog = -1, bestPoint = -1;
    long bestD = 0;
    // The oracle leaves out the third log, as the search must, because that log does not apply to
    // plan 0.
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < 200; ++i) {
        const QPoint q = view.TripLogPointToScreen(*logs.TripLogAt(l), i);
        const long d = std::lround(std::hypot(double(p.x() - q.x()), double(p.y() - q.y())));
        // The strict comparison keeps the first log and the first point on equal rounded
        // distances; the search has to break ties the same way.
        if (bestLog < 0 || d < bestD) {
          bestLog = l;
          bestPoint = i;
          bestD = d;
        }
      }
    EXPECT_EQ(hit.Log, bestLog);
    EXPECT_EQ(hit.Point, bestPoint);
    EXPECT_EQ(hit.Distance, bestD);
  }
  // The collection remembers it; a running gesture only clears the flag.
  const QPoint on = view.TripLogPointToScreen(*logs.TripLogAt(1), 5);
  view.FindNearestTripLogPoint(logs, 0, on, QSize(4, 4), false);
  EXPECT_TRUE(logs.PointSelected);
  EXPECT_GE(logs.SelectedLog, 0);
  view.FindNearestTripLogPoint(logs, 0, on, QSize(4, 4), true);
  EXPECT_FALSE(logs.PointSelected);
  // Without geography nothing is found.
  view.EarthRadius = 0;
  EXPECT_EQ(view.NearestTripLogPoint(logs, 0, on, QSize(4, 4)).Log, -1);
}

// ---------------------------------------------------------------- labels

namespace {

// The direction farthest from every neighbour, by sampling.
double OracleAngle(const std::vector<double>& directions) {
  double best = 0, bestClearance = -1;
  // 3600 samples give steps of a tenth of a degree, or pi / 1800 rad.
  for (int i = 0; i < 3600; ++i) {
    const double a = i * Pi / 1800;
    // Two directions are at most pi apart, so 10 is above any real clearance and the first
    // neighbour replaces it.
    double clearance = 10;
    for (double d : directions) {
      // The difference is taken modulo a full turn and then measured the shorter way round, which
      // makes the seam at pi harmless.
      double diff = std::fmod(std::fabs(a - d), 2 * Pi);
      clearance = std::min(clearance, std::min(diff, 2 * Pi - diff));
    }
    if (clearance > bestClearance) {
      bestClearance = clearance;
      best = a;
    }
  }
  return best;
}

// Gives 0 to pi whatever turn the angles are written in: 3.1 and -3.1 differ by 6.2, which leaves
// about 0.08 the other way round.
double AngleBetween(double a, double b) {
  const double diff = std::fmod(std::fabs(a - b), 2 * Pi);
  return std::min(diff, 2 * Pi - diff);
}

}  // namespace

TEST_F(NetworkGeometryTest, LabelAngleAgainstTheOracle) {
  const std::vector<std::vector<double>> cases = {
      {0.3},                                    // one neighbour: opposite
      {0.1, 1.0, 2.0, -2.9, -1.2, -0.4},        // three arterials through one node
      {Pi / 2, Pi / 2, -Pi / 2, 0.2},           // coinciding neighbours
      {Pi - 0.05, -Pi + 0.1, 0.4},              // a gap across the +-pi seam
  };
  for (const auto& c : cases) {
    const double mine = LabelAngle(c);
    // The oracle can be off by its sampling step, so that is the tolerance. AngleBetween is used
    // because the same direction may be written as -pi/4 or as 7 pi/4.
    EXPECT_LE(AngleBetween(mine, OracleAngle(c)), Pi / 1800 + 1e-9);
  }
  // With one neighbour the only gap is the full circle, and its middle lies exactly opposite.
  EXPECT_NEAR(AngleBetween(LabelAngle({0.3}), 0.3), Pi, 1e-12);
  // Two equal gaps: the first in ascending order.
  EXPECT_NEAR(LabelAngle({0, Pi}), Pi / 2, 1e-12);
}

TEST_F(NetworkGeometryTest, OneLabelAngleForTheLinkedCrossing) {
  LayOut();
  // Neighbours north, south, east and west of the crossing, through both
  // copies: four equal gaps, the first from the south toward the east.
  const double a = NodeLabelAngle(net.At(net.NorthSouth, 2));
  // Compared exactly, since both copies lie on one pixel and must place their label the same way.
  EXPECT_EQ(a, NodeLabelAngle(net.At(net.EastWest, 2)));
  // In ascending order the directions are -pi/2, 0, pi/2 and pi. The first of the equal gaps runs
  // from -pi/2 to 0, and its middle is -pi/4.
  EXPECT_NEAR(a, -Pi / 4, 1e-9);
  // The text sits beyond the node in that direction.
  const QPoint t = LabelTextPosition(QPoint(100, 100), 0, QSize(40, 20), 14);
  // Toward the east the text moves by half its width, 20. It is also raised by 7, half of the last
  // argument, at any angle.
  EXPECT_EQ(t, QPoint(120, 100 - 7));
  const QPoint up = LabelTextPosition(QPoint(100, 100), Pi / 2, QSize(40, 20), 14);
  EXPECT_EQ(up, QPoint(100, 100 - 10 - 7));
}

// ---------------------------------------------------------------- vehicle

TEST_F(NetworkGeometryTest, VehiclePolygonFromTheBarbConstruction) {
  const QPoint c(200, 150);
  for (double h : {0.0, Pi / 2, 1.0}) {
    SCOPED_TRACE(h);
    // Headings count clockwise from north, so the sine goes to x and the negated cosine to y,
    // which grows downward. A length of 1 is 16 pixels.
    auto px = [&](double length, double angle) {
      return c + QPoint(int(std::nearbyint(16 * length * std::sin(angle))),
                        int(std::nearbyint(-16 * length * std::cos(angle))));
    };
    const double ten = 10 * Pi / 180;
    // The points run from the tail to the tip, over the two barbs and back to the tip, so that one
    // line draws both shaft and head.
    const std::array<QPoint, 5> p = VehiclePolygon(c, h);
    EXPECT_EQ(p[0], px(1, h + Pi));
    EXPECT_EQ(p[1], px(1, h));
    EXPECT_EQ(p[2], px(0.65, h - ten));
    EXPECT_EQ(p[3], px(0.65, h + ten));
    EXPECT_EQ(p[4], p[1]);
  }
  EXPECT_EQ(VehiclePolygon(c, 0)[1], QPoint(200, 134));  // north is up
  EXPECT_EQ(VehicleCircle(c), QRect(196, 146, 8, 8));
  // Up to 0.3 in the second argument the first heading holds, above it the third one. If the third
  // is NaN, the first is kept.
  EXPECT_EQ(VehicleHeading(0.4, 0.3, 2.0), 0.4);
  EXPECT_EQ(VehicleHeading(0.4, 0.31, 2.0), 2.0);
  EXPECT_EQ(VehicleHeading(0.4, 5, std::nan("")), 0.4);
}

// ---------------------------------------------------------------- map

TEST_F(NetworkGeometryTest, MapResizeKeepsTheAnchorsPixel) {
  LayOut(800, 600);
  const MapPlacement placed{-500, 2000, 0.8};
  const QPoint anchorPixel = view.NetworkToScreen({0, 500});
  // The anchor is kept in picture pixels: (0 + 500) x 0.8 = 400 from the left edge and (2000 -
  // 500) x 0.8 = 1200 from the top.
  const QPoint anchor = MapAnchor(view, placed, anchorPixel);
  EXPECT_EQ(anchor, QPoint(400, 1200));
  const QPoint origin = anchorPixel + QPoint(60, 40);
  // One mouse point is nearer to the anchor than the origin, one is farther away, and one lies on
  // the opposite side.
  for (QPoint mouse : {anchorPixel + QPoint(30, 20), anchorPixel + QPoint(150, 90), anchorPixel - QPoint(80, 50)}) {
    SCOPED_TRACE(testing::Message() << mouse.x() << "," << mouse.y());
    const MapPlacement m = MapResized(view, placed, anchor, origin, mouse);
    // Where the anchor's picture pixel lies now.
    const QPoint now = view.NetworkToScreen({anchor.x() / m.Scale + m.NWX, m.NWY - anchor.y() / m.Scale});
    EXPECT_LE(std::abs(now.x() - anchorPixel.x()), 1);
    EXPECT_LE(std::abs(now.y() - anchorPixel.y()), 1);
    // The scale counts picture pixels per network unit, so it falls as the mouse moves outward and
    // the picture grows. At (30, 20) the distance is half of that at (60, 40), and the scale
    // doubles from 0.8 to 1.6.
    const double ratio = std::hypot(60.0, 40.0) / std::hypot(double(mouse.x() - anchorPixel.x()),
                                                               double(mouse.y() - anchorPixel.y()));
    EXPECT_NEAR(m.Scale, placed.Scale * ratio, 1e-9);
  }
  // No scale: nothing moves.
  const MapPlacement unplaced{1, 2, 0};
  EXPECT_EQ(MapResized(view, unplaced, anchor, origin, origin + QPoint(5, 5)), unplaced);
  // The move follows the mouse.
  const MapPlacement moved = MapMoved(placed, QPoint(10, 10), QPoint(30, 0), view.Scale);
  // Moving right by 20 pixels shifts the map east by 20 / scale; moving up by 10 shifts it north,
  // toward larger Y.
  EXPECT_NEAR(moved.NWX, -500 + 20 / view.Scale, 1e-9);
  EXPECT_NEAR(moved.NWY, 2000 + 10 / view.Scale, 1e-9);
}

TEST_F(NetworkGeometryTest, MapGesturesAndEscape) {
  LayOut(800, 600);
  const MapPlacement placed{-500, 2000, 0.8};
  MapGestureState g;
  // Not armed: a press is no map gesture.
  EXPECT_FALSE(g.Press(view, placed, QPoint(5, 5)));
  EXPECT_EQ(g.Escape(), EscapeAction::Nothing);
  // Move: the press pushes, Escape takes the step back.
  g.ArmMove();
  // True means that a gesture has started and an undo step belongs to it, which is why Escape then
  // answers UndoOwnStep.
  EXPECT_TRUE(g.Press(view, placed, QPoint(5, 5)));
  EXPECT_EQ(g.Gesture, NetworkGesture::MoveMap);
  EXPECT_TRUE(g.Running());
  EXPECT_EQ(g.Escape(), EscapeAction::UndoOwnStep);
  EXPECT_EQ(g.Gesture, NetworkGesture::None);
  // Resize: the first press sets the anchor, Escape between the presses
  // only disarms.
  g.ArmResize();
  // False because this press only fixes the anchor. No undo step belongs to it yet, so Escape has
  // nothing to take back.
  EXPECT_FALSE(g.Press(view, placed, QPoint(50, 50)));
  EXPECT_TRUE(g.AwaitingResizePress());
  EXPECT_EQ(g.Escape(), EscapeAction::Disarm);
  EXPECT_EQ(g.Arm, MapArm::None);
  g.ArmResize();
  g.Press(view, placed, QPoint(50, 50));
  EXPECT_TRUE(g.Press(view, placed, QPoint(90, 80)));
  EXPECT_EQ(g.Gesture, NetworkGesture::ResizeMap);
  // At the press point the distance ratio is 1, so the placement must come back exactly equal.
  EXPECT_EQ(g.Drag(view, QPoint(90, 80)), placed);  // at the press point nothing changed
  g.End();
  EXPECT_FALSE(g.Running());
  // A map without a scale starts nothing.
  g.ArmMove();
  EXPECT_FALSE(g.Press(view, MapPlacement{0, 0, 0}, QPoint(5, 5)));
  // Stored values that are not finite read as not placed.
  NetworkParmRecord parms{};
  // One bad value is enough to discard the whole placement, whose zero scale then also keeps
  // gestures from starting.
  parms.MapImagePixelsPerUnit = std::nanf("");
  parms.MapImageNWX = INFINITY;
  EXPECT_EQ(StoredMapPlacement(parms), (MapPlacement{0, 0, 0}));
}

// ---------------------------------------------------------------- zoom

TEST_F(NetworkGeometryTest, WheelZoomRules) {
  const int last = int(ZoomBoxItems().size()) - 1;
  // 20% is the lowest entry above fit at index 0, so another step down would turn a zoom out into
  // a fit.
  EXPECT_EQ(WheelZoomSteps(Zoom("20%"), false), 0);  // never to fit
  EXPECT_EQ(WheelZoomSteps(Zoom("25%"), false), -1);
  EXPECT_EQ(WheelZoomSteps(last, true), 0);
  EXPECT_EQ(WheelZoomSteps(Zoom("100%"), true), 1);
  // From fit itself the wheel works in both directions.
  EXPECT_EQ(WheelZoomSteps(0, true), 1);
  EXPECT_EQ(WheelZoomSteps(0, false), -1);
  // From fit the steps count from 100 %.
  EXPECT_EQ(view.StepZoom(0, 1), Zoom("125%"));
  EXPECT_FALSE(view.ScaleToFit);
  EXPECT_EQ(view.ScalingFactor, 125);
  // The step counts from the index passed in. Index 0 again means 100 %, although the view was
  // left at 125 % just before, so the result is 80 and not 100.
  EXPECT_EQ(view.StepZoom(0, -1), Zoom("80%"));
  EXPECT_EQ(view.ScalingFactor, 80);
  // The zoom box's choice: one step from the current zoom about the mouse.
  const ScaleChoice c = DecideScaleChoice(Zoom("150%"), false, 125, true);
  EXPECT_TRUE(c.AboutMouse);
  EXPECT_EQ(c.Steps, 1);
  EXPECT_FALSE(DecideScaleChoice(Zoom("150%"), false, 125, false).AboutMouse);
  // 200% is more than one step away from 125, so it is set directly and not zoomed about the
  // mouse.
  EXPECT_FALSE(DecideScaleChoice(Zoom("200%"), false, 125, true).AboutMouse);
  // From fit to 20 %: set, not stepped from 100 %.
  const ScaleChoice first = DecideScaleChoice(Zoom("20%"), true, 100, true);
  EXPECT_FALSE(first.AboutMouse);
  EXPECT_EQ(first.Percent, 20);
  const ScaleChoice fit = DecideScaleChoice(0, false, 125, true);
  EXPECT_TRUE(fit.Fit);
  EXPECT_FALSE(fit.AboutMouse);
}

TEST_F(NetworkGeometryTest, ZoomAboutAPointKeepsItUnderTheMouse) {
  LayOut(500, 400);
  int index = 0;
  NetworkViewport vp{500, 400, 0, 0};
  // The steps share one view, index and viewport, so an error in one step would carry over into
  // the next.
  for (int steps : {1, 1, 3, -2, 1}) {
    SCOPED_TRACE(steps);
    // The mouse stays at (123, 321) in the window; the scroll position turns that into paint box
    // pixels.
    const QPoint mouse(vp.ScrollX + 123, vp.ScrollY + 321);
    const NetworkPoint under = view.ScreenToNetwork(mouse);
    const NetworkFit fit = view.ZoomAboutPoint(vp, mouse, steps, index);
    ASSERT_TRUE(fit.Scroll.has_value());
    vp.ScrollX = fit.Scroll->x();
    vp.ScrollY = fit.Scroll->y();
    const QPoint now = view.NetworkToScreen(under) - QPoint(vp.ScrollX, vp.ScrollY);
    EXPECT_LE(std::abs(now.x() - 123), 1);
    EXPECT_LE(std::abs(now.y() - 321), 1);
  }
  // The net sum is four steps up. The index began at 0, which counts from 100 %, and four entries
  // above that is 200 %.
  EXPECT_EQ(index, Zoom("200%"));
}

// ---------------------------------------------------------------- placement

TEST_F(NetworkGeometryTest, StoredPlacementIsClampedOrIgnored) {
  NetworkParmRecord& parms = NetworkParms();
  EXPECT_FALSE(NetworkViewPlacement(parms, QSize(800, 600)).has_value());  // nothing stored
  StoreNetworkViewPlacement(parms, QRect(10, 20, 300, 200), 0, false, 150);
  // Bounds are stored as edges, not as sizes: left 10 plus width 300 gives right 310.
  EXPECT_EQ(parms.NetworkViewBounds[2], 310);
  EXPECT_EQ(parms.NetworkViewZoomIndex, Zoom("150%"));
  auto p = NetworkViewPlacement(parms, QSize(800, 600));
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->ApplyBounds);
  EXPECT_EQ(p->Bounds, QRect(10, 20, 300, 200));
  EXPECT_TRUE(p->ApplyZoom);
  EXPECT_EQ(p->ZoomIndex, Zoom("150%"));
  // Minimised: the bounds stay, the state is kept.
  StoreNetworkViewPlacement(parms, QRect(0, 0, 5, 5), 1, true, 100);
  EXPECT_EQ(parms.NetworkViewBounds[2], 310);
  // Fit is stored as index 0 and takes precedence over the percentage passed beside it.
  EXPECT_EQ(parms.NetworkViewZoomIndex, 0);
  EXPECT_EQ(parms.NetworkViewWindowState, 1);
  // Off the main window: left and top at most 7/8, right and bottom at
  // least 1/8 of its client area.
  parms.NetworkViewWindowState = 0;
  parms.NetworkViewBounds[0] = 900;
  parms.NetworkViewBounds[1] = 700;
  parms.NetworkViewBounds[2] = 1200;
  parms.NetworkViewBounds[3] = 1000;
  p = NetworkViewPlacement(parms, QSize(800, 600));
  // 7/8 of 800 is 700 and 7/8 of 600 is 525, so a strip of the window stays within reach.
  EXPECT_EQ(p->Bounds.topLeft(), QPoint(700, 525));
  parms.NetworkViewBounds[0] = -400;
  parms.NetworkViewBounds[1] = -300;
  parms.NetworkViewBounds[2] = 50;
  parms.NetworkViewBounds[3] = 40;
  p = NetworkViewPlacement(parms, QSize(800, 600));
  // The right and bottom edges are raised to 100 and 75, an eighth of the client area. QRect built
  // from two points includes its last pixel, hence 99 and 74.
  EXPECT_EQ(p->Bounds, QRect(QPoint(-400, -300), QPoint(99, 74)));
  // Damaged values are not applied.
  parms.NetworkViewBounds[2] = -500;  // left of its left edge
  parms.NetworkViewZoomIndex = 200;
  parms.NetworkViewWindowState = 9;
  p = NetworkViewPlacement(parms, QSize(800, 600));
  ASSERT_TRUE(p.has_value());
  // Each stored value is judged by itself: an unknown window state reads as 0, while bad bounds
  // and a bad zoom index are each left out.
  EXPECT_EQ(p->WindowState, 0);
  EXPECT_FALSE(p->ApplyBounds);
  EXPECT_FALSE(p->ApplyZoom);
  // The right edge is made valid again so that the left edge alone causes the refusal.
  parms.NetworkViewBounds[2] = 50;
  parms.NetworkViewBounds[0] = INT32_MAX;
  p = NetworkViewPlacement(parms, QSize(800, 600));
  EXPECT_FALSE(p->ApplyBounds);
}

}  // namespace wl
