// The collector's data module without its window: the settings it reads
// and keeps, the receiver it makes, marking spots over a serial device, and
// the voice commands.
#include "collector/gspmodule.h"
#include "gps/earthmatereceiver.h"
#include "gps/garminreceiver.h"
#include "gps/gpsreceiver.h"
#include "gps/nmeareceiver.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "speech/speechfakes.h"
#include "support/pseudoterminal.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Runs a TGSPModule against fakes and compares what reaches them with what the module keeps in its
// settings and coordinate list. GSPModuleTest supplies temporary settings and a sound recorder.
// MarkingTest adds a pseudo-terminal fed with lines of an NMEA capture, and VoiceTest adds a
// scripted recogniser and voice whose phrases the test speaks. The connection settings and unit
// preferences are globals that module and tests share, so the fixtures reset them around each
// test. The module acts on what it was last given, so window, speech and port mapping are put in
// place before the first tracking or voice call.
struct RecordingSounds : SoundPlayer {
  QStringList played;
  void play(const QString& fileName) override { played << fileName; }
  void stop(const QString&) override {}
  int count(const char* file) const { return int(played.count(QLatin1String(file))); }
};

// The window as a recording of what the module shows in it; its boxes hold
// what a test sets.
struct RecordingWindow : CollectorWindow {
  // Both boxes start ticked, so tones are heard unless a test clears one, as the marking test does
  // with coordinateSound.
  bool trackingSound = true, coordinateSound = true;
  QStringList statuses;
  QList<GPSActionCaption> captions;
  int positions = 0, summaries = 0, rawData = 0, stopped = 0, coordinates = 0;
  QList<int> levels, selectedPorts;
  // Plays the user's edits in the window's controls. While it is empty, storeSettings leaves the
  // record as the module passed it.
  std::function<void(TGPSConnectionRecord&)> store;
  void storeSettings(TGPSConnectionRecord& r) override {
    if (store) store(r);
  }
  void storeTrackingSound(TGPSConnectionRecord& r) override {
    // Clears the one bit and sets it again from the box, so the other sound bits in the byte
    // survive. The cast is needed because the bit operators widen the byte to int.
    r.Sounds = uint8_t((r.Sounds & ~GsndTracking) | (trackingSound ? GsndTracking : 0));
  }
  void storeCoordinateSound(TGPSConnectionRecord& r) override {
    r.Sounds = uint8_t((r.Sounds & ~GsndCoordinate) | (coordinateSound ? GsndCoordinate : 0));
  }
  void selectPort(int port) override { selectedPorts << port; }
  void showStatus(const QString& text) override { statuses << text; }
  void showPosition() override { ++positions; }
  void showChannelSummary() override { ++summaries; }
  void showRawData() override { ++rawData; }
  void trackingStopped() override { ++stopped; }
  void showConnectionAction(const GPSActionCaption& caption) override { captions << caption; }
  void showMicLevel(int level) override { levels << level; }
  void showCoordinates() override { ++coordinates; }
};

class GSPModuleTest : public ::testing::Test {
protected:
  // The reset comes first so that nothing left by an earlier test is visible. The sound recorder
  // is installed here and released in TearDown, while `sounds` still exists.
  void SetUp() override {
    ResetApplicationSettings();
    installed.emplace(installSoundPlayer, &sounds);
  }
  void TearDown() override {
    installed.reset();
    ResetApplicationSettings();
  }
  // Declared first, so it is built before and destroyed after the other members, including those
  // of the derived fixtures and their module.
  test::TempSettingsRoot root;
  test::ScriptedPrompts prompts;
  RecordingSounds sounds;
  std::optional<ScopedInstall> installed;
};

// Copies the whole record as raw bytes, padding included, so a comparison also catches changes in
// bytes that no test names.
QByteArray bytesOf(const TGPSConnectionRecord& r) { return QByteArray(reinterpret_cast<const char*>(&r), sizeof r); }

// ---- Settings ---------------------------------------------------------------------

TEST_F(GSPModuleTest, WithNothingStoredTheCollectorsDefaults) {
  // A byte that ReadSettings left alone would stay 0xAB and fail the comparison with the defaults.
  // The odd speed unit does the same job for the unit preferences.
  std::memset(&GPSConnectionSettings, 0xAB, sizeof GPSConnectionSettings);
  UnitPrefs.SpeedUnit = 4;
  TGSPModule module;
  module.ReadSettings(false);
  EXPECT_EQ(bytesOf(GPSConnectionSettings), bytesOf(DefaultGPSConnectionRecord(TGPSProgram::Plotwick)));
  // Compares the first eight bytes, the same length that the next test stores under
  // UnitsOfMeasure.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&UnitPrefs), 8), QByteArray::fromHex("0000000201010000"));
}

TEST_F(GSPModuleTest, ThePreviousVersionsValuesAreNotRead) {
  TGPSConnectionRecord old = DefaultGPSConnectionRecord();
  old.ComPort = 9;
  UnitsOfMeasureRecord units;
  units.DistanceUnit = 3;
  {
    // The inner block matters: QSettings writes its pending values to the file at the latest when
    // it is destroyed, so they are on disk before anything below reads them.
    QSettings older(SettingsStore::fileName(SettingsStore::previousVersionName()), QSettings::IniFormat);
    older.setValue(QStringLiteral("GPSConnection"), bytesOf(old));
    older.setValue(QStringLiteral("UnitsOfMeasure"), QByteArray(reinterpret_cast<const char*>(&units), 8));
  }
  // A control for the test itself. The plain reader finds port 9 in the older file, so the
  // module's port 1 below means that it passed over values that could be read, not that none were
  // there.
  TGPSConnectionRecord check = DefaultGPSConnectionRecord();
  ReadGPSConnectionSettings(check);
  ASSERT_EQ(check.ComPort, 9) << "the main program does fall back";
  TGSPModule module;
  module.ReadSettings(false);
  EXPECT_EQ(GPSConnectionSettings.ComPort, 1);
  EXPECT_EQ(UnitPrefs.DistanceUnit, 0);
}

TEST_F(GSPModuleTest, StoringChangesOnlyWhatTheWindowShows) {
  TGPSConnectionRecord stored = DefaultGPSConnectionRecord();
  // Values in fields that the window does not show, down to a padding byte. Writing back a freshly
  // built record instead of the stored one would lose them.
  stored.Sounds = 15;
  stored.AutoSave = 0;
  stored.AutoSavePoints = 33;
  stored.ConfirmDistances = 1;
  stored.MarkColor = 0x123456;
  stored.MarkLineWidth = 3;
  stored.Pad57[2] = 0x77;
  SettingsStore::writeRecord(QStringLiteral("GPSConnection"), stored);
  TGSPModule module;
  RecordingWindow window;
  module.SetWindow(&window);
  module.ReadSettings(false);
  window.store = [](TGPSConnectionRecord& r) {
    // The window's controls: type, port, baud and sound bits 0 and 2.
    r.ReceiverType = RTGarmin;
    r.ComPort = 3;
    r.Baud = 9600;
    r.Sounds = uint8_t(r.Sounds & ~(GsndTracking | GsndCoordinate));
  };
  module.WriteSettings(true);
  // Reads the stored bytes rather than a record, so length and padding are compared too.
  const auto written = SettingsStore::readBinary(QStringLiteral("GPSConnection"));
  ASSERT_TRUE(written);
  TGPSConnectionRecord expected = stored;
  expected.ReceiverType = RTGarmin;
  expected.ComPort = 3;
  expected.Baud = 9600;
  // Of the stored 15, clearing bits 0 and 2 takes away 5 and leaves 10, the two sounds that have
  // no box in this window.
  expected.Sounds = GsndTripLogPoint | GsndCrossing;
  EXPECT_EQ(*written, bytesOf(expected));
}

// ---- The receiver ------------------------------------------------------------------

// Whether anything listens to a signal of the receiver.
struct SignalPeek : QObject {
  using QObject::receivers;
};
// QObject::receivers is protected, and the using-declaration in SignalPeek makes it nameable here.
// The pointer still has the type of a QObject member, so it can be applied to a receiver without a
// cast. `signal` must come from the SIGNAL macro.
int listeners(TGPSReceiver* receiver, const char* signal) {
  return (receiver->*(&SignalPeek::receivers))(signal);
}

// One module goes through the three types in turn, so PrepareReceiver has to replace the receiver
// of the previous type and not just set up the first one.
TEST_F(GSPModuleTest, EachTypeGetsItsClassAndNoDownloadHandlers) {
  TGSPModule module;
  struct Case {
    TGPSReceiverType type;
    bool (*isOfClass)(TGPSReceiver*);
  };
  const Case cases[] = {
      {RTNMEAStandard, [](TGPSReceiver* r) { return dynamic_cast<TNMEAStandardGPSReceiver*>(r) != nullptr; }},
      {RTEarthmate, [](TGPSReceiver* r) { return dynamic_cast<TEarthmateGPSReceiver*>(r) != nullptr; }},
      {RTGarmin, [](TGPSReceiver* r) { return dynamic_cast<TGarminGPSReceiver*>(r) != nullptr; }},
  };
  for (const Case& c : cases) {
    // Starts each case from the defaults again, so port parameters of the previous type cannot
    // leak into the next.
    GPSConnectionSettings = DefaultGPSConnectionRecord(TGPSProgram::Plotwick);
    ApplyReceiverTypeDefaults(GPSConnectionSettings, c.type);
    GPSConnectionSettings.ComPort = 4;
    // Without a window the receiver takes the stored settings.
    SettingsStore::writeRecord(QStringLiteral("GPSConnection"), GPSConnectionSettings);
    module.PrepareReceiver();
    TGPSReceiver* r = module.Receiver();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(c.isOfClass(r)) << int(c.type);
    EXPECT_EQ(r->ComNumber(), 4);
    EXPECT_EQ(r->Baud(), GPSConnectionSettings.Baud);
    EXPECT_TRUE(r->OfferToUpdateSystemTime);
    // The text must match the declared signal, with the qualified argument type, because a
    // signature that matches nothing also counts 0.
    for (const char* s : {SIGNAL(OnTrackHeader(wl::TGPSReceiver*)), SIGNAL(OnTrackPoint(wl::TGPSReceiver*)),
                          SIGNAL(OnWayPoint(wl::TGPSReceiver*)), SIGNAL(OnEndTrackDownload(wl::TGPSReceiver*)),
                          SIGNAL(OnEndWaypointDownload(wl::TGPSReceiver*))})
      EXPECT_EQ(listeners(r, s), 0) << int(c.type) << s;
    // Exactly one listener: 0 would mean a handler is missing, and 2 that it was connected twice
    // and would run twice per signal.
    for (const char* s : {SIGNAL(OnReceiverID(wl::TGPSReceiver*)), SIGNAL(OnGeodeticPosition(wl::TGPSReceiver*)),
                          SIGNAL(OnChannelSummary(wl::TGPSReceiver*)), SIGNAL(OnVisibleSatellites(wl::TGPSReceiver*)),
                          SIGNAL(OnForcedDisconnect(wl::TGPSReceiver*)), SIGNAL(OnRawDataUpdate(wl::TGPSReceiver*))})
      EXPECT_EQ(listeners(r, s), 1) << int(c.type) << s;
  }
}

// A collecting session against a receiver replaying a capture.
class MarkingTest : public GSPModuleTest {
protected:
  // The base set-up runs first so that its reset cannot undo the values put here. The default
  // record uses port 1, and the COM1 entry maps that port to the pseudo-terminal, so connecting
  // opens the test's own device. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    GSPModuleTest::SetUp();
    ASSERT_TRUE(pty.ok());
    SettingsStore::writeString(QStringLiteral("COM1"), pty.path(), QStringLiteral("SerialPorts"));
    GPSConnectionSettings = DefaultGPSConnectionRecord(TGPSProgram::Plotwick);
    module.SetWindow(&window);
    module.Coordinates().SetFileName(QDir(dir.path()).filePath(QStringLiteral("spots.txt")));
  }
  // Feeds the capture's lines from `from` up to `to`, letting the receiver read.
  void feed(int from, int to) {
    QByteArray chunk;
    for (int i = from; i < to && i < capture.size(); ++i) chunk += capture[i] + "\r\n";
    pty.writeAll(chunk);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Keeps the lines that start with a dollar sign and drops the rest of the log. It is static
  // because it initialises the member `capture` while the fixture is still being built.
  static QList<QByteArray> captureLines() {
    QList<QByteArray> lines;
    for (const QByteArray& l : test::readDataFile(QStringLiteral("gps/nmea/garmin25lp.log")).split('\n'))
      if (l.startsWith('$')) lines << l.trimmed();
    return lines;
  }
  // Index of the first RMC sentence whose status, field 2 counting the sentence name as 0, is A
  // for a valid fix, or -1 if there is none. value(2) gives an empty string for a sentence cut
  // short, where at(2) would be out of range.
  int firstValidFix() const {
    for (int i = 0; i < capture.size(); ++i)
      if (capture[i].startsWith("$GPRMC") && capture[i].split(',').value(2) == "A") return i;
    return -1;
  }
  // A file that cannot be opened gives an empty array, so a caller that must tell missing from
  // empty has to check for existence separately.
  QByteArray fileBytes() const {
    QFile f(module.Coordinates().FileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Declared before the module, so the device outlives it when the fixture is destroyed.
  test::PseudoTerminal pty;
  QTemporaryDir dir;
  TGSPModule module;
  RecordingWindow window;
  const QList<QByteArray> capture = captureLines();
};

TEST_F(MarkingTest, MarksAppendOnlyWithAFixAndTheToneFollowsThem) {
  // The mark fails for lack of a fix, yet the call still creates and connects the receiver, as the
  // next checks show.
  EXPECT_FALSE(module.EditAddMeasurementExecute()) << "no fix yet";
  ASSERT_NE(module.Receiver(), nullptr);
  EXPECT_TRUE(module.Receiver()->IsConnected()) << "marking connects";
  EXPECT_EQ(window.captions.last().Text, QStringLiteral("&Stop GPS Tracking"));
  EXPECT_EQ(window.captions.last().ImageIndex, StopTrackingImage);
  const int fix = firstValidFix();
  ASSERT_GT(fix, 0);
  feed(0, fix - 1);
  EXPECT_FALSE(module.EditAddMeasurementExecute());
  EXPECT_TRUE(module.Coordinates().Lines().isEmpty());
  EXPECT_EQ(sounds.count(PointRecordedSound), 0);
  EXPECT_FALSE(QFile::exists(module.Coordinates().FileName()));

  feed(fix - 1, int(capture.size()));
  EXPECT_EQ(sounds.count("TrackingStarted.Wav"), 1);
  EXPECT_GT(window.positions, 0);
  EXPECT_GT(window.summaries, 0);
  EXPECT_GT(window.rawData, 0);
  ASSERT_TRUE(module.EditAddMeasurementExecute());
  EXPECT_EQ(sounds.count(PointRecordedSound), 1);
  // Nothing else is called between the change and the next mark, so the module has to ask the
  // window about the box at each mark. The spot is still recorded; just the tone is dropped.
  window.coordinateSound = false;
  ASSERT_TRUE(module.EditAddMeasurementExecute());
  EXPECT_EQ(sounds.count(PointRecordedSound), 1) << "the box is off";
  EXPECT_EQ(module.Coordinates().Lines().size(), 2);
  EXPECT_EQ(fileBytes().count("\r\n"), 2);
  // The capture's last fix: 42 21.3898 N, 13 22.0780 E.
  const double lat = (42 + 21.3898 / 60) * std::numbers::pi / 180, lon = (13 + 22.0780 / 60) * std::numbers::pi / 180;
  for (const QByteArray& line : module.Coordinates().Lines()) {
    const double la = line.split(',')[0].toDouble() * std::numbers::pi / 180;
    const double lo = line.split(',')[1].toDouble() * std::numbers::pi / 180;
    // Flat-earth distance on a sphere of radius 6371 km. The longitude difference is scaled by the
    // cosine of the latitude, because meridians draw together away from the equator. 50 m is about
    // 0.00045 degrees of latitude.
    const double metres = 6371000 * std::hypot(la - lat, (lo - lon) * std::cos(lat));
    EXPECT_LT(metres, 50) << line.constData();
  }
  EXPECT_EQ(sounds.count("TrackingStarted.Wav"), 1) << "once per change into tracking";

  // The device vanishes.
  pty.hangUp();
  QElapsedTimer clock;
  clock.start();
  // The loss is noticed through the event loop, so the test pumps events until the receiver
  // disconnects. The 5 s limit turns a missed hang-up into a failure instead of an endless wait.
  while (module.Receiver()->IsConnected() && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(module.Receiver()->IsConnected());
  EXPECT_EQ(sounds.count("TrackingStopped.Wav"), 1);
  EXPECT_GT(window.stopped, 0);
  EXPECT_EQ(window.captions.last().Text, QStringLiteral("&Start GPS Tracking"));
  EXPECT_EQ(window.captions.last().ImageIndex, StartTrackingImage);
}

TEST_F(MarkingTest, PortSettingsGoToTheReceiverOnlyWhileDisconnected) {
  module.StartTracking();
  ASSERT_TRUE(module.Receiver()->IsConnected());
  EXPECT_EQ(window.selectedPorts, QList<int>{1});
  // From here on the window offers 9600 baud. The first PrepareReceiver finds an open connection
  // and leaves 4800 in place; the same call after the toggle has disconnected applies 9600.
  window.store = [](TGPSConnectionRecord& r) { r.Baud = 9600; };
  module.PrepareReceiver();
  EXPECT_EQ(module.Receiver()->Baud(), 4800);
  module.ToggleGPSConnectionExecute();
  EXPECT_FALSE(module.Receiver()->IsConnected());
  module.PrepareReceiver();
  EXPECT_EQ(module.Receiver()->Baud(), 9600);
}

// ---- Voice commands ----------------------------------------------------------------

// The speech library's parts as fakes that the test drives.
struct ScriptedSpeech : CollectorSpeech {
  // One flag for each stage at which speech can fail: not available, no recogniser created, or a
  // recogniser that does not open.
  bool available = true, loads = true, opens = true;
  int availabilityAsked = 0, created = 0;
  // Non-owning views of the objects handed out below. They are valid just as long as the module
  // keeps the unique_ptr it received.
  test::FakeSpeechRecognizer* recognizer = nullptr;
  test::FakeSpeechVoice* voice = nullptr;
  bool Available() override {
    ++availabilityAsked;
    return available;
  }
  std::unique_ptr<SpeechRecognizer> CreateRecognizer() override {
    // Counted before the check of `loads`, so a failed attempt counts as well.
    ++created;
    if (!loads) return nullptr;
    auto r = std::make_unique<test::FakeSpeechRecognizer>();
    r->failsToOpen = !opens;
    recognizer = r.get();
    return r;
  }
  std::unique_ptr<SpeechVoice> CreateVoice() override {
    auto v = std::make_unique<test::FakeSpeechVoice>();
    voice = v.get();
    return v;
  }
};

class VoiceTest : public GSPModuleTest {
protected:
  // Speech is set before UpdateVoiceRecognition, the call that creates and activates the
  // recogniser. The final ASSERT protects the tests, which use speech.recognizer without checking
  // it.
  void SetUp() override {
    GSPModuleTest::SetUp();
    module.SetSpeech(&speech);
    module.SetWindow(&window);
    GPSConnectionSettings = DefaultGPSConnectionRecord(TGPSProgram::Plotwick);
    // No port to open: tracking commands are seen in the captions.
    SettingsStore::writeString(QStringLiteral("COM1"), QStringLiteral("/nonexistent/tty"), QStringLiteral("SerialPorts"));
    module.VoiceRecognition = true;
    module.UpdateVoiceRecognition();
    ASSERT_TRUE(speech.recognizer && speech.recognizer->active);
  }
  // Phrases heard one after the other; each acknowledgement has ended
  // before the next phrase.
  void say(std::initializer_list<std::pair<int, const char*>> phrases) {
    for (const auto& [value, text] : phrases) {
      speech.recognizer->Hear(QString::fromLatin1(text), value);
      if (speech.voice->speaking) speech.voice->Finish();
    }
  }
  // Counts tones, so spoken acknowledgements do not show up here.
  int acknowledgements() const { return sounds.count(AcknowledgedSound); }

  ScriptedSpeech speech;
  TGSPModule module;
  RecordingWindow window;
};

TEST_F(VoiceTest, NothingHappensBeforeTheAttentionPhrase) {
  say({{71, "Mark Location"}, {31, "Start Tracking"}});
  EXPECT_EQ(module.Receiver(), nullptr);
  EXPECT_EQ(acknowledgements(), 0);
  EXPECT_FALSE(module.Listening());
}

TEST_F(VoiceTest, WakeThenMarkMarksOnceWithTwoAcknowledgements) {
  // Value 4 arms the module and 74 marks, one tone each. The port cannot be opened, so the single
  // caption is the trace of one attempt to start tracking.
  say({{4, "Wake Up please"}, {74, "Mark Spot"}});
  EXPECT_EQ(acknowledgements(), 2);
  EXPECT_NE(module.Receiver(), nullptr) << "marking starts tracking";
  EXPECT_EQ(window.captions.size(), 1);
}

TEST_F(VoiceTest, SleepDisarmsAndTrackingCommandsAreThenIgnored) {
  // Value 1 arms and 12 disarms, and both are acknowledged. Value 31 then arrives unarmed, so the
  // count stays at 2 and no receiver is made.
  say({{1, "Start Listening"}, {12, "Don't Listen"}, {31, "Start Tracking"}});
  EXPECT_EQ(acknowledgements(), 2);
  EXPECT_EQ(module.Receiver(), nullptr);
  EXPECT_FALSE(module.Listening());
}

TEST_F(VoiceTest, WhileArmedEveryValueIsAcknowledgedAndOnlyTheCollectorsActed) {
  say({{2, "Listen"}, {21, "Save File"}, {101, "Next Intersection"}, {31, "Start Tracking"}});
  EXPECT_EQ(acknowledgements(), 4);
  ASSERT_FALSE(window.captions.isEmpty()) << "31 started tracking";
  // Taken as a baseline because the failed start may already have reported a stop; what counts is
  // the one more that 41 adds.
  const int stoppedBefore = window.stopped;
  say({{41, "Stop Tracking"}});
  EXPECT_EQ(window.stopped, stoppedBefore + 1);
  EXPECT_EQ(acknowledgements(), 5);
  EXPECT_TRUE(module.Listening());
  EXPECT_TRUE(window.statuses.size() > 0);
}

TEST_F(VoiceTest, TheAcknowledgementModes) {
  using Said = test::FakeSpeechVoice::Said;
  struct Case {
    int mode;
    int tones;
    std::vector<Said> spoken;
  };
  // The voice says the letters as the word.
  const Case cases[] = {{0, 0, {}},
                        {1, 2, {}},
                        {2, 0, {{QStringLiteral("Pay Attention"), true}, {QStringLiteral("Stop GPS please"), true}}}};
  // The module stays armed from case to case and the recorders accumulate, so both are cleared
  // first. Two phrases give two tones in mode 1, two spoken texts in mode 2 and nothing in mode 0.
  for (const Case& c : cases) {
    sounds.played.clear();
    speech.voice->said.clear();
    module.AcknowledgeMode = c.mode;
    say({{3, "Pay Attention"}, {42, "Stop Gee Pee Ess please"}});
    EXPECT_EQ(acknowledgements(), c.tones) << c.mode;
    EXPECT_EQ(speech.voice->said, c.spoken) << c.mode;
  }
}

TEST_F(VoiceTest, TheRecogniserIsDeafWhileTheVoiceSpeaks) {
  module.AcknowledgeMode = 2;
  // Calls Hear directly instead of say(), which would finish the voice at once and hide the state
  // in between.
  speech.recognizer->Hear(QStringLiteral("Wake Up"), 4);
  EXPECT_TRUE(speech.recognizer->dropped);
  speech.voice->Finish();
  QElapsedTimer clock;
  clock.start();
  // Hearing resumes some time after the voice ends and through the event loop, so the test waits
  // for it, for 3 s at most.
  while (speech.recognizer->dropped && clock.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(speech.recognizer->dropped);
}

TEST_F(VoiceTest, TheSwitchMakesTheRecogniserOnceAndTurnsItOnAndOff) {
  module.VoiceRecognition = false;
  module.UpdateVoiceRecognition();
  EXPECT_FALSE(speech.recognizer->active);
  module.VoiceRecognition = true;
  module.UpdateVoiceRecognition();
  EXPECT_TRUE(speech.recognizer->active);
  // SetUp already switched recognition on, so a count of 1 covers that first time and shows that
  // off and on again reuses the same recogniser.
  EXPECT_EQ(speech.created, 1);
  EXPECT_EQ(speech.availabilityAsked, 1) << "asked once";
  speech.recognizer->Level(42);
  EXPECT_EQ(window.levels, QList<int>{42});
}

TEST_F(VoiceTest, WithoutSpeechNothingStartsAndNothingIsSaid) {
  struct Case {
    bool available, loads, opens;
  };
  // Each case breaks one stage and leaves the others working. The module still holds the fixture's
  // working recogniser at first, so a null Recognizer also shows that the old one was let go. The
  // failure must stay silent, hence no prompts.
  for (const Case& c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
    ScriptedSpeech other;
    other.available = c.available;
    other.loads = c.loads;
    other.opens = c.opens;
    module.SetSpeech(&other);
    module.VoiceRecognition = true;
    module.UpdateVoiceRecognition();
    EXPECT_EQ(module.Recognizer(), nullptr);
    EXPECT_TRUE(prompts.requests().isEmpty());
  }
  // Null is an accepted value meaning no speech at all, and updating afterwards must do nothing,
  // although VoiceRecognition is still true.
  module.SetSpeech(nullptr);
  EXPECT_FALSE(module.SpeechAvailable());
  module.UpdateVoiceRecognition();
  EXPECT_TRUE(prompts.requests().isEmpty());
}

}  // namespace
}  // namespace wl
