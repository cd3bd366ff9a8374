/*
 * Shows one intersection in a tabbed dialog and hands the user's edits to an IntersectionEditor,
 * which holds the values and works out the consequences. The controls are built once and wired to
 * reactions; from then on each reaction reads the widgets into the editor's fields, lets the
 * editor act, and writes fields and view state back. showing_ keeps that writing from being taken
 * for input, and reacting_ keeps reactions from nesting. Apply, navigation and OK first run the
 * pending exit reaction of the focused field. The two paint boxes draw from the same editor.
 */
#include "editing/ui/editintersectiondlg.h"

#include "editing/ui/fieldbinding.h"

#include "diagram/diagramcommands.h"
#include "diagram/splitpicture.h"
#include "editing/ui/parameterforms.h"
#include "gps/ui/intersectgpspositionform.h"
#include "gps/ui/tripselectionform.h"
#include "model/diagramform.h"
#include "model/drivingside.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/ui/drivingside_ui.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wl {

namespace {

// Indexed by approach: 0 and 1 run along the arterial, 2 and 3 belong to the cross street. The
// words become parts of object names, and showView finds group boxes by those names, so a change
// here has to keep both sides alike.
const char* const ApproachWords[ApproachCount] = {"Right", "Left", "Into", "OutOf"};
const char* const MovementWords[MovementCount] = {"Through", "Left", "LagLeft", "Pedestrian"};
const char* const MovementCaptions[MovementCount] = {"Through", "Left", "Lagging Left", "Pedestrian"};
// Bands have their own order. Index 3 is the right turn here, while index 3 of the movement tables
// is the pedestrian movement, so the two indexes can't be exchanged.
const char* const BandWords[4] = {"Through", "Left", "LagLeft", "Right"};
const char* const BandCaptions[4] = {"Through", "Left-turn in", "Lagging left in", "Right-turn in"};
const char* const LaneGroupWords[LaneGroupCount] = {"Through", "Left", "Right"};
const char* const LaneGroupCaptions[LaneGroupCount] = {"Through", "Left turn", "Right turn"};
// Indexed by the LK constants, so a new label kind needs its prefix at the matching position.
const char* const LabelPrefixes[TEditIntersectionDlg::LabelKindCount] = {
    "DownStreamLabel", "ActionLabel", "SpeedLabel", "OffsetLabel", "WidthLabel",
    "QueueLabel", "MaxQueueLabel", "VolumeLabel", "SaturationLabel", "DownstreamSatLabel"};

// Joins up to four parts without separators: "SplitArrow", "Left", "Into" and "Btn" give
// "SplitArrowLeftIntoBtn".
QString name(const char* a, const char* b = "", const char* c = "", const char* d = "") {
  return QLatin1String(a) + QLatin1String(b) + QLatin1String(c) + QLatin1String(d);
}

// Hands back the pointer with its own type, so a control can be created, named and assigned in one
// expression. The controls get no parent here; the layout they are put in gives them one, and that
// parent deletes them.
template <typename W>
W* named(W* w, const QString& objectName) {
  w->setObjectName(objectName);
  return w;
}

// Equal minimum and maximum make the width fixed, so the fields of a grid column line up whatever
// they contain.
TScaledSimpleField* field(const QString& objectName, SimpleFieldType type, int width = 64) {
  auto* f = named(new TScaledSimpleField(type), objectName);
  f->setMaximumWidth(width);
  f->setMinimumWidth(width);
  return f;
}

QComboBox* combo(const QString& objectName, const QStringList& items) {
  auto* c = named(new QComboBox, objectName);
  c->addItems(items);
  return c;
}

// The table carries no length of its own, so count must not exceed its entries. A smaller count
// takes just the first ones, as the phasing choices do.
QStringList captions(const char* const* texts, int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QLatin1String(texts[i]);
  return list;
}

}  // namespace

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i]);
    // The button's id is its position in the list. itemIndex and setItemIndex rely on that, and so
    // do the editor fields that store the choice.
    group_->addButton(b, i);
    layout->addWidget(b);
  }
  // idClicked comes from clicks and not from setChecked, so showing a stored choice through
  // setItemIndex sets off no reaction.
  connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::itemClicked);
}

// Gives -1 while nothing is checked; readFields then keeps the value the editor already has.
int TRadioGroup::itemIndex() const { return group_->checkedId(); }

// An index that no button has is ignored and leaves the current choice standing.
void TRadioGroup::setItemIndex(int index) {
  if (QAbstractButton* b = group_->button(index)) b->setChecked(true);
}

QAbstractButton* TRadioGroup::button(int index) const { return group_->button(index); }
int TRadioGroup::count() const { return int(group_->buttons().size()); }

// ---- TLanesPaintBox ----

TLanesPaintBox::TLanesPaintBox(TEditIntersectionDlg* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("LanesPaintBox"));
  setMinimumSize(200, 150);
}

void TLanesPaintBox::paintEvent(QPaintEvent*) {
  const IntersectionEditor* editor = dialog_->editor();
  // Before an intersection is loaded there is nothing to draw, and the widget keeps its plain
  // background.
  if (!editor || !editor->node()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, PaintLanesPicture(editor->LanesPicture(size()), size()));
}

namespace {

// One lane's arrow, drawn for traffic travelling up in a cell of size s:
// straight on, or bending left or right at mid-height.
QPainterPath laneArrow(int glyph, double s) {
  // The shape is given in fractions of the cell. For s = 100 the shaft starts at (50, 92), a
  // straight arrow ends at y 12, a turn bends at y 50, and the strokes of the head reach 18 back
  // and 18 to each side.
  const double cx = s / 2, bottom = s * 0.92, middle = s * 0.5, top = s * 0.12, head = s * 0.18;
  QPainterPath path;
  path.moveTo(cx, bottom);
  if (glyph == LGThrough) {
    path.lineTo(cx, top);
    path.moveTo(cx - head, top + head);
    path.lineTo(cx, top);
    path.lineTo(cx + head, top + head);
    return path;
  }
  // Whatever is neither through nor left bends right. For a left turn with s = 100 the tip lies at
  // x = 50 - 38 = 12, and the head strokes start at x 30, on the shaft's side of the tip.
  const double side = glyph == LGLeft ? -1 : 1;
  const double end = cx + side * s * 0.38;
  path.lineTo(cx, middle);
  path.lineTo(end, middle);
  path.moveTo(end - side * head, middle - head);
  path.lineTo(end, middle);
  path.lineTo(end - side * head, middle + head);
  return path;
}

// Degrees that turn an upward arrow into the travel direction of an
// approach's row: 0 along the left edge travels right, 1 left, 2 up, 3 down.
constexpr double ApproachRotation[ApproachCount] = {90, -90, 0, 180};

}  // namespace

QImage PaintLanesPicture(const std::vector<LaneGlyph>& glyphs, QSize box) {
  // A box with a zero side is widened to one pixel, because an empty QImage is null and can't be
  // painted on.
  QImage image(box.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  // The black ground matters for the combining below: OR with black leaves the white strokes as
  // they are, and white over white stays white.
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Arrows that share a lane combine.
  p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  for (const LaneGlyph& g : glyphs) {
    const double s = g.Cell.width();
    p.save();
    // The transforms take effect on the path in reverse order: the cell's middle is moved to the
    // origin, the arrow is turned there, and the result is moved to the cell's place. Turning
    // before centring would swing the arrow out of its cell.
    p.translate(g.Cell.center().x() + 0.5, g.Cell.center().y() + 0.5);
    p.rotate(ApproachRotation[g.Approach & 3]);
    p.translate(-s / 2, -s / 2);
    // The stroke grows with the cell but never gets thinner than one pixel: a cell of 30 gives 3,
    // a cell of 8 gives 1.
    p.setPen(QPen(Qt::white, std::max(1.0, s / 10)));
    p.drawPath(laneArrow(g.Glyph, s));
    p.restore();
  }
  return image;
}

// ---- TDualRingPaintBox ----

TDualRingPaintBox::TDualRingPaintBox(TEditIntersectionDlg* dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("DualRingImagePaintBox"));
  // Without tracking, Qt sends move events only while a button is held, and the cursor could not
  // change when the mouse merely passes over a boundary.
  setMouseTracking(true);
  setMinimumSize(360, 150);
}

void TDualRingPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  dialog_->paintDualRing(painter, size());
}

void TDualRingPaintBox::mousePressEvent(QMouseEvent* event) {
  // Only a plain left-button press starts a drag.
  if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      dialog_->beginBoundaryDrag(event->position().toPoint())) {
    // Set only when the dialog accepted the press, that is, when a boundary was hit and no
    // reaction was running. Any other press goes to the base class.
    dragging_ = true;
    return;
  }
  QWidget::mousePressEvent(event);
}

void TDualRingPaintBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // During a drag only the horizontal position counts, so the mouse may leave the boundary
  // vertically without ending it. The hover test is skipped and the resize cursor stays.
  if (dragging_) {
    dialog_->dragBoundary(p.x());
    return;
  }
  const IntersectionEditor* editor = dialog_->editor();
  if (editor && editor->HotSpotAt(p.x(), p.y()) >= 0)
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
}

void TDualRingPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button in the middle of a drag doesn't end it; only the left button does.
  if (!dragging_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // The flag is cleared before the dialog finishes the drag, so a move that arrives from here on
  // counts as hovering again.
  dragging_ = false;
  dialog_->endBoundaryDrag(event->position().toPoint().x());
}

// ---- TEditIntersectionDlg: the form ----

TEditIntersectionDlg::TEditIntersectionDlg(QWidget* parent)
    : QDialog(parent), editor_(std::make_unique<IntersectionEditor>()) {
  setObjectName(QStringLiteral("EditIntersectionDlg"));
  setWindowTitle(QStringLiteral("Edit Intersection"));
  // The order matters: the reactions are connected to controls that must exist by then, and the
  // items and first choices set while building reach no handler because none is connected yet.
  createControls();
  AdaptFormForDrivingSide(this);
  connectReactions();
}

TEditIntersectionDlg::~TEditIntersectionDlg() = default;

// Under left-hand traffic the layout is mirrored: the approaches of each
// street trade places and the left- and right-turn lane groups trade rows.
int TEditIntersectionDlg::approachColumn(int approach) const { return (approach % 2) ^ (leftHand_ ? 1 : 0); }
// With three lane groups under left-hand traffic, left (1) goes to row 2 and right (2) to row 1.
// Through (0) stays on top in both cases.
int TEditIntersectionDlg::laneGroupRow(int group) const {
  return leftHand_ && group > 0 ? LaneGroupCount - group : group;
}

void TEditIntersectionDlg::createControls() {
  // Has to be set before the pages are created, because they ask approachColumn and laneGroupRow
  // where to put things. The layout is not rearranged afterwards.
  leftHand_ = LeftHandTraffic();
  auto* top = new QVBoxLayout(this);

  Notebook = named(new QTabWidget, QStringLiteral("IntersectionNotebook"));
  // The order of the tabs is part of the contract with the editor: its Page field is an index into
  // them, and showView renames tab 2, the bands page.
  Notebook->addTab(createNamePage(), QStringLiteral("&Name, etc."));
  Notebook->addTab(createTimingsPage(), QStringLiteral("&Timings"));
  Notebook->addTab(createBandsPage(), QStringLiteral("&Green Bands"));
  Notebook->addTab(createLanesPage(), QStringLiteral("&Lanes"));
  Notebook->addTab(createVolumesPage(), QStringLiteral("&Volumes"));
  top->addWidget(Notebook, 1);

  auto* buttons = new QHBoxLayout;
  auto* orientationLabel = new QLabel(QStringLiteral("&Forward direction:"));
  // The order is used for arithmetic. showView takes item 0 as the diagram's own orientation and
  // turns the others into orientation values by adding 3, so Northbound becomes 4 and Westbound 7.
  OrientationOfRight = combo(QStringLiteral("OrientationOfRight"),
                             {QStringLiteral("Rightbound"), QStringLiteral("Northbound"), QStringLiteral("Southbound"),
                              QStringLiteral("Eastbound"), QStringLiteral("Westbound")});
  OrientationOfRight->setToolTip(QStringLiteral("Orientation of \"Forward\" Direction"));
  orientationLabel->setBuddy(OrientationOfRight);
  buttons->addWidget(orientationLabel);
  buttons->addWidget(OrientationOfRight);
  buttons->addStretch(1);

  const char* const navCaptions[2] = {"Next", "Previous"};
  const char* const navHints[2] = {"Accept Changes and Go to Next Intersection (PgDn)",
                                   "Accept Changes and Go to Previous Intersection (PgUp)"};
  const QKeySequence navKeys[2][2] = {{QKeySequence(Qt::Key_PageDown), QKeySequence(QStringLiteral("Shift+Ctrl+F"))},
                                      {QKeySequence(Qt::Key_PageUp), QKeySequence(QStringLiteral("Shift+Ctrl+B"))}};
  QToolButton** navButtons[2] = {&GetNextIntRight, &GetNextIntLeft};
  const char* const navWords[2] = {"Right", "Left"};
  // Counts down so that Previous stands left of Next. The index itself keeps its meaning
  // everywhere: 0 is next and 1 is previous, in NavigationActions as in navigate.
  for (int i = 1; i >= 0; --i) {
    auto* action = new QAction(QLatin1String(navCaptions[i]), this);
    action->setObjectName(name("GoToNextIntersectionAction", navWords[i]));
    action->setToolTip(QLatin1String(navHints[i]));
    action->setShortcuts({navKeys[i][0], navKeys[i][1]});
    action->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the dialog ties its shortcuts to this window, so the page keys work
    // without the buttons having the focus. The focus then stays in the edited field, which is why
    // navigate runs the exit reaction itself.
    addAction(action);
    NavigationActions[i] = action;
    auto* b = named(new QToolButton, name("GetNextInt", navWords[i]));
    // The button takes its text, hint and enabled state from the action, so showView has to switch
    // only the action.
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(70);
    *navButtons[i] = b;
    buttons->addWidget(b);
  }
  ApplyBtn = named(new QPushButton(QStringLiteral("Apply")), QStringLiteral("ApplyBtn"));
  ApplyBtn->setToolTip(QStringLiteral("Apply the Changes Now"));
  // Push buttons in a QDialog are auto-default unless told otherwise, and a focused Apply would
  // then take the Enter key from OK.
  ApplyBtn->setAutoDefault(false);
  OKBtn = named(new QPushButton(QStringLiteral("OK")), QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = named(new QPushButton(QStringLiteral("Cancel")), QStringLiteral("CancelBtn"));
  CancelBtn->setAutoDefault(false);
  HelpBtn = named(new QPushButton(QStringLiteral("&Help")), QStringLiteral("HelpBtn"));
  HelpBtn->setAutoDefault(false);
  for (QPushButton* b : {ApplyBtn, OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  top->addLayout(buttons);
}

QWidget* TEditIntersectionDlg::createNamePage() {
  auto* page = named(new QWidget, QStringLiteral("NamePage"));
  auto* grid = new QGridLayout(page);
  int row = 0;

  NameOfInt = named(new QLineEdit, QStringLiteral("NameOfInt"));
  NameOfInt->setMaxLength(63);
  auto* nameLabel = new QLabel(QStringLiteral("&Name:"));
  nameLabel->setBuddy(NameOfInt);
  grid->addWidget(nameLabel, row, 0);
  grid->addWidget(NameOfInt, row++, 1, 1, 3);

  Distance = field(QStringLiteral("Distance"), SimpleFieldType::sftDouble, 90);
  auto* distanceLabel = new QLabel(QStringLiteral("&Distance from"));
  distanceLabel->setBuddy(Distance);
  PreviousIntName = named(new QLabel, QStringLiteral("PreviousIntName"));
  DistanceUnit = named(new QLabel(QStringLiteral("(feet)")), QStringLiteral("DistanceUnit"));
  auto* distanceRow = new QHBoxLayout;
  distanceRow->addWidget(PreviousIntName);
  distanceRow->addWidget(Distance);
  distanceRow->addWidget(DistanceUnit);
  distanceRow->addStretch(1);
  GetDistanceFromTripLogsBtn = named(new QPushButton(QStringLiteral("Get from Trip Logs...")),
                                     QStringLiteral("GetDistanceFromTripLogsBtn"));
  // Stays disabled until showView has learned from the editor whether trip logs can be used. The
  // other trip log buttons start the same way.
  GetDistanceFromTripLogsBtn->setEnabled(false);
  distanceRow->addWidget(GetDistanceFromTripLogsBtn);
  grid->addWidget(distanceLabel, row, 0);
  grid->addLayout(distanceRow, row++, 1, 1, 3);

  Memo = named(new QLineEdit, QStringLiteral("Memo"));
  Memo->setMaxLength(63);
  auto* memoLabel = new QLabel(QStringLiteral("N&otes:"));
  memoLabel->setBuddy(Memo);
  grid->addWidget(memoLabel, row, 0);
  grid->addWidget(Memo, row++, 1, 1, 3);

  IDNumber = field(QStringLiteral("IDNumber"), SimpleFieldType::sftLongInt, 90);
  IDNumber->setRange(0, 2147483647);
  auto* idLabel = new QLabel(QStringLiteral("&ID Number:"));
  idLabel->setBuddy(IDNumber);
  grid->addWidget(idLabel, row, 0);
  grid->addWidget(IDNumber, row++, 1, Qt::AlignLeft);

  // The captions here are the first texts only. showView replaces them through setItems, which
  // demands that the number of items stays the same.
  AdjustedCycle = combo(QStringLiteral("AdjustedCycle"), captions(AdjustedCycleCaptions, AdjustedCycleCount));
  auto* cycleLabel = new QLabel(QStringLiteral("&Cycle Length:"));
  cycleLabel->setBuddy(AdjustedCycle);
  grid->addWidget(cycleLabel, row, 0);
  grid->addWidget(AdjustedCycle, row++, 1, Qt::AlignLeft);

  // The three entries fix the number of choices; setItems later writes the complete texts over
  // them. The minimum width below leaves room for those longer texts.
  LocalOneWayDesignation = combo(QStringLiteral("LocalOneWayDesignation"),
                                 {QStringLiteral("Two-way"), QStringLiteral("One-way, "), QStringLiteral("One-way, ")});
  LocalOneWayDesignation->setMinimumContentsLength(22);
  auto* oneWayLabel = new QLabel(QStringLiteral("&Traffic:"));
  oneWayLabel->setBuddy(LocalOneWayDesignation);
  grid->addWidget(oneWayLabel, row, 0);
  grid->addWidget(LocalOneWayDesignation, row++, 1, Qt::AlignLeft);

  ExclusiveDirection = combo(QStringLiteral("ExclusiveDirection"),
                             {QStringLiteral("Both ways"), QStringLiteral(", only"), QStringLiteral(", only")});
  ExclusiveDirection->setMinimumContentsLength(22);
  ExclusiveDirectionLabel = named(new QLabel(QStringLiteral("Signal &controls:")), QStringLiteral("ExclusiveDirectionLabel"));
  ExclusiveDirectionLabel->setBuddy(ExclusiveDirection);
  grid->addWidget(ExclusiveDirectionLabel, row, 0);
  grid->addWidget(ExclusiveDirection, row++, 1, Qt::AlignLeft);

  auto* offsetGroup = named(new QGroupBox(QStringLiteral("Offset")), QStringLiteral("OffsetGroup"));
  auto* og = new QGridLayout(offsetGroup);
  Offset = field(QStringLiteral("Offset"), SimpleFieldType::sftDouble, 80);
  Offset->setToolTip(QStringLiteral("Cycle Offset"));
  OffsetUnitLabel = named(new QLabel(QStringLiteral("(seconds)")), QStringLiteral("OffsetUnitLabel"));
  OffsetReference = combo(QStringLiteral("OffsetReference"), captions(OffsetReferencePointCaptions, OffsetReferencePointCount));
  OffsetReference->setToolTip(QStringLiteral("Cycle Offset Reference Point"));
  OffsetForSideStreet = named(new QCheckBox(QStringLiteral("References Cross-&Street Movement")),
                              QStringLiteral("OffsetForSideStreet"));
  LockedOffset = named(new QCheckBox(QStringLiteral("&Locked")), QStringLiteral("LockedOffset"));
  const char* const offsetHints[2] = {
      "Get the \"optimal offset\" from the average travel time in trip logs for the forward-bound arriving traffic",
      "Get the \"optimal offset\" from the average travel time in trip logs for the reverse-bound arriving traffic"};
  // Index 0 serves the forward-bound arrivals and 1 the reverse-bound ones, in step with the hints
  // above and with the direction passed to OffsetTripLogBtnClick.
  for (int d = 0; d < 2; ++d) {
    OffsetBtn[d] = named(new QPushButton(QStringLiteral("...")), name("OffsetBtn", ApproachWords[d]));
    OffsetBtn[d]->setToolTip(QLatin1String(offsetHints[d]));
    OffsetBtn[d]->setMaximumWidth(32);
    OffsetBtn[d]->setEnabled(false);
  }
  auto* offsetLabel = new QLabel(QStringLiteral("O&ffset:"));
  offsetLabel->setBuddy(Offset);
  og->addWidget(offsetLabel, 0, 0);
  auto* offsetRow = new QHBoxLayout;
  offsetRow->addWidget(Offset);
  offsetRow->addWidget(OffsetUnitLabel);
  offsetRow->addWidget(LockedOffset);
  offsetRow->addWidget(OffsetBtn[0]);
  offsetRow->addWidget(OffsetBtn[1]);
  offsetRow->addStretch(1);
  og->addLayout(offsetRow, 0, 1);
  auto* referenceLabel = new QLabel(QStringLiteral("&Reference:"));
  referenceLabel->setBuddy(OffsetReference);
  og->addWidget(referenceLabel, 1, 0);
  og->addWidget(OffsetReference, 1, 1, Qt::AlignLeft);
  og->addWidget(OffsetForSideStreet, 2, 1);
  grid->addWidget(offsetGroup, row++, 0, 1, 4);

  auto* coordinates = named(new QGroupBox(QStringLiteral("Coordinates")), QStringLiteral("CoordinatesPanel"));
  auto* cl = new QHBoxLayout(coordinates);
  Latitude = named(new QLabel(QStringLiteral("(not set)")), QStringLiteral("Latitude"));
  Longitude = named(new QLabel(QStringLiteral("(not set)")), QStringLiteral("Longitude"));
  GPSPositionBtn = named(new QPushButton(QStringLiteral("Coordinates...")), QStringLiteral("GPSPositionBtn"));
  cl->addWidget(new QLabel(QStringLiteral("Latitude:")));
  cl->addWidget(Latitude);
  cl->addSpacing(12);
  cl->addWidget(new QLabel(QStringLiteral("Longitude:")));
  cl->addWidget(Longitude);
  cl->addStretch(1);
  cl->addWidget(GPSPositionBtn);
  grid->addWidget(coordinates, row++, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(row, 1);
  return page;
}

QWidget* TEditIntersectionDlg::createTimingsPage() {
  auto* page = named(new QWidget, QStringLiteral("TimingsTab"));
  auto* outer = new QVBoxLayout(page);
  // The doubled ampersand shows as a single one, where a lone one would mark a shortcut letter.
  // showView later puts a complete caption in its place.
  TimingsPage = named(new QGroupBox(QStringLiteral("Splits () && Phase Sequences")), QStringLiteral("TimingsPage"));
  outer->addWidget(TimingsPage);
  auto* grid = new QGridLayout(TimingsPage);

  const char* const fixedHints[MovementCount] = {
      "Hold Through Split Time Fixed when Cycle Length Changes", "Hold Left-Turn Split Time Fixed when Cycle Length Changes",
      "Hold Lagging Left-Turn Split Time Fixed when Cycle Length Changes",
      "Hold Pedestrian Split Time Fixed when Cycle Length Changes"};
  const char* const arrowHints[MovementCount] = {
      "View Through Phase Number, Clearance Interval Times, & Lost Times",
      "View Left-Turn Phase Number, Clearance Interval Times, & Lost Times",
      "View Lagging Left-Turn Phase Number, Clearance Interval Times, & Lost Times",
      "View Pedestrian Phase Number, Clearance Interval Times, & Lost Times"};
  // Arterial approaches side by side on top, the cross street below.
  const int boxRow[ApproachCount] = {0, 0, 1, 1};
  for (int a = 0; a < ApproachCount; ++a) {
    const char* aw = ApproachWords[a];
    auto* box = named(new QGroupBox(QLatin1String(aw)), name("ApproachBox", aw));
    ApproachBox[a] = box;
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(6, 4, 6, 4);
    auto* head = new QHBoxLayout;
    LeftPhase[a] = combo(name("LeftPhase", aw), captions(LeftTurnPhasingCaptions, 6));
    auto* leftLabel = new QLabel(QStringLiteral("Left phase:"));
    leftLabel->setBuddy(LeftPhase[a]);
    head->addWidget(leftLabel);
    head->addWidget(LeftPhase[a]);
    // One pedestrian choice is created per street, at approach 0 for the arterial and 2 for the
    // cross street. The entries of approaches 1 and 3 have no control, which the null-tolerant
    // helpers further down allow for.
    if (a == 0 || a == 2) {
      PedestrianPhase[a] = combo(name("PedestrianPhase", aw), captions(PedestrianPhasingCaptions, 3));
      auto* pedLabel = new QLabel(QStringLiteral("Ped:"));
      pedLabel->setBuddy(PedestrianPhase[a]);
      head->addWidget(pedLabel);
      head->addWidget(PedestrianPhase[a]);
    }
    head->addStretch(1);
    bl->addLayout(head);

    FixedSplitPanel[a] = named(new QFrame, name("FixedSplitPanel", aw));
    auto* sg = new QGridLayout(FixedSplitPanel[a]);
    sg->setContentsMargins(0, 0, 0, 0);
    sg->setVerticalSpacing(2);
    int r = 0;
    for (int m = 0; m < MovementCount; ++m) {
      // Approaches 1 and 3 get three rows instead of four. Their pedestrian entries have no field,
      // so loops over movements have to test the pointer before using it, as connectReactions and
      // showView do.
      if (m == MVPedestrian && a != 0 && a != 2) continue;
      const char* mw = MovementWords[m];
      SplitArrow[a][m] = named(new QToolButton, name("SplitArrow", mw, aw, "Btn"));
      SplitArrow[a][m]->setText(QStringLiteral("f"));
      SplitArrow[a][m]->setToolTip(QLatin1String(arrowHints[m]));
      SplitArrow[a][m]->setMinimumWidth(34);
      SplitField[a][m] = field(name(mw, "Split", aw), SimpleFieldType::sftDouble, 64);
      FixedBox[a][m] = named(new QCheckBox(QStringLiteral("Fixed")), name(mw, "SplitFixed", aw));
      FixedBox[a][m]->setToolTip(QLatin1String(fixedHints[m]));
      // No pointer to this caption is kept. showView finds it again as the item in column 0 of the
      // field's row, so it must stay in that column.
      sg->addWidget(new QLabel(QLatin1String(MovementCaptions[m])), r, 0);
      sg->addWidget(SplitArrow[a][m], r, 1);
      sg->addWidget(SplitField[a][m], r, 2);
      sg->addWidget(FixedBox[a][m], r, 3);
      ++r;
    }
    sg->setColumnStretch(4, 1);
    bl->addWidget(FixedSplitPanel[a]);

    auto* flags = new QHBoxLayout;
    PermittedLeft[a] = named(new QCheckBox(QStringLiteral("Permitted Left")), name("PermittedLeft", aw));
    PermittedLeft[a]->setToolTip(QStringLiteral("Left-Turn Permitted on Green Ball"));
    RightTurnOnRed[a] = named(new QCheckBox(QStringLiteral("RTOR")), name("RightTurnOnRed", aw));
    RightTurnOnRed[a]->setToolTip(QStringLiteral("Permit Right-Turn on Red"));
    flags->addWidget(PermittedLeft[a]);
    flags->addWidget(RightTurnOnRed[a]);
    if (a < 2) {
      PhaseSeqLocked[a] = named(new QCheckBox(QStringLiteral("Locked")), name("PhaseSeqLocked", aw));
      PhaseSeqLocked[a]->setToolTip(
          QStringLiteral("Hold Fixed this Approach's Protected Left-Turn Phase Sequence when Optimizing"));
      flags->addWidget(PhaseSeqLocked[a]);
    }
    flags->addStretch(1);
    bl->addLayout(flags);
    // Approach 0 lands in the left column under right-hand traffic and in the right one under
    // left-hand traffic. Approaches 2 and 3 follow the same rule one row below.
    grid->addWidget(box, boxRow[a], approachColumn(a));
  }

  // Picture, phase table and phase-number rotation.
  auto* lower = new QHBoxLayout;
  DualRingImagePaintBox = new TDualRingPaintBox(this);
  lower->addWidget(DualRingImagePaintBox, 1);

  auto* table = named(new QGroupBox(QStringLiteral("Phases")), QStringLiteral("PhaseTableGroup"));
  auto* tg = new QGridLayout(table);
  tg->setVerticalSpacing(1);
  for (int i = 0; i < PhaseTableRows; ++i) {
    PhaseTableLabel[i] = named(new QLabel, QStringLiteral("PhaseTableLabel%1").arg(i + 1));
    PhaseTableEdit[i] = field(QStringLiteral("PhaseTableEdit%1").arg(i + 1), SimpleFieldType::sftDouble, 56);
    // Seven rows make a block, and each block takes two grid columns. Entry 9 goes to row 2, with
    // its label in column 2 and its field in column 3.
    tg->addWidget(PhaseTableLabel[i], i % 7, (i / 7) * 2);
    tg->addWidget(PhaseTableEdit[i], i % 7, (i / 7) * 2 + 1);
  }
  lower->addWidget(table);

  auto* rotation = named(new QGroupBox(QStringLiteral("Phase #s")), QStringLiteral("PhaseRotationGroup"));
  auto* rl = new QVBoxLayout(rotation);
  RotatePhaseCCWBtn = named(new QPushButton(QStringLiteral("Rotate CCW")), QStringLiteral("RotatePhaseCCWBtn"));
  RotatePhaseCCWBtn->setToolTip(QStringLiteral("Rotate Phase Numbers Counterclockwise"));
  RotatePhaseCWBtn = named(new QPushButton(QStringLiteral("Rotate CW")), QStringLiteral("RotatePhaseCWBtn"));
  RotatePhaseCWBtn->setToolTip(QStringLiteral("Rotate Phase Numbers Clockwise"));
  ReversePhaseArtery = named(new QPushButton(QStringLiteral("Reverse Artery")), QStringLiteral("ReversePhaseArtery"));
  ReversePhaseArtery->setToolTip(QStringLiteral("Reverse Phase Numbers along Artery"));
  ReversePhaseSideStreet =
      named(new QPushButton(QStringLiteral("Reverse Side St.")), QStringLiteral("ReversePhaseSideStreet"));
  ReversePhaseSideStreet->setToolTip(QStringLiteral("Reverse Phase Numbers along Side Street"));
  for (QPushButton* b : {RotatePhaseCCWBtn, RotatePhaseCWBtn, ReversePhaseArtery, ReversePhaseSideStreet}) {
    b->setAutoDefault(false);
    rl->addWidget(b);
  }
  rl->addStretch(1);
  lower->addWidget(rotation);
  grid->addLayout(lower, 2, 0, 1, 2);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TEditIntersectionDlg::createBandsPage() {
  auto* page = named(new QWidget, QStringLiteral("BandsTab"));
  auto* outer = new QVBoxLayout(page);
  SpeedGroupBox = named(new QGroupBox(QStringLiteral("New Green Band Parameters")), QStringLiteral("SpeedGroupBox"));
  outer->addWidget(SpeedGroupBox);
  auto* grid = new QGridLayout(SpeedGroupBox);
  const char* const offsetLockHint = "Lock the Green Band Offset";
  const char* const widthLockHint = "Lock the Width of Green Band";

  // One column block per arterial direction: speed on top, then the bands.
  for (int d = 0; d < 2; ++d) {
    const char* aw = ApproachWords[d];
    auto* box = named(new QGroupBox(QLatin1String(aw)), name("DirectionBox", aw));
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(3);
    Labels[LKSpeed][d] = named(new QLabel(QStringLiteral("&Speed ()")), name(LabelPrefixes[LKSpeed], aw));
    Speed[d] = field(name("Speed", aw), SimpleFieldType::sftDouble, 64);
    Speed[d]->setToolTip(QStringLiteral("Through Speed"));
    Speed[d]->setDecimals(1);
    SpeedLimit[d] = field(name("SpeedLimit", aw), SimpleFieldType::sftDouble, 64);
    SpeedLimit[d]->setToolTip(QStringLiteral("Posted Speed Limit"));
    SpeedLimit[d]->setDecimals(0);
    Labels[LKSpeed][d]->setBuddy(Speed[d]);
    SpeedTripLogBtn[d] = named(new QPushButton(QStringLiteral("...")), name("SpeedTripLogBtn", aw));
    SpeedTripLogBtn[d]->setToolTip(QStringLiteral("Calculate travel speed from Trip Logs"));
    SpeedTripLogBtn[d]->setMaximumWidth(32);
    SpeedTripLogBtn[d]->setEnabled(false);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(Labels[LKSpeed][d]);
    speedRow->addWidget(Speed[d]);
    speedRow->addWidget(SpeedLimit[d]);
    speedRow->addWidget(SpeedTripLogBtn[d]);
    speedRow->addStretch(1);
    g->addLayout(speedRow, 0, 0, 1, 6);

    Labels[LKAction][d] = named(new QLabel(QStringLiteral("Action")), name(LabelPrefixes[LKAction], aw));
    Labels[LKOffset][d] = named(new QLabel(QStringLiteral("Offset ()")), name(LabelPrefixes[LKOffset], aw));
    Labels[LKWidth][d] = named(new QLabel(QStringLiteral("Width (sec)")), name(LabelPrefixes[LKWidth], aw));
    g->addWidget(Labels[LKAction][d], 1, 1);
    g->addWidget(Labels[LKOffset][d], 1, 2, 1, 2);
    g->addWidget(Labels[LKWidth][d], 1, 4, 1, 2);
    for (int b = 0; b < 4; ++b) {
      const char* bw = BandWords[b];
      // Row 0 holds the speeds and row 1 the headings, so the four bands fill rows 2 to 5 and row
      // 6 takes the spare height.
      const int r = 2 + b;
      // The lagging left band has an offset and a width but no action choice. Its BandAction and
      // BandArrow entries have no control, and the code that walks the bands skips them.
      if (b != 2) {
        BandArrow[d][b] = named(new QLabel(QLatin1String(BandCaptions[b])), name("BandArrow", aw, bw));
        BandAction[d][b] = combo(name("BandAction", aw, bw), captions(BandActionCaptions, BandActionCount));
        g->addWidget(BandArrow[d][b], r, 0);
        g->addWidget(BandAction[d][b], r, 1);
      } else {
        g->addWidget(new QLabel(QLatin1String(BandCaptions[b])), r, 0);
      }
      BandOffset[d][b] = field(name("Offset", aw, bw), SimpleFieldType::sftDouble, 60);
      BandWidth[d][b] = field(name("Width", aw, bw), SimpleFieldType::sftDouble, 60);
      LockedBandOffset[d][b] = named(new QCheckBox(QStringLiteral("&Locked")), name("LockedOffset", aw, bw));
      LockedBandOffset[d][b]->setToolTip(QLatin1String(offsetLockHint));
      LockedBandWidth[d][b] = named(new QCheckBox(QStringLiteral("&Locked")), name("LockedWidth", aw, bw));
      LockedBandWidth[d][b]->setToolTip(QLatin1String(widthLockHint));
      g->addWidget(BandOffset[d][b], r, 2);
      g->addWidget(LockedBandOffset[d][b], r, 3);
      g->addWidget(BandWidth[d][b], r, 4);
      g->addWidget(LockedBandWidth[d][b], r, 5);
    }
    g->setRowStretch(6, 1);
    grid->addWidget(box, 0, approachColumn(d));
  }

  // The cross street's approach speeds.
  auto* cross = named(new QGroupBox(QStringLiteral("Cross Street")), QStringLiteral("CrossStreetSpeedBox"));
  auto* cg = new QHBoxLayout(cross);
  // The cross street has speeds but no bands, so among the labels of this page only the speed
  // label exists for approaches 2 and 3.
  for (int a = 2; a < ApproachCount; ++a) {
    const char* aw = ApproachWords[a];
    SpeedArrow[a] = named(new QLabel(QLatin1String(aw)), name("SpeedArrow", aw));
    Labels[LKSpeed][a] = named(new QLabel(QStringLiteral("Speed ()")), name(LabelPrefixes[LKSpeed], aw));
    Speed[a] = field(name("Speed", aw), SimpleFieldType::sftDouble, 64);
    Speed[a]->setToolTip(QStringLiteral("Approach Speed of Through traffic"));
    Speed[a]->setDecimals(1);
    SpeedLimit[a] = field(name("SpeedLimit", aw), SimpleFieldType::sftDouble, 64);
    SpeedLimit[a]->setToolTip(QStringLiteral("Posted Speed Limit"));
    SpeedLimit[a]->setDecimals(1);
    cg->addWidget(SpeedArrow[a]);
    cg->addWidget(Labels[LKSpeed][a]);
    cg->addWidget(Speed[a]);
    cg->addWidget(SpeedLimit[a]);
    cg->addSpacing(16);
  }
  cg->addStretch(1);
  grid->addWidget(cross, 1, 0, 1, 2);

  VisibleSpeedType = named(new TRadioGroup(QStringLiteral("Show"), {QStringLiteral("Design Speed"),
                                                                    QStringLiteral("Posted Speed Limit")}),
                           QStringLiteral("VisibleSpeedType"));
  VisibleSpeedType->setItemIndex(0);
  grid->addWidget(VisibleSpeedType, 2, 0, Qt::AlignLeft);
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* TEditIntersectionDlg::createLanesPage() {
  auto* page = named(new QWidget, QStringLiteral("LanesTab"));
  auto* grid = new QGridLayout(page);
  for (int a = 0; a < ApproachCount; ++a) {
    const char* aw = ApproachWords[a];
    auto* box = named(new QGroupBox(QLatin1String(aw)), name("LanesBox", aw));
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    for (int lg = 0; lg < LaneGroupCount; ++lg) {
      const char* gw = LaneGroupWords[lg];
      LaneArrow[a][lg] = named(new QLabel(QLatin1String(LaneGroupCaptions[lg])), name("LaneArrow", gw, aw));
      NumLanes[a][lg] = field(name("NumLanes", gw, aw), SimpleFieldType::sftWord, 44);
      // Row 0 is left for the queue heading, so the lane groups start at row 1. The mirrored order
      // comes from laneGroupRow, which the queue buttons below use as well to stay beside their
      // group.
      const int r = laneGroupRow(lg) + 1;
      g->addWidget(LaneArrow[a][lg], r, 0);
      g->addWidget(NumLanes[a][lg], r, 1);
      g->addWidget(new QLabel(QStringLiteral("lanes")), r, 2);
      // Through lanes have no shared box of their own, so LanesShared[a][0] has no control.
      if (lg > 0) {
        LanesShared[a][lg] = named(new QCheckBox(QStringLiteral("Shared")), name("LanesShared", gw, aw));
        g->addWidget(LanesShared[a][lg], r, 3);
      }
    }
    if (a < 2) {
      // The queue shown on the diagram: each item beside the row of the lane
      // group it stands for, the maximum below them.
      Labels[LKQueue][a] = named(new QLabel(QStringLiteral("Queue")), name(LabelPrefixes[LKQueue], aw));
      Labels[LKMaxQueue][a] = named(new QLabel(QStringLiteral("Maximum")), name(LabelPrefixes[LKMaxQueue], aw));
      // The group belongs to the box and goes with it. It supplies the ids that the editor stores
      // as QueueChoice.
      ShowQueue[a] = new QButtonGroup(box);
      ShowQueue[a]->setObjectName(name("ShowQueue", aw));
      g->addWidget(Labels[LKQueue][a], 0, 4);
      for (int item = 0; item < 4; ++item) {
        auto* b = named(new QRadioButton, QStringLiteral("%1%2").arg(name("ShowQueue", aw)).arg(item));
        b->setToolTip(QStringLiteral("Show Queue for Lane Group"));
        ShowQueue[a]->addButton(b, item);
        // The button's id remains the item number; only its place follows the value. Under
        // right-hand traffic, value 1 sits beside the left-turn lanes in row 2, while a value of 3
        // falls outside the lane groups and goes to the maximum row, row 4.
        const int value = QueueChoiceValue(a, item, leftHand_);
        g->addWidget(b, value < LaneGroupCount ? laneGroupRow(value) + 1 : LaneGroupCount + 1, 4);
      }
      g->addWidget(Labels[LKMaxQueue][a], LaneGroupCount + 1, 0, 1, 3, Qt::AlignRight);
    }
    g->setColumnStretch(5, 1);
    // Approaches 0 and 1 share row 0 and the cross street takes row 1, which leaves row 2 for the
    // picture.
    grid->addWidget(box, a / 2, approachColumn(a));
  }
  LanesPaintBox = new TLanesPaintBox(this);
  grid->addWidget(LanesPaintBox, 2, 0, 1, 2);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TEditIntersectionDlg::createVolumesPage() {
  auto* page = named(new QWidget, QStringLiteral("VolumesTab"));
  auto* grid = new QGridLayout(page);
  const char* const factorHints[LaneGroupCount] = {"View Through Volume & Saturation Flow Adjustment Factors",
                                                   "View Left-Turn Volume & Saturation Flow Adjustment Factors",
                                                   "View Right-Turn Volume & Saturation Flow Adjustment Factors"};
  for (int a = 0; a < ApproachCount; ++a) {
    const char* aw = ApproachWords[a];
    auto* box = named(new QGroupBox(QLatin1String(aw)), name("VolumesBox", aw));
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    Labels[LKVolume][a] = named(new QLabel(QStringLiteral("Volume")), name(LabelPrefixes[LKVolume], aw));
    Labels[LKSaturation][a] = named(new QLabel(QStringLiteral("Sat. Flow")), name(LabelPrefixes[LKSaturation], aw));
    g->addWidget(Labels[LKVolume][a], 0, 2);
    g->addWidget(Labels[LKSaturation][a], 0, 3);
    for (int lg = 0; lg < LaneGroupCount; ++lg) {
      const char* gw = LaneGroupWords[lg];
      Volume[a][lg] = field(name(gw, "Volume", aw), SimpleFieldType::sftWord, 60);
      Capacity[a][lg] = field(name(gw, "Capacity", aw), SimpleFieldType::sftWord, 60);
      EffSatFlow[a][lg] = named(new QLabel, name("EffSatFlow", gw, aw));
      EffSatFlow[a][lg]->setToolTip(QStringLiteral("Effective, Total Saturation Flow"));
      EffSatFlow[a][lg]->setMinimumWidth(60);
      EffSatFlow[a][lg]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      FactorBtn[a][lg] = named(new QToolButton, name("Arrow", gw, aw, "Btn"));
      FactorBtn[a][lg]->setText(QStringLiteral("..."));
      FactorBtn[a][lg]->setToolTip(QLatin1String(factorHints[lg]));
      const int r = laneGroupRow(lg) + 1;
      g->addWidget(new QLabel(QLatin1String(LaneGroupCaptions[lg])), r, 0);
      g->addWidget(FactorBtn[a][lg], r, 1);
      g->addWidget(Volume[a][lg], r, 2);
      // Capacity and EffSatFlow occupy the same cell. showView makes at most one of them visible,
      // the editable per-lane value or the calculated total, so their visibility must not be set
      // independently.
      g->addWidget(Capacity[a][lg], r, 3);
      g->addWidget(EffSatFlow[a][lg], r, 3);
    }
    if (a < 2) {
      Labels[LKDownStream][a] = named(new QLabel(QStringLiteral("Downstream")), name(LabelPrefixes[LKDownStream], aw));
      Labels[LKDownstreamSat][a] =
          named(new QLabel(QStringLiteral("Sat. flow:")), name(LabelPrefixes[LKDownstreamSat], aw));
      DownStreamSaturation[a] = field(name("DownStreamSaturation", aw), SimpleFieldType::sftWord, 60);
      // Row 4 follows the heading and the three lane groups. Only the arterial approaches have a
      // downstream value.
      g->addWidget(Labels[LKDownStream][a], 4, 0);
      g->addWidget(Labels[LKDownstreamSat][a], 4, 1, 1, 2, Qt::AlignRight);
      g->addWidget(DownStreamSaturation[a], 4, 3);
    }
    g->setColumnStretch(4, 1);
    grid->addWidget(box, a / 2, approachColumn(a));
  }
  ShowSatFlow = named(new TRadioGroup(QStringLiteral("Saturation Flow"),
                                      {QStringLiteral("&Ideal, Per-lane"), QStringLiteral("A&ctual, Total")}),
                      QStringLiteral("ShowSatFlow"));
  // Gives the group a checked item from the start. The choice that counts comes from the editor
  // with the first showFields.
  ShowSatFlow->setItemIndex(0);
  LoadVolumesBtn = named(new QPushButton(QStringLiteral("&Read")), QStringLiteral("LoadVolumesBtn"));
  LoadVolumesBtn->setToolTip(QStringLiteral("Read Volumes from File"));
  SaveVolumesBtn = named(new QPushButton(QStringLiteral("Sav&e")), QStringLiteral("SaveVolumesBtn"));
  SaveVolumesBtn->setToolTip(QStringLiteral("Save Volumes in File"));
  for (QPushButton* b : {LoadVolumesBtn, SaveVolumesBtn}) b->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(ShowSatFlow);
  bottom->addStretch(1);
  bottom->addWidget(LoadVolumesBtn);
  bottom->addWidget(SaveVolumesBtn);
  grid->addLayout(bottom, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  return page;
}

}  // namespace wl

// ---- TEditIntersectionDlg: binding to the editor ----

namespace wl {

namespace {


// An index outside the list leaves the box as it is. The null test here and in the helpers below
// is needed because some approaches, movements and bands lack the control.
void showIndex(QComboBox* c, int index) {
  if (c && index >= 0 && index < c->count() && c->currentIndex() != index) c->setCurrentIndex(index);
}

// Without a control the fallback comes back, so passing the field's present value keeps it
// unchanged. readCheck works the same way.
int readIndex(const QComboBox* c, int fallback) { return c ? c->currentIndex() : fallback; }

void showCheck(QAbstractButton* b, bool checked) {
  if (b) b->setChecked(checked);
}

bool readCheck(const QAbstractButton* b, bool fallback) { return b ? b->isChecked() : fallback; }

// Texts are replaced in place, because clearing and refilling the box would lose the current
// choice. If the number of items differs, nothing is changed at all.
void setItems(QComboBox* c, const QStringList& items) {
  if (!c || items.size() != c->count()) return;
  for (int i = 0; i < items.size(); ++i)
    if (c->itemText(i) != items[i]) c->setItemText(i, items[i]);
}

void setShown(QWidget* w, bool shown) {
  if (w) w->setVisible(shown);
}

}  // namespace

// Connects a text field in two stages. Typing only tells the editor that something was edited,
// since textEdited is not sent for text set by the program. The reaction runs when editing ends,
// on Enter or when the focus leaves. An empty reaction means typing is noted and the value is
// picked up by the next readFields.
void TEditIntersectionDlg::onExit(QLineEdit* edit, std::function<void()> reaction) {
  connect(edit, &QLineEdit::textEdited, this, [this] {
    if (!showing_) editor_->EditChange();
  });
  if (!reaction) return;
  // Kept by widget as well, so that flushFocusedExit can run the reaction when the focus does not
  // move.
  exitReactions_[edit] = reaction;
  connect(edit, &QLineEdit::editingFinished, this, [this, reaction] {
    // Closing hides the dialog and takes the focus from its fields; closing_ keeps that from
    // starting a reaction after the editor has been closed.
    if (!showing_ && !closing_) react(reaction);
  });
}

// Runs the exit reaction of the field being edited, for commands that may come without a focus
// change, such as a shortcut or a press on the picture. It must precede the command's own
// readFields and action, which would otherwise work with values the edit has not yet been carried
// into. Without a pending edit it does nothing.
void TEditIntersectionDlg::flushFocusedExit() {
  auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!focused || !editor_->edited()) return;
  const auto it = exitReactions_.find(focused);
  // Fields connected with an empty reaction are not in the map; the caller's readFields is enough
  // for them.
  if (it != exitReactions_.end()) react(it->second);
}

// The one path by which a control's event reaches the editor: read the widgets, run the reaction,
// show the results and repaint both pictures. An event that comes while fields are being shown,
// during another reaction or with no intersection loaded is dropped.
template <typename F>
void TEditIntersectionDlg::react(F&& reaction) {
  // A prompt inside a reaction runs an event loop; focus changes there must
  // not start a second reaction on the half-updated fields (the edited flag
  // keeps an exit reaction pending until the next exit).
  if (showing_ || reacting_ || !editor_->node()) return;
  reacting_ = true;
  // Clears the flag on each way out, including an exception from the reaction. A flag left set
  // would block every later reaction.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{reacting_};
  // The whole form is read, not just the control that changed. Boxes without a handler, such as
  // Fixed or the band locks, reach the editor only through such a read, and without it showFields
  // would put their old state back.
  readFields();
  reaction();
  showFields();
  showView();
  DualRingImagePaintBox->update();
  LanesPaintBox->update();
}

void TEditIntersectionDlg::connectReactions() {
  // The lambdas hold this plain pointer, so the editor object must stay the same one for as long
  // as the dialog lives.
  IntersectionEditor* e = editor_.get();
  onExit(NameOfInt, [e] { e->NameOfIntExit(); });
  onExit(Memo, {});
  onExit(Distance, {});
  onExit(IDNumber, {});
  onExit(Offset, [e] { e->OffsetExit(); });
  // currentIndexChanged is also sent when the program sets the index, unlike clicked. The showing_
  // test is therefore what keeps showFields from starting reactions through these boxes.
  auto onIndex = [this](QComboBox* c, std::function<void()> reaction) {
    connect(c, &QComboBox::currentIndexChanged, this, [this, reaction] {
      if (!showing_) react(reaction);
    });
  };
  auto onClick = [this](QAbstractButton* b, std::function<void()> reaction) {
    connect(b, &QAbstractButton::clicked, this, [this, reaction] {
      if (!showing_) react(reaction);
    });
  };
  onIndex(OffsetReference, [e] { e->OffsetExit(true); });
  onClick(OffsetForSideStreet, [e] { e->OffsetForSideStreetClick(); });
  onClick(LockedOffset, [e] { e->LockedOffsetClick(); });
  onIndex(AdjustedCycle, [e] { e->AdjustedCycleClick(); });
  onIndex(LocalOneWayDesignation, [e] { e->LocalOneWayDesignationChange(); });
  onIndex(ExclusiveDirection, [e] { e->LocalOneWayDesignationChange(); });
  onIndex(OrientationOfRight, [e] { e->OrientationChange(); });
  connect(VisibleSpeedType, &TRadioGroup::itemClicked, this, [this, e] { react([e] { e->LocalOneWayDesignationChange(); }); });
  connect(ShowSatFlow, &TRadioGroup::itemClicked, this, [this, e] { react([e] { e->ShowSatFlowClick(); }); });

  for (int a = 0; a < ApproachCount; ++a) {
    // Approaches 1 and 3 have no pedestrian field, hence the test.
    for (int m = 0; m < MovementCount; ++m)
      if (SplitField[a][m]) onExit(SplitField[a][m], [e, a, m] { e->SplitExit(a, m); });
    onIndex(LeftPhase[a], [e, a] { e->LeftPhaseChange(a); });
    if (PedestrianPhase[a]) onIndex(PedestrianPhase[a], [e, a] { e->PedestrianPhaseChange(a); });
    onExit(Speed[a], [e, a] { e->SpeedChange(a); });
    onExit(SpeedLimit[a], [e, a] { e->SpeedChange(a); });
    for (int g = 0; g < LaneGroupCount; ++g) {
      onExit(Volume[a][g], [e, a, g] { e->VolumeExit(a, g); });
      onExit(Capacity[a][g], [e, a, g] { e->ThroughCapacityExit(a, g); });
      onExit(NumLanes[a][g], [e, a, g] { e->LanesExit(a, g); });
      if (LanesShared[a][g]) onClick(LanesShared[a][g], [e, a, g] { e->LanesSharedClick(a, g); });
      // The dialog passes itself along so that the editor can ask it to open the sub-dialogs.
      // Those run their own event loop while reacting_ is set, so events from this form are
      // dropped meanwhile.
      onClick(FactorBtn[a][g], [this, e, a, g] { e->SatFlowAdjustArrowBtnClick(a, g, *this); });
    }
    for (int m = 0; m < MovementCount; ++m)
      if (SplitArrow[a][m]) onClick(SplitArrow[a][m], [this, e, a, m] { e->SplitArrowBtnClick(a, m, *this); });
  }
  onClick(LoadVolumesBtn, [this, e] { e->LoadVolumesBtnClick(*this); });
  onClick(GetDistanceFromTripLogsBtn, [this, e] { e->GetDistanceFromTripLogsBtnClick(*this); });
  onClick(GPSPositionBtn, [this, e] { e->GPSPositionBtnClick(*this); });
  for (int d = 0; d < 2; ++d) {
    onClick(OffsetBtn[d], [this, e, d] { e->OffsetTripLogBtnClick(d, *this); });
    onClick(SpeedTripLogBtn[d], [this, e, d] { e->SpeedTripLogBtnClick(d, *this); });
  }
  // A failed write reaches the user through the command runner, which leaves
  // the document as it was.
  connect(SaveVolumesBtn, &QPushButton::clicked, this, [this, e] {
    if (showing_ || reacting_) return;
    flushFocusedExit();
    readFields();
    diagramCommands().runCommand([this, e] { e->SaveVolumesBtnClick(*this); });
  });
  for (int d = 0; d < 2; ++d) {
    onExit(DownStreamSaturation[d], {});
    for (int b = 0; b < BandsPerDirection; ++b) {
      if (BandAction[d][b]) onIndex(BandAction[d][b], [e, d, b] { e->BandActionChange(d, b); });
      onExit(BandOffset[d][b], {});
      onExit(BandWidth[d][b], {});
    }
  }
  for (int i = 0; i < PhaseTableRows; ++i) onExit(PhaseTableEdit[i], [e, i] { e->PhaseTableEditExit(i); });
  onClick(RotatePhaseCWBtn, [e] { e->RotatePhasesBtnClick(true); });
  onClick(RotatePhaseCCWBtn, [e] { e->RotatePhasesBtnClick(false); });
  onClick(ReversePhaseArtery, [e] { e->ReversePhaseClick(true); });
  onClick(ReversePhaseSideStreet, [e] { e->ReversePhaseClick(false); });
  connect(Notebook, &QTabWidget::currentChanged, this, [this, e](int page) {
    // readFields has already stored the new page index when PageChanged runs. If the reaction
    // leaves another page in the Page field, showFields turns the notebook to it, and showing_
    // keeps that turn from counting as a new change.
    if (!showing_) react([e, page] { e->PageChanged(page); });
  });

  // accept and reject both end in done, so the checks and the clean-up are there and not in these
  // handlers.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { applyClicked(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { helpClicked(); });
  for (int d = 0; d < 2; ++d)
    connect(NavigationActions[d], &QAction::triggered, this, [this, d] { navigate(d); });
}

void TEditIntersectionDlg::LoadIntersection(IntersectionLink* node, TDiagramForm* diagram) {
  // Set before anything is shown, because showView takes the approach captions from this diagram
  // when the orientation item is 0.
  diagram_ = diagram;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  // Turns painting on again and takes the wait cursor off in its destructor, so both are undone
  // even if loading throws. Override cursors are stacked, so each one set needs its own restore.
  struct Restore {
    QWidget* w;
    ~Restore() {
      w->setUpdatesEnabled(true);
      QGuiApplication::restoreOverrideCursor();
    }
  } restore{this};
  editor_->LoadIntersection(node, diagram);
  showFields();
  showView();
}

void TEditIntersectionDlg::showFields() {
  // The earlier state is put back at the end instead of plain false, so a call made while
  // something else is being shown doesn't lift the outer guard.
  const bool wasShowing = showing_;
  showing_ = true;
  const EditorFields& f = editor_->fields();
  // Every field shown below remembers its value, for the check on OK.
  const auto ShowScaledValue = [this](TScaledSimpleField* w, const ScaledValue& v) {
    // The lambda has the name of the function it wraps, which is why the call is qualified. The
    // address of the value is remembered for each widget, so the editor's fields have to stay in
    // place as long as values_ is used.
    wl::ShowScaledValue(w, v);
    if (w) values_[w] = &v;
  };
  // Equal text is not set again, because setText would move the cursor to the end and drop the
  // field's own undo history.
  if (NameOfInt->text() != f.Name) NameOfInt->setText(f.Name);
  if (Memo->text() != f.Notes) Memo->setText(f.Notes);
  ShowScaledValue(Distance, f.Distance);
  ShowScaledValue(IDNumber, f.IDNumber);
  // Setting an index sends currentIndexChanged, and the handler ignores it because showing_ is
  // set. The same goes for the other boxes below.
  showIndex(OrientationOfRight, f.Orientation);
  showIndex(LocalOneWayDesignation, f.LocalOneWay);
  showIndex(ExclusiveDirection, f.ExclusiveDirection);
  showIndex(AdjustedCycle, f.AdjustedCycle);
  ShowScaledValue(Offset, f.Offset);
  showIndex(OffsetReference, f.OffsetReference);
  showCheck(LockedOffset, f.LockedOffset);
  showCheck(OffsetForSideStreet, f.OffsetForSideStreet);
  for (int a = 0; a < ApproachCount; ++a) {
    for (int m = 0; m < MovementCount; ++m) {
      ShowScaledValue(SplitField[a][m], f.Split[a][m]);
      showCheck(FixedBox[a][m], f.SplitFixed[a][m]);
    }
    showIndex(LeftPhase[a], f.LeftPhase[a]);
    showIndex(PedestrianPhase[a], f.PedestrianPhase[a]);
    showCheck(PermittedLeft[a], f.PermittedLeft[a]);
    showCheck(RightTurnOnRed[a], f.RightTurnOnRed[a]);
    if (a < 2) showCheck(PhaseSeqLocked[a], f.PhaseSeqLocked[a]);
    ShowScaledValue(Speed[a], f.Speed[a]);
    ShowScaledValue(SpeedLimit[a], f.SpeedLimit[a]);
    for (int g = 0; g < LaneGroupCount; ++g) {
      ShowScaledValue(Volume[a][g], f.Volume[a][g]);
      ShowScaledValue(Capacity[a][g], f.IdealSatFlow[a][g]);
      ShowScaledValue(NumLanes[a][g], f.Lanes[a][g]);
      showCheck(LanesShared[a][g], f.LanesShared[a][g]);
    }
  }
  VisibleSpeedType->setItemIndex(f.VisibleSpeedType);
  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < BandsPerDirection; ++b) {
      showIndex(BandAction[d][b], f.BandAction[d][b]);
      ShowScaledValue(BandOffset[d][b], f.BandOffset[d][b]);
      ShowScaledValue(BandWidth[d][b], f.BandWidth[d][b]);
      showCheck(LockedBandOffset[d][b], f.LockedBandOffset[d][b]);
      showCheck(LockedBandWidth[d][b], f.LockedBandWidth[d][b]);
    }
    if (QAbstractButton* b = ShowQueue[d]->button(f.QueueChoice[d])) {
      b->setChecked(true);
    } else if (QAbstractButton* checked = ShowQueue[d]->checkedButton()) {
      // A stored value no item stands for: none checked.
      ShowQueue[d]->setExclusive(false);
      // An exclusive group doesn't let its checked button be unchecked, so exclusivity is lifted
      // for this one call.
      checked->setChecked(false);
      ShowQueue[d]->setExclusive(true);
    }
    ShowScaledValue(DownStreamSaturation[d], f.DownstreamSaturation[d]);
  }
  ShowSatFlow->setItemIndex(f.ShowSatFlow);
  for (int i = 0; i < PhaseTableRows; ++i) ShowScaledValue(PhaseTableEdit[i], f.PhaseTable[i]);
  // A page number outside the notebook is ignored and the present page stays.
  if (Notebook->currentIndex() != f.Page && f.Page >= 0 && f.Page < Notebook->count()) Notebook->setCurrentIndex(f.Page);
  showing_ = wasShowing;
}

// The counterpart of showFields: a control shown there has to be read here too, or the next
// refresh would overwrite what the user entered. Values are taken over without being judged; the
// check for invalid text comes in done.
void TEditIntersectionDlg::readFields() {
  EditorFields& f = editor_->fields();
  f.Name = NameOfInt->text();
  f.Notes = Memo->text();
  ReadScaledValue(Distance, f.Distance);
  ReadScaledValue(IDNumber, f.IDNumber);
  f.Orientation = readIndex(OrientationOfRight, f.Orientation);
  f.LocalOneWay = readIndex(LocalOneWayDesignation, f.LocalOneWay);
  f.ExclusiveDirection = readIndex(ExclusiveDirection, f.ExclusiveDirection);
  f.AdjustedCycle = readIndex(AdjustedCycle, f.AdjustedCycle);
  ReadScaledValue(Offset, f.Offset);
  f.OffsetReference = readIndex(OffsetReference, f.OffsetReference);
  f.LockedOffset = readCheck(LockedOffset, f.LockedOffset);
  f.OffsetForSideStreet = readCheck(OffsetForSideStreet, f.OffsetForSideStreet);
  for (int a = 0; a < ApproachCount; ++a) {
    for (int m = 0; m < MovementCount; ++m) {
      ReadScaledValue(SplitField[a][m], f.Split[a][m]);
      f.SplitFixed[a][m] = readCheck(FixedBox[a][m], f.SplitFixed[a][m]);
    }
    f.LeftPhase[a] = readIndex(LeftPhase[a], f.LeftPhase[a]);
    f.PedestrianPhase[a] = readIndex(PedestrianPhase[a], f.PedestrianPhase[a]);
    f.PermittedLeft[a] = readCheck(PermittedLeft[a], f.PermittedLeft[a]);
    f.RightTurnOnRed[a] = readCheck(RightTurnOnRed[a], f.RightTurnOnRed[a]);
    if (a < 2) f.PhaseSeqLocked[a] = readCheck(PhaseSeqLocked[a], f.PhaseSeqLocked[a]);
    ReadScaledValue(Speed[a], f.Speed[a]);
    ReadScaledValue(SpeedLimit[a], f.SpeedLimit[a]);
    for (int g = 0; g < LaneGroupCount; ++g) {
      ReadScaledValue(Volume[a][g], f.Volume[a][g]);
      ReadScaledValue(Capacity[a][g], f.IdealSatFlow[a][g]);
      ReadScaledValue(NumLanes[a][g], f.Lanes[a][g]);
      f.LanesShared[a][g] = readCheck(LanesShared[a][g], f.LanesShared[a][g]);
    }
  }
  // With nothing checked the index is -1, which must not reach the editor, so the old value stays.
  if (VisibleSpeedType->itemIndex() >= 0) f.VisibleSpeedType = VisibleSpeedType->itemIndex();
  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < BandsPerDirection; ++b) {
      f.BandAction[d][b] = readIndex(BandAction[d][b], f.BandAction[d][b]);
      ReadScaledValue(BandOffset[d][b], f.BandOffset[d][b]);
      ReadScaledValue(BandWidth[d][b], f.BandWidth[d][b]);
      f.LockedBandOffset[d][b] = readCheck(LockedBandOffset[d][b], f.LockedBandOffset[d][b]);
      f.LockedBandWidth[d][b] = readCheck(LockedBandWidth[d][b], f.LockedBandWidth[d][b]);
    }
    // No checked button means the stored value has no item, as showFields displays it. Skipping
    // the read keeps that value instead of replacing it with -1.
    if (ShowQueue[d]->checkedId() >= 0) f.QueueChoice[d] = ShowQueue[d]->checkedId();
    ReadScaledValue(DownStreamSaturation[d], f.DownstreamSaturation[d]);
  }
  if (ShowSatFlow->itemIndex() >= 0) f.ShowSatFlow = ShowSatFlow->itemIndex();
  for (int i = 0; i < PhaseTableRows; ++i) ReadScaledValue(PhaseTableEdit[i], f.PhaseTable[i]);
  f.Page = Notebook->currentIndex();
}

// Applies what the editor derived from the fields: captions, item texts, visibility and enabled
// states. It reads the orientation box for the approach captions, so it has to follow showFields,
// and its callers keep that order.
void TEditIntersectionDlg::showView() {
  const bool wasShowing = showing_;
  showing_ = true;
  const EditorView& v = editor_->view();
  // An empty caption leaves the present text alone; the other captions guarded this way below
  // behave alike.
  if (!v.WindowCaption.isEmpty()) setWindowTitle(v.WindowCaption);
  Notebook->setTabText(2, v.Page3Caption);
  SpeedGroupBox->setTitle(v.SpeedGroupCaption);
  TimingsPage->setTitle(v.TimingsPageCaption);
  DistanceUnit->setText(v.DistanceUnitLabel);
  OffsetUnitLabel->setText(v.OffsetUnitLabel);
  PreviousIntName->setText(v.PreviousIntName);
  Latitude->setText(v.Latitude);
  Longitude->setText(v.Longitude);
  setItems(AdjustedCycle, v.AdjustedCycleItems);
  setItems(LocalOneWayDesignation, v.LocalOneWayItems);
  setItems(ExclusiveDirection, v.ExclusiveDirectionItems);

  NavigationActions[0]->setEnabled(v.NextEnabled);
  NavigationActions[1]->setEnabled(v.PreviousEnabled);
  LocalOneWayDesignation->setEnabled(v.LocalOneWayEnabled);
  ExclusiveDirection->setEnabled(v.ExclusiveDirectionEnabled);
  ExclusiveDirectionLabel->setEnabled(v.ExclusiveDirectionEnabled);
  Offset->setEnabled(v.OffsetEnabled);
  OffsetUnitLabel->setEnabled(v.OffsetEnabled);
  GetDistanceFromTripLogsBtn->setEnabled(v.TripLogButtonsEnabled);
  for (int d = 0; d < 2; ++d) {
    setShown(OffsetBtn[d], v.OffsetTripLogBtnVisible[d]);
    // Asks for both conditions: trip logs have to be available and the offset itself has to be
    // editable.
    OffsetBtn[d]->setEnabled(v.TripLogButtonsEnabled && v.OffsetEnabled);
    setShown(SpeedTripLogBtn[d], v.SpeedTripLogBtnVisible[d]);
    SpeedTripLogBtn[d]->setEnabled(v.TripLogButtonsEnabled);
  }

  // Approach captions follow the forward orientation shown.
  const int item = OrientationOfRight->currentIndex();
  // Item 1, Northbound, gives 4, and item 4, Westbound, gives 7. Item 0 takes the orientation of
  // the diagram, or 0 if none has been loaded.
  const int orientation = item > 0 ? item + 3 : (diagram_ ? diagram_->ArterialParms().Orientation : 0);
  for (int a = 0; a < ApproachCount; ++a) {
    const QString direction =
        QLatin1String(OrientationNames[ApproachDirectionName(orientation, a)]) + QStringLiteral("bound");
    ApproachBox[a]->setTitle(direction);
    // These boxes are not kept in members. They are found by the names given when the pages were
    // created, and a name that isn't found is passed over.
    if (QWidget* lanes = findChild<QGroupBox*>(QLatin1String("LanesBox") + QLatin1String(ApproachWords[a])))
      static_cast<QGroupBox*>(lanes)->setTitle(direction);
    if (QWidget* volumes = findChild<QGroupBox*>(QLatin1String("VolumesBox") + QLatin1String(ApproachWords[a])))
      static_cast<QGroupBox*>(volumes)->setTitle(direction);
    if (a < 2)
      if (auto* box = findChild<QGroupBox*>(QLatin1String("DirectionBox") + QLatin1String(ApproachWords[a])))
        box->setTitle(direction);
    if (SpeedArrow[a]) SpeedArrow[a]->setText(direction);
  }

  for (int a = 0; a < ApproachCount; ++a) {
    for (int m = 0; m < MovementCount; ++m) {
      // Skips the pedestrian entries of approaches 1 and 3, which have no controls; the lines
      // below use the pointers without further tests.
      if (!SplitField[a][m]) continue;
      const bool shown = v.SplitVisible[a][m];
      const bool enabled = v.SplitEnabled[a][m];
      for (QWidget* w : {static_cast<QWidget*>(SplitField[a][m]), static_cast<QWidget*>(FixedBox[a][m]),
                         static_cast<QWidget*>(SplitArrow[a][m])})
        setShown(w, shown);
      SplitField[a][m]->setEnabled(enabled);
      FixedBox[a][m]->setEnabled(enabled);
      SplitArrow[a][m]->setEnabled(enabled && v.SplitArrowsEnabled);
      if (!v.SplitArrowCaption[a][m].isEmpty()) SplitArrow[a][m]->setText(v.SplitArrowCaption[a][m]);
      // The movement's caption sits in front of the field.
      if (auto* grid = qobject_cast<QGridLayout*>(FixedSplitPanel[a]->layout())) {
        // The field's place in the layout leads to the caption: its row is looked up and the item
        // in column 0 of that row is shown or hidden with it. indexOf gives -1 for a widget that
        // isn't in the grid.
        const int index = grid->indexOf(SplitField[a][m]);
        int row = 0, column = 0, rs = 0, cs = 0;
        if (index >= 0) {
          grid->getItemPosition(index, &row, &column, &rs, &cs);
          if (QLayoutItem* caption = grid->itemAtPosition(row, 0))
            if (caption->widget()) caption->widget()->setVisible(shown);
        }
      }
    }
    setShown(FixedSplitPanel[a], v.FixedPanelVisible[a]);
    setShown(LeftPhase[a], v.LeftPhaseVisible[a]);
    setShown(PermittedLeft[a], v.LeftPhaseVisible[a]);
    if (a < 2) setShown(PhaseSeqLocked[a], v.LeftPhaseVisible[a]);
    setShown(RightTurnOnRed[a], v.RightTurnOnRedVisible[a]);
  }
  for (int i = 0; i < PhaseTableRows; ++i) {
    setShown(PhaseTableEdit[i], v.PhaseTableRowVisible[i]);
    setShown(PhaseTableLabel[i], v.PhaseTableRowVisible[i]);
    PhaseTableLabel[i]->setText(v.PhaseTableLabel[i]);
  }

  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < BandsPerDirection; ++b) {
      if (BandAction[d][b]) {
        setShown(BandAction[d][b], v.BandActionVisible[d][b]);
        // Where only Start and Stop apply, the other actions are greyed.
        for (int i = 0; i < BandAction[d][b]->count(); ++i) {
          // Only the colour of the text changes, so a grey item remains selectable. The empty
          // QVariant removes a colour set earlier, so items turn normal again when the restriction
          // ends.
          const bool grey = v.BandActionStartStopOnly[d][b] && i != BAStart && i != BAStop;
          BandAction[d][b]->setItemData(i, grey ? QVariant(QBrush(Qt::gray)) : QVariant(), Qt::ForegroundRole);
        }
      }
      setShown(BandArrow[d][b], v.BandArrowVisible[d][b]);
      for (QWidget* w : {static_cast<QWidget*>(BandOffset[d][b]), static_cast<QWidget*>(BandWidth[d][b]),
                         static_cast<QWidget*>(LockedBandOffset[d][b]), static_cast<QWidget*>(LockedBandWidth[d][b])})
        setShown(w, v.BandRowVisible[d][b]);
    }
  }
  for (int a = 0; a < ApproachCount; ++a) {
    // Most of these labels exist only for the arterial approaches. setShown ignores missing ones,
    // and the text changes test the pointer themselves.
    setShown(Labels[LKAction][a], v.ActionLabelVisible[a]);
    setShown(Labels[LKOffset][a], v.ColumnLabelsVisible[a]);
    setShown(Labels[LKWidth][a], v.ColumnLabelsVisible[a]);
    if (Labels[LKOffset][a] && !v.OffsetLabel[a].isEmpty()) Labels[LKOffset][a]->setText(v.OffsetLabel[a]);
    if (Labels[LKWidth][a] && !v.WidthLabel[a].isEmpty()) Labels[LKWidth][a]->setText(v.WidthLabel[a]);
    if (Labels[LKSpeed][a] && !v.SpeedLabel[a].isEmpty()) Labels[LKSpeed][a]->setText(v.SpeedLabel[a]);
    setShown(Speed[a], v.DesignSpeedVisible[a]);
    setShown(SpeedLimit[a], v.PostedSpeedVisible[a]);
    setShown(Labels[LKSpeed][a], v.SpeedLabelVisible[a]);
    setShown(SpeedArrow[a], v.SpeedArrowVisible[a]);
    for (int g = 0; g < LaneGroupCount; ++g) {
      const bool shown = v.LaneGroupVisible[a][g];
      for (QWidget* w : {static_cast<QWidget*>(Volume[a][g]), static_cast<QWidget*>(NumLanes[a][g]),
                         static_cast<QWidget*>(LanesShared[a][g]), static_cast<QWidget*>(LaneArrow[a][g]),
                         static_cast<QWidget*>(FactorBtn[a][g])})
        setShown(w, shown);
      setShown(Capacity[a][g], v.IdealSatFlowVisible[a][g]);
      // The total appears exactly where the lane group is shown and the per-lane field is not,
      // since both share one cell.
      setShown(EffSatFlow[a][g], shown && !v.IdealSatFlowVisible[a][g]);
      FactorBtn[a][g]->setEnabled(v.FactorButtonsEnabled);
      EffSatFlow[a][g]->setText(v.EffectiveSatFlow[a][g]);
    }
  }
  for (int d = 0; d < 2; ++d) {
    for (LabelKind k : {LKDownStream, LKQueue, LKMaxQueue, LKVolume, LKSaturation, LKDownstreamSat})
      setShown(Labels[k][d], v.ArterialLabelsVisible[d]);
    // The radio buttons follow a flag of their own, separate from the labels around them.
    for (QAbstractButton* b : ShowQueue[d]->buttons()) setShown(b, v.QueueChoiceVisible[d]);
    setShown(DownStreamSaturation[d], v.DownstreamSatVisible[d]);
  }
  showing_ = wasShowing;
}

// ---- Dual-ring picture ----

void TEditIntersectionDlg::paintDualRing(QPainter& painter, const QSize& size) {
  if (!editor_->node() || !diagram_) return;
  // The picture is drawn from a copy of the records made by the editor, so painting changes
  // nothing in the editor except the hot spots set at the end.
  const EditorWorkingCopy records = editor_->PictureRecords();
  DualRingOptions options;
  options.Cycle = PlanCycleLength(CurrentPlanIndex());
  options.SplitDecimals = UnitPrefs.SplitDecimals;
  options.LeftHandDrive = LeftHandTraffic();
  options.ShowSeconds = UnitPrefs.SplitUnit == 1;
  // Follows the font but is never below 17: a font height of 16 gives 20, a height of 12 gives 17.
  options.GlyphSize = std::max(17, painter.fontMetrics().height() + 4);
  TMovementHotSpotsArray spots;
  PaintDualRingImage(painter, size, diagram_->ArterialParms(), spots, records.Timing, records.Intersection, options);
  // The hot spots belong to the picture just painted and to its width. HotSpotAt answers from
  // them, so a change of the splits has to be followed by update() for the mouse to find the
  // boundaries where they are drawn.
  editor_->SetHotSpots(spots, size.width());
}

// Brings the editor up to date before the drag, so that a split just typed is taken in before its
// boundary moves. False tells the paint box that no drag has begun, because the dialog was busy,
// empty or no boundary was hit.
bool TEditIntersectionDlg::beginBoundaryDrag(QPoint p) {
  if (showing_ || reacting_ || !editor_->node()) return false;
  flushFocusedExit();
  readFields();
  if (!editor_->BeginBoundaryDrag(p.x(), p.y())) return false;
  showFields();
  DualRingImagePaintBox->update();
  return true;
}

// Called for each mouse move, so it refreshes just the fields and the picture. Captions and
// visibility wait for endBoundaryDrag.
void TEditIntersectionDlg::dragBoundary(int x) {
  if (!editor_->dragging()) return;
  editor_->MoveBoundaryDrag(x);
  showFields();
  DualRingImagePaintBox->update();
}

void TEditIntersectionDlg::endBoundaryDrag(int x) {
  if (!editor_->dragging()) return;
  editor_->EndBoundaryDrag(x);
  showFields();
  // Brings the captions and visibility up to date that dragBoundary left alone during the drag.
  showView();
  DualRingImagePaintBox->update();
}

// ---- Commands ----

void TEditIntersectionDlg::applyClicked() {
  // The edited field may still have the focus, so its reaction is run by hand before the fields
  // are read and committed.
  flushFocusedExit();
  readFields();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  editor_->ApplyBtnClick();
  QGuiApplication::restoreOverrideCursor();
  // The form is written again from the editor after the commit, so it shows what the editor holds
  // and not merely what was typed.
  showFields();
  showView();
  DualRingImagePaintBox->update();
}

// Direction 0 goes to the next intersection and 1 to the previous one. Painting is off while the
// editor switches and the form is refilled, so the user doesn't see a mixture of two
// intersections.
void TEditIntersectionDlg::navigate(int direction) {
  flushFocusedExit();
  readFields();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  editor_->GetNextIntClick(direction);
  showFields();
  showView();
  setUpdatesEnabled(true);
  QGuiApplication::restoreOverrideCursor();
  DualRingImagePaintBox->update();
}

// ---- Sub-dialogs ----

int TEditIntersectionDlg::ShowMovementParameters(MovementParameters& parameters) {
  // The form lives for this call only and works on the editor's own parameter object, which it
  // gets by reference. The code returned by exec tells the editor how the user left it.
  TMovementParametersForm form(parameters, this);
  return form.exec();
}

int TEditIntersectionDlg::ShowLaneGroupParameters(LaneGroupParameters& parameters) {
  TSatFlowAdjustFactDlg form(parameters, this);
  return form.exec();
}

namespace {

// Volume files live beside the diagram file, if it has a name yet.
QString volumeFolder() {
  // For an unnamed diagram the empty string makes QFileDialog start in the current directory.
  return DiagramFileName().isEmpty() ? QString() : QFileInfo(DiagramFileName()).absolutePath();
}

}  // namespace

bool TEditIntersectionDlg::ChooseVolumeFileToRead(QString& fileName) {
  QFileDialog dialog(this, QStringLiteral("Read Volumes"), volumeFolder(),
                     QStringLiteral("TMC Volume (*.Vol);;Volume Plain Text (*.Vol)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("Vol"));
  // On cancel the result is false and fileName keeps what it held.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst();
  return true;
}

bool TEditIntersectionDlg::ChooseVolumeFileToSave(QString& fileName) {
  QFileDialog dialog(this, QStringLiteral("Save Volumes"), volumeFolder(), QStringLiteral("Volume Plain Text (*.Vol)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Applies to names typed without an extension: "Main" is returned as "Main.Vol", while a name
  // that has one is kept.
  dialog.setDefaultSuffix(QStringLiteral("Vol"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst();
  return true;
}

// A cancelled form gives 0.0, which can't be told from an average of zero. The speed and distance
// choosers below follow the same convention.
double TEditIntersectionDlg::ChooseTripLogOffset(IntersectionLink* node, int d) {
  TTripOffsetForm form(this, node, d);
  form.SetSubject(node);
  return form.exec() == QDialog::Accepted ? form.AverageOffset() : 0.0;
}

double TEditIntersectionDlg::ChooseTripLogSpeed(IntersectionLink* node, int d) {
  TTripSpeedForm form(this, node, d);
  form.SetSubject(node);
  return form.exec() == QDialog::Accepted ? form.AverageSpeed() : 0.0;
}

double TEditIntersectionDlg::ChooseTripLogDistance(IntersectionLink* node) {
  TTripDistanceForm form(this, node);
  form.SetSubject(node);
  return form.exec() == QDialog::Accepted ? form.AverageDistance() : 0.0;
}

// Runs one round for one intersection and reports how it ended. Next and Previous are returned to
// the caller, which decides what to open; the loop over intersections is not here.
int TEditIntersectionDlg::ShowGPSPositions(TDiagramForm* diagram, IntersectionLink* node, const QString& name,
                                           bool& checkDistances) {
  // A new dialog for each round; it is gone before the editor moves on.
  TIntersectGPSPositionForm form(this);
  form.LoadMeasurements(diagram, node);
  form.SetIntersectionName(name);
  const int answer = form.exec();
  // Taken over whatever the answer was, so the user's choice counts even if the round was
  // cancelled.
  checkDistances = form.CheckDistancesOnAdvance();
  // Only these three answers save the measurements. Any other way of leaving the form, its close
  // box included, comes back as Cancel with nothing stored.
  if (answer == TIntersectGPSPositionForm::ResultOK || answer == TIntersectGPSPositionForm::ResultNext ||
      answer == TIntersectGPSPositionForm::ResultPrevious) {
    form.SaveMeasurements(diagram, node);
    return answer;
  }
  return Cancel;
}

void TEditIntersectionDlg::helpClicked() { helpViewer().showContext(HelpContext); }

// The single way out of the dialog. An accepted form is read, validated and offered to the editor,
// and any refusal returns before QDialog::done, which leaves the dialog open. A rejected one tells
// the editor to cancel. Without a loaded intersection the dialog simply closes.
void TEditIntersectionDlg::done(int result) {
  // Closing can set off further events that arrive here again; the flag lets the first call finish
  // alone.
  if (closing_) return;
  if (editor_->node()) {
    if (result == QDialog::Accepted) {
      // Taking the focus from the edited field ends its edit, so its exit reaction runs before the
      // check. The flush covers the case where the focus has not moved.
      OKBtn->setFocus();
      flushFocusedExit();
      readFields();
      // Fields holding text that is not a value keep the dialog open.
      // A stored value outside the field's range that the user did not
      // touch stays as stored.
      if (!ValidateEntryFields(this, [this](const TScaledSimpleField* f) {
            // Only a widget that showFields has recorded can be excused, and only while the editor
            // reports its value as untouched. A field unknown to values_ gets the full check.
            const auto bound = values_.find(f);
            return bound != values_.end() && editor_->FieldUntouched(*bound->second);
          }))
        return;
      // The form is refreshed before the answer is looked at, so if the editor refuses, the dialog
      // stays open with the editor's present values.
      const bool allowed = editor_->FormCloseQuery(true);
      showFields();
      showView();
      if (!allowed) return;
    } else {
      editor_->Cancel();
    }
    // Done for OK and Cancel alike, so FormClose finds the open page and the other choices as they
    // stand on the screen.
    readFields();
    editor_->FormClose();
  }
  // Set only around the base call, which hides the dialog and so moves the focus. It is cleared
  // afterwards because the same dialog can be loaded and opened again.
  closing_ = true;
  QDialog::done(result);
  closing_ = false;
}

void TEditIntersectionDlg::closeEvent(QCloseEvent* event) {
  // The close box is Cancel.
  event->ignore();
  // reject leads to done, which hides the window. The event is ignored so that Qt doesn't also
  // close it by itself.
  reject();
}

}  // namespace wl
