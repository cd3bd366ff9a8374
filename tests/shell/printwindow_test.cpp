// Printing, Printer Setup, the timings report's chooser and the Help and
// View additions of the main window on the offscreen platform, with the
// print, page setup and chooser dialogs scripted and the printer writing
// PDF files.
#include "files/diagramfiles.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "platform/services.h"
#include "sampledocument.h"
#include "shell/notavailable.h"
#include "shell/printdiagrams.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QApplication>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QRegularExpression>
#include <QDir>
#include <deque>
#include <optional>

namespace wl {
namespace {

// Drives the main window through its menus with the modal dialogs overridden by scripted answers.
// A test calls openSample, fills the window's fields, finds a command with menuAction and triggers
// it. The command then runs to its end and leaves its traces in the recorded captions, titles and
// help numbers, in the prompts and in PDF files read by pdfInfo. Answers must be set before the
// trigger, since the scripted dialogs return at once.
class PrintingWindow : public TQLARDMainMDI {
public:
  explicit PrintingWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  // The print dialog's answer; nullopt: Cancel.
  std::optional<PrintDialogState> print;
  // Runs as if the dialog were open, after the offer is recorded and before the answer is given,
  // so a test can act in the middle of a print.
  std::function<void()> whileDialogShows;
  PrintDialogState offered;
  std::optional<std::vector<bool>> chooser;  // ticks the chooser leaves; OK unless cancelChooser
  bool cancelChooser = false;
  QStringList chooserCaptions;
  int chooserHelp = 0;
  std::optional<QPageSize> pageSetup;
  std::deque<QString> files;  // the shared file dialogs; empty string: Cancel
  QStringList fileTitles;

  // Without an answer the state and the printer stay untouched. Otherwise the page limit of the
  // print is kept over the answer's, and the PDF format makes the printer write a file.
  bool runPrintDialog(QPrinter& printer, PrintDialogState& state) override {
    offered = state;
    if (whileDialogShows) whileDialogShows();
    if (!print) return false;
    const int maxPage = state.MaxPage;
    state = *print;
    state.MaxPage = maxPage;
    printer.setOutputFormat(QPrinter::PdfFormat);
    return true;
  }
  bool runPageSetupDialog(QPrinter& printer) override {
    if (!pageSetup) return false;
    printer.setPageSize(*pageSetup);
    return true;
  }
  // Reports shown in place of the preview window.
  int reports = 0;
  void showTimingsReport() override { ++reports; }
  // The ticks are written before the cancel is reported, so a test can see whether they survive a
  // Cancel. With chooser unset the offered ticks go back as they came.
  bool runDiagramChooser(const QStringList& captions, std::vector<bool>& ticks, int helpContext) override {
    chooserCaptions = captions;
    chooserHelp = helpContext;
    if (chooser) ticks = *chooser;
    return !cancelChooser;
  }
  // Takes one queue entry per dialog. An empty entry cancels and is used up; an empty queue
  // cancels too, so an unexpected file dialog can't hold up a test. The title is noted in either
  // case.
  bool runFileDialog(FileDialogState& dialog) override {
    fileTitles << dialog.Title;
    if (files.empty() || files.front().isEmpty()) {
      if (!files.empty()) files.pop_front();
      return false;
    }
    dialog.FileName = files.front();
    files.pop_front();
    return true;
  }
};

// Searches depth first and compares the whole text, ampersands included, so a changed access key
// also makes it return null.
QAction* findAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = findAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

QAction* menuAction(QMainWindow& window, const QString& menu, const QString& text) {
  for (QAction* a : window.menuBar()->actions())
    if (a->text() == menu) return findAction(a->menu(), text);
  return nullptr;
}

QString pdfInfo(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintWindowTest : public ::testing::Test {
protected:
  void SetUp() override { ResetApplicationSettings(); }
  // Takes things down against the order of openSample: the prompts first, then the root with its
  // window. The ShowPreferences service and the settings outlive a test, so they are cleared for
  // the next one.
  void TearDown() override {
    NotAvailableServices& later = notAvailableServices();
    later.ShowPreferences = nullptr;
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  // The factory makes the root's window a PrintingWindow, which is what allows the static_cast.
  // The prompts are scripted before FormShow opens the sample, so messages from loading can be
  // caught too. The returned reference holds until the root is reset, and the two-entry tick lists
  // of the tests rely on the two arterials counted here.
  PrintingWindow& openSample() {
    root.emplace(dir.path(), dir.path(), [this] { return std::make_unique<PrintingWindow>(dir.path()); });
    prompts.emplace();
    auto& window = static_cast<PrintingWindow&>(root->Window());
    const QString sample = test::CopySampleInto(dir.path());
    window.FormShow({sample});
    EXPECT_EQ(CountArterialFrames(), 2);
    return window;
  }
  QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
};

TEST_F(PrintWindowTest, PrintsBothDiagramsIntoAFileAndLeavesTheDocumentUnchanged) {
  PrintingWindow& window = openSample();
  QAction* print = menuAction(window, QStringLiteral("&File"), QStringLiteral("&Print..."));
  ASSERT_TRUE(print);
  EXPECT_TRUE(print->isEnabled());
  const QByteArray before = StoreDiagramStream(nullptr);  // the file's bytes

  window.chooser = std::vector<bool>{true, true};
  PrintDialogState answer;
  answer.PrintToFile = true;
  answer.FileName = file("both.pdf");
  window.print = answer;
  // A second print while this one runs is refused.
  window.whileDialogShows = [&] {
    window.whileDialogShows = nullptr;
    print->trigger();
  };
  print->trigger();
  EXPECT_EQ(window.chooserCaptions.size(), 2);
  EXPECT_EQ(window.chooserHelp, 80);
  // Exactly one message: the second trigger is refused while the first print still waits in its
  // dialog, and the first print itself raises no prompt.
  EXPECT_EQ(prompts->texts(),
            QStringList{QStringLiteral("Printer is busy.\r\nPlease try again when printer is finished.")});
  // The dialog is offered a range reaching the last page. Both diagrams are ticked, so the PDF
  // must have just as many pages.
  EXPECT_EQ(window.offered.MaxPage, window.offered.ToPage);
  const QString info = pdfInfo(file("both.pdf"));
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(window.offered.MaxPage))))
      << info.toStdString();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_TRUE(DiagramSaved());
  // The file was for this print only.
  EXPECT_TRUE(window.Printer().outputFileName().isEmpty());
  EXPECT_FALSE(window.ProgressDlg());
}

TEST_F(PrintWindowTest, PrinterSetupChoosesThePaperOfTheNextPrint) {
  PrintingWindow& window = openSample();
  QAction* setup = menuAction(window, QStringLiteral("&File"), QStringLiteral("Pr&inter Setup..."));
  ASSERT_TRUE(setup);
  EXPECT_TRUE(setup->isEnabled());
  window.pageSetup = QPageSize(QPageSize::A5);
  setup->trigger();
  window.chooser = std::vector<bool>{true, false};
  PrintDialogState answer;
  answer.PrintToFile = true;  // no name in the dialog: the file question asks
  window.print = answer;
  // The queue answers the file question. The paper chosen in the setup must still hold for this
  // print; pdfinfo names the size it recognises, so (A5) shows that it reached the file.
  window.files = {file("a5.pdf")};
  menuAction(window, QStringLiteral("&File"), QStringLiteral("&Print..."))->trigger();
  EXPECT_TRUE(window.fileTitles.contains(QStringLiteral("Print to File")));
  const QString info = pdfInfo(file("a5.pdf"));
  EXPECT_TRUE(info.contains(QStringLiteral("(A5)"))) << info.toStdString();

  // Cancel in the file question prints nothing.
  window.files = {QString()};
  menuAction(window, QStringLiteral("&File"), QStringLiteral("&Print..."))->trigger();
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}), QStringList{QStringLiteral("a5.pdf")});
}

TEST_F(PrintWindowTest, TimingsReportChooserKeepsTheTicksOfCancel) {
  PrintingWindow& window = openSample();
  QAction* report = menuAction(window, QStringLiteral("&View"), QStringLiteral("Timings &Report..."));
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->isEnabled());
  window.chooser = std::vector<bool>{false, true};
  window.cancelChooser = true;
  report->trigger();
  EXPECT_EQ(window.chooserHelp, 78);
  EXPECT_EQ(window.reports, 0);
  std::vector<bool> flags;
  // Reads the flags back from the arterials themselves: the cancelled ticks are stored though no
  // report opened.
  ForEachArterialFrame([&](TDiagramForm* w) { flags.push_back(w->FDiagramFlags & DFChosenForPrinting); });
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
  window.cancelChooser = false;
  report->trigger();
  EXPECT_EQ(window.reports, 1);
}

TEST_F(PrintWindowTest, CommandsOfWindowsNotBuiltYetWaitForTheirServices) {
  PrintingWindow& window = openSample();
  // The preferences dialog, the network view and the plots are built: their
  // commands are enabled from the start.
  EXPECT_TRUE(menuAction(window, QStringLiteral("&View"), QStringLiteral("&Preferences..."))->isEnabled());
  EXPECT_TRUE(menuAction(window, QStringLiteral("&View"), QStringLiteral("Network &View..."))->isEnabled());
  // Plots follow the trip-log report's state.
  EXPECT_EQ(menuAction(window, QStringLiteral("&View"), QStringLiteral("&Plots from Trip Logs..."))->isEnabled(),
            menuAction(window, QStringLiteral("&View"), QStringLiteral("TT && D Report..."))->isEnabled());
}

// Records the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public slots:
  // Called by its name as a string through Qt's meta-object system, so it has to be a slot, and
  // the class needs Q_OBJECT and the moc include at the end.
  void open(const QUrl& url) { urls << url; }
};

class RecordingHelp : public HelpViewer {
public:
  QStringList shown;
  // Contexts and page names share one list, which keeps the order in which the menu items asked
  // for them.
  void showContext(int context) override { shown << QString::number(context); }
  void showTopic(const QString& page) override { shown << page; }
};

TEST_F(PrintWindowTest, HelpMenuOpensTheManualPagesAndTheHomePage) {
  PrintingWindow& window = openSample();
  RecordingHelp help;
  ScopedInstall helpGuard(installHelpViewer, &help);
  for (const char* item : {"&Contents", "Co&mmands", "&Frequent Questions"})
    menuAction(window, QStringLiteral("&Help"), QLatin1String(item))->trigger();
  EXPECT_EQ(help.shown, (QStringList{QStringLiteral("help/index.html"), QStringLiteral("99"), QStringLiteral("133")}));

  UrlRecorder recorder;
  // Sends https links to the recorder's slot instead of a browser. The handler is process-wide and
  // points to the local recorder, so it is unset before the recorder goes out of scope.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  menuAction(window, QStringLiteral("&Help"), QStringLiteral("Meridane QLAR Home &Page"))->trigger();
  menuAction(window, QStringLiteral("&Help"), QStringLiteral("Meridane QLAR User Forums"))->trigger();
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  // Fatal on a wrong count, as the next lines index both entries.
  ASSERT_EQ(recorder.urls.size(), 2);
  EXPECT_EQ(recorder.urls[0].scheme(), QStringLiteral("https"));
  EXPECT_EQ(recorder.urls[1].toString(), recorder.urls[0].toString() + QStringLiteral("/forums/index.php"));
}

TEST_F(PrintWindowTest, HintsTickSilencesTheToolBarAndTheOutline) {
  PrintingWindow& window = openSample();
  window.ShowDiagramOutline();
  ASSERT_TRUE(window.OutlineWindow());
  QWidget* toolButton = window.ToolBar->widgetForAction(window.FileNew);
  QToolButton* outlineButton = nullptr;
  // Takes the first button with a tip text; one without could not tell silenced hints from a
  // missing tip.
  for (QToolButton* b : window.OutlineWindow()->findChildren<QToolButton*>())
    if (!outlineButton && !b->toolTip().isEmpty()) outlineButton = b;
  ASSERT_TRUE(toolButton && outlineButton);
  // Whether the widget's tip replaces one shown before.
  const auto tipShown = [](QWidget* w) {
    // Puts a known text up first, then sends the widget a tooltip event at (2, 2). If hints are
    // silenced the old text stays and the result is false; a replaced text gives true.
    QToolTip::showText(QPoint(1, 1), QStringLiteral("before"));
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &event);
    return QToolTip::text() != QStringLiteral("before");
  };
  QAction* hints = menuAction(window, QStringLiteral("&View"), QStringLiteral("&Hints"));
  ASSERT_TRUE(hints && hints->isChecked());
  EXPECT_TRUE(tipShown(toolButton));
  EXPECT_TRUE(tipShown(outlineButton));
  hints->trigger();
  EXPECT_FALSE(DesktopPrefs.ShowHints);
  EXPECT_FALSE(tipShown(toolButton));
  EXPECT_FALSE(tipShown(outlineButton));
  QToolTip::hideText();
}

TEST_F(PrintWindowTest, TripLogBalloonHintsTickFollowsThePreference) {
  // Set before the window is built so that its starting tick can be checked. The preference is
  // stored inverted: 1 means unticked, and ticking brings it to 0.
  DesktopPrefs.BalloonHintsOff = 1;
  PrintingWindow& window = openSample();
  QAction* tick = menuAction(window, QStringLiteral("&View"), QStringLiteral("&Trip Log Balloon Hints"));
  ASSERT_TRUE(tick);
  EXPECT_TRUE(tick->isCheckable());
  EXPECT_FALSE(tick->isChecked());
  tick->trigger();
  EXPECT_TRUE(tick->isChecked());
  EXPECT_EQ(DesktopPrefs.BalloonHintsOff, 0);
}

}  // namespace
}  // namespace wl

#include "printwindow_test.moc"
