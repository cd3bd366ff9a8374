/*
 * Shows the settings of one arterial diagram on four pages and writes them back on OK or Apply.
 * LoadFromDiagram sets the units, fills the controls from an ArterialSettings and notes the text
 * each number field shows; CurrentSettings reads the controls back over the loaded copy.
 * ApplyChanges validates, stores and then reloads, so that the next Apply starts from what was
 * stored. Leaving the height or width field, or changing their automatic modes, may refit a scale
 * and show it again. The loading_ flag keeps such refits from running while the controls are being
 * filled.
 */
#include "diagram/ui/arterialsettingsdlg.h"

#include "controls/fontsizes.h"

#include "diagram/diagramfonts.h"
#include "model/diagramform.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/ui/drivingside_ui.h"
#include "model/units.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wl {

namespace {

// Object names matter beyond styling: LoadFromDiagram and the buddy table look labels up by them,
// so a renamed label silently loses its unit text or its mnemonic.
template <class W>
W* named(W* w, const QString& name) {
  w->setObjectName(name);
  return w;
}

// Limits in stored units (inches, seconds, feet); the units the user sees
// rescale them.
TScaledSimpleField* field(const QString& name, int decimals, double low, double high) {
  auto* f = named(new TScaledSimpleField(SimpleFieldType::sftDouble), name);
  f->setDecimals(decimals);
  f->setRange(low, high);
  return f;
}

// The position in this list is what gets stored as OffsetReferencePoint, so entries may not be
// reordered.
const QStringList& OffsetReferenceItems() {
  static const QStringList items = {
      QStringLiteral("Start of first through movement"),    QStringLiteral("Start of second through movement"),
      QStringLiteral("Start of arterial phase"),             QStringLiteral("Start of last through movement yellow"),
      QStringLiteral("Start of first through movement yellow"), QStringLiteral("Start of arterial phase yellow"),
      QStringLiteral("Start of last through movement FDW"),  QStringLiteral("Start of first through movement FDW"),
      QStringLiteral("Start of arterial phase FDW")};
  return items;
}

// Indexed by the stored direction code. This dialog uses code 0 and codes 4 to 7, which are the
// compass directions.
const char* const DirectionWords[] = {"Right", "Left", "Into", "OutOf", "North", "South", "East", "West"};

QFont FontOf(const LabelFontRecord& r) {
  QFont f(r.Name.toQString());
  // A record with no positive size leaves the default size of QFont in place.
  if (r.Size > 0) f.setPointSize(r.Size);
  f.setBold(r.Style & FsBold);
  f.setItalic(r.Style & FsItalic);
  f.setUnderline(r.Style & FsUnderline);
  f.setStrikeOut(r.Style & FsStrikeOut);
  return f;
}

constexpr int ScaleDecimals = 2;

}  // namespace

// ---------------------------------------------------------------- dialog

int& TArterialDiagramDlg::ArterialDialogPage() {
  // Static, so the page is remembered from one dialog to the next for as long as the program runs.
  // It is returned by reference because done() writes to it.
  static int page = 0;
  return page;
}

TArterialDiagramDlg::TArterialDiagramDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DiagramArterialParameters"));
  setWindowTitle(QStringLiteral("Diagram / Arterial"));
  buildPages();
  // Runs after buildPages, since it is handed the whole form and needs the widgets to exist.
  AdaptFormForDrivingSide(this);
}

TArterialDiagramDlg::~TArterialDiagramDlg() = default;

// Builds every page, then the buddies, the buttons and the connections, which need the widgets of
// all pages. The page order is relied on elsewhere: ApplyChanges jumps to index 1 (Artery) and
// captureFontPage works only on index 3 (Fonts).
void TArterialDiagramDlg::buildPages() {
  auto* top = new QVBoxLayout(this);
  ArterialDiagramNotebook = named(new QTabWidget, QStringLiteral("ArterialDiagramNotebook"));
  top->addWidget(ArterialDiagramNotebook);

  // Page 1: Diagram.
  auto* page1 = new QWidget;
  auto* g1 = new QGridLayout(page1);
  auto* typeBox = new QGroupBox(QStringLiteral("Type"));
  auto* typeLayout = new QVBoxLayout(typeBox);
  TypeOfDiagram = new QButtonGroup(this);
  TypeOfDiagram->setObjectName(QStringLiteral("TypeOfDiagram"));
  const QStringList types = {QStringLiteral("&Time-Space"), QStringLiteral("&Platoon-Progression"),
                             QStringLiteral("Tim&e-Location")};
  // The button ids are the stored DiagramType values and are compared with the DT constants in
  // typeOfDiagramClick, so the captions must keep this order.
  for (int i = 0; i < types.size(); ++i) {
    auto* b = new QRadioButton(types[i]);
    TypeOfDiagram->addButton(b, i);
    typeLayout->addWidget(b);
  }
  g1->addWidget(typeBox, 0, 0);

  auto* sizeBox = new QGroupBox(QStringLiteral("Size"));
  auto* sizeForm = new QFormLayout(sizeBox);
  HeightEdit = field(QStringLiteral("HeightEdit"), 2, 0.1, 1000);
  WidthEdit = field(QStringLiteral("WidthEdit"), 2, 0.1, 1000);
  // The empty parentheses are a slot: LoadFromDiagram puts the name of the user's unit between
  // them, here and in the other labels that have them.
  sizeForm->addRow(named(new QLabel(QStringLiteral("&Height ()")), QStringLiteral("HeightLabel")), HeightEdit);
  sizeForm->addRow(named(new QLabel(QStringLiteral("&Width ()")), QStringLiteral("WidthLabel")), WidthEdit);
  g1->addWidget(sizeBox, 0, 1);

  auto* positionBox = new QGroupBox(QStringLiteral("Position"));
  auto* positionForm = new QFormLayout(positionBox);
  TopMargin = field(QStringLiteral("TopMargin"), 2, 0, 1000);
  LeftMargin = field(QStringLiteral("LeftMargin"), 2, 0, 1000);
  positionForm->addRow(named(new QLabel(QStringLiteral("Top &Margin ()")), QStringLiteral("TopMarginLabel")),
                       TopMargin);
  positionForm->addRow(named(new QLabel(QStringLiteral("&Left Margin ()")), QStringLiteral("LeftMarginLabel")),
                       LeftMargin);
  CenterDiagramOnPage = named(new QCheckBox(QStringLiteral("&Center on Page")), QStringLiteral("CenterDiagramOnPage"));
  positionForm->addRow(CenterDiagramOnPage);
  g1->addWidget(positionBox, 1, 0);

  auto* scalesBox = new QGroupBox(QStringLiteral("Scales"));
  auto* scalesGrid = new QGridLayout(scalesBox);
  VScale = field(QStringLiteral("VScale"), ScaleDecimals, 0.01, 100000);
  HScale = field(QStringLiteral("HScale"), ScaleDecimals, 0.01, 1.0e7);
  // Wide enough for a scale such as 1234.56 beside its lock, and a margin.
  for (QWidget* w : {static_cast<QWidget*>(VScale), static_cast<QWidget*>(HScale)})
    w->setMinimumWidth(w->fontMetrics().horizontalAdvance(QStringLiteral("00000.00")) + 12);
  for (QWidget* w : {static_cast<QWidget*>(TopMargin), static_cast<QWidget*>(LeftMargin)})
    w->setMinimumWidth(w->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) + 12);
  AutoVScale = named(new QComboBox, QStringLiteral("AutoVScale"));
  AutoVScale->addItem(QStringLiteral("Locked"));
  // The index is stored as AutoVScale. Index 0 is Locked and index n stands for n + 1 cycles, so
  // index 1 is 2 cycles and index 7 is 8 cycles.
  for (int c = 2; c <= 8; ++c) AutoVScale->addItem(QStringLiteral("%1 Cycles").arg(c));
  AutoHScale = named(new QCheckBox(QStringLiteral("&Unlocked")), QStringLiteral("AutoHScale"));
  HScaleLabel = named(new QLabel(QStringLiteral("H&orizontal ()")), QStringLiteral("HScaleLabel"));
  scalesGrid->addWidget(named(new QLabel(QStringLiteral("&Vertical ()")), QStringLiteral("VScaleLabel")), 0, 0);
  scalesGrid->addWidget(VScale, 0, 1);
  scalesGrid->addWidget(AutoVScale, 0, 2);
  scalesGrid->addWidget(HScaleLabel, 1, 0);
  scalesGrid->addWidget(HScale, 1, 1);
  scalesGrid->addWidget(AutoHScale, 1, 2);
  BothRingsAllCycles = named(new QCheckBox(QStringLiteral("&Show Both Rings on All Cycles")),
                             QStringLiteral("BothRingsAllCycles"));
  scalesGrid->addWidget(BothRingsAllCycles, 2, 0, 1, 3);
  g1->addWidget(scalesBox, 1, 1);
  ArterialDiagramNotebook->addTab(page1, QStringLiteral("&Diagram"));

  // Page 2: Artery.
  auto* page2 = new QWidget;
  auto* f2 = new QFormLayout(page2);
  NameOfDiagram = named(new QLineEdit, QStringLiteral("NameOfDiagram"));
  auto* nameLabel = new QLabel(QStringLiteral("&Name of Diagram or Artery, time of day, whatever"));
  nameLabel->setBuddy(NameOfDiagram);
  f2->addRow(nameLabel);
  f2->addRow(NameOfDiagram);
  OrientationOfRight = named(new QComboBox, QStringLiteral("OrientationOfRight"));
  OrientationOfRight->addItems({QStringLiteral("Rightbound"), QStringLiteral("Northbound"),
                                QStringLiteral("Southbound"), QStringLiteral("Eastbound"),
                                QStringLiteral("Westbound")});
  f2->addRow(QStringLiteral("\"Fo&rward\" Direction"), OrientationOfRight);
  FeetPerVehicle = field(QStringLiteral("FeetPerVehicle"), 1, 1, 1000);
  FeetPerVehicleLabel = named(new QLabel(QStringLiteral("Average Vehicle &Length ()")),
                              QStringLiteral("FeetPerVehicleLabel"));
  f2->addRow(FeetPerVehicleLabel, FeetPerVehicle);
  OffsetReference = named(new QComboBox, QStringLiteral("OffsetReference"));
  OffsetReference->addItems(OffsetReferenceItems());
  f2->addRow(QStringLiteral("&Offset Reference Point"), OffsetReference);
  DispersionBox = named(new QGroupBox(QStringLiteral("Platoon Dispersion")), QStringLiteral("DispersionBox"));
  auto* dispersionForm = new QFormLayout(DispersionBox);
  DispersionFactor = field(QStringLiteral("DispersionFactor"), 2, 0, 10);
  DispersionTime = field(QStringLiteral("DispersionTime"), 1, 0, 9999);
  dispersionForm->addRow(QStringLiteral("Fac&tor"), DispersionFactor);
  dispersionForm->addRow(QStringLiteral("&Max. Time (seconds)"), DispersionTime);
  f2->addRow(DispersionBox);
  Memo = named(new QPlainTextEdit, QStringLiteral("Memo"));
  Memo->setToolTip(QStringLiteral("Any notes you care to associate with this arterial diagram.  (Not shown on diagram)."));
  auto* notesLabel = new QLabel(QStringLiteral("N&otes, group #, etc.:"));
  notesLabel->setBuddy(Memo);
  f2->addRow(notesLabel);
  f2->addRow(Memo);
  ArterialDiagramNotebook->addTab(page2, QStringLiteral("&Artery"));

  // Page 3: Directional.
  auto* page3 = new QWidget;
  auto* g3 = new QGridLayout(page3);
  const char* words[2] = {"Right", "Left"};
  // Both boxes are visible together, so each pair of captions uses a different mnemonic letter,
  // such as Alt+S and Alt+F for the flow.
  const QString flowCaptions[2] = {QStringLiteral("&Show flow on"), QStringLiteral("Show &flow on")};
  const QString oneWayCaptions[2] = {QStringLiteral("&One-way"), QStringLiteral("One-&way")};
  const QString clippedCaptions[2] = {QStringLiteral("Show all-&clipped band"),
                                      QStringLiteral("Show &all-clipped band")};
  // Index 0 is the forward direction and 1 the reverse one, in the controls as in the settings.
  // The object names end in Right and Left although the boxes are titled Forward and Reverse.
  for (int d = 0; d < 2; ++d) {
    const QString w = QString::fromLatin1(words[d]);
    auto* box = new QGroupBox(d == 0 ? QStringLiteral("Forward") : QStringLiteral("Reverse"));
    auto* grid = new QGridLayout(box);
    auto* arrow = named(new QLabel(d == 0 ? QStringLiteral("\u2192") : QStringLiteral("\u2190")),
                        QStringLiteral("Arrow") + w);
    arrow->setStyleSheet(QStringLiteral("font-size: 20pt"));
    grid->addWidget(arrow, 0, 0);
    OneWayCheckBox[d] = named(new QCheckBox(oneWayCaptions[d]), QStringLiteral("OneWayCheckBox") + w);
    grid->addWidget(OneWayCheckBox[d], 0, 1, 1, 3);
    ShowFlowLabel1[d] = named(new QLabel(flowCaptions[d]), QStringLiteral("ShowFlowLabel1") + w);
    ShowFlow[d] = named(new QComboBox, QStringLiteral("ShowFlow") + w);
    ShowFlow[d]->addItems({QStringLiteral("All"), QStringLiteral("Alternating"), QStringLiteral("Alternate 2"),
                           QStringLiteral("No")});
    ShowFlowLabel1[d]->setBuddy(ShowFlow[d]);
    ShowFlowLabel2[d] = named(new QLabel(QStringLiteral("cycles")), QStringLiteral("ShowFlowLabel2") + w);
    grid->addWidget(ShowFlowLabel1[d], 1, 1);
    grid->addWidget(ShowFlow[d], 1, 2);
    grid->addWidget(ShowFlowLabel2[d], 1, 3);
    ShowClippedBand[d] = named(new QCheckBox(clippedCaptions[d]), QStringLiteral("ShowClippedBand") + w);
    grid->addWidget(ShowClippedBand[d], 2, 1, 1, 3);
    UseBandSpeedLabel[d] = named(new QLabel(QStringLiteral("For Speed, use")), QStringLiteral("UseBandSpeedLabel") + w);
    UseBandSpeed[d] = named(new QComboBox, QStringLiteral("UseBandSpeed") + w);
    UseBandSpeed[d]->addItems(
        {QStringLiteral("Design Speed"), QStringLiteral("Posted Speed Limit"), QStringLiteral("Both Speeds")});
    grid->addWidget(UseBandSpeedLabel[d], 3, 1);
    grid->addWidget(UseBandSpeed[d], 3, 2, 1, 2);
    g3->addWidget(box, d, 0);
  }
  ArterialDiagramNotebook->addTab(page3, QStringLiteral("D&irectional"));

  // Page 4: Fonts.
  auto* page4 = new QWidget;
  auto* g4 = new QGridLayout(page4);
  auto* regionBox = named(new QGroupBox(QStringLiteral("Text Label")), QStringLiteral("FontRegionBox"));
  auto* regionLayout = new QVBoxLayout(regionBox);
  FontRegionBox = new QButtonGroup(this);
  // The ids index fonts_ and are added to DCDiagramTitle for the sample's colour, so the regions
  // have to stay in the order of the stored label fonts.
  const QStringList regions = {QStringLiteral("Diagram &Title"), QStringLiteral("Intersection &Name"),
                               QStringLiteral("&Band Speed"), QStringLiteral("&Splits")};
  for (int i = 0; i < regions.size(); ++i) {
    auto* b = new QRadioButton(regions[i]);
    FontRegionBox->addButton(b, i);
    regionLayout->addWidget(b);
  }
  g4->addWidget(regionBox, 0, 0, 2, 1);
  FontNamesListBox = named(new QListWidget, QStringLiteral("FontNamesListBox"));
  FontNamesListBox->addItems(QFontDatabase::families());
  g4->addWidget(FontNamesListBox, 0, 1, 2, 1);
  auto* sizeColumn = new QVBoxLayout;
  FontSizeBox = named(new QComboBox, QStringLiteral("FontSizeBox"));
  sizeColumn->addWidget(FontSizeBox);
  auto* styles = new QHBoxLayout;
  const char* styleCaptions[4] = {"B", "I", "U", "S"};
  const char* styleNames[4] = {"BoldBtn", "ItalicBtn", "UnderlineBtn", "StrikeOutBtn"};
  for (int i = 0; i < 4; ++i) {
    StyleBtn[i] = named(new QToolButton, QString::fromLatin1(styleNames[i]));
    StyleBtn[i]->setText(QString::fromLatin1(styleCaptions[i]));
    StyleBtn[i]->setCheckable(true);
    styles->addWidget(StyleBtn[i]);
  }
  sizeColumn->addLayout(styles);
  TrueTypePaintBox = named(new TTrueTypeIndicator, QStringLiteral("TrueTypePaintBox"));
  sizeColumn->addWidget(TrueTypePaintBox);
  sizeColumn->addStretch();
  g4->addLayout(sizeColumn, 0, 2);
  auto* panel = named(new QGroupBox, QStringLiteral("Panel1"));
  auto* panelLayout = new QVBoxLayout(panel);
  SampleFontLabel = named(new QLabel(QStringLiteral("AaBb & Cc ")), QStringLiteral("SampleFontLabel"));
  SampleFontLabel->setTextFormat(Qt::PlainText);
  SampleFontLabel->setAlignment(Qt::AlignCenter);
  SampleFontLabel->setMinimumHeight(60);
  // Without this the label would not paint the diagram background colour that showSampleFont puts
  // into its palette.
  SampleFontLabel->setAutoFillBackground(true);
  panelLayout->addWidget(SampleFontLabel);
  g4->addWidget(panel, 2, 0, 1, 3);
  ArterialDiagramNotebook->addTab(page4, QStringLiteral("&Fonts"));

  // Labels made apart from their fields: their mnemonics reach the fields.
  const std::pair<const char*, QWidget*> buddies[] = {
      {"HeightLabel", HeightEdit}, {"WidthLabel", WidthEdit},     {"TopMarginLabel", TopMargin},
      {"LeftMarginLabel", LeftMargin}, {"VScaleLabel", VScale}, {"HScaleLabel", HScale},
      {"FeetPerVehicleLabel", FeetPerVehicle}};
  for (const auto& [label, buddy] : buddies)
    if (auto* l = findChild<QLabel*>(QString::fromLatin1(label))) l->setBuddy(buddy);
  for (int d = 0; d < 2; ++d) UseBandSpeedLabel[d]->setBuddy(UseBandSpeed[d]);

  // Buttons.
  auto* buttons = new QHBoxLayout;
  OrientationLabel = named(new QLabel, QStringLiteral("OrientationLabel"));
  buttons->addWidget(OrientationLabel);
  buttons->addStretch();
  OKBtn = named(new QPushButton(QStringLiteral("OK")), QStringLiteral("OKBtn"));
  CancelBtn = named(new QPushButton(QStringLiteral("Cancel")), QStringLiteral("CancelBtn"));
  HelpBtn = named(new QPushButton(QStringLiteral("&Help")), QStringLiteral("HelpBtn"));
  ApplyBtn = named(new QPushButton(QStringLiteral("Apply")), QStringLiteral("ApplyBtn"));
  ApplyBtn->setToolTip(QStringLiteral("Apply the Changes Now"));
  OKBtn->setDefault(true);
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn, ApplyBtn}) buttons->addWidget(b);
  top->addLayout(buttons);

  // Reactions.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { helpViewer().showContext(HelpContext); });
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  // idClicked and clicked report only the user's clicks. Code that sets these buttons has to call
  // the handler itself, as LoadFromDiagram does.
  connect(TypeOfDiagram, &QButtonGroup::idClicked, this, [this] { typeOfDiagramClick(); });
  connect(CenterDiagramOnPage, &QCheckBox::clicked, this, [this] { centerDiagramOnPageClick(); });
  connect(OrientationOfRight, &QComboBox::currentIndexChanged, this, [this] { orientationOfRightChange(); });
  for (int d = 0; d < 2; ++d)
    connect(OneWayCheckBox[d], &QCheckBox::clicked, this, [this, d] { oneWayCheckBoxClick(d); });
  // textEdited is not sent for text set by the program, so filling the fields does not count as an
  // edit. For the height, modified_ decides whether leaving the field starts a fit.
  for (QLineEdit* e : {static_cast<QLineEdit*>(HeightEdit), static_cast<QLineEdit*>(WidthEdit), NameOfDiagram})
    connect(e, &QLineEdit::textEdited, this, [this] { modified_ = true; });
  connect(NameOfDiagram, &QLineEdit::editingFinished, this, [this] {
    if (modified_) setWindowTitle(NameOfDiagram->text());
  });
  connect(HeightEdit, &QLineEdit::editingFinished, this, [this] { heightEditExit(false); });
  // activated also comes when the user picks the entry that is already current, which gives a way
  // to ask for a new fit without editing the height.
  connect(AutoVScale, &QComboBox::activated, this, [this] { heightEditExit(true); });
  connect(WidthEdit, &QLineEdit::editingFinished, this, [this] { widthEditExit(); });
  connect(AutoHScale, &QCheckBox::clicked, this, [this] { widthEditExit(); });
  connect(FontRegionBox, &QButtonGroup::idClicked, this, [this](int r) { fontRegionBoxClick(r); });
  connect(FontNamesListBox, &QListWidget::itemClicked, this, [this] { fontNamesListBoxClick(); });
  connect(FontSizeBox, &QComboBox::activated, this, [this] { fontSizeBoxClick(); });
  for (int i = 0; i < 4; ++i)
    connect(StyleBtn[i], &QToolButton::toggled, this, [this, i](bool down) {
      QFont f = SampleFontLabel->font();
      switch (i) {
        case 0: f.setBold(down); break;
        case 1: f.setItalic(down); break;
        case 2: f.setUnderline(down); break;
        default: f.setStrikeOut(down); break;
      }
      SampleFontLabel->setFont(f);
    });
}

void TArterialDiagramDlg::LoadFromDiagram(TDiagramForm* diagram) {
  diagram_ = diagram;
  if (!diagram) return;
  // The remembered page is clamped, so it cannot select a page outside the notebook.
  ArterialDiagramNotebook->setCurrentIndex(std::clamp(ArterialDialogPage(), 0, ArterialDiagramNotebook->count() - 1));

  // Units: sizes in the small length unit, scales per that unit.
  const int size = SizeUnit();
  const QString sizeName = SizeUnitName(size);
  const double inchesPerUnit = SizeUnitFactors[size];
  // Stored sizes are in inches and stored scales are per inch, so their factors are inverse to
  // each other. With a unit of half an inch (inchesPerUnit 0.5) a stored width of 10 shows as 20,
  // while a vertical scale of 30 seconds per inch shows as 15 seconds per unit.
  for (TScaledSimpleField* f : {HeightEdit, WidthEdit, TopMargin, LeftMargin}) f->setScaleFactor(1.0 / inchesPerUnit);
  for (const char* label : {"HeightLabel", "WidthLabel", "TopMarginLabel", "LeftMarginLabel"})
    if (auto* l = findChild<QLabel*>(QString::fromLatin1(label))) l->setText(ReplaceTextInParens(l->text(), sizeName));
  VScale->setScaleFactor(inchesPerUnit);
  if (auto* l = findChild<QLabel*>(QStringLiteral("VScaleLabel")))
    l->setText(ReplaceTextInParens(l->text(), QStringLiteral("seconds/") + sizeName));
  const int distance = DistanceUnit();
  HScale->setScaleFactor(DistanceUnitFactor(distance) * inchesPerUnit);
  HScaleLabel->setText(
      ReplaceTextInParens(HScaleLabel->text(), DistanceUnitName(LongDistanceNames, distance) + '/' + sizeName));
  // The preference is clamped to the known units before it is used as an index.
  const int vehicleUnit = std::clamp(int(UnitPrefs.VehicleLengthUnit), 0, UnitCount - 1);
  FeetPerVehicle->setScaleFactor(DistanceUnitFactor(vehicleUnit));
  FeetPerVehicleLabel->setText(
      ReplaceTextInParens(FeetPerVehicleLabel->text(), DistanceUnitName(LongDistanceNames, vehicleUnit)));

  loaded_ = LoadArterialSettings(*diagram);
  // While loading_ is set, heightEditExit and widthEditExit return at once, so filling the fields
  // cannot start a fit on half-loaded settings.
  loading_ = true;
  showSettings(loaded_);
  loading_ = false;
  // Has to follow the unit factors and showSettings: the texts noted here are the ones that later
  // mean "not changed by the user".
  rememberShownTexts();
  typeOfDiagramClick();
  centerDiagramOnPageClick();
  orientationOfRightChange();
  setWindowTitle(diagram->Caption);
  // Setting region_ first makes fontRegionBoxClick(0) skip its capture. Otherwise, with the Fonts
  // page in front, the sample font left from before would overwrite a font that has just been
  // loaded.
  region_ = 0;
  FontRegionBox->button(0)->setChecked(true);
  fontRegionBoxClick(0);
  modified_ = false;
}

void TArterialDiagramDlg::showSettings(const ArterialSettings& s) {
  NameOfDiagram->setText(s.Name);
  Memo->setPlainText(s.Notes);
  // Codes 4 to 7 map to entries 1 to 4, so 5 shows Southbound at entry 2. Any other code shows the
  // first entry. CurrentSettings does the reverse.
  OrientationOfRight->setCurrentIndex(s.Orientation >= 4 && s.Orientation <= 7 ? s.Orientation - 3 : 0);
  FeetPerVehicle->SetUnscaledFloat(s.VehicleLength);
  // A stored value beyond the list shows the last entry instead of an empty box; the direction
  // settings below are limited in the same way.
  OffsetReference->setCurrentIndex(std::min<int>(s.OffsetReferencePoint, OffsetReference->count() - 1));
  DispersionFactor->SetUnscaledFloat(s.PlatoonDispersionFactor);
  DispersionTime->SetUnscaledFloat(s.MaximumDispersionTime);
  for (int d = 0; d < 2; ++d) {
    UseBandSpeed[d]->setCurrentIndex(std::min<int>(s.Directions[d].BandSpeed, 2));
    ShowFlow[d]->setCurrentIndex(std::min<int>(s.Directions[d].ShowFlow, 3));
    OneWayCheckBox[d]->setChecked(s.OneWay[d]);
    ShowClippedBand[d]->setChecked(s.Directions[d].ShowAllClippedBand != 0);
  }
  showLayout(s);
}

// Kept apart from showSettings because the automatic fits show only the layout again, leaving the
// name, the notes and the directional controls alone.
void TArterialDiagramDlg::showLayout(const ArterialSettings& s) {
  fonts_ = s.Fonts;
  if (QAbstractButton* b = TypeOfDiagram->button(std::min<int>(s.Layout.DiagramType, 2))) b->setChecked(true);
  BothRingsAllCycles->setChecked(s.Layout.ShowBothRings != 0);
  CenterDiagramOnPage->setChecked(s.Layout.CenterOnPage != 0);
  HeightEdit->SetUnscaledFloat(s.Plan.Height);
  WidthEdit->SetUnscaledFloat(s.Layout.Width);
  TopMargin->SetUnscaledFloat(s.Plan.TopMargin);
  LeftMargin->SetUnscaledFloat(s.Layout.LeftMargin);
  VScale->SetUnscaledFloat(s.Plan.VerticalScale);
  HScale->SetUnscaledFloat(s.Layout.HorizontalScale);
  // The former flag is put back rather than cleared, because the callers set loading_ themselves
  // and still rely on it after this returns.
  const bool wasLoading = loading_;
  loading_ = true;
  AutoVScale->setCurrentIndex(std::min<int>(s.Plan.AutoVScale, AutoVScale->count() - 1));
  AutoHScale->setChecked(s.Layout.HScaleUnlocked != 0);
  loading_ = wasLoading;
}

void TArterialDiagramDlg::rememberShownTexts() {
  shownTexts_.clear();
  for (const TScaledSimpleField* f : findChildren<TScaledSimpleField*>()) shownTexts_[f] = f->text();
}

float TArterialDiagramDlg::fieldValue(const TScaledSimpleField* field, float loaded) const {
  const auto at = shownTexts_.find(field);
  // A field shows a rounded number. With two decimals and a factor of 1, a stored 12.3456 shows as
  // 12.35, and reading that back would change the setting although nobody edited it. An untouched
  // text therefore returns the loaded value, and only a changed one is parsed.
  if (at != shownTexts_.end() && at->second == field->text()) return loaded;
  return float(field->GetUnscaledFloat());
}

void TArterialDiagramDlg::readLayout(ArterialSettings& s) {
  // The font on show is copied into fonts_ first, since fonts_ goes into the settings at the end.
  captureFontPage();
  // checkedId is -1 when no button is checked, and that must not wrap round to 255 in the stored
  // byte. The combo boxes' indexes are guarded for the same reason.
  s.Layout.DiagramType = uint8_t(std::max(0, TypeOfDiagram->checkedId()));
  s.Layout.ShowBothRings = BothRingsAllCycles->isChecked();
  s.Layout.CenterOnPage = CenterDiagramOnPage->isChecked();
  s.Plan.Height = fieldValue(HeightEdit, loaded_.Plan.Height);
  s.Layout.Width = fieldValue(WidthEdit, loaded_.Layout.Width);
  s.Plan.TopMargin = fieldValue(TopMargin, loaded_.Plan.TopMargin);
  s.Layout.LeftMargin = fieldValue(LeftMargin, loaded_.Layout.LeftMargin);
  s.Plan.VerticalScale = fieldValue(VScale, loaded_.Plan.VerticalScale);
  s.Layout.HorizontalScale = fieldValue(HScale, loaded_.Layout.HorizontalScale);
  s.Plan.AutoVScale = uint8_t(std::max(0, AutoVScale->currentIndex()));
  s.Layout.HScaleUnlocked = AutoHScale->isChecked();
  s.Fonts = fonts_;
}

ArterialSettings TArterialDiagramDlg::CurrentSettings() {
  // Starting from the loaded copy keeps the values of settings that have no control in this
  // dialog.
  ArterialSettings s = loaded_;
  readLayout(s);
  s.Name = NameOfDiagram->text();
  s.Notes = Memo->toPlainText();
  const int o = OrientationOfRight->currentIndex();
  s.Orientation = uint8_t(o <= 0 ? 0 : o + 3);
  s.VehicleLength = fieldValue(FeetPerVehicle, loaded_.VehicleLength);
  s.OffsetReferencePoint = uint8_t(std::max(0, OffsetReference->currentIndex()));
  s.PlatoonDispersionFactor = fieldValue(DispersionFactor, loaded_.PlatoonDispersionFactor);
  s.MaximumDispersionTime = fieldValue(DispersionTime, loaded_.MaximumDispersionTime);
  for (int d = 0; d < 2; ++d) {
    s.Directions[d].BandSpeed = uint8_t(std::max(0, UseBandSpeed[d]->currentIndex()));
    s.Directions[d].ShowFlow = uint8_t(std::max(0, ShowFlow[d]->currentIndex()));
    s.Directions[d].ShowAllClippedBand = ShowClippedBand[d]->isChecked();
    s.OneWay[d] = OneWayCheckBox[d]->isChecked();
  }
  return s;
}

bool TArterialDiagramDlg::ApplyChanges() {
  // Nothing is written to the diagram until the fields and the forward direction have passed.
  // False means that nothing was stored, and accept then keeps the dialog open.
  if (!diagram_ || !fieldsHoldValues()) return false;
  captureFontPage();
  const ArterialSettings s = CurrentSettings();
  if (!ValidateForwardDirection(*diagram_, s.Orientation)) {
    // Brings the Artery page to the front, so that the user sees the direction that was refused.
    ArterialDiagramNotebook->setCurrentIndex(1);
    if (OrientationOfRight->isVisible()) OrientationOfRight->setFocus();
    return false;
  }
  ApplyArterialSettings(*diagram_, s);
  // What is stored now is what the next Apply compares with.
  loaded_ = LoadArterialSettings(*diagram_);
  // The reference texts are renewed together with loaded_. If only one of them were, fieldValue
  // would pair an unchanged text with the wrong stored value.
  rememberShownTexts();
  return true;
}

bool TArterialDiagramDlg::fieldsHoldValues() {
  // A field still showing what it was loaded with keeps the stored value,
  // even one outside the field's limits.
  return ValidateEntryFields(this, [this](const TScaledSimpleField* f) {
    const auto at = shownTexts_.find(f);
    return at != shownTexts_.end() && at->second == f->text();
  });
}

void TArterialDiagramDlg::accept() {
  OKBtn->setFocus();  // a field's exit handling runs first
  if (!ApplyChanges()) return;
  QDialog::accept();
}

void TArterialDiagramDlg::done(int result) {
  // Both accept and reject end here, so the page is remembered after Cancel too.
  ArterialDialogPage() = ArterialDiagramNotebook->currentIndex();
  QDialog::done(result);
}

// ---------------------------------------------------------------- enabling

void TArterialDiagramDlg::typeOfDiagramClick() {
  const int type = TypeOfDiagram->checkedId();
  const bool platoon = type == DTPlatoonProgression;
  FeetPerVehicle->setEnabled(platoon);
  FeetPerVehicleLabel->setEnabled(platoon);
  DispersionBox->setEnabled(platoon);
  // Whether the flow boxes are enabled depends on the diagram type as well as on the one-way
  // boxes, so both directions are worked out again. Forward goes first: if both boxes were
  // checked, it would clear the reverse one.
  for (int d = 0; d < 2; ++d) oneWayCheckBoxClick(d);
  const bool timeLocation = type == DTTimeLocation;
  // A Time-Location diagram hides the horizontal scale and its lock, and offers the both-rings
  // choice in their place.
  HScaleLabel->setVisible(!timeLocation);
  HScale->setVisible(!timeLocation);
  AutoHScale->setVisible(!timeLocation);
  BothRingsAllCycles->setVisible(timeLocation);
}

void TArterialDiagramDlg::centerDiagramOnPageClick() {
  // Centring leaves the margins without effect on the user's side, so they can be edited only
  // while it is off.
  const bool free = !CenterDiagramOnPage->isChecked();
  TopMargin->setEnabled(free);
  LeftMargin->setEnabled(free);
}

void TArterialDiagramDlg::oneWayCheckBoxClick(int direction) {
  const int other = 1 - direction;
  const bool checked = OneWayCheckBox[direction]->isChecked();
  // Checking one direction clears the other, so both can never be one-way at once. setChecked does
  // not send clicked, so this handler is not entered again for the other box.
  if (checked) OneWayCheckBox[other]->setChecked(false);
  OneWayCheckBox[other]->setEnabled(!checked);
  UseBandSpeed[other]->setEnabled(!checked);
  UseBandSpeedLabel[other]->setEnabled(!checked);
  ShowClippedBand[other]->setEnabled(!checked);
  // The flow controls of the other direction need two things: that this direction is not one-way,
  // and that the diagram shows platoon progression.
  const bool flow = !checked && TypeOfDiagram->checkedId() == DTPlatoonProgression;
  ShowFlow[other]->setEnabled(flow);
  ShowFlowLabel1[other]->setEnabled(flow);
  ShowFlowLabel2[other]->setEnabled(flow);
}

void TArterialDiagramDlg::orientationOfRightChange() {
  const int o = OrientationOfRight->currentIndex();
  // The same mapping as in CurrentSettings: entry 0 gives code 0 and "Rightbound", entry 3 gives
  // code 6 and "Eastbound".
  const int code = o <= 0 ? 0 : o + 3;
  OrientationLabel->setText(QString::fromLatin1(DirectionWords[code]) + QStringLiteral("bound"));
}

// ---------------------------------------------------------------- automatic scales

void TArterialDiagramDlg::heightEditExit(bool fromCombo) {
  // Leaving the field refits only after an edit, while a choice in the combo box always counts.
  // Entry 0 is Locked, where the user's own vertical scale stands.
  if ((!modified_ && !fromCombo) || AutoVScale->currentIndex() <= 0 || loading_ || !diagram_) return;
  // A fit over text that is no value would show its result over that text.
  if (!layoutFieldsValid()) return;
  ArterialSettings s = CurrentSettings();
  // The fit works on the copy in s, with the edited fonts and the current plan's cycle length. The
  // diagram itself is not changed before Apply.
  FitVerticalScale(s.Plan, s.Fonts, PlanCycleLength(CurrentPlanIndex()));
  loading_ = true;
  // shownTexts_ is deliberately not renewed after a fit: the new scale differs from the noted text
  // and is thus read from its field. Were the text noted here, fieldValue would return the old
  // scale from loaded_.
  showLayout(s);
  loading_ = false;
  modified_ = false;
}

void TArterialDiagramDlg::widthEditExit() {
  // Unlike the height, the width is refitted each time its field is left while the scale is
  // unlocked, whether or not it was edited.
  if (!AutoHScale->isChecked() || loading_ || !diagram_ || !layoutFieldsValid()) return;
  ArterialSettings s = CurrentSettings();
  // The fit reads the arterial: lend it the edited layout for the moment.
  const DiagramParmRecord saved = diagram_->FDiagramParms;
  const TLabelFonts savedFonts = diagram_->FLabelFonts;
  // The flags are saved too although nothing is lent to them, so that a change the fit might make
  // there does not outlast it.
  const uint8_t flags = diagram_->FDiagramFlags;
  diagram_->FDiagramParms = s.Layout;
  diagram_->FLabelFonts = s.Fonts;
  FitHorizontalScale(*diagram_);
  // Only the horizontal scale is taken from the fit. It must be read before the saved parameters
  // are put back, which would overwrite it; without putting them back, Cancel would leave the
  // edited layout in the diagram.
  s.Layout.HorizontalScale = diagram_->FDiagramParms.HorizontalScale;
  diagram_->FDiagramParms = saved;
  diagram_->FLabelFonts = savedFonts;
  diagram_->FDiagramFlags = flags;
  loading_ = true;
  showLayout(s);
  loading_ = false;
  modified_ = false;
}

bool TArterialDiagramDlg::layoutFieldsValid() const {
  for (const TScaledSimpleField* f : {HeightEdit, WidthEdit, TopMargin, LeftMargin, VScale, HScale})
    if (!f->isValidValue() && !(shownTexts_.count(f) && shownTexts_.at(f) == f->text())) return false;
  return true;
}

// ---------------------------------------------------------------- fonts

QStringList TArterialDiagramDlg::FontSizesFor(const QString& family, bool& scalable) {
  scalable = QFontDatabase::isSmoothlyScalable(family);
  const QList<int> raster = scalable ? QList<int>{} : QFontDatabase::pointSizes(family);
  // A family that reports no fixed sizes is treated as scalable, so that the size list does not
  // depend on an empty set. The caller gets this result through the reference and shows it in the
  // indicator.
  scalable = scalable || raster.isEmpty();
  return FontSizeList(scalable, raster, 0).Sizes;
}

void TArterialDiagramDlg::captureFontPage() {
  // The sample is copied only while the Fonts page is in front. It goes to the record of region_,
  // so region_ must still name the region whose font is on show.
  if (ArterialDiagramNotebook->currentIndex() != 3) return;
  const QFont f = SampleFontLabel->font();
  LabelFontRecord& r = fonts_[size_t(region_)];
  // The family name is cut to 31 characters to suit the record.
  r.Name.assign(f.family().left(31));
  // A font sized in pixels reports a point size of -1; the stored size is kept then.
  r.Size = f.pointSize() > 0 ? f.pointSize() : r.Size;
  r.Style = uint8_t((f.bold() ? FsBold : 0) | (f.italic() ? FsItalic : 0) | (f.underline() ? FsUnderline : 0) |
                    (f.strikeOut() ? FsStrikeOut : 0));
}

void TArterialDiagramDlg::showSampleFont() {
  const LabelFontRecord& r = fonts_[size_t(region_)];
  SampleFontLabel->setFont(FontOf(r));
  QPalette palette = SampleFontLabel->palette();
  palette.setColor(QPalette::Window, ColorOfRef(DiagramColors[DCBackground]));
  // The colours of the label regions follow DCDiagramTitle in region order, so region 2 takes the
  // second colour after it.
  palette.setColor(QPalette::WindowText, ColorOfRef(DiagramColors[size_t(DCDiagramTitle + region_)]));
  SampleFontLabel->setPalette(palette);
}

void TArterialDiagramDlg::fontRegionBoxClick(int region) {
  // The font of the region being left is saved before region_ changes; afterwards the same call
  // would write it into the new region's record.
  if (region != region_) captureFontPage();
  region_ = std::clamp(region, 0, LabelFontCount - 1);
  showSampleFont();
  const QString name = fonts_[size_t(region_)].Name.toQString();
  const QList<QListWidgetItem*> found = FontNamesListBox->findItems(name, Qt::MatchFixedString);
  if (!found.isEmpty()) {
    FontNamesListBox->setCurrentItem(found.first());
    FontNamesListBox->scrollToItem(found.first());
  }
  fontNamesListBoxClick();
  const uint8_t style = fonts_[size_t(region_)].Style;
  for (int i = 0; i < 4; ++i) {
    // showSampleFont has already given the sample its styles, so the buttons are set without
    // sending toggled, whose handler would change the sample again.
    const QSignalBlocker block(StyleBtn[i]);
    // The buttons stand for bits 0 to 3 of Style in the order bold, italic, underline, strike-out.
    // A style of 5 presses the first and the third.
    StyleBtn[i]->setChecked(style & (1u << i));
  }
}

void TArterialDiagramDlg::fontNamesListBoxClick() {
  QFont f = SampleFontLabel->font();
  if (QListWidgetItem* item = FontNamesListBox->currentItem()) f.setFamily(item->text());
  bool scalable = true;
  const QStringList sizes = FontSizesFor(f.family(), scalable);
  // Refilling the box does not send activated, so fontSizeBoxClick is not run by it.
  FontSizeBox->clear();
  FontSizeBox->addItems(sizes);
  TrueTypePaintBox->setScalable(scalable);
  const int current = f.pointSize() > 0 ? f.pointSize() : fonts_[size_t(region_)].Size;
  QList<int> listed;
  for (const QString& size : sizes) listed << size.toInt();
  // The second call only looks for the entry that suits the current size among the sizes already
  // listed. A negative result selects nothing and leaves the sample's size alone.
  const int chosen = FontSizeList(false, listed, current).Selected;
  FontSizeBox->setCurrentIndex(chosen);
  if (chosen >= 0) f.setPointSize(std::max(1, sizes[chosen].toInt()));
  SampleFontLabel->setFont(f);
}

void TArterialDiagramDlg::fontSizeBoxClick() {
  QFont f = SampleFontLabel->font();
  f.setPointSize(std::max(1, FontSizeBox->currentText().toInt()));
  SampleFontLabel->setFont(f);
  // Sizes of the other regions enter the vertical fit. The size is captured and modified_ set
  // first, because heightEditExit(false) does nothing without an edit. A band speed size changes
  // only the sample and is captured later.
  if (region_ != LFBandSpeed) {
    modified_ = true;
    captureFontPage();
    heightEditExit(false);
  }
}

}  // namespace wl
