#pragma once
// "Preferences": every preference of the program on nine pages, the report
// settings of the travel-time-and-delay report with its user-defined
// columns, and the configuration files. The controls are the working copy:
// Apply copies them into the settings, OK also stores them, Cancel drops
// what was not applied and puts the user columns back as they were.
#include "shell/preferencesedit.h"

#include <QByteArray>
#include <QDialog>
#include <QPushButton>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

namespace wl {

class TCheckGroupBox;
class TScaledSimpleField;

// A colour chooser button showing its colour ($00BBGGRR).
class TColorButton : public QPushButton {
  Q_OBJECT
public:
  explicit TColorButton(QWidget* parent = nullptr);
  uint32_t color() const { return color_; }
  void setColor(uint32_t color);
  // What a choice in the colour dialog does (tests call it directly).
  void choose(uint32_t color);

signals:
  void colorChosen(uint32_t color);

private:
  uint32_t color_ = 0;
};

class TOptionsDlg : public QDialog {
  Q_OBJECT
public:
  // `hooks` reach the main window (its actions, the pop-up's wording, the
  // trip-log point timer).
  explicit TOptionsDlg(QWidget* parent = nullptr, PreferencesApplyHooks hooks = {});
  ~TOptionsDlg() override;

  // The settings into the controls; unapplied edits are dropped.
  void FillControlsFromOptions();
  // The controls over `copy` (fields the dialog does not show stay).
  void ReadControls(PreferencesCopy& copy) const;
  // False (with the field refused) while an entry field holds invalid text.
  bool ApplyBtnClick();
  // Saves and merges configuration files.
  void SaveConfigFile();
  void MergeConfigFile();

  QTabWidget *PageControl = nullptr, *LayoutPages = nullptr, *TTandDPages = nullptr;
  QPushButton *OkBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr, *ApplyBtn = nullptr,
              *SaveConfigBtn = nullptr, *MergeConfigBtn = nullptr;

  // Offsets.
  QRadioButton *OffsetsBelowNames = nullptr, *OffsetNextToReferencePt = nullptr, *DontShowOffset = nullptr;
  TScaledSimpleField* OffsetLines = nullptr;
  QCheckBox *LabelOffsetWithLetter = nullptr, *ShowOffsetUnits = nullptr;
  // Splits.
  TCheckGroupBox* ShowSplits = nullptr;
  QCheckBox *ShowCrossStreetSplits = nullptr, *ShowMinimumSplits = nullptr, *ShowSplitUnits = nullptr,
            *ShowSplitsJustOnce = nullptr;
  QComboBox *SplitsLabel = nullptr, *SplitsDisplayValue = nullptr;
  // Volumes.
  TCheckGroupBox* ShowVolumes = nullptr;
  QCheckBox *ShowCrossStreetVolumes = nullptr, *ShowVolumesUnits = nullptr, *ShowVolumesJustOnce = nullptr;
  QComboBox* VolumesLabel = nullptr;
  // Bands.
  QCheckBox* ShowBandSpeeds = nullptr;
  TCheckGroupBox* ShowBandWidths = nullptr;
  QCheckBox *LabelBandWidths = nullptr, *ShowBandWidthUnits = nullptr, *ShowBandWidthArrow = nullptr;
  TScaledSimpleField* BandWidthDecimalPlaces = nullptr;
  QCheckBox *FillGreenBand = nullptr, *ShowSideStreetBandAccelCurve = nullptr, *ShowBandOnSplitCycles = nullptr,
            *ShowOneBandOnly = nullptr;
  // Time Grid.
  TScaledSimpleField *SecondsPerMark = nullptr, *SecondsPerMinorMark = nullptr;
  QCheckBox *ShowMinorMarker = nullptr, *ShowTimeMarkLabels = nullptr;
  QRadioButton *TickMarksRadioButton = nullptr, *GridLinesRadioButton = nullptr;
  TScaledSimpleField *MajorTickMarksThickness = nullptr, *MinorTickMarksThickness = nullptr,
                     *MajorGridLinesThickness = nullptr, *MinorGridLinesThickness = nullptr,
                     *T0LineThickness = nullptr;
  QLabel* ThicknessUnitLabel = nullptr;
  // Platoon Flows.
  QComboBox *SolidFlowFills = nullptr, *PlatoonFlowResolution = nullptr, *ContourFillStyle = nullptr;
  TScaledSimpleField* ContourSubIntervalCount = nullptr;
  QListWidget* SatFlowColorSchemeListBox = nullptr;
  // Misc.
  TScaledSimpleField *IntnNamesLines = nullptr, *DistanceLines = nullptr, *TravelTimeLines = nullptr;
  QCheckBox *ShowDistances = nullptr, *ShowTravelTimes = nullptr, *ShowDateAndTime = nullptr,
            *StandardVScale = nullptr, *StandardHScale = nullptr;
  // Trip Log Plots.
  TCheckGroupBox *ShowTripLogsInTitle = nullptr, *ShowTripLogRunsInLegend = nullptr;
  TScaledSimpleField *MaxTripLogInPlotTitle = nullptr, *MaxTripLogRunsInPlotLegend = nullptr;
  QCheckBox *ShowTripLogDateInTitle = nullptr, *ShowTripLogTimeInTitle = nullptr, *ShowTripLogDateInLegend = nullptr,
            *ShowTripLogTimeInLegend = nullptr, *ShowRunNumbersAlways = nullptr, *ShowTodaysDateInPlot = nullptr;
  // TT && D Report.
  TScaledSimpleField *StopSpeedThreshold = nullptr, *StartSpeedThreshold = nullptr, *BelowSpeed1 = nullptr,
                     *BelowSpeed2 = nullptr;
  QLabel *SpeedThresholdUnitLabel = nullptr, *TimeBelowUnitLabel = nullptr;
  QPlainTextEdit* AgencyTitleMemo = nullptr;
  QWidget* HtmlFormatButtonGroup = nullptr;
  QListWidget* IncludeInSummaryCheckListBox = nullptr;
  QListWidget* IncludedReportColumns = nullptr;
  QPushButton *CheckAllBtn = nullptr, *ClearAllColumnsBtn = nullptr, *NewColumnBtn = nullptr,
              *EditColumnBtn = nullptr, *DeleteColumnBtn = nullptr, *MoveUpBtn = nullptr, *MoveDownBtn = nullptr,
              *SaveColumnsBtn = nullptr, *MergeColumnsBtn = nullptr;
  // Printout.
  QCheckBox *ShowFileName = nullptr, *ShowVerticalScale = nullptr, *ShowHorizontalScale = nullptr;
  QComboBox* Orientation = nullptr;
  // Units of Measure.
  QComboBox *DistanceUnit = nullptr, *VehicleLengthUnit = nullptr, *DiagramSizeUnit = nullptr,
            *SpeedUnit = nullptr, *SplitUnit = nullptr, *OffsetUnit = nullptr, *DriveRule = nullptr;
  TScaledSimpleField *SplitDecimalPlaces = nullptr, *OffsetDecimalPlaces = nullptr;
  QPushButton *EnglishBtn = nullptr, *MetricBtn = nullptr;
  // Colors.
  QListWidget* DiagramRegion = nullptr;
  TColorButton* ColorBox = nullptr;
  QPushButton *SelectAllBtn = nullptr, *ClearAllBtn = nullptr;
  // Defaults.
  QComboBox *OffsetReference = nullptr, *BandAction = nullptr, *LeftPhaseSeq = nullptr, *ZoomScale = nullptr;
  QLabel *PhaseSeqLabel = nullptr, *VehicleLengthLabel = nullptr;
  TScaledSimpleField *FeetPerVehicle = nullptr, *StartUpLostTime = nullptr, *ClearanceLostTime = nullptr,
                     *YellowTime = nullptr, *AllRedTime = nullptr, *FlashingDontWalkTime = nullptr,
                     *DispersionFactor = nullptr, *DispersionTime = nullptr;
  // Desktop.
  QCheckBox *ShowToolbar = nullptr, *ShowStatusBar = nullptr, *ShowHints = nullptr, *BothRingsSumToCycleLength = nullptr,
            *ShowSatFlow = nullptr, *ShowFlatButtons = nullptr;
  TCheckGroupBox* ShowTripLogBalloons = nullptr;
  TScaledSimpleField* TripLogBalloonPause = nullptr;
  QPushButton* ExampleButton = nullptr;
  // Warnings.
  TCheckGroupBox* ShowWarnings = nullptr;
  QListWidget* WarningsList = nullptr;
  // File/Folder.
  QRadioButton *UseMostRecentFolder = nullptr, *UseSpecifiedFolder = nullptr;
  QLineEdit* SpecifiedFolder = nullptr;
  QPushButton* BrowseFolderButton = nullptr;
  QCheckBox *MakeBackupsOnOverwrite = nullptr, *LockFilesForWriteAccess = nullptr;
  // Google KML.
  TColorButton* SpeedColorBox[KMLEntriesEdited] = {};
  TScaledSimpleField* ColorUpperSpeed[KMLEntriesEdited - 1] = {};
  QLabel* SpeedLowerLabel[KMLEntriesEdited] = {};
  QLabel* Color0AltUpperSpeedLabel = nullptr;
  QCheckBox* IncludeTripLogPointNames = nullptr;

  // The Report Columns page's rows (tests).
  ReportColumnList& ColumnRows() { return *rows_; }
  QList<int> SelectedColumnRows() const;
  void SelectColumnRows(const QList<int>& rows);
  // The Report Columns page's commands.
  void NewColumn();
  void EditColumn();
  void DeleteColumns();
  void MoveColumn(bool up);
  void CheckAllColumns(bool checked);
  void SaveColumns();
  void MergeColumns();

  void done(int result) override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void createPages();
  QWidget* createLayoutPages();
  QWidget* createTTandDPages();
  QWidget* createUnitsPage();
  QWidget* createColorsPage();
  QWidget* createDefaultsPage();
  QWidget* createDesktopPage();
  QWidget* createFilePage();
  QWidget* createKMLPage();
  QWidget* createPrintoutPage();
  QWidget* createWarningsPage();
  void updateEnabling();
  void applyUnitScales();
  void unitsChanged();
  void driveRuleChanged();
  void rewordDriveRuleParts();
  void showRegionColor();
  void fillColumnRows();
  void updateColumnButtons();
  void rememberPages();
  int helpContext() const;
  void fillFloat(TScaledSimpleField* field, double value) const;
  void fillInteger(TScaledSimpleField* field, int64_t value) const;
  double readFloat(const TScaledSimpleField* field) const;
  int64_t readInteger(const TScaledSimpleField* field) const;
  void rescale(TScaledSimpleField* field, double factor) const;

  PreferencesApplyHooks hooks_;
  // The working colours of the Colors page and the report settings whose
  // column selections the standard rows edit.
  DiagramColorArray colors_{};
  TTandDOptionsRecord ttandd_{};
  std::unique_ptr<ReportColumnList> rows_;
  int focusedRegion_ = 0;
  bool filling_ = false;
  bool placementSaved_ = false;
  // The drive rule the form's texts are worded for, and the rule of the two
  // controls a change of the DriveRule combo rewords at once.
  int formRule_ = 0;
  int partsRule_ = 0;
  // The columns as they were when the dialog opened (or a merge stored
  // them): Cancel puts them back.
  QByteArray columnsAtOpen_;
  // A field gives back the value it was filled with while its text is the
  // one it was filled with.
  mutable std::map<const TScaledSimpleField*, std::pair<QString, double>> exact_;
};

// View > Preferences: the dialog, modal, freed afterwards.
void ShowPreferencesDialog(QWidget* parent, const PreferencesApplyHooks& hooks);

}  // namespace wl
