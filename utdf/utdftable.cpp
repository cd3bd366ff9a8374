/*
 * Turns UTDF tables into node data and back, as comma separated or fixed-width text, in a file per
 * table or in sections of a combined file. A derived table supplies columns, section keywords and
 * the handling of a row; the base class does the rest. Reading runs from the header, which gives
 * each column its position, through readRows to ParseDataRow, which fetches cells by column.
 * Writing runs from PrepareColumnsForWriting through the header to WriteNodeCells, which fills a
 * row between BeginRow and EndRow. Both directions share FixedWidth and the column positions, so
 * these must be set before any cell is touched.
 */
#include "utdf/utdftable.h"

#include "platform/cp1252.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace wl {

namespace {

QString invalidNumberText(const QString& text) {
  return QStringLiteral("Invalid character \"%1\".\r\nCannot convert to number.").arg(text);
}
QString outOfRangeText(const QString& text) { return QStringLiteral("The number \"%1\" is out of range.").arg(text); }
QString missingColumnText(int n, const QString& line) {
  return QStringLiteral("Column #%1 does not exist in line \r\n\t%2").arg(n).arg(line.left(75));
}


// Positions count from 1, and 0 marks a column that is not in use, so such a write is dropped.
// Cells skipped on the way are added empty and join to nothing.
void setCell(QStringList& cells, int position, QString text) {
  if (position <= 0) return;
  while (cells.size() < position) cells.append(QString());
  cells[position - 1] = std::move(text);
}

// The cell at a 1-based position, emptied but keeping its buffer for the
// text that replaces it (rows reuse their cells); cells before it are added
// empty.
QString& emptiedCell(QStringList& cells, int position) {
  while (cells.size() < position) cells.append(QString());
  QString& cell = cells[position - 1];
  cell.resize(0);
  return cell;
}

// The digits of r with the given decimals, as QString::number(r, 'f',
// decimals) writes them, for r rounded to those decimals: it lies within half
// an ulp of a whole number of tenths (hundredths...), and below 1e12 that
// error is far below the last digit written. False for what it does not
// cover (more than three decimals, 1e12 and beyond, not finite).
bool roundedDigits(double r, int decimals, char16_t (&buffer)[24], QStringView& digits) {
  static constexpr int64_t scales[] = {1, 10, 100, 1000};
  // The comparison is negated so that NaN, for which every comparison is false, is turned away
  // together with the large values.
  if (decimals < 0 || decimals > 3 || !(std::fabs(r) < 1e12)) return false;
  // Works on a whole number from here on. For r = -12.5 with one decimal, scaled is -125; the
  // digits are then laid down from the end of the buffer as 5, point, 2, 1 and the sign, giving
  // "-12.5".
  const int64_t scaled = int64_t(std::nearbyint(r * double(scales[decimals])));
  uint64_t magnitude = uint64_t(scaled < 0 ? -scaled : scaled);
  // At most 16 digits, a point and a sign are written, so 24 characters are enough.
  char16_t* const end = buffer + std::size(buffer);
  char16_t* p = end;
  for (int k = 0; k < decimals; ++k) {
    *--p = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  }
  if (decimals > 0) *--p = u'.';
  // Runs at least once so that a value below one gets its leading zero: 0.5 leaves nothing after
  // the decimals and becomes "0.5", not ".5".
  do {
    *--p = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (scaled < 0) *--p = u'-';
  // The digits are a view into the caller's buffer and last only as long as it does.
  digits = QStringView(p, end - p);
  return true;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// An existing file of that name, also when only the letter case differs
// (names written on systems that ignore case); empty when none.
QString existingFile(const QString& path) {
  // The exact spelling is tried first, which spares the folder listing. Otherwise the name is
  // returned as the folder spells it, so that it can be opened where case matters.
  const QFileInfo info(path);
  if (info.isFile()) return path;
  const QDir dir = info.absoluteDir();
  if (!dir.exists()) return {};
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& e : entries)
    if (e.compare(info.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(e);
  return {};
}

// The file's modification time to whole seconds, as file dates compare.
qint64 fileSeconds(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }

int twoDigitYear(int yy) {
  // A two-digit year lies within 50 years before the current one or after it.
  const int current = QDate::currentDate().year();
  // With a current year of 2024 the base is 1974 and the century 1900: 80 gives 1980, while 30
  // gives 1930, which lies before the base and becomes 2030. The result always falls within the
  // hundred years that start at the base.
  const int base = current - 50;
  int year = yy + base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

}  // namespace

// Rounds first and then writes the digits, so both branches format the same rounded value. The
// second one serves what roundedDigits turns away, such as coordinates with nine decimals.
QString FormatUtdfNumber(double v, int decimals) {
  const double r = RoundTo(v, decimals) + 0.0;  // + 0.0 turns -0 into 0
  char16_t buffer[24];
  QStringView digits;
  if (roundedDigits(r, decimals, buffer, digits)) return digits.toString();
  return QString::number(r, 'f', decimals);
}

// ---------------------------------------------------------------- names record

TUtdfFileNamesRecord DefaultUtdfFileNames() {
  TUtdfFileNamesRecord r;
  // Clears the bytes behind each name as well, so two default records hold the same bytes in their
  // name slots.
  std::memset(&r, 0, sizeof r);
  const char* defaults[5] = {"Timing.CSV", "Phasing.CSV", "Lanes.CSV", "Layout.CSV", "Volume.CSV"};
  for (int i = 0; i < 5; ++i) std::strcpy(r.Names[i], defaults[i]);
  r.UseAutoSetFileNames = 1;
  r.StiffenGrid = 0;
  return r;
}

QString UtdfFileNameSlot(const TUtdfFileNamesRecord& names, int slot) {
  if (slot < 0 || slot >= 5) return {};
  const char* s = names.Names[slot];
  // A name that fills its whole slot has no terminating zero, so the length is bounded by the
  // slot's size.
  const size_t n = strnlen(s, sizeof names.Names[slot]);
  return fromCp1252(std::string_view(s, n));
}

void SetUtdfFileNameSlot(TUtdfFileNamesRecord& names, int slot, const QString& fileName) {
  if (slot < 0 || slot >= 5) return;
  const QByteArray bytes = toCp1252(fileName);
  // The slot is cleared before the copy, so nothing of a longer earlier name remains. A name
  // longer than the slot is cut to its size and then has no terminating zero.
  std::memset(names.Names[slot], 0, sizeof names.Names[slot]);
  std::memcpy(names.Names[slot], bytes.constData(), std::min<size_t>(size_t(bytes.size()), sizeof names.Names[slot]));
}

// ---------------------------------------------------------------- record names

UtdfRecordNames::UtdfRecordNames(const std::vector<std::pair<const char*, int>>& names) {
  // Sorted without regard to case, by the same comparison that find uses; the binary search there
  // would miss names if the two orders differed.
  for (const auto& [name, value] : names) sorted_.emplace_back(QString::fromLatin1(name), value);
  std::sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) {
    return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
  });
}

// Binary search for the first entry not less than the name, followed by a test for equality, since
// that entry may be a different name. Returns -1 when the name is unknown.
int UtdfRecordNames::find(QStringView name) const {
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name, [](const auto& entry, QStringView key) {
    return QStringView(entry.first).compare(key, Qt::CaseInsensitive) < 0;
  });
  if (it != sorted_.end() && QStringView(it->first).compare(name, Qt::CaseInsensitive) == 0) return it->second;
  return -1;
}

// ---------------------------------------------------------------- CSV cells

namespace {

// Splits into views of `line` for unquoted cells and of `unquoted` for
// quoted ones. A quote without its closing partner is no quoting.
void splitCsv(const QString& line, std::vector<QStringView>& cells, std::vector<QString>& unquoted) {
  // Gives one cell more than there are separating commas, so an empty line yields one empty cell
  // and "a," yields two. The views stay valid only while the line and the strings in unquoted do.
  cells.clear();
  unquoted.clear();
  const qsizetype n = line.size();
  const QChar* d = line.constData();
  qsizetype i = 0;
  for (;;) {
    if (i < n && d[i] == u'"') {
      QString text;
      qsizetype j = i + 1;
      bool closed = false;
      while (j < n) {
        if (d[j] == u'"') {
          if (j + 1 < n && d[j + 1] == u'"') {
            // Two quotes in a row inside a quoted cell stand for one quote and do not close it:
            // "a""b" is read as a"b.
            text.append(u'"');
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        text.append(d[j]);
        ++j;
      }
      // Text between the closing quote and the next comma still belongs to the cell, so "ab"cd is
      // read as abcd.
      if (closed) {
        while (j < n && d[j] != u',') text.append(d[j++]);
        unquoted.push_back(std::move(text));
        // The view points at the string's heap buffer. That buffer stays in place when the vector
        // grows and moves its strings, so earlier views remain valid.
        const QString& s = unquoted.back();
        cells.emplace_back(s.constData(), s.size());
        if (j >= n) return;
        i = j + 1;
        continue;
      }
    }
    // Also reached when an opening quote has no partner: scanning starts again at the quote, and
    // the cell ends at the first comma after it.
    qsizetype j = i;
    while (j < n && d[j] != u',') ++j;
    cells.emplace_back(d + i, j - i);
    if (j >= n) return;
    i = j + 1;
  }
}

bool isQuoteChar(QChar c) { return c == u'"' || c == u'\''; }

// The cell without the blanks around it; a cell between two printable ASCII
// characters has none.
QStringView trimmedCell(QStringView text) {
  auto plain = [](char16_t c) { return c > u' ' && c < 0x7F; };
  if (!text.isEmpty() && plain(text.front().unicode()) && plain(text.back().unicode())) return text;
  return text.trimmed();
}

}  // namespace

bool ParseUtdfNumber(QStringView text, double& value) {
  // A sign, digits and at most one point, with at most 15 digits: the digits
  // as a whole number are exact in a double, and so is a power of ten up to
  // 1e22, so their one correctly rounded quotient is the value the general
  // parser gives. Everything else goes to it.
  static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const qsizetype n = text.size();
  const char16_t* d = text.utf16();
  qsizetype i = 0;
  bool negative = false;
  if (i < n && (d[i] == u'+' || d[i] == u'-')) negative = d[i++] == u'-';
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  // Stops after a sixteenth digit, which the test below then sends to the general parser; the
  // digits gathered so far cannot overflow 64 bits.
  for (; i < n && count <= 15; ++i) {
    const char16_t c = d[i];
    if (c >= u'0' && c <= u'9') {
      digits = digits * 10 + (c - u'0');
      ++count;
      if (point) ++decimals;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Text left over, such as an exponent or a second point, and text without a single digit also go
  // to the general parser.
  if (i != n || count == 0 || count > 15) return ParsePointNumber(text, value);
  // "-12.50" gives the digits 1250 with 2 decimals, so 1250 / 100 = 12.5, and the sign is applied
  // last. There are at most 15 decimals, which keeps the index within the table.
  const double v = double(digits) / powersOfTen[decimals];
  value = negative ? -v : v;
  return true;
}

namespace {

// A cell as JoinUtdfCsvCells writes it: quoted when it holds a comma or a
// double quote, its quotes doubled.
void appendCsvCell(QString& out, QStringView cell) {
  // Only a comma or a quote calls for quoting: a,b becomes "a,b" and a"b becomes "a""b", which
  // splitCsv turns back into the same text.
  if (!cell.contains(u',') && !cell.contains(u'"')) {
    out += cell;
    return;
  }
  out += u'"';
  for (QChar c : cell) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
}

}  // namespace

// The cells are copied out because the views refer to the local unquoted strings and to the
// caller's line.
QStringList SplitUtdfCsvLine(const QString& line) {
  std::vector<QStringView> cells;
  std::vector<QString> unquoted;
  splitCsv(line, cells, unquoted);
  QStringList out;
  out.reserve(qsizetype(cells.size()));
  for (QStringView c : cells) out.append(c.toString());
  return out;
}

QString JoinUtdfCsvCells(const QStringList& cells) {
  QString out;
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (i > 0) out += u',';
    appendCsvCell(out, cells[i]);
  }
  return out;
}

// ---------------------------------------------------------------- messages and files

void ReportMissingUtdfFile(const QString& fileName) {
  messageDlg(QStringLiteral("Cannot find the UTDF file\r\n\t\"%1\"\r\nSkipping file.").arg(fileName),
             PromptKind::Confirmation, PbOk | PbHelp, UtdfHelpContext);
}

void ReportUnopenableUtdfFile(const QString& fileName) {
  messageDlg(QStringLiteral("Cannot open the UTDF file\r\n\t\"%1\"\r\nThe file may be in use by another "
                            "application.\r\nSkipping file.")
                 .arg(fileName),
             PromptKind::Confirmation, PbOk | PbHelp, UtdfHelpContext);
}

// Tells a missing file from one that cannot be opened, with a message for each. The text is
// assigned only on success and is otherwise left as it was.
bool LoadUtdfTextFile(const QString& fileName, TextLines& text) {
  if (!QFileInfo(fileName).isFile()) {
    ReportMissingUtdfFile(fileName);
    return false;
  }
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    ReportUnopenableUtdfFile(fileName);
    return false;
  }
  text = TextLines::fromCp1252(f.readAll());
  return true;
}

bool SaveUtdfLines(const QString& fileName, const QStringList& lines) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // One buffer of the file's size: ASCII lines are copied into it as they
  // stand, others encoded.
  // `left` is what the lines not yet copied take when they are ASCII.
  qsizetype left = 0;
  // The 2 is for the line end, carriage return and line feed, which each line gets, including the
  // last.
  for (const QString& line : lines) left += line.size() + 2;
  QByteArray bytes(left, Qt::Uninitialized);
  qsizetype at = 0;
  for (const QString& line : lines) {
    const qsizetype n = line.size();
    left -= n + 2;
    char* out = bytes.data() + at;
    const auto* in = reinterpret_cast<const char16_t*>(line.constData());
    qsizetype k = 0;
    while (k < n && in[k] < 0x80) {
      out[k] = char(in[k]);
      ++k;
    }
    if (k < n) {
      // A character beyond ASCII was met partway through: the part already copied is cut off, the
      // whole line is appended encoded, and the buffer grows again by what the remaining lines
      // need. The encoded length may differ from the character count, so at is taken from the real
      // size.
      bytes.resize(at);
      bytes += toCp1252(line);
      bytes += "\r\n";
      at = bytes.size();
      bytes.resize(at + left);
      continue;
    }
    out[n] = '\r';
    out[n + 1] = '\n';
    at += n + 2;
  }
  // A short write, as on a full disk, drops the temporary file rather than committing part of a
  // table.
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

// ---------------------------------------------------------------- table

TUtdfBasicTable::TUtdfBasicTable(TUtdfExchange& exchange) : Exchange(exchange) {
  // IntID has to stay column 0: readRows takes the node's ID from Columns[0] and BeginRow writes
  // it there.
  AddColumn(QStringLiteral("IntID"), 5);
  ClearColumnPositions();
}

// Returns the index of the new column. Columns are only appended, so an index stays good, but a
// reference into Columns may dangle after the next call.
int TUtdfBasicTable::AddColumn(const QString& name, int width, uint8_t formatUse) {
  TUTDFColumnRecord c;
  c.Name = name;
  c.Width = width;
  c.FormatUse = formatUse;
  Columns.push_back(c);
  return int(Columns.size()) - 1;
}

void TUtdfBasicTable::AddMovementColumns(int width) {
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) {
      // The index is used for the three assignments below instead of a reference, and the name is
      // shortened before it is stored so that it matches the header spelling.
      const int i = AddColumn(
          ShortenMovementColumnName(QStringLiteral("%1B%2").arg(QLatin1String(UtdfDirectionNames[d]),
                                                                QLatin1String(UtdfMovementNames[m]))),
          width);
      Columns[i].IsMovement = true;
      Columns[i].Direction = uint8_t(d);
      Columns[i].Movement = uint8_t(m);
    }
}

int TUtdfBasicTable::ColumnIndex(const QString& name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// A name stored in the table's slot is used as it stands; only an empty slot leads to a name built
// from the base name.
QString TUtdfBasicTable::GetInputFileName(const QString& baseName, const TUtdfFileNamesRecord& names) {
  const QString stored = UtdfFileNameSlot(names, NameSlot);
  return stored.isEmpty() ? ResolveFileName(baseName) : stored;
}

// Unlike input, output ignores the stored name: it works the name out anew and records it in the
// slot, where a later GetInputFileName finds it.
QString TUtdfBasicTable::GetOutputFileName(const QString& baseName, TUtdfFileNamesRecord& names) {
  const QString name = ResolveFileName(baseName);
  SetUtdfFileNameSlot(names, NameSlot, name);
  return name;
}

// The base class expects the header right away. A derived table returns true for each line that is
// to be skipped before its header.
bool TUtdfBasicTable::ScanPreambleLine(const QString&) { return false; }

QString TUtdfBasicTable::ResolveFileName(const QString& baseName) const {
  // The extension is what follows the last point of the file name itself,
  // not of a folder.
  qsizetype dot = baseName.lastIndexOf(u'.');
  // Both kinds of slash count. In "net.v2/main" the last point belongs to the folder, so the stem
  // is "net.v2/main" plus the suffix; "net.v2/main.abc" gives the same stem.
  const qsizetype slash = std::max(baseName.lastIndexOf(u'/'), baseName.lastIndexOf(u'\\'));
  const QString stem = (dot > slash ? baseName.left(dot) : baseName) + FileSuffix;
  const QString c = stem + QStringLiteral(".CSV");
  const QString d = stem + QStringLiteral(".Dat");
  const QString foundC = existingFile(c);
  const QString foundD = existingFile(d);
  // With neither file present the ".Dat" name is returned. With both present the newer one is
  // taken, and the ".Dat" file when they are equally old. The extension matters beyond the name,
  // as it decides the layout in WriteToFile and ReadFromFile.
  if (foundC.isEmpty()) return foundD.isEmpty() ? d : foundD;
  if (foundD.isEmpty()) return foundC;
  return fileSeconds(foundD) >= fileSeconds(foundC) ? foundD : foundC;
}

void TUtdfBasicTable::ClearColumnPositions() {
  // Position 0 means the column is absent: cells read from it count as missing, and setCell
  // ignores writes to it.
  for (TUTDFColumnRecord& c : Columns) c.Position = 0;
  RebuildMovementIndex();
}

void TUtdfBasicTable::RebuildMovementIndex() {
  // The number of columns stands for "no such column". That value changes with each added column,
  // so the index has to be rebuilt after columns are added as well as after positions change.
  for (auto& row : movementIndex_) row.fill(int(Columns.size()));
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) movementIndex_[d][m] = FindMovementColumn(d, m);
}

int TUtdfBasicTable::FindMovementColumn(int direction, int movement) const {
  // Searches the columns themselves, not the index, because RebuildMovementIndex fills the index
  // from here. Columns without a position are passed over.
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TUTDFColumnRecord& c = Columns[i];
    if (c.IsMovement && c.Direction == direction && c.Movement == movement && c.Position != 0) return int(i);
  }
  return int(Columns.size());
}

void TUtdfBasicTable::DropUnusedMovementColumns() {
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) {
      bool used = false;
      // Counts of any interval keep their column: a column dropped for an
      // empty first interval would lose the counts of the later ones.
      for (const auto& node : Exchange.UtdfNodeList) {
        // A movement is used if it exists at any node or has a count above zero in any interval.
        // Note the order of the subscripts of Counts: movement first, then direction.
        used = node->MovementExists(d, m) ||
               std::any_of(node->VolumeCounts.begin(), node->VolumeCounts.end(),
                           [&](const TUtdfVolumeCount& c) { return c.Counts[m][d] > 0; });
        if (used) break;
      }
      if (used) continue;
      const int i = FindMovementColumn(d, m);
      // Only the position is cleared; the other columns keep theirs. The gap does not show in the
      // output, because each cell carries its own comma or width and an empty cell joins to
      // nothing.
      if (i < int(Columns.size())) Columns[i].Position = 0;
    }
  RebuildMovementIndex();
}

int TUtdfBasicTable::MaxPhaseColumnCount() const {
  // The widest node decides for the whole table, counting the splits of its plans as well as its
  // phases, since all rows share one header.
  size_t n = 0;
  for (const auto& node : Exchange.UtdfNodeList) {
    n = std::max(n, node->Phases.size());
    for (const TUtdfTimingPlan& plan : node->TimingPlans) n = std::max(n, plan.Splits.size());
  }
  return int(n);
}

QString TUtdfBasicTable::ShortenMovementColumnName(QString name) {
  // "NEBL" loses its third letter and becomes "NEL", while "NBL" has its B in second place and
  // stays as it is.
  if (name.size() >= 3 && name[1] != u'B' && name[2] == u'B') name.remove(2, 1);
  return name;
}

// ---------------------------------------------------------------- header

void TUtdfBasicTable::ParseHeaderLine(const QString& line) {
  // Positions left from an earlier table or section must go first, or a column missing from this
  // header would be read from its old place.
  ClearColumnPositions();
  if (!FixedWidth) {
    const std::vector<QStringView> cells = commaCells(line);
    for (size_t k = 0; k < cells.size(); ++k) {
      QStringView name = cells[k];
      // Unquoted names lose one leading and one trailing quote, as every cell.
      if (!name.isEmpty() && isQuoteChar(name.front())) name = name.mid(1);
      if (!name.isEmpty() && isQuoteChar(name.back())) name.chop(1);
      for (TUTDFColumnRecord& c : Columns)
        if (QStringView(c.Name).compare(name, Qt::CaseInsensitive) == 0) {
          // Positions count from 1. Names that match no column are ignored but still take up their
          // cell, and of a name given twice the later cell counts.
          c.Position = int(k) + 1;
          break;
        }
    }
    RebuildMovementIndex();
    return;
  }
  // Fixed width: words in header order; each found column takes its width
  // (measured when the set gives none) and the next starts where it ends.
  const qsizetype len = line.size();
  qsizetype pos = 0;  // 0-based scan start
  int ordinal = 0;
  while (pos < len) {
    const qsizetype a = pos;
    while (pos < len && line[pos] == u' ') ++pos;
    if (pos >= len) break;
    qsizetype g = line.indexOf(u' ', pos);
    if (g < 0) g = len;
    const QStringView word = QStringView(line).mid(pos, g - pos);
    for (TUTDFColumnRecord& c : Columns)
      if (QStringView(c.Name).compare(word, Qt::CaseInsensitive) == 0) {
        // Negative numbers hold the order of the words until the widths are known. The loop below
        // turns them into real start positions.
        c.Position = -(++ordinal);
        // The width reaches from the scan start to the blank after the word. In "ABC  DEF " the
        // first word gets 4 and the second 5, so they start at 1 and 5. It is stored as a negative
        // number so that the next header measures it again; its users take the absolute value.
        if (c.Width <= 0) c.Width = -int(g - a + 1);
        break;
      }
    pos = g + 1;
  }
  // Sorts the found columns into header order, which may differ from their order in Columns,
  // because each start depends on the widths before it.
  std::vector<TUTDFColumnRecord*> order(size_t(ordinal), nullptr);
  for (TUTDFColumnRecord& c : Columns)
    if (c.Position < 0) order[size_t(-c.Position - 1)] = &c;
  int start = 1;
  for (TUTDFColumnRecord* c : order) {
    if (!c) continue;  // a word named again later takes no room
    c->Position = start;
    start += std::abs(c->Width);
  }
  RebuildMovementIndex();
}

// ---------------------------------------------------------------- cell readers

const std::vector<QStringView>& TUtdfBasicTable::commaCells(const QString& line) {
  // The row's cells are read one after another, so the last split is kept. Comparing the pointer
  // and the size is enough: cachedLine_ shares the line's buffer, which can then be neither freed
  // nor changed in place while it is held. The returned reference serves only until another line
  // is split.
  if (!(line.constData() == cachedLine_.constData() && line.size() == cachedLine_.size())) {
    cachedCells_.clear();
    cachedUnquoted_.clear();
    cachedLine_ = line;
    splitCsv(cachedLine_, cachedCells_, cachedUnquoted_);
  }
  return cachedCells_;
}

QString TUtdfBasicTable::FixedWidthCellText(const QString& line, const TUTDFColumnRecord& column) const {
  const int width = std::max(0, std::abs(column.Width));
  // The line must reach the end of the column: position 10 with width 5 needs at least 14
  // characters. cellText makes the same test but returns false instead of throwing.
  if (column.Position <= 0 || line.size() < qsizetype(column.Position) + width - 1)
    throw EColumnInvalid(missingColumnText(column.Position, line));
  return QStringView(line).mid(column.Position - 1, width).trimmed().toString();
}

bool TUtdfBasicTable::commaCell(const QString& line, int n, QStringView& cell) {
  const std::vector<QStringView>& cells = commaCells(line);
  if (n <= 0 || size_t(n) > cells.size()) return false;
  cell = cells[size_t(n) - 1];
  // Views into the line itself are unquoted cells; quoted ones were copied.
  const std::less_equal<const QChar*> le;
  // Works because the cached line shares its buffer with the line passed in. The pointers may
  // belong to different buffers, where only std::less_equal, not the plain operator, promises a
  // consistent order.
  const bool quoted = !(le(line.constData(), cell.constData()) && le(cell.constData(), line.constData() + line.size()));
  // A cell such as '12' loses its single quotes here. Cells that splitCsv unquoted are left alone,
  // since any quote still in them belongs to the text.
  if (!quoted) {
    if (!cell.isEmpty() && isQuoteChar(cell.front())) cell = cell.mid(1);
    if (!cell.isEmpty() && isQuoteChar(cell.back())) cell.chop(1);
  }
  return true;
}

QString TUtdfBasicTable::CommaCellText(const QString& line, int n) {
  QStringView cell;
  if (!commaCell(line, n, cell)) throw EColumnInvalid(missingColumnText(n, line));
  return cell.toString();
}

bool TUtdfBasicTable::cellText(const QString& line, const TUTDFColumnRecord& column, QStringView& text) {
  if (column.Position <= 0) return false;
  // Comma cells come back with their blanks, while fixed-width cells are trimmed because their
  // padding is not content.
  if (!FixedWidth) return commaCell(line, column.Position, text);
  const int width = std::max(0, std::abs(column.Width));
  if (line.size() < qsizetype(column.Position) + width - 1) return false;
  text = QStringView(line).mid(column.Position - 1, width).trimmed();
  return true;
}

QStringView TUtdfBasicTable::TextCellView(const QString& line, const TUTDFColumnRecord& column) {
  // The view points into the line or the cached cells, so it has to be used before another line is
  // read; ReadTextCell returns a copy instead. An absent cell gives an empty view.
  QStringView text;
  return cellText(line, column, text) ? text : QStringView();
}

QString TUtdfBasicTable::ReadTextCell(const QString& line, const TUTDFColumnRecord& column) {
  QStringView text;
  return cellText(line, column, text) ? text.toString() : QString();
}

UtdfNumberCell TUtdfBasicTable::ReadNumberCell(const QString& line, const TUTDFColumnRecord& column) {
  UtdfNumberCell r;
  if (column.Position <= 0) return r;
  QStringView text;
  if (FixedWidth) {
    if (!cellText(line, column, text)) {
      // A fixed-width line that ends before the column does counts as a missing value, not as an
      // error. Rows in comma format that lack the cell end up the same way through the empty text.
      r.value = UtdfMissingValue;
      return r;
    }
  } else if (commaCell(line, column.Position, text)) {
    text = trimmedCell(text);
  }
  // Keeps the cell with its mark for error messages; only the local text loses the mark below.
  r.text = text;
  // One pass finds the mark and the point.
  qsizetype star = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'*') {
      if (star < 0) star = i;
    } else if (c == u'.') {
      r.hasDecimalPoint = true;
    }
  }
  r.marked = star >= 0;
  QString unmarked;
  if (r.marked) {
    // The text without the mark needs its own string, which outlives the view taken of it. "*
    // 12.5" becomes "12.5" with marked set.
    unmarked = text.toString().remove(star, 1).trimmed();
    text = unmarked;
  }
  if (text.isEmpty()) {
    r.value = UtdfMissingValue;
    return r;
  }
  double v = 0;
  // Every UTDF number is stored as a Single or a whole number.
  if (!ParseUtdfNumber(text, v) || std::fabs(v) > double(FLT_MAX)) {
    const QString shown = FixedWidth ? line.mid(column.Position - 1, 75) : r.text.toString();
    throw EColumnInvalid(invalidNumberText(shown));
  }
  r.value = v;
  return r;
}

bool TUtdfBasicTable::ReadSingleCell(const QString& line, const TUTDFColumnRecord& column, bool keepExisting,
                                     double unitFactor, float& field) {
  // The mark is returned even when the field is not changed. A missing value leaves the field
  // alone, and with keepExisting a field that is already nonzero wins over the cell.
  const UtdfNumberCell r = ReadNumberCell(line, column);
  if (UtdfIsMissing(r.value)) return r.marked;
  if (keepExisting && field != 0) return r.marked;
  double v = r.value;
  if (unitFactor != 0) {
    if (Exchange.UtdfCombinedFormat) {
      // The combined file's "[Network]" Metric flag alone decides its units.
      if (Exchange.UtdfMetric) v /= unitFactor;
    } else {
      // In separate files a decimal point in a length switches the exchange to metric, and the
      // flag stays set for the cells that follow. It has to be set before the units are decided in
      // the next line, so that this cell is converted too.
      if (unitFactor == UtdfLengthFactor && r.hasDecimalPoint) Exchange.UtdfMetric = true;
      if (Exchange.UtdfIsMetric(r.hasDecimalPoint)) v /= unitFactor;
    }
  }
  field = float(v);
  return r.marked;
}

namespace {
int32_t roundToInteger(const UtdfNumberCell& r) {
  // Saturated into 64 bits, anything beyond 32 is out of range.
  const int64_t rounded = Round(r.value);
  // NaN is tested by itself, since its rounded value says nothing about it.
  if (std::isnan(r.value) || rounded < INT32_MIN || rounded > INT32_MAX)
    throw EColumnInvalid(outOfRangeText(r.text.toString()));
  return int32_t(rounded);
}
}  // namespace

int32_t TUtdfBasicTable::CellInteger(const UtdfNumberCell& cell) {
  // Here a missing value becomes 0, so a caller that has to tell blank from zero must test the
  // cell first, as readRows does for the ID.
  return UtdfIsMissing(cell.value) ? 0 : roundToInteger(cell);
}

int32_t TUtdfBasicTable::ReadIntegerCell(const QString& line, const TUTDFColumnRecord& column) {
  return CellInteger(ReadNumberCell(line, column));
}

uint8_t TUtdfBasicTable::ReadByteCell(const QString& line, const TUTDFColumnRecord& column) {
  const UtdfNumberCell r = ReadNumberCell(line, column);
  if (UtdfIsMissing(r.value)) return 0;
  const int32_t v = roundToInteger(r);
  // Zero and negative numbers all give 0, while a value above 255 is an error: "-3" is read as 0
  // and "300" throws.
  if (v <= 0) return 0;
  if (v > 255) throw EColumnInvalid(outOfRangeText(r.text.toString()));
  return uint8_t(v);
}

int TUtdfBasicTable::ReadCodeCell(const QString& line, const TUTDFColumnRecord& column, uint8_t* bytes, int n) {
  // The bytes are cleared before anything can fail, so an absent or blank cell gives all zeros,
  // not the codes from before.
  for (int i = 0; i < n; ++i) bytes[i] = 0;
  int sign = 0;
  QStringView text;
  if (!cellText(line, column, text)) return sign;
  // A sign may stand before or after the code. The result is 2 for minus, 1 for plus and 0 for
  // none, the values that WriteCodeCell takes.
  if (text.startsWith(u'-')) {
    text = text.mid(1);
    sign = 2;
  } else if (text.endsWith(u'-')) {
    text.chop(1);
    sign = 2;
  } else if (text.startsWith(u'+')) {
    text = text.mid(1);
    sign = 1;
  } else if (text.endsWith(u'+')) {
    text.chop(1);
    sign = 1;
  }
  // One character makes one byte: "12A" gives 1, 2 and 10. Other characters leave their byte at 0
  // but still use up its place, and characters beyond n are ignored.
  for (int i = 0; i < n && i < text.size(); ++i) {
    const QChar c = text[i];
    if (isDigit(c))
      bytes[i] = uint8_t(c.unicode() - u'0');
    else if (c >= u'A' && c <= u'Z')
      bytes[i] = uint8_t(10 + c.unicode() - u'A');
    else if (c >= u'a' && c <= u'z')
      bytes[i] = uint8_t(10 + c.unicode() - u'a');
  }
  return sign;
}

bool ParseUtdfDate(const QString& text, double& date) {
  QString s = text.trimmed();
  // Only a text without a slash has its other separators replaced, so "2024-03-15" is split as
  // "2024/03/15".
  if (!s.contains(u'/'))
    for (QChar& c : s)
      if (!isDigit(c)) c = u'/';
  const QStringList parts = s.split(u'/');
  if (parts.size() != 3) return false;
  int values[3];
  for (int i = 0; i < 3; ++i) {
    const QString p = parts[i].trimmed();
    // At most nine digits, so that toInt cannot overflow.
    if (p.isEmpty() || p.size() > 9 || !std::all_of(p.begin(), p.end(), isDigit)) return false;
    values[i] = p.toInt();
  }
  // A first part of three or more digits is the year, followed by month and day; otherwise the
  // order is month, day, year.
  const bool yearFirst = parts[0].trimmed().size() >= 3;
  int year = yearFirst ? values[0] : values[2];
  const int month = yearFirst ? values[1] : values[0];
  const int day = yearFirst ? values[2] : values[1];
  if ((yearFirst ? parts[0] : parts[2]).trimmed().size() <= 2) year = twoDigitYear(year);
  // Rejects dates the calendar lacks, such as 2/30. The output is written only after this test, so
  // it keeps its value on failure.
  if (!QDate(year, month, day).isValid()) return false;
  date = UtdfDateTimeFromParts(year, month, day);
  return true;
}

QString FormatUtdfDate(double stamp) {
  int y, mo, d, h, mi, s;
  // A stamp that cannot be split into a date gives an empty text. Otherwise the result is padded
  // like 03/05/2024, an order that ParseUtdfDate reads back.
  if (!UtdfDateTimeToParts(stamp, y, mo, d, h, mi, s)) return {};
  return QStringLiteral("%1/%2/%3")
      .arg(mo, 2, 10, QLatin1Char('0'))
      .arg(d, 2, 10, QLatin1Char('0'))
      .arg(y, 4, 10, QLatin1Char('0'));
}

double TUtdfBasicTable::ReadDateCell(const QString& text, double defaultDate, bool& errorShown) {
  double date = 0;
  if (ParseUtdfDate(text, date)) return date;
  // The caller holds the flag, so a file full of bad dates brings up one message. Each bad date
  // still takes the default.
  if (!errorShown) {
    messageDlg(QStringLiteral("'%1' is not a valid date").arg(text.trimmed()), PromptKind::Error, PbOk);
    errorShown = true;
  }
  return defaultDate;
}

int TUtdfBasicTable::NumberAtPosition(const QString& line, int firstCharacter) {
  // The position counts from 1, and anything lower is taken as 1.
  qsizetype i = std::max(1, firstCharacter) - 1;
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  int64_t value = 0;
  while (i < line.size() && isDigit(line[i])) {
    // Limiting the value at every digit keeps long runs of digits from overflowing; they end at
    // the largest 32-bit number. Without a digit the result is 0.
    value = std::min<int64_t>(value * 10 + (line[i].unicode() - u'0'), INT32_MAX);
    ++i;
  }
  return int(value);
}

bool TUtdfBasicTable::ReadNextLine(TextLines& file, QString& line) {
  // Skips empty lines. At the end of the file the line is cleared, so the caller is not left with
  // the text of an earlier one.
  while (!file.atEnd()) {
    line = file.readLine();
    if (!line.isEmpty()) return true;
  }
  line.clear();
  return false;
}

// ---------------------------------------------------------------- cell writers

void TUtdfBasicTable::WriteTextCell(QStringList& cells, const TUTDFColumnRecord& column, const QString& text) const {
  if (!ColumnWritten(column)) return;
  const int width = std::abs(column.Width);
  if (FixedWidth) {
    // The first cell of a fixed-width row is aligned left and the others right. Padding only
    // lengthens, so a text wider than its column is not cut.
    setCell(cells, column.Position,
            column.Position == 1 ? text.leftJustified(width, u' ') : text.rightJustified(width, u' '));
    return;
  }
  // A comma or a quote inside a text would split or shift the row's cells.
  if (text.contains(u',') || text.contains(u'"'))
    setCell(cells, column.Position, JoinUtdfCsvCells({text}) + u',');
  else
    setCell(cells, column.Position, text + u',');
}

void TUtdfBasicTable::WriteNumberCell(QStringList& cells, const TUTDFColumnRecord& column, double unitFactor,
                                      uint8_t flags, UtdfDecimals decimals, double value) const {
  // A missing value writes nothing, so the blank that BeginRow put into the cell remains.
  if (!ColumnWritten(column) || UtdfIsMissing(value)) return;
  double v = value;
  // The reverse of the division in ReadSingleCell: values are held in the internal unit and
  // multiplied for a metric file.
  if (unitFactor != 0 && Exchange.UtdfMetric) v *= unitFactor;
  const int width = std::abs(column.Width);
  const QString blank = FixedWidth ? QString(width, u' ') : QStringLiteral(",");
  // Tests the exact value, before rounding, so 0.01 is not blank but is written as "0".
  if ((flags & UtdfBlankWhenZero) && v == 0) {
    if (FixedWidth)
      setCell(cells, column.Position, blank);
    else
      emptiedCell(cells, column.Position) += u',';
    return;
  }
  QString number;
  if (flags & UtdfCoordinate) {
    if (FixedWidth) {
      // As many decimals as the column holds; a value that does not fit
      // even without decimals is left out rather than shift the row.
      for (int d = v < 0 ? 7 : 8; d >= 0; --d) {
        // For 123.456 in a column of width 8, eight decimals down to five are too long, and four
        // give "123.4560", which fits exactly.
        number = FormatUtdfNumber(v, d);
        if (number.size() <= width) break;
      }
      if (number.size() > width) {
        setCell(cells, column.Position, blank);
        return;
      }
    } else {
      number = FormatUtdfNumber(v, 9);
    }
  } else {
    int d = 0;
    switch (decimals) {
      case UtdfWhole:
        d = 0;
        break;
      case UtdfOneIfFraction:
        // Decided on the value as written: 36.99 is "37", not "37.0", so
        // that the file reads back to what it says.
        d = std::fabs(RoundTo(v, 1) - std::nearbyint(v)) > 1e-6 ? 1 : 0;
        break;
      case UtdfOneDecimal:
        d = 1;
        break;
      case UtdfTwoDecimals:
        d = 2;
        break;
    }
    char16_t buffer[24];
    QStringView digits;
    if (!FixedWidth && roundedDigits(RoundTo(v, d) + 0.0, d, buffer, digits)) {
      // The digits straight into the cell, its buffer kept from the last row.
      QString& cell = emptiedCell(cells, column.Position);
      if (flags & UtdfMarked) cell += u'*';
      cell += digits;
      cell += u',';
      return;
    }
    number = FormatUtdfNumber(v, d);
    // A number wider than its fixed-width column would shift every cell
    // after it: it drops its decimals, and is left out when even the whole
    // number does not fit.
    if (FixedWidth && number.size() > width) {
      number = FormatUtdfNumber(v, 0);
      if (number.size() > width) {
        setCell(cells, column.Position, blank);
        return;
      }
    }
  }
  const bool marked = flags & UtdfMarked;
  if (FixedWidth) {
    QString cell = number.rightJustified(width, u' ');
    // The mark takes the place of the blank just before the number: "12" in a width of 5 becomes "
    // *12". A number that fills its column has no room for it and is written without the mark.
    if (marked && number.size() < width) cell[width - number.size() - 1] = u'*';
    setCell(cells, column.Position, cell);
  } else {
    if (marked) number.prepend(u'*');
    number += u',';
    setCell(cells, column.Position, std::move(number));
  }
}

void TUtdfBasicTable::WriteCodeCell(QStringList& cells, const TUTDFColumnRecord& column, int sign,
                                    const UtdfPhaseBytes& bytes) const {
  if (!ColumnWritten(column)) return;
  QString text;
  if (sign == 2)
    text += u'-';
  else if (sign == 1)
    text += u'+';
  // A zero is written only in first place, so 1, 2, 0, 0 gives "12" and all zeros give "0" instead
  // of an empty cell.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b >= 10 && b <= 34)
      text += QChar(u'A' + (b - 10));
    else if (b <= 9 && (b != 0 || i == 0))
      text += QChar(u'0' + b);
  }
  if (FixedWidth)
    setCell(cells, column.Position, text.rightJustified(std::abs(column.Width), u' '));
  else
    setCell(cells, column.Position, text + u',');
}

// ---------------------------------------------------------------- writing

void TUtdfBasicTable::PrepareColumnsForWriting(int) {
  for (size_t i = 0; i < Columns.size(); ++i) {
    // Widths measured from a header are negative; for writing they become plain widths.
    Columns[i].Width = std::abs(Columns[i].Width);
    Columns[i].Position = int(i) + 1;
  }
  if (Columns.size() >= 2) {
    // The first two columns change places, so the table's own first column, such as RecordName,
    // comes before IntID in the file. Overrides that drop columns call this first, because it
    // gives every column a position again.
    Columns[0].Position = 2;
    Columns[1].Position = 1;
  }
  RebuildMovementIndex();
}

void TUtdfBasicTable::BeginRow(QStringList& cells, const TUtdfIntersection& node) const {
  // The cells of the last row are emptied, not dropped: their buffers take
  // this row's text. Cells beyond this row's stay empty and join to nothing.
  for (QString& cell : cells) cell.resize(0);
  // The ID goes in first, and the loop below skips it because its cell is no longer empty. Every
  // other column gets a blank of its own width or a lone comma, which keeps the row aligned if no
  // value follows.
  WriteNumberCell(cells, Columns[0], 0, 0, UtdfWhole, node.NodeId);
  for (const TUTDFColumnRecord& c : Columns) {
    if (!ColumnWritten(c)) continue;
    if (c.Position <= cells.size() && !cells[c.Position - 1].isEmpty()) continue;
    if (FixedWidth)
      setCell(cells, c.Position, QString(std::abs(c.Width), u' '));
    else
      emptiedCell(cells, c.Position) += u',';
  }
}

// Joined without a separator, since each cell already ends in its comma or fills its width.
void TUtdfBasicTable::EndRow(QStringList& lines, const QStringList& cells) { lines.append(cells.join(QString())); }

void TUtdfBasicTable::WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int) {
  if (!node) return;
  QStringList cells;
  BeginRow(cells, *node);
  EndRow(lines, cells);
}

QString TUtdfBasicTable::BuildHeaderLine() {
  QStringList cells;
  // The header goes through the same cell writer as the rows, so its names land at the same
  // positions.
  for (const TUTDFColumnRecord& c : Columns) WriteTextCell(cells, c, c.Name);
  QString line = cells.join(QString());
  if (line.endsWith(u',')) line.chop(1);
  return line;
}

namespace {
void removeTrailingCommas(QStringList& lines, qsizetype first) {
  // Runs backwards so that removing a line does not shift those still to be visited. "1,2,,"
  // becomes "1,2", and a line that is empty or holds only commas is removed; readers treat the
  // cells cut off as missing.
  for (qsizetype i = lines.size() - 1; i >= first; --i) {
    QString& line = lines[i];
    qsizetype n = line.size();
    while (n > 0 && line[n - 1] == u',') --n;
    if (n == 0)
      lines.removeAt(i);
    else
      line.truncate(n);
  }
}
}  // namespace

void TUtdfBasicTable::BuildSeparateFileLines(QStringList& lines) {
  const UtdfWritingIndex index(Exchange);
  // Lines already in the list are not the table's and must not be trimmed.
  const qsizetype first = lines.size();
  // The positions must be set before the header is built, and they depend on the exchange's nodes,
  // so the nodes may not change until the rows are done.
  PrepareColumnsForWriting(0);
  lines.append(GetTableTitle(0));
  lines.append(BuildHeaderLine());
  for (const auto& node : Exchange.UtdfNodeList) WriteNodeCells(lines, node.get(), 0);
  removeTrailingCommas(lines, first);
}

void TUtdfBasicTable::AppendCombinedSections(QStringList& lines) {
  const UtdfWritingIndex index(Exchange);
  for (int s = 0;; ++s) {
    const QString keyword = GetSectionKeyword(s);
    if (keyword.isEmpty()) break;
    // The empty line ends the rows of the section before, which is where readRows stops.
    if (!lines.isEmpty()) lines.append(QString());
    lines.append(keyword);
    FixedWidth = false;
    PrepareColumnsForWriting(s);
    lines.append(GetTableTitle(s));
    // Remembers where the header stands: its names must not count as filled cells, but the header
    // has to lose the same columns as the rows.
    const qsizetype header = lines.size();
    lines.append(BuildHeaderLine());
    for (const auto& node : Exchange.UtdfNodeList) WriteNodeCells(lines, node.get(), s);
    // Cells that no row fills are dropped from the header and the rows. The
    // rows are split once to find them and once to drop them, one at a time:
    // a large network's section is not held split whole.
    std::vector<bool> used;
    std::vector<QStringView> cells;
    std::vector<QString> unquoted;
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
      splitCsv(lines[i], cells, unquoted);
      // Rows may differ in length, so the flags grow to the longest row seen; new ones start as
      // unused.
      if (used.size() < cells.size()) used.resize(cells.size(), false);
      for (size_t k = 0; k < cells.size(); ++k)
        if (!used[k] && !cells[k].trimmed().isEmpty()) used[k] = true;
    }
    // Without rows no column would count as used, and the header would be emptied, so it is left
    // whole.
    if (header + 1 < lines.size()) {
      QString kept;
      for (qsizetype i = header; i < lines.size(); ++i) {
        QString& line = lines[i];
        splitCsv(line, cells, unquoted);
        // Without quotes, a line whose every cell is kept joins back to itself.
        const bool whole = cells.size() <= used.size() && !line.contains(u'"') &&
                           std::all_of(used.begin(), used.begin() + qsizetype(cells.size()), [](bool u) { return u; });
        if (whole) continue;
        kept.clear();
        bool first = true;
        for (size_t k = 0; k < cells.size(); ++k) {
          // If no row has a value for D2, that cell goes from the header and from each row alike.
          // Columns are found by name when reading, so the closer positions do no harm.
          if (k >= used.size() || !used[k]) continue;
          if (!first) kept += u',';
          first = false;
          appendCsvCell(kept, cells[k]);
        }
        // Assigned only after the last cell is copied, because the unquoted views point into the
        // old text of this line.
        line = kept;
      }
    }
    removeTrailingCommas(lines, header);
  }
}

bool MayOverwriteUtdfFile(const QString& fileName, bool& askBeforeOverwrite) {
  if (!askBeforeOverwrite || !QFileInfo::exists(fileName)) return true;
  const PromptButton answer = messageDlg(
      QStringLiteral("The UTDF file\r\n\t\"%1\"\r\nalready exists.\r\nOverwrite existing file?").arg(fileName),
      PromptKind::Confirmation, PbYes | PbNo | PbYesToAll | PbHelp, UtdfHelpContext);
  // "Yes to all" clears the caller's flag, so later files sharing that flag are overwritten
  // without a question.
  if (answer == PbYesToAll) askBeforeOverwrite = false;
  return answer == PbYes || answer == PbYesToAll;
}

bool TUtdfBasicTable::WriteToFile(const QString& fileName, bool& askBeforeOverwrite) {
  if (fileName.isEmpty()) return false;
  if (!MayOverwriteUtdfFile(fileName, askBeforeOverwrite)) return false;
  // The extension alone chooses the layout, and this has to happen before the lines are built,
  // since every cell writer looks at FixedWidth.
  FixedWidth = QFileInfo(fileName).suffix().compare(QStringLiteral("Dat"), Qt::CaseInsensitive) == 0;
  QStringList lines;
  BuildSeparateFileLines(lines);
  if (!SaveUtdfLines(fileName, lines)) {
    ReportUnopenableUtdfFile(fileName);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- reading

void TUtdfBasicTable::readRows(const QStringList& lines, qsizetype& index) {
  const qsizetype n = lines.size();
  while (index < n) {
    QString row = lines[index++];
    // The line after the separator is taken as a row at once, without another test for a
    // separator.
    if (row.startsWith(u'=')) {
      // One separator line is passed over.
      if (index >= n) break;
      row = lines[index++];
    }
    // An empty line ends the table. The index already points past it, so the caller goes on with
    // whatever follows.
    if (row.isEmpty()) break;
    // The index has already moved on, so it equals the row's number counted from 1, as the error
    // messages show it.
    CurrentLineNumber = int(index);
    const UtdfNumberCell id = ReadNumberCell(row, Columns[0]);
    // A row without an ID is skipped, not treated as the end; rows after it are still read.
    if (UtdfIsMissing(id.value)) continue;
    ParseDataRow(row, Exchange.FindUtdfNode(roundToInteger(id), true));
  }
}

void TUtdfBasicTable::ReadFromFile(const QString& fileName) {
  if (fileName.isEmpty()) return;
  TextLines text;
  if (!QFileInfo(fileName).isFile()) {
    ReportMissingUtdfFile(fileName);
    return;
  }
  // Decides how cells are cut, so it must be set before ParseHeaderLine gives the columns their
  // positions.
  FixedWidth = QFileInfo(fileName).suffix().compare(QStringLiteral("Dat"), Qt::CaseInsensitive) == 0;
  if (!LoadUtdfTextFile(fileName, text)) return;
  QStringList lines;
  while (!text.atEnd()) lines.append(text.readLine());
  const qsizetype n = lines.size();
  qsizetype i = 0;
  auto nextNonEmpty = [&](QString& out) {
    while (i < n) {
      out = lines[i++];
      if (!out.isEmpty()) return true;
    }
    return false;
  };
  try {
    QString line;
    // One file may hold several tables in a row, each with a title, optional lines before the
    // header, the header and its rows. The loop ends when no further line with text is found.
    while (nextNonEmpty(line)) {  // the table's title
      if (!nextNonEmpty(line)) break;
      bool ended = false;
      while (ScanPreambleLine(line))
        if (!nextNonEmpty(line)) {
          ended = true;
          break;
        }
      if (ended) break;
      ParseHeaderLine(line);
      readRows(lines, i);
    }
  } catch (const EColumnInvalid& e) {
    // Keeps the message and the help context and adds the place, taken from the line number that
    // readRows last recorded.
    throw EColumnInvalid(e.message() + QStringLiteral("\r\nin line %1 of the UTDF file\r\n\t\"%2\"")
                                           .arg(CurrentLineNumber)
                                           .arg(fileName),
                         e.helpContext());
  }
}

void TUtdfBasicTable::ReadFromCombinedLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  FixedWidth = false;
  try {
    for (int s = 0;; ++s) {
      const QString keyword = GetSectionKeyword(s);
      if (keyword.isEmpty()) return;
      qsizetype i = 0;
      while (i < lines.size() && QStringView(lines[i]).trimmed().compare(keyword, Qt::CaseInsensitive) != 0) ++i;
      // A section that is not in the file ends the reading, and no later section of this table is
      // looked for.
      if (i >= lines.size()) return;
      // Steps over the keyword. The title after it is not skipped separately as in ReadFromFile;
      // it is up to ScanPreambleLine to pass over it.
      ++i;
      while (i < lines.size() && ScanPreambleLine(lines[i])) ++i;
      if (i >= lines.size()) continue;
      ParseHeaderLine(lines[i++]);
      // Stops at the empty line after the section. The next section is searched for from the top
      // again, so the order of sections in the file does not matter.
      readRows(lines, i);
    }
  } catch (const EColumnInvalid& e) {
    throw EColumnInvalid(e.message() + QStringLiteral("\r\nin line %1").arg(CurrentLineNumber), e.helpContext());
  }
}

}  // namespace wl
