/*
 * Builds the collector's tabbed window and ties it to the module. The window copies its controls
 * into the settings record and the module's voice fields when asked, and the module calls back to
 * show status, position, satellites, raw data and spots. Marking from the window runs through one
 * action, whether it comes from the button, the shortcut or another key. A file name goes from the
 * edit to the coordinates object, which merges when the edit is left. The constructor makes the
 * controls before it registers with the module, and the destructor withdraws the registration.
 */
#include "collector/ui/plotwickform.h"

#include "controls/ui/customcontrols.h"
#include "gps/gpsreceiver.h"
#include "gps/ui/receiverpages.h"
#include "platform/services.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace wl {

namespace {

// The pages' help contexts, in page order; the coordinates page has the
// window's.
constexpr int PageHelpContexts[] = {CollectorHelpContext, 197, 198, 201, 202, 210};

// The values are tab indexes, so their order must follow the addTab calls in the constructor as
// well as PageHelpContexts. PDiagnostics is 5, the sixth tab, whose help context is 210.
enum Page { PCoordinates, PPosition, PSatellites, POptions, PSetup, PDiagnostics };

}  // namespace

// Draws the icon for one of the module's image numbers on a transparent 16 by 16 pixmap; an
// unknown number gives an empty picture.
QIcon CollectorImage(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case MarkSpotImage: {
      // A map pin.
      p.setPen(QPen(QColor(0x80, 0, 0), 1));
      p.setBrush(QColor(0xD0, 0x20, 0x20));
      QPainterPath pin;
      // The outline starts at the tip (8, 15), curves up the left side to the top at (8, 1.5) and
      // returns down the right side to the tip.
      pin.moveTo(8, 15);
      pin.cubicTo(2, 8, 3, 1.5, 8, 1.5);
      pin.cubicTo(13, 1.5, 14, 8, 8, 15);
      p.drawPath(pin);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 6), 2, 2);
      break;
    }
    case StartTrackingImage: {
      p.setPen(QPen(QColor(0, 0x60, 0), 1));
      p.setBrush(QColor(0x20, 0xB0, 0x20));
      const QPointF play[] = {{4, 2}, {14, 8}, {4, 14}};
      p.drawPolygon(play, 3);
      break;
    }
    case StopTrackingImage:
      p.setPen(QPen(QColor(0x60, 0, 0), 1));
      p.setBrush(QColor(0xC0, 0x20, 0x20));
      p.drawRect(QRectF(3, 3, 10, 10));
      break;
    default: break;
  }
  // Painting has to end before the pixmap is copied into the icon.
  p.end();
  return QIcon(pixmap);
}

TPlotwickForm::TPlotwickForm(TGSPModule& module, QWidget* parent) : QWidget(parent), module_(module) {
  setObjectName(QStringLiteral("PlotwickForm"));
  setWindowTitle(QStringLiteral("Collect GPS Coordinates"));

  ToggleGPSConnection = new QAction(CollectorImage(StartTrackingImage), QStringLiteral("&Start GPS Tracking"), this);
  EditAddMeasurement = new QAction(CollectorImage(MarkSpotImage), QStringLiteral("&Mark Spot"), this);
  EditAddMeasurement->setToolTip(QStringLiteral("Add current GPS position to file"));
  EditAddMeasurement->setStatusTip(QStringLiteral("Add current GPS position to file"));
  EditAddMeasurement->setShortcut(QKeySequence(Qt::Key_Insert));
  // An action's shortcut works only once the action belongs to a widget; the buttons below merely
  // trigger the actions and do not supply that.
  addAction(ToggleGPSConnection);
  addAction(EditAddMeasurement);
  connect(ToggleGPSConnection, &QAction::triggered, this, [this] { module_.ToggleGPSConnectionExecute(); });
  connect(EditAddMeasurement, &QAction::triggered, this, [this] { module_.EditAddMeasurementExecute(); });

  auto* layout = new QVBoxLayout(this);
  Pages = new QTabWidget;
  Pages->addTab(CoordinatesPage = makeCoordinates(), QStringLiteral("Coordinates File"));
  PositionPage = new QWidget;
  auto* position = new QVBoxLayout(PositionPage);
  StatusLabel = new QLabel;
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  position->addWidget(StatusLabel);
  position->addWidget(Position = new TGPSPositionLabels);
  position->addStretch(1);
  Pages->addTab(PositionPage, QStringLiteral("Position"));
  // The page gets a function and not a pointer, because the receiver can be replaced while the
  // window is open.
  Pages->addTab(SatellitesPage = Satellites = new TGPSSatellitesPage([this] { return module_.Receiver(); }),
                QStringLiteral("Satellites"));
  Pages->addTab(OptionsPage = makeOptions(), QStringLiteral("Options"));
  Pages->addTab(SetupPage = Setup = new TGPSSetupPage(32, "COM%2d"), QStringLiteral("Setup"));
  connect(Setup, &TGPSSetupPage::receiverTypeChosen, this,
          [this] { GPSReceiverTypeChange(Setup->ReceiverType->currentIndex()); });
  DiagnosticsPage = new QWidget;
  auto* diagnostics = new QVBoxLayout(DiagnosticsPage);
  auto* rawCaption = new QLabel(QStringLiteral("Raw Data on Connected Serial Port:"));
  diagnostics->addWidget(rawCaption);
  diagnostics->addWidget(RawData = new TRawDataView, 1);
  rawCaption->setBuddy(RawData);
  Pages->addTab(DiagnosticsPage, QStringLiteral("Diagnostics"));
  layout->addWidget(Pages, 1);
  // Raw data is drawn only while its page is in front, so turning to the page has to fetch the
  // current lines.
  connect(Pages, &QTabWidget::currentChanged, this, [this] { showRawData(); });

  auto* buttons = new QHBoxLayout;
  ToggleButton = new QPushButton(CollectorImage(StartTrackingImage), ToggleGPSConnection->text());
  HelpButton = new QPushButton(QStringLiteral("Help"));
  MarkSpotButton = new QPushButton(CollectorImage(MarkSpotImage), EditAddMeasurement->text());
  MarkSpotButton->setToolTip(EditAddMeasurement->toolTip());
  connect(ToggleButton, &QPushButton::clicked, ToggleGPSConnection, &QAction::trigger);
  connect(MarkSpotButton, &QPushButton::clicked, EditAddMeasurement, &QAction::trigger);
  connect(HelpButton, &QPushButton::clicked, this, [this] { helpViewer().showContext(HelpContext()); });
  buttons->addWidget(ToggleButton);
  buttons->addWidget(HelpButton);
  buttons->addStretch(1);
  buttons->addWidget(MarkSpotButton);
  layout->addLayout(buttons);
  // These three controls pass their key presses through eventFilter, which can mark a spot from
  // them.
  for (QObject* o : std::initializer_list<QObject*>{MarkSpotButton, CoordinatesMemo, RawData}) o->installEventFilter(this);

  resize(540, 440);
  // FormCreate.
  Pages->setCurrentIndex(PCoordinates);
  // From here on the module may call back into the window, so the controls must exist by now.
  // Settings are read with false because the controls do not hold them yet and would otherwise
  // overwrite the record. ShowSettings comes before the status call, which may read the
  // tracking-sound box.
  module_.SetWindow(this);
  module_.ReadSettings(false);
  ShowSettings();
  VoiceGroup->setEnabled(module_.SpeechAvailable());
  module_.UpdateVoiceRecognition();
  module_.UpdateConnectionAction();
  module_.ShowReceiverStatus();
}

TPlotwickForm::~TPlotwickForm() {
  // Another window may have registered since; its registration is left alone. Otherwise the module
  // would keep a pointer to a destroyed window.
  if (module_.Window() == this) module_.SetWindow(nullptr);
}

QWidget* TPlotwickForm::makeCoordinates() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  CoordinatesMemo = new QPlainTextEdit;
  CoordinatesMemo->setObjectName(QStringLiteral("CoordinatesMemo"));
  // The memo only mirrors the module's lines; text typed here would reach no file.
  CoordinatesMemo->setReadOnly(true);
  layout->addWidget(CoordinatesMemo, 0, 0, 1, 2);
  auto* caption = new QLabel(QStringLiteral("Save (or Append) GPS Coordinates to File:"));
  layout->addWidget(caption, 1, 0, 1, 2);
  CoordFileName = new QLineEdit;
  CoordFileName->setObjectName(QStringLiteral("CoordFileName"));
  caption->setBuddy(CoordFileName);
  layout->addWidget(CoordFileName, 2, 0);
  BrowseFileBtn = new QPushButton(QStringLiteral("..."));
  BrowseFileBtn->setFixedWidth(BrowseFileBtn->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
  layout->addWidget(BrowseFileBtn, 2, 1);
  // textEdited reports the user's typing but not setText, so code that sets the name must pass it
  // on itself.
  connect(CoordFileName, &QLineEdit::textEdited, this,
          [this](const QString& text) { module_.Coordinates().SetFileName(text); });
  // This signal comes on Return and again when the focus leaves. The second time merges nothing if
  // the first succeeded, and tries again if it failed.
  connect(CoordFileName, &QLineEdit::editingFinished, this, [this] { CoordFileNameExit(); });
  connect(BrowseFileBtn, &QPushButton::clicked, this, [this] { BrowseFileBtnClick(); });
  return page;
}

QWidget* TPlotwickForm::makeOptions() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  VoiceGroup = new TCheckGroupBox;
  VoiceGroup->setCaption(QStringLiteral("&Use voice command recognition"));
  auto* voice = new QVBoxLayout(VoiceGroup);
  auto* micRow = new QHBoxLayout;
  auto* micCaption = new QLabel(QStringLiteral("Mic Level:"));
  MicLevel = new QProgressBar;
  MicLevel->setRange(0, 100);
  MicLevel->setValue(0);
  MicLevel->setTextVisible(false);
  micCaption->setBuddy(MicLevel);
  micRow->addWidget(micCaption);
  micRow->addWidget(MicLevel, 1);
  voice->addLayout(micRow);
  auto* acknowledge = new QGroupBox(QStringLiteral("Acknowledge recognized commands"));
  auto* ack = new QVBoxLayout(acknowledge);
  AcknowledgeVoiceCommands = new QButtonGroup(this);
  const QString items[] = {QStringLiteral("&Silently"), QStringLiteral("&With a Tone"),
                           QStringLiteral("By &Repeating the Command")};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(items[i]);
    // The button's id is the AcknowledgeMode value itself: 0 silent, 1 tone, 2 repeating. The
    // items must stay in that order.
    AcknowledgeVoiceCommands->addButton(radio, i);
    ack->addWidget(radio);
  }
  AcknowledgeVoiceCommands->button(1)->setChecked(true);
  voice->addWidget(acknowledge);
  layout->addWidget(VoiceGroup);
  auto* sounds = new QGroupBox(QStringLiteral("Make sounds when"));
  auto* s = new QVBoxLayout(sounds);
  s->addWidget(TrackingSound = new QCheckBox(QStringLiteral("&Tracking starts")));
  s->addWidget(CoordinateSound = new QCheckBox(QStringLiteral("A&n intersection coordinate is recorded")));
  layout->addWidget(sounds);
  layout->addStretch(1);
  // idClicked answers the user's click only, so checking a button in ShowSettings does not come
  // back through here.
  connect(AcknowledgeVoiceCommands, &QButtonGroup::idClicked, this, [this] { AcknowledgeVoiceCommandsClick(); });
  connect(VoiceGroup, &TCheckGroupBox::checkBoxClicked, this, [this] { EnableVoiceRecognitionCheckBoxClick(); });
  return page;
}

int TPlotwickForm::HelpContext() const {
  const int page = Pages->currentIndex();
  // currentIndex is -1 when there is no page; that falls back to the window's own context. Index
  // 2, the satellites page, gives 198.
  return page >= 0 && page < int(std::size(PageHelpContexts)) ? PageHelpContexts[page] : CollectorHelpContext;
}

void TPlotwickForm::closeEvent(QCloseEvent* event) {
  // A file name typed but not yet left still gets the spots.
  CoordFileNameExit();
  // The controls are the source here, so this has to happen while the window is still registered
  // with the module.
  module_.WriteSettings(true);
  event->accept();
}

// ---- Settings ---------------------------------------------------------------------

void TPlotwickForm::storeSettings(TGPSConnectionRecord& r) {
  Setup->StoreRecord(r);
  storeTrackingSound(r);
  storeCoordinateSound(r);
  module_.VoiceRecognition = VoiceGroup->isChecked();
  // checkedId is -1 when no button is checked; the maximum turns that into 0, silent.
  module_.AcknowledgeMode = std::max(0, AcknowledgeVoiceCommands->checkedId());
}

void TPlotwickForm::storeTrackingSound(TGPSConnectionRecord& r) {
  // Clears the tracking bit and sets it again only if the box is checked, leaving the other sounds
  // alone. With tracking as bit 0, a value of 5 becomes 4 when the box is off.
  r.Sounds = uint8_t((r.Sounds & ~GsndTracking) | (TrackingSound->isChecked() ? GsndTracking : 0));
}

void TPlotwickForm::storeCoordinateSound(TGPSConnectionRecord& r) {
  // The same for the coordinate bit: with it as bit 2, a value of 1 becomes 5 when the box is
  // checked.
  r.Sounds = uint8_t((r.Sounds & ~GsndCoordinate) | (CoordinateSound->isChecked() ? GsndCoordinate : 0));
}

// The way back from storeSettings: record and module fields into the controls. Edits not yet
// stored are overwritten, so callers that want to keep them store first.
void TPlotwickForm::ShowSettings() {
  const TGPSConnectionRecord& r = GPSConnectionSettings;
  Setup->ShowRecord(r);
  Satellites->NoSatellitePanel->setVisible(r.ReceiverType == RTGarmin);
  TrackingSound->setChecked(r.Sounds & GsndTracking);
  CoordinateSound->setChecked(r.Sounds & GsndCoordinate);
  VoiceGroup->setChecked(module_.VoiceRecognition);
  // A mode without a button gives null and leaves the present choice standing.
  if (QAbstractButton* b = AcknowledgeVoiceCommands->button(module_.AcknowledgeMode)) b->setChecked(true);
}

// The order matters. Storing first brings the chosen type, and edits on the other pages, into the
// record; the type's defaults then go over it, and ShowSettings displays the result. Without the
// store, the defaults would be those of the former type.
void TPlotwickForm::GPSReceiverTypeChange(int type) {
  Setup->ReceiverType->setCurrentIndex(type);
  storeSettings(GPSConnectionSettings);
  ApplyReceiverTypeDefaults(GPSConnectionSettings, TGPSReceiverType(GPSConnectionSettings.ReceiverType));
  ShowSettings();
}

void TPlotwickForm::selectPort(int port) { Setup->SelectPort(port); }

void TPlotwickForm::AcknowledgeVoiceCommandsClick() {
  module_.AcknowledgeMode = std::max(0, AcknowledgeVoiceCommands->checkedId());
}

void TPlotwickForm::EnableVoiceRecognitionCheckBoxClick() {
  // The switch is set first, because UpdateVoiceRecognition acts on the module's field and not on
  // the box.
  module_.VoiceRecognition = VoiceGroup->isChecked();
  module_.UpdateVoiceRecognition();
}

// ---- Receiver pages ---------------------------------------------------------------

void TPlotwickForm::showStatus(const QString& text) { StatusLabel->setText(text); }

void TPlotwickForm::showPosition() {
  TGPSReceiver* receiver = module_.Receiver();
  if (!receiver) return;
  // Refreshing the status with each position also lets the module notice that tracking has begun
  // and play its sound.
  module_.ShowReceiverStatus();
  storeCoordinateSound(GPSConnectionSettings);
  GPSPositionTexts texts;
  double heading = 0;  // no heading arrow here
  // When no texts can be made, the labels keep the last position.
  if (GPSPositionTextsOf(*receiver, texts, heading)) Position->ShowTexts(texts);
}

void TPlotwickForm::showChannelSummary() {
  if (module_.Receiver()) Satellites->ShowChannelSummary(ChannelSummaryLines(*module_.Receiver()));
}

void TPlotwickForm::showRawData() {
  // Called for new data and for a change of page; either way nothing is drawn unless the
  // diagnostics page is in front.
  if (module_.Receiver() && Pages->currentIndex() == PDiagnostics) RawData->ShowLines(module_.Receiver()->RawDataLines());
}

void TPlotwickForm::trackingStopped() { Satellites->Clear(); }

void TPlotwickForm::showConnectionAction(const GPSActionCaption& caption) {
  const QIcon icon = CollectorImage(caption.ImageIndex);
  // The button is a separate widget that does not follow the action, so both get the caption and
  // the icon.
  ToggleGPSConnection->setText(caption.Text);
  ToggleGPSConnection->setIcon(icon);
  ToggleButton->setText(caption.Text);
  ToggleButton->setIcon(icon);
}

// A progress bar ignores values outside its range, so an unclamped 130 would leave the old level
// standing; clamped, it shows 100.
void TPlotwickForm::showMicLevel(int level) { MicLevel->setValue(std::clamp(level, 0, 100)); }

// ---- The coordinates file ---------------------------------------------------------

void TPlotwickForm::showCoordinates() {
  CoordinatesMemo->setPlainText(module_.Coordinates().LineTexts().join(QLatin1Char('\n')));
  // Setting the whole text returns the view to the top; scrolling to the end keeps the newest spot
  // in sight.
  CoordinatesMemo->verticalScrollBar()->setValue(CoordinatesMemo->verticalScrollBar()->maximum());
}

void TPlotwickForm::CoordFileNameExit() {
  TCoordinatesFile& file = module_.Coordinates();
  // SetFileName marks the name as modified, so it is called only for a real difference; otherwise
  // each exit would ask for a merge.
  if (CoordFileName->text() != file.FileName()) file.SetFileName(CoordFileName->text());
  if (!file.Modified()) return;
  // The result is not needed: Merge tells the user of a failure itself and leaves the name
  // modified, so the next exit tries again.
  file.Merge();
  showCoordinates();
}

void TPlotwickForm::BrowseFileBtnClick() {
  const QString start = CoordFileName->text();
  QString chosen;
  // A ChooseFile function, when set, takes the place of the dialog; an empty answer from either
  // means cancelled and changes nothing.
  if (ChooseFile) {
    chosen = ChooseFile(start);
  } else {
    QFileDialog dialog(this, QStringLiteral("Save GPS Coordinates in File"), start,
                       QStringLiteral("Coordinates File (*.Txt);;All Files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("Txt"));
    // The spots are appended: choosing an existing file replaces nothing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!start.isEmpty()) dialog.selectFile(start);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().first();
  }
  if (chosen.isEmpty()) return;
  CoordFileName->setText(chosen);
  // setText raises no textEdited, so the name is handed over here. The merge then follows at once,
  // without waiting for the edit to be left.
  module_.Coordinates().SetFileName(chosen);
  CoordFileNameExit();
}

bool TPlotwickForm::eventFilter(QObject* watched, QEvent* event) {
  // AnyKeyKeyDown: a key marks a spot; the key goes on to the control. Ins
  // is the action's shortcut and marks through it alone.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The comparison includes modifiers: Ins alone is the shortcut and is skipped here, while
    // Ctrl+Ins counts as another key.
    const bool shortcut = QKeySequence(key->keyCombination()) == EditAddMeasurement->shortcut();
    if (!shortcut) {
      if (watched == MarkSpotButton) {
        // Space already clicks the button, which triggers the action; marking here as well would
        // record the spot twice.
        if (key->key() != Qt::Key_Space) EditAddMeasurement->trigger();
      } else if (watched == CoordinatesMemo || watched == RawData) {
        TGPSReceiver* receiver = module_.Receiver();
        // In the memo and the raw data a key marks only while connected, because the action would
        // otherwise open a connection. On the button, a key may do so.
        if (receiver && receiver->IsConnected()) EditAddMeasurement->trigger();
      }
    }
  }
  // The base class does not consume the event, so the key still reaches the control.
  return QWidget::eventFilter(watched, event);
}

}  // namespace wl
