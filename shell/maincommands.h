#pragma once
// The main window's document half: the close query and the document
// tear-down, the File commands, the recent-files list, the caption and the
// command states. The window on screen shows dialogs and applies states
// through MainWindowView; a headless test installs a scripted one.
#include "editing/undo_snapshots.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/hooks.h"
#include "model/lists.h"
#include "platform/installslots.h"
#include "shell/actionstates.h"
#include "shell/commandrunner.h"
#include "shell/dispatcher.h"
#include "shell/filedialogs.h"
#include "shell/startup.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace wl {

class MainWindowView {
public:
  virtual ~MainWindowView() = default;
  // Shows a shared file dialog; on OK writes the choice back and returns true.
  virtual bool runFileDialog(FileDialogState& dialog) = 0;
  // "Number of Intersections" for File > New.
  virtual std::optional<NewArteryChoice> askNewArtery() = 0;
  virtual LockOverrideReply askLockOverride(const QString& fileName, const QString& message) = 0;
  // The override form's own Save dialog.
  virtual bool askLockSaveAsName(QString& fileName) = 0;
  virtual void setCaption(const QString& caption) = 0;
  virtual void applyActionStates(const ActionStates& states) = 0;
  virtual void applyIntersectionActions(const IntersectionActionStates& states) = 0;
  virtual void enableGeoCoordinateCopy(bool /*enabled*/) {}
  virtual void showStatusText(const QString& /*text*/) {}
  // The zoom box: its index (-1: shows nothing) and whether it is enabled.
  virtual void setZoomBox(int index, bool enabled) = 0;
  virtual ActiveChild activeChild() = 0;
  // A new arterial gets its window, which becomes active.
  virtual void showDiagramWindow(TDiagramForm* window) = 0;
  // The arterial is being freed: its window goes.
  virtual void closeDiagramWindow(TDiagramForm* window) = 0;
  virtual void bringToFront(TDiagramForm* window) = 0;
  virtual QSize paintBoxSize(TDiagramForm* window) = 0;
  virtual void beginBusy() {}
  virtual void endBusy() {}
  virtual void recentFilesChanged() {}
  virtual void closeMainWindow() {}
  // The status bar's hint panel (the first one).
  virtual void showHintText(const QString& /*text*/) {}
  // A diagram window's place in the main window's client area; false when
  // the arterial has no window.
  virtual bool fillPlacement(TDiagramForm& /*window*/, DiagramPlacementRecord& /*record*/) { return false; }
  virtual void applyPlacement(TDiagramForm& /*window*/, const DiagramPlacementRecord& /*record*/) {}
  // The "Arterial Outline" window: shown (made when there is none), and
  // rebuilt from the document when open.
  virtual void showOutline() {}
  virtual void refreshOutline() {}
  // The network view, when open: its layout derived again after a model
  // change (false when it is not open), a repaint, closing it, and its
  // placement and zoom taken from and stored into the document.
  virtual bool refreshNetworkView(bool /*useGeographic*/) { return false; }
  virtual void repaintNetworkView() {}
  virtual void closeNetworkView() {}
  virtual void applyNetworkViewPlacement() {}
  virtual void storeNetworkViewPlacement() {}
  // The open trip-log plots of the arterial drop a removed intersection.
  virtual void refreshPlotIntersectionMarks(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
};

class MainCommands : public DocumentEvents, public ArterialListEvents, public DispatcherHost, public DiagramFileHost {
public:
  // Installs nothing itself: InstallMainCommands does, for the program's
  // composition root and for tests.
  explicit MainCommands(MainWindowView& view);
  ~MainCommands() override;
  MainCommands(const MainCommands&) = delete;
  MainCommands& operator=(const MainCommands&) = delete;

  // The start-up steps that need no window: recent files, dialog folders,
  // preferences, an empty document.
  void Startup(const QString& programFolder, const QString& documentsFolder);
  QString ProgramFolder() const { return programFolder_; }
  QString SamplesFolder() const;
  QString UsersManualPath;

  QString BaseCaption = QString::fromLatin1(MainCaptionBase);
  UndoRecorder& Recorder() { return recorder_; }
  // Every user action of the main window runs through it.
  CommandRunner Runner{*this};
  // Replaces the document's content with a stream taken of it before (the
  // runner does, after a failed command); the undo list, the file name and
  // its lock stay. Throws when the stream cannot be read.
  void RestoreDocument(const QByteArray& stream);
  RecentFiles Recent;

  // Close query and tear-down.
  bool IsDocumentEmpty() const;
  bool QueryCloseDocument();
  bool AskSaveChanges();
  bool AskExportAAP();
  void CloseDocument(bool unlock);
  // A document built from imported files takes the place of the open one;
  // unnamed, it is as File > New leaves a closed document (lock released).
  void ReplaceWithImported(std::unique_ptr<Document> built, bool unnamed);

  // File commands. The Open command without its dialog opens the given file.
  bool SaveCurrentFile();
  void FileNewExecute();
  void FileOpenExecute();
  void OpenFileWithoutDialog(const QString& fileName);
  void FileDiagramMergeExecute();
  void FileTimingPlanMergeExecute();
  void FileSaveExecute() { SaveCurrentFile(); }
  void FileSaveAsExecute();
  void FileExtractExecute();
  void FileCloseExecute();
  void FileExitExecute();
  void MRUFileListMRUItemClick(const QString& fileName);
  void RecordDragDrop(const QStringList& fileNames);
  void HelpSampleDiagramExecute();
  // Edit and Template menus. Cut and Copy share one handler each.
  void EditCopyDiagramExecute(bool cut);
  void EditCopyIntersectionExecute(bool cut);
  void EditCopyTemplateExecute();
  // Edit > Copy > Geographic Coordinates: every intersection's measurements
  // as plain text in the format (FKCoordinates, FKGpx or FKKml).
  void EditCopyGeoCoordinatesExecute(int format);
  void EditPasteExecute();
  // The diagram pop-up's "Split Artery into two Diagrams": the selected
  // diagram at its selected intersection.
  void EditSplitArteryExecute();
  void TemplateApplyExecute(bool all);
  void TemplateSaveExecute();
  // The shared Save dialog with a title, help context, one filter and a
  // default extension for one use, then put back; the chosen name comes
  // back through fileName only on OK.
  bool ExecuteSaveDialogWith(const QString& title, int helpContext, QString& fileName, const QString& filter,
                             const QString& defaultExtension);
  // The command line once the window is shown.
  void OpenFromCommandLine(const CommandLine& commandLine);
  void AddCurrentFileToRecentList();

  // States, caption and views.
  void UpdateActionStates();
  void UpdateIntersectionActions(bool selected);
  void UpdateTripLogPointActions() { tripLogPointStates_ = ComputeTripLogPointActions(); }
  const TripLogPointActionStates& TripLogPointStates() const { return tripLogPointStates_; }
  void ChildFormActivated();
  void RefreshAuxiliaryViews(bool skipOutline, bool quiet);
  void RefreshMainCaption();
  TDiagramForm* GetSelectedDiagram(bool allowNone);
  // Brings the window (with walkRing, every window of the intersection's
  // Everything ring, the given one last) to the front and selects the
  // intersection in it.
  void ShowCrossingArteryDiagram(TDiagramForm* window, IntersectionLink* node, bool walkRing);
  IntersectionLink* GetSelectedIntersection();
  const ActionStates& States() const { return states_; }
  const IntersectionActionStates& IntersectionStates() const { return intersectionStates_; }

  bool AutoLogGPS = false;
  // The GPS View's Clocks page: its choices into the current plan (before
  // the document is written), and reloaded from the plan. Filled by the
  // composition root.
  std::function<void()> StoreSynchSettings;
  std::function<void()> ReloadSynchSettings;
  // Whether the GPS receiver is connected or a run records, when saves must
  // not stop for a message. Filled by the composition root.
  std::function<bool()> GPSReceiverBusy;
  // The hourglass of long computations.
  void ShowBusy(bool busy) {
    if (busy)
      view_.beginBusy();
    else
      view_.endBusy();
  }

  // DocumentEvents.
  void clearUndoList() override {
    if (TUndoList* list = DocumentUndoList()) list->Clear();
  }
  void updateActionStates() override { UpdateActionStates(); }
  void enableGeoCoordinateCommands(bool enabled) override { view_.enableGeoCoordinateCopy(enabled); }
  void showStatusText(const QString& text) override { view_.showStatusText(text); }
  void freeTripLogs() override;
  void arterialFreed(TDiagramForm* window) override;

  // ArterialListEvents.
  std::optional<NewArteryChoice> askNewArtery() override { return view_.askNewArtery(); }
  bool queryCloseDocument() override { return QueryCloseDocument(); }
  void activateDiagram(TDiagramForm* window) override { view_.showDiagramWindow(window); }
  // The window's trip logs are assigned again (TDiagramForm.RefreshTripLogs).
  void refreshTripLogs(TDiagramForm* window) override;
  bool refreshNetworkLayout() override { return view_.refreshNetworkView(true); }
  void refreshPlotIntersectionMarks(TDiagramForm* window, IntersectionLink* node) override {
    view_.refreshPlotIntersectionMarks(window, node);
  }

  // DispatcherHost.
  bool gpsReceiverBusy() override { return GPSReceiverBusy && GPSReceiverBusy(); }
  TDiagramForm* selectedDiagram() override { return GetSelectedDiagram(false); }
  void addCurrentFileToRecentList() override { AddCurrentFileToRecentList(); }
  LockOverrideReply askLockOverride(const QString& fileName, const QString& message) override {
    return view_.askLockOverride(fileName, message);
  }
  bool askLockSaveAsName(QString& fileName) override { return view_.askLockSaveAsName(fileName); }
  QSize paintBoxSize(TDiagramForm* window) override { return view_.paintBoxSize(window); }
  QString chooseAAPReferenceFile() override;
  void replaceWithImported(std::unique_ptr<Document> built) override;

  // DiagramFileHost.
  void bringToFront(TDiagramForm* window) override { view_.bringToFront(window); }
  void beginLoad() override { view_.beginBusy(); }
  void endLoad() override { view_.endBusy(); }
  void storeSynchSettings() override {
    if (StoreSynchSettings) StoreSynchSettings();
  }
  void savedInCurrentFormat() override {
    if (TUndoList* list = DocumentUndoList()) list->SetUnchangedAtStart(false);
  }
  void fillPlacement(TDiagramForm& window, DiagramPlacementRecord& record) override {
    if (!view_.fillPlacement(window, record)) DiagramFileHost::fillPlacement(window, record);
  }
  void applyPlacement(TDiagramForm& window, const DiagramPlacementRecord& record) override {
    DiagramFileHost::applyPlacement(window, record);
    view_.applyPlacement(window, record);
  }
  void applyNetworkViewPlacement() override { view_.applyNetworkViewPlacement(); }
  void storeNetworkViewPlacement() override { view_.storeNetworkViewPlacement(); }

private:
  // Runs the Save dialog for the whole document; false on Cancel or failure.
  bool saveWithDialog();
  bool openWithDialog(FileDialogState& dialog);
  void openFile(const QString& fileName, bool withDialog);
  // The windows of the document on screen go before another is swapped in,
  // and the new one's come after.
  void documentReplacing();
  void documentReplaced();

  MainWindowView& view_;
  // Receiver of the document notifier's signals while this lives.
  QObject notifierContext_;
  DocumentUndoRecorder recorder_;
  QString programFolder_;
  ActionStates states_;
  IntersectionActionStates intersectionStates_;
  TripLogPointActionStates tripLogPointStates_;
  // Set while it is being destroyed: the window half is going, nothing is
  // applied to it any more.
  bool closing_ = false;
};

// Installs the document half as the model's document and list events, the
// dispatcher's and the diagram streams' host, the undo recorder and the
// document's undo list, and the trip-log collection as the streams' trip
// logs and as owner of plan sets. Each guard gives its slot the default back.
std::vector<ScopedInstall> InstallMainCommands(MainCommands& commands);

}  // namespace wl
