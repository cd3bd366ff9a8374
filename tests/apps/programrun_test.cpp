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
#include <gtest/gtest.h>

namespace wl {
namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the process has its own handler for the signal ("SigCgt").
bool catches(qint64 pid, int signalNumber) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
  return false;
}

TEST(ProgramRun, EachProgramEndsWithZeroOnEachShutdownSignal) {
  for (const char* program : {WENDREL_PROGRAM, PLOTWICK_PROGRAM, FERROLEX_PROGRAM}) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(program) + " " + std::to_string(signalNumber));
      QTemporaryDir config;
      QProcess run;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
      run.setProcessEnvironment(environment);
      run.setProcessChannelMode(QProcess::MergedChannels);
      run.start(QString::fromLocal8Bit(program), {});
      ASSERT_TRUE(run.waitForStarted(10000));
      QElapsedTimer clock;
      clock.start();
      while (!catches(run.processId(), signalNumber) && run.state() == QProcess::Running && clock.elapsed() < 30000)
        QThread::msleep(10);
      ::kill(pid_t(run.processId()), signalNumber);
      const bool ended = run.waitForFinished(5000);
      if (!ended) run.kill();
      ASSERT_TRUE(ended);
      EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAll().constData();
      EXPECT_EQ(run.exitCode(), 0);
    }
  }
}

TEST(WendrelRun, ShutdownSignalsLeaveTheFileAsItWasReleaseTheLockAndStoreThePlacement) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("Riverside.Dgm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/Riverside.Dgm"), sample));
    QFile::setPermissions(sample, QFile::permissions(sample) | QFileDevice::WriteOwner);
    const QByteArray original = fileBytes(sample);
    const QString lock = sample + QStringLiteral(".lock");
    const QString config = dir.filePath(QStringLiteral("config"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(WENDREL_PROGRAM), {sample});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The file is open once its lock is there.
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(lock) && program.state() == QProcess::Running && clock.elapsed() < 30000)
      QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(lock)) << program.readAll().constData();

    ::kill(pid_t(program.processId()), signalNumber);
    const bool ended = program.waitForFinished(5000);
    if (!ended) program.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().constData();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(fileBytes(sample), original);

    QSettings stored(QDir(config).filePath(QStringLiteral("Wendrel/Version 8.0.ini")), QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("Desktop/MainWindow")).toString().startsWith(QStringLiteral("L=")))
        << stored.allKeys().join(' ').toStdString();
  }
}

}  // namespace
}  // namespace wl
