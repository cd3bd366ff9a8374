// The diagram view on screen: zoom, fit, paging and drawing from its buffer.
#include "diagram/diagramcommands.h"
#include "diagram/ui/diagramview.h"
#include "platform/installslots.h"
#include "model/scales.h"
#include "rendertestsupport.h"

#include <QApplication>
#include <QPainter>

namespace wl::test {
namespace {

// Exercises the diagram view against a two-signal document by rendering its surface into an image
// and then reading pixels, the frame of the last drawing and the view's render count. Tests change
// the zoom, window size, page or diagram, call grab() to force a drawing, and compare the result.
// Frame geometry is read after a grab, since drawing fills it in. The image starts black, so a
// surface that paints nothing cannot pass for the white of a page.
struct ViewTest : TwoSignalFixture {
  QImage grab(TDiagramView& view) {
    QImage img(view.surface()->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    view.surface()->render(&p);
    return img;
  }
};

TEST_F(ViewTest, ShowsTheDiagramAtItsZoom) {
  diagram->FDiagramParms.ZoomIndex = ZoomPercentToScaleIndex(false, 100);
  ASSERT_GT(diagram->FDiagramParms.ZoomIndex, 0);
  TDiagramView view(diagram);
  view.resize(800, 600);
  const int dpi = view.pixelsPerInchX();
  EXPECT_EQ(diagram->ScalingFactor, 100);
  EXPECT_EQ(view.surface()->width(), ZoomedPixels(dpi, 6.0, 100));
  const QImage img = grab(view);
  const DiagramFrame& f = view.frame();
  ASSERT_TRUE(f.Valid);
  EXPECT_EQ(f.FrameRect.left, 0);  // no margins on screen
  // Samples 20 percent above the plot's bottom and just left of the first column, where the green
  // bar is expected.
  const int y = f.PlotRect.bottom - int(20 * f.PixelsPerPercent);
  EXPECT_EQ(img.pixelColor(columnX(f, first()) - f.BarGap, y).rgb(), refColor(kGreenRef).rgb());
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Main Street"));

  view.setZoom(50);
  EXPECT_EQ(view.surface()->width(), ZoomedPixels(dpi, 6.0, 50));
  grab(view);
  // Integer rounding to the nearest pixel: at 96 dpi (4800 + 50) / 100 gives 48, and at 101 dpi
  // 50.5 becomes 51.
  EXPECT_EQ(view.frame().PixelsPerInchX, (dpi * 50 + 50) / 100);
  view.setZoom(0);  // ignored
  EXPECT_EQ(diagram->ScalingFactor, 50);
}

TEST_F(ViewTest, RedrawsOnlyWhenTheDiagramChanged) {
  TDiagramView view(diagram);
  view.resize(800, 600);
  // The first drawing fills the buffer; without it the second grab would count as a new render.
  grab(view);
  const int drawn = view.renderCount();
  grab(view);  // exposing again copies from the buffer
  EXPECT_EQ(view.renderCount(), drawn);
  diagram->InvalidateDiagram();
  grab(view);
  EXPECT_EQ(view.renderCount(), drawn + 1);
}

TEST_F(ViewTest, FitsTheWindow) {
  TDiagramView view(diagram);
  view.resize(400, 300);
  view.setScaleToFit(true);
  const int dpi = view.pixelsPerInchX();
  EXPECT_EQ(diagram->ScalingFactor,
            FittedZoom(view.clientWidth(), view.clientHeight(), dpi, view.pixelsPerInchY(), 6.0, 4.0));
  EXPECT_LE(view.surface()->width(), view.clientWidth() + 1);
  // No second setScaleToFit call: the resize alone must recompute the zoom.
  view.resize(800, 600);  // a fitted view follows the window
  EXPECT_EQ(diagram->ScalingFactor,
            FittedZoom(view.clientWidth(), view.clientHeight(), dpi, view.pixelsPerInchY(), 6.0, 4.0));
}

TEST_F(ViewTest, PagesOfALongArtery) {
  second()->Parameters().Record.Distance = 10000.0f;  // 20 inches at 500 ft/in
  // The distance was written straight into the record, so the test marks the page division as
  // outdated itself.
  diagram->FDiagramFlags |= DFPagesStale;
  TDiagramView view(diagram);
  view.resize(800, 600);
  ASSERT_GT(view.pageCount(), 1);
  EXPECT_EQ(view.shownPage(), 0);
  const int last = view.pageCount() - 1;
  view.goToPage(last, false);
  EXPECT_EQ(view.shownPage(), last);
  grab(view);
  // The last page shows the far column inside the frame.
  EXPECT_GE(columnX(view.frame(), second()), view.frame().FrameRect.left);
  EXPECT_LE(columnX(view.frame(), second()), view.frame().FrameRect.right);
}

TEST_F(ViewTest, TimeLocationPagesFollowTheColumnSpacing) {
  diagram->FDiagramParms.DiagramType = DTTimeLocation;
  // Forty columns at the drawn spacing are too wide for one page.
  for (int i = 3; i <= 40; ++i) InsertIntersection(diagram, i, false);
  diagram->FDiagramFlags |= DFPagesStale;
  TDiagramView view(diagram);
  view.resize(800, 600);
  grab(view);  // the first drawing knows the spacing already
  EXPECT_GT(view.frame().TimeLocationSpacing, 0);
  EXPECT_GT(view.pageCount(), 1);
}

TEST_F(ViewTest, DetachedViewDrawsNothing) {
  auto view = std::make_unique<TDiagramView>(diagram);
  view->detach();
  diagram->InvalidateDiagram();  // no longer heard
  grab(*view);
  EXPECT_EQ(view->renderCount(), 0);
}

// Records the trip-log hints given up.
struct HintCommands : DiagramCommands {
  void cancelTripLogPointHint(TDiagramForm& d) override { cancelled.push_back(&d); }
  std::vector<TDiagramForm*> cancelled;
};

TEST_F(ViewTest, AGoingViewGivesUpItsTripLogHintOnce) {
  HintCommands commands;
  // Declared after commands, so it leaves scope first, while the object it was given still exists.
  ScopedInstall installed(installDiagramCommands, &commands);
  auto view = std::make_unique<TDiagramView>(diagram);
  view->detach();
  view.reset();
  // Detaching and then destroying the same view yields one entry, not two.
  EXPECT_EQ(commands.cancelled, std::vector<TDiagramForm*>{diagram});
  view = std::make_unique<TDiagramView>(diagram);
  view.reset();
  // Destroying a view that was never detached gives the hint up as well, which makes the second
  // entry.
  EXPECT_EQ(commands.cancelled.size(), 2u);
}

}  // namespace
}  // namespace wl::test
