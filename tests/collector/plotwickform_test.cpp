// The collector's window on the offscreen platform: its pages and help, the
// settings it shows and stores, the keys that mark a spot, the file chosen
// by browsing and the voice controls.
#include "collector/gspmodule.h"
#include "collector/ui/plotwickform.h"
#include "controls/ui/customcontrols.h"
#include "gps/gpsreceiver.h"
#include "gps/ui/receiverpages.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "speech/speechfakes.h"
#include "support/pseudoterminal.h"
#include "support/testsupport.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Opens the real TPlotwickForm on a real TGSPModule and works its widgets, then checks the module,
// the global connection settings, the stored record or the spots file. PlotwickFormTest holds the
// module and builds the form when a test calls open(), so stored settings and speech can be
// prepared beforehand. PlotwickKeysTest shows and activates the form and connects it to a
// pseudo-terminal that replays an NMEA capture, because key presses need focus and marks need a
// fix. Sounds and help requests go to recorders.
struct RecordingSounds : SoundPlayer {
  QStringList played;
  void play(const QString& fileName) override { played << fileName; }
};

struct RecordingHelp : HelpViewer {
  QList<int> contexts;
  void showContext(int context) override { contexts << context; }
  void showTopic(const QString&) override {}
};

class PlotwickFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    installed.emplace_back(installSoundPlayer, &sounds);
    installed.emplace_back(installHelpViewer, &help);
  }
  // The form goes first, while the sound and help recorders are still installed, so nothing it
  // does on the way out reaches an empty slot.
  void TearDown() override {
    form.reset();
    installed.clear();
    ResetApplicationSettings();
  }
  // Building the form reads the settings and speech state, so whatever a test wants shown has to
  // be stored or set before this call.
  void open() { form.emplace(module); }
  void storeRecord(const TGPSConnectionRecord& r) { SettingsStore::writeRecord(QStringLiteral("GPSConnection"), r); }
  TGPSConnectionRecord storedRecord() const {
    // Starts zeroed, so a field that the read does not fill compares as zero and not as stray
    // memory.
    TGPSConnectionRecord r{};
    SettingsStore::readRecord(QStringLiteral("GPSConnection"), r);
    return r;
  }

  test::TempSettingsRoot root;
  test::ScriptedPrompts prompts;
  RecordingSounds sounds;
  RecordingHelp help;
  std::vector<ScopedInstall> installed;
  TGSPModule module;
  // Declared after the module it refers to, so it is destroyed before it even if a test leaves it
  // open.
  std::optional<TPlotwickForm> form;
};

TEST_F(PlotwickFormTest, PagesCaptionsAndHelp) {
  open();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Collect GPS Coordinates"));
  EXPECT_EQ(module.Window(), &*form);
  // Expected tabs in order, each with the help context that the Help button must ask for while
  // that page is in front.
  const std::pair<const char*, int> pages[] = {{"Coordinates File", 269}, {"Position", 197}, {"Satellites", 198},
                                               {"Options", 201},          {"Setup", 202},    {"Diagnostics", 210}};
  // Must stop the test on a mismatch, since the loop below uses the form's page count to index
  // this table.
  ASSERT_EQ(form->Pages->count(), int(std::size(pages)));
  EXPECT_EQ(form->Pages->currentIndex(), 0) << "the coordinates page first";
  for (int i = 0; i < form->Pages->count(); ++i) {
    EXPECT_EQ(form->Pages->tabText(i), QLatin1String(pages[i].first));
    form->Pages->setCurrentIndex(i);
    form->HelpButton->click();
    EXPECT_EQ(help.contexts.last(), pages[i].second) << pages[i].first;
  }
  EXPECT_EQ(form->ToggleButton->text(), QStringLiteral("&Start GPS Tracking"));
  EXPECT_EQ(form->MarkSpotButton->text(), QStringLiteral("&Mark Spot"));
  EXPECT_EQ(form->EditAddMeasurement->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(form->EditAddMeasurement->toolTip(), QStringLiteral("Add current GPS position to file"));
  // Item i stands for port i + 1, so index 31 is COM32. One-digit numbers are padded with a space,
  // as in COM 1.
  ASSERT_EQ(form->Setup->PortList->count(), 32);
  EXPECT_EQ(form->Setup->PortList->itemText(0), QStringLiteral("COM 1"));
  EXPECT_EQ(form->Setup->PortList->itemText(31), QStringLiteral("COM32"));
  EXPECT_EQ(form->AcknowledgeVoiceCommands->checkedId(), 1) << "with a tone";
  EXPECT_EQ(form->TrackingSound->text(), QStringLiteral("&Tracking starts"));
  EXPECT_EQ(form->CoordinateSound->text(), QStringLiteral("A&n intersection coordinate is recorded"));
}

TEST_F(PlotwickFormTest, ClosingStoresOnlyWhatTheWindowShows) {
  TGPSConnectionRecord stored = DefaultGPSConnectionRecord();
  // Values that differ from the defaults, most of them without a control in this window, so a form
  // that stored a fresh record on closing would be caught.
  stored.Sounds = 15;
  stored.AutoSavePoints = 33;
  stored.MarkColor = 0x123456;
  stored.ToleratedInterruption = 11;
  stored.HWFlowOptions = HwfUseDTR | HwfRequireDSR | HwfUseRTS;  // DTR and DSR shown disabled, kept
  storeRecord(stored);
  open();
  EXPECT_TRUE(form->TrackingSound->isChecked());
  EXPECT_TRUE(form->CoordinateSound->isChecked());
  form->TrackingSound->setChecked(false);
  form->Setup->BaudList->setCurrentText(QStringLiteral("9600"));
  form->close();
  TGPSConnectionRecord expected = stored;
  // 15 has the four sound bits set; unticking the tracking box removes one, and the other three
  // must come back unchanged.
  expected.Sounds = GsndTripLogPoint | GsndCoordinate | GsndCrossing;
  expected.Baud = 9600;
  const TGPSConnectionRecord written = storedRecord();
  // Compares raw bytes, so fields that no line here names are covered as well.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&written), 60),
            QByteArray(reinterpret_cast<const char*>(&expected), 60));
}

TEST_F(PlotwickFormTest, APortBeyondTheListIsKept) {
  TGPSConnectionRecord stored = DefaultGPSConnectionRecord(TGPSProgram::Plotwick);
  // The list ends at 32, so port 41 would need index 40 and nothing is selected. Closing must then
  // leave the stored port alone rather than derive one from index -1, which would give 0.
  stored.ComPort = 41;
  storeRecord(stored);
  open();
  EXPECT_EQ(form->Setup->PortList->currentIndex(), -1);
  form->close();
  EXPECT_EQ(storedRecord().ComPort, 41);
}

TEST_F(PlotwickFormTest, TheReceiverTypeSetsItsDefaultsAndControls) {
  open();
  // The types run from Earthmate to Garmin to NMEA, so the later steps also show that disabled
  // controls are enabled again and that the satellite panel is hidden again after being shown.
  form->GPSReceiverTypeChange(RTEarthmate);
  EXPECT_EQ(GPSConnectionSettings.Baud, 9600);
  EXPECT_EQ(GPSConnectionSettings.HWFlowOptions, 0);
  EXPECT_TRUE(GPSConnectionSettings.EnableDTROnOpen);
  EXPECT_TRUE(form->Setup->PortList->isEnabled());
  // With this type the port stays selectable while the line parameters are fixed, so each of their
  // controls must be disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{form->Setup->BaudList, form->Setup->DataBitsList,
                                                    form->Setup->StopBitsList, form->Setup->ParityList,
                                                    form->Setup->SoftwareFlowList, form->Setup->HardwareFlowGroup,
                                                    form->Setup->TurnDTROn})
    EXPECT_FALSE(w->isEnabled());
  // isHidden is asked because the form is never shown in this test: isVisible would be false for
  // every widget, whatever the form had decided.
  EXPECT_TRUE(form->Satellites->NoSatellitePanel->isHidden());
  form->GPSReceiverTypeChange(RTGarmin);
  EXPECT_EQ(GPSConnectionSettings.HWFlowOptions, 2);
  EXPECT_TRUE(form->Setup->BaudList->isEnabled());
  EXPECT_FALSE(form->Satellites->NoSatellitePanel->isHidden());
  form->GPSReceiverTypeChange(RTNMEAStandard);
  EXPECT_EQ(GPSConnectionSettings.Baud, 4800);
  EXPECT_EQ(GPSConnectionSettings.HWFlowOptions, 10);
  EXPECT_FALSE(GPSConnectionSettings.EnableDTROnOpen);
  EXPECT_TRUE(form->Satellites->NoSatellitePanel->isHidden());
}

TEST_F(PlotwickFormTest, WithoutSpeechTheVoiceGroupIsDisabledAndSaysNothing) {
  open();
  EXPECT_FALSE(form->VoiceGroup->isEnabled());
  // A disabled group takes no clicks, so the test sets the state and emits the signal itself to
  // reach the handler. The wish is kept in the module even though no speech is there to serve it,
  // and no prompt appears.
  form->VoiceGroup->setChecked(true);
  emit form->VoiceGroup->checkBoxClicked();
  EXPECT_TRUE(module.VoiceRecognition);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_FALSE(form->AcknowledgeVoiceCommands->button(2)->isEnabled());
}

TEST_F(PlotwickFormTest, TheVoiceControlsDriveTheRecogniser) {
  struct Speech : CollectorSpeech {
    test::FakeSpeechRecognizer* recognizer = nullptr;
    bool Available() override { return true; }
    std::unique_ptr<SpeechRecognizer> CreateRecognizer() override {
      auto r = std::make_unique<test::FakeSpeechRecognizer>();
      recognizer = r.get();
      return r;
    }
    std::unique_ptr<SpeechVoice> CreateVoice() override { return std::make_unique<test::FakeSpeechVoice>(); }
  } speech;
  // Must come before open(), as the form decides on opening whether the voice group is enabled.
  module.SetSpeech(&speech);
  open();
  ASSERT_TRUE(form->VoiceGroup->isEnabled());
  EXPECT_FALSE(form->VoiceGroup->isChecked()) << "off at start";
  EXPECT_EQ(speech.recognizer, nullptr) << "made when first switched on";
  // Clicks the real check box, so the whole path from widget through module to recogniser is
  // exercised, unlike the hand-made signal in the test without speech.
  form->VoiceGroup->checkBox()->click();
  EXPECT_TRUE(module.VoiceRecognition);
  ASSERT_NE(speech.recognizer, nullptr);
  EXPECT_TRUE(speech.recognizer->active);
  form->AcknowledgeVoiceCommands->button(2)->click();
  EXPECT_EQ(module.AcknowledgeMode, 2);
  speech.recognizer->Level(37);
  EXPECT_EQ(form->MicLevel->value(), 37);
  form->VoiceGroup->checkBox()->click();
  EXPECT_FALSE(speech.recognizer->active);
  // `speech` is a local that ends with this test, while the module belongs to the fixture and
  // lives on. The form is closed first, then the module is detached from the object about to
  // disappear.
  form.reset();
  module.SetSpeech(nullptr);
}

TEST_F(PlotwickFormTest, BrowsingToAFileMergesTheSpotsIntoIt) {
  QTemporaryDir dir;
  const QString name = QDir(dir.path()).filePath(QStringLiteral("old.Txt"));
  {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1.0,2.0\r\n3.0,4.0\r\n");
  }
  open();
  // A spot taken before any file is chosen, so it exists just in the module's list until browsing
  // gives it a file.
  module.Coordinates().Append(0.7, 0.2);
  form->showCoordinates();
  // A marker that no real call would pass, so an empty start can be told from a chooser that was
  // never asked.
  QString start = QStringLiteral("<not asked>");
  form->ChooseFile = [&](const QString& s) {
    start = s;
    return name;
  };
  form->BrowseFileBtnClick();
  EXPECT_EQ(start, QString());
  EXPECT_EQ(form->CoordFileName->text(), name);
  // The file's own lines come first and the collected spot after them. The memo separates lines
  // with a bare newline, while the file checked below uses CR LF and ends its last line too.
  EXPECT_EQ(form->CoordinatesMemo->toPlainText(),
            QStringLiteral("1.0,2.0\n3.0,4.0\n") + QString::fromLatin1(CoordinateLine(0.7, 0.2)));
  // Choosing the same file again must not merge it into itself: the file still holds three lines,
  // not six.
  form->BrowseFileBtnClick();  // the same file again
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "1.0,2.0\r\n3.0,4.0\r\n" + CoordinateLine(0.7, 0.2) + "\r\n");
  EXPECT_EQ(start, name) << "the dialog starts at the chosen file";
}

// Keys over a receiver that replays a capture through a pseudo-terminal.
class PlotwickKeysTest : public PlotwickFormTest {
protected:
  // The port mapping is stored before open() so that it is there for any later connection. The
  // form must be shown and active, because a widget in an inactive window does not get the
  // keyboard focus the key tests rely on.
  void SetUp() override {
    PlotwickFormTest::SetUp();
    ASSERT_TRUE(pty.ok());
    SettingsStore::writeString(QStringLiteral("COM1"), pty.path(), QStringLiteral("SerialPorts"));
    open();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*form));
  }
  // Connects through the button, then sends the whole capture in one write with its line ends
  // restored. The 300 ms of event processing let the receiver read it and reach a fix. A failed
  // ASSERT leaves just this helper, not the calling test.
  void connectAndFix() {
    form->ToggleButton->click();
    ASSERT_TRUE(module.Receiver() && module.Receiver()->IsConnected());
    QByteArray capture;
    for (const QByteArray& l : test::readDataFile(QStringLiteral("gps/nmea/garmin25lp.log")).split('\n'))
      if (l.startsWith('$')) capture += l.trimmed() + "\r\n";
    pty.writeAll(capture);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  int spots() const { return int(module.Coordinates().Lines().size()); }
  test::PseudoTerminal pty;
};

TEST_F(PlotwickKeysTest, KeysThatMarkASpot) {
  struct Case {
    const char* widget;
    bool connected;
    Qt::Key key;
    int marks;
  };
  // The unconnected rows must stay first: once a row has connected, the connection is kept for the
  // rows after it, and the check for a null receiver would fail.
  const Case cases[] = {
      {"memo", false, Qt::Key_A, 0},       {"raw data", false, Qt::Key_A, 0},  {"memo", true, Qt::Key_A, 1},
      {"raw data", true, Qt::Key_Down, 1}, {"button", true, Qt::Key_Return, 1}, {"button", true, Qt::Key_Space, 1},
      {"memo", true, Qt::Key_Insert, 1},   {"button", true, Qt::Key_Insert, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.widget) + " " + std::to_string(c.key));
    if (c.connected && !(module.Receiver() && module.Receiver()->IsConnected())) connectAndFix();
    QWidget* target = QLatin1String(c.widget) == QLatin1String("memo") ? static_cast<QWidget*>(form->CoordinatesMemo)
                      : QLatin1String(c.widget) == QLatin1String("raw data") ? static_cast<QWidget*>(form->RawData)
                                                                              : form->MarkSpotButton;
    // The target's page must be in front before setFocus, since a widget on a hidden page cannot
    // take the focus.
    if (target == form->RawData) form->Pages->setCurrentWidget(form->DiagnosticsPage);
    else form->Pages->setCurrentWidget(form->CoordinatesPage);
    target->setFocus();
    // Spots add up over the rows, so each row is judged by the difference. A result of 2 would
    // mean that a key was handled both by the widget and by the shortcut.
    const int before = spots();
    QTest::keyClick(target, c.key);
    EXPECT_EQ(spots() - before, c.marks);
    if (!c.connected) EXPECT_EQ(module.Receiver(), nullptr) << "nothing connected";
  }
  // One tone per spot over the whole table, which comes to 6 if each row gives its expected
  // number.
  EXPECT_EQ(sounds.played.count(QStringLiteral("GPSPointRecorded.Wav")), spots());
}

TEST_F(PlotwickKeysTest, TheToggleFollowsTheConnection) {
  connectAndFix();
  EXPECT_EQ(form->ToggleButton->text(), QStringLiteral("&Stop GPS Tracking"));
  EXPECT_EQ(form->ToggleGPSConnection->text(), QStringLiteral("&Stop GPS Tracking"));
  EXPECT_FALSE(form->StatusLabel->text().isEmpty());
  EXPECT_FALSE(form->Position->LatitudeLabel->text().isEmpty());
  EXPECT_FALSE(form->Satellites->ChannelList->toPlainText().isEmpty());
  EXPECT_FALSE(form->Satellites->SkyPlot->Dots().empty());
  // The same button now disconnects: its caption returns to the start text and the satellite list
  // is emptied, so no old data stays on show.
  form->ToggleButton->click();
  EXPECT_EQ(form->ToggleButton->text(), QStringLiteral("&Start GPS Tracking"));
  EXPECT_TRUE(form->Satellites->ChannelList->toPlainText().isEmpty());
}

}  // namespace
}  // namespace wl
