#include "shell/ui/mainmdi.h"

#include "diagram/ui/diagramview.h"
#include "diagram/ui/optimizeform.h"
#include "model/diagramwindow.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/ui/numofintersectsdlg.h"
#include "shell/notavailable.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/formplacement.h"
#include "shell/ui/overridelockform.h"
#include "shell/ui/progressdlg.h"
#include "shell/ui/utdffilesdlg.h"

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
#include <QSessionManager>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

namespace wl {

namespace {

// A diagram window is never closed by the user; it goes with its arterial.
class DiagramSubWindow : public QMdiSubWindow {
public:
  explicit DiagramSubWindow(QWidget* parent)
      : QMdiSubWindow(parent, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint) {}
  bool allowClose = false;
  // Cascading gives each window this size.
  QSize sizeHint() const override {
    const QMdiArea* area = mdiArea();
    if (!area) return QMdiSubWindow::sizeHint();
    const QSize client = area->viewport()->size();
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
  explicit UndoActionItem(QAction* action) : action_(action) {}
  void setUndoAction(const QString& caption, bool enabled) override {
    action_->setText(caption);
    action_->setEnabled(enabled);
  }

private:
  QAction* action_;
};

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
  createActions();
  createMenus();

  statusPanels_[0] = new QLabel(this);
  statusPanels_[1] = new QLabel(this);
  statusPanels_[1]->setFixedWidth(StatusPanelWidth);
  statusPanels_[0]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusPanels_[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar()->addWidget(statusPanels_[0], 1);
  statusBar()->addPermanentWidget(statusPanels_[1]);

  commands_ = std::make_unique<MainCommands>(*this);
  diagramCommands_ = std::make_unique<ShellDiagramCommands>(*this);
  undoAction_ = std::make_unique<UndoActionItem>(EditUndo);
  SetUndoActionView(undoAction_.get());
  commands_->BaseCaption = windowTitle();
  TAboutBox::setAboutActionHook([this](bool enabled) { HelpAbout->setEnabled(enabled); });
}

void TQLARDMainMDI::FormCreate() {
  if (TUndoList* list = DocumentUndoList()) list->UpdateUndoAction();
  const QString documents = documentsFolder_.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : documentsFolder_;
  RestoreFormPlacement(QStringLiteral("MainWindow"), this);
  commands_->Startup(programFolder_, documents);
  HelpUsersManual->setVisible(QFileInfo::exists(commands_->UsersManualPath));
  applyDesktopPreferences();
  setAcceptDrops(true);
  recentFilesChanged();
  connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    if (commands_ && !closing_) commands_->ChildFormActivated();
  });
  commands_->UpdateActionStates();
  // Paste follows what this or another program puts on the clipboard.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    if (!commands_ || closing_) return;
    commands_->UpdateIntersectionActions(commands_->GetSelectedIntersection() != nullptr);
    commands_->UpdateActionStates();
  });
  // The session manager calls these while it waits, so they run directly.
  connect(
      qApp, &QGuiApplication::commitDataRequest, this,
      [this](QSessionManager& manager) {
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
  closing_ = true;
  qApp->removeEventFilter(this);
  TAboutBox::setAboutActionHook(nullptr);
  SetUndoActionView(nullptr);
  diagramCommands_.reset();
  commands_.reset();  // closes the document, which frees the diagram windows
}

void TQLARDMainMDI::createActions() {
  // Each action runs through the command runner, keys and tool bar alike.
  auto make = [this](const QString& text, const QString& tip, const QKeySequence& key, auto slot) {
    auto* a = new QAction(text, this);
    a->setStatusTip(tip);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, slot](bool checked) {
      run([&] {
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
  FilePrint = make(QStringLiteral("&Print..."), QStringLiteral("Print diagrams"), {}, [] {});
  FilePrintSetup = make(QStringLiteral("Pr&inter Setup..."), QStringLiteral("Choose a printer"), {}, [] {});
  FileExit = make(QStringLiteral("E&xit"), QStringLiteral("Quit the program"), {}, [this] { commands_->FileExitExecute(); });
  // Not available: printing.
  FilePrint->setEnabled(false);
  FilePrintSetup->setEnabled(false);

  EditUndo = make(QStringLiteral("&Undo "), QStringLiteral("Undo the last change"), QKeySequence(QStringLiteral("Ctrl+Z")),
                  [] {
                    if (TUndoList* list = DocumentUndoList()) list->Undo();
                  });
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
  EditPaste = make(QStringLiteral("&Paste"), QStringLiteral("Paste a diagram, template or intersection"),
                   QKeySequence(QStringLiteral("Ctrl+V")), [this] { commands_->EditPasteExecute(); });
  TemplateApplyOne = make(QStringLiteral("Apply to &One..."), QStringLiteral("Apply a template file to the selected diagram"),
                          {}, [this] { commands_->TemplateApplyExecute(false); });
  TemplateApplyAll = make(QStringLiteral("&Apply to All..."), QStringLiteral("Apply a template file to every diagram"),
                          {}, [this] { commands_->TemplateApplyExecute(true); });
  TemplateSave = make(QStringLiteral("&Save..."), QStringLiteral("Save the look of the selected diagram as a template"),
                      {}, [this] { commands_->TemplateSaveExecute(); });
  OptimizeOffsets = make(QStringLiteral("&Optimize Offsets, etc...."),
                         QStringLiteral("Optimize the offsets of the selected arterial for wider green bands"), {}, [this] {
                           // The dialog only collects; the optimisation runs here, inside the command.
                           if (auto form = TOptimizeForm::CreateForDiagram(this, commands_->GetSelectedDiagram(true)))
                             if (form->exec() == QDialog::Accepted) form->RunOptimization();
                         });
  OptimizeFineTune = make(QStringLiteral("&Fine Tune Offsets"),
                          QStringLiteral("Improve the bands of the selected arterial in half-second offset steps"), {},
                          [this] {
                            TDiagramForm* w = commands_->GetSelectedDiagram(true);
                            if (!w) return;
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

  ViewToolBar = make(QStringLiteral("&Tool Bar"), QStringLiteral("Show or hide the tool bar"), {}, [this](bool on) {
    ToolBar->setVisible(on);
    DesktopPrefs.ShowToolBar = on;
  });
  ViewStatusBar = make(QStringLiteral("&Status Bar"), QStringLiteral("Show or hide the status bar"), {}, [this](bool on) {
    statusBar()->setVisible(on);
    DesktopPrefs.ShowStatusBar = on;
  });
  ViewHints = make(QStringLiteral("&Hints"), QStringLiteral("Show or hide the hints of the tool bar"), {}, [this](bool on) {
    DesktopPrefs.ShowHints = on;
    ToolBar->setToolTipDuration(on ? -1 : 1);
  });
  for (QAction* a : {ViewToolBar, ViewStatusBar, ViewHints}) a->setCheckable(true);
  ViewArterialDiagram = make(QStringLiteral("Arterial &Diagram..."), QStringLiteral("Edit the arterial diagram's settings"),
                             QKeySequence(Qt::Key_F6), [this] {
                               if (TDiagramForm* w = commands_->GetSelectedDiagram(true))
                                 diagramCommands_->editDiagramSettings(*w);
                             });
  ViewNetworkParameters = make(QStringLiteral("&Network Parameters..."),
                               QStringLiteral("Edit the timing plan's name, cycle length and network-wide settings"),
                               QKeySequence(Qt::Key_F5), [this] { diagramCommands_->editNetworkParameters(); });
  ViewNetworkParameters->setProperty("helpContext", 18);
  ViewNetworkParameters->setEnabled(false);

  HelpUsersManual = make(QStringLiteral("User's Manual"), QStringLiteral("Open the user's manual"), {}, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(commands_->UsersManualPath));
  });
  HelpSampleDiagram = make(QStringLiteral("&Sample Diagram File..."), QStringLiteral("Open one of the sample files"),
                           {}, [this] { commands_->HelpSampleDiagramExecute(); });
  HelpAbout = make(QStringLiteral("&About..."), QStringLiteral("Version of the program"), {}, [this] {
    TAboutBox box(this, false);
    box.exec();
  });
}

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
  edit->addAction(EditPaste);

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
  view->addSeparator();
  view->addAction(ViewArterialDiagram);

  QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
  window->addAction(QStringLiteral("&Cascade"), this, [this] { run([this] { MdiArea->cascadeSubWindows(); }); });
  window->addAction(QStringLiteral("&Tile"), this, [this] { run([this] { MdiArea->tileSubWindows(); }); });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(HelpUsersManual);
  help->addAction(HelpSampleDiagram);
  help->addSeparator();
  help->addAction(HelpAbout);

  ToolBar = addToolBar(QStringLiteral("Tool Bar"));
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->addAction(FileNew);
  ToolBar->addAction(FileOpen);
  ToolBar->addAction(FileSave);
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
  connect(ScaleBox, &QComboBox::activated, this, [this](int index) { run([&] { ScaleBoxChange(index); }); });
}

void TQLARDMainMDI::applyDesktopPreferences() {
  ViewToolBar->setChecked(DesktopPrefs.ShowToolBar);
  ToolBar->setVisible(DesktopPrefs.ShowToolBar);
  ViewStatusBar->setChecked(DesktopPrefs.ShowStatusBar);
  statusBar()->setVisible(DesktopPrefs.ShowStatusBar);
  ViewHints->setChecked(DesktopPrefs.ShowHints);
}

bool TQLARDMainMDI::run(const std::function<void()>& command) { return commands_->Runner.Run(command); }

void TQLARDMainMDI::FileUTDFTransferExecute() {
  RunUtdfFilesDialog(this, *commands_, [this](const std::function<void()>& command) { return run(command); });
}

void TQLARDMainMDI::FormShow(const QStringList& arguments) {
  show();
  run([&] { commands_->OpenFromCommandLine(ParseCommandLine(arguments)); });
}

void TQLARDMainMDI::closeEvent(QCloseEvent* event) {
  bool mayClose = closing_ || sessionEndAgreed_;
  if (!mayClose) run([&] { mayClose = commands_->QueryCloseDocument(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TQLARDMainMDI::FormClose() {
  if (closing_) return;
  SaveFormPlacement(QStringLiteral("MainWindow"), this);
  closing_ = true;
  run([&] { commands_->CloseDocument(true); });
}

bool TQLARDMainMDI::CommitSessionData(bool interactionAllowed) {
  // Without leave to ask, nobody may be there to answer: the document stays
  // unsaved and the session ends, as when the program is told to end.
  if (interactionAllowed && !commands_->QueryCloseDocument()) return false;
  // The session manager closes the window next; asking again then would
  // hold up the logout, and the manager may kill the program and leave the
  // lock behind.
  if (!sessionEndAgreed_) qApp->installEventFilter(this);
  sessionEndAgreed_ = true;
  return true;
}

void TQLARDMainMDI::SaveSessionState() { SaveFormPlacement(QStringLiteral("MainWindow"), this); }

bool TQLARDMainMDI::eventFilter(QObject* watched, QEvent* event) {
  // Input after an agreed session end means the logout was cancelled and
  // the user works on: changes from now on are asked about again.
  if (sessionEndAgreed_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
    sessionEndAgreed_ = false;
    qApp->removeEventFilter(this);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TQLARDMainMDI::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TQLARDMainMDI::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  event->acceptProposedAction();
  if (!names.isEmpty()) run([&] { commands_->RecordDragDrop(names); });
}

void TQLARDMainMDI::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  StatusBarResize();
}

// ---------------------------------------------------------------- status

void TQLARDMainMDI::ShowStatusText(const QString& text) {
  QLabel* panel = statusPanels_[1];
  const int margin = 2 * (panel->frameWidth() + statusBar()->layout()->spacing());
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
  return panel >= 0 && panel < 2 ? statusPanels_[panel]->text() : QString();
}

void TQLARDMainMDI::StatusBarResize() {
  // Panel 0 takes whatever panel 1 leaves; the layout does that.
}

// ---------------------------------------------------------------- view half

bool TQLARDMainMDI::runFileDialog(FileDialogState& state) {
  QFileDialog dialog(this, state.Title, state.InitialFolder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(state.Filters);
  if (state.FilterIndex >= 1 && state.FilterIndex <= state.Filters.size())
    dialog.selectNameFilter(state.Filters[state.FilterIndex - 1]);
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
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (state.ShowReadOnly) {
      readOnly = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
      readOnly->setChecked(state.ReadOnlyChecked);
      if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    }
  }
  if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  state.FileName = dialog.selectedFiles().first();
  const qsizetype filter = state.Filters.indexOf(dialog.selectedNameFilter());
  if (filter >= 0) state.FilterIndex = int(filter) + 1;
  if (readOnly) state.ReadOnlyChecked = readOnly->isChecked();
  return true;
}

std::optional<NewArteryChoice> TQLARDMainMDI::askNewArtery() { return AskNewArtery(this, DesktopPrefs.ShowHints); }

LockOverrideReply TQLARDMainMDI::askLockOverride(const QString& fileName, const QString& message) {
  TOverrideLockForm form(this, fileName, message);
  return form.Run();
}

bool TQLARDMainMDI::askLockSaveAsName(QString& fileName) { return RunLockSaveDialog(this, fileName); }

void TQLARDMainMDI::applyActionStates(const ActionStates& s) {
  FileSave->setEnabled(s.Save);
  FileSaveAs->setEnabled(s.Save);
  for (QAction* a : {FileDiagramMerge, FileExtract, FileClose, EditCutDiagram, EditCopyDiagram, EditCopyTemplate,
                     TemplateApplyOne, TemplateApplyAll, TemplateSave, ViewNetworkParameters, OptimizeOffsets,
                     OptimizeFineTune, OptimizeTransition})
    a->setEnabled(s.DiagramExists);
  EditPaste->setEnabled(s.Paste);
  FileTimingPlanMerge->setEnabled(s.DiagramExists && bool(notAvailableServices().MergeLoadedTimingPlans));
  // The reader may have renamed an arterial since its window was made.
  for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
    if (it.value()->windowTitle() != it.key()->Caption) it.value()->setWindowTitle(it.key()->Caption);
}

void TQLARDMainMDI::applyIntersectionActions(const IntersectionActionStates& s) {
  statusPanels_[0]->setText(s.StatusText);
  EditCutIntersection->setEnabled(s.IntersectionCommands);
  EditCopyIntersection->setEnabled(s.IntersectionCommands);
  // Either computation may enable Paste; the intersection states come with a selection.
  if (s.Paste) EditPaste->setEnabled(true);
}

void TQLARDMainMDI::setZoomBox(int index, bool enabled) {
  ScaleBox->setCurrentIndex(index);
  ScaleBox->setEnabled(enabled);
  ZoomLabel->setEnabled(enabled);
}

void TQLARDMainMDI::ScaleBoxChange(int index) {
  const ActiveChild child = activeChild();
  if (child.Kind != ChildKind::Diagram || !child.Diagram) return;
  if (TDiagramView* view = DiagramViewOf(child.Diagram)) {
    view->setScaleBoxIndex(index);
    ApplyZoomSetting(*child.Diagram, true);
  }
}

ActiveChild TQLARDMainMDI::activeChild() {
  ActiveChild child;
  QMdiSubWindow* sub = MdiArea->currentSubWindow();
  if (!sub) return child;
  child.Kind = ChildKind::Other;
  for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
    if (it.value() == sub) {
      child.Kind = ChildKind::Diagram;
      child.Diagram = const_cast<TDiagramForm*>(it.key());
    }
  return child;
}

TProgressDlg* TQLARDMainMDI::ProgressDlg() const { return progress_; }

TProgressDlg* TQLARDMainMDI::CreateProgressDlg(QWidget* owner, bool printMode, bool preparing) {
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
  if (!diagram || windows_.contains(diagram)) return;
  auto* sub = new DiagramSubWindow(MdiArea);
  auto* view = new TDiagramView(diagram, sub);
  sub->setWidget(view);
  sub->setWindowTitle(diagram->Caption);
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  windows_.insert(diagram, sub);
  MdiArea->addSubWindow(sub);
  const QSize area = MdiArea->viewport()->size();
  const int n = int(windows_.size()) - 1;
  sub->setGeometry(24 * n, 24 * n, std::max(320, area.width() * 9 / 10), std::max(240, area.height() * 2 / 3));
  sub->show();
  MdiArea->setActiveSubWindow(sub);
}

void TQLARDMainMDI::closeDiagramWindow(TDiagramForm* diagram) {
  QMdiSubWindow* sub = windows_.take(diagram);
  if (!sub) return;
  if (auto* view = qobject_cast<TDiagramView*>(sub->widget())) view->detach();
  MdiArea->removeSubWindow(sub);
  // Freed later: the arterial may go while a key or click of its own window
  // is being handled (a failed command puts the document back).
  sub->setParent(this);
  sub->hide();
  sub->deleteLater();
}

void TQLARDMainMDI::bringToFront(TDiagramForm* diagram) {
  CurrentDiagramWindow() = diagram;
  if (QMdiSubWindow* sub = windows_.value(diagram)) MdiArea->setActiveSubWindow(sub);
}

QSize TQLARDMainMDI::paintBoxSize(TDiagramForm* diagram) {
  if (TDiagramView* view = DiagramViewOf(diagram)) return view->surface()->size();
  return DispatcherHost().paintBoxSize(diagram);
}

bool TQLARDMainMDI::fillPlacement(TDiagramForm& diagram, DiagramPlacementRecord& record) {
  QMdiSubWindow* sub = windows_.value(&diagram);
  if (!sub) return false;
  const QRect g = sub->isMaximized() || sub->isMinimized() ? sub->normalGeometry() : sub->geometry();
  record.Left = std::max(0, g.left());
  record.Top = std::max(0, g.top());
  record.Width = g.width();
  record.Height = g.height();
  record.WindowState = sub->isMaximized() ? 2 : sub->isMinimized() ? 1 : 0;
  record.Reserved = 0;
  return true;
}

void TQLARDMainMDI::applyPlacement(TDiagramForm& diagram, const DiagramPlacementRecord& record) {
  QMdiSubWindow* sub = windows_.value(&diagram);
  if (!sub) return;
  if (record.Width > 0 && record.Height > 0)
    sub->setGeometry(std::max(0, record.Left), std::max(0, record.Top), record.Width, record.Height);
  if (record.WindowState == 2)
    sub->showMaximized();
  else if (record.WindowState == 1)
    sub->showMinimized();
}

void TQLARDMainMDI::beginBusy() {
  if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQLARDMainMDI::endBusy() {
  if (busy_ > 0 && --busy_ == 0) QApplication::restoreOverrideCursor();
}

void TQLARDMainMDI::recentFilesChanged() {
  ReopenMenu->clear();
  for (const QString& path : commands_->Recent.Items()) {
    QAction* a = ReopenMenu->addAction(QFontMetrics(font()).elidedText(path, Qt::ElideMiddle, 240));
    a->setData(path);
    a->setStatusTip(path);
    connect(a, &QAction::triggered, this, [this, path] { run([&] { commands_->MRUFileListMRUItemClick(path); }); });
  }
  ReopenMenu->addSeparator();
  ReopenMenu->addAction(QStringLiteral("&Clear MRU List"), this, [this] {
    run([this] {
      commands_->Recent.Clear();
      recentFilesChanged();
    });
  });
  ReopenMenu->setEnabled(true);
}

}  // namespace wl
