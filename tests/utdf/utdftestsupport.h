#pragma once
// Shared set-up of the UTDF tests: every test starts from an empty node list
// and the unit state of a fresh start.
#include "support/testsupport.h"
#include "utdf/utdfnode.h"

#include <gtest/gtest.h>

namespace wl::test {

class UtdfTest : public ::testing::Test {
protected:
  void SetUp() override { resetUtdfState(); }
  void TearDown() override { resetUtdfState(); }

  static void resetUtdfState() {
    ClearUtdfNodes();
    UtdfCombinedFormat = true;
    UtdfMetric = false;
    UtdfYellowTime = 3.5f;
    UtdfAllRedTime = 1.0f;
    UtdfCountMinutes = 0;
    UtdfCollectedBy.clear();
    UtdfFoundFrom = UtdfFoundTo = 0;
    UtdfCountsInRange = false;
  }

  static TUtdfIntersection& node(int id) { return *FindUtdfNode(id, true); }
};

// A file in a temporary folder, written as Windows-1252 bytes.
QString writeTempFile(const QString& folder, const QString& name, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Every field the tables carry, one "name=value" line each, for comparing
// node models read from different files.
QStringList dumpNode(const TUtdfIntersection& node);
QStringList dumpNodes();

}  // namespace wl::test

// Readable values in failure messages.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{\n";
  for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
  *os << "}";
}
