#pragma once
// The lane groups of the UTDF nodes (and four link records): the "_Lanes"
// file and the "[Lanes]" section, one row per record of a node with one
// cell per movement column.
#include "utdf/utdftable.h"

namespace wl {

class TUtdfLanesTable : public TUtdfBasicTable {
public:
  explicit TUtdfLanesTable(TUtdfExchange& exchange);

  bool ScanPreambleLine(const QString& line) override;
  void PrepareColumnsForWriting(int section) override;
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override;
  QString GetTableTitle(int section) override;
  QString GetSectionKeyword(int section) override;
  void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section) override;

private:
  int recordName_;
};

}  // namespace wl
