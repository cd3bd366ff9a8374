/*
 * Builds the main window with its actions, menus, tool bar and status bar, and carries out what
 * MainCommands and the diagram commands ask of the screen. User commands pass through run(), which
 * hands them to the command runner; the results come back through calls such as applyActionStates,
 * showDiagramWindow and closeDiagramWindow. The map windows_ ties each diagram to its MDI window
 * and is the base for finding, placing and closing them. The constructor builds the parts,
 * FormCreate starts the commands and connects the outside signals, and FormShow then opens what
 * the command line names. Once closing_ is set, activation and clipboard signals are ignored,
 * because the document and its windows are going.
 */
#include "shell/ui/mainmdi.h"

#include "gps/ui/plotform.h"
#include "shell/ui/tripplotcommand.h"

#include "diagram/ui/diagramview.h"
#include "platform/menutext.h"
#include "diagram/ui/optimizeform.h"
#include "files/filekinds.h"
#include "model/diagramwindow.h"
#include "model/network.h"
#include "model/preferences.h"
#include "editing/diagrampopup.h"
#include "gps/gpsview.h"
#include "gps/ui/gpsstatusform.h"
#include "model/ui/numofintersectsdlg.h"
#include "model/ui/timingplanmenu.h"
#include "platform/services.h"
#include "shell/timingplancommands.h"
#include "shell/notavailable.h"
#include "shell/ui/aboutbox.h"
#include "controls/ui/formplacement.h"
#include "shell/ui/outlinewindow.h"
#include "editing/ui/networkview.h"
#include "shell/ui/overridelockform.h"
#include "shell/ui/progressdlg.h"
#include "shell/ui/ttanddreportcommand.h"
#include "shell/ui/utdffilesdlg.h"
#include "shell/ui/versioncheckform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QSessionManager>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QPainter>
#include <QGroupBox>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace wl {

namespace {

// A diagram window is never closed by the user; it goes with its arterial.
class DiagramSubWindow : public QMdiSubWindow {
public:
  // The flags are listed without a close button; closeEvent below also refuses closes that arrive
  // by another way, such as a shortcut.
  explicit DiagramSubWindow(QWidget* parent)
      : QMdiSubWindow(parent, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint) {}
  // While false, close requests are ignored. closeDiagramWindow does not need it, since it takes
  // the window out of the area and deletes it instead of closing it.
  bool allowClose = false;
  // Cascading gives each window this size.
  QSize sizeHint() const override {
    const QMdiArea* area = mdiArea();
    if (!area) return QMdiSubWindow::sizeHint();
    const QSize client = area->viewport()->size();
    // Four fifths of the width and three quarters of the height, but at least 320 by 240: a client
    // area of 1000 by 600 gives 800 by 450.
    return {std::max(320, client.width() * 4 / 5), std::max(240, client.height() * 3 / 4)};
  }

protected:
  void closeEvent(QCloseEvent* event) override {
    if (allowClose)
      QMdiSubWindow::closeEvent(event);
    else
      event->ignore();
  }
};

// The Undo command as the undo list names and enables it.
class UndoActionItem : public UndoActionView {
public:
  // The action stays owned by the main window; the undo list reaches it only through this view.
  explicit UndoActionItem(QAction* action) : action_(action) {}
  void setUndoAction(const QString& caption, bool enabled) override {
    action_->setText(caption);
    action_->setEnabled(enabled);
  }

private:
  QAction* action_;
};

// Swallows the tool-tip events of the windows it covers while View > Hints
// is off.
class HintSwitch : public QObject {
public:
  explicit HintSwitch(std::function<bool(const QWidget*)> covers) : covers_(std::move(covers)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Installed on the application, so events of all its objects pass here; the cheap type test
    // comes first. The widget test must precede the cast below. Returning false lets the event go
    // on to its receiver.
    if (event->type() != QEvent::ToolTip || DesktopPrefs.ShowHints || !watched->isWidgetType()) return false;
    return covers_(static_cast<const QWidget*>(watched));
  }

private:
  std::function<bool(const QWidget*)> covers_;
};

// Takes the extension out of a filter text: "Meridane Configuration (*.QlardCfg)" gives
// "QlardCfg". For "Any file (*.*)" the scan stops at once at the second star and the result is
// empty, as it is for a filter without "*.".
QString filterExtension(const QString& filter) {
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  if (star < 0) return QString();
  qsizetype end = star + 2;
  while (end < filter.size() && filter[end].isLetterOrNumber()) ++end;
  return filter.mid(star + 2, end - star - 2);
}

}  // namespace

TQLARDMainMDI::TQLARDMainMDI(const QString& programFolder, const QString& documentsFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), documentsFolder_(documentsFolder) {
  setObjectName(QStringLiteral("QLARDMainMDI"));
  setWindowTitle(QLatin1String(MainCaptionBase));
  resize(1024, 700);
  MdiArea = new QMdiArea(this);
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(MdiArea);
  // The actions come before the menus and the tool bar, which only place them. Their slots use
  // commands_, which is made further down; that works because a slot reads it when triggered, not
  // when connected.
  createActions();
  createMenus();

  statusPanels_[0] = new QLabel(this);
  statusPanels_[1] = new QLabel(this);
  statusPanels_[1]->setFixedWidth(StatusPanelWidth);
  statusPanels_[0]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusPanels_[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The stretch gives panel 0 all the width that the fixed panel 1 leaves.
  statusBar()->addWidget(statusPanels_[0], 1);
  statusBar()->addPermanentWidget(statusPanels_[1]);

  commands_ = std::make_unique<MainCommands>(*this);
  diagramCommands_ = std::make_unique<ShellDiagramCommands>(*this);
  diagramCommands_->CreateKeyActions(this);
  // Needs EditUndo, so it comes after createActions. The undo list keeps only the raw pointer,
  // which is why the destructor clears it again.
  undoAction_ = std::make_unique<UndoActionItem>(EditUndo);
  SetUndoActionView(undoAction_.get());
  // Taken while the title is still the bare program name.
  commands_->BaseCaption = windowTitle();
  TAboutBox::setAboutActionHook([this](bool enabled) { HelpAbout->setEnabled(enabled); });
  // The lambda looks at outline_ anew for each event, since the outline window is made on demand
  // and frees itself on closing.
  hints_ = std::make_unique<HintSwitch>([this](const QWidget* w) {
    return (ToolBar && ToolBar->isAncestorOf(w)) || (outline_ && outline_->isAncestorOf(w));
  });
  // Covers the whole application, so the destructor must take it off before hints_ is freed.
  qApp->installEventFilter(hints_.get());
}

// Second step of the start, after the constructor. Startup runs before the lines that use the
// manual's path, the preferences and the recent files, and the signals are connected after it, so
// that they find the commands started.
void TQLARDMainMDI::FormCreate() {
  if (TUndoList* list = DocumentUndoList()) list->UpdateUndoAction();
  const QString documents = documentsFolder_.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : documentsFolder_;
  RestoreFormPlacement(QStringLiteral("MainWindow"), this);
  commands_->Startup(programFolder_, documents);
  // A missing manual hides its menu item instead of leaving a command that opens nothing.
  HelpUsersManual->setVisible(QFileInfo::exists(commands_->UsersManualPath));
  applyDesktopPreferences();
  setAcceptDrops(true);
  recentFilesChanged();
  // Windows are also activated while the document closes and its windows go. The tests keep those
  // signals away from commands that are being torn down.
  connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    if (diagramCommands_) diagramCommands_->DisarmTripLogPointHint();
    if (commands_ && !closing_) commands_->ChildFormActivated();
  });
  commands_->UpdateActionStates();
  // Paste follows what this or another program puts on the clipboard.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    // The clipboard belongs to the application and may change at any moment, also while this
    // window is closing.
    if (!commands_ || closing_) return;
    commands_->UpdateIntersectionActions(commands_->GetSelectedIntersection() != nullptr);
    commands_->UpdateActionStates();
  });
  // The session manager calls these while it waits, so they run directly.
  connect(
      qApp, &QGuiApplication::commitDataRequest, this,
      [this](QSessionManager& manager) {
        // Where interaction was allowed, it must be released after the question, before the logout
        // can go on. Without that leave, CommitSessionData does not ask and agrees.
        const bool interactive = manager.allowsInteraction();
        const bool agreed = CommitSessionData(interactive);
        if (interactive) manager.release();
        if (!agreed) manager.cancel();
      },
      Qt::DirectConnection);
  connect(
      qApp, &QGuiApplication::saveStateRequest, this, [this](QSessionManager&) { SaveSessionState(); },
      Qt::DirectConnection);
}

TQLARDMainMDI::~TQLARDMainMDI() {
  // Set first, so that the signals raised by the steps below find the window closing and do
  // nothing.
  closing_ = true;
  // Only there after an agreed session end; Qt ignores the removal of a filter that is not
  // installed.
  qApp->removeEventFilter(this);
  qApp->removeEventFilter(hints_.get());
  // The about box and the undo list both hold a way back into this window's actions. They are cut
  // off before the document is closed at the end.
  TAboutBox::setAboutActionHook(nullptr);
  SetUndoActionView(nullptr);
  delete outline_;  // it reaches the commands while it goes
  // The GPS View stores its settings as when the user closes it.
  if (gps_) gps_->Runner = nullptr;
  // Held in a QPointer because close() may already free the form; the pointer is then null and the
  // delete does nothing.
  if (QPointer<TGPSStatusForm> gpsForm = TGPSStatusForm::Instance()) {
    gpsForm->close();
    delete gpsForm;
  }
  // The diagram windows that the document's closing frees still call the
  // installed diagram commands: these go with the window, the silent ones
  // answer meanwhile.
  if (&diagramCommands() == diagramCommands_.get()) installDiagramCommands(nullptr);
  diagramCommands_.reset();
  commands_.reset();  // closes the document, which frees the diagram windows
}

// Makes the actions and binds each to its command. Those that depend on a document, a selection or
// a service start disabled here or are set by applyActionStates and applyIntersectionActions once
// the commands have worked out their states.
void TQLARDMainMDI::createActions() {
  // Each action runs through the command runner, keys and tool bar alike.
  auto make = [this](const QString& text, const QString& tip, const QKeySequence& key, auto slot) {
    auto* a = new QAction(text, this);
    a->setStatusTip(tip);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, slot](bool checked) {
      run([&] {
        // Decided when the code is compiled: a slot that takes a bool gets the new tick, as the
        // View toggles do, while a slot without parameters is simply called.
        if constexpr (std::is_invocable_v<decltype(slot), bool>)
          slot(checked);
        else
          slot();
      });
    });
    return a;
  };
  FileNew = make(QStringLiteral("&New"), QStringLiteral("Start a new diagram file"), QKeySequence(QStringLiteral("Ctrl+N")),
                 [this] { commands_->FileNewExecute(); });
  FileNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  FileOpen = make(QStringLiteral("&Open..."), QStringLiteral("Open a diagram file"), QKeySequence(QStringLiteral("Ctrl+O")),
                  [this] { commands_->FileOpenExecute(); });
  FileOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  FileDiagramMerge = make(QStringLiteral("as New &Diagrams..."),
                          QStringLiteral("Add the diagrams of another file to this one"), {},
                          [this] { commands_->FileDiagramMergeExecute(); });
  FileTimingPlanMerge = make(QStringLiteral("as New &Timing Plans..."),
                             QStringLiteral("Add the timing plans of another file to this one"), {},
                             [this] { commands_->FileTimingPlanMergeExecute(); });
  FileSave = make(QStringLiteral("&Save"), QStringLiteral("Save the diagram file"), QKeySequence(QStringLiteral("Ctrl+S")),
                  [this] { commands_->FileSaveExecute(); });
  FileSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  FileSaveAs = make(QStringLiteral("Save &As..."), QStringLiteral("Save the diagram file under another name or kind"),
                    QKeySequence(QStringLiteral("Ctrl+Alt+S")), [this] { commands_->FileSaveAsExecute(); });
  FileExtract = make(QStringLiteral("&Extract..."), QStringLiteral("Save the selected arterial diagram alone"), {},
                     [this] { commands_->FileExtractExecute(); });
  FileUTDFTransfer = make(QStringLiteral("&Import/Export UTDF 2.1 ..."), QStringLiteral("Exchange UTDF files"), {},
                          [this] { FileUTDFTransferExecute(); });
  FileClose = make(QStringLiteral("&Close"), QStringLiteral("Close the diagram file"), {},
                   [this] { commands_->FileCloseExecute(); });
  FilePrint = make(QStringLiteral("&Print..."), QStringLiteral("Print the chosen arterial diagrams"), {},
                   [this] { FilePrintExecute(); });
  FilePrintSetup = make(QStringLiteral("Pr&inter Setup..."), QStringLiteral("Choose the printer and the paper"), {},
                        [this] { FilePrintSetupExecute(); });
  FileExit = make(QStringLiteral("E&xit"), QStringLiteral("Quit the program"), {}, [this] { commands_->FileExitExecute(); });
  FilePrint->setEnabled(false);
  for (QAction* a : {FilePrint, FilePrintSetup}) a->setProperty("helpContext", 80);

  EditUndo = make(QStringLiteral("&Undo "), QStringLiteral("Undo the last change"), QKeySequence(QStringLiteral("Ctrl+Z")),
                  [] {
                    if (TUndoList* list = DocumentUndoList()) list->Undo();
                  });
  // Cut and copy share one method: true is passed for the cut here, false for the copy below.
  EditCutDiagram = make(QStringLiteral("&Diagram"), QStringLiteral("Move the selected diagram to the clipboard"), {},
                        [this] { commands_->EditCopyDiagramExecute(true); });
  EditCutIntersection = make(QStringLiteral("&Intersection"),
                             QStringLiteral("Move the selected intersection to the clipboard"), {},
                             [this] { commands_->EditCopyIntersectionExecute(true); });
  EditCopyDiagram = make(QStringLiteral("&Diagram"), QStringLiteral("Copy the selected diagram to the clipboard"), {},
                         [this] { commands_->EditCopyDiagramExecute(false); });
  EditCopyIntersection = make(QStringLiteral("&Intersection"),
                              QStringLiteral("Copy the selected intersection to the clipboard"), {},
                              [this] { commands_->EditCopyIntersectionExecute(false); });
  EditCopyTemplate = make(QStringLiteral("&Template"),
                          QStringLiteral("Copy the look of the selected diagram to the clipboard"), {},
                          [this] { commands_->EditCopyTemplateExecute(); });
  const std::pair<const char*, int> geoCopies[3] = {{"&Geographic Coordinates as &Text Table", FKCoordinates},
                                                    {"Geographic Coordinates as GP&X", FKGpx},
                                                    {"Geographic Coordinates as Google &KML", FKKml}};
  for (int i = 0; i < 3; ++i) {
    // A copy made in each round and captured by value, so each of the three actions keeps its own
    // format.
    const int format = geoCopies[i].second;
    EditCopyGeoCoordinates[i] = make(QString::fromLatin1(geoCopies[i].first),
                                     QStringLiteral("Copy every intersection's geographic coordinates"), {},
                                     [this, format] { commands_->EditCopyGeoCoordinatesExecute(format); });
    EditCopyGeoCoordinates[i]->setProperty("helpContext", 90);
  }
  EditToggleDiagramType = make(QStringLiteral("Toggle Diagram Type"),
                               QStringLiteral("Switch between Time-Space, Platoon-Progression and Time-Location"),
                               QKeySequence(QStringLiteral("Ctrl+T")),
                               [this] { SetDiagramType(commands_->GetSelectedDiagram(true), PopupStep); });
  EditToggleDiagramType->setProperty("helpContext", 2);
  EditPreviousPage = make(QStringLiteral("&Previous Page"), QStringLiteral("Show the previous page of the diagram"),
                          QKeySequence(Qt::Key_PageUp), [this] { StepDiagramPage(-1); });
  EditNextPage = make(QStringLiteral("&Next Page"), QStringLiteral("Show the next page of the diagram"),
                      QKeySequence(Qt::Key_PageDown), [this] { StepDiagramPage(1); });
  EditFlipOrientation = make(QStringLiteral("Flip Diagram Orientation"),
                             QStringLiteral("Reverse the selected diagram's forward direction"), {}, [this] {
                               if (TDiagramForm* w = commands_->GetSelectedDiagram(false)) FlipOrientation(*w, true);
                             });
  // Does nothing unless both a diagram and an intersection are selected. The selection may come
  // from the outline or the network view, so it is written into the diagram before the editor
  // opens on it.
  ViewIntersection = make(QStringLiteral("&Intersection..."), QStringLiteral("Edit the selected intersection"),
                          QKeySequence(Qt::Key_F7), [this] {
                            TDiagramForm* w = commands_->GetSelectedDiagram(false);
                            IntersectionLink* node = commands_->GetSelectedIntersection();
                            if (!w || !node) return;
                            w->FSelectedIntersection = node;
                            w->SelectionState = SSIntersection;
                            diagramCommands_->editIntersection(*w, *node);
                          });
  for (const auto& [action, context] :
       {std::pair{EditPreviousPage, 105}, std::pair{EditNextPage, 105}, std::pair{ViewIntersection, 23}})
    action->setProperty("helpContext", context);
  // Off until the commands have computed the first states; before that there is no diagram these
  // could act on.
  for (QAction* a : {EditPreviousPage, EditNextPage, EditFlipOrientation, ViewIntersection}) a->setEnabled(false);
  EditToggleDiagramType->setEnabled(false);
  EditPaste = make(QStringLiteral("&Paste"), QStringLiteral("Paste a diagram, template or intersection"),
                   QKeySequence(QStringLiteral("Ctrl+V")), [this] { commands_->EditPasteExecute(); });
  TemplateApplyOne = make(QStringLiteral("Apply to &One..."), QStringLiteral("Apply a template file to the selected diagram"),
                          {}, [this] { commands_->TemplateApplyExecute(false); });
  TemplateApplyAll = make(QStringLiteral("&Apply to All..."), QStringLiteral("Apply a template file to every diagram"),
                          {}, [this] { commands_->TemplateApplyExecute(true); });
  TemplateSave = make(QStringLiteral("&Save..."), QStringLiteral("Save the look of the selected diagram as a template"),
                      {}, [this] { commands_->TemplateSaveExecute(); });
  // No form or a cancelled dialog changes nothing. The status text appears only for the outcome
  // StartingOffsetsKept.
  OptimizeOffsets = make(QStringLiteral("&Optimize Offsets, etc...."),
                         QStringLiteral("Optimize the offsets of the selected arterial for wider green bands"), {}, [this] {
                           // The dialog only collects; the optimisation runs here, inside the command.
                           if (auto form = TOptimizeForm::CreateForDiagram(this, commands_->GetSelectedDiagram(true)))
                             if (form->exec() == QDialog::Accepted &&
                                 form->RunOptimization() == OptimizeOutcome::StartingOffsetsKept)
                               ShowStatusText(StartingOffsetsKeptText());
                         });
  OptimizeFineTune = make(QStringLiteral("&Fine Tune Offsets"),
                          QStringLiteral("Improve the bands of the selected arterial in half-second offset steps"), {},
                          [this] {
                            TDiagramForm* w = commands_->GetSelectedDiagram(true);
                            if (!w) return;
                            // Switches the busy sign off in its destructor, so that it also goes
                            // when RefineOffsets leaves by an exception. ShowBusy(true) and
                            // ShowBusy(false) must stay paired.
                            struct Busy {
                              MainCommands& c;
                              explicit Busy(MainCommands& m) : c(m) { c.ShowBusy(true); }
                              ~Busy() { c.ShowBusy(false); }
                            } busy(*commands_);
                            RefineOffsets(*w);
                          });
  OptimizeTransition = make(QStringLiteral("&Minimize Timing Plan Transition"),
                            QStringLiteral("Shift every offset of the network by the amount that eases the change of "
                                           "timing plans"),
                            {}, [] { ShiftOffsetsForTransition(); });
  // The manual pages F1 opens while a menu item is highlighted.
  const std::pair<QAction*, int> helpContexts[] = {
      {OptimizeOffsets, 222}, {OptimizeFineTune, 223}, {OptimizeTransition, 231},
      {EditCutDiagram, 100}, {EditCutIntersection, 93}, {EditCopyDiagram, 92}, {EditCopyIntersection, 90},
      {EditCopyTemplate, 121}, {EditPaste, 100}, {TemplateApplyOne, 124}, {TemplateApplyAll, 124},
      {TemplateSave, 124}};
  for (const auto& [action, context] : helpContexts) action->setProperty("helpContext", context);

  // Changes the bar and the preference together. The signal behind this is sent for the user's
  // clicks and not for setChecked, so applyDesktopPreferences has to set both the tick and the bar
  // itself.
  ViewToolBar = make(QStringLiteral("&Tool Bar"), QStringLiteral("Show or hide the tool bar"), {}, [this](bool on) {
    ToolBar->setVisible(on);
    DesktopPrefs.ShowToolBar = on;
  });
  ViewStatusBar = make(QStringLiteral("&Status Bar"), QStringLiteral("Show or hide the status bar"), {}, [this](bool on) {
    statusBar()->setVisible(on);
    DesktopPrefs.ShowStatusBar = on;
  });
  // The tool bar's and the outline window's tool tips follow the tick.
  ViewHints = make(QStringLiteral("&Hints"), QStringLiteral("Show or hide the hints of the tool bar"), {},
                   [](bool on) { DesktopPrefs.ShowHints = on; });
  // The preference is kept the other way round: a tick means BalloonHintsOff is false.
  ViewTripLogBalloonHints = make(QStringLiteral("&Trip Log Balloon Hints"),
                                 QStringLiteral("Show the time and speed of the trip-log point under the mouse"), {},
                                 [](bool on) { DesktopPrefs.BalloonHintsOff = !on; });
  for (QAction* a : {ViewToolBar, ViewStatusBar, ViewHints, ViewTripLogBalloonHints}) {
    a->setCheckable(true);
    a->setProperty("helpContext", a == ViewToolBar ? 79 : 101);
  }
  ViewTimingsReport = make(QStringLiteral("Timings &Report..."),
                           QStringLiteral("Report the timings of the chosen arterial diagrams"), {},
                           [this] { ViewTimingsReportExecute(); });
  ViewTimingsReport->setProperty("helpContext", 78);
  ViewTimingsReport->setEnabled(false);
  // Through the services at the time of use: their subsystems fill them later.
  ViewNetworkView = make(QStringLiteral("Network &View..."), QStringLiteral("Show the network of arterials"),
                         QKeySequence(Qt::Key_F4), [this] { ShowNetworkView(); });
  ViewTripLogPlots = make(QStringLiteral("&Plots from Trip Logs..."),
                          QStringLiteral("Plot the trip logs of the selected diagram"), {},
                          [this] { ShowTripLogPlots(*this, commands_->GetSelectedDiagram(true)); });
  // The service may still be unfilled. applyActionStates keeps the item disabled for as long as it
  // is, and the same holds for Preferences below.
  ViewCycleTimer = make(QStringLiteral("&Cycle Timer"), QStringLiteral("Show the running cycle of the timing plan"),
                        {}, [](bool on) { notAvailableServices().ToggleCycleTimer(on); });
  ViewCycleTimer->setCheckable(true);
  ViewPreferences = make(QStringLiteral("&Preferences..."), QStringLiteral("Set the program's preferences"),
                         QKeySequence(Qt::Key_F10), [] { notAvailableServices().ShowPreferences(); });
  HelpCheckForUpdates = make(QStringLiteral("Check for &Updates..."),
                             QStringLiteral("Look for a newer version of the program"), {},
                             [this] {
                               if (UpdateChecker* checker = InstalledUpdateChecker()) TVersionCheckForm::Run(this, *checker);
                             });
  for (const auto& [action, context] :
       {std::pair{ViewNetworkView, 76}, std::pair{ViewTripLogPlots, 226}, std::pair{ViewPreferences, 41},
        std::pair{HelpCheckForUpdates, 103}}) {
    action->setProperty("helpContext", context);
    action->setEnabled(false);
  }
  ViewCycleTimer->setEnabled(false);
  ViewArterialDiagram = make(QStringLiteral("Arterial &Diagram..."), QStringLiteral("Edit the arterial diagram's settings"),
                             QKeySequence(Qt::Key_F6), [this] {
                               if (TDiagramForm* w = commands_->GetSelectedDiagram(true))
                                 diagramCommands_->editDiagramSettings(*w);
                             });
  ViewOutline = make(QStringLiteral("&Outline View..."), QStringLiteral("Show the outline of arterials and links"),
                     QKeySequence(Qt::Key_F3), [this] { ShowDiagramOutline(); });
  ViewOutline->setProperty("helpContext", TDiagramOutlineDlg::HelpContext);
  ViewNetworkParameters = make(QStringLiteral("&Network Parameters..."),
                               QStringLiteral("Edit the timing plan's name, cycle length and network-wide settings"),
                               QKeySequence(Qt::Key_F5), [this] { diagramCommands_->editNetworkParameters(); });
  ViewNetworkParameters->setProperty("helpContext", 18);
  ViewNetworkParameters->setEnabled(false);
  // The doubled ampersand shows as a single "&"; one alone would underline the next character as a
  // menu key.
  ViewTTandDReport = make(QStringLiteral("TT && D Report..."),
                          QStringLiteral("Report travel times and delays of the trip logs along the selected diagram"), {},
                          [this] { OpenTTandDReport(this, MdiArea, commands_->GetSelectedDiagram(true)); });
  ViewTTandDReport->setProperty("helpContext", 195);
  ViewTTandDReport->setEnabled(false);
  // GPS: the window, tracking and trip-log recording.
  ViewGPS = make(QStringLiteral("&GPS View..."), QStringLiteral("Set up the GPS receiver, track and record trip logs"),
                 QKeySequence(Qt::Key_F8), [this] {
                   // Without an attached GPS View this and the two commands below do nothing.
                   if (gps_) TGPSStatusForm::ShowGPSView(*gps_, this);
                 });
  ToggleGPSConnection = make(QStringLiteral("&Start GPS Tracking"), QStringLiteral("Start or stop GPS tracking"),
                             QKeySequence(QStringLiteral("Ctrl+G")), [this] {
                               if (gps_) gps_->ToggleGPSConnection();
                             });
  StartLoggingAction = make(QStringLiteral("Start &Logging Trips"), QStringLiteral("Start or stop recording a trip log"),
                            QKeySequence(QStringLiteral("Ctrl+J")), [this] {
                              if (gps_) gps_->ToggleLogging();
                            });
  ViewGPS->setProperty("helpContext", GPSViewHelpContext);
  ToggleGPSConnection->setProperty("helpContext", GPSViewHelpContext);
  StartLoggingAction->setProperty("helpContext", 200);
  ToggleGPSConnection->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  StartLoggingAction->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  // Logging is enabled only by the loggingCaptionChanged signal, which AttachGPSView connects.
  StartLoggingAction->setEnabled(false);
  // With the GPS window open its voice check box switches (and applies);
  // otherwise the preference is switched and applied here.
  ToggleSpeechRecognition = make(QStringLiteral("Toggle Speech Recognition Engine"),
                                 QStringLiteral("Switch voice commands on or off"), {}, [this] {
                                   // Worked out from the preference, not from the action's tick,
                                   // which Qt has already flipped by now. With VoiceRecognition at
                                   // 0, on is true and the preference becomes 1; any other value
                                   // switches to 0.
                                   const bool on = DesktopPrefs.VoiceRecognition == 0;
                                   TGPSStatusForm* form = TGPSStatusForm::Instance();
                                   if (form && form->VoiceGroup && form->VoiceGroup->isEnabled()) {
                                     form->VoiceGroup->setChecked(on);
                                   } else {
                                     DesktopPrefs.VoiceRecognition = on ? 1 : 0;
                                     if (ApplySpeechPreference) ApplySpeechPreference();
                                   }
                                   // The tick shows what the data module made of it.
                                   ShowSpeechToggle(speechTicked_);
                                 });
  ToggleSpeechRecognition->setObjectName(QStringLiteral("ToggleSpeechRecognition"));
  ToggleSpeechRecognition->setCheckable(true);
  ToggleSpeechRecognition->setEnabled(false);
  // Gives the action its first icon and its unticked state.
  ShowSpeechToggle(false);

  HelpUsersManual = make(QStringLiteral("User's Manual"), QStringLiteral("Open the user's manual"), {}, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(commands_->UsersManualPath));
  });
  HelpSampleDiagram = make(QStringLiteral("&Sample Diagram File..."), QStringLiteral("Open one of the sample files"),
                           {}, [this] { commands_->HelpSampleDiagramExecute(); });
  HelpAbout = make(QStringLiteral("&About..."), QStringLiteral("Version of the program"), {}, [this] {
    TAboutBox box(this, false);
    box.exec();
  });
  HelpContents = make(QStringLiteral("&Contents"), QStringLiteral("The manual's table of contents"), {},
                      [] { helpViewer().showTopic(QStringLiteral("help/index.html")); });
  HelpCommands = make(QStringLiteral("Co&mmands"), QStringLiteral("The commands of the program"), {},
                      [] { helpViewer().showContext(99); });
  HelpFrequentQuestions = make(QStringLiteral("&Frequent Questions"), QStringLiteral("Answers to frequent questions"),
                               {}, [] { helpViewer().showContext(133); });
  const QString home = QStringLiteral(WENDREL_HOME_PAGE);
  // The address is captured by value, because the local string is gone long before the user
  // clicks.
  HelpHomePage = make(QStringLiteral("Meridane QLAR Home &Page"), QStringLiteral("The program's home page"), {},
                      [home] { QDesktopServices::openUrl(QUrl(home)); });
  HelpUserForums = make(QStringLiteral("Meridane QLAR User Forums"), QStringLiteral("The users' forums"), {},
                        [home] { QDesktopServices::openUrl(QUrl(home + QStringLiteral("/forums/index.php"))); });
  for (const auto& [action, context] : {std::pair{HelpContents, 77}, std::pair{HelpCommands, 99},
                                        std::pair{HelpHomePage, 103}, std::pair{HelpUserForums, 103}})
    action->setProperty("helpContext", context);
}

// Connects the GPS View to the window; the view is not owned and may be null. Its commands are
// given this window's runner, so they run like menu commands. The destructor clears that runner
// again, as the view may live longer than the window.
void TQLARDMainMDI::AttachGPSView(GPSView* view) {
  gps_ = view;
  if (!view) return;
  view->Runner = [this](const std::function<void()>& command) { return run(command); };
  // Images 39/40 and 37/38 of the design: start and stop.
  connect(view, &GPSView::trackingCaptionChanged, this, [this](const GPSActionCaption& c) {
    ToggleGPSConnection->setText(c.Text);
    // Image 40 means tracking can be stopped; any other index shows the start icon. Logging below
    // does the same with 38.
    ToggleGPSConnection->setIcon(style()->standardIcon(c.ImageIndex == 40 ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
  });
  connect(view, &GPSView::loggingCaptionChanged, this, [this](const GPSActionCaption& c) {
    StartLoggingAction->setText(c.Text);
    // The view decides both caption and enabled state, so the action cannot be triggered at a time
    // when the view does not allow logging.
    StartLoggingAction->setEnabled(c.Enabled);
    StartLoggingAction->setIcon(
        style()->standardIcon(c.ImageIndex == 38 ? QStyle::SP_BrowserStop : QStyle::SP_DialogSaveButton));
  });
}

namespace {

// The switch's two images: a microphone, struck through while recognition
// is off.
QIcon speechToggleIcon(bool on) {
  // Draws the microphone on a grid of 16 by 16 units and scales it to each size: at 32 the factor
  // is 2, and the body of 5 by 9 units becomes 10 by 18 pixels. Drawing each size anew keeps the
  // lines sharp.
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    const QColor body = on ? QColor(0, 128, 0) : QColor(96, 96, 96);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5.5, 1, 5, 9), 2.5, 2.5);
    p.setPen(QPen(body, 1.2));
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting
    // at 180 and turning by 180 gives the lower half, the cradle under the body.
    p.drawArc(QRectF(3.5, 4, 9, 8.5), 180 * 16, 180 * 16);
    p.drawLine(QPointF(8, 12.5), QPointF(8, 14.5));
    p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
    if (!on) {
      p.setPen(QPen(QColor(200, 0, 0), 1.6));
      p.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 13.5));
    }
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// Keeps the last reported state in speechTicked_. The toggle command calls this again with that
// value, which undoes the tick Qt has set by itself when recognition did not in fact change.
void TQLARDMainMDI::ShowSpeechToggle(bool ticked) {
  speechTicked_ = ticked;
  ToggleSpeechRecognition->setChecked(ticked);
  ToggleSpeechRecognition->setIcon(speechToggleIcon(ticked));
}

// Places the actions, so createActions must have run. It also makes the tool bar with the timing
// plan button and the zoom box.
void TQLARDMainMDI::createMenus() {
  FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  FileMenu->addAction(FileNew);
  FileMenu->addAction(FileOpen);
  ReopenMenu = FileMenu->addMenu(QStringLiteral("&Reopen"));
  QMenu* merge = FileMenu->addMenu(QStringLiteral("&Merge"));
  merge->addAction(FileDiagramMerge);
  merge->addAction(FileTimingPlanMerge);
  FileMenu->addSeparator();
  FileMenu->addAction(FileSave);
  FileMenu->addAction(FileSaveAs);
  FileMenu->addAction(FileExtract);
  FileMenu->addAction(FileUTDFTransfer);
  FileMenu->addSeparator();
  FileMenu->addAction(FileClose);
  FileMenu->addSeparator();
  FileMenu->addAction(FilePrint);
  FileMenu->addAction(FilePrintSetup);
  FileMenu->addSeparator();
  FileMenu->addAction(FileExit);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->addAction(EditUndo);
  edit->addSeparator();
  QMenu* cut = edit->addMenu(QStringLiteral("Cu&t"));
  cut->addAction(EditCutDiagram);
  cut->addAction(EditCutIntersection);
  QMenu* copy = edit->addMenu(QStringLiteral("&Copy"));
  copy->addAction(EditCopyDiagram);
  copy->addAction(EditCopyIntersection);
  copy->addAction(EditCopyTemplate);
  EditCopyGeoCoordinatesMenu = copy->addMenu(QStringLiteral("&Geographic Coordinates"));
  EditCopyGeoCoordinatesMenu->addActions({std::begin(EditCopyGeoCoordinates), std::end(EditCopyGeoCoordinates)});
  // Has to follow the creation of its menu; called earlier it would return without disabling
  // anything.
  enableGeoCoordinateCopy(false);
  edit->addAction(EditPaste);
  edit->addSeparator();
  edit->addAction(EditPreviousPage);
  edit->addAction(EditNextPage);
  edit->addSeparator();
  edit->addAction(EditFlipOrientation);
  edit->addAction(EditToggleDiagramType);

  QMenu* templates = menuBar()->addMenu(QStringLiteral("&Template"));
  templates->addAction(TemplateApplyOne);
  templates->addAction(TemplateApplyAll);
  templates->addAction(TemplateSave);

  QMenu* optimize = menuBar()->addMenu(QStringLiteral("&Optimize"));
  optimize->setObjectName(QStringLiteral("OptimizeMenu"));
  optimize->addAction(OptimizeOffsets);
  optimize->addAction(OptimizeFineTune);
  optimize->addAction(OptimizeTransition);

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addAction(ViewNetworkParameters);
  view->addSeparator();
  view->addAction(ViewToolBar);
  view->addAction(ViewStatusBar);
  view->addAction(ViewHints);
  view->addAction(ViewTripLogBalloonHints);
  view->addAction(ViewCycleTimer);
  view->addSeparator();
  view->addAction(ViewOutline);
  view->addAction(ViewArterialDiagram);
  view->addAction(ViewNetworkView);
  view->addAction(ViewTripLogPlots);
  view->addAction(ViewTimingsReport);
  view->addAction(ViewTTandDReport);
  view->addAction(ViewIntersection);
  view->addAction(ViewGPS);
  view->addSeparator();
  view->addAction(ViewPreferences);

  QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
  // The items of the Window menu have no member of their own, but still go through run() like the
  // other commands.
  window->addAction(QStringLiteral("&Cascade"), this, [this] { run([this] { MdiArea->cascadeSubWindows(); }); });
  window->addAction(QStringLiteral("Tile &Horizontally"), this, [this] { run([this] { TileWindows(false); }); });
  window->addAction(QStringLiteral("Tile &Vertically"), this, [this] { run([this] { TileWindows(true); }); });
  window->addAction(QStringLiteral("&Arrange All"), this, [this] { run([this] { ArrangeMinimized(); }); });
  window->addAction(QStringLiteral("&Minimize All"), this, [this] {
    run([this] {
      const QList<QMdiSubWindow*> list = MdiArea->subWindowList();
      for (auto it = list.crbegin(); it != list.crend(); ++it) (*it)->showMinimized();
    });
  });
  window->addAction(QStringLiteral("&Refresh"), this, [this] {
    run([this] {
      // update() only asks for a repaint, which follows with the next events. With no current
      // window there is nothing to refresh.
      if (QMdiSubWindow* sub = MdiArea->currentSubWindow()) sub->widget()->update();
    });
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(HelpContents);
  help->addAction(HelpCommands);
  help->addAction(HelpFrequentQuestions);
  help->addAction(HelpUsersManual);
  help->addSeparator();
  help->addAction(HelpSampleDiagram);
  help->addSeparator();
  help->addAction(HelpCheckForUpdates);
  help->addAction(HelpHomePage);
  help->addAction(HelpUserForums);
  help->addSeparator();
  help->addAction(HelpAbout);

  ToolBar = addToolBar(QStringLiteral("Tool Bar"));
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->addAction(FileNew);
  ToolBar->addAction(FileOpen);
  ToolBar->addAction(FileSave);
  ToolBar->addSeparator();
  ToolBar->addAction(EditToggleDiagramType);
  ToolBar->addAction(ToggleGPSConnection);
  ToolBar->addAction(StartLoggingAction);
  ToolBar->addAction(ToggleSpeechRecognition);
  createTimingPlanButton();
  ToolBar->addSeparator();
  ZoomLabel = new QLabel(QStringLiteral(" Zoom: "), this);
  ScaleBox = new QComboBox(this);
  ScaleBox->setObjectName(QStringLiteral("ScaleBox"));
  ScaleBox->addItems(ZoomBoxItems());
  ScaleBox->setToolTip(QStringLiteral("Scale Zoom Factor"));
  ScaleBox->setStatusTip(QStringLiteral("Scale zoom factor for selected diagram"));
  ScaleBox->setEnabled(false);
  ZoomLabel->setEnabled(false);
  ToolBar->addWidget(ZoomLabel);
  ToolBar->addWidget(ScaleBox);
  // The activated signal is sent only when the user picks an entry. setZoomBox changes the index
  // from the program and so does not come back into ScaleBoxChange.
  connect(ScaleBox, &QComboBox::activated, this, [this](int index) { run([&] { ScaleBoxChange(index); }); });
}

// Adds to the tool bar, which must exist by now. The menu belongs to the button and is filled each
// time it is about to open, so it follows changes to the plans without being told of them.
void TQLARDMainMDI::createTimingPlanButton() {
  TimingPlanButton = new QToolButton(this);
  TimingPlanButton->setObjectName(QStringLiteral("TimingPlanButton"));
  TimingPlanButton->setText(QStringLiteral("Plan"));
  TimingPlanButton->setToolTip(QStringLiteral("Choose Timing Plan"));
  TimingPlanButton->setPopupMode(QToolButton::InstantPopup);
  TimingPlanMenu = new QMenu(TimingPlanButton);
  TimingPlanMenu->setObjectName(QStringLiteral("TimingPlanMenu"));
  TimingPlanButton->setMenu(TimingPlanMenu);
  connect(TimingPlanMenu, &QMenu::aboutToShow, this, [this] { BuildTimingPlanDropDown(); });
  ToolBar->addWidget(TimingPlanButton);
}

void TQLARDMainMDI::BuildTimingPlanDropDown() {
  // The menu entries hand back the tag of the chosen plan, and the switch itself then runs as a
  // command.
  BuildTimingPlanMenu(
      TimingPlanMenu, nullptr, [this](int tag) { run([tag] { SelectTimingPlan(tag, true); }); },
      QStringLiteral("Switch to this timing plan"));
  // Adding and deleting plans needs an arterial; without one the menu ends here.
  if (!FirstArterialFrame()) return;
  TimingPlanMenu->addSeparator();
  QAction* add = TimingPlanMenu->addAction(QStringLiteral("Add New Timing Plan"));
  add->setStatusTip(QStringLiteral("Create a new timing plan by duplicating the currently selected timing plan"));
  connect(add, &QAction::triggered, this, [this] { run([] { AddNewTimingPlan(); }); });
  // The delete entry appears only with two plans or more, so the last one cannot be deleted from
  // this menu.
  if (NetworkTimingPlans().size() > 1) {
    QAction* remove = TimingPlanMenu->addAction(QStringLiteral("Delete Current Timing Plan..."));
    remove->setStatusTip(QStringLiteral("Delete the currently selected timing plan"));
    connect(remove, &QAction::triggered, this, [this] { run([] { DeleteCurrentTimingPlan(); }); });
  }
}

// Moves by step pages, -1 or 1 from the page actions. A trip plot scrolls by itself and then
// leaves at the next test, since it is not a diagram window; other child windows do nothing.
void TQLARDMainMDI::StepDiagramPage(int step) {
  const ActiveChild child = activeChild();
  if (child.Kind == ChildKind::TripPlot)
    if (TPlotForm* plot = ActivePlotForm(MdiArea)) plot->ScrollPlotPage(step);
  if (child.Kind != ChildKind::Diagram || !child.Diagram) return;
  // Gives the page now shown. FPageStarts is read only after this call.
  const int shown = UpdateDiagramPages(*child.Diagram);
  const int last = int(child.Diagram->FPageStarts.size()) - 1;
  // A step beyond either end is dropped. With three page starts last is 2, so from page 2 a step
  // of 1 gives 3 and the page stays.
  const int target = shown + step;
  if (target >= 0 && target <= last) GoToDiagramPage(*child.Diagram, target, true);
  commands_->UpdateActionStates();
}

void TQLARDMainMDI::TileWindows(bool vertically) {
  // QMdiArea has one tiling of its own; these are the two of the Window menu:
  // side by side (vertically) or one above the other (horizontally).
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* sub : MdiArea->subWindowList())
    if (!sub->isMinimized() && sub->isVisible()) shown << sub;
  if (shown.isEmpty()) return;
  const QRect area = MdiArea->viewport()->rect();
  const int n = int(shown.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = shown[i];
    // A maximized window has to be restored first, so that it takes the geometry of its tile.
    if (sub->isMaximized()) sub->showNormal();
    if (vertically) {
      // Both edges come from the same formula, so neighbours meet without a gap and the rounding
      // is spread out. For a width of 1000 and three windows the edges are 0, 333, 666 and 1000,
      // which gives widths of 333, 333 and 334.
      const int x0 = area.width() * i / n, x1 = area.width() * (i + 1) / n;
      sub->setGeometry(x0, 0, x1 - x0, area.height());
    } else {
      const int y0 = area.height() * i / n, y1 = area.height() * (i + 1) / n;
      sub->setGeometry(0, y0, area.width(), y1 - y0);
    }
  }
}

// Lines up the minimized windows from the bottom left corner, row upon row. Windows that are not
// minimized keep their place.
void TQLARDMainMDI::ArrangeMinimized() {
  const QRect area = MdiArea->viewport()->rect();
  int x = 0, y = area.bottom();
  for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    // Starts a new row above when the window would pass the right edge. The test for x > 0 lets a
    // window wider than the area stand alone in its row instead of leaving a row empty.
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      y -= size.height();
    }
    // QRect::bottom is one less than the height, hence the 1: in an area 600 high, bottom is 599
    // and a window 30 high is put at 570, ending on the last pixel row.
    sub->move(x, y - size.height() + 1);
    x += size.width();
  }
}

// Brings ticks and bars in line with the preferences. Setting a tick from here does not trigger
// its action, so each bar is shown or hidden separately.
void TQLARDMainMDI::applyDesktopPreferences() {
  ViewToolBar->setChecked(DesktopPrefs.ShowToolBar);
  ToolBar->setVisible(DesktopPrefs.ShowToolBar);
  ViewStatusBar->setChecked(DesktopPrefs.ShowStatusBar);
  statusBar()->setVisible(DesktopPrefs.ShowStatusBar);
  ViewHints->setChecked(DesktopPrefs.ShowHints);
  ViewTripLogBalloonHints->setChecked(!DesktopPrefs.BalloonHintsOff);
}

// The way to the command runner for menus, tool bar, dropped files, the command line, closing and
// the GPS View. A new command should take it too, so that it is handled like the rest.
bool TQLARDMainMDI::run(const std::function<void()>& command) { return commands_->Runner.Run(command); }

void TQLARDMainMDI::FileUTDFTransferExecute() {
  RunUtdfFilesDialog(this, *commands_, [this](const std::function<void()>& command) { return run(command); });
}

void TQLARDMainMDI::FormShow(const QStringList& arguments) {
  // The window is shown before the files are opened, so that questions and messages from opening
  // appear over it.
  show();
  run([&] { commands_->OpenFromCommandLine(ParseCommandLine(arguments)); });
}

void TQLARDMainMDI::closeEvent(QCloseEvent* event) {
  // No question is asked when the window is already closing or when CommitSessionData has just
  // settled it with the session manager.
  bool mayClose = closing_ || sessionEndAgreed_;
  // mayClose stays false unless QueryCloseDocument answers yes, so a question that is not finished
  // keeps the window open.
  if (!mayClose) run([&] { mayClose = commands_->QueryCloseDocument(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TQLARDMainMDI::FormClose() {
  // A second call does nothing, so the document is closed and the placement stored once.
  if (closing_) return;
  SaveFormPlacement(QStringLiteral("MainWindow"), this);
  diagramCommands_->DisarmTripLogPointHint();
  // Set before the document goes: closing its windows activates others, and the handlers connected
  // in FormCreate must no longer react to that.
  closing_ = true;
  run([&] { commands_->CloseDocument(true); });
}

// Answers whether the session may end; false makes the caller cancel the logout. A yes lets
// closeEvent pass without a second question.
bool TQLARDMainMDI::CommitSessionData(bool interactionAllowed) {
  // Without leave to ask, nobody may be there to answer: the document stays
  // unsaved and the session ends, as when the program is told to end.
  if (interactionAllowed && !commands_->QueryCloseDocument()) return false;
  // The session manager closes the window next; asking again then would
  // hold up the logout, and the manager may kill the program and leave the
  // lock behind.
  if (!sessionEndAgreed_) qApp->installEventFilter(this);
  // Holds until eventFilter sees a key or mouse press. The filter is put on the application only
  // when the flag was not set yet, and is taken off together with it.
  sessionEndAgreed_ = true;
  return true;
}

void TQLARDMainMDI::SaveSessionState() { SaveFormPlacement(QStringLiteral("MainWindow"), this); }

// Serves two kinds of watching: the closing of the outline and network windows, and, after an
// agreed session end, the input of the whole application. It swallows nothing itself; events go on
// to the base class.
bool TQLARDMainMDI::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the outline's destruction passes its child events
  // through here, and a QPointer may not be read while its object dies.
  if (event->type() == QEvent::Close && watched == outline_)
    SaveFormPlacement(QLatin1String(TDiagramOutlineDlg::PlacementName), outline_);
  if (event->type() == QEvent::Close && network_ && watched == network_) networkViewClosing();
  // Input after an agreed session end means the logout was cancelled and
  // the user works on: changes from now on are asked about again.
  if (sessionEndAgreed_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
    // From here closeEvent asks about unsaved changes again.
    sessionEndAgreed_ = false;
    qApp->removeEventFilter(this);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TQLARDMainMDI::dragEnterEvent(QDragEnterEvent* event) {
  // Only the presence of addresses is checked here; dropEvent sorts out which of them are local
  // files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TQLARDMainMDI::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  event->acceptProposedAction();
  // Files dropped together are handed over in one command. Addresses that are not local files were
  // left out, and if nothing remains no command runs.
  if (!names.isEmpty()) run([&] { commands_->RecordDragDrop(names); });
}

void TQLARDMainMDI::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  StatusBarResize();
}

// ---------------------------------------------------------------- status

void TQLARDMainMDI::showHintText(const QString& text) { statusPanels_[0]->setText(text); }

// Shows the text in the right panel and fits its width. The panel grows when the text needs more
// and goes back to StatusPanelWidth as soon as the text fits there. Otherwise it keeps its width:
// if the standard were 200 and the panel stood at 300, a text needing 280 would leave it at 300,
// so it does not jump with each text.
void TQLARDMainMDI::ShowStatusText(const QString& text) {
  QLabel* panel = statusPanels_[1];
  const int margin = 2 * (panel->frameWidth() + statusBar()->layout()->spacing());
  // The last term adds four thirds of the bar's height, rounded to the nearest pixel: a height of
  // 23 gives 93 / 3 = 31. The margin is held at 0 or more, since a layout's spacing may be
  // negative.
  const int needed =
      panel->fontMetrics().horizontalAdvance(text) + std::max(0, margin) + (statusBar()->height() * 4 + 1) / 3;
  const int current = panel->width();
  int width = current;
  if (StatusPanelWidth >= needed && current != StatusPanelWidth)
    width = StatusPanelWidth;
  else if (current < needed)
    width = needed;
  if (width != current) panel->setFixedWidth(width);
  panel->setText(text);
}

QString TQLARDMainMDI::StatusText(int panel) const {
  // Panel numbers other than 0 and 1 give an empty text.
  return panel >= 0 && panel < 2 ? statusPanels_[panel]->text() : QString();
}

void TQLARDMainMDI::StatusBarResize() {
  // Panel 0 takes whatever panel 1 leaves; the layout does that.
}

// ---------------------------------------------------------------- view half

bool TQLARDMainMDI::runFileDialog(FileDialogState& state) {
  // Shows an open or save dialog as the state describes it and writes the answer back into the
  // state. On Cancel the state is left as it was and the result is false.
  QFileDialog dialog(this, state.Title, state.InitialFolder);
  // The read-only box below is put into the dialog's own grid layout, which a native dialog would
  // not have.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(state.Filters);
  // FilterIndex counts from 1, so 2 selects Filters[1]. A value outside the list, such as 0,
  // leaves Qt's own choice.
  if (state.FilterIndex >= 1 && state.FilterIndex <= state.Filters.size())
    dialog.selectNameFilter(state.Filters[state.FilterIndex - 1]);
  // The suffix added to a name typed without one follows the chosen filter. A filter without a
  // definite extension, such as "*.*", falls back to DefaultExtension.
  const auto suffixOf = [&state](const QString& filter) {
    const QString e = filterExtension(filter);
    return e.isEmpty() ? state.DefaultExtension : e;
  };
  dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
  QCheckBox* readOnly = nullptr;
  if (state.Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(state.Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (state.ShowReadOnly) {
      readOnly = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
      readOnly->setChecked(state.ReadOnlyChecked);
      // A new row under the existing ones, from column 1 to the right edge, which is what the span
      // of -1 means.
      if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    }
  }
  if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  state.FileName = dialog.selectedFiles().first();
  state.FileNames = dialog.selectedFiles();
  // Turns the position back into a count from 1, so the first filter is stored as 1. If the filter
  // is not found, the old index stays.
  const qsizetype filter = state.Filters.indexOf(dialog.selectedNameFilter());
  if (filter >= 0) state.FilterIndex = int(filter) + 1;
  // The box exists only for opening with ShowReadOnly set; otherwise the state's flag is not
  // touched.
  if (readOnly) state.ReadOnlyChecked = readOnly->isChecked();
  return true;
}

std::optional<NewArteryChoice> TQLARDMainMDI::askNewArtery() { return AskNewArtery(this, DesktopPrefs.ShowHints); }

LockOverrideReply TQLARDMainMDI::askLockOverride(const QString& fileName, const QString& message) {
  TOverrideLockForm form(this, fileName, message);
  return form.Run();
}

bool TQLARDMainMDI::askLockSaveAsName(QString& fileName) { return RunLockSaveDialog(this, fileName); }

// Sets the enabled state of the actions from the states the commands have computed. The rules
// about the document stay in the commands; only the question whether a service or checker is
// installed is added here.
void TQLARDMainMDI::applyActionStates(const ActionStates& s) {
  FileSave->setEnabled(s.Save);
  FileSaveAs->setEnabled(s.Save);
  for (QAction* a : {FileDiagramMerge, FileExtract, FileClose, EditCutDiagram, EditCopyDiagram, EditCopyTemplate,
                     TemplateApplyOne, TemplateApplyAll, TemplateSave, ViewNetworkParameters, EditToggleDiagramType,
                     EditFlipOrientation, OptimizeOffsets, OptimizeFineTune, OptimizeTransition})
    a->setEnabled(s.DiagramExists);
  EditPreviousPage->setEnabled(s.PreviousPage);
  EditNextPage->setEnabled(s.NextPage);
  EditPaste->setEnabled(s.Paste);
  ViewTTandDReport->setEnabled(s.TTandDReport);
  // Needs a diagram and also a filled service; an unfilled one would leave the command with
  // nothing to call.
  FileTimingPlanMerge->setEnabled(s.DiagramExists && bool(notAvailableServices().MergeLoadedTimingPlans));
  FilePrint->setEnabled(s.DiagramExists);
  const NotAvailableServices& later = notAvailableServices();
  ViewTimingsReport->setEnabled(s.DiagramExists);
  ViewNetworkView->setEnabled(s.DiagramExists);
  ViewTripLogPlots->setEnabled(s.TTandDReport);
  ViewCycleTimer->setEnabled(s.CycleTimer && bool(later.ToggleCycleTimer));
  ViewPreferences->setEnabled(bool(later.ShowPreferences));
  // Read at each update, so the item follows when the update checker is installed or taken back.
  HelpCheckForUpdates->setEnabled(InstalledUpdateChecker() != nullptr);
  // The reader may have renamed an arterial since its window was made.
  for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
    if (it.value()->windowTitle() != it.key()->Caption) it.value()->setWindowTitle(it.key()->Caption);
}

void TQLARDMainMDI::applyIntersectionActions(const IntersectionActionStates& s) {
  // The panel also shows hints (the update check's status): they stay until
  // the selection's text changes.
  if (s.StatusText != shownStatusText_) statusPanels_[0]->setText(s.StatusText);
  // Remembers what the selection last put in the panel. If a hint has replaced it since and the
  // same selection is computed again, the two texts are equal and the hint stays.
  shownStatusText_ = s.StatusText;
  EditCutIntersection->setEnabled(s.IntersectionCommands);
  // Editing asks for an arterial as well as the selection, while cutting and copying go by the
  // selection alone.
  ViewIntersection->setEnabled(s.IntersectionCommands && FirstArterialFrame());
  EditCopyIntersection->setEnabled(s.IntersectionCommands);
  // Either computation may enable Paste; the intersection states come with a selection.
  if (s.Paste) EditPaste->setEnabled(true);
  diagramCommands_->ApplyKeyStates();
}

void TQLARDMainMDI::enableGeoCoordinateCopy(bool enabled) {
  if (!EditCopyGeoCoordinatesMenu) return;  // before the menus exist
  EditCopyGeoCoordinatesMenu->menuAction()->setEnabled(enabled);
  for (QAction* a : EditCopyGeoCoordinates) a->setEnabled(enabled);
}

void TQLARDMainMDI::setZoomBox(int index, bool enabled) {
  ScaleBox->setCurrentIndex(index);
  ScaleBox->setEnabled(enabled);
  ZoomLabel->setEnabled(enabled);
}

// The one zoom box serves whichever child window is in front: the network view applies the choice
// itself, and a diagram takes it through its view. Other windows ignore it.
void TQLARDMainMDI::ScaleBoxChange(int index) {
  const ActiveChild child = activeChild();
  if (child.Kind == ChildKind::NetworkView) {
    if (TNetworkView* view = NetworkViewWindow()) view->ApplyScaleChoice(true);
    return;
  }
  if (child.Kind != ChildKind::Diagram || !child.Diagram) return;
  if (TDiagramView* view = DiagramViewOf(child.Diagram)) {
    // The view takes the new index before the zoom is applied to its diagram.
    view->setScaleBoxIndex(index);
    ApplyZoomSetting(*child.Diagram, true);
  }
}

// Tells the commands which child window is in front and what is selected in it. The kind starts as
// Other and is narrowed by the tests below; without a window the default ActiveChild is returned.
ActiveChild TQLARDMainMDI::activeChild() {
  ActiveChild child;
  // The current window stays known while another program or dialog is active, when activeSubWindow
  // would give null.
  QMdiSubWindow* sub = MdiArea->currentSubWindow();
  if (!sub) return child;
  child.Kind = ChildKind::Other;
  for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
    if (it.value() == sub) {
      child.Kind = ChildKind::Diagram;
      // The map's keys are const pointers, but showDiagramWindow entered the diagrams as
      // modifiable ones, so the cast takes nothing away that they had.
      child.Diagram = const_cast<TDiagramForm*>(it.key());
    }
  if (auto* outline = sub == outline_ ? qobject_cast<TDiagramOutlineDlg*>(sub->widget()) : nullptr) {
    child.Kind = ChildKind::Outline;
    // The outline and the network view have selections of their own, so commands act on the
    // diagram marked there and not on a diagram window behind them.
    child.Diagram = outline->SelectedDiagram();
    child.Selected = outline->SelectedIntersection();
  }
  if (auto* view = sub == network_ ? qobject_cast<TNetworkView*>(sub->widget()) : nullptr) {
    child.Kind = ChildKind::NetworkView;
    child.Diagram = view->selectedDiagram();
    child.Selected = view->selectedIntersection();
    child.ZoomIndex = view->zoomIndex();
  }
  if (auto* plot = qobject_cast<TPlotForm*>(sub->widget())) {
    child.Kind = ChildKind::TripPlot;
    child.Diagram = plot->Diagram();
    const TPlotPageRange pages = plot->GetPlotPageRange();
    child.PlotPageCount = pages.PageCount;
    child.PlotCurrentPage = pages.CurrentPage;
  }
  return child;
}

TProgressDlg* TQLARDMainMDI::ProgressDlg() const { return progress_; }

TProgressDlg* TQLARDMainMDI::CreateProgressDlg(QWidget* owner, bool printMode, bool preparing) {
  // Only one progress dialog at a time: while one is set a further caller gets null and has to
  // check for it.
  if (progress_) return nullptr;
  progress_ = TProgressDlg::CreateFor(owner, printMode, preparing);
  return progress_;
}

QMdiSubWindow* TQLARDMainMDI::DiagramWindowOf(const TDiagramForm* diagram) const { return windows_.value(diagram); }

TDiagramView* TQLARDMainMDI::DiagramViewOf(const TDiagramForm* diagram) const {
  QMdiSubWindow* sub = windows_.value(diagram);
  return sub ? qobject_cast<TDiagramView*>(sub->widget()) : nullptr;
}

void TQLARDMainMDI::showDiagramWindow(TDiagramForm* diagram) {
  // A diagram has at most one window; asking again for one that is already shown changes nothing.
  if (!diagram || windows_.contains(diagram)) return;
  auto* sub = new DiagramSubWindow(MdiArea);
  auto* view = new TDiagramView(diagram, sub);
  sub->setWidget(view);
  sub->setWindowTitle(diagram->Caption);
  // Closing must not free the window, because windows_ still points to it. closeDiagramWindow
  // takes it out of the map and frees it.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // Entered before the window is added and shown. Both may activate it, and activeChild then has
  // to find it in the map to know it as a diagram.
  windows_.insert(diagram, sub);
  MdiArea->addSubWindow(sub);
  const QSize area = MdiArea->viewport()->size();
  // The number of windows before this one sets the offset: the third has n = 2 and starts at 48,
  // 48.
  const int n = int(windows_.size()) - 1;
  sub->setGeometry(24 * n, 24 * n, std::max(320, area.width() * 9 / 10), std::max(240, area.height() * 2 / 3));
  sub->show();
  MdiArea->setActiveSubWindow(sub);
}

// Makes the outline on first use and afterwards brings the same one forward. A given diagram is
// also selected in the tree.
void TQLARDMainMDI::ShowDiagramOutline(TDiagramForm* select) {
  if (!outline_) {
    auto* sub = new QMdiSubWindow(MdiArea);
    // Closing frees the window, and outline_ becomes null by itself, so the next call makes a new
    // one.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    auto* outline = new TDiagramOutlineDlg(*this, sub);
    sub->setWidget(outline);
    sub->setWindowTitle(outline->windowTitle());
    MdiArea->addSubWindow(sub);
    // The right half of the client area unless a placement was stored.
    const QSize area = MdiArea->viewport()->size();
    // Half the area but at least 560: for a width of 1000 this gives 560, with the left edge at
    // 440.
    const int width = std::max(560, area.width() / 2);
    sub->setGeometry(std::max(0, area.width() - width), 0, width, std::max(300, area.height() * 2 / 3));
    RestoreFormPlacement(QLatin1String(TDiagramOutlineDlg::PlacementName), sub);
    // Comes after the stored placement is applied, because the halves are taken from the final
    // width.
    outline->Splitter->setSizes({sub->width() / 2, sub->width() / 2});
    outline_ = sub;
    // Closing stores the placement; the window then frees itself.
    sub->installEventFilter(this);
    // Once it is gone: while it dies it is still the MDI area's current
    // window, and no longer an MDI window.
    connect(sub, &QObject::destroyed, this, [this] {
      QMetaObject::invokeMethod(this, [this] {
        if (commands_ && !closing_) commands_->ChildFormActivated();
      }, Qt::QueuedConnection);
    });
  }
  if (outline_->isMinimized()) outline_->showNormal();
  outline_->show();
  MdiArea->setActiveSubWindow(outline_);
  if (auto* outline = qobject_cast<TDiagramOutlineDlg*>(outline_->widget()); outline && select)
    outline->SelectNode(select, nullptr);
}

QMdiSubWindow* TQLARDMainMDI::OutlineWindow() const { return outline_.data(); }

void TQLARDMainMDI::refreshOutline() {
  // With the outline closed there is nothing to rebuild.
  if (auto* outline = outline_ ? qobject_cast<TDiagramOutlineDlg*>(outline_->widget()) : nullptr)
    outline->RebuildTree(true);
}

void TQLARDMainMDI::refreshPlotIntersectionMarks(TDiagramForm* diagram, IntersectionLink* node) {
  for (TPlotForm* plot : OpenPlotForms())
    if (plot->PlotShowsDiagram(diagram)) plot->RefreshPlotIntersectionMarks(node);
}

// Takes the diagram's window away when the diagram goes. The window lives a little longer than the
// diagram, so the map entry and the view's link to the diagram are cut first.
void TQLARDMainMDI::closeDiagramWindow(TDiagramForm* diagram) {
  // Its plots close with it.
  for (TPlotForm* plot : OpenPlotForms())
    if (plot->PlotShowsDiagram(diagram)) plot->ClosePlot();
  // take removes the entry at once, so that activeChild and DiagramViewOf no longer find this
  // diagram while Qt activates another window.
  QMdiSubWindow* sub = windows_.take(diagram);
  if (!sub) return;
  // The view is freed only with the later deletion of its window and may still get events until
  // then, so it must let go of the diagram now.
  if (auto* view = qobject_cast<TDiagramView*>(sub->widget())) view->detach();
  MdiArea->removeSubWindow(sub);
  // Freed later: the arterial may go while a key or click of its own window
  // is being handled (a failed command puts the document back).
  sub->setParent(this);
  sub->hide();
  sub->deleteLater();
}

void TQLARDMainMDI::bringToFront(TDiagramForm* diagram) {
  // Recorded even when the diagram has no window, so it counts as the current one in that case
  // too.
  CurrentDiagramWindow() = diagram;
  if (QMdiSubWindow* sub = windows_.value(diagram)) MdiArea->setActiveSubWindow(sub);
}

QSize TQLARDMainMDI::paintBoxSize(TDiagramForm* diagram) {
  if (TDiagramView* view = DiagramViewOf(diagram)) return view->surface()->size();
  // A diagram without a window gets the size from the dispatcher's host.
  return DispatcherHost().paintBoxSize(diagram);
}

bool TQLARDMainMDI::fillPlacement(TDiagramForm& diagram, DiagramPlacementRecord& record) {
  QMdiSubWindow* sub = windows_.value(&diagram);
  if (!sub) return false;
  // For a maximized or minimized window the normal geometry is stored, so that the window can
  // return to its usual size after it is loaded.
  const QRect g = sub->isMaximized() || sub->isMinimized() ? sub->normalGeometry() : sub->geometry();
  // A window pushed beyond the left or top edge is stored at 0, so it is not out of reach when
  // restored.
  record.Left = std::max(0, g.left());
  record.Top = std::max(0, g.top());
  record.Width = g.width();
  record.Height = g.height();
  // 0 is normal, 1 minimized and 2 maximized; applyPlacement reads the same numbers.
  record.WindowState = sub->isMaximized() ? 2 : sub->isMinimized() ? 1 : 0;
  record.Reserved = 0;
  return true;
}

// Reverse of fillPlacement. A record without a positive size leaves the geometry alone, and a
// diagram without a window is skipped.
void TQLARDMainMDI::applyPlacement(TDiagramForm& diagram, const DiagramPlacementRecord& record) {
  QMdiSubWindow* sub = windows_.value(&diagram);
  if (!sub) return;
  if (record.Width > 0 && record.Height > 0)
    sub->setGeometry(std::max(0, record.Left), std::max(0, record.Top), record.Width, record.Height);
  // Set after the geometry, so that this becomes the size the window goes back to when it is
  // restored. State 0 needs no call.
  if (record.WindowState == 2)
    sub->showMaximized();
  else if (record.WindowState == 1)
    sub->showMinimized();
}

void TQLARDMainMDI::beginBusy() {
  // Busy sections may be nested: only the first sets the wait cursor and only the last takes it
  // off. Two begins followed by one end leave the cursor on.
  if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQLARDMainMDI::endBusy() {
  // An end without a begin is ignored, so the count does not drop below 0 and no foreign override
  // cursor is removed.
  if (busy_ > 0 && --busy_ == 0) QApplication::restoreOverrideCursor();
}

// Builds the Reopen menu anew from the recent list. FormCreate calls it after Startup, and the
// clear command below after emptying the list.
void TQLARDMainMDI::recentFilesChanged() {
  ReopenMenu->clear();
  for (const QString& path : commands_->Recent.Items()) {
    // Long paths lose their middle, so that the start and the file name stay readable within 240
    // pixels. The full path goes into the action's data and the status bar.
    QAction* a = ReopenMenu->addAction(MenuText(QFontMetrics(font()).elidedText(path, Qt::ElideMiddle, 240)));
    a->setData(path);
    a->setStatusTip(path);
    // The path is captured by value, so each entry opens its own file even after the list has
    // changed.
    connect(a, &QAction::triggered, this, [this, path] { run([&] { commands_->MRUFileListMRUItemClick(path); }); });
  }
  ReopenMenu->addSeparator();
  ReopenMenu->addAction(QStringLiteral("&Clear MRU List"), this, [this] {
    run([this] {
      commands_->Recent.Clear();
      // Rebuilds at once, so the cleared files do not stay in the menu.
      recentFilesChanged();
    });
  });
  // Stays enabled with no files too; the menu then holds only the clear command.
  ReopenMenu->setEnabled(true);
}

}  // namespace wl
