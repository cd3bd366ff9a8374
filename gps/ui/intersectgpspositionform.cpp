/*
 * Shows one intersection's geographic position measurements in an editable list with a map below
 * it, and treats their average as the intersection's position. LoadMeasurements copies the node's
 * records into the rows, and each row carries its whole record, so the list is a working copy
 * until SaveMeasurements stores it. Changes to the rows lead to recalculateAverage, which
 * refreshes average_, the displacements, the commands and the map. Painting records where each
 * row's point was drawn in painted_, and the mouse handlers use that to select and drag points.
 * The receiver and the waypoint window are reached through functions installed from outside.
 */
#include "gps/ui/intersectgpspositionform.h"

#include "model/movementnames.h"

#include "files/filekinds.h"
#include "gps/coordinatefiles.h"
#include "gps/coordinatetext.h"
#include "gps/garminreceiver.h"
#include "gps/gpsconnection.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/ui/geographicposform.h"
#include "model/diagramform.h"
#include "model/downstream.h"
#include "model/geogeometry.h"
#include "model/intersectionlink.h"
#include "model/network.h"
#include "model/networkbackground.h"
#include "model/ui/backgroundmap.h"
#include "model/units.h"
#include "platform/clipboard.h"
#include "platform/colorref.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"

#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace wl {

namespace {

// Column numbers of the list, in the order of the header labels set in the constructor;
// compareRows takes the list's sort column as one of these.
enum Column { CName, CLongitude, CLatitude, CDisplacement };
// On the name column: the bytes of the row's whole GPSPositionMeasurement. The visible texts are
// only renderings of it, so calculations keep the full precision.
constexpr int MeasurementRole = Qt::UserRole;
// On the three numeric columns: the value as a float, used as the sort key in compareRows.
constexpr int NumberRole = Qt::UserRole + 1;
constexpr int MapTolerance = 4;  // pixels of a hit on the map
constexpr int DefaultWidth = 488;
constexpr int ConfirmHelpContext = 25;

// The dialog now in existence, or nullptr. The constructor sets it and the destructor clears it,
// so static calls such as ReceiverPosition can find the dialog without holding a pointer of their
// own.
TIntersectGPSPositionForm*& openForm() {
  static TIntersectGPSPositionForm* form = nullptr;
  return form;
}
// The map's height when the dialog last closed; -1 until it has closed once.
int& rememberedMapHeight() {
  static int height = -1;
  return height;
}

// The installed ways to reach the receiver and to start tracking. Either may be empty, and calling
// an empty std::function throws, so test before calling.
struct ReceiverAccess {
  std::function<TGPSReceiver*()> receiver;
  std::function<bool()> startTracking;
};
// A function-local static is built on first use, so an installer may run during static
// initialisation without depending on the order of the source files.
ReceiverAccess& receiverAccess() {
  static ReceiverAccess access;
  return access;
}
PositionsWaypointWindow& waypointWindow() {
  static PositionsWaypointWindow window;
  return window;
}

// Asks anew at each call instead of keeping the pointer, so a receiver that has been replaced is
// noticed. Returns nullptr when nothing is installed or there is no receiver.
TGPSReceiver* currentReceiver() { return receiverAccess().receiver ? receiverAccess().receiver() : nullptr; }


// One indented line of the question in CutClick. The three-argument arg() substitutes in a single
// pass, so a measurement name that contains "%2" is left as it is.
QString positionLine(const GPSPositionMeasurement& m) {
  QString lon, lat;
  FormatLongitudeLatitude(m.Longitude, m.Latitude, lon, lat);
  return QStringLiteral("\t\"%1\" (%2, %3)").arg(m.Name.toQString(), lon, lat);
}

}  // namespace

void installPositionsDialogReceiver(std::function<TGPSReceiver*()> receiver, std::function<bool()> startTracking) {
  receiverAccess() = ReceiverAccess{std::move(receiver), std::move(startTracking)};
}
// The check yields true while no receiver function is installed. It does not look at
// startTracking, which TakeMeasurement can do without.
const InstallSlotRegistration positionsDialogReceiverSlot("installPositionsDialogReceiver",
                                                          [] { return !receiverAccess().receiver; });

void installPositionsWaypointWindow(PositionsWaypointWindow window) { waypointWindow() = std::move(window); }
// The check yields true while the slot is empty. offerWaypoints and ImportClick then skip the
// window.
const InstallSlotRegistration positionsWaypointWindowSlot("installPositionsWaypointWindow",
                                                          [] { return !waypointWindow(); });

// The map below the list: painted and handled by the dialog.
class TPositionMapView : public QWidget {
public:
  explicit TPositionMapView(TIntersectGPSPositionForm* form) : form_(form) {
    setObjectName(QStringLiteral("PositionMap"));
    setMinimumHeight(60);
    // Move events arrive only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    form_->paintMap(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The press position is in map coordinates, the same system as painted_, so the form can
    // compare the two directly.
    if (e->button() == Qt::LeftButton) form_->mapPress(e->position().toPoint(), e->modifiers(), false);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // The press selects the point under the mouse so that EditSelectedClick finds it; the true
    // argument keeps a held Shift from starting a drag just before the modal editor opens.
    form_->mapPress(e->position().toPoint(), e->modifiers(), true);
    form_->EditSelectedClick();
  }
  void mouseMoveEvent(QMouseEvent* e) override { form_->mapMove(e->position().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) form_->mapRelease(e->position().toPoint());
  }

private:
  TIntersectGPSPositionForm* form_;
};

// Builds the controls and commands first, then restores the placement and settings, and installs
// the key filter last, when all the child widgets exist. The list stays empty until
// LoadMeasurements.
TIntersectGPSPositionForm::TIntersectGPSPositionForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("IntersectGPSPositionForm"));
  setWindowTitle(QStringLiteral("Intersection Geographic Coordinates"));
  openForm() = this;

  CaptionLabel = new QLabel;
  PositionList = new TListViewEx;
  PositionList->setObjectName(QStringLiteral("PositionList"));
  PositionList->setColumnCount(4);
  PositionList->setHeaderLabels(
      {QStringLiteral("Description"), QStringLiteral("Longitude"), QStringLiteral("Latitude"),
       QStringLiteral("Displacement")});
  PositionList->setRootIsDecorated(false);
  PositionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PositionList->setDragDropMode(QAbstractItemView::InternalMove);
  // Only the edit key starts renaming in place, because a double click opens the position editor
  // instead.
  PositionList->setEditTriggers(QAbstractItemView::EditKeyPressed);
  // Sorting goes through compareRows, since comparing the formatted texts would order the numbers
  // wrongly.
  PositionList->onCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return compareRows(a, b); };
  PositionList->header()->setStretchLastSection(false);
  // The description takes the width the numbers leave.
  PositionList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  PositionList->header()->setSectionResizeMode(CName, QHeaderView::Stretch);
  Map = new TPositionMapView(this);
  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->addWidget(PositionList);
  splitter_->addWidget(Map);
  splitter_->setChildrenCollapsible(false);

  // Makes a command that works from its shortcut as well as from the bar and menu. The shortcut is
  // active while the focus is in the dialog or a child, and it needs addAction to be attached to
  // the dialog at all.
  auto action = [this](const QString& text, const QKeySequence& key, void (TIntersectGPSPositionForm::*slot)()) {
    auto* a = new QAction(text, this);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
  };
  GetMeasurementAction = action(QStringLiteral("&Get GPS Measurement"), QKeySequence(QStringLiteral("Ctrl+A")),
                                &TIntersectGPSPositionForm::TakeMeasurement);
  AddManuallyAction = action(QStringLiteral("Add Position &Manually"), QKeySequence(QStringLiteral("Ctrl+M")),
                             &TIntersectGPSPositionForm::AddManuallyClick);
  EditSelectedAction = action(QStringLiteral("Edit &Selected Position"), QKeySequence(QStringLiteral("Ctrl+S")),
                              &TIntersectGPSPositionForm::EditSelectedClick);
  CutAction = action(QStringLiteral("&Cut"), QKeySequence(QStringLiteral("Ctrl+X")), &TIntersectGPSPositionForm::CutClick);
  CopyAction =
      action(QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), &TIntersectGPSPositionForm::CopyClick);
  PasteAction =
      action(QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), &TIntersectGPSPositionForm::PasteClick);
  RenameAction = action(QStringLiteral("&Rename Measurement"), {}, &TIntersectGPSPositionForm::RenameClick);
  DeleteAllAction = action(QStringLiteral("Delete All &Measurements"), {}, &TIntersectGPSPositionForm::DeleteAllClick);
  ExtrapolateAction =
      action(QStringLiteral("&Extrapolate Coordinates"), {}, &TIntersectGPSPositionForm::ExtrapolateClick);
  ImportAction = action(QStringLiteral("&Import Coordinates..."), QKeySequence(QStringLiteral("Ctrl+I")),
                        &TIntersectGPSPositionForm::ImportClick);
  ExportAction = action(QStringLiteral("&Export Coordinates..."), QKeySequence(QStringLiteral("Ctrl+E")),
                        &TIntersectGPSPositionForm::ExportClick);
  DownloadAction = action(QStringLiteral("&Download..."), QKeySequence(QStringLiteral("Ctrl+D")),
                          &TIntersectGPSPositionForm::DownloadClick);
  NextAction = new QAction(QStringLiteral("&Next"), this);
  // These two are made without the helper because each has two shortcuts.
  NextAction->setShortcuts({QKeySequence(Qt::Key_PageDown), QKeySequence(QStringLiteral("Shift+Ctrl+F"))});
  PreviousAction = new QAction(QStringLiteral("&Previous"), this);
  PreviousAction->setShortcuts({QKeySequence(Qt::Key_PageUp), QKeySequence(QStringLiteral("Shift+Ctrl+B"))});
  for (QAction* a : {NextAction, PreviousAction}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  // The result code tells ChosenIntersection which way the user went. done() refuses it when there
  // is no neighbour on that side.
  connect(NextAction, &QAction::triggered, this, [this] { done(ResultNext); });
  connect(PreviousAction, &QAction::triggered, this, [this] { done(ResultPrevious); });

  // The list's own actions form its context menu, so the order in which they are added below is
  // the menu's order.
  PositionList->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (QAction* a : {GetMeasurementAction, AddManuallyAction, EditSelectedAction, CutAction, CopyAction, PasteAction,
                     RenameAction, DeleteAllAction, ExtrapolateAction, ImportAction, ExportAction, DownloadAction})
    PositionList->addAction(a);

  // The command bar beside the list.
  auto* bar = new QVBoxLayout;
  // The same commands as the menu except Rename, which is offered in the menu alone.
  for (QAction* a : {GetMeasurementAction, AddManuallyAction, EditSelectedAction, CutAction, CopyAction, PasteAction,
                     DeleteAllAction, ExtrapolateAction, ImportAction, ExportAction, DownloadAction}) {
    auto* b = new QToolButton;
    // The button takes its text and enabled state from the action, so updateCommands has only the
    // actions to set here. NextBtn and PreviousBtn are plain push buttons and are set separately.
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(b);
  }
  bar->addStretch();

  CurrentPositionLabel = new QLabel;
  CheckDistances = new QCheckBox(QStringLiteral("Check Distances upon &Advancing to Next/Previous Intersection"));
  PreviousBtn = new QPushButton(QStringLiteral("&Previous"));
  NextBtn = new QPushButton(QStringLiteral("&Next"));
  OKBtn = new QPushButton(QStringLiteral("OK"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  auto* help = new QPushButton(QStringLiteral("&Help"));
  OKBtn->setDefault(true);
  connect(PreviousBtn, &QPushButton::clicked, PreviousAction, &QAction::trigger);
  connect(NextBtn, &QPushButton::clicked, NextAction, &QAction::trigger);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(ResultOK); });
  // reject() also ends in done(), so cancelling stores the map height, the check box and the
  // placement as well.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { helpViewer().showContext(HelpContext); });

  auto* middle = new QHBoxLayout;
  middle->addWidget(splitter_, 1);
  middle->addLayout(bar);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PreviousBtn);
  buttons->addWidget(NextBtn);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CaptionLabel);
  layout->addLayout(middle, 1);
  auto* location = new QHBoxLayout;
  location->addWidget(new QLabel(QStringLiteral("Current GPS Location:")));
  location->addWidget(CurrentPositionLabel, 1);
  layout->addLayout(location);
  layout->addWidget(CheckDistances);
  layout->addLayout(buttons);

  // The map marks the selected rows, so it must be repainted along with the change of the
  // commands.
  connect(PositionList, &QTreeWidget::itemSelectionChanged, this, [this] {
    updateCommands();
    Map->update();
  });
  connect(PositionList, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelectedClick(); });
  connect(PositionList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // setRow, recalculateAverage and this handler also change items, which emits the same signal.
    // loading_ masks those changes, so what passes here is a name edited in place.
    if (loading_ || column != CName) return;
    // A renamed row keeps the name it can store.
    GPSPositionMeasurement m = rowMeasurement(item);
    // At most 31 characters go into the record. The rest of the record is carried over unchanged
    // from the row.
    m.Name.assign(item->text(CName).left(31));
    loading_ = true;
    item->setData(CName, MeasurementRole, QByteArray(reinterpret_cast<const char*>(&m), sizeof m));
    loading_ = false;
  });
  connect(PositionList->model(), &QAbstractItemModel::rowsMoved, this, [this] { recalculateAverage(); });

  resize(DefaultWidth, minimumSizeHint().height() + 120);
  // Runs after resize() so that a remembered placement takes precedence over the default size.
  formPlacements().restore(QStringLiteral("IntersectionGPSPosition"), this);
  // The height is handed on as a minimum, which the splitter must respect. It is capped, so 2600
  // gives 2000, while the initial -1 leaves the minimum set by the map itself.
  if (rememberedMapHeight() > 1) Map->setMinimumHeight(std::min(rememberedMapHeight(), 2000));
  // Must precede the check box and updateCommands, which both read these settings.
  ReadGPSConnectionSettings(GPSConnectionSettings);
  CheckDistances->setChecked(GPSConnectionSettings.ConfirmDistances != 0);
  // Kept in a field because updateCommands runs at every selection change; ExtrapolateClick works
  // it out again, as it may have changed the answer.
  extrapolationPossible_ = HasLayoutPositions() && !AllHaveGPSPositions();
  // The filter sees keys before the list or a button acts on them. It covers the widgets that
  // exist now; an editor the list opens later for renaming is not among them and keeps its Enter
  // key.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  ShowCurrentPosition();
  updateCommands();
}

TIntersectGPSPositionForm::~TIntersectGPSPositionForm() {
  // A dialog made later may have taken the slot, and its entry must survive the destruction of
  // this one.
  if (openForm() == this) openForm() = nullptr;
}

TIntersectGPSPositionForm* TIntersectGPSPositionForm::Open() { return openForm(); }

// May be called at any time; without an open dialog it does nothing.
void TIntersectGPSPositionForm::ReceiverPosition() {
  if (TIntersectGPSPositionForm* form = openForm()) form->ShowCurrentPosition();
}

// ---- Rows --------------------------------------------------------------------------

GPSPositionMeasurement TIntersectGPSPositionForm::rowMeasurement(const QTreeWidgetItem* item) const {
  GPSPositionMeasurement m{};
  const QByteArray bytes = item->data(CName, MeasurementRole).toByteArray();
  // The size test guards the copy: a row without a stored record gives a zeroed measurement.
  // Copying raw bytes requires GPSPositionMeasurement to stay trivially copyable, so it must not
  // gain members that own memory.
  if (bytes.size() == sizeof m) std::memcpy(&m, bytes.constData(), sizeof m);
  return m;
}

// Writes the record and everything shown from it except the displacement, which depends on all
// rows. Callers therefore follow up with recalculateAverage, as addRow does.
void TIntersectGPSPositionForm::setRow(QTreeWidgetItem* item, const GPSPositionMeasurement& m) {
  // The earlier value is restored at the end, not simply false, because LoadMeasurements calls
  // this with the flag already set and needs it to remain so.
  const bool wasLoading = loading_;
  loading_ = true;
  item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  // A row that accepted drops would take a dragged row as its child, and the loops over top-level
  // items would then miss it.
  item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
  item->setData(CName, MeasurementRole, QByteArray(reinterpret_cast<const char*>(&m), sizeof m));
  item->setText(CName, m.Name.toQString());
  QString lon, lat;
  FormatLongitudeLatitude(m.Longitude, m.Latitude, lon, lat);
  item->setText(CLongitude, lon);
  item->setText(CLatitude, lat);
  item->setData(CLongitude, NumberRole, float(m.Longitude));
  item->setData(CLatitude, NumberRole, float(m.Latitude));
  loading_ = wasLoading;
}

void TIntersectGPSPositionForm::addRow(const GPSPositionMeasurement& m) {
  auto* item = new QTreeWidgetItem(PositionList);
  setRow(item, m);
  // While a whole list is being loaded the caller recalculates once at the end; a single added row
  // updates everything at once.
  if (!loading_) recalculateAverage();
}

void TIntersectGPSPositionForm::AddMeasurement(const GPSPositionMeasurement& m) { addRow(m); }

// Entry i belongs to row i. recalculateAverage and paintMap rely on this when they pair the result
// with the list's items.
TGPSPositionMeasurementArray TIntersectGPSPositionForm::Measurements() const {
  TGPSPositionMeasurementArray out;
  for (int i = 0; i < PositionList->topLevelItemCount(); ++i) out.push_back(rowMeasurement(PositionList->topLevelItem(i)));
  return out;
}

// Returns the rows from top to bottom, not in the order in which they were selected. The pointers
// stay valid only as long as the rows exist.
std::vector<QTreeWidgetItem*> TIntersectGPSPositionForm::selectedRows() const {
  std::vector<QTreeWidgetItem*> rows;
  for (int i = 0; i < PositionList->topLevelItemCount(); ++i)
    if (PositionList->topLevelItem(i)->isSelected()) rows.push_back(PositionList->topLevelItem(i));
  return rows;
}

// Negative, zero or positive as a sorts before, with or after b. Names compare by the locale's
// rules without regard to case, the other columns by number: 9 comes before 10, although as text
// "10" would come before "9".
int TIntersectGPSPositionForm::compareRows(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  const int column = PositionList->sortColumn();
  if (column == CName) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a->text(CName), b->text(CName));
  }
  const double x = a->data(column, NumberRole).toDouble(), y = b->data(column, NumberRole).toDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Must follow each change to the positions in the list. The average comes first because every
// displacement is measured from it, so moving one point changes the figures of all rows.
void TIntersectGPSPositionForm::recalculateAverage() {
  const TGPSPositionMeasurementArray list = Measurements();
  average_ = AverageOfMeasurements(list);
  loading_ = true;
  for (int i = 0; i < PositionList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = PositionList->topLevelItem(i);
    const double d = MeasurementDisplacement(average_, list[size_t(i)]);
    item->setText(CDisplacement, std::isnan(d) ? QString() : FormatDistance(ShortDistanceNames, d));
    // A displacement that cannot be calculated shows as blank but sorts as 0. A NaN as the key
    // would compare equal to every number and make the order inconsistent.
    item->setData(CDisplacement, NumberRole, std::isnan(d) ? 0.0f : float(d));
  }
  loading_ = false;
  updateCommands();
  Map->update();
}

// Derives all enabled states afresh from the list, clipboard, settings and node, so it can be
// called after any change and in any order.
void TIntersectGPSPositionForm::updateCommands() {
  const int selected = int(selectedRows().size());
  const bool any = PositionList->topLevelItemCount() > 0;
  CutAction->setEnabled(selected > 0);
  CopyAction->setEnabled(selected > 0);
  RenameAction->setEnabled(selected > 0);
  EditSelectedAction->setEnabled(selected == 1);
  DeleteAllAction->setEnabled(any);
  // Any text enables the command; whether it contains coordinates is found out in PasteClick.
  PasteAction->setEnabled(ClipboardHasGPSPositions() || !clipboard().text().isEmpty());
  ExtrapolateAction->setEnabled(extrapolationPossible_ && any);
  DownloadAction->setEnabled(GPSConnectionSettings.ReceiverType == RTGarmin);
  const bool next = node_ && node_->Next, previous = node_ && node_->Previous;
  NextAction->setEnabled(next);
  NextBtn->setEnabled(next);
  PreviousAction->setEnabled(previous);
  PreviousBtn->setEnabled(previous);
}

// ---- Loading and saving ----------------------------------------------------------------

void TIntersectGPSPositionForm::LoadMeasurements(TDiagramForm* diagram, IntersectionLink* node) {
  diagram_ = diagram;
  node_ = node;
  // Clears the outcome of an earlier run, which ChosenIntersection would otherwise still see.
  setResult(0);
  // Holds back the recalculation in addRow, so 20 measurements cause one recalculation and repaint
  // instead of 21.
  loading_ = true;
  PositionList->clear();
  if (node && node->Intersection)
    for (const GPSPositionMeasurement& m : node->Parameters().Measurements) addRow(m);
  loading_ = false;
  recalculateAverage();
}

void TIntersectGPSPositionForm::SetIntersectionName(const QString& name) {
  name_ = name;
  CaptionLabel->setText(name + QStringLiteral(" is Located at the Average of these Measurements:"));
}

void TIntersectGPSPositionForm::SaveMeasurements(TDiagramForm* diagram, IntersectionLink* node) {
  // Stores the list in its present row order. The dialog does not do this on closing: done() keeps
  // settings only.
  StoreIntersectionMeasurements(diagram, node, Measurements());
}

// Meaningful after the dialog has closed. Next and Previous give the neighbour; OK and Cancel give
// the loaded node itself, and nullptr means that none was loaded.
IntersectionLink* TIntersectGPSPositionForm::ChosenIntersection() const {
  if (!node_) return nullptr;
  if (result() == ResultNext && node_->Next) return node_->Next;
  if (result() == ResultPrevious && node_->Previous) return node_->Previous;
  return node_;
}

int TIntersectGPSPositionForm::RightSideOrientation() const {
  // Without a diagram, node and intersection there is nothing to take the orientation from, and 0
  // is returned.
  if (!diagram_ || !node_ || !node_->Intersection) return 0;
  return EffectiveForwardOrientation(diagram_->ArterialParms(), node_->Parameters().Record);
}

bool TIntersectGPSPositionForm::CheckDistancesOnAdvance() const { return CheckDistances->isChecked(); }

// Every way of closing passes through here, including Cancel and Escape.
void TIntersectGPSPositionForm::done(int result) {
  if (dragIndex_ >= 0) cancelDrag();
  // Without a neighbour on that side the dialog stays open. The test comes before anything is
  // stored, so a refused step leaves the settings untouched.
  if ((result == ResultNext && !(node_ && node_->Next)) || (result == ResultPrevious && !(node_ && node_->Previous)))
    return;
  rememberedMapHeight() = Map->height();
  GPSConnectionSettings.ConfirmDistances = CheckDistances->isChecked() ? 1 : 0;
  StoreGPSConnectionSettings();
  formPlacements().save(QStringLiteral("IntersectionGPSPosition"), this);
  QDialog::done(result);
}

// ---- The receiver ------------------------------------------------------------------------

void TIntersectGPSPositionForm::ShowCurrentPosition() {
  TGPSReceiver* receiver = currentReceiver();
  double lat = 0, lon = 0, height = 0;
  if (!receiver) {
    CurrentPositionLabel->setText(QStringLiteral("Not Connected"));
  } else if (receiver->PositionIsValid() && receiver->GetPosition(lat, lon, height)) {
    // The last fix is kept when the receiver later loses its position, so the red dot remains on
    // the map while the label changes to the status.
    fixLatitude_ = lat;
    fixLongitude_ = lon;
    QString lonText, latText;
    FormatLongitudeLatitude(lon, lat, lonText, latText);
    CurrentPositionLabel->setText(QStringLiteral("%1,  %2").arg(lonText, latText));
    Map->update();
  } else {
    CurrentPositionLabel->setText(receiver->StatusString());
  }
}

bool TIntersectGPSPositionForm::receiverTracking() const {
  TGPSReceiver* receiver = currentReceiver();
  return receiver && receiver->Status() == GSTracking;
}

void TIntersectGPSPositionForm::TakeMeasurement() {
  // The outcome is not looked at; the position test below decides whether there is something to
  // record.
  if (receiverAccess().startTracking) receiverAccess().startTracking();
  // Fetched after the start of tracking, so that a receiver which came into being through it is
  // found.
  TGPSReceiver* receiver = currentReceiver();
  double lat = 0, lon = 0, height = 0;
  // The position is the extrapolated one, not the last fix that the label shows. Without one no
  // row is added and no sound is played.
  if (!receiver || !receiver->GetExtrapolatedPosition(lat, lon, height)) return;
  GPSPositionMeasurement m{};
  m.Name.assign(QStringLiteral("(no label)"));
  m.Latitude = lat;
  m.Longitude = lon;
  m.Height = height;
  addRow(m);
  if (GPSConnectionSettings.Sounds & GsndCoordinate) soundPlayer().play(QStringLiteral("GPSPointRecorded.Wav"));
}

// True means that the key is used up and must not reach the widget.
bool TIntersectGPSPositionForm::handleKey(int key, Qt::KeyboardModifiers) {
  // Escape first ends a drag. Passing it on would close the dialog and lose the edits in the list.
  if (key == Qt::Key_Escape && dragIndex_ >= 0) {
    cancelDrag();
    return true;
  }
  switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Execute: case Qt::Key_Insert: case Qt::Key_Refresh:
    case Qt::Key_Stop: case Qt::Key_Search: case Qt::Key_HomePage: case Qt::Key_MediaStop: case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
      // Without tracking these keep their ordinary meaning (Enter presses OK).
      if (!receiverTracking()) return false;
      TakeMeasurement();
      return true;
    // Goes through the action, and thus through done(), so at the end of the chain nothing
    // happens, though the key is still used up.
    case Qt::Key_Back: case Qt::Key_MediaPrevious:
      PreviousAction->trigger();
      return true;
    case Qt::Key_Forward: case Qt::Key_MediaNext:
      NextAction->trigger();
      return true;
    default:
      return false;
  }
}

bool TIntersectGPSPositionForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true stops the event here; otherwise Enter would both take a measurement and press
    // the default button.
    if (handleKey(key->key(), key->modifiers())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- The map -------------------------------------------------------------------------------

TPositionMapFrame TIntersectGPSPositionForm::MapFrame() const {
  // Uses the same inputs as paintMap, so a pixel on the map converts back to the coordinates it
  // was drawn from.
  const TGPSPositionMeasurementArray list = Measurements();
  return ComputePositionMapFrame(average_, list, MeasurementsCaptureRadius(node_, list), Map->width(), Map->height());
}

// Draws from the bottom up: background map, trip logs, measurements, lines to the neighbours,
// average, capture circle, current fix and drag line. It also fills painted_ for the mouse
// handlers.
void TIntersectGPSPositionForm::paintMap(QPainter& p) {
  p.fillRect(Map->rect(), ColorOfRef(GetNetworkBackgroundColor()));
  const TGPSPositionMeasurementArray list = Measurements();
  // One entry per row keeps the indexes equal to the row numbers. A row that is not drawn keeps
  // this far-off point, which no click on the map can come near; that also holds for the early
  // returns below.
  painted_.assign(list.size(), QPoint(-100000, -100000));
  if (list.empty() || !average_.Valid) return;
  const double captureRadius = MeasurementsCaptureRadius(node_, list);
  const TPositionMapFrame f = ComputePositionMapFrame(average_, list, captureRadius, Map->width(), Map->height());
  if (!f.Valid) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  // The network's background map under the measurements, where its
  // geographic corner puts it.
  if (BackgroundMapPlaced()) {
    // Placed in the same frame as the points, so the picture scales with them; an empty rectangle
    // means there is nothing to draw.
    const QImage& map = BackgroundMapPicture();
    const QRectF at = PositionMapBackgroundRect(f, map.size());
    if (!at.isEmpty()) DrawBackgroundMap(p, at, map, QRectF(Map->rect()));
  }
  // The runs of the current timing plan.
  TTripLogCollection& logs = TripLogs();
  for (int l = 0; l < logs.Count(); ++l) {
    TTripLog* log = logs.TripLogAt(l);
    if (!log || !log->AppliesToTimingPlan(CurrentPlanIndex())) continue;
    const QColor color = ColorOfRef(log->DisplayColor());
    // Limits the line to the part of the log shown at present. With 100 points and a last shown
    // point of 40, indexes 0 to 40 are drawn; an empty log gives -1 and the loop does not run.
    const int last = std::min(logs.LastShownTripPoint(*log), int(log->Points.size()) - 1);
    QPolygonF line;
    for (int i = 0; i <= last; ++i) {
      // A disabled point is left out and the line runs straight between the enabled points on
      // either side of it.
      if (!IsTripPointEnabled(*log, i)) continue;
      double lat = 0, lon = 0;
      log->GetPointLatLong(i, lat, false, lon);
      line << f.ToPixel(lat, lon);
    }
    p.setPen(QPen(color, 1));
    p.drawPolyline(line);
    for (int i : log->HighlightedPoints) {
      // The highlighted indexes are kept apart from the points, so each is checked against the
      // present number of points before use.
      if (i < 0 || i >= int(log->Points.size()) || !IsTripPointEnabled(*log, i)) continue;
      double lat = 0, lon = 0;
      log->GetPointLatLong(i, lat, false, lon);
      const QPoint c = f.ToPixel(lat, lon).toPoint();
      // Starting 2 pixels up and left with a size of 5 centres the square on c: for x = 50 it
      // covers 48 to 52.
      p.fillRect(QRect(c.x() - 2, c.y() - 2, 5, 5), color);
    }
  }
  // The measurements; selected ones in blue and larger.
  for (size_t i = 0; i < list.size(); ++i) {
    if (!MeasurementHasPosition(list[i])) continue;
    const QPoint c = f.ToPixel(list[i].Latitude, list[i].Longitude).toPoint();
    // The pixel where this row's point is drawn, which mapPress compares with the click.
    painted_[i] = c;
    if (PositionList->topLevelItem(int(i))->isSelected()) {
      p.setPen(QPen(Qt::blue, 3));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(c.x() - 3, c.y() - 3, 7, 7));
    } else {
      p.fillRect(QRect(c.x() - 2, c.y() - 2, 5, 5), Qt::black);
    }
  }
  const QPointF centre = f.ToPixel(average_.Latitude, average_.Longitude);
  // Lines to the neighbours that have a position (read, not stored: this
  // is painting).
  p.setPen(QPen(Qt::black, 1));
  if (node_)
    for (IntersectionLink* n : {node_->Previous, node_->Next}) {
      // A neighbour without a usable position gets no line. One outside the map still does, cut
      // off at the edge, so it shows the direction of the artery.
      IntersectionGeography g;
      if (n && AveragedIntersectionGeography(*n, g)) p.drawLine(f.ToPixel(g.Latitude, g.Longitude), centre);
    }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::green);
  p.drawEllipse(centre, 4.5, 4.5);
  // The capture radius is in feet; converted by the frame's scale, the circle grows and shrinks
  // with the map.
  const double radius = f.FeetToPixels(captureRadius);
  p.setPen(QPen(Qt::red, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, radius, radius);
  // Both fields stay 0 until ShowCurrentPosition has had a valid fix, so 0 stands for "none yet".
  if (fixLatitude_ != 0 && fixLongitude_ != 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(f.ToPixel(fixLatitude_, fixLongitude_), 4.5, 4.5);
  }
  // The rubber line of a drag, drawn over the map.
  if (dragIndex_ >= 0 && size_t(dragIndex_) < painted_.size()) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // The starting point was worked out earlier in this same call, so it is right even if the map
    // was resized during the drag.
    p.drawLine(painted_[size_t(dragIndex_)], dragPoint_);
  }
}

// Selects the point under the mouse and, with Shift held, starts dragging it. A click that hits
// nothing leaves the selection as it is.
void TIntersectGPSPositionForm::mapPress(QPoint at, Qt::KeyboardModifiers modifiers, bool doubleClick) {
  Map->repaint();  // the painted positions belong to the current size
  // The index is also the row number, because painted_ has one entry per row. Negative means that
  // no point lies within the tolerance.
  const int i = NearestPaintedPoint(painted_, at, MapTolerance);
  if (i < 0) return;
  // Leaves exactly one row selected, which EditSelectedClick requires after a double click.
  PositionList->clearSelection();
  PositionList->setCurrentItem(PositionList->topLevelItem(i));
  PositionList->topLevelItem(i)->setSelected(true);
  if ((modifiers & Qt::ShiftModifier) && !doubleClick) {
    // An index of 0 or more means that a drag is in progress; -1 means none. The record itself is
    // not changed before the release.
    dragIndex_ = i;
    dragPoint_ = at;
  }
}

void TIntersectGPSPositionForm::mapMove(QPoint at) {
  if (dragIndex_ < 0) return;
  dragPoint_ = at;
  Map->update();
}

void TIntersectGPSPositionForm::mapRelease(QPoint at) {
  if (dragIndex_ < 0) return;
  const int i = dragIndex_;
  // Reset before any return, so the drag is over however the release turns out.
  dragIndex_ = -1;
  // Letting go outside the map abandons the move. The row check protects against a list that
  // became shorter during the drag.
  if (!Map->rect().contains(at) || i >= PositionList->topLevelItemCount()) {
    Map->update();
    return;
  }
  // Taken before the record changes. The new position shifts the average and with it the frame, so
  // a later frame would convert the pixel to another place than the one the user saw.
  const TPositionMapFrame f = MapFrame();
  if (!f.Valid) return;
  QTreeWidgetItem* item = PositionList->topLevelItem(i);
  GPSPositionMeasurement m = rowMeasurement(item);
  // Overwrites latitude and longitude alone; the name, height and other fields of the record stay
  // as they were.
  f.FromPixel(QPointF(at), m.Latitude, m.Longitude);
  setRow(item, m);
  recalculateAverage();
}

void TIntersectGPSPositionForm::cancelDrag() {
  dragIndex_ = -1;
  Map->update();
}

// ---- Commands -------------------------------------------------------------------------------

void TIntersectGPSPositionForm::CopyClick() {
  TGPSPositionMeasurementArray chosen;
  for (QTreeWidgetItem* item : selectedRows()) chosen.push_back(rowMeasurement(item));
  // The copied positions carry the intersection's display name, or the name given to
  // SetIntersectionName when no intersection is loaded.
  CopyGPSPositions(chosen, node_ && node_->Intersection ? IntersectionDisplayName(node_->Parameters()) : name_);
  // The clipboard has just changed, which may enable Paste.
  updateCommands();
}

void TIntersectGPSPositionForm::CutClick() {
  const std::vector<QTreeWidgetItem*> rows = selectedRows();
  if (rows.empty()) return;
  QString text = QStringLiteral("Delete these measurements?");
  for (QTreeWidgetItem* item : rows) text += QLatin1Char('\n') + positionLine(rowMeasurement(item));
  // The question lists each measurement by name and position; any answer but Yes leaves both the
  // clipboard and the list alone.
  if (messageDlg(text, PromptKind::Confirmation, PbYesNo, ConfirmHelpContext) != PbYes) return;
  // Must come before the deletion, since CopyClick reads the rows that are still selected.
  CopyClick();
  // Deleting an item also takes it out of the list. The pointers were gathered beforehand, so
  // selection changes during the loop do not disturb it.
  for (QTreeWidgetItem* item : rows) delete item;
  recalculateAverage();
}

void TIntersectGPSPositionForm::PasteClick() {
  TGPSPositionMeasurementArray pasted;
  // Positions in the dialog's own clipboard form are preferred and go straight into the list.
  // Plain text is tried after that and goes through the waypoint window, where the user can deal
  // with what was found.
  if (PasteGPSPositions(pasted)) {
    for (const GPSPositionMeasurement& m : pasted) addRow(m);
    recalculateAverage();
    return;
  }
  const QString text = clipboard().text();
  if (text.isEmpty()) return;
  TGPSWaypointArray waypoints;
  if (!ImportCoordinateText(text, waypoints)) return;
  offerWaypoints(waypoints, true);
}

// With forThisIntersection the window works on the loaded node, so the list is stored before and
// read again after. Without it the window gets no diagram or node and the list is left alone.
void TIntersectGPSPositionForm::offerWaypoints(TGPSWaypointArray& waypoints, bool forThisIntersection) {
  if (!waypointWindow()) return;
  // The window assigns to the document; the list shows what was stored.
  if (forThisIntersection) SaveMeasurements(diagram_, node_);
  // The list is reloaded only if the window reports true; otherwise the rows stay as they are.
  if (waypointWindow()(this, forThisIntersection ? diagram_ : nullptr, forThisIntersection ? node_ : nullptr, waypoints) &&
      forThisIntersection)
    LoadMeasurements(diagram_, node_);
}

void TIntersectGPSPositionForm::AddManuallyClick() {
  TGeographicPosForm form(this);
  form.setWindowTitle(QStringLiteral("Geographic Position of ") + name_);
  if (form.exec() != QDialog::Accepted) return;
  GPSPositionMeasurement m{};
  form.GetPosition(m);
  addRow(m);
}

void TIntersectGPSPositionForm::EditSelectedClick() {
  const std::vector<QTreeWidgetItem*> rows = selectedRows();
  // The shortcut and the double clicks call this too, so the condition is tested here as well as
  // in updateCommands.
  if (rows.size() != 1) return;
  TGeographicPosForm form(this);
  form.setWindowTitle(QStringLiteral("Geographic Position of ") + name_);
  form.SetPosition(rowMeasurement(rows.front()));
  if (form.exec() != QDialog::Accepted) return;
  GPSPositionMeasurement m{};
  form.GetPosition(m);
  // Replaces the record in the same row, so the order of the list is kept.
  setRow(rows.front(), m);
  recalculateAverage();
}

void TIntersectGPSPositionForm::RenameClick() {
  const std::vector<QTreeWidgetItem*> rows = selectedRows();
  if (rows.empty()) return;
  // With several rows selected the topmost is renamed. The finished edit reaches the record
  // through the itemChanged handler.
  PositionList->setCurrentItem(rows.front());
  PositionList->editItem(rows.front(), CName);
}

void TIntersectGPSPositionForm::DeleteAllClick() {
  // Empties the list alone; the document keeps its measurements until SaveMeasurements.
  PositionList->clear();
  recalculateAverage();
}

// Takes the average shown here as the known position of this node, from which positions are
// estimated by the layout.
void TIntersectGPSPositionForm::ExtrapolateClick() {
  if (!average_.Valid || !node_) return;
  GeoEstimateReference reference;
  reference.window = diagram_;
  reference.node = node_;
  reference.latitude = average_.Latitude;
  reference.longitude = average_.Longitude;
  reference.height = average_.Height;
  EstimateGeoFromLayout(reference);
  // The estimate may have given the remaining intersections their positions, in which case the
  // command has nothing left to do and is disabled.
  extrapolationPossible_ = HasLayoutPositions() && !AllHaveGPSPositions();
  updateCommands();
}

// A ChooseFile function, when set, answers in place of the file dialogs. An empty result means
// that the user cancelled.
QString TIntersectGPSPositionForm::chooseFile(bool save) {
  if (ChooseFile) return ChooseFile(save);
  if (save)
    return QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Coordinates to File"), lastFile_,
        QStringLiteral("Coordinates Text Tables (*.Txt);;GPS Exchange Format (*.gpx);;Google KML Files (*.kml);;"
                       "Shape Files (*.shp *.shx);;All Files (*)"));
  return QFileDialog::getOpenFileName(
      this, QStringLiteral("Import Coordinates from File"), lastFile_,
      QStringLiteral("Typical Files (*.Txt *.gpx *.kml *.shp *.shx);;Coordinates Text Table (*.Txt);;GPS Exchange "
                     "Format (*.gpx);;Google KML Files (*.kml);;Shape Files (*.shp *.shx);;All Files (*)"));
}

void TIntersectGPSPositionForm::ImportClick() {
  const QString fileName = chooseFile(false);
  if (fileName.isEmpty()) return;
  // Stored first because the window works on the document and the reload below replaces all rows;
  // measurements just taken would otherwise be lost.
  SaveMeasurements(diagram_, node_);
  const uint8_t kind = FileKindFromExtension(fileName);
  TGPSWaypointArray waypoints;
  bool read = false;
  // The extension alone decides how the file is read. A kind outside these four leaves read false,
  // and the import ends without a change to the list.
  if (kind == FKCoordinates || kind == FKKml || kind == FKGpx)
    read = ImportCoordinateFile(fileName, waypoints);
  else if (kind == FKShape)
    read = ImportCoordinateShapefile(fileName, waypoints);
  if (!read) return;
  // Remembered after a successful read, so the next dialog starts from a file that could be used.
  lastFile_ = fileName;
  if (waypointWindow() && waypointWindow()(this, diagram_, node_, waypoints)) LoadMeasurements(diagram_, node_);
}

void TIntersectGPSPositionForm::ExportClick() {
  const QString fileName = chooseFile(true);
  if (fileName.isEmpty()) return;
  // The list is stored first (one undo step), so the file holds what the list
  // shows and measurements just taken are not dropped.
  SaveMeasurements(diagram_, node_);
  lastFile_ = fileName;
  const uint8_t kind = FileKindFromExtension(fileName);
  // Text, KML and GPX share one writer that is told the kind; every other extension goes to the
  // shapefile writer.
  if (kind == FKCoordinates || kind == FKKml || kind == FKGpx)
    ExportCoordinateFile(fileName, kind);
  else
    ExportCoordinateShapefile(fileName);
}

void TIntersectGPSPositionForm::DownloadClick() {
  if (GPSConnectionSettings.ReceiverType != RTGarmin) return;
  TGPSReceiver* receiver = currentReceiver();
  // The setting may say Garmin while another receiver is connected, or none. The cast gives
  // nullptr in both cases, so one test covers them.
  if (!dynamic_cast<TGarminGPSReceiver*>(receiver)) return;
  // Drops what an unfinished earlier download left behind. The waypoints then come in through
  // AddDownloadedWaypoint, and FinishWaypointDownload offers them together.
  downloaded_.clear();
  StartGarminWaypointDownload(receiver);
  CurrentPositionLabel->setText(receiver->StatusString());
}

void TIntersectGPSPositionForm::AddDownloadedWaypoint(const TGPSWaypoint& waypoint) { downloaded_.push_back(waypoint); }

void TIntersectGPSPositionForm::FinishWaypointDownload() {
  TGPSWaypointArray waypoints = std::move(downloaded_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next
  // download.
  downloaded_.clear();
  // Downloaded waypoints may belong to any intersection, so they are offered without this node.
  offerWaypoints(waypoints, false);
}

}  // namespace wl
