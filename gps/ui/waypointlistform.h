#pragma once
// "Assign Geographic Coordinates": the candidate positions a coordinate
// reader or a receiver's waypoint download gave, each with the diagram and
// intersection it is proposed for; the user changes the associations of the
// selected rows, and OK adds the positions as measurements of the
// associated intersections.
#include "gps/waypointassignment.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace wl {

// The rows of the list: one per candidate, read from the window's arrays.
class TWaypointListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { CWaypoint, CLongitude, CLatitude, CComment, CDiagram, CIntersection, ColumnCount };
  // The value a column sorts by: the number of the coordinate columns.
  static constexpr int SortRole = Qt::UserRole + 1;

  TWaypointListModel(const TGPSWaypointArray& waypoints, const TWaypointAssociations& associations,
                     QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Sorts the rows (a click on a column header): names and texts with the
  // user's locale ignoring case, coordinates by their numbers.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The candidate of a row and the row of a candidate.
  int WaypointAt(int row) const { return row >= 0 && size_t(row) < order_.size() ? order_[size_t(row)] : -1; }
  int RowOf(int waypoint) const;
  const std::vector<int>& Order() const { return order_; }
  // After the arrays were refilled (rows in candidate order), or after
  // associations of some candidates changed.
  void Reset();
  void AssociationsChanged();

private:
  QString Text(int waypoint, int column) const;
  const TGPSWaypointArray& waypoints_;
  const TWaypointAssociations& associations_;
  std::vector<int> order_;
};

class TWaypointListForm : public QDialog {
  Q_OBJECT
public:
  // CreateForIntersection: the owner may be the positions dialog, the main
  // window or nothing; the intersection and its diagram may be absent.
  TWaypointListForm(QWidget* owner, IntersectionLink* intersection, TDiagramForm* diagram);
  ~TWaypointListForm() override;

  // The readers: each reads into the candidate list and ends with
  // ShowWaypoints; true only when the user pressed OK.
  bool ImportCoordinateFile(const QString& fileName);
  bool ImportCoordinateText(const QString& text);
  bool ImportCoordinateShapefile(const QString& fileName);

  // The candidates, for a receiver's download; FillWaypointList then.
  void SetWaypoints(TGPSWaypointArray waypoints) { waypoints_ = std::move(waypoints); }
  const TGPSWaypointArray& Waypoints() const { return waypoints_; }
  // False without showing anything when there is no candidate; else fills
  // the list, shows the window modally and says whether OK was pressed.
  bool ShowWaypoints();
  // Rows and proposed associations.
  void FillWaypointList();
  // After FillWaypointList: shown without being modal, freed when closed.
  void ShowNonModal();

  // The positions dialog that opened the window: the intersection it shows
  // and how a measurement added to that intersection joins its list.
  void SetOwnerList(IntersectionLink* shown, std::function<void(const GPSPositionMeasurement&)> add);

  // The association of every candidate, in candidate order.
  const TWaypointAssociations& Associations() const { return associations_; }
  // The candidate indices in list order.
  std::vector<int> RowOrder() const;
  // Selects the candidates' rows (test and keyboard use: what a click does).
  void SelectWaypoints(const std::vector<int>& indices);
  // A choice in either drop-down list: the diagram, or the intersection of
  // the chosen diagram, by its index in the list (0 "(unassigned)").
  void DiagramChosen(int index);
  void IntersectionChosen(int index);
  // The assignment; the number of rows assigned.
  int OKBtnClick();

  QTreeView* WaypointList = nullptr;
  TWaypointListModel* Model = nullptr;
  QLabel* Instructions = nullptr;
  QGroupBox* AssociationGroup = nullptr;
  QComboBox* AssociatedDiagramList = nullptr;
  QComboBox* AssociatedIntersectionList = nullptr;
  QGroupBox* ReplaceExistingCoordinates = nullptr;
  QRadioButton* MergeButton = nullptr;
  QRadioButton* ReplaceButton = nullptr;
  QCheckBox* AssignIntersectNames = nullptr;
  QPushButton* OKBtn = nullptr;

protected:
  void accept() override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::vector<int> SelectedWaypoints() const;
  void SelectionChanged();
  void FillIntersectionList(TDiagramForm* diagram);
  void ApplyToSelection(TDiagramForm* diagram, IntersectionLink* node);
  void UpdateOK();
  void HideInstructions();

  IntersectionLink* intersection_;
  TDiagramForm* diagram_;
  TGPSWaypointArray waypoints_;
  TWaypointAssociations associations_;
  IntersectionLink* ownerShows_ = nullptr;
  std::function<void(const GPSPositionMeasurement&)> addToOwner_;
  bool updating_ = false;
  bool placementSaved_ = false;
};

}  // namespace wl
