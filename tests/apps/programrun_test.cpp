// The programs themselves on the offscreen platform, ended from outside as
// Linux ends programs: kill, a closed terminal, Ctrl+C.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace wl {
namespace {

// An unreadable file gives the same empty result as an empty one.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One run of a program with its settings in a folder of the test's own.
class OffscreenRun {
public:
  OffscreenRun(const QString& program, const QStringList& arguments, const QString& configFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the run away from the settings of the user who runs the tests.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    process_.setProcessEnvironment(environment);
    // Error output is merged in, so output() shows both streams in a failure message.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
    started_ = process_.waitForStarted(10000);
  }
  ~OffscreenRun() {
    // Reached with a live program when an assertion left the test early; it must not outlive the
    // test.
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }
  bool started() const { return started_; }
  // Waits up to half a minute while the program runs.
  bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (process_.state() != QProcess::Running || clock.elapsed() > 30000) return false;
      QThread::msleep(10);
    }
    return true;
  }
  // Whether the program has its own handler for the signal ("SigCgt").
  bool catches(int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return false;
    // The mask is hexadecimal with signal n at bit n-1. SIGHUP (1), SIGINT (2) and SIGTERM (15)
    // together give 4003: bits 0, 1 and 14.
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("SigCgt:"))
        return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    return false;
  }
  // Sends the signal; true when the program ended within five seconds.
  bool endWith(int signalNumber) {
    ::kill(pid_t(process_.processId()), signalNumber);
    return process_.waitForFinished(5000);
  }
  // The exit code means something only after a normal exit; a program killed by the signal itself
  // fails the first half.
  bool exitedWithZero() const { return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0; }
  QByteArray output() { return process_.readAll(); }

private:
  QProcess process_;
  bool started_ = false;
};

// Covers each pairing of program and signal with a fresh process and an empty settings folder.
TEST(ProgramRun, EachProgramEndsWithZeroOnEachShutdownSignal) {
  for (const char* program : {WENDREL_PROGRAM, PLOTWICK_PROGRAM, FERROLEX_PROGRAM}) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(program) + " " + std::to_string(signalNumber));
      QTemporaryDir config;
      // Declared after the folder, so the program is gone before its settings folder is removed.
      OffscreenRun run(QString::fromLocal8Bit(program), {}, config.path());
      ASSERT_TRUE(run.started());
      // A signal sent before the handler is installed would take its default action and kill the
      // program, so the test waits for the handler first.
      ASSERT_TRUE(run.waitUntil([&] { return run.catches(signalNumber); })) << run.output().constData();
      ASSERT_TRUE(run.endWith(signalNumber));
      EXPECT_TRUE(run.exitedWithZero()) << run.output().constData();
    }
  }
}

// Ends the program with a drawing open and then checks what is left on disk: no lock, the same
// bytes in the file and a stored window placement.
TEST(WendrelRun, ShutdownSignalsLeaveTheFileAsItWasReleaseTheLockAndStoreThePlacement) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("Riverside.Dgm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/Riverside.Dgm"), sample));
    // The copy takes over the sample's permissions, which may be read-only in the source tree.
    QFile::setPermissions(sample, QFile::permissions(sample) | QFileDevice::WriteOwner);
    const QByteArray original = fileBytes(sample);
    const QString lock = sample + QStringLiteral(".lock");
    const QString config = dir.filePath(QStringLiteral("config"));

    OffscreenRun run(QStringLiteral(WENDREL_PROGRAM), {sample}, config);
    ASSERT_TRUE(run.started());
    // The file is open once its lock is there.
    ASSERT_TRUE(run.waitUntil([&] { return QFileInfo::exists(lock); })) << run.output().constData();
    ASSERT_TRUE(run.endWith(signalNumber));
    EXPECT_TRUE(run.exitedWithZero()) << run.output().constData();
    // Checked after the process has ended, so the lock was removed on the way out and not later.
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(fileBytes(sample), original);

    // Opened only now, so the values read are those the ended program left in its file.
    QSettings stored(QDir(config).filePath(QStringLiteral("Wendrel/Version 8.0.ini")), QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("Desktop/MainWindow")).toString().startsWith(QStringLiteral("L=")))
        << stored.allKeys().join(' ').toStdString();
  }
}

}  // namespace
}  // namespace wl
