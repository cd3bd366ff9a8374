#pragma once
// Shared set-up of the UTDF tests: every test has an exchange of its own,
// fresh, with network yellow and all-red times other than the defaults.
#include "support/testsupport.h"
#include "utdf/utdfnode.h"

#include <gtest/gtest.h>

namespace wl::test {

class UtdfTest : public ::testing::Test {
protected:
  UtdfTest() {
    exchange.UtdfYellowTime = 3.5f;
    exchange.UtdfAllRedTime = 1.0f;
  }

  TUtdfIntersection& node(int id) { return *exchange.FindUtdfNode(id, true); }

  TUtdfExchange exchange;
};

// A file in a temporary folder, written as Windows-1252 bytes.
QString writeTempFile(const QString& folder, const QString& name, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Every field the tables carry, one "name=value" line each, for comparing
// node models read from different files.
QStringList dumpNode(const TUtdfIntersection& node);
QStringList dumpNodes(const TUtdfExchange& exchange);

}  // namespace wl::test

// Readable values in failure messages.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{\n";
  for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
  *os << "}";
}
