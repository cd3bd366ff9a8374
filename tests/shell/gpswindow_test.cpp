// The whole live path as the program runs it: a pseudo-terminal replays a
// receiver's capture, the main window (offscreen) opens the GPS View with F8's
// command and starts tracking from its tool-bar action; the View shows the
// fixes and the satellites, Ctrl+J's action records a trip log that appears
// on the Trip Logs page, a gap in the data stream stops the recording with one
// warning, and the handlers follow a change of receiver type and back.
#include "gps/coordinatetext.h"
#include "gps/gpsconnection.h"
#include "gps/gpsreceiver.h"
#include "gps/gpsview.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "gps/ui/gpsstatusform.h"
#include "model/document.h"
#include "model/network.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "controls/ui/customcontrols.h"
#include "shell/dispatcher.h"
#include "shell/filedialogs.h"
#include "files/backups.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "platform/settings.h"
#include "support/pseudoterminal.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class GPSWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    FileDialogs() = DefaultFileDialogs();
    SetSystemClockSetter([](TDateTime, QString&) { return true; });
    ASSERT_FALSE(pty.path().isEmpty());
    SettingsStore::writeString(QStringLiteral("COM1"), pty.path(), QStringLiteral("SerialPorts"));
    // Port 1, a second of tolerated interruption, the file saved after
    // every second point recorded.
    TGPSConnectionRecord r = DefaultGPSConnectionRecord();
    r.ComPort = 1;
    r.ToleratedInterruption = 1;
    r.AutoSave = 1;
    r.AutoSavePoints = 2;
    GPSConnectionSettings = r;
    StoreGPSConnectionSettings();
    capture = test::readDataFile(QStringLiteral("gps/nmea/garmin25lp.log")).split('\n');
    ASSERT_GT(capture.size(), 100);

    const QString copy = test::CopySampleInto(dir.path());
    ASSERT_FALSE(copy.isEmpty());
    root.emplace(dir.path(), dir.path());
    prompts.emplace();
    window = &root->Window();
    window->FormShow({copy});
    ASSERT_GT(TripLogs().Count(), 0);
    samplePath = copy;
  }
  void TearDown() override {
    prompts.reset();
    window = nullptr;
    root.reset();
    SetSystemClockSetter({});
    GPSConnectionSettings = DefaultGPSConnectionRecord();
    ResetApplicationSettings();
  }
  // The capture's lines from `from` up to (not including) the first line
  // holding `until`.
  int replay(int from, const char* until) {
    QByteArray chunk;
    int i = from;
    for (; i < capture.size() && !capture[i].contains(until); ++i)
      if (capture[i].startsWith('$')) chunk += capture[i] + '\n';
    pty.writeAll(chunk);
    return i;
  }
  static QString position(TGPSStatusForm* form) {
    return form->LatitudeLabel->text() + QLatin1Char('|') + form->LongitudeLabel->text();
  }
  static QString latitudeText(double degrees, double minutes, double longitudeDegrees, double longitudeMinutes) {
    QString lon, lat;
    constexpr double radians = 3.14159265358979323846 / 180;
    FormatLongitudeLatitude((longitudeDegrees + longitudeMinutes / 60) * radians, (degrees + minutes / 60) * radians, lon,
                            lat);
    return lat + QLatin1Char('|') + lon;
  }

  test::TempSettingsRoot settings;
  test::PseudoTerminal pty;
  QList<QByteArray> capture;
  QTemporaryDir dir;
  QString samplePath;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
  TQLARDMainMDI* window = nullptr;
};

TEST_F(GPSWindowTest, TrackingRecordingAndAnInterruptedStream) {
  EXPECT_EQ(window->ViewGPS->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(window->ToggleGPSConnection->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
  EXPECT_EQ(window->StartLoggingAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
  EXPECT_FALSE(window->StartLoggingAction->isEnabled()) << "logging waits for tracking";
  window->ViewGPS->trigger();
  TGPSStatusForm* form = TGPSStatusForm::Instance();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->TripList->topLevelItemCount(), TripLogs().Count()) << "the sample's runs";
  const int sampleLogs = TripLogs().Count();

  window->ToggleGPSConnection->trigger();
  ASSERT_TRUE(root->ReceiverOwner().Tracking()) << prompts->texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(window->ToggleGPSConnection->text(), QStringLiteral("&Stop GPS Tracking"));
  EXPECT_EQ(root->ReceiverOwner().Receiver()->ToleratedInterruption(), 1);

  // The first fixes: status, position, satellites.
  int line = replay(0, "GPRMC,120329");
  ASSERT_TRUE(waitFor([&] { return form->StatusLabel->text() == GPSStatusText(GSTracking); }))
      << form->StatusLabel->text().toStdString();
  EXPECT_TRUE(waitFor([&] { return position(form) == latitudeText(42, 21.3873, 13, 22.0800); }))
      << position(form).toStdString();
  EXPECT_TRUE(form->ChannelList->toPlainText().startsWith(QStringLiteral("No. Stat. dB\n")));
  EXPECT_TRUE(form->ChannelList->toPlainText().contains(QStringLiteral("\n  3 ")));
  EXPECT_FALSE(form->SkyDots().empty());
  EXPECT_TRUE(window->StartLoggingAction->isEnabled());
  // The receiver may offer to set the computer's clock to the capture's time.
  prompts->clear();

  // Ctrl+J: the run is recorded, listed and saved.
  const QDateTime sampleTime = QFileInfo(samplePath).lastModified();
  window->StartLoggingAction->trigger();
  EXPECT_TRUE(TripLogs().Logging);
  EXPECT_EQ(window->StartLoggingAction->text(), QStringLiteral("Stop &Logging Trips"));
  line = replay(line, "GPRMC,120332");
  ASSERT_TRUE(waitFor([&] { return TripLogs().Count() == sampleLogs + 1 && TripLogs().TripLogAt(sampleLogs)->Points.size() >= 2; }));
  TTripLog* recorded = TripLogs().TripLogAt(sampleLogs);
  // Saved while recording: the file holds the run.
  EXPECT_TRUE(waitFor([&] { return QFileInfo(samplePath).lastModified() > sampleTime; }));
  EXPECT_EQ(form->TripList->topLevelItemCount(), sampleLogs + 1);
  EXPECT_EQ(TGPSStatusForm::Instance()->TripList->findItems(recorded->DisplayName(), Qt::MatchExactly).size(), 1);
  EXPECT_TRUE(waitFor([&] { return position(form) == latitudeText(42, 21.3880, 13, 22.0808); }))
      << position(form).toStdString();
  EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join(QLatin1Char('\n')).toStdString();

  // The writer stops for three seconds of the capture: one warning, and
  // the recording ends with the fixes it had.
  while (line < capture.size() && !capture[line].contains("GPRMC,120335")) ++line;
  replay(line, "no such line");
  ASSERT_TRUE(waitFor([&] { return !prompts->requests().isEmpty(); }));
  waitFor([] { return false; }, 300);
  ASSERT_EQ(prompts->requests().size(), 1);
  EXPECT_EQ(prompts->requests()[0].text, SignalInterruptedWarningText());
  EXPECT_EQ(prompts->requests()[0].helpContext, 203);
  EXPECT_FALSE(TripLogs().Logging);
  EXPECT_EQ(window->StartLoggingAction->text(), QStringLiteral("Start &Logging Trips"));
  ASSERT_EQ(TripLogs().Count(), sampleLogs + 1);
  EXPECT_GE(recorded->Points.size(), 2u);

  // Saving the file takes the Clocks page's choices into the plan.
  form->PhaseList->setCurrentIndex(1);
  form->MovementList->setCurrentIndex(3);
  ASSERT_TRUE(window->Commands().SaveCurrentFile());
  EXPECT_EQ(CurrentPlan().SynchronizedIndication, 1);
  EXPECT_EQ(CurrentPlan().SynchronizedMovement, 3);

  // Another receiver type and back: the new receiver has the handlers.
  window->ToggleGPSConnection->trigger();
  EXPECT_FALSE(root->ReceiverOwner().Tracking());
  EXPECT_EQ(window->ToggleGPSConnection->text(), QStringLiteral("&Start GPS Tracking"));
  form->ChooseReceiverType(RTEarthmate);
  root->GPS().ApplyReceiverSettings();
  form->ChooseReceiverType(RTNMEAStandard);
  form->LatitudeLabel->clear();
  prompts->clear();
  window->ToggleGPSConnection->trigger();
  ASSERT_TRUE(root->ReceiverOwner().Tracking()) << prompts->texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_NE(root->ReceiverOwner().Receiver(), nullptr);
  replay(0, "GPRMC,120329");
  EXPECT_TRUE(waitFor([&] { return position(form) == latitudeText(42, 21.3873, 13, 22.0800); }))
      << position(form).toStdString();
  window->ToggleGPSConnection->trigger();
}

// The receiver's device goes away while a run records (the process feeding
// the terminal ended): one interruption warning, the recording ends with
// the fixes it had, and tracking ends.
TEST_F(GPSWindowTest, ADeviceThatGoesAwayEndsRecordingAndTracking) {
  window->ViewGPS->trigger();
  TGPSStatusForm* form = TGPSStatusForm::Instance();
  ASSERT_TRUE(form);
  const int sampleLogs = TripLogs().Count();
  window->ToggleGPSConnection->trigger();
  ASSERT_TRUE(root->ReceiverOwner().Tracking()) << prompts->texts().join(QLatin1Char('\n')).toStdString();
  int line = replay(0, "GPRMC,120329");
  ASSERT_TRUE(waitFor([&] { return form->StatusLabel->text() == GPSStatusText(GSTracking); }));
  prompts->clear();
  // While the receiver tracks, a save asks nothing that would hold up the
  // fixes: a backup newer than the file is reported in a box that waits for
  // nothing, and the save is skipped without a further box.
  EXPECT_TRUE(dispatcherHost().gpsReceiverBusy());
  const QString backup = BackupFileFor(samplePath);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).path()));
  QFile::remove(backup);
  ASSERT_TRUE(QFile::copy(samplePath, backup));
  {
    QFile newer(backup);
    ASSERT_TRUE(newer.open(QIODevice::ReadWrite));
    ASSERT_TRUE(newer.setFileTime(QFileInfo(samplePath).lastModified().addSecs(3600), QFileDevice::FileModificationTime));
  }
  EXPECT_FALSE(window->Commands().SaveCurrentFile());
  ASSERT_TRUE(waitFor([&] { return !prompts->requests().isEmpty(); }, 3000));
  waitFor([] { return false; }, 200);
  ASSERT_EQ(prompts->requests().size(), 1) << prompts->texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(prompts->requests()[0].text.startsWith(QStringLiteral("Skipping backup file.")));
  EXPECT_EQ(prompts->requests()[0].buttons, PbOk) << "no Cancel: nothing waits for an answer";
  ASSERT_TRUE(QFile::remove(backup));
  prompts->clear();
  window->StartLoggingAction->trigger();
  ASSERT_TRUE(TripLogs().Logging);
  replay(line, "GPRMC,120332");
  ASSERT_TRUE(waitFor([&] { return TripLogs().Count() == sampleLogs + 1 && TripLogs().TripLogAt(sampleLogs)->Points.size() >= 2; }));
  const size_t recorded = TripLogs().TripLogAt(sampleLogs)->Points.size();
  prompts->clear();

  pty.hangUp();
  ASSERT_TRUE(waitFor([&] { return !prompts->requests().isEmpty(); }, 5000)) << "the hang-up went unnoticed";
  waitFor([] { return false; }, 300);
  ASSERT_EQ(prompts->requests().size(), 1) << prompts->texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(prompts->requests()[0].text, SignalInterruptedWarningText());
  EXPECT_FALSE(TripLogs().Logging);
  EXPECT_FALSE(window->StartLoggingAction->isEnabled());
  EXPECT_FALSE(root->ReceiverOwner().Tracking());
  EXPECT_EQ(window->ToggleGPSConnection->text(), QStringLiteral("&Start GPS Tracking"));
  EXPECT_NE(form->StatusLabel->text(), GPSStatusText(GSTracking));
  EXPECT_FALSE(dispatcherHost().gpsReceiverBusy());
  ASSERT_EQ(TripLogs().Count(), sampleLogs + 1);
  EXPECT_EQ(TripLogs().TripLogAt(sampleLogs)->Points.size(), recorded);
}

}  // namespace
}  // namespace wl
