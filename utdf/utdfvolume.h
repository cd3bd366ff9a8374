#pragma once
// Turning-movement counts: the fifth separate UTDF table ("_Volume", counting
// intervals of many nodes, kept when inside the chosen date range) and the
// turning-movement-count file of one intersection for the intersection
// editor. Dates in both are month/day/year with four-digit years.
#include "utdf/utdftable.h"

#include <memory>
#include <optional>
#include <vector>

namespace wl {

class TUtdfVolumeTable : public TUtdfBasicTable {
public:
  explicit TUtdfVolumeTable(TUtdfExchange& exchange);

  bool ScanPreambleLine(const QString& line) override;
  void PrepareColumnsForWriting(int section) override;
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override;
  void ReadFromFile(const QString& fileName) override;
  void ReadFromCombinedLines(const QStringList& lines) override;
  QString GetTableTitle(int section) override;
  QString GetSectionKeyword(int section) override;
  void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section) override;

private:
  int date_, time_;
  bool errorShown_ = false;
  double currentDate_ = 0;
};

class TUtdfTMCVolumeTable : public TUtdfBasicTable {
public:
  // The collector text goes to the exchange (UtdfCollectedBy), as the volume
  // table's does; the counts go to the node the table owns.
  explicit TUtdfTMCVolumeTable(TUtdfExchange& exchange);

  // Always read in the fixed-width form, whatever the extension; all counts
  // go to the owned node.
  void ReadFromFile(const QString& fileName) override;
  void ReadFromCombinedLines(const QStringList& lines) override;
  bool ScanPreambleLine(const QString& line) override;
  void ParseDataRow(const QString& line, TUtdfIntersection* node) override;
  QString GetTableTitle(int section) override;
  QString GetSectionKeyword(int section) override;

  TUtdfIntersection& Node() { return *node_; }
  double FileDate() const { return fileDate_; }
  int IntervalMinutes() const { return intervalMinutes_; }
  // The lines the chooser shows above the counts.
  const QStringList& PreambleLines() const { return preamble_; }
  // The hourly volume of one movement from the intervals whose time of day
  // is checked: count sum x 60 / minute sum, rounded (halves away from zero);
  // nothing when no counts were read or no minutes are checked.
  std::optional<int32_t> CheckedHourlyVolume(int direction, int movement,
                                             const std::vector<int32_t>& checkedTimesOfDay) const;

private:
  std::unique_ptr<TUtdfIntersection> node_;
  double fileDate_ = 0;
  int intervalMinutes_ = 0;
  QStringList preamble_;
  bool errorShown_ = false;
};

}  // namespace wl
