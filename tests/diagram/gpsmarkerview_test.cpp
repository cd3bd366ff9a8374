// The vehicle marker and the cycle timer line on the diagram window, on the
// offscreen platform: drawn as an exclusive or over the back buffer in the
// setting's colour, gone after an erase or a new drawing, the vehicle glyph
// facing the way the car goes, the running trip log drawn into the buffer,
// and the timer line and offset panel riding on the surface.
#include "diagram/renderhooks.h"
#include "diagram/ui/diagramview.h"
#include "diagram/vehicleglyph.h"
#include "gps/triplog.h"
#include "gpsmarkertestsupport.h"
#include "model/preferences.h"
#include "platform/colorref.h"
#include "platform/installslots.h"

#include <QLabel>
#include <QPainter>

namespace wl {
namespace {

using test::East;

constexpr uint32_t kMarkRef = 0x000000FF;  // red, $00BBGGRR
constexpr QRgb kWhite = 0xFFFFFF;

class GPSMarkerViewTest : public test::GPSMarkerArteryTest {
protected:
  void SetUp() override {
    test::GPSMarkerArteryTest::SetUp();
    // White ground between the columns, so that the marker shows its colour.
    DiagramColors[DCBackground] = DiagramColors[DCForwardBandFill] = DiagramColors[DCReverseBandFill] = 0xFFFFFF;
    // Drawings compared with earlier ones must not straddle a minute of the title's clock.
    LayoutPrefs.ShowDateTime = 0;
  }
  // The first drawing fits the surface to the window; the picture is the
  // one after it.
  static QImage firstGrab(TDiagramView& view) {
    grab(view);
    return grab(view);
  }
  // The surface alone, without its child widgets (panel, timer line).
  static QImage grab(TDiagramView& view) {
    QImage img(view.surface()->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    view.surface()->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return img;
  }
  static GPSMarkerLook look() {
    GPSMarkerLook l;
    l.Color = kMarkRef;
    l.LineWidth = 1;
    l.ShowPanel = true;
    l.ArrivalToleranceSeconds = 3;
    return l;
  }
  static QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
  // Checks that every pixel that differs is the old one XOR (colour XOR
  // white), so that it shows the colour where the ground was white; returns
  // the rectangle of the changed pixels and counts those on white ground.
  static QRect xorChanges(const QImage& before, const QImage& after, int& onWhite) {
    const QRgb pen = (ColorOfRef(kMarkRef).rgb() & 0xFFFFFF) ^ kWhite;
    QRect changed;
    onWhite = 0;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) {
        const QRgb b = rgb(before, x, y), a = rgb(after, x, y);
        if (a == b) continue;
        changed |= QRect(x, y, 1, 1);
        EXPECT_EQ(a, b ^ pen) << x << "," << y;
        if (b == kWhite) ++onWhite;
      }
    return changed;
  }
};

TEST_F(GPSMarkerViewTest, MarkerAndHeadingLineInTheSettingsColourUntilErasedOrRedrawn) {
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  const QImage before = firstGrab(view);
  const int drawn = view.renderCount();
  view.updateGPSMarker(fixAt(500, 0, 10, East, 30), nullptr, false, look());
  ASSERT_TRUE(view.gpsMarker().hasMarker());
  const QImage with = grab(view);
  EXPECT_EQ(view.renderCount(), drawn);  // drawn over the buffer, not into it
  int onWhite = 0;
  const QRect changed = xorChanges(before, with, onWhite);
  // The circle and the heading line, nothing else.
  const FrameRectangle& m = view.gpsMarker().MarkerRect;
  EXPECT_TRUE(QRect(QPoint(m.left, m.top), QPoint(m.right, m.bottom)).contains(changed)) << changed.x() << ","
                                                                                          << changed.y();
  EXPECT_GT(onWhite, 20);
  const QLine h = view.gpsMarker().HeadingLine;
  EXPECT_EQ(rgb(with, h.x2(), h.y2()), rgb(before, h.x2(), h.y2()) ^ 0x00FFFFu);
  // The panel beside the marker with the time in the cycle.
  QLabel* panel = view.gpsOffsetPanel();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->text(), QStringLiteral("30 sec"));
  EXPECT_EQ(panel->pos(), QPoint(view.gpsMarker().PanelLeft, m.top));

  // Exposing again keeps it; an erase takes it away with the panel.
  EXPECT_EQ(grab(view), with);
  view.eraseGPSMarker();
  EXPECT_EQ(grab(view), before);
  EXPECT_TRUE(panel->isHidden());

  // A new drawing of the diagram leaves no marker, and the next erase
  // removes nothing.
  view.updateGPSMarker(fixAt(500, 0, 10, East, 30), nullptr, false, look());
  EXPECT_EQ(grab(view), with);
  artery->Diagram->InvalidateDiagram();
  EXPECT_EQ(grab(view), before);
  EXPECT_EQ(view.renderCount(), drawn + 1);
  EXPECT_FALSE(view.gpsMarker().hasMarker());
  view.eraseGPSMarker();
  EXPECT_EQ(grab(view), before);
}

TEST_F(GPSMarkerViewTest, TimeAndPositionLinesAcrossThePlot) {
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  const QImage before = firstGrab(view);
  GPSMarkerLook l = look();
  l.TimeLine = true;
  l.PositionLine = true;
  view.updateGPSMarker(fixAt(500, 0, 10, East, 30), nullptr, false, l);
  const QImage with = grab(view);
  int onWhite = 0;
  const QRect changed = xorChanges(before, with, onWhite);
  const FrameRectangle& plot = view.frame().PlotRect;
  EXPECT_EQ(changed.left(), plot.left);
  EXPECT_EQ(changed.right(), plot.right);
  EXPECT_EQ(changed.top(), plot.top);
  EXPECT_EQ(changed.bottom(), plot.bottom);

  // Too far from the artery: only the time line, the panel beside the timer
  // place.
  view.updateGPSMarker(fixAt(500, 900, 10, East, 30), nullptr, false, l);
  EXPECT_FALSE(view.gpsMarker().hasMarker());
  const QRect line = xorChanges(before, grab(view), onWhite);
  EXPECT_EQ(line.height(), 1);
  EXPECT_EQ(line.width(), plot.right - plot.left + 1);
  EXPECT_EQ(line.top(), view.gpsMarker().centre().y());
  EXPECT_FALSE(view.gpsOffsetPanel()->isHidden());
  EXPECT_EQ(view.gpsOffsetPanel()->x(), PanelLeftBesideTimerX(view.frame(), view.gpsOffsetPanel()->width(),
                                                              view.surface()->width()));
}

TEST_F(GPSMarkerViewTest, TheGlyphFacesTheWayTheCarGoes) {
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  const QImage before = firstGrab(view);
  GPSMarkerLook l = look();
  l.Glyph = true;
  auto glyphOn = [&](bool right) {
    QImage img = before.copy();
    QPainter p(&img);
    DrawVehicleGlyph(p, view.gpsMarker().centre(), right, ColorOfRef(kMarkRef));
    return img;
  };
  view.updateGPSMarker(fixAt(500, 0, 10, East, 30), nullptr, false, l);
  EXPECT_EQ(view.gpsMarker().Memory.Glyph, MarkerGlyph::Right);
  const QImage right = grab(view);
  EXPECT_EQ(right, glyphOn(true));
  EXPECT_NE(right, glyphOn(false));
  // Going west the glyph turns round, and stays so when the car stops.
  view.updateGPSMarker(fixAt(500, 0, 10, -East, 30), nullptr, false, l);
  EXPECT_EQ(grab(view), glyphOn(false));
  view.updateGPSMarker(fixAt(500, 0, 0, 0, 30), nullptr, false, l);
  EXPECT_EQ(view.gpsMarker().Memory.Glyph, MarkerGlyph::Left);
  EXPECT_EQ(grab(view), glyphOn(false));
}

// Draws a short line in its own colour where it is asked to draw a trip log.
class LineTrajectoryHooks : public RenderHooks {
public:
  void drawTrajectory(QPainter& painter, const TDiagramForm&, const DiagramFrame& frame, DrawingKind kind, TTripLog&,
                      bool selected) override {
    ++calls;
    lastKind = kind;
    lastSelected = selected;
    penWidth = painter.pen().width();
    painter.setPen(QPen(QColor(0, 0, 255), 1));
    painter.drawLine(frame.PlotRect.left + 10, frame.PlotRect.top + 10, frame.PlotRect.left + 40,
                     frame.PlotRect.top + 10);
  }
  int calls = 0;
  DrawingKind lastKind = DrawingKind::Print;
  bool lastSelected = false;
  int penWidth = 0;
};

TEST_F(GPSMarkerViewTest, TheRunningTripLogIsDrawnIntoTheBackBuffer) {
  LineTrajectoryHooks hooks;
  ScopedInstall installed(installRenderHooks, &hooks);
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  firstGrab(view);
  const int drawn = view.renderCount();
  TTripLog log;
  view.updateGPSMarker(fixAt(500, 0, 10, East, 30), &log, true, look());
  EXPECT_EQ(hooks.calls, 1);
  EXPECT_EQ(hooks.lastKind, DrawingKind::Screen);
  EXPECT_TRUE(hooks.lastSelected);
  EXPECT_EQ(hooks.penWidth, 1);
  const FrameRectangle& plot = view.frame().PlotRect;
  EXPECT_EQ(rgb(grab(view), plot.left + 20, plot.top + 10), 0x0000FFu);
  // It stays in the buffer after the marker is erased, and the diagram is
  // not drawn again for it.
  view.eraseGPSMarker();
  EXPECT_EQ(rgb(grab(view), plot.left + 20, plot.top + 10), 0x0000FFu);
  EXPECT_EQ(view.renderCount(), drawn);
}

TEST_F(GPSMarkerViewTest, ATimeLocationDiagramShowsNoMarker) {
  artery->Diagram->FDiagramParms.DiagramType = DTTimeLocation;
  LineTrajectoryHooks hooks;
  ScopedInstall installed(installRenderHooks, &hooks);
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  TTripLog log;
  EXPECT_EQ(view.updateGPSMarker(fixAt(500, 0, 10, East, 30), &log, false, look()), 0);
  EXPECT_FALSE(view.gpsMarkerShown());
  EXPECT_EQ(hooks.calls, 0);
  EXPECT_TRUE(view.gpsOffsetPanel()->isHidden());
}

TEST_F(GPSMarkerViewTest, TheArrivalCodeComesBack) {
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  // Halfway along the second link at 10 m/s, due at the next signal 2 s
  // before its green.
  EXPECT_EQ(view.updateGPSMarker(fixAt(1500, 0, 10, East, 398 - 15.24), nullptr, false, look()),
            ArrivalBeforeGreenStart);
  EXPECT_EQ(view.updateGPSMarker(std::nullopt, nullptr, false, look()), ArrivalNone);
  EXPECT_FALSE(view.gpsMarkerShown());
}

TEST_F(GPSMarkerViewTest, TheCycleTimerLineRidesOnTheSurface) {
  TDiagramView view(artery->Diagram);
  view.resize(1000, 700);
  firstGrab(view);
  QWidget* line = view.horizTimerLine();
  QLabel* panel = view.gpsOffsetPanel();
  EXPECT_EQ(line->parentWidget(), view.surface());
  EXPECT_EQ(panel->parentWidget(), view.surface());
  EXPECT_TRUE(line->isHidden());
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(panel->width(), FrameInputs{}.TimerPanelWidth);

  // Without a synchronisation nothing moves.
  view.moveCycleTimerLine(46000.25, look());
  EXPECT_TRUE(line->isHidden());

  CurrentPlan().SignalCycleStartTime = 46000.25;
  view.moveCycleTimerLine(46000.25 + 87 / 86400.0, look());
  const DiagramFrame& f = view.frame();
  // A green line, a yellow panel, on the surface's picture.
  const QImage shown = view.surface()->grab().toImage();
  EXPECT_EQ(shown.pixel(2, line->y()) & 0xFFFFFF, 0x008000u);
  EXPECT_EQ(shown.pixel(panel->x() + 3, panel->y() + 3) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_FALSE(line->isHidden());
  EXPECT_EQ(line->geometry(),
            QRect(0, f.PlotRect.bottom - int(std::nearbyint(87.01 * f.PixelsPerSecond)), view.surface()->width(), 1));
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->text(), QStringLiteral("87 sec"));
  // The show-panel setting off hides the panel; the line moves on.
  GPSMarkerLook l = look();
  l.ShowPanel = false;
  view.moveCycleTimerLine(46000.25 + 10 / 86400.0, l);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(line->y(), f.PlotRect.bottom - int(std::nearbyint(10.01 * f.PixelsPerSecond)));
  view.moveCycleTimerLine(46000.25 + 20 / 86400.0, look());
  view.hideCycleTimerLine();
  EXPECT_TRUE(line->isHidden());
  EXPECT_TRUE(panel->isHidden());
}

}  // namespace
}  // namespace wl
