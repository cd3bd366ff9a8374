/*
 * Builds the widgets that show a GPS receiver's data and edit its connection settings. The display
 * pages get ready-made texts and lines from their caller, while the sky plot fetches the receiver
 * through a callback whenever it needs its dots. The setup page copies a connection record into
 * its controls with ShowRecord and back with StoreRecord. It also ties port numbers to serial
 * device paths in the settings, and its filling_ flag keeps programmatic changes to the device box
 * from being saved as user edits.
 */
#include "gps/ui/receiverpages.h"

#include "gps/gpsreceiver.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace wl {

namespace {

// The record holds the rate itself, not its place in this list, so a rate can be added anywhere
// without changing what stored records mean.
const int BaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// A numeric list shows the item with the number, and reads as the number of
// the selected item (4800 when none is).
void selectNumber(QComboBox* list, int value) { list->setCurrentIndex(list->findText(QString::number(value))); }
int numberOf(const QComboBox* list) { return list->currentIndex() < 0 ? 4800 : list->currentText().toInt(); }

QComboBox* comboOf(const QStringList& items) {
  auto* box = new QComboBox;
  box->addItems(items);
  return box;
}

}  // namespace

// ---- Position -------------------------------------------------------------------

TGPSPositionLabels::TGPSPositionLabels(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  auto value = [](const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  };
  form->addRow(QStringLiteral("Longitude:"), LongitudeLabel = value("LongitudeLabel"));
  form->addRow(QStringLiteral("Latitude:"), LatitudeLabel = value("LatitudeLabel"));
  form->addRow(QStringLiteral("Height:"), HeightLabel = value("HeightLabel"));
  form->addRow(QStringLiteral("Speed:"), SpeedLabel = value("SpeedLabel"));
  AccuracyCaption = new QLabel(QStringLiteral("Accuracy:"));
  form->addRow(AccuracyCaption, AccuracyLabel = value("AccuracyLabel"));
  AccuracyCaption->hide();
  AccuracyLabel->hide();
}

void TGPSPositionLabels::ShowTexts(const GPSPositionTexts& texts) {
  LongitudeLabel->setText(texts.Longitude);
  LatitudeLabel->setText(texts.Latitude);
  HeightLabel->setText(texts.Height);
  SpeedLabel->setText(texts.Speed);
  AccuracyLabel->setText(texts.Accuracy);
  // The caption has a member of its own, unlike those of the other rows, so that both halves of
  // the row can be hidden together.
  AccuracyCaption->setVisible(texts.AccuracyValid);
  AccuracyLabel->setVisible(texts.AccuracyValid);
}

// ---- Satellites -------------------------------------------------------------------

TSkyPlotBox::TSkyPlotBox(ReceiverOfPage receiver, QWidget* parent) : QWidget(parent), receiver_(std::move(receiver)) {
  setMinimumSize(160, 160);
}

// Example: a box of 300 by 200 gives a side of 200 at (50, 0).
QRect TSkyPlotBox::PlotRect() const {
  const int side = std::min(width(), height());
  return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

// Coordinates are relative to the corner of PlotRect, not to the widget, so a caller must shift
// them as paintEvent does. An empty callback or a null receiver gives no dots.
std::vector<SkyPlotDot> TSkyPlotBox::Dots() const {
  const int side = PlotRect().width();
  TGPSReceiver* receiver = receiver_ ? receiver_() : nullptr;
  return receiver ? SkyPlotDots(*receiver, side, side) : std::vector<SkyPlotDot>{};
}

void TSkyPlotBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect box = PlotRect();
  p.translate(box.topLeft());
  const int side = box.width();
  p.setBrush(Qt::white);
  p.setPen(Qt::black);
  p.drawEllipse(QRect(0, 0, side - 1, side - 1));
  // With the zenith in the middle, the next circle lies at half the radius: for a side of 160 it
  // starts at 40 and is 80 wide.
  p.setBrush(Qt::NoBrush);
  // 45 degrees of elevation.
  p.drawEllipse(QRect(side / 4, side / 4, side / 2, side / 2));
  for (const SkyPlotDot& dot : Dots()) {
    // Indexed by the numeric value of dot.Colour, so the order here must follow that enumeration,
    // and a new value needs an entry of its own.
    static const QColor colours[] = {Qt::gray, Qt::green, Qt::yellow, Qt::red};
    p.setPen(Qt::NoPen);
    p.setBrush(colours[int(dot.Colour)]);
    p.drawEllipse(QPoint(dot.X, dot.Y), 4, 4);
    p.setPen(Qt::black);
    p.drawText(QPoint(dot.X, dot.Y), QString::number(dot.Prn));
  }
}

TGPSSatellitesPage::TGPSSatellitesPage(ReceiverOfPage receiver, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  NoSatellitePanel = new QLabel(QStringLiteral("Satellite information is not available in the Garmin Proprietary mode."));
  NoSatellitePanel->setWordWrap(true);
  NoSatellitePanel->hide();
  layout->addWidget(NoSatellitePanel);
  auto* row = new QHBoxLayout;
  SkyPlot = new TSkyPlotBox(std::move(receiver));
  row->addWidget(SkyPlot, 1);
  ChannelList = new QPlainTextEdit;
  ChannelList->setObjectName(QStringLiteral("ChannelList"));
  ChannelList->setReadOnly(true);
  ChannelList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Measured with the font set just above, so the font has to come first.
  ChannelList->setFixedWidth(QFontMetrics(ChannelList->font()).horizontalAdvance(QStringLiteral("000 NETD 000")) + 30);
  row->addWidget(ChannelList);
  layout->addLayout(row, 1);
}

// Replaces the whole list and goes back to its top. The sky plot gets no data here: update()
// schedules a paint, and paintEvent then asks the receiver for its current satellites.
void TGPSSatellitesPage::ShowChannelSummary(const QStringList& lines) {
  const bool hadFocus = ChannelList->hasFocus();
  ChannelList->setPlainText(lines.join(QLatin1Char('\n')));
  ChannelList->moveCursor(QTextCursor::Start);
  if (hadFocus) ChannelList->clearFocus();
  SkyPlot->update();
}

void TGPSSatellitesPage::Clear() {
  ChannelList->clear();
  SkyPlot->update();
}

// ---- Raw data ---------------------------------------------------------------------

TRawDataView::TRawDataView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// Takes the full set of lines each time, since setPlainText discards what was shown before.
void TRawDataView::ShowLines(const QStringList& lines) { setPlainText(lines.join(QLatin1Char('\n'))); }

// ---- Setup --------------------------------------------------------------------------

TGPSSetupPage::TGPSSetupPage(int portCount, const char* portFormat, QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  // The order matters: StoreRecord saves the row index as the receiver type, and ShowRecord
  // selects by it. The same holds for the parity and software flow lists.
  ReceiverType = comboOf({QStringLiteral("NMEA 0183 Standard Compatible"), QStringLiteral("DeLorme Earthmate"),
                          QStringLiteral("Garmin in Proprietary Mode")});
  form->addRow(QStringLiteral("&Receiver:"), ReceiverType);
  PortList = new QComboBox;
  PortList->setObjectName(QStringLiteral("PortList"));
  // portFormat must contain one conversion for an int. Row n - 1 holds port n, which StoreRecord,
  // SelectPort and the device methods rely on.
  for (int n = 1; n <= portCount; ++n) PortList->addItem(QString::asprintf(portFormat, n));
  form->addRow(QStringLiteral("&Port:"), PortList);
  // The serial device that stands for the port number.
  DeviceList = new QComboBox;
  DeviceList->setObjectName(QStringLiteral("DeviceList"));
  DeviceList->setEditable(true);
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) DeviceList->addItem(info.systemLocation());
  form->addRow(QStringLiteral("De&vice:"), DeviceList);
  QStringList bauds;
  for (int b : BaudRates) bauds << QString::number(b);
  form->addRow(QStringLiteral("&Baud rate:"), BaudList = comboOf(bauds));
  form->addRow(QStringLiteral("&Data bits:"), DataBitsList = comboOf({QStringLiteral("5"), QStringLiteral("6"),
                                                                       QStringLiteral("7"), QStringLiteral("8")}));
  form->addRow(QStringLiteral("&Stop bits:"), StopBitsList = comboOf({QStringLiteral("1"), QStringLiteral("2")}));
  form->addRow(QStringLiteral("P&arity:"),
               ParityList = comboOf({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                     QStringLiteral("Mark"), QStringLiteral("Space")}));
  form->addRow(QStringLiteral("So&ftware flow:"),
               SoftwareFlowList = comboOf({QStringLiteral("None"), QStringLiteral("Receive"), QStringLiteral("Transmit"),
                                           QStringLiteral("Both")}));
  HardwareFlowGroup = new QGroupBox(QStringLiteral("Hardware flow"));
  auto* hw = new QHBoxLayout(HardwareFlowGroup);
  hw->addWidget(UseDTR = new QCheckBox(QStringLiteral("&Use DTR")));
  hw->addWidget(UseRTS = new QCheckBox(QStringLiteral("Us&e RTS")));
  hw->addWidget(RequireDSR = new QCheckBox(QStringLiteral("&Require DSR")));
  hw->addWidget(RequireCTS = new QCheckBox(QStringLiteral("Require &CTS")));
  // The serial layer handshakes only with RTS and CTS; the DTR and DSR bits
  // stay in the record for the other program.
  UseDTR->setEnabled(false);
  RequireDSR->setEnabled(false);
  form->addRow(HardwareFlowGroup);
  form->addRow(TurnDTROn = new QCheckBox(QStringLiteral("&Turn DTR On")));
  // activated fires for a choice by the user and not for setCurrentIndex, so ShowRecord does not
  // raise receiverTypeChosen.
  connect(ReceiverType, &QComboBox::activated, this, [this] { emit receiverTypeChosen(); });
  connect(PortList, &QComboBox::currentIndexChanged, this, [this] { showDeviceOfPort(); });
  // Connected after the lists are filled: adding the first item selects it, which would otherwise
  // store a device path during construction.
  connect(DeviceList, &QComboBox::currentTextChanged, this, [this] { storeDeviceOfPort(); });
}

// Without a selection the receiver type, parity and software flow are stored as 0, their first
// entry. The port is left alone instead, so a number beyond the list survives ShowRecord followed
// by StoreRecord. The third row stores port 3.
void TGPSSetupPage::StoreRecord(TGPSConnectionRecord& r) const {
  r.ReceiverType = uint8_t(std::max(0, ReceiverType->currentIndex()));
  if (PortList->currentIndex() >= 0) r.ComPort = uint16_t(PortList->currentIndex() + 1);
  r.Baud = numberOf(BaudList);
  r.DataBits = uint16_t(numberOf(DataBitsList));
  r.StopBits = uint16_t(numberOf(StopBitsList));
  r.Parity = uint8_t(std::max(0, ParityList->currentIndex()));
  r.SWFlow = uint8_t(std::max(0, SoftwareFlowList->currentIndex()));
  r.EnableDTROnOpen = TurnDTROn->isChecked();
  // A disabled box still reports its check mark, so the DTR and DSR bits loaded by ShowRecord are
  // written back unchanged.
  r.HWFlowOptions = uint8_t((UseDTR->isChecked() ? HwfUseDTR : 0) | (UseRTS->isChecked() ? HwfUseRTS : 0) |
                            (RequireDSR->isChecked() ? HwfRequireDSR : 0) | (RequireCTS->isChecked() ? HwfRequireCTS : 0));
}

void TGPSSetupPage::ShowRecord(const TGPSConnectionRecord& r) {
  // The old value is put back at the end, not false, because showDeviceOfPort runs nested in
  // ShowRecord and must not end the outer guard early.
  const bool was = filling_;
  filling_ = true;
  ReceiverType->setCurrentIndex(r.ReceiverType < 3 ? r.ReceiverType : -1);
  SelectPort(r.ComPort);
  // SelectPort triggers this through currentIndexChanged when the row changes; the direct call
  // covers a row that was already current, for which no signal comes.
  showDeviceOfPort();
  selectNumber(BaudList, r.Baud);
  selectNumber(DataBitsList, r.DataBits);
  selectNumber(StopBitsList, r.StopBits);
  ParityList->setCurrentIndex(r.Parity < 5 ? r.Parity : -1);
  SoftwareFlowList->setCurrentIndex(r.SWFlow < 4 ? r.SWFlow : -1);
  TurnDTROn->setChecked(r.EnableDTROnOpen);
  UseDTR->setChecked(r.HWFlowOptions & HwfUseDTR);
  UseRTS->setChecked(r.HWFlowOptions & HwfUseRTS);
  RequireDSR->setChecked(r.HWFlowOptions & HwfRequireDSR);
  RequireCTS->setChecked(r.HWFlowOptions & HwfRequireCTS);
  EnableControls(r.ReceiverType);
  filling_ = was;
}

// Example: with 8 ports, port 3 selects row 2, while 0 and 9 clear the selection.
void TGPSSetupPage::SelectPort(int port) {
  PortList->setCurrentIndex(port >= 1 && port <= PortList->count() ? port - 1 : -1);
}

void TGPSSetupPage::EnableControls(int type) {
  const bool portSettings = type != RTEarthmate;
  auto* form = qobject_cast<QFormLayout*>(layout());
  for (QWidget* w : std::initializer_list<QWidget*>{BaudList, DataBitsList, StopBitsList, ParityList, SoftwareFlowList,
                                                    HardwareFlowGroup, TurnDTROn}) {
    w->setEnabled(portSettings);
    // The hardware group and the Turn DTR On box span a whole row and have no label, so
    // labelForField returns null for them.
    if (QWidget* label = form ? form->labelForField(w) : nullptr) label->setEnabled(portSettings);
  }
  UseDTR->setEnabled(false);
  RequireDSR->setEnabled(false);
}

// setEditText fires currentTextChanged, and without the flag storeDeviceOfPort would write the
// path just shown straight back as a setting.
void TGPSSetupPage::showDeviceOfPort() {
  const bool was = filling_;
  filling_ = true;
  DeviceList->setEditText(SerialPortDevicePath(PortList->currentIndex() + 1));
  filling_ = was;
}

// Runs on each change of the text, so typing stores as it goes. An emptied box writes nothing and
// leaves the earlier setting in place. The third port's path goes under the key COM3, whatever
// name portFormat gives it in the list.
void TGPSSetupPage::storeDeviceOfPort() {
  if (filling_ || PortList->currentIndex() < 0 || DeviceList->currentText().isEmpty()) return;
  SettingsStore::writeString(QStringLiteral("COM%1").arg(PortList->currentIndex() + 1), DeviceList->currentText(),
                             QStringLiteral("SerialPorts"));
}

}  // namespace wl
