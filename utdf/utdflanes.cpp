/*
 * Turns rows of lane group data into the lane groups and links of a node, and writes them back
 * out. A row holds one record, named in its RecordName column, with a cell for each direction and
 * movement. ParseDataRow looks the name up with findRecord and stores the cells in the node, while
 * WriteNodeCells builds the rows from the same fields and leaves out records that have nothing to
 * show. Both find their cells through recordName_, set in the constructor, and
 * MovementColumnIndex. Rows that belong to the combined format alone are written only when the
 * exchange says so.
 */
#include "utdf/utdflanes.h"

#include <cmath>

namespace wl {

namespace {

// One value per record kind. A new record needs a value here, an entry in one of the two name
// tables, a case in ParseDataRow and a row in WriteNodeCells, because the reader and the writer
// share no common list.
enum class Rec : uint8_t {
  Lanes, Shared, StLanes, Width, Storage, Taper, Grade, Speed, FirstDetect, LastDetect, Controller, IdealFlow,
  LostTime, LostTimeAdjust, SatFlow, SatFlowPerm, AllowRTOR, SatFlowRTOR, HeadwayFact, Volume, Peds, Bicycles,
  PHF, Growth, HeavyVehicles, BusStops, Parking, Midblock, Distance, TravelTime, EnterBlocked, ExtendPhase,
  SwitchPhase, RightChanneled, Alignment, CBD, RightRadius, AddLanes, TurningSpeed, numDetects, DetectQueue1,
  DetectDelay1, UpNode, DestNode,
  // Numbered records: the name ends in the digit.
  Phase, PermPhase, DetectPhase, DetectPos, DetectSize, DetectExtend, DetectType,
};

// Maps the full row name to its Rec value, stored as int. The table is built on the first call and
// shared afterwards. WriteNodeCells spells the names again as its own literals, spaces included
// ("Lost Time Adjust"), so a changed spelling has to be changed in both places to be read back.
const UtdfRecordNames& plainRecords() {
  static const UtdfRecordNames names({
      {"Lanes", int(Rec::Lanes)}, {"Shared", int(Rec::Shared)}, {"StLanes", int(Rec::StLanes)},
      {"Width", int(Rec::Width)}, {"Storage", int(Rec::Storage)}, {"Taper", int(Rec::Taper)},
      {"Grade", int(Rec::Grade)}, {"Speed", int(Rec::Speed)}, {"FirstDetect", int(Rec::FirstDetect)},
      {"LastDetect", int(Rec::LastDetect)}, {"Controller", int(Rec::Controller)},
      {"IdealFlow", int(Rec::IdealFlow)}, {"LostTime", int(Rec::LostTime)},
      {"Lost Time Adjust", int(Rec::LostTimeAdjust)}, {"SatFlow", int(Rec::SatFlow)},
      {"SatFlowPerm", int(Rec::SatFlowPerm)}, {"Allow RTOR", int(Rec::AllowRTOR)},
      {"SatFlowRTOR", int(Rec::SatFlowRTOR)}, {"HeadwayFact", int(Rec::HeadwayFact)}, {"Volume", int(Rec::Volume)},
      {"Peds", int(Rec::Peds)}, {"Bicycles", int(Rec::Bicycles)}, {"PHF", int(Rec::PHF)},
      {"Growth", int(Rec::Growth)}, {"HeavyVehicles", int(Rec::HeavyVehicles)}, {"BusStops", int(Rec::BusStops)},
      {"Parking", int(Rec::Parking)}, {"Midblock", int(Rec::Midblock)}, {"Distance", int(Rec::Distance)},
      {"TravelTime", int(Rec::TravelTime)}, {"Enter Blocked", int(Rec::EnterBlocked)},
      {"ExtendPhase", int(Rec::ExtendPhase)}, {"SwitchPhase", int(Rec::SwitchPhase)},
      {"Right Channeled", int(Rec::RightChanneled)}, {"Alignment", int(Rec::Alignment)}, {"CBD", int(Rec::CBD)},
      {"Right Radius", int(Rec::RightRadius)}, {"Add Lanes", int(Rec::AddLanes)},
      {"Turning Speed", int(Rec::TurningSpeed)}, {"numDetects", int(Rec::numDetects)},
      {"DetectQueue1", int(Rec::DetectQueue1)}, {"DetectDelay1", int(Rec::DetectDelay1)},
      {"Up Node", int(Rec::UpNode)}, {"Dest Node", int(Rec::DestNode)},
  });
  return names;
}

// A record family whose row names are a stem followed by one digit: name is the stem, count the
// highest digit accepted.
struct Numbered {
  const char* name;
  Rec rec = Rec::UpNode;
  int count;
};
// The counts bound the index into the arrays of a lane group and match the loops of the writer,
// four for phases and six for detectors. Raising one here without enlarging the array would let
// ParseDataRow write past its end.
const Numbered NumberedRecords[] = {
    {"Phase", Rec::Phase, 4},           {"PermPhase", Rec::PermPhase, 4},   {"DetectPhase", Rec::DetectPhase, 4},
    {"DetectPos", Rec::DetectPos, 6},   {"DetectSize", Rec::DetectSize, 6}, {"DetectExtend", Rec::DetectExtend, 6},
    {"DetectType", Rec::DetectType, 6},
};

// The record of a row name and, for a numbered record, its 0-based number;
// false for a name that matches nothing (or a number out of range).
bool findRecord(QStringView name, Rec& rec, int& k) {
  // Full names are tried first, so DetectQueue1 and DetectDelay1 are found as plain records
  // although they end in a digit. A negative result means no plain record has the name.
  const int plain = plainRecords().find(name);
  if (plain >= 0) {
    rec = Rec(plain);
    k = 0;
    return true;
  }
  // back() and chopped(1) below need at least one character.
  if (name.isEmpty()) return false;
  // "Phase3" gives digit 3 and stem "Phase", hence k = 2. For a name that ends in a letter the
  // digit is out of range, which the check below turns away if the stem should match.
  const int digit = name.back().unicode() - u'0';
  const QStringView stem = name.chopped(1);
  // The whole stem is compared, so "DetectPhase2" is not taken for Phase, and "Phase12" matches
  // nothing because its stem is "Phase1".
  for (const Numbered& n : NumberedRecords)
    if (stem.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
      // No two families share a stem, so a number out of range, such as "Phase5", can end the
      // search at once.
      if (digit < 1 || digit > n.count) return false;
      rec = n.rec;
      k = digit - 1;
      return true;
    }
  return false;
}

// Lengths are read and written with this one factor. Values that are not lengths or speeds pass 0
// in its place.
double lengthFactor() { return UtdfLengthFactor; }

}  // namespace

// The index of the RecordName column is kept because reading and writing both address Columns
// through it. The movement columns are added after it.
TUtdfLanesTable::TUtdfLanesTable(TUtdfExchange& exchange) : TUtdfBasicTable(exchange) {
  FileSuffix = QStringLiteral("_Lanes");
  NameSlot = UtdfLanesSlot;
  recordName_ = AddColumn(QStringLiteral("RecordName"), 17);
  AddMovementColumns(5);
  ClearColumnPositions();
}

// True for lines before the column header; the header line is recognised by the text RecordName in
// any letter case and gives false.
bool TUtdfLanesTable::ScanPreambleLine(const QString& line) {
  return !line.contains(QLatin1String("RecordName"), Qt::CaseInsensitive);
}

// The base class prepares the columns first; only then are the movement columns without use
// dropped. WriteNodeCells therefore checks each column index against the current size.
void TUtdfLanesTable::PrepareColumnsForWriting(int section) {
  TUtdfBasicTable::PrepareColumnsForWriting(section);
  DropUnusedMovementColumns();
}

QString TUtdfLanesTable::GetTableTitle(int) { return QStringLiteral("Lane Group Data"); }

// Section 0 is the only one with a keyword; other numbers give a null string.
QString TUtdfLanesTable::GetSectionKeyword(int section) {
  return section == 0 ? QStringLiteral("[Lanes]") : QString();
}

// Stores one row in the node; without a node the row is ignored. Each cell overwrites what an
// earlier row of the same record left in its field, apart from the controller number.
void TUtdfLanesTable::ParseDataRow(const QString& line, TUtdfIntersection* node) {
  if (!node) return;
  // Set before the record name is looked at, so a node counts as read even when its row holds a
  // record that is not known.
  node->TablesRead |= UtdfReadLanes;
  Rec rec = Rec::UpNode;
  int k = 0;
  // findRecord fills rec and k only when it returns true, so an unknown name must leave here
  // before the switch uses them.
  if (!findRecord(TextCellView(line, Columns[recordName_]), rec, k)) return;
  // These two names are recognised, but their cells are not taken over.
  if (rec == Rec::UpNode || rec == Rec::DestNode) return;
  // Clears the bit as well as setting it, so an unmarked cell read later removes the mark of an
  // earlier one. The casts bring the int result of the bit operations back to a byte.
  auto setMark = [](TUtdfLaneData& g, uint8_t bit, bool marked) {
    g.PresentFields = marked ? uint8_t(g.PresentFields | bit) : uint8_t(g.PresentFields & ~bit);
  };
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int m = 0; m < UtdfMovementCount; ++m) {
      const int index = MovementColumnIndex(d, m);
      if (index >= int(Columns.size())) continue;
      const TUTDFColumnRecord& c = Columns[size_t(index)];
      // Lane groups are indexed by movement first and direction second, the reverse of the loops
      // and of the arguments of MovementColumnIndex.
      TUtdfLaneData& g = node->LaneGroups[m][d];
      // All movements of a direction share one link. Grade, Speed, Distance and TravelTime land
      // there, so several cells of a row are read into the same field; these are also the reads
      // that pass true as third argument.
      TUtdfLinkData& link = node->Layout.Links[d];
      switch (rec) {
        case Rec::Lanes: g.Lanes = ReadIntegerCell(line, c); break;
        case Rec::Shared: g.Shared = ReadIntegerCell(line, c); break;
        case Rec::StLanes: g.StLanes = ReadIntegerCell(line, c); break;
        case Rec::Width: ReadSingleCell(line, c, false, lengthFactor(), g.Width); break;
        case Rec::Storage: ReadSingleCell(line, c, false, lengthFactor(), g.Storage); break;
        case Rec::Taper: ReadSingleCell(line, c, false, lengthFactor(), g.Taper); break;
        case Rec::Grade: ReadSingleCell(line, c, true, 0, link.Grade); break;
        // Separate files carry the speed unconverted; the import converts it.
        case Rec::Speed: ReadSingleCell(line, c, true, 0, link.Speed); break;
        case Rec::FirstDetect: ReadSingleCell(line, c, false, lengthFactor(), g.FirstDetect); break;
        case Rec::LastDetect: ReadSingleCell(line, c, false, lengthFactor(), g.LastDetect); break;
        // The controller belongs to the node, not to a lane group. Any positive cell sets it and
        // the last one wins; a cell that yields 0 or less leaves the earlier number alone, so 12
        // followed by 0 stays 12.
        case Rec::Controller: {
          const int32_t id = ReadIntegerCell(line, c);
          if (id > 0) node->ControllerId = id;
          break;
        }
        case Rec::IdealFlow: g.IdealFlow = ReadIntegerCell(line, c); break;
        case Rec::LostTime: ReadSingleCell(line, c, false, 0, g.LostTime); break;
        case Rec::LostTimeAdjust: ReadSingleCell(line, c, false, 0, g.LostTimeAdjust); break;
        // The three saturation flows differ only in the field and the mark bit. The cell is read
        // as a number with its mark so that both can be kept, and the writer puts the mark back.
        case Rec::SatFlow:
        case Rec::SatFlowPerm:
        case Rec::SatFlowRTOR: {
          const UtdfNumberCell r = ReadNumberCell(line, c);
          const int32_t v = CellInteger(r);
          const uint8_t bit = rec == Rec::SatFlow       ? UtdfMarkSatFlow
                              : rec == Rec::SatFlowPerm ? UtdfMarkSatFlowPerm
                                                        : UtdfMarkSatFlowRTOR;
          (rec == Rec::SatFlow ? g.SatFlow : rec == Rec::SatFlowPerm ? g.SatFlowPerm : g.SatFlowRTOR) = v;
          setMark(g, bit, r.marked);
          break;
        }
        case Rec::AllowRTOR: g.AllowRTOR = ReadByteCell(line, c); break;
        // The result of ReadSingleCell says whether the cell was marked; the value itself goes
        // into the field passed by reference.
        case Rec::HeadwayFact: setMark(g, UtdfMarkHeadwayFact, ReadSingleCell(line, c, false, 0, g.HeadwayFact)); break;
        case Rec::Volume: g.Volume = ReadIntegerCell(line, c); break;
        case Rec::Peds: g.Peds = ReadIntegerCell(line, c); break;
        case Rec::Bicycles: g.Bicycles = ReadIntegerCell(line, c); break;
        case Rec::PHF: ReadSingleCell(line, c, false, 0, g.PHF); break;
        case Rec::Growth: g.Growth = ReadIntegerCell(line, c); break;
        case Rec::HeavyVehicles: g.HeavyVehicles = ReadIntegerCell(line, c); break;
        case Rec::BusStops: g.BusStops = ReadIntegerCell(line, c); break;
        // An absent or negative value becomes -1, which keeps it apart from a real 0. The writer
        // relies on this and leaves cells below 0 unwritten.
        case Rec::Parking: {
          const UtdfNumberCell r = ReadNumberCell(line, c);
          g.Parking = (UtdfIsMissing(r.value) || r.value < 0) ? -1 : CellInteger(r);
          break;
        }
        case Rec::Midblock: g.Midblock = ReadIntegerCell(line, c); break;
        // The length goes to the shared link but the mark stays with the lane group, so each
        // movement keeps its own mark for the one distance.
        case Rec::Distance:
          setMark(g, UtdfMarkDistance, ReadSingleCell(line, c, true, lengthFactor(), link.Distance));
          break;
        case Rec::TravelTime: setMark(g, UtdfMarkTravelTime, ReadSingleCell(line, c, true, 0, link.Time)); break;
        case Rec::EnterBlocked: g.EnterBlocked = ReadByteCell(line, c); break;
        case Rec::ExtendPhase: g.ExtendPhase = ReadByteCell(line, c); break;
        case Rec::SwitchPhase: g.SwitchPhase = ReadByteCell(line, c); break;
        case Rec::RightChanneled: g.RightChanneled = ReadByteCell(line, c); break;
        case Rec::Alignment: g.Alignment = ReadByteCell(line, c); break;
        case Rec::CBD: g.CBD = ReadByteCell(line, c); break;
        case Rec::RightRadius: ReadSingleCell(line, c, false, lengthFactor(), g.RightRadius); break;
        case Rec::AddLanes: g.AddLanes = ReadIntegerCell(line, c); break;
        // Read with the speed factor at once, unlike the link speed above.
        case Rec::TurningSpeed: ReadSingleCell(line, c, false, UtdfSpeedFactor, g.TurningSpeed); break;
        case Rec::numDetects: g.numDetects = ReadIntegerCell(line, c); break;
        case Rec::DetectQueue1: ReadSingleCell(line, c, false, 0, g.DetectQueue1); break;
        case Rec::DetectDelay1: ReadSingleCell(line, c, false, 0, g.DetectDelay1); break;
        // findRecord has already limited k to the array, so the numbered cases index without a
        // check: "Phase3" fills Phase[2].
        case Rec::Phase: g.Phase[size_t(k)] = ReadByteCell(line, c); break;
        case Rec::PermPhase: g.PermPhase[size_t(k)] = ReadByteCell(line, c); break;
        case Rec::DetectPhase: g.DetectPhase[size_t(k)] = ReadByteCell(line, c); break;
        case Rec::DetectPos: ReadSingleCell(line, c, false, lengthFactor(), g.DetectPos[size_t(k)]); break;
        case Rec::DetectSize: ReadSingleCell(line, c, false, lengthFactor(), g.DetectSize[size_t(k)]); break;
        case Rec::DetectExtend: ReadSingleCell(line, c, false, 0, g.DetectExtend[size_t(k)]); break;
        case Rec::DetectType: g.DetectType[size_t(k)] = ReadIntegerCell(line, c); break;
        // The return before the loops has dealt with these two; the cases keep the switch complete
        // over the enum.
        case Rec::UpNode:
        case Rec::DestNode: break;
      }
    }
}

// Appends the rows of one node to lines, in the order of the calls below. Nearly every record is
// first tested with anyGroup or anyLink, so a record without a useful value gives no row. The test
// for the row and the rule for a single cell are separate and often differ.
void TUtdfLanesTable::WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int) {
  if (!node) return;
  TUtdfIntersection& n = *node;
  using Group = const TUtdfLaneData&;
  auto anyGroup = [&](auto&& pred) {
    for (const auto& row : n.LaneGroups)
      for (const TUtdfLaneData& g : row)
        if (pred(g)) return true;
    return false;
  };
  // Link values count only where the direction has at least one group with lanes; a link with a
  // distance but no lanes does not bring its row about.
  auto directionHasLanes = [&](int d) {
    for (int m = 0; m < UtdfMovementCount; ++m)
      if (n.LaneGroups[m][d].Lanes > 0) return true;
    return false;
  };
  // Takes a pointer to the member so that speed, distance and time can share one test.
  auto anyLink = [&](float TUtdfLinkData::*field) {
    for (int d = 0; d < UtdfDirectionCount; ++d)
      if (n.Layout.Links[d].*field > 0 && directionHasLanes(d)) return true;
    return false;
  };
  // This buffer is shared by row and number. number writes into whichever row is being built, so
  // it may be called only from a cell function, between BeginRow and EndRow.
  QStringList& cells = rowCells_;
  // One row: the cell function writes the cell of movement m, direction d.
  auto row = [&](const QString& name, auto&& cell) {
    BeginRow(cells, n);
    WriteTextCell(cells, Columns[recordName_], name);
    for (int d = 0; d < UtdfDirectionCount; ++d)
      for (int m = 0; m < UtdfMovementCount; ++m) {
        const int index = MovementColumnIndex(d, m);
        // The cell function may write nothing, which leaves the cell as BeginRow prepared it.
        if (index < int(Columns.size())) cell(Columns[size_t(index)], n.LaneGroups[m][d], d, m);
      }
    EndRow(lines, cells);
  };
  auto number = [&](const TUTDFColumnRecord& c, double factor, uint8_t flags, UtdfDecimals rule, double v) {
    WriteNumberCell(cells, c, factor, flags, rule, v);
  };
  const bool combined = Exchange.UtdfCombinedFormat;
  auto name = [](const char* s) { return QString::fromLatin1(s); };
  // Lengths of groups with lanes, blank when 0.
  auto lengthRow = [&](const char* rec, float TUtdfLaneData::*field) {
    if (!anyGroup([&](Group g) { return g.*field > 0 && g.Lanes > 0; })) return;
    row(name(rec), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      // A length kept by a group without lanes is replaced by 0 and so comes out blank: Width 12
      // with Lanes 0 shows nothing.
      number(c, lengthFactor(), UtdfBlankWhenZero, MetricDecimals(), g.Lanes > 0 ? g.*field : 0);
    });
  };
  // Whole numbers of every group, blank when 0.
  auto wholeRow = [&](const char* rec, int32_t TUtdfLaneData::*field, UtdfDecimals rule = UtdfWhole,
                      uint8_t mark = 0) {
    // Lanes are needed to bring the row about, but not for a cell in it. Peds of 10 in a group
    // without lanes appear only when some group with lanes has Peds too.
    if (!anyGroup([&](Group g) { return g.*field > 0 && g.Lanes > 0; })) return;
    row(name(rec), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      // With the default mark of 0 the bit test is never true, so records without a mark bit need
      // no special case.
      number(c, 0, UtdfBlankWhenZero | ((g.PresentFields & mark) ? UtdfMarked : 0), rule, g.*field);
    });
  };
  // The counterpart of wholeRow for float fields, with the same difference between the row test
  // and the cells. The caller must choose the decimals.
  auto singleRow = [&](const char* rec, float TUtdfLaneData::*field, UtdfDecimals rule, uint8_t mark = 0) {
    if (!anyGroup([&](Group g) { return g.*field > 0 && g.Lanes > 0; })) return;
    row(name(rec), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, UtdfBlankWhenZero | ((g.PresentFields & mark) ? UtdfMarked : 0), rule, g.*field);
    });
  };
  // For flags and small codes where 0 is a value of its own: no blank flag is passed, so once the
  // row exists every group sends its number, 0 included.
  auto byteRow = [&](const char* rec, uint8_t TUtdfLaneData::*field) {
    if (!anyGroup([&](Group g) { return g.*field != 0 && g.Lanes > 0; })) return;
    row(name(rec), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, 0, UtdfOneIfFraction, g.*field);
    });
  };
  // Phases: only where the movement exists or has volume.
  auto phaseRows = [&](const char* rec, UtdfPhaseBytes TUtdfLaneData::*field, bool byLanes) {
    // Each k is tested by itself, so Phase1 and Phase3 can be written without Phase2. The reader
    // takes the place from the digit, and the gap does no harm.
    for (size_t k = 0; k < 4; ++k) {
      if (!anyGroup([&](Group g) { return (g.*field)[k] != 0 && g.Lanes > 0; })) continue;
      row(name(rec) + QString::number(k + 1), [&](const TUTDFColumnRecord& c, Group g, int d, int m) {
        // With byLanes false, a movement that has volume but no lanes of its own still shows its
        // phases.
        const bool shown = byLanes ? g.Lanes > 0 : (n.MovementExists(d, m) || g.Volume > 0);
        if (shown) number(c, 0, 0, UtdfWhole, (g.*field)[k]);
      });
    }
  };

  if (anyGroup([](Group g) { return g.Lanes > 0; }))
    row(name("Lanes"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, UtdfBlankWhenZero, UtdfWhole, g.Lanes);
    });
  if (anyGroup([](Group g) { return g.Shared > 0 && g.Lanes > 0; }))
    row(name("Shared"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      // Groups that share nothing get no cell, rather than a 0.
      if (g.Lanes > 0 && g.Shared >= 1) number(c, 0, 0, UtdfWhole, g.Shared);
    });
  lengthRow("Width", &TUtdfLaneData::Width);
  lengthRow("Storage", &TUtdfLaneData::Storage);
  if (combined) lengthRow("Taper", &TUtdfLaneData::Taper);
  if (anyGroup([](Group g) { return g.StLanes > 0 && g.Lanes > 0; }))
    row(name("StLanes"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      // Unlike Shared, a 0 is written here for a group that has lanes.
      if (g.Lanes > 0) number(c, 0, 0, UtdfWhole, g.StLanes);
    });
  // The grade belongs to the link, so it is tested and written once per direction, in the UtdfT
  // column, instead of being repeated for every movement.
  bool gradeRow = false;
  for (int d = 0; d < UtdfDirectionCount; ++d)
    if (n.Layout.Links[d].Grade > 0 && n.LaneGroups[UtdfT][d].Lanes > 0) gradeRow = true;
  if (gradeRow)
    row(name("Grade"), [&](const TUTDFColumnRecord& c, Group g, int d, int m) {
      if (m == UtdfT && g.Lanes > 0) number(c, 0, 0, UtdfWhole, n.Layout.Links[d].Grade);
    });
  if (anyLink(&TUtdfLinkData::Speed))
    row(name("Speed"), [&](const TUTDFColumnRecord& c, Group g, int d, int) {
      // The one speed of the link is repeated for each group of the direction that has lanes; the
      // others are sent as 0 and stay blank.
      number(c, UtdfSpeedFactor, UtdfBlankWhenZero, UtdfOneIfFraction, g.Lanes > 0 ? n.Layout.Links[d].Speed : 0);
    });
  lengthRow("FirstDetect", &TUtdfLaneData::FirstDetect);
  lengthRow("LastDetect", &TUtdfLaneData::LastDetect);
  // A controller that is not among the nodes (a lanes table read on its
  // own) keeps the number that was read, so the link is not lost.
  TUtdfIntersection* controller = n.ControllerNode();
  // If the controller node is found, its NodeId is used; otherwise the number that was read. Node
  // 5 with ControllerId 9 and no such node still writes 9.
  const int32_t controllerId = controller ? controller->NodeId : n.ControllerId;
  // A node that controls itself gets no row. Otherwise the same number fills every column, which
  // suits the reader, as it keeps the last positive one.
  if (controller != &n && controllerId > 0 && controllerId != n.NodeId)
    row(name("Controller"), [&](const TUTDFColumnRecord& c, Group, int, int) {
      number(c, 0, UtdfBlankWhenZero, UtdfWhole, controllerId);
    });
  phaseRows("Phase", &TUtdfLaneData::Phase, false);
  phaseRows("PermPhase", &TUtdfLaneData::PermPhase, false);
  phaseRows("DetectPhase", &TUtdfLaneData::DetectPhase, true);
  wholeRow("IdealFlow", &TUtdfLaneData::IdealFlow);
  singleRow("LostTime", &TUtdfLaneData::LostTime, UtdfOneIfFraction);
  // Tested against 0 rather than for a positive value, so a negative adjustment also brings the
  // row about.
  if (combined && anyGroup([](Group g) { return g.LostTimeAdjust != 0 && g.Lanes > 0; }))
    row(name("Lost Time Adjust"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, UtdfBlankWhenZero, UtdfOneIfFraction, g.LostTimeAdjust);
    });
  wholeRow("SatFlow", &TUtdfLaneData::SatFlow, UtdfWhole, UtdfMarkSatFlow);
  wholeRow("SatFlowPerm", &TUtdfLaneData::SatFlowPerm, UtdfWhole, UtdfMarkSatFlowPerm);
  // The one record without a test on its values: in the combined format each node gets this row,
  // even if all its cells are blank.
  if (combined)
    row(name("Allow RTOR"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, UtdfBlankWhenZero, UtdfOneIfFraction, g.AllowRTOR);
    });
  wholeRow("SatFlowRTOR", &TUtdfLaneData::SatFlowRTOR, UtdfWhole, UtdfMarkSatFlowRTOR);
  // Factors such as 0.92 and 1.05 need two decimals.
  singleRow("HeadwayFact", &TUtdfLaneData::HeadwayFact, UtdfTwoDecimals, UtdfMarkHeadwayFact);
  // Volumes of groups without lanes of their own (a left turn in the
  // through lane) are written even when no group with lanes has volume.
  if (anyGroup([](Group g) { return g.Volume > 0; }))
    row(name("Volume"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, UtdfBlankWhenZero, UtdfWhole, g.Volume);
    });
  wholeRow("Peds", &TUtdfLaneData::Peds);
  wholeRow("Bicycles", &TUtdfLaneData::Bicycles);
  singleRow("PHF", &TUtdfLaneData::PHF, UtdfTwoDecimals);
  wholeRow("Growth", &TUtdfLaneData::Growth);
  wholeRow("HeavyVehicles", &TUtdfLaneData::HeavyVehicles);
  wholeRow("BusStops", &TUtdfLaneData::BusStops);
  // A value above 0 is needed for the row. Once it exists, 0 is written as a number and -1 leaves
  // the cell out.
  if (anyGroup([](Group g) { return g.Parking > 0 && g.Lanes > 0; }))
    row(name("Parking"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      if (g.Parking >= 0) number(c, 0, 0, UtdfWhole, g.Parking);
    });
  wholeRow("Midblock", &TUtdfLaneData::Midblock);
  if (anyLink(&TUtdfLinkData::Distance))
    row(name("Distance"), [&](const TUTDFColumnRecord& c, Group g, int d, int) {
      // The value comes from the link and the mark from the group, the reverse of how ParseDataRow
      // split them.
      number(c, lengthFactor(), UtdfBlankWhenZero | ((g.PresentFields & UtdfMarkDistance) ? UtdfMarked : 0),
             MetricDecimals(), g.Lanes > 0 ? n.Layout.Links[d].Distance : 0);
    });
  if (anyLink(&TUtdfLinkData::Time))
    row(name("TravelTime"), [&](const TUTDFColumnRecord& c, Group g, int d, int m) {
      // Follows the rule of the phase rows instead of asking for lanes, so a movement with volume
      // in a neighbouring lane shows the travel time too.
      if (n.MovementExists(d, m) || g.Volume > 0)
        number(c, 0, UtdfBlankWhenZero | ((g.PresentFields & UtdfMarkTravelTime) ? UtdfMarked : 0),
               UtdfOneDecimal, n.Layout.Links[d].Time);
    });
  // Everything below belongs to the combined format. Taper, Lost Time Adjust and Allow RTOR are
  // tested one by one above because their rows stand among the common ones.
  if (!combined) return;
  byteRow("Enter Blocked", &TUtdfLaneData::EnterBlocked);
  byteRow("ExtendPhase", &TUtdfLaneData::ExtendPhase);
  byteRow("SwitchPhase", &TUtdfLaneData::SwitchPhase);
  byteRow("Right Channeled", &TUtdfLaneData::RightChanneled);
  byteRow("Alignment", &TUtdfLaneData::Alignment);
  byteRow("CBD", &TUtdfLaneData::CBD);
  lengthRow("Right Radius", &TUtdfLaneData::RightRadius);
  if (anyGroup([](Group g) { return g.AddLanes > 0 && g.Lanes > 0; }))
    row(name("Add Lanes"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      // No blank flag, so a 0 is sent as a number for every group once the row exists.
      number(c, 0, 0, UtdfOneIfFraction, g.AddLanes);
    });
  if (anyGroup([](Group g) { return g.TurningSpeed > 0 && g.Lanes > 0; }))
    row(name("Turning Speed"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, UtdfSpeedFactor, UtdfBlankWhenZero, MetricDecimals(), g.Lanes > 0 ? g.TurningSpeed : 0);
    });
  if (anyGroup([](Group g) { return g.numDetects > 0 && g.Lanes > 0; }))
    row(name("numDetects"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, 0, UtdfOneIfFraction, g.numDetects);
    });
  // One row per detector k, only for groups with lanes.
  auto detectorRow = [&](const char* rec, auto value, bool isLength) {
    for (int k = 0; k < 6; ++k) {
      // Values past a group's detector count do not bring a row about: with numDetects 2, a
      // position left in DetectPos[2] gives no DetectPos3 row on its own.
      if (!anyGroup([&](Group g) { return value(g, k) > 0 && g.Lanes > 0 && k + 1 <= g.numDetects; })) continue;
      row(name(rec) + QString::number(k + 1), [&](const TUTDFColumnRecord& c, Group g, int, int) {
        if (g.Lanes <= 0) return;
        if (isLength)
          number(c, lengthFactor(), UtdfBlankWhenZero, MetricDecimals(), value(g, k));
        else
          number(c, 0, UtdfBlankWhenZero, UtdfWhole, value(g, k));
      });
    }
  };
  detectorRow("DetectPos", [](Group g, int k) { return double(g.DetectPos[size_t(k)]); }, true);
  detectorRow("DetectSize", [](Group g, int k) { return double(g.DetectSize[size_t(k)]); }, true);
  detectorRow("DetectExtend", [](Group g, int k) { return double(g.DetectExtend[size_t(k)]); }, false);
  detectorRow("DetectType", [](Group g, int k) { return double(g.DetectType[size_t(k)]); }, false);
  // The 1 is part of the name here. Queue and delay have a single field per group and no numbered
  // rows, which is why the reader lists them among the plain records.
  if (anyGroup([](Group g) { return g.DetectQueue1 > 0 && g.Lanes > 0; }))
    row(name("DetectQueue1"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, 0, UtdfOneIfFraction, g.DetectQueue1);
    });
  if (anyGroup([](Group g) { return g.DetectDelay1 > 0 && g.Lanes > 0; }))
    row(name("DetectDelay1"), [&](const TUTDFColumnRecord& c, Group g, int, int) {
      number(c, 0, 0, UtdfOneIfFraction, g.DetectDelay1);
    });
}

}  // namespace wl
