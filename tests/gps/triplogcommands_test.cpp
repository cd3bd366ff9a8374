// The trip list's commands without the window: which logs a command takes,
// the join's gap rules and what it appends, the import of several files,
// the export into one trip file, renaming, the header changes, and the undo
// of each, which gives the collection back byte for byte.
#include "gps/triplogcommands.h"

#include "editing/recordingtest.h"
#include "gps/gpsview.h"
#include "gps/gpsreceiver.h"
#include "gps/receiverowner.h"
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "gps/triplogtestsupport.h"
#include "model/documentfixture.h"
#include "model/network.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// The tests work on the collection that TripLogs() returns, the undo list and scripted prompts.
// The collection's serialized bytes serve as its state: if they are equal before a command and
// after its undo, nothing that is written out has changed.
class TripLogCommandsTest : public test::RecordingDocumentTest {
protected:
  // A log of `points` readings a second apart, starting `startSeconds`
  // after the first log's start.
  TTripLog* addLog(int points, double startSeconds, const char* name) {
    auto log = test::sampleTripLog(points, name);
    // Start times are in days, hence the division by 86400.
    log->Header.StartTime += startSeconds / 86400.0;
    // The collection takes over the log. The returned pointer is good only as long as the log
    // exists, so tests must not read it after a join or deletion has removed the log.
    return TripLogs().Add(std::move(log));
  }
  static QByteArray stream() {
    QByteArray bytes;
    ByteWriter out(bytes);
    TripLogs().WriteToStream(out, true);
    return bytes;
  }
  // The command pushes one step and undoing it gives the logs back.
  void expectOneStepUndone(const QByteArray& before, const char* what) {
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(list.Count(), 1) << what;
    list.Undo();
    EXPECT_EQ(stream(), before) << what;
    // The list is emptied so that the next command in the same test is again counted from zero.
    list.Clear();
  }
  QTemporaryDir dir;
};

// With no row selected, allWhenNone decides between all logs and none. With exactly one, single
// decides between that log and all. Two or more selected rows are taken as they are, in list
// order.
TEST(CollectSelectedTripLogs, TakesTheSelectionOrEveryRowByTheCommandsRule) {
  TTripLog a, b, c;
  struct Case {
    std::vector<bool> selected;
    bool allWhenNone, single;
    std::vector<TTripLog*> expected;
  };
  // A command that sets allWhenNone but not single gets every log unless at least two rows are
  // selected.
  const std::vector<Case> cases = {
      {{false, false, false}, false, true, {}},
      {{false, false, false}, true, true, {&a, &b, &c}},
      {{false, true, false}, false, true, {&b}},
      {{false, true, false}, false, false, {&a, &b, &c}},  // join: one row takes all
      {{false, false, false}, false, false, {}},
      {{true, false, true}, false, false, {&a, &c}},
      {{false, false, true}, true, false, {&a, &b, &c}},  // check all: fewer than two
      {{true, true, true}, true, false, {&a, &b, &c}},
  };
  for (const Case& k : cases) {
    const std::vector<TripListRowState> rows = {{&a, k.selected[0]}, {&b, k.selected[1]}, {&c, k.selected[2]}};
    EXPECT_EQ(CollectSelectedTripLogs(rows, k.allWhenNone, k.single), k.expected)
        << k.selected[0] << k.selected[1] << k.selected[2] << " " << k.allWhenNone << k.single;
  }
}

// Gaps above 0 and up to 15 seconds join without a question, those up to 360 seconds only after a
// Yes, and longer ones are refused. A gap of exactly 0 already counts as an overlap. The rows at
// 15 and 15.5 and at 360 and 361 pin down both borders.
TEST_F(TripLogCommandsTest, TheGapDecidesWhetherLogsJoinAndWhetherTheUserIsAsked) {
  struct Case {
    double gap;  // seconds from the first log's last point to the second's start
    PromptButton answer;
    bool joined;
    PromptKind kind;  // of the one box shown; Custom: none
    const char* text;
  };
  const std::vector<Case> cases = {
      {15.0, PbNone, true, PromptKind::Custom, ""},
      {15.5, PbYes, true, PromptKind::Confirmation, "Joining these trip logs may be misleading."},
      {15.5, PbNo, false, PromptKind::Confirmation, "Join the trip logs anyway?"},
      {360.0, PbYes, true, PromptKind::Confirmation, "next is 360 seconds."},
      {361.0, PbNone, false, PromptKind::Error, "would likely be misleading.\r\nThe gap in time from the end of the previous trip log to the start of the next is 361 seconds.\r\nMeridane QLAR assumes"},
      {0.0, PbNone, false, PromptKind::Error, "overlap in time (by 0 seconds)"},
      {-5.0, PbNone, false, PromptKind::Error, "overlap in time (by 5 seconds)"},
  };
  for (const Case& k : cases) {
    // The order of the arguments must not matter: the start times decide which log is the earlier
    // one.
    for (bool laterFirst : {false, true}) {
      // Each round starts from an empty collection, since the counts below are absolute.
      TripLogs().DeleteAllTripLogs();
      prompts.clear();
      TTripLog* first = addLog(10, 0, "first");
      // Ten readings a second apart end at 9 s, so the second log starts at 9 s plus the gap.
      TTripLog* second = addLog(5, 9 + k.gap, "second");
      // An answer is queued only where a question is expected.
      if (k.answer != PbNone) prompts.answer(k.answer);
      const bool joined = laterFirst ? JoinTripLogs(second, first) : JoinTripLogs(first, second);
      const std::string what = std::to_string(k.gap) + (laterFirst ? " later first" : "");
      EXPECT_EQ(joined, k.joined) << what;
      EXPECT_EQ(TripLogs().Count(), k.joined ? 1 : 2) << what;
      if (k.joined) EXPECT_EQ(TripLogs().TripLogAt(0), first) << what << ": the earlier log stays";
      // Only the first log is looked at, because a join removes the second. Its 10 points become
      // 10 + 5 = 15, or stay 10 after a refusal.
      EXPECT_EQ(first->Points.size(), k.joined ? 15u : 10u) << what;
      if (k.kind == PromptKind::Custom) {
        EXPECT_TRUE(prompts.requests().isEmpty()) << what;
        continue;
      }
      ASSERT_EQ(prompts.requests().size(), 1) << what;
      EXPECT_EQ(prompts.requests()[0].kind, k.kind) << what;
      EXPECT_EQ(prompts.requests()[0].helpContext, JoinTripLogsHelpContext);
      EXPECT_TRUE(prompts.requests()[0].text.contains(QString::fromLatin1(k.text)))
          << what << ": " << prompts.requests()[0].text.toStdString();
    }
  }
  // The accepted joins left steps on the undo list that this test does not undo.
  list.Clear();
}

TEST_F(TripLogCommandsTest, AJoinAppendsShiftedPointsKeepsDisabledOnesAndUndoes) {
  TTripLog* first = addLog(10, 0, "first");
  TTripLog* second = addLog(4, 20, "second");
  // The second log gets its own reference position, so its points cannot simply be copied: their
  // offsets have to be rebased on the first log's reference.
  second->Header.RefLongitude += 1e-4;
  second->Header.RefLatitude -= 2e-4;
  second->Header.RefAltitude += 3.0;
  SetTripPointEnabled(*second, 2, false);
  const QByteArray before = stream();
  // The point is copied now because the join takes the second log out of the collection.
  const TTripLogPoint original = second->Points[2];
  prompts.answer(PbYes);
  ASSERT_TRUE(JoinTripLogs(first, second));
  ASSERT_EQ(first->Points.size(), 14u);
  // Index 12 is the first log's 10 points plus index 2 of the second, the disabled one.
  const TTripLogPoint& p = first->Points[12];
  EXPECT_FALSE(IsTripPointEnabled(*first, 12)) << "disabled stays disabled";
  EXPECT_TRUE(IsTripPointEnabled(*first, 11));
  // The second log starts 20 s after the first, so its point at 2 s lands at 22 s. A disabled
  // point keeps its time in toggled form and has to be toggled back before it is compared; point
  // 13 is enabled and is read directly.
  EXPECT_NEAR(ToggledTripTime(p.Time) * 86400.0, 22.0, 1e-3);
  EXPECT_NEAR(first->Points[13].Time * 86400.0, 23.0, 1e-3);
  // The second reference lies 1e-4 further along in longitude, so the offset grows by the same
  // 1e-4 and the point keeps its absolute place. Latitude and altitude follow the same rule with
  // their own signs.
  EXPECT_NEAR(p.Longitude, original.Longitude + 1e-4, 1e-9);
  EXPECT_NEAR(p.Latitude, original.Latitude - 2e-4, 1e-9);
  EXPECT_NEAR(p.Altitude, original.Altitude + 3.0, 1e-4);
  EXPECT_FALSE(DiagramSaved());
  expectOneStepUndone(before, "join");
}

// The states rank from valid through unsigned to invalid, and the joined log takes the lower of
// the two. The last row shows that it does not matter which log brings it.
TEST_F(TripLogCommandsTest, AJoinedLogIsOnlyAsTrustworthyAsTheLeastOfBoth) {
  struct Case {
    TSignatureState a, b, joined;
  };
  for (const Case& k : std::vector<Case>{{DSValid, DSValid, DSValid},
                                         {DSValid, DSUnsigned, DSUnsigned},
                                         {DSUnsigned, DSInvalid, DSInvalid},
                                         {DSInvalid, DSValid, DSInvalid}}) {
    TripLogs().DeleteAllTripLogs();
    TTripLog* first = addLog(3, 0, "first");
    // The first log ends at 2 s and this one starts at 5 s. The 3 s gap is within the 15 that join
    // without a question, so no answer has to be queued.
    TTripLog* second = addLog(3, 5, "second");
    first->SignatureState = k.a;
    second->SignatureState = k.b;
    ASSERT_TRUE(JoinTripLogs(first, second));
    EXPECT_EQ(first->SignatureState, k.joined) << int(k.a) << int(k.b);
  }
  list.Clear();
}

TEST_F(TripLogCommandsTest, ExportAsTripFileWritesEveryChosenLogIntoOneFile) {
  std::vector<TTripLog*> logs = {addLog(5, 0, "one"), addLog(5, 100, "two/three"), addLog(5, 200, "three")};
  addLog(5, 300, "not chosen");
  QList<TripLogFileRequest> asked;
  const QString target = dir.filePath(QStringLiteral("all.QlardTrip"));
  // The suffix of the returned name selects the format. A trip file can hold many logs, so the
  // chooser is asked once and offers the first log's name.
  ScopedInstall chooser(installTripLogFileChooser, [&](const TripLogFileRequest& r) {
    asked.append(r);
    return QStringList{target};
  });
  ExportTripLogs(logs, logs);
  ASSERT_EQ(asked.size(), 1) << "the trip file takes all, no further name is asked";
  EXPECT_EQ(asked[0].Title, QStringLiteral("Export Trip Log"));
  EXPECT_EQ(asked[0].FileName, QStringLiteral("Trip Log one"));
  EXPECT_TRUE(asked[0].Save);
  // Reading into a separate collection shows what the file holds: three logs, without the one that
  // was not chosen.
  TTripLogCollection read;
  ASSERT_TRUE(read.LoadTripFile(target));
  ASSERT_EQ(read.Count(), 3);
  // The slash survives in the stored name; only suggested file names have it replaced.
  EXPECT_EQ(read.TripLogAt(1)->Header.Name.toQString(), QStringLiteral("two/three"));

  // Other kinds: one name per log, the name made safe; Cancel skips a log.
  asked.clear();
  int answer = 0;
  // This chooser takes over from the first one for the rest of the test.
  ScopedInstall perLog(installTripLogFileChooser, [&](const TripLogFileRequest& r) {
    asked.append(r);
    // The second call returns an empty list, as a cancelled dialog does. The third log must still
    // be asked about and written.
    return ++answer == 2 ? QStringList{} : QStringList{dir.filePath(QStringLiteral("log%1.TSV").arg(answer))};
  });
  ExportTripLogs(logs, logs);
  ASSERT_EQ(asked.size(), 3);
  // A slash would be taken as a directory separator, so the suggestion has an underscore in its
  // place.
  EXPECT_EQ(asked[1].FileName, QStringLiteral("Trip Log two_three"));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("log1.TSV"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("log2.TSV"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("log3.TSV"))));
}

TEST_F(TripLogCommandsTest, AnImportGoesOnPastABadColumnAndEachFileIsOneStep) {
  TTripLog* source = addLog(6, 0, "source");
  const QString good = dir.filePath(QStringLiteral("good.TSV")), bad = dir.filePath(QStringLiteral("bad.TSV"));
  ASSERT_TRUE(ExportToFile(*source, good));
  // The second reading's time is no number.
  QFile out(bad);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("bad\r\nStart Time (UTC): 2024-07-01 08:00:00\r\n"
            "Time (s)\tLongitude\tLatitude\tAltitude (m)\tSpeed (m/s)\tHeading\r\n"
            "0\t-77.44\t38.90\t120\t10\t90\r\nx\t-77.44\t38.90\t120\t10\t90\r\n");
  out.close();
  // The source log was needed only to write the good file. Without it the saved state is an empty
  // collection, to which both undos must lead back.
  TripLogs().DeleteAllTripLogs();
  const QByteArray before = stream();

  // The bad file comes first, so the good one arrives only if the import goes on after the
  // warning.
  ImportTripLogFiles({bad, good});
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Warning);
  ASSERT_EQ(TripLogs().Count(), 1) << "the bad file's log is gone, the good one imported";
  EXPECT_EQ(TripLogs().TripLogAt(0)->Header.Name.toQString(), QStringLiteral("source"));
  EXPECT_EQ(TripLogs().TripLogAt(0)->Points.size(), 6u);
  EXPECT_FALSE(DiagramSaved());
  // The failed file leaves a step of its own although its log is gone, so it takes two undos to
  // get back to the start.
  ASSERT_EQ(list.Count(), 2) << "one step per file";
  list.Undo();
  list.Undo();
  EXPECT_EQ(stream(), before);
}

TEST_F(TripLogCommandsTest, DeleteAllIsOneStepThatPutsEveryLogBackAtItsIndex) {
  std::vector<TTripLog*> closed;
  // The hook notes which logs are told to close their tables. It is a global, so the second
  // function clears it when the test ends; otherwise it would keep a reference to a dead local.
  ScopedInstall tables([&closed] { TripLogViewHooks().ClosePointsTables = [&closed](TTripLog* l) { closed.push_back(l); }; },
                       [] { TripLogViewHooks().ClosePointsTables = nullptr; });
  const std::vector<TTripLog*> logs = {addLog(8, 0, "first"), addLog(5, 30, "second"), addLog(12, 90, "third")};
  SetTripPointEnabled(*logs[1], 2, false);
  TripLogs().PlayTripLog(logs[2]);
  ASSERT_EQ(TripLogs().PlaybackLog, logs[2]);
  // Logging and recording are set by hand, without a receiver, to show that the deletion ends both
  // along with the playback.
  TripLogs().Logging = true;
  TripLogs().Recording = logs[0];
  // The flag is set so that finding it cleared afterwards can only be the command's doing.
  CurrentDocument().DiagramSaved = true;
  const QByteArray before = stream();

  DeleteAllTripLogsCommand();
  EXPECT_EQ(TripLogs().Count(), 0);
  EXPECT_EQ(closed, logs) << "every points table closes";
  EXPECT_FALSE(TripLogs().IsPlayingBack());
  EXPECT_FALSE(TripLogs().Logging);
  EXPECT_EQ(TripLogs().Recording, nullptr);
  EXPECT_FALSE(DiagramSaved());
  ASSERT_EQ(list.Count(), 1) << "one step for all logs";
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Delete Trip Log"));

  // A log recorded after the deletion stays behind the ones given back.
  TTripLog* later = addLog(3, 200, "later");
  list.Undo();
  ASSERT_EQ(TripLogs().Count(), 4);
  // The pointers are compared, not just the contents: the undo step keeps the log objects
  // themselves and puts them back at indexes 0 to 2, so the later log moves to 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TripLogs().TripLogAt(i), logs[size_t(i)]) << i;
  EXPECT_EQ(TripLogs().TripLogAt(3), later);
  // The bytes can match the earlier state only once the later log is out again.
  TripLogs().RemoveTripLog(later, true, false);
  EXPECT_EQ(stream(), before);
  EXPECT_FALSE(TripLogs().IsPlayingBack()) << "Undo gives the logs back, not the playback";

  // With nothing to delete, nothing is pushed.
  TripLogs().DeleteAllTripLogs();
  list.Clear();
  DeleteAllTripLogsCommand();
  EXPECT_EQ(list.Count(), 0);
}

// Names are compared without regard to case, so such a rename returns false, keeps the old
// spelling and pushes no step.
TEST_F(TripLogCommandsTest, ARenameThatOnlyChangesLetterCaseLeavesTheName) {
  TTripLog* log = addLog(3, 0, "Main Street");
  log->Header.Origin = TORecorded;
  EXPECT_FALSE(RenameTripLog(log, QStringLiteral("MAIN street")));
  EXPECT_EQ(log->Header.Name.toQString(), QStringLiteral("Main Street"));
  EXPECT_EQ(list.Count(), 0);
  const QByteArray before = stream();
  EXPECT_TRUE(RenameTripLog(log, QStringLiteral("Elm Street ") + QString(80, QLatin1Char('x'))));
  // The name asked for has 11 + 80 = 91 characters and is cut to 63.
  EXPECT_EQ(log->Header.Name.toQString().size(), 63);
  expectOneStepUndone(before, "rename");
}

TEST_F(TripLogCommandsTest, HeaderChangesAreOneStepForAllLogsAndUndo) {
  // The cycle start command copies this time into each log, where the third case looks for it.
  NetworkTimingPlans()[0].SignalCycleStartTime = 45500.125;
  std::vector<TTripLog*> logs = {addLog(3, 0, "a"), addLog(3, 10, "b")};
  const QByteArray before = stream();
  struct Case {
    const char* name;
    std::function<void()> command;
    std::function<bool()> applied;
  };
  const std::vector<Case> cases = {
      {"type", [&] { SetTripLogsType(logs, TTAtypical); }, [&] { return CommonTripLogType(logs) == TTAtypical; }},
      {"period", [&] { SetTripLogsPeriod(logs, 20); }, [&] { return CommonTripLogPeriod(logs) == 20; }},
      {"cycle start", [&] { SetTripLogsCycleStart(logs, 1); },
       [&] { return CheckedCycleStartItem(logs) == 1 && logs[1]->Header.OwnCycleStartTime == 45500.125; }},
  };
  for (const Case& k : cases) {
    // The flag is set again for each case so that each command has to clear it itself.
    CurrentDocument().DiagramSaved = true;
    k.command();
    EXPECT_TRUE(k.applied()) << k.name;
    EXPECT_FALSE(DiagramSaved()) << k.name;
    // The undo also returns the logs to their common starting state, so the cases do not build on
    // one another.
    expectOneStepUndone(before, k.name);
  }
  // The menu's marks: logs that differ check nothing.
  EXPECT_EQ(CheckedCycleStartItem(logs), 0);
  // Changing only one of the two logs makes them differ, which the menu functions report as -1.
  // That is distinct from 0, which is a real item.
  SetTripLogsCycleStart({logs[0]}, 1);
  EXPECT_EQ(CheckedCycleStartItem(logs), -1);
  SetTripLogsType({logs[0]}, TTBefore);
  EXPECT_EQ(CommonTripLogType(logs), -1);
  list.Clear();
}

TEST_F(TripLogCommandsTest, VisibilityCommandsChangeOnlyWhatDiffers) {
  std::vector<TTripLog*> logs = {addLog(3, 0, "a"), addLog(3, 10, "b")};
  const int plan = CurrentPlanIndex();
  SetTripLogsApplicability(logs, 0);
  EXPECT_EQ(CommonTripLogApplicability(logs), 0);
  logs[0]->SetAppliesToTimingPlan(plan, true);
  // Each log is toggled by itself: the first applied and now does not, the second did not and now
  // does.
  ToggleTripLogsOfCurrentPlan(logs);
  EXPECT_FALSE(logs[0]->AppliesToTimingPlan(plan));
  EXPECT_TRUE(logs[1]->AppliesToTimingPlan(plan));
  SetTripLogsApplyToCurrentPlan(logs, true);
  EXPECT_TRUE(logs[0]->AppliesToTimingPlan(plan) && logs[1]->AppliesToTimingPlan(plan));
  SetTripLogsPlan(logs, plan, false);
  EXPECT_EQ(CommonTripLogApplicability(logs), 2);
  EXPECT_FALSE(logs[0]->AppliesToTimingPlan(plan));
  EXPECT_EQ(list.Count(), 0) << "visibility is not undone";
}

TEST_F(TripLogCommandsTest, ADownloadIsRefusedSilentlyWithoutAGarminReceiver) {
  // The connection settings are global. They start from the defaults here and are put back at the
  // end, so other tests do not see the changed receiver type.
  GPSConnectionSettings = DefaultGPSConnectionRecord();
  GPSConnectionSettings.ReceiverType = RTNMEAStandard;
  TGPSReceiverOwner owner;
  GPSView view(owner);
  bool progress = false;
  // The hook would record a progress display. Neither it nor a prompt may occur, since the refusal
  // has to be silent.
  view.ShowDownloadProgress = [&](const QString&) { progress = true; };
  view.DownloadTrips();
  EXPECT_FALSE(IsReceiverDownloading());
  EXPECT_FALSE(progress);
  EXPECT_TRUE(prompts.requests().isEmpty());
  GPSConnectionSettings = DefaultGPSConnectionRecord();
}

TEST_F(TripLogCommandsTest, TheListSortsByEachColumnsOwnValue) {
  TTripLog* a = addLog(30, 0, "beta");
  // Three days less an hour later: the date sorts after the first log's, while the time of day is
  // an hour earlier. A comparison of full start times would get the time column wrong.
  TTripLog* b = addLog(5, 86400 * 3 - 3600, "Alpha");
  a->Header.TripType = TTNeither;
  b->Header.TripType = TTAfter;
  // As text "11" would come before "2", so these values show that periods are compared as numbers.
  a->Header.Period = 11;
  b->Header.Period = 2;
  EXPECT_GT(CompareTripLogsBy(TLCName, *a, *b), 0) << "names ignore letter case";
  EXPECT_LT(CompareTripLogsBy(TLCDate, *a, *b), 0);
  EXPECT_GT(CompareTripLogsBy(TLCTime, *a, *b), 0) << "the later day starts earlier in the day";
  EXPECT_GT(CompareTripLogsBy(TLCType, *a, *b), 0) << "\"Neither\" after \"After\"";
  EXPECT_GT(CompareTripLogsBy(TLCPeriod, *a, *b), 0) << "by number, not text";
  // 30 readings last 29 s, 5 readings only 4 s.
  EXPECT_GT(CompareTripLogsBy(TLCDuration, *a, *b), 0);
  EXPECT_GT(CompareTripLogsBy(TLCSize, *a, *b), 0) << "30 after 5, not as text";
}

}  // namespace
}  // namespace wl
