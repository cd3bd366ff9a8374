#pragma once
// "Collect GPS Coordinates": the collector's only window. It shows the spots
// collected so far and the file they go to, the receiver's position,
// satellites and raw data, and the receiver, sound and voice settings; the
// receiver, the settings record and the actions live in the data module.
#include "collector/gspmodule.h"

#include <QWidget>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace wl {

class TCheckGroupBox;
class TGPSPositionLabels;
class TGPSSatellitesPage;
class TGPSSetupPage;
class TRawDataView;

// The images of the module's actions, drawn here.
QIcon CollectorImage(int index);

class TPlotwickForm : public QWidget, public CollectorWindow {
  Q_OBJECT
public:
  explicit TPlotwickForm(TGSPModule& module, QWidget* parent = nullptr);
  ~TPlotwickForm() override;

  // The Help button's context: that of the active page.
  int HelpContext() const;
  // The Setup page's receiver type as the user chooses it.
  void GPSReceiverTypeChange(int type);
  void ShowSettings();
  // Leaving the file-name edit, or after browsing.
  void CoordFileNameExit();
  void BrowseFileBtnClick();
  // Asked for the coordinates file by BrowseFileBtnClick; empty: none chosen.
  // Tests script it; the save dialog otherwise.
  std::function<QString(const QString& start)> ChooseFile;

  // CollectorWindow.
  void storeSettings(TGPSConnectionRecord& record) override;
  void storeTrackingSound(TGPSConnectionRecord& record) override;
  void storeCoordinateSound(TGPSConnectionRecord& record) override;
  void selectPort(int port) override;
  void showStatus(const QString& text) override;
  void showPosition() override;
  void showChannelSummary() override;
  void showRawData() override;
  void trackingStopped() override;
  void showConnectionAction(const GPSActionCaption& caption) override;
  void showMicLevel(int level) override;
  void showCoordinates() override;

  QTabWidget* Pages = nullptr;
  QWidget *CoordinatesPage = nullptr, *PositionPage = nullptr, *SatellitesPage = nullptr, *OptionsPage = nullptr,
          *SetupPage = nullptr, *DiagnosticsPage = nullptr;
  QPlainTextEdit* CoordinatesMemo = nullptr;
  QLineEdit* CoordFileName = nullptr;
  QPushButton* BrowseFileBtn = nullptr;
  QLabel* StatusLabel = nullptr;
  TGPSPositionLabels* Position = nullptr;
  TGPSSatellitesPage* Satellites = nullptr;
  TCheckGroupBox* VoiceGroup = nullptr;
  QProgressBar* MicLevel = nullptr;
  QButtonGroup* AcknowledgeVoiceCommands = nullptr;
  QCheckBox *TrackingSound = nullptr, *CoordinateSound = nullptr;
  TGPSSetupPage* Setup = nullptr;
  TRawDataView* RawData = nullptr;
  QPushButton *ToggleButton = nullptr, *HelpButton = nullptr, *MarkSpotButton = nullptr;
  QAction *ToggleGPSConnection = nullptr, *EditAddMeasurement = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* makeCoordinates();
  QWidget* makeOptions();
  void AcknowledgeVoiceCommandsClick();
  void EnableVoiceRecognitionCheckBoxClick();

  TGSPModule& module_;
};

}  // namespace wl
