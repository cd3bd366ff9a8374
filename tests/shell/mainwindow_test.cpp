// The main window on the offscreen platform: the File menu driven as a user
// would, the command line, the splash, the status panel and the progress
// dialog.
#include "diagram/ui/diagramview.h"
#include "files/filelocks.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/progressdlg.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

namespace wl {
namespace {

// The real window with its file dialogs and the new-artery dialog scripted.
class ScriptedMainWindow : public TQLARDMainMDI {
public:
  explicit ScriptedMainWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  std::deque<QString> files;  // empty string: Cancel
  QStringList titles;
  bool runFileDialog(FileDialogState& dialog) override {
    titles << dialog.Title;
    if (files.empty()) return false;
    const QString answer = files.front();
    files.pop_front();
    if (answer.isEmpty()) return false;
    dialog.FileName = answer;
    return true;
  }
  std::optional<NewArteryChoice> askNewArtery() override { return NewArteryChoice{5, 6}; }
};

QAction* menuAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text || a->data().toString() == text) return a;
    if (a->menu())
      if (QAction* inner = menuAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

QMenu* topMenu(QMainWindow& window, const QString& text) {
  for (QAction* a : window.menuBar()->actions())
    if (a->text() == text) return a->menu();
  return nullptr;
}

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    FileDialogs() = DefaultFileDialogs();
  }
  void TearDown() override { ResetApplicationSettings(); }
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  test::ScriptedPrompts prompts;
};

TEST_F(MainWindowTest, FileMenuNewSaveCloseReopenExit) {
  ScriptedMainWindow window(dir.path());
  window.FormShow({});
  QMenu* file = topMenu(window, QStringLiteral("&File"));
  ASSERT_TRUE(file);
  QAction* save = menuAction(file, QStringLiteral("&Save"));
  QAction* close = menuAction(file, QStringLiteral("&Close"));
  ASSERT_TRUE(save && close);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(close->isEnabled());
  EXPECT_FALSE(window.ScaleBox->isEnabled());

  menuAction(file, QStringLiteral("&New"))->trigger();
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 1);
  EXPECT_TRUE(qobject_cast<TDiagramView*>(window.MdiArea->subWindowList()[0]->widget()));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(close->isEnabled());
  EXPECT_TRUE(window.ScaleBox->isEnabled());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Meridane QLAR [NoName.Dgm]"));

  const QString path = dir.filePath(QStringLiteral("Fifth Avenue.Dgm"));
  window.files.push_back(path);
  save->trigger();
  EXPECT_EQ(window.titles.back(), QStringLiteral("Save Diagram File"));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".lock")));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Meridane QLAR [Fifth Avenue.Dgm]"));

  close->trigger();
  EXPECT_TRUE(window.MdiArea->subWindowList().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Meridane QLAR"));
  EXPECT_FALSE(save->isEnabled());

  QAction* recent = menuAction(window.ReopenMenu, path);
  ASSERT_TRUE(recent);
  recent->trigger();
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 1);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 5);

  // A change, then Exit: Cancel keeps the window, No closes it.
  CurrentDocument().DiagramSaved = false;
  prompts.answer(PbCancel);
  menuAction(file, QStringLiteral("E&xit"))->trigger();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Save changes to diagram file?")});
  prompts.answer(PbNo);
  menuAction(file, QStringLiteral("E&xit"))->trigger();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
  EXPECT_TRUE(settings.path().size() > 0);
}

TEST_F(MainWindowTest, CommandLineOpensTheSampleWithAWindowPerArterial) {
  const QString copy = dir.filePath(QLatin1String(test::SampleFileName));
  ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(test::SampleFileName), copy));
  ScriptedMainWindow window(dir.path());
  window.FormShow({QStringLiteral("-LOGGPS"), copy});
  EXPECT_TRUE(window.Commands().AutoLogGPS);
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_EQ(window.MdiArea->subWindowList()[0]->windowTitle(), QStringLiteral("Riverside Drive"));
  EXPECT_EQ(window.MdiArea->subWindowList()[1]->windowTitle(), QStringLiteral("Harbor Boulevard"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Meridane QLAR [Riverside.Dgm] - AM Peak"));
  // The placements stored in the file.
  EXPECT_EQ(window.MdiArea->subWindowList()[1]->geometry().left(), 505);
  // A user cannot close a diagram window on its own.
  window.MdiArea->subWindowList()[0]->close();
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  window.close();
}

TEST_F(MainWindowTest, StatusPanelWidensForLongTextAndShrinksBack) {
  ScriptedMainWindow window(dir.path());
  window.FormShow({});
  QLabel* panel = nullptr;
  for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
    if (label->width() == TQLARDMainMDI::StatusPanelWidth || label->maximumWidth() == TQLARDMainMDI::StatusPanelWidth)
      panel = label;
  ASSERT_TRUE(panel);
  window.ShowStatusText(QStringLiteral("Distance 12,345 ft, time 123.4 s, offset 45 s, speed 35 mph and more"));
  EXPECT_GT(panel->maximumWidth(), TQLARDMainMDI::StatusPanelWidth);
  window.ShowStatusText(QStringLiteral("12 s"));
  EXPECT_EQ(panel->maximumWidth(), TQLARDMainMDI::StatusPanelWidth);
  EXPECT_EQ(window.StatusText(1), QStringLiteral("12 s"));
  window.close();
}

TEST_F(MainWindowTest, SplashClosesItselfAndDisablesAboutMeanwhile) {
  ScriptedMainWindow window(dir.path());
  SplashShown = false;
  QPointer<TAboutBox> splash = new TAboutBox(&window, true);
  splash->show();
  EXPECT_FALSE(window.HelpAbout->isEnabled());
  EXPECT_FALSE(splash->OKBtn->isVisible());
  splash->close();  // refused while the timer runs
  EXPECT_TRUE(splash && splash->isVisible());
  EXPECT_EQ(splash->SplashScreenTimer->interval(), 3000);
  splash->SplashScreenTimer->stop();
  splash->CloseSplashScreen();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());
  EXPECT_TRUE(window.HelpAbout->isEnabled());
  EXPECT_EQ(GetProgramVersionText().isEmpty(), QCoreApplication::applicationVersion().isEmpty());
}

TEST_F(MainWindowTest, ProgressDialogCancelStopsItsJob) {
  int aborted = 0, finished = 0;
  TProgressDlg::installPrintAbort([&] { ++aborted; });
  TProgressDlg::installDownloadFinish([&] { ++finished; });
  {
    TProgressDlg printing(nullptr, true, false);
    EXPECT_EQ(ProgressDlg, &printing);
    EXPECT_EQ(printing.windowTitle(), QStringLiteral("Printing Arterial Diagram(s)"));
    printing.ShowBusy();
    printing.CancelBtn->click();
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(finished, 0);
  }
  EXPECT_EQ(ProgressDlg, nullptr);
  {
    TProgressDlg download(nullptr, false, true);
    EXPECT_EQ(download.windowTitle(), QStringLiteral("Preparing Arterial Diagram Report"));
    download.CancelBtnClick();
    EXPECT_EQ(finished, 1);
  }
  TProgressDlg::installPrintAbort(nullptr);
  TProgressDlg::installDownloadFinish(nullptr);
  // Without a download to end, Cancel does nothing.
  TProgressDlg idle(nullptr, false, true);
  idle.CancelBtnClick();
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace wl
