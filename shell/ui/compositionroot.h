#pragma once
// The composition of each program: the one place where the program installs
// what the layers below take from above (message boxes, clipboard and
// manual, the model's dialogs, the text measure of the diagram scales, the
// main window's document half and its diagram commands). The slots it leaves
// at their default wait for subsystems the program does not have yet; a
// test keeps that list.
#include "platform/installslots.h"
#include "platform/ui/desktop.h"
#include "controls/ui/formplacement.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMainWindow;

namespace wl {

class TQLARDMainMDI;
class TurningMovementCountFormChooser;
class RenderHooks;
class CycleLengthChooser;
class GPSView;
class ConfigFileHost;
class ReceiverDownloadViews;
class ReceiverHandlers;
class TGPSReceiverOwner;
class UpdateChecker;
class TKvDataModule;
class SystemKvClock;
class MainWindowKvWindows;
class TripLogBalloon;
class WidgetMovieCapture;
class TMoviePlaybackForm;
class AviMovieRecorder;
class ProgramSpeech;

class WendrelRoot {
public:
  using WindowMaker = std::function<std::unique_ptr<TQLARDMainMDI>()>;
  // Installs the program-wide services, makes the main window (through
  // `make` when given: tests make one with scripted file dialogs), installs
  // its document half and diagram commands and starts it.
  explicit WendrelRoot(const QString& programFolder, const QString& documentsFolder = QString(),
                       const WindowMaker& make = {});
  ~WendrelRoot();
  WendrelRoot(const WendrelRoot&) = delete;
  WendrelRoot& operator=(const WendrelRoot&) = delete;

  TQLARDMainMDI& Window() const { return *window_; }
  TGPSReceiverOwner& ReceiverOwner() const { return *receiverOwner_; }
  GPSView& GPS() const { return *gpsView_; }
  TKvDataModule& DataModule() const { return *dataModule_; }
  TripLogBalloon& Balloon() const { return *balloon_; }

private:
  void CreatePlaybackPalette();

  DesktopServices desktop_;
  // The intersection editor's chooser of counting intervals.
  std::unique_ptr<TurningMovementCountFormChooser> countChooser_;
  // Outlives its installation.
  std::unique_ptr<RenderHooks> renderHooks_;
  std::unique_ptr<CycleLengthChooser> cycleChooser_;
  ShellFormPlacements placements_;
  // The program's GPS receiver, the GPS View's class procedures and the
  // handlers of the receiver's events: application state, not part of the
  // document.
  std::unique_ptr<TGPSReceiverOwner> receiverOwner_;
  std::unique_ptr<GPSView> gpsView_;
  std::unique_ptr<ReceiverHandlers> receiverHandlers_;
  std::unique_ptr<ReceiverDownloadViews> downloadViews_;
  std::vector<ScopedInstall> installed_;
  // Goes first, while everything it uses is still installed.
  std::unique_ptr<TQLARDMainMDI> window_;
  // The save and merge dialogues of configuration files.
  std::unique_ptr<ConfigFileHost> configHost_;
  // Reaches the window; reset first when the root goes.
  std::unique_ptr<UpdateChecker> updateChecker_;
  // The data module and what it runs on, made after the window and gone
  // before it; its services are taken back first.
  std::unique_ptr<SystemKvClock> clock_;
  std::unique_ptr<MainWindowKvWindows> kvWindows_;
  std::unique_ptr<TripLogBalloon> balloon_;
  std::unique_ptr<WidgetMovieCapture> movieCapture_;
  std::unique_ptr<AviMovieRecorder> movieRecorder_;
  std::unique_ptr<ProgramSpeech> speech_;
  std::unique_ptr<TKvDataModule> dataModule_;
  std::vector<ScopedInstall> dataModuleInstalled_;
  // The playback palette, gone (and taken back from the data module and
  // the trip logs) before the data module.
  std::unique_ptr<TMoviePlaybackForm> palette_;
  std::vector<ScopedInstall> paletteInstalled_;
};

// A program whose windows are not built yet: the program-wide services and
// an empty main window with the program's title.
class EmptyWindowRoot {
public:
  explicit EmptyWindowRoot(const QString& title);
  ~EmptyWindowRoot();
  EmptyWindowRoot(const EmptyWindowRoot&) = delete;
  EmptyWindowRoot& operator=(const EmptyWindowRoot&) = delete;

  QMainWindow& Window() const { return *window_; }

private:
  DesktopServices desktop_;
  std::vector<ScopedInstall> installed_;
  std::unique_ptr<QMainWindow> window_;
};

}  // namespace wl
