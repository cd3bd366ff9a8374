// The GPS View window on the offscreen platform: the Setup page's receiver
// types and serial device, the interruption field, the help of each page,
// the trip list through the collection's hooks, and the Clocks page's
// choices stored into the plan they belong to.
#include "gps/gpsreceiver.h"
#include "gps/kinematicrun.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "gps/triplogtestsupport.h"
#include "gps/ui/gpsstatusform.h"
#include "model/documentfixture.h"
#include "model/preferences.h"
#include "model/timingplans.h"
#include "platform/colorref.h"
#include "platform/settings.h"
#include "controls/ui/customcontrols.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Drives a real TGPSStatusForm by calling its methods and setting its widgets, then reads the
// outcome from the widgets, the settings store, the preferences, and the document's trip logs and
// timing plans. The form is built over a GPSView, which in turn rests on a receiver owner, so
// those two must exist before the window and outlive it. GPSConnectionSettings and DesktopPrefs
// are global: the fixture resets the first around a test, and tests set the values they depend on.
// The list fixture further down adds three logs with their rows and installs the hook through
// which a change to a log reaches its row.
class GPSStatusFormTest : public test::DocumentTest {
protected:
  // The form is made last, when the document and a default record are in place, so its first
  // contents do not depend on an earlier test.
  void SetUp() override {
    test::DocumentTest::SetUp();
    GPSConnectionSettings = DefaultGPSConnectionRecord();
    form = new TGPSStatusForm(view, nullptr);
  }
  void TearDown() override {
    // The window goes before the view, which is a member and lives until after TearDown. If a test
    // has already destroyed the window, the pointer is null and the delete does nothing.
    delete form.data();
    GPSConnectionSettings = DefaultGPSConnectionRecord();
    test::DocumentTest::TearDown();
  }
  // Declared first, so it is constructed before the view and destroyed after it; reads and writes
  // of settings by the view and the form fall within its lifetime.
  test::TempSettingsRoot settings;
  test::ScriptedPrompts prompts;
  TGPSReceiverOwner owner;
  GPSView view{owner};
  // Becomes null by itself when the window is destroyed, whoever destroys it, so a test may delete
  // the form and assign a new one.
  QPointer<TGPSStatusForm> form;
};

// Two records are in play: storeSettings copies the controls into the record it is given, while
// choosing a type also changes the global GPSConnectionSettings, which the NMEA part reads
// directly.
TEST_F(GPSStatusFormTest, ReceiverTypesSetTheirPortDefaultsAndControls) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("GPS View"));
  EXPECT_EQ(view.Window(), form.data());
  form->ChooseReceiverType(RTGarmin);
  TGPSConnectionRecord r{};
  form->storeSettings(r);
  EXPECT_EQ(r.ReceiverType, RTGarmin);
  EXPECT_EQ(r.Baud, 9600);
  EXPECT_EQ(r.HWFlowOptions, HwfUseRTS) << "RTS only";
  EXPECT_EQ(r.SWFlow, 0);
  EXPECT_TRUE(r.EnableDTROnOpen);
  EXPECT_EQ(form->BaudList->currentText(), QStringLiteral("9600"));
  EXPECT_TRUE(form->UseRTS->isChecked());
  EXPECT_FALSE(form->RequireCTS->isChecked());
  EXPECT_TRUE(form->TurnDTROn->isChecked());
  // isHidden reports the panel's own state. isVisible would also depend on whether the window
  // around it is on the screen, and the test does not show it.
  EXPECT_FALSE(form->NoSatellitePanel->isHidden());

  // The Earthmate: every port control but the port itself is off.
  form->ChooseReceiverType(RTEarthmate);
  EXPECT_TRUE(form->NoSatellitePanel->isHidden());
  EXPECT_TRUE(form->PortList->isEnabled());
  EXPECT_TRUE(form->DeviceList->isEnabled());
  const QList<QWidget*> portControls = {form->BaudList,         form->DataBitsList,      form->StopBitsList,
                                       form->ParityList,       form->SoftwareFlowList,  form->HardwareFlowGroup,
                                       form->UseRTS,           form->RequireCTS,        form->TurnDTROn};
  // isEnabledTo also counts a disabled parent between the control and the form, so a box that is
  // off merely because its group is off passes too.
  for (QWidget* w : portControls)
    EXPECT_FALSE(w->isEnabledTo(form)) << w->metaObject()->className();

  // NMEA: the handshakes the serial layer cannot make stay off, their bits
  // kept in the record.
  GPSConnectionSettings.HWFlowOptions = HwfUseDTR | HwfRequireDSR | HwfRequireCTS;
  // The line before wrote to the global record behind the form's back; ShowSettings brings the
  // controls in line with it before the type is chosen.
  form->ShowSettings();
  form->ChooseReceiverType(RTNMEAStandard);
  EXPECT_EQ(GPSConnectionSettings.Baud, 4800);
  // Choosing a type replaces the flow bits instead of adding to them: DTR, DSR and CTS went in,
  // RTS and CTS come out.
  EXPECT_EQ(GPSConnectionSettings.HWFlowOptions, HwfUseRTS | HwfRequireCTS);
  EXPECT_TRUE(form->BaudList->isEnabled());
  EXPECT_FALSE(form->UseDTR->isEnabled());
  EXPECT_FALSE(form->RequireDSR->isEnabled());
  // Here no type is chosen, so this is a plain round trip from record to controls and back. The
  // two bits must survive it although their boxes are disabled.
  GPSConnectionSettings.HWFlowOptions = HwfUseDTR | HwfRequireDSR;
  form->ShowSettings();
  form->storeSettings(r);
  EXPECT_EQ(r.HWFlowOptions, HwfUseDTR | HwfRequireDSR) << "shown disabled, kept";
}

TEST_F(GPSStatusFormTest, TheDeviceChosenForAPortIsStoredForIt) {
  // The list counts from 0 and the ports from 1: index 4 is COM5, whose device is stored under
  // that name, and index 5 further down is COM6.
  form->PortList->setCurrentIndex(4);
  // Changing the text is enough to store it; the test sends no Enter key and does not move the
  // focus.
  form->DeviceList->setEditText(QStringLiteral("/dev/ttyUSB3"));
  EXPECT_EQ(SettingsStore::readString(QStringLiteral("COM5"), SettingsFallback::CurrentOnly, QStringLiteral("SerialPorts")).value_or(QString()),
            QStringLiteral("/dev/ttyUSB3"));
  EXPECT_EQ(SerialPortDevicePath(5), QStringLiteral("/dev/ttyUSB3"));
  form->PortList->setCurrentIndex(5);
  // Switching the port must replace the device text with that of the new port. Otherwise the path
  // typed for COM5 would stay in view and could be taken for COM6's.
  EXPECT_EQ(form->DeviceList->currentText(), SerialPortDevicePath(6));
  TGPSConnectionRecord r{};
  form->storeSettings(r);
  EXPECT_EQ(r.ComPort, 6);
}

TEST_F(GPSStatusFormTest, AnInterruptionOfZeroGivesTheReceiverOneSecond) {
  // Makes the receiver that the field acts on; the assertion guards the dereferences after it.
  view.ApplyReceiverSettings();
  ASSERT_TRUE(view.Receiver());
  form->Interruption->setValue(12);
  EXPECT_EQ(view.Receiver()->ToleratedInterruption(), 12);
  // Zero comes after 12, so the 1 that follows cannot be a value left from before: the field may
  // show 0, but the receiver is given 1.
  form->Interruption->setValue(0);
  EXPECT_EQ(view.Receiver()->ToleratedInterruption(), 1);
}

TEST_F(GPSStatusFormTest, TheHelpFollowsThePage) {
  // In the order of the tabs. The last number breaks the run, so a context cannot be worked out as
  // 197 plus the page index; a new or moved page needs its place here.
  const int contexts[] = {197, 198, 199, 200, 201, 202, 210};
  // Stops the test on a mismatch, because the loop indexes the array by page and an extra page
  // would read past its end.
  ASSERT_EQ(form->Pages->count(), int(std::size(contexts)));
  for (int page = 0; page < form->Pages->count(); ++page) {
    form->Pages->setCurrentIndex(page);
    EXPECT_EQ(form->HelpContext(), contexts[page]) << form->Pages->tabText(page).toStdString();
  }
}

TEST_F(GPSStatusFormTest, ClosingStoresTheSettingsAndForgetsTheWindow) {
  form->ChooseReceiverType(RTGarmin);
  form->close();
  EXPECT_EQ(view.Window(), nullptr);
  // Read back into a fresh record instead of looking at the global one, which shows that closing
  // reached the store and not just memory.
  TGPSConnectionRecord stored{};
  ReadGPSConnectionSettings(stored);
  EXPECT_EQ(stored.ReceiverType, RTGarmin);
  EXPECT_EQ(stored.Baud, 9600);
}

// The voice group: enabled only when the recogniser is there; its check and
// its acknowledgement buttons write the preferences at once, the check
// applies them; the microphone's level shows in the bar; closing saves the
// preferences.
TEST_F(GPSStatusFormTest, TheVoiceGroupFollowsTheRecognizerAndWritesThePreferences) {
  // The view has no SpeechRecognizerAvailable function yet, and that counts as no recogniser.
  EXPECT_FALSE(form->VoiceGroup->isEnabled());
  // The window is rebuilt below because its constructor takes in the recogniser's presence and the
  // preferences. The old one goes first, so that the view does not have two windows.
  delete form.data();
  int applied = 0;
  bool appliedWith = false;
  view.SpeechRecognizerAvailable = [] { return true; };
  view.ApplySpeechPreference = [&] {
    ++applied;
    // Notes the preference as it stands at the moment of the call. The later check on it therefore
    // proves the order: the preference is written first, then applied.
    appliedWith = DesktopPrefs.VoiceRecognition != 0;
  };
  DesktopPrefs.VoiceRecognition = 0;
  DesktopPrefs.VoiceAcknowledge = 2;
  form = new TGPSStatusForm(view, nullptr);
  EXPECT_TRUE(form->VoiceGroup->isEnabled());
  EXPECT_EQ(form->VoiceGroup->objectName(), QStringLiteral("EnableVoiceRecognition"));
  EXPECT_FALSE(form->VoiceGroup->isChecked());
  // The acknowledgement codes are 0 for silent, 1 for a tone and 2 for repeating.
  EXPECT_TRUE(form->AcknowledgeRepeat->isChecked());
  // Filling the controls while the window is built must not pass for a choice by the user, or
  // opening the window would apply the preference again.
  EXPECT_EQ(applied, 0);
  form->VoiceGroup->setChecked(true);
  EXPECT_EQ(DesktopPrefs.VoiceRecognition, 1);
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(appliedWith);
  form->AcknowledgeSilently->setChecked(true);
  EXPECT_EQ(DesktopPrefs.VoiceAcknowledge, 0);
  form->AcknowledgeTone->setChecked(true);
  EXPECT_EQ(DesktopPrefs.VoiceAcknowledge, 1);
  view.ShowMicrophoneLevel(63);
  EXPECT_EQ(form->MicLevel->value(), 63);
  // A level above the bar's range is limited to 100, not ignored: ignoring it would leave 63 in
  // the bar.
  view.ShowMicrophoneLevel(250);
  EXPECT_EQ(form->MicLevel->value(), 100);
  form->close();
  // Saved with the preferences: read back over the defaults.
  DesktopPrefs.VoiceRecognition = 0;
  // Both values now differ from the ones chosen in the window, 0 against 1 and 2 against 1, so the
  // checks can pass only if LoadPreferences brings the saved ones back.
  DesktopPrefs.VoiceAcknowledge = 2;
  LoadPreferences();
  EXPECT_EQ(DesktopPrefs.VoiceRecognition, 1);
  EXPECT_EQ(DesktopPrefs.VoiceAcknowledge, 1);
  // The second function holds references to locals of this test, while the view lives on and the
  // form is closed down in TearDown. Both are cleared before those locals go.
  view.SpeechRecognizerAvailable = nullptr;
  view.ApplySpeechPreference = nullptr;
}

}  // namespace
}  // namespace wl

namespace wl {
namespace {

// A time in days; the fraction .25 puts it six hours into the day.
constexpr double StartDay = 45500.25;

TEST_F(GPSStatusFormTest, TheTripListShowsARowPerLog) {
  test::KinematicArtery artery;
  TTripLog* log =
      TripLogs().Add(test::KinematicRun(-300, 0, 30).cruiseFeet(3000).sample(artery.Frame, 1.0, StartDay, StartDay));
  log->Header.Name.assign(QStringLiteral("Morning run"));
  log->SetAppliesToTimingPlan(CurrentPlanIndex(), true);
  form->addTripRow(log, true);
  // Adding the same log again makes no second row. Nor does the false clear the box, found checked
  // below: the box shows whether the log applies to the current plan.
  form->addTripRow(log, false);
  // An assertion, since the row fetched next is dereferenced throughout the rest of the test.
  ASSERT_EQ(form->TripList->topLevelItemCount(), 1) << "one row per log";
  QTreeWidgetItem* row = form->TripList->topLevelItem(0);
  const QStringList headers = {QStringLiteral("Name"), QStringLiteral("Start Date"), QStringLiteral("Start Time"),
                               QStringLiteral("Day"), QStringLiteral("Type"), QStringLiteral("Period"),
                               QStringLiteral("Duration"), QStringLiteral("Size")};
  for (int c = 0; c < headers.size(); ++c) EXPECT_EQ(form->TripList->headerItem()->text(c), headers[c]);
  EXPECT_EQ(row->text(0), QStringLiteral("Morning run"));
  EXPECT_EQ(row->text(6), log->DurationText());
  EXPECT_EQ(row->text(7), QString::number(log->Points.size()));
  EXPECT_EQ(row->checkState(0), Qt::Checked);
  const uint32_t c = log->DisplayColor();
  EXPECT_EQ(row->foreground(0).color(), ColorOfRef(c));

  // A click on the box: the log no longer applies to the plan.
  row->setCheckState(0, Qt::Unchecked);
  // setCheckState makes the tree send the same change signal as a click, so the form's own handler
  // has carried the choice into the log.
  EXPECT_FALSE(log->AppliesToTimingPlan(CurrentPlanIndex()));
  EXPECT_FALSE(DiagramSaved());

  // Halving the readings makes the Size column stale. This fixture installs no refresh hook, so
  // the row has to be refreshed by hand.
  log->Points.resize(log->Points.size() / 2);
  form->refreshTripRow(log);
  EXPECT_EQ(row->text(7), QString::number(log->Points.size()));
  form->removeTripRow(log);
  EXPECT_EQ(form->TripList->topLevelItemCount(), 0);
}

TEST_F(GPSStatusFormTest, TheClockChoicesGoIntoThePlanTheyBelongTo) {
  test::KinematicArtery artery;
  // Fills the lists from the artery just built; before that there would be no entries for the
  // indexes chosen below.
  form->showSynchSettings(true);
  ASSERT_EQ(form->ArteryList->count(), 1);
  ASSERT_EQ(form->IntersectionList->count(), 4);
  EXPECT_TRUE(form->SynchronizeNow->isEnabled());
  form->IntersectionList->setCurrentIndex(2);
  form->PhaseList->setCurrentIndex(1);
  form->DirectionList->setCurrentIndex(3);
  // A plan is added and chosen: the page's choices stay with the first.
  AddCopyOfTimingPlan(false);
  // The current plan changes before the form hears of it. To store the choices in the right place
  // the form must remember which plan it was showing, not ask for the current one.
  NetworkParms().CurrentTimingPlan = 1;
  MarkDocumentChanged(DCPlans);
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedIntersection, 2);
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedIndication, 1);
  // The direction is stored as a code, not as the list index: entry 3 becomes 7. The intersection
  // and the phase are stored as their indexes, 2 and 1.
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedDirection, 7);
  // Once the first plan's choices are stored, the page turns to the second plan and shows its
  // phase.
  EXPECT_EQ(form->PhaseList->currentIndex(), NetworkTimingPlans()[1].SynchronizedIndication);

  // After a plan was removed nothing is stored by index.
  const uint8_t own = NetworkTimingPlans()[1].SynchronizedIndication;
  // Picks an entry that differs from the plan's own value, 1 if that is 2 and otherwise 2, so a
  // wrong store could not go unnoticed.
  form->PhaseList->setCurrentIndex(own == 2 ? 1 : 2);
  // The second plan moves down to index 0, so an index remembered from before now names another
  // plan or none. Storing by it would overwrite a plan the choice was not made for.
  NetworkTimingPlans().erase(NetworkTimingPlans().begin());
  NetworkParms().CurrentTimingPlan = 0;
  MarkDocumentChanged(DCPlans);
  EXPECT_EQ(NetworkTimingPlans()[0].SynchronizedIndication, own) << "the second plan's own choice";
}

// The list with three logs, their rows refreshed through the collection's
// hook as the program installs it.
class GPSTripListTest : public GPSStatusFormTest {
protected:
  void SetUp() override {
    GPSStatusFormTest::SetUp();
    // The first function sets the hook now and the second clears it when the object is destroyed,
    // so no later test calls into this fixture.
    hooks = std::make_unique<ScopedInstall>(
        [this] { TripLogViewHooks().RefreshListRow = [this](TTripLog* log) { form->refreshTripRow(log); }; },
        [] { TripLogViewHooks().RefreshListRow = nullptr; });
    // Chosen to tell the sort orders apart: as text the sizes would run 100, 30, 5 and as numbers
    // 5, 30, 100, while by name the order is Evening, Morning, Noon.
    const int sizes[] = {30, 5, 100};
    const char* names[] = {"Morning run", "Noon run", "Evening run"};
    for (int i = 0; i < 3; ++i) {
      logs.push_back(TripLogs().Add(test::sampleTripLog(sizes[i], names[i])));
      form->addTripRow(logs.back(), false);
    }
  }
  // Counts by position in the list. Rows and logs share an index only until rows are moved or
  // sorted; after that, identify a row by its text.
  QTreeWidgetItem* row(int i) const { return form->TripList->topLevelItem(i); }
  // Clears first, so an empty list means no selection. The current row is left alone, which
  // matters where focus and selection are told apart.
  void select(std::initializer_list<int> rows) {
    form->TripList->clearSelection();
    for (int i : rows) row(i)->setSelected(true);
  }
  // Separators are left out; a submenu appears by its title, through the action that opens it.
  static QStringList captions(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    return texts;
  }
  std::vector<TTripLog*> logs;
  std::unique_ptr<ScopedInstall> hooks;
};

TEST_F(GPSTripListTest, ThePopUpMenuHasItsItemsInOrderAndFollowsTheSelection) {
  // Brings the enabled states and check marks in line with the selection, so it is called again
  // after the selection changes and before they are read.
  form->PrepareTripMenu();
  EXPECT_EQ(captions(form->TripMenu),
            (QStringList{"&Start GPS Tracking", "Start &Logging Trips", "&Download Trips", "&Playback Trip Log",
                         "&Rename Trip", "Trip Log T&ype", "Trip Log Per&iod", "Signal Cycle Start Time",
                         "&Properties...", "&View Details Table", "&Filter Points...", "&Import Trip Log...",
                         "&Export Trip Log...", "Save Trip Log", "Visible in Timing Plan", "&Check All", "&Uncheck All", "&Toggle All",
                         "Cut", "Copy", "&Paste", "&Delete", "Delete &All Trips", "&Join Trip Logs"}));
  const QStringList periods = captions(form->PeriodMenu);
  // The shortcut keys run 1 to 9 for entries 0 to 8 and then through the letters: entry 9 is A and
  // entry 20, the last, is L.
  ASSERT_EQ(periods.size(), 21);
  EXPECT_EQ(periods.front(), QStringLiteral("&1. Other"));
  EXPECT_EQ(periods[9], QStringLiteral("&A. Off-peak"));
  EXPECT_EQ(periods.back(), QStringLiteral("&L. Period H"));

  // Nothing selected: only the commands on the whole list.
  EXPECT_TRUE(form->CheckAllAction->isEnabled());
  EXPECT_TRUE(form->ExportAction->isEnabled());
  for (QAction* a : {form->CutAction, form->RenameAction, form->PropertiesAction, form->JoinAction,
                     form->PlaybackAction, form->SaveTripLogAction, form->TypeMenu->menuAction()})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

  // Two with the same type and period: those items are checked.
  logs[0]->Header.TripType = logs[2]->Header.TripType = TTBefore;
  // Made equal on purpose, because the marks expected below are for a value that both selected
  // logs share.
  logs[2]->Header.Period = logs[0]->Header.Period;
  select({0, 2});
  form->PrepareTripMenu();
  EXPECT_TRUE(form->JoinAction->isEnabled());
  EXPECT_FALSE(form->PlaybackAction->isEnabled()) << "one log plays back";
  // An action carries its type code in data(), so the check does not depend on the wording;
  // exactly the shared type may be marked.
  for (const QAction* a : form->TypeMenu->actions()) EXPECT_EQ(a->isChecked(), a->data().toInt() == TTBefore);
  for (const QAction* a : form->PeriodMenu->actions())
    EXPECT_EQ(a->isChecked(), a->data().toInt() == logs[0]->Header.Period);
  // One entry for the recorded time, then one per timing plan. The list is kept because its second
  // entry is triggered further down.
  const QList<QAction*> cycle = form->CycleStartMenu->actions();
  ASSERT_EQ(cycle.size(), int(NetworkTimingPlans().size()) + 1);
  EXPECT_TRUE(cycle[0]->text().contains(QStringLiteral("As Originally Recorded")));
  EXPECT_TRUE(cycle[0]->isChecked());
  EXPECT_TRUE(form->VisibleAllAction->isChecked());

  // A type for both selected logs, one undo step, the rows show it.
  CurrentDocument().DiagramSaved = true;
  // The type code serves as the menu index, so the entries must stay in the order of the codes.
  form->TypeMenu->actions()[TTAtypical]->trigger();
  EXPECT_EQ(logs[0]->Header.TripType, TTAtypical);
  EXPECT_EQ(logs[2]->Header.TripType, TTAtypical);
  EXPECT_EQ(logs[1]->Header.TripType, TTNeither);
  // The test refreshes no row itself: the new text got here through the RefreshListRow hook.
  EXPECT_EQ(row(2)->text(4), QStringLiteral("Atypical"));
  EXPECT_FALSE(DiagramSaved());
  // Entry 1 is the first timing plan. Choosing it gives the two selected logs a cycle start of
  // their own and leaves the third as it was.
  cycle[1]->trigger();
  EXPECT_TRUE(logs[0]->Header.OwnCycleStart && logs[2]->Header.OwnCycleStart);
  EXPECT_FALSE(logs[1]->Header.OwnCycleStart);
}

TEST_F(GPSTripListTest, SaveTripLogWritesEachSelectedLogsTableBesideTheDocument) {
  QTemporaryDir dir;
  DiagramFileName() = dir.filePath(QStringLiteral("Riverside.Dgm"));
  // The colon and the slash cannot stand in a file name; each becomes an underscore, while the
  // space stays.
  logs[2]->Header.Name.assign(QStringLiteral("Evening: run/2"));
  select({0, 2});
  form->PrepareTripMenu();
  ASSERT_TRUE(form->SaveTripLogAction->isEnabled());
  form->SaveTripLogAction->trigger();
  EXPECT_TRUE(prompts.requests().isEmpty());
  const QStringList written = QDir(dir.path()).entryList({QStringLiteral("*.Tbl")}, QDir::Files, QDir::Name);
  ASSERT_EQ(written, (QStringList{"Trip Log Evening_ run_2.Tbl", "Trip Log Morning run.Tbl"}));
  for (int k : {0, 2}) {
    const TTripLog& log = *logs[size_t(k)];
    // The files come sorted by name, Evening before Morning, so log 0 is in the second file and
    // log 2 in the first.
    QFile file(dir.filePath(written[k == 0 ? 1 : 0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end in CR LF. Splitting at LF leaves the CR on each line and one empty piece after the
    // last line.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], log.DisplayName().toLatin1() + "\r");
    EXPECT_EQ(lines[1], QString::asprintf("*Longitude (rad): %.10f, Latitude (rad): %.10f, Altitude (m): %.10f\r",
                                          log.Header.RefLongitude, log.Header.RefLatitude, log.Header.RefAltitude)
                            .toLatin1());
    EXPECT_EQ(lines[2], QString::asprintf("*Time (days): %.6f\r", log.Header.StartTime).toLatin1());
    EXPECT_TRUE(lines[3].startsWith("*Earth Radius (m): "));
    EXPECT_EQ(lines[4], "\"Relative Time (sec)\"\t\"Distance (m)\"\t\"Distance 3-D (m)\"\t\"Relative Longitude "
                        "(microrad)\"\t\"Relative Latitude (microrad)\"\t\"Relative Altitude (m)\"\t\"Speed (m/s)\"\t"
                        "\"Heading (rad)\"\t\"X (m)\"\t\"Y (m)\"\t\"Z (m)\"\t\"Alt=0 X (m)\"\t\"Alt=0 Y (m)\"\t"
                        "\"Alt=0 Z (m)\"\r");
    // Five heading lines, the readings and the empty last piece: 5 + 30 + 1 = 36 for the first log
    // and 106 for the third.
    EXPECT_EQ(lines.size(), 5 + int(log.Points.size()) + 1) << "a line per reading";
  }

  // A folder that cannot take the file: the message, and no further file.
  DiagramFileName() = dir.filePath(QStringLiteral("missing/Riverside.Dgm"));
  // The same two logs are still selected. The first one fails, and a single message shows that the
  // second was not tried.
  form->SaveTripLogAction->trigger();
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("Trip Log Morning run.Tbl")));
}

TEST_F(GPSTripListTest, TheFocusedBoxSpeaksForTheSelectionAndSortingUsesValues) {
  const int plan = CurrentPlanIndex();
  select({0, 1});
  // NoUpdate moves the focus to row 1 without touching the selection; a plain setCurrentItem would
  // reduce the selection to that row.
  form->TripList->setCurrentItem(row(1), 0, QItemSelectionModel::NoUpdate);
  row(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(logs[0]->AppliesToTimingPlan(plan));
  EXPECT_FALSE(logs[1]->AppliesToTimingPlan(plan));
  EXPECT_TRUE(logs[2]->AppliesToTimingPlan(plan));
  EXPECT_EQ(row(0)->checkState(0), Qt::Unchecked);
  // Another row's box: only its log.
  row(2)->setCheckState(0, Qt::Unchecked);
  // Row 2 is neither focused nor selected, so its box does not speak for the two selected rows.
  EXPECT_FALSE(logs[2]->AppliesToTimingPlan(plan));
  EXPECT_EQ(row(0)->checkState(0), Qt::Unchecked);
  // Toggle all with fewer than two rows selected: every log.
  select({});
  // By now the three logs are all off, so toggling must turn them all on.
  form->ToggleAllAction->trigger();
  for (TTripLog* log : logs) EXPECT_TRUE(log->AppliesToTimingPlan(plan));

  // Dragged rows go before the drop row, or to the end.
  select({0, 2});
  // Rows 0 and 2, Morning and Evening, go before Noon and keep their order among themselves.
  form->MoveSelectedTripRows(row(1));
  EXPECT_EQ(row(0)->text(0), QStringLiteral("Morning run"));
  EXPECT_EQ(row(1)->text(0), QStringLiteral("Evening run"));
  EXPECT_EQ(row(2)->text(0), QStringLiteral("Noon run"));
  select({0});
  // Null stands for a drop below the last row: Morning leaves the top and ends up third.
  form->MoveSelectedTripRows(nullptr);
  EXPECT_EQ(row(2)->text(0), QStringLiteral("Morning run"));
  EXPECT_EQ(TripLogs().TripLogAt(0), logs[0]) << "only the rows move";
  // A filled list starts in name order.
  form->SortTripList();
  EXPECT_EQ(row(0)->text(0), QStringLiteral("Evening run"));
  EXPECT_EQ(row(2)->text(0), QStringLiteral("Noon run"));
  // Size sorts as numbers: 5, 30, 100.
  form->TripList->columnClick(7);
  EXPECT_EQ(row(0)->text(7), QStringLiteral("5"));
  EXPECT_EQ(row(2)->text(7), QStringLiteral("100"));
  form->TripList->columnClick(0);
  EXPECT_EQ(row(0)->text(0), QStringLiteral("Evening run"));
}

TEST_F(GPSTripListTest, RenamingStartsFromTheBareNameAndIgnoresLetterCase) {
  logs[0]->Header.Origin = TOTextUnverifiable;  // shown with a prefix
  // Origin was written directly into the header, past the hook, so the row needs a refresh to show
  // the prefix.
  form->refreshTripRow(logs[0]);
  ASSERT_NE(row(0)->text(0), QStringLiteral("Morning run"));
  select({0});
  form->RenameAction->trigger();
  // The name is edited in place, in a line edit that the tree puts inside its viewport.
  auto* editor = form->TripList->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), QStringLiteral("Morning run"));
  auto* delegate = form->TripList->itemDelegateForColumn(0);
  const QModelIndex index = form->TripList->model()->index(0, 0);
  CurrentDocument().DiagramSaved = true;
  editor->setText(QStringLiteral("MORNING RUN"));
  // Commits the text through the delegate, as leaving the editor would, but without closing it, so
  // the same editor serves for a second name.
  delegate->setModelData(editor, form->TripList->model(), index);
  EXPECT_EQ(logs[0]->Header.Name.toQString(), QStringLiteral("Morning run"));
  // A change of letter case alone counts as no change: the old spelling stays and the document is
  // not marked as changed.
  EXPECT_TRUE(DiagramSaved());
  editor->setText(QStringLiteral("Dawn run"));
  delegate->setModelData(editor, form->TripList->model(), index);
  EXPECT_EQ(logs[0]->Header.Name.toQString(), QStringLiteral("Dawn run"));
  // Just the ending is compared, since the prefix for the log's origin still stands before the new
  // name.
  EXPECT_TRUE(row(0)->text(0).endsWith(QStringLiteral("Dawn run")));
  EXPECT_FALSE(DiagramSaved());
}

}  // namespace
}  // namespace wl
