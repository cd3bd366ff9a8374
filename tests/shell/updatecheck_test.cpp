// The update check without the network: a fake fetcher answers, a clock the
// test sets decides the periods, and scripted prompts take the questions.
#include "shell/updatecheck.h"

#include "model/preferences.h"
#include "platform/settings.h"
#include "fakemainview.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

namespace wl {
namespace {

// Keeps each request until the test answers it.
class FakeFetcher : public UpdateListFetcher {
public:
  // Records the address and holds the callback without calling it, so the check stays in progress
  // until respond. The number of addresses tells the tests how many fetches were started.
  void fetch(const QUrl& address, Done done) override {
    addresses << address;
    pending = std::move(done);
  }
  // Drops the callback without calling it, so an aborted request gets no answer.
  void abort() override {
    ++aborts;
    pending = nullptr;
  }
  // Plays the network's answer, and stops at the assertion when no request is waiting. The
  // callback is moved to a local and pending cleared before the call, because the callback may
  // start another fetch or destroy the checker, which owns this fetcher. Nothing after done() may
  // touch a member for that reason.
  void respond(bool ok, const QByteArray& body) {
    ASSERT_TRUE(pending);
    Done done = std::move(pending);
    pending = nullptr;
    done(UpdateFetchResult{ok, body});
  }
  QList<QUrl> addresses;
  // Empty while no request is open; tests read it to see whether an answer is awaited.
  Done pending;
  int aborts = 0;
};

// Keeps the hint texts in the order shown, so a test can look at the first, at the last, or check
// that there were none.
class HintRecorder : public test::FakeMainView {
public:
  void showHintText(const QString& text) override { hints << text; }
  QStringList hints;
};

// Keeps each state with its text, in order. In the tests below 1 is connecting, 2 a successful
// finish and 0 idle.
class DialogRecorder : public UpdateCheckDialogView {
public:
  void showUpdateCheckState(int state, const QString& text) override { states << qMakePair(state, text); }
  QList<QPair<int, QString>> states;
};

// Lines that start with a semicolon are comments. The others form groups of four: a version, two
// lines that are not used, and the note, with the newest version first.
const QByteArray ListWithNotes =
    "; Version list of the program\n"
    "8.1.0.0\nunused\nunused\nFaster optimisation.\n"
    "; older releases\n"
    "8.0.0.80\nunused\nunused\nFixes printing.\n"
    "8.0.0.75\nunused\nunused\nFirst release.\n";

// In days, like the clock: 1440 minutes divided by 720 are two minutes.
constexpr double TwoMinutes = 1.0 / 720.0;

// Puts an UpdateChecker between a fake fetcher, a clock the test sets, and a view that records
// hints. A test starts a check, answers it with fetcher->respond, then looks at the prompts, the
// hints and the stored options.
class UpdateCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.0.75"));
    SettingsStore::writeString(QStringLiteral("UpdateSiteAddress"), QStringLiteral("https://updates.example.test/qlar"));
    // Automatic checks on, a period of 15 days, and no check made so far.
    setOptions(1, 15, 0.0);
    auto owned = std::make_unique<FakeFetcher>();
    // The checker takes ownership, so this plain pointer is good only while that checker lives.
    fetcher = owned.get();
    checker.emplace(std::move(owned));
    // Reads the member at each call, so a test moves time on by changing now.
    checker->setClock([this] { return now; });
    checker->setMainView(&view);
  }
  void TearDown() override {
    // Goes before the settings are reset, and does nothing if a test has already ended the
    // checker.
    checker.reset();
    QCoreApplication::setApplicationVersion(QString());
    ResetApplicationSettings();
  }
  // Writes the record to the settings, then resets the settings held in memory. Without the reset
  // a date already known there would win over the new record, as the last test shows.
  static void setOptions(uint8_t automatic, int32_t period, double last) {
    UpdateCheckOptionsRecord options;
    options.AutoCheck = automatic;
    options.Period = period;
    options.LastCheck = last;
    SettingsStore::writeRecord(QStringLiteral("VersionCheckOptions"), options);
    ResetApplicationSettings();
  }
  static UpdateCheckOptionsRecord stored() {
    UpdateCheckOptionsRecord options;
    // A value that no test stores. If the record could not be read, 99 would remain instead of
    // something that looks valid.
    options.AutoCheck = 99;
    SettingsStore::readRecord(QStringLiteral("VersionCheckOptions"), options);
    return options;
  }

  test::TempSettingsRoot root;
  test::ScriptedPrompts prompts;
  HintRecorder view;
  FakeFetcher* fetcher = nullptr;
  std::optional<UpdateChecker> checker;
  // Counted in days, so subtracting 15 gives the moment 15 days earlier. The half and whole days
  // are exact in a double, which the test of the exact period relies on.
  double now = 46000.5;
};

TEST(CompareVersionStrings, NewerOlderEqualAndNotComparable) {
  struct Row {
    const char* a;
    const char* b;
    int sign;
    int fields;
  };
  const Row rows[] = {
      {"9.0.0.1", "8.0.0.75", 1, 1},
      {"8.0.0.76", "8.0.0.75", 1, 4},
      {"8.0.0.74", "8.0.0.75", -1, 4},
      {"8.0.1", "8", 0, 1},  // the whole text 8.0.1 is no integer
      {"8.0.0.75", "8.0.0.75", 0, 0},
      {"8.1", "8.0.0.75", 0, 2},
      {" 8.2.0.0 ", "8.1.9.9", 1, 2},
      {"x.0", "8.0", 0, 1},
      {"8.0.0.75", "", 0, 1},
      // Fields far beyond any integer type do not overflow: not comparable.
      {"99999999999999999999999.1", "8.0", 0, 1},
      {"9223372036854775807.0", "-9223372036854775807.0", 1, 1},
  };
  for (const Row& row : rows) {
    // No row expects -1, so a call that left the count unset would be noticed.
    int fields = -1;
    const int order = CompareVersionStrings(QString::fromLatin1(row.a), QString::fromLatin1(row.b), fields);
    // Reduces the result to -1, 0 or 1, since the rows state the sign alone.
    EXPECT_EQ((order > 0) - (order < 0), row.sign) << row.a << " / " << row.b;
    EXPECT_EQ(fields, row.fields) << row.a << " / " << row.b;
  }
  int fields = 0;
  // The loop looks at the sign; here the value itself must be 1.
  EXPECT_EQ(CompareVersionStrings(QStringLiteral("9.0.0.1"), QStringLiteral("8.0.0.75"), fields), 1);
}

TEST(VersionListParser, CommentsGroupsOfFourAndMissingNotes) {
  // Versions and notes run in parallel: the note at an index belongs to the version at the same
  // index.
  const VersionList list = ParseVersionList(ListWithNotes);
  EXPECT_EQ(list.Versions, (QStringList{"8.1.0.0", "8.0.0.80", "8.0.0.75"}));
  EXPECT_EQ(list.Notes, (QStringList{"Faster optimisation.", "Fixes printing.", "First release."}));

  // CR LF lines, blanks around, a last group without its note, a later group
  // without a version left out.
  const VersionList short_ = ParseVersionList("  8.1.0.0 \r\na\r\nb\r\n  Note one  \r\n\r\nx\r\ny\r\nlost\r\n8.0.0.80\r\n");
  EXPECT_EQ(short_.Versions, (QStringList{"8.1.0.0", "8.0.0.80"}));
  EXPECT_EQ(short_.Notes, (QStringList{"Note one", ""}));

  // An empty first version stays first, so the check fails.
  const VersionList empty = ParseVersionList("\na\nb\nc\n8.1.0.0\n");
  // The first entry is read by index next, so the list must not be empty.
  ASSERT_FALSE(empty.Versions.isEmpty());
  EXPECT_EQ(empty.Versions[0], QString());
  // value(0) gives an empty string for a missing entry, so this holds whether the list is empty or
  // starts with an empty version.
  EXPECT_TRUE(ParseVersionList("").Versions.value(0).isEmpty());
}

TEST(VersionListParser, OnlyPlainNumbersAreAVersion) {
  // The examples sit on the limits: four fields pass and five fail, nine digits pass and ten fail.
  // Blanks fail as well, though CompareVersionStrings accepts them around a version, because the
  // parser has already trimmed its lines.
  for (const char* good : {"8", "8.0", "8.0.0.75", "123456789.0.0.1"}) EXPECT_TRUE(IsPlainVersionText(QString::fromLatin1(good))) << good;
  for (const char* bad : {"", "<!DOCTYPE html>", "8.0.0.0.1", "1234567890.0", "8..0", "8.0.", "-8.0", "8.0 beta", " 8.0"})
    EXPECT_FALSE(IsPlainVersionText(QString::fromLatin1(bad))) << bad;
}

TEST(VersionListParser, MinorUpdates) {
  // Adds an empty note for each version, to keep the two lists equally long as the parser does.
  auto listOf = [](QStringList versions) {
    VersionList list;
    list.Versions = versions;
    for (qsizetype i = 0; i < versions.size(); ++i) list.Notes << QString();
    return list;
  };
  const QString program = QStringLiteral("8.0.0.75");
  EXPECT_EQ(FindMinorUpdate(listOf({"8.1.0.0", "8.0.0.80", "8.0.0.75"}), program), 1);
  // The program's own version listed before the minor one ends the search.
  EXPECT_EQ(FindMinorUpdate(listOf({"8.1.0.0", "8.0.0.75", "8.0.0.80"}), program), -1);
  // A newer one of another minor line is no minor update; the first one counts.
  EXPECT_EQ(FindMinorUpdate(listOf({"9.0.0.0", "8.1.0.5", "8.0.0.90", "8.0.0.80"}), program), 2);
  // A version that does not compare ends the search too.
  EXPECT_EQ(FindMinorUpdate(listOf({"8.1.0.0", "8.0.1", "8.0.0.80"}), program), -1);
  // The list ends without a match, which gives -1 just as an ended search does.
  EXPECT_EQ(FindMinorUpdate(listOf({"8.1.0.0"}), program), -1);
}

TEST_F(UpdateCheckTest, OfferTextWithAndWithoutNotesAndMinorUpdate) {
  VersionList list = ParseVersionList(ListWithNotes);
  EXPECT_EQ(UpdateOfferText(list, 1, QStringLiteral("8.0.0.75")),
            QStringLiteral("Your current version of Meridane QLAR is 8.0.0.75.\r\nVersion 8.1.0.0 is now available.\r\n"
                           "\r\nFaster optimisation.\r\n\r\nThere is also a free, minor update available to 8.0.0.80 "
                           "in the Archives section.\r\nFixes printing.\r\n\r\n"
                           "Would you like to browse the downloads page of updates.example.test to get the update?"));
  list.Notes = QStringList{QString(), QString(), QString()};
  EXPECT_EQ(UpdateOfferText(list, -1, QStringLiteral("8.0.0.75")),
            QStringLiteral("Your current version of Meridane QLAR is 8.0.0.75.\r\nVersion 8.1.0.0 is now available.\r\n"
                           "\r\nWould you like to browse the downloads page of updates.example.test to get the update?"));
  EXPECT_EQ(UpToDateText(QStringLiteral("8.0.0.75")),
            QStringLiteral("Your current version of Meridane QLAR (8.0.0.75) is up to date."));
}

TEST_F(UpdateCheckTest, SiteAddressIsHttpsOnly) {
  // The fixture's address has no slash at its end, so the slash before the file name is put in
  // when the address is built.
  EXPECT_EQ(UpdateVersionListAddress(), QUrl(QStringLiteral("https://updates.example.test/qlar/version.txt")));
  EXPECT_EQ(UpdateDownloadsAddress(), QUrl(QStringLiteral("https://updates.example.test/qlar/downloads.htm")));
  EXPECT_EQ(UpdateSiteHostText(), QStringLiteral("updates.example.test"));
  // Other schemes, a missing host and a missing scheme are all refused. The address is then empty
  // and the texts use general words in place of a host.
  for (const char* refused : {"http://updates.example.test/", "ftp://updates.example.test/", "https://", "updates.example.test", "file:///etc/"}) {
    SettingsStore::writeString(QStringLiteral("UpdateSiteAddress"), QString::fromLatin1(refused));
    EXPECT_TRUE(UpdateVersionListAddress().isEmpty()) << refused;
    EXPECT_EQ(UpdateSiteHostText(), QStringLiteral("the web site")) << refused;
  }
  SettingsStore::remove(QStringLiteral("UpdateSiteAddress"));
  // The test build carries no address of its own.
  EXPECT_TRUE(UpdateVersionListAddress().isEmpty());
}

TEST_F(UpdateCheckTest, RoutineChecksFollowThePeriodAndTheBackOff) {
  struct Row {
    const char* what;
    uint8_t automatic;
    int32_t period;
    double sinceLast;  // days; < 0: never checked
    bool starts;
  };
  const Row rows[] = {
      {"automatic off", 0, 15, -1, false},
      {"never checked", 1, 15, -1, true},
      {"within the period", 1, 15, 15.0, false},
      {"past the period", 1, 15, 15.01, true},
      {"period 0 acts as one day", 1, 0, 0.99, false},
      {"period 0 past one day", 1, 0, 1.01, true},
  };
  for (const Row& row : rows) {
    // A negative sinceLast becomes the date 0, which stands for no check so far. The row of
    // exactly 15.0 days does not start, so the period must be exceeded. The 0.01 days in the later
    // rows are 14.4 minutes, more than the back-off the earlier rows could add up to.
    setOptions(row.automatic, row.period, row.sinceLast < 0 ? 0.0 : now - row.sinceLast);
    fetcher->addresses.clear();
    checker->RunRoutineUpdateCheck();
    EXPECT_EQ(fetcher->addresses.size(), row.starts ? 1 : 0) << row.what;
    // Ends the check that was started; one still in progress would keep the next row from starting
    // its own.
    if (fetcher->pending) fetcher->respond(false, {});
    EXPECT_EQ(UpdateCheckState(), 0) << row.what;
  }
}

TEST_F(UpdateCheckTest, FailedChecksBackOffTwoMinutesEachAndSuccessResets) {
  // One day and one minute since the last check, with a period of one day: due now, but not once a
  // back-off of two minutes is added.
  setOptions(1, 1, now - 1.0 - TwoMinutes / 2);
  checker->RunRoutineUpdateCheck();
  ASSERT_EQ(fetcher->addresses.size(), 1);
  EXPECT_EQ(fetcher->addresses[0], QUrl(QStringLiteral("https://updates.example.test/qlar/version.txt")));
  fetcher->respond(false, {});
  EXPECT_DOUBLE_EQ(UpdateCheckBackOff(), TwoMinutes);
  EXPECT_EQ(view.hints.last(), QStringLiteral("Unsuccessfully finished checking for updates.  See \"Check for "
                                              "Updates\" in the Help menu for further options."));
  // Nothing saved by the failure.
  EXPECT_EQ(stored().LastCheck, now - 1.0 - TwoMinutes / 2);

  // The next file operation within the back-off asks no one.
  checker->RunRoutineUpdateCheck();
  EXPECT_EQ(fetcher->addresses.size(), 1);
  // Now one day and three minutes have passed, which is more than the day and the two minutes of
  // back-off.
  now += TwoMinutes;
  checker->RunRoutineUpdateCheck();
  ASSERT_EQ(fetcher->addresses.size(), 2);
  // Already four minutes before the answer arrives, so the back-off grows when a check starts and
  // not when it fails.
  EXPECT_DOUBLE_EQ(UpdateCheckBackOff(), 2 * TwoMinutes);
  fetcher->respond(true, "8.0.0.75\n\n\n\n");
  EXPECT_EQ(UpdateCheckBackOff(), 0.0);
  // Success stores the time of the clock as the last check. The other options are written back
  // with the values they had.
  EXPECT_EQ(stored().LastCheck, now);
  EXPECT_EQ(stored().AutoCheck, 1);
  EXPECT_EQ(stored().Period, 1);
  // A routine check says nothing when the program is up to date.
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_EQ(view.hints.last(), QStringLiteral("Successfully finished checking for updates.  See \"Check for "
                                              "Updates\" in the Help menu for further options."));
}

TEST_F(UpdateCheckTest, AnswersThatAreNoVersionListFailTheCheck) {
  struct Row {
    const char* what;
    bool ok;
    QByteArray body;
  };
  const Row rows[] = {
      {"not found", false, {}},
      {"an HTML page served as 200", true, "<!DOCTYPE html>\n<html><body>Please log in</body></html>\n"},
      {"an empty first version", true, "\na\nb\nc\n9.0.0.0\n"},
      {"an empty answer", true, {}},
      {"a version with a word", true, "9.0 beta\n\n\nnote\n"},
      {"binary", true, QByteArray("\x00\xff\xfe\x01", 4)},
  };
  for (const Row& row : rows) {
    prompts.clear();
    // A check on request takes no notice of the back-off left by the rows before. If it did not
    // start, respond would stop at its assertion.
    checker->CheckNow();
    fetcher->respond(row.ok, row.body);
    EXPECT_TRUE(prompts.requests().isEmpty()) << row.what;  // no box, even on request
    // Still the fixture's 0, so a failed check stores no date.
    EXPECT_EQ(stored().LastCheck, 0.0) << row.what;
    EXPECT_TRUE(view.hints.last().startsWith(QStringLiteral("Unsuccessfully finished checking"))) << row.what;
  }
}

TEST_F(UpdateCheckTest, ManualCheckSaysUpToDateAndOffersANewerVersion) {
  checker->CheckNow();
  fetcher->respond(true, "8.0.0.75\n\n\n\n");
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Your current version of Meridane QLAR (8.0.0.75) is up to date.")});

  // A newer version: the offer (Yes opens the downloads page, which the
  // dialog's test records through the desktop's handler).
  prompts.clear();
  // The question comes up inside respond, so the reply has to be ready before that. No keeps the
  // downloads page from being opened.
  prompts.answer(PbNo);
  DialogRecorder dialog;
  checker->setDialog(&dialog);
  checker->CheckNow();
  // Reported while CheckNow runs, before any answer. The main view gets the same sentence with the
  // pointer to the Help menu added.
  EXPECT_EQ(dialog.states.value(0), qMakePair(1, QStringLiteral("Connecting to updates.example.test to check for updates....")));
  EXPECT_EQ(view.hints.last(), QStringLiteral("Connecting to updates.example.test to check for updates....  See \"Check "
                                              "for Updates\" in the Help menu for further options."));
  fetcher->respond(true, ListWithNotes);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].caption, QStringLiteral("Update Available"));
  EXPECT_EQ(prompts.requests()[0].buttons, PbYesNo);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("Version 8.1.0.0 is now available.")));
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("minor update available to 8.0.0.80")));
  // The dialog saw every state: connecting, finished, idle.
  ASSERT_EQ(dialog.states.size(), 3);
  EXPECT_EQ(dialog.states[1], qMakePair(2, QStringLiteral("Successfully finished checking for updates.")));
  EXPECT_EQ(dialog.states[2].first, 0);
  // The dialog is a local of this test, so it is taken out before it goes; the check below would
  // otherwise still report to it.
  checker->setDialog(nullptr);

  // A routine check offers too.
  prompts.clear();
  prompts.answer(PbNo);
  // Starts a routine check directly. The success above stored the present time as the last check,
  // so RunRoutineUpdateCheck would find nothing due.
  checker->Start(false);
  fetcher->respond(true, ListWithNotes);
  EXPECT_EQ(prompts.requests().size(), 1);
}

TEST_F(UpdateCheckTest, ASecondCheckWhileOneRunsEndsAtOnce) {
  checker->CheckNow();
  ASSERT_EQ(UpdateCheckState(), 1);
  checker->CheckNow();
  checker->RunRoutineUpdateCheck();
  // One address for three calls. The first request is still waiting and can be answered below.
  EXPECT_EQ(fetcher->addresses.size(), 1);
  fetcher->respond(true, "8.0.0.75\n");
  EXPECT_EQ(UpdateCheckState(), 0);
}

TEST_F(UpdateCheckTest, WithoutAnAddressTheCheckEndsAtOnceUnsuccessful) {
  SettingsStore::remove(QStringLiteral("UpdateSiteAddress"));
  // The routine check at start-up is not run at all: nothing to report.
  setOptions(1, 1, now - 100);
  // 100 days against a period of one, so the check is due and the missing address alone keeps it
  // from running.
  checker->RunRoutineUpdateCheck();
  EXPECT_TRUE(view.hints.isEmpty());
  EXPECT_DOUBLE_EQ(UpdateCheckBackOff(), 0.0);
  // Asked for, it ends at once, unsuccessful.
  checker->CheckNow();
  EXPECT_TRUE(fetcher->addresses.isEmpty());
  EXPECT_EQ(UpdateCheckState(), 0);
  // The connecting hint comes even though nothing is fetched, with general words where the host
  // would stand.
  EXPECT_EQ(view.hints.first(), QStringLiteral("Connecting to the web site to check for updates....  See \"Check for "
                                               "Updates\" in the Help menu for further options."));
  EXPECT_TRUE(view.hints.last().startsWith(QStringLiteral("Unsuccessfully finished checking for updates.")));
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(UpdateCheckTest, TheCheckerGoingAbortsItsFetch) {
  checker->CheckNow();
  ASSERT_TRUE(fetcher->pending);
  // Destroys the fetcher with the checker, so fetcher must not be used after this. The state is
  // asked through the free function, which needs no checker.
  checker.reset();
  EXPECT_EQ(UpdateCheckState(), 0);
}

// The program may end while the offer or the up-to-date box is open.
TEST_F(UpdateCheckTest, TheCheckerMayGoWhileItsQuestionIsOpen) {
  struct Ending : Prompter {
    std::optional<UpdateChecker>* checker = nullptr;
    int asked = 0;
    PromptReply ask(const PromptRequest&) override {
      ++asked;
      // Destroys the checker in the middle of its own call: respond runs the callback, the
      // callback asks, and the answer comes back to a checker that is gone. What runs after the
      // question must therefore use no member of it.
      checker->reset();
      return {PbYes, false};
    }
  } ending;
  ending.checker = &checker;
  ScopedPrompter scope(&ending);
  // The newer version brings up the offer, the program's own version the up-to-date box, so both
  // questions are met.
  for (const QByteArray& body : {QByteArray("9.0.0.0\n"), QByteArray("8.0.0.75\n")}) {
    // The first round ended the fixture's checker, so the second needs a new one, and fetcher must
    // point to the new fake.
    if (!checker) {
      auto owned = std::make_unique<FakeFetcher>();
      fetcher = owned.get();
      checker.emplace(std::move(owned));
    }
    checker->CheckNow();
    fetcher->respond(true, body);
    EXPECT_FALSE(checker);
    EXPECT_EQ(UpdateCheckState(), 0);
  }
  EXPECT_EQ(ending.asked, 2);
}

TEST_F(UpdateCheckTest, OptionsAreReadFromTheCurrentKeyOnlyUntilADateIsKnown) {
  // One byte, three of padding, four for the period and eight for the date make 16. Adding or
  // resizing a field would change the record written to the settings.
  static_assert(sizeof(UpdateCheckOptionsRecord) == 16);
  setOptions(0, 42, 0.0);
  LoadUpdateCheckOptions();
  EXPECT_EQ(UpdateCheckPrefs().AutoCheck, 0);
  EXPECT_EQ(UpdateCheckPrefs().Period, 42);
  // Once a date is known, the record in memory holds.
  UpdateCheckPrefs().LastCheck = now;
  // Written straight to the settings, since setOptions would also reset the record in memory. If
  // the options were read again, the period would turn from 42 to 7.
  UpdateCheckOptionsRecord other;
  other.Period = 7;
  SettingsStore::writeRecord(QStringLiteral("VersionCheckOptions"), other);
  LoadUpdateCheckOptions();
  EXPECT_EQ(UpdateCheckPrefs().Period, 42);
}

}  // namespace
}  // namespace wl
