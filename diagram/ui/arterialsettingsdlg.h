#pragma once
// The "Diagram / Arterial" dialog: everything an arterial holds besides its
// intersections, on four pages. It shows and reads controls only; the store
// and its repairs are ArterialSettings' (model/arterialsettings.h).
#include "controls/ui/truetypeindicator.h"
#include "model/arterialsettings.h"

#include <QDialog>
#include <QWidget>

#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace wl {

class TDiagramForm;
class TScaledSimpleField;

class TArterialDiagramDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int HelpContext = 1;

  explicit TArterialDiagramDlg(QWidget* parent = nullptr);
  ~TArterialDiagramDlg() override;

  // The page shown when the dialog was last closed (application state).
  static int& ArterialDialogPage();

  void LoadFromDiagram(TDiagramForm* diagram);
  // Validates the "Forward" direction and stores; False when rejected.
  bool ApplyChanges();
  // The settings as the controls show them.
  ArterialSettings CurrentSettings();

  // The sizes the fonts page offers for a family: a smoothly scalable one
  // gets the 17 fixed sizes (scalable set), any other its own point sizes.
  static QStringList FontSizesFor(const QString& family, bool& scalable);

  void accept() override;
  void done(int result) override;

  // Controls, named as the dialog's pages name them.
  QTabWidget* ArterialDiagramNotebook = nullptr;
  QButtonGroup* TypeOfDiagram = nullptr;
  TScaledSimpleField *HeightEdit = nullptr, *WidthEdit = nullptr, *TopMargin = nullptr, *LeftMargin = nullptr;
  TScaledSimpleField *VScale = nullptr, *HScale = nullptr, *FeetPerVehicle = nullptr;
  TScaledSimpleField *DispersionFactor = nullptr, *DispersionTime = nullptr;
  QLabel *HScaleLabel = nullptr, *FeetPerVehicleLabel = nullptr;
  QCheckBox *CenterDiagramOnPage = nullptr, *AutoHScale = nullptr, *BothRingsAllCycles = nullptr;
  QComboBox* AutoVScale = nullptr;
  QLineEdit* NameOfDiagram = nullptr;
  QComboBox *OrientationOfRight = nullptr, *OffsetReference = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QGroupBox* DispersionBox = nullptr;
  // Per direction: 0 Right (forward), 1 Left (reverse).
  QComboBox* ShowFlow[2] = {};
  QLabel* ShowFlowLabel1[2] = {};
  QLabel* ShowFlowLabel2[2] = {};
  QCheckBox* OneWayCheckBox[2] = {};
  QCheckBox* ShowClippedBand[2] = {};
  QComboBox* UseBandSpeed[2] = {};
  QLabel* UseBandSpeedLabel[2] = {};
  QButtonGroup* FontRegionBox = nullptr;
  QListWidget* FontNamesListBox = nullptr;
  QComboBox* FontSizeBox = nullptr;
  QToolButton* StyleBtn[4] = {};  // B, I, U, S
  TTrueTypeIndicator* TrueTypePaintBox = nullptr;
  QLabel* SampleFontLabel = nullptr;
  QLabel* OrientationLabel = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr, *ApplyBtn = nullptr;

private:
  void buildPages();
  void showSettings(const ArterialSettings& s);
  void showLayout(const ArterialSettings& s);
  void readLayout(ArterialSettings& s);
  void typeOfDiagramClick();
  void centerDiagramOnPageClick();
  void oneWayCheckBoxClick(int direction);
  void orientationOfRightChange();
  void heightEditExit(bool fromCombo);
  void widthEditExit();
  void fontRegionBoxClick(int region);
  void fontNamesListBoxClick();
  void fontSizeBoxClick();
  void captureFontPage();
  void showSampleFont();

  // A field still showing the text it was loaded with keeps the exact value
  // (the text is rounded to its decimals).
  float fieldValue(const TScaledSimpleField* field, float loaded) const;
  // Refuses the first field holding text it cannot take; False then.
  bool fieldsHoldValues();
  bool layoutFieldsValid() const;
  void rememberShownTexts();

  TDiagramForm* diagram_ = nullptr;
  std::map<const TScaledSimpleField*, QString> shownTexts_;
  ArterialSettings loaded_;
  TLabelFonts fonts_{};
  int region_ = 0;
  bool modified_ = false;
  bool loading_ = false;
};

}  // namespace wl
