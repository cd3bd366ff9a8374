/*
 * Keeps the trip-log report settings in memory, in the settings store and in configuration blocks,
 * and derives captions, units, decimals and descriptions from one table of column definitions.
 * Restoring reads the options record first and migrates older layouts, then applies the column
 * selections stored by caption, so these win over the positional bytes. Storing writes the options
 * record as it stands, while the configuration block carries it rearranged as version 3 and the
 * reader turns it back. Readers and writers share the one settings object that
 * TTandDSettingsOfApplication returns. Block streams need ascending block ids, because the reading
 * loop stops at the first id that does not rise.
 */
#include "gps/ttanddsettings.h"

#include "model/preferences.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/cp1252.h"
#include "platform/settings.h"
#include "expressions/reportexpressions.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace wl {

namespace {

// The first character is the unit code: 'd' distance, 's' speed, '1' or '2' the below-speed
// threshold put in for %s, blank for none. The second gives the decimals. An entry's position is
// its column number, used by the selection bytes, HasCumulative and the layout conversions, so
// inserting or moving one means changing those too. The tabs and the ": " are what the functions
// below split on.
const char* const ColumnDefinitions[TTandDColumnCount] = {
    " s\tNCT\t: Node Crossing Time",
    " s\tNID\t: Node ID",
    " s\tDir\t: Direction of Travel (NB, SB, EB, or WB)",
    " 0\tTT\t: Travel Time from previous Node (seconds)",
    " 0\tCTT\t: Cumulative Travel Time since beginning of Run (seconds)",
    "d*\tTL\t: Travel Distance from previous Node (%s)",
    "d*\tCTL\t: Cumulative Travel Distance since beginning of Run (%s)",
    "d*\tDL\t: User-specified Design Distance from previous Node (%s)",
    "d*\tCDL\t: Cumulative User-specified Design Distance since beginning of Run (%s)",
    "d*\tDSL\t: Travel Distance to reach Design Speed (%s)",
    " 0\tDelay\t: Delay in Travel Time from previous Node based on user-specified design speed and distance "
    "(seconds) = TT - RT",
    " 0\tCD\t: Cumulative Delay since beginning of Run (seconds) = CTT - CRT",
    " 0\tRT\t: Running Time (seconds) = DL/DS",
    " 0\tCRT\t: Cumulative Running Time (seconds) = cumulation of DL/DS since beginning of Run",
    " 0\tPLSD\t: Delay in Posted Speed Limit Travel Time from previous Node (seconds) = TT - DL/PLS",
    " 0\tCPLSD\t: Cumulative Posted Speed Limit Delay since beginning of Run (seconds)",
    " 0\tMxSD\t: Delay in Maximum-Speed Travel Time from previous Node (seconds) = TT - DL/MxS",
    " 0\tCMxSD\t: Cumulative Maximum-Speed Delay since beginning of Run (seconds)",
    " 0\tStopD\t: Stopped Delay, or Time spent Waiting in Queue while Traveling from previous Node (seconds)",
    " 0\tCStopD\t: Cumulative Stopped Delay since beginning of Run (seconds)",
    "10\tBS1T\t: Time spent Below Speed #1 (%s) while Traveling from previous Node (seconds)",
    "10\tCBS1T\t: Cumulative Time spent Below Speed #1 (%s) since beginning of Run (seconds)",
    "10\tAS1T\t: Free-Flow Travel Time (spent Above Speed #1 (%s)) while Traveling from previous Node (seconds) = "
    "TT - BS1T",
    "10\tCAS1T\t: Cumulative Free-Flow Travel Time (spent Above Speed #1 (%s)) since beginning of Run (seconds) = "
    "CTT - CBS1T",
    "20\tBS2T\t: Time spent Below Speed #2 (%s) while Traveling from previous Node (seconds)",
    "20\tCBS2T\t: Cumulative Time spent Below Speed #2 (%s) since beginning of Run (seconds)",
    "20\tAS2T\t: Free-Flow Travel Time (spent Above Speed #2 (%s)) while Traveling from previous Node (seconds) = "
    "TT - BS2T",
    "20\tCAS2T\t: Cumulative Free-Flow Travel Time (spent Above Speed #2 (%s)) since beginning of Run (seconds) = "
    "CTT - CBS2T",
    "s1\tAS\t: Actual Average Speed from previous Node (%s) = TL/TT",
    "s1\tCAS\t: Cumulative Actual Average Speed since beginning of Run (%s) = CTL/CTT",
    "s1\tDS\t: User-specified Design Speed (%s)",
    "s0\tPLS\t: User-specified Posted Speed Limit (%s)",
    "s1\tMxS\t: Maximum Speed reached in Travel from previous Node (%s)",
    " 0+\tStops\t: Number of Stops in Travel from previous Node",
    " 0+\tCStops\t: Cumulative number of Stops in Run",
    "d*\tTBL\t: Travel Distance to First Blockage (%s) (= TL, if there is no blockage)",
    "d*\tBQL\t: Travel Distance from First Blockage to this Node (%s) = TL - TBL",
    " 0\tTBT\t: Travel Time to First Blockage (seconds) (= TT, if there is no blockage)",
    " 0\tBQT\t: Travel Time from First Blockage to this Node (seconds) = TT - TBT",
    "s1\tTBS\t: Average Speed to First Blockage (%s) = TBL/TBT",
    "s1\tBQS\t: Average Speed from First Blockage to this Node (%s) = BQL/BQT, when applicable",
    "s1\tTBMxS\t: Maximum Speed to First Blockage (%s) (= MxS, if there is no blockage)",
    "s1\tBQMxS\t: Maximum Speed from First Blockage to this Node (%s) (= 0, if there is no blockage)",
    " 1\tGST\t: Time Elapsed from presumed Start of Through Green to Vehicle Startup (seconds) (= 0, if there is "
    "no blockage)",
    " 1\tCGST\t: Cumulative Time Elapsed from presumed Start of Through Green to Vehicle Startup (seconds)",
    " 1\tGCT\t: Time Elapsed from presumed Start of Through Green to this Node Crossing (seconds)",
    " 1\tCGCT\t: Cumulative Time Elapsed from presumed Start of Through Green to this Node Crossing (seconds)",
    "d*\tQDL\t: Travel Distance from Vehicle Startup after last Stop to Node Crossing (%s) (= 0, if there is no "
    "blockage)",
    "d*\tCQDL\t: Cumulative Travel Distance from Vehicle Startup after last Stop to Node Crossing (%s)",
    " 0\tCLN\t: Cumulative Number of Links in Run",
    " 0\tTV\t: Through Volume (vph)",
};

// Quantity numbers, three less than the column numbers. For example 30 is column 33, Stops, and
// its companion 31 is column 34, CStops.
constexpr int HasCumulative[] = {0, 2, 4, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 30, 40, 42, 44};

// Gives these settings a type of their own under which AppSettings() hands them out.
struct TTandDSettingsPart {
  TTandDSettings Settings;
};

// Restoring looks up the same four names that storing writes, so a renamed value would leave
// earlier settings unread.
const QString OptionsValue = QStringLiteral("TravelTimeAndDelayOptions");
const QString AgencyValue = QStringLiteral("AgencyTitle");
const QString KMLValue = QStringLiteral("TripLogKMLOptions");
const QString ColumnsValue = QStringLiteral("TravelTimeAndDelayColumnSelections");

// The value of the key version that holds it (the previous version's when
// this one has none); nullopt when neither does.
std::optional<QByteArray> readStoredValue(const QString& name) {
  // The version is looked up for each value by itself, so one setting may come from an older key
  // while another comes from the current one.
  const auto version = OpenSettingsKeyForValue(QString(), name);
  if (!version) return std::nullopt;
  const auto raw = SettingsStore::readRaw(*version, name, QString());
  if (!raw) return std::nullopt;
  return raw->toByteArray();
}

uint8_t* columns(TTandDOptionsRecord& r) { return r.Columns; }
// A raw view for the migration, which addresses selections by byte offset: column c is byte 64 +
// c, so the last one, column 50, is byte 114.
uint8_t* bytes(TTandDOptionsRecord& r) { return reinterpret_cast<uint8_t*>(&r); }

// Count times size must equal the bytes written after the head, since the reader finds the next
// block by that product.
void writeHead(ByteWriter& out, uint8_t id, uint16_t count, uint32_t size) {
  out.write(ConfigBlockHead{ConfigBlockKind, id, count, size});
}

// The text of a text block: count characters, one per record of `size`.
QByteArray readBlockText(ByteReader& in, const ConfigBlockHead& head) {
  if (head.Size == 1) return in.readByteArray(head.Count);
  QByteArray text;
  for (int i = 0; i < head.Count; ++i) {
    // Records without bytes hold no character to read, so the text stays empty; skipping size - 1
    // would otherwise step backwards.
    if (head.Size == 0) break;
    // Only the first byte of a wider record is kept. With size 2, three records take six bytes and
    // give three characters.
    text.append(in.read<char>());
    in.skip(qint64(head.Size) - 1);
  }
  return text;
}

}  // namespace

std::vector<TKMLSpeedColor> TTandDSettings::DefaultKMLSpeedColors() {
  std::vector<TKMLSpeedColor> colors(4);
  const float limits[4] = {33.33f, 66.67f, 110.0f, 130.0f};
  // TColor keeps red in the lowest byte, so these are red, yellow, green and blue, for limits
  // rising from 33.33 to 130 percent.
  const int32_t values[4] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFF0000};
  for (int i = 0; i < 4; ++i) {
    colors[size_t(i)].Limit = limits[i];
    colors[size_t(i)].Color = values[i];
  }
  return colors;
}

TReportExpressionCollection& UserColumnCollection() { return AppSettings().Part<TReportExpressionCollection>(); }

TTandDSettings& TTandDSettingsOfApplication() { return AppSettings().Part<TTandDSettingsPart>().Settings; }
TTandDOptionsRecord& TTandDOptions() { return TTandDSettingsOfApplication().Options; }

// A column number out of range gives an empty definition, which the functions below turn into an
// empty caption, a blank unit code, 0 decimals and an empty description.
QString TTandDColumnDefinition(int column) {
  return column >= 0 && column < TTandDColumnCount ? QString::fromLatin1(ColumnDefinitions[column]) : QString();
}

QString TTandDColumnCaption(int column) {
  const QString definition = TTandDColumnDefinition(column);
  // Cuts out the text between the first tab and the colon. "NCT\t: Node Crossing Time" has its
  // colon at 4, and truncating to 3 drops the tab as well, leaving "NCT". The captions are also
  // the keys of the stored column selections, so changing a symbol orphans its saved choice.
  QString caption = definition.mid(definition.indexOf(QLatin1Char('\t')) + 1);
  const int colon = caption.indexOf(QLatin1Char(':'));
  if (colon > 0) caption.truncate(colon - 1);
  return caption;
}

QChar TTandDColumnUnitCode(int column) {
  const QString definition = TTandDColumnDefinition(column);
  return definition.isEmpty() ? QChar(' ') : definition[0];
}

int TTandDColumnDecimals(int column, int distanceUnit) {
  const QString definition = TTandDColumnDefinition(column);
  if (definition.size() < 2) return 0;
  // This is the second character; a '1' here means one decimal, while a '1' in first place means
  // the first speed threshold. "d*" gives 4 decimals for distance units 2 and 4 and none for
  // others, "s1" gives 1, and "s0" or " s" gives 0.
  const QChar code = definition[1];
  if (code == QLatin1Char('*')) return distanceUnit == 2 || distanceUnit == 4 ? 4 : 0;
  return code == QLatin1Char('1') ? 1 : 0;
}

QString TTandDColumnDescription(int column) {
  const QString definition = TTandDColumnDefinition(column);
  QString description = definition.mid(definition.indexOf(QStringLiteral(": ")) + 2);
  // Descriptions without a placeholder are returned before the options or units are consulted.
  if (!description.contains(QStringLiteral("%s"))) return description;
  QString unit;
  const TTandDOptionsRecord& o = TTandDOptions();
  switch (TTandDColumnUnitCode(column).toLatin1()) {
    case 'd': unit = DistanceUnitName(0, DistanceUnit()); break;
    case 's': unit = SpeedUnitName(SpeedUnit()); break;
    // For BS1T and its relatives the placeholder takes the threshold speed itself, not a unit
    // name, so the text follows the current option.
    case '1': unit = FormatSpeed(o.BelowSpeed1); break;
    case '2': unit = FormatSpeed(o.BelowSpeed2); break;
    default: break;
  }
  return description.replace(QStringLiteral("%s"), unit);
}

void ListTTandDColumns(QStringList& list, bool fromFourth, const TReportExpressionCollection& userColumns) {
  // Starting at 3 leaves out crossing time, node and direction, which are no quantities; positions
  // then equal quantity numbers instead of column numbers.
  for (int c = fromFourth ? 3 : 0; c < TTandDColumnCount; ++c) list << TTandDColumnCaption(c);
  for (int i = 0; i < userColumns.Count(); ++i) {
    const TReportExpression* e = userColumns.GetExpression(i);
    list << e->Symbol;
    // The extra entry shifts the user columns after it. In the full list the first user column is
    // 51; if its accumulation type is 2, its companion is 52 and the next user column 53.
    if (e->AccumulationType == 2) list << QStringLiteral("C") + e->Symbol;
  }
}

bool TTandDHasCumulative(int q) { return std::find(std::begin(HasCumulative), std::end(HasCumulative), q) != std::end(HasCumulative); }
// These are columns 49 and 50, CLN and TV.
bool TTandDConstantPerLink(int q) { return q == 46 || q == 47; }

// ---- Layouts -----------------------------------------------------------------

void UpgradeTTandDOptions(const TTandDOptionsRecord& source, int storedSize, TTandDOptionsRecord& destination) {
  // Source positions are read from this snapshot, so no copy below can pick up a selection that
  // was already moved, even when both arguments are the same record.
  const TTandDOptionsRecord s = source;  // the source may be the destination
  destination = s;
  // A record already in the current layout is passed on unchanged; rearranging it again would
  // scramble its selections.
  if (s.Version > 5) return;
  uint8_t* d = columns(destination);
  const uint8_t* c = s.Columns;
  auto take = [&](int to, int from, int count) {
    for (int i = 0; i < count; ++i) d[to + i] = c[from + i];
  };
  // The final two columns stood further forward in older layouts, at a place that depends on the
  // version.
  if (s.Version <= 3)
    take(49, 34, 2);
  else if (s.Version == 4)
    take(49, 40, 2);
  else
    take(49, 42, 2);
  // Moves twelve selections to 37-48, from 35 on in records of at most 101 bytes and from 36 on in
  // longer ones. For a version 3 record of 116 bytes only 37-42 keep this result, as the next step
  // replaces 43-48; the order of the two steps therefore matters.
  take(37, storedSize <= 101 ? 35 : 36, 12);
  // A record that the configuration file's writer arranged as version 3 has
  // columns 43-48 at 45-50 (as the writer puts them).
  if (s.Version == 3 && storedSize > 109) take(43, 45, 6);
  take(32, 29, 5);
  take(16, 14, 15);
  if (storedSize <= 109) {
    // Records this short have no selections of their own for PLSD, CPLSD and PLS, so these follow
    // the old choices for Delay, CD and DS.
    d[14] = c[10];
    d[15] = c[11];
    d[31] = c[28];
  } else {
    d[14] = c[42];
    d[15] = c[43];
    d[31] = c[44];
  }
  // Marks the record as converted, so that another call leaves it alone.
  destination.Version = 6;
}

// The exact inverse of the upgrade for a version 3 record of more than 109 bytes. For example
// column 14 goes to place 42 here and comes back from 42 there, and 43-48 go to 45-50 and return.
// A change to one mapping needs the same change in the other.
void DowngradeTTandDOptions(const TTandDOptionsRecord& record, TTandDOptionsRecord& destination) {
  const TTandDOptionsRecord r = record;
  destination = r;
  if (r.Version != 6) return;
  uint8_t* old = columns(destination);
  const uint8_t* c = r.Columns;
  auto put = [&](int to, int from, int count) {
    for (int i = 0; i < count; ++i) old[to + i] = c[from + i];
  };
  put(34, 49, 2);
  put(36, 37, 6);
  put(29, 32, 5);
  put(14, 16, 15);
  // The three posted-speed columns go behind the older ones, at 42-44, where the upgrade looks for
  // them when the stored size exceeds 109.
  old[42] = c[14];
  old[43] = c[15];
  old[44] = c[31];
  put(45, 43, 6);
  destination.Version = 3;
}

// Brings a record up step by step: each version test leaves the record ready for the next, so
// version 0 passes through 1, 2 and 3 and ends at 6 within one call. The order of the tests must
// stay, as each step expects the positions left by the one before.
void MigrateStoredTTandDOptions(TTandDOptionsRecord& r, int storedBytes) {
  uint8_t* b = bytes(r);
  if (storedBytes == 96) {
    std::memmove(b + 69, b + 67, 112 - 67 + 1);
    b[68] = b[69] = 1;
    r.StatisticRows = TSRowStandardDeviation;
    r.DifferenceRows = TDPercent;
  }
  if (r.ColumnCount < 32) {
    // Bytes 113 and 114 are places 49 and 50. The last selection moves up one and the place it
    // leaves is switched on; copying first keeps its value.
    b[114] = b[113];
    b[113] = 1;
  }
  if (r.Version == 0) {
    r.CaptionDates = r.CaptionDays = r.CaptionStartTimes = 1;
    r.Version = 1;
  }
  if (r.Version == 1) {
    r.DifferenceRows = TDPercent;
    r.Version = 2;
  }
  if (r.Version == 2) {
    // Moves bytes 65-112 up by two, to 67-114, which ends exactly at the last selection byte. The
    // ranges overlap, hence memmove. Places 1 and 2 become free and start unselected.
    std::memmove(b + 67, b + 65, 112 - 65 + 1);
    b[65] = b[66] = 0;
    r.Version = 3;
  }
  static const int storedSizes[] = {101, 107, 110};
  // The size is chosen by version, not taken from the stored length: version 3 passes 101, version
  // 4 passes 107 and version 5 passes 110. That keeps the rule for version 3 records from
  // configuration files out of play here.
  if (r.Version >= 3 && r.Version <= 5) UpgradeTTandDOptions(r, storedSizes[r.Version - 3], r);
}

// ---- Settings store ------------------------------------------------------------

void RestoreTTandDSettings() {
  TTandDSettings& s = TTandDSettingsOfApplication();
  if (const auto value = readStoredValue(OptionsValue)) {
    // A shorter value fills only the front of the record and the remaining bytes keep their
    // present settings; a longer one is cut at the record's size.
    std::memcpy(&s.Options, value->constData(), std::min<size_t>(size_t(value->size()), sizeof s.Options));
    MigrateStoredTTandDOptions(s.Options, int(value->size()));
  }
  if (const auto version = OpenSettingsKeyForValue(QString(), AgencyValue))
    if (const auto raw = SettingsStore::readRaw(*version, AgencyValue, QString())) s.AgencyTitle = raw->toString();
  if (const auto value = readStoredValue(KMLValue)) {
    // 64 bytes are four bare colour entries of 16 without any block head. Block data cannot be
    // mistaken for it: two heads, n colours and the flag byte make 17 + 16n bytes, which is 81 for
    // four colours and never 64.
    if (value->size() == 64) {
      s.KMLSpeedColors.assign(4, TKMLSpeedColor{});
      std::memcpy(s.KMLSpeedColors.data(), value->constData(), 64);
    } else if (value->size() > 16) {
      ByteReader in(*value);
      try {
        ReadTTandDConfigBlocks(in, (1u << CBKMLSpeedColors) | (1u << CBKMLFlags));
      } catch (const StreamError&) {
        // A damaged value keeps what was read before the damage.
      }
    }
  }
  // Comes after the options record so that selections matched by caption replace those matched by
  // position.
  if (const auto value = readStoredValue(ColumnsValue); value && value->size() > 10) {
    ByteReader in(*value);
    try {
      ReadTTandDConfigBlocks(in, 1u << CBTTandDColumns);
    } catch (const StreamError&) {
    }
  }
}

void StoreTTandDSettings() {
  TTandDSettings& s = TTandDSettingsOfApplication();
  // Recorded before writing, because the migration takes a count below 32 for an old record and
  // would shift its last selection.
  s.Options.ColumnCount = TTandDColumnCount;
  SettingsStore::writeRecord(OptionsValue, s.Options);
  SettingsStore::writeString(AgencyValue, s.AgencyTitle);
  QByteArray kml;
  ByteWriter kmlOut(kml);
  WriteKMLOptionsBlocks(kmlOut);
  if (!kml.isEmpty()) SettingsStore::writeBinary(KMLValue, kml);
  QByteArray selections;
  ByteWriter selectionsOut(selections);
  WriteTTandDColumnsBlock(selectionsOut);
  if (!selections.isEmpty()) SettingsStore::writeBinary(ColumnsValue, selections);
}

// ---- Configuration blocks -----------------------------------------------------

void WriteTTandDOptionsBlock(ByteWriter& out) {
  // Written in the version 3 arrangement but at the full 116 bytes; that size is what tells the
  // upgrade where the added columns are.
  TTandDOptionsRecord older;
  DowngradeTTandDOptions(TTandDOptions(), older);
  writeHead(out, CBTTandDOptions, 1, sizeof older);
  out.write(older);
}

void ReadTTandDOptionsBlock(ByteReader& in, const ConfigBlockHead& head) {
  if (head.Count == 0) return;
  TTandDOptionsRecord& r = TTandDOptions();
  // Starting from the current options lets a shorter stored record leave the fields beyond its end
  // as they are.
  TTandDOptionsRecord stored = r;
  in.readRecord(stored, head.Size);
  // The block's own record size decides the positions here, unlike the fixed sizes used for the
  // settings store.
  UpgradeTTandDOptions(stored, int(head.Size), r);
}

void WriteTTandDColumnsBlock(ByteWriter& out) {
  QByteArray text;
  for (int c = 0; c < TTandDColumnCount; ++c)
    text += TTandDColumnCaption(c).toLatin1() + (TTandDOptions().Columns[c] ? "=True\r\n" : "=False\r\n");
  // One line such as "TT=True" per column; 51 short lines stay far below the 16-bit count.
  writeHead(out, CBTTandDColumns, uint16_t(text.size()), 1);
  out.writeByteArray(text);
}

void ReadTTandDColumnsBlock(ByteReader& in, const ConfigBlockHead& head) {
  if (head.Count == 0) return;
  const QString text = QString::fromLatin1(readBlockText(in, head));
  QHash<QString, QString> values;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts)) {
    const int eq = line.indexOf(QLatin1Char('='));
    // The first of several lines with the same name counts, and a line without a name before '='
    // is passed over. Names are compared exactly, including case and blanks.
    if (eq > 0 && !values.contains(line.left(eq))) values.insert(line.left(eq), line.mid(eq + 1));
  }
  for (int c = 0; c < TTandDColumnCount; ++c) {
    const QString caption = TTandDColumnCaption(c);
    const auto it = values.constFind(caption);
    bool ok = it != values.constEnd();
    bool value = false;
    if (ok) {
      const QString v = it->trimmed();
      if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        value = true;
      else if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        value = false;
      else
        value = v.toInt(&ok) != 0;
    }
    // Older installations list fewer columns: a caption that is not there
    // leaves its selection as it is.
    if (it == values.constEnd()) continue;
    // Columns are applied in table order, so those before the faulty one have already been changed
    // when this throws.
    if (!ok)
      throw StreamError(QStringLiteral("\"%1\" is not a valid Boolean value (report column \"%2\").").arg(*it, caption),
                        in.pos());
    TTandDOptions().Columns[c] = value ? 1 : 0;
  }
}

void WriteAgencyTitleBlock(ByteWriter& out) {
  QByteArray text = toCp1252(TTandDSettingsOfApplication().AgencyTitle);
  // A text block counts its characters in 16 bits.
  if (text.size() > 0xFFFF) text.truncate(0xFFFF);
  writeHead(out, CBAgencyTitle, uint16_t(text.size()), 1);
  out.writeByteArray(text);
}

void ReadAgencyTitleBlock(ByteReader& in, const ConfigBlockHead& head) {
  // A count of zero is not passed over as in the column reader: an empty block sets an empty
  // title.
  TTandDSettingsOfApplication().AgencyTitle = fromCp1252(readBlockText(in, head));
}

void WriteKMLOptionsBlocks(ByteWriter& out) {
  const TTandDSettings& s = TTandDSettingsOfApplication();
  const size_t count = std::min<size_t>(s.KMLSpeedColors.size(), 0xFFFF);
  // The colours, block 24, must precede the flags, block 25, or the reading loop would stop before
  // the second.
  writeHead(out, CBKMLSpeedColors, uint16_t(count), sizeof(TKMLSpeedColor));
  out.writeBytes(s.KMLSpeedColors.data(), qint64(count * sizeof(TKMLSpeedColor)));
  writeHead(out, CBKMLFlags, 1, 1);
  out.write(s.KMLFlags);
}

void ReadKMLSpeedColorsBlock(ByteReader& in, const ConfigBlockHead& head) {
  if (head.Count == 0) return;
  // Filled apart from the settings, so a read that throws leaves the present colours in place.
  std::vector<TKMLSpeedColor> colors(head.Count);
  if (head.Size == sizeof(TKMLSpeedColor)) {
    in.readBytes(colors.data(), qint64(colors.size() * sizeof(TKMLSpeedColor)));
  } else {
    // Every entry zeroed, then filled from the smaller of its stored and
    // its known size.
    for (TKMLSpeedColor& c : colors) {
      std::memset(&c, 0, sizeof c);
      in.readRecord(c, head.Size);
    }
  }
  TTandDSettingsOfApplication().KMLSpeedColors = std::move(colors);
}

void ReadKMLFlagsBlock(ByteReader& in, const ConfigBlockHead& head) {
  if (head.Count > 0 && head.Size > 0) TTandDSettingsOfApplication().KMLFlags = in.read<uint8_t>();
}

// Walks the stream head by head, hands wanted blocks to their readers and steps over the rest. It
// ends quietly at a head of another kind or an id that does not rise, and a reader's exception
// passes through to the caller.
uint32_t ReadTTandDConfigBlocks(ByteReader& in, uint32_t wanted) {
  uint32_t read = 0;
  // One below the lowest id, so that a block with id 0 would be accepted first.
  int previous = -1;
  while (in.remaining() >= qint64(sizeof(ConfigBlockHead))) {
    const auto head = in.read<ConfigBlockHead>();
    if (head.Kind != ConfigBlockKind || int(head.Subkind) <= previous) break;
    previous = head.Subkind;
    const qint64 start = in.pos();
    // Multiplied in 64 bits, as a 16-bit count times a 32-bit size can exceed 32 bits.
    const qint64 length = qint64(head.Count) * qint64(head.Size);
    if (length > in.remaining())
      throw StreamError(QStringLiteral("The configuration block %1 at byte %2 claims %3 bytes, but only %4 remain.")
                            .arg(head.Subkind)
                            .arg(start - 8)
                            .arg(length)
                            .arg(in.remaining()),
                        start - 8);
    // The id is tested before the shift, since shifting a 32-bit value by 32 or more is undefined.
    if (head.Subkind < 32 && (wanted & (1u << head.Subkind))) {
      switch (head.Subkind) {
        case CBTTandDOptions: ReadTTandDOptionsBlock(in, head); break;
        case CBTTandDColumns: ReadTTandDColumnsBlock(in, head); break;
        case CBAgencyTitle: ReadAgencyTitleBlock(in, head); break;
        case CBKMLSpeedColors: ReadKMLSpeedColorsBlock(in, head); break;
        case CBKMLFlags: ReadKMLFlagsBlock(in, head); break;
        default: break;
      }
      // A block counts as read only if its reader consumed data, so one with a count of zero is
      // not reported.
      if (in.pos() > start) read |= 1u << head.Subkind;
    }
    // Moves past unwanted blocks and past data a reader left over, such as bytes after the first
    // flag byte, so the next head is found at the right place.
    if (in.pos() < start + length) in.seek(start + length);
  }
  return read;
}

}  // namespace wl
