/*
 * Lets the user assign candidate coordinates to intersections and turns the result into
 * measurements. The two arrays of the window, candidates and associations, run in parallel by
 * candidate index; the table model only refers to them and keeps its own permutation from row to
 * candidate, so sorting never moves the data. An import or a caller fills the candidates,
 * FillWaypointList proposes associations and rebuilds the rows, and choices in the drop-down lists
 * overwrite the associations of the selected rows. Accepting hands both arrays and the row order
 * to AssignWaypoints. Code that takes an index must know whether it is a row or a candidate;
 * WaypointAt and RowOf convert between them.
 */
#include "gps/ui/waypointlistform.h"

#include "gps/coordinatefiles.h"
#include "gps/coordinatetext.h"
#include "gps/ui/dialogbuttons.h"
#include "gps/ui/geographicposform.h"
#include "model/diagramform.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace wl {

namespace {

constexpr int WaypointListHelp = 232;
// Shown both for an absent link in the table and as entry 0 of both drop-down lists, where its
// item data is a null pointer.
const QString Unassigned = QStringLiteral("(unassigned)");
const QString PlacementName = QStringLiteral("GPSWaypointList");

QString IntersectionText(const IntersectionLink* node) {
  return node && node->Intersection ? IntersectionDisplayName(node->Parameters()) : Unassigned;
}

}  // namespace

// ---- The list's rows ----------------------------------------------------------

TWaypointListModel::TWaypointListModel(const TGPSWaypointArray& waypoints, const TWaypointAssociations& associations,
                                       QObject* parent)
    : QAbstractTableModel(parent), waypoints_(waypoints), associations_(associations) {}

// The table is flat, so a valid parent has no children. The count comes from order_, not from the
// candidate array, so newly set candidates appear only after Reset.
int TWaypointListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(order_.size());
}

int TWaypointListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Takes a candidate index, not a row.
QString TWaypointListModel::Text(int waypoint, int column) const {
  const TGPSWaypoint& w = waypoints_[size_t(waypoint)];
  // The association array may be shorter than the candidate array, as when new candidates are set
  // before FillWaypointList has run; such a candidate gets a default association instead of a read
  // past the end.
  const TWaypointAssociation a =
      size_t(waypoint) < associations_.size() ? associations_[size_t(waypoint)] : TWaypointAssociation{};
  switch (column) {
    case CWaypoint: return w.Name;
    case CLongitude:
    case CLatitude: {
      QString longitude, latitude;
      // The formatter produces both texts together, so each coordinate cell formats the pair and
      // returns its half.
      FormatLongitudeLatitude(w.Longitude, w.Latitude, longitude, latitude);
      return column == CLongitude ? longitude : latitude;
    }
    case CComment: return w.Comment;
    case CDiagram: return a.Diagram ? a.Diagram->Caption : Unassigned;
    case CIntersection: return a.Intersection ? IntersectionText(a.Intersection) : Unassigned;
  }
  return {};
}

// Roles other than display and SortRole give an empty value, as does a row for which WaypointAt
// returns -1.
QVariant TWaypointListModel::data(const QModelIndex& index, int role) const {
  const int waypoint = WaypointAt(index.row());
  if (waypoint < 0 || index.column() < 0 || index.column() >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return Text(waypoint, index.column());
  if (role == SortRole) {
    const TGPSWaypoint& w = waypoints_[size_t(waypoint)];
    // Single precision, as the list compares them.
    if (index.column() == CLongitude) return float(w.Longitude);
    if (index.column() == CLatitude) return float(w.Latitude);
    return Text(waypoint, index.column());
  }
  return {};
}

QVariant TWaypointListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const captions[] = {"Waypoint", "Longitude", "Latitude", "Comment", "Diagram", "Intersection"};
  return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}

// Searches order_ from the start, so its cost grows with the row count; -1 means that the
// candidate has no row.
int TWaypointListModel::RowOf(int waypoint) const {
  const auto it = std::find(order_.begin(), order_.end(), waypoint);
  return it == order_.end() ? -1 : int(it - order_.begin());
}

// Returns to candidate order and drops any sorting, so a caller that wants the header's order must
// sort again, as FillWaypointList does.
void TWaypointListModel::Reset() {
  beginResetModel();
  order_.resize(waypoints_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = int(i);
  endResetModel();
}

// Repaints the last two columns of every row. The rows are not sorted again, so a list sorted by
// diagram keeps its order while the user edits. The check keeps an empty list from asking for row
// -1.
void TWaypointListModel::AssociationsChanged() {
  if (!order_.empty()) emit dataChanged(index(0, CDiagram), index(int(order_.size()) - 1, CIntersection));
}

// Reorders order_ only. Header indicators may carry column -1 for no sorting, which leaves the
// rows as they are.
void TWaypointListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= ColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes, which the view's selection relies on, name rows. Their candidates are
  // noted before the order changes so that each index can be moved to its candidate's new row: if
  // row 0 held candidate 2 and the sort puts candidate 2 in row 3, the index moves from 0 to 3.
  const QModelIndexList persistent = persistentIndexList();
  std::vector<int> persistentWaypoints;
  persistentWaypoints.reserve(size_t(persistent.size()));
  for (const QModelIndex& i : persistent) persistentWaypoints.push_back(WaypointAt(i.row()));

  const bool numeric = column == CLongitude || column == CLatitude;
  // Both arrays are indexed by candidate, not by row, so they stay valid while order_ is being
  // rearranged.
  std::vector<float> numbers;
  std::vector<QCollatorSortKey> keys;
  if (numeric) {
    numbers.resize(waypoints_.size());
    for (size_t i = 0; i < waypoints_.size(); ++i)
      numbers[i] = float(column == CLongitude ? waypoints_[i].Longitude : waypoints_[i].Latitude);
  } else {
    // One key per row: comparing texts afresh for every pair is too slow for
    // a long track.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    keys.reserve(waypoints_.size());
    // Folded first: a collator of the C locale compares code points.
    for (size_t i = 0; i < waypoints_.size(); ++i)
      keys.push_back(collator.sortKey(Text(int(i), column).toCaseFolded()));
  }
  auto less = [&](int a, int b) {
    return numeric ? numbers[size_t(a)] < numbers[size_t(b)] : keys[size_t(a)].compare(keys[size_t(b)]) < 0;
  };
  // The sort is stable, so equal rows keep their present order, and sorting by comment and then by
  // diagram leaves the comments sorted within each diagram. Descending swaps the arguments instead
  // of negating the result, because a negated "less" would hold for equal items and break the
  // ordering std::stable_sort needs. Names B, A, a in that order become A, a, B ascending and stay
  // B, A, a descending.
  if (order == Qt::AscendingOrder)
    std::stable_sort(order_.begin(), order_.end(), less);
  else
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });

  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (qsizetype k = 0; k < persistent.size(); ++k)
    moved.push_back(index(RowOf(persistentWaypoints[size_t(k)]), persistent[k].column()));
  // Must come after the new order is in place and before layoutChanged, when the views read their
  // indexes again.
  changePersistentIndexList(persistent, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- The window --------------------------------------------------------------

TWaypointListForm::TWaypointListForm(QWidget* owner, IntersectionLink* intersection, TDiagramForm* diagram)
    : QDialog(owner), intersection_(intersection), diagram_(diagram) {
  setObjectName(QStringLiteral("WaypointListForm"));
  setWindowTitle(QStringLiteral("Assign Geographic Coordinates"));
  auto* layout = new QVBoxLayout(this);

  // The model keeps references to these two members, so they may be refilled in place, but Reset
  // has to follow.
  Model = new TWaypointListModel(waypoints_, associations_, this);
  WaypointList = new QTreeView(this);
  WaypointList->setObjectName(QStringLiteral("WaypointList"));
  WaypointList->setRootIsDecorated(false);
  WaypointList->setUniformRowHeights(true);
  WaypointList->setAllColumnsShowFocus(true);
  WaypointList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  WaypointList->setSelectionBehavior(QAbstractItemView::SelectRows);
  WaypointList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  WaypointList->setModel(Model);
  WaypointList->setSortingEnabled(true);
  // The starting order; FillWaypointList reads the column and direction back from the header.
  WaypointList->header()->setSortIndicator(TWaypointListModel::CWaypoint, Qt::AscendingOrder);
  WaypointList->setMinimumSize(560, 220);
  layout->addWidget(WaypointList, 1);
  // Connected after setModel, since the view gets a new selection model with each model it is
  // given.
  connect(WaypointList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TWaypointListForm::SelectionChanged);
  connect(WaypointList->header(), &QHeaderView::sectionClicked, this, &TWaypointListForm::HideInstructions);
  // Mouse presses in a view go to its viewport. The filter hides the instructions even when a
  // press changes no selection.
  WaypointList->viewport()->installEventFilter(this);

  Instructions = new QLabel(QStringLiteral("Select imported/downloaded coordinates to assign them to an intersection "
                                           "below.  Use Ctrl & Shift keys to select multiple coordinates and assign "
                                           "them en masse."),
                            WaypointList->viewport());
  Instructions->setObjectName(QStringLiteral("Instructions"));
  Instructions->setWordWrap(true);
  Instructions->setMargin(8);
  Instructions->setAutoFillBackground(true);
  Instructions->setStyleSheet(QStringLiteral("background-color: #ffffe1; color: black; border: 1px solid gray;"));
  // The label covers part of the rows; clicks pass through it to the list.
  Instructions->setAttribute(Qt::WA_TransparentForMouseEvents);
  Instructions->hide();

  AssociationGroup = new QGroupBox(QStringLiteral("Associate Selected Waypoint(s) with"), this);
  auto* association = new QFormLayout(AssociationGroup);
  AssociatedDiagramList = new QComboBox(AssociationGroup);
  AssociatedIntersectionList = new QComboBox(AssociationGroup);
  AssociatedDiagramList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  AssociatedIntersectionList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* diagramLabel = new QLabel(QStringLiteral("&Arterial Diagram:"), AssociationGroup);
  diagramLabel->setBuddy(AssociatedDiagramList);
  auto* intersectionLabel = new QLabel(QStringLiteral("&Intersection:"), AssociationGroup);
  intersectionLabel->setBuddy(AssociatedIntersectionList);
  association->addRow(diagramLabel, AssociatedDiagramList);
  association->addRow(intersectionLabel, AssociatedIntersectionList);
  layout->addWidget(AssociationGroup);
  // The activated signal comes only from a user's choice, not from setCurrentIndex, so filling the
  // lists from code does not change associations.
  connect(AssociatedDiagramList, &QComboBox::activated, this, &TWaypointListForm::DiagramChosen);
  connect(AssociatedIntersectionList, &QComboBox::activated, this, &TWaypointListForm::IntersectionChosen);

  ReplaceExistingCoordinates =
      new QGroupBox(QStringLiteral("For intersections that already have geographic coordinates, "), this);
  auto* replace = new QVBoxLayout(ReplaceExistingCoordinates);
  MergeButton = new QRadioButton(QStringLiteral("&Merge these new coordinates with the existing ones."),
                                 ReplaceExistingCoordinates);
  ReplaceButton = new QRadioButton(QStringLiteral("&Replace the existing coordinates with these new ones."),
                                   ReplaceExistingCoordinates);
  MergeButton->setChecked(true);
  replace->addWidget(MergeButton);
  replace->addWidget(ReplaceButton);
  layout->addWidget(ReplaceExistingCoordinates);

  AssignIntersectNames =
      new QCheckBox(QStringLiteral("&Set Names of Unnamed Intersections from Waypoints"), this);
  AssignIntersectNames->setChecked(true);
  layout->addWidget(AssignIntersectNames);

  auto* buttons = new QHBoxLayout;
  OKBtn = AddOkCancelHelp(this, buttons, WaypointListHelp);
  layout->addLayout(buttons);

  // The diagrams in ring order.
  AssociatedDiagramList->addItem(Unassigned, QVariant::fromValue<quintptr>(0));
  ForEachArterialFrame([this](TDiagramForm* w) {
    AssociatedDiagramList->addItem(w->Caption, QVariant::fromValue(quintptr(w)));
  });
  AssociationGroup->setEnabled(false);
  // Merging or replacing matters only where coordinates already exist, so the choice is hidden
  // when no intersection has any.
  ReplaceExistingCoordinates->setVisible(AnyIntersectionHasGPSPosition());
  OKBtn->setEnabled(false);
  resize(640, 480);
  // Comes after resize so that a stored placement overrides the default size.
  formPlacements().restore(PlacementName, this);
}

TWaypointListForm::~TWaypointListForm() = default;

// A failed read ends here without showing the window; the other two imports work the same way.
bool TWaypointListForm::ImportCoordinateFile(const QString& fileName) {
  return wl::ImportCoordinateFile(fileName, waypoints_) && ShowWaypoints();
}

bool TWaypointListForm::ImportCoordinateText(const QString& text) {
  return wl::ImportCoordinateText(text, waypoints_) && ShowWaypoints();
}

bool TWaypointListForm::ImportCoordinateShapefile(const QString& fileName) {
  return wl::ImportCoordinateShapefile(fileName, waypoints_) && ShowWaypoints();
}

bool TWaypointListForm::ShowWaypoints() {
  if (waypoints_.empty()) return false;
  FillWaypointList();
  return exec() == QDialog::Accepted;
}

// The order matters: associations are proposed first because the rows display them, Reset then
// rebuilds the rows in candidate order, and only after that can the header's sorting be applied.
void TWaypointListForm::FillWaypointList() {
  associations_ = ProposeWaypointAssociations(waypoints_, intersection_, diagram_);
  Model->Reset();
  const bool comments =
      std::any_of(waypoints_.begin(), waypoints_.end(), [](const TGPSWaypoint& w) { return !w.Comment.isEmpty(); });
  // The comment column takes space only when at least one candidate has a comment.
  WaypointList->setColumnHidden(TWaypointListModel::CComment, !comments);
  const QHeaderView* header = WaypointList->header();
  Model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
  // The header measures a sample of the rows, however many there are.
  for (int c = 0; c < TWaypointListModel::ColumnCount; ++c) WaypointList->resizeColumnToContents(c);
  WaypointList->clearSelection();
  WaypointList->setCurrentIndex({});
  // The note is inset 24 pixels on each side, hence the 48 taken off the width below: a viewport
  // of 600 gives 552, while one of 230 gives the minimum of 200. It is shown after the selection
  // is cleared, because a selection change hides it.
  Instructions->setGeometry(WaypointList->viewport()->rect().adjusted(24, 24, -24, 0));
  Instructions->adjustSize();
  Instructions->setFixedWidth(std::max(200, WaypointList->viewport()->width() - 48));
  Instructions->show();
  UpdateOK();
}

// The window deletes itself on closing, so it must have been created with new, and the caller must
// not use it afterwards.
void TWaypointListForm::ShowNonModal() {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  show();
}

// The callable is kept until OK is handled, so whatever it captures must live that long.
void TWaypointListForm::SetOwnerList(IntersectionLink* shown, std::function<void(const GPSPositionMeasurement&)> add) {
  ownerShows_ = shown;
  addToOwner_ = std::move(add);
}

std::vector<int> TWaypointListForm::RowOrder() const { return Model->Order(); }

// The selection model promises no particular order, so the candidates are sorted by row; the first
// one is then the topmost selected row.
std::vector<int> TWaypointListForm::SelectedWaypoints() const {
  std::vector<int> selected;
  for (const QModelIndex& row : WaypointList->selectionModel()->selectedRows()) selected.push_back(Model->WaypointAt(row.row()));
  std::sort(selected.begin(), selected.end(), [this](int a, int b) { return Model->RowOf(a) < Model->RowOf(b); });
  return selected;
}

// Replaces the current selection. Candidates without a row are skipped, and an empty list clears
// the selection.
void TWaypointListForm::SelectWaypoints(const std::vector<int>& indices) {
  QItemSelection selection;
  for (int w : indices) {
    const int row = Model->RowOf(w);
    if (row >= 0) selection.select(Model->index(row, 0), Model->index(row, TWaypointListModel::ColumnCount - 1));
  }
  WaypointList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A null diagram leaves just the unassigned entry. Otherwise the entries follow the diagram's
// linked list from its first intersection.
void TWaypointListForm::FillIntersectionList(TDiagramForm* diagram) {
  AssociatedIntersectionList->clear();
  AssociatedIntersectionList->addItem(Unassigned, QVariant::fromValue<quintptr>(0));
  if (!diagram) return;
  for (IntersectionLink* n = diagram->FFirstIntersection; n; n = n->Next) {
    QString text = IntersectionText(n) + QStringLiteral(" (");
    // The averages are read only when this call succeeds; otherwise the entry says that there are
    // no coordinates.
    if (AverageIntersectionPosition(n)) {
      QString longitude, latitude;
      FormatLongitudeLatitude(n->AverageLongitude, n->AverageLatitude, longitude, latitude);
      text += longitude + QStringLiteral(", ") + latitude + QStringLiteral(")");
    } else {
      text += QStringLiteral("no coordinates)");
    }
    AssociatedIntersectionList->addItem(text, QVariant::fromValue(quintptr(n)));
  }
}

// Makes the drop-down lists reflect the selected rows without changing any association. An index
// of -1 leaves a list blank, either because nothing is selected or because the rows differ.
void TWaypointListForm::SelectionChanged() {
  if (updating_) return;
  HideInstructions();
  const std::vector<int> selected = SelectedWaypoints();
  AssociationGroup->setEnabled(!selected.empty());
  updating_ = true;
  if (selected.empty()) {
    AssociatedDiagramList->setCurrentIndex(-1);
    AssociatedIntersectionList->setCurrentIndex(-1);
    updating_ = false;
    return;
  }
  const TWaypointAssociation first = associations_[size_t(selected.front())];
  bool sameDiagram = true, sameIntersection = true;
  // Every row is compared with the topmost one. Two rows on the same diagram but at different
  // intersections show the diagram and leave the intersection blank.
  for (int w : selected) {
    sameDiagram = sameDiagram && associations_[size_t(w)].Diagram == first.Diagram;
    sameIntersection = sameIntersection && associations_[size_t(w)].Intersection == first.Intersection;
  }
  // A pointer that is not in the list gives -1 from findData, which max turns into 0, the
  // unassigned entry; -1 is kept for rows that differ.
  AssociatedDiagramList->setCurrentIndex(
      sameDiagram ? std::max(0, AssociatedDiagramList->findData(QVariant::fromValue(quintptr(first.Diagram)))) : -1);
  // The list must hold this diagram's intersections before the search below can find one.
  FillIntersectionList(sameDiagram ? first.Diagram : nullptr);
  // Equal intersections are not enough: two rows on different diagrams, both without an
  // intersection, match here, yet the list stays blank because their diagrams differ.
  AssociatedIntersectionList->setCurrentIndex(
      sameDiagram && sameIntersection
          ? std::max(0, AssociatedIntersectionList->findData(QVariant::fromValue(quintptr(first.Intersection))))
          : -1);
  updating_ = false;
}

// Choosing a diagram also clears the intersection of the selected rows, since the old one belonged
// to the previous choice and the intersection list is refilled.
void TWaypointListForm::DiagramChosen(int index) {
  if (updating_) return;
  auto* diagram = reinterpret_cast<TDiagramForm*>(AssociatedDiagramList->itemData(index).value<quintptr>());
  updating_ = true;
  // A click has already set this index; a call from code has not.
  AssociatedDiagramList->setCurrentIndex(index);
  FillIntersectionList(diagram);
  AssociatedIntersectionList->setCurrentIndex(0);
  updating_ = false;
  ApplyToSelection(diagram, nullptr);
}

void TWaypointListForm::IntersectionChosen(int index) {
  if (updating_) return;
  // With differing diagrams the diagram list is blank and this gives null. The node is then
  // dropped too, so this path never stores an intersection without its diagram; choosing the
  // unassigned entry in that state clears both for all selected rows.
  auto* diagram =
      reinterpret_cast<TDiagramForm*>(AssociatedDiagramList->currentData().value<quintptr>());
  auto* node = reinterpret_cast<IntersectionLink*>(AssociatedIntersectionList->itemData(index).value<quintptr>());
  updating_ = true;
  AssociatedIntersectionList->setCurrentIndex(index);
  updating_ = false;
  ApplyToSelection(diagram, diagram ? node : nullptr);
}

// Overwrites both links of each selected candidate, then repaints the rows and checks OK again,
// since the change may have added the first assignment or removed the last.
void TWaypointListForm::ApplyToSelection(TDiagramForm* diagram, IntersectionLink* node) {
  for (int w : SelectedWaypoints()) associations_[size_t(w)] = {diagram, node};
  Model->AssociationsChanged();
  UpdateOK();
}

void TWaypointListForm::UpdateOK() {
  OKBtn->setEnabled(std::any_of(associations_.begin(), associations_.end(),
                                [](const TWaypointAssociation& a) { return a.Assigned(); }));
}

void TWaypointListForm::HideInstructions() { Instructions->hide(); }

// The press is only observed, and it still reaches the list to select a row.
bool TWaypointListForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == WaypointList->viewport() && event->type() == QEvent::MouseButtonPress) HideInstructions();
  return QDialog::eventFilter(watched, event);
}

int TWaypointListForm::OKBtnClick() {
  TWaypointAssignmentOptions options;
  options.Replace = ReplaceButton->isChecked();
  options.AssignNames = AssignIntersectNames->isChecked();
  // The row order is passed along with the arrays, which are themselves in candidate order, so the
  // sorting on screen is available to the assignment.
  const int assigned = AssignWaypoints(waypoints_, associations_, RowOrder(), options,
                                       [this](IntersectionLink* node, const GPSPositionMeasurement& m) {
                                         // Measurements are forwarded only when an owner
                                         // registered a callable and its displayed intersection
                                         // matches the node.
                                         if (addToOwner_ && ShowsSameIntersection(ownerShows_, node)) addToOwner_(m);
                                       });
  // With nothing assigned, neither the distance offer nor the layout refresh takes place.
  if (assigned > 0) {
    OfferDistanceRecalculation(this);
    arterialListEvents().refreshNetworkLayout();
  }
  return assigned;
}

// The assignment runs before the dialog closes, so the window is still open as the parent of the
// distance offer. Cancelling bypasses this method and assigns nothing.
void TWaypointListForm::accept() {
  OKBtnClick();
  QDialog::accept();
}

// Both accepting and rejecting a QDialog end here, so the placement is saved either way; the flag
// limits it to one save per window.
void TWaypointListForm::done(int result) {
  if (!placementSaved_) {
    placementSaved_ = true;
    formPlacements().save(PlacementName, this);
  }
  QDialog::done(result);
}

}  // namespace wl
