/*
 * Shows the GPS View window, of which there is one at a time, with pages for receiver data,
 * clocks, trip logs and settings. The GPSView object pushes receiver state into the show
 * functions, and user commands go back to it through view_.Run. The pages share
 * GPSConnectionSettings and the current timing plan, and filling_ marks changes made by code so
 * that their signals aren't taken for user edits. ShowGPSView creates the window and fills its
 * list, and closeEvent stores what the pages hold before the window is deleted.
 */
#include "gps/ui/gpsstatusform.h"

#include "controls/ui/colorbox.h"
#include "gps/gpsreceiver.h"
#include "gps/receiverowner.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogcommands.h"
#include "gps/triplogexchange.h"
#include "gps/triplogreport.h"
#include "model/document.h"
#include "model/intersectionlink.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/ui/drivingside_ui.h"
#include "model/ui/timingplanmenu.h"
#include "gps/ui/receiverpages.h"
#include "gps/ui/triplogfilterform.h"
#include "gps/ui/triplogwindows.h"
#include "platform/clipboard.h"
#include "platform/colorref.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "controls/ui/customcontrols.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace wl {

namespace {

// The QPointer turns null when the form is destroyed, so a closed window is never handed out
// again. Being local to the function, it is created at first use.
QPointer<TGPSStatusForm>& instance() {
  static QPointer<TGPSStatusForm> form;
  return form;
}

// Restored at the next creation.
int activePage = 0;

// The pages' help contexts, in page order.
constexpr int PageHelpContexts[] = {197, 198, 199, 200, 201, 202, 210};

// The values start at TLCName because a column number is passed straight to CompareTripLogsBy as
// the sort key, so the order has to follow that numbering. TripColumnCount doubles as the number
// of columns, which is 8 when TLCName is 0.
enum TripColumn { CName = TLCName, CDate, CTime, CDay, CType, CPeriod, CDuration, CSize, TripColumnCount };
// In the name column this role holds the log's pointer; in the day and period columns it holds the
// number behind the text.
constexpr int LogRole = Qt::UserRole + 1;

// Draws the heading arrow on a white disc. It keeps a reference to the form's heading, not a copy,
// so that variable must outlive the box, and whoever changes it calls update() to have the arrow
// redrawn.
class HeadingArrowBox : public QWidget {
public:
  explicit HeadingArrowBox(const double& heading) : heading_(heading) { setMinimumSize(64, 64); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(rect());
    const std::vector<QPointF> arrow = HeadingArrow(heading_, width(), height());
    p.setBrush(QColor(0x80, 0, 0));  // maroon
    p.drawPolygon(arrow.data(), int(arrow.size()));
  }

private:
  const double& heading_;
};

// Gives null for a missing item and also for a row without a stored pointer, so callers need one
// test for both. The pointer is not owned by the row.
TTripLog* logOfRow(const QTreeWidgetItem* item) {
  return item ? static_cast<TTripLog*>(item->data(CName, LogRole).value<void*>()) : nullptr;
}

// Editing a name starts from the bare name, not the shown one with its
// prefix; the edited text goes to the rename command, never into the row.
class TripNameDelegate : public QStyledItemDelegate {
public:
  TripNameDelegate(QObject* parent, std::function<void(TTripLog*, const QString&)> rename)
      : QStyledItemDelegate(parent), rename_(std::move(rename)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Limits what can be typed to 63 characters; an editor of another kind is left as it is.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(63);
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* log = static_cast<TTripLog*>(index.data(LogRole).value<void*>());
    if (line && log)
      line->setText(log->Header.Name.toQString());
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* log = static_cast<TTripLog*>(index.data(LogRole).value<void*>());
    // The model argument is unused on purpose: writing to it would put the bare name into the row
    // and raise itemChanged.
    if (line && log) rename_(log, line->text());
  }

private:
  std::function<void(TTripLog*, const QString&)> rename_;
};

QComboBox* comboOf(const QStringList& items) {
  auto* box = new QComboBox;
  box->addItems(items);
  return box;
}

}  // namespace

// Null while no window is open.
TGPSStatusForm* TGPSStatusForm::Instance() { return instance().data(); }

// Brings an open window to the front, or creates one. The view's updates come after the
// constructor because they write into the window, which the constructor registers with the view.
TGPSStatusForm* TGPSStatusForm::ShowGPSView(GPSView& view, QWidget* parent) {
  if (TGPSStatusForm* form = instance()) {
    // Clears just the minimized bit, so a window that was maximized before comes back maximized.
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
  }
  auto* form = new TGPSStatusForm(view, parent);
  form->show();
  view.UpdateLoggingActionCaption();
  view.UpdateTrackingActionCaption();
  // The list starts empty, so it is filled once here and then sorted; later changes arrive row by
  // row.
  TripLogs().FillTripListView();
  form->SortTripList();
  view.ShowReceiverStatus();
  return form;
}

// Builds the pages first, then the commands that refer to them, and loads values last. The signals
// that should not answer to this loading are connected after it or are held off by filling_.
TGPSStatusForm::TGPSStatusForm(GPSView& view, QWidget* parent) : QWidget(parent, Qt::Window), view_(view) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("GPSStatusForm"));
  setWindowTitle(QStringLiteral("GPS View"));
  // Registered before the pages are made, so code reached from here already finds this form
  // through Instance().
  instance() = this;

  auto* layout = new QVBoxLayout(this);
  StatusLabel = new QLabel;
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  layout->addWidget(StatusLabel);
  Pages = new QTabWidget;
  // The tabs must be added in the order of PageHelpContexts, since HelpContext() uses the tab
  // number as the index.
  Pages->addTab(PositionPage = makePosition(), QStringLiteral("Position"));
  Pages->addTab(SatellitesPage = makeSatellites(), QStringLiteral("Satellites"));
  Pages->addTab(ClocksPage = makeClocks(), QStringLiteral("Clocks"));
  Pages->addTab(TripLogsPage = makeTripLogs(), QStringLiteral("Trip Logs"));
  // The long option texts scroll rather than widen the window.
  auto scrolled = [](QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
  };
  // The tab holds the scroll area, not OptionsPage itself, so comparing Pages->currentWidget()
  // with OptionsPage or SetupPage would never match.
  Pages->addTab(scrolled(OptionsPage = makeOptions()), QStringLiteral("Options"));
  Pages->addTab(scrolled(SetupPage = makeSetup()), QStringLiteral("Setup"));
  RawData = rawDataView_ = new TRawDataView;
  // Added without a scroll area, which lets rawDataPageActive() compare the current tab with
  // DiagnosticsPage directly.
  Pages->addTab(DiagnosticsPage = RawData, QStringLiteral("Diagnostics"));
  layout->addWidget(Pages, 1);

  // The tracking and logging commands run the main window's.
  TrackingAction = new QAction(QStringLiteral("&Start GPS Tracking"), this);
  LoggingAction = new QAction(QStringLiteral("Start &Logging Trips"), this);
  TrackingAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  LoggingAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+J")));
  addAction(TrackingAction);
  addAction(LoggingAction);
  // The outer lambda answers the signal and the inner one is the command handed to the runner.
  connect(TrackingAction, &QAction::triggered, this, [this] { view_.Run([this] { view_.ToggleGPSConnection(); }); });
  connect(LoggingAction, &QAction::triggered, this, [this] { view_.Run([this] { view_.ToggleLogging(); }); });
  auto* buttons = new QHBoxLayout;
  TrackingButton = new QPushButton(TrackingAction->text());
  LoggingButton = new QPushButton(LoggingAction->text());
  HelpButton = new QPushButton(QStringLiteral("Help"));
  // The buttons trigger the actions instead of calling the view, so button, menu entry and
  // shortcut take the same path.
  connect(TrackingButton, &QPushButton::clicked, TrackingAction, &QAction::trigger);
  connect(LoggingButton, &QPushButton::clicked, LoggingAction, &QAction::trigger);
  connect(HelpButton, &QPushButton::clicked, this, [this] { helpViewer().showContext(HelpContext()); });
  buttons->addWidget(TrackingButton);
  buttons->addWidget(LoggingButton);
  buttons->addStretch(1);
  buttons->addWidget(HelpButton);
  layout->addLayout(buttons);
  // Needs TripList as well as the tracking and logging actions, which it puts into the trip menu,
  // so it can't move further up.
  makeTripActions();
  // These pages offer the tracking command on a right click; the trip list has its own, longer
  // menu.
  for (QWidget* w : {PositionPage, SatellitesPage, ClocksPage, SetupPage}) {
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    w->addAction(TrackingAction);
  }

  resize(400, 420);
  // Comes after resize(), so 400 by 420 is just the starting size that a saved placement may
  // replace.
  formPlacements().restore(QStringLiteral("GPSReceiverView"), this);
  view_.SetWindow(this);
  // The order matters: the record is loaded, ShowSettings copies it into the controls, and the
  // clock page then takes its values from the current plan.
  view_.LoadGPSConnectionSettings(false);
  ShowSettings();
  showSynchSettings(true);
  // Set before currentChanged is connected, so returning to the last page doesn't ask the view for
  // raw data while the form is still being built.
  Pages->setCurrentIndex(activePage);
  connect(Pages, &QTabWidget::currentChanged, this, [this] { view_.ShowRawData(); });
  // The trip list and the Clocks page follow the document.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::changed, this, [this](DocumentChanges what) {
    // Diagrams or intersections changed but the plan didn't: the two lists are refilled and the
    // other choices stay.
    if (what & (DCArterials | DCArterial | DCIntersection)) showSynchSettings(false);
    if (!(what & DCPlans) || NetworkTimingPlans().empty()) return;
    // Another plan: the choices go into the one they belong to, the new
    // plan's come up.
    if (CurrentPlanIndex() != shownPlan_ || NetworkTimingPlans().size() != shownPlanCount_) {
      // Storing has to come first. synchSettings() names the old plan until
      // showSynchSettings(true) moves shownPlan_ on; in the other order the old choices would be
      // lost under the new plan's.
      view_.StoreSynchSettings();
      showSynchSettings(true);
    }
    // Which logs apply may differ under the plan now current, so the boxes are set again.
    checkTripLogsOfCurrentPlan();
  });
  // The old document's plan number means nothing in the next one. With -1 here synchSettings()
  // reports plan -1 until the new document's plan is shown.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::documentReplacing, this, [this] { shownPlan_ = -1; });
  // The new document brings its own plans and trips, so the clock choices are read from its plan
  // and the list is rebuilt.
  connect(&ShownDocument().Notifier(), &DocumentNotifier::documentReplaced, this, [this] {
    showSynchSettings(true);
    TripLogs().FillTripListView();
    SortTripList();
  });
  // Its movements read for the drive rule in force.
  AdaptFormForDrivingSide(this);
}

// closeEvent has normally detached the window already. The test covers a form deleted without
// being closed, and leaves the registration alone if the view has another window by then.
TGPSStatusForm::~TGPSStatusForm() {
  if (view_.Window() == this) view_.SetWindow(nullptr);
}

// Falls back to the general context when the tab number, which is -1 without a current page, has
// no entry in the table.
int TGPSStatusForm::HelpContext() const {
  const int page = Pages->currentIndex();
  return page >= 0 && page < int(std::size(PageHelpContexts)) ? PageHelpContexts[page] : GPSViewHelpContext;
}

// Saves while the controls and the link to the view still exist. The clock choices go to the plan,
// the other pages to the connection record and then to storage, and the view is detached last.
// Accepting the event then deletes the form because of WA_DeleteOnClose.
void TGPSStatusForm::closeEvent(QCloseEvent* event) {
  activePage = Pages->currentIndex();
  view_.StoreSynchSettings();
  storeSettings(GPSConnectionSettings);
  StoreGPSConnectionSettings();
  formPlacements().save(QStringLiteral("GPSReceiverView"), this);
  // The voice options are preferences.
  SavePreferences();
  view_.SetWindow(nullptr);
  event->accept();
}

// ---- Pages ------------------------------------------------------------------------

QWidget* TGPSStatusForm::makePosition() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  // The label members are further pointers to the widgets inside this child, so they stay valid as
  // long as the page does.
  positionLabels_ = new TGPSPositionLabels;
  LongitudeLabel = positionLabels_->LongitudeLabel;
  LatitudeLabel = positionLabels_->LatitudeLabel;
  HeightLabel = positionLabels_->HeightLabel;
  SpeedLabel = positionLabels_->SpeedLabel;
  AccuracyCaption = positionLabels_->AccuracyCaption;
  AccuracyLabel = positionLabels_->AccuracyLabel;
  layout->addWidget(positionLabels_, 1, Qt::AlignTop);
  HeadingBox = new HeadingArrowBox(heading_);
  HeadingBox->setFixedSize(96, 96);
  layout->addWidget(HeadingBox, 0, Qt::AlignTop);
  return page;
}

QWidget* TGPSStatusForm::makeSatellites() {
  // The page gets a function, not a pointer, and so asks for the current receiver when it needs
  // one; the receiver can change while the window is open.
  satellites_ = new TGPSSatellitesPage([this] { return view_.Receiver(); });
  NoSatellitePanel = satellites_->NoSatellitePanel;
  SkyPlot = satellites_->SkyPlot;
  ChannelList = satellites_->ChannelList;
  return satellites_;
}

QWidget* TGPSStatusForm::makeClocks() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  ClocksWarning = new QLabel(QStringLiteral("The receiver has no fix: Synchronize Now takes the computer's clock."));
  ClocksWarning->setWordWrap(true);
  layout->addWidget(ClocksWarning);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Artery:"), ArteryList = new QComboBox);
  form->addRow(QStringLiteral("&Intersection:"), IntersectionList = new QComboBox);
  form->addRow(QStringLiteral("&Direction:"), DirectionList = comboOf({QStringLiteral("Northbound"), QStringLiteral("Southbound"),
                                                                        QStringLiteral("Eastbound"), QStringLiteral("Westbound")}));
  form->addRow(QStringLiteral("&Movement:"),
               MovementList = comboOf({QStringLiteral("Through"), QStringLiteral("First Left-Turn"),
                                       QStringLiteral("Second Left-Turn"), QStringLiteral("Pedestrian")}));
  form->addRow(QStringLiteral("&Phase Start:"),
               PhaseList = comboOf({QStringLiteral("Green"), QStringLiteral("Flashing Don't Walk"), QStringLiteral("Yellow"),
                                    QStringLiteral("Red  (recommended)")}));
  CycleStartLabel = new QLabel(QStringLiteral("Signal Cycle Start Time:"));
  CycleStartEdit = new QDateTimeEdit;
  CycleStartEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  form->addRow(CycleStartLabel, CycleStartEdit);
  layout->addLayout(form);
  SynchronizeNow = new QPushButton(QStringLiteral("Synchronize &Now"));
  layout->addWidget(SynchronizeNow, 0, Qt::AlignLeft);
  layout->addStretch(1);
  // activated comes only from the user's choice, not from setCurrentIndex, so refilling the lists
  // doesn't land here. A newly chosen artery starts at its first intersection.
  connect(ArteryList, &QComboBox::activated, this, [this] { fillIntersections(0); });
  connect(SynchronizeNow, &QPushButton::clicked, this, [this] { view_.Run([this] { view_.UpdateCycleClock(); }); });
  // dateTimeChanged also comes when code sets the time; cycleStartEdited tells the two apart by
  // filling_.
  connect(CycleStartEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { cycleStartEdited(); });
  return page;
}

QWidget* TGPSStatusForm::makeTripLogs() {
  TripList = new TListViewEx;
  TripList->setObjectName(QStringLiteral("TripList"));
  TripList->setColumnCount(TripColumnCount);
  TripList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Start Date"), QStringLiteral("Start Time"),
                             QStringLiteral("Day"), QStringLiteral("Type"), QStringLiteral("Period"),
                             QStringLiteral("Duration"), QStringLiteral("Size")});
  TripList->setRootIsDecorated(false);
  TripList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TripList->setSelectionBehavior(QAbstractItemView::SelectRows);
  TripList->setSortColumn(CName);
  TripList->setSortOrder(TSortOption::soAscending);
  // Sorting compares the logs themselves, not the cell texts, so dates and sizes sort by value. A
  // row without a log counts as equal to its neighbour.
  TripList->onCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const TTripLog *x = logOfRow(a), *y = logOfRow(b);
    return x && y ? CompareTripLogsBy(TripList->sortColumn(), *x, *y) : 0;
  };
  // Log and text are captured by value, so the command doesn't depend on the editor, which closes
  // after the edit.
  TripList->setItemDelegateForColumn(CName, new TripNameDelegate(TripList, [this](TTripLog* log, const QString& text) {
    view_.Run([log, text] { RenameTripLog(log, text); });
  }));
  // Neither clicks nor keys open the name editor; the Rename command does so through editItem,
  // which works without a trigger.
  TripList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows are moved by dragging within the list; only the rows move.
  TripList->setDragEnabled(true);
  TripList->setAcceptDrops(true);
  TripList->setDragDropMode(QAbstractItemView::InternalMove);
  // Item views receive their drops at the viewport, so the filter has to sit there and not on the
  // list.
  TripList->viewport()->installEventFilter(this);
  connect(TripList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // itemChanged is raised for texts and colours too. The column and filling_ tests leave the
    // user's click on a check box and little else.
    if (!filling_ && column == CName) tripCheckChanged(item);
  });
  return TripList;
}

// Turns a click on a row's box into a command that makes logs apply to the current plan or not.
void TGPSStatusForm::tripCheckChanged(QTreeWidgetItem* item) {
  TTripLog* log = logOfRow(item);
  const bool checked = item->checkState(CName) == Qt::Checked;
  // If the box already agrees with the log, nothing was toggled and no command is run. This also
  // ends the round when the row is refreshed after the command.
  if (!log || log->AppliesToTimingPlan(CurrentPlanIndex()) == checked) return;
  // Read by the double click handler, which otherwise would open the properties.
  lastClickToggled_ = true;
  // The focused row's box speaks for every selected row.
  std::vector<TTripLog*> logs{log};
  // With three rows selected and the focus on one of them, its box changes all three; a click on
  // the box of an unselected row changes that row alone.
  if (item == TripList->currentItem() && item->isSelected()) logs = CollectSelectedTripLogs(false, true);
  view_.Run([logs, checked] { SetTripLogsApplyToCurrentPlan(logs, checked); });
}

// Creates the controls with neutral values; ShowSettings later loads the record. The voice group
// is the exception: it reads its preferences here, and it does so before its signals are
// connected.
QWidget* TGPSStatusForm::makeOptions() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* interruptionLabel =
      new QLabel(QStringLiteral("When recording trip logs, tolerate &interruptions from the GPS data stream of up to"));
  interruptionLabel->setWordWrap(true);
  layout->addWidget(interruptionLabel);
  auto* row = new QHBoxLayout;
  Interruption = new QSpinBox;
  Interruption->setRange(0, 2147483647);
  interruptionLabel->setBuddy(Interruption);
  row->addWidget(Interruption);
  row->addWidget(new QLabel(QStringLiteral("seconds")));
  row->addStretch(1);
  layout->addLayout(row);

  auto* marks = new QGroupBox(QStringLiteral("When tracking, mark on diagram"));
  auto* markForm = new QFormLayout(marks);
  // The list position is stored as PositionMark, so new entries belong at the end.
  MarkerList = comboOf({QStringLiteral("Circle with Speed Slope Bar"), QStringLiteral("Vehicle Icon")});
  markForm->addRow(QStringLiteral("&Current GPS Position as"), MarkerList);
  markForm->addRow(MarkTimeLine = new QCheckBox(QStringLiteral("Mark all &positions at current time with a horizontal line")));
  markForm->addRow(MarkPositionLine = new QCheckBox(QStringLiteral("Mark all times at current position with a &vertical line")));
  markForm->addRow(ShowCycleTime = new QCheckBox(QStringLiteral("&Show the current cycle time")));
  LineThickness = new QSpinBox;
  LineThickness->setRange(0, 9999);
  markForm->addRow(QStringLiteral("Line &thickness (pixels)"), LineThickness);
  MarkColour = new TColorBox(nullptr, QSize(16, 16));
  PenStyleList = new QComboBox;
  auto* penRow = new QHBoxLayout;
  penRow->addWidget(MarkColour);
  penRow->addWidget(PenStyleList, 1);
  markForm->addRow(QStringLiteral("Colour and style"), penRow);
  layout->addWidget(marks);

  auto* sounds = new QGroupBox(QStringLiteral("Make sounds when"));
  auto* soundLayout = new QVBoxLayout(sounds);
  auto* band = new QHBoxLayout;
  band->addWidget(BandSounds = new QCheckBox(QStringLiteral("I'm going to arrive &within")));
  SecondsOfTolerance = new QDoubleSpinBox;
  SecondsOfTolerance->setRange(0.01, 100);
  SecondsOfTolerance->setDecimals(3);
  band->addWidget(SecondsOfTolerance);
  band->addWidget(new QLabel(QStringLiteral("seconds of a red-to-green transition")));
  soundLayout->addLayout(band);
  soundLayout->addWidget(TrackingSound = new QCheckBox(QStringLiteral("&Tracking starts or trip log recording is interrupted")));
  soundLayout->addWidget(PointSound = new QCheckBox(QStringLiteral("&A trip log point is recorded")));
  soundLayout->addWidget(CoordinateSound = new QCheckBox(QStringLiteral("A&n intersection coordinate is recorded")));
  soundLayout->addWidget(CrossingSound = new QCheckBox(QStringLiteral("I &cross the center of an intersection")));
  // The long text wraps beside its box.
  OnceSound = new QCheckBox;
  // Kept as a member because a label next to an unlabelled check box doesn't grey out by itself;
  // it is enabled together with OnceSound.
  auto* onceLabel = onceLabel_ = new QLabel(QStringLiteral(
      "&Sound just once per intersection even if GPS noise suggests multiple possible crossings there and the first one "
      "is probably a false alarm."));
  onceLabel->setWordWrap(true);
  onceLabel->setBuddy(OnceSound);
  auto* onceRow = new QHBoxLayout;
  onceRow->addSpacing(20);
  onceRow->addWidget(OnceSound, 0, Qt::AlignTop);
  onceRow->addWidget(onceLabel, 1);
  soundLayout->addLayout(onceRow);
  layout->addWidget(sounds);

  // Voice commands: enabled when the recogniser is there; the check and the
  // acknowledgement go into the preferences at once, and the check switches
  // recognition.
  VoiceGroup = new QGroupBox(QStringLiteral("&Use voice command recognition"));
  VoiceGroup->setObjectName(QStringLiteral("EnableVoiceRecognition"));
  VoiceGroup->setCheckable(true);
  auto* voice = new QVBoxLayout(VoiceGroup);
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(new QLabel(QStringLiteral("Mic Level:")));
  MicLevel = new QProgressBar;
  MicLevel->setRange(0, 100);
  MicLevel->setValue(0);
  MicLevel->setTextVisible(false);
  levelRow->addWidget(MicLevel, 1);
  voice->addLayout(levelRow);
  auto* ack = new QGroupBox(QStringLiteral("Acknowledge recognized commands"));
  auto* ackLayout = new QHBoxLayout(ack);
  ackLayout->addWidget(AcknowledgeSilently = new QRadioButton(QStringLiteral("&Silently")));
  ackLayout->addWidget(AcknowledgeTone = new QRadioButton(QStringLiteral("&With a Tone")));
  ackLayout->addWidget(AcknowledgeRepeat = new QRadioButton(QStringLiteral("By &Repeating the Command")));
  voice->addWidget(ack);
  // Set before toggled is connected, so showing the preference doesn't switch recognition.
  VoiceGroup->setChecked(DesktopPrefs.VoiceRecognition != 0);
  QRadioButton* const acknowledgement[] = {AcknowledgeSilently, AcknowledgeTone, AcknowledgeRepeat};
  // The array is in the order of the stored values 0, 1 and 2. A larger stored value, say 7, is
  // held at 2 and selects the repeat button instead of reading past the array.
  acknowledgement[std::min<int>(DesktopPrefs.VoiceAcknowledge, 2)]->setChecked(true);
  // The callback may be unset, so it is tested before it is called; without it the group stays
  // disabled.
  VoiceGroup->setEnabled(view_.SpeechRecognizerAvailable && view_.SpeechRecognizerAvailable());
  connect(VoiceGroup, &QGroupBox::toggled, this, [this](bool on) {
    DesktopPrefs.VoiceRecognition = on ? 1 : 0;
    // With recognition off, the bar would otherwise keep the last level it was given.
    if (!on) MicLevel->setValue(0);
    if (view_.ApplySpeechPreference) view_.ApplySpeechPreference();
  });
  for (int mode = 0; mode < 3; ++mode)
    connect(acknowledgement[mode], &QRadioButton::toggled, this, [mode](bool on) {
      // toggled comes from the button being released as well as from the one being pressed; only
      // the latter holds the new choice.
      if (on) DesktopPrefs.VoiceAcknowledge = uint8_t(mode);
    });
  layout->addWidget(VoiceGroup);

  AutoSaveGroup = new QGroupBox(QStringLiteral("&Automatically save file while recording trip logs"));
  AutoSaveGroup->setCheckable(true);
  auto* save = new QHBoxLayout(AutoSaveGroup);
  auto* saveLabel = new QLabel(QStringLiteral("&Save the file after every"));
  save->addWidget(saveLabel);
  SaveFrequency = new QSpinBox;
  saveLabel->setBuddy(SaveFrequency);
  SaveFrequency->setRange(1, 2147483647);
  save->addWidget(SaveFrequency);
  save->addWidget(new QLabel(QStringLiteral("readings")));
  layout->addWidget(AutoSaveGroup);
  layout->addStretch(1);

  connect(Interruption, &QSpinBox::valueChanged, this, [this] { interruptionChanged(); });
  connect(SaveFrequency, &QSpinBox::valueChanged, this, [this] { interruptionChanged(); });
  // Following the box through the signal covers user clicks. ShowSettings sets the same states
  // itself, because a box that is set to the state it already has sends no signal.
  connect(BandSounds, &QCheckBox::toggled, SecondsOfTolerance, &QWidget::setEnabled);
  connect(CrossingSound, &QCheckBox::toggled, OnceSound, &QWidget::setEnabled);
  connect(CrossingSound, &QCheckBox::toggled, onceLabel, &QWidget::setEnabled);
  for (QCheckBox* box : {MarkTimeLine, MarkPositionLine, ShowCycleTime})
    connect(box, &QCheckBox::toggled, this, [this] { markOptionsChanged(); });
  connect(MarkerList, &QComboBox::currentIndexChanged, this, [this] { markOptionsChanged(); });
  connect(LineThickness, &QSpinBox::valueChanged, this, [this] { markOptionsChanged(); });
  connect(PenStyleList, &QComboBox::currentIndexChanged, this, [this] { markOptionsChanged(); });
  // The colour box passes its colour along, and the form keeps it in markColour_, which the store
  // functions and the line samples read.
  connect(MarkColour, &TColorBox::colorChanged, this, [this](uint32_t c) {
    markColour_ = c;
    markOptionsChanged();
  });
  return page;
}

QWidget* TGPSStatusForm::makeSetup() {
  setup_ = new TGPSSetupPage(256, "COM%d");
  ReceiverType = setup_->ReceiverType;
  PortList = setup_->PortList;
  DeviceList = setup_->DeviceList;
  BaudList = setup_->BaudList;
  DataBitsList = setup_->DataBitsList;
  StopBitsList = setup_->StopBitsList;
  ParityList = setup_->ParityList;
  SoftwareFlowList = setup_->SoftwareFlowList;
  HardwareFlowGroup = setup_->HardwareFlowGroup;
  UseDTR = setup_->UseDTR;
  UseRTS = setup_->UseRTS;
  RequireDSR = setup_->RequireDSR;
  RequireCTS = setup_->RequireCTS;
  TurnDTROn = setup_->TurnDTROn;
  // Another receiver type changes the defaults of several settings, so the whole form is stored
  // and shown again.
  connect(setup_, &TGPSSetupPage::receiverTypeChosen, this, [this] { receiverTypeChanged(); });
  return setup_;
}

// ---- Settings ---------------------------------------------------------------------

void TGPSStatusForm::storeSettings(TGPSConnectionRecord& r) {
  // Copies the controls into the record without saving it; closeEvent does that afterwards. The
  // three calls at the end divide the sounds and live options among them.
  setup_->StoreRecord(r);
  r.ToleratedInterruption = Interruption->value();
  // A list without a current entry reports -1, which as uint8_t would become 255; the lower bound
  // turns it into the first entry.
  r.PositionMark = uint8_t(std::max(0, MarkerList->currentIndex()));
  r.MarkTimeLine = MarkTimeLine->isChecked();
  r.MarkPositionLine = MarkPositionLine->isChecked();
  r.ShowCycleTime = ShowCycleTime->isChecked();
  r.MarkLineWidth = LineThickness->value();
  r.MarkColor = int32_t(markColour_);
  r.MarkPenStyle = uint8_t(std::max(0, PenStyleList->currentIndex()));
  storeBandSound(r);
  storeTrackingSound(r);
  storeLiveOptions(r);
}

// Rebuilds the sound bits from the boxes but keeps the tracking bit as it stands in the record,
// since storeTrackingSound is in charge of that one. The two can therefore run in either order.
void TGPSStatusForm::storeLiveOptions(TGPSConnectionRecord& r) {
  r.AutoSave = AutoSaveGroup->isChecked();
  r.AutoSavePoints = SaveFrequency->value();
  // Starts from the tracking bit alone, so a box that has been cleared also clears its bit.
  uint8_t sounds = r.Sounds & GsndTracking;
  if (PointSound->isChecked()) sounds |= GsndTripLogPoint;
  if (CoordinateSound->isChecked()) sounds |= GsndCoordinate;
  if (CrossingSound->isChecked()) sounds |= GsndCrossing;
  // The bit has the opposite sense of the box: a checked "just once" leaves GsndEveryCrossing out.
  if (!OnceSound->isChecked()) sounds |= GsndEveryCrossing;
  r.Sounds = sounds;
}

void TGPSStatusForm::storeTrackingSound(TGPSConnectionRecord& r) {
  // Clears the one bit and sets it again from the box; the other sounds pass through unchanged.
  r.Sounds = uint8_t((r.Sounds & ~GsndTracking) | (TrackingSound->isChecked() ? GsndTracking : 0));
}

void TGPSStatusForm::storeBandSound(TGPSConnectionRecord& r) {
  r.BandArrivalSounds = BandSounds->isChecked();
  r.BandArrivalTolerance = float(SecondsOfTolerance->value());
}

// Copies the record into the controls. The flag is essential here: without it the first changed
// box would call markOptionsChanged, which would write the other controls' old states into the
// very record being read.
void TGPSStatusForm::ShowSettings() {
  const TGPSConnectionRecord& r = GPSConnectionSettings;
  filling_ = true;
  setup_->ShowRecord(r);
  Interruption->setValue(r.ToleratedInterruption);
  // A stored mark outside the two entries shows as the first one.
  MarkerList->setCurrentIndex(r.PositionMark < 2 ? r.PositionMark : 0);
  MarkTimeLine->setChecked(r.MarkTimeLine);
  MarkPositionLine->setChecked(r.MarkPositionLine);
  ShowCycleTime->setChecked(r.ShowCycleTime);
  LineThickness->setValue(r.MarkLineWidth);
  markColour_ = uint32_t(r.MarkColor);
  BandSounds->setChecked(r.BandArrivalSounds);
  SecondsOfTolerance->setValue(double(r.BandArrivalTolerance));
  // Set directly, because toggled isn't sent when the box already had this state.
  SecondsOfTolerance->setEnabled(BandSounds->isChecked());
  TrackingSound->setChecked(r.Sounds & GsndTracking);
  PointSound->setChecked(r.Sounds & GsndTripLogPoint);
  CoordinateSound->setChecked(r.Sounds & GsndCoordinate);
  CrossingSound->setChecked(r.Sounds & GsndCrossing);
  OnceSound->setChecked(!(r.Sounds & GsndEveryCrossing));
  OnceSound->setEnabled(CrossingSound->isChecked());
  onceLabel_->setEnabled(CrossingSound->isChecked());
  AutoSaveGroup->setChecked(r.AutoSave);
  SaveFrequency->setValue(r.AutoSavePoints);
  // The line samples in the mark colour and thickness: plain painting.
  const int style = r.MarkPenStyle;
  // The samples are drawn in the mark's colour and width, so they are made anew each time.
  // Clearing the list changes its current index, which is why the stored style was read
  // beforehand.
  PenStyleList->clear();
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
  for (Qt::PenStyle s : styles) {
    QPixmap sample(80, 12);
    sample.fill(Qt::white);
    QPainter p(&sample);
    // The sample is 12 pixels high, so its line is held between 1 and 6 pixels: a stored width of
    // 40 is drawn as 6, and 0 as 1. The stored width itself isn't changed.
    p.setPen(QPen(ColorOfRef(markColour_), std::clamp(int(r.MarkLineWidth), 1, 6), s));
    p.drawLine(2, 6, 78, 6);
    // The painter must be finished before the pixmap is copied into an icon.
    p.end();
    PenStyleList->addItem(QIcon(sample), QString());
  }
  PenStyleList->setIconSize(QSize(80, 12));
  // The stored style is the position in the styles array above; 5 or more falls back to the solid
  // line.
  PenStyleList->setCurrentIndex(style < 5 ? style : 0);
  MarkColour->setColor(markColour_);
  enableSetupControls(r.ReceiverType);
  filling_ = false;
}

// Shows the panel for one receiver type and leaves the setup page to enable its own controls.
void TGPSStatusForm::enableSetupControls(int type) {
  NoSatellitePanel->setVisible(type == RTGarmin);
  setup_->EnableControls(type);
}

// Selects the type from code and calls the handler itself, so the defaults are applied even if
// setting the index sends no choice signal.
void TGPSStatusForm::ChooseReceiverType(int type) {
  ReceiverType->setCurrentIndex(type);
  receiverTypeChanged();
}

// The form is stored first, because ShowSettings at the end overwrites all controls from the
// record; edits not yet stored would be lost. In between, the defaults of the chosen type replace
// the settings they concern.
void TGPSStatusForm::receiverTypeChanged() {
  storeSettings(GPSConnectionSettings);
  ApplyReceiverTypeDefaults(GPSConnectionSettings, TGPSReceiverType(GPSConnectionSettings.ReceiverType));
  ShowSettings();
}

void TGPSStatusForm::interruptionChanged() {
  if (filling_) return;
  // Reaches the running receiver at once, if there is one. The receiver gets at least 1 second
  // even when the box says 0.
  if (TGPSReceiver* receiver = view_.Receiver()) receiver->SetToleratedInterruption(std::max(1, Interruption->value()));
}

// Writes the mark options into the shared record at once instead of waiting for the window to
// close. The fields and conversions match those in storeSettings and need to be changed together.
void TGPSStatusForm::markOptionsChanged() {
  if (filling_) return;
  TGPSConnectionRecord& r = GPSConnectionSettings;
  r.MarkTimeLine = MarkTimeLine->isChecked();
  r.MarkPositionLine = MarkPositionLine->isChecked();
  r.ShowCycleTime = ShowCycleTime->isChecked();
  r.PositionMark = uint8_t(std::max(0, MarkerList->currentIndex()));
  r.MarkLineWidth = LineThickness->value();
  r.MarkColor = int32_t(markColour_);
  r.MarkPenStyle = uint8_t(std::max(0, PenStyleList->currentIndex()));
}

void TGPSStatusForm::selectPort(int port) { setup_->SelectPort(port); }

// ---- Receiver pages ----------------------------------------------------------------

void TGPSStatusForm::showStatus(const QString& text) { StatusLabel->setText(text); }

// A position means there is a fix, so the clock warning goes. The heading is stored before
// update(), since the box reads it through its reference when it paints.
void TGPSStatusForm::showPosition(const GPSPositionTexts& texts, double heading) {
  ClocksWarning->hide();
  positionLabels_->ShowTexts(texts);
  heading_ = heading;
  HeadingBox->update();
}

// Only the warning returns; the last position's texts stay on their page.
void TGPSStatusForm::showNoFix() { ClocksWarning->show(); }

void TGPSStatusForm::showChannelSummary(const QStringList& lines) { satellites_->ShowChannelSummary(lines); }

std::vector<SkyPlotDot> TGPSStatusForm::SkyDots() const { return satellites_->SkyPlot->Dots(); }

bool TGPSStatusForm::rawDataPageActive() const { return Pages->currentWidget() == DiagnosticsPage; }

void TGPSStatusForm::showRawData(const QStringList& lines) { rawDataView_->ShowLines(lines); }

// The satellite data is out of date once tracking ends, and without a fix the clock page has to
// warn again.
void TGPSStatusForm::trackingStopped() {
  satellites_->Clear();
  ClocksWarning->show();
}

void TGPSStatusForm::showActionCaptions(const GPSActionCaption& tracking, const GPSActionCaption& logging) {
  // The button copied the action's caption when it was made and doesn't follow it, so both are
  // set. The same holds for the logging pair and its enabled state.
  TrackingAction->setText(tracking.Text);
  TrackingButton->setText(tracking.Text);
  LoggingAction->setText(logging.Text);
  LoggingAction->setEnabled(logging.Enabled);
  LoggingButton->setText(logging.Text);
  LoggingButton->setEnabled(logging.Enabled);
  // A playback that ends by itself gives the command its caption back too.
  UpdatePlaybackActionCaption();
}

// ---- Clocks ---------------------------------------------------------------------------

GPSSynchSettings TGPSStatusForm::synchSettings() const {
  // Reads the choices on the Clocks page. If plan 2 of 3 was shown and just 2 plans remain, the
  // numbers may have shifted, and the result names plan -1 instead of another plan.
  GPSSynchSettings s;
  // Plans are added at the end: the shown one keeps its index until a plan
  // is removed.
  s.Plan = NetworkTimingPlans().size() >= shownPlanCount_ ? shownPlan_ : -1;
  // Taken from the remembered UTC time and not from the edit box, which shows a stand-by time when
  // no cycle start is known.
  s.CycleStart = shownCycleStart_;
  s.Artery = std::max(0, ArteryList->currentIndex());
  s.Intersection = std::max(0, IntersectionList->currentIndex());
  s.PhaseStart = std::max(0, PhaseList->currentIndex());
  s.Movement = std::max(0, MovementList->currentIndex());
  // Directions are stored as 4 to 7: Eastbound is entry 2 in the list and gives 6.
  // showSynchSettings subtracts the 4 again.
  s.Direction = std::max(0, DirectionList->currentIndex()) + 4;
  return s;
}

// Refills the artery and intersection lists. With fromPlan it also loads the plan's other choices
// and notes which plan is shown; without it those stay as the user left them. Does nothing when
// there are no plans.
void TGPSStatusForm::showSynchSettings(bool fromPlan) {
  if (NetworkTimingPlans().empty()) return;
  const NetworkTimingPlanRecord& plan = CurrentPlan();
  // The earlier state is put back at the end, so a caller that is itself filling stays protected.
  const bool was = filling_;
  filling_ = true;
  int artery = plan.SynchronizedArtery, node = plan.SynchronizedIntersection;
  if (fromPlan) {
    shownPlan_ = CurrentPlanIndex();
    shownPlanCount_ = NetworkTimingPlans().size();
    // Values outside the list fall back to the recommended entry, red, for the phase, and to the
    // first entry for movement and direction.
    PhaseList->setCurrentIndex(plan.SynchronizedIndication < 4 ? plan.SynchronizedIndication : 3);
    MovementList->setCurrentIndex(plan.SynchronizedMovement < 4 ? plan.SynchronizedMovement : 0);
    DirectionList->setCurrentIndex(plan.SynchronizedDirection >= 4 && plan.SynchronizedDirection <= 7
                                       ? plan.SynchronizedDirection - 4
                                       : 0);
    shownCycleStart_ = plan.SignalCycleStartTime;
    showCycleStart(shownCycleStart_);
  }
  // Read before the lists are cleared, which would leave both at -1.
  const int previousArtery = ArteryList->currentIndex(), previousNode = IntersectionList->currentIndex();
  fillArteries();
  if (artery < 0 || artery >= ArteryList->count()) artery = 0;
  // With no artery the count is 0 and the lower bound gives -1, which means no selection.
  ArteryList->setCurrentIndex(std::min(ArteryList->count() - 1, std::max(artery, previousArtery)));
  if (node < 0) node = 0;
  fillIntersections(std::max(node, previousNode));
  filling_ = was;
}

void TGPSStatusForm::fillArteries() {
  ArteryList->clear();
  ForEachArterialFrame([this](TDiagramForm* w) { ArteryList->addItem(w->Caption); });
}

// Lists the intersections of the chosen artery by walking its linked chain, then selects the
// wanted position. With 4 intersections a keep of 5 becomes 0. Callers must have set the artery
// first.
void TGPSStatusForm::fillIntersections(int keep) {
  IntersectionList->clear();
  // The list counts from 0 and the lookup from 1, so entry 0 asks for diagram 1.
  if (TDiagramForm* w = StrictArterialFrameAt(ArteryList->currentIndex() + 1))
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      IntersectionList->addItem(IntersectionDisplayName(n->Parameters()));
  if (keep >= IntersectionList->count()) keep = 0;
  IntersectionList->setCurrentIndex(IntersectionList->count() ? keep : -1);
  // A synchronization needs both an artery and an intersection, so either list being empty
  // disables the button.
  SynchronizeNow->setEnabled(ArteryList->currentIndex() >= 0 && IntersectionList->currentIndex() >= 0);
}

// A time of 0 means that none is known. In that case, or if the conversion to local time fails,
// the box shows a stand-by time and its label is greyed to say so.
void TGPSStatusForm::showCycleStart(TDateTime utc) {
  TDateTime local = 0;
  const bool shown = utc != 0.0 && UTCToLocalTime(utc, local);
  if (shown) shownCycleStart_ = utc;
  const bool was = filling_;
  filling_ = true;
  // Fixed at the first call, so the stand-by time stays the same however often the page is
  // refreshed.
  static const QDateTime firstShown = QDateTime::currentDateTime();
  CycleStartEdit->setDateTime(shown ? DateTimeToQDateTime(local, Qt::LocalTime) : firstShown);
  CycleStartLabel->setEnabled(shown);
  filling_ = was;
}

// Writes the user's time straight into the current plan, converted from the local time shown to
// the UTC that is stored. Changes made by showCycleStart are stopped by filling_.
void TGPSStatusForm::cycleStartEdited() {
  if (filling_ || NetworkTimingPlans().empty()) return;
  const QDateTime local = CycleStartEdit->dateTime();
  const TDateTime utc = LocalTimeToUTC(QDateTimeToDateTime(local));
  CurrentPlan().SignalCycleStartTime = utc;
  shownCycleStart_ = utc;
  // What the box shows is now a real cycle start, no longer a stand-by time.
  CycleStartLabel->setEnabled(true);
  MarkDocumentChanged(DCPlans);
}

// ---- The trip list -----------------------------------------------------------------

QTreeWidgetItem* TGPSStatusForm::rowOf(const TTripLog* log) const {
  // Searches from the top because sorting and dragging move rows, so no row number could be
  // remembered. Null when the log isn't listed.
  for (int i = 0; i < TripList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TripList->topLevelItem(i);
    if (item->data(CName, LogRole).value<void*>() == log) return item;
  }
  return nullptr;
}

// Writes all columns of one row from its log. Callers set filling_ around it, because every text
// and the check state raise itemChanged.
void TGPSStatusForm::fillRow(QTreeWidgetItem* item, TTripLog* log) {
  const TTripListRow row = TripListRowOf(log);
  item->setData(CName, LogRole, QVariant::fromValue<void*>(log));
  item->setText(CName, log->DisplayName());
  item->setText(CDate, row.Date);
  item->setText(CTime, row.Time);
  item->setText(CDay, row.DayName);
  // The number is kept beside the shown text under the same role that holds the pointer in the
  // name column; logOfRow therefore reads the name column only.
  item->setData(CDay, LogRole, row.DayNumber);
  item->setText(CType, row.TypeText);
  item->setText(CPeriod, row.PeriodText);
  item->setData(CPeriod, LogRole, row.Period);
  item->setText(CDuration, log->DurationText());
  item->setText(CSize, QString::number(log->Points.size()));
  item->setTextAlignment(CSize, Qt::AlignRight | Qt::AlignVCenter);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  // The box belongs to the current plan, so it has to be set again when another plan comes up.
  item->setCheckState(CName, log->AppliesToTimingPlan(CurrentPlanIndex()) ? Qt::Checked : Qt::Unchecked);
  const QColor colour = ColorOfRef(log->DisplayColor());
  for (int c = 0; c < TripColumnCount; ++c) item->setForeground(c, colour);
}

// A log that already has a row gets it rewritten, so adding twice makes no second row. A new item
// appends itself to the list, which then owns it.
void TGPSStatusForm::addTripRow(TTripLog* log, bool showRow) {
  filling_ = true;
  QTreeWidgetItem* item = rowOf(log);
  if (!item) item = new QTreeWidgetItem(TripList);
  fillRow(item, log);
  filling_ = false;
  if (showRow) TripList->scrollToItem(item);
}

// Does nothing for a log that isn't listed. The flag is restored, not cleared, so this can run
// inside another filling step.
void TGPSStatusForm::refreshTripRow(TTripLog* log) {
  if (QTreeWidgetItem* item = rowOf(log)) {
    const bool was = filling_;
    filling_ = true;
    fillRow(item, log);
    filling_ = was;
  }
}

// Deleting an item also takes it out of the list, and for a log without a row the delete of null
// has no effect. The log itself isn't touched.
void TGPSStatusForm::removeTripRow(TTripLog* log) { delete rowOf(log); }

void TGPSStatusForm::clearTripList() { TripList->clear(); }

void TGPSStatusForm::showMicrophoneLevel(int level) { MicLevel->setValue(std::clamp(level, 0, 100)); }

// Brings the boxes in line with the current plan; with filling_ set, tripCheckChanged isn't called
// and no command results.
void TGPSStatusForm::checkTripLogsOfCurrentPlan() {
  filling_ = true;
  for (int i = 0; i < TripList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TripList->topLevelItem(i);
    if (auto* log = static_cast<TTripLog*>(item->data(CName, LogRole).value<void*>()))
      item->setCheckState(CName, log->AppliesToTimingPlan(CurrentPlanIndex()) ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

// ---- The trip list's commands -------------------------------------------------------

std::vector<TTripLog*> TGPSStatusForm::CollectSelectedTripLogs(bool allWhenNoneSelected, bool singleSuffices) const {
  // Passes the rows from top to bottom, so the logs come in the order the user sees. The selection
  // rules are in the free function, which needs wl:: because this method hides its name.
  std::vector<TripListRowState> rows;
  for (int i = 0; i < TripList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TripList->topLevelItem(i);
    rows.push_back({logOfRow(item), item->isSelected()});
  }
  return wl::CollectSelectedTripLogs(rows, allWhenNoneSelected, singleSuffices);
}

// The first selected log counts; without a selection it is the focused row's, and null if there is
// none either.
TTripLog* TGPSStatusForm::selectedOrFocusedLog() const {
  const std::vector<TTripLog*> selected = CollectSelectedTripLogs(false, true);
  return selected.empty() ? logOfRow(TripList->currentItem()) : selected.front();
}

// Creates the commands once and puts the same action objects into the menus and on the list's
// keys, so enabling or renaming one shows everywhere. What depends on the selection is left to
// PrepareTripMenu.
void TGPSStatusForm::makeTripActions() {
  auto action = [this](const char* caption, const char* shortcut = nullptr) {
    auto* a = new QAction(QString::fromLatin1(caption), this);
    if (shortcut) {
      a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
      // The list's own keys: they act while the list has the focus.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      // A shortcut of this kind works only where its action has been added to a widget, and that
      // widget is the list.
      TripList->addAction(a);
    }
    return a;
  };
  // Each command runs through the main window's runner.
  auto run = [this](QAction* a, std::function<void()> command) {
    // The command is copied into the connection, so it outlasts this function. It collects the
    // selection when it runs, not now.
    connect(a, &QAction::triggered, this, [this, command] { view_.Run(command); });
  };
  DownloadAction = action("&Download Trips");
  PlaybackAction = action("&Playback Trip Log");
  RenameAction = action("&Rename Trip");
  PropertiesAction = action("&Properties...", "Alt+Return");
  DetailsAction = action("&View Details Table");
  FilterAction = action("&Filter Points...");
  ImportAction = action("&Import Trip Log...");
  ExportAction = action("&Export Trip Log...");
  SaveTripLogAction = action("Save Trip Log");
  CheckAllAction = action("&Check All");
  UncheckAllAction = action("&Uncheck All");
  ToggleAllAction = action("&Toggle All", "Ctrl+A");
  CutAction = action("Cut", "Ctrl+X");
  CopyKmlAction = action("Copy as Google &KML", "Ctrl+C");
  // Ctrl+G stays with the tracking command of the same window.
  CopyGpxAction = action("Copy as &GPX");
  PasteAction = action("&Paste", "Ctrl+V");
  DeleteAction = action("&Delete", "Del");
  DeleteAllAction = action("Delete &All Trips");
  JoinAction = action("&Join Trip Logs");

  run(DownloadAction, [this] { view_.DownloadTrips(); });
  connect(PlaybackAction, &QAction::triggered, this, [this] { view_.Run([this] { playbackClick(); }); });
  connect(RenameAction, &QAction::triggered, this, [this] {
    const std::vector<TTripLog*> logs = CollectSelectedTripLogs(false, true);
    // Just opens the editor on the first selected row. The rename itself runs later, when the
    // delegate hands over the typed text.
    if (QTreeWidgetItem* item = logs.empty() ? nullptr : rowOf(logs.front())) TripList->editItem(item, CName);
  });
  // Used by both the menu command and the double click.
  auto properties = [this] {
    if (TTripLog* log = selectedOrFocusedLog()) view_.Run([this, log] { EditTripLogProperties(*log, this); });
  };
  connect(PropertiesAction, &QAction::triggered, this, properties);
  // A double click on a check box toggles it; it opens nothing.
  connect(TripList, &QTreeWidget::itemPressed, this, [this] { lastClickToggled_ = false; });
  // Pressing clears the flag, a toggled box sets it, and the double click then looks at it, so the
  // properties open only when the click changed no box.
  connect(TripList, &QTreeWidget::itemDoubleClicked, this, [this, properties](QTreeWidgetItem*, int) {
    if (!lastClickToggled_) properties();
  });
  run(DetailsAction, [this] {
    for (TTripLog* log : CollectSelectedTripLogs(false, true)) ShowTripLogDetailsTable(*log);
  });
  run(FilterAction, [this] {
    // The limits are asked for once and used for all logs. Cancel ends the command before any log
    // is filtered; with no selection the whole list is taken.
    if (!EditFilterParameters(this)) return;
    for (TTripLog* log : CollectSelectedTripLogs(true, true)) FilterSuspiciousPoints(*log, this);
  });
  run(ImportAction, [] { ImportTripLogs(); });
  run(ExportAction, [this] {
    std::vector<TTripLog*> logs = CollectSelectedTripLogs(false, true);
    // Without a selection the focused row is exported.
    if (logs.empty())
      if (TTripLog* focused = logOfRow(TripList->currentItem())) logs.push_back(focused);
    ExportTripLogs(logs, CollectSelectedTripLogs(true, true));
  });
  run(SaveTripLogAction, [this] { SaveTripLogTables(CollectSelectedTripLogs(false, true)); });
  run(CheckAllAction, [this] { SetTripLogsApplyToCurrentPlan(CollectSelectedTripLogs(true, false), true); });
  run(UncheckAllAction, [this] { SetTripLogsApplyToCurrentPlan(CollectSelectedTripLogs(true, false), false); });
  run(ToggleAllAction, [this] { ToggleTripLogsOfCurrentPlan(CollectSelectedTripLogs(true, false)); });
  // Cut and Delete make the same call and differ in the last argument alone.
  run(CutAction, [this] { TripLogs().RemoveTripLogs(CollectSelectedTripLogs(false, true), true); });
  run(CopyKmlAction, [this] { TripLogs().CopyToClipboard(CollectSelectedTripLogs(false, true), TMKml); });
  run(CopyGpxAction, [this] { TripLogs().CopyToClipboard(CollectSelectedTripLogs(false, true), TMGpx); });
  run(PasteAction, [] { TripLogs().PasteFromClipboard(); });
  // Connected directly instead of through run(), so the focus is checked before the command
  // reaches the runner.
  connect(DeleteAction, &QAction::triggered, this, [this] {
    // Not while a name is being edited: the key belongs to the edit box.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->parentWidget() == TripList->viewport()) return;
    view_.Run([this] { TripLogs().RemoveTripLogs(CollectSelectedTripLogs(false, true), false); });
  });
  run(DeleteAllAction, [] { DeleteAllTripLogsCommand(); });
  run(JoinAction, [this] {
    const std::vector<TTripLog*> logs = CollectSelectedTripLogs(false, false);
    // Joining needs exactly two logs, passed in the order of their rows.
    if (logs.size() == 2) JoinTripLogs(logs[0], logs[1]);
  });

  TypeMenu = new QMenu(QStringLiteral("Trip Log T&ype"), this);
  auto* types = new QActionGroup(TypeMenu);
  const char* const typeCaptions[] = {"&Neither", "&Before", "&After", "A&typical"};
  // The tag is both the value the command sets and the data by which PrepareTripMenu finds the
  // entry to check, so the captions must stay in the order of the type numbers.
  for (int tag = 0; tag < 4; ++tag) {
    QAction* a = TypeMenu->addAction(QString::fromLatin1(typeCaptions[tag]));
    a->setCheckable(true);
    a->setData(tag);
    types->addAction(a);
    run(a, [this, tag] { SetTripLogsType(CollectSelectedTripLogs(false, true), tag); });
  }
  PeriodMenu = new QMenu(QStringLiteral("Trip Log Per&iod"), this);
  auto* periods = new QActionGroup(PeriodMenu);
  for (int tag = 0; tag <= 20; ++tag) {
    // Gives the 21 periods one key each: tags 0 to 8 take 1 to 9, tag 9 takes A and tag 20 takes
    // L.
    const QChar key = tag < 9 ? QChar(u'1' + tag) : QChar(u'A' + (tag - 9));
    QAction* a = PeriodMenu->addAction(QStringLiteral("&%1. %2").arg(key).arg(TripLogPeriodText(tag)));
    a->setCheckable(true);
    a->setData(tag);
    periods->addAction(a);
    run(a, [this, tag] { SetTripLogsPeriod(CollectSelectedTripLogs(false, true), tag); });
  }
  CycleStartMenu = new QMenu(QStringLiteral("Signal Cycle Start Time"), this);
  VisibilityMenu = new QMenu(QStringLiteral("Visible in Timing Plan"), this);
  VisibleAllAction = VisibilityMenu->addAction(QStringLiteral("&All"));
  // The tags 1, 0 and 2 are compared with CommonTripLogApplicability in PrepareTripMenu, so they
  // follow its values and not the menu's order.
  VisibleAllAction->setData(1);
  VisibleNoneAction = VisibilityMenu->addAction(QStringLiteral("&None"));
  VisibleNoneAction->setData(0);
  VisibleSelectedMenu = VisibilityMenu->addMenu(QStringLiteral("&Selected"));
  VisibleSelectedMenu->menuAction()->setData(2);
  for (QAction* a : {VisibleAllAction, VisibleNoneAction, VisibleSelectedMenu->menuAction()}) a->setCheckable(true);
  // "Selected" gets no command of its own: it opens a submenu whose entries PrepareTripMenu builds
  // from the plans.
  for (QAction* a : {VisibleAllAction, VisibleNoneAction}) {
    const int tag = a->data().toInt();
    run(a, [this, tag] { SetTripLogsApplicability(CollectSelectedTripLogs(false, true), tag); });
  }
  CopyMenu = new QMenu(QStringLiteral("Copy"), this);
  CopyMenu->addAction(CopyKmlAction);
  CopyMenu->addAction(CopyGpxAction);

  TripMenu = new QMenu(this);
  TripMenu->addActions({TrackingAction, LoggingAction, DownloadAction, PlaybackAction});
  TripMenu->addSeparator();
  TripMenu->addAction(RenameAction);
  TripMenu->addMenu(TypeMenu);
  TripMenu->addMenu(PeriodMenu);
  TripMenu->addMenu(CycleStartMenu);
  TripMenu->addSeparator();
  TripMenu->addActions({PropertiesAction, DetailsAction, FilterAction});
  TripMenu->addSeparator();
  TripMenu->addActions({ImportAction, ExportAction, SaveTripLogAction});
  TripMenu->addSeparator();
  TripMenu->addMenu(VisibilityMenu);
  TripMenu->addSeparator();
  TripMenu->addActions({CheckAllAction, UncheckAllAction, ToggleAllAction});
  TripMenu->addSeparator();
  TripMenu->addAction(CutAction);
  TripMenu->addMenu(CopyMenu);
  TripMenu->addActions({PasteAction, DeleteAction, DeleteAllAction, JoinAction});
  TripList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TripList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Prepared before it opens, because clipboard, logging and plans can change without the
    // selection changing.
    PrepareTripMenu();
    TripMenu->popup(TripList->viewport()->mapToGlobal(pos));
  });
  // The keys follow the selection.
  connect(TripList, &QTreeWidget::itemSelectionChanged, this, [this] { PrepareTripMenu(); });
  // No selection change has happened yet, so the first state is set here.
  PrepareTripMenu();
}

// Enables and checks the commands for the present selection. It runs on every selection change as
// well as before the menu opens, since a disabled action also ignores its shortcut.
void TGPSStatusForm::PrepareTripMenu() {
  const bool any = TripList->topLevelItemCount() > 0;
  const int selected = int(TripList->selectedItems().size());
  for (QAction* a : {CheckAllAction, UncheckAllAction, DeleteAllAction}) a->setEnabled(any);
  for (QAction* a : {CutAction, RenameAction, CopyKmlAction, CopyGpxAction, PropertiesAction, DetailsAction,
                     SaveTripLogAction,                     TypeMenu->menuAction(), PeriodMenu->menuAction(), CycleStartMenu->menuAction(),
                     VisibilityMenu->menuAction(), CopyMenu->menuAction()})
    a->setEnabled(selected > 0);
  // Text of any kind enables Paste; whether it holds a trip log is left to the command.
  PasteAction->setEnabled(clipboard().hasFormat(QString::fromLatin1(TripLogClipboardFormat)) ||
                          !clipboard().text().isEmpty());
  JoinAction->setEnabled(selected == 2);
  const TTripLogCollection& logs = TripLogs();
  // While a log plays the command means stop and stays available whatever is selected. Otherwise
  // it needs one selected log, with neither logging nor a download under way.
  PlaybackAction->setEnabled(logs.IsPlayingBack() || (selected == 1 && !logs.Logging && !IsReceiverDownloading()));
  UpdatePlaybackActionCaption();

  const std::vector<TTripLog*> chosen = CollectSelectedTripLogs(false, true);
  // The values shared by the chosen logs; below, an entry is checked when its tag equals the
  // shared value.
  const int type = CommonTripLogType(chosen), period = CommonTripLogPeriod(chosen),
            applicability = CommonTripLogApplicability(chosen);
  for (QAction* a : TypeMenu->actions()) a->setChecked(a->data().toInt() == type);
  for (QAction* a : PeriodMenu->actions()) a->setChecked(a->data().toInt() == period);
  for (QAction* a : {VisibleAllAction, VisibleNoneAction, VisibleSelectedMenu->menuAction()})
    a->setChecked(a->data().toInt() == applicability);

  std::vector<const TApplicableTimingPlans*> sets;
  // The pointers lead into the logs and the list of them is local, so it serves the building of
  // the menus only. The entries collect the selection again when clicked.
  for (TTripLog* log : chosen) sets.push_back(&log->Plans);
  BuildTimingPlanMenu(
      VisibleSelectedMenu, &sets,
      [this](int plan) {
        view_.Run([this, plan] {
          const std::vector<TTripLog*> logs = CollectSelectedTripLogs(false, true);
          // An entry adds its plan unless all selected logs have it. If two of three logs have the
          // plan, the click adds it to the third, and the next click removes it from all three.
          const bool all = std::all_of(logs.begin(), logs.end(), [plan](TTripLog* l) { return l->Plans.Contains(plan); });
          SetTripLogsPlan(logs, plan, !all);
        });
      },
      QStringLiteral("The trip log(s) applies to, and is visible in, this timing plan"));
  const QString original = QStringLiteral("As Originally Recorded");
  // The tag goes on as tag + 1, so tag 0 is passed as 1.
  BuildTimingPlanMenu(
      CycleStartMenu, &sets,
      [this](int tag) { view_.Run([this, tag] { SetTripLogsCycleStart(CollectSelectedTripLogs(false, true), tag + 1); }); },
      QStringLiteral("Set the trip log(s) Signal Cycle Start Time to this timing plan's"), &original);
  // This is a position in the menu, so it depends on the order in which the entries were just
  // built. A number that matches no position leaves them all unchecked.
  const int checkedItem = CheckedCycleStartItem(chosen);
  const QList<QAction*> items = CycleStartMenu->actions();
  for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == checkedItem);
}

// Setting the column it already has makes the list sort again in the present order. The flag keeps
// the moves from being taken for user edits.
void TGPSStatusForm::SortTripList() {
  const bool was = filling_;
  filling_ = true;
  TripList->setSortColumn(TripList->sortColumn());
  filling_ = was;
}

void TGPSStatusForm::UpdatePlaybackActionCaption() {
  // The designed caption, with "Stop " in front while a log plays back.
  static const QString caption = QStringLiteral("&Playback Trip Log");
  // Built from the fixed caption and not from the action's present text, so repeated calls can't
  // pile up the prefix: "Stop &Playback Trip Log" goes back to "&Playback Trip Log".
  PlaybackAction->setText(TripLogs().IsPlayingBack() ? QStringLiteral("Stop ") + caption : caption);
}

// Stops a running playback, which is what a null log means, or starts the selected log. The
// conditions of PrepareTripMenu are tested again because logging or a download may have begun
// since. The caption is renewed in either case.
void TGPSStatusForm::playbackClick() {
  TTripLogCollection& logs = TripLogs();
  if (logs.IsPlayingBack())
    logs.PlayTripLog(nullptr);
  else if (!logs.Logging && !IsReceiverDownloading())
    if (TTripLog* log = selectedOrFocusedLog()) logs.PlayTripLog(log);
  UpdatePlaybackActionCaption();
}

// Moves the selected rows in front of the target, or to the end when there is none. With rows A B
// C D E, dropping B and D on E gives A C B D E.
void TGPSStatusForm::MoveSelectedTripRows(QTreeWidgetItem* target) {
  // The target would itself be taken out below and could no longer mark a place.
  if (target && target->isSelected()) return;
  QList<QTreeWidgetItem*> moving;
  // Collected from the top and not through selectedItems(), so the moved rows keep their order.
  for (int i = 0; i < TripList->topLevelItemCount(); ++i)
    if (TripList->topLevelItem(i)->isSelected()) moving.append(TripList->topLevelItem(i));
  if (moving.isEmpty()) return;
  const bool was = filling_;
  filling_ = true;
  // Taking a row out doesn't delete it. Its number is looked up each time, since every removal
  // shifts the rows below.
  for (QTreeWidgetItem* item : moving) TripList->takeTopLevelItem(TripList->indexOfTopLevelItem(item));
  // Found after the removal: in the example E has moved from 4 to 2, and 2 is the place to insert.
  const int at = target ? TripList->indexOfTopLevelItem(target) : TripList->topLevelItemCount();
  TripList->insertTopLevelItems(at, moving);
  // Rows that are taken out lose their selection, so it is given back.
  for (QTreeWidgetItem* item : moving) item->setSelected(true);
  filling_ = was;
}

// Handles drops that come from the list itself; drops from elsewhere go on to the normal handling.
bool TGPSStatusForm::eventFilter(QObject* watched, QEvent* event) {
  if (TripList && watched == TripList->viewport() && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->source() == TripList) {
      MoveSelectedTripRows(TripList->itemAt(drop->position().toPoint()));
      // The rows are already in place. A reported move would let the view remove the dragged rows
      // afterwards, so the drop is accepted with no action.
      drop->setDropAction(Qt::IgnoreAction);
      drop->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace wl
