/*
 * Reads turning movement counts from text files in two layouts and writes the first layout back
 * out. In both, preamble lines supply the counting interval and a date, a header line fixes the
 * columns, and each data row becomes one count record. TUtdfVolumeTable appends the records to the
 * intersections of the shared exchange, keeping just those within its date range.
 * TUtdfTMCVolumeTable keeps them in a private node, from which CheckedHourlyVolume computes hourly
 * rates once ReadFromFile has run.
 */
#include "utdf/utdfvolume.h"

#include "platform/prompt.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// The text after a label, from the later of its end and the character after
// the line's first ":".
QString textAfterLabel(const QString& line, qsizetype labelAt, qsizetype labelLength) {
  // For "Date: 1/2/2020" the label ends at 4 and the colon sits at 4, so the text starts at 5;
  // without a colon it starts right after the label.
  qsizetype start = labelAt + labelLength;
  const qsizetype colon = line.indexOf(u':');
  if (colon >= 0) start = std::max(start, colon + 1);
  return line.mid(start).trimmed();
}

// The time of day hhmm as a fraction of a day; false when it is no time.
bool timeOfDay(int32_t hhmm, double& fraction) {
  // 2400 and 1260 are both rejected, and fraction is then left untouched.
  if (hhmm < 0 || hhmm / 100 > 23 || hhmm % 100 > 59) return false;
  // 1430 gives 14 * 60 + 30 = 870 minutes, and 870 / 1440 is about 0.604.
  fraction = (hhmm / 100 * 60 + hhmm % 100) / 1440.0;
  return true;
}

// Puts the colon before the last two digits, so 2575 reads "25:75" and 960 reads "9:60".
QString timeText(int32_t hhmm) {
  QString s = QString::number(hhmm);
  s.insert(std::max<qsizetype>(0, s.size() - 2), u':');
  return s.rightJustified(4, u'0');
}

// The flag limits a run to one message; further bad times stay silent until the caller resets it.
void reportTime(int32_t hhmm, bool& errorShown) {
  if (errorShown) return;
  errorShown = true;
  messageDlg(QStringLiteral("'%1' is not a valid time").arg(timeText(hhmm)), PromptKind::Error, PbOk);
}

}  // namespace

// ---------------------------------------------------------------- volume table

TUtdfVolumeTable::TUtdfVolumeTable(TUtdfExchange& exchange) : TUtdfBasicTable(exchange) {
  FileSuffix = QStringLiteral("_Volume");
  NameSlot = UtdfVolumeSlot;
  Columns[0].Width = 6;
  date_ = AddColumn(QStringLiteral("Date"), 10);
  time_ = AddColumn(QStringLiteral("Time"), 5);
  AddMovementColumns(5);
  ClearColumnPositions();
}

// Returns true while the line belongs to the preamble. Lines with no known label also count as
// preamble, and a line holding "IntID" without one of the earlier labels ends it.
bool TUtdfVolumeTable::ScanPreambleLine(const QString& line) {
  qsizetype at = line.indexOf(QLatin1String("Duration:"));
  if (at >= 0) {
    Exchange.UtdfCountMinutes = NumberAtPosition(line, int(at) + 10);
    return true;
  }
  // GetTableTitle writes this form of the interval, with the number at the start of the line.
  if (line.contains(QLatin1String(" Minute Counts"))) {
    Exchange.UtdfCountMinutes = NumberAtPosition(line, 1);
    return true;
  }
  at = line.indexOf(QLatin1String("Collected By:"));
  if (at >= 0) {
    // The label is 13 characters long. The rest is kept untrimmed, and GetTableTitle puts it
    // straight after the colon again.
    Exchange.UtdfCollectedBy = line.mid(at + 13);
    return true;
  }
  at = line.indexOf(QLatin1String("Date"));
  if (at >= 0) {
    // The header holds "Date" too; it must not wipe out the date of the
    // preamble, which rows without a date of their own take.
    if (line.contains(QLatin1String("IntID"), Qt::CaseInsensitive)) return false;
    double date = 0;
    if (ParseUtdfDate(textAfterLabel(line, at, 4), date)) {
      currentDate_ = date;
      return true;
    }
    // Clearing the date keeps later rows from inheriting one that belonged to an earlier preamble
    // line.
    currentDate_ = 0;
    return false;
  }
  return !line.contains(QLatin1String("IntID"), Qt::CaseInsensitive);
}

void TUtdfVolumeTable::PrepareColumnsForWriting(int section) {
  TUtdfBasicTable::PrepareColumnsForWriting(section);
  Columns[size_t(date_)].Position = 1;
  Columns[size_t(time_)].Position = 2;
  // Column 0 comes first in Columns but is placed third, after date and time.
  Columns[0].Position = 3;
  DropUnusedMovementColumns();
}

void TUtdfVolumeTable::ReadFromFile(const QString& fileName) {
  // ParseDataRow only appends, so without this a second read would add its rows to those of the
  // first.
  for (const auto& node : Exchange.UtdfNodeList) node->VolumeCounts.clear();
  errorShown_ = false;
  currentDate_ = 0;
  TUtdfBasicTable::ReadFromFile(fileName);
}

void TUtdfVolumeTable::ReadFromCombinedLines(const QStringList&) {
  for (const auto& node : Exchange.UtdfNodeList) node->VolumeCounts.clear();
}

QString TUtdfVolumeTable::GetTableTitle(int) {
  return QStringLiteral("Turning Movement Count\r\nCollected By:%1\r\n%2 Minute Counts")
      .arg(Exchange.UtdfCollectedBy)
      .arg(Exchange.UtdfCountMinutes);
}

QString TUtdfVolumeTable::GetSectionKeyword(int) { return {}; }

void TUtdfVolumeTable::ParseDataRow(const QString& line, TUtdfIntersection* node) {
  if (!node) return;
  node->TablesRead |= UtdfReadVolumes;
  TUtdfVolumeCount count;
  // The preamble date is the default; a filled date cell in the row replaces it.
  count.TimeStamp = currentDate_;
  const QString dateText = ReadTextCell(line, Columns[size_t(date_)]);
  if (!dateText.trimmed().isEmpty()) count.TimeStamp = ReadDateCell(dateText, currentDate_, errorShown_);
  count.TimeOfDay = ReadIntegerCell(line, Columns[size_t(time_)]);
  double fraction = 0;
  // A row with a bad time is still processed, stamped with its date alone.
  if (timeOfDay(count.TimeOfDay, fraction))
    count.TimeStamp += fraction;
  else
    reportTime(count.TimeOfDay, errorShown_);
  TUtdfExchange& x = Exchange;
  // Zero means no limit found yet. The found range is widened before the filter below, so it also
  // covers rows that are then dropped.
  if (x.UtdfFoundFrom == 0 || x.UtdfFoundFrom > count.TimeStamp) x.UtdfFoundFrom = count.TimeStamp;
  if (x.UtdfFoundTo == 0 || x.UtdfFoundTo < count.TimeStamp) x.UtdfFoundTo = count.TimeStamp;
  // Both bounds are inclusive and are compared with the time of day included: an upper bound of
  // 44000 drops a row at 8:00 that day, stamped about 44000.33.
  if (count.TimeStamp < x.UtdfVolumeFrom || count.TimeStamp > x.UtdfVolumeTo) return;
  x.UtdfCountsInRange = true;
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) {
      // Counts is indexed by movement first, then direction, the reverse of the argument order
      // here.
      const int index = MovementColumnIndex(d, m);
      if (index < int(Columns.size())) count.Counts[m][d] = ReadIntegerCell(line, Columns[size_t(index)]);
    }
  node->VolumeCounts.push_back(count);
}

void TUtdfVolumeTable::WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int) {
  if (!node) return;
  QStringList cells;
  for (const TUtdfVolumeCount& count : node->VolumeCounts) {
    BeginRow(cells, *node);
    WriteTextCell(cells, Columns[size_t(date_)], FormatUtdfDate(count.TimeStamp));
    // Pads to at least three digits and puts the sign in front: 5 becomes "005", 1430 stays "1430"
    // and -5 becomes "-005".
    WriteTextCell(cells, Columns[size_t(time_)],
                  QStringLiteral("%1").arg(std::abs(count.TimeOfDay), 3, 10, QLatin1Char('0'))
                      .prepend(count.TimeOfDay < 0 ? QStringLiteral("-") : QString()));
    for (int d = 0; d < UtdfDirectionCount; ++d)
      for (int m = 0; m < UtdfMovementCount; ++m) {
        const int index = MovementColumnIndex(d, m);
        if (index < int(Columns.size()))
          WriteNumberCell(cells, Columns[size_t(index)], 0, UtdfBlankWhenZero, UtdfWhole, count.Counts[m][d]);
      }
    EndRow(lines, cells);
  }
}

// ---------------------------------------------------------------- turning-movement-count file

TUtdfTMCVolumeTable::TUtdfTMCVolumeTable(TUtdfExchange& exchange)
    : TUtdfBasicTable(exchange), node_(std::make_unique<TUtdfIntersection>(1, nullptr)) {
  // Rows here start with the time and carry neither date nor intersection; those come from the
  // preamble.
  Columns[0].Name = QStringLiteral("Time");
  Columns[0].Width = 5;
  AddMovementColumns(5);
  ClearColumnPositions();
}

void TUtdfTMCVolumeTable::ReadFromFile(const QString& fileName) {
  // Clearing precedes the early returns, so an empty name or a failed load leaves no old counts
  // behind.
  node_->VolumeCounts.clear();
  if (fileName.isEmpty()) return;
  FixedWidth = true;
  errorShown_ = false;
  preamble_.clear();
  TextLines text;
  if (!LoadUtdfTextFile(fileName, text)) return;
  TUtdfIntersection* node = node_.get();
  QString line;
  try {
    // Each pass handles one block: title, preamble, header, then rows up to an empty line. Rows of
    // all blocks collect in the same node.
    while (ReadNextLine(text, line)) {  // the title
      if (!ReadNextLine(text, line)) break;
      bool ended = false;
      while (ScanPreambleLine(line))
        if (!ReadNextLine(text, line)) {
          ended = true;
          break;
        }
      if (ended) break;
      ParseHeaderLine(line);
      while (!text.atEnd()) {
        QString row = text.readLine();
        // A line starting with "=" is skipped and the line after it is taken as the row.
        if (row.startsWith(u'=')) {
          if (text.atEnd()) break;
          row = text.readLine();
        }
        if (row.isEmpty()) break;
        CurrentLineNumber = text.lineNumber();
        ParseDataRow(row, node);
      }
    }
  } catch (const EColumnInvalid& e) {
    // Rethrows with the line number and file name added, keeping the help context.
    // CurrentLineNumber is set before each row is parsed so that it points at the failing one.
    throw EColumnInvalid(e.message() + QStringLiteral("\r\nin line %1 of the file\r\n\t\"%2\"")
                                           .arg(CurrentLineNumber)
                                           .arg(fileName),
                         e.helpContext());
  }
}

void TUtdfTMCVolumeTable::ReadFromCombinedLines(const QStringList&) { node_->VolumeCounts.clear(); }

// Unlike the other table, the first line without a known label ends the preamble and is parsed as
// the header.
bool TUtdfTMCVolumeTable::ScanPreambleLine(const QString& line) {
  if (line.contains(QLatin1String("Turning Movement Count"))) return true;
  qsizetype at = line.indexOf(QLatin1String("Duration:"));
  if (at >= 0) {
    intervalMinutes_ = NumberAtPosition(line, int(at) + 10);
  } else if (line.contains(QLatin1String(" Minute Counts"))) {
    intervalMinutes_ = NumberAtPosition(line, 1);
  } else if ((at = line.indexOf(QLatin1String("Collected By:"))) >= 0) {
    Exchange.UtdfCollectedBy = line.mid(at + 13);
  } else if ((at = line.indexOf(QLatin1String("Date"))) >= 0) {
    fileDate_ = ReadDateCell(textAfterLabel(line, at, 4), 0, errorShown_);
  } else if ((at = line.indexOf(QLatin1String("IntID"))) >= 0) {
    // "IntID: 12": the number starts two characters after the label.
    node_->NodeId = NumberAtPosition(line, int(at) + 5 + 2);
  } else {
    return false;
  }
  // Recognised lines are kept in file order, except the title, which returned earlier.
  preamble_.append(line);
  return true;
}

void TUtdfTMCVolumeTable::ParseDataRow(const QString& line, TUtdfIntersection* node) {
  if (!node) return;
  node->TablesRead |= UtdfReadVolumes;
  TUtdfVolumeCount count;
  count.TimeStamp = fileDate_;
  count.TimeOfDay = ReadIntegerCell(line, Columns[0]);
  double fraction = 0;
  // The fraction serves only as a validity check: TimeStamp stays the bare file date, and
  // CheckedHourlyVolume matches on TimeOfDay.
  if (!timeOfDay(count.TimeOfDay, fraction)) reportTime(count.TimeOfDay, errorShown_);
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) {
      const int index = MovementColumnIndex(d, m);
      if (index < int(Columns.size())) count.Counts[m][d] = ReadIntegerCell(line, Columns[size_t(index)]);
    }
  node->VolumeCounts.push_back(count);
}

QString TUtdfTMCVolumeTable::GetTableTitle(int) { return QStringLiteral("Turning Movement Count"); }

QString TUtdfTMCVolumeTable::GetSectionKeyword(int) { return {}; }

// Scales the counts of the checked times to an hourly rate. Gives no value for an index out of
// range, when no row was ever read, or when no time matches.
std::optional<int32_t> TUtdfTMCVolumeTable::CheckedHourlyVolume(int direction, int movement,
                                                                const std::vector<int32_t>& checked) const {
  if (direction < 0 || direction >= UtdfDirectionCount || movement < 0 || movement >= UtdfMovementCount)
    return std::nullopt;
  if (!(node_->TablesRead & UtdfReadVolumes)) return std::nullopt;
  int64_t sum = 0;
  int64_t minutes = 0;
  for (const TUtdfVolumeCount& count : node_->VolumeCounts) {
    // Matching ignores the date, so two rows with the same time both add to the sum and to the
    // minutes, which averages them.
    if (std::find(checked.begin(), checked.end(), count.TimeOfDay) == checked.end()) continue;
    sum += count.Counts[movement][direction];
    minutes += intervalMinutes_;
  }
  // Also guards the division below against a zero interval.
  if (minutes <= 0) return std::nullopt;
  const int64_t num = sum * 60;
  // Rounds to nearest in integers, halves away from zero. Three 15-minute rows totalling 50 give
  // num 3000 and minutes 45, so 6045 / 90 yields 67; the negative branch mirrors this to -67.
  const int64_t q = num >= 0 ? (2 * num + minutes) / (2 * minutes) : -((-2 * num + minutes) / (2 * minutes));
  return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace wl
