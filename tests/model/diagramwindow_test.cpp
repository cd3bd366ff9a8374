/*
 * Tests the geometry of a diagram window: zoom, paging along a long arterial, flipping its
 * direction, and fitting horizontal and vertical scales. The functions work on a TDiagramForm and
 * read pixel sizes through a metrics object that is attached to the window and must be detached
 * before it goes. Horizontal scale is feet per inch, and an intersection's Distance is the gap
 * from the one before it; the first one's Distance places the arterial on the page and doubles as
 * the scroll position. Several expected distances are therefore the 0.075 inch side label times
 * the scale.
 */
#include "documentfixture.h"
#include "model/diagramwindow.h"
#include "model/scales.h"
#include "model/units.h"

using namespace wl;
using namespace wl::test;

namespace {

class DiagramWindow : public DocumentTest {};

// Plays the window at 96 dpi with an 800 x 600 client area and keeps the last paint box size, so
// that zoom results can be checked without a screen.
struct Metrics : DiagramWindowMetrics {
  int dpi = 96, width = 800, height = 600;
  int paintWidth = 0, paintHeight = 0;
  int pixelsPerInchX() const override { return dpi; }
  int pixelsPerInchY() const override { return dpi; }
  int clientWidth() const override { return width; }
  int clientHeight() const override { return height; }
  void setPaintBoxSize(int w, int h) override {
    paintWidth = w;
    paintHeight = h;
  }
};

}  // namespace

TEST_F(DiagramWindow, ZoomBoxIndicesAndPercentages) {
  bool fit = false;
  int percent = 55;
  ScaleIndexToZoomPercent(0, fit, percent);
  EXPECT_TRUE(fit);
  ScaleIndexToZoomPercent(32, fit, percent);
  EXPECT_TRUE(fit);
  ScaleIndexToZoomPercent(7, fit, percent);
  EXPECT_FALSE(fit);
  EXPECT_EQ(percent, 80);
  EXPECT_EQ(ZoomPercentToScaleIndex(false, 125), 9);
  // 90 is not in the zoom list, which gives -1; with fitting on, the percentage is ignored and the
  // index is 0.
  EXPECT_EQ(ZoomPercentToScaleIndex(false, 90), -1);
  EXPECT_EQ(ZoomPercentToScaleIndex(true, 125), 0);
}

TEST_F(DiagramWindow, FittedZoomStaysWithinTwoTo65535Percent) {
  // 9 x 6.5 inches at 96 dpi: 864 x 624 pixels.
  EXPECT_EQ(FittedZoom(800, 600, 96, 96, 9.0, 6.5), std::min((80000 - 864 + 1) / 864, (60000 - 624 + 1) / 624));
  // Both ends of the range: a 5 pixel window works out below 2 and is raised to 2, while a tiny
  // diagram in a huge window is cut to 65535. A zero width gives 0, which means no zoom can be
  // computed.
  EXPECT_EQ(FittedZoom(5, 5, 96, 96, 9.0, 6.5), 2);
  EXPECT_EQ(FittedZoom(100000000, 100000000, 96, 96, 0.01, 0.01), 65535);
  EXPECT_EQ(FittedZoom(800, 600, 96, 96, 0.0, 6.5), 0);
  // Rounds up: 864 * 80 / 100 is 691.2, which becomes 692 pixels.
  EXPECT_EQ(ZoomedPixels(96, 9.0, 80), (864 * 80 + 99) / 100);

  TDiagramForm* w = makeArtery(2);
  Metrics m;
  setDiagramWindowMetrics(w, &m);
  w->FDiagramParms.Width = 0;  // a zero-width diagram keeps its zoom
  SetScaleToFit(*w, true);
  EXPECT_EQ(w->ScalingFactor, 80);
  w->FDiagramParms.Width = 9;
  SetScaleToFit(*w, true);
  EXPECT_EQ(w->ScalingFactor, 91);  // (80000 - 864 + 1) div 864
  EXPECT_EQ(m.paintWidth, (864 * 91 + 99) / 100);
  SetScalingFactor(*w, 0);  // ignored
  EXPECT_EQ(w->ScalingFactor, 91);
  w->FDiagramParms.ZoomIndex = 8;
  ApplyZoomSetting(*w, false);
  EXPECT_FALSE(w->ScaleToFit);
  EXPECT_EQ(w->ScalingFactor, 100);
  setDiagramWindowMetrics(w, nullptr);
}

TEST_F(DiagramWindow, LongArteriesArePaged) {
  TDiagramForm* w = CreateArterialFrame(false, false);
  w->FDiagramParms.HScaleUnlocked = 0;
  w->FDiagramParms.HorizontalScale = 100;  // 9 inches: 900 ft, less the side margins
  LayoutPrefs.SplitFlags = 0;
  LayoutPrefs.VolumeFlags = 0;  // side label width 0.075 in: a = 7.5 ft, b = 885 ft
  const float distances[] = {7.5f, 400, 400, 2000, 50};
  for (int i = 0; i < 5; ++i) InsertIntersection(w, i + 1, false)->Parameters().Record.Distance = distances[i];
  // 800 is the last intersection within 885 ft of the start, so the second page begins there. The
  // next one, at 2800, is out of reach, so pages follow every 885 ft, at 1685 and 2570, and the
  // last covers up to 3455.
  EXPECT_EQ(UpdateDiagramPages(*w), 0);
  // Positions 0, 400, 800, 2800, 2850: the first links fit one page; the
  // 2000-foot link gets pages inside it; the last page holds the rest.
  EXPECT_EQ(w->FPageStarts, (std::vector<float>{0, 800, 1685, 2570}));
  EXPECT_EQ(DiagramPageCount(*w), 4);

  GoToDiagramPage(*w, -3, false);  // already page 0
  // Page numbers are clamped, so 99 becomes 3. Going to a page shifts the first Distance to 7.5
  // minus the page start, and UpdateDiagramPages finds the current page from that Distance.
  GoToDiagramPage(*w, 99, false);
  EXPECT_FLOAT_EQ(w->FFirstIntersection->Parameters().Record.Distance, 7.5f - 2570);
  EXPECT_EQ(UpdateDiagramPages(*w), 3);
  GoToDiagramPage(*w, 1, false);
  EXPECT_EQ(UpdateDiagramPages(*w), 1);

  // A page start within the label margin of the last one replaces it.
  TDiagramForm* r = CreateArterialFrame(false, false);
  r->FDiagramParms.HorizontalScale = 100;
  const float near[] = {7.5f, 5, 1995};
  for (int i = 0; i < 3; ++i) InsertIntersection(r, i + 1, false)->Parameters().Record.Distance = near[i];
  UpdateDiagramPages(*r);
  // The intersections stand at 0, 5 and 2000. 5 is within the 7.5 ft margin of 0 and takes its
  // place; 890 and 1775 follow at 885 ft steps.
  EXPECT_EQ(r->FPageStarts, (std::vector<float>{5, 890, 1775}));

  // Short enough for one page: no list, and the scrolled first intersection goes back.
  TDiagramForm* s = makeArtery(3);
  s->FDiagramParms.HorizontalScale = 1000;
  s->FFirstIntersection->Parameters().Record.Distance = -50;
  EXPECT_EQ(UpdateDiagramPages(*s), 0);
  EXPECT_TRUE(s->FPageStarts.empty());
  EXPECT_EQ(DiagramPageCount(*s), 1);
  EXPECT_FLOAT_EQ(s->FFirstIntersection->Parameters().Record.Distance, 75);
}

TEST_F(DiagramWindow, FlippingTwiceRestoresTheArtery) {
  TDiagramForm* w = makeArtery(4);
  TDiagramForm* other = makeArtery(2);
  NetworkTimingPlans().push_back(NetworkTimingPlans()[0]);
  w->FTimingPlanLayouts.push_back(w->FTimingPlanLayouts[0]);
  w->FTimingPlanLayouts[0].ForwardWeight = 0.25f;
  w->ArterialParms().Orientation = 4;
  w->ArterialParms().OneWay = 1;
  w->FArterial.Directions[0].ShowFlow = SFAll;
  w->FArterial.Directions[1].ShowFlow = SFNo;
  w->FArterial.Directions[0].BandSpeed = BSPostedSpeed;
  w->FPlotTitles[0] = QStringLiteral("Northbound");
  w->FPlotTitleFlags[1] = true;
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next, ++i) {
    n->Parameters().Record.Orientation = uint8_t(i == 1 ? 6 : 0);
    n->Parameters().Record.SectionBoundary = uint8_t(i + 1);
    n->Parameters().Record.Approaches[0].Movements[MVPedestrian].Walk = 7;
    // The odd 3 at the last intersection does not survive a flip, as approach 1 gets a copy of
    // approach 0's pedestrian data. Hence the two flips before the snapshot: they settle these
    // copies, and the snapshot can then be compared byte for byte.
    n->Parameters().Record.Approaches[1].Movements[MVPedestrian].Walk = i == 3 ? 3 : 7;
    n->Parameters().Record.Approaches[1].Movements[MVThrough].Yellow = float(4 + i);
    n->Parameters().Timings.push_back(n->Parameters().Timings[0]);
    n->Parameters().Timings[0].Approaches[0].PedestrianPhasing = PPLead;
    n->Parameters().Timings[0].Approaches[1].PedestrianPhasing = PPLead;
    n->Parameters().Timings[0].Approaches[1].DesignSpeed = float(30 + i);
    n->Parameters().Timings[0].Directions[0].Bands[0].Action = BAStop;
  }
  linkSlots(IntersectionAt(w, 1), IntersectionAt(other, 2), 0);

  FlipOrientation(*w, false);
  // The pedestrian movement stays with approach 0; approach 1 holds a copy.
  EXPECT_FLOAT_EQ(w->FFirstIntersection->Parameters().Record.Approaches[0].Movements[MVPedestrian].Walk, 7);
  EXPECT_FLOAT_EQ(w->FFirstIntersection->Parameters().Record.Approaches[1].Movements[MVPedestrian].Walk, 7);
  FlipOrientation(*w, false);
  int j = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Record.SectionBoundary = uint8_t(++j);
  const QByteArray before = documentBytes();

  FlipOrientation(*w, false);
  // Orientation changes in its lowest bit, 4 to 5 here and 6 to 7 elsewhere, and the forward
  // weight becomes 1 - 0.25.
  EXPECT_EQ(w->ArterialParms().Orientation, 5);
  EXPECT_EQ(w->ArterialParms().OneWay, 0);
  EXPECT_FLOAT_EQ(w->FTimingPlanLayouts[0].ForwardWeight, 0.75f);
  EXPECT_EQ(w->FArterial.Directions[0].ShowFlow, SFNo);
  EXPECT_EQ(w->FArterial.Directions[0].BandSpeed, BSPostedSpeed);  // never moves
  EXPECT_EQ(w->FPlotTitles[1], QStringLiteral("Northbound"));
  EXPECT_TRUE(w->FPlotTitleFlags[0]);
  IntersectionLink* first = w->FFirstIntersection;
  EXPECT_EQ(first->Parameters().Record.SectionBoundary, 3);  // takes the next one's
  EXPECT_FLOAT_EQ(first->Parameters().Record.Distance, 100);  // the former first distance
  EXPECT_FLOAT_EQ(first->Next->Parameters().Record.Distance, 400);
  // Approach 1 of the old last intersection, yellow 4 + 3 = 7, has become approach 0 of the first;
  // the design speed of 30 + 3 below moves the same way.
  EXPECT_FLOAT_EQ(first->Parameters().Record.Approaches[0].Movements[MVThrough].Yellow, 7);
  // The pedestrian movement and phasing stay with approach 0; approach 1 holds copies.
  EXPECT_FLOAT_EQ(first->Parameters().Record.Approaches[1].Movements[MVPedestrian].Walk, 7);
  EXPECT_EQ(first->Parameters().Timings[0].Approaches[0].PedestrianPhasing, PPLead);
  EXPECT_FLOAT_EQ(first->Parameters().Timings[0].Approaches[0].DesignSpeed, 33);
  EXPECT_EQ(first->Parameters().Timings[0].Directions[1].Bands[0].Action, BAStop);
  EXPECT_EQ(IntersectionAt(w, 3)->Parameters().Record.Orientation, 7);
  // The link of the former first intersection now names position 4.
  EXPECT_EQ(IntersectionAt(other, 2)->Parameters().Record.LinkSlots[0], slot(1, 4));
  EXPECT_EQ(w->FAnalysisFirst, first);

  FlipOrientation(*w, false);
  // Everything is back but the section boundaries, which move along once
  // per flip (their undo puts them back).
  int k = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Record.SectionBoundary = uint8_t(++k);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(w->FPlotTitles[0], QStringLiteral("Northbound"));
  EXPECT_FALSE(DiagramSaved());
}

TEST_F(DiagramWindow, FlippingAnEmptyArteryChangesOnlyTheDiagram) {
  TDiagramForm* w = CreateArterialFrame(false, false);
  w->ArterialParms().Orientation = 6;
  FlipOrientation(*w, false);
  EXPECT_EQ(w->ArterialParms().Orientation, 7);
  EXPECT_EQ(w->FFirstIntersection, nullptr);
}

TEST_F(DiagramWindow, HorizontalScalesFitAndEqualize) {
  TDiagramForm* single = makeArtery(1);
  const float before = single->FDiagramParms.HorizontalScale;
  // A single intersection has no length to fit, so the scale stays.
  FitHorizontalScale(*single);
  EXPECT_EQ(single->FDiagramParms.HorizontalScale, before);

  TDiagramForm* a = makeArtery(3);  // 200 + 300 feet after the first
  LayoutPrefs.SplitFlags = 0;
  LayoutPrefs.VolumeFlags = 0;
  FitHorizontalScale(*a);
  // 500 ft across 9 inches less two 0.075 inch side labels, about 56.5 ft per inch; with standard
  // scales on, this becomes 60.
  EXPECT_NEAR(a->FDiagramParms.HorizontalScale, 500 / (9 - 0.15), 1e-4);
  LayoutPrefs.StandardHScale = 1;
  FitHorizontalScale(*a);
  EXPECT_FLOAT_EQ(a->FDiagramParms.HorizontalScale, 60);
  PlaceFirstIntersection(*a);
  EXPECT_FLOAT_EQ(a->FFirstIntersection->Parameters().Record.Distance, 4.5f);

  TDiagramForm* b = makeArtery(2);
  b->FDiagramParms.HorizontalScale = 500;
  EqualizeDiagramScales(nullptr);  // not synchronised: nothing moves
  EXPECT_FLOAT_EQ(a->FDiagramParms.HorizontalScale, 60);
  NetworkParms().SynchronizeHorizontalScales = 1;
  // Without a leading diagram all of them take b's 500, and a's first intersection moves to 0.075
  // * 500 = 37.5 ft.
  EqualizeDiagramScales(nullptr);
  EXPECT_FLOAT_EQ(a->FDiagramParms.HorizontalScale, 500);
  EXPECT_FLOAT_EQ(single->FDiagramParms.HorizontalScale, 500);
  EXPECT_FLOAT_EQ(a->FFirstIntersection->Parameters().Record.Distance, 37.5f);
  EqualizeDiagramScales(a);
  NetworkTimingPlans()[0].SynchronizeVerticalScales = 1;
  a->FTimingPlanLayouts[0].VerticalScale = 45;
  EqualizeDiagramScales(a);
  EXPECT_FLOAT_EQ(b->FTimingPlanLayouts[0].VerticalScale, 45);

  double left = 0, top = 0;
  // Half of what is left over: (11 - 9) / 2 and (8.5 - 6.5) / 2 both give 1. Paper smaller than
  // the diagram gives 0, not a negative margin.
  ComputePageCenteringMargins(*a, 11, 8.5, left, top);
  EXPECT_DOUBLE_EQ(left, 1.0);
  EXPECT_DOUBLE_EQ(top, 1.0);
  ComputePageCenteringMargins(*a, 8.5, 5, left, top);
  EXPECT_DOUBLE_EQ(left, 0.0);
  EXPECT_DOUBLE_EQ(top, 0.0);
}

TEST_F(DiagramWindow, ANewWindowFitsItsVerticalScalesToThePlans) {
  NetworkTimingPlans().push_back(NetworkTimingPlans()[0]);
  NetworkTimingPlans()[1].CycleLength = 120;
  TDiagramForm w;
  ASSERT_EQ(w.FTimingPlanLayouts.size(), 2u);
  const double plot = PlotHeightWithoutText(w.FTimingPlanLayouts[0], w.FLabelFonts);
  // The scale is chosen so that two cycles fill the plot height, 160 s for the first plan and 240
  // s for the second.
  EXPECT_NEAR(w.FTimingPlanLayouts[0].VerticalScale, 2 * 80 / plot, 1e-4);
  EXPECT_NEAR(w.FTimingPlanLayouts[1].VerticalScale, 2 * 120 / plot, 1e-4);
  EXPECT_EQ(w.FTimingPlanLayouts[0].ForwardWeight, 0.0f);
}
