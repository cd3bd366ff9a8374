/*
 * Carries out the main window's document commands: it asks before a document is given up, tears it
 * down, opens, merges, saves and copies, then brings captions, views and command states up to
 * date. Commands that give up the document call QueryCloseDocument first and go on only when it
 * returns true, since CloseDocument itself asks nothing. All screen work goes through view_, while
 * the document, its file name and the file dialogs are shared state that the commands change in
 * place. Changes made elsewhere arrive through the document notifier, whose handlers are connected
 * in the constructor.
 */
#include "shell/maincommands.h"
#include "shell/preferencesedit.h"

#include "files/diagramfiles.h"
#include "files/filekinds.h"
#include "files/olderdgm.h"
#include "files/paste.h"
#include "files/templates.h"
#include "files/timingplanmerge.h"
#include "editing/undooperations.h"
#include "shell/timingplancommands.h"
#include "model/clipboardstream.h"
#include "platform/clipboard.h"
#include "shell/dispatcher.h"
#include "files/filelocks.h"
#include "gps/coordinatefiles.h"
#include "gps/triplogcollection.h"
#include "gps/triplogsections.h"
#include "gps/usercolumns.h"
#include "model/arteryedits.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/undohooks.h"
#include "platform/prompt.h"
#include "shell/notavailable.h"
#include "shell/utdffiles.h"
#include "shell/updatecheck.h"
#include "utdf/utdfdocument.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFileInfo>

namespace wl {

namespace {

// Compares only the last path component, ignoring case, so the default name counts as unnamed in
// whatever folder it stands. Saving then asks for a name, and the recent list leaves the file out.
bool isDefaultName(const QString& fileName) {
  return QFileInfo(fileName).fileName().compare(QLatin1String(DefaultDiagramFileName), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The connections use notifierContext_ as receiver, so Qt drops them when that member is destroyed
// and no handler can run on a dead object.
MainCommands::MainCommands(MainWindowView& view) : view_(view) {
  DocumentNotifier& notifier = ShownDocument().Notifier();
  QObject::connect(&notifier, &DocumentNotifier::documentReplacing, &notifierContext_,
                   [this] { documentReplacing(); });
  QObject::connect(&notifier, &DocumentNotifier::documentReplaced, &notifierContext_, [this] { documentReplaced(); });
  QObject::connect(&notifier, &DocumentNotifier::changed, &notifierContext_,
                   [this](DocumentChanges what, TDiagramForm*, IntersectionLink*) {
                     // One common bit is enough: a change carrying DCPlans and others refreshes
                     // the views once and then also reaches the plan branch below. The refresh is
                     // quiet, so ReloadSynchSettings is not called from here.
                     if (what & (DCArterials | DCArterial | DCIntersection | DCPlans | DCNetwork))
                       RefreshAuxiliaryViews(false, true);
                     // The caption shows the current plan's name; View >
                     // Cycle Timer follows the plan's cycle start.
                     if (what & DCPlans) {
                       RefreshMainCaption();
                       UpdateActionStates();
                     }
                   });
}

void MainCommands::documentReplacing() {
  ForEachArterialFrame([this](TDiagramForm* w) { view_.closeDiagramWindow(w); });
}

// Relies on the new document being current already: the arterials, the active diagram, the undo
// list and the positions are all read from it.
void MainCommands::documentReplaced() {
  ForEachArterialFrame([this](TDiagramForm* w) {
    view_.showDiagramWindow(w);
    DiagramPlacementRecord placement;
    if (StoredDiagramPlacement(*w, placement)) view_.applyPlacement(*w, placement);
  });
  // Showing a window makes it the active one, so the remembered diagram is raised only after the
  // loop; otherwise the last one shown would stay in front.
  if (TDiagramForm* front = StrictArterialFrameAt(NetworkParms().ActiveDiagram)) view_.bringToFront(front);
  if (TUndoList* list = DocumentUndoList()) list->UpdateUndoAction();
  view_.enableGeoCoordinateCopy(AnyIntersectionHasGPSPosition());
  // Comes after the raising because it takes the zoom box and the command states from whichever
  // child is active now.
  ChildFormActivated();
  RefreshMainCaption();
}

MainCommands::~MainCommands() {
  // Set before the tear-down, because closing the document can call back into this object; the
  // state updates then return at once. CloseDocument still uses view_ directly, so the view must
  // outlive this object.
  closing_ = true;
  // The document goes with the window; its lock is released.
  CloseDocument(true);
}

// Where two functions are given, the first puts the routine in and the second takes it out. The
// caller has to keep the returned vector for as long as the commands are to stay in force, because
// dropping it undoes the installs.
std::vector<ScopedInstall> InstallMainCommands(MainCommands& commands) {
  std::vector<ScopedInstall> installed;
  installed.emplace_back(installDocumentEvents, &commands);
  installed.emplace_back(installArterialListEvents, &commands);
  installed.emplace_back(installDispatcherHost, &commands);
  installed.emplace_back(installDiagramFileHost, &commands);
  installed.emplace_back(installUndoRecorder, &commands.Recorder());
  installed.emplace_back([] { EnableDocumentUndo(true); }, [] { EnableDocumentUndo(false); });
  installed.emplace_back([] { InstallTripLogCollectionSections(); }, [] { InstallDocumentTripLogs(nullptr); });
  installed.emplace_back([] { InstallOlderDgmFormats(); }, [] { installOlderDgmFormats(nullptr, nullptr); });
  // The plus sign turns the captureless lambda into a plain function pointer. Without a primary
  // screen the metrics come back value-initialized instead of a null screen being read.
  installed.emplace_back(installScreenMetrics, +[]() -> ScreenMetrics {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY(), screen->size().width(),
            screen->size().height()};
  });
  installed.emplace_back([] { InstallTripLogPlanSetOwners(); }, [] { installPlanSetOwners(nullptr); });
  installed.emplace_back(installSelectTimingPlan, +[](int index) { SelectTimingPlan(index, false); });
  installed.emplace_back([] { notAvailableServices().MergeLoadedTimingPlans = &MergeTimingPlansOfFile; },
                         [] { notAvailableServices().MergeLoadedTimingPlans = nullptr; });
  return installed;
}

void MainCommands::arterialFreed(TDiagramForm* window) {
  TripLogs().ForgetDiagramAnalysis(window);
  view_.closeDiagramWindow(window);
}

// Both lists are emptied before the logs are assigned again, so a log that has left the collection
// also leaves the diagram. A null window is ignored.
void MainCommands::refreshTripLogs(TDiagramForm* window) {
  if (!window) return;
  window->FShownTripLogs.clear();
  window->FShownTripPlots.clear();
  TTripLogCollection& logs = TripLogs();
  for (int i = 0; i < logs.Count(); ++i) logs.TripLogAt(i)->AssignToDiagram(*window);
  UpdateActionStates();
}

QString MainCommands::SamplesFolder() const {
  return QDir(programFolder_).filePath(QLatin1String(SamplesFolderName));
}

// The order matters: the recent files are loaded before InitialDialogFolder looks at them, and the
// preferences before their folder is tested. The document is reset after that, and the caption and
// states come last because they describe the result.
void MainCommands::Startup(const QString& programFolder, const QString& documentsFolder) {
  programFolder_ = programFolder;
  UsersManualPath = FindUsersManual(programFolder);
  Recent.Load();

  SharedFileDialogs& dialogs = FileDialogs();
  const QString initial = InitialDialogFolder(Recent.Items(), documentsFolder, SamplesFolder());
  dialogs.Open.InitialFolder = dialogs.Save.InitialFolder = dialogs.Merge.InitialFolder = initial;

  LoadPreferences();
  // Seeded only with a folder the record holds exactly: a name cut or with
  // characters replaced would name another folder.
  if (DefaultPrefs.Folder.toQString().isEmpty() && FolderFitsPreferences(initial)) DefaultPrefs.Folder.assign(initial);
  // The preferred folder overrides the one worked out above only when FFStartInFolder is set and
  // the folder is not empty. With the flag clear, a stored folder stays in the preferences and the
  // three dialogs keep the initial one.
  const QString specified = DefaultPrefs.Folder.toQString();
  if ((DefaultPrefs.FileFlags & FFStartInFolder) && !specified.isEmpty())
    dialogs.Open.InitialFolder = dialogs.Save.InitialFolder = dialogs.Merge.InitialFolder = specified;

  LoadUserDefinedColumns();

  FirstArterialFrame() = nullptr;
  CurrentDiagramWindow() = nullptr;
  DiagramFileName() = QString::fromLatin1(DefaultDiagramFileName);
  RunRoutineUpdateCheck();
  ResetDiagramDocument();
  ResetNetworkParameters(NetworkParms());
  RefreshMainCaption();
  UpdateActionStates();
}

// ---------------------------------------------------------------- close query

bool MainCommands::IsDocumentEmpty() const { return wl::IsDocumentEmpty(); }

// True means the caller may go on; nothing is closed here. The two questions are independent:
// answering No to saving still leads to the AAP question when the export is needed and not done,
// and Cancel at either one stops the command. An empty document asks nothing.
bool MainCommands::QueryCloseDocument() {
  if (IsDocumentEmpty()) return true;
  if (!DiagramSaved() && !AskSaveChanges()) return false;
  return AAPExported() || AAPExportNotNeeded() || AskExportAAP();
}

// Yes returns the result of the save itself, so a cancelled Save dialog or a failed write also
// keeps the document open. Any reply other than Yes or No counts as Cancel.
bool MainCommands::AskSaveChanges() {
  switch (messageDlg(QStringLiteral("Save changes to diagram file?"), PromptKind::Confirmation,
                     PbYes | PbNo | PbCancel | PbHelp, 83)) {
    case PbYes:
      return SaveCurrentFile();
    case PbNo:
      return true;
    default:
      return false;
  }
}

bool MainCommands::AskExportAAP() {
  switch (messageDlg(QStringLiteral("AAP transfer file not exported.\r\nExport AAP.TMP?"), PromptKind::Confirmation,
                     PbYes | PbNo | PbCancel | PbHelp, 83)) {
    case PbYes: {
      // SaveArteryAsAAP is handed no file name, so the document's own name is exchanged for the
      // transfer file's during the call and put back afterwards. With a folder of C:/Jobs it is
      // C:/Jobs/AAP.TMP for that time. A document already called AAP.TMP keeps its path.
      const QString remembered = DiagramFileName();
      // The transfer file lands beside the document (an unnamed one: where
      // the file dialogs were last), never in the process's working folder.
      if (QFileInfo(DiagramFileName()).fileName().compare(QStringLiteral("AAP.TMP"), Qt::CaseInsensitive) != 0) {
        QString folder = UtdfNamesFolder();
        // An empty path would make QDir mean the working folder, which is what the home folder
        // avoids here.
        if (folder.isEmpty()) folder = QDir::homePath();
        DiagramFileName() = QDir(folder).filePath(QStringLiteral("AAP.TMP"));
      }
      const bool result = SaveArteryAsAAP(nullptr);
      DiagramFileName() = remembered;
      return result;
    }
    case PbNo:
      return true;
    default:
      return false;
  }
}

// Works on a dialog state of its own, so the filter and name of the shared Open dialog stay
// untouched; only its folder is borrowed. An empty result means the user cancelled.
QString MainCommands::chooseAAPReferenceFile() {
  FileDialogState dialog;
  dialog.Title = QStringLiteral("Reference file");
  dialog.Filters = {QStringLiteral("AAP files (*.AAP)")};
  dialog.DefaultExtension = QStringLiteral("AAP");
  dialog.InitialFolder = FileDialogs().Open.InitialFolder;
  return view_.runFileDialog(dialog) ? dialog.FileName : QString();
}

// Asks nothing, so unsaved work is lost unless the caller has run QueryCloseDocument. With unlock
// false the file name and its lock are left for the caller to deal with, as openFile does.
void MainCommands::CloseDocument(bool unlock) {
  ResetTimingPlans();
  ResetNetworkParameters(NetworkParms());
  // A document of trip logs or annotations alone is reset too, so that they
  // do not pass into the next document.
  if (FirstArterialFrame() || !wl::IsDocumentEmpty()) ResetDiagramDocument();
  ResetUtdfData();
  view_.closeNetworkView();
  if (unlock) {
    // The lock is found by the file name, so it has to be released before the name is set back to
    // the default.
    ReleaseFileLock(DiagramFileName());
    DiagramFileName() = QString::fromLatin1(DefaultDiagramFileName);
  }
  view_.enableGeoCoordinateCopy(false);
}

void MainCommands::freeTripLogs() { TripLogs().DeleteAllTripLogs(); }

void MainCommands::replaceWithImported(std::unique_ptr<Document> built) { ReplaceWithImported(std::move(built), true); }

// With unnamed true, the lock of the open document is released under its old name before the swap,
// and the new document starts with the default name. With false, the built document keeps the name
// it carries and no lock is released here.
void MainCommands::ReplaceWithImported(std::unique_ptr<Document> built, bool unnamed) {
  if (unnamed) {
    ReleaseFileLock(DiagramFileName());
    built->DiagramFileName = QString::fromLatin1(DefaultDiagramFileName);
  }
  ReplaceCurrentDocument(std::move(built));
  MarkLinksChanged();
  RefreshAuxiliaryViews(false, false);
  UpdateActionStates();
}

// A stream that cannot be read throws before the swap, so the current document is then still in
// place. The caller gets no copy of the failed document; it is destroyed on return.
void MainCommands::RestoreDocument(const QByteArray& stream) {
  // Read beside the failed document and swapped in whole; the history goes
  // on with it.
  std::unique_ptr<Document> restored = ReadDocumentSnapshot(stream);
  std::unique_ptr<Document> failed = ReplaceCurrentDocument(std::move(restored));
  // The restored document comes with its own undo list, so the lists are exchanged while the
  // failed document still exists. Without this the undo history would be destroyed along with it.
  ExchangeUndoLists(*failed, CurrentDocument());
  RefreshAuxiliaryViews(false, true);
}

// ---------------------------------------------------------------- commands

bool MainCommands::SaveCurrentFile() {
  // An empty document counts as saved: the result is true and no dialog appears. A real name is
  // written to directly, while an empty or default one goes through the Save dialog.
  if (IsDocumentEmpty()) return true;
  if (!DiagramFileName().isEmpty() && !isDefaultName(DiagramFileName())) return SaveDocumentToFile(nullptr, true);
  return saveWithDialog();
}

bool MainCommands::saveWithDialog() {
  FileDialogState& dialog = FileDialogs().Save;
  if (!view_.runFileDialog(dialog)) return false;
  return SaveDocumentToFile(nullptr, false, {dialog.FileName, dialog.FilterIndex});
}

// The old document is closed before the new arterial is made. If none is made, the command ends
// with an empty document, and only the command states need refreshing.
void MainCommands::FileNewExecute() {
  if (!QueryCloseDocument()) return;
  CloseDocument(true);
  if (!CreateArterialFrame(true, false)) {
    UpdateActionStates();
    return;
  }
  MarkLinksChanged();
  AddCurrentFileToRecentList();
  ChildFormActivated();
  view_.showOutline();
  RefreshAuxiliaryViews(false, false);
  UpdateActionStates();
}

bool MainCommands::openWithDialog(FileDialogState& dialog) {
  return view_.runFileDialog(dialog) && !dialog.FileName.isEmpty();
}

// The dialog comes before the close query because the kind of the chosen file decides whether to
// ask at all. A trip log opens without a question; a diagram asks first, and Cancel there leaves
// the open document as it was.
void MainCommands::FileOpenExecute() {
  FileDialogState& dialog = FileDialogs().Open;
  if (!openWithDialog(dialog)) return;
  const QString fileName = dialog.FileName;
  // Configuration and trip-log files are read into the open document.
  const uint8_t kind = FileKindFromExtension(fileName);
  if (kind != FKConfiguration && kind != FKTripLog && !QueryCloseDocument()) return;
  openFile(fileName, true);
}

// Asks nothing about the open document. The recent-files, drag-and-drop and command-line handlers
// therefore run the close query themselves before they come here.
void MainCommands::OpenFileWithoutDialog(const QString& fileName) { openFile(fileName, false); }

void MainCommands::openFile(const QString& fileName, bool withDialog) {
  // The read-only box counts only when the dialog was shown, because the shared state may still
  // hold a tick from earlier. Without the dialog the file is opened with a lock.
  const bool lock = !(withDialog && FileDialogs().Open.ReadOnlyChecked);
  const uint8_t kind = FileKindFromExtension(fileName);
  if (kind == FKConfiguration || kind == FKTripLog) {
    // Read into the document; its name and lock stay.
    OpenDocumentFile(fileName, true, lock);
    UpdateActionStates();
    return;
  }
  // False keeps the old name in place, so that the next line can release the old file's lock by
  // it. Only then does the new name take over, and it has to be set before the reading starts.
  CloseDocument(false);
  ReleaseFileLock(DiagramFileName());
  DiagramFileName() = fileName;
  UpdateIntersectionActions(false);
  // Both conditions are needed: if reading fails but something did get into the document, it keeps
  // the new name and goes on through the normal steps below.
  if (!OpenDocumentFile(fileName, true, lock) && IsDocumentEmpty()) {
    // Nothing was read: the empty document does not take the name of a file
    // that a later save would overwrite.
    DiagramFileName() = QString::fromLatin1(DefaultDiagramFileName);
    RefreshMainCaption();
    UpdateActionStates();
    return;
  }
  AddCurrentFileToRecentList();
  ChildFormActivated();
  RefreshAuxiliaryViews(false, false);
  UpdateActionStates();
}

void MainCommands::FileDiagramMergeExecute() {
  FileDialogState& dialog = FileDialogs().Open;
  const QString title = dialog.Title;
  dialog.Title = QStringLiteral("Merge Diagram File as new Diagrams");
  const bool chosen = openWithDialog(dialog);
  // Put back straight after the dialog, whether a file was chosen or not, so the next plain Open
  // shows its usual title.
  dialog.Title = title;
  // A merge that read nothing leaves the document as it was, saved or not.
  if (chosen && OpenDocumentFile(dialog.FileName, false, false)) {
    ChildFormActivated();
    RefreshAuxiliaryViews(false, true);
  }
  UpdateActionStates();
}

// Plans need an arterial to go to, so without one no dialog opens. The document is marked as
// changed only once a merge has succeeded; a cancelled or failed one leaves its saved state alone.
void MainCommands::FileTimingPlanMergeExecute() {
  if (FirstArterialFrame()) {
    FileDialogState& dialog = FileDialogs().Merge;
    if (openWithDialog(dialog) && MergeTimingPlansFromFile(dialog.FileName)) {
      MarkDocumentChanged(DCPlans);
      ChildFormActivated();
      RefreshAuxiliaryViews(false, true);
    }
  }
  UpdateActionStates();
}

void MainCommands::FileSaveAsExecute() {
  FileDialogState& dialog = FileDialogs().Save;
  const QFileInfo current(DiagramFileName());
  // Only the last suffix is dropped, so North.Main.dgm is proposed as North.Main and the dialog
  // can supply the extension.
  dialog.FileName = current.completeBaseName();
  dialog.InitialFolder = current.absolutePath();
  if (view_.runFileDialog(dialog)) SaveDocumentToFile(nullptr, false, {dialog.FileName, dialog.FilterIndex});
  UpdateActionStates();
}

// The window passed to SaveDocumentToFile limits the file to that one artery; the other save
// commands pass null for the whole document. The document's own name is not changed here.
void MainCommands::FileExtractExecute() {
  FileDialogState& dialog = FileDialogs().Save;
  const QString title = dialog.Title;
  dialog.FileName.clear();
  dialog.InitialFolder = QFileInfo(DiagramFileName()).absolutePath();
  dialog.Title = QStringLiteral("Save Selected Arterial Diagram");
  const bool chosen = view_.runFileDialog(dialog);
  dialog.Title = title;
  if (!chosen) return;
  TDiagramForm* window = GetSelectedDiagram(false);
  if (!window) return;
  // Written alone as artery 1; the links come back also when the writer throws.
  ExternalLinksDetached detached(window);
  SaveDocumentToFile(window, false, {dialog.FileName, dialog.FilterIndex});
}

void MainCommands::EditCopyDiagramExecute(bool cut) {
  TDiagramForm* window = GetSelectedDiagram(true);
  if (!window) {
    messageDlg(QStringLiteral("No artery/diagram selected.\r\nCannot copy artery/diagram to clipboard."),
               PromptKind::Error, PbOk | PbHelp, 92);
    return;
  }
  {
    // Written alone as artery 1; the links come back also when a writer throws.
    ExternalLinksDetached detached(window);
    // The program's own format is put in first, followed by a picture as SVG and as PNG for other
    // programs. A picture that comes out empty is left out, so the copy still works without it.
    QList<ClipboardEntry> entries{{kDiagramClipboardFormat, TClipboardStream(StoreDiagramStream(window)).ClipboardBlock()}};
    const QByteArray svg = DiagramMetafileBytes(window);
    if (!svg.isEmpty()) entries.append({QStringLiteral("image/svg+xml"), svg});
    const QImage bitmap = DiagramBitmapImage(window);
    if (!bitmap.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (bitmap.save(&buffer, "PNG")) entries.append({QStringLiteral("image/png"), png});
    }
    // All formats are handed over in one call, so they stand on the clipboard together as versions
    // of the same diagram.
    clipboard().setEntries(entries);
  }
  // The block above has ended by now, so the detached links are back before the artery is deleted.
  // The clipboard is filled by then too.
  if (cut) {
    DeleteArterialFrame(window, true);
    RefreshAuxiliaryViews(true, true);
  }
  UpdateActionStates();
}

void MainCommands::EditCopyIntersectionExecute(bool cut) {
  TDiagramForm* window = GetSelectedDiagram(true);
  // Without a diagram the node stays null, so the single test below covers both a missing diagram
  // and a missing intersection.
  IntersectionLink* node = window ? GetSelectedIntersection() : nullptr;
  if (!node) {
    messageDlg(QStringLiteral("No intersection selected.\r\nCannot copy intersection to clipboard."),
               PromptKind::Error, PbOk | PbHelp, 90);
    return;
  }
  // The stream is taken while the node still exists; with cut it is deleted right after.
  TClipboardStream(StoreIntersectionStream(window, node)).SaveToClipboard(kIntersectionClipboardFormat);
  // The outline drops the node when it hears of the deletion.
  if (cut && DeleteIntersection(window, node, true)) RefreshAuxiliaryViews(true, true);
  UpdateActionStates();
}

void MainCommands::EditCopyTemplateExecute() {
  TDiagramForm* window = GetSelectedDiagram(true);
  if (!window) {
    messageDlg(QStringLiteral("No artery/diagram selected.\r\nCannot copy diagram template to clipboard."),
               PromptKind::Error, PbOk | PbHelp, TemplateHelpContext);
    return;
  }
  TClipboardStream(WriteTemplateStream(window)).SaveToClipboard(kTemplateClipboardFormat);
}

void MainCommands::EditCopyGeoCoordinatesExecute(int format) {
  const QString text = WriteCoordinateLines(format, DiagramFileName());
  // With no text to copy, the clipboard keeps what it held before.
  if (!text.isEmpty()) clipboard().setText(text);
}

void MainCommands::EditPasteExecute() {
  // No diagram need be selected: the paste routine is then given null for both the window and the
  // intersection.
  TDiagramForm* window = GetSelectedDiagram(true);
  PasteClipboardContents(window, window ? GetSelectedIntersection() : nullptr);
  UpdateActionStates();
}

void MainCommands::EditSplitArteryExecute() {
  TDiagramForm* window = GetSelectedDiagram(true);
  if (window && DivideArtery(GetSelectedIntersection(), window)) RefreshAuxiliaryViews(true, true);
  UpdateActionStates();
}

namespace {

// A shared dialog set up for one use, then put back.
bool RunDialogWith(MainWindowView& view, FileDialogState& dialog, const QString& title, int helpContext,
                   const QString& filter, const QString& defaultExtension, const QString& fileName) {
  // The whole state is copied, so the folder, filter and help context all return to their earlier
  // values, including anything the dialog itself wrote there.
  const FileDialogState kept = dialog;
  dialog.Title = title;
  dialog.Filters = QStringList{filter};
  dialog.FilterIndex = 1;
  // At most three characters are kept: html would become htm.
  dialog.DefaultExtension = defaultExtension.left(3);
  dialog.HelpContext = helpContext;
  dialog.FileName = fileName;
  const bool chosen = view.runFileDialog(dialog);
  // Read out before the old state is assigned over it. On OK the chosen name is left in the shared
  // state, where the caller must pick it up; on Cancel the earlier name is back.
  const QString chosenName = dialog.FileName;
  dialog = kept;
  dialog.FileName = chosen ? chosenName : kept.FileName;
  return chosen;
}

bool RunTemplateDialog(MainWindowView& view, FileDialogState& dialog, const QString& title, const QString& fileName) {
  return RunDialogWith(view, dialog, title, TemplateHelpContext, QString::fromLatin1(TemplateFilter),
                       QString::fromLatin1(TemplateExtension), fileName);
}

}  // namespace

// fileName goes in as the proposal and comes out as the choice. After OK the shared name is
// cleared, so the next use of the Save dialog does not start with a name meant for another kind of
// file.
bool MainCommands::ExecuteSaveDialogWith(const QString& title, int helpContext, QString& fileName,
                                         const QString& filter, const QString& defaultExtension) {
  FileDialogState& dialog = FileDialogs().Save;
  if (!RunDialogWith(view_, dialog, title, helpContext, filter, defaultExtension, fileName)) return false;
  fileName = dialog.FileName;
  dialog.FileName.clear();
  return true;
}

void MainCommands::TemplateApplyExecute(bool all) {
  // A null window stands for all diagrams when it reaches ApplyTemplateFromFile. The check below
  // therefore stops the command when one diagram was meant but none is selected; otherwise the
  // template would go to every diagram.
  TDiagramForm* window = all ? nullptr : GetSelectedDiagram(false);
  if (!all && !window) return;
  FileDialogState& dialog = FileDialogs().Open;
  if (!RunTemplateDialog(view_, dialog, QStringLiteral("Apply Template"), QString())) return;
  // Copied before the shared name is cleared, so the template's name is not offered at the next
  // Open.
  const QString fileName = dialog.FileName;
  dialog.FileName.clear();
  // A file that does not read reaches the command runner, which reports it.
  ApplyTemplateFromFile(fileName, window);
  UpdateActionStates();
}

void MainCommands::TemplateSaveExecute() {
  TDiagramForm* window = GetSelectedDiagram(false);
  if (!window) return;
  const QFileInfo current(DiagramFileName());
  FileDialogState& dialog = FileDialogs().Save;
  // A document named Main.dgm proposes Main.Tpl.
  const QString proposed = current.completeBaseName() + QStringLiteral(".Tpl");
  if (!RunTemplateDialog(view_, dialog, QStringLiteral("Save Template"), proposed)) return;
  const QString fileName = dialog.FileName;
  dialog.FileName.clear();
  WriteTemplateFile(fileName, window);
}

void MainCommands::FileCloseExecute() {
  if (!QueryCloseDocument()) return;
  CloseDocument(true);
  RefreshAuxiliaryViews(false, false);
  // Sets the bare base caption directly instead of having one composed by MainCaption.
  view_.setCaption(BaseCaption);
  MarkLinksChanged();
  UpdateActionStates();
}

void MainCommands::FileExitExecute() { view_.closeMainWindow(); }

void MainCommands::MRUFileListMRUItemClick(const QString& fileName) {
  if (!QueryCloseDocument()) return;
  OpenFileWithoutDialog(fileName);
}

// The first file is opened like any other and may replace the document; the rest are added to it
// without a lock. Dropping three diagrams opens the first and merges the second and third. Cancel
// at the close query abandons the whole list.
void MainCommands::RecordDragDrop(const QStringList& fileNames) {
  for (int i = 0; i < fileNames.size(); ++i) {
    if (i == 0) {
      const uint8_t kind = FileKindFromExtension(fileNames[0]);
      if (kind != FKConfiguration && kind != FKTripLog && !QueryCloseDocument()) return;
      OpenFileWithoutDialog(fileNames[0]);
    } else {
      OpenDocumentFile(fileNames[i], false, false);
      RefreshAuxiliaryViews(false, false);
      UpdateActionStates();
    }
  }
}

// Borrows the shared Open dialog, since FileOpenExecute reads its folder and name from there. The
// earlier values return afterwards, so the next Open does not start in the samples folder.
void MainCommands::HelpSampleDiagramExecute() {
  FileDialogState& dialog = FileDialogs().Open;
  const QString folder = dialog.InitialFolder;
  const QString name = dialog.FileName;
  const int filter = dialog.FilterIndex;
  dialog.InitialFolder = SamplesFolder();
  dialog.FileName.clear();
  dialog.FilterIndex = 1;
  FileOpenExecute();
  dialog.InitialFolder = folder;
  dialog.FileName = name;
  dialog.FilterIndex = filter;
}

void MainCommands::OpenFromCommandLine(const CommandLine& commandLine) {
  AutoLogGPS = commandLine.AutoLogGPS;
  if (commandLine.FileToOpen.isEmpty()) return;
  const uint8_t kind = FileKindFromExtension(commandLine.FileToOpen);
  if (kind != FKConfiguration && kind != FKTripLog && !QueryCloseDocument()) return;
  // Made absolute because the path becomes the document's name and goes into the recent list,
  // where a relative one would depend on the working folder.
  OpenFileWithoutDialog(QFileInfo(commandLine.FileToOpen).absoluteFilePath());
}

void MainCommands::AddCurrentFileToRecentList() {
  QStringList& trace = TraceLog();
  // Earlier lines with this prefix are removed first, so the trace shows only the latest update
  // however many files have been opened.
  trace.erase(std::remove_if(trace.begin(), trace.end(),
                             [](const QString& line) { return line.startsWith(QLatin1String("UpdateMRUList: ")); }),
              trace.end());
  trace << QStringLiteral("UpdateMRUList: Updating MRUFileList.");
  // An unnamed document is not listed, but the caption is refreshed in either case.
  if (!isDefaultName(DiagramFileName())) {
    trace << QStringLiteral("UpdateMRUList: Adding %1.").arg(DiagramFileName());
    Recent.Add(DiagramFileName());
    view_.recentFilesChanged();
  }
  trace << QStringLiteral("UpdateMRUList: Updating MainCaption.");
  RefreshMainCaption();
}

// ---------------------------------------------------------------- states

void MainCommands::ShowCrossingArteryDiagram(TDiagramForm* window, IntersectionLink* node, bool walkRing) {
  if (!window) return;
  // Comes before the walk below, which follows the LinkedNode pointers.
  ResolveIntersectionLinks();
  if (walkRing && node) {
    IntersectionLink* m = node->LinkedNode[LKEverything];
    // Ends on returning to node, at a null link or after 10000 steps, so a ring that never leads
    // back to node cannot hang the program. For a ring A, B, C started at A, the windows of B and
    // C are raised first, and the given window then comes on top.
    for (int guard = 0; m && m != node && guard < 10000; ++guard, m = m->LinkedNode[LKEverything])
      if (TDiagramForm* other = ArterialFrameOf(m); other && other != window) view_.bringToFront(other);
  }
  view_.bringToFront(window);
  window->FSelectedIntersection = node;
  if (node) window->SelectionState = SSIntersection;
  NotifyDocumentChange(DCSelection, window);
}

TDiagramForm* MainCommands::GetSelectedDiagram(bool allowNone) { return SelectedDiagram(view_.activeChild(), allowNone); }

IntersectionLink* MainCommands::GetSelectedIntersection() { return SelectedIntersection(view_.activeChild()); }

void MainCommands::UpdateActionStates() {
  if (closing_) return;
  // With no arterial left there can be no selected intersection, so those commands are switched
  // off first, whatever the last activation reported.
  if (!FirstArterialFrame()) UpdateIntersectionActions(false);
  states_ = ComputeActionStates(view_.activeChild());
  view_.applyActionStates(states_);
}

void MainCommands::UpdateIntersectionActions(bool selected) {
  if (closing_) return;
  intersectionStates_ = ComputeIntersectionActions(selected);
  view_.applyIntersectionActions(intersectionStates_);
}

// Reads the active child afresh instead of being told which one it is, so it can be called after
// any change of windows. The intersection commands are updated before the general ones, because
// UpdateActionStates may still switch them off when there is no arterial.
void MainCommands::ChildFormActivated() {
  if (closing_) return;
  const ActiveChild child = view_.activeChild();
  bool selected = false;
  switch (child.Kind) {
    case ChildKind::Diagram:
      if (child.Diagram) {
        // A diagram child without a diagram skips this block: the current window and the zoom box
        // stay as they were, and nothing counts as selected.
        CurrentDiagramWindow() = child.Diagram;
        view_.setZoomBox(ZoomPercentToScaleIndex(child.Diagram->ScaleToFit, child.Diagram->ScalingFactor), true);
        selected = child.Diagram->SelectionState == SSIntersection;
      }
      break;
    case ChildKind::NetworkView:
      CurrentDiagramWindow() = nullptr;
      view_.setZoomBox(child.ZoomIndex, true);
      selected = child.Selected != nullptr;
      break;
    case ChildKind::Outline:
      CurrentDiagramWindow() = nullptr;
      view_.setZoomBox(-1, false);
      selected = child.Selected != nullptr;
      break;
    default:
      // Other children disable the zoom box but leave CurrentDiagramWindow alone, unlike the
      // network view and the outline, which clear it.
      view_.setZoomBox(-1, false);
      break;
  }
  UpdateIntersectionActions(selected);
  UpdateActionStates();
}

// skipOutline is for callers whose change the outline has already heard of, such as a deletion.
// quiet leaves the clock settings unread. The slot is tested before the call because calling an
// empty std::function throws.
void MainCommands::RefreshAuxiliaryViews(bool skipOutline, bool quiet) {
  view_.refreshNetworkView(true);
  if (!skipOutline) view_.refreshOutline();
  if (!quiet && ReloadSynchSettings) ReloadSynchSettings();
}

void MainCommands::RefreshMainCaption() { view_.setCaption(MainCaption(BaseCaption)); }

}  // namespace wl
