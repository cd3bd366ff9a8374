// The main window on the offscreen platform, made by the program's
// composition root: the install slots it fills, the File menu driven as a
// user would, the command line, the splash, the status panel and the
// progress dialog.
#include "diagram/ui/diagramview.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "files/filelocks.h"
#include "model/arteryedits.h"
#include "model/diagramwindow.h"
#include "model/lists.h"
#include "platform/clipboard.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/tables.h"
#include "model/timingplans.h"
#include "model/ui/selectcycledlg.h"
#include "sampledocument.h"
#include "platform/installslots.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/fileconfigform.h"
#include "shell/configfiles.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/progressdlg.h"
#include "shell/kvdatamodule.h"
#include "gps/triplogcommands.h"
#include "gps/ui/geographicposform.h"
#include "gps/ui/waypointlistform.h"
#include "support/modaldialog.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QListWidget>
#include <QGroupBox>
#include <QPushButton>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QToolBar>
#include <QMdiSubWindow>
#include <QMenu>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QImage>
#include <deque>
#include <stdexcept>
#include <optional>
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

// While it lives, answers every cycle question that comes up (the existing
// cycle is offered first) and keeps the questions' texts.
class CycleQuestionAnswers {
public:
  CycleQuestionAnswers(bool keepExisting, QStringList& questions) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [keepExisting, &questions] {
      auto* dialog = dynamic_cast<TSelectCycleDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      questions << dialog->QueryLabel->text();
      EXPECT_TRUE(dialog->ExistingItem->isChecked());
      (keepExisting ? dialog->ExistingItem : dialog->PastedItem)->setChecked(true);
      dialog->accept();
    });
    timer_.start();
  }

private:
  QTimer timer_;
};

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    FileDialogs() = DefaultFileDialogs();
  }
  void TearDown() override {
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  // The program as its composition root makes it, with the scripted window;
  // the prompts are scripted from then on.
  ScriptedMainWindow& open() {
    root.emplace(dir.path(), dir.path(), [this] { return std::make_unique<ScriptedMainWindow>(dir.path()); });
    prompts.emplace();
    return static_cast<ScriptedMainWindow&>(root->Window());
  }
  // A copy of a committed document in the temporary folder.
  QString copyOf(const QString& folder, const char* name) {
    const QString copy = dir.filePath(QLatin1String(name));
    if (!QFile::exists(copy))
      EXPECT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/") + folder + QLatin1Char('/') + QLatin1String(name), copy));
    return copy;
  }
  // The program with the sample open.
  ScriptedMainWindow& openSample() {
    ScriptedMainWindow& window = open();
    window.FormShow({copyOf(QStringLiteral("Samples"), test::SampleFileName)});
    EXPECT_EQ(CountArterialFrames(), 2);
    EXPECT_TRUE(DiagramSaved());
    return window;
  }
  static QAction* fileAction(ScriptedMainWindow& window, const QString& text) {
    return menuAction(topMenu(window, QStringLiteral("&File")), text);
  }

  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
};

// Every install slot of the program is filled by its composition root,
// except those that wait for a subsystem the program does not have yet.
// When one of those is built and installed, it leaves this list.
TEST_F(MainWindowTest, CompositionRootFillsEverySlotButThoseWaitingForTheirSubsystem) {
  const QStringList waiting = {};
  const QStringList before = InstallSlotsAtDefault();
  open();
  const QStringList atDefault = InstallSlotsAtDefault();
  const QStringList all = InstallSlotNames();
  for (const QString& name : atDefault)
    EXPECT_TRUE(waiting.contains(name)) << name.toStdString() << " is left at its default";
  for (const QString& name : waiting)
    EXPECT_TRUE(atDefault.contains(name)) << name.toStdString()
                                          << " is filled now (or not registered): take it off the list";
  // The root fills what had been at its default, the model's cycle question
  // among them.
  EXPECT_TRUE(all.contains(QStringLiteral("installSelectCycle")));
  EXPECT_TRUE(before.contains(QStringLiteral("installSelectCycle")));
  EXPECT_FALSE(atDefault.contains(QStringLiteral("installSelectCycle")));
  // Closing the program gives every slot its default back.
  prompts.reset();
  root.reset();
  EXPECT_EQ(InstallSlotsAtDefault(), all);
}

// File > Open of a configuration file: the chooser offers the groups the
// file holds, and what it keeps is merged.
// The tool bar's voice-command switch: enabled with the recogniser's model
// installed; without a microphone switching it on leaves it unticked and
// says nothing, and the preference stays as the user set it.
TEST_F(MainWindowTest, SpeechToggleIsEnabledWithTheModelAndStaysOffWithoutAMicrophone) {
  ScriptedMainWindow& window = open();
  QAction* toggle = window.ToggleSpeechRecognition;
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(window.ToolBar->actions().contains(toggle));
  EXPECT_EQ(toggle->text(), QStringLiteral("Toggle Speech Recognition Engine"));
  EXPECT_TRUE(toggle->isCheckable());
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_FALSE(toggle->isChecked());
  if (!QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "this machine has a microphone";
  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(root->DataModule().SpeechContextExists());
  EXPECT_EQ(DesktopPrefs.VoiceRecognition, 1);
  EXPECT_TRUE(prompts->texts().isEmpty());
  toggle->trigger();
  EXPECT_EQ(DesktopPrefs.VoiceRecognition, 0);
  EXPECT_FALSE(toggle->isChecked());
}

TEST_F(MainWindowTest, FileOpenOfAConfigurationFileMergesWhatTheChooserKeeps) {
  ScriptedMainWindow& window = open();
  window.FormShow({});
  UnitsOfMeasureRecord units;
  units.DistanceUnit = 3;
  DiagramColorArray colors = DiagramColors;
  colors[0] = 0x010203;
  QByteArray bytes("QlardCfg01");
  ByteWriter out(bytes);
  WriteSectionHead(out, ConfigBlockKind, 2, 1, 8);
  out.write(units);
  WriteSectionHead(out, ConfigBlockKind, 6, 1, 120);
  out.write(colors);
  const QString path = dir.filePath(QStringLiteral("Office.QlardCfg"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  const uint32_t oldColor = DiagramColors[0];

  QStringList enabled;
  bool modeShown = false;
  test::onNextModal<TFileConfigForm>([&](TFileConfigForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Include Configuration Parameters in File"));
    for (int i = 0; i < form.IncludeConfigParams->count(); ++i)
      if (form.IncludeConfigParams->item(i)->flags() & Qt::ItemIsEnabled) enabled << form.IncludeConfigParams->item(i)->text();
    modeShown = form.UserColumnsMode->isVisibleTo(&form);
    // Colours are not wanted this time.
    form.IncludeConfigParams->item(0)->setCheckState(Qt::Checked);
    form.IncludeConfigParams->item(2)->setCheckState(Qt::Unchecked);
    form.OKBtn->click();
  });
  window.files.push_back(path);
  menuAction(topMenu(window, QStringLiteral("&File")), QStringLiteral("&Open..."))->trigger();
  EXPECT_EQ(enabled, (QStringList{QStringLiteral("Units of Measure"), QStringLiteral("Arterial Diagram Colors")}));
  EXPECT_TRUE(modeShown);
  EXPECT_EQ(UnitPrefs.DistanceUnit, 3);
  EXPECT_EQ(DiagramColors[0], oldColor);
  EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();
  window.close();
}

// The trip-log commands ask for their files through the window's dialog.
TEST_F(MainWindowTest, TripLogFileDialogsAreTheWindows) {
  ScriptedMainWindow& window = open();
  const QString path = dir.filePath(QStringLiteral("run.TSV"));
  window.files = {path, QString()};
  TripLogFileRequest request;
  request.Title = QStringLiteral("Import Trip Log");
  request.Multiple = true;
  EXPECT_EQ(ChooseTripLogFiles(request), QStringList{path});
  EXPECT_TRUE(ChooseTripLogFiles(request).isEmpty()) << "Cancel";
  EXPECT_EQ(window.titles.back(), QStringLiteral("Import Trip Log"));
}

TEST_F(MainWindowTest, FileMenuNewSaveCloseReopenExit) {
  ScriptedMainWindow& window = open();
  window.FormShow({});
  QMenu* file = topMenu(window, QStringLiteral("&File"));
  ASSERT_TRUE(file);
  QAction* save = menuAction(file, QStringLiteral("&Save"));
  QAction* close = menuAction(file, QStringLiteral("&Close"));
  ASSERT_TRUE(save && close);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(close->isEnabled());
  EXPECT_FALSE(window.ScaleBox->isEnabled());

  // New shows the arterial's window and the outline in front of it.
  menuAction(file, QStringLiteral("&New"))->trigger();
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_TRUE(qobject_cast<TDiagramView*>(window.MdiArea->subWindowList()[0]->widget()));
  ASSERT_TRUE(window.OutlineWindow());
  EXPECT_EQ(window.MdiArea->currentSubWindow(), window.OutlineWindow());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(close->isEnabled());
  EXPECT_FALSE(window.ScaleBox->isEnabled());
  window.MdiArea->setActiveSubWindow(window.MdiArea->subWindowList()[0]);
  EXPECT_TRUE(window.ScaleBox->isEnabled());
  window.OutlineWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 1);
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
  prompts->answer(PbCancel);
  menuAction(file, QStringLiteral("E&xit"))->trigger();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Save changes to diagram file?")});
  prompts->answer(PbNo);
  menuAction(file, QStringLiteral("E&xit"))->trigger();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
  EXPECT_TRUE(settings.path().size() > 0);
}

TEST_F(MainWindowTest, CommandLineOpensTheSampleWithAWindowPerArterial) {
  const QString copy = test::CopySampleInto(dir.path());
  ASSERT_FALSE(copy.isEmpty());
  ScriptedMainWindow& window = open();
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
  EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();
  window.close();
}

TEST_F(MainWindowTest, StatusPanelWidensForLongTextAndShrinksBack) {
  ScriptedMainWindow& window = open();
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
  ScriptedMainWindow& window = open();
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

TEST_F(MainWindowTest, OneProgressDialogAtATimeWhoseCancelStopsItsJob) {
  ScriptedMainWindow& window = open();
  int aborted = 0, finished = 0;
  TProgressDlg* printing = window.CreateProgressDlg(nullptr, true, false);
  ASSERT_TRUE(printing);
  EXPECT_EQ(window.ProgressDlg(), printing);
  EXPECT_EQ(window.CreateProgressDlg(&window, false, true), nullptr);
  EXPECT_EQ(printing->windowTitle(), QStringLiteral("Printing Arterial Diagram(s)"));
  printing->CancelAction = [&] { ++aborted; };
  printing->ShowBusy();
  printing->CancelBtn->click();
  EXPECT_EQ(aborted, 1);
  delete printing;
  EXPECT_EQ(window.ProgressDlg(), nullptr);

  TProgressDlg* download = window.CreateProgressDlg(&window, false, true);
  ASSERT_TRUE(download);
  EXPECT_EQ(download->windowTitle(), QStringLiteral("Preparing Arterial Diagram Report"));
  // Without a download to end, Cancel does nothing.
  download->CancelBtnClick();
  download->CancelAction = [&] { ++finished; };
  download->CancelBtnClick();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(aborted, 1);
}

// ---------------------------------------------------------------- commands

// A command that fails ends with one error box of its message and leaves the
// document as it was: its stream, its saved flag, its windows and its undo
// list, whether or not it changed something before it threw.
TEST_F(MainWindowTest, ACommandThatThrowsShowsOneErrorAndLeavesTheDocumentAsItWas) {
  for (const bool changesFirst : {false, true}) {
    SCOPED_TRACE(changesFirst);
    ScriptedMainWindow& window = openSample();
    MainCommands& commands = window.Commands();
    const QByteArray before = StoreDiagramStream(nullptr);
    const int undoSteps = DocumentUndoList()->Count();
    const bool ran = commands.Runner.Run([&] {
      if (changesFirst) {
        AddCopyOfTimingPlan(true);  // an undo step and a changed document
        NetworkTimingPlans()[0].CycleLength = 45.0f;
        ArterialFrameAt(1)->FDiagramParms.HorizontalScale *= 2;
        ASSERT_EQ(DocumentUndoList()->Count(), undoSteps + 1);
        ASSERT_FALSE(DiagramSaved());
      }
      throw std::runtime_error("The disk is full.");
    });
    EXPECT_FALSE(ran);
    ASSERT_EQ(prompts->requests().size(), 1);
    EXPECT_EQ(prompts->requests()[0].kind, PromptKind::Error);
    EXPECT_EQ(prompts->requests()[0].text, QStringLiteral("The disk is full."));
    EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
    EXPECT_TRUE(DiagramSaved());
    EXPECT_EQ(DocumentUndoList()->Count(), undoSteps);
    ASSERT_EQ(window.MdiArea->subWindowList().size(), 2);
    EXPECT_EQ(window.MdiArea->subWindowList()[1]->windowTitle(), QStringLiteral("Harbor Boulevard"));
    // The document works on: a click on the diagram and Save.
    window.files.push_back(dir.filePath(QStringLiteral("after.Dgm")));
    fileAction(window, QStringLiteral("Save &As..."))->trigger();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("after.Dgm"))));
    prompts.reset();
    root.reset();
  }
}

// An undo step whose snapshot cannot be read back: Edit > Undo shows the
// reader's message once and the document, its saved flag and the step stay.
TEST_F(MainWindowTest, EditUndoOfADamagedSnapshotShowsOneErrorAndLeavesTheDocumentAsItWas) {
  struct DamagedSnapshotUndo : TUndoOperation {
    QByteArray snapshot;
    bool Undo() override {
      IntersectionLink* node = IntersectionAt(FirstArterialFrame(), 2);
      node->Parameters().Record.Name.assign(QStringLiteral("half restored"));
      LoadIntersectionStream(snapshot, FirstArterialFrame(), node);
      return true;
    }
    QString Description() const override { return QStringLiteral("Intersection Change"); }
  };
  ScriptedMainWindow& window = openSample();
  MainCommands& commands = window.Commands();
  auto undo = std::make_unique<DamagedSnapshotUndo>();
  undo->snapshot = StoreIntersectionStream(FirstArterialFrame(), IntersectionAt(FirstArterialFrame(), 2));
  undo->snapshot.chop(undo->snapshot.size() / 3);
  DocumentUndoList()->Add(std::move(undo));
  CurrentDocument().DiagramSaved = false;  // as the edit that pushed it left it
  const QByteArray before = StoreDiagramStream(nullptr);

  ASSERT_TRUE(window.EditUndo->isEnabled());
  window.EditUndo->trigger();
  ASSERT_EQ(prompts->requests().size(), 1) << prompts->texts().join('\n').toStdString();
  EXPECT_EQ(prompts->requests()[0].kind, PromptKind::Error);
  EXPECT_FALSE(prompts->requests()[0].text.isEmpty());
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_EQ(DocumentUndoList()->Count(), 1);
  EXPECT_EQ(window.EditUndo->text(), QStringLiteral("&Undo Intersection Change"));
}

TEST_F(MainWindowTest, AFailedMergeLeavesTheDocumentAndItsSavedFlag) {
  QFile sample(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(test::SampleFileName));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  const QString damaged = dir.filePath(QStringLiteral("Damaged.Dgm"));
  {
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(sample.readAll().left(9000));
  }
  ScriptedMainWindow& window = openSample();
  const QByteArray before = StoreDiagramStream(nullptr);
  window.files.push_back(damaged);
  fileAction(window, QStringLiteral("as New &Diagrams..."))->trigger();
  EXPECT_EQ(window.titles.back(), QStringLiteral("Merge Diagram File as new Diagrams"));
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(prompts->texts()[0].contains(QStringLiteral("damaged"))) << prompts->texts()[0].toStdString();
  EXPECT_TRUE(DiagramSaved());
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
}

// File > Merge > as New Diagrams of the platoon example (90 s and 110 s)
// into the sample (100 s and 120 s): the real cycle question comes up for
// each plan, and the plan keeps the cycle the answer chose.
TEST_F(MainWindowTest, MergingAFileWithOtherCyclesAsksWhichCycleEachPlanKeeps) {
  struct Case {
    bool keepExisting;
    float am, pm;
  };
  for (const Case c : {Case{true, 100.0f, 120.0f}, Case{false, 90.0f, 110.0f}}) {
    SCOPED_TRACE(c.keepExisting);
    ScriptedMainWindow& window = openSample();
    QStringList questions;
    {
      const CycleQuestionAnswers answers(c.keepExisting, questions);
      window.files.push_back(copyOf(QStringLiteral("examples"), test::PlatoonExampleFileName));
      fileAction(window, QStringLiteral("as New &Diagrams..."))->trigger();
    }

    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("\"AM Peak\""))) << questions[0].toStdString();
    EXPECT_TRUE(questions[1].contains(QStringLiteral("\"PM Peak\""))) << questions[1].toStdString();
    EXPECT_EQ(CountArterialFrames(), 3);
    ASSERT_EQ(NetworkTimingPlans().size(), 2u);
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, c.am);
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[1].CycleLength, c.pm);
    EXPECT_FALSE(DiagramSaved());
    EXPECT_EQ(window.MdiArea->subWindowList().size(), 3);
    for (const PromptRequest& r : prompts->requests()) EXPECT_NE(r.kind, PromptKind::Error) << r.text.toStdString();
    prompts.reset();
    root.reset();
  }
}

// Edit > Copy > Diagram puts the diagram, its picture and its bitmap on the
// clipboard at once; Edit > Paste brings it back as a window of its own, and
// one Undo takes it away again.
TEST_F(MainWindowTest, CopyDiagramThenPasteGivesASecondWindowThatOneUndoRemoves) {
  ScriptedMainWindow& window = openSample();
  window.MdiArea->setActiveSubWindow(window.MdiArea->subWindowList()[0]);
  TDiagramForm* copied = window.Commands().GetSelectedDiagram(true);
  ASSERT_NE(copied, nullptr);
  const QByteArray before = StoreDiagramStream(nullptr);
  window.EditCopyDiagram->trigger();
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);

  ASSERT_TRUE(clipboard().hasFormat(QStringLiteral("QLARD Diagram")));
  QXmlStreamReader xml(clipboard().data(QStringLiteral("image/svg+xml")));
  QStringList texts;
  double widthMillimetres = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QStringLiteral("svg"))
      widthMillimetres = xml.attributes().value(QStringLiteral("width")).toString().remove(QStringLiteral("mm")).toDouble();
    if (xml.name() == QStringLiteral("title") || xml.name() == QStringLiteral("desc")) texts << xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Meridane QLAR 8.0"),
                                QStringLiteral("Time-Space or Platoon-Progression Diagram")}));
  // The printed width, at a hundredth of an inch.
  EXPECT_NEAR(widthMillimetres, copied->FDiagramParms.Width * 25.4, 0.254);
  const QImage png = QImage::fromData(clipboard().data(QStringLiteral("image/png")), "PNG");
  EXPECT_FALSE(png.isNull());
  EXPECT_EQ(png.size(), window.paintBoxSize(copied));

  const int steps = DocumentUndoList()->Count();
  ASSERT_TRUE(window.EditPaste->isEnabled());
  window.EditPaste->trigger();
  EXPECT_EQ(CountArterialFrames(), 3);
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 3);
  EXPECT_EQ(DocumentUndoList()->Count(), steps + 1);
  EXPECT_FALSE(DiagramSaved());
  window.EditUndo->trigger();
  EXPECT_EQ(CountArterialFrames(), 2);
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
  for (const PromptRequest& r : prompts->requests()) EXPECT_NE(r.kind, PromptKind::Error) << r.text.toStdString();
}

// Joining two arterials closes the window of the one that goes, splitting
// one opens a window for the new one, and Edit > Undo puts the windows and
// every byte of the document back.
TEST_F(MainWindowTest, JoinAndSplitCloseAndOpenWindowsThatUndoPutsBack) {
  ScriptedMainWindow& window = open();
  window.FormShow({});
  menuAction(topMenu(window, QStringLiteral("&File")), QStringLiteral("&New"))->trigger();
  ASSERT_TRUE(window.OutlineWindow());
  window.OutlineWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  MainCommands& commands = window.Commands();
  ASSERT_TRUE(commands.Runner.Run([] { CreateArterialFrame(true, true); }));
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 2);
  // The stream names the window in front: always the first here.
  const auto serialise = [&] {
    window.bringToFront(ArterialFrameAt(1));
    return StoreDiagramStream(nullptr);
  };
  const QByteArray before = serialise();

  ASSERT_TRUE(commands.Runner.Run([] {
    TDiagramForm* a = ArterialFrameAt(1);
    TDiagramForm* b = ArterialFrameAt(2);
    ASSERT_TRUE(JoinArteries(a->FLastIntersection, b->FFirstIntersection, a, b));
  }));
  ASSERT_EQ(CountArterialFrames(), 1);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 10);
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 1);
  EXPECT_EQ(window.EditUndo->text(), QStringLiteral("&Undo Concatenate Diagrams"));
  window.EditUndo->trigger();
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_TRUE(serialise() == before);

  // The pop-up's split at the selected intersection.
  TDiagramForm* split = ArterialFrameAt(1);
  window.bringToFront(split);
  split->FSelectedIntersection = IntersectionAt(split, 3);
  split->SelectionState = SSIntersection;
  ASSERT_TRUE(commands.Runner.Run([&] { commands.EditSplitArteryExecute(); }));
  ASSERT_EQ(CountArterialFrames(), 3);
  EXPECT_EQ(CountIntersections(split), 3);
  EXPECT_EQ(CountIntersections(ArterialFrameAt(3)), 3);
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 3);
  EXPECT_EQ(window.EditUndo->text(), QStringLiteral("&Undo Split Diagram"));
  window.EditUndo->trigger();
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_TRUE(serialise() == before);
  EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join('\n').toStdString();
}

// What another program puts on the clipboard enables Paste at once.
TEST_F(MainWindowTest, PasteFollowsTheClipboard) {
  ScriptedMainWindow& window = openSample();
  clipboard().clear();
  EXPECT_FALSE(window.EditPaste->isEnabled());
  clipboard().setData(QStringLiteral("QLARD Diagram"), QByteArray("\x08\x00\x00\x00" "abcd", 8));
  EXPECT_TRUE(window.EditPaste->isEnabled());
  clipboard().clear();
  EXPECT_FALSE(window.EditPaste->isEnabled());
}

// Plain text with the collector's coordinate lines, pasted: the assignment
// window opens with one row per line, and OK adds the chosen measurement as
// one step that Undo takes back.
TEST_F(MainWindowTest, PastedCoordinateLinesOpenTheAssignmentWindow) {
  ScriptedMainWindow& window = openSample();
  const QByteArray before = StoreDiagramStream(nullptr);
  const int steps = DocumentUndoList()->Count();
  clipboard().setText(QStringLiteral("32.7767000,-96.7970000\r\n32.7770000,-96.7960000\r\n"));
  ASSERT_TRUE(window.EditPaste->isEnabled());
  IntersectionLink* target = IntersectionAt(FirstArterialFrame(), 1);
  const size_t measurements = target->Parameters().Measurements.size();
  int rows = -1;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TWaypointListForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Assign Geographic Coordinates"));
    rows = form->Model->rowCount();
    form->SelectWaypoints({0});
    form->DiagramChosen(1);
    form->IntersectionChosen(1);
    test::onNextModal<TResetDistanceForm>([](TResetDistanceForm& offer) { offer.reject(); });
    form->OKBtn->click();
  });
  window.EditPaste->trigger();
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(target->Parameters().Measurements.size(), measurements + 1);
  EXPECT_EQ(DocumentUndoList()->Count(), steps + 1);
  window.EditUndo->trigger();
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
}

// A copied diagram pasted after the plans' cycles changed: the cycle
// question comes up for each plan, and each plan keeps the cycle chosen.
TEST_F(MainWindowTest, PastingADiagramOfOtherCyclesAsksWhichCycleEachPlanKeeps) {
  struct Case {
    bool keepExisting;
    float am, pm;
  };
  for (const Case c : {Case{true, 90.0f, 110.0f}, Case{false, 100.0f, 120.0f}}) {
    SCOPED_TRACE(c.keepExisting);
    ScriptedMainWindow& window = openSample();
    window.MdiArea->setActiveSubWindow(window.MdiArea->subWindowList()[0]);
    window.EditCopyDiagram->trigger();
    ASSERT_EQ(NetworkTimingPlans().size(), 2u);
    NetworkTimingPlans()[0].CycleLength = 90.0f;
    NetworkTimingPlans()[1].CycleLength = 110.0f;
    QStringList questions;
    {
      const CycleQuestionAnswers answers(c.keepExisting, questions);
      window.EditPaste->trigger();
    }
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("\"AM Peak\""))) << questions[0].toStdString();
    EXPECT_EQ(CountArterialFrames(), 3);
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, c.am);
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[1].CycleLength, c.pm);
    for (const PromptRequest& r : prompts->requests()) EXPECT_NE(r.kind, PromptKind::Error) << r.text.toStdString();
    prompts.reset();
    root.reset();
  }
}

}  // namespace
}  // namespace wl

namespace wl {
namespace {

// The enabled actions of the window that answer to a key, by key (the
// system menus of the MDI windows keep their own keys).
QMultiMap<QString, QAction*> enabledKeys(QMainWindow& window) {
  QMultiMap<QString, QAction*> keys;
  for (QAction* a : window.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    if (a->isEnabled() && !a->shortcut().isEmpty()) keys.insert(a->shortcut().toString(), a);
  return keys;
}

TEST_F(MainWindowTest, NoTwoEnabledActionsShareAKeyInAnyTypeOrSelection) {
  ScriptedMainWindow& window = openSample();
  TDiagramForm* w = FirstArterialFrame();
  for (uint8_t type : {DTTimeSpace, DTPlatoonProgression, DTTimeLocation}) {
    w->FDiagramParms.DiagramType = type;
    for (int n : {0, 1, 2, CountIntersections(w)}) {
      SCOPED_TRACE(QStringLiteral("type %1, intersection %2").arg(type).arg(n).toStdString());
      CurrentDiagramWindow() = w;
      w->FSelectedIntersection = n ? IntersectionAt(w, n) : nullptr;
      w->SelectionState = n ? SSIntersection : SSNothing;
      window.Commands().UpdateIntersectionActions(n != 0);
      window.Commands().UpdateActionStates();
      const QMultiMap<QString, QAction*> keys = enabledKeys(window);
      for (const QString& key : keys.uniqueKeys()) EXPECT_EQ(keys.count(key), 1) << key.toStdString();
      // Ctrl+F: the forward band, or on Platoon-Progression the forward queue.
      const bool ctrlF = keys.contains(QStringLiteral("Ctrl+F"));
      if (n == 0) {
        EXPECT_FALSE(ctrlF);
      } else if (n == 2) {
        EXPECT_EQ(ctrlF, type != DTTimeLocation);
      } else if (n == CountIntersections(w) && type == DTTimeSpace) {
        EXPECT_FALSE(ctrlF);
      }
    }
  }
  window.close();
}

// File > Merge > as New Timing Plans of a copy of the sample: every
// intersection finds itself, the plans are doubled and the drop-down lists
// them; Undo takes them out. A damaged file changes nothing.
TEST_F(MainWindowTest, MergingTimingPlansFromTheMenuAndUndo) {
  ScriptedMainWindow& window = openSample();
  const QString copy = dir.filePath(QStringLiteral("Copy.Dgm"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(test::SampleFileName), copy));
  const QByteArray before = StoreDiagramStream(nullptr);
  const size_t plans = NetworkTimingPlans().size();
  QAction* merge = fileAction(window, QStringLiteral("as New &Timing Plans..."));
  ASSERT_TRUE(merge->isEnabled());

  QFile sample(copy);
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  const QString damaged = dir.filePath(QStringLiteral("Damaged.Dgm"));
  {
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(sample.readAll().left(9000));
  }
  const int steps = DocumentUndoList()->Count();
  window.files.push_back(damaged);
  merge->trigger();
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(DocumentUndoList()->Count(), steps);
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
  prompts->clear();

  window.files.push_back(copy);
  merge->trigger();
  EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();
  ASSERT_EQ(NetworkTimingPlans().size(), 2 * plans);
  EXPECT_FALSE(DiagramSaved());
  window.BuildTimingPlanDropDown();
  EXPECT_NE(menuAction(window.TimingPlanMenu, QStringLiteral("Add New Timing Plan")), nullptr);
  int planItems = 0;
  for (QAction* a : window.TimingPlanMenu->actions()) planItems += a->isCheckable() ? 1 : 0;
  EXPECT_EQ(planItems, int(2 * plans));
  window.EditUndo->trigger();
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
  EXPECT_TRUE(DiagramSaved());
  window.close();
}

// A diagram drawn at a large scale spans several pages: Next Page and
// Previous Page step through them with the keys, and Undo comes back.
TEST_F(MainWindowTest, PageKeysStepTheActiveDiagramThroughItsPages) {
  ScriptedMainWindow& window = openSample();
  TDiagramForm* w = FirstArterialFrame();
  w->FDiagramParms.HScaleUnlocked = 0;
  w->FDiagramParms.HorizontalScale = 40;
  w->FDiagramFlags |= DFPagesStale;
  window.MdiArea->setActiveSubWindow(window.DiagramWindowOf(w));
  window.Commands().UpdateActionStates();
  ASSERT_GT(DiagramPageCount(*w), 1);
  EXPECT_FALSE(window.EditPreviousPage->isEnabled());
  ASSERT_TRUE(window.EditNextPage->isEnabled());
  const QByteArray before = StoreDiagramStream(nullptr);
  window.EditNextPage->trigger();
  EXPECT_EQ(UpdateDiagramPages(*w), 1);
  EXPECT_TRUE(window.EditPreviousPage->isEnabled());
  window.EditUndo->trigger();
  EXPECT_EQ(UpdateDiagramPages(*w), 0);
  EXPECT_TRUE(StoreDiagramStream(nullptr) == before);
  window.close();
}

TEST_F(MainWindowTest, CaptionsWithAnAmpersandShowItInThePopup) {
  ScriptedMainWindow& window = openSample();
  TDiagramForm* w = FirstArterialFrame();
  CurrentDiagramWindow() = w;
  w->FDiagramParms.DiagramType = DTTimeSpace;
  w->FSelectedIntersection = IntersectionAt(w, 2);
  w->SelectionState = SSIntersection;
  std::unique_ptr<QMenu> menu(window.DiagramCommandsHandler().BuildDiagramPopupMenu(w));
  // "Clip & Start" as written, not "Clip _Start" with S as its key.
  QAction* clipAndStart = menuAction(menu.get(), QStringLiteral("Clip && Start"));
  ASSERT_NE(clipAndStart, nullptr);
  EXPECT_EQ(QKeySequence::mnemonic(clipAndStart->text()), QKeySequence());
  EXPECT_EQ(menuAction(menu.get(), QStringLiteral("Clip & Start")), nullptr);
  window.close();
}

TEST_F(MainWindowTest, PopupParentsOnlyOpenTheirMenusWhileTheirKeysStepAndUndoTakesBack) {
  ScriptedMainWindow& window = openSample();
  TDiagramForm* w = FirstArterialFrame();
  CurrentDiagramWindow() = w;
  IntersectionLink* node = IntersectionAt(w, 2);
  w->FSelectedIntersection = node;
  w->SelectionState = SSIntersection;
  IntersectionTimingRecord& t = node->Parameters().Timings[size_t(CurrentPlanIndex())];
  t.Approaches[0].LeftTurnPhasing = LTPLead;
  t.Approaches[1].LeftTurnPhasing = LTPLead;
  window.Commands().UpdateIntersectionActions(true);
  const QByteArray before = StoreDiagramStream(nullptr);

  QMenu* menu = window.DiagramCommandsHandler().BuildDiagramPopupMenu(w);
  QAction* phase = menuAction(menu, QStringLiteral("&Phase Sequence\tCtrl+P"));
  ASSERT_NE(phase, nullptr);
  ASSERT_NE(phase->menu(), nullptr);
  EXPECT_TRUE(phase->isEnabled());
  phase->trigger();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  QAction* leadLag = menuAction(phase->menu(), QStringLiteral("Lead-Lag"));
  ASSERT_NE(leadLag, nullptr);
  EXPECT_FALSE(leadLag->isChecked());
  delete menu;

  ASSERT_TRUE(window.DiagramCommandsHandler().Keys().Phase->isEnabled());
  window.DiagramCommandsHandler().Keys().Phase->trigger();
  EXPECT_EQ(t.Approaches[1].LeftTurnPhasing, LTPLag);
  EXPECT_FALSE(DiagramSaved());
  window.EditUndo->trigger();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();
  window.close();
}

// The diagram pop-up's "TT && D Report..." opens the report's run selection
// for the diagram clicked, and only for one that shows trip logs.
TEST_F(MainWindowTest, TheDiagramPopupOpensTheTravelTimeAndDelayReport) {
  ScriptedMainWindow& window = openSample();
  TDiagramForm* w = nullptr;
  for (int n = 1; n <= CountArterialFrames() && !w; ++n) {
    window.Commands().refreshTripLogs(ArterialFrameAt(n));
    if (!ArterialFrameAt(n)->FShownTripLogs.empty()) w = ArterialFrameAt(n);
  }
  ASSERT_NE(w, nullptr) << "the sample's runs are shown on a diagram";
  CurrentDiagramWindow() = w;
  std::unique_ptr<QMenu> menu(window.DiagramCommandsHandler().BuildDiagramPopupMenu(w));
  QAction* report = menuAction(menu.get(), QStringLiteral("TT && D Report..."));
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isEnabled());
  // After "&Intersection..." and "&Plots from Trip Logs...".
  QAction* plots = menuAction(menu.get(), QStringLiteral("&Plots from Trip Logs..."));
  ASSERT_NE(plots, nullptr);
  EXPECT_TRUE(plots->isEnabled());
  EXPECT_EQ(menu->actions().indexOf(plots), menu->actions().indexOf(menuAction(menu.get(), QStringLiteral("&Intersection..."))) + 1);
  EXPECT_EQ(menu->actions().indexOf(report), menu->actions().indexOf(plots) + 1);
  QString title;
  test::onNextModal<QDialog>([&title](QDialog& dialog) {
    title = dialog.windowTitle();
    dialog.reject();
  });
  report->trigger();
  EXPECT_EQ(title, QStringLiteral("Make Travel Time and Delay Report"));
  EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();

  // A diagram without runs: the item is there, disabled.
  const std::vector<TTripLog*> shown = w->FShownTripLogs;
  w->FShownTripLogs.clear();
  std::unique_ptr<QMenu> bare(window.DiagramCommandsHandler().BuildDiagramPopupMenu(w));
  QAction* disabled = menuAction(bare.get(), QStringLiteral("TT && D Report..."));
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(disabled->isEnabled());
  EXPECT_FALSE(menuAction(bare.get(), QStringLiteral("&Plots from Trip Logs..."))->isEnabled());
  w->FShownTripLogs = shown;
  window.close();
}

}  // namespace
}  // namespace wl

namespace wl {

TEST_F(MainWindowTest, CopyingGeographicCoordinatesInEachFormatFollowsTheDocument) {
  ScriptedMainWindow& window = open();
  window.FormShow({});
  QMenu* edit = topMenu(window, QStringLiteral("&Edit"));
  ASSERT_TRUE(edit);
  QAction* submenu = menuAction(edit, QStringLiteral("&Geographic Coordinates"));
  QAction* text = menuAction(edit, QStringLiteral("&Geographic Coordinates as &Text Table"));
  QAction* gpx = menuAction(edit, QStringLiteral("Geographic Coordinates as GP&X"));
  QAction* kml = menuAction(edit, QStringLiteral("Geographic Coordinates as Google &KML"));
  ASSERT_TRUE(submenu && text && gpx && kml);
  EXPECT_FALSE(submenu->isEnabled());
  EXPECT_EQ(kml->property("helpContext").toInt(), 90);
  window.close();
  root.reset();

  ScriptedMainWindow& sample = openSample();
  EXPECT_TRUE(menuAction(topMenu(sample, QStringLiteral("&Edit")), QStringLiteral("&Geographic Coordinates"))->isEnabled());
  struct Case {
    const char* item;
    const char* starts;
  } cases[] = {{"&Geographic Coordinates as &Text Table", ""},
               {"Geographic Coordinates as GP&X", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx"},
               {"Geographic Coordinates as Google &KML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml"}};
  for (const Case& c : cases) {
    clipboard().clear();
    menuAction(topMenu(sample, QStringLiteral("&Edit")), QString::fromLatin1(c.item))->trigger();
    const QString copied = clipboard().text();
    EXPECT_TRUE(copied.startsWith(QString::fromUtf8(c.starts))) << c.item;
    EXPECT_FALSE(copied.isEmpty()) << c.item;
  }
  EXPECT_TRUE(clipboard().text().contains(QStringLiteral("<Placemark>")));
  // Closing the document disables the submenu.
  menuAction(topMenu(sample, QStringLiteral("&File")), QStringLiteral("&Close"))->trigger();
  EXPECT_FALSE(menuAction(topMenu(sample, QStringLiteral("&Edit")), QStringLiteral("&Geographic Coordinates"))->isEnabled());
}

}  // namespace wl
