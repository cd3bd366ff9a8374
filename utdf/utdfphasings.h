#pragma once
// The phase parameters of the UTDF nodes: the "_Phasing" file and the
// "[Phases]" section, one row per record of a node with one cell per phase.
#include "utdf/utdftable.h"

namespace wl {

class TUtdfPhasingsTable : public TUtdfBasicTable {
public:
  explicit TUtdfPhasingsTable(TUtdfExchange& exchange);

  bool ScanPreambleLine(const QString& line) override;
  void PrepareColumnsForWriting(int section) override;
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override;
  QString GetTableTitle(int section) override;
  QString GetSectionKeyword(int section) override;
  void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section) override;

private:
  int recordName_, d1_;
};

}  // namespace wl
