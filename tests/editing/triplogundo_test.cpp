// Every trip-log undo step gives the collection back byte for byte: the
// chunk stream of all logs before the command, the command, Undo, the
// stream again.
#include "editing/triplogundo.h"
#include "editing/undooperations.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "model/documentfixture.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

namespace wl {
namespace {

using test::KinematicRun;

// Checks undo of trip-log commands by writing the whole collection to bytes before a command and
// again after Undo. SetUp installs a recorder that puts steps on the test's own list and fills the
// collection with three simulated runs. A command either records its own step or is preceded by a
// direct recorder call, which must come before the change because the step needs the old state.
// Other tests cover undo order, the list's limit, a log still being recorded and steps whose logs
// no longer exist.
class TripLogUndoTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    recorder = std::make_unique<UndoListRecorder>(&list);
    installed = std::make_unique<ScopedInstall>(installUndoRecorder, recorder.get());
    const test::LocalFrame frame;
    for (int i = 0; i < 3; ++i) {
      auto log = KinematicRun(-300 + 100 * i, 0, 25 + 5 * i).cruise(20).brakeTo(0, 10).stand(5).accelerateTo(30, 7)
                     .cruise(10)
                     .sample(frame, 1.0, 45500.25 + i, 45500.0, i == 1 ? "Second run" : "A run");
      log->Note = QStringLiteral("Note %1").arg(i);
      TripLogs().Add(std::move(log));
    }
    SetTripPointEnabled(*TripLogs().TripLogAt(0), 7, false);
    stream();  // signs the logs once, as a save would
  }
  void TearDown() override {
    // The steps go first, while the collection they refer to still exists; then the recorder is
    // uninstalled before it is destroyed, so no installed pointer outlives it.
    list.Clear();
    installed.reset();
    recorder.reset();
    test::DocumentTest::TearDown();
  }
  static QByteArray stream() {
    QByteArray bytes;
    ByteWriter out(bytes);
    TripLogs().WriteToStream(out, true);
    return bytes;
  }
  TUndoList list;
  std::unique_ptr<UndoListRecorder> recorder;
  std::unique_ptr<ScopedInstall> installed;
  test::ScriptedPrompts prompts;
};

TEST_F(TripLogUndoTest, EveryOperationGivesTheCollectionBackByteForByte) {
  QTemporaryDir dir;
  const QString threeLogs = dir.filePath(QStringLiteral("three.QlardTrip"));
  {
    std::vector<TTripLog*> all;
    for (int i = 0; i < 3; ++i) all.push_back(TripLogs().TripLogAt(i));
    ASSERT_TRUE(TTripLogCollection::SaveTripFile(threeLogs, all));
  }
  struct Case {
    const char* name;
    std::function<void()> command;
    QString description;
  };
  TTripLogCollection& logs = TripLogs();
  const std::vector<Case> cases = {
      {"delete", [&] { logs.RemoveTripLog(logs.TripLogAt(1), false, true); }, QStringLiteral("Delete Trip Log")},
      {"import that adds nothing",
       [&] {
         // The step is recorded before the load, so it exists even though the missing file brings
         // in no log; Undo must then leave the three present logs alone.
         undoRecorder().ImportTripLog();
         logs.LoadTripFile(dir.filePath(QStringLiteral("missing.QlardTrip")));
       },
       QStringLiteral("Import Trip Log")},
      {"import of a trip file with three logs",
       [&] {
         undoRecorder().ImportTripLog();
         logs.LoadTripFile(threeLogs);
       },
       QStringLiteral("Import Trip Log")},
      {"split in the middle",
       [&] {
         // The answer has to be scripted before the call, since the split asks for confirmation
         // while it runs.
         prompts.answer(PbYes);
         logs.TripLogAt(0)->SplitAtPoint(12);
       },
       QStringLiteral("Split Trip Log")},
      {"split at the first point",
       [&] {
         prompts.answer(PbYes);
         logs.TripLogAt(2)->SplitAtPoint(0);
       },
       QStringLiteral("Split Trip Log")},
      {"join",
       [&] {
         // The last argument is false so that the removal records no step of its own; the join
         // must be the only one on the list.
         std::unique_ptr<TTripLog> appended = logs.RemoveTripLog(logs.TripLogAt(0), false, false);
         // Taking out log 0 moves the former log 2 to position 1, while the recorder is given 2
         // and 0, the positions before the removal.
         TTripLog& first = *logs.TripLogAt(1);
         undoRecorder().JoinTripLog(2, 0, appended);
         // Stands in for the appended points: four copies of the last point, enough to make the
         // kept log longer than the one Undo must restore.
         for (size_t k = 1; k < 5; ++k) first.Points.push_back(first.Points.back());
         first.SignatureState = DSInvalid;
       },
       QStringLiteral("Join Trip Log")},
      {"disable a point",
       [&] {
         prompts.answer(PbYes);
         logs.TripLogAt(0)->ConfirmDisablePoint(3);
       },
       QStringLiteral("Toggle Trip Log Points")},
      {"filter",
       [&] {
         undoRecorder().FilterTripLog(1);
         logs.TripLogAt(1)->Points.erase(logs.TripLogAt(1)->Points.begin() + 4);
       },
       QStringLiteral("Filter Trip Log")},
      {"rename",
       [&] {
         undoRecorder().RenameTripLog(1);
         logs.TripLogAt(1)->Header.Name.assign(QStringLiteral("Renamed"));
       },
       QStringLiteral("Trip Log Rename")},
      {"change",
       [&] {
         undoRecorder().ChangeTripLog(2);
         logs.TripLogAt(2)->Header.TripType = TTAfter;
         logs.TripLogAt(2)->Note = QStringLiteral("changed");
       },
       QStringLiteral("Trip Log Change")},
      {"change several",
       [&] {
         undoRecorder().ChangeMultiTripLogs();
         for (int i = 0; i < logs.Count(); ++i) logs.TripLogAt(i)->Header.Period = 5;
       },
       QStringLiteral("Change to Trip Logs")},
  };
  // The cases share one collection, and each starts from what the previous Undo restored, so a
  // faulty Undo can also upset the cases after it.
  for (const Case& c : cases) {
    const QByteArray before = stream();
    const int count = logs.Count();
    c.command();
    // Undo takes its step off the list, so the count is 1 for each case and not a running total;
    // two steps from one command would fail here.
    ASSERT_EQ(list.Count(), 1) << c.name;
    EXPECT_EQ(list.LastOperation()->Description(), c.description) << c.name;
    list.Undo();
    EXPECT_EQ(logs.Count(), count) << c.name;
    EXPECT_EQ(stream(), before) << c.name;
  }
}

TEST_F(TripLogUndoTest, OneImportStepPerLogUndoesNewestFirst) {
  TTripLogCollection& logs = TripLogs();
  const QByteArray start = stream();
  std::vector<QByteArray> states;
  for (int i = 0; i < 3; ++i) {
    // Entry i is taken before import i and so holds 3 + i logs; undoing from i = 2 down must meet
    // the entries in reverse.
    states.push_back(stream());
    undoRecorder().ImportTripLog();
    auto log = std::make_unique<TTripLog>();
    log->Header.Name.assign(QStringLiteral("Imported %1").arg(i));
    log->Header.StartTime = 45600 + i;
    logs.Add(std::move(log));
  }
  EXPECT_EQ(logs.Count(), 6);
  for (int i = 2; i >= 0; --i) {
    list.Undo();
    EXPECT_EQ(logs.Count(), 3 + i);
    EXPECT_EQ(stream(), states[size_t(i)]);
  }
  EXPECT_EQ(stream(), start);
}

TEST_F(TripLogUndoTest, ADeletedLogPushedOffTheListIsFreed) {
  TTripLogCollection& logs = TripLogs();
  logs.RemoveTripLog(logs.TripLogAt(0), false, true);
  // With the deletion already listed, this many further steps exceed the limit by one, which
  // pushes out the oldest. The names stay unchanged because only the number of steps matters.
  for (int i = 0; i < TUndoList::MaxOperations; ++i) undoRecorder().RenameTripLog(0);
  EXPECT_EQ(list.Count(), TUndoList::MaxOperations);
  for (int i = 0; i < TUndoList::MaxOperations; ++i) list.Undo();
  EXPECT_EQ(logs.Count(), 2) << "the deletion was dropped with its log";
}

TEST_F(TripLogUndoTest, UndoingASplitOfTheRecordedLogRecordsOnIntoItsFirstPart) {
  TTripLogCollection& logs = TripLogs();
  logs.SetLogging(true);
  // Switching logging on has added a fourth log behind the three from SetUp, and this is the one
  // being recorded.
  TTripLog* recorded = logs.TripLogAt(3);
  ASSERT_TRUE(logs.IsRecording(recorded));
  // Borrows the points of a finished run, so that there is something on both sides of point 5 to
  // split.
  recorded->Points = logs.TripLogAt(0)->Points;
  prompts.answer(PbYes);
  ASSERT_TRUE(recorded->SplitAtPoint(5));
  // The split leaves the first part at position 3 and hands the recording to the new second part
  // at 4.
  EXPECT_TRUE(logs.IsRecording(logs.TripLogAt(4)));
  list.Undo();
  EXPECT_EQ(logs.Count(), 4);
  // Checked through the old pointer: the first part must still be the same object after Undo, and
  // recording must return to it.
  EXPECT_TRUE(logs.IsRecording(recorded));
  EXPECT_TRUE(logs.Logging);
  logs.SetLogging(false);
}

TEST_F(TripLogUndoTest, StepsWhoseLogIsGoneDoNothing) {
  // Built directly, not through the recorder, to give it a position beyond the three logs; Undo
  // must report failure and not reach outside the collection.
  TUndoRenameTripLog rename(7);
  EXPECT_FALSE(rename.Undo());
  // Log 2 is the last one, so there is no following part to join back onto it.
  TUndoSplitTripLog split(2);
  EXPECT_FALSE(split.Undo()) << "no log after the last";
  // Created while three logs exist; the removal then leaves two, so the step no longer matches the
  // collection.
  TUndoChangeMultiTripLogs several;
  TripLogs().RemoveTripLog(TripLogs().TripLogAt(2), true, false);
  EXPECT_FALSE(several.Undo()) << "the common part is restored, the count differs";
}

}  // namespace
}  // namespace wl
