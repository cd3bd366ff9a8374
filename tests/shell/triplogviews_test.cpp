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
#include "model/timingplans.h"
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
#include <functional>
#include <string_view>
#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Draws trip logs into an offscreen image through installed render hooks, then checks pixels,
// picks, clipboard contents and undo steps against what the logs hold. drawScreen renders the
// artery's diagram and fills in a DiagramFrame. The tests build an ArteryPlacement from that
// frame, so a drawing has to come before a placement or a pick. The logs sit in the shared
// TripLogs() collection, which the drawing and the picks both read. The last test swaps in hooks
// that forget what they kept, and compares the two drawings pixel by pixel after each of a series
// of changes.
class TrajectoryDrawingTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    hooks = std::make_unique<ScopedInstall>(installRenderHooks, &renderHooks_);
    EqualizeDiagramScales(nullptr);
  }
  // Reverse order of SetUp: the hooks are taken out while the artery and the document they draw
  // from still exist.
  void TearDown() override {
    hooks.reset();
    artery.reset();
    test::DocumentTest::TearDown();
  }
  QImage drawScreen(DiagramFrame& frame) {
    QImage image(1400, 900, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory. Without the fill, two drawings of the same diagram
    // could differ in pixels that nothing paints over.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawingTarget target;
    target.Kind = DrawingKind::Screen;
    target.Device = TraitsOfPainter(painter);
    RenderDiagram(*artery->Diagram, painter, target, frame);
    return image;
  }
  std::unique_ptr<KinematicArtery> artery;
  // Declared before hooks, so that on destruction the installation goes first and does not outlast
  // the object it points to.
  TripLogRenderHooks renderHooks_;
  std::unique_ptr<ScopedInstall> hooks;
};

TEST_F(TrajectoryDrawingTest, TheRunIsDrawnInItsColourWhereItsPointsLand) {
  TTripLog& log = *TripLogs().Add(KinematicRun(-300, 0, 30).cruiseFeet(5100).sample(artery->Frame, 1.0, 45500.25,
                                                                                    45500.25));
  log.Header.Flags |= TLFOwnColor;
  // Green sits in the middle byte, so the value means the same colour whether red or blue comes
  // first. The pixel test below can compare with QColor(0, 255, 0).
  log.Header.Color = 0x00FF00;  // lime, which the diagram does not use
  DiagramFrame frame;
  const QImage image = drawScreen(frame);
  ASSERT_TRUE(frame.Valid);
  EXPECT_TRUE(log.IsAlongArtery(*artery->Diagram));
  // Uses the frame this very drawing filled in, so the expected positions and the pixels share one
  // layout.
  const ArteryPlacement placement(*artery->Diagram, frame);
  const double delta = log.DiagramTimeOffset(*artery->Diagram, true);
  int checked = 0, hits = 0;
  // Samples every seventh point and leaves out ten at each end. The size is cast to int before the
  // subtraction, so a short log gives a negative bound instead of a huge unsigned one. At least 42
  // points are needed for the four samples (10, 17, 24, 31) that the check on the count asks for.
  for (int i = 10; i < int(log.Points.size()) - 10; i += 7) {
    std::array<double, 6> state;
    log.GetPointState(i, state);
    // Point times are in days and the placement wants seconds on the diagram's own clock: 0.25
    // becomes 21600, then the offset is added. The magnitude is taken so that the sign of a stored
    // time does not matter here.
    state[5] = std::fabs(log.Points[size_t(i)].Time) * 86400 + delta;
    GPSFixLocation at;
    // Only what the page shows is drawn.
    if (!placement.Locate(state, at) || at.X < frame.PlotRect.left || at.X >= frame.PlotRect.right - 1) continue;
    ++checked;
    bool found = false;
    // Accepts the colour in the 3 by 3 pixels around the point, which allows for rounding of the
    // line. The skip above keeps at.X + 1 left of PlotRect.right.
    for (int dx = -1; dx <= 1 && !found; ++dx)
      for (int dy = -1; dy <= 1 && !found; ++dy)
        found = image.pixelColor(at.X + dx, at.Y + dy) == QColor(0, 255, 0);
    hits += found;
  }
  // Zero hits out of zero points would also satisfy the next check, so some points must really
  // have been compared.
  EXPECT_GT(checked, 3);
  EXPECT_EQ(hits, checked);
}

TEST_F(TrajectoryDrawingTest, AnSvgExportLeavesTheScreenHitTestAlone) {
  TTripLog& log = *TripLogs().Add(KinematicRun(4800, 0, 30, 3 * std::numbers::pi / 2).cruiseFeet(5100)
                                      .sample(artery->Frame, 1.0, 45500.25, 45500.25));
  // Stays as the screen drawing left it. Both picks below work from this frame, before and after
  // the export.
  DiagramFrame screen;
  drawScreen(screen);
  const ArteryPlacement placement(*artery->Diagram, screen);
  std::array<double, 6> state;
  log.GetPointState(40, state);
  state[5] = std::fabs(log.Points[40].Time) * 86400 + log.DiagramTimeOffset(*artery->Diagram, true);
  GPSFixLocation at;
  ASSERT_TRUE(placement.Locate(state, at));
  // One pixel beside the point, so the pick has to find it by distance and not by an exact match.
  const QPoint mouse(at.X + 1, at.Y);
  // Builds the placement anew on each call, so a change the export made to the diagram itself
  // would show too. The selected point is read after PickTripLogPoint has run, because the pick
  // leaves its result in the collection.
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
  // Device, size and resolution are set before a painter begins on the generator. The size and the
  // 300 dpi differ from the 1400 by 900 screen image, so layout leaking from the export would
  // shift the second pick.
  QSvgGenerator generator;
  generator.setOutputDevice(&svg);
  generator.setSize(QSize(2000, 1200));
  generator.setResolution(300);
  {
    // The inner block ends the painter, and that is when QSvgGenerator writes its document out.
    // The buffer's size means little before then.
    QPainter painter(&generator);
    DrawingTarget target;
    target.Kind = DrawingKind::Export;
    target.Device = TraitsOfPainter(painter);
    // A frame of its own, so the export does not overwrite the one the picks use.
    DiagramFrame exported;
    RenderDiagram(*artery->Diagram, painter, target, exported);
  }
  EXPECT_GT(svg.size(), 1000);
  EXPECT_EQ(pick(), before);
}

TEST_F(TrajectoryDrawingTest, CopyAndPasteThroughTheSystemClipboard) {
  // Each object is declared before the ScopedInstall that points to it, and so outlives the
  // installation at the end of the test. The same holds for the list, its recorder and the
  // recording.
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
  // The clipboard owns this object, so the pointer is used only before the clipboard's contents
  // are replaced further down.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->text().startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml")));
  EXPECT_TRUE(data->hasFormat(clipboardMimeType(QStringLiteral("QLARD Trip Log"))));
  // Comparing the written chunks covers all that WriteChunks puts out, the note included, without
  // naming fields one by one.
  QByteArray before;
  ByteWriter out(before);
  log.WriteChunks(out);
  logs.PasteFromClipboard();
  ASSERT_EQ(logs.Count(), 2);
  QByteArray pasted;
  ByteWriter again(pasted);
  logs.TripLogAt(1)->WriteChunks(again);
  EXPECT_EQ(pasted, before);
  // The recorder was already installed when the log was added and copied, so a count of one also
  // shows that neither of those steps was recorded.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.LastOperation()->Description(), QStringLiteral("Paste Trip Log"));
  list.Undo();
  EXPECT_EQ(logs.Count(), 1);
  // Plain text alone goes to the track import, which is not there yet:
  // nothing is pasted and nothing is recorded.
  QGuiApplication::clipboard()->setText(QStringLiteral("<gpx></gpx>"));
  logs.PasteFromClipboard();
  EXPECT_EQ(logs.Count(), 1);
  // The undo above took the single step off the list, so zero means that this paste added none.
  EXPECT_EQ(list.Count(), 0);
}

// Hooks that keep nothing: each log worked out afresh and painted on its own.
class UncachedRenderHooks : public TripLogRenderHooks {
public:
  void drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame, DrawingKind kind,
                      TTripLog& log, bool selected) override {
    // Dropping what is kept before each log makes the inherited method work the trajectory out
    // again.
    forgetTrajectories();
    TripLogRenderHooks::drawTrajectory(painter, diagram, frame, kind, log, selected);
  }
  void drawTrajectories(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                        DrawingKind kind) override {
    // Names RenderHooks explicitly to pass over the override in TripLogRenderHooks, which would
    // paint from its kept picture.
    RenderHooks::drawTrajectories(painter, diagram, frame, kind);
  }
};

// The hooks keep each log's trajectory and the picture of them all between
// drawings. After each change of what a trajectory depends on, the drawing
// with what was kept equals one that keeps nothing (and the change shows).
TEST_F(TrajectoryDrawingTest, KeptTrajectoriesFollowEveryChange) {
  TTripLogCollection& logs = TripLogs();
  TTripLog* first = logs.Add(KinematicRun(-300, 0, 30).cruiseFeet(2400).brakeTo(0, 10).stand(20).accelerateTo(30, 7)
                                 .cruiseFeet(2400).sample(artery->Frame, 1.0, 45500.25, 45500.25, "First"));
  TTripLog* second = logs.Add(KinematicRun(4800, 0, 25, 3 * std::numbers::pi / 2).cruiseFeet(5100)
                                  .sample(artery->Frame, 1.0, 45500.2504, 45500.25, "Second"));
  first->Header.Applicability = second->Header.Applicability = 1;  // every plan
  AddCopyOfTimingPlan(false);
  ASSERT_EQ(NetworkTimingPlans().size(), 2u);
  // Makes the two plans differ, so that switching between them later shows. The later step of 10
  // on the current plan does not even them out: from a common C they become C + 10 and C + 20, or
  // C + 30 and C.
  NetworkTimingPlans()[1].CycleLength += 20;
  // Looked up at each call, because one of the changes switches the current plan.
  auto layout = [&]() -> DiagramTimingPlanRecord& {
    return artery->Diagram->FTimingPlanLayouts[size_t(CurrentPlanIndex())];
  };
  // The plot alone: the title line shows the time of day.
  auto plotRect = [](const DiagramFrame& frame) {
    // QRect built from two corners includes both: left 10 and right 20 give a width of 11.
    return QRect(QPoint(frame.PlotRect.left, frame.PlotRect.top), QPoint(frame.PlotRect.right, frame.PlotRect.bottom));
  };
  auto plot = [&](const QImage& image, const DiagramFrame& frame) { return image.copy(plotRect(frame)); };
  struct Change {
    const char* What;
    std::function<void()> Make;
  };
  // The changes add up and their order matters. The log removed at index 2 is the one added just
  // before, and the playback steps continue one another.
  const std::vector<Change> changes = {
      {"a point moved in place", [&] { first->Points[30].Latitude += float(artery->Frame.dLatitude(2000)); }},
      {"points moved along", [&] {
         for (int i = 20; i < 60; ++i) first->Points[size_t(i)].Longitude += float(artery->Frame.dLongitude(300));
       }},
      {"points disabled", [&] {
         for (int i = 40; i < 60; ++i) first->Points[size_t(i)].Time = ToggledTripTime(first->Points[size_t(i)].Time);
       }},
      {"points appended", [&] {
         // A copy, since push_back may move the points. It steps on one second at a time, so the
         // log ends 30 seconds later than before.
         TTripLogPoint p = first->Points.back();
         for (int i = 1; i <= 30; ++i) {
           p.Time += float(1.0 / SecondsPerDay);
           p.Longitude -= float(artery->Frame.dLongitude(150));
           first->Points.push_back(p);
         }
       }},
      {"the reference position", [&] { second->Header.RefLongitude += artery->Frame.dLongitude(500); }},
      {"the time shift", [&] { second->Header.TimeShift += 17; }},
      {"a log added", [&] {
         logs.Add(KinematicRun(1000, 0, 35).cruiseFeet(3000).sample(artery->Frame, 1.0, 45500.2502, 45500.25, "Third"))
             ->Header.Applicability = 1;
       }},
      {"a log removed", [&] { logs.RemoveTripLog(logs.TripLogAt(2), true, false); }},
      {"an intersection moved", [&] {
         artery->Nodes[1]->Parameters().Measurements[0].Longitude += artery->Frame.dLongitude(400);
       }},
      {"an intersection's distance", [&] { artery->Nodes[2]->Parameters().Record.Distance += 600; }},
      {"the orientation", [&] { artery->Diagram->ArterialParms().Orientation = 7; }},
      {"the zoom", [&] { artery->Diagram->ScalingFactor = 150; }},
      {"a zoom that widens the pen", [&] { artery->Diagram->ScalingFactor = 400; }},
      {"the zoom back", [&] { artery->Diagram->ScalingFactor = 80; }},
      {"the horizontal scale", [&] { artery->Diagram->FDiagramParms.HorizontalScale *= 0.8f; }},
      {"the vertical scale", [&] { layout().VerticalScale *= 0.75f; }},
      {"the time window", [&] { layout().Height += 2; }},
      {"the cycle length", [&] { CurrentPlan().CycleLength += 10; }},
      {"another timing plan", [&] { NetworkParms().CurrentTimingPlan = CurrentPlanIndex() == 0 ? 1 : 0; }},
      {"the diagram's trip colour", [&] { DiagramColors[DCTripNeither] = 0x0000FF; }},
      {"a log's own colour", [&] {
         second->Header.Flags |= TLFOwnColor;
         second->Header.Color = 0x00FF00;
       }},
      {"a log's own line width", [&] {
         first->Header.Flags |= TLFOwnLineWidth;
         first->Header.LineWidth = 0.04f;
       }},
      {"highlighted points", [&] { first->HighlightedPoints = {5, 25, 45}; }},
      {"a log played back", [&] {
         logs.BeginPlayback(second);
         logs.AdvancePlayback(40);
       }},
      {"the playback moved on", [&] { logs.AdvancePlayback(60); }},
      {"the playback stopped", [&] { logs.BeginPlayback(nullptr); }},
  };
  DiagramFrame frame;
  QImage before = plot(drawScreen(frame), frame);
  for (const Change& change : changes) {
    drawScreen(frame);  // kept as it is now
    change.Make();
    DiagramFrame keptFrame, freshFrame;
    const QImage kept = drawScreen(keptFrame);
    QImage fresh;
    {
      UncachedRenderHooks freshHooks;
      // The second function puts the fixture's hooks back when the block ends, before freshHooks
      // is destroyed. What renderHooks_ keeps is untouched by the fresh drawing.
      ScopedInstall installed([&] { installRenderHooks(&freshHooks); }, [&] { installRenderHooks(&renderHooks_); });
      fresh = drawScreen(freshFrame);
    }
    // A change may move the plot, so the rectangles are compared before the pictures cut out with
    // them.
    ASSERT_EQ(plotRect(keptFrame), plotRect(freshFrame)) << change.What;
    const QImage shown = plot(kept, keptFrame);
    EXPECT_EQ(shown, plot(fresh, freshFrame)) << change.What;
    // Equality alone would also hold for a change that did nothing, so the picture must differ
    // from the last one, with the orientation exempt. The string_view compares the text; two plain
    // char pointers would compare addresses.
    if (std::string_view(change.What) != "the orientation") EXPECT_NE(shown, before) << change.What;
    // The next change is measured against this picture and not against the first one, so each has
    // to show by itself.
    before = shown;
  }
}

}  // namespace
}  // namespace wl
