#pragma once
// The main window: an MDI frame with one diagram window per arterial, the
// File, View, Window and Help menus, the tool bar with the zoom box, and the
// two-panel status bar. Its document half is MainCommands.
#include "shell/maincommands.h"
#include "shell/printdiagrams.h"
#include "shell/ui/shelldiagramcommands.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;

namespace wl {

class GPSView;
struct GPSActionCaption;
class TDiagramView;
class TNetworkView;
class NetworkWindowHost;
class PrinterJob;
class TProgressDlg;

class TQLARDMainMDI : public QMainWindow, public MainWindowView {
  Q_OBJECT
public:
  // The window and its commands. The program folder holds the samples and
  // the manual. The composition root installs the commands, then calls
  // FormCreate.
  explicit TQLARDMainMDI(const QString& programFolder, const QString& documentsFolder = QString(),
                         QWidget* parent = nullptr);
  ~TQLARDMainMDI() override;
  // The start-up once the program's services are installed: placement,
  // preferences, recent files and an empty document.
  void FormCreate();

  MainCommands& Commands() { return *commands_; }
  ShellDiagramCommands& DiagramCommandsHandler() { return *diagramCommands_; }
  // FormShow: shows the window, then opens the file of the command line.
  void FormShow(const QStringList& arguments);
  // FormClose: the placement is saved and the document closed with its lock
  // released. Runs once; the close query comes before it when the user
  // closes the window, never when the program is told to end.
  void FormClose();

  // The end of a desktop session. Commit: the close query, with its save
  // questions when the session manager lets the program ask; false asks it
  // to cancel the logout. Once agreed, the window closes without asking
  // again, until the user next presses a key or a mouse button.
  bool CommitSessionData(bool interactionAllowed);
  // Save state: only the placement.
  void SaveSessionState();
  // Status panel 1, widened for a long text and back to its designed width.
  void ShowStatusText(const QString& text);
  // File > Import/Export UTDF 2.1: the UTDF files dialog, modal.
  void FileUTDFTransferExecute();
  QString StatusText(int panel) const;
  void StatusBarResize();

  // The diagram window of an arterial; nullptr when it has none.
  QMdiSubWindow* DiagramWindowOf(const TDiagramForm* diagram) const;
  TDiagramView* DiagramViewOf(const TDiagramForm* diagram) const;
  // View > Outline View: the one "Arterial Outline" window, made or brought
  // to the front; with a diagram, its node is selected.
  void ShowDiagramOutline(TDiagramForm* select = nullptr);
  QMdiSubWindow* OutlineWindow() const;
  // View > Network View: the one "Network View" window, made or brought to
  // the front; nullptr while it is closed.
  void ShowNetworkView();
  TNetworkView* NetworkViewWindow() const;
  // File > Print with the network view active: the view's visible part on
  // one page per copy.
  void PrintNetworkViewWindow();
  // File > Print of the active trip-log plot window.
  void PrintTripLogPlotWindow();

  // The one progress dialog (printing, receiver downloads) while it lives;
  // nullptr when there is none.
  TProgressDlg* ProgressDlg() const;
  // Makes it as TProgressDlg::CreateFor does; nullptr when one exists.
  TProgressDlg* CreateProgressDlg(QWidget* owner, bool printMode, bool preparing);

  QMdiArea* MdiArea = nullptr;
  QComboBox* ScaleBox = nullptr;
  QLabel* ZoomLabel = nullptr;
  QToolBar* ToolBar = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* ReopenMenu = nullptr;
  QAction *FileNew = nullptr, *FileOpen = nullptr, *FileDiagramMerge = nullptr, *FileTimingPlanMerge = nullptr,
          *FileSave = nullptr, *FileSaveAs = nullptr, *FileExtract = nullptr, *FileUTDFTransfer = nullptr,
          *FileClose = nullptr, *FilePrint = nullptr, *FilePrintSetup = nullptr, *FileExit = nullptr;
  QAction* EditUndo = nullptr;
  QAction* EditCutDiagram = nullptr;
  QAction* EditCutIntersection = nullptr;
  QAction* EditCopyDiagram = nullptr;
  QAction* EditCopyIntersection = nullptr;
  QAction* EditCopyTemplate = nullptr;
  QMenu* EditCopyGeoCoordinatesMenu = nullptr;
  QAction* EditCopyGeoCoordinates[3] = {};  // text table, GPX, KML
  QAction* EditPaste = nullptr;
  QAction* EditToggleDiagramType = nullptr;
  QAction *EditPreviousPage = nullptr, *EditNextPage = nullptr, *EditFlipOrientation = nullptr;
  QAction* ViewIntersection = nullptr;
  // Previous (-1) and Next (+1) Page of the active diagram window.
  void StepDiagramPage(int step);
  // The tool bar's timing-plan drop-down, rebuilt each time it opens.
  QToolButton* TimingPlanButton = nullptr;
  QMenu* TimingPlanMenu = nullptr;
  void BuildTimingPlanDropDown();
  // Window > Tile Vertically (side by side) and Tile Horizontally (stacked),
  // and Arrange All for the minimised windows.
  void TileWindows(bool vertically);
  void ArrangeMinimized();
  QAction* TemplateApplyOne = nullptr;
  QAction* TemplateApplyAll = nullptr;
  QAction* TemplateSave = nullptr;
  QAction* OptimizeOffsets = nullptr;
  QAction* OptimizeFineTune = nullptr;
  QAction* OptimizeTransition = nullptr;
  QAction *ViewToolBar = nullptr, *ViewStatusBar = nullptr, *ViewHints = nullptr;
  QAction *ViewOutline = nullptr, *ViewArterialDiagram = nullptr;
  QAction* ViewNetworkParameters = nullptr;
  QAction* ViewTTandDReport = nullptr;
  // View > GPS View and the tool bar's tracking and logging: they run the
  // GPS View's class procedures, which the composition root attaches.
  QAction *ViewGPS = nullptr, *ToggleGPSConnection = nullptr, *StartLoggingAction = nullptr;
  void AttachGPSView(GPSView* view);
  // The tool bar's voice-command switch: enabled when the recogniser is
  // there, ticked while recognition runs (the data module shows it).
  QAction* ToggleSpeechRecognition = nullptr;
  void ShowSpeechToggle(bool ticked);
  // The data module's, which the composition root installs.
  std::function<void()> ApplySpeechPreference;
  QAction *HelpUsersManual = nullptr, *HelpSampleDiagram = nullptr, *HelpAbout = nullptr;
  QAction *HelpContents = nullptr, *HelpCommands = nullptr, *HelpFrequentQuestions = nullptr,
          *HelpHomePage = nullptr, *HelpUserForums = nullptr;
  QAction *ViewTimingsReport = nullptr, *ViewTripLogBalloonHints = nullptr;
  // Enabled once their windows exist (not-available services).
  QAction *ViewNetworkView = nullptr, *ViewTripLogPlots = nullptr, *ViewCycleTimer = nullptr,
          *ViewPreferences = nullptr, *HelpCheckForUpdates = nullptr;

  // File > Print and File > Printer Setup on the window's one printer, whose
  // printer and paper hold from one print to the next.
  void FilePrintExecute();
  void FilePrintSetupExecute();
  QPrinter& Printer();
  // The tool bar, status bar, hints and View's toggles follow the desktop
  // preferences.
  void applyDesktopPreferences();
  // View > Timings Report: the chooser, then the report.
  void ViewTimingsReportExecute();
  // The dialogs of printing (tests script them): the print dialog, the page
  // setup dialog and the chooser of diagrams (ticks back on OK and Cancel).
  virtual bool runPrintDialog(QPrinter& printer, PrintDialogState& state);
  virtual bool runPageSetupDialog(QPrinter& printer);
  virtual bool runDiagramChooser(const QStringList& captions, std::vector<bool>& ticks, int helpContext);
  // The report of the included diagrams in its preview window (modal).
  virtual void showTimingsReport();
  static constexpr int StatusPanelWidth = 150;

  // MainWindowView.
  bool runFileDialog(FileDialogState& dialog) override;
  std::optional<NewArteryChoice> askNewArtery() override;
  LockOverrideReply askLockOverride(const QString& fileName, const QString& message) override;
  bool askLockSaveAsName(QString& fileName) override;
  void setCaption(const QString& caption) override { setWindowTitle(caption); }
  void applyActionStates(const ActionStates& states) override;
  void applyIntersectionActions(const IntersectionActionStates& states) override;
  void enableGeoCoordinateCopy(bool enabled) override;
  void showStatusText(const QString& text) override { ShowStatusText(text); }
  void setZoomBox(int index, bool enabled) override;
  ActiveChild activeChild() override;
  void showDiagramWindow(TDiagramForm* window) override;
  void closeDiagramWindow(TDiagramForm* window) override;
  void bringToFront(TDiagramForm* window) override;
  QSize paintBoxSize(TDiagramForm* window) override;
  void beginBusy() override;
  void endBusy() override;
  void recentFilesChanged() override;
  void closeMainWindow() override { close(); }
  void showHintText(const QString& text) override;
  bool fillPlacement(TDiagramForm& window, DiagramPlacementRecord& record) override;
  void applyPlacement(TDiagramForm& window, const DiagramPlacementRecord& record) override;
  void showOutline() override { ShowDiagramOutline(); }
  void refreshOutline() override;
  bool refreshNetworkView(bool useGeographic) override;
  void refreshPlotIntersectionMarks(TDiagramForm* window, IntersectionLink* node) override;
  void repaintNetworkView() override;
  void closeNetworkView() override;
  void applyNetworkViewPlacement() override;
  void storeNetworkViewPlacement() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // The chooser of diagrams to print, through runDiagramChooser.
  DiagramChooser diagramChooser();
  // Through the command runner: every user action of the window.
  bool run(const std::function<void()>& command);
  void createActions();
  void createMenus();
  void createTimingPlanButton();
  void ScaleBoxChange(int index);
  // The network view's window is closing.
  void networkViewClosing();

  std::unique_ptr<MainCommands> commands_;
  std::unique_ptr<ShellDiagramCommands> diagramCommands_;
  std::unique_ptr<UndoActionView> undoAction_;
  GPSView* gps_ = nullptr;
  std::unique_ptr<QObject> hints_;
  QPointer<TProgressDlg> progress_;
  std::unique_ptr<QPrinter> printer_;
  bool printing_ = false;
  // Prints through the window's printer and print dialog, busy meanwhile.
  void runPrinterJob(const std::function<void(PrinterJob&)>& print);
  QPointer<QMdiSubWindow> outline_;
  QPointer<QMdiSubWindow> network_;
  std::unique_ptr<NetworkWindowHost> networkHost_;
  QString programFolder_, documentsFolder_;
  QMap<const TDiagramForm*, QMdiSubWindow*> windows_;
  QLabel* statusPanels_[2] = {nullptr, nullptr};
  // The selection's text last shown in panel 0.
  QString shownStatusText_;
  int busy_ = 0;
  bool closing_ = false;
  bool speechTicked_ = false;
  bool sessionEndAgreed_ = false;
};

}  // namespace wl
