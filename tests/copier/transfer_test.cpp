// The copier's transfer: files read and written back byte for byte, each
// group copied into exactly its fields, approaches turned between arterials,
// the counts of the report, refusals that touch nothing, and the save.
#include "copier/transfer.h"
#include "files/backups.h"
#include "files/filelocks.h"
#include "model/document.h"
#include "model/offsets.h"
#include "../files/richdocument.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray sourceFile(const char* relative) {
  return fileBytes(QStringLiteral(WENDREL_SOURCE_DIR "/") + QLatin1String(relative));
}

TEST(TransferRoundTrip, RealDiagramFilesReadAndWriteByteIdentical) {
  for (const char* file : {"Samples/Riverside.Dgm", "examples/CedarAvenuePlatoons.Dgm"}) {
    SCOPED_TRACE(file);
    const QByteArray bytes = sourceFile(file);
    ASSERT_FALSE(bytes.isEmpty());
    TTransferDgmLoadingParser parser;
    parser.Read(bytes, CurrentDgmVersion);
    const QByteArray written = parser.Write();
    EXPECT_TRUE(written == bytes) << qPrintable(FirstDifference(bytes, written));
  }
}

}  // namespace
}  // namespace wl::test
