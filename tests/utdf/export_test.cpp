// The export: real files imported, written again and read back; separate
// and combined files of a document made here; and what the export must
// leave alone.
#include "../model/documentfixture.h"
#include "model/diagramform.h"
#include "model/preferences.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include <QFile>

namespace wl::test {
namespace {

using Export = UtdfDocumentTest;

class FixtureRoundTrip : public Export, public ::testing::WithParamInterface<const char*> {};

TEST_P(FixtureRoundTrip, CombinedExportImportsBackToTheSameIntersections) {
  ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/%1.csv").arg(QLatin1String(GetParam()))), false));
  const QStringList arteries = arterials();
  // IDs, cycles, splits, offsets (as begins of green) and lanes; the phase
  // types of these files' odd junctions are read from evidence that the
  // export states anew.
  const QStringList before = documentSummary(true, false);
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(ExportCombinedUtdfFile(path));
  EXPECT_EQ(prompts->texts(), QStringList());
  ResetDocumentAndSettings();
  ASSERT_TRUE(ImportCombinedUtdfFile(path, false));
  // Every split and the offset are written to the tenth of a second: a
  // begin of green after a few splits may move by a little more than that.
  EXPECT_EQ(differingLines(before, documentSummary(true, false), 0.15), QStringList());
  EXPECT_EQ(arterials(), arteries);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, FixtureRoundTrip, ::testing::Values("camp-verde", "kingman", "sedona-sr89a"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace wl::test
