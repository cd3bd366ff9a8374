// Live GPS through the program as its composition root makes it, on the
// offscreen platform with the sample open: the marker goes to the front
// diagram window, a playback started from the GPS View moves the marker of
// the diagram that shows the run, the cycle timer moves its line, and a
// mouse resting on a trajectory point shows that point's balloon.
#include "diagram/arteryplacement.h"
#include "controls/ui/customcontrols.h"
#include "diagram/ui/diagramview.h"
#include "gps/gpsview.h"
#include "gps/triplogcollection.h"
#include "gps/ui/gpsstatusform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "shell/kvdatamodule.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/kvdatamoduleui.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

// Runs the event loop in slices of at most 20 ms until the condition holds or ms has passed, so
// timers and queued events can fire while a test waits. The condition is asked once more at the
// end, so one that turns true in the last slice still counts.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Each test gets its own copy of the sample in a temporary directory. Members are destroyed in
// reverse order of declaration, so the settings root and the directory outlive the program root
// that uses them.
class LiveGPSTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    root.emplace(dir.path(), dir.path());
    // Created after the root but before FormShow opens the sample, so it is in place for the whole
    // time the document loads.
    prompts.emplace();
    window = &root->Window();
    window->FormShow({copy});
    // The tests build on this number: frames 1 and 2 are addressed by index, and the cycle timer
    // test expects exactly two views.
    ASSERT_EQ(CountArterialFrames(), 2);
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
      if (auto* view = qobject_cast<TDiagramView*>(sub->widget())) view->updateBackBuffer();
  }
  void TearDown() override {
    // The reverse of the order in SetUp. The program is gone before the settings are reset, and
    // window dangles from here on.
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  // A diagram window showing a trip log of the sample, and that log.
  std::pair<TDiagramView*, TTripLog*> viewWithRun() {
    // Takes the first match in the area's order and that diagram's front log. The two pointers are
    // either both set or both null, so callers need to check only one.
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
      if (auto* view = qobject_cast<TDiagramView*>(sub->widget()))
        if (!view->diagram()->FShownTripLogs.empty()) return {view, view->diagram()->FShownTripLogs.front()};
    return {nullptr, nullptr};
  }
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  TQLARDMainMDI* window = nullptr;
};

TEST_F(LiveGPSTest, TheMarkerGoesToTheActiveDiagramElseTheFirstBelowNotMinimised) {
  TDiagramForm* third = CreateArterialFrame(false, false);
  window->showDiagramWindow(third);
  QMdiArea& area = *window->MdiArea;
  QList<QMdiSubWindow*> subs;
  for (TDiagramForm* d : {ArterialFrameAt(1), ArterialFrameAt(2), third}) subs << window->DiagramWindowOf(d);
  MainWindowKvWindows windows(*window);
  // Activating from last to first leaves the stack as subs[0], subs[1], subs[2] from the front.
  // The later expectations need this: with subs[0] minimised, the next one below must be frame 2
  // and not the third.
  area.setActiveSubWindow(subs[2]);
  area.setActiveSubWindow(subs[1]);
  area.setActiveSubWindow(subs[0]);
  EXPECT_EQ(windows.markerWindow(), ArterialFrameAt(1));
  // The outline in front: the first diagram window below it.
  window->ShowDiagramOutline();
  ASSERT_EQ(area.activeSubWindow(), window->OutlineWindow());
  EXPECT_EQ(windows.markerWindow(), ArterialFrameAt(1));
  // That one minimised: the next below it.
  subs[0]->showMinimized();
  // Minimising can shift the activation, so the outline is put in front again before asking.
  area.setActiveSubWindow(window->OutlineWindow());
  EXPECT_EQ(windows.markerWindow(), ArterialFrameAt(2));
  // Three diagram windows are open and one is minimised, which leaves two.
  EXPECT_EQ(windows.diagramWindows(false).size(), 2u) << "the minimised one moves no line";
  // A minimised active diagram window gets no marker.
  area.setActiveSubWindow(subs[0]);
  // Activating a minimised window may also restore it, so the expectation applies only when the
  // window is still both active and minimised.
  if (area.activeSubWindow() == subs[0] && subs[0]->isMinimized()) EXPECT_EQ(windows.markerWindow(), nullptr);
}

TEST_F(LiveGPSTest, PlaybackFromTheGPSViewMovesTheMarkerAtTripTimeToTheLastPoint) {
  ASSERT_NE(viewWithRun().first, nullptr) << "the sample's runs are drawn on its diagrams";
  TGPSStatusForm* form = TGPSStatusForm::ShowGPSView(root->GPS(), window);
  ASSERT_NE(form, nullptr);
  // The first row of the Trip Logs page whose run a diagram shows.
  TDiagramView* view = nullptr;
  TTripLog* log = nullptr;
  for (int row = 0; row < form->TripList->topLevelItemCount() && !view; ++row) {
    // Leaves exactly one row selected and current, so the action can only mean this row.
    form->TripList->clearSelection();
    form->TripList->topLevelItem(row)->setSelected(true);
    form->TripList->setCurrentItem(form->TripList->topLevelItem(row));
    form->PlaybackAction->trigger();
    log = TripLogs().PlaybackLog;
    ASSERT_NE(log, nullptr);
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
      if (auto* v = qobject_cast<TDiagramView*>(sub->widget())) {
        const auto& shown = v->diagram()->FShownTripLogs;
        if (std::find(shown.begin(), shown.end(), log) != shown.end()) view = v;
      }
    // The action is a toggle: a second trigger stops this playback before the next row is tried.
    // Once a view is found the loop ends with its playback still running.
    if (!view) form->PlaybackAction->trigger();
  }
  ASSERT_NE(view, nullptr);
  TKvDataModule& data = root->DataModule();
  EXPECT_TRUE(data.PlaybackTimer().isActive());
  EXPECT_EQ(data.PlaybackTimer().interval(), 1000);
  EXPECT_EQ(form->PlaybackAction->text(), QStringLiteral("Stop &Playback Trip Log"));

  // The test is the clock: each tick is run at once.
  int placed = 0, ticks = 0;
  std::array<double, 6> last{};
  // The log pointer turns null when playback ends. The tick limit keeps a playback that never ends
  // from hanging the test.
  while (TripLogs().PlaybackLog && ticks < 100000) {
    // No events are processed inside this loop, so the real one-second timer cannot add ticks of
    // its own.
    data.TripLogPlaybackTimerTimer();
    ++ticks;
    std::array<double, 6> state;
    // A tick that yields no state is skipped, so last keeps the most recent frame that had one.
    if (!TripLogs().GetPlaybackState(state)) continue;
    last = state;
    GPSFixLocation where;
    // The expected position is worked out separately from the same state. States that cannot be
    // placed, or are placed without a link, are not compared.
    if (!ArteryPlacement(*view->diagram(), view->frame()).Locate(state, where) || !where.Link) continue;
    ASSERT_TRUE(view->gpsMarker().hasMarker()) << "tick " << ticks;
    EXPECT_EQ(view->gpsMarker().Location.X, where.X) << "tick " << ticks;
    EXPECT_EQ(view->gpsMarker().Location.Y, where.Y) << "tick " << ticks;
    ++placed;
  }
  // Shows that the comparisons above really ran and were not all skipped.
  EXPECT_GT(placed, 10);
  std::array<double, 6> end;
  log->GetPointState(int(log->Points.size()) - 1, end);
  // The arrays are compared exactly, so a frame merely close to the last point would fail.
  EXPECT_EQ(last, end) << "the last frame is the last point";
  EXPECT_EQ(TripLogs().PlaybackLog, nullptr);
  EXPECT_FALSE(data.PlaybackTimer().isActive());
  EXPECT_EQ(form->PlaybackAction->text(), QStringLiteral("&Playback Trip Log"));
  EXPECT_FALSE(view->gpsMarker().hasMarker()) << "the end of playback erases the marker";
}

TEST_F(LiveGPSTest, ViewCycleTimerMovesTheLineOnEveryDiagramAndUntickingHidesIt) {
  QAction* command = window->ViewCycleTimer;
  CurrentPlan().SignalCycleStartTime = 0;
  // Assigning the field notifies nobody, so the command states are refreshed by hand.
  window->Commands().UpdateActionStates();
  EXPECT_FALSE(command->isEnabled()) << "no cycle start";
  // A synchronisation enables it.
  CurrentPlan().SignalCycleStartTime = NowUTC() - 600.0 / SecondsPerDay;
  // Here the change notice alone has to enable the command; UpdateActionStates is not called
  // again.
  MarkDocumentChanged(DCPlans);
  ASSERT_TRUE(command->isEnabled());
  command->trigger();
  ASSERT_TRUE(command->isChecked());
  TKvDataModule& data = root->DataModule();
  ASSERT_TRUE(data.CycleTimer().isActive());
  data.CycleTimerTimer();
  std::vector<TDiagramView*> views;
  for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
    if (auto* view = qobject_cast<TDiagramView*>(sub->widget())) views.push_back(view);
  ASSERT_EQ(views.size(), 2u);
  // isVisibleTo asks whether the line would show if the surface did, so the result does not depend
  // on the window itself being on screen.
  for (TDiagramView* view : views) EXPECT_TRUE(view->horizTimerLine()->isVisibleTo(view->surface()));
  EXPECT_TRUE(data.CycleTimer().isActive());
  command->trigger();
  EXPECT_FALSE(data.CycleTimer().isActive());
  for (TDiagramView* view : views) EXPECT_FALSE(view->horizTimerLine()->isVisibleTo(view->surface()));
}

TEST_F(LiveGPSTest, AMouseRestOnATrajectoryPointShowsItsBalloon) {
  DesktopPrefs.BalloonPause = 30;
  auto [view, log] = viewWithRun();
  ASSERT_NE(view, nullptr);
  QMdiSubWindow* sub = window->DiagramWindowOf(view->diagram());
  window->MdiArea->setActiveSubWindow(sub);
  // A point of the run on the drawing.
  const ArteryPlacement artery(*view->diagram(), view->frame());
  QPoint at;
  // Starts halfway through the run; with 101 points the first index tried is 50. A point placed at
  // exactly (0, 0) counts as null and is passed over.
  for (int i = int(log->Points.size()) / 2; i < int(log->Points.size()) && at.isNull(); ++i) {
    std::array<double, 6> state;
    log->GetPointState(i, state);
    GPSFixLocation where;
    if (artery.Locate(state, where) && where.Link) at = QPoint(where.X, where.Y);
  }
  ASSERT_FALSE(at.isNull());
  QWidget* surface = view->surface();
  QMouseEvent move(QEvent::MouseMove, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  BalloonWindow& balloon = root->Balloon().Window();
  // sendEvent returns once the move is handled, but the balloon waits for a timer, which needs the
  // event loop.
  ASSERT_TRUE(waitFor([&] { return balloon.isVisible(); }));
  QString title, text;
  TripLogs().SelectedPointHint(title, text);
  ASSERT_FALSE(title.isEmpty());
  EXPECT_EQ(balloon.Title(), title);
  EXPECT_EQ(balloon.Text(), text);
  // A click closes it; another child's activation disarms.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), balloon.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&balloon, &click);
  EXPECT_FALSE(balloon.isVisible());
  // No events are processed between this move and the checks, so the timer cannot run out before
  // the outline takes over.
  QApplication::sendEvent(surface, &move);
  EXPECT_TRUE(root->DataModule().TripLogPointTimer().isActive());
  window->ShowDiagramOutline();
  EXPECT_FALSE(root->DataModule().TripLogPointTimer().isActive());
  EXPECT_EQ(root->DataModule().ArmedControl(), nullptr);
  // A view that lets go of its arterial gives up its hint.
  QApplication::sendEvent(surface, &move);
  // Must hold first, or the null after detach would prove nothing.
  ASSERT_EQ(root->DataModule().ArmedControl(), surface);
  view->detach();
  EXPECT_EQ(root->DataModule().ArmedControl(), nullptr);
  EXPECT_FALSE(root->DataModule().TripLogPointTimer().isActive());
}

}  // namespace
}  // namespace wl
