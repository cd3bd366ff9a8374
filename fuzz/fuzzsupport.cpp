/*
 * Gives the fuzz targets one process-wide environment: an application object, a settings store in
 * a temporary folder and a prompter that records. Initialize sets these up once and must come
 * before a target touches settings or prompts. Input files go into the same folder, and a failed
 * setup step or promise ends in Broken, which aborts.
 */
#include "fuzzsupport.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace wl::fuzz {

namespace {

// Qt's warnings about hostile input would flood the fuzzer's output.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::abort();
  }
}

// In memory where the system offers it: the settings store syncs every
// value it writes, and a disk would set the pace.
QTemporaryDir& temporary() {
  // Created at first use and shared from then on; an abort skips the destructor, so the folder
  // then stays behind.
  static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                               ? QStringLiteral("/dev/shm/wendrel-fuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/wendrel-fuzz-XXXXXX"));
  return dir;
}

}  // namespace

void Initialize(bool gui) {
  // The first call decides: a later call with gui true still leaves a QCoreApplication.
  static bool done = false;
  if (done) return;
  done = true;
  qInstallMessageHandler(quietMessages);
  // Static because Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  if (gui) {
    // Must precede the constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
  } else {
    static QCoreApplication app(argc, argv);
  }
  if (!temporary().isValid()) Broken("a temporary folder exists");
  QDir(temporary().path()).mkpath(QStringLiteral("settings"));
  SettingsStore::setConfigRoot(QDir(temporary().path()).filePath(QStringLiteral("settings")));
  installPrompter(&Prompts());
}

ScriptedPrompter& Prompts() {
  static ScriptedPrompter prompts;
  return prompts;
}

QString TempFolder() { return temporary().path(); }

QString WriteTempFile(const QString& name, const QByteArray& bytes) {
  const QString path = QDir(temporary().path()).filePath(name);
  QFile file(path);
  // Truncation matters when a name is reused: 10 bytes written over 100 leave no old tail.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    Broken("the input can be written to a temporary file", path);
  return path;
}

QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void Broken(const char* promise, const QString& detail) {
  std::fprintf(stderr, "\n==== Broken promise: %s\n", promise);
  if (!detail.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(detail));
  std::fflush(stderr);
  std::abort();
}

}  // namespace wl::fuzz
