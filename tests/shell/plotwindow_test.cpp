// The trip-log plots in the main window on the offscreen platform: runs in
// both directions open two windows, the second offset and fixed to the other
// direction; an active plot is a plot child with its pages; the diagram's
// pop-up offers the plots; closing the diagram's window closes its plots;
// File > Print prints the chosen pages in landscape.
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/ui/plotform.h"
#include "model/preferences.h"
#include "shell/printdiagrams.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/shelldiagramcommands.h"
#include "shell/ui/tripplotcommand.h"
#include "gps/ui/tripselectionform.h"
#include "support/modaldialog.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <numbers>
#include <optional>
#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Passed twice to each sample() call below, so the three runs share one start.
constexpr double StartDay = 45500.25;

// A main window with a scripted print dialog: a test puts its answer in print before File > Print
// runs, and afterwards reads from offered what the window proposed.
class PlotPrintingWindow : public TQLARDMainMDI {
public:
  explicit PlotPrintingWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  std::optional<PrintDialogState> print;  // nullopt: Cancel
  PrintDialogState offered;
  bool runPrintDialog(QPrinter& printer, PrintDialogState& state) override {
    // Recorded before the Cancel check, so offered is filled even when the dialog is refused.
    offered = state;
    if (!print) return false;
    // The assignment below replaces the whole state with the test's answer, whose MaxPage was
    // never set, so the window's own page count is carried over it.
    const int maxPage = state.MaxPage;
    state = *print;
    state.MaxPage = maxPage;
    // PDF output lets the test run without a printer and gives it a file to inspect.
    printer.setOutputFormat(QPrinter::PdfFormat);
    return true;
  }
};

class PlotWindowTest : public ::testing::Test {
protected:
  void SetUp() override { ResetApplicationSettings(); }
  // Takes things down in the reverse of the order in which open() built them: artery, prompts,
  // then the root with its window. The settings are reset last, when no window is left to use
  // them.
  void TearDown() override {
    artery.reset();
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  // Builds the window, the artery and three checked trip logs. The reference is good only until
  // TearDown resets root.
  PlotPrintingWindow& open() {
    root.emplace(dir.path(), dir.path(), [this] { return std::make_unique<PlotPrintingWindow>(dir.path()); });
    prompts.emplace();
    // The cast holds because the factory passed to root just above makes a PlotPrintingWindow.
    auto& window = static_cast<PlotPrintingWindow&>(root->Window());
    window.resize(1400, 1000);
    window.show();
    artery = std::make_unique<KinematicArtery>();
    // The two forward runs start at -300 and cruise 5100 feet; -300 + 5100 = 4800, which is where
    // the third run starts back at a heading of 270 degrees.
    for (double mph : {30.0, 40.0})
      TripLogs().Add(KinematicRun(-300, 0, mph).cruiseFeet(5100).sample(artery->Frame, 1.0, StartDay, StartDay));
    TripLogs().Add(KinematicRun(4800, 0, 30, 3 * std::numbers::pi / 2)
                       .cruiseFeet(5100)
                       .sample(artery->Frame, 1.0, StartDay, StartDay));
    for (int i = 0; i < TripLogs().Count(); ++i) TripLogs().TripLogAt(i)->Checked = true;
    return window;
  }
  // Runs the command with the run dialog answered OK.
  static void withRunsChosen(const std::function<void()>& command) {
    // The answer is queued before the command because a modal dialog blocks its caller until it is
    // closed.
    test::onNextModal<TTripTripPlotsForm>([](TTripTripPlotsForm& dialog) { dialog.accept(); });
    command();
  }
  // Picks out the subwindows that hold a plot; the cast gives null for other children.
  // subWindowList() defaults to creation order, so frames[0] is the plot opened first.
  static std::vector<QMdiSubWindow*> plotFrames(TQLARDMainMDI& window) {
    std::vector<QMdiSubWindow*> frames;
    for (QMdiSubWindow* sub : window.MdiArea->subWindowList())
      if (qobject_cast<TPlotForm*>(sub->widget())) frames.push_back(sub);
    return frames;
  }

  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  // Optional, so that open() can build it late and TearDown can destroy it at a chosen point.
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  std::unique_ptr<KinematicArtery> artery;
};

TEST_F(PlotWindowTest, RunsInBothDirectionsOpenTwoWindowsTheSecondOffset) {
  PlotPrintingWindow& window = open();
  withRunsChosen([&] { ShowTripLogPlots(window, artery->Diagram); });
  const std::vector<QMdiSubWindow*> frames = plotFrames(window);
  ASSERT_EQ(frames.size(), 2u);
  auto* first = qobject_cast<TPlotForm*>(frames[0]->widget());
  auto* second = qobject_cast<TPlotForm*>(frames[1]->widget());
  EXPECT_EQ(frames[0]->windowTitle(), QStringLiteral("Trip Log Plot"));
  EXPECT_EQ(first->PlotDirection(), 0) << "the first run goes forward";
  EXPECT_EQ(second->PlotDirection(), 1);
  EXPECT_TRUE(second->Model().DirectionFixed());
  EXPECT_EQ(first->Model().RunCount(), 2);
  EXPECT_EQ(second->Model().RunCount(), 1);
  // The expected offset is taken from the style, not written as pixels: one frame width across,
  // and one caption plus one frame width down.
  const int frameWidth = frames[1]->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frames[1]);
  const int caption = frames[1]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames[1]);
  EXPECT_EQ(frames[1]->pos(), frames[0]->pos() + QPoint(frameWidth, caption + frameWidth));

  // The active plot is a plot child with its pages.
  window.MdiArea->setActiveSubWindow(frames[0]);
  ActiveChild child = window.activeChild();
  EXPECT_EQ(child.Kind, ChildKind::TripPlot);
  EXPECT_EQ(child.Diagram, artery->Diagram);
  EXPECT_EQ(child.PlotPageCount, 1);
  // An axis of 1000 cannot hold runs of 5100 feet, so the single page becomes more than three. The
  // child is fetched again afterwards, since the earlier copy keeps its old page count.
  first->ShowAxis(TPlotAxisState{0, 1000, 200});
  child = window.activeChild();
  EXPECT_GT(child.PlotPageCount, 3);
  EXPECT_EQ(child.PlotCurrentPage, 0);
  window.StepDiagramPage(+1);
  EXPECT_EQ(window.activeChild().PlotCurrentPage, 1);

  // Closing the diagram's window closes its plots.
  window.closeDiagramWindow(artery->Diagram);
  // Objects released with deleteLater() go only when their event is delivered, and no event loop
  // runs here. The pointers in frames, first and second must not be used after this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(plotFrames(window).empty());
  EXPECT_TRUE(OpenPlotForms().empty());
}

TEST_F(PlotWindowTest, TheDiagramPopUpOffersThePlots) {
  PlotPrintingWindow& window = open();
  std::unique_ptr<QMenu> menu(window.DiagramCommandsHandler().BuildDiagramPopupMenu(artery->Diagram));
  QAction* plots = nullptr;
  QAction* report = nullptr;
  // Items are found by their full text: a single ampersand marks the shortcut letter, a doubled
  // one shows as a plain ampersand.
  for (QAction* a : menu->actions()) {
    if (a->text() == QStringLiteral("&Plots from Trip Logs...")) plots = a;
    if (a->text() == QStringLiteral("TT && D Report...")) report = a;
  }
  ASSERT_TRUE(plots);
  ASSERT_TRUE(report);
  EXPECT_EQ(plots->isEnabled(), report->isEnabled());
  // Triggering a disabled action does nothing, and the queued dialog answer would be left over.
  if (plots->isEnabled()) {
    withRunsChosen([&] { plots->trigger(); });
    EXPECT_EQ(plotFrames(window).size(), 2u);
  }
}

TEST_F(PlotWindowTest, PrintsTheChosenPagesInLandscape) {
  PlotPrintingWindow& window = open();
  for (int i = TripLogs().Count() - 1; i >= 0; --i)
    TripLogs().TripLogAt(i)->Checked = i < 2;  // the forward runs only
  withRunsChosen([&] { ShowTripLogPlots(window, artery->Diagram); });
  ASSERT_EQ(plotFrames(window).size(), 1u);
  QMdiSubWindow* frame = plotFrames(window)[0];
  window.MdiArea->setActiveSubWindow(frame);
  auto* plot = qobject_cast<TPlotForm*>(frame->widget());
  plot->ShowAxis(TPlotAxisState{0, 1000, 200});
  // Noted before printing, to show that printing other pages leaves the view where it was.
  const double shownMin = plot->AxisState().Minimum;
  ASSERT_GE(plot->GetPlotPageRange().PageCount, 3);
  PrintDialogState answer;
  // Pages 2 to 3 inclusive make two pages, the count that pdfinfo must report below.
  answer.Range = PrintRange::Pages;
  answer.FromPage = 2;
  answer.ToPage = 3;
  answer.PrintToFile = true;
  answer.FileName = dir.filePath(QStringLiteral("plot.pdf"));
  window.print = answer;
  window.FilePrintExecute();
  EXPECT_EQ(window.offered.MaxPage, plot->GetPlotPageRange().PageCount);
  // The dialog counts pages from 1 while PlotCurrentPage counts from 0, so the first page is
  // offered as 1.
  EXPECT_EQ(window.offered.FromPage, 1) << "from the current page";
  EXPECT_DOUBLE_EQ(plot->AxisState().Minimum, shownMin) << "the shown page comes back";
  // Needs the pdfinfo tool on the path; if it cannot start, waitForFinished() returns false and
  // the test fails here.
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {answer.FileName});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  // The closing word boundary keeps a count such as 20 from passing as 2.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << text.toStdString();
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(text);
  ASSERT_TRUE(size.hasMatch()) << text.toStdString();
  EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
}

}  // namespace
}  // namespace wl
