/*
 * Converts an arterial between the program's own model and the fixed-layout binary file of the AAP
 * program. Opening goes from the signature check through readHead, which refuses a bad file before
 * anything is built, to ReadAAPArtery, which fills a diagram window. Writing goes through
 * BuildAAPFile, which starts from the records of a reference file, if there is one, and mostly
 * overwrites just the fields whose values differ, so bytes the model does not hold survive. Reader
 * and writer share the same byte offsets, compass slots and unit factors, so a change to one side
 * must be matched in the other. Splits and offsets are percentages of the cycle in the model, but
 * seconds or percentages in the file.
 */
#include "files/aapfiles.h"

#include "files/diagramfiles.h"
#include "model/capacity.h"
#include "model/cyclechange.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/tables.h"
#include "platform/bytestream.h"
#include "platform/cp1252.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <cstring>

namespace wl {

namespace {

constexpr int FileHelpContext = 77;

// Slots of approaches 0 to 3 by forward direction North, South, East, West.
constexpr int CompassSlots[4][4] = {{0, 1, 3, 2}, {1, 0, 2, 3}, {2, 3, 0, 1}, {3, 2, 1, 0}};
// In compass slot order. The first letters also serve as phase codes: a phase marked with a
// direction letter gives that approach its through and left together.
constexpr const char* DirectionWords[4] = {"North", "South", "East", "West"};
constexpr const char* PhaseTemplates[4] = {"NS52167438", "SN16523874", "EW38745216", "WE74381652"};
// AAP movement position (left 0, through 1, right 2) of our through, left, right.
constexpr int AAPMovement[LaneGroupCount] = {1, 0, 2};

// Indexes into the unit factor tables used by AAPUnits. The two distance values are also compared
// with the user's unit preference when no reference file settles the units.
constexpr uint8_t MetreUnit = 3;
constexpr uint8_t KilometreUnit = 4;
constexpr uint8_t MphUnit = 2;
constexpr uint8_t KmhUnit = 4;

// A direction outside the four compass values falls back to North, so the result can always index
// the four-entry tables.
int directionIndex(int direction) { return direction >= ORNorth && direction <= ORNorth + 3 ? direction - ORNorth : 0; }

// Record r (1-based) starts here in the file.
constexpr int recordStart(int r) { return AAPHeadSize + (r - 1) * AAPRecordSize; }

// Words are stored low byte first. The casts through uint8_t stop a byte of 0x80 or more from
// being sign-extended into the result. There is no bounds check, so callers must have compared the
// length with AAPFileLength.
uint16_t word(const QByteArray& b, int at) {
  return uint16_t(uint8_t(b[at])) | uint16_t(uint16_t(uint8_t(b[at + 1])) << 8);
}
// Fields are packed and may sit at odd offsets, so the bytes are copied rather than read through a
// float pointer. The host's own float layout and byte order are assumed to match the file's.
float single(const QByteArray& b, int at) {
  float f;
  std::memcpy(&f, b.constData() + at, 4);
  return f;
}
void putWord(QByteArray& b, int at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void putSingle(QByteArray& b, int at, float v) { std::memcpy(b.data() + at, &v, 4); }
// Copies exactly the size of the text, with no terminator. The caller pads the text to the field's
// width, otherwise old bytes remain behind it. Embedded zero bytes are copied too.
void putText(QByteArray& b, int at, const QByteArray& text) { std::memcpy(b.data() + at, text.constData(), size_t(text.size())); }
// A value for a word, rounded and clamped, never wrapped.
uint16_t toWord(double v) { return Round<uint16_t>(v); }

// A fixed-width text, blank-padded or cut.
QByteArray fixedText(const QString& text, int width) { return PadRightSpaces(toCp1252(text).left(width), width); }
// Strips trailing blanks and zero bytes, so a zero-filled field reads as an empty name and a
// blank-padded one loses its padding.
QString readText(const QByteArray& b, int at, int width) {
  QByteArray t = b.mid(at, width);
  while (!t.isEmpty() && (t.back() == ' ' || t.back() == '\0')) t.chop(1);
  return fromCp1252(t).left(63);
}

// Gives ten characters for each direction: "North" makes "Northbound", while "East" is first
// padded to " East" and makes " Eastbound".
QByteArray boundText(int dirIndex) { return PadLeftSpaces(DirectionWords[dirIndex], 5) + "bound"; }
// Opposite directions sit in pairs, so flipping the lowest bit swaps 0 with 1 (North, South) and 2
// with 3 (East, West).
int reverseIndex(int dirIndex) { return dirIndex ^ 1; }

// Record 1's street order for a forward direction.
QByteArray streetOrder(int dirIndex) {
  // The result is 35 bytes: two 12-character names, four words and a 3-character code. Written at
  // offset 85 of record 1 it ends at 119, short of the signature text at 124.
  QByteArray b;
  const bool northSouth = dirIndex < 2;
  b += northSouth ? "CROSS STREETARTERY      " : "ARTERY      CROSS STREET";
  const uint16_t words[4] = {uint16_t(northSouth ? 20 : 16), uint16_t(northSouth ? 22 : 18),
                             uint16_t(northSouth ? 16 : 20), uint16_t(northSouth ? 18 : 22)};
  for (uint16_t w : words) {
    b += char(w & 0xFF);
    b += char(w >> 8);
  }
  b += (dirIndex == 0 || dirIndex == 2) ? "FR " : "RF ";
  return b;
}

// Units of the values in the file. The factors turn model units into file units: the writer
// multiplies by them and the reader divides. Percent tells whether splits and offsets are
// percentages of the cycle or seconds.
struct AAPUnits {
  bool Metric = false;
  bool Percent = false;
  double distanceFactor() const { return DistanceUnitFactors[Metric ? MetreUnit : 0]; }
  double speedFactor() const { return SpeedUnitFactors[Metric ? KmhUnit : MphUnit]; }
};

// Timing-plan record of an intersection in the current plan.
IntersectionTimingRecord& planTiming(IntersectionLink* node) {
  // A missing timing record is turned into an exception, so callers can use the returned reference
  // without a null check.
  IntersectionTimingRecord* t = node->Parameters().Timing(CurrentPlanIndex());
  if (!t) throw StreamError(QStringLiteral("An intersection has no timing record for the current plan."));
  return *t;
}

// What the reader took from the header records, checked.
struct AAPHead {
  AAPUnits Units;
  int Direction = ORNorth;
  int Count = 0;
  double Cycle = 0;
  double SplitFactor = 1;
  bool TimeSpace = false;
  bool VolumesAsIs = false;
};

// Validates in dependency order: the file must be long enough for one intersection before header
// fields are read, and the count must be in range before it is used to work out the full length
// needed. Once this returns, each record up to the last counted intersection can be read without
// running off the end.
AAPHead readHead(const QByteArray& bytes, const QString& fileName) {
  // Always throws, so the code after a failed check does not run.
  auto refuse = [&](const QString& why) {
    throw StreamError(QStringLiteral("The AAP file\r\t\"%1\"\r%2 It was not imported.").arg(fileName, why));
  };
  if (bytes.size() < AAPFileLength(1)) refuse(QStringLiteral("is too short to be an AAP file."));
  AAPHead h;
  const int r1 = recordStart(1), r2 = recordStart(2), r4 = recordStart(4);
  h.Units.Metric = word(bytes, r1 + 2) == 0xFFFF;
  h.Units.Percent = word(bytes, r1 + 4) == 0xFFFF;
  // The writer stores the orientation minus 3, so 3 is added back here. A code outside the four
  // directions is read as North and does not refuse the file.
  const int code = uint8_t(bytes[r1 + 24]) + 3;
  h.Direction = code >= ORNorth && code <= ORNorth + 3 ? code : ORNorth;
  h.Count = uint8_t(bytes[r2 + 10]);
  if (h.Count < 1 || h.Count > AAPMaxIntersections)
    refuse(QStringLiteral("claims %1 intersections; an AAP file holds 1 to 20.").arg(h.Count));
  if (bytes.size() < AAPFileLength(h.Count))
    refuse(QStringLiteral("is shorter than its %1 intersections need (%2 bytes).").arg(h.Count).arg(AAPFileLength(h.Count)));
  // The file holds two cycle lengths and the reader takes their mean: 80 and 100 seconds give 90.
  // The writer puts the same cycle in both when it has to write them.
  h.Cycle = (double(word(bytes, r4 + 17)) + double(word(bytes, r4 + 19))) / 2;
  // The split factor divides by it; a plan's cycle is never below 1 s.
  if (!(h.Cycle >= 1)) refuse(QStringLiteral("has a cycle length of %1 seconds.").arg(h.Cycle));
  // Multiplying a stored split by this gives a percentage of the cycle. With a 90-second cycle the
  // factor is 1.11, so 45 seconds become 50 percent; splits already in percent keep a factor of 1.
  h.SplitFactor = h.Units.Percent ? 1.0 : 100.0 / h.Cycle;
  h.TimeSpace = bytes[r4 + 36] == 'Y';
  h.VolumesAsIs = bytes[r4 + 47] == 'Y';
  return h;
}

// Start of the phasing slot of intersection k (1-based).
int phasingSlot(int k) { return recordStart(7 + (k - 1) / 10) + 24 * ((k - 1) % 10); }
// Start of intersection k's record.
int intersectionRecord(int k) { return recordStart(9 + k); }

// Each of the three entries takes three bytes, a code letter followed by a split word, with no
// padding between them.
void readPhaseEntries(const QByteArray& b, int at, char codes[3], uint16_t splits[3]) {
  for (int e = 0; e < 3; ++e) {
    codes[e] = b[at + 3 * e];
    splits[e] = word(b, at + 3 * e + 1);
  }
}

}  // namespace

// ---------------------------------------------------------------- padding

QByteArray PadRightWithChar(const QByteArray& text, int width, char c) {
  // Text already at or over the width is returned whole, not cut; a caller that needs a fixed
  // width must cut it first, as fixedText does.
  return text.size() >= width ? text : text + QByteArray(width - text.size(), c);
}
QByteArray PadRightSpaces(const QByteArray& text, int width) { return PadRightWithChar(text, width, ' '); }
QByteArray PadLeftWithChar(const QByteArray& text, int width, char c) {
  return text.size() >= width ? text : QByteArray(width - text.size(), c) + text;
}
QByteArray PadLeftSpaces(const QByteArray& text, int width) { return PadLeftWithChar(text, width, ' '); }

// Masking with 3 keeps the approach inside the table. For an eastbound arterial the approaches 0
// to 3 map to East, West, North and South.
int AAPCompassSlot(int direction, int approach) { return CompassSlots[directionIndex(direction)][approach & 3]; }

// ---------------------------------------------------------------- signature

bool CheckAAPSignature(const QString& fileName, int& version, const QString& suffix, bool quiet) {
  version = 0;
  QFile file(fileName);
  QByteArray head;
  // 138 bytes reach just past the version word at 136. A file that cannot be opened leaves the
  // buffer empty and is reported as not being an AAP file.
  if (file.open(QIODevice::ReadOnly)) head = file.read(138);
  QString text;
  if (head.size() < 138 || head.mid(131, 5) != "AAPEX") {
    text = QStringLiteral("Not an AAP file. ");
  } else {
    version = word(head, 136);
    // Success is silent. On an unsupported version the function returns false but leaves the
    // number in the output, while a file without the signature leaves 0 there.
    if (version < 402) return true;
    text = QStringLiteral("Your version of AAP may not be supported. ");
  }
  if (!quiet) messageDlg(text + suffix, PromptKind::Information, PbOk | PbHelp, 82);
  return false;
}

// ---------------------------------------------------------------- phasing

QByteArray DecodeAAPPhasing(const char codes[3], const uint16_t splits[3], double splitFactor, char sLetter,
                            IntersectionTimingRecord& timing, int s) {
  // The two approaches of a street are neighbours, so s must be 0 for the arterial or 2 for the
  // cross street, and s + 1 is the opposing approach.
  const int o = s + 1;
  ApproachTimingRecord& as = timing.Approaches[s];
  ApproachTimingRecord& ao = timing.Approaches[o];
  // The splits are built up by addition below, so values left from before must be cleared first,
  // including those of movements this function does not fill.
  for (int m = 0; m < MovementCount; ++m) as.Splits[m].Split = ao.Splits[m].Split = 0;
  char e[3];
  double split[3];
  for (int i = 0; i < 3; ++i) {
    char c = codes[i];
    // Reduces the file's letters to a direction-free form: "f" is s's through and left together,
    // "r" the same for the opposing approach, "t" both throughs, and "L", left as it is, both
    // lefts. Any direction letter other than s's own counts as "r".
    if (c == 'N' || c == 'S' || c == 'E' || c == 'W') c = c == sLetter ? 'f' : 'r';
    else if (c == 'F' || c == 'G' || c == 'R' || c == 'T') c = 't';
    e[i] = c;
    split[i] = double(splits[i]) * splitFactor;
  }
  // Neighbouring equal phases are merged, the later pair first, so that three equal codes collapse
  // into the first entry with the sum of the splits. Merging the first two can leave a blank in
  // the middle, which is why tests below look at the third entry as well.
  if (e[1] == e[2]) {
    split[1] += split[2];
    split[2] = 0;
    e[2] = ' ';
  }
  if (e[0] == e[1]) {
    split[0] += split[1];
    split[1] = 0;
    e[1] = ' ';
  }
  QByteArray invalid;
  // The position of the "L" phase decides: as the last phase in use both lefts lag, as the first
  // both lead. The lag test comes first, so a sequence with "L" at both ends is stored as lagging.
  if (e[2] == 'L' || (e[1] == 'L' && e[2] == ' ')) {
    as.LeftTurnPhasing = ao.LeftTurnPhasing = LTPLag;
  } else if (e[0] == 'L') {
    as.LeftTurnPhasing = ao.LeftTurnPhasing = LTPLead;
  } else if (e[0] == 'f') {
    // A phase of its own at the start makes s's left lead. If the opposing approach has such a
    // phase later, as in "f t r", its left lags; without one, as in "f t", it has no protected
    // left.
    as.LeftTurnPhasing = LTPLead;
    ao.LeftTurnPhasing = (e[1] == 'r' || e[2] == 'r') ? LTPLag : LTPNone;
  } else if (e[0] == 'r') {
    ao.LeftTurnPhasing = LTPLead;
    as.LeftTurnPhasing = (e[1] == 'f' || e[2] == 'f') ? LTPLag : LTPNone;
  } else if (e[0] == 't') {
    if (e[1] == ' ') {
      as.LeftTurnPhasing = ao.LeftTurnPhasing = LTPNone;
    } else if (e[1] == 'f') {
      as.LeftTurnPhasing = LTPLag;
      ao.LeftTurnPhasing = LTPNone;
    } else if (e[1] == 'r') {
      ao.LeftTurnPhasing = LTPLag;
      as.LeftTurnPhasing = LTPNone;
    } else {
      // For example "t" followed by "L" and then a further phase fits no left-turn pattern. The
      // original file letter is returned for the message, the left-turn phasing keeps its former
      // values, and the splits are still added up below.
      invalid = QByteArray(1, codes[1]);
    }
  } else {
    invalid = QByteArray(1, codes[0]);
  }
  // Each phase is added to the movements it serves. With s's letter N, a cycle in percent and the
  // codes L 10, N 5, T 35, the lefts get 15 for s and 10 opposing, and the throughs 40 and 35. One
  // approach's left plus the opposing through makes the street's 50 either way.
  for (int i = 0; i < 3; ++i) {
    switch (e[i]) {
      case 'L':
        as.Splits[1].Split += float(split[i]);
        ao.Splits[1].Split += float(split[i]);
        break;
      case 'f':
        as.Splits[0].Split += float(split[i]);
        as.Splits[1].Split += float(split[i]);
        break;
      case 'r':
        ao.Splits[0].Split += float(split[i]);
        ao.Splits[1].Split += float(split[i]);
        break;
      case 't':
        as.Splits[0].Split += float(split[i]);
        ao.Splits[0].Split += float(split[i]);
        break;
      default:
        break;
    }
  }
  for (ApproachTimingRecord* a : {&as, &ao})
    for (SplitEntry& entry : a->Splits) entry.Split = float(WrappedPercent(entry.Split));
  return invalid;
}

// The reverse of DecodeAAPPhasing: picks a phase sequence from the two left-turn settings, adjusts
// it to the actual splits, then derives each phase's length and file letter.
AAPPhaseEntries EncodeAAPPhasing(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, int s, double splitFactor, char sLetter,
                                 char oLetter) {
  // Rows are s's left-turn phasing and columns the opposing one, in the decoder's f, r, t and L
  // notation; rows 4 and 5 repeat 1 and 2. Where both lefts are protected, some letters are just
  // the starting choice, replaced or blanked below once the splits are compared.
  static constexpr const char* Table[6][6] = {
      {"t", "rt", "tr", "rtr", "rt", "tr"},       {"ft", "Ltt", "frr", "Ltr", "Ltt", "frr"},
      {"tf", "rff", "tLL", "rtL", "rff", "tLL"},  {"ftf", "Ltf", "ftL", "LtL", "Ltf", "ftL"},
      {"ft", "Ltt", "frr", "Ltr", "Ltt", "frr"},  {"tf", "rff", "tLL", "rtL", "rff", "tLL"}};
  const int o = s + 1;
  const ApproachTimingRecord& as = timing.Approaches[s];
  const ApproachTimingRecord& ao = timing.Approaches[o];
  // Values above 5 are held at 5 so that they cannot index outside the table.
  const int ps = std::min<int>(as.LeftTurnPhasing, 5), po = std::min<int>(ao.LeftTurnPhasing, 5);
  char e[3] = {' ', ' ', ' '};
  const char* row = Table[ps][po];
  for (int i = 0; i < 3 && row[i]; ++i) e[i] = row[i];
  const double Ls = as.Splits[1].Split, Lo = ao.Splits[1].Split, Ts = as.Splits[0].Split;
  const bool sProtected = ps != LTPNone, oProtected = po != LTPNone;
  if (sProtected && oProtected) {
    // With equal phasing the middle phase goes to the longer left: "Ltt" becomes "Lft" when s's is
    // longer and "Lrt" when the opposing one is. Equal lefts need no such phase, so the last entry
    // is dropped and "Lt" remains.
    if (ps == po) {
      if (Ls != Lo) e[1] = Ls > Lo ? 'f' : 'r';
      else e[2] = ' ';
    } else if (Ls != Ts) {
      // With differing phasing, such as s leading and the other lagging, "frr" becomes "ftr": the
      // throughs run together between the lefts. If s's left is as long as its through, that
      // shared phase would last zero time, and the sequence stays "fr".
      e[1] = 't';
    } else {
      e[2] = ' ';
    }
  }
  // When the lefts run together, the "f" or "r" phase is just the excess of the longer one;
  // otherwise it is the whole left. With lefts of 15 and 10 and s's through at 40, leading lefts
  // give "f" 15 - 10 = 5 and "t" 40 + 10 - 15 = 35, the values the decoder turns back into the
  // same splits.
  const bool bothLead = PhasingLeads(ps) && PhasingLeads(po);
  const bool bothLag = PhasingLags(ps) && PhasingLags(po);
  const bool together = bothLead || bothLag;
  AAPPhaseEntries out;
  for (int i = 0; i < 3; ++i) {
    double split = 0;
    switch (e[i]) {
      case 'L':
        split = ShorterLeadingLeft(arterial, intersection, timing, s);
        break;
      case 'f':
        split = together ? Ls - Lo : Ls;
        break;
      case 'r':
        split = together ? Lo - Ls : Lo;
        break;
      case 't':
        // Lefts that run together take the longer of the two out of the
        // through phase: leading, before it; lagging, after it (the reader
        // gives the "t" phase back as s's through split either way).
        split = !together ? (sProtected ? Ts - Ls : Ts)
                : bothLead ? Ts + Lo - LongerLeadingLeft(arterial, intersection, timing, s)
                           : Ts + Lo - LongerLaggingLeft(arterial, intersection, timing, false, s, 0.0);
        break;
      default:
        break;
    }
    // Turns a percentage back into file units: with an 80-second cycle the factor is 1.25, so 25
    // percent is written as 20 seconds. Unused entries get 0, and toWord holds a negative length
    // at 0.
    out.Splits[i] = e[i] == ' ' ? 0 : toWord(splitFactor > 0 ? split / splitFactor : 0);
    char c = e[i];
    if (c == 'f') {
      c = sLetter;
    } else if (c == 'r') {
      c = oLetter;
    } else if (c == 't') {
      // An unprotected left that has traffic must turn during the through phase, and the letter
      // records which approach has one: F for s, R for the opposing one, G for both, T for
      // neither. The decoder reads the four alike, so this detail is not kept in the model.
      const bool sPermitted = !sProtected && as.Volumes[1].Volume > 0;
      const bool oPermitted = !oProtected && ao.Volumes[1].Volume > 0;
      c = sPermitted && oPermitted ? 'G' : sPermitted ? 'F' : oPermitted ? 'R' : 'T';
    }
    out.Codes[i] = c;
  }
  return out;
}

// ---------------------------------------------------------------- reading

void ReadAAPArtery(const QByteArray& bytes, const QString& fileName, TDiagramForm& window, double& cycle, bool quiet) {
  // Refuses a bad file by throwing before the window is touched. The current plan's cycle is not
  // set here; the caller does that, or rescales afterwards.
  const AAPHead h = readHead(bytes, fileName);
  cycle = h.Cycle;
  const double df = h.Units.distanceFactor(), sf = h.Units.speedFactor();
  const int dirIndex = directionIndex(h.Direction);
  const int plan = CurrentPlanIndex();
  const int r2 = recordStart(2), r3 = recordStart(3);

  ArterialParmRecord& artery = window.ArterialParms();
  artery.Orientation = uint8_t(h.Direction);
  const QString name = readText(bytes, r2 + 12, 15);
  artery.Name.assign(name);
  window.Caption = name;
  // Stored in hundredths: 35 in the file is a factor of 0.35.
  artery.PlatoonDispersionFactor = float(double(word(bytes, r2 + 41)) * 0.01);
  artery.VehicleLength = DefaultPrefs.VehicleLength;
  artery.OffsetReferencePoint = ORPArterialPhaseStart;

  std::vector<IntersectionLink*> nodes;
  for (int k = 1; k <= h.Count; ++k) {
    IntersectionLink* node = InsertIntersection(&window, k, false);
    if (!node) throw StreamError(QStringLiteral("The arterial read from\r\t\"%1\"\rcannot take another intersection.").arg(fileName));
    // A new intersection's link slots name itself: no links.
    nodes.push_back(node);
  }
  // Starts from the file's own flag and can only be switched on below, when data the flow diagram
  // needs turns out to be zero.
  bool timeSpace = h.TimeSpace;
  for (int k = 1; k <= h.Count; ++k) {
    IntersectionLink* node = nodes[size_t(k - 1)];
    IntersectionRecord& r = node->Parameters().Record;
    IntersectionTimingRecord& t = planTiming(node);
    // Record 3 has 27 bytes per intersection. Bytes 19 and 21 hold the forward speed and distance
    // from the previous one, bytes 23 and 25 the reverse speed and distance from the next one.
    const int slot = r3 + 27 * (k - 1);
    r.Name.assign(readText(bytes, slot, 16));
    if (k > 1) {
      // The link to the previous intersection is stored once for each direction; slot - 2 is byte
      // 25 of the previous slot. The model has one distance, so 500 and 520 are read as 510.
      r.Distance = float((double(word(bytes, slot + 21)) + double(word(bytes, slot - 2))) / 2 / df);
      // The reverse speed of the link behind this intersection sits in the previous slot, at its
      // byte 23. The first intersection has no such link and keeps the speed it was created with.
      t.Approaches[1].DesignSpeed = float(double(word(bytes, slot - 4)) / sf);
    }
    // Byte 19 of the next slot, 27 + 19 = 46 from here: the speed at which traffic leaves this
    // intersection forward. The last intersection has no next slot, so it is left out.
    if (k < h.Count) t.Approaches[0].DesignSpeed = float(double(word(bytes, slot + 46)) / sf);

    // Phasing and offset.
    const int ps = phasingSlot(k);
    r.OffsetReferencePoint = ORPArterialPhaseStart;
    t.Offset = float(WrappedPercent(double(word(bytes, ps + 22)) * h.SplitFactor));
    t.AdjustedCycle = 0;
    for (int street = 0; street < 2; ++street) {
      const int s = 2 * street;
      char codes[3];
      uint16_t splits[3];
      readPhaseEntries(bytes, ps + 13 * street, codes, splits);
      // The file names phases by compass letter, so the letter of approach s depends on the
      // arterial's direction. For an eastbound arterial it is E on the arterial and N on the cross
      // street.
      const char letter = DirectionWords[CompassSlots[dirIndex][s]][0];
      const QByteArray invalid = DecodeAAPPhasing(codes, splits, h.SplitFactor, letter, t, s);
      // An unknown code is reported but does not stop the import. The quiet mode is for reading a
      // reference file, where a warning would be about a file the user is not opening.
      if (!invalid.isEmpty() && !quiet)
        messageDlg(QStringLiteral("Invalid phase code \"%1\" in AAP file.").arg(fromCp1252(invalid)), PromptKind::Warning,
                   PbOk | PbHelp, FileHelpContext);
    }

    // Volumes, lanes and saturation flows.
    const int ir = intersectionRecord(k);
    for (int p = 0; p < ApproachCount; ++p) {
      // Approaches are relative to the arterial in the model but in compass order in the file, so
      // each field below is addressed by the slot a, not by p.
      const int a = CompassSlots[dirIndex][p];
      ApproachRecord& ar = r.Approaches[p];
      ApproachTimingRecord& at = t.Approaches[p];
      const double through = word(bytes, ir + 10 * a + 4);
      for (int g = 0; g < LaneGroupCount; ++g) {
        const int m = AAPMovement[g];
        double volume;
        if (h.VolumesAsIs) {
          volume = word(bytes, ir + 128 + 6 * a + 2 * m);
        } else if (g == 0) {
          volume = through;
        } else {
          volume = single(bytes, ir + 10 * a + (g == 1 ? 0 : 6));
          // A turning volume below 1 is a share of the through volume: 0.2 with a through volume
          // of 600 gives 120. Larger values are vehicle counts and are taken as they are.
          if (volume < 1) volume *= through;
        }
        at.Volumes[g].Volume = toWord(volume);
        ar.LaneGroups[g].IdealSaturationFlow = word(bytes, ir + 152 + 6 * a + 2 * m);
        ar.LaneGroups[g].Lanes = word(bytes, ir + 40 + 6 * a + 2 * m);
      }
      ar.DownstreamSaturationFlow =
          toWord(double(ar.LaneGroups[0].Lanes) * double(ar.LaneGroups[0].IdealSaturationFlow));
      ar.RightTurnOnRed = single(bytes, ir + 100 + 8 * a) != 0 ? 1 : 0;
      // Just the cross street: the arterial speeds were taken from the links in record 3.
      if (p >= 2) at.DesignSpeed = float(double(word(bytes, ir + 282 + 4 * a)) / sf);
      // Without saturation flow, or on the arterial without volume or lanes, there is no flow to
      // draw, so the plain time-space diagram is chosen instead of platoon progression.
      if (ar.LaneGroups[0].IdealSaturationFlow == 0) timeSpace = true;
      if (p < 2 && (at.Volumes[0].Volume == 0 || ar.LaneGroups[0].Lanes == 0 || ar.DownstreamSaturationFlow == 0))
        timeSpace = true;
    }
  }

  window.FDiagramParms.DiagramType = timeSpace ? DTTimeSpace : DTPlatoonProgression;
  for (DirectionDisplayRecord& d : window.FArterial.Directions) d.ShowFlow = 1;
  window.FDiagramParms.HScaleUnlocked = 1;
  if (size_t(plan) < window.FTimingPlanLayouts.size()) window.FTimingPlanLayouts[size_t(plan)].AutoVScale = 1;
  // The scales are fitted after the loop above, once the distances are known.
  FitHorizontalScale(window);
  PlaceFirstIntersection(window);
  if (size_t(plan) < window.FTimingPlanLayouts.size())
    FitVerticalScale(window, window.FTimingPlanLayouts[size_t(plan)], cycle);
  // Bands are worked out with the document's plan cycle. It can differ from the file's when the
  // arterial is added to an open document.
  const double planCycle = PlanCycleLength(plan);
  for (IntersectionLink* node = window.FFirstIntersection; node; node = node->Next) {
    IntersectionTimingRecord& t = planTiming(node);
    for (int d = 0; d < 2; ++d) {
      // Direction 0 runs from the first intersection to the last and direction 1 back again, so
      // the intersection where a direction begins has nothing upstream to carry a band from. A
      // band that starts at an intersection is skipped as well.
      if ((d == 0 && node == window.FFirstIntersection) || (d == 1 && node == window.FLastIntersection)) continue;
      if (t.Directions[d].Bands[0].Action == BAStart) continue;
      RecomputeBandOffsets(artery, node->Parameters().Record, t, d, planCycle);
      RecomputeBandWidths(artery, node->Parameters().Record, t, d, planCycle);
    }
  }
}

// ---------------------------------------------------------------- writing

namespace {

// The reference's arterial as our reader sees it, for comparisons.
struct AAPReference {
  // Window points into the document held by Read, so it may be used only as long as Read is alive.
  // Bytes keeps the file itself, from which untouched fields are copied.
  QByteArray Bytes;
  std::unique_ptr<Document> Read;
  TDiagramForm* Window = nullptr;
  AAPHead Head;
  IntersectionLink* node(int k) const { return Window ? IntersectionAt(Window, k) : nullptr; }
};

// Record r of the reference, or a record of zeros.
QByteArray startRecord(const AAPReference* ref, int r) {
  // Working on a copy of the reference record is what preserves fields the model knows nothing
  // about. A zero-filled record tells the caller's defaults where to go.
  if (ref && ref->Bytes.size() >= recordStart(r) + AAPRecordSize) return ref->Bytes.mid(recordStart(r), AAPRecordSize);
  return QByteArray(AAPRecordSize, '\0');
}

// Whether the reference holds our text in the field (trailing blanks aside).
bool sameText(const AAPReference* ref, int at, const QString& ours, int width) {
  // Our text is cut, padded and trimmed as if it had been through the file, so a name longer than
  // the field still counts as unchanged. The offset is from the start of the file, not of the
  // record.
  return ref && readText(ref->Bytes, at, width) == readText(fixedText(ours, width), 0, width);
}

// A missing intersection or timing record gives 0, whereas the matching lookup in the reference
// gives -1. The two therefore never look equal by accident, and the field gets written.
double designSpeed(IntersectionLink* node, int approach) {
  const IntersectionTimingRecord* t = node ? node->Parameters().Timing(CurrentPlanIndex()) : nullptr;
  return t ? t->Approaches[approach].DesignSpeed : 0;
}

}  // namespace

QByteArray BuildAAPFile(TDiagramForm& window, const QByteArray& referenceBytes, const QString& targetName) {
  std::unique_ptr<AAPReference> ref;
  // The reference goes through the same reader as an opened file, so later comparisons are between
  // values that were rounded and converted in the same way. Its own cycle is set as the plan cycle
  // first, because the reader works out bands from that.
  if (!referenceBytes.isEmpty()) {
    try {
      auto r = std::make_unique<AAPReference>();
      r->Bytes = referenceBytes;
      r->Head = readHead(referenceBytes, targetName);
      double cycle = 0;
      r->Read = ReadIntoNewDocument([&] {
        CurrentPlan().CycleLength = float(r->Head.Cycle);
        TDiagramForm* w = CreateArterialFrame(false, false);
        if (!w) throw StreamError(QStringLiteral("No arterial"));
        ReadAAPArtery(referenceBytes, targetName, *w, cycle, true);
        r->Window = w;
      });
      ref = std::move(r);
    } catch (const std::exception&) {
      ref.reset();  // a reference that does not read is no reference
    }
  }
  // The reference's values are held in its own document; its plan is the
  // first there.
  auto refSpeed = [&](IntersectionLink* refNode, int approach) -> double {
    if (!refNode) return -1;
    const IntersectionTimingRecord* t = refNode->Parameters().Timing(0);
    return t ? t->Approaches[approach].DesignSpeed : -1;
  };
  auto refTiming = [&](IntersectionLink* refNode) -> const IntersectionTimingRecord* {
    return refNode ? refNode->Parameters().Timing(0) : nullptr;
  };

  const ArterialParmRecord& artery = window.ArterialParms();
  const int plan = CurrentPlanIndex();
  const double cycle = PlanCycleLength(plan);
  std::vector<IntersectionLink*> nodes;
  for (IntersectionLink* x = window.FFirstIntersection; x; x = x->Next) nodes.push_back(x);
  int n = int(nodes.size());
  bool warnedCapacity = false, warnedCycling = false, warnedPedestrians = false;
  if (n > AAPMaxIntersections) {
    messageDlg(QStringLiteral("Number of intersections exceeds capacity of AAP file. Only first 20 intersections exported."),
               PromptKind::Warning, PbOk | PbHelp, FileHelpContext);
    // Intersections past the limit are dropped from the end of the arterial and the export goes on
    // with the rest.
    warnedCapacity = true;
    n = AAPMaxIntersections;
    nodes.resize(size_t(n));
  }
  (void)warnedCapacity;
  const int orientation = artery.Orientation >= ORNorth && artery.Orientation <= ORNorth + 3 ? artery.Orientation : ORNorth;
  const int dirIndex = directionIndex(orientation);
  AAPUnits units;
  // The reference's units win over the user's preferences, because fields copied unchanged from it
  // are already in those units.
  if (ref) {
    units = ref->Head.Units;
  } else {
    units.Metric = UnitPrefs.DistanceUnit == MetreUnit || UnitPrefs.DistanceUnit == KilometreUnit;
    units.Percent = UnitPrefs.SplitUnit == 0;
  }
  const double df = units.distanceFactor(), sf = units.speedFactor();
  const double splitFactor = units.Percent ? 1.0 : (cycle > 0 ? 100.0 / cycle : 1.0);
  // A different direction changes the direction texts and the street order, which are rewritten
  // together in records 1 and 2.
  const bool directionDiffers = !ref || ref->Head.Direction != orientation;
  const bool volumesAsIs = ref && ref->Head.VolumesAsIs;
  auto speedWord = [&](double mph) { return toWord(mph * sf); };

  QByteArray out;
  // The head is seven bytes: one fixed byte, four zeros and a length word, low byte first. Record
  // 1 follows directly, which puts its signature text at 7 + 124 = 131, where CheckAAPSignature
  // looks for it.
  out += char(253);
  out += QByteArray(4, '\0');
  const uint16_t length = uint16_t(n * AAPRecordSize + 5760);
  out += char(length & 0xFF);
  out += char(length >> 8);

  // Record 1.
  {
    QByteArray b = startRecord(ref.get(), 1);
    if (!ref) {
      b[0] = b[1] = ' ';
      putWord(b, 2, units.Metric ? 0xFFFF : 0);
      putWord(b, 4, units.Percent ? 0xFFFF : 0);
      putText(b, 48, units.Metric ? " Km/H " : " Mph  ");
      putText(b, 54, units.Metric ? "Meters" : " Feet ");
      putText(b, 60, units.Percent ? " % " : "Sec");
      putText(b, 77, fixedText(QFileInfo(targetName).completeBaseName(), 8));
      putText(b, 124, "AAPEX");
      putWord(b, 129, AAPWrittenVersion);
    }
    if (!sameText(ref.get(), recordStart(1) + 8, artery.Name.toQString(), 16)) putText(b, 8, fixedText(artery.Name.toQString(), 16));
    if (directionDiffers) {
      putWord(b, 24, uint16_t(orientation - 3));
      putText(b, 26, boundText(dirIndex));
      putText(b, 36, boundText(reverseIndex(dirIndex)));
      putText(b, 63, PhaseTemplates[dirIndex]);
      putText(b, 85, streetOrder(dirIndex));
    }
    // Written even with a reference, since the number of intersections may have changed. The
    // reader takes its count from record 2.
    putWord(b, 46, uint16_t(n));
    if (n > 0) {
      const double first = designSpeed(nodes.front(), 0), last = designSpeed(nodes.back(), 1);
      // Speeds are written just when they differ from what the reference reads as, so an unchanged
      // one keeps its stored word instead of being rounded again. With fewer intersections in the
      // reference, the lookup gives -1 and the word is written.
      if (!ref || refSpeed(ref->node(1), 0) != first) putWord(b, 73, speedWord(first));
      if (!ref || refSpeed(ref->node(n), 1) != last) putWord(b, 75, speedWord(last));
    }
    out += b;
  }

  // Record 2.
  {
    QByteArray b = startRecord(ref.get(), 2);
    if (!ref) {
      b[27] = ' ';
      b[28] = 'N';
      putSingle(b, 37, 1.0f);
      putSingle(b, 43, 1.2f);
      putWord(b, 47, 85);
      putWord(b, 49, 30);
      putSingle(b, 51, 0.4f);
      b[55] = char(60);
      putSingle(b, 63, 2.0f);
      for (int i = 0; i < 3; ++i) putWord(b, 73 + 2 * i, 5);
      for (int at : {79, 83, 87}) putSingle(b, at, 1.0f);
      for (int at : {97, 101, 105}) putSingle(b, at, 0.95f);
      putText(b, 115, "LLL");
      b[118] = char(8);
      b[119] = char(7);
      putWord(b, 122, 12);
      putWord(b, 124, 11);
      putWord(b, 126, 20);
      putWord(b, 128, 10);
      b[130] = units.Percent ? 'P' : 'S';
    }
    if (directionDiffers) putText(b, 0, boundText(dirIndex));
    b[10] = char(n);
    b[11] = 0;
    if (!sameText(ref.get(), recordStart(2) + 12, artery.Name.toQString(), 15))
      putText(b, 12, fixedText(artery.Name.toQString(), 15));
    if (!ref || ref->Window->ArterialParms().PlatoonDispersionFactor != artery.PlatoonDispersionFactor)
      putWord(b, 41, toWord(double(artery.PlatoonDispersionFactor) * 100));
    if (n > 0) {
      const double first = designSpeed(nodes.front(), 0), last = designSpeed(nodes.back(), 1);
      // One cross-street speed stands for the whole arterial: the mean of both cross approaches at
      // the two end intersections. Speeds of 30, 30, 40 and 40 give 35.
      const double cross = (designSpeed(nodes.front(), 2) + designSpeed(nodes.front(), 3) +
                            designSpeed(nodes.back(), 2) + designSpeed(nodes.back(), 3)) / 4;
      const bool refCrossSame = ref && ref->node(1) && ref->node(n) &&
                                (refSpeed(ref->node(1), 2) + refSpeed(ref->node(1), 3) + refSpeed(ref->node(n), 2) +
                                 refSpeed(ref->node(n), 3)) / 4 == cross;
      if (!ref || refSpeed(ref->node(1), 0) != first) putWord(b, 67, speedWord(first));
      if (!ref || refSpeed(ref->node(n), 1) != last) putWord(b, 69, speedWord(last));
      if (!refCrossSame) putWord(b, 71, speedWord(cross));
    }
    out += b;
  }

  // Record 3: names, speeds and distances.
  {
    QByteArray b = startRecord(ref.get(), 3);
    for (int k = 1; k <= n; ++k) {
      const int slot = 27 * (k - 1);
      IntersectionLink* node = nodes[size_t(k - 1)];
      IntersectionLink* refNode = ref ? ref->node(k) : nullptr;
      const QString name = node->Parameters().Record.Name.toQString();
      if (!refNode || !sameText(ref.get(), recordStart(3) + slot, name, 16)) putText(b, slot, fixedText(name, 16));
      if (!ref) b[slot + 16] = char(k);
      if (k > 1) {
        // The forward speed belongs to the intersection the link leaves, so it comes from the
        // previous node, matching the reader, which takes it from the next slot.
        const double speed = designSpeed(nodes[size_t(k - 2)], 0);
        if (!refNode || refSpeed(ref->node(k - 1), 0) != speed) putWord(b, slot + 19, speedWord(speed));
        const double distance = node->Parameters().Record.Distance;
        if (!refNode || refNode->Parameters().Record.Distance != float(distance))
          putWord(b, slot + 21, toWord(distance * df));
      }
      if (k < n) {
        // The reverse speed and distance of the link ahead belong to the next intersection in the
        // model. The distance is thus written twice, here and in the next slot, and the reader
        // averages the two.
        const double speed = designSpeed(nodes[size_t(k)], 1);
        IntersectionLink* refNext = ref ? ref->node(k + 1) : nullptr;
        if (!refNext || refSpeed(refNext, 1) != speed) putWord(b, slot + 23, speedWord(speed));
        const double distance = nodes[size_t(k)]->Parameters().Record.Distance;
        if (!refNext || refNext->Parameters().Record.Distance != float(distance))
          putWord(b, slot + 25, toWord(distance * df));
      }
    }
    out += b;
  }

  // Record 4: timing.
  {
    QByteArray b = startRecord(ref.get(), 4);
    if (!ref) {
      b[0] = 1;
      b[1] = 0;
      putText(b, 2, QByteArray(15, ' '));
      // The character for offset 36 falls on an N here, and 47 is set to N below. So a file made
      // without a reference reads back with neither the time-space flag nor the as-is volume flag
      // set.
      putText(b, 23, "NNNSNDYNNNYNNN YYNNNNN");
      b[47] = 'N';
    }
    // The reader's cycle is a mean, so a reference with 80 and 100 seconds keeps both numbers as
    // long as the document's cycle is still 90.
    if (!ref || ref->Head.Cycle != cycle) {
      putWord(b, 17, toWord(cycle));
      putWord(b, 19, toWord(cycle));
    }
    out += b;
  }

  // Record 5 and 6.
  {
    QByteArray b = startRecord(ref.get(), 5);
    if (!ref)
      for (int k = 1; k <= n; ++k) putWord(b, 14 * (k - 1), uint16_t(k));
    out += b;
    out += startRecord(ref.get(), 6);
  }

  // Records 7 and 8: phasing and offsets.
  for (int r = 7; r <= 8; ++r) {
    QByteArray b = startRecord(ref.get(), r);
    // Record 7 takes intersections 1 to 10 and record 8 takes 11 to 20. With ten or fewer the loop
    // does not run for record 8, which is still written so that the records after it keep their
    // place.
    for (int k = 10 * (r - 7) + 1; k <= std::min(n, 10 * (r - 6)); ++k) {
      const int slot = 24 * ((k - 1) % 10);
      IntersectionLink* node = nodes[size_t(k - 1)];
      const IntersectionRecord& rec = node->Parameters().Record;
      const IntersectionTimingRecord& t = planTiming(node);
      const IntersectionTimingRecord* rt = ref ? refTiming(ref->node(k)) : nullptr;
      // The warnings appear once per export, not once per intersection, and the export continues
      // with what the format can hold.
      if (t.AdjustedCycle != 0 && !warnedCycling) {
        messageDlg(QStringLiteral("The AAP does not support double- nor half-cycling."), PromptKind::Warning,
                   PbOk | PbHelp, 26);
        warnedCycling = true;
      }
      for (int p = 0; p < ApproachCount && !warnedPedestrians; ++p) {
        if (t.Approaches[p].Splits[3].Split != 0 && (t.Approaches[p].PedestrianPhasing != PPNone ||
                                                     t.Approaches[OppositeApproach[p]].PedestrianPhasing != PPNone)) {
          messageDlg(QStringLiteral("The AAP does not support exclusive pedestrian phases."), PromptKind::Warning,
                     PbOk | PbHelp, 29);
          warnedPedestrians = true;
        }
      }
      for (int street = 0; street < 2; ++street) {
        const int s = 2 * street, o = s + 1;
        // Codes and splits are rewritten for a street only if its phasing or a split changed. The
        // left split counts only for a protected left, since an unprotected one has no phase in
        // the file.
        bool same = rt != nullptr;
        for (int a : {s, o}) {
          if (!same) break;
          const ApproachTimingRecord& x = t.Approaches[a];
          const ApproachTimingRecord& y = rt->Approaches[a];
          same = x.LeftTurnPhasing == y.LeftTurnPhasing && x.Splits[0].Split == y.Splits[0].Split &&
                 (x.LeftTurnPhasing == LTPNone || x.Splits[1].Split == y.Splits[1].Split);
        }
        if (same) continue;
        const char sLetter = DirectionWords[CompassSlots[dirIndex][s]][0];
        const char oLetter = DirectionWords[CompassSlots[dirIndex][o]][0];
        const AAPPhaseEntries e = EncodeAAPPhasing(artery, rec, t, s, splitFactor, sLetter, oLetter);
        for (int i = 0; i < 3; ++i) {
          b[slot + 13 * street + 3 * i] = e.Codes[i];
          putWord(b, slot + 13 * street + 3 * i + 1, e.Splits[i]);
        }
      }
      const double offset = ArterialGreenStartOffset(artery, rec, t, cycle);
      bool offsetSame = false;
      if (rt && ref->Window) {
        IntersectionLink* refNode = ref->node(k);
        const double refOffset = ArterialGreenStartOffset(ref->Window->ArterialParms(), refNode->Parameters().Record,
                                                          *rt, ref->Head.Cycle);
        // Both offsets are computed values, so a small tolerance keeps rounding noise from
        // counting as a change and overwriting the reference's word.
        offsetSame = std::fabs(refOffset - offset) <= 0.02;
      }
      // From percent of the cycle to file units: with a factor of 1.25, an offset of 50 percent is
      // written as 40.
      if (!offsetSame) putWord(b, slot + 22, toWord(offset / splitFactor));
    }
    out += b;
  }

  // Record 9: defaults.
  {
    QByteArray b = startRecord(ref.get(), 9);
    if (!ref) {
      for (int i = 0; i < 8; ++i) putSingle(b, 64 + 4 * i, 0.95f);
      for (int i = 0; i < 4; ++i) {
        putSingle(b, 96 + 8 * i, 2.0f);
        putSingle(b, 100 + 8 * i, 0.0f);
      }
      for (int i = 0; i < 12; ++i) putWord(b, 152 + 2 * i, 1800);
      for (int i = 0; i < 12; ++i) putSingle(b, 176 + 4 * i, 1.0f);
      // The explicit length of 4 is needed: the literal begins with a zero byte, and without a
      // length it would be taken as an empty string.
      for (int i = 0; i < 4; ++i) putText(b, 248 + 4 * i, QByteArray("\0\x0A\0\x14", 4));
      for (int i = 0; i < 4; ++i) putWord(b, 288 + 2 * i, 30);
    }
    out += b;
  }

  // Records 9 + k: the intersections.
  for (int k = 1; k <= n; ++k) {
    IntersectionLink* node = nodes[size_t(k - 1)];
    IntersectionLink* refNode = ref ? ref->node(k) : nullptr;
    // An intersection the reference does not have starts from zeros and the defaults below, so an
    // arterial may grow beyond its reference.
    const bool hasRef = refNode != nullptr && ref->Bytes.size() >= AAPFileLength(k);
    QByteArray b = hasRef ? ref->Bytes.mid(intersectionRecord(k), AAPRecordSize) : QByteArray(AAPRecordSize, '\0');
    if (!hasRef) {
      for (int a = 0; a < 4; ++a) {
        putSingle(b, 64 + 8 * a, 0.95f);
        putSingle(b, 68 + 8 * a, 0.95f);
        putWord(b, 264 + 4 * a, 10);
        putWord(b, 266 + 4 * a, 20);
      }
    }
    const IntersectionRecord& rec = node->Parameters().Record;
    const IntersectionTimingRecord& t = planTiming(node);
    const IntersectionTimingRecord* rt = hasRef ? refTiming(refNode) : nullptr;
    for (int p = 0; p < ApproachCount; ++p) {
      const int a = CompassSlots[dirIndex][p];
      const LaneGroupAssignment groups = AssignLanesToGroups(rec, t, p);
      const SaturationFlows flows = ComputeSaturationFlows(&window, node->Parameters(), t, p, false, false);
      const ApproachTimingRecord& at = t.Approaches[p];
      bool volumesDiffer = !rt;
      for (int g = 0; g < LaneGroupCount && !volumesDiffer; ++g)
        volumesDiffer = rt->Approaches[p].Volumes[g].Volume != at.Volumes[g].Volume;
      // Volumes are compared per lane group, and an unchanged group keeps both of its stored
      // forms.
      if (volumesDiffer) {
        for (int g = 0; g < LaneGroupCount; ++g) {
          if (rt && rt->Approaches[p].Volumes[g].Volume == at.Volumes[g].Volume) continue;
          const int m = AAPMovement[g];
          // The peak-hour factor comes from the reference's own record, with the left at 64 and
          // the other movements at 68, or is 0.95 without a reference.
          const double phf = rt ? double(single(b, (g == 1 ? 64 : 68) + 8 * a)) : 0.95;
          const int lanes = groups.Lanes[size_t(g)];
          const double laneFactor = lanes >= 3 ? 1.1 : lanes == 2 ? 1.05 : 1.0;
          const double volume = at.Volumes[g].Volume;
          double tableValue;
          // Each volume is stored twice, and the as-is flag tells which copy the reader takes.
          // Normally the plain volume goes to the first table and an adjusted one to offset 128:
          // 600 with a factor of 0.95 and two lanes gives 600 / 0.95 * 1.05 = 663. With the flag
          // set, the plain volume goes to 128 and the first table is worked out backwards.
          if (volumesAsIs) {
            putWord(b, 128 + 6 * a + 2 * m, toWord(volume));
            tableValue = laneFactor > 0 ? volume * phf / laneFactor : 0;
          } else {
            putWord(b, 128 + 6 * a + 2 * m, toWord(phf > 0 ? volume / phf * laneFactor : 0));
            tableValue = volume;
          }
          // The through volume is a word, but the turns are floats, because that table also allows
          // them to be shares of the through volume.
          if (g == 0) putWord(b, 10 * a + 4, toWord(tableValue));
          else putSingle(b, 10 * a + (g == 1 ? 0 : 6), float(tableValue));
        }
      }
      if (!rt) putSingle(b, 96 + 8 * a, 2.0f);
      for (int g = 0; g < LaneGroupCount; ++g) {
        const int m = AAPMovement[g];
        const LaneGroupRecord& lg = rec.Approaches[p].LaneGroups[g];
        const LaneGroupRecord* rlg = rt ? &refNode->Parameters().Record.Approaches[p].LaneGroups[g] : nullptr;
        if (!rlg || rlg->Lanes != lg.Lanes) putWord(b, 40 + 6 * a + 2 * m, lg.Lanes);
        // The ideal flow is held as a word and as a float, with the computed flow for the actual
        // conditions beside them; the three are written together so they stay in step.
        if (!rlg || rlg->IdealSaturationFlow != lg.IdealSaturationFlow) {
          putWord(b, 152 + 6 * a + 2 * m, lg.IdealSaturationFlow);
          putSingle(b, 176 + 12 * a + 4 * m, float(lg.IdealSaturationFlow));
          putWord(b, 224 + 6 * a + 2 * m, toWord(flows.Flows[size_t(g)]));
        }
      }
      // Arrival speeds.
      if (p >= 2) {
        if (!rt || rt->Approaches[p].DesignSpeed != at.DesignSpeed) {
          putWord(b, 280 + 4 * a, speedWord(at.DesignSpeed));
          putWord(b, 282 + 4 * a, speedWord(at.DesignSpeed));
        }
      } else if (n > 2) {
        // Traffic arrives on the arterial at the speed set at the intersection upstream: the
        // previous one for direction 0, the next one for direction 1. At the end where a direction
        // begins there is none; the speed is then 0 in a new record, while a reference keeps its
        // own value.
        IntersectionLink* upstream = p == 0 ? (k > 1 ? nodes[size_t(k - 2)] : nullptr) : (k < n ? nodes[size_t(k)] : nullptr);
        const double speed = upstream ? designSpeed(upstream, p) : 0;
        bool write = !rt;
        if (rt && upstream) {
          IntersectionLink* refUpstream = ref->node(p == 0 ? k - 1 : k + 1);
          write = !refUpstream || refSpeed(refUpstream, p) != speed;
        }
        if (write) {
          putWord(b, 280 + 4 * a, speedWord(speed));
          putWord(b, 282 + 4 * a, speedWord(speed));
        }
      }
    }
    out += b;
  }
  return out;
}

bool WriteAAPArtery(const QString& fileName, TDiagramForm* window, const std::function<QString()>& chooseReference) {
  if (!window) return false;
  QString referenceName;
  int version = 0;
  // A valid AAP file already at the target serves as its own reference without asking, so
  // exporting over it keeps the fields the model does not hold.
  if (QFileInfo(fileName).isFile() && CheckAAPSignature(fileName, version, QStringLiteral("Cannot use as reference file."))) {
    referenceName = fileName;
  } else {
    // Asks until there is an answer to act on. No goes on without a reference, and cancelling
    // returns false with nothing written. Choosing no file, or one that fails the signature check,
    // asks again.
    for (;;) {
      const PromptButton answer = messageDlg(QStringLiteral("Use reference file?"), PromptKind::Confirmation,
                                             PbYes | PbNo | PbCancel | PbHelp, 86);
      if (answer == PbNo) break;
      if (answer != PbYes) return false;
      const QString chosen = chooseReference ? chooseReference() : QString();
      if (!chosen.isEmpty() && CheckAAPSignature(chosen, version, QStringLiteral("Cannot use as reference file."))) {
        referenceName = chosen;
        break;
      }
    }
  }
  if (QFileInfo(fileName).fileName().compare(QStringLiteral("AAP.TMP"), Qt::CaseInsensitive) == 0)
    AAPExportNotNeeded() = true;
  QByteArray reference;
  if (!referenceName.isEmpty()) {
    QFile file(referenceName);
    // The reference may be the target file itself, so it is read whole before the target is opened
    // for writing. If it cannot be read the bytes stay empty, which means no reference.
    if (file.open(QIODevice::ReadOnly)) reference = file.readAll();
  }
  const QByteArray bytes = BuildAAPFile(*window, reference, fileName);
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or short
  // write leaves the existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(fileName, file.errorString()));
  return true;
}

// ---------------------------------------------------------------- opening

bool OpenAAPFile(const QString& fileName, bool replace, const std::function<void(std::unique_ptr<Document>)>& swapIn) {
  int version = 0;
  // The check has already told the user why, so there is no second message here.
  if (!CheckAAPSignature(fileName, version, QStringLiteral("File not imported."))) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()),
               PromptKind::Error, PbOk | PbHelp, FileHelpContext);
    return false;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  try {
    // Checked whole before anything is made: a refusal leaves the document
    // as it was.
    const AAPHead head = readHead(bytes, fileName);
    if (replace || IsDocumentEmpty()) {
      // Builds a separate document and swaps it in only when complete. An exception on the way
      // leaves the open document in place. The plan cycle is set before reading, because the
      // reader uses it for the bands.
      std::unique_ptr<Document> read = ReadIntoNewDocument([&] {
        CurrentPlan().CycleLength = float(head.Cycle);
        TDiagramForm* w = CreateArterialFrame(false, false);
        if (!w) throw StreamError(QStringLiteral("No arterial could be made for\r\t\"%1\"").arg(fileName));
        double cycle = 0;
        ReadAAPArtery(bytes, fileName, *w, cycle);
        EqualizeDiagramScales(nullptr);
      });
      // The new document matches the file just read, so it starts with nothing to save or export.
      read->DiagramSaved = read->AAPExported = read->AAPExportNotNeeded = true;
      if (swapIn) swapIn(std::move(read));
      else ReplaceCurrentDocument(std::move(read));
      return true;
    }
    // Added beside the open arterials as one step to undo; scaling the
    // speeds, when the user wants it, is a step of its own after it.
    TDiagramForm* w = nullptr;
    // Stays 1 when the cycles agree. Otherwise the merge step sets it, and it decides after the
    // merge whether rescaled speeds are offered.
    double ratio = 1;
    MergeIntoOpenDocument(
        [&](TDiagramLoadingParser&) {
          w = CreateArterialFrame(false, false);
          if (!w) throw StreamError(QStringLiteral("No arterial could be made for\r\t\"%1\"").arg(fileName));
          double cycle = 0;
          ReadAAPArtery(bytes, fileName, *w, cycle);
          const int plan = CurrentPlanIndex();
          const double documentCycle = PlanCycleLength(plan);
          if (documentCycle > 0 && cycle != documentCycle) {
            // An open document keeps its own cycle and the new arterial is fitted to it. A file
            // with 90 seconds added to a document with 100 gives a ratio of 0.9.
            ratio = cycle / documentCycle;
            SnapAdjustedCycles(w, nullptr, plan, ratio);
            messageDlg(QStringLiteral("Cycle length changed to %1 seconds for \"%2\".")
                           .arg(QString::number(documentCycle, 'f', 1), w->Caption),
                       PromptKind::Warning, PbOk | PbHelp, FileHelpContext);
            RescaleSplitsOfDiagrams(w, nullptr, plan, ratio);
          }
          EqualizeDiagramScales(nullptr);
        },
        QStringLiteral("New Diagram"));
    if (w && ratio != 1) OfferSpeedRescaling(w, nullptr, CurrentPlanIndex(), ratio);
    return true;
  } catch (const StreamError& e) {
    // Only a StreamError becomes a message and a false result; other exceptions pass on to the
    // caller.
    messageDlg(e.message(), PromptKind::Error, PbOk | PbHelp, FileHelpContext);
    return false;
  }
}

}  // namespace wl
