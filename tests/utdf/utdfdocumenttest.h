#pragma once
// Shared set-up of the tests that import into and export from the document:
// a fresh document and factory settings, scripted prompts, a temporary
// folder, and the records of a combined file read by the test itself.
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "support/testsupport.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace wl::test {

class UtdfDocumentTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The intersection of that ID on the first arterial that has it.
  IntersectionLink* intersection(int id, TDiagramForm** window = nullptr);
  // Captions of the arterials and the IDs along each, "caption: 1 2 3".
  QStringList arterials();

  std::optional<ScriptedPrompts> prompts;
  QTemporaryDir dir;
  TempSettingsRoot settings;
};

// A small network written as a combined file: nodes (signals get one plan,
// four phases and one through lane per arriving direction) and links between
// them, each from one node to the node lying in a compass direction of it.
struct SyntheticNode {
  int Id = 0;
  int Type = 0;  // 0 signal (with a plan when Signal), 1 external, 2 bend
  double X = 0, Y = 0;
  bool Signal = true;
  QString Name;
};
struct SyntheticLink {
  int From = 0, To = 0;
  QString Direction;  // where To lies from From: "N", "S", "E", "W"
};
QByteArray syntheticCombinedFile(const std::vector<SyntheticNode>& nodes, const std::vector<SyntheticLink>& links,
                                 double cycle = 60, const QString& planId = {});

// What a UTDF round trip must keep of an intersection, by compass bound so
// that arterials built another way compare alike; one line per value.
QStringList intersectionSummary(int id, bool withNames = true, bool withPhaseTypes = true);
// Every intersection's summary, by ID.
QStringList documentSummary(bool withNames = true, bool withPhaseTypes = true);

// The records of one section of a combined file: per INTID and record name
// the cells after RECORDNAME and INTID (sections of one row per record).
using UtdfRecords = QMap<int, QMap<QString, QStringList>>;
UtdfRecords readCombinedSection(const QString& path, const QString& keyword);
// The cells of a record as numbers; missing cells are nullopt.
std::optional<double> recordNumber(const UtdfRecords& records, int id, const QString& name, int cell = 0);

// The summary lines that differ, splits and cycles beyond 0.05 s and begins
// of green beyond the tolerance; empty when the summaries agree.
QStringList differingLines(const QStringList& expected, const QStringList& actual, double greenTolerance = 0.1);

}  // namespace wl::test

// Readable values in failure messages.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{\n";
  for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
  *os << "}";
}
