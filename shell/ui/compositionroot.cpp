#include "shell/ui/compositionroot.h"

#include "shell/ui/fileconfigform.h"
#include "shell/ui/optionsdlg.h"
#include "platform/ui/programicon.h"
#include "model/ui/drivingside_ui.h"

#include "diagram/annotationdrawing.h"
#include "model/annotations.h"
#include "diagram/diagramcommands.h"
#include "diagram/renderhooks.h"
#include "diagram/ui/diagramview.h"
#include "diagram/ui/optimizeform.h"
#include "editing/ui/networkdlg.h"
#include "editing/ui/networkview.h"
#include "utdf/utdfexport.h"
#include "editing/movementparameters.h"
#include "editing/undolist.h"
#include "gps/ui/tripselectionform.h"
#include "model/document.h"
#include "model/documentsections.h"
#include "model/lists.h"
#include "diagram/diagramfonts.h"
#include "editing/editorcommit.h"
#include "editing/ui/turningmovementcountdlg.h"
#include "model/scales.h"
#include "model/selectcycle.h"
#include "model/ui/selectcycledlg.h"
#include "gps/gpsview.h"
#include "gps/gpsreceiver.h"
#include "gps/triplogcollection.h"
#include "gps/garminreceiver.h"
#include "gps/receiverowner.h"
#include "gps/triplog.h"
#include "gps/trackimport.h"
#include "gps/triplogcommands.h"
#include "gps/ui/gpsstatusform.h"
#include "gps/ui/triplogdetailstableform.h"
#include "shell/notavailable.h"
#include "shell/kvdatamodule.h"
#include "shell/ui/kvdatamoduleui.h"
#include "shell/ui/movieplaybackform.h"
#include "shell/ui/avisettingsform.h"
#include "shell/ui/programspeech.h"
#include "gps/triplogpointhint.h"
#include "shell/receiverdownloads.h"
#include "shell/receiverhandlers.h"
#include "shell/triplogviews.h"
#include "shell/usercolumnblock.h"
#include "shell/moviesettings.h"
#include "controls/ui/formplacement.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/outlinewindow.h"
#include "shell/ui/tripplotcommand.h"
#include "shell/ui/progressdlg.h"
#include "shell/ui/versioncheckform.h"
#include "shell/updatecheck.h"
#include "editing/undo_snapshots.h"
#include "files/paste.h"
#include "gps/ui/intersectgpspositionform.h"
#include "gps/ui/waypointlistform.h"
#include "model/linking.h"
#include "model/downstream.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>

namespace wl {

namespace {

void append(std::vector<ScopedInstall>& to, std::vector<ScopedInstall>&& from) {
  for (ScopedInstall& guard : from) to.push_back(std::move(guard));
}

// What the diagram drawing asks of the program: the trip logs'
// trajectories, and the annotations except the one a view's editor shows.
class ProgramRenderHooks : public TripLogRenderHooks {
public:
  void drawAnnotations(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame) override {
    TDiagramView* view = TDiagramView::viewOf(&diagram);
    DrawDiagramAnnotations(painter, diagram, frame, view ? view->openAnnotation() : nullptr);
  }
};

// Undo first closes every open annotation editor: a step its closing
// pushes is then the one the Undo takes back.
void CloseAnnotationEditors() {
  if (!CurrentDocumentIsShown()) return;
  ForEachArterialFrame([](TDiagramForm* w) {
    if (TDiagramView* view = TDiagramView::viewOf(w)) view->endAnnotationEdit();
  });
}

// The program's main window, for the hooks that take plain functions.
TQLARDMainMDI* programWindow = nullptr;

// Whether the outline is the active child: a diagram deleted from it comes
// back with the outline in front.
bool OutlineIsActive() {
  return programWindow && programWindow->OutlineWindow() &&
         programWindow->MdiArea->currentSubWindow() == programWindow->OutlineWindow();
}

void ShowOutlineWith(TDiagramForm* diagram) {
  if (programWindow) programWindow->ShowDiagramOutline(diagram);
}

// The linking routines' refills of the outline's list come once they are
// done: the outline rebuilds when the event loop turns.
class OutlineLinkingEvents : public LinkingEvents {
public:
  void fillOutlineLinkList() override {
    if (TDiagramOutlineDlg* outline = TDiagramOutlineDlg::DiagramOutlineWindow()) outline->RebuildLater();
  }
  void repaintNetworkView() override {
    if (TNetworkView* view = TNetworkView::Instance()) view->invalidate();
  }
};

// The UTDF export's use of the network view: shown to place unplaced
// intersections, and the rectangular grid laid out and put back without
// touching the undo list or the saved flag.
class MainUtdfNetworkView : public UtdfNetworkView {
public:
  bool Available() override { return programWindow != nullptr; }
  void ShowNetworkView() override {
    if (!programWindow) return;
    programWindow->ShowNetworkView();
    // An open view places what was left unplaced since.
    if (TNetworkView* view = TNetworkView::Instance(); view && !HasLayoutPositions()) view->RefreshLayout(false);
  }
  bool StiffenGrid() override {
    TNetworkView* view = TNetworkView::Instance();
    return view && view->StiffenGridForExport();
  }
  void UndoStiffenGrid() override {
    if (TNetworkView* view = TNetworkView::Instance()) view->UndoStiffenGrid();
  }
};

// A change of the trip logs and every frame of a playback: the view with
// the playback's vehicle while one runs, else a plain repaint.
void RefreshNetworkViewForTripLogs() {
  TNetworkView* view = TNetworkView::Instance();
  if (!view) return;
  std::array<double, 6> state{};
  if (TripLogs().GetPlaybackState(state))
    view->RepaintWithVehiclePosition(nullptr);
  else
    view->invalidate();
}

// Plain text pasted into the program: its coordinates go to the assignment
// window, opened for no intersection.
void ImportPastedCoordinates(const QString& text) {
  TWaypointListForm form(programWindow, nullptr, nullptr);
  form.ImportCoordinateText(text);
}

// What a receiver's download shows in the main window: its one progress
// dialog, freed once the events of the download are handled (the dialog's
// own Cancel ends the download), the GPS View's status, and the open
// positions dialog, which takes downloaded waypoints.
class MainWindowDownloadViews : public ReceiverDownloadViews {
public:
  explicit MainWindowDownloadViews(GPSView& gps) : gps_(gps) {}
  void showReceiverStatus() override {
    gps_.ShowReceiverStatus();
    gps_.UpdateLoggingActionCaption();
    gps_.UpdateTrackingActionCaption();
  }
  void addDownloadedWaypoint(const TGPSWaypoint& waypoint) override {
    if (TIntersectGPSPositionForm* dialog = TIntersectGPSPositionForm::Open()) dialog->AddDownloadedWaypoint(waypoint);
  }
  void finishWaypointDownload() override {
    if (TIntersectGPSPositionForm* dialog = TIntersectGPSPositionForm::Open()) dialog->FinishWaypointDownload();
  }
  void showDownloadProgress(const QString& caption, int total, int count) override {
    TProgressDlg* progress = programWindow ? programWindow->ProgressDlg() : nullptr;
    if (!progress) return;
    progress->setWindowTitle(caption);
    progress->ProgressBar->setMaximum(total);
    progress->ProgressBar->setValue(count);
  }
  void closeDownloadProgress() override {
    TProgressDlg* progress = programWindow ? programWindow->ProgressDlg() : nullptr;
    if (!progress) return;
    progress->hide();
    progress->deleteLater();
  }

private:
  GPSView& gps_;
};

// The waypoint assignment window for what the positions dialog read or
// downloaded; a measurement assigned to the dialog's own intersection joins
// its list.
bool AssignWaypointsFromPositionsDialog(QWidget* parent, TDiagramForm* diagram, IntersectionLink* node,
                                        TGPSWaypointArray& waypoints) {
  auto* dialog = qobject_cast<TIntersectGPSPositionForm*>(parent);
  TWaypointListForm form(parent, node, diagram);
  form.SetWaypoints(waypoints);
  if (dialog)
    form.SetOwnerList(dialog->Intersection(),
                      [dialog](const GPSPositionMeasurement& m) { dialog->AddMeasurement(m); });
  return form.ShowWaypoints();
}

// The trip-log commands' file dialogs are the main window's.
QStringList ChooseTripLogFilesWith(MainWindowView& view, const TripLogFileRequest& request) {
  FileDialogState dialog;
  dialog.Title = request.Title;
  dialog.Filters = request.Filters;
  dialog.DefaultExtension = request.DefaultExtension;
  dialog.InitialFolder = request.InitialFolder;
  dialog.FileName = request.FileName;
  dialog.Save = request.Save;
  dialog.Multiple = request.Multiple;
  dialog.FilterIndex = request.FilterIndex;
  if (!view.runFileDialog(dialog) || dialog.FileName.isEmpty()) return {};
  request.ChosenFilter = dialog.FilterIndex;
  return dialog.FileNames.isEmpty() ? QStringList{dialog.FileName} : dialog.FileNames;
}

// The GPS View's part of the trip logs: its list, while the window is open
// and the logs are those of the document on screen.
std::vector<ScopedInstall> InstallGPSViewHooks(GPSView& gps) {
  std::vector<ScopedInstall> installed;
  auto window = [&gps]() -> GPSStatusWindow* { return CurrentDocumentIsShown() ? gps.Window() : nullptr; };
  installed.emplace_back(
      [&gps, window] {
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.AddListRow = [window](TTripLog* log, bool showRow) {
          if (GPSStatusWindow* w = window()) w->addTripRow(log, showRow);
        };
        hooks.RefreshListRow = [window](TTripLog* log) {
          if (GPSStatusWindow* w = window()) w->refreshTripRow(log);
        };
        hooks.RemoveListRow = [window](TTripLog* log) {
          if (GPSStatusWindow* w = window()) w->removeTripRow(log);
        };
        hooks.ClearTripList = [window] {
          if (GPSStatusWindow* w = window()) w->clearTripList();
        };
        hooks.RefreshActions = [&gps] {
          if (!CurrentDocumentIsShown()) return;
          gps.UpdateLoggingActionCaption();
          gps.UpdateTrackingActionCaption();
        };
      },
      [] {
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.AddListRow = nullptr;
        hooks.RefreshListRow = nullptr;
        hooks.RemoveListRow = nullptr;
        hooks.ClearTripList = nullptr;
        hooks.RefreshActions = nullptr;
      });
  return installed;
}

// The data module's services: the live fixes' log, crossing tone and marker,
// the playback timer and movie, the cycle timer and the trip-log balloon.
std::vector<ScopedInstall> InstallDataModule(TKvDataModule& data) {
  std::vector<ScopedInstall> installed;
  installed.emplace_back(
      [&data] {
        NotAvailableServices& services = notAvailableServices();
        services.CheckIntersectionCrossing = [&data](TGPSReceiver& r) { data.CheckIntersectionCrossing(r); };
        services.UpdateGPSMarker = [&data](TGPSReceiver& r) { data.UpdateGPSMarker(r); };
        services.ResetCrossingTracker = [&data] { data.ResetCrossingTracker(); };
        services.ToggleCycleTimer = [&data](bool on) { data.ViewCycleTimerActionExecute(on); };
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.StopPlaybackTimer = [&data] { data.StopPlaybackTimer(); };
        hooks.UpdatePlaybackMarkers = [&data](TTripLog* log) { data.UpdatePlaybackMarkers(log); };
        hooks.RecordPlaybackMovie = [&data](const QString& fileName) { return data.RecordPlaybackMovie(fileName); };
        TTripLogPointHintHook& hint = TripLogPointHint();
        hint.Arm = [&data](QObject* control, QPoint point, const TripLogPointPick& pick) {
          data.ArmTripLogPointHint(control, point, pick);
        };
        hint.Cancel = [&data](QObject* control) { data.CancelTripLogPointHintFor(control); };
      },
      [] {
        NotAvailableServices& services = notAvailableServices();
        services.CheckIntersectionCrossing = nullptr;
        services.UpdateGPSMarker = nullptr;
        services.ResetCrossingTracker = nullptr;
        services.ToggleCycleTimer = nullptr;
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.StopPlaybackTimer = nullptr;
        hooks.UpdatePlaybackMarkers = nullptr;
        hooks.RecordPlaybackMovie = nullptr;
        TripLogPointHint() = {};
      });
  return installed;
}

}  // namespace

WendrelRoot::WendrelRoot(const QString& programFolder, const QString& documentsFolder, const WindowMaker& make)
    : installed_(InstallDesktopServices(desktop_)) {
  // Every window and dialog shows the program's own icon.
  SetProgramIcon(QStringLiteral("Wendrel"));
  // Which cycle a merged or pasted plan keeps, and the width of label texts
  // as the diagrams' fonts measure them.
  installed_.emplace_back(installSelectCycle, &AskSelectCycle);
  installed_.emplace_back(installTextWidthInches, &MeasureTextWidthInches);
  // Annotations: parsed once per change, drawn by every drawing, closed
  // before an Undo.
  installed_.emplace_back(InstallDiagramAnnotationFactory, &MakeRenderedDiagramAnnotation);
  // A split arterial's annotations beyond the split go with its second part.
  installed_.emplace_back(InstallDiagramAnnotationMover, &MoveDiagramAnnotationsBeyond);
  renderHooks_ = std::make_unique<ProgramRenderHooks>();
  installed_.emplace_back(installRenderHooks, renderHooks_.get());
  installed_.emplace_back(SetPreUndoCallback, &CloseAnnotationEditors);
  // Where the dialogs of the editing layer come up.
  installed_.emplace_back(installFormPlacements, &placements_);
  // The optimiser's list of scanned cycle lengths, and the constraints
  // window that the network parameters dialog opens too.
  cycleChooser_ = std::make_unique<DialogCycleLengthChooser>();
  installed_.emplace_back(installCycleLengthChooser, cycleChooser_.get());
  installed_.emplace_back(installCycleLengthConstraintsView, &ShowCycleLengthConstraints);
  // The movement parameters dialog measures start-up lost times from the
  // trip logs.
  installed_.emplace_back(installStartUpLostTimeDialog, &AskStartUpLostTime);

  receiverOwner_ = std::make_unique<TGPSReceiverOwner>();
  gpsView_ = std::make_unique<GPSView>(*receiverOwner_);
  gpsView_->ResetCrossingTracker = [] {
    if (const auto& reset = notAvailableServices().ResetCrossingTracker) reset();
  };
  receiverHandlers_ = std::make_unique<ReceiverHandlers>(*receiverOwner_, *gpsView_);
  append(installed_, InstallGPSViewHooks(*gpsView_));
  append(installed_, InstallPointsTableHooks());

  window_ = make ? make() : std::make_unique<TQLARDMainMDI>(programFolder, documentsFolder);
  window_->AttachGPSView(gpsView_.get());
  MainCommands& commands = window_->Commands();
  commands.StoreSynchSettings = [gps = gpsView_.get()] { gps->StoreSynchSettings(); };
  commands.ReloadSynchSettings = [gps = gpsView_.get()] { gps->ShowSynchSettings(true); };
  // While the receiver is connected or a run records, a save asks nothing:
  // a box waiting for an answer would stop the fixes.
  commands.GPSReceiverBusy = [owner = receiverOwner_.get()] {
    const TGPSReceiver* receiver = owner->Receiver();
    return (receiver && receiver->Status() != GSNotConnected) || TripLogs().Logging;
  };
  // The chooser of counting intervals is made at start-up and remembers its
  // place under "TurningMovementCount".
  countChooser_ = std::make_unique<TurningMovementCountFormChooser>(
      [](const QString& name, QWidget* form) { RestoreFormPlacement(name, form); },
      [](const QString& name, QWidget* form) { SaveFormPlacement(name, form); });
  installed_.emplace_back(installTurningMovementCountChooser, countChooser_.get());
  append(installed_, InstallMainCommands(window_->Commands()));
  configHost_ = std::make_unique<MainConfigFileHost>(*window_, window_.get());
  installed_.emplace_back(installConfigFileHost, configHost_.get());
  installed_.emplace_back(installUserColumnsConfigOwner, &UserColumnsConfigBlockOwner());
  // A configuration file written before the movie dialog was ever opened
  // carries the stored movie settings, not the factory ones.
  LoadVideoCompressorOptions();
  installed_.emplace_back(installMovieCompressorConfigOwner, &MovieCompressorConfigBlockOwner());
  installed_.emplace_back([this] { programWindow = window_.get(); }, [] { programWindow = nullptr; });
  installed_.emplace_back(TUndoDeleteDiagram::installOutlineHooks, &OutlineIsActive, &ShowOutlineWith);
  static OutlineLinkingEvents outlineLinking;
  installed_.emplace_back(installLinkingEvents, &outlineLinking);
  // The network view: the vehicle of each fix and of each playback frame,
  // and the UTDF export's grid.
  receiverHandlers_->RepaintNetworkViewWithVehicle = [](TGPSReceiver& receiver) {
    if (TNetworkView* view = TNetworkView::Instance()) view->RepaintWithVehiclePosition(&receiver);
  };
  installed_.emplace_back([] { TripLogViewHooks().RefreshNetworkView = &RefreshNetworkViewForTripLogs; },
                          [] { TripLogViewHooks().RefreshNetworkView = nullptr; });
  static MainUtdfNetworkView utdfNetworkView;
  installed_.emplace_back(installUtdfNetworkView, &utdfNetworkView);
  append(installed_, InstallTripLogViews(window_->Commands()));
  append(installed_, InstallTripLogPlots());
  ShellDiagramCommands& diagramCommands = window_->DiagramCommandsHandler();
  installed_.emplace_back(installDiagramCommands, &diagramCommands);
  installed_.emplace_back(installIdIncrementChooser, &diagramCommands.IdIncrement());
  installed_.emplace_back(installCoordinateTextImport, &ImportPastedCoordinates);
  // GPX and KML tracks, from a file of the GPS View or pasted.
  installed_.emplace_back([] { TripLogViewHooks().ImportTrackText = [](const QString& text) { ImportTrackText(text); }; },
                          [] { TripLogViewHooks().ImportTrackText = nullptr; });
  downloadViews_ = std::make_unique<MainWindowDownloadViews>(*gpsView_);
  installed_.emplace_back(installReceiverDownloadViews, downloadViews_.get());
  receiverHandlers_->ShowIntersectionGPSPosition = [] { TIntersectGPSPositionForm::ReceiverPosition(); };
  installed_.emplace_back(installPositionsDialogReceiver,
                          [owner = receiverOwner_.get()] { return owner->Receiver(); },
                          [gps = gpsView_.get()] {
                            gps->StartGPSTracking();
                            return gps->Owner().Tracking();
                          });
  installed_.emplace_back(installPositionsWaypointWindow, &AssignWaypointsFromPositionsDialog);
  installed_.emplace_back(installTripLogFileChooser, [view = static_cast<MainWindowView*>(window_.get())](
                                                         const TripLogFileRequest& request) {
    return ChooseTripLogFilesWith(*view, request);
  });
  // A trip download's progress dialog belongs to the GPS View; its Cancel
  // ends the download.
  gpsView_->ShowDownloadProgress = [this](const QString& caption) {
    if (window_->ProgressDlg()) return;
    TProgressDlg* progress = window_->CreateProgressDlg(TGPSStatusForm::Instance(), false, false);
    if (!progress) return;
    progress->setWindowTitle(caption);
    progress->CancelAction = [owner = receiverOwner_.get()] { FinishGarminDownload(owner->Receiver()); };
    progress->ShowBusy();
  };
  // The update check: at start-up, after files are opened, saved or merged,
  // and from Help > Check for Updates. The checker goes before the window.
  updateChecker_ = std::make_unique<UpdateChecker>(MakeNetworkUpdateListFetcher());
  updateChecker_->setMainView(window_.get());
  installed_.emplace_back(installUpdateChecker, updateChecker_.get());
  // View > Preferences: Apply reaches the main window's toggles and
  // actions, and a change of the drive rule the open GPS View (the diagram
  // pop-up is worded each time it is built).
  installed_.emplace_back(
      [this] {
        notAvailableServices().ShowPreferences = [this] {
          PreferencesApplyHooks hooks;
          hooks.UpdateMainWindow = [this] {
            window_->applyDesktopPreferences();
            window_->Commands().UpdateActionStates();
          };
          hooks.BalloonPauseChanged = [this](int) {
            if (dataModule_) dataModule_->BalloonPauseChanged();
          };
          hooks.DrivingSideChanged = [] {
            if (TGPSStatusForm* gps = TGPSStatusForm::Instance()) ExchangeControlTreeDrivingSide(gps);
          };
          ShowPreferencesDialog(window_.get(), hooks);
        };
      },
      [] { notAvailableServices().ShowPreferences = nullptr; });
  window_->FormCreate();

  // The data module comes after the main window.
  clock_ = std::make_unique<SystemKvClock>();
  kvWindows_ = std::make_unique<MainWindowKvWindows>(*window_);
  balloon_ = std::make_unique<TripLogBalloon>();
  movieCapture_ = std::make_unique<WidgetMovieCapture>(*window_);
  dataModule_ = std::make_unique<TKvDataModule>(*gpsView_, *clock_, *kvWindows_, *balloon_, QtKvTimers());
  dataModule_->AutoLogGPS = [&commands] { return commands.AutoLogGPS; };
  dataModule_->SetMovieCapture(movieCapture_.get());
  // Movies: the "AVI Video Settings" dialog over the main window and the
  // AVI writer.
  movieRecorder_ = std::make_unique<AviMovieRecorder>(window_.get());
  dataModule_->SetMovieRecorder(movieRecorder_.get());
  balloon_->Window().OnClose = [data = dataModule_.get()] { data->TripLogBalloonHintClose(); };
  dataModuleInstalled_ = InstallDataModule(*dataModule_);
  // Voice commands: the toggle is enabled when the recogniser is there and
  // shows whether recognition runs; the GPS View's voice group asks and
  // applies through the data module.
  speech_ = std::make_unique<ProgramSpeech>(*gpsView_);
  dataModule_->SetSpeech(speech_.get(), speech_.get());
  dataModule_->ShowSpeechToggle = [w = window_.get()](bool ticked) { w->ShowSpeechToggle(ticked); };
  window_->ToggleSpeechRecognition->setEnabled(dataModule_->IsSpeechRecognizerAvailable());
  dataModuleInstalled_.emplace_back(
      [gps = gpsView_.get(), w = window_.get(), data = dataModule_.get()] {
        gps->SpeechRecognizerAvailable = [data] { return data->IsSpeechRecognizerAvailable(); };
        gps->ApplySpeechPreference = [data] { data->ApplySpeechPreference(); };
        w->ApplySpeechPreference = [data] { data->ApplySpeechPreference(); };
      },
      [gps = gpsView_.get(), w = window_.get()] {
        gps->SpeechRecognizerAvailable = nullptr;
        gps->ApplySpeechPreference = nullptr;
        w->ApplySpeechPreference = nullptr;
      });
  diagramCommands.SetDataModule(dataModule_.get());
  // View > Cycle Timer is enabled once its service is there.
  commands.UpdateActionStates();

  // Speech as the preferences say, once everything it reaches is there.
  dataModule_->ApplySpeechPreference();
  // The playback palette comes after the main window.
  CreatePlaybackPalette();
}

// The playback palette, over the main window: the playback timer reads its
// speed and skips, the trip-log collection shows and hides it and writes
// its displays.
void WendrelRoot::CreatePlaybackPalette() {
  palette_ = std::make_unique<TMoviePlaybackForm>(window_.get(), dataModule_.get());
  paletteInstalled_.emplace_back(
      [this] {
        dataModule_->SetPlaybackPalette(palette_.get());
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.PlaybackPalette = [palette = palette_.get()](TTripLog* log) { palette->PlayActionExecute(log); };
        hooks.ShowPlaybackDisplays = [palette = palette_.get()](const QString& elapsed, const QString& speed) {
          palette->ShowPlaybackDisplays(elapsed, speed);
        };
      },
      [this] {
        dataModule_->SetPlaybackPalette(nullptr);
        TTripLogViewHooks& hooks = TripLogViewHooks();
        hooks.PlaybackPalette = nullptr;
        hooks.ShowPlaybackDisplays = nullptr;
      });
}

WendrelRoot::~WendrelRoot() {
  // A check that still runs is abandoned before the window goes.
  installUpdateChecker(nullptr);
  updateChecker_.reset();
  // The window's diagram commands reach the data module until it goes.
  window_->DiagramCommandsHandler().SetDataModule(nullptr);
}

EmptyWindowRoot::EmptyWindowRoot(const QString& title)
    : installed_(InstallDesktopServices(desktop_)), window_(std::make_unique<QMainWindow>()) {
  SetProgramIcon(title);
  window_->setWindowTitle(title);
  window_->resize(1024, 700);
}

EmptyWindowRoot::~EmptyWindowRoot() = default;

}  // namespace wl
