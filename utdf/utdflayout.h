#pragma once
// The layout of the UTDF nodes: the "_Layout" table of separate files (one
// row per node with its neighbours) and the "[Nodes]" and "[Links]"
// sections of the combined file.
#include "utdf/utdftable.h"

namespace wl {

class TUtdfLayoutTable : public TUtdfBasicTable {
public:
  explicit TUtdfLayoutTable(TUtdfExchange& exchange);

  bool ScanPreambleLine(const QString& line) override;
  void PrepareColumnsForWriting(int section) override;
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override;
  QString GetTableTitle(int section) override;
  QString GetSectionKeyword(int section) override;
  void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section) override;

private:
  void DefineColumns();
  void writeNodeRow(QStringList& lines, TUtdfIntersection& node);
  void writeLinkRows(QStringList& lines, TUtdfIntersection& node);

  int type_, x_, y_, z_, intName_, description_, cbd_, longitude_, latitude_, recordName_;
  int neighbourId_[UtdfDirectionCount], neighbourName_[UtdfDirectionCount], link_[UtdfDirectionCount];
};

}  // namespace wl
