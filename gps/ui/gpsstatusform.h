#pragma once
// "GPS View": the one window through which the user sets up the receiver,
// starts and stops tracking, watches position and satellites, synchronises
// the cycle clock and sees the trip logs. Modeless and single; the class
// procedures (GPSView) refresh it while it exists.
#include "gps/gpsview.h"

#include <QWidget>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidgetItem;

namespace wl {

class TColorBox;
class TGPSPositionLabels;
class TGPSSatellitesPage;
class TGPSSetupPage;
class TRawDataView;

class TListViewEx;

class TGPSStatusForm : public QWidget, public GPSStatusWindow {
  Q_OBJECT
public:
  // Restores the window from minimised and brings it to the front, or makes
  // it; a new window shows the captions and fills the trip list.
  static TGPSStatusForm* ShowGPSView(GPSView& view, QWidget* parent);
  // The open window, nullptr while it is closed.
  static TGPSStatusForm* Instance();

  TGPSStatusForm(GPSView& view, QWidget* parent);
  ~TGPSStatusForm() override;

  // The Help button's context: that of the active page.
  int HelpContext() const;
  // The Setup page's receiver type as the user chooses it.
  void ChooseReceiverType(int type);
  // The sky plot's dots at the plot's present size.
  std::vector<SkyPlotDot> SkyDots() const;

  // GPSStatusWindow.
  void storeSettings(TGPSConnectionRecord& record) override;
  void storeLiveOptions(TGPSConnectionRecord& record) override;
  void storeTrackingSound(TGPSConnectionRecord& record) override;
  void storeBandSound(TGPSConnectionRecord& record) override;
  void selectPort(int port) override;
  void showStatus(const QString& text) override;
  void showPosition(const GPSPositionTexts& texts, double heading) override;
  void showNoFix() override;
  void showChannelSummary(const QStringList& lines) override;
  bool rawDataPageActive() const override;
  void showRawData(const QStringList& lines) override;
  void trackingStopped() override;
  void showActionCaptions(const GPSActionCaption& tracking, const GPSActionCaption& logging) override;
  GPSSynchSettings synchSettings() const override;
  void showSynchSettings(bool fromPlan) override;
  void showCycleStart(TDateTime utc) override;
  void addTripRow(TTripLog* log, bool showRow) override;
  void refreshTripRow(TTripLog* log) override;
  void removeTripRow(TTripLog* log) override;
  void clearTripList() override;
  void checkTripLogsOfCurrentPlan() override;
  void showMicrophoneLevel(int level) override;

  // The settings record shown in the controls.
  void ShowSettings();

  // The logs the trip-list commands act on (see CollectSelectedTripLogs).
  std::vector<TTripLog*> CollectSelectedTripLogs(bool allWhenNoneSelected, bool singleSuffices) const;
  // The pop-up menu's enabled and checked states and its rebuilt sub-menus,
  // as at the moment it pops up.
  void PrepareTripMenu();
  // A drop within the list: the selected rows move before the target row
  // (to the end without one); only the rows move.
  void MoveSelectedTripRows(QTreeWidgetItem* target);
  // The rows in the list's sort order, as a filled list starts.
  void SortTripList();
  // The playback command's caption: "Stop ..." while a log plays back.
  void UpdatePlaybackActionCaption();

  QTabWidget* Pages = nullptr;
  QWidget *PositionPage = nullptr, *SatellitesPage = nullptr, *ClocksPage = nullptr, *TripLogsPage = nullptr,
          *OptionsPage = nullptr, *SetupPage = nullptr, *DiagnosticsPage = nullptr;
  QLabel* StatusLabel = nullptr;
  QLabel *LongitudeLabel = nullptr, *LatitudeLabel = nullptr, *HeightLabel = nullptr, *SpeedLabel = nullptr,
         *AccuracyCaption = nullptr, *AccuracyLabel = nullptr;
  QWidget* HeadingBox = nullptr;
  QWidget* SkyPlot = nullptr;
  QPlainTextEdit* ChannelList = nullptr;
  QLabel* NoSatellitePanel = nullptr;
  // Clocks.
  QComboBox *ArteryList = nullptr, *IntersectionList = nullptr, *PhaseList = nullptr, *MovementList = nullptr,
            *DirectionList = nullptr;
  QLabel* CycleStartLabel = nullptr;
  QDateTimeEdit* CycleStartEdit = nullptr;
  QPushButton* SynchronizeNow = nullptr;
  QLabel* ClocksWarning = nullptr;
  // Trip logs.
  TListViewEx* TripList = nullptr;
  // Options.
  QSpinBox* Interruption = nullptr;
  QComboBox* MarkerList = nullptr;
  QCheckBox *MarkTimeLine = nullptr, *MarkPositionLine = nullptr, *ShowCycleTime = nullptr;
  QSpinBox* LineThickness = nullptr;
  TColorBox* MarkColour = nullptr;
  QComboBox* PenStyleList = nullptr;
  QCheckBox* BandSounds = nullptr;
  QDoubleSpinBox* SecondsOfTolerance = nullptr;
  QCheckBox *TrackingSound = nullptr, *PointSound = nullptr, *CoordinateSound = nullptr, *CrossingSound = nullptr,
            *OnceSound = nullptr;
  QGroupBox* VoiceGroup = nullptr;
  QProgressBar* MicLevel = nullptr;
  QRadioButton *AcknowledgeSilently = nullptr, *AcknowledgeTone = nullptr, *AcknowledgeRepeat = nullptr;
  QGroupBox* AutoSaveGroup = nullptr;
  QSpinBox* SaveFrequency = nullptr;
  // Setup.
  QComboBox *ReceiverType = nullptr, *PortList = nullptr, *DeviceList = nullptr, *BaudList = nullptr,
            *DataBitsList = nullptr, *StopBitsList = nullptr, *ParityList = nullptr, *SoftwareFlowList = nullptr;
  QGroupBox* HardwareFlowGroup = nullptr;
  QCheckBox *UseDTR = nullptr, *UseRTS = nullptr, *RequireDSR = nullptr, *RequireCTS = nullptr, *TurnDTROn = nullptr;
  QPlainTextEdit* RawData = nullptr;
  QPushButton *TrackingButton = nullptr, *LoggingButton = nullptr, *HelpButton = nullptr;
  QAction *TrackingAction = nullptr, *LoggingAction = nullptr;
  // The trip list's commands and its pop-up menu.
  QAction *DownloadAction = nullptr, *PlaybackAction = nullptr, *RenameAction = nullptr, *PropertiesAction = nullptr,
          *DetailsAction = nullptr, *FilterAction = nullptr, *ImportAction = nullptr, *ExportAction = nullptr,
          *SaveTripLogAction = nullptr, *CheckAllAction = nullptr, *UncheckAllAction = nullptr, *ToggleAllAction = nullptr, *CutAction = nullptr,
          *CopyKmlAction = nullptr, *CopyGpxAction = nullptr, *PasteAction = nullptr, *DeleteAction = nullptr,
          *DeleteAllAction = nullptr, *JoinAction = nullptr;
  QAction *VisibleAllAction = nullptr, *VisibleNoneAction = nullptr;
  QMenu *TripMenu = nullptr, *TypeMenu = nullptr, *PeriodMenu = nullptr, *CycleStartMenu = nullptr,
        *VisibilityMenu = nullptr, *VisibleSelectedMenu = nullptr, *CopyMenu = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QWidget* makePosition();
  QWidget* makeSatellites();
  QWidget* makeClocks();
  QWidget* makeTripLogs();
  QWidget* makeOptions();
  QWidget* makeSetup();
  void receiverTypeChanged();
  void interruptionChanged();
  void markOptionsChanged();
  void cycleStartEdited();
  void fillArteries();
  void fillIntersections(int keep);
  void enableSetupControls(int type);
  QTreeWidgetItem* rowOf(const TTripLog* log) const;
  void fillRow(QTreeWidgetItem* item, TTripLog* log);
  void makeTripActions();
  // The selected log, else the focused row's; nullptr when neither.
  TTripLog* selectedOrFocusedLog() const;
  void tripCheckChanged(QTreeWidgetItem* item);
  void playbackClick();
  bool eventFilter(QObject* watched, QEvent* event) override;

  GPSView& view_;
  // The pages the collector shows too.
  TGPSPositionLabels* positionLabels_ = nullptr;
  TGPSSatellitesPage* satellites_ = nullptr;
  TGPSSetupPage* setup_ = nullptr;
  TRawDataView* rawDataView_ = nullptr;
  QLabel* onceLabel_ = nullptr;
  double heading_ = 0.0;
  TDateTime shownCycleStart_ = 0.0;
  // The plan whose choices the Clocks page shows, and the number of plans
  // then: after a plan was removed its index may name another plan.
  int shownPlan_ = -1;
  size_t shownPlanCount_ = 0;
  uint32_t markColour_ = 0;
  bool filling_ = false;
  // The last click on the list toggled a check box.
  bool lastClickToggled_ = false;
};

}  // namespace wl
