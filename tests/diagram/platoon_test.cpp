#include "diagram/platoon.h"

#include "model/capacity.h"
#include "model/lists.h"
#include "model/network.h"

#include "model/documentfixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

namespace {

class Platoon : public DocumentTest {
protected:
  // An arterial of n intersections 1000 ft apart: one lane per approach,
  // no turns, 50 % splits, 80 s cycle, everything at the through volume v.
  TDiagramForm* artery(int n, int v) {
    TDiagramForm* w = makeArtery(n);
    w->FDiagramParms.DiagramType = DTPlatoonProgression;
    for (IntersectionLink* node = w->FFirstIntersection; node; node = node->Next) {
      node->Parameters().Record.Distance = 1000;
      for (int k = 0; k < 4; ++k) {
        ApproachRecord& a = node->Parameters().Record.Approaches[k];
        a.LaneGroups[LGLeft].Lanes = 0;
        a.LaneGroups[LGRight].Lanes = 0;
        for (auto& t : node->Parameters().Timings) {
          t.Approaches[k].LeftTurnPhasing = LTPNone;
          for (auto& s : t.Approaches[k].Splits) s.Split = 0;
          t.Approaches[k].Splits[MVThrough].Split = 50;
          t.Approaches[k].Volumes[LGThrough].Volume = uint16_t(v);
          t.Approaches[k].DesignSpeed = 30;
        }
      }
    }
    return w;
  }

  static FlowSteps pulse(int from, int to, int32_t flow) {
    FlowSteps a{};
    for (int s = from; s <= to; ++s) a[size_t(s)] = flow;
    return a;
  }
};

class RecordingVisitor : public PlatoonVisitor {
public:
  std::vector<PlatoonStop> Links, Queues;
  std::vector<PlatoonContext> QueueContexts;
  void queue(const PlatoonContext& c, int, const PlatoonStop& s) override {
    Queues.push_back(s);
    QueueContexts.push_back(c);
  }
  void link(const PlatoonContext&, int, const PlatoonStop& s) override { Links.push_back(s); }
};

}  // namespace

// A platoon of 15 steps at 1800 veh/h leaves a signal; Robertson's model
// shifts it by 0.8 of the travel time and smooths it geometrically with
// F = 1 / (1 + 0.35 t).
TEST_F(Platoon, DispersionFollowsRobertsonsShape) {
  struct Case {
    double feet, mph;
  };
  const Case cases[] = {{500, 30}, {1000, 30}, {1320, 25}, {2000, 45}, {3000, 50}, {600, 10}};
  const double cycle = 80;
  const FlowSteps input = pulse(1, 15, 1800);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.feet << " ft at " << k.mph << " mph");
    const DispersionLink link{cycle, k.mph, 0.35, 1.0e9};
    FlowSteps out{};
    DispersePlatoon(link, input, out, 60, k.feet);
    const double travel = k.feet / (k.mph * 5280 / 3600);  // s
    const double t = 0.8 * travel / (cycle / 60);           // steps
    const double f = 1 / (1 + 0.35 * t);
    const int onset = (int(std::nearbyint(t)) % 60) + 1;
    // Each rounding error decays by 1 - F per step.
    const double tolerance = 0.5 / f + 1;
    for (int j = 0; j < 15; ++j)
      EXPECT_NEAR(out[size_t(onset + j)], 1800 * (1 - std::pow(1 - f, j + 1)), tolerance) << j;
    const double peak = 1800 * (1 - std::pow(1 - f, 15));
    // The tail decays until the next platoon, round the cycle.
    for (int m = 1; m <= 45; ++m)
      EXPECT_NEAR(out[size_t((onset + 13 + m) % 60 + 1)], peak * std::pow(1 - f, m), tolerance) << m;
    int64_t total = 0;
    for (int s = 1; s <= 60; ++s) total += out[size_t(s)];
    EXPECT_NEAR(double(total), 15 * 1800.0, 15 * 1800.0 * 0.01);
  }
}

TEST_F(Platoon, DispersionBeyondTheMaximumDistanceIsAShift) {
  // 20 s at 30 mph = 880 ft of dispersion; the remaining 1320 ft only shift.
  const DispersionLink link{80, 30, 0.35, 30 * 22.0 / 15 * 20};
  const FlowSteps input = pulse(5, 20, 1500);
  FlowSteps dispersed{}, out{};
  DispersePlatoon(link, input, dispersed, 60, 880);
  DispersePlatoon(link, input, out, 60, 2200);
  const int shift = int(std::nearbyint(1320 * 0.681818 * 48 / (80 * 30.0)));
  for (int s = 1; s <= 60; ++s) EXPECT_EQ(out[size_t((s - 1 + shift) % 60 + 1)], dispersed[size_t(s)]) << s;

  // No speed: nothing moves and nothing divides by zero.
  for (double speed : {0.0, -5.0, 1e-300}) {
    const DispersionLink still{80, speed, 0.35, 0};
    DispersePlatoon(still, input, out, 60, 1000);
    EXPECT_EQ(out, input) << speed;
  }
}

TEST_F(Platoon, QueueAndDeparturesAtASignal) {
  FlowProfile p;
  for (int s = 1; s <= 60; ++s) {
    p.Arrivals[size_t(s)] = 600;
    p.Capacity[size_t(s)] = s <= 30 ? 1800 : 0;
  }
  ZeroQueue z = FindZeroQueueStep(p, 60);
  EXPECT_EQ(z.Step, 31);
  EXPECT_EQ(z.Residual, 0);
  EXPECT_EQ(z.Largest, 30 * 600 + 14 * 600);  // red, then green until the queue clears in step 15
  ComputeDepartureProfile(p, 60);
  for (int s = 1; s <= 60; ++s) EXPECT_EQ(p.Departures[size_t(s)], s <= 15 ? 1800 : s <= 30 ? 600 : 0) << s;

  // Oversaturated: a queue is left every cycle, the green runs full.
  for (int s = 1; s <= 60; ++s) p.Arrivals[size_t(s)] = 1000;
  z = FindZeroQueueStep(p, 60);
  EXPECT_EQ(z.Residual, 60 * 1000 - 30 * 1800);
  ComputeDepartureProfile(p, 60);
  for (int s = 1; s <= 60; ++s) EXPECT_EQ(p.Departures[size_t(s)], s <= 30 ? 1800 : 0) << s;

  // No red at all: step 1, nothing queued.
  for (int s = 1; s <= 60; ++s) p.Capacity[size_t(s)] = 1800;
  z = FindZeroQueueStep(p, 60);
  EXPECT_EQ(z.Step, 1);
  EXPECT_EQ(z.Residual, 0);
  EXPECT_EQ(z.Largest, 0);
}

TEST_F(Platoon, DensityClasses) {
  const FlowClasses c = MakeFlowClasses(1900);
  EXPECT_EQ(c.Minimum, 76);
  const int32_t flows[] = {0, 76, 77, 380, 381, 760, 761, 1140, 1141, 1520, 1521, 1900, 5000};
  const int classes[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5};
  for (size_t i = 0; i < std::size(flows); ++i) EXPECT_EQ(FlowClassOf(c, flows[i]), classes[i]) << flows[i];
  EXPECT_EQ(DischargeClass(1900, 1900), 5);
  EXPECT_EQ(DischargeClass(0.5, 1900), 5);
  EXPECT_EQ(DischargeClass(1900, 0), 1);
}

TEST_F(Platoon, CapacityFollowsTheGreen) {
  TDiagramForm* w = artery(2, 400);
  IntersectionLink* node = w->FFirstIntersection;
  PlatoonContext c = MakePlatoonContext(w);
  FlowProfile p;
  BuildCapacityProfile(c, node, 0, p, false, LGThrough);
  // Green from 0 %, 3 s start-up lost: steps 3..30 of 60 at 80 s.
  const int sat = ComputeSaturationFlows(w->ArterialParms(), node->Parameters().Record, node->Parameters().Timings[0],
                                         80, 0, false, true)
                      .Flows[LGThrough];
  EXPECT_EQ(sat, 1900);
  for (int s = 1; s <= 60; ++s) EXPECT_EQ(p.Capacity[size_t(s)], s >= 3 && s <= 30 ? sat : 0) << s;

  // A half cycle repeats its own 30 steps.
  node->Parameters().Timings[0].AdjustedCycle = ACHalf;
  BuildCapacityProfile(c, node, 0, p, false, LGThrough);
  for (int s = 1; s <= 30; ++s) EXPECT_EQ(p.Capacity[size_t(s)], p.Capacity[size_t(s + 30)]) << s;
  // A full split never stops the traffic.
  node->Parameters().Timings[0].Approaches[0].Splits[MVThrough].Split = 100;
  BuildCapacityProfile(c, node, 0, p, false, LGThrough);
  for (int s = 1; s <= 60; ++s) EXPECT_EQ(p.Capacity[size_t(s)], sat);
}

TEST_F(Platoon, PermittedLeftTurnsFindGapsInTheOpposingFlow) {
  struct Case {
    int opposingLanes;
    float opposingSpeed;
    double a, b;
  };
  const Case cases[] = {{1, 45, 0.71, -0.0244}, {2, 45, 0.83, -0.0101}, {2, 35, 1.22, -0.00066}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.opposingLanes << " lanes at " << k.opposingSpeed);
    ResetDiagramDocument();
    TDiagramForm* w = artery(2, 500);
    IntersectionLink* node = w->FFirstIntersection;
    auto& r = node->Parameters().Record;
    auto& t = node->Parameters().Timings[0];
    r.Approaches[0].LaneGroups[LGLeft].Lanes = 1;
    r.Approaches[0].PermittedLeft = 1;
    t.Approaches[0].Volumes[LGLeft].Volume = 100;
    r.Approaches[1].LaneGroups[LGThrough].Lanes = uint16_t(k.opposingLanes);
    t.Approaches[1].DesignSpeed = k.opposingSpeed;
    PlatoonContext c = MakePlatoonContext(w);
    FlowProfile left, opposing;
    BuildCapacityProfile(c, node, 0, left, false, LGLeft);
    const int sL = ComputeSaturationFlows(w->ArterialParms(), r, t, 80, 0, false, true).Flows[LGLeft];
    EXPECT_EQ(sL, 1805);
    // The opposing through traffic: 500 veh/h arriving evenly.
    for (int s = 1; s <= 60; ++s) opposing.Arrivals[size_t(s)] = 500;
    BuildCapacityProfile(c, node, 1, opposing, false, LGThrough);
    ComputeDepartureProfile(opposing, 60);
    int checked = 0;
    for (int s = 1; s <= 60; ++s) {
      if (left.Capacity[size_t(s)] == 0) continue;
      const double v = opposing.Departures[size_t(s)];
      const double expected = v > 0 ? std::min<double>(sL, std::nearbyint(sL * std::exp(k.b * std::pow(v, k.a)))) : sL;
      EXPECT_EQ(left.Capacity[size_t(s)], expected) << s;
      ++checked;
    }
    EXPECT_GT(checked, 20);
  }
}

TEST_F(Platoon, StepCountsOfMixedCycles) {
  EXPECT_EQ(CommonFlowSteps(60, 30), 60);
  EXPECT_EQ(CommonFlowSteps(60, 120), 120);
  EXPECT_EQ(CommonFlowSteps(120, 90), 360);
  TDiagramForm* w = artery(4, 300);
  w->FArterial.Directions[0].ShowFlow = SFAll;
  const uint8_t cycles[] = {ACFull, ACHalf, ACTwoThirds, ACThreeHalves};
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Timings[0].AdjustedCycle = cycles[i++];
  RecordingVisitor v;
  ASSERT_TRUE(WalkPlatoonDirection(*w, 0, v));
  ASSERT_EQ(v.Links.size(), 3u);
  EXPECT_EQ(v.Links[0].Steps.N, 60);
  EXPECT_EQ(v.Links[1].Steps.N, 60);
  EXPECT_EQ(v.Links[2].Steps.N, 120);
  EXPECT_TRUE(v.Links[2].StepsGrew);
  EXPECT_EQ(v.Queues.back().Steps.N, 360);
  EXPECT_EQ(v.Queues.back().Steps.Last, 360);

  // Alternating display: the reverse direction one cycle up, every two cycles.
  const FlowStepFrame reverse = InitialFlowStepFrame(SFAlternating, 1);
  EXPECT_EQ(reverse.Offset, 59);
  EXPECT_EQ(reverse.Repeat, 120);
  const FlowStepFrame two = InitialFlowStepFrame(SFAlternate2, 1);
  EXPECT_EQ(two.N, 120);
  EXPECT_EQ(two.Repeat, 240);
  EXPECT_EQ(two.Offset, 119);
}

TEST_F(Platoon, FlowIsCarriedDownstream) {
  TDiagramForm* w = artery(3, 600);
  w->FArterial.Directions[1].ShowFlow = SFAll;
  RecordingVisitor v;
  ASSERT_TRUE(WalkPlatoonDirection(*w, 1, v));
  ASSERT_EQ(v.Links.size(), 2u);
  // The reverse direction starts at the last intersection.
  EXPECT_EQ(v.Links[0].Node, w->FLastIntersection);
  EXPECT_EQ(v.Links[0].Length, 1000);
  // Every vehicle that arrives leaves: volumes are kept along the artery.
  for (const PlatoonStop& s : v.Links) {
    int64_t total = 0;
    for (int i = 1; i <= 60; ++i) total += s.Main.Departures[size_t(i)];
    EXPECT_NEAR(double(total), 60 * 600.0, 60 * 600.0 * 0.01);
  }
  // A one-way arterial against the direction, or no flow shown: no walk.
  w->FArterial.Directions[1].ShowFlow = SFNo;
  EXPECT_FALSE(WalkPlatoonDirection(*w, 1, v));
  w->FArterial.Directions[1].ShowFlow = SFAll;
  w->ArterialParms().OneWay = 1;
  EXPECT_FALSE(WalkPlatoonDirection(*w, 1, v));
}

TEST_F(Platoon, QueuesStayFiniteAtLowSpeeds) {
  for (float speed : {30.0f, 9.0f, 5.0f, 0.5f, 0.0f}) {
    SCOPED_TRACE(speed);
    ResetDiagramDocument();
    TDiagramForm* w = artery(3, 900);
    w->FArterial.Directions[0].ShowFlow = SFAll;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      for (auto& t : n->Parameters().Timings) t.Approaches[0].DesignSpeed = speed;
    RecordingVisitor v;
    ASSERT_TRUE(WalkPlatoonDirection(*w, 0, v));
    // A link without speed is not drawn.
    EXPECT_EQ(v.Links.size(), speed > 0 ? 2u : 0u);
    size_t slices = 0;
    for (size_t i = 0; i < v.Queues.size(); ++i) {
      const QueueGeometry q = ComputeLinkQueue(v.QueueContexts[i], *w, 0, v.Queues[i], 25.0 * (80.0 / 60) / 3600, 1900);
      for (const QueueSlice& s : q.Slices) {
        EXPECT_TRUE(std::isfinite(s.BackAfter) && std::isfinite(s.FrontAfter));
        EXPECT_GE(s.BackAfter, 0);
        EXPECT_LE(s.BackAfter, 1000);
      }
      for (const QueueDischarge& d : q.Discharges) EXPECT_TRUE(std::isfinite(d.EndStep));
      slices += q.Slices.size();
    }
    if (speed >= 30) {
      EXPECT_GT(slices, 0u);
    }
    if (speed <= 0) {
      EXPECT_EQ(slices, 0u);
    }
  }
}

TEST_F(Platoon, NoArrivalsNoQueue) {
  TDiagramForm* w = artery(3, 0);
  w->FArterial.Directions[0].ShowFlow = SFAll;
  RecordingVisitor v;
  ASSERT_TRUE(WalkPlatoonDirection(*w, 0, v));
  ASSERT_FALSE(v.Queues.empty());
  const QueueGeometry q = ComputeLinkQueue(v.QueueContexts[0], *w, 0, v.Queues[0], 0.01, 1900);
  EXPECT_EQ(q.LaneGroup, -1);
  EXPECT_TRUE(q.Slices.empty());
}

// ---- The picture ----------------------------------------------------------

#include "diagram/platoondrawing.h"
#include "rendertestsupport.h"

#include <QPainter>
#include <functional>
#include <string_view>

namespace {

constexpr uint32_t kClassRefs[5] = {0x00200000, 0x00400000, 0x00600000, 0x00800000, 0x00A00000};
constexpr uint32_t kThroughQueueRef = 0x000000FF;

class PlatoonDrawing : public wl::test::TwoSignalFixture {
protected:
  void SetUp() override {
    TwoSignalFixture::SetUp();
    for (int k = 0; k < 5; ++k) DiagramColors[size_t(DCSaturation0 + k)] = kClassRefs[k];
    DiagramColors[DCThroughQueue] = kThroughQueueRef;
    LayoutPrefs.PlatoonFlowFlags = 1;  // solid fills, smooth
    LayoutPrefs.FlowFillColouring = 0;  // class colours
    diagram->FDiagramParms.DiagramType = DTPlatoonProgression;
    diagram->FArterial.Directions[0].ShowFlow = SFAll;
    diagram->FArterial.Directions[1].ShowFlow = SFNo;
    for (IntersectionLink* n = first(); n; n = n->Next)
      n->Parameters().Timing(0)->Approaches[0].Volumes[LGThrough].Volume = 600;
  }

  QImage render(std::vector<DrawItem>* recorded = nullptr) {
    QImage img = wl::test::blankImage(*diagram, 96);
    QPainter p(&img);
    PainterCanvas canvas(p, false, wl::test::refColor(DiagramColors[DCBackground]));
    DiagramFrame frame;
    if (recorded) {
      RecordingCanvas rec(&canvas);
      RenderDiagram(*diagram, rec, DrawingTarget{DrawingKind::Screen, TraitsOfPainter(p), {}}, frame);
      *recorded = rec.items();
    } else {
      RenderDiagram(*diagram, canvas, DrawingTarget{DrawingKind::Screen, TraitsOfPainter(p), {}}, frame);
    }
    frame_ = frame;
    return img;
  }

  int classPixels(const QImage& img, QRect r) {
    int n = 0;
    for (uint32_t ref : kClassRefs) n += wl::test::countColor(img, r, wl::test::refColor(ref));
    return n;
  }

  int columnX(const IntersectionLink* n) const { return wl::test::columnX(frame_, n); }

  DiagramFrame frame_;
};

}  // namespace

TEST_F(PlatoonDrawing, FlowIsPaintedBetweenTheColumnsOfItsDirection) {
  const QImage img = render();
  const FrameRectangle& plot = frame_.PlotRect;
  const int x0 = columnX(first()), x1 = columnX(second());
  const QRect between(x0 + frame_.ColumnHalfSpan, plot.top, x1 - x0 - 2 * frame_.ColumnHalfSpan, plot.height());
  EXPECT_GT(classPixels(img, between), between.width() * between.height() / 20);
  // Nothing before the first signal of the direction.
  EXPECT_EQ(classPixels(img, QRect(plot.left, plot.top, x0 - frame_.ColumnHalfSpan - plot.left, plot.height())), 0);
  // The reverse direction, switched off, has nothing to paint either.
  diagram->FArterial.Directions[0].ShowFlow = SFNo;
  EXPECT_EQ(classPixels(render(), between), 0);
}

TEST_F(PlatoonDrawing, QueuesStandUpstreamOfTheStopLine) {
  std::vector<DrawItem> items;
  render(&items);
  int slices = 0;
  const QColor queue = wl::test::refColor(kThroughQueueRef);
  for (const DrawItem& item : items) {
    if (item.Kind != DrawItem::ItemPolygon || item.Color.rgb() != queue.rgb()) continue;
    ++slices;
    for (const QPoint& p : item.Points) {
      EXPECT_LE(p.x(), columnX(second()));
      EXPECT_GE(p.x(), columnX(first()) - frame_.ColumnHalfSpan);
    }
  }
  EXPECT_GT(slices, 0);
}

TEST_F(PlatoonDrawing, AStandingLinkIsNotDrawn) {
  for (float speed : {0.0f, -3.0f})
    for (IntersectionLink* n = first(); n; n = n->Next) n->Parameters().Timing(0)->Approaches[0].DesignSpeed = speed;
  const QImage img = render();
  const FrameRectangle& plot = frame_.PlotRect;
  EXPECT_EQ(classPixels(img, QRect(plot.left, plot.top, plot.width(), plot.height())), 0);
}

// A window's back buffer takes the flow straight into its pixels; other
// devices get the same tiles through the painter. Both must give one picture,
// for every fill option, repetition and clip.
TEST_F(PlatoonDrawing, ImageBuffersGetTheSamePictureAsOtherDevices) {
  struct Case {
    uint8_t flags;  // bit 0 solid fills, bit 1 time-space blocks
    uint8_t colouring;
    uint8_t reverseShow;
  };
  const Case cases[] = {{1, 0, SFAll},         {1, 1, SFAlternating}, {0, 0, SFAll}, {3, 2, SFAll},
                        {2, 1, SFAlternate2}, {3, 0, SFAlternating}};
  for (IntersectionLink* n = first(); n; n = n->Next)
    n->Parameters().Timing(0)->Approaches[1].Volumes[LGThrough].Volume = 900;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int(k.flags) << " colouring " << int(k.colouring) << " show "
                                    << int(k.reverseShow));
    LayoutPrefs.PlatoonFlowFlags = k.flags;
    LayoutPrefs.FlowFillColouring = k.colouring;
    diagram->FArterial.Directions[1].ShowFlow = k.reverseShow;
    QImage images[2];
    const QImage::Format formats[2] = {QImage::Format_RGB32, QImage::Format_ARGB32};
    for (int i = 0; i < 2; ++i) {
      images[i] = wl::test::blankImage(*diagram, 96).convertToFormat(formats[i]);
      QPainter p(&images[i]);
      PainterCanvas canvas(p, false, wl::test::refColor(DiagramColors[DCBackground]));
      DiagramFrame frame;
      RenderDiagram(*diagram, canvas, DrawingTarget{DrawingKind::Screen, TraitsOfPainter(p), {}}, frame);
      // A drag's redraw of the reverse flow, clipped to part of the plot.
      const FrameRectangle& plot = frame.PlotRect;
      p.setClipRect(QRect(plot.left + 7, plot.top + 11, plot.width() / 2, plot.height() / 2));
      DrawPlatoonFlowDiagram(canvas, *diagram, frame, false, second(), 1);
    }
    const QImage direct = images[0];
    const QImage painted = images[1].convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(direct.size(), painted.size());
    int differing = 0;
    for (int y = 0; y < direct.height(); ++y)
      for (int x = 0; x < direct.width(); ++x) differing += direct.pixel(x, y) != painted.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(classPixels(direct, direct.rect()), 0);
  }
}
// Smooth contours run with the platoon from strip to strip: the lower edge
// of the first platoon above the plot bottom only rises downstream, never
// stepping back at a strip edge.
TEST_F(PlatoonDrawing, SmoothContoursJoinAtStripEdges) {
  LayoutPrefs.PlatoonFlowFlags = 1;
  const QImage img = render();
  const int x0 = columnX(first()) + frame_.ColumnHalfSpan, x1 = columnX(second()) - frame_.ColumnHalfSpan;
  const QColor background = wl::test::refColor(DiagramColors[DCBackground]);
  int previous = -1, rises = 0;
  // The upstream half, clear of the queue at the stop line.
  for (int x = x0 + 1; x < (x0 + x1) / 2; ++x) {
    // The first row from the bottom where the colour changes.
    int edge = -1;
    for (int y = frame_.PlotRect.bottom - 2; y > frame_.PlotRect.top && edge < 0; --y)
      if (img.pixel(x, y) != img.pixel(x, y + 1)) edge = y;
    ASSERT_GE(edge, 0) << x;
    EXPECT_EQ(img.pixelColor(x, edge + 1).rgb(), background.rgb()) << x;
    if (previous >= 0) {
      EXPECT_LE(edge, previous + 1) << "at x " << x;
      rises += edge < previous;
    }
    previous = edge;
  }
  EXPECT_GT(rises, 3);
}

// While an offset is dragged only the flow from the moved signal on is drawn
// again, over the old picture: between the columns it must leave the flow of
// the new timing, old flow and queues gone.
TEST_F(PlatoonDrawing, RedrawFromAMovedSignalMatchesAFreshDrawing) {
  LayoutPrefs.FlowFillColouring = 1;
  QImage dragged = render();
  const QImage old = dragged;
  const DiagramFrame before = frame_;
  second()->Parameters().Timing(0)->Offset = 45.0f;
  {
    QPainter p(&dragged);
    PainterCanvas canvas(p, false, wl::test::refColor(DiagramColors[DCBackground]));
    const FrameRectangle& plot = before.PlotRect;
    p.setClipRect(QRect(plot.left, plot.top, plot.width(), plot.height()));
    DrawPlatoonFlowDiagram(canvas, *diagram, before, false, first(), 0);
  }
  // The whole diagram of the new timing, and its flow alone: where the two
  // agree no label or line lies over the flow.
  const QImage fresh = render();
  QImage flow = wl::test::blankImage(*diagram, 96);
  {
    QPainter p(&flow);
    PainterCanvas canvas(p, false, wl::test::refColor(DiagramColors[DCBackground]));
    DrawPlatoonFlowDiagram(canvas, *diagram, frame_, true, nullptr, -1);
  }
  const FrameRectangle& plot = frame_.PlotRect;
  const int x0 = columnX(first()) + frame_.ColumnHalfSpan, x1 = columnX(second()) - frame_.ColumnHalfSpan;
  int compared = 0, differing = 0, changed = 0;
  for (int y = plot.top; y < plot.bottom; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (fresh.pixel(x, y) != flow.pixel(x, y)) continue;
      ++compared;
      differing += dragged.pixel(x, y) != fresh.pixel(x, y);
      changed += old.pixel(x, y) != fresh.pixel(x, y);
    }
  EXPECT_GT(compared, (x1 - x0) * plot.height() * 9 / 10);
  EXPECT_EQ(differing, 0);
  // The offset did change the flow there.
  EXPECT_GT(changed, compared / 20);
}

// Colours and classes round their halves to even, as every rounding of the
// drawing does.
TEST_F(PlatoonDrawing, BlendsAndFlowClassesRoundHalvesToEven) {
  const QColor mixed = BlendColors(QColor(0, 0, 0), QColor(1, 3, 5), 0.5);
  EXPECT_EQ(mixed, QColor(0, 2, 2));  // 0.5, 1.5 and 2.5
  const FlowClasses c = MakeFlowClasses(1900);  // class 0 up to 76
  EXPECT_FALSE(FlowColor(c, 76.5, 0, 8, false).isValid());
  EXPECT_EQ(FlowColor(c, 77.5, 0, 8, false), wl::test::refColor(kClassRefs[0]));
}

// A view keeps the flow it drew for its next drawing. Whatever input of the
// picture changes, the view's drawings right after the change, and those
// after them that draw from what was kept, are pixel for pixel the drawing
// of a frame that keeps nothing; so is a drag's redraw and an export made
// through the view's frame.
TEST_F(PlatoonDrawing, AKeptFlowIsAlwaysTheFreshOne) {
  diagram->FArterial.Directions[1].ShowFlow = SFAll;
  for (IntersectionLink* n = first(); n; n = n->Next)
    n->Parameters().Timing(0)->Approaches[1].Volumes[LGThrough].Volume = 900;
  // A second plan of another cycle and other offsets.
  NetworkTimingPlans().push_back(NetworkTimingPlans()[0]);
  NetworkTimingPlans()[1].CycleLength = 80.0f;
  diagram->FTimingPlanLayouts.push_back(diagram->FTimingPlanLayouts[0]);
  for (IntersectionLink* n = first(); n; n = n->Next) {
    n->Parameters().Timings.push_back(n->Parameters().Timings[0]);
    n->Parameters().Timings[1].Offset += 35.0f;
  }
  const QColor background = wl::test::refColor(DiagramColors[DCBackground]);
  DrawingKind kind = DrawingKind::Screen;
  const IntersectionLink* dragged = nullptr;  // a drag's redraw from this signal on
  auto draw = [&](DiagramFrame& frame) {
    QImage img = wl::test::blankImage(*diagram, 96);
    QPainter p(&img);
    PainterCanvas canvas(p, false, background);
    RenderDiagram(*diagram, canvas, DrawingTarget{kind, TraitsOfPainter(p), {}}, frame);
    if (dragged) {
      const FrameRectangle& plot = frame.PlotRect;
      p.setClipRect(QRect(plot.left, plot.top, plot.width(), plot.height()));
      DrawPlatoonFlowDiagram(canvas, *diagram, frame, false, dragged, 0);
    }
    return img;
  };
  auto plan = [] { return CurrentPlanIndex(); };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"nothing", [] {}},
      {"zoom", [&] { diagram->ScalingFactor = 125; }},
      {"plan", [&] { NetworkParms().CurrentTimingPlan = 1; }},
      {"an offset, dragged", [&] { first()->Parameters().Timing(plan())->Offset += 17.0f; }},
      {"a drag's redraw", [&] { dragged = first(); }},
      {"the offset dragged on", [&] { first()->Parameters().Timing(plan())->Offset += 9.0f; }},
      {"the drag ends", [&] { dragged = nullptr; }},
      {"a split", [&] { second()->Parameters().Timing(plan())->Approaches[0].Splits[MVThrough].Split = 62.0f; }},
      {"a volume", [&] { first()->Parameters().Timing(plan())->Approaches[0].Volumes[LGThrough].Volume = 1100; }},
      {"the cycle", [&] { NetworkTimingPlans()[1].CycleLength = 95.0f; }},
      {"time-space blocks", [&] { LayoutPrefs.PlatoonFlowFlags = 3; }},
      {"patterned fills", [&] { LayoutPrefs.PlatoonFlowFlags = 2; }},
      {"gradient colours", [&] { LayoutPrefs.FlowFillColouring = 1; }},
      {"smooth gradients", [&] { LayoutPrefs.PlatoonFlowFlags = 1; }},
      {"gradient steps", [&] { LayoutPrefs.GradientColorCount = 3; }},
      {"a class colour", [&] { DiagramColors[size_t(DCSaturation0 + 2)] = 0x0000A0A0; }},
      {"the queue colour", [&] { DiagramColors[DCThroughQueue] = 0x00A000A0; }},
      {"the shown flow", [&] { diagram->FArterial.Directions[1].ShowFlow = SFAlternating; }},
      {"an intersection's distance", [&] { second()->Parameters().Record.Distance = 1400.0f; }},
      {"the size", [&] {
         diagram->FDiagramParms.Width = 5.0f;
         diagram->FTimingPlanLayouts[1].Height = 3.0f;
       }},
      {"an export", [&] { kind = DrawingKind::Export; }},
      {"the screen again", [&] { kind = DrawingKind::Screen; }},
  };
  DiagramFrame view;
  QImage previous = draw(view);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    // Right after the change, then from the tiles kept, then from the layer.
    for (int i = 0; i < 3; ++i) {
      const QImage kept = draw(view);
      DiagramFrame fresh;
      const QImage made = draw(fresh);
      ASSERT_EQ(kept.size(), made.size());
      int differing = 0;
      for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) differing += kept.pixel(x, y) != made.pixel(x, y);
      EXPECT_EQ(differing, 0) << "drawing " << i;
      if (i == 0 && std::string_view(change.what) != "nothing")
        EXPECT_NE(kept, previous) << "the change does not show";
      previous = kept;
    }
  }
}
