#pragma once
// The one reader and writer of UTDF tables. A table knows its column set and
// the two physical forms: separate files (comma-separated ".CSV" or
// fixed-width ".Dat") and the sections of the combined file. Reading fills
// the nodes of its exchange's UtdfNodeList; writing walks it in list order.
#include "files/columntext.h"
#include "model/tables.h"
#include "utdf/utdfnode.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace wl {

constexpr int UtdfHelpContext = 147;

// The unit factors of the cell readers and writers: metres per foot and
// km/h per mph.
constexpr double UtdfLengthFactor = DistanceUnitFactors[3];
constexpr double UtdfSpeedFactor = SpeedUnitFactors[4];

#pragma pack(push, 1)
// The five separate file names (timing, phasing, lanes, layout, volume;
// zero-terminated Windows-1252 text, a full slot has no terminator) and the
// two options of the UTDF files dialog.
struct TUtdfFileNamesRecord {
  char Names[5][260];
  uint8_t UseAutoSetFileNames;
  uint8_t StiffenGrid;
};
#pragma pack(pop)
static_assert(sizeof(TUtdfFileNamesRecord) == 1302);

enum UtdfNameSlot { UtdfTimingSlot, UtdfPhasingSlot, UtdfLanesSlot, UtdfLayoutSlot, UtdfVolumeSlot };
constexpr int UtdfNameSlotCount = 5;
// The five names in memory, whole (only the stored record has slots).
using UtdfFileNameList = std::array<QString, UtdfNameSlotCount>;

TUtdfFileNamesRecord DefaultUtdfFileNames();
QString UtdfFileNameSlot(const TUtdfFileNamesRecord& names, int slot);
void SetUtdfFileNameSlot(TUtdfFileNamesRecord& names, int slot, const QString& fileName);

// Record names looked up ignoring case, without allocating per row.
class UtdfRecordNames {
public:
  UtdfRecordNames(const std::vector<std::pair<const char*, int>>& names);
  int find(QStringView name) const;  // -1 when none

private:
  std::vector<std::pair<QString, int>> sorted_;
};

struct TUTDFColumnRecord {
  QString Name;
  int Position = 0;  // CSV: 1-based cell; fixed width: 1-based first character; 0 absent
  int Width = 0;  // fixed width; 0 or less is measured from the header
  bool IsMovement = false;
  uint8_t Direction = 0;
  uint8_t Movement = 0;
  uint8_t FormatUse = 0;  // 0 both forms, 1 separate files only, 2 combined file only
};
using TUTDFColumnRecordArray = std::vector<TUTDFColumnRecord>;

// Flags of WriteNumberCell.
enum : uint8_t { UtdfBlankWhenZero = 1, UtdfCoordinate = 2, UtdfMarked = 4 };
// Decimals rules of WriteNumberCell: whole numbers; one decimal when the
// fraction is 0.05 or more; always one decimal; always two decimals.
enum UtdfDecimals : uint8_t { UtdfWhole = 0, UtdfOneIfFraction = 1, UtdfOneDecimal = 2, UtdfTwoDecimals = 3 };

struct UtdfNumberCell {
  double value = 0;
  bool marked = false;
  bool hasDecimalPoint = false;
  QStringView text;  // the cell as read, for messages; valid while the row is
};

class TUtdfBasicTable {
public:
  explicit TUtdfBasicTable(TUtdfExchange& exchange);
  virtual ~TUtdfBasicTable() = default;
  TUtdfBasicTable(const TUtdfBasicTable&) = delete;
  TUtdfBasicTable& operator=(const TUtdfBasicTable&) = delete;

  TUtdfExchange& Exchange;  // the nodes and values read and written
  bool FixedWidth = false;
  TUTDFColumnRecordArray Columns;
  QString FileSuffix;

  virtual QString GetInputFileName(const QString& baseName, const TUtdfFileNamesRecord& names);
  virtual QString GetOutputFileName(const QString& baseName, TUtdfFileNamesRecord& names);
  virtual bool ScanPreambleLine(const QString& line);
  virtual void ParseHeaderLine(const QString& line);
  virtual void PrepareColumnsForWriting(int section);
  virtual void ParseDataRow(const QString& line, TUtdfIntersection* node) = 0;
  // Raises EColumnInvalid for a number cell that is not a number; rows read
  // before it stay in the nodes.
  virtual void ReadFromFile(const QString& fileName);
  virtual void ReadFromCombinedLines(const QStringList& lines);
  virtual QString GetTableTitle(int section) = 0;
  virtual QString GetSectionKeyword(int section) = 0;
  virtual void WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section);

  // Cell readers.
  QString FixedWidthCellText(const QString& line, const TUTDFColumnRecord& column) const;
  QString CommaCellText(const QString& line, int n);
  QString ReadTextCell(const QString& line, const TUTDFColumnRecord& column);
  UtdfNumberCell ReadNumberCell(const QString& line, const TUTDFColumnRecord& column);
  bool ReadSingleCell(const QString& line, const TUTDFColumnRecord& column, bool keepExisting, double unitFactor,
                      float& field);
  int32_t ReadIntegerCell(const QString& line, const TUTDFColumnRecord& column);
  // The cell's number rounded (0 when missing); raises EColumnInvalid when it
  // does not fit an Integer.
  static int32_t CellInteger(const UtdfNumberCell& cell);
  uint8_t ReadByteCell(const QString& line, const TUTDFColumnRecord& column);
  // Returns the sign: 0 none, 1 "+", 2 "-".
  int ReadCodeCell(const QString& line, const TUTDFColumnRecord& column, uint8_t* bytes, int n);
  double ReadDateCell(const QString& text, double defaultDate, bool& errorShown);
  static int NumberAtPosition(const QString& line, int firstCharacter);
  static bool ReadNextLine(TextLines& file, QString& line);

  // Cell writers: cell k of a row sits at index Position - 1.
  void WriteTextCell(QStringList& cells, const TUTDFColumnRecord& column, const QString& text) const;
  void WriteNumberCell(QStringList& cells, const TUTDFColumnRecord& column, double unitFactor, uint8_t flags,
                       UtdfDecimals decimals, double value) const;
  void WriteCodeCell(QStringList& cells, const TUTDFColumnRecord& column, int sign,
                     const UtdfPhaseBytes& bytes) const;

  // Column set.
  void ClearColumnPositions();
  int FindMovementColumn(int direction, int movement) const;
  void DropUnusedMovementColumns();
  int MaxPhaseColumnCount() const;
  static QString ShortenMovementColumnName(QString name);
  int ColumnIndex(const QString& name) const;  // -1 when the set has no such column

  // Table level.
  QString ResolveFileName(const QString& baseName) const;
  QString BuildHeaderLine();
  void BuildSeparateFileLines(QStringList& lines);
  void AppendCombinedSections(QStringList& lines);
  // Asks before replacing an existing file while askBeforeOverwrite is set;
  // Yes to All clears it for the files that follow. Returns whether the file
  // was written.
  bool WriteToFile(const QString& fileName, bool& askBeforeOverwrite);

protected:
  // Appends a column and returns its index.
  int AddColumn(const QString& name, int width, uint8_t formatUse = 0);
  // The 48 movement columns NBT ... NWU.
  void AddMovementColumns(int width);
  // Asked for every cell of every row written: inline.
  bool ColumnWritten(const TUTDFColumnRecord& column) const {
    if (column.Position <= 0) return false;
    if (column.FormatUse == 1 && Exchange.UtdfCombinedFormat) return false;
    if (column.FormatUse == 2 && !Exchange.UtdfCombinedFormat) return false;
    return true;
  }
  // The row start: the "IntID" cell and a blank cell in every written column.
  void BeginRow(QStringList& cells, const TUtdfIntersection& node) const;
  // Lengths and speeds: one decimal for metric values, whole numbers otherwise.
  UtdfDecimals MetricDecimals() const { return Exchange.UtdfMetric ? UtdfOneDecimal : UtdfWhole; }
  static void EndRow(QStringList& lines, const QStringList& cells);
  // The text of a text cell (empty when absent), valid while the row is.
  QStringView TextCellView(const QString& line, const TUTDFColumnRecord& column);
  // Column index of each movement as the last header placed it; the column
  // count when absent.
  int MovementColumnIndex(int direction, int movement) const { return movementIndex_[direction][movement]; }
  void RebuildMovementIndex();

  int NameSlot = 0;  // slot of this table in the file-names record
  int CurrentLineNumber = 0;  // line of the row being read, for messages
  // The cells of the row being written, kept from node to node so that
  // their buffers take the next rows' text (BeginRow empties them).
  QStringList rowCells_;

private:
  const std::vector<QStringView>& commaCells(const QString& line);
  // The n-th cell as CommaCellText gives it, without raising; false when the
  // line has no such cell.
  bool commaCell(const QString& line, int n, QStringView& cell);
  // The cell text of a column as the text and code readers take it.
  bool cellText(const QString& line, const TUTDFColumnRecord& column, QStringView& text);
  void readRows(const QStringList& lines, qsizetype& index);

  std::array<std::array<int, UtdfMovementCount>, UtdfDirectionCount> movementIndex_{};
  // The cells of the row read last: rows are split once, not once per cell.
  QString cachedLine_;
  std::vector<QStringView> cachedCells_;
  std::vector<QString> cachedUnquoted_;
};

// Splits a comma-separated line into cells; a cell that begins with a double
// quote is a quoted cell (commas inside, doubled quotes) and loses its
// quotes. Unquoted cells are returned as they stand.
QStringList SplitUtdfCsvLine(const QString& line);
// A number cell's value as ParsePointNumber gives it, bit for bit, without
// its general parser for the plain decimals that fill UTDF tables.
bool ParseUtdfNumber(QStringView text, double& value);
// Joins cells with commas, quoting a cell that holds a comma or a double quote.
QString JoinUtdfCsvCells(const QStringList& cells);

// A month/day/year date (year/month/day when the text starts with a year of
// three or more digits; any non-digit separates when there is no "/") as a
// TDateTime; false when it is no valid date.
bool ParseUtdfDate(const QString& text, double& date);
// The file form of a date: MM/dd/yyyy.
QString FormatUtdfDate(double stamp);

// A number with a point and the given decimals, rounded half to even.
QString FormatUtdfNumber(double value, int decimals);

// "Cannot find the UTDF file ..." and "Cannot open the UTDF file ...".
void ReportMissingUtdfFile(const QString& fileName);
void ReportUnopenableUtdfFile(const QString& fileName);

// While askBeforeOverwrite is set, asks before an existing file is replaced;
// Yes to All clears it for the files that follow. True when the file may be
// written.
bool MayOverwriteUtdfFile(const QString& fileName, bool& askBeforeOverwrite);

// Reads a text file as Windows-1252 lines; false (and a message) when it is
// missing or cannot be opened.
bool LoadUtdfTextFile(const QString& fileName, TextLines& text);
// Writes lines as Windows-1252 text, each ended by CR LF, through a temporary
// file that replaces the target only when complete.
bool SaveUtdfLines(const QString& fileName, const QStringList& lines);

}  // namespace wl
