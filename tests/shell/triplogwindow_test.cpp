// Trip logs in the program as its composition root makes it: the sample's
// runs drawn on its diagram window, a point disabled with Alt+right click
// and a log split with Ctrl+right click, each undone from the Edit menu, and
// a trip file opened from File > Open shown at once.
#include "diagram/arteryplacement.h"
#include "diagram/diagramfonts.h"
#include "diagram/ui/diagramview.h"
#include "editing/undolist.h"
#include "gps/trajectory.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "shell/dispatcher.h"
#include "shell/filedialogs.h"
#include "shell/maincommands.h"
#include "shell/triplogviews.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

// The main window with File > Open answered by the test.
class TripFileWindow : public TQLARDMainMDI {
public:
  explicit TripFileWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  QString nextFile;
  bool runFileDialog(FileDialogState& dialog) override {
    if (nextFile.isEmpty()) return false;
    dialog.FileName = nextFile;
    nextFile.clear();
    return true;
  }
};

class TripLogWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    FileDialogs() = DefaultFileDialogs();
    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    root.emplace(dir.path(), dir.path(), [this] { return std::make_unique<TripFileWindow>(dir.path()); });
    prompts.emplace();
    window = static_cast<TripFileWindow*>(&root->Window());
    window->FormShow({copy});
    // The sample's runs go along its first arterial; its window is made the
    // active one, which takes the clicks.
    diagram = FirstArterialFrame();
    ASSERT_TRUE(diagram);
    view = window->DiagramViewOf(diagram);
    ASSERT_TRUE(view);
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
      if (sub->widget() == view) window->MdiArea->setActiveSubWindow(sub);
    QApplication::processEvents();
    paint();
    ASSERT_TRUE(view->frame().Valid);
    ASSERT_GT(TripLogs().Count(), 0);
  }
  void TearDown() override {
    prompts.reset();
    window = nullptr;
    root.reset();
    ResetApplicationSettings();
  }

  QImage paint() {
    QImage image(view->surface()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    view->surface()->render(&painter);
    return image;
  }

  void rightClick(QPoint p, Qt::KeyboardModifiers modifiers) {
    QWidget* s = view->surface();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), s->mapToGlobal(QPointF(p)), Qt::RightButton,
                     Qt::RightButton, modifiers);
    QApplication::sendEvent(s, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), s->mapToGlobal(QPointF(p)), Qt::RightButton, Qt::NoButton,
                   modifiers);
    QApplication::sendEvent(s, &up);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // A drawn point of a run along the diagram inside the surface, found as
  // the view's hit test finds it: which log, which point, and where.
  struct ShownPoint {
    TTripLog* log = nullptr;
    int index = -1;
    QPoint at;
  };
  ShownPoint shownPoint() {
    const ArteryPlacement artery(*diagram, view->frame());
    const TrajectoryPlacement placement = TrajectoryPlacementOf(artery);
    const DiagramFrame& f = view->frame();
    const QPoint middle((f.PlotRect.left + f.PlotRect.right) / 2, (f.PlotRect.top + f.PlotRect.bottom) / 2);
    for (int i = 0; i < TripLogs().Count(); ++i) {
      TTripLog* log = TripLogs().TripLogAt(i);
      QPoint offset;
      const int index = HitTestTrajectory(*log, *diagram, placement.Place, middle, offset);
      if (index < 0) continue;
      const QPoint at = middle + offset;
      if (!QRect(QPoint(0, 0), view->surface()->size()).contains(at)) continue;
      return {log, index, at};
    }
    return {};
  }

  QByteArray tripStream() {
    QByteArray bytes;
    ByteWriter out(bytes);
    TripLogs().WriteToStream(out, true);
    return bytes;
  }

  QTemporaryDir dir;
  test::TempSettingsRoot settings;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  TripFileWindow* window = nullptr;
  TDiagramForm* diagram = nullptr;
  TDiagramView* view = nullptr;
};

// Whether the colour lies within a pixel of the point.
bool ColourNear(const QImage& image, QPoint p, QColor colour) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (image.valid(p.x() + dx, p.y() + dy) && image.pixelColor(p.x() + dx, p.y() + dy) == colour) return true;
  return false;
}

TEST_F(TripLogWindowTest, AltRightClickDisablesThePointAndUndoBringsItBack) {
  const ShownPoint shown = shownPoint();
  ASSERT_TRUE(shown.log) << "no run of the sample is drawn on its first diagram";
  EXPECT_TRUE(ColourNear(paint(), shown.at, ColorOfRef(shown.log->DisplayColor())));
  const QByteArray before = tripStream();
  const int steps = DocumentUndoList()->Count();

  prompts->answer(PbYes);
  rightClick(shown.at, Qt::AltModifier);
  ASSERT_EQ(prompts->texts().size(), 1);
  EXPECT_TRUE(prompts->texts()[0].startsWith(
      QStringLiteral("Disable this GPS reading from the Trip Log \"%1\"?").arg(shown.log->DisplayName())));
  EXPECT_EQ(TripLogs().SelectedTripLog(), shown.log);
  EXPECT_FALSE(IsTripPointEnabled(*shown.log, TripLogs().SelectedPoint));
  EXPECT_NE(tripStream(), before);
  EXPECT_FALSE(DiagramSaved());
  ASSERT_EQ(DocumentUndoList()->Count(), steps + 1);
  EXPECT_TRUE(window->EditUndo->isEnabled());

  window->EditUndo->trigger();
  EXPECT_EQ(tripStream(), before);
  EXPECT_EQ(DocumentUndoList()->Count(), steps);

  // No: nothing changes and nothing is recorded.
  prompts->clear();
  prompts->answer(PbNo);
  rightClick(shown.at, Qt::AltModifier);
  EXPECT_EQ(prompts->texts().size(), 1);
  EXPECT_EQ(tripStream(), before);
  EXPECT_EQ(DocumentUndoList()->Count(), steps);
  // The pop-up's point items follow the pick: on over the point, off away
  // from every run.
  EXPECT_TRUE(window->Commands().TripLogPointStates().DisablePoint);
  EXPECT_TRUE(window->Commands().TripLogPointStates().SplitAtPoint);
  const DiagramFrame& f = view->frame();
  rightClick(QPoint(f.FrameRect.right + 5, f.PlotRect.top + 5), Qt::AltModifier);
  EXPECT_FALSE(window->Commands().TripLogPointStates().DisablePoint);
  EXPECT_FALSE(window->Commands().TripLogPointStates().SplitAtPoint);
  EXPECT_EQ(prompts->texts().size(), 1);
}

TEST_F(TripLogWindowTest, CtrlRightClickSplitsTheRunAndUndoJoinsItAgain) {
  const ShownPoint shown = shownPoint();
  ASSERT_TRUE(shown.log);
  const QByteArray before = tripStream();
  const int count = TripLogs().Count();
  prompts->answer(PbYes);
  rightClick(shown.at, Qt::ControlModifier);
  ASSERT_EQ(prompts->texts().size(), 1);
  EXPECT_TRUE(prompts->texts()[0].startsWith(QStringLiteral("Split the Trip Log")));
  EXPECT_EQ(TripLogs().Count(), count + 1);
  // Both parts are still drawn where the run was.
  EXPECT_TRUE(ColourNear(paint(), shown.at, ColorOfRef(shown.log->DisplayColor())));
  window->EditUndo->trigger();
  EXPECT_EQ(TripLogs().Count(), count);
  EXPECT_EQ(tripStream(), before);
}

TEST_F(TripLogWindowTest, ATripFileOpenedFromTheFileMenuShowsAtOnce) {
  const ShownPoint shown = shownPoint();
  ASSERT_TRUE(shown.log);
  // A copy of the run in a colour the diagram does not use, in a trip file.
  QByteArray chunks;
  ByteWriter out(chunks);
  shown.log->WriteChunks(out);
  TTripLog copy;
  ByteReader in(chunks);
  copy.ReadChunks(in, TripLogChunkFileVersion);
  copy.Header.Flags |= TLFOwnColor;
  copy.Header.Color = 0x00FF00;
  const QString file = dir.filePath(QStringLiteral("Lime.QlardTrip"));
  ASSERT_TRUE(TTripLogCollection::SaveTripFile(file, {&copy}));
  const QColor lime(0, 255, 0);
  EXPECT_FALSE(ColourNear(paint(), shown.at, lime));

  const int count = TripLogs().Count();
  window->nextFile = file;
  window->FileOpen->trigger();
  EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(TripLogs().Count(), count + 1);
  EXPECT_EQ(window->MdiArea->subWindowList().size(), 2) << "the diagrams stay open";
  EXPECT_TRUE(ColourNear(paint(), shown.at, lime));
}

}  // namespace
}  // namespace wl
