#pragma once
// "Trip Log Plot Style": the plot type and title of one plot window and the
// seven fonts of its diagram's plots (title, legend, the axes' titles and
// labels, the intersection names). Apply is one undo step of the diagram.
#include "model/diagramrecords.h"

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace wl {

class TColorBox;
class TDiagramForm;
class TPlotForm;
class TTrueTypeIndicator;

class TTripPlotStyleForm : public QDialog {
  Q_OBJECT
public:
  // The owner plot may be nullptr: then only the diagram's fonts are edited.
  TTripPlotStyleForm(TPlotForm* plot, TDiagramForm* diagram, QWidget* parent = nullptr);
  ~TTripPlotStyleForm() override;

  static const char* const RegionNames[PlotFontCount];

  QTabWidget* Notebook = nullptr;
  QRadioButton *SpeedTypeButton = nullptr, *TimeTypeButton = nullptr;
  QRadioButton *AutoTitleButton = nullptr, *CustomTitleButton = nullptr;
  QPlainTextEdit *AutoTitleMemo = nullptr, *CustomTitleMemo = nullptr;
  QButtonGroup* RegionGroup = nullptr;
  QListWidget* FontNamesListBox = nullptr;
  QComboBox* FontSizeBox = nullptr;
  TColorBox* ColorBox = nullptr;
  QToolButton* StyleButtons[4] = {};  // bold, italic, underline, strikeout
  TTrueTypeIndicator* TrueTypeSign = nullptr;
  QLabel* SampleLabel = nullptr;
  QCheckBox* SaveAsDefaultBox = nullptr;
  QPushButton *OkButton = nullptr, *ApplyButton = nullptr, *CancelButton = nullptr;

  int Region() const { return region_; }
  // Stores the sample's font in the current region (when r differs) and
  // shows region r.
  void SelectRegion(int r);
  // The working copy of the seven fonts.
  const TPlotFonts& Fonts() const { return fonts_; }
  // Steps 1-4 of Apply (also run by OK).
  void Apply();

protected:
  void accept() override;

private:
  void familyChosen();
  void sizeChosen();
  void styleToggled();
  void showSample();

  TPlotForm* plot_ = nullptr;
  TDiagramForm* diagram_ = nullptr;
  TPlotFonts fonts_{};
  int region_ = -1;
  uint32_t sampleColor_ = 0;
};

}  // namespace wl
