/*
 * Edits the plot type, the title and the fonts of a diagram's trip-log plots on a working copy.
 * The sample label is the edit buffer for one text region: family, size and style changes go into
 * its font and the colour into sampleColor_. SelectRegion moves that buffer into fonts_ and loads
 * the next region, so fonts_ lacks the latest edits until the region changes. Apply forces such a
 * change, then compares with the diagram and records an undo step only when something differs.
 * Either the plot or the diagram may be null.
 */
#include "gps/ui/tripplotstyleform.h"

#include "controls/fontsizes.h"
#include "controls/ui/colorbox.h"
#include "controls/ui/truetypeindicator.h"
#include "gps/ui/plotform.h"
#include "model/diagramform.h"
#include "model/preferences.h"
#include "model/tripplotstyle.h"
#include "model/undohooks.h"
#include "platform/colorref.h"
#include "platform/services.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

namespace wl {

// Indexed by region number, the same index that fonts_ and the radio button ids use, so the order
// here must match the font array. The ampersands mark the keyboard shortcuts.
const char* const TTripPlotStyleForm::RegionNames[PlotFontCount] = {
    "&Title", "&Legend", "Left &Axis Title", "Left A&xis Tick Labels", "B&ottom Axis Title",
    "Bottom Axis Tick La&bels", "&Intersection Labels"};

namespace {

// Compares raw bytes, which works only while the font records hold their data inline, without
// pointers. One differing byte anywhere counts as a change.
bool sameFonts(const TPlotFonts& a, const TPlotFonts& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TTripPlotStyleForm::TTripPlotStyleForm(TPlotForm* plot, TDiagramForm* diagram, QWidget* parent)
    : QDialog(parent ? parent : plot), plot_(plot), diagram_(diagram) {
  setObjectName(QStringLiteral("TripPlotStyle"));
  setWindowTitle(QStringLiteral("Trip Log Plot Style"));
  setModal(true);
  // A copy, so edits reach the diagram only through Apply.
  if (diagram_) fonts_ = diagram_->FPlotFonts;

  auto* layout = new QVBoxLayout(this);
  Notebook = new QTabWidget(this);
  layout->addWidget(Notebook);

  // General: the plot type and the title.
  auto* general = new QWidget;
  auto* generalLayout = new QVBoxLayout(general);
  auto* typeGroup = new QGroupBox(QStringLiteral("Plot Type"));
  auto* typeLayout = new QVBoxLayout(typeGroup);
  SpeedTypeButton = new QRadioButton(QStringLiteral("&Speed vs. Distance"));
  TimeTypeButton = new QRadioButton(QStringLiteral("&Time vs. Distance"));
  typeLayout->addWidget(SpeedTypeButton);
  typeLayout->addWidget(TimeTypeButton);
  generalLayout->addWidget(typeGroup);
  auto* titleGroup = new QGroupBox(QStringLiteral("Plot Title"));
  auto* titleLayout = new QVBoxLayout(titleGroup);
  AutoTitleButton = new QRadioButton(QStringLiteral("Use &Automatic Plot Title:"));
  AutoTitleMemo = new QPlainTextEdit;
  AutoTitleMemo->setReadOnly(true);
  CustomTitleButton = new QRadioButton(QStringLiteral("Use &Custom Plot Title:"));
  CustomTitleMemo = new QPlainTextEdit;
  for (QWidget* w : {static_cast<QWidget*>(AutoTitleButton), static_cast<QWidget*>(AutoTitleMemo),
                     static_cast<QWidget*>(CustomTitleButton), static_cast<QWidget*>(CustomTitleMemo)})
    titleLayout->addWidget(w);
  generalLayout->addWidget(titleGroup);
  Notebook->addTab(general, QStringLiteral("General"));
  connect(CustomTitleButton, &QRadioButton::toggled, CustomTitleMemo, &QWidget::setEnabled);

  // Fonts: the region, family, size, colour and style, and the sample.
  auto* fontsPage = new QWidget;
  auto* fontsLayout = new QGridLayout(fontsPage);
  auto* regionBox = new QGroupBox(QStringLiteral("Text &Region"));
  auto* regionLayout = new QVBoxLayout(regionBox);
  RegionGroup = new QButtonGroup(this);
  for (int r = 0; r < PlotFontCount; ++r) {
    auto* button = new QRadioButton(QString::fromLatin1(RegionNames[r]));
    RegionGroup->addButton(button, r);
    regionLayout->addWidget(button);
  }
  fontsLayout->addWidget(regionBox, 0, 0, 3, 1);
  FontNamesListBox = new QListWidget;
  // Sorting is switched on, so a family is looked up by its text and never by a fixed row number.
  FontNamesListBox->setSortingEnabled(true);
  FontNamesListBox->addItems(QFontDatabase::families());
  fontsLayout->addWidget(FontNamesListBox, 0, 1, 2, 1);
  auto* side = new QVBoxLayout;
  FontSizeBox = new QComboBox;
  side->addWidget(FontSizeBox);
  ColorBox = new TColorBox;
  side->addWidget(ColorBox);
  auto* styles = new QHBoxLayout;
  const char* styleTexts[4] = {"B", "I", "U", "S"};
  for (int i = 0; i < 4; ++i) {
    StyleButtons[i] = new QToolButton;
    StyleButtons[i]->setText(QString::fromLatin1(styleTexts[i]));
    StyleButtons[i]->setCheckable(true);
    styles->addWidget(StyleButtons[i]);
    connect(StyleButtons[i], &QToolButton::toggled, this, [this] { styleToggled(); });
  }
  TrueTypeSign = new TTrueTypeIndicator;
  styles->addWidget(TrueTypeSign);
  side->addLayout(styles);
  side->addStretch(1);
  fontsLayout->addLayout(side, 0, 2);
  // The sample shows one ampersand.
  SampleLabel = new QLabel(QStringLiteral("AaBb & Cc "));
  SampleLabel->setTextFormat(Qt::PlainText);
  // Without this the label would not paint the white background that showSample puts into its
  // palette.
  SampleLabel->setAutoFillBackground(true);
  SampleLabel->setAlignment(Qt::AlignCenter);
  SampleLabel->setMinimumHeight(60);
  fontsLayout->addWidget(SampleLabel, 2, 1, 1, 2);
  SaveAsDefaultBox = new QCheckBox(QStringLiteral("Save as &Default"));
  fontsLayout->addWidget(SaveAsDefaultBox, 3, 1, 1, 2);
  Notebook->addTab(fontsPage, QStringLiteral("Fonts"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkButton = new QPushButton(QStringLiteral("OK"));
  OkButton->setDefault(true);
  ApplyButton = new QPushButton(QStringLiteral("Apply"));
  ApplyButton->setToolTip(QStringLiteral("Apply the Changes Now"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  for (QPushButton* b : {OkButton, ApplyButton, CancelButton}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ApplyButton, &QPushButton::clicked, this, [this] { Apply(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // idClicked comes only from the user's clicks, so the setChecked call inside SelectRegion does
  // not lead back here.
  connect(RegionGroup, &QButtonGroup::idClicked, this, [this](int r) { SelectRegion(r); });
  // Unlike the region buttons, this signal also fires when code changes the row, which is why
  // SelectRegion blocks it.
  connect(FontNamesListBox, &QListWidget::currentRowChanged, this, [this] { familyChosen(); });
  connect(FontSizeBox, &QComboBox::activated, this, [this] { sizeChosen(); });
  connect(ColorBox, &TColorBox::colorChanged, this, [this](uint32_t color) {
    sampleColor_ = color;
    showSample();
  });

  // The owner's type and titles.
  const bool timePlot = plot_ && plot_->TimeVsDistance();
  (timePlot ? TimeTypeButton : SpeedTypeButton)->setChecked(true);
  bool custom = false;
  if (plot_) {
    const int d = plot_->PlotDirection();
    AutoTitleMemo->setPlainText(plot_->AutomaticTitle());
    const QString stored = diagram_ ? diagram_->FPlotTitles[d] : QString();
    // With no stored custom title the memo starts from the title the plot shows now, so the user
    // has a text to edit.
    CustomTitleMemo->setPlainText(stored.isEmpty() ? plot_->ChartTitle() : stored);
    custom = diagram_ && diagram_->FPlotTitleFlags[d];
  } else {
    // Type and title belong to a plot window; without one only the fonts can be edited, and Apply
    // keeps the diagram's stored title.
    general->setEnabled(false);
  }
  (custom ? CustomTitleButton : AutoTitleButton)->setChecked(true);
  // Needed because the toggled signal stays silent when the custom button was unchecked from the
  // start and remains so.
  CustomTitleMemo->setEnabled(custom);

  RegionGroup->button(0)->setChecked(true);
  // Called by hand, as setChecked sends no idClicked. region_ is still -1 here, so nothing is
  // stored before the first region is loaded.
  SelectRegion(0);
  // Centred on the plot.
  if (plot_) {
    // The size must be settled before rect() is used. For a plot centred at (800, 500) and a
    // dialog of 400 by 300, rect().center() is (199, 149) and the dialog moves to (601, 351).
    adjustSize();
    const QPoint centre = plot_->mapToGlobal(plot_->rect().center());
    move(centre - rect().center());
  }
}

TTripPlotStyleForm::~TTripPlotStyleForm() = default;

// Saves the sample into the region being left, then loads region r into the sample and the
// controls. When r is the current region nothing is saved and its record is simply shown again.
void TTripPlotStyleForm::SelectRegion(int r) {
  if (r < 0 || r >= PlotFontCount) return;
  if (r != region_ && region_ >= 0) {
    const QFont f = SampleLabel->font();
    PlotFontRecord& record = fonts_[size_t(region_)];
    record.Name.assign(f.family().left(31));
    // pointSize() is -1 for a font sized in pixels; the record then keeps the size it had.
    record.Size = f.pointSize() > 0 ? f.pointSize() : record.Size;
    record.Color = sampleColor_;
    record.Style = uint8_t((f.bold() ? FsBold : 0) | (f.italic() ? FsItalic : 0) | (f.underline() ? FsUnderline : 0) |
                           (f.strikeOut() ? FsStrikeOut : 0));
  }
  region_ = r;
  if (QAbstractButton* button = RegionGroup->button(r)) button->setChecked(true);
  const PlotFontRecord& record = fonts_[size_t(r)];
  // Only the low 24 bits are kept, so 0x010000FF becomes 0x0000FF, and that masked value is what
  // goes back into the record when the region is left.
  sampleColor_ = record.Color & 0xFFFFFFu;
  SampleLabel->setFont(PlotFontOf(record));
  ColorBox->setColor(sampleColor_);
  {
    // Blocked so that picking the row does not run familyChosen, which is called once below
    // whether or not the family was found. MatchFixedString ignores case.
    const QSignalBlocker block(FontNamesListBox);
    const QList<QListWidgetItem*> found = FontNamesListBox->findItems(record.Name.toQString(), Qt::MatchFixedString);
    if (!found.isEmpty()) {
      FontNamesListBox->setCurrentItem(found.first());
      FontNamesListBox->scrollToItem(found.first(), QAbstractItemView::PositionAtTop);
    }
  }
  familyChosen();
  for (int i = 0; i < 4; ++i) {
    // Each button shows the style bit of its own index: a Style of 5 has bits 0 and 2 set and
    // checks B and U. Unblocked, the first change would run styleToggled and copy the previous
    // region's remaining buttons into the sample.
    const QSignalBlocker block(StyleButtons[i]);
    StyleButtons[i]->setChecked(record.Style & (1u << i));
  }
  showSample();
}

// Puts the chosen family into the sample and rebuilds the size list around the current size.
// Scalable families pass no sizes of their own to FontSizeList; the others pass the sizes they
// really have.
void TTripPlotStyleForm::familyChosen() {
  QFont f = SampleLabel->font();
  // The lower bound of 0 keeps the index valid while no region is selected yet.
  const int current = f.pointSize() > 0 ? f.pointSize() : fonts_[size_t(std::max(region_, 0))].Size;
  if (QListWidgetItem* item = FontNamesListBox->currentItem()) f.setFamily(item->text());
  const QString family = f.family();
  const bool smooth = QFontDatabase::isSmoothlyScalable(family);
  const bool scalable = smooth || QFontDatabase::isBitmapScalable(family);
  const FontSizeChoice sizes =
      FontSizeList(scalable, scalable ? QList<int>{} : QFontDatabase::pointSizes(family), current);
  TrueTypeSign->setScalable(smooth);
  {
    const QSignalBlocker block(FontSizeBox);
    FontSizeBox->clear();
    FontSizeBox->addItems(sizes.Sizes);
    FontSizeBox->setCurrentIndex(sizes.Selected);
  }
  // With no size selected the sample keeps its own. The floor of 1 matters because setPointSize
  // needs a value above zero and toInt() gives 0 for a text that is no number.
  if (sizes.Selected >= 0) f.setPointSize(std::max(1, sizes.Sizes[sizes.Selected].toInt()));
  SampleLabel->setFont(f);
}

void TTripPlotStyleForm::sizeChosen() {
  QFont f = SampleLabel->font();
  f.setPointSize(std::max(1, FontSizeBox->currentText().toInt()));
  SampleLabel->setFont(f);
}

// Reads all four buttons each time, so one handler serves whichever was toggled.
void TTripPlotStyleForm::styleToggled() {
  QFont f = SampleLabel->font();
  f.setBold(StyleButtons[0]->isChecked());
  f.setItalic(StyleButtons[1]->isChecked());
  f.setUnderline(StyleButtons[2]->isChecked());
  f.setStrikeOut(StyleButtons[3]->isChecked());
  SampleLabel->setFont(f);
}

// The background is white whatever the desktop theme, so the text colour is judged as on a white
// page.
void TTripPlotStyleForm::showSample() {
  QPalette palette = SampleLabel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, ColorOfRef(sampleColor_));
  SampleLabel->setPalette(palette);
}

void TTripPlotStyleForm::Apply() {
  // Moving on to the next region stores the edited one.
  SelectRegion((region_ + 1) % PlotFontCount);
  if (!diagram_) return;
  // Without a plot the title and flag below are read back from the diagram, so they compare equal
  // and only the fonts can count as a change.
  const int d = plot_ ? plot_->PlotDirection() : 0;
  const QString automatic = AutoTitleMemo->toPlainText();
  const QString custom = CustomTitleMemo->toPlainText();
  const bool useCustom = CustomTitleButton->isChecked();
  // A custom title equal to the automatic one is not kept.
  const QString title = plot_ ? (custom != automatic ? custom : QString()) : diagram_->FPlotTitles[d];
  const bool flag = plot_ ? useCustom : diagram_->FPlotTitleFlags[d];
  const bool changed = !sameFonts(fonts_, diagram_->FPlotFonts) || title != diagram_->FPlotTitles[d] ||
                       flag != diagram_->FPlotTitleFlags[d];
  if (changed) {
    // Called while the diagram still holds its old title, flag and fonts; the assignments must
    // stay after it.
    undoRecorder().EditTripLogPlot(diagram_);
    diagram_->FPlotTitles[d] = title;
    diagram_->FPlotTitleFlags[d] = flag;
    // Restyles the diagram's open plots.
    SetTripPlotStyle(*diagram_, fonts_);
  }
  // Runs even when the diagram had no change. The plot type is not part of the comparison above,
  // so switching it alone records no undo step here.
  if (plot_) {
    plot_->SetPlotType(TimeTypeButton->isChecked());
    plot_->SetChartTitle(useCustom ? custom : automatic);
  }
}

// Apply goes first because it moves the last edited region into fonts_, which is then copied to
// the preferences as the default.
void TTripPlotStyleForm::accept() {
  Apply();
  if (SaveAsDefaultBox->isChecked()) {
    TripLogPlotFontPrefs = fonts_;
    SavePreferences();
  }
  QDialog::accept();
}

}  // namespace wl
