#pragma once
// The receiver's pages that the GPS View and the coordinate collector both
// show: the position labels, the satellites (sky plot, channel list and the
// Garmin panel), the raw data and the Setup page's port controls.
#include "gps/gpsconnection.h"
#include "gps/gpsview.h"

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace wl {

class TGPSReceiver;
// The receiver a page shows, asked each time (it may be replaced).
using ReceiverOfPage = std::function<TGPSReceiver*()>;

// Longitude, latitude, height, speed and accuracy of the current fix.
class TGPSPositionLabels : public QWidget {
  Q_OBJECT
public:
  explicit TGPSPositionLabels(QWidget* parent = nullptr);
  void ShowTexts(const GPSPositionTexts& texts);
  QLabel *LongitudeLabel = nullptr, *LatitudeLabel = nullptr, *HeightLabel = nullptr, *SpeedLabel = nullptr,
         *AccuracyCaption = nullptr, *AccuracyLabel = nullptr;
};

// The satellites in view on a disc, zenith in the middle, north up.
class TSkyPlotBox : public QWidget {
  Q_OBJECT
public:
  explicit TSkyPlotBox(ReceiverOfPage receiver, QWidget* parent = nullptr);
  // The plot is the largest square in the middle of the box.
  QRect PlotRect() const;
  // The dots at the plot's present size.
  std::vector<SkyPlotDot> Dots() const;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  ReceiverOfPage receiver_;
};

// The Satellites page: the Garmin panel, the sky plot and the channel list.
class TGPSSatellitesPage : public QWidget {
  Q_OBJECT
public:
  explicit TGPSSatellitesPage(ReceiverOfPage receiver, QWidget* parent = nullptr);
  void ShowChannelSummary(const QStringList& lines);
  // Tracking stopped: the list emptied, the plot redrawn.
  void Clear();
  QLabel* NoSatellitePanel = nullptr;
  TSkyPlotBox* SkyPlot = nullptr;
  QPlainTextEdit* ChannelList = nullptr;
};

// The receiver's latest sentences, read only, in a fixed-pitch font.
class TRawDataView : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TRawDataView(QWidget* parent = nullptr);
  void ShowLines(const QStringList& lines);
};

// The Setup page: receiver type, port (with the serial device it stands
// for), baud rate, data bits, stop bits, parity and flow control. The port
// list holds ports 1 to `portCount`, named by `portFormat` (a printf format
// of the number).
class TGPSSetupPage : public QWidget {
  Q_OBJECT
public:
  TGPSSetupPage(int portCount, const char* portFormat, QWidget* parent = nullptr);
  // The record's port fields into the controls and back; a port the list
  // does not hold shows no selection and is kept as it is.
  void ShowRecord(const TGPSConnectionRecord& record);
  void StoreRecord(TGPSConnectionRecord& record) const;
  void SelectPort(int port);
  // Only the port number is chosen for the Earthmate; the serial layer
  // handshakes with RTS and CTS alone, so DTR and DSR stay disabled.
  void EnableControls(int type);

  QComboBox *ReceiverType = nullptr, *PortList = nullptr, *DeviceList = nullptr, *BaudList = nullptr,
            *DataBitsList = nullptr, *StopBitsList = nullptr, *ParityList = nullptr, *SoftwareFlowList = nullptr;
  QGroupBox* HardwareFlowGroup = nullptr;
  QCheckBox *UseDTR = nullptr, *UseRTS = nullptr, *RequireDSR = nullptr, *RequireCTS = nullptr, *TurnDTROn = nullptr;

signals:
  // The user chose another receiver type.
  void receiverTypeChosen();

private:
  void showDeviceOfPort();
  void storeDeviceOfPort();
  bool filling_ = false;
};

}  // namespace wl
