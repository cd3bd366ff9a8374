/*
 * Shows the Preferences dialog and moves settings between the program's options and the controls.
 * FillControlsFromOptions spreads a copy of the current preferences over the pages; Apply and OK
 * check the fields, let ReadControls write them over a fresh copy and hand that to
 * ApplyPreferences. exact_ pairs a number field's text with the value behind it, so that an
 * untouched field loses nothing to rounding, and filling_ quiets handlers while code sets the
 * controls. Column commands change the shared column collection at once, so Cancel restores it
 * from bytes taken at the opening.
 */
#include "shell/ui/optionsdlg.h"

#include "controls/ui/customcontrols.h"
#include "controls/ui/formplacement.h"
#include "expressions/reportexpressions.h"
#include "gps/ttanddsettings.h"
#include "gps/ui/reportexpressionform.h"
#include "gps/usercolumns.h"
#include "model/diagramwindow.h"
#include "model/tables.h"
#include "model/ui/drivingside_ui.h"
#include "model/units.h"
#include "platform/colorref.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "shell/configfiles.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace wl {

// ---- TColorButton ----

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
  setMinimumWidth(90);
  connect(this, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(ColorOfRef(color_), this);
    // A cancelled colour dialog returns an invalid colour; the button then keeps its colour and
    // sends no signal.
    if (c.isValid()) choose(RefOfColor(c));
  });
}

// Sets the colour without a signal, so that filling the dialog or moving to another region is not
// taken for a choice of the user. choose() is the path that also reports.
void TColorButton::setColor(uint32_t color) {
  color_ = color;
  QPixmap swatch(40, 14);
  swatch.fill(ColorOfRef(color));
  setIcon(QIcon(swatch));
  setIconSize(swatch.size());
}

void TColorButton::choose(uint32_t color) {
  setColor(color);
  emit colorChosen(color);
}

namespace {

// What the dialog remembers for the run: the pages last shown.
struct OptionsPages {
  int Top = 0;
  int Layout = 0;
  int TTandD = 0;
};
// One static record serves all dialogs of the run: done() writes it through rememberPages, and the
// next constructor reads it. It starts at the first page of each tab set.
OptionsPages& rememberedPages() {
  static OptionsPages pages;
  return pages;
}

constexpr int DefaultHelpContext = 41;

TScaledSimpleField* intField(QWidget* parent, const QString& name, int low, int high) {
  auto* f = new TScaledSimpleField(SimpleFieldType::sftInteger, parent);
  f->setObjectName(name);
  f->setRange(low, high);
  f->setMaximumWidth(80);
  return f;
}

// Leaves the range unset. The pages set it for fields with a fixed unit; for those whose unit can
// change, applyUnitScales recognises the unset range by its upper end of 0 and gives the first
// one.
TScaledSimpleField* floatField(QWidget* parent, const QString& name, int decimals) {
  auto* f = new TScaledSimpleField(SimpleFieldType::sftDouble, parent);
  f->setObjectName(name);
  f->setDecimals(decimals);
  f->setMaximumWidth(100);
  return f;
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}

QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  return c;
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  return r;
}

TCheckGroupBox* checkGroup(QWidget* parent, const QString& name, const QString& caption) {
  auto* g = new TCheckGroupBox(parent);
  g->setObjectName(name);
  g->setCaption(caption);
  return g;
}

// A form row: the label leads to the field, so messages name it.
void addRow(QFormLayout* form, const QString& caption, QWidget* field) {
  auto* label = new QLabel(caption);
  label->setBuddy(field);
  form->addRow(label, field);
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default by nature, so Enter would press the one with the
  // focus or the next in line. Switched off here, Enter stays with OK, which the constructor makes
  // the default.
  b->setAutoDefault(false);
  return b;
}

bool bit(unsigned flags, unsigned mask) { return (flags & mask) != 0; }
template <typename T>
void setBit(T& flags, unsigned mask, bool on) {
  // The other bits stay as they are: clearing mask 4 in 5 leaves 1. The cast brings the result
  // back to the width of the flags, since the operators work on a wider integer.
  flags = on ? T(flags | mask) : T(flags & ~mask);
}

// A stored value outside the list selects nothing instead of a wrong item. A stored 7 in a list of
// three shows an empty combo, and comboValue later gives the 7 back unless the user has chosen an
// item.
void setComboIndex(QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1); }
// A combo showing no item (a stored value outside its list) keeps the value.
uint8_t comboValue(const QComboBox* c, uint8_t kept) {
  return c->currentIndex() < 0 ? kept : uint8_t(c->currentIndex());
}

}  // namespace


// ---- exact values ----

void TOptionsDlg::fillFloat(TScaledSimpleField* f, double value) const {
  f->SetUnscaledFloat(value);
  // The text is taken after the field has formatted it, because readFloat compares with just this
  // text. If 2.27 shows as 2.3, the pair is "2.3" and 2.27.
  exact_[f] = {f->text(), value};
}

void TOptionsDlg::fillInteger(TScaledSimpleField* f, int64_t value) const {
  f->SetUnscaledInteger(value);
  // The map holds doubles for both kinds of field; a double keeps whole numbers exactly up to 2 to
  // the power of 53, so an integer setting comes back unchanged.
  exact_[f] = {f->text(), double(value)};
}

// While the text is still the one that was filled in, the remembered value is returned and not the
// rounded number on show: 2.27 shown as 2.3 reads back as 2.27. After an edit to 2.5 the texts
// differ and the field's own number counts. The comparison is by text, so typing the same text
// again also counts as untouched.
double TOptionsDlg::readFloat(const TScaledSimpleField* f) const {
  const auto it = exact_.find(f);
  if (it != exact_.end() && it->second.first == f->text()) return it->second.second;
  return f->GetUnscaledFloat();
}

// The same rule as readFloat, with the remembered double turned back into an integer.
int64_t TOptionsDlg::readInteger(const TScaledSimpleField* f) const {
  const auto it = exact_.find(f);
  if (it != exact_.end() && it->second.first == f->text()) return int64_t(it->second.second);
  return f->GetUnscaledInteger();
}

// Shows a field's value in another unit. Range and value are first brought to the unscaled unit
// with the old factor and then set with the new one, so the quantity stays and its number changes.
// With the factor going from 1 to 0.5, a range of 0 to 1000 becomes 0 to 500 and a value of 20
// shows as 10.
void TOptionsDlg::rescale(TScaledSimpleField* f, double factor) const {
  const auto it = exact_.find(f);
  // Settled before the text changes; afterwards the comparison with the remembered text would fail
  // for every field whose number changes.
  const bool untouched = it != exact_.end() && it->second.first == f->text();
  const bool valid = f->isValidValue();
  // Must be read before setScaleFactor: an edited field works its unscaled value out from the text
  // and the factor in force.
  const double value = readFloat(f);
  const long double low = f->rangeLow() / f->scaleFactor(), high = f->rangeHigh() / f->scaleFactor();
  f->setScaleFactor(factor);
  f->setRange(low * factor, high * factor);
  if (!valid) return;  // the invalid text stays for the check to refuse
  f->SetUnscaledFloat(value);
  // Only an untouched field gets a new pair, with the same exact value under its new text. However
  // often the unit is switched to and fro, such a field does not drift. An edited field goes on
  // being read from its text.
  if (untouched) exact_[f] = {f->text(), value};
}

// ---- construction ----

TOptionsDlg::TOptionsDlg(QWidget* parent, PreferencesApplyHooks hooks) : QDialog(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("OptionsDlg"));
  setWindowTitle(QStringLiteral("Preferences"));
  // The dialog's working copy of the report settings. Checks in the column list are collected in
  // its Columns, and ReadControls copies them from there, so an unapplied check does not reach the
  // program's options.
  ttandd_ = TTandDOptions();
  rows_ = std::make_unique<ReportColumnList>(ttandd_, UserColumnCollection());
  createPages();

  auto* buttons = new QHBoxLayout;
  SaveConfigBtn = button(this, QStringLiteral("SaveConfigFileAction"), QStringLiteral("Save..."));
  MergeConfigBtn = button(this, QStringLiteral("LoadConfigFileAction"), QStringLiteral("Merge..."));
  buttons->addWidget(SaveConfigBtn);
  buttons->addWidget(MergeConfigBtn);
  buttons->addStretch(1);
  OkBtn = button(this, QStringLiteral("OkBtn"), QStringLiteral("OK"));
  OkBtn->setDefault(true);
  CancelBtn = button(this, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
  HelpBtn = button(this, QStringLiteral("HelpBtn"), QStringLiteral("Help"));
  ApplyBtn = button(this, QStringLiteral("ApplyBtn"), QStringLiteral("&Apply"));
  for (QPushButton* b : {OkBtn, CancelBtn, HelpBtn, ApplyBtn}) buttons->addWidget(b);
  auto* main = new QVBoxLayout(this);
  main->addWidget(PageControl, 1);
  main->addLayout(buttons);

  // accept and reject both end in done(), which is where applying, storing and undoing happen; the
  // buttons need no handlers of their own for that.
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { helpViewer().showContext(helpContext()); });
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
  connect(SaveConfigBtn, &QPushButton::clicked, this, [this] { SaveConfigFile(); });
  connect(MergeConfigBtn, &QPushButton::clicked, this, [this] { MergeConfigFile(); });

  // FormCreate: placement, the pages last shown, the report settings as
  // stored, the controls.
  RestoreFormPlacement(QStringLiteral("Preferences"), this);
  PageControl->setCurrentIndex(rememberedPages().Top);
  LayoutPages->setCurrentIndex(rememberedPages().Layout);
  TTandDPages->setCurrentIndex(rememberedPages().TTandD);
  // Comes before the fill, which shows the report settings in force at that moment.
  RestoreTTandDSettings();
  // The state to which Cancel returns the user's columns. It has to be taken before the first
  // column command can run, since those commands work on the shared collection itself.
  // MergeConfigFile moves this state forward when a merge changed the columns.
  columnsAtOpen_ = UserColumnCollection().SaveToBytes();
  FillControlsFromOptions();
}

TOptionsDlg::~TOptionsDlg() = default;

void TOptionsDlg::createPages() {
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // Every page's tab in sight: the dialog is as wide as its tabs.
  PageControl->setUsesScrollButtons(false);
  // The order of these calls is relied on elsewhere: helpContext picks its topic by page number,
  // ApplyBtnClick knows the Colors page as number 3, and the remembered page is a plain index. A
  // page put in between needs those numbers changed too.
  PageControl->addTab(createLayoutPages(), QStringLiteral("Layout"));
  PageControl->addTab(createPrintoutPage(), QStringLiteral("Printout"));
  PageControl->addTab(createUnitsPage(), QStringLiteral("Units of Measure"));
  PageControl->addTab(createColorsPage(), QStringLiteral("Colors"));
  PageControl->addTab(createDefaultsPage(), QStringLiteral("Defaults"));
  PageControl->addTab(createDesktopPage(), QStringLiteral("Desktop"));
  PageControl->addTab(createWarningsPage(), QStringLiteral("Warnings"));
  PageControl->addTab(createFilePage(), QStringLiteral("File/Folder"));
  PageControl->addTab(createKMLPage(), QStringLiteral("Google KML"));
  // The Colors page remembers its focused region while it is away.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
    // A current row of -1 means no focused region and must not replace the remembered one.
    if (DiagramRegion->currentRow() >= 0) focusedRegion_ = DiagramRegion->currentRow();
  });
}

// Builds the tabs without a parent; addTab hands each page to its tab widget, which then owns it.
// The same holds for the other page builders.
QWidget* TOptionsDlg::createLayoutPages() {
  LayoutPages = new QTabWidget;
  LayoutPages->setObjectName(QStringLiteral("LayoutPages"));
  LayoutPages->setUsesScrollButtons(false);

  // Offsets.
  auto* offsets = new QWidget;
  auto* ol = new QFormLayout(offsets);
  // The three radio buttons share one parent, and Qt makes such buttons exclude each other. Moving
  // one to another parent would take it out of the group.
  OffsetsBelowNames = radio(offsets, QStringLiteral("OffsetsBelowNames"), QStringLiteral("Show offsets below the intersection names"));
  OffsetNextToReferencePt = radio(offsets, QStringLiteral("OffsetNextToReferencePt"), QStringLiteral("Show offsets next to the reference points"));
  DontShowOffset = radio(offsets, QStringLiteral("DontShowOffset"), QStringLiteral("Don't show offsets"));
  ol->addRow(OffsetsBelowNames);
  OffsetLines = intField(offsets, QStringLiteral("OffsetLines"), 1, 9);
  addRow(ol, QStringLiteral("Offset text &lines:"), OffsetLines);
  ol->addRow(OffsetNextToReferencePt);
  LabelOffsetWithLetter = check(offsets, QStringLiteral("LabelOffsetWithLetter"), QStringLiteral("Label the offsets with \"OS\""));
  ol->addRow(LabelOffsetWithLetter);
  ol->addRow(DontShowOffset);
  ShowOffsetUnits = check(offsets, QStringLiteral("ShowOffsetUnits"), QStringLiteral("Show offset units"));
  ol->addRow(ShowOffsetUnits);
  // A change of choice sends toggled twice, from the button going off and from the one coming on.
  // updateEnabling works from the states alone, so the second run merely sets the final picture.
  for (QRadioButton* r : {OffsetsBelowNames, OffsetNextToReferencePt, DontShowOffset})
    connect(r, &QRadioButton::toggled, this, [this] { updateEnabling(); });
  LayoutPages->addTab(offsets, QStringLiteral("Offsets"));

  // Splits.
  auto* splits = new QWidget;
  auto* sl = new QVBoxLayout(splits);
  ShowSplits = checkGroup(splits, QStringLiteral("ShowSplits"), QStringLiteral("Show splits"));
  auto* sg = new QVBoxLayout(ShowSplits);
  sg->setContentsMargins(12, 20, 8, 8);
  ShowCrossStreetSplits = check(ShowSplits, QStringLiteral("ShowCrossStreetSplits"), QStringLiteral("Show cross-street splits"));
  ShowMinimumSplits = check(ShowSplits, QStringLiteral("ShowMinimumSplits"), QStringLiteral("Show minimum splits"));
  ShowSplitUnits = check(ShowSplits, QStringLiteral("ShowSplitUnits"), QStringLiteral("Show split units"));
  ShowSplitsJustOnce = check(ShowSplits, QStringLiteral("ShowSplitsJustOnce"), QStringLiteral("Show splits just once"));
  for (QWidget* w : {ShowCrossStreetSplits, ShowMinimumSplits, ShowSplitUnits, ShowSplitsJustOnce}) sg->addWidget(w);
  sl->addWidget(ShowSplits);
  auto* sf = new QFormLayout;
  // The position in the list is the number that is stored: Arrows is 0, Phase Numbers is 3. A new
  // entry belongs at the end, or settings already stored would change their meaning. This goes for
  // the other combos filled and read by index as well.
  SplitsLabel = combo(splits, QStringLiteral("SplitsLabel"),
                      {QStringLiteral("Arrows"), QStringLiteral("Short Letters"), QStringLiteral("Long Letters"),
                       QStringLiteral("Phase Numbers")});
  SplitsDisplayValue = combo(splits, QStringLiteral("SplitsDisplayValue"),
                             {QStringLiteral("Total Split"), QStringLiteral("Green + Yellow"), QStringLiteral("Green")});
  addRow(sf, QStringLiteral("Split &labels:"), SplitsLabel);
  addRow(sf, QStringLiteral("Split &value shown:"), SplitsDisplayValue);
  sl->addLayout(sf);
  sl->addStretch(1);
  LayoutPages->addTab(splits, QStringLiteral("Splits"));

  // Volumes.
  auto* volumes = new QWidget;
  auto* vl = new QVBoxLayout(volumes);
  ShowVolumes = checkGroup(volumes, QStringLiteral("ShowVolumes"), QStringLiteral("Show volumes"));
  auto* vg = new QVBoxLayout(ShowVolumes);
  vg->setContentsMargins(12, 20, 8, 8);
  ShowCrossStreetVolumes = check(ShowVolumes, QStringLiteral("ShowCrossStreetVolumes"), QStringLiteral("Show cross-street volumes"));
  ShowVolumesUnits = check(ShowVolumes, QStringLiteral("ShowVolumesUnits"), QStringLiteral("Show volume units"));
  ShowVolumesJustOnce = check(ShowVolumes, QStringLiteral("ShowVolumesJustOnce"), QStringLiteral("Show volumes just once"));
  for (QWidget* w : {ShowCrossStreetVolumes, ShowVolumesUnits, ShowVolumesJustOnce}) vg->addWidget(w);
  vl->addWidget(ShowVolumes);
  auto* vf = new QFormLayout;
  VolumesLabel = combo(volumes, QStringLiteral("VolumesLabel"),
                       {QStringLiteral("Arrows"), QStringLiteral("Short Letters"), QStringLiteral("Long Letters")});
  addRow(vf, QStringLiteral("Volume &labels:"), VolumesLabel);
  vl->addLayout(vf);
  vl->addStretch(1);
  LayoutPages->addTab(volumes, QStringLiteral("Volumes"));

  // Bands.
  auto* bands = new QWidget;
  auto* bl = new QVBoxLayout(bands);
  ShowBandSpeeds = check(bands, QStringLiteral("ShowBandSpeeds"), QStringLiteral("Show band speeds"));
  bl->addWidget(ShowBandSpeeds);
  ShowBandWidths = checkGroup(bands, QStringLiteral("ShowBandWidths"), QStringLiteral("Show band widths"));
  auto* bg = new QFormLayout(ShowBandWidths);
  bg->setContentsMargins(12, 20, 8, 8);
  LabelBandWidths = check(ShowBandWidths, QStringLiteral("LabelBandWidths"), QStringLiteral("Label band widths with \"BW\""));
  ShowBandWidthUnits = check(ShowBandWidths, QStringLiteral("ShowBandWidthUnits"), QStringLiteral("Show band width units"));
  ShowBandWidthArrow = check(ShowBandWidths, QStringLiteral("ShowBandWidthArrow"), QStringLiteral("Show band width arrow"));
  bg->addRow(LabelBandWidths);
  bg->addRow(ShowBandWidthUnits);
  bg->addRow(ShowBandWidthArrow);
  BandWidthDecimalPlaces = intField(ShowBandWidths, QStringLiteral("BandWidthDecimalPlaces"), 0, 7);
  addRow(bg, QStringLiteral("&Decimal places:"), BandWidthDecimalPlaces);
  bl->addWidget(ShowBandWidths);
  FillGreenBand = check(bands, QStringLiteral("FillGreenBand"), QStringLiteral("Fill green bands"));
  ShowSideStreetBandAccelCurve = check(bands, QStringLiteral("ShowSideStreetBandAccelCurve"),
                                       QStringLiteral("Show acceleration curves of side-street bands"));
  ShowBandOnSplitCycles = check(bands, QStringLiteral("ShowBandOnSplitCycles"), QStringLiteral("Show bands on separate cycles"));
  ShowOneBandOnly = check(bands, QStringLiteral("ShowOneBandOnly"), QStringLiteral("Show one band per direction only"));
  for (QWidget* w : {FillGreenBand, ShowSideStreetBandAccelCurve, ShowBandOnSplitCycles, ShowOneBandOnly}) bl->addWidget(w);
  bl->addStretch(1);
  LayoutPages->addTab(bands, QStringLiteral("Bands"));

  // Time Grid.
  auto* grid = new QWidget;
  auto* gl = new QFormLayout(grid);
  SecondsPerMark = intField(grid, QStringLiteral("SecondsPerMark"), 1, 999);
  addRow(gl, QStringLiteral("&Seconds per time mark:"), SecondsPerMark);
  ShowMinorMarker = check(grid, QStringLiteral("ShowMinorMarker"), QStringLiteral("Show minor time marks"));
  gl->addRow(ShowMinorMarker);
  // The lower limit of 1 matters: ReadControls stores the number with a minus sign when the minor
  // marks are off, and a 0 could not carry that sign.
  SecondsPerMinorMark = intField(grid, QStringLiteral("SecondsPerMinorMark"), 1, 999);
  addRow(gl, QStringLiteral("Seconds per &minor mark:"), SecondsPerMinorMark);
  ShowTimeMarkLabels = check(grid, QStringLiteral("ShowTimeMarkLabels"), QStringLiteral("Label the time marks"));
  gl->addRow(ShowTimeMarkLabels);
  TickMarksRadioButton = radio(grid, QStringLiteral("TickMarksRadioButton"), QStringLiteral("Tick marks"));
  GridLinesRadioButton = radio(grid, QStringLiteral("GridLinesRadioButton"), QStringLiteral("Grid lines"));
  gl->addRow(TickMarksRadioButton, GridLinesRadioButton);
  ThicknessUnitLabel = new QLabel(grid);
  ThicknessUnitLabel->setObjectName(QStringLiteral("ThicknessUnitLabel"));
  gl->addRow(ThicknessUnitLabel);
  // These five fields get no range here; applyUnitScales sets it at the first fill and afterwards
  // keeps it in step with the size unit.
  MajorTickMarksThickness = floatField(grid, QStringLiteral("MajorTickMarksThickness"), 4);
  MinorTickMarksThickness = floatField(grid, QStringLiteral("MinorTickMarksThickness"), 4);
  MajorGridLinesThickness = floatField(grid, QStringLiteral("MajorGridLinesThickness"), 4);
  MinorGridLinesThickness = floatField(grid, QStringLiteral("MinorGridLinesThickness"), 4);
  T0LineThickness = floatField(grid, QStringLiteral("T0LineThickness"), 4);
  addRow(gl, QStringLiteral("Major tick mark thickness:"), MajorTickMarksThickness);
  addRow(gl, QStringLiteral("Minor tick mark thickness:"), MinorTickMarksThickness);
  addRow(gl, QStringLiteral("Major grid line thickness:"), MajorGridLinesThickness);
  addRow(gl, QStringLiteral("Minor grid line thickness:"), MinorGridLinesThickness);
  addRow(gl, QStringLiteral("Time zero line thickness:"), T0LineThickness);
  // The element type is written out because the list mixes a check box with radio buttons, and no
  // common type could be deduced from them.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ShowMinorMarker, TickMarksRadioButton, GridLinesRadioButton})
    connect(b, &QAbstractButton::toggled, this, [this] { updateEnabling(); });
  LayoutPages->addTab(grid, QStringLiteral("Time Grid"));

  // Platoon Flows.
  auto* flows = new QWidget;
  auto* fl = new QFormLayout(flows);
  SolidFlowFills = combo(flows, QStringLiteral("SolidFlowFills"), {QStringLiteral("Dot Patterns"), QStringLiteral("Solid Fills")});
  PlatoonFlowResolution = combo(flows, QStringLiteral("PlatoonFlowResolution"),
                                {QStringLiteral("Smooth Contours"), QStringLiteral("Time-space Blocks")});
  ContourFillStyle = combo(flows, QStringLiteral("ContourFillStyle"),
                           {QStringLiteral("Single"), QStringLiteral("Gradient"), QStringLiteral("Gradient Color-to-Black")});
  ContourSubIntervalCount = intField(flows, QStringLiteral("ContourSubIntervalCount"), 1, 255);
  addRow(fl, QStringLiteral("&Fills:"), SolidFlowFills);
  addRow(fl, QStringLiteral("&Resolution:"), PlatoonFlowResolution);
  addRow(fl, QStringLiteral("&Contour colouring:"), ContourFillStyle);
  addRow(fl, QStringLiteral("&Sub-colours per contour:"), ContourSubIntervalCount);
  for (QComboBox* c : {SolidFlowFills, PlatoonFlowResolution, ContourFillStyle})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { updateEnabling(); });
  SatFlowColorSchemeListBox = new QListWidget(flows);
  SatFlowColorSchemeListBox->setObjectName(QStringLiteral("SatFlowColorSchemeListBox"));
  SatFlowColorSchemeListBox->setMaximumHeight(110);
  fl->addRow(new QLabel(QStringLiteral("Saturation flow colours:")), SatFlowColorSchemeListBox);
  auto* schemes = new QHBoxLayout;
  // The position is turned straight into a SaturationFlowScheme in the handler, so the names must
  // stand in the order of that enumeration's values.
  const char* const schemeNames[3] = {"Default", "Rainbow", "Grayscale"};
  for (int s = 0; s < 3; ++s) {
    QPushButton* b = button(flows, QStringLiteral("SatFlow%1Btn").arg(QLatin1String(schemeNames[s])),
                            QString::fromLatin1(schemeNames[s]));
    connect(b, &QPushButton::clicked, this, [this, s] {
      // Changes the dialog's colour table only; the diagrams get the scheme at Apply. The refresh
      // afterwards repaints the swatches and also the colour button, whose region may be one of
      // those changed.
      ApplySaturationFlowScheme(colors_, SaturationFlowScheme(s));
      showRegionColor();
    });
    schemes->addWidget(b);
  }
  fl->addRow(schemes);
  LayoutPages->addTab(flows, QStringLiteral("Platoon Flows"));

  // Misc.
  auto* misc = new QWidget;
  auto* ml = new QFormLayout(misc);
  IntnNamesLines = intField(misc, QStringLiteral("IntnNamesLines"), 1, 9);
  addRow(ml, QStringLiteral("Intersection &name lines:"), IntnNamesLines);
  ShowDistances = check(misc, QStringLiteral("ShowDistances"), QStringLiteral("Show distances"));
  DistanceLines = intField(misc, QStringLiteral("DistanceLines"), 1, 9);
  ml->addRow(ShowDistances, DistanceLines);
  ShowTravelTimes = check(misc, QStringLiteral("ShowTravelTimes"), QStringLiteral("Show travel times"));
  TravelTimeLines = intField(misc, QStringLiteral("TravelTimeLines"), 1, 9);
  ml->addRow(ShowTravelTimes, TravelTimeLines);
  // These two fields stand beside a check box and have no label leading to them, so the caption
  // gives messages a name for them.
  DistanceLines->setCaption(QStringLiteral("Distance lines"));
  TravelTimeLines->setCaption(QStringLiteral("Travel time lines"));
  ShowDateAndTime = check(misc, QStringLiteral("ShowDateAndTime"), QStringLiteral("Show date and time"));
  StandardVScale = check(misc, QStringLiteral("StandardVScale"), QStringLiteral("Standard vertical scales"));
  StandardHScale = check(misc, QStringLiteral("StandardHScale"), QStringLiteral("Standard horizontal scales"));
  for (QWidget* w : {ShowDateAndTime, StandardVScale, StandardHScale}) ml->addRow(w);
  for (QCheckBox* c : {ShowDistances, ShowTravelTimes})
    connect(c, &QCheckBox::toggled, this, [this] { updateEnabling(); });
  LayoutPages->addTab(misc, QStringLiteral("Misc."));

  // Trip Log Plots.
  auto* plots = new QWidget;
  auto* pl = new QVBoxLayout(plots);
  ShowTripLogsInTitle = checkGroup(plots, QStringLiteral("ShowTripLogsInTitle"), QStringLiteral("Show the trip logs in the title"));
  auto* tg = new QFormLayout(ShowTripLogsInTitle);
  tg->setContentsMargins(12, 20, 8, 8);
  MaxTripLogInPlotTitle = intField(ShowTripLogsInTitle, QStringLiteral("MaxTripLogInPlotTitle"), 0, 999);
  addRow(tg, QStringLiteral("At most:"), MaxTripLogInPlotTitle);
  ShowTripLogDateInTitle = check(ShowTripLogsInTitle, QStringLiteral("ShowTripLogDateInTitle"), QStringLiteral("Show dates"));
  ShowTripLogTimeInTitle = check(ShowTripLogsInTitle, QStringLiteral("ShowTripLogTimeInTitle"), QStringLiteral("Show start times"));
  tg->addRow(ShowTripLogDateInTitle);
  tg->addRow(ShowTripLogTimeInTitle);
  pl->addWidget(ShowTripLogsInTitle);
  ShowTripLogRunsInLegend = checkGroup(plots, QStringLiteral("ShowTripLogRunsInLegend"), QStringLiteral("Show the runs in the legend"));
  auto* lg = new QFormLayout(ShowTripLogRunsInLegend);
  lg->setContentsMargins(12, 20, 8, 8);
  MaxTripLogRunsInPlotLegend = intField(ShowTripLogRunsInLegend, QStringLiteral("MaxTripLogRunsInPlotLegend"), 0, 999);
  addRow(lg, QStringLiteral("At most:"), MaxTripLogRunsInPlotLegend);
  ShowTripLogDateInLegend = check(ShowTripLogRunsInLegend, QStringLiteral("ShowTripLogDateInLegend"), QStringLiteral("Show dates"));
  ShowTripLogTimeInLegend = check(ShowTripLogRunsInLegend, QStringLiteral("ShowTripLogTimeInLegend"), QStringLiteral("Show start times"));
  ShowRunNumbersAlways = check(ShowTripLogRunsInLegend, QStringLiteral("ShowRunNumbersAlways"), QStringLiteral("Always show run numbers"));
  for (QWidget* w : {ShowTripLogDateInLegend, ShowTripLogTimeInLegend, ShowRunNumbersAlways}) lg->addRow(w);
  pl->addWidget(ShowTripLogRunsInLegend);
  ShowTodaysDateInPlot = check(plots, QStringLiteral("ShowTodaysDateInPlot"), QStringLiteral("Show today's date in the plot"));
  pl->addWidget(ShowTodaysDateInPlot);
  pl->addStretch(1);
  LayoutPages->addTab(plots, QStringLiteral("Trip Log Plots"));

  // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
  LayoutPages->addTab(createTTandDPages(), QStringLiteral("TT && D Report"));
  return LayoutPages;
}

QWidget* TOptionsDlg::createTTandDPages() {
  TTandDPages = new QTabWidget;
  TTandDPages->setObjectName(QStringLiteral("TTandDPages"));

  auto* general = new QWidget;
  auto* gl = new QVBoxLayout(general);
  auto* speeds = new QGridLayout;
  StopSpeedThreshold = floatField(general, QStringLiteral("StopSpeedThreshold"), 1);
  StartSpeedThreshold = floatField(general, QStringLiteral("StartSpeedThreshold"), 1);
  BelowSpeed1 = floatField(general, QStringLiteral("BelowSpeed1"), 1);
  BelowSpeed2 = floatField(general, QStringLiteral("BelowSpeed2"), 1);
  SpeedThresholdUnitLabel = new QLabel(general);
  SpeedThresholdUnitLabel->setObjectName(QStringLiteral("SpeedThresholdUnitLabel"));
  TimeBelowUnitLabel = new QLabel(general);
  TimeBelowUnitLabel->setObjectName(QStringLiteral("TimeBelowUnitLabel"));
  // Makes a label whose shortcut letter moves the focus to the field beside it. addRow does the
  // same for form layouts, but this is a grid.
  auto label = [](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
  };
  speeds->addWidget(label(QStringLiteral("A \"Stop\" begins &below:"), StopSpeedThreshold), 0, 0);
  speeds->addWidget(StopSpeedThreshold, 0, 1);
  speeds->addWidget(label(QStringLiteral("and ends a&bove:"), StartSpeedThreshold), 0, 2);
  speeds->addWidget(StartSpeedThreshold, 0, 3);
  speeds->addWidget(SpeedThresholdUnitLabel, 0, 4);
  speeds->addWidget(label(QStringLiteral("Time below speed &1:"), BelowSpeed1), 1, 0);
  speeds->addWidget(BelowSpeed1, 1, 1);
  speeds->addWidget(label(QStringLiteral("Time below speed &2:"), BelowSpeed2), 1, 2);
  speeds->addWidget(BelowSpeed2, 1, 3);
  speeds->addWidget(TimeBelowUnitLabel, 1, 4);
  gl->addLayout(speeds);
  gl->addWidget(new QLabel(QStringLiteral("Agency title (HTML):")));
  AgencyTitleMemo = new QPlainTextEdit(general);
  AgencyTitleMemo->setObjectName(QStringLiteral("AgencyTitleMemo"));
  gl->addWidget(AgencyTitleMemo, 1);
  HtmlFormatButtonGroup = new QWidget(general);
  HtmlFormatButtonGroup->setObjectName(QStringLiteral("HtmlFormatButtonGroup"));
  auto* hl = new QGridLayout(HtmlFormatButtonGroup);
  hl->setContentsMargins(0, 0, 0, 0);
  const QStringList captions = AgencyTitleButtonCaptions();
  for (int b = 0; b < AgencyTitleButtonCount; ++b) {
    QPushButton* pb = button(HtmlFormatButtonGroup, QStringLiteral("HtmlFormat%1").arg(b), captions[b]);
    pb->setToolTip(AgencyTitleButtonTag(b));
    connect(pb, &QPushButton::clicked, this, [this, b] {
      // The handler works on the selection, or on the bare caret when nothing is selected: a
      // selection from 4 to 9 goes over as start 4 and length 5, a caret alone as length 0.
      QTextCursor cursor = AgencyTitleMemo->textCursor();
      const int start = cursor.selectionStart();
      const AgencyTitleEdit e =
          FormatAgencyTitle(AgencyTitleMemo->toPlainText(), start, cursor.selectionEnd() - start, b);
      AgencyTitleMemo->setPlainText(e.Text);
      // Replacing the whole text loses the old cursor position, so a new cursor is fetched and put
      // where the edit wants the caret. The focus then goes back from the button to the text, so
      // that typing can go on.
      cursor = AgencyTitleMemo->textCursor();
      cursor.setPosition(e.Caret);
      AgencyTitleMemo->setTextCursor(cursor);
      AgencyTitleMemo->setFocus();
    });
    // Seven buttons to a row: index 9 would stand in row 1, column 2.
    hl->addWidget(pb, b / 7, b % 7);
  }
  gl->addWidget(HtmlFormatButtonGroup);
  // The Google KML page quotes the start speed in a sentence and has to follow the typing.
  // textEdited reports typing but not texts set by code; FillControlsFromOptions and unitsChanged
  // therefore update that label themselves. The label is made by a later page builder, which is in
  // time because nobody can type before the constructor has ended.
  connect(StartSpeedThreshold, &QLineEdit::textEdited, this, [this] {
    Color0AltUpperSpeedLabel->setText(KMLStopLabel(Color0AltUpperSpeedLabel->text(), StartSpeedThreshold->text(),
                                                   SpeedUnitName(SpeedUnit->currentIndex())));
  });
  TTandDPages->addTab(general, QStringLiteral("General"));

  auto* summary = new QWidget;
  auto* sl = new QVBoxLayout(summary);
  IncludeInSummaryCheckListBox = new QListWidget(summary);
  IncludeInSummaryCheckListBox->setObjectName(QStringLiteral("IncludeInSummaryCheckListBox"));
  for (const QString& caption : SummaryItemCaptions()) {
    auto* item = new QListWidgetItem(caption, IncludeInSummaryCheckListBox);
    // A list item shows its check box only once it has a check state, so the flag alone would not
    // do. The real states come with the fill.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  sl->addWidget(new QLabel(QStringLiteral("Include in the summaries:")));
  sl->addWidget(IncludeInSummaryCheckListBox);
  TTandDPages->addTab(summary, QStringLiteral("Summary"));

  auto* columns = new QWidget;
  auto* cl = new QHBoxLayout(columns);
  IncludedReportColumns = new QListWidget(columns);
  IncludedReportColumns->setObjectName(QStringLiteral("IncludedReportColumns"));
  IncludedReportColumns->setSelectionMode(QAbstractItemView::ExtendedSelection);
  IncludedReportColumns->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cl->addWidget(IncludedReportColumns, 1);
  auto* cb = new QVBoxLayout;
  CheckAllBtn = button(columns, QStringLiteral("CheckAllBtn"), QStringLiteral("&Check All"));
  ClearAllColumnsBtn = button(columns, QStringLiteral("ClearAllColumnsBtn"), QStringLiteral("Clear &All"));
  NewColumnBtn = button(columns, QStringLiteral("NewColumnBtn"), QStringLiteral("&New..."));
  EditColumnBtn = button(columns, QStringLiteral("EditColumnBtn"), QStringLiteral("&Edit..."));
  DeleteColumnBtn = button(columns, QStringLiteral("DeleteColumnBtn"), QStringLiteral("&Delete"));
  MoveUpBtn = button(columns, QStringLiteral("MoveUpBtn"), QStringLiteral("Move &Up"));
  MoveDownBtn = button(columns, QStringLiteral("MoveDownBtn"), QStringLiteral("&Move Down"));
  SaveColumnsBtn = button(columns, QStringLiteral("SaveColumnsBtn"), QStringLiteral("&Save columns..."));
  MergeColumnsBtn = button(columns, QStringLiteral("MergeColumnsBtn"), QStringLiteral("&Merge columns..."));
  for (QPushButton* b : {CheckAllBtn, ClearAllColumnsBtn, NewColumnBtn, EditColumnBtn, DeleteColumnBtn, MoveUpBtn,
                         MoveDownBtn, SaveColumnsBtn, MergeColumnsBtn})
    cb->addWidget(b);
  cb->addStretch(1);
  cl->addLayout(cb);
  connect(CheckAllBtn, &QPushButton::clicked, this, [this] { CheckAllColumns(true); });
  connect(ClearAllColumnsBtn, &QPushButton::clicked, this, [this] { CheckAllColumns(false); });
  connect(NewColumnBtn, &QPushButton::clicked, this, [this] { NewColumn(); });
  connect(EditColumnBtn, &QPushButton::clicked, this, [this] { EditColumn(); });
  // The double click asks the same question as the Edit button's enabling, so it does nothing
  // where that button is grey.
  connect(IncludedReportColumns, &QListWidget::itemDoubleClicked, this, [this] {
    if (rows_->CanEdit(SelectedColumnRows())) EditColumn();
  });
  connect(DeleteColumnBtn, &QPushButton::clicked, this, [this] { DeleteColumns(); });
  connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveColumn(true); });
  connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveColumn(false); });
  connect(SaveColumnsBtn, &QPushButton::clicked, this, [this] { SaveColumns(); });
  connect(MergeColumnsBtn, &QPushButton::clicked, this, [this] { MergeColumns(); });
  connect(IncludedReportColumns, &QListWidget::itemSelectionChanged, this, [this] { updateColumnButtons(); });
  connect(IncludedReportColumns, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // itemChanged is also sent when code sets captions and checks. Without this test, filling the
    // list would write half-built rows back into the settings.
    if (filling_) return;
    const int row = IncludedReportColumns->row(item);
    // The list row and the row in rows_ are the same number, as fillColumnRows adds the items in
    // that order. The bounds keep out an item that is not in the list or has no counterpart.
    if (row >= 0 && row < rows_->Count()) rows_->SetChecked(row, item->checkState() == Qt::Checked);
  });
  TTandDPages->addTab(columns, QStringLiteral("Report Columns"));
  return TTandDPages;
}

QWidget* TOptionsDlg::createPrintoutPage() {
  auto* page = new QWidget;
  auto* l = new QFormLayout(page);
  ShowFileName = check(page, QStringLiteral("ShowFileName"), QStringLiteral("Print the file name and date"));
  ShowVerticalScale = check(page, QStringLiteral("ShowVerticalScale"), QStringLiteral("Print the vertical scale"));
  ShowHorizontalScale = check(page, QStringLiteral("ShowHorizontalScale"), QStringLiteral("Print the horizontal scale"));
  for (QWidget* w : {ShowFileName, ShowVerticalScale, ShowHorizontalScale}) l->addRow(w);
  Orientation = combo(page, QStringLiteral("Orientation"), {QStringLiteral("Portrait"), QStringLiteral("Landscape")});
  addRow(l, QStringLiteral("Page &orientation:"), Orientation);
  return page;
}

QWidget* TOptionsDlg::createUnitsPage() {
  auto* page = new QWidget;
  auto* l = new QFormLayout(page);
  // Distances and vehicle lengths use the same list, and its positions are the unit numbers passed
  // to DistanceUnitFactor and DistanceUnitName.
  const QStringList distances = {QStringLiteral("feet"), QStringLiteral("yards"), QStringLiteral("miles"),
                                 QStringLiteral("meters"), QStringLiteral("kilometers")};
  DistanceUnit = combo(page, QStringLiteral("DistanceUnit"), distances);
  VehicleLengthUnit = combo(page, QStringLiteral("VehicleLengthUnit"), distances);
  DiagramSizeUnit = combo(page, QStringLiteral("DiagramSizeUnit"), {QStringLiteral("inch"), QStringLiteral("cm")});
  SpeedUnit = combo(page, QStringLiteral("SpeedUnit"),
                    {QStringLiteral("feet/sec"), QStringLiteral("yards/sec"), QStringLiteral("miles/hour"),
                     QStringLiteral("meters/sec"), QStringLiteral("km/hour")});
  SplitUnit = combo(page, QStringLiteral("SplitUnit"), {QStringLiteral("percent"), QStringLiteral("seconds")});
  OffsetUnit = combo(page, QStringLiteral("OffsetUnit"), {QStringLiteral("percent"), QStringLiteral("seconds")});
  SplitDecimalPlaces = intField(page, QStringLiteral("SplitDecimalPlaces"), 0, 7);
  OffsetDecimalPlaces = intField(page, QStringLiteral("OffsetDecimalPlaces"), 0, 7);
  addRow(l, QStringLiteral("&Distances:"), DistanceUnit);
  addRow(l, QStringLiteral("&Vehicle lengths:"), VehicleLengthUnit);
  addRow(l, QStringLiteral("Diagram si&zes:"), DiagramSizeUnit);
  addRow(l, QStringLiteral("S&peeds:"), SpeedUnit);
  addRow(l, QStringLiteral("&Splits:"), SplitUnit);
  addRow(l, QStringLiteral("Split decimal places:"), SplitDecimalPlaces);
  addRow(l, QStringLiteral("&Offsets:"), OffsetUnit);
  addRow(l, QStringLiteral("Offset decimal places:"), OffsetDecimalPlaces);
  auto* buttons = new QHBoxLayout;
  EnglishBtn = button(page, QStringLiteral("EnglishBtn"), QStringLiteral("&English"));
  MetricBtn = button(page, QStringLiteral("MetricBtn"), QStringLiteral("&Metric"));
  buttons->addWidget(EnglishBtn);
  buttons->addWidget(MetricBtn);
  buttons->addStretch(1);
  l->addRow(buttons);
  DriveRule = combo(page, QStringLiteral("DriveRule"),
                    {QStringLiteral("Right-hand traffic"), QStringLiteral("Left-hand traffic")});
  addRow(l, QStringLiteral("&Traffic drives on the:"), DriveRule);
  // Shared by the English and Metric buttons: packs the four units into a record, lets the given
  // function choose the new ones and sets the combos from the result. Each combo that really
  // changes runs unitsChanged, which converts the numbers on show; nothing reaches the program
  // before Apply. The button handlers keep a copy of this lambda, so it may outlive the function.
  auto choose = [this](void (*select)(UnitsOfMeasureRecord&)) {
    UnitsOfMeasureRecord u;
    u.DistanceUnit = uint8_t(DistanceUnit->currentIndex());
    u.VehicleLengthUnit = uint8_t(VehicleLengthUnit->currentIndex());
    u.SizeUnit = uint8_t(DiagramSizeUnit->currentIndex());
    u.SpeedUnit = uint8_t(SpeedUnit->currentIndex());
    select(u);
    DistanceUnit->setCurrentIndex(u.DistanceUnit);
    VehicleLengthUnit->setCurrentIndex(u.VehicleLengthUnit);
    DiagramSizeUnit->setCurrentIndex(u.SizeUnit);
    SpeedUnit->setCurrentIndex(u.SpeedUnit);
  };
  connect(EnglishBtn, &QPushButton::clicked, this, [choose] { choose(&SelectEnglishUnits); });
  connect(MetricBtn, &QPushButton::clicked, this, [choose] { choose(&SelectMetricUnits); });
  for (QComboBox* c : {DistanceUnit, VehicleLengthUnit, DiagramSizeUnit, SpeedUnit})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { unitsChanged(); });
  // Has a handler of its own, as it changes words and not scales.
  connect(DriveRule, &QComboBox::currentIndexChanged, this, [this] { driveRuleChanged(); });
  return page;
}

QWidget* TOptionsDlg::createColorsPage() {
  auto* page = new QWidget;
  auto* l = new QHBoxLayout(page);
  DiagramRegion = new QListWidget(page);
  DiagramRegion->setObjectName(QStringLiteral("DiagramRegion"));
  DiagramRegion->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DiagramRegion->addItems(DiagramRegionNames());
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("Diagram Region:")));
  side->addWidget(DiagramRegion, 1);
  l->addLayout(side, 1);
  auto* right = new QVBoxLayout;
  ColorBox = new TColorButton(page);
  ColorBox->setObjectName(QStringLiteral("ColorBox"));
  right->addWidget(new QLabel(QStringLiteral("Color:")));
  right->addWidget(ColorBox);
  SelectAllBtn = button(page, QStringLiteral("SelectAllBtn"), QStringLiteral("&Select All"));
  ClearAllBtn = button(page, QStringLiteral("ClearAllBtn"), QStringLiteral("Clear &All"));
  right->addWidget(SelectAllBtn);
  right->addWidget(ClearAllBtn);
  right->addStretch(1);
  l->addLayout(right);
  connect(DiagramRegion, &QListWidget::currentRowChanged, this, [this](int row) {
    // Keeps the last real row. When the list has no current row, showRegionColor and the colour
    // button fall back on it.
    if (row >= 0) focusedRegion_ = row;
    showRegionColor();
  });
  connect(ColorBox, &TColorButton::colorChosen, this, [this](uint32_t color) {
    // The colour goes to the focused region, and with more than one region selected to all of
    // those too. With rows 2, 3 and 7 selected and the focus on 7, three entries change. With just
    // row 2 selected and the focus moved on to 5, only entry 5 does.
    const int focused = DiagramRegion->currentRow() >= 0 ? DiagramRegion->currentRow() : focusedRegion_;
    colors_[size_t(focused)] = color;
    const QList<QListWidgetItem*> selected = DiagramRegion->selectedItems();
    if (selected.size() > 1)
      for (QListWidgetItem* item : selected) colors_[size_t(DiagramRegion->row(item))] = color;
    showRegionColor();
  });
  // Selecting and clearing touch the selection, not the colours. After Clear All the colour button
  // still works on the focused region.
  connect(SelectAllBtn, &QPushButton::clicked, DiagramRegion, &QListWidget::selectAll);
  connect(ClearAllBtn, &QPushButton::clicked, DiagramRegion, &QListWidget::clearSelection);
  return page;
}

QWidget* TOptionsDlg::createDefaultsPage() {
  auto* page = new QWidget;
  auto* l = new QFormLayout(page);
  QStringList references, actions, sequences;
  for (const char* c : OffsetReferencePointCaptions) references << QString::fromLatin1(c);
  for (const char* c : BandActionCaptions) actions << QString::fromLatin1(c);
  // Offers the first four captions only. A stored sequence beyond them shows as an empty combo and
  // is kept by ReadControls.
  for (int i = 0; i < 4; ++i) sequences << QString::fromLatin1(LeftTurnPhasingCaptions[i]);
  OffsetReference = combo(page, QStringLiteral("OffsetReference"), references);
  BandAction = combo(page, QStringLiteral("BandAction"), actions);
  LeftPhaseSeq = combo(page, QStringLiteral("LeftPhaseSeq"), sequences);
  ZoomScale = combo(page, QStringLiteral("ZoomScale"), ZoomBoxItems());
  addRow(l, QStringLiteral("&Offset reference:"), OffsetReference);
  addRow(l, QStringLiteral("&Band action:"), BandAction);
  // Built by hand instead of by addRow because the pointer is needed later: rewordDriveRuleParts
  // exchanges the sides in this text. VehicleLengthLabel is kept for the like reason, as
  // applyUnitScales writes the unit into it.
  PhaseSeqLabel = new QLabel(QStringLiteral("&Left-Turn phase sequence:"), page);
  PhaseSeqLabel->setObjectName(QStringLiteral("PhaseSeqLabel"));
  PhaseSeqLabel->setBuddy(LeftPhaseSeq);
  l->addRow(PhaseSeqLabel, LeftPhaseSeq);
  addRow(l, QStringLiteral("&Zoom:"), ZoomScale);
  FeetPerVehicle = floatField(page, QStringLiteral("FeetPerVehicle"), 1);
  VehicleLengthLabel = new QLabel(page);
  VehicleLengthLabel->setObjectName(QStringLiteral("VehicleLengthLabel"));
  VehicleLengthLabel->setBuddy(FeetPerVehicle);
  l->addRow(VehicleLengthLabel, FeetPerVehicle);
  StartUpLostTime = floatField(page, QStringLiteral("StartUpLostTime"), 1);
  ClearanceLostTime = floatField(page, QStringLiteral("ClearanceLostTime"), 1);
  YellowTime = floatField(page, QStringLiteral("YellowTime"), 1);
  AllRedTime = floatField(page, QStringLiteral("AllRedTime"), 1);
  FlashingDontWalkTime = floatField(page, QStringLiteral("FlashingDontWalkTime"), 1);
  DispersionFactor = floatField(page, QStringLiteral("DispersionFactor"), 2);
  DispersionTime = floatField(page, QStringLiteral("DispersionTime"), 1);
  // Times and factors have no selectable unit, so their ranges are fixed here, once, and
  // applyUnitScales leaves them alone.
  StartUpLostTime->setRange(0, 500);
  ClearanceLostTime->setRange(0, 500);
  YellowTime->setRange(0, 200);
  AllRedTime->setRange(0, 100);
  FlashingDontWalkTime->setRange(0, 100);
  DispersionFactor->setRange(0, 9.99L);
  DispersionTime->setRange(0, 999.9L);
  addRow(l, QStringLiteral("&Start-up lost time (sec):"), StartUpLostTime);
  addRow(l, QStringLiteral("&Clearance lost time (sec):"), ClearanceLostTime);
  addRow(l, QStringLiteral("&Yellow time (sec):"), YellowTime);
  addRow(l, QStringLiteral("All &red time (sec):"), AllRedTime);
  addRow(l, QStringLiteral("&Flashing Don't Walk time (sec):"), FlashingDontWalkTime);
  addRow(l, QStringLiteral("&Dispersion factor:"), DispersionFactor);
  addRow(l, QStringLiteral("&Maximum dispersion time (sec):"), DispersionTime);
  return page;
}

QWidget* TOptionsDlg::createDesktopPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  ShowToolbar = check(page, QStringLiteral("ShowToolbar"), QStringLiteral("Show the tool bar"));
  ShowStatusBar = check(page, QStringLiteral("ShowStatusBar"), QStringLiteral("Show the status bar"));
  ShowHints = check(page, QStringLiteral("ShowHints"), QStringLiteral("Show hints"));
  for (QWidget* w : {ShowToolbar, ShowStatusBar, ShowHints}) l->addWidget(w);
  ShowTripLogBalloons = checkGroup(page, QStringLiteral("ShowTripLogBalloons"), QStringLiteral("Show trip-log balloon hints"));
  auto* bl = new QFormLayout(ShowTripLogBalloons);
  bl->setContentsMargins(12, 20, 8, 8);
  TripLogBalloonPause = floatField(ShowTripLogBalloons, QStringLiteral("TripLogBalloonPause"), 3);
  // The limits are in seconds, like the field; the setting itself is kept in milliseconds.
  TripLogBalloonPause->setRange(MinBalloonPauseSeconds, MaxBalloonPauseSeconds);
  addRow(bl, QStringLiteral("&Pause (seconds):"), TripLogBalloonPause);
  l->addWidget(ShowTripLogBalloons);
  BothRingsSumToCycleLength = check(page, QStringLiteral("BothRingsSumToCycleLength"),
                                    QStringLiteral("Both rings sum to the cycle length"));
  ShowSatFlow = check(page, QStringLiteral("ShowSatFlow"), QStringLiteral("Show the actual total saturation flow"));
  ShowFlatButtons = check(page, QStringLiteral("ShowFlatButtons"), QStringLiteral("Flat movement buttons"));
  ExampleButton = button(page, QStringLiteral("ExampleButton"), QStringLiteral("Example"));
  for (QWidget* w : {BothRingsSumToCycleLength, ShowSatFlow, ShowFlatButtons}) l->addWidget(w);
  l->addWidget(ExampleButton, 0, Qt::AlignLeft);
  // Ties the box straight to the example button, which shows the look at once, before anything is
  // applied.
  connect(ShowFlatButtons, &QCheckBox::toggled, ExampleButton, &QPushButton::setFlat);
  l->addStretch(1);
  return page;
}

QWidget* TOptionsDlg::createWarningsPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  ShowWarnings = checkGroup(page, QStringLiteral("ShowWarnings"), QStringLiteral("Show warnings"));
  auto* wl = new QVBoxLayout(ShowWarnings);
  wl->setContentsMargins(12, 20, 8, 8);
  WarningsList = new QListWidget(ShowWarnings);
  WarningsList->setObjectName(QStringLiteral("WarningsList"));
  for (const QString& caption : WarningCaptions()) {
    auto* item = new QListWidgetItem(caption, WarningsList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  wl->addWidget(WarningsList);
  l->addWidget(ShowWarnings);
  return page;
}

QWidget* TOptionsDlg::createFilePage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  UseMostRecentFolder = radio(page, QStringLiteral("UseMostRecentFolder"), QStringLiteral("Start in the most recent folder"));
  UseSpecifiedFolder = radio(page, QStringLiteral("UseSpecifiedFolder"), QStringLiteral("Start in this folder:"));
  l->addWidget(UseMostRecentFolder);
  l->addWidget(UseSpecifiedFolder);
  auto* row = new QHBoxLayout;
  SpecifiedFolder = new QLineEdit(page);
  SpecifiedFolder->setObjectName(QStringLiteral("SpecifiedFolder"));
  BrowseFolderButton = button(page, QStringLiteral("BrowseFolderButton"), QStringLiteral("&Browse..."));
  row->addWidget(SpecifiedFolder, 1);
  row->addWidget(BrowseFolderButton);
  l->addLayout(row);
  MakeBackupsOnOverwrite = check(page, QStringLiteral("MakeBackupsOnOverwrite"), QStringLiteral("Make backups when overwriting files"));
  LockFilesForWriteAccess = check(page, QStringLiteral("LockFilesForWriteAccess"), QStringLiteral("Lock files for write access"));
  l->addWidget(MakeBackupsOnOverwrite);
  l->addWidget(LockFilesForWriteAccess);
  l->addStretch(1);
  connect(UseSpecifiedFolder, &QRadioButton::toggled, this, [this] { updateEnabling(); });
  connect(BrowseFolderButton, &QPushButton::clicked, this, [this] {
    TShBrowse browse;
    browse.Handle = this;
    browse.InitialFolder = SpecifiedFolder->text();
    if (!browse.Execute()) return;
    // The record can keep only certain folders exactly. One that does not fit is refused with a
    // message, and the field keeps the text it had.
    if (!FolderFitsPreferences(browse.Folder)) {
      messageDlg(FolderNotKeptMessage(browse.Folder), PromptKind::Warning, PbOk);
      return;
    }
    SpecifiedFolder->setText(browse.Folder);
  });
  return page;
}

QWidget* TOptionsDlg::createKMLPage() {
  auto* page = new QWidget;
  auto* l = new QGridLayout(page);
  l->addWidget(new QLabel(QStringLiteral("Speed colours (percent of the design speed):")), 0, 0, 1, 4);
  // Entry i stands in grid row i + 1, below the heading. The last entry has no upper limit and so
  // gets neither field nor percent sign; code that goes through ColorUpperSpeed has to stop one
  // short of KMLEntriesEdited.
  for (int i = 0; i < KMLEntriesEdited; ++i) {
    SpeedColorBox[i] = new TColorButton(page);
    SpeedColorBox[i]->setObjectName(QStringLiteral("Speed%1ColorBox").arg(i));
    SpeedLowerLabel[i] = new QLabel(page);
    SpeedLowerLabel[i]->setObjectName(QStringLiteral("Speed%1LowerLabel").arg(i));
    l->addWidget(SpeedColorBox[i], i + 1, 0);
    l->addWidget(SpeedLowerLabel[i], i + 1, 1);
    if (i < KMLEntriesEdited - 1) {
      ColorUpperSpeed[i] = floatField(page, QStringLiteral("Color%1UpperSpeed").arg(i), 2);
      ColorUpperSpeed[i]->setRange(0, 999.99L);
      ColorUpperSpeed[i]->setCaption(QStringLiteral("Upper speed %1").arg(i + 1));
      l->addWidget(ColorUpperSpeed[i], i + 1, 2);
      l->addWidget(new QLabel(QStringLiteral("%")), i + 1, 3);
      // The upper limit of one entry is the lower bound of the next, so a change here rewrites the
      // label one row down. textChanged is used because it also reports the texts set by the fill.
      // That label is made in the next round of the loop, so no text may be set in this field
      // before the loop has ended.
      connect(ColorUpperSpeed[i], &QLineEdit::textChanged, this, [this, i] {
        SpeedLowerLabel[i + 1]->setText(KMLLowerBoundLabel(ColorUpperSpeed[i]->text(), SpeedLowerLabel[i + 1]->text()));
      });
    }
  }
  SpeedLowerLabel[0]->setText(QStringLiteral("0% to"));
  // First texts until the limits are filled in. The last label reads "and above", as nothing
  // bounds its entry from above.
  for (int i = 1; i < KMLEntriesEdited; ++i)
    SpeedLowerLabel[i]->setText(i + 1 < KMLEntriesEdited ? QStringLiteral("0% to") : QStringLiteral("0% and above"));
  // The speed in this text is a first wording. KMLStopLabel gets the label's present text together
  // with the start speed and its unit, and its answer replaces the text.
  Color0AltUpperSpeedLabel = new QLabel(QStringLiteral("and below the start speed of a \"Stop\" (15 mph)"), page);
  Color0AltUpperSpeedLabel->setObjectName(QStringLiteral("Color0AltUpperSpeedLabel"));
  l->addWidget(Color0AltUpperSpeedLabel, KMLEntriesEdited + 1, 0, 1, 4);
  IncludeTripLogPointNames = check(page, QStringLiteral("IncludeTripLogPointNames"),
                                   QStringLiteral("Include the names of the trip-log points"));
  l->addWidget(IncludeTripLogPointNames, KMLEntriesEdited + 2, 0, 1, 4);
  l->setRowStretch(KMLEntriesEdited + 3, 1);
  return page;
}

// ---- filling ----

void TOptionsDlg::FillControlsFromOptions() {
  // Stays set until the controls agree with the options again. Otherwise the first unit combo to
  // change would rescale fields that still show older numbers, and the column list would write
  // checks back.
  filling_ = true;
  const PreferencesCopy p = CurrentPreferences();
  const LayoutOptionsRecord& L = p.Layout;
  // The pairs of an earlier fill must go: an old text could happen to match a new one and bring
  // back the old value. The fills below enter new pairs.
  exact_.clear();
  colors_ = p.Colors;
  ttandd_ = p.TTandD;

  // If the stored placement is none of the three, no button is checked at the first fill, and
  // ReadControls then leaves the stored value as it is.
  OffsetsBelowNames->setChecked(L.OffsetPlacement == OPBelowNames);
  OffsetNextToReferencePt->setChecked(L.OffsetPlacement == OPAtReferencePoints);
  DontShowOffset->setChecked(L.OffsetPlacement == OPHidden);
  fillInteger(OffsetLines, L.OffsetLines);
  LabelOffsetWithLetter->setChecked(L.LabelOffsetsOS);
  ShowOffsetUnits->setChecked(L.ShowOffsetUnits);

  ShowSplits->setChecked(bit(L.SplitFlags, SPShow));
  ShowCrossStreetSplits->setChecked(bit(L.SplitFlags, SPSideStreet));
  ShowMinimumSplits->setChecked(bit(L.SplitFlags, SPMinimum));
  ShowSplitUnits->setChecked(bit(L.SplitFlags, SPUnits));
  ShowSplitsJustOnce->setChecked(bit(L.SplitFlags, SPOneCycle));
  setComboIndex(SplitsLabel, L.SplitLabelStyle);
  setComboIndex(SplitsDisplayValue, L.SplitValueShown);

  ShowVolumes->setChecked(bit(L.VolumeFlags, VFShow));
  ShowCrossStreetVolumes->setChecked(bit(L.VolumeFlags, VFSideStreet));
  ShowVolumesUnits->setChecked(bit(L.VolumeFlags, VFUnits));
  ShowVolumesJustOnce->setChecked(bit(L.VolumeFlags, VFOneCycle));
  setComboIndex(VolumesLabel, L.VolumeLabelStyle);

  ShowBandSpeeds->setChecked(bit(L.BandFlags, BFSpeeds));
  ShowBandWidths->setChecked(bit(L.BandFlags, BFWidths));
  LabelBandWidths->setChecked(bit(L.BandFlags, BFWidthsWithBW));
  ShowBandWidthUnits->setChecked(bit(L.BandFlags, BFWidthUnits));
  ShowBandWidthArrow->setChecked(bit(L.BandFlags, BFWidthArrow));
  FillGreenBand->setChecked(bit(L.BandFlags, BFFillBands));
  ShowSideStreetBandAccelCurve->setChecked(bit(L.BandFlags, BFAccelerationCurve));
  ShowBandOnSplitCycles->setChecked(bit(L.BandFlags, BFSeparateCycles));
  ShowOneBandOnly->setChecked(bit(L.BandFlags, BFOneBandPerDirection));
  fillInteger(BandWidthDecimalPlaces, L.BandWidthDecimals);

  fillInteger(SecondsPerMark, L.SecondsPerMark);
  // The sign carries the switch and the amount carries the interval. A stored -5 clears the box
  // and still shows 5, so the interval is there when the marks are switched on again.
  ShowMinorMarker->setChecked(L.MinorMarkSeconds > 0);
  // Widened before abs, because the lowest 32-bit number has no positive counterpart of the same
  // width.
  fillInteger(SecondsPerMinorMark, std::abs(int64_t(L.MinorMarkSeconds)));
  ShowTimeMarkLabels->setChecked(L.LabelTimeMarkers);
  TickMarksRadioButton->setChecked(L.TimeMarkerStyle == 0);
  GridLinesRadioButton->setChecked(L.TimeMarkerStyle != 0);

  // Two choices share one number: bit 0 is the fill, bit 1 the resolution. A value of 2 gives Dot
  // Patterns and Time-space Blocks.
  setComboIndex(SolidFlowFills, L.PlatoonFlowFlags & 1);
  setComboIndex(PlatoonFlowResolution, (L.PlatoonFlowFlags >> 1) & 1);
  setComboIndex(ContourFillStyle, L.FlowFillColouring);
  fillInteger(ContourSubIntervalCount, L.GradientColorCount);

  fillInteger(IntnNamesLines, L.NameLines);
  ShowDistances->setChecked(L.ShowDistances);
  fillInteger(DistanceLines, L.DistanceLines);
  ShowTravelTimes->setChecked(L.ShowTravelTimes);
  fillInteger(TravelTimeLines, L.TravelTimeLines);
  ShowDateAndTime->setChecked(L.ShowDateTime);
  StandardVScale->setChecked(L.StandardVScale);
  StandardHScale->setChecked(L.StandardHScale);

  ShowTripLogsInTitle->setChecked(bit(L.TripPlotFlags, TPTitleLogs));
  ShowTripLogDateInTitle->setChecked(bit(L.TripPlotFlags, TPTitleDate));
  ShowTripLogTimeInTitle->setChecked(bit(L.TripPlotFlags, TPTitleStart));
  ShowTripLogRunsInLegend->setChecked(bit(L.TripPlotFlags, TPLegendRuns));
  ShowTripLogDateInLegend->setChecked(bit(L.TripPlotFlags, TPLegendDate));
  ShowTripLogTimeInLegend->setChecked(bit(L.TripPlotFlags, TPLegendStart));
  ShowRunNumbersAlways->setChecked(bit(L.TripPlotFlags, TPRunNumber));
  ShowTodaysDateInPlot->setChecked(bit(L.TripPlotFlags, TPTitleToday));
  fillInteger(MaxTripLogInPlotTitle, L.MaxLogsInTitle);
  fillInteger(MaxTripLogRunsInPlotLegend, L.MaxRunsInLegend);

  ShowFileName->setChecked(L.PrintFileNameDate);
  // Bit value 1 is the vertical scale and 2 the horizontal one, so 3 prints both.
  ShowVerticalScale->setChecked(bit(L.PrintScales, 1));
  ShowHorizontalScale->setChecked(bit(L.PrintScales, 2));
  setComboIndex(Orientation, L.PageOrientation);

  // Units: the scale factors follow below.
  setComboIndex(DistanceUnit, p.Units.DistanceUnit);
  setComboIndex(VehicleLengthUnit, p.Units.VehicleLengthUnit);
  setComboIndex(DiagramSizeUnit, p.Units.SizeUnit);
  setComboIndex(SpeedUnit, p.Units.SpeedUnit);
  setComboIndex(SplitUnit, p.Units.SplitUnit);
  setComboIndex(OffsetUnit, p.Units.OffsetUnit);
  fillInteger(SplitDecimalPlaces, p.Units.SplitDecimals);
  fillInteger(OffsetDecimalPlaces, p.Units.OffsetDecimals);
  // The texts are worded for the rule in force (FormCreate converts them
  // below); a change of the combo converts them.
  setComboIndex(DriveRule, L.DriveRule);
  // Scales first, numbers after: each fill below then writes its text in the unit now chosen. The
  // numbers rescale leaves behind from an earlier fill do not matter, as the fields it touches are
  // all filled again below.
  applyUnitScales();
  fillFloat(MajorTickMarksThickness, L.MajorTickWidth);
  fillFloat(MinorTickMarksThickness, L.MinorTickWidth);
  fillFloat(MajorGridLinesThickness, L.MajorGridWidth);
  fillFloat(MinorGridLinesThickness, L.MinorGridWidth);
  fillFloat(T0LineThickness, L.TimeZeroLineWidth);
  fillFloat(FeetPerVehicle, p.Defaults.VehicleLength);
  fillFloat(StopSpeedThreshold, p.TTandD.StopSpeed);
  fillFloat(StartSpeedThreshold, p.TTandD.StartSpeed);
  fillFloat(BelowSpeed1, p.TTandD.BelowSpeed1);
  fillFloat(BelowSpeed2, p.TTandD.BelowSpeed2);

  const DefaultParmRecord& D = p.Defaults;
  setComboIndex(OffsetReference, D.OffsetReference);
  setComboIndex(BandAction, D.BandAction);
  setComboIndex(LeftPhaseSeq, D.LeftTurnSequence);
  setComboIndex(ZoomScale, D.ZoomIndex);
  fillFloat(StartUpLostTime, D.StartupLostTime);
  fillFloat(ClearanceLostTime, D.ClearanceLostTime);
  fillFloat(YellowTime, D.Yellow);
  fillFloat(AllRedTime, D.AllRed);
  fillFloat(FlashingDontWalkTime, D.FlashingDontWalk);
  fillFloat(DispersionFactor, D.PlatoonDispersion);
  fillFloat(DispersionTime, D.MaxDispersionTime);

  const DesktopOptionsRecord& K = p.Desktop;
  ShowToolbar->setChecked(K.ShowToolBar);
  ShowStatusBar->setChecked(K.ShowStatusBar);
  ShowHints->setChecked(K.ShowHints);
  // Stored the other way round, as a switch for hints being off.
  ShowTripLogBalloons->setChecked(!K.BalloonHintsOff);
  // Kept in milliseconds and shown in seconds: 2500 shows as 2.5.
  fillFloat(TripLogBalloonPause, K.BalloonPause / 1000.0);
  BothRingsSumToCycleLength->setChecked(K.BothRingsSumToCycle);
  ShowSatFlow->setChecked(K.SaturationFlowShown);
  ShowFlatButtons->setChecked(K.FlatMovementButtons);
  ExampleButton->setFlat(K.FlatMovementButtons);

  // The group's box goes off only when every warning is off. The mask has one bit for each
  // warning, with 13 of them 8191; one clear bit among those keeps the box checked. Higher bits
  // are left out of the comparison.
  ShowWarnings->setChecked((K.WarningsOff & ((1u << WarningCount) - 1)) != (1u << WarningCount) - 1);
  for (int i = 0; i < WarningCount; ++i)
    WarningsList->item(i)->setCheckState(bit(K.WarningsOff, 1u << i) ? Qt::Unchecked : Qt::Checked);

  UseSpecifiedFolder->setChecked(bit(D.FileFlags, FFStartInFolder));
  // Both buttons are set from the same bit, so exactly one of them ends up checked.
  UseMostRecentFolder->setChecked(!bit(D.FileFlags, FFStartInFolder));
  SpecifiedFolder->setText(D.Folder.toQString());
  // The bit means no backup, so the box shows its opposite; the lock-file bit below works the same
  // way.
  MakeBackupsOnOverwrite->setChecked(!bit(D.FileFlags, FFNoBackup));
  LockFilesForWriteAccess->setChecked(!bit(D.FileFlags, FFNoLockFiles));

  AgencyTitleMemo->setPlainText(p.AgencyTitle);
  for (int i = 0; i < SummaryItemCount; ++i)
    IncludeInSummaryCheckListBox->item(i)->setCheckState(SummaryItem(p.TTandD, i) ? Qt::Checked : Qt::Unchecked);

  for (int i = 0; i < KMLEntriesEdited; ++i) {
    // The program may hold fewer entries than there are rows. Those beyond the count are greyed
    // and not filled, and ReadControls leaves them out by the same count.
    const bool present = i < p.KMLCount;
    SpeedColorBox[i]->setEnabled(present);
    if (present) SpeedColorBox[i]->setColor(uint32_t(p.KML[size_t(i)].Color));
    if (i < KMLEntriesEdited - 1) {
      ColorUpperSpeed[i]->setEnabled(present);
      if (present) fillFloat(ColorUpperSpeed[i], p.KML[size_t(i)].Limit);
    }
  }
  IncludeTripLogPointNames->setChecked(p.KMLFlags & 1);
  // Has to follow the fill of the start speed, whose text it quotes in the chosen unit.
  Color0AltUpperSpeedLabel->setText(
      KMLStopLabel(Color0AltUpperSpeedLabel->text(), StartSpeedThreshold->text(), SpeedUnitName(p.Units.SpeedUnit)));

  DiagramRegion->clearSelection();
  // The same row may be current already, and then no signal comes. The colour is therefore shown
  // by an explicit call, as the table behind it has just been replaced.
  DiagramRegion->setCurrentRow(focusedRegion_);
  showRegionColor();
  fillColumnRows();
  updateEnabling();
  filling_ = false;
  // Under left-hand traffic the texts read for that side; a refill after
  // the rule changed back rewords them once more.
  const int rule = L.DriveRule ? 1 : 0;
  // formRule_ is the side for which the dialog as a whole is worded, partsRule_ the side of the
  // phase-sequence label and the region list, which follow the combo before Apply. An exchange
  // over the whole tree turns those parts as well. Say both are 0 and the user picks left-hand
  // traffic: the parts go to 1. The refill after applying exchanges everything, form to 1 and
  // parts back to 0, and the last test then turns the parts to 1.
  if (formRule_ != rule) {
    ExchangeControlTreeDrivingSide(this);
    formRule_ = rule;
    partsRule_ = 1 - partsRule_;
  }
  if (partsRule_ != rule) rewordDriveRuleParts();
}

// Puts the fields with a selectable unit into the units now shown in the combos and renames the
// unit labels. It works from the combos, so it serves both the fill and a change made by the user.
void TOptionsDlg::applyUnitScales() {
  // An empty combo has index -1, which must not reach the table of factors; it counts as the first
  // unit.
  const int size = std::clamp(DiagramSizeUnit->currentIndex(), 0, 1);
  // rescale multiplies by the factor, and the size table is used inverted for that, while the
  // distance and speed factors go in as they come.
  const double sizeFactor = 1.0 / SizeUnitFactors[size];
  for (TScaledSimpleField* f : {MajorTickMarksThickness, MinorTickMarksThickness, MajorGridLinesThickness,
                                MinorGridLinesThickness, T0LineThickness}) {
    // An upper limit of 0 marks a field that has no range yet. The range is given before the field
    // is first rescaled, in the unscaled unit, and from then on rescale converts it along with the
    // value. The same first step is taken for the vehicle length and the speeds below.
    if (f->rangeHigh() == 0) f->setRange(0, 1);
    rescale(f, sizeFactor);
  }
  ThicknessUnitLabel->setText(QStringLiteral("Line thicknesses (%1):").arg(SizeUnitName(size)));
  const int length = VehicleLengthUnit->currentIndex();
  if (FeetPerVehicle->rangeHigh() == 0) FeetPerVehicle->setRange(0.1L, 1000);
  rescale(FeetPerVehicle, DistanceUnitFactor(length));
  VehicleLengthLabel->setText(QStringLiteral("&Vehicle length (%1):").arg(DistanceUnitName(LongDistanceNames, length)));
  const int speed = SpeedUnit->currentIndex();
  for (TScaledSimpleField* f : {StopSpeedThreshold, StartSpeedThreshold, BelowSpeed1, BelowSpeed2}) {
    if (f->rangeHigh() == 0) f->setRange(0, 10000);
    rescale(f, SpeedUnitFactor(speed));
  }
  SpeedThresholdUnitLabel->setText(SpeedUnitName(speed));
  TimeBelowUnitLabel->setText(SpeedUnitName(speed));
}

void TOptionsDlg::unitsChanged() {
  // During a fill the four combos change one after the other; the fill calls applyUnitScales once,
  // when they are all set.
  if (filling_) return;
  applyUnitScales();
  // The quoted start speed was rewritten by code just now, which textEdited does not report.
  Color0AltUpperSpeedLabel->setText(KMLStopLabel(Color0AltUpperSpeedLabel->text(), StartSpeedThreshold->text(),
                                                 SpeedUnitName(SpeedUnit->currentIndex())));
}

void TOptionsDlg::driveRuleChanged() {
  if (filling_) return;
  // The rewording is an exchange, so it must not run when the parts already read for the chosen
  // side: that would turn them back.
  if (partsRule_ != (DriveRule->currentIndex() == 1 ? 1 : 0)) rewordDriveRuleParts();
}

// Exchanges the sides in the two parts that follow the combo at once, and notes the turn.
// partsRule_ has to change with each exchange, as it is the only record of which side the texts
// show.
void TOptionsDlg::rewordDriveRuleParts() {
  ExchangeControlTreeDrivingSide(PhaseSeqLabel);
  ExchangeControlTreeDrivingSide(DiagramRegion);
  partsRule_ = 1 - partsRule_;
}

// Works out every dependent control from the present states and keeps nothing, so it can be called
// at any time and in any order. A greyed field keeps its number, and ReadControls still reads it.
void TOptionsDlg::updateEnabling() {
  OffsetLines->setEnabled(OffsetsBelowNames->isChecked());
  LabelOffsetWithLetter->setEnabled(OffsetNextToReferencePt->isChecked());
  ShowOffsetUnits->setEnabled(!DontShowOffset->isChecked());
  DistanceLines->setEnabled(ShowDistances->isChecked());
  TravelTimeLines->setEnabled(ShowTravelTimes->isChecked());
  SecondsPerMinorMark->setEnabled(ShowMinorMarker->isChecked());
  // Ticks and grid lines have separate thickness fields, of which one pair is open. Within that
  // pair the minor one also needs the minor marks to be on.
  const bool ticks = TickMarksRadioButton->isChecked(), minor = ShowMinorMarker->isChecked();
  MajorTickMarksThickness->setEnabled(ticks);
  MinorTickMarksThickness->setEnabled(ticks && minor);
  MajorGridLinesThickness->setEnabled(!ticks);
  MinorGridLinesThickness->setEnabled(!ticks && minor);
  // The number of sub-colours counts for smooth contours, entry 0, with one of the gradient
  // styles, entry 1 or 2.
  ContourSubIntervalCount->setEnabled(PlatoonFlowResolution->currentIndex() == 0 && ContourFillStyle->currentIndex() > 0);
  SpecifiedFolder->setEnabled(UseSpecifiedFolder->isChecked());
  BrowseFolderButton->setEnabled(UseSpecifiedFolder->isChecked());
}

void TOptionsDlg::showRegionColor() {
  // The current row counts, else the remembered one, held within the colour table in either case.
  const int region = std::clamp(DiagramRegion->currentRow() >= 0 ? DiagramRegion->currentRow() : focusedRegion_, 0,
                                DiagramColorCount - 1);
  ColorBox->setColor(colors_[size_t(region)]);
  // The list is rebuilt on every call, since a scheme or a choice over several regions may have
  // changed any of its colours. The saturation regions stand next to each other in the table, so a
  // loop from the first to the last reaches them all.
  SatFlowColorSchemeListBox->clear();
  const QStringList names = DiagramRegionNames();
  for (int r = DCSaturation0; r <= DCSaturation80; ++r) {
    auto* item = new QListWidgetItem(names[r], SatFlowColorSchemeListBox);
    const uint32_t c = colors_[size_t(r)];
    QPixmap swatch(24, 12);
    swatch.fill(ColorOfRef(c));
    item->setIcon(QIcon(swatch));
  }
}

// ---- reading ----

void TOptionsDlg::ReadControls(PreferencesCopy& p) const {
  // p arrives with the settings in force, and only what a control stands for is written over them.
  // Flag bits without a control, and stored values that no combo could show, pass through
  // unchanged. ApplyBtnClick has the entry fields checked before this runs; the narrowing casts
  // below rely on the ranges.
  LayoutOptionsRecord& L = p.Layout;
  // With none of the three checked, the last branch keeps the placement that was stored.
  L.OffsetPlacement = OffsetsBelowNames->isChecked()         ? OPBelowNames
                      : OffsetNextToReferencePt->isChecked() ? OPAtReferencePoints
                      : DontShowOffset->isChecked()          ? OPHidden
                                                             : L.OffsetPlacement;
  L.OffsetLines = uint16_t(readInteger(OffsetLines));
  L.LabelOffsetsOS = LabelOffsetWithLetter->isChecked();
  L.ShowOffsetUnits = ShowOffsetUnits->isChecked();

  setBit(L.SplitFlags, SPShow, ShowSplits->isChecked());
  setBit(L.SplitFlags, SPSideStreet, ShowCrossStreetSplits->isChecked());
  setBit(L.SplitFlags, SPMinimum, ShowMinimumSplits->isChecked());
  setBit(L.SplitFlags, SPUnits, ShowSplitUnits->isChecked());
  setBit(L.SplitFlags, SPOneCycle, ShowSplitsJustOnce->isChecked());
  L.SplitLabelStyle = comboValue(SplitsLabel, L.SplitLabelStyle);
  L.SplitValueShown = comboValue(SplitsDisplayValue, L.SplitValueShown);

  setBit(L.VolumeFlags, VFShow, ShowVolumes->isChecked());
  setBit(L.VolumeFlags, VFSideStreet, ShowCrossStreetVolumes->isChecked());
  setBit(L.VolumeFlags, VFUnits, ShowVolumesUnits->isChecked());
  setBit(L.VolumeFlags, VFOneCycle, ShowVolumesJustOnce->isChecked());
  L.VolumeLabelStyle = comboValue(VolumesLabel, L.VolumeLabelStyle);

  setBit(L.BandFlags, BFSpeeds, ShowBandSpeeds->isChecked());
  setBit(L.BandFlags, BFWidths, ShowBandWidths->isChecked());
  setBit(L.BandFlags, BFWidthsWithBW, LabelBandWidths->isChecked());
  setBit(L.BandFlags, BFWidthUnits, ShowBandWidthUnits->isChecked());
  setBit(L.BandFlags, BFWidthArrow, ShowBandWidthArrow->isChecked());
  setBit(L.BandFlags, BFFillBands, FillGreenBand->isChecked());
  setBit(L.BandFlags, BFAccelerationCurve, ShowSideStreetBandAccelCurve->isChecked());
  setBit(L.BandFlags, BFSeparateCycles, ShowBandOnSplitCycles->isChecked());
  setBit(L.BandFlags, BFOneBandPerDirection, ShowOneBandOnly->isChecked());
  L.BandWidthDecimals = uint8_t(readInteger(BandWidthDecimalPlaces));

  L.SecondsPerMark = uint16_t(readInteger(SecondsPerMark));
  const int32_t minor = int32_t(readInteger(SecondsPerMinorMark));
  // Switched off, the interval is stored as a negative number: 5 becomes -5, which the fill shows
  // as a cleared box and 5.
  L.MinorMarkSeconds = ShowMinorMarker->isChecked() ? minor : -minor;
  L.LabelTimeMarkers = ShowTimeMarkLabels->isChecked();
  L.TimeMarkerStyle = GridLinesRadioButton->isChecked() ? 1 : 0;
  L.MajorTickWidth = float(readFloat(MajorTickMarksThickness));
  L.MinorTickWidth = float(readFloat(MinorTickMarksThickness));
  L.MajorGridWidth = float(readFloat(MajorGridLinesThickness));
  L.MinorGridWidth = float(readFloat(MinorGridLinesThickness));
  L.TimeZeroLineWidth = float(readFloat(T0LineThickness));

  // An empty combo leaves its bit alone. comboValue does not suit here, because each of the two
  // combos owns a single bit of a shared number.
  if (SolidFlowFills->currentIndex() >= 0) setBit(L.PlatoonFlowFlags, 1, SolidFlowFills->currentIndex() == 1);
  if (PlatoonFlowResolution->currentIndex() >= 0) setBit(L.PlatoonFlowFlags, 2, PlatoonFlowResolution->currentIndex() == 1);
  L.FlowFillColouring = comboValue(ContourFillStyle, L.FlowFillColouring);
  L.GradientColorCount = int32_t(readInteger(ContourSubIntervalCount));

  L.NameLines = uint16_t(readInteger(IntnNamesLines));
  L.ShowDistances = ShowDistances->isChecked();
  L.DistanceLines = uint16_t(readInteger(DistanceLines));
  L.ShowTravelTimes = ShowTravelTimes->isChecked();
  L.TravelTimeLines = uint16_t(readInteger(TravelTimeLines));
  L.ShowDateTime = ShowDateAndTime->isChecked();
  L.StandardVScale = StandardVScale->isChecked();
  L.StandardHScale = StandardHScale->isChecked();

  setBit(L.TripPlotFlags, TPTitleLogs, ShowTripLogsInTitle->isChecked());
  setBit(L.TripPlotFlags, TPTitleDate, ShowTripLogDateInTitle->isChecked());
  setBit(L.TripPlotFlags, TPTitleStart, ShowTripLogTimeInTitle->isChecked());
  setBit(L.TripPlotFlags, TPLegendRuns, ShowTripLogRunsInLegend->isChecked());
  setBit(L.TripPlotFlags, TPLegendDate, ShowTripLogDateInLegend->isChecked());
  setBit(L.TripPlotFlags, TPLegendStart, ShowTripLogTimeInLegend->isChecked());
  setBit(L.TripPlotFlags, TPRunNumber, ShowRunNumbersAlways->isChecked());
  setBit(L.TripPlotFlags, TPTitleToday, ShowTodaysDateInPlot->isChecked());
  L.MaxLogsInTitle = int32_t(readInteger(MaxTripLogInPlotTitle));
  L.MaxRunsInLegend = int32_t(readInteger(MaxTripLogRunsInPlotLegend));

  L.PrintFileNameDate = ShowFileName->isChecked();
  setBit(L.PrintScales, 1, ShowVerticalScale->isChecked());
  setBit(L.PrintScales, 2, ShowHorizontalScale->isChecked());
  L.PageOrientation = comboValue(Orientation, L.PageOrientation);
  L.DriveRule = comboValue(DriveRule, L.DriveRule);

  UnitsOfMeasureRecord& U = p.Units;
  U.DistanceUnit = comboValue(DistanceUnit, U.DistanceUnit);
  U.VehicleLengthUnit = comboValue(VehicleLengthUnit, U.VehicleLengthUnit);
  U.SizeUnit = comboValue(DiagramSizeUnit, U.SizeUnit);
  U.SpeedUnit = comboValue(SpeedUnit, U.SpeedUnit);
  U.SplitUnit = comboValue(SplitUnit, U.SplitUnit);
  U.OffsetUnit = comboValue(OffsetUnit, U.OffsetUnit);
  U.SplitDecimals = uint8_t(readInteger(SplitDecimalPlaces));
  U.OffsetDecimals = uint8_t(readInteger(OffsetDecimalPlaces));

  // The table holds the colours chosen one by one as well as those of a scheme, so it goes over as
  // a whole.
  p.Colors = colors_;

  DefaultParmRecord& D = p.Defaults;
  D.OffsetReference = comboValue(OffsetReference, D.OffsetReference);
  D.BandAction = comboValue(BandAction, D.BandAction);
  D.LeftTurnSequence = comboValue(LeftPhaseSeq, D.LeftTurnSequence);
  D.ZoomIndex = comboValue(ZoomScale, D.ZoomIndex);
  D.VehicleLength = float(readFloat(FeetPerVehicle));
  D.StartupLostTime = float(readFloat(StartUpLostTime));
  D.ClearanceLostTime = float(readFloat(ClearanceLostTime));
  D.Yellow = float(readFloat(YellowTime));
  D.AllRed = float(readFloat(AllRedTime));
  D.FlashingDontWalk = float(readFloat(FlashingDontWalkTime));
  D.PlatoonDispersion = float(readFloat(DispersionFactor));
  D.MaxDispersionTime = float(readFloat(DispersionTime));
  setBit(D.FileFlags, FFStartInFolder, UseSpecifiedFolder->isChecked());
  setBit(D.FileFlags, FFNoBackup, !MakeBackupsOnOverwrite->isChecked());
  setBit(D.FileFlags, FFNoLockFiles, !LockFilesForWriteAccess->isChecked());
  // The field holds only what the record keeps exactly (checked at Apply).
  if (FolderFitsPreferences(SpecifiedFolder->text())) D.Folder.assign(SpecifiedFolder->text());

  DesktopOptionsRecord& K = p.Desktop;
  K.ShowToolBar = ShowToolbar->isChecked();
  K.ShowStatusBar = ShowStatusBar->isChecked();
  K.ShowHints = ShowHints->isChecked();
  K.BalloonHintsOff = !ShowTripLogBalloons->isChecked();
  const auto pause = exact_.find(TripLogBalloonPause);
  // The pause is converted only after an edit. Untouched, the milliseconds in the copy stay as
  // they are, so neither the rounding to the field's decimals nor the conversion can alter them.
  if (pause == exact_.end() || pause->second.first != TripLogBalloonPause->text())
    K.BalloonPause = BalloonPauseMilliseconds(TripLogBalloonPause->GetUnscaledFloat());
  K.BothRingsSumToCycle = BothRingsSumToCycleLength->isChecked();
  K.SaturationFlowShown = ShowSatFlow->isChecked();
  K.FlatMovementButtons = ShowFlatButtons->isChecked();
  // Bits above the 13 warnings are kept; with the box off every warning is.
  constexpr uint16_t warningBits = (1u << WarningCount) - 1;
  uint16_t off = uint16_t(K.WarningsOff & ~warningBits);
  // A set bit means the warning is off. With the box on and warnings 0 and 2 unchecked, the low
  // bits become 1 + 4 = 5. With the box off all 13 bits are set, which also drops the single
  // choices: the next fill shows every item unchecked.
  for (int i = 0; i < WarningCount; ++i)
    if (!ShowWarnings->isChecked() || WarningsList->item(i)->checkState() != Qt::Checked) off = uint16_t(off | (1u << i));
  K.WarningsOff = off;

  TTandDOptionsRecord& T = p.TTandD;
  T.StopSpeed = float(readFloat(StopSpeedThreshold));
  T.StartSpeed = float(readFloat(StartSpeedThreshold));
  T.BelowSpeed1 = float(readFloat(BelowSpeed1));
  T.BelowSpeed2 = float(readFloat(BelowSpeed2));
  for (int i = 0; i < SummaryItemCount; ++i)
    SetSummaryItem(T, i, IncludeInSummaryCheckListBox->item(i)->checkState() == Qt::Checked);
  // The column checks come from the working copy, where the list's handler has kept them up to
  // date; the list itself is not read.
  std::copy(std::begin(ttandd_.Columns), std::end(ttandd_.Columns), std::begin(T.Columns));
  p.AgencyTitle = AgencyTitleMemo->toPlainText();
  // Runs to the number of entries the copy holds, as the controls beyond it were greyed and hold
  // no setting. The last edited entry has a colour but no limit field.
  for (int i = 0; i < p.KMLCount; ++i) {
    p.KML[size_t(i)].Color = int32_t(SpeedColorBox[i]->color());
    if (i < KMLEntriesEdited - 1) p.KML[size_t(i)].Limit = float(readFloat(ColorUpperSpeed[i]));
  }
  setBit(p.KMLFlags, 1, IncludeTripLogPointNames->isChecked());
}

// ---- Apply, OK, Cancel ----

bool TOptionsDlg::ApplyBtnClick() {
  // Page 3 is Colors. Its focused region is noted here as well, since the refresh of the note
  // otherwise waits for a change of page or row.
  if (PageControl->currentIndex() == 3 && DiagramRegion->currentRow() >= 0) focusedRegion_ = DiagramRegion->currentRow();
  // A refused field ends the command before anything is applied, and the false result makes done()
  // keep the dialog open.
  if (!ValidateEntryFields(this)) return false;
  // A folder that cannot be kept does not stop the command: its page comes forward, the message is
  // shown, the field goes back to the folder in force, and all the rest is applied.
  if (!FolderFitsPreferences(SpecifiedFolder->text())) {
    // Said, and the previous folder kept.
    BringPageForward(SpecifiedFolder);
    messageDlg(FolderNotKeptMessage(SpecifiedFolder->text()), PromptKind::Warning, PbOk);
    SpecifiedFolder->setText(DefaultPrefs.Folder.toQString());
  }
  // Taken anew at each Apply and not kept from the opening, so whatever the controls do not cover
  // goes back as it is now.
  PreferencesCopy copy = CurrentPreferences();
  ReadControls(copy);
  ApplyPreferences(copy, hooks_);
  // What was applied is what the fields now stand for.
  return true;
}

// Both ways out of the dialog pass here. OK applies and then stores the settings, the report
// settings and the columns, in that order after a successful check. Cancel stores none of them and
// undoes the column commands. The pages shown and the placement are remembered in either case.
void TOptionsDlg::done(int result) {
  if (result == QDialog::Accepted) {
    // Takes the focus away from the field being edited, so that its entry is finished before the
    // fields are checked.
    OkBtn->setFocus();
    // Returning without QDialog::done leaves the dialog open with the user's entries in place.
    if (!ApplyBtnClick()) return;
    SavePreferences();
    StoreTTandDSettings();
    SaveUserDefinedColumns();
  } else {
    // The columns as they were when the dialog opened; settings applied
    // before stay for the run.
    // The stream was written here: it reads whole.
    ByteReader in(columnsAtOpen_);
    // Leaving the controls unread is not enough to cancel, as new, edited, deleted and moved
    // columns are already in the shared collection. A read error is swallowed so that the dialog
    // still closes.
    try {
      UserColumnCollection().LoadFromStream(in, true);
    } catch (const StreamError&) {
    }
  }
  rememberPages();
  // Written at most once for each dialog, even if done() is entered again.
  if (!placementSaved_) {
    SaveFormPlacement(QStringLiteral("Preferences"), this);
    placementSaved_ = true;
  }
  QDialog::done(result);
}

void TOptionsDlg::closeEvent(QCloseEvent* event) {
  // The window's close box is made to act like Cancel. The event itself is refused, because
  // reject() hides the dialog on its own, by way of done(), where the columns are put back.
  event->ignore();
  reject();
}

void TOptionsDlg::rememberPages() {
  rememberedPages().Top = PageControl->currentIndex();
  rememberedPages().Layout = LayoutPages->currentIndex();
  rememberedPages().TTandD = TTandDPages->currentIndex();
}

int TOptionsDlg::helpContext() const {
  // The numbers follow the order in createPages. Warnings, File/Folder and Google KML, pages 6 to
  // 8, have no entry here and take the default topic.
  switch (PageControl->currentIndex()) {
    case 0: return 52;
    case 1: return 191;
    case 2: return 42;
    case 3: return 45;
    case 4: return 43;
    case 5: return 127;
    default: return DefaultHelpContext;
  }
}

// The controls are not read first, so entries that were not applied are not handed over. Column
// commands are different: they have already changed the shared collection.
void TOptionsDlg::SaveConfigFile() { SaveConfigurationFile(); }


void TOptionsDlg::MergeConfigFile() {
  // The bytes serve as a comparison: the merge does not report whether it changed the columns, so
  // the collection is written out before and after.
  const QByteArray before = UserColumnCollection().SaveToBytes();
  MergeConfigurationFile();
  // A merge that read the columns also stored them: Cancel keeps them.
  if (UserColumnCollection().SaveToBytes() != before) columnsAtOpen_ = UserColumnCollection().SaveToBytes();
  // Shows the options as they are after the merge. Entries made in the controls but not applied
  // are overwritten by this, also when the merge changed nothing.
  FillControlsFromOptions();
}

// ---- Report Columns ----

void TOptionsDlg::fillColumnRows() {
  // The rows are worked out anew before the items are made, so that list row and rows_ row mean
  // the same column. The handlers and commands use that number without translating it. The old
  // selection is lost; callers that want one set it afterwards.
  rows_->Rebuild();
  // The earlier state is put back and not simply cleared, because this also runs inside
  // FillControlsFromOptions, where the flag must stay set to the end of the fill.
  const bool wasFilling = filling_;
  filling_ = true;
  IncludedReportColumns->clear();
  for (int row = 0; row < rows_->Count(); ++row) {
    auto* item = new QListWidgetItem(rows_->Row(row).Caption, IncludedReportColumns);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(rows_->Checked(row) ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = wasFilling;
  updateColumnButtons();
}

QList<int> TOptionsDlg::SelectedColumnRows() const {
  QList<int> rows;
  for (QListWidgetItem* item : IncludedReportColumns->selectedItems()) rows << IncludedReportColumns->row(item);
  // selectedItems promises no order, so the rows are sorted, and the rules and moves in rows_ get
  // them from top to bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Makes the given rows the whole selection. The list answers an unknown row with no item, and such
// a row is passed over.
void TOptionsDlg::SelectColumnRows(const QList<int>& rows) {
  IncludedReportColumns->clearSelection();
  for (int row : rows)
    if (QListWidgetItem* item = IncludedReportColumns->item(row)) {
      item->setSelected(true);
      // Moves the focus along with the selection. The Select flag adds the row; without it, an
      // extended selection would drop the rows chosen before and leave only the last one.
      IncludedReportColumns->setCurrentItem(item, QItemSelectionModel::Select);
    }
  updateColumnButtons();
}

// The rules themselves are in rows_, and the commands ask it too, so the buttons and the commands
// cannot disagree. Needs to run after each change of the selection or of the rows.
void TOptionsDlg::updateColumnButtons() {
  const QList<int> selected = SelectedColumnRows();
  EditColumnBtn->setEnabled(rows_->CanEdit(selected));
  DeleteColumnBtn->setEnabled(rows_->CanDelete(selected));
  MoveUpBtn->setEnabled(rows_->CanMoveUp(selected));
  MoveDownBtn->setEnabled(rows_->CanMoveDown(selected));
  SaveColumnsBtn->setEnabled(rows_->CanSaveColumns());
}


// The user rows again after a command changed the collection; the standard
// rows keep their unapplied checks.
void TOptionsDlg::NewColumn() {
  // The new column belongs to this function until the editor is accepted; on Cancel it is
  // destroyed and the collection has not changed. The -1 tells EditorRows that there is no
  // existing column.
  auto column = std::make_unique<TReportExpression>();
  if (!EditReportExpression(this, *column, rows_->EditorRows(-1))) return;
  // Taken before the column is added: with three columns, numbered 0 to 2, the new one gets index
  // 3. The rows are then rebuilt before FirstRowOf is asked, as it can find the column only in the
  // new rows.
  const int index = UserColumnCollection().Count();
  UserColumnCollection().AddExpression(std::move(column));
  fillColumnRows();
  SelectColumnRows({rows_->FirstRowOf(index)});
  IncludedReportColumns->scrollToItem(IncludedReportColumns->item(rows_->FirstRowOf(index)));
}

void TOptionsDlg::EditColumn() {
  const QList<int> columns = rows_->SelectedColumns(SelectedColumnRows());
  // Several selected rows can belong to one column, so the test counts columns and not rows. None
  // or more than one ends the command.
  if (columns.size() != 1) return;
  TReportExpression* column = UserColumnCollection().GetExpression(columns[0]);
  // The editor works on the collection's own object. Going back to the old column after an
  // accepted edit is possible only by cancelling the whole dialog, which reloads the bytes kept in
  // columnsAtOpen_.
  if (!column || !EditReportExpression(this, *column, rows_->EditorRows(columns[0]))) return;
  fillColumnRows();
  SelectColumnRows({rows_->FirstRowOf(columns[0])});
}

void TOptionsDlg::DeleteColumns() {
  const QList<int> selected = SelectedColumnRows();
  if (!rows_->CanDelete(selected)) return;
  // Any answer other than Yes keeps the columns, closing the message included.
  if (messageDlg(rows_->DeleteQuestion(selected), PromptKind::Confirmation, PbYes | PbNo) != PbYes) return;
  rows_->DeleteSelected(selected);
  fillColumnRows();
}

void TOptionsDlg::MoveColumn(bool up) {
  const QList<int> selected = SelectedColumnRows();
  // The move returns the rows where the columns now stand. They are selected after the rebuild, so
  // that pressing the button again moves the same columns on.
  const QList<int> next = up ? rows_->MoveUp(selected) : rows_->MoveDown(selected);
  fillColumnRows();
  SelectColumnRows(next);
}

void TOptionsDlg::CheckAllColumns(bool checked) {
  // The selection is handed over along with the wish, and rows_ decides which rows it covers. The
  // loop then copies the result for the whole list.
  rows_->CheckAll(SelectedColumnRows(), checked);
  const QList<int> selected = SelectedColumnRows();
  // Keeps itemChanged from writing each check back while they are set. The items are changed in
  // place and not rebuilt, so the user's selection stays.
  filling_ = true;
  for (int row = 0; row < rows_->Count(); ++row)
    IncludedReportColumns->item(row)->setCheckState(rows_->Checked(row) ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

void TOptionsDlg::SaveColumns() { SaveUserColumnsCommand(this); }

void TOptionsDlg::MergeColumns() {
  // Zero or less means that nothing was merged, so the list and its selection are left alone.
  if (MergeUserColumnsCommand(this) <= 0) return;
  fillColumnRows();
}

void ShowPreferencesDialog(QWidget* parent, const PreferencesApplyHooks& hooks) {
  // The dialog lives for this call only. What outlasts it is the settings applied, the page
  // numbers kept by rememberedPages and the saved placement.
  TOptionsDlg dialog(parent, hooks);
  dialog.exec();
}

}  // namespace wl
