#pragma once
// "Intersection Geographic Coordinates": the GPS measurements of one
// intersection, their average and displacements, a small map of them with
// the capture circle, the neighbours, the runs and the receiver's fix, and
// the commands that add, move, copy, import and export measurements.
//
// The main window's receiver handler calls ReceiverPosition() on every fix
// (it refreshes the open dialog, if any) and hands downloaded waypoints to
// the open dialog (Open(), AddDownloadedWaypoint, FinishWaypointDownload).
#include "gps/gpspositions.h"
#include "gps/gpsreceiver.h"

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;

namespace wl {

class TDiagramForm;
class TListViewEx;
struct IntersectionLink;

// How the dialog reaches the program's receiver: the current one (nullptr:
// none) and starting it tracking. The shell installs them with its receiver
// owner; until then the dialog shows "Not Connected".
void installPositionsDialogReceiver(std::function<TGPSReceiver*()> receiver, std::function<bool()> startTracking);
// The waypoint assignment window for candidates read by the dialog (parent,
// the dialog's diagram and intersection, or none for a download): true when
// the user assigned them, so the dialog reloads its list.
using PositionsWaypointWindow =
    std::function<bool(QWidget* parent, TDiagramForm* diagram, IntersectionLink* node, TGPSWaypointArray& waypoints)>;
void installPositionsWaypointWindow(PositionsWaypointWindow window);

class TIntersectGPSPositionForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int ResultOK = 1;
  static constexpr int ResultNext = 101;
  static constexpr int ResultPrevious = 102;
  static constexpr int HelpContext = 204;

  explicit TIntersectGPSPositionForm(QWidget* parent = nullptr);
  ~TIntersectGPSPositionForm() override;

  // The open dialog, nullptr when none.
  static TIntersectGPSPositionForm* Open();
  // The receiver handler's call on every fix: refreshes the open dialog.
  static void ReceiverPosition();

  void LoadMeasurements(TDiagramForm* diagram, IntersectionLink* node);
  void SetIntersectionName(const QString& name);
  // Stores the list into the intersection (one undo step).
  void SaveMeasurements(TDiagramForm* diagram, IntersectionLink* node);
  void ShowCurrentPosition();
  IntersectionLink* ChosenIntersection() const;
  // The orientation code (0 none, 4 northbound to 7 westbound) of the
  // forward direction at the shown intersection; 0 without one.
  int RightSideOrientation() const;
  bool CheckDistancesOnAdvance() const;

  // The intersection shown, and adding a row to its list (the waypoint
  // window's OK adds what it assigned to that very intersection).
  IntersectionLink* Intersection() const { return node_; }
  TDiagramForm* Diagram() const { return diagram_; }
  void AddMeasurement(const GPSPositionMeasurement& m);
  // The rows in list order and the average they give.
  TGPSPositionMeasurementArray Measurements() const;
  const TPositionAverage& Average() const { return average_; }
  // The map frame for the map's current size.
  TPositionMapFrame MapFrame() const;

  // Commands (also on the list's pop-up menu).
  void TakeMeasurement();
  void CutClick();
  void CopyClick();
  void PasteClick();
  void AddManuallyClick();
  void EditSelectedClick();
  void RenameClick();
  void DeleteAllClick();
  void ExtrapolateClick();
  void ImportClick();
  void ExportClick();
  void DownloadClick();
  // The receiver handlers of a waypoint download.
  void AddDownloadedWaypoint(const TGPSWaypoint& waypoint);
  void FinishWaypointDownload();

  // The file dialogs of Import (save false) and Export; tests replace it.
  std::function<QString(bool save)> ChooseFile;

  TListViewEx* PositionList = nullptr;
  QWidget* Map = nullptr;
  QLabel* CaptionLabel = nullptr;
  QLabel* CurrentPositionLabel = nullptr;
  QCheckBox* CheckDistances = nullptr;
  QPushButton *PreviousBtn = nullptr, *NextBtn = nullptr, *OKBtn = nullptr;
  QAction *GetMeasurementAction = nullptr, *CutAction = nullptr, *CopyAction = nullptr, *PasteAction = nullptr,
          *AddManuallyAction = nullptr, *EditSelectedAction = nullptr, *RenameAction = nullptr,
          *DeleteAllAction = nullptr, *ExtrapolateAction = nullptr, *ImportAction = nullptr,
          *ExportAction = nullptr, *DownloadAction = nullptr, *NextAction = nullptr, *PreviousAction = nullptr;

  void done(int result) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TPositionMapView;
  void addRow(const GPSPositionMeasurement& m);
  void setRow(QTreeWidgetItem* item, const GPSPositionMeasurement& m);
  GPSPositionMeasurement rowMeasurement(const QTreeWidgetItem* item) const;
  std::vector<QTreeWidgetItem*> selectedRows() const;
  void recalculateAverage();
  void updateCommands();
  bool receiverTracking() const;
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);
  void paintMap(QPainter& painter);
  void mapPress(QPoint at, Qt::KeyboardModifiers modifiers, bool doubleClick);
  void mapMove(QPoint at);
  void mapRelease(QPoint at);
  void cancelDrag();
  void offerWaypoints(TGPSWaypointArray& waypoints, bool forThisIntersection);
  QString chooseFile(bool save);
  int compareRows(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

  TDiagramForm* diagram_ = nullptr;
  IntersectionLink* node_ = nullptr;
  QString name_;
  TPositionAverage average_;
  std::vector<QPoint> painted_;  // where each row was painted last, in list order
  double fixLatitude_ = 0, fixLongitude_ = 0;
  int dragIndex_ = -1;
  QPoint dragPoint_;
  bool loading_ = false;
  bool extrapolationPossible_ = false;
  TGPSWaypointArray downloaded_;
  QString lastFile_;
  QSplitter* splitter_ = nullptr;
};

}  // namespace wl
