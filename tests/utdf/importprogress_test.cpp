// Long UTDF imports report their progress table by table, and Cancel at any
// step leaves the open document as it was and says nothing.
#include "../model/documentfixture.h"
#include "files/diagramfiles.h"
#include "platform/progress.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include <QFile>

namespace wl::test {
namespace {

// Cancels at the step it is told to (never when 0).
struct CancellingAtStep : WorkProgress {
  int cancelAt = 0;
  int steps = 0, ends = 0;
  qint64 total = 0;
  QString caption;
  void begin(const QString& c, qint64 t) override {
    caption = c;
    total = t;
  }
  bool advance(qint64 done) override {
    EXPECT_LE(done, total);
    ++steps;
    return cancelAt == 0 || steps < cancelAt;
  }
  void end() override { ++ends; }
};

using ImportProgress = UtdfDocumentTest;

TEST_F(ImportProgress, CancelAtEveryTableLeavesTheDocumentAsItWas) {
  // A real network as one file and as separate tables.
  const QString combinedPath = dataPath(QStringLiteral("utdf/sedona-sr89a.csv"));
  ASSERT_TRUE(ImportCombinedUtdfFile(combinedPath, false));
  prompts->clear();
  UtdfFileNameList names;
  for (int slot = UtdfTimingSlot; slot <= UtdfVolumeSlot; ++slot)
    names[size_t(slot)] = dir.filePath(QStringLiteral("net%1.csv").arg(slot));
  ASSERT_TRUE(ExportUtdfFiles(names, QString(), false));
  ASSERT_TRUE(QFile::exists(names[UtdfVolumeSlot]));
  prompts->clear();

  // The document the user has open while importing.
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportCombinedUtdfFile(combinedPath, false));
  const QByteArray open = StoreDiagramStream(nullptr);
  const bool saved = DiagramSaved();
  prompts->clear();

  CancellingAtStep progress;
  ScopedInstall installed(installWorkProgress, &progress);
  for (const bool separate : {true, false}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(testing::Message() << (separate ? "separate" : "combined") << ", cancelled at step " << at);
      progress.cancelAt = at;
      progress.steps = progress.ends = 0;
      const bool imported = separate ? ImportUtdfFiles(names, QString()) : ImportCombinedUtdfFile(combinedPath, false);
      EXPECT_EQ(progress.caption, QStringLiteral("Importing UTDF data..."));
      EXPECT_EQ(progress.ends, 1);
      if (imported) {
        // Past the last step: the whole import, which cancelled nothing.
        EXPECT_LT(progress.steps, at);
        EXPECT_GT(at, 2);
        break;
      }
      EXPECT_EQ(progress.steps, at);
      EXPECT_TRUE(StoreDiagramStream(nullptr) == open);
      EXPECT_EQ(DiagramSaved(), saved);
      EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join(u'\n').toStdString();
    }
    progress.cancelAt = 0;
    ResetDocumentAndSettings();
    ASSERT_TRUE(ImportCombinedUtdfFile(combinedPath, false));
    prompts->clear();
  }
}

}  // namespace
}  // namespace wl::test
