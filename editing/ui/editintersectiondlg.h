#pragma once
// The "Edit Intersection" dialog: the pages and controls through which the
// user edits one intersection of one arterial. The dialog only shows and
// reads controls; the values, the reactions and the commit are the headless
// intersection editor's.
#include "diagram/splitpicture.h"
#include "editing/intersectioneditor.h"
#include "model/tables.h"

#include <QDialog>
#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QAction;
class QFrame;
class QImage;

namespace wl {

class TDiagramForm;
struct IntersectionLink;
class TScaledSimpleField;
class TEditIntersectionDlg;

// A group of radio buttons with one chosen item (the index of the button).
class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
  int itemIndex() const;
  void setItemIndex(int index);
  QAbstractButton* button(int index) const;
  int count() const;

signals:
  void itemClicked(int index);

private:
  QButtonGroup* group_;
};

// The dual-ring picture of the Timings page: paints the editor's phasing
// and lets the user drag the phase boundaries (its hot spots).
// The lanes picture of the Lanes page: each approach's lanes with their
// arrows, OR-combined on black.
class TLanesPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TLanesPaintBox(TEditIntersectionDlg* dialog, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TEditIntersectionDlg* dialog_;
};

// Paints the lanes picture of the glyphs into an image of the box's size.
QImage PaintLanesPicture(const std::vector<LaneGlyph>& glyphs, QSize box);

class TDualRingPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TDualRingPaintBox(TEditIntersectionDlg* dialog, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TEditIntersectionDlg* dialog_;
  bool dragging_ = false;
};

class TEditIntersectionDlg : public QDialog, private EditorDialogs {
  Q_OBJECT
public:
  static constexpr int HelpContext = 23;

  explicit TEditIntersectionDlg(QWidget* parent = nullptr);
  ~TEditIntersectionDlg() override;

  // Prepares the dialog for the diagram and shows the node.
  void LoadIntersection(IntersectionLink* node, TDiagramForm* diagram);

  IntersectionEditor* editor() const { return editor_.get(); }

  // Window buttons and actions.
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QPushButton* ApplyBtn = nullptr;
  QToolButton* GetNextIntRight = nullptr;
  QToolButton* GetNextIntLeft = nullptr;
  QAction* NavigationActions[2] = {nullptr, nullptr};  // next, previous
  QComboBox* OrientationOfRight = nullptr;
  QTabWidget* Notebook = nullptr;

  // "&Name, etc."
  QLineEdit* NameOfInt = nullptr;
  TScaledSimpleField* Distance = nullptr;
  QLabel* PreviousIntName = nullptr;
  QLabel* DistanceUnit = nullptr;
  QLineEdit* Memo = nullptr;
  TScaledSimpleField* IDNumber = nullptr;
  QComboBox* AdjustedCycle = nullptr;
  QComboBox* LocalOneWayDesignation = nullptr;
  QComboBox* ExclusiveDirection = nullptr;
  QLabel* ExclusiveDirectionLabel = nullptr;
  QComboBox* OffsetReference = nullptr;
  TScaledSimpleField* Offset = nullptr;
  QLabel* OffsetUnitLabel = nullptr;
  QCheckBox* OffsetForSideStreet = nullptr;
  QCheckBox* LockedOffset = nullptr;
  QPushButton* OffsetBtn[2] = {nullptr, nullptr};
  QLabel* Latitude = nullptr;
  QLabel* Longitude = nullptr;
  QPushButton* GPSPositionBtn = nullptr;
  QPushButton* GetDistanceFromTripLogsBtn = nullptr;

  // "&Timings"
  QGroupBox* TimingsPage = nullptr;
  TScaledSimpleField* SplitField[ApproachCount][MovementCount] = {};
  QCheckBox* FixedBox[ApproachCount][MovementCount] = {};
  QToolButton* SplitArrow[ApproachCount][MovementCount] = {};
  QComboBox* LeftPhase[ApproachCount] = {};
  QComboBox* PedestrianPhase[ApproachCount] = {};  // [0] and [2]
  QCheckBox* PermittedLeft[ApproachCount] = {};
  QCheckBox* RightTurnOnRed[ApproachCount] = {};
  QCheckBox* PhaseSeqLocked[ApproachCount] = {};   // [0] and [1]
  QFrame* FixedSplitPanel[ApproachCount] = {};
  QGroupBox* ApproachBox[ApproachCount] = {};
  QPushButton* RotatePhaseCCWBtn = nullptr;
  QPushButton* RotatePhaseCWBtn = nullptr;
  QPushButton* ReversePhaseArtery = nullptr;
  QPushButton* ReversePhaseSideStreet = nullptr;
  TDualRingPaintBox* DualRingImagePaintBox = nullptr;
  TScaledSimpleField* PhaseTableEdit[PhaseTableRows] = {};
  QLabel* PhaseTableLabel[PhaseTableRows] = {};

  // "&Green Bands" / "&Speeds"
  QGroupBox* SpeedGroupBox = nullptr;
  TRadioGroup* VisibleSpeedType = nullptr;
  QComboBox* BandAction[2][4] = {};   // band 2 stays null
  QLabel* BandArrow[2][4] = {};       // band 2 stays null
  TScaledSimpleField* BandOffset[2][4] = {};
  TScaledSimpleField* BandWidth[2][4] = {};
  QCheckBox* LockedBandOffset[2][4] = {};
  QCheckBox* LockedBandWidth[2][4] = {};
  QPushButton* SpeedTripLogBtn[2] = {nullptr, nullptr};
  TScaledSimpleField* Speed[ApproachCount] = {};
  TScaledSimpleField* SpeedLimit[ApproachCount] = {};
  QLabel* SpeedArrow[ApproachCount] = {};  // [2] and [3]

  // Labels by approach: downstream, action, speed, offset, width, queue,
  // maximum queue, volume, saturation, downstream saturation.
  enum LabelKind { LKDownStream, LKAction, LKSpeed, LKOffset, LKWidth, LKQueue, LKMaxQueue, LKVolume,
                   LKSaturation, LKDownstreamSat, LabelKindCount };
  QLabel* Labels[LabelKindCount][ApproachCount] = {};

  // "&Lanes" and "&Volumes"
  TScaledSimpleField* Volume[ApproachCount][LaneGroupCount] = {};
  TScaledSimpleField* Capacity[ApproachCount][LaneGroupCount] = {};
  TScaledSimpleField* NumLanes[ApproachCount][LaneGroupCount] = {};
  QCheckBox* LanesShared[ApproachCount][LaneGroupCount] = {};  // groups 1 and 2
  QLabel* LaneArrow[ApproachCount][LaneGroupCount] = {};
  QToolButton* FactorBtn[ApproachCount][LaneGroupCount] = {};
  QLabel* EffSatFlow[ApproachCount][LaneGroupCount] = {};
  TScaledSimpleField* DownStreamSaturation[2] = {nullptr, nullptr};
  QButtonGroup* ShowQueue[2] = {nullptr, nullptr};  // item i beside the row of the group it stands for
  TRadioGroup* ShowSatFlow = nullptr;
  QPushButton* LoadVolumesBtn = nullptr;
  QPushButton* SaveVolumesBtn = nullptr;
  TLanesPaintBox* LanesPaintBox = nullptr;

  // Reactions the paint box calls.
  void paintDualRing(QPainter& painter, const QSize& size);
  bool beginBoundaryDrag(QPoint p);
  void dragBoundary(int x);
  void endBoundaryDrag(int x);

protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void createControls();
  int approachColumn(int approach) const;
  int laneGroupRow(int group) const;
  QWidget* createNamePage();
  QWidget* createTimingsPage();
  QWidget* createBandsPage();
  QWidget* createLanesPage();
  QWidget* createVolumesPage();
  void connectReactions();
  // Connects an edit field: typing marks the page edited, leaving it runs
  // its exit reaction.
  void onExit(QLineEdit* edit, std::function<void()> reaction);
  // The exit reaction of the field that has the focus, before a command
  // that does not move the focus (OK by keyboard, PgDn, Apply by shortcut).
  void flushFocusedExit();

  // Editor fields <-> controls.
  void showFields();
  void readFields();
  void showView();

  // Runs one editor reaction: controls into the fields, the reaction, and
  // the fields (and states) back into the controls.
  template <typename F>
  void react(F&& reaction);

  // EditorDialogs: the sub-dialogs over this one.
  int ShowMovementParameters(MovementParameters& dialog) override;
  int ShowLaneGroupParameters(LaneGroupParameters& dialog) override;
  bool ChooseVolumeFileToRead(QString& fileName) override;
  bool ChooseVolumeFileToSave(QString& fileName) override;
  double ChooseTripLogOffset(IntersectionLink* node, int d) override;
  double ChooseTripLogSpeed(IntersectionLink* node, int d) override;
  double ChooseTripLogDistance(IntersectionLink* node) override;
  int ShowGPSPositions(TDiagramForm* diagram, IntersectionLink* node, const QString& name,
                       bool& checkDistances) override;

  void applyClicked();
  void navigate(int direction);
  void helpClicked();

  std::unique_ptr<IntersectionEditor> editor_;
  std::map<QLineEdit*, std::function<void()>> exitReactions_;
  // The editor's value behind each entry field.
  std::map<const TScaledSimpleField*, const ScaledValue*> values_;
  TDiagramForm* diagram_ = nullptr;
  bool showing_ = false;       // controls being filled: their change signals do nothing
  bool leftHand_ = false;      // layout mirrored for left-hand traffic
  bool reacting_ = false;     // an editor reaction runs
  bool closing_ = false;
};

}  // namespace wl
