/*
 * Converts between the text rows of the UTDF layout tables and the Layout data of a node: its
 * type, coordinates and names, and one link per direction. One column set, built in the
 * constructor, serves the separate file as well as the node and link sections of the combined
 * file; the column positions select which columns take part. PrepareColumnsForWriting therefore
 * has to set them for a section before WriteNodeCells runs for it. On reading, the record name
 * cell decides whether a row is taken as a link record or as a node row. Neighbour ids and
 * upstream ids describe the same connections seen from opposite directions, so each is derived
 * from the other.
 */
#include "utdf/utdflayout.h"


namespace wl {

namespace {

// The values double as indexes into LinkRecordNames, and plain casts convert between the two. A
// new record has to go at the same place in both lists, or rows would be read into and written
// from the wrong field.
enum class Link : uint8_t {
  UpId, Lanes, Name, Distance, Speed, Time, Grade, Median, Offset, TWLTL, CrosswalkWidth, MandatoryDistance,
  MandatoryDistance2, PositioningDistance, PositioningDistance2, CurvePtX, CurvePtY, CurvePtZ
};

// In the order in which the rows are written.
const char* const LinkRecordNames[] = {
    "Up ID", "Lanes", "Name", "Distance", "Speed", "Time", "Grade", "Median", "Offset", "TWLTL", "Crosswalk Width",
    "Mandatory Distance", "Mandatory Distance2", "Positioning Distance", "Positioning Distance2", "Curve Pt X",
    "Curve Pt Y", "Curve Pt Z"};
constexpr int LinkRecordCount = int(sizeof LinkRecordNames / sizeof LinkRecordNames[0]);

// Maps a record name to its index in the enum. The table is built on the first call and shared by
// all later ones.
const UtdfRecordNames& linkRecords() {
  static const UtdfRecordNames names = [] {
    std::vector<std::pair<const char*, int>> list;
    for (int i = 0; i < LinkRecordCount; ++i) list.emplace_back(LinkRecordNames[i], i);
    return UtdfRecordNames(list);
  }();
  return names;
}

// The Single of a link record, or nullptr for the others.
float* linkSingle(TUtdfLinkData& l, Link rec) {
  // UpId, Lanes, Name and TWLTL are not Singles and give nullptr. Callers dereference the result
  // unchecked, so they must handle these four in cases of their own first.
  switch (rec) {
    case Link::Distance: return &l.Distance;
    case Link::Speed: return &l.Speed;
    case Link::Time: return &l.Time;
    case Link::Grade: return &l.Grade;
    case Link::Median: return &l.Median;
    case Link::Offset: return &l.Offset;
    case Link::CrosswalkWidth: return &l.CrosswalkWidth;
    case Link::MandatoryDistance: return &l.MandatoryDistance;
    case Link::MandatoryDistance2: return &l.MandatoryDistance2;
    case Link::PositioningDistance: return &l.PositioningDistance;
    case Link::PositioningDistance2: return &l.PositioningDistance2;
    case Link::CurvePtX: return &l.CurvePtX;
    case Link::CurvePtY: return &l.CurvePtY;
    case Link::CurvePtZ: return &l.CurvePtZ;
    default: return nullptr;
  }
}

// Tells ParseDataRow which records to scale by the length factor. Speed has its own factor, while
// Time, Grade and Offset are read unscaled.
bool isLength(Link rec) {
  switch (rec) {
    case Link::Distance:
    case Link::Median:
    case Link::CrosswalkWidth:
    case Link::MandatoryDistance:
    case Link::MandatoryDistance2:
    case Link::PositioningDistance:
    case Link::PositioningDistance2:
    case Link::CurvePtX:
    case Link::CurvePtY:
    case Link::CurvePtZ: return true;
    default: return false;
  }
}

}  // namespace

TUtdfLayoutTable::TUtdfLayoutTable(TUtdfExchange& exchange) : TUtdfBasicTable(exchange) {
  FileSuffix = QStringLiteral("_Layout");
  NameSlot = UtdfLayoutSlot;
  DefineColumns();
  ClearColumnPositions();
}

// The order of the calls matters: PrepareColumnsForWriting switches off whole index ranges, from
// Type to Latitude and from Longitude to the end. A column added in between falls into those
// ranges too.
void TUtdfLayoutTable::DefineColumns() {
  Columns[0].Width = 6;  // "IntID"
  type_ = AddColumn(QStringLiteral("Type"), 5);
  x_ = AddColumn(QStringLiteral("X"), 10);
  y_ = AddColumn(QStringLiteral("Y"), 10);
  z_ = AddColumn(QStringLiteral("Z"), 10, 2);
  intName_ = AddColumn(QStringLiteral("IntName"), 5);
  description_ = AddColumn(QStringLiteral("Description"), 5, 2);
  cbd_ = AddColumn(QStringLiteral("CBD"), 5, 2);
  longitude_ = AddColumn(QStringLiteral("Longitude"), 10, 1);
  latitude_ = AddColumn(QStringLiteral("Latitude"), 10, 1);
  recordName_ = AddColumn(QStringLiteral("RecordName"), 5, 2);
  for (int d = 0; d < UtdfDirectionCount; ++d) {
    const QString word = QString::fromLatin1(UtdfDirectionNames[d]);
    neighbourId_[d] = AddColumn(word + QStringLiteral("ID"), 5);
    neighbourName_[d] = AddColumn(word + QStringLiteral("Name"), 5, 1);
  }
  for (int d = 0; d < UtdfDirectionCount; ++d) {
    QString word = QString::fromLatin1(UtdfDirectionNames[d]);
    // A one-letter direction gets a B in the link heading, so N would become NB, while longer
    // names stay as they are. The neighbour columns above use the bare word, as in NID.
    if (word.size() == 1) word += u'B';
    link_[d] = AddColumn(word, 5, 2);
  }
  for (int d = 0; d < UtdfDirectionCount; ++d)
    for (int c : {neighbourId_[d], neighbourName_[d], link_[d]}) {
      // All three columns of a direction carry the same direction and movement 0, so these fields
      // alone do not tell a link column from the neighbour columns.
      Columns[size_t(c)].IsMovement = true;
      Columns[size_t(c)].Direction = uint8_t(d);
      Columns[size_t(c)].Movement = 0;
    }
}

// Returns false at the heading line, recognised by IntID in any letter case, and true for every
// line before it.
bool TUtdfLayoutTable::ScanPreambleLine(const QString& line) {
  return !line.contains(QLatin1String("IntID"), Qt::CaseInsensitive);
}

// Starts from the positions set by the base class and then adjusts them for the section. Position
// 0 takes a column out of the row.
void TUtdfLayoutTable::PrepareColumnsForWriting(int section) {
  TUtdfBasicTable::PrepareColumnsForWriting(section);
  Columns[0].Position = 1;
  Columns[size_t(type_)].Position = 2;
  // The match is on the end of the heading, so IntName goes as well as the neighbour names.
  if (FixedWidth)
    for (TUTDFColumnRecord& c : Columns)
      if (c.Name.endsWith(QLatin1String("Name"))) c.Position = 0;
  if (Exchange.UtdfCombinedFormat) {
    // A node row of the combined file ends before Longitude: coordinates in degrees, the record
    // name and all direction columns are dropped, and links get their own section.
    if (section == 0) {
      Columns[size_t(intName_)].Position = 0;
      for (size_t c = size_t(longitude_); c < Columns.size(); ++c) Columns[c].Position = 0;
    } else {
      // A link row keeps just the record name, IntID and the link columns. This range also covers
      // IntName, Description and CBD.
      for (int c = type_; c <= latitude_; ++c) Columns[size_t(c)].Position = 0;
      for (int d = 0; d < UtdfDirectionCount; ++d) {
        Columns[size_t(neighbourId_[d])].Position = 0;
        Columns[size_t(neighbourName_[d])].Position = 0;
      }
      // IntID was put at position 1 above, so the swap makes RecordName the first column and moves
      // IntID to the place RecordName had.
      std::swap(Columns[size_t(recordName_)].Position, Columns[0].Position);
    }
  }
  // Has to come after the last position change, since writeLinkRows finds its cells through this
  // index.
  RebuildMovementIndex();
}

QString TUtdfLayoutTable::GetTableTitle(int section) {
  if (!Exchange.UtdfCombinedFormat) return QStringLiteral("Layout Data");
  QString keyword = GetSectionKeyword(section);
  keyword = keyword.mid(1, keyword.size() - 3);  // "[Nodes]" gives "Node"
  return keyword + QStringLiteral(" Data");
}

QString TUtdfLayoutTable::GetSectionKeyword(int section) {
  if (section == 0) return QStringLiteral("[Nodes]");
  if (section == 1) return QStringLiteral("[Links]");
  return {};
}

// Fills the node from one row and handles both row kinds. A null node means the row is ignored.
void TUtdfLayoutTable::ParseDataRow(const QString& line, TUtdfIntersection* node) {
  if (!node) return;
  node->TablesRead |= UtdfReadLayout;
  TUtdfLayoutData& layout = node->Layout;
  const int found = linkRecords().find(TextCellView(line, Columns[size_t(recordName_)]));
  if (found >= 0) {
    const Link rec = Link(found);
    // Recorded separately from the layout flag, and set by the presence of the row, whatever its
    // cells hold.
    if (rec == Link::Distance) node->TablesRead |= UtdfReadLinkDistance;
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      const int index = MovementColumnIndex(d, 0);
      // An index past the end means there is no column for this direction; the link then keeps its
      // present value.
      if (index >= int(Columns.size())) continue;
      const TUTDFColumnRecord& c = Columns[size_t(index)];
      TUtdfLinkData& link = layout.Links[d];
      switch (rec) {
        case Link::UpId:
          link.UpId = ReadIntegerCell(line, c);
          // Traffic on a link comes from the node on the opposite side. If N and S are opposites,
          // an upstream id of 7 under N makes node 7 the neighbour of the S link. writeLinkRows
          // does the reverse.
          layout.Links[UtdfOppositeDirection[d]].NeighbourId = link.UpId;
          break;
        case Link::Lanes: link.Lanes = ReadIntegerCell(line, c); break;
        case Link::Name: {
          // The writer fills an empty name with a blank.
          const QString name = ReadTextCell(line, c);
          link.Name = name.trimmed().isEmpty() ? QString() : name;
          break;
        }
        case Link::TWLTL: link.TWLTL = ReadByteCell(line, c); break;
        default: {
          // A factor of 0 stands for no unit conversion. The dereference below holds because the
          // four records without a Single have their own cases above.
          const double factor = rec == Link::Speed ? UtdfSpeedFactor : isLength(rec) ? UtdfLengthFactor : 0;
          ReadSingleCell(line, c, false, factor, *linkSingle(link, rec));
          break;
        }
      }
    }
    return;
  }
  // Link sections name their records; a row of a section with record names
  // that names no link record is not a node row.
  if (Columns[size_t(recordName_)].Position > 0) return;
  layout.NodeType = ReadByteCell(line, Columns[size_t(type_)]);
  ReadSingleCell(line, Columns[size_t(x_)], false, UtdfLengthFactor, layout.X);
  ReadSingleCell(line, Columns[size_t(y_)], false, UtdfLengthFactor, layout.Y);
  layout.IntName = ReadTextCell(line, Columns[size_t(intName_)]);
  // The two formats differ here: the combined file has extra node fields and leaves neighbours to
  // the link rows, while the separate file names the neighbours in the node row itself.
  if (Exchange.UtdfCombinedFormat) {
    ReadSingleCell(line, Columns[size_t(z_)], false, UtdfLengthFactor, layout.Z);
    layout.Description = ReadTextCell(line, Columns[size_t(description_)]);
    const UtdfNumberCell cbd = ReadNumberCell(line, Columns[size_t(cbd_)]);
    // A missing cell leaves the earlier CBD value in place.
    if (!UtdfIsMissing(cbd.value)) layout.CBD = CellInteger(cbd);
  } else {
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      layout.Links[d].NeighbourId = ReadIntegerCell(line, Columns[size_t(neighbourId_[d])]);
      layout.Links[d].Name = ReadTextCell(line, Columns[size_t(neighbourName_[d])]);
    }
  }
  // Coordinates as read: an empty cell is missing, an absent column 0.
  layout.Longitude = ReadNumberCell(line, Columns[size_t(longitude_)]).value;
  layout.Latitude = ReadNumberCell(line, Columns[size_t(latitude_)]).value;
}

void TUtdfLayoutTable::WriteNodeCells(QStringList& lines, TUtdfIntersection* node, int section) {
  if (!node) return;
  if (section == 1)
    writeLinkRows(lines, *node);
  else
    writeNodeRow(lines, *node);
}

// Offers every node column in turn and leaves the choice to the positions, so the same code serves
// the separate file and the node section.
void TUtdfLayoutTable::writeNodeRow(QStringList& lines, TUtdfIntersection& node) {
  const TUtdfLayoutData& layout = node.Layout;
  QStringList& cells = rowCells_;
  BeginRow(cells, node);
  WriteNumberCell(cells, Columns[size_t(type_)], 0, 0, UtdfWhole, layout.NodeType);
  WriteNumberCell(cells, Columns[size_t(x_)], UtdfLengthFactor, 0, MetricDecimals(), layout.X);
  WriteNumberCell(cells, Columns[size_t(y_)], UtdfLengthFactor, 0, MetricDecimals(), layout.Y);
  WriteNumberCell(cells, Columns[size_t(z_)], UtdfLengthFactor, 0, MetricDecimals(), layout.Z);
  WriteTextCell(cells, Columns[size_t(intName_)], layout.IntName);
  WriteTextCell(cells, Columns[size_t(description_)], layout.Description);
  WriteNumberCell(cells, Columns[size_t(cbd_)], 0, 0, UtdfWhole, layout.CBD);
  WriteNumberCell(cells, Columns[size_t(longitude_)], 0, UtdfCoordinate, UtdfWhole, layout.Longitude);
  WriteNumberCell(cells, Columns[size_t(latitude_)], 0, UtdfCoordinate, UtdfWhole, layout.Latitude);
  for (int d = 0; d < UtdfDirectionCount; ++d) {
    WriteNumberCell(cells, Columns[size_t(neighbourId_[d])], 0, UtdfBlankWhenZero, UtdfWhole,
                    layout.Links[d].NeighbourId);
    WriteTextCell(cells, Columns[size_t(neighbourName_[d])], layout.Links[d].Name);
  }
  EndRow(lines, cells);
}

// Writes up to one row per link record, leaving out records for which no direction has a value to
// show.
void TUtdfLayoutTable::writeLinkRows(QStringList& lines, TUtdfIntersection& node) {
  auto& links = node.Layout.Links;
  // Overwrites the stored upstream ids, so writing changes the node and NeighbourId is what
  // counts. This must precede the loop below, which tests UpId to decide on the first row.
  for (int d = 0; d < UtdfDirectionCount; ++d) links[d].UpId = links[UtdfOppositeDirection[d]].NeighbourId;
  const QString space(1, u' ');
  QStringList& cells = rowCells_;
  for (int r = 0; r < LinkRecordCount; ++r) {
    const Link rec = Link(r);
    bool wanted = false;
    // One direction with a value is enough for the row. With Lanes 2 in one direction and 0 in the
    // others, the row is written and the others are blank.
    for (TUtdfLinkData& l : links) {
      switch (rec) {
        case Link::UpId: wanted = l.UpId > 0; break;
        case Link::Lanes: wanted = l.Lanes > 0; break;
        case Link::Name: wanted = !l.Name.isEmpty(); break;
        case Link::TWLTL: wanted = l.TWLTL != 0; break;
        case Link::CurvePtX:
        case Link::CurvePtY:
        // Zero and negative numbers are valid coordinates, so the test is for a missing value and
        // not for one above 0.
        case Link::CurvePtZ: wanted = !UtdfIsMissing(*linkSingle(l, rec)); break;
        default: wanted = *linkSingle(l, rec) > 0; break;
      }
      if (wanted) break;
    }
    if (!wanted) continue;
    BeginRow(cells, node);
    WriteTextCell(cells, Columns[size_t(recordName_)], QString::fromLatin1(LinkRecordNames[r]));
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      const int index = MovementColumnIndex(d, 0);
      if (index >= int(Columns.size())) continue;
      const TUTDFColumnRecord& c = Columns[size_t(index)];
      TUtdfLinkData& l = links[d];
      switch (rec) {
        case Link::UpId: WriteNumberCell(cells, c, 0, UtdfBlankWhenZero, UtdfWhole, l.UpId); break;
        case Link::Lanes: WriteNumberCell(cells, c, 0, UtdfBlankWhenZero, UtdfWhole, l.Lanes); break;
        case Link::Name: WriteTextCell(cells, c, l.Name.isEmpty() ? space : l.Name); break;
        case Link::Distance:
          WriteNumberCell(cells, c, UtdfLengthFactor, UtdfBlankWhenZero, MetricDecimals(), l.Distance);
          break;
        case Link::Speed:
          WriteNumberCell(cells, c, UtdfSpeedFactor, UtdfBlankWhenZero, MetricDecimals(),
                          l.Speed);
          break;
        case Link::Time: WriteNumberCell(cells, c, 0, UtdfBlankWhenZero, UtdfOneIfFraction, l.Time); break;
        case Link::Grade: WriteNumberCell(cells, c, 0, UtdfBlankWhenZero, UtdfWhole, l.Grade); break;
        case Link::Offset:
          if (l.Offset > 0)
            WriteNumberCell(cells, c, 0, 0, UtdfWhole, l.Offset);
          else
            WriteTextCell(cells, c, space);
          break;
        case Link::TWLTL:
          if (l.TWLTL != 0)
            WriteNumberCell(cells, c, 0, 0, UtdfWhole, l.TWLTL);
          else
            WriteTextCell(cells, c, space);
          break;
        case Link::CurvePtX:
        case Link::CurvePtY:
        case Link::CurvePtZ:
          // No blank for zero here, as a curve point may lie at 0.
          WriteNumberCell(cells, c, UtdfLengthFactor, 0, MetricDecimals(), *linkSingle(l, rec));
          break;
        // The records that arrive here are all ones isLength accepts, so writing uses the same
        // factor as reading. A new record that is not a length needs its own case.
        default: {  // lengths shown only when above 0
          const float v = *linkSingle(l, rec);
          if (v > 0)
            WriteNumberCell(cells, c, UtdfLengthFactor, 0, MetricDecimals(), v);
          else
            WriteTextCell(cells, c, space);
          break;
        }
      }
    }
    EndRow(lines, cells);
  }
}

}  // namespace wl
