/*
 * Reads and writes the phase parameters of the nodes as a table with one row per parameter and one
 * column per phase, D1 to D32. A fixed list of records ties each row name to a field of the phase
 * data and to a kind that says how its cells are converted, and reading and writing both work from
 * that list. The base class finds the header and hands over the rows; ParseDataRow stores each
 * cell in the phase of its column. For writing, PrepareColumnsForWriting must run before
 * WriteNodeCells, which relies on the column positions it sets.
 */
#include "utdf/utdfphasings.h"

#include "platform/numeric.h"

namespace wl {

namespace {

constexpr int PhaseColumns = 32;

// Yellow, AllRed and Time are read exactly as Single is. They differ in writing: in which rows are
// wanted and in whether a zero becomes a blank cell.
enum class Kind : uint8_t { Brp, Single, Byte, Yellow, AllRed, Time };

// The kind decides which member pointer must be set: Byte uses byte, Brp uses neither because its
// cells go straight to BRP, and the other kinds use single. A record with the wrong pair would go
// through a null member pointer.
struct PhaseRecord {
  const char* name;
  Kind kind;
  float TUtdfPhaseData::*single;
  uint8_t TUtdfPhaseData::*byte;
};

// In the order in which the rows are written.
const PhaseRecord PhaseRecords[] = {
    {"BRP", Kind::Brp, nullptr, nullptr},
    {"MinGreen", Kind::Single, &TUtdfPhaseData::MinGreen, nullptr},
    {"MaxGreen", Kind::Single, &TUtdfPhaseData::MaxGreen, nullptr},
    {"VehExt", Kind::Single, &TUtdfPhaseData::VehExt, nullptr},
    {"TimeBeforeReduce", Kind::Single, &TUtdfPhaseData::TimeBeforeReduce, nullptr},
    {"TimeToReduce", Kind::Single, &TUtdfPhaseData::TimeToReduce, nullptr},
    {"MinGap", Kind::Single, &TUtdfPhaseData::MinGap, nullptr},
    {"Yellow", Kind::Yellow, &TUtdfPhaseData::Yellow, nullptr},
    {"AllRed", Kind::AllRed, &TUtdfPhaseData::AllRed, nullptr},
    {"Recall", Kind::Single, &TUtdfPhaseData::Recall, nullptr},
    {"Walk", Kind::Single, &TUtdfPhaseData::Walk, nullptr},
    {"DontWalk", Kind::Single, &TUtdfPhaseData::DontWalk, nullptr},
    {"PedCalls", Kind::Single, &TUtdfPhaseData::PedCalls, nullptr},
    {"MinSplit", Kind::Single, &TUtdfPhaseData::MinSplit, nullptr},
    {"DualEntry", Kind::Byte, nullptr, &TUtdfPhaseData::DualEntry},
    {"InhibitMax", Kind::Byte, nullptr, &TUtdfPhaseData::InhibitMax},
    {"Start", Kind::Time, &TUtdfPhaseData::Start, nullptr},
    {"End", Kind::Time, &TUtdfPhaseData::End, nullptr},
    {"Yield", Kind::Single, &TUtdfPhaseData::Yield, nullptr},
    {"Yield170", Kind::Single, &TUtdfPhaseData::Yield170, nullptr},
    {"LocalStart", Kind::Single, &TUtdfPhaseData::LocalStart, nullptr},
    {"LocalYield", Kind::Single, &TUtdfPhaseData::LocalYield, nullptr},
    {"LocalYield170", Kind::Single, &TUtdfPhaseData::LocalYield170, nullptr},
    {"ActGreen", Kind::Single, &TUtdfPhaseData::ActGreen, nullptr},
};
constexpr int PhaseRecordCount = int(sizeof PhaseRecords / sizeof PhaseRecords[0]);

// Built on the first call and kept. The value stored with a name is its position in PhaseRecords,
// so the lookup follows the list when rows are added or moved.
const UtdfRecordNames& recordIndex() {
  static const UtdfRecordNames index = [] {
    std::vector<std::pair<const char*, int>> names;
    for (int i = 0; i < PhaseRecordCount; ++i) names.emplace_back(PhaseRecords[i].name, i);
    return UtdfRecordNames(names);
  }();
  return index;
}

}  // namespace

TUtdfPhasingsTable::TUtdfPhasingsTable(TUtdfExchange& exchange) : TUtdfBasicTable(exchange) {
  FileSuffix = QStringLiteral("_Phasing");
  NameSlot = UtdfPhasingSlot;
  recordName_ = AddColumn(QStringLiteral("RecordName"), 17);
  // Taken before the D columns are added: IntID is column 0 and RecordName column 1, so d1_ is 2
  // and phase k sits at d1_ + k - 1.
  d1_ = int(Columns.size());
  for (int k = 1; k <= PhaseColumns; ++k) AddColumn(QStringLiteral("D%1").arg(k), 5);
  ClearColumnPositions();
}

bool TUtdfPhasingsTable::ScanPreambleLine(const QString& line) {
  // True means "skip this line", so title and other lines are passed over until one names
  // RecordName, which is the header.
  return !line.contains(QLatin1String("RecordName"), Qt::CaseInsensitive);
}

void TUtdfPhasingsTable::PrepareColumnsForWriting(int section) {
  TUtdfBasicTable::PrepareColumnsForWriting(section);
  const int n = MaxPhaseColumnCount();
  // The base class has just numbered every column. With 8 as the largest phase count, D9 to D32 go
  // back to position 0; they are the last columns, so no gap arises.
  for (int k = n; k < PhaseColumns; ++k) Columns[d1_ + k].Position = 0;
  RebuildMovementIndex();
}

QString TUtdfPhasingsTable::GetTableTitle(int) { return QStringLiteral("Phasing Data"); }

QString TUtdfPhasingsTable::GetSectionKeyword(int section) {
  // The empty keyword for section 1 is what ends the section loops of the base class.
  return section == 0 ? QStringLiteral("[Phases]") : QString();
}

void TUtdfPhasingsTable::ParseDataRow(const QString& line, TUtdfIntersection* node) {
  if (!node) return;
  // Set before the record name is looked up, so a row with an unknown name still marks the table
  // as read for CaptureUtdfReadTables.
  node->TablesRead |= UtdfReadPhasings;
  const int index = recordIndex().find(TextCellView(line, Columns[recordName_]));
  if (index < 0) return;
  const PhaseRecord& rec = PhaseRecords[index];
  for (int k = 1; k <= PhaseColumns; ++k) {
    const TUTDFColumnRecord& column = Columns[d1_ + k - 1];
    if (column.Position <= 0) continue;
    // A blank cell beyond the node's phases adds none: the columns are the
    // widest node's, and a node keeps the phases its own cells give.
    if (int(node->Phases.size()) < k) {
      if (TextCellView(line, column).trimmed().isEmpty()) continue;
      // May add several phases at once: with 4 phases, a blank D5 and a filled D6, the node grows
      // to 6 and phase 5 keeps its initial values.
      node->Phases.resize(size_t(k));
    }
    TUtdfPhaseData& phase = node->Phases[size_t(k) - 1];
    switch (rec.kind) {
      case Kind::Brp:
        ReadCodeCell(line, column, phase.BRP.data(), 4);
        node->FreeRingPhaseLists();
        break;
      case Kind::Byte:
        // A blank cell of an existing phase stores 0 here, whereas the Single kinds below leave
        // the field as it was.
        phase.*rec.byte = ReadByteCell(line, column);
        break;
      default:
        ReadSingleCell(line, column, false, 0, phase.*rec.single);
        break;
    }
  }
}

void TUtdfPhasingsTable::WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int) {
  if (!node || node->Phases.empty()) return;
  TUtdfIntersection* controller = node->ControllerNode();
  // The phases of a node run by another node's controller stand in that node's rows, so none are
  // written here.
  if (controller && controller != node) return;
  const int count = std::min<int>(PhaseColumns, int(node->Phases.size()));
  QStringList& cells = rowCells_;
  for (const PhaseRecord& rec : PhaseRecords) {
    // One phase with something to write is enough for the row; the loop stops at the first.
    bool wanted = false;
    for (const TUtdfPhaseData& ph : node->Phases) {
      switch (rec.kind) {
        case Kind::Brp:
          wanted = ph.BRP[0] != 0 || ph.BRP[1] != 0;
          break;
        case Kind::Byte:
          wanted = ph.*rec.byte != 0;
          break;
        case Kind::Yellow:
          wanted = ph.*rec.single > 0 || ph.*rec.single != Exchange.UtdfYellowTime;
          break;
        case Kind::AllRed:
          wanted = ph.*rec.single > 0 || ph.*rec.single != Exchange.UtdfAllRedTime;
          break;
        default:
          // Decided on the value as written: a time of 0.01 s is written
          // "0", and a row of zeros would not be written again.
          wanted = RoundTo(ph.*rec.single, 1) > 0;
          break;
      }
      if (wanted) break;
    }
    if (!wanted) continue;
    BeginRow(cells, *node);
    WriteTextCell(cells, Columns[recordName_], QString::fromLatin1(rec.name));
    for (int k = 0; k < count; ++k) {
      const TUtdfPhaseData& ph = node->Phases[size_t(k)];
      const TUTDFColumnRecord& column = Columns[d1_ + k];
      switch (rec.kind) {
        case Kind::Brp:
          WriteCodeCell(cells, column, 0, ph.BRP);
          break;
        case Kind::Byte:
          WriteNumberCell(cells, column, 0, UtdfBlankWhenZero, UtdfWhole, ph.*rec.byte);
          break;
        case Kind::Yellow:
          // A zero is left blank only when it equals the exchange's default. A blank cell leaves
          // the field alone on reading, so a zero that differs from the default has to appear as
          // "0".
          WriteNumberCell(cells, column, 0, ph.*rec.single == Exchange.UtdfYellowTime ? UtdfBlankWhenZero : 0,
                          UtdfOneIfFraction, ph.*rec.single);
          break;
        case Kind::AllRed:
          WriteNumberCell(cells, column, 0, ph.*rec.single == Exchange.UtdfAllRedTime ? UtdfBlankWhenZero : 0,
                          UtdfOneIfFraction, ph.*rec.single);
          break;
        case Kind::Time:
          // Zero is a valid point in the cycle, so once the row is wanted its zeros are written
          // out.
          WriteNumberCell(cells, column, 0, 0, UtdfOneIfFraction, ph.*rec.single);
          break;
        case Kind::Single:
          WriteNumberCell(cells, column, 0, UtdfBlankWhenZero, UtdfOneIfFraction, ph.*rec.single);
          break;
      }
    }
    EndRow(lines, cells);
  }
}

}  // namespace wl
