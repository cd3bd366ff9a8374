// How a run of the main window ends and begins when something else happens
// meanwhile: the splash frees itself while a message of the opening waits,
// a shutdown signal arrives, the desktop session ends.
#include "files/backups.h"
#include "files/filelocks.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "platform/shutdownsignals.h"
#include "sampledocument.h"
#include "controls/placement.h"
#include "shell/ui/aboutbox.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/mainrun.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Scripted answers, given only after the box has been up for a while: like a
// real message box it runs an event loop of its own meanwhile, in which
// `whileUp` runs, until `answerWhen` holds or something ends every loop.
class SlowPrompts : public test::ScriptedPrompts {
public:
  std::function<void()> whileUp;
  std::function<bool()> answerWhen;
  bool loopEndedFromOutside = false;

  PromptReply ask(const PromptRequest& request) override {
    if (whileUp) {
      QEventLoop loop;
      bool answered = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (answerWhen && answerWhen()) {
          answered = true;
          loop.quit();
        }
      });
      poll.start(5);
      QTimer::singleShot(0, &loop, whileUp);
      QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a test that went wrong still ends
      loop.exec();
      if (!answered) loopEndedFromOutside = true;
    }
    return ScriptedPrompter::ask(request);
  }
};

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// After a loop was ended through QCoreApplication::exit, every loop that
// starts returns at once until the application's own loop ran again.
void letEventLoopsRunAgain() {
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

class SessionEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    FileDialogs() = DefaultFileDialogs();
    sample = test::CopySampleInto(dir.path());
    ASSERT_FALSE(sample.isEmpty());
    QFile::setPermissions(sample, QFile::permissions(sample) | QFileDevice::WriteOwner);
    original = fileBytes(sample);
  }
  void TearDown() override { ResetApplicationSettings(); }

  // A lock of this user and computer but another running program.
  void lockByAnotherRun() {
    QStringList lines = CurrentLockLines();
    lines[3] = QString::number(QCoreApplication::applicationPid() + 1);
    QFile lock(LockFileFor(sample));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  }

  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  QString sample;
  QByteArray original;
  SlowPrompts prompts;
};

// The splash's timer fires while the opening's message waits for an answer;
// the splash is freed inside that message's event loop, and the start-up
// goes on without touching it.
TEST_F(SessionEndTest, SplashFreedWhileAStartupMessageWaitsIsNotTouchedAgain) {
  struct Case {
    const char* name;
    bool damaged;
  };
  for (const Case& c : {Case{"lock of another run", false}, Case{"damaged file", true}}) {
    SCOPED_TRACE(c.name);
    prompts.clear();
    if (c.damaged) {
      QFile f(sample);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      f.resize(700);
    } else {
      lockByAnotherRun();
    }
    const QByteArray lockBefore = fileBytes(LockFileFor(sample));
    {
      TQLARDMainMDI window(dir.path(), dir.path());
      QPointer<TAboutBox> splash;
      prompts.whileUp = [&] {
        splash = window.findChild<TAboutBox*>();
        ASSERT_TRUE(splash);
        EXPECT_EQ(splash->SplashScreenTimer->interval(), 3000);
        EXPECT_FALSE(window.HelpAbout->isEnabled());
        splash->SplashScreenTimer->start(0);  // as if three seconds had passed
      };
      prompts.answerWhen = [&] { return splash.isNull(); };
      const QPointer<TAboutBox> left = ShowWithSplash(window, {sample});
      ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join('\n').toStdString();
      EXPECT_FALSE(prompts.loopEndedFromOutside);
      EXPECT_TRUE(left.isNull());
      EXPECT_TRUE(window.findChildren<TAboutBox*>().isEmpty());
      EXPECT_TRUE(window.HelpAbout->isEnabled());
      if (c.damaged) {
        EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
        EXPECT_TRUE(IsDocumentEmpty());
        EXPECT_EQ(DiagramFileName(), QStringLiteral("NoName.Dgm"));
        EXPECT_FALSE(QFileInfo::exists(LockFileFor(sample)));
      } else {
        // Open for viewing; the lock stays the other run's.
        EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("File is open for read-only.  The file\r")));
        EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
        EXPECT_EQ(DiagramFileName(), sample);
        EXPECT_TRUE(DiagramSaved());
      }
      window.close();
      EXPECT_FALSE(window.isVisible());
    }
    EXPECT_EQ(fileBytes(LockFileFor(sample)), lockBefore);
    QFile::remove(LockFileFor(sample));
  }
}

// A shutdown signal while the main window runs: no question although the
// document has changed, the file stays as it is, the lock goes and the
// placement is stored.
TEST_F(SessionEndTest, ShutdownSignalEndsTheRunWithoutQuestionsAndReleasesTheLock) {
  ShutdownSignals shutdownSignals;
  ASSERT_TRUE(shutdownSignals.installed());
  int status = -1;
  {
    TQLARDMainMDI window(dir.path(), dir.path());
    // Once the file is open and changed.
    bool raised = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
      if (raised || DiagramFileName() != sample) return;
      raised = true;
      EXPECT_TRUE(QFileInfo::exists(LockFileFor(sample)));
      CurrentDocument().DiagramSaved = false;
      std::raise(SIGTERM);
    });
    poll.start(5);
    status = RunMainWindow(window, shutdownSignals, {sample});
    EXPECT_EQ(shutdownSignals.received(), SIGTERM);
    EXPECT_FALSE(QFileInfo::exists(LockFileFor(sample)));
    EXPECT_TRUE(IsDocumentEmpty());
  }
  letEventLoopsRunAgain();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('\n').toStdString();
  EXPECT_EQ(fileBytes(sample), original);
  EXPECT_FALSE(ReadPlacementText(QStringLiteral("MainWindow")).isEmpty());
}

// The signal comes while a message of the opening waits: the message's loop
// ends, its default answer is taken, and the run ends with the window's
// close steps instead of entering the main loop.
TEST_F(SessionEndTest, ShutdownSignalDuringAStartupMessageEndsTheRun) {
  lockByAnotherRun();
  const QByteArray lockBefore = fileBytes(LockFileFor(sample));
  ShutdownSignals shutdownSignals;
  int status = -1;
  {
    TQLARDMainMDI window(dir.path(), dir.path());
    prompts.whileUp = [] { std::raise(SIGHUP); };
    prompts.answerWhen = [] { return false; };
    status = RunMainWindow(window, shutdownSignals, {sample});
    EXPECT_TRUE(prompts.loopEndedFromOutside);
    EXPECT_TRUE(IsDocumentEmpty());
  }
  letEventLoopsRunAgain();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shutdownSignals.received(), SIGHUP);
  EXPECT_EQ(prompts.requests().size(), 1);
  // Not ours: the other run's lock is left alone.
  EXPECT_EQ(fileBytes(LockFileFor(sample)), lockBefore);
  EXPECT_EQ(fileBytes(sample), original);
  EXPECT_FALSE(ReadPlacementText(QStringLiteral("MainWindow")).isEmpty());
}

// The session manager asks before a logout.
TEST_F(SessionEndTest, CommitDataAsksAboutChangesAndLetsTheSessionEndOrCancelsIt) {
  TQLARDMainMDI window(dir.path(), dir.path());
  window.FormShow({sample});
  ASSERT_EQ(window.MdiArea->subWindowList().size(), 2);
  ASSERT_TRUE(prompts.requests().isEmpty());

  // Unchanged: no question.
  EXPECT_TRUE(window.CommitSessionData(true));
  EXPECT_TRUE(prompts.requests().isEmpty());
  // The user works on, which undoes the agreement.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(&window, &key);

  // Changed, Cancel: the document stays as it is and the logout is cancelled.
  CurrentDocument().DiagramSaved = false;
  prompts.answer(PbCancel);
  EXPECT_FALSE(window.CommitSessionData(true));
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Save changes to diagram file?")});
  EXPECT_EQ(window.MdiArea->subWindowList().size(), 2);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_EQ(fileBytes(sample), original);
  EXPECT_TRUE(QFileInfo::exists(LockFileFor(sample)));

  // Without leave to ask: no question, nothing saved, the session may end.
  prompts.clear();
  EXPECT_TRUE(window.CommitSessionData(false));
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_EQ(fileBytes(sample), original);
  QApplication::sendEvent(&window, &key);

  // Changed, Yes: saved, and the session may end.
  prompts.answer(PbYes);
  EXPECT_TRUE(window.CommitSessionData(true));
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Save changes to diagram file?")});
  EXPECT_TRUE(DiagramSaved());
  // Saving in place first keeps the old file in the backup folder.
  EXPECT_EQ(fileBytes(BackupFileFor(sample)), original);

  // The session manager then closes the window: no second question, even
  // for a change it has no way to have seen, and the lock goes.
  prompts.clear();
  CurrentDocument().DiagramSaved = false;
  window.SaveSessionState();
  EXPECT_FALSE(ReadPlacementText(QStringLiteral("MainWindow")).isEmpty());
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(LockFileFor(sample)));
}

// After an agreed session end that did not come, the user's next key or
// click brings the close query back.
TEST_F(SessionEndTest, InputAfterAnAgreedSessionEndBringsTheCloseQueryBack) {
  TQLARDMainMDI window(dir.path(), dir.path());
  window.FormShow({sample});
  EXPECT_TRUE(window.CommitSessionData(true));
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(window.MdiArea, &click);
  CurrentDocument().DiagramSaved = false;
  prompts.answer(PbCancel);
  window.close();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Save changes to diagram file?")});
  prompts.answer(PbNo);
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(fileBytes(sample), original);
}

}  // namespace
}  // namespace wl
