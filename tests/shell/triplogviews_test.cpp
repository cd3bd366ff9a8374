// Trajectories drawn on a time-space diagram on the offscreen platform: the
// log's colour lies where the diagram's placement puts its points, and an
// SVG export leaves the screen drawing's hit test as it was.
#include "diagram/arteryplacement.h"
#include "diagram/diagramfonts.h"
#include "diagram/renderdiagram.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "model/documentfixture.h"
#include "model/scales.h"
#include "shell/triplogviews.h"
#include "editing/undooperations.h"
#include "model/clipboardstream.h"
#include "platform/ui/desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

class TrajectoryDrawingTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    hooks = std::make_unique<ScopedInstall>(installRenderHooks, &renderHooks_);
    EqualizeDiagramScales(nullptr);
  }
  void TearDown() override {
    hooks.reset();
    artery.reset();
    test::DocumentTest::TearDown();
  }
  QImage drawScreen(DiagramFrame& frame) {
    QImage image(1400, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawingTarget target;
    target.Kind = DrawingKind::Screen;
    target.Device = TraitsOfPainter(painter);
    RenderDiagram(*artery->Diagram, painter, target, frame);
    return image;
  }
  std::unique_ptr<KinematicArtery> artery;
  TripLogRenderHooks renderHooks_;
  std::unique_ptr<ScopedInstall> hooks;
};

TEST_F(TrajectoryDrawingTest, TheRunIsDrawnInItsColourWhereItsPointsLand) {
  TTripLog& log = *TripLogs().Add(KinematicRun(-300, 0, 30).cruiseFeet(5100).sample(artery->Frame, 1.0, 45500.25,
                                                                                    45500.25));
  log.Header.Flags |= TLFOwnColor;
  log.Header.Color = 0x00FF00;  // lime, which the diagram does not use
  DiagramFrame frame;
  const QImage image = drawScreen(frame);
  ASSERT_TRUE(frame.Valid);
  EXPECT_TRUE(log.IsAlongArtery(*artery->Diagram));
  const ArteryPlacement placement(*artery->Diagram, frame);
  const double delta = log.DiagramTimeOffset(*artery->Diagram, true);
  int checked = 0, hits = 0;
  for (int i = 10; i < int(log.Points.size()) - 10; i += 7) {
    std::array<double, 6> state;
    log.GetPointState(i, state);
    state[5] = std::fabs(log.Points[size_t(i)].Time) * 86400 + delta;
    GPSFixLocation at;
    // Only what the page shows is drawn.
    if (!placement.Locate(state, at) || at.X < frame.PlotRect.left || at.X >= frame.PlotRect.right - 1) continue;
    ++checked;
    bool found = false;
    for (int dx = -1; dx <= 1 && !found; ++dx)
      for (int dy = -1; dy <= 1 && !found; ++dy)
        found = image.pixelColor(at.X + dx, at.Y + dy) == QColor(0, 255, 0);
    hits += found;
  }
  EXPECT_GT(checked, 3);
  EXPECT_EQ(hits, checked);
}

TEST_F(TrajectoryDrawingTest, AnSvgExportLeavesTheScreenHitTestAlone) {
  TTripLog& log = *TripLogs().Add(KinematicRun(4800, 0, 30, 3 * std::numbers::pi / 2).cruiseFeet(5100)
                                      .sample(artery->Frame, 1.0, 45500.25, 45500.25));
  DiagramFrame screen;
  drawScreen(screen);
  const ArteryPlacement placement(*artery->Diagram, screen);
  std::array<double, 6> state;
  log.GetPointState(40, state);
  state[5] = std::fabs(log.Points[40].Time) * 86400 + log.DiagramTimeOffset(*artery->Diagram, true);
  GPSFixLocation at;
  ASSERT_TRUE(placement.Locate(state, at));
  const QPoint mouse(at.X + 1, at.Y);
  auto pick = [&] {
    const ArteryPlacement p(*artery->Diagram, screen);
    const bool near = PickTripLogPoint(TripLogs(), *artery->Diagram, TrajectoryPlacementOf(p).Place, mouse,
                                       QSize(TripLogPickDistance, TripLogPickDistance));
    return std::pair{near, TripLogs().SelectedPoint};
  };
  const auto before = pick();
  EXPECT_TRUE(before.first);
  EXPECT_EQ(before.second, 40);

  QBuffer svg;
  svg.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&svg);
  generator.setSize(QSize(2000, 1200));
  generator.setResolution(300);
  {
    QPainter painter(&generator);
    DrawingTarget target;
    target.Kind = DrawingKind::Export;
    target.Device = TraitsOfPainter(painter);
    DiagramFrame exported;
    RenderDiagram(*artery->Diagram, painter, target, exported);
  }
  EXPECT_GT(svg.size(), 1000);
  EXPECT_EQ(pick(), before);
}

TEST_F(TrajectoryDrawingTest, CopyAndPasteThroughTheSystemClipboard) {
  SystemClipboard system;
  ScopedInstall installed(installClipboard, &system);
  TUndoList list;
  UndoListRecorder recorder(&list);
  ScopedInstall recording(installUndoRecorder, &recorder);
  TTripLogCollection& logs = TripLogs();
  TTripLog& log = *logs.Add(KinematicRun(-300, 0, 30).cruiseFeet(2000).sample(artery->Frame, 1.0, 45500.25, 45500.0,
                                                                              "Copied run"));
  log.Note = QStringLiteral("through the clipboard");
  logs.CopyToClipboard({&log}, 2);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->text().startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml")));
  EXPECT_TRUE(data->hasFormat(clipboardMimeType(QStringLiteral("QLARD Trip Log"))));
  QByteArray before;
  ByteWriter out(before);
  log.WriteChunks(out);
  logs.PasteFromClipboard();
  ASSERT_EQ(logs.Count(), 2);
  QByteArray pasted;
  ByteWriter again(pasted);
  logs.TripLogAt(1)->WriteChunks(again);
  EXPECT_EQ(pasted, before);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Paste Trip Log"));
  list.Undo();
  EXPECT_EQ(logs.Count(), 1);
  // Plain text alone goes to the track import, which is not there yet:
  // nothing is pasted and nothing is recorded.
  QGuiApplication::clipboard()->setText(QStringLiteral("<gpx></gpx>"));
  logs.PasteFromClipboard();
  EXPECT_EQ(logs.Count(), 1);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace wl
