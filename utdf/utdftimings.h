#pragma once
// The timing plans of the UTDF nodes: the "_Timing" table of separate files
// (one row per plan) and the "[Timeplans]" section of the combined file (one
// row per record of the single plan it carries).
#include "utdf/utdftable.h"

namespace wl {

class TUtdfTimingsTable : public TUtdfBasicTable {
public:
  explicit TUtdfTimingsTable(TUtdfExchange& exchange);

  // The plan that the combined file carries: the document's current timing
  // plan, which the export sets.
  int CurrentPlanIndex = 0;

  bool ScanPreambleLine(const QString& line) override;
  void PrepareColumnsForWriting(int section) override;
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override;
  void ReadFromFile(const QString& fileName) override;
  void ReadFromCombinedLines(const QStringList& lines) override;
  QString GetTableTitle(int section) override;
  QString GetSectionKeyword(int section) override;
  void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section) override;

private:
  void clearPlans();

  int planId_, cl_, off_, ld_, ref_, clr_, s1_, recordName_, data_;
};

}  // namespace wl
