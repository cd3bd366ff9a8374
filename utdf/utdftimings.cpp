/*
 * Turns timing plans into table rows and back, in two physical forms that share one column set.
 * The separate file has one row per plan, with its splits in numbered S columns; the combined
 * section has one row per named record, and those rows together build a single plan. Reading first
 * empties the plans of the nodes in the exchange, then ParseDataRow fills them row by row. Writing
 * needs PrepareColumnsForWriting first, because a column at position 0 is not written and the two
 * forms use different columns.
 */
#include "utdf/utdftimings.h"

#include "platform/cp1252.h"

namespace wl {

namespace {

// The enumerators index TimingRecordNames, so both lists must keep the same order. TrCount doubles
// as the "no such name" result of the search in ParseDataRow.
enum TimingRecord { TrControlType, TrCycleLength, TrLockTimings, TrReferencedTo, TrReferencePhase, TrOffset,
                    TrMaster, TrYield, TrCount };
const char* const TimingRecordNames[TrCount] = {"Control Type", "Cycle Length", "Lock Timings", "Referenced To",
                                                "Reference Phase", "Offset", "Master", "Yield"};
constexpr int SplitColumns = 32;

// Plan IDs go out in capitals, letter for letter: a letter whose capital is
// more than one character ("ß") or has no Windows-1252 byte ("µ") stays as
// it is, so that the ID keeps its length in its fixed-width column and reads
// back as written.
QString PlanIdInCapitals(const QString& id) {
  QString out = id;
  for (QChar& c : out) {
    // A literal "?" also fails the test below, but it is its own capital, so leaving it alone
    // changes nothing.
    const QString upper = QString(c).toUpper();
    if (upper.size() == 1 && toCp1252(upper) != "?") c = upper[0];
  }
  return out;
}

}  // namespace

TUtdfTimingsTable::TUtdfTimingsTable(TUtdfExchange& exchange) : TUtdfBasicTable(exchange) {
  FileSuffix = QStringLiteral("_Timing");
  NameSlot = UtdfTimingSlot;
  planId_ = AddColumn(QStringLiteral("PlanID"), 11);
  cl_ = AddColumn(QStringLiteral("CL"), 5);
  off_ = AddColumn(QStringLiteral("Off"), 5);
  ld_ = AddColumn(QStringLiteral("LD"), -8);  // measured from a fixed-width header, written 8 wide
  ref_ = AddColumn(QStringLiteral("Ref"), 5);
  clr_ = AddColumn(QStringLiteral("Clr"), 5);
  // The split columns must stay contiguous from here on, since S(k+1) is reached as s1_ + k.
  // PrepareColumnsForWriting also relies on PlanID to S32 being added in one unbroken run.
  s1_ = int(Columns.size());
  for (int k = 1; k <= SplitColumns; ++k) AddColumn(QStringLiteral("S%1").arg(k), 5);
  recordName_ = AddColumn(QStringLiteral("RecordName"), 5);
  data_ = AddColumn(QStringLiteral("Data"), 5);
  ClearColumnPositions();
}

bool TUtdfTimingsTable::ScanPreambleLine(const QString& line) {
  // True for a line that lacks the IntID column name, in whatever case it is written.
  return !line.contains(QLatin1String("IntID"), Qt::CaseInsensitive);
}

void TUtdfTimingsTable::PrepareColumnsForWriting(int section) {
  TUtdfBasicTable::PrepareColumnsForWriting(section);
  const int n = MaxPhaseColumnCount();
  // The splits are written between PlanID and CL although their columns were added after Clr. The
  // five columns from CL to Clr move right by n, and each split moves left by those five. With
  // PlanID at cell 3 and n = 8, S1 goes from 9 to 4, S8 from 16 to 11 and CL from 4 to 12.
  for (int c : {cl_, off_, ld_, ref_, clr_}) Columns[c].Position += n;
  for (int k = 0; k < SplitColumns; ++k) {
    TUTDFColumnRecord& s = Columns[s1_ + k];
    // Splits beyond the highest phase in use get position 0 and so are not written.
    s.Position = k < n ? s.Position - 5 : 0;
  }
  if (Exchange.UtdfCombinedFormat) {
    // The combined form has no plan columns, only record name and data. The swap puts the record
    // name where the node number stood and the node number in its place.
    for (int c = planId_; c < s1_ + SplitColumns; ++c) Columns[c].Position = 0;
    std::swap(Columns[recordName_].Position, Columns[0].Position);
  } else {
    Columns[recordName_].Position = 0;
    Columns[data_].Position = 0;
  }
  RebuildMovementIndex();
}

void TUtdfTimingsTable::clearPlans() {
  // Rows append to the plans or fill the last one, so plans left from an earlier read would be
  // duplicated or mixed with the new ones.
  for (const auto& node : Exchange.UtdfNodeList) node->TimingPlans.clear();
}

void TUtdfTimingsTable::ReadFromFile(const QString& fileName) {
  clearPlans();
  TUtdfBasicTable::ReadFromFile(fileName);
}

void TUtdfTimingsTable::ReadFromCombinedLines(const QStringList& lines) {
  clearPlans();
  TUtdfBasicTable::ReadFromCombinedLines(lines);
}

QString TUtdfTimingsTable::GetTableTitle(int) {
  return Exchange.UtdfCombinedFormat ? QStringLiteral("Timing Plan Settings") : QStringLiteral("Timing Plans");
}

QString TUtdfTimingsTable::GetSectionKeyword(int section) {
  return section == 0 ? QStringLiteral("[Timeplans]") : QString();
}

void TUtdfTimingsTable::ParseDataRow(const QString& line, TUtdfIntersection* node) {
  if (!node) return;
  node->TablesRead |= UtdfReadTimings;
  if (!Exchange.UtdfCombinedFormat) {
    node->TimingPlans.emplace_back();
    TUtdfTimingPlan& plan = node->TimingPlans.back();
    plan.PlanID = ReadTextCell(line, Columns[planId_]);
    ReadSingleCell(line, Columns[cl_], false, 0, plan.CL);
    ReadSingleCell(line, Columns[off_], false, 0, plan.Off);
    ReadSingleCell(line, Columns[clr_], false, 0, plan.Clr);
    ReadCodeCell(line, Columns[ld_], plan.LD.data(), 4);
    // The sign of the Ref cell carries the mode: "-" gives 1 and "+" gives 2. Without a sign the
    // mode follows from the phases listed: none gives 2, one gives 0, two or more give 3.
    const int sign = ReadCodeCell(line, Columns[ref_], plan.Ref.data(), 4);
    if (sign == 2)
      plan.ReferenceMode = 1;
    else if (sign == 1)
      plan.ReferenceMode = 2;
    else if (plan.Ref[0] == 0)
      plan.ReferenceMode = 2;
    else
      plan.ReferenceMode = plan.Ref[1] != 0 ? 3 : 0;
    plan.Splits.clear();
    for (int k = 0; k < SplitColumns; ++k) {
      const TUTDFColumnRecord& s = Columns[s1_ + k];
      // A split column that the header lacks adds no entry, so the length of Splits follows the
      // header.
      if (s.Position <= 0) continue;
      float split = 0;
      ReadSingleCell(line, s, false, 0, split);
      plan.Splits.push_back(split);
    }
    return;
  }
  // The first record of a node creates the plan; the records after it, in any order, fill that
  // same plan.
  if (node->TimingPlans.empty()) node->TimingPlans.emplace_back();
  TUtdfTimingPlan& plan = node->TimingPlans.back();
  const QString record = ReadTextCell(line, Columns[recordName_]);
  const TUTDFColumnRecord& data = Columns[data_];
  int r = 0;
  while (r < TrCount && record.compare(QLatin1String(TimingRecordNames[r]), Qt::CaseInsensitive) != 0) ++r;
  switch (r) {
    case TrControlType:
      plan.ControlType = ReadByteCell(line, data);
      return;
    case TrCycleLength:
      ReadSingleCell(line, data, false, 0, plan.CL);
      return;
    case TrLockTimings:
      plan.LockTimings = ReadByteCell(line, data);
      return;
    case TrReferencedTo:
      plan.ReferencedTo = ReadByteCell(line, data);
      return;
    // One or two phases packed into a number: 6 is phase 6 alone, 206 is phases 2 and 6. Ref is
    // cleared first, so a value of 0 or less leaves no reference phase.
    case TrReferencePhase: {
      const int32_t v = ReadIntegerCell(line, data);
      plan.Ref = {};
      if (v <= 0) return;
      if (v < 100) {
        plan.Ref[0] = uint8_t(v);
      } else {
        // Hundreds beyond a phase byte name no phase: such a value is ignored.
        if (v / 100 > 255) return;
        plan.Ref[0] = uint8_t(v / 100);
        plan.Ref[1] = uint8_t(v % 100);
      }
      return;
    }
    case TrOffset:
      ReadSingleCell(line, data, false, 0, plan.Off);
      return;
    case TrMaster:
      plan.Master = ReadByteCell(line, data);
      return;
    case TrYield:
      plan.Yield = ReadByteCell(line, data);
      return;
    default:
      break;
  }
  // "Node " and one digit 0-7; other digits have no field and are ignored.
  if (record.size() == 6 && record.startsWith(QLatin1String("Node "), Qt::CaseInsensitive)) {
    const int k = record[5].unicode() - u'0';
    if (k >= 0 && k <= 7) plan.NodeIds[size_t(k)] = ReadIntegerCell(line, data);
  }
}

void TUtdfTimingsTable::WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int) {
  if (!node || node->TimingPlans.empty()) return;
  // A controller that runs several nodes writes its plans once, at its own node.
  TUtdfIntersection* controller = node->ControllerNode();
  if (controller && controller != node) return;
  QStringList& cells = rowCells_;
  if (!Exchange.UtdfCombinedFormat) {
    for (const TUtdfTimingPlan& plan : node->TimingPlans) {
      BeginRow(cells, *node);
      WriteTextCell(cells, Columns[planId_], PlanIdInCapitals(plan.PlanID));
      WriteNumberCell(cells, Columns[cl_], 0, 0, UtdfOneIfFraction, plan.CL);
      WriteNumberCell(cells, Columns[off_], 0, 0, UtdfOneIfFraction, plan.Off);
      WriteCodeCell(cells, Columns[ld_], 0, plan.LD);
      // Reverses the sign rule of ParseDataRow. Modes 0 and 3 go out without a sign, because the
      // number of phases tells them apart on reading.
      WriteCodeCell(cells, Columns[ref_], plan.ReferenceMode == 1 ? 2 : plan.ReferenceMode == 2 ? 1 : 0, plan.Ref);
      WriteNumberCell(cells, Columns[clr_], 0, UtdfBlankWhenZero, UtdfOneIfFraction, plan.Clr);
      for (size_t k = 0; k < plan.Splits.size() && k < size_t(SplitColumns); ++k)
        WriteNumberCell(cells, Columns[s1_ + int(k)], 0, UtdfBlankWhenZero, UtdfOneIfFraction, plan.Splits[k]);
      EndRow(lines, cells);
    }
    return;
  }
  // The combined file carries one plan, so a node that has no plan at the current index writes no
  // rows.
  if (CurrentPlanIndex < 0 || CurrentPlanIndex >= int(node->TimingPlans.size())) return;
  const TUtdfTimingPlan& plan = node->TimingPlans[size_t(CurrentPlanIndex)];
  // Each record is a full row of its own: node number, record name and one value.
  auto row = [&](const QString& name, uint8_t flags, UtdfDecimals decimals, double value) {
    BeginRow(cells, *node);
    WriteTextCell(cells, Columns[recordName_], name);
    WriteNumberCell(cells, Columns[data_], 0, flags, decimals, value);
    EndRow(lines, cells);
  };
  auto name = [](int r) { return QString::fromLatin1(TimingRecordNames[r]); };
  row(name(TrControlType), UtdfBlankWhenZero, UtdfWhole, plan.ControlType);
  // A cycle of half seconds (54.5 s) keeps its half: other programs write it so.
  if (plan.CL > 0) row(name(TrCycleLength), 0, UtdfOneIfFraction, plan.CL);
  row(name(TrLockTimings), 0, UtdfWhole, plan.LockTimings);
  row(name(TrReferencedTo), 0, UtdfWhole, plan.ReferencedTo);
  // Packs two phases the way ParseDataRow unpacks them: phases 2 and 6 become 206, phase 2 alone
  // stays 2.
  row(name(TrReferencePhase), 0, UtdfWhole, plan.Ref[1] != 0 ? plan.Ref[0] * 100 + plan.Ref[1] : plan.Ref[0]);
  row(name(TrOffset), 0, UtdfOneIfFraction, plan.Off);
  row(name(TrMaster), 0, UtdfWhole, plan.Master);
  row(name(TrYield), 0, UtdfWhole, plan.Yield);
  row(QStringLiteral("Node 0"), 0, UtdfWhole, plan.NodeIds[0]);
  // Each node row is written while the one before it holds a node, so a list shorter than eight
  // ends with a zero row. Node IDs 5 and 9 give "Node 0" 5, "Node 1" 9 and "Node 2" 0.
  for (int k = 0; k < 7 && plan.NodeIds[size_t(k)] > 0; ++k)
    row(QStringLiteral("Node %1").arg(k + 1), 0, UtdfWhole, plan.NodeIds[size_t(k) + 1]);
}

}  // namespace wl
