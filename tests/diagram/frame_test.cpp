// The frame of a rendering: sizes, scales and columns from the records and
// the device's resolution.
#include "diagram/diagramframe.h"
#include "diagram/renderdiagram.h"
#include "model/diagramwindow.h"
#include "rendertestsupport.h"

#include <cmath>

namespace wl::test {
namespace {

using FrameTest = TwoSignalFixture;

DrawingTarget screenAt(int dpi) {
  DrawingTarget t;
  t.Device.LogicalDpiX = t.Device.LogicalDpiY = dpi;
  return t;
}

DrawingTarget printerAt(int dpi, PageSize page = {}) {
  DrawingTarget t{DrawingKind::Print, {}, page};
  t.Device.LogicalDpiX = t.Device.LogicalDpiY = dpi;
  t.Device.RasterDisplay = false;
  return t;
}

TEST_F(FrameTest, ScreenFrameAtNinetySixDpi) {
  DiagramFrame f;
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  ASSERT_TRUE(f.Valid);
  EXPECT_EQ(f.PixelsPerInchX, 96);
  EXPECT_EQ(f.FrameRect, (FrameRectangle{0, 0, 576, 384}));
  EXPECT_EQ(f.BarWidth, 2);   // round(1.44) + 1
  EXPECT_EQ(f.BarGap, 1);
  EXPECT_EQ(f.ColumnHalfSpan, 5);
  // Title line 11/48 inch; two name lines below the plot.
  EXPECT_EQ(f.PlotRect, (FrameRectangle{3, 22, 573, 340}));
  EXPECT_DOUBLE_EQ(f.PixelsPerSecond, 96.0 / 50.0);
  EXPECT_DOUBLE_EQ(f.PixelsPerPercent, 1.92);
  EXPECT_NEAR(f.SecondsSpanned, 319 / 1.92 + 0.5 / 1.92, 1e-9);
  EXPECT_DOUBLE_EQ(f.WholeCyclesSeconds, 100.0);
  EXPECT_NEAR(f.BandSlopeFactor, 1.92 * (500.0 / 96) * 0.681818, 1e-9);
  // The first intersection's distance is its distance from the frame's edge.
  EXPECT_EQ(columnX(f, first()), 192);
  EXPECT_EQ(columnX(f, second()), 384);
}

TEST_F(FrameTest, ZoomedWindowAndPrinterKeepProportions) {
  diagram->ScalingFactor = 80;
  diagram->FDiagramParms.CenterOnPage = 0;
  DiagramFrame screen;
  SetUpDiagramFrame(*diagram, screenAt(96), screen);
  EXPECT_EQ(screen.PixelsPerInchX, 77);  // MulDiv(96, 80, 100)
  EXPECT_EQ(screen.FrameRect.left, 0);

  DiagramFrame paper;
  SetUpDiagramFrame(*diagram, printerAt(600), paper);
  EXPECT_EQ(paper.PixelsPerInchX, 600);  // the zoom is the window's only
  EXPECT_EQ(paper.FrameRect.left, 600);  // one inch of margin on paper
  EXPECT_EQ(paper.FrameRect.top, 600);
  EXPECT_EQ(paper.FrameRect.width(), 3600);
  // Every length follows the resolution.
  EXPECT_NEAR(double(columnX(paper, second()) - columnX(paper, first())) / paper.PixelsPerInchX, 2.0, 1.0 / 600);
  EXPECT_EQ(paper.BarWidth, 10);  // round(9) + 1
  EXPECT_NEAR(paper.PixelsPerSecond / screen.PixelsPerSecond, 600.0 / 77.0, 1e-12);
}

TEST_F(FrameTest, PrintedDiagramIsCentredOnThePage) {
  diagram->FDiagramParms.CenterOnPage = 1;
  DiagramFrame f;
  SetUpDiagramFrame(*diagram, printerAt(300, PageSize{10.0, 8.0}), f);
  EXPECT_EQ(f.FrameRect.left, 600);  // (10 - 6) / 2 inches
  EXPECT_EQ(f.FrameRect.top, 600);   // (8 - 4) / 2 inches
}

TEST_F(FrameTest, DirectionsDrawnApartOnlyWithRoomForTwoCycles) {
  LayoutPrefs.BandFlags |= BFSeparateCycles;
  DiagramFrame f;
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  ASSERT_TRUE(f.DirectionsApart);
  // 319 pixels at 1.92 a percent: about 166 %, less than 199 %.
  EXPECT_LT(f.PercentSpanned, 199);
  EXPECT_EQ(f.SplitDirectionRects[0], f.PlotRect);
  EXPECT_EQ(f.SplitDirectionRects[1], f.PlotRect);

  diagram->FTimingPlanLayouts[0].VerticalScale = 100.0f;  // about 333 %
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  ASSERT_GE(f.PercentSpanned, 199);
  // Half the plot rounded to whole cycles: 200 %.
  const int cut = f.PlotRect.bottom - int(std::lround(200 * f.PixelsPerPercent));
  EXPECT_EQ(f.SplitDirectionRects[0].top, cut);
  EXPECT_EQ(f.SplitDirectionRects[0].bottom, f.PlotRect.bottom);
  EXPECT_EQ(f.SplitDirectionRects[1].bottom, cut);
  EXPECT_EQ(f.SplitDirectionRects[1].top, f.PlotRect.top);
}

TEST_F(FrameTest, TimeLocationColumnsAreEquallySpaced) {
  diagram->FDiagramParms.DiagramType = DTTimeLocation;
  second()->Parameters().Record.Distance = 5000.0f;
  InsertIntersection(diagram, 3, false)->Parameters().Record.Distance = 40.0f;
  DiagramFrame f;
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  ASSERT_GT(f.TimeLocationSpacing, 0);
  const int a = columnX(f, first()), b = columnX(f, second()), c = columnX(f, second()->Next);
  EXPECT_NEAR(b - a, c - b, 1);
  EXPECT_EQ(f.BarWidth, 3);  // 2 x 3/2
}

// A drawing works out stale pages aside: the arterial keeps its flag, its
// page starts and a scroll beyond a single page, which only the window's
// own page update puts back.
TEST_F(FrameTest, PagesAreLookedAtNotStored) {
  second()->Parameters().Record.Distance = 10000.0f;  // 20 inches at 500 ft/in
  diagram->FDiagramFlags |= DFPagesStale;
  GoToDiagramPage(*diagram, 1, false);
  ASSERT_GT(DiagramPageCount(*diagram), 1);
  const float scrolled = first()->Parameters().Record.Distance;
  ASSERT_LT(scrolled, 0);
  diagram->FDiagramFlags |= DFPagesStale;
  const std::vector<float> starts = diagram->FPageStarts;
  DiagramFrame f;
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  EXPECT_FALSE(f.FirstPageShown);
  EXPECT_TRUE(diagram->FDiagramFlags & DFPagesStale);
  EXPECT_EQ(diagram->FPageStarts, starts);

  second()->Parameters().Record.Distance = 1000.0f;  // one page again
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  EXPECT_TRUE(f.FirstPageShown && f.LastPageShown);
  EXPECT_EQ(first()->Parameters().Record.Distance, scrolled);
  EXPECT_EQ(UpdateDiagramPages(*diagram), 0);
  EXPECT_GT(first()->Parameters().Record.Distance, 0);
}

TEST_F(FrameTest, UnusableScalesGiveNoFrame) {
  for (float vScale : {0.0f, -5.0f, std::nanf("")}) {
    diagram->FTimingPlanLayouts[0].VerticalScale = vScale;
    DiagramFrame f;
    SetUpDiagramFrame(*diagram, screenAt(96), f);
    EXPECT_FALSE(f.Valid) << vScale;
  }
  diagram->FTimingPlanLayouts[0].VerticalScale = 50.0f;
  diagram->FDiagramParms.HorizontalScale = 0.0f;
  DiagramFrame f;
  SetUpDiagramFrame(*diagram, screenAt(96), f);
  EXPECT_FALSE(f.Valid);
  // Drawing such a diagram draws nothing and does not fail.
  RecordingCanvas canvas;
  RenderDiagram(*diagram, canvas, screenAt(96), f);
  EXPECT_TRUE(canvas.items().empty());
}

}  // namespace
}  // namespace wl::test
