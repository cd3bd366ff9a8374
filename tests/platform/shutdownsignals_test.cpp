// Shutdown signals reach the event loop; a second one ends the process at
// once.
#include "platform/shutdownsignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Both the test inside this process and the first child test go through these signals.
constexpr int kShutdownSignals[] = {SIGTERM, SIGHUP, SIGINT};

int lastForeign = 0;
// Has C linkage because it is handed to sigaction, a C interface.
extern "C" void foreignHandler(int signalNumber) { lastForeign = signalNumber; }

TEST(ShutdownSignals, EachSignalIsOneRequestOnTheEventLoopAndTheOldHandlerComesBack) {
  for (int signalNumber : kShutdownSignals) {
    SCOPED_TRACE(signalNumber);
    // A handler of the test's own goes in first, so the end of the test can tell a restored
    // handler from the system default.
    struct sigaction foreign = {};
    foreign.sa_handler = foreignHandler;
    sigemptyset(&foreign.sa_mask);
    ASSERT_EQ(sigaction(signalNumber, &foreign, nullptr), 0);
    {
      ShutdownSignals shutdownSignals;
      ASSERT_TRUE(shutdownSignals.installed());
      QList<int> requests;
      QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, [&](int n) { requests << n; });
      // raise returns after the handler has run, so the two checks below see exactly what the
      // handler did by itself. The foreign handler must stay silent while the object is installed.
      std::raise(signalNumber);
      // Nothing happens in the handler itself.
      EXPECT_TRUE(requests.isEmpty());
      EXPECT_EQ(lastForeign, 0);
      QEventLoop loop;
      // If the request never arrives, the loop still ends after 2 seconds and the check fails
      // instead of hanging.
      QTimer::singleShot(2000, &loop, &QEventLoop::quit);
      // Queued, so the loop is asked to quit only after the current delivery is finished, when the
      // request has already been recorded.
      QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, &loop, &QEventLoop::quit,
                       Qt::QueuedConnection);
      loop.exec();
      EXPECT_EQ(requests, QList<int>{signalNumber});
      EXPECT_EQ(shutdownSignals.received(), signalNumber);
      // A second instance leaves the first one's handlers alone.
      ShutdownSignals second;
      EXPECT_FALSE(second.installed());
    }
    struct sigaction now = {};
    // With no new action given, sigaction only reports the current one.
    ASSERT_EQ(sigaction(signalNumber, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &foreignHandler);
    std::raise(signalNumber);
    EXPECT_EQ(lastForeign, signalNumber);
    lastForeign = 0;
    // Puts the system default back, so that later tests do not inherit foreignHandler.
    std::signal(signalNumber, SIG_DFL);
  }
}

// Runs the helper program and gathers its output, so a test can wait for a given line before it
// sends the next signal.
class ChildProcess {
public:
  explicit ChildProcess(const QStringList& arguments) {
    process_.setProgram(QStringLiteral(SHUTDOWN_SIGNAL_CHILD));
    process_.setArguments(arguments);
    process_.start();
  }
  ~ChildProcess() {
    // Reached with a running child when an assertion left the test early; the child must not
    // outlive it.
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }
  // Waits for a line of its output.
  bool says(const QByteArray& line, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    // The line break is part of the search, so "ending 1" does not match the start of "ending 15".
    // Output is kept between calls, and a line that came with an earlier one is still found.
    while (!output_.contains(line + '\n')) {
      if (clock.elapsed() > milliseconds || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(100);
      output_ += process_.readAllStandardOutput();
    }
    return true;
  }
  // Callers first wait for "ready". Before that the child's handlers may not be in place, and a
  // signal would end it by the default action.
  void send(int signalNumber) { ::kill(pid_t(process_.processId()), signalNumber); }
  QProcess& process() { return process_; }
  const QByteArray& output() const { return output_; }

private:
  QProcess process_;
  QByteArray output_;
};

TEST(ShutdownSignals, TheFirstSignalEndsAChildThroughItsEventLoopWithZero) {
  for (int signalNumber : kShutdownSignals) {
    SCOPED_TRACE(signalNumber);
    ChildProcess child({});
    ASSERT_TRUE(child.says("ready")) << child.output().constData();
    child.send(signalNumber);
    ASSERT_TRUE(child.says("ending " + QByteArray::number(signalNumber))) << child.output().constData();
    ASSERT_TRUE(child.process().waitForFinished(5000));
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process().exitCode(), 0);
  }
}

TEST(ShutdownSignals, ASecondSignalEndsAHangingShutdownAtOnce) {
  // The second signal may repeat the first or be another one; either has to end the child.
  const int pairs[][2] = {{SIGTERM, SIGTERM}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}, {SIGINT, SIGINT}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(QStringLiteral("%1 then %2").arg(pair[0]).arg(pair[1]).toStdString());
    ChildProcess child({QStringLiteral("--hang")});
    ASSERT_TRUE(child.says("ready")) << child.output().constData();
    child.send(pair[0]);
    // Makes sure that the first signal was taken up and the child is about to sleep, so the next
    // one really is the second.
    ASSERT_TRUE(child.says("ending " + QByteArray::number(pair[0]))) << child.output().constData();
    child.send(pair[1]);
    // The limit of 5 seconds is far below the child's sleep of 30, so an end within it cannot come
    // from the sleep running out.
    ASSERT_TRUE(child.process().waitForFinished(5000));
    // Ended by the signal itself, not by the program's own exit.
    EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
  }
}

}  // namespace
}  // namespace wl
