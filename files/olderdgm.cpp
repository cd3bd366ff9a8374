/*
 * Saves the current timing plan of one diagram or of all in the layouts of versions 10 to 13, and
 * reads versions 0 to 13 into a TFileLoadingParser. Versions 11 to 13 are sequences of fixed
 * blocks, whose byte tables serve both directions through BlockMap. Older files hold records of
 * one size; each is raised step by step to version 10 and then to version 11 blocks, which the
 * same Apply functions take. Repairs that need whole diagrams follow the last record, and the
 * file's one plan is copied to the other plans at the end.
 */
#include "files/olderdgm.h"

#include "files/diagramfiles.h"
#include "model/annotations.h"
#include "model/diagramwindow.h"
#include "model/documentsections.h"
#include "model/lists.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/timingplans.h"
#include "platform/cp1252.h"
#include "model/drivingside.h"
#include "model/linking.h"
#include "model/rings.h"
#include "model/scales.h"
#include "platform/installslots.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace wl {

namespace {

// Sizes of the blocks of versions 11 to 13 (the first of each pair is
// version 11's).
constexpr int HeaderSize = DgmFileHeaderSize;
// Versions 12 and 13 share one size although version 12 leaves some of the bytes unused; the
// version tests in the Map functions decide which bytes carry a field.
int NetworkBlockSize(int version) { return version == 11 ? 12 : 28; }
constexpr int PlanBlockSize = 36;
constexpr int PlacementBlockSize = 20;
int DiagramBlockSize(int version) { return version == 11 ? 196 : 212; }
int SettingsBlockSize(int version) { return version == 11 ? 144 : 160; }
// The sizes must agree with the offsets in the Map functions, which check nothing. An intersection
// has 156 bytes of its own fields, four approaches of 284 bytes (up to 1292) and two sets of bands
// of 48 bytes, which ends version 11 at 1388.
int IntersectionBlockSize(int version) { return version == 11 ? 1388 : 1408; }
// The least an annotation can take up; ReadCount uses it to refuse a count that the rest of the
// file cannot hold.
constexpr int LegacyAnnotationMinimum = int(sizeof(LegacyAnnotationRecord)) + 4;
// 4 bytes of flags, four movements of 32, a 4-byte speed, three lane groups of 48 and 4 closing
// bytes make 284.
constexpr int ApproachBlockSize = 284;
constexpr int LaneRecordSize = 48;
constexpr int MovementBlockSize = 32;
constexpr int BandBlockSize = 48;
// One length byte and 60 characters.
constexpr int StringFieldSize = 61;  // string[60]
constexpr int StringFieldChars = 60;

// Maps the bytes of a fixed block onto the records it carries, one way or
// the other: writing copies record bytes into the (zeroed) block, reading
// copies block bytes over the records. The tables below are written once
// for both directions, so that what is written is what is read.
class BlockMap {
public:
  // The block is held by reference and must outlive the map. For writing it must be zero-filled
  // beforehand, because bytes that no row touches go to the file as they are.
  BlockMap(QByteArray& block, bool writing) : block_(block), writing_(writing) {}
  bool writing() const { return writing_; }
  char* ptr(int offset) { return block_.data() + offset; }

  // Block bytes [at, at + n) <-> record bytes [recordAt, recordAt + n).
  template <typename R>
  void map(int at, R& record, int recordAt, int n) {
    // Copying raw bytes is only defined for trivially copyable records. Rows that give a record
    // position as a plain number depend on the order of the record's members, so moving a member
    // there changes what is stored.
    static_assert(std::is_trivially_copyable_v<R>);
    // Neither side is bounds-checked: `at` + n must stay within the block and recordAt + n within
    // the record.
    char* field = reinterpret_cast<char*>(&record) + recordAt;
    if (writing_)
      std::memcpy(ptr(at), field, size_t(n));
    else
      std::memcpy(field, ptr(at), size_t(n));
  }
  // A string[60] field; a longer text is cut, a stored length byte above 60
  // reads no further than the field.
  template <int N>
  void text(int at, ShortString<N>& s) {
    // The byte at `at` is the length and the characters follow it. Behind a short text the block
    // keeps its zero fill.
    if (writing_) {
      const std::string_view v = s.view();
      const size_t n = std::min<size_t>(v.size(), StringFieldChars);
      block_[at] = char(n);
      std::memcpy(ptr(at + 1), v.data(), n);
    } else {
      const size_t n = std::min<size_t>(uint8_t(block_[at]), StringFieldChars);
      s.assignBytes(std::string_view(ptr(at + 1), n));
    }
  }

private:
  QByteArray& block_;
  bool writing_;
};

// ---------------------------------------------------------------- tables

// Network block.
void MapNetworkBlock(BlockMap& m, int version, NetworkParmRecord& net, NetworkTimingPlanRecord& plan) {
  m.map(0, net, offsetof(NetworkParmRecord, ActiveDiagram), 4);
  // The cycle length stands 4 bytes into the block; readNetwork passes this position on for the
  // error message about a bad cycle.
  m.map(4, plan, offsetof(NetworkTimingPlanRecord, CycleLength), 4);
  m.map(8, plan, offsetof(NetworkTimingPlanRecord, SynchronizeVerticalScales), 1);
  m.map(9, net, offsetof(NetworkParmRecord, SynchronizeHorizontalScales), 1);
  if (version >= 13) {
    m.map(10, net, offsetof(NetworkParmRecord, NetworkViewZoomIndex), 1);
    m.map(11, net, offsetof(NetworkParmRecord, NetworkViewWindowState), 1);
    m.map(12, net, offsetof(NetworkParmRecord, NetworkViewBounds), 16);
  } else if (version == 12 && m.writing()) {
    // Version 12 files carry the bounds, but reading version 12 passes over them, so only the
    // writing direction has this row.
    m.map(12, net, offsetof(NetworkParmRecord, NetworkViewBounds), 16);
  }
}

// Plan block (versions 12 and 13).
void MapPlanBlock(BlockMap& m, int version, NetworkTimingPlanRecord& plan) {
  m.map(0, plan, 148, 4);
  m.map(4, plan, 152, 4);
  m.map(8, plan, offsetof(NetworkTimingPlanRecord, SynchronizedIndication), 1);
  m.map(9, plan, offsetof(NetworkTimingPlanRecord, SynchronizedMovement), 1);
  m.map(10, plan, offsetof(NetworkTimingPlanRecord, SynchronizedDirection), 1);
  // In a version 12 block this byte is written as zero and ignored on reading, so the plan then
  // keeps the value its reset gave it.
  if (version >= 13) m.map(11, plan, offsetof(NetworkTimingPlanRecord, FlowBaseline), 1);
  m.map(12, plan, offsetof(NetworkTimingPlanRecord, SynchronizedIntersection), 4);
  m.map(16, plan, offsetof(NetworkTimingPlanRecord, SynchronizedArtery), 4);
  m.map(20, plan, offsetof(NetworkTimingPlanRecord, CycleRangeLow), 4);
  m.map(24, plan, offsetof(NetworkTimingPlanRecord, CycleRangeHigh), 4);
  m.map(28, plan, offsetof(NetworkTimingPlanRecord, SearchCycleRange), 1);
}

// Placement block.
void MapPlacementBlock(BlockMap& m, DiagramPlacementRecord& p) {
  m.map(0, p, offsetof(DiagramPlacementRecord, Left), 4);
  m.map(4, p, offsetof(DiagramPlacementRecord, Top), 4);
  m.map(8, p, offsetof(DiagramPlacementRecord, Width), 4);
  m.map(12, p, offsetof(DiagramPlacementRecord, Height), 4);
  m.map(16, p, offsetof(DiagramPlacementRecord, WindowState), 1);
}

// Diagram block: the view record, the four label fonts and the layout of the plan.
void MapDiagramBlock(BlockMap& m, int version, DiagramParmRecord& view, LabelFontRecord* fonts,
                     DiagramTimingPlanRecord& layout) {
  m.map(0, view, 0, 1);
  if (version >= 13) m.map(1, view, 1, 1);
  for (int i = 0; i < LabelFontCount; ++i) {
    // Each font takes 40 bytes: the name with its length byte in 32, the size at 32, the style at
    // 36 and three bytes without a field. Font 3 thus covers 124 to 163, just before the next row
    // at 164.
    const int at = 4 + 40 * i;
    m.map(at, fonts[i], offsetof(LabelFontRecord, Name), 32);
    m.map(at + 32, fonts[i], offsetof(LabelFontRecord, Size), 4);
    m.map(at + 36, fonts[i], offsetof(LabelFontRecord, Style), 1);
  }
  m.map(164, view, 2, 1);
  // Fields of the view record and of the plan's layout alternate from here on, which is why one
  // function maps both records.
  m.map(168, layout, offsetof(DiagramTimingPlanRecord, Height), 4);
  m.map(172, view, 4, 4);
  m.map(176, layout, offsetof(DiagramTimingPlanRecord, TopMargin), 4);
  m.map(180, view, 8, 4);
  m.map(184, layout, offsetof(DiagramTimingPlanRecord, VerticalScale), 4);
  m.map(188, view, 12, 4);
  m.map(192, layout, offsetof(DiagramTimingPlanRecord, AutoVScale), 1);
  m.map(193, view, 16, 1);
  m.map(194, view, 17, 1);
}

// Settings block: the arterial's record and its direction display records.
void MapSettingsBlock(BlockMap& m, int version, ArterialBlock& a) {
  ArterialParmRecord& p = a.Parms;
  m.text(0, p.Name);
  m.text(61, p.Notes);
  m.map(122, p, 128, 1);
  m.map(123, p, 129, 1);
  m.map(124, p, 130, 1);
  if (version >= 13) {
    m.map(125, p, 144, 2);
    m.map(127, p, 148, 1);
  }
  m.map(128, p, 132, 4);
  m.map(132, p, 136, 4);
  m.map(136, p, 140, 4);
  // These four bytes end the 144-byte block of version 11. A row beyond them needs a version test,
  // or it would run past the block.
  for (int d = 0; d < 4; ++d) m.map(140 + d, a.Directions[d], 0, 1);
  if (version >= 13) {
    for (int d = 0; d < 4; ++d) m.map(144 + d, a.Directions[d], 1, 1);
    m.map(148, p, 149, 1);
  }
  if (version >= 12) m.map(149, p, 146, 2);
}

// Approach block a: approach record bytes and approach timing bytes.
void MapApproachBlock(BlockMap& m, int at, int version, ApproachRecord& ar, ApproachTimingRecord& at_) {
  m.map(at + 0, at_, 0, 1);
  m.map(at + 1, at_, 1, 1);
  m.map(at + 2, ar, 0, 1);
  m.map(at + 3, ar, 1, 1);
  for (int mv = 0; mv < MovementCount; ++mv) {
    // Movement 3, for example, covers bytes 100 to 131 of the approach. The split and its held
    // flag come from a 6-byte entry of the timing record, the 25 bytes between and after them from
    // the approach record.
    const int b = at + 4 + MovementBlockSize * mv;
    const int movement = int(offsetof(ApproachRecord, Movements)) + int(sizeof(PhaseMovementRecord)) * mv;
    m.map(b, at_, 12 + 6 * mv, 4);
    m.map(b + 4, ar, movement, 24);
    m.map(b + 28, at_, 12 + 6 * mv + 4, 1);
    m.map(b + 29, ar, movement + 24, 1);
  }
  m.map(at + 132, at_, 4, 4);
  for (int k = 0; k < LaneGroupCount; ++k) {
    const int b = at + 136 + LaneRecordSize * k;
    // The plan's part of a lane group lies at 36 + 30k in the timing record and the fixed part in
    // the approach record. Bytes 10, 11, 46 and 47 of the 48 carry nothing.
    const int mr = 36 + 30 * k;
    const int lg = int(offsetof(ApproachRecord, LaneGroups)) + int(sizeof(LaneGroupRecord)) * k;
    m.map(b + 0, at_, mr + 0, 2);
    m.map(b + 2, at_, mr + 2, 2);
    m.map(b + 4, ar, lg + 0, 2);
    m.map(b + 6, ar, lg + 2, 2);
    m.map(b + 8, ar, lg + 12, 1);
    m.map(b + 9, ar, lg + 13, 1);
    m.map(b + 12, at_, mr + 4, 4);
    m.map(b + 16, at_, mr + 8, 4);
    m.map(b + 20, ar, lg + 4, 4);
    m.map(b + 24, at_, mr + 12, 4);
    m.map(b + 28, ar, lg + 8, 4);
    m.map(b + 32, at_, mr + 16, 4);
    m.map(b + 36, at_, mr + 20, 4);
    m.map(b + 40, at_, mr + 24, 4);
    m.map(b + 44, at_, mr + 28, 1);
    m.map(b + 45, ar, lg + 14, 1);
  }
  m.map(at + 280, ar, 8, 2);
  m.map(at + 282, ar, 2, 1);
  if (version >= 13) m.map(at + 283, at_, 2, 1);
}

// Intersection block: the intersection's record and its timing in the plan.
void MapIntersectionBlock(BlockMap& m, int version, IntersectionRecord& r, IntersectionTimingRecord& t) {
  m.text(0, r.Name);
  m.text(61, r.Notes);
  m.map(122, r, offsetof(IntersectionRecord, OffsetReferencePoint), 1);
  m.map(123, t, offsetof(IntersectionTimingRecord, AdjustedCycle), 1);
  m.map(124, r, offsetof(IntersectionRecord, Distance), 4);
  m.map(128, r, offsetof(IntersectionRecord, LayoutX), 4);
  m.map(132, r, offsetof(IntersectionRecord, LayoutY), 4);
  m.map(136, t, offsetof(IntersectionTimingRecord, Offset), 4);
  m.map(140, r, offsetof(IntersectionRecord, IDNumber), 4);
  m.map(144, r, offsetof(IntersectionRecord, LinkSlots), 12);
  for (int a = 0; a < ApproachCount; ++a)
    MapApproachBlock(m, 156 + ApproachBlockSize * a, version, r.Approaches[a], t.Approaches[a]);
  // Each band has a place of 12 bytes, of which nine are used: offset, width and action. The held
  // flags are not stored, so ApplyIntersectionBlock clears them after reading.
  for (int d = 0; d < 2; ++d)
    for (int b = 0; b < 4; ++b) m.map(1292 + BandBlockSize * d + 12 * b, t.Directions[d].Bands[b], 0, 9);
  // Bytes from 1388 on do not exist in a version 11 block. WriteDiagramV11 therefore restates an
  // offset that refers to the cross street before it maps such a block.
  if (version >= 12) m.map(1388, r, offsetof(IntersectionRecord, OffsetReferencesCrossStreet), 1);
  if (version >= 13) {
    m.map(1389, r, offsetof(IntersectionRecord, Orientation), 1);
    m.map(1390, r, offsetof(IntersectionRecord, SectionBoundary), 1);
  }
}

// ---------------------------------------------------------------- writing

QByteArray Cut60(const QString& text) { return toCp1252(text).left(StringFieldChars); }

void WriteDiagramV11(ByteWriter& out, TDiagramForm& w, int version, int plan) {
  DiagramFileHost& host = diagramFileHost();
  const double cycle = PlanCycleLength(plan);

  DiagramPlacementRecord placement{};
  host.fillPlacement(w, placement);
  QByteArray block(PlacementBlockSize, '\0');
  BlockMap pm(block, true);
  MapPlacementBlock(pm, placement);
  out.writeByteArray(block);

  DiagramParmRecord view = w.FDiagramParms;
  // The zoom is worked out from the window's scaling at the moment of saving, and only this copy
  // of the view record receives it.
  view.ZoomIndex = uint8_t(ZoomPercentToScaleIndex(w.ScaleToFit, w.ScalingFactor));
  TLabelFonts fonts = w.FLabelFonts;
  // 31 characters and the length byte fill the 32 bytes of the block. The text goes through a
  // string of its own because the view points into the very name that is being assigned.
  for (LabelFontRecord& f : fonts) f.Name.assignBytes(std::string(f.Name.view().substr(0, 31)));
  // A plan for which the diagram has no layout is written with a default one instead of reading
  // past the array.
  DiagramTimingPlanRecord layout =
      size_t(plan) < w.FTimingPlanLayouts.size() ? w.FTimingPlanLayouts[size_t(plan)] : DiagramTimingPlanRecord{};
  // Values that versions 11 and 12 do not know are replaced in the copies: a type of 2 becomes 0
  // and an AutoVScale of 5 becomes 3.
  if (version < 13) {
    if (view.DiagramType >= 2) view.DiagramType = 0;
    layout.AutoVScale = std::min<uint8_t>(layout.AutoVScale, 3);
  }
  // One buffer serves all blocks: fill gives it the new size and zeroes it. The maps made earlier
  // still refer to it and must not be used again.
  block.fill('\0', DiagramBlockSize(version));
  BlockMap dm(block, true);
  MapDiagramBlock(dm, version, view, fonts.data(), layout);
  out.writeByteArray(block);

  if (version >= 12) {
    std::vector<const TBasicAnnotation*> annotations;
    // Other kinds of annotation have no form in these files. They are dropped before the count is
    // written, so that count and items agree.
    for (const auto& item : w.FAnnotations)
      if (auto* a = dynamic_cast<const TBasicAnnotation*>(item.get())) annotations.push_back(a);
    out.write(uint16_t(std::min<size_t>(annotations.size(), 65535)));
    for (size_t i = 0; i < annotations.size() && i < 65535; ++i) annotations[i]->SaveLegacy(out);
  }

  // The caption and notes of the window replace the texts of the stored record, in a copy, so that
  // saving does not alter the document.
  ArterialBlock settings = w.FArterial;
  settings.Parms.Name.assignBytes(Cut60(w.Caption).toStdString());
  settings.Parms.Notes.assignBytes(Cut60(w.FArterialNotes).toStdString());
  if (version < 13 || settings.Parms.SignalsPerSection < 2) settings.Parms.SignalsPerSection = 10;
  block.fill('\0', SettingsBlockSize(version));
  BlockMap sm(block, true);
  MapSettingsBlock(sm, version, settings);
  out.writeByteArray(block);

  int count = 0;
  for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) ++count;
  // The count is a 16-bit field. The loop below stops at the same limit, or the reader would take
  // surplus blocks for the next diagram.
  out.write(uint16_t(std::min(count, 65535)));
  int written = 0;
  for (IntersectionLink* n = w.FFirstIntersection; n && written < 65535; n = n->Next, ++written) {
    TIntersectionParameters& x = *n->Intersection;
    // Record and timing are copied because the version 11 changes below must not reach the
    // document. An intersection without timing for this plan is written with zeros.
    IntersectionRecord r = x.Record;
    IntersectionTimingRecord t{};
    if (const IntersectionTimingRecord* own = x.Timing(plan)) t = *own;
    if (version == 11) {
      for (ApproachTimingRecord& a : t.Approaches) {
        // Version 11 gets plain lead or lag in place of the split phasings, so that distinction is
        // lost in the file.
        if (a.LeftTurnPhasing == LTPSplitLead) a.LeftTurnPhasing = LTPLead;
        if (a.LeftTurnPhasing == LTPSplitLag) a.LeftTurnPhasing = LTPLag;
      }
      if (r.OffsetReferencesCrossStreet) {
        // The offset is restated as the start of green on this arterial, wrapped into the cycle,
        // with reference point 2. The calculation takes x.Record, which still has the cross-street
        // flag and the old reference; r is changed only afterwards.
        t.Offset = float(WrappedPercent(GreenStartOffsetPercent(w.FArterial.Parms, x.Record, t, false, 0, cycle)));
        r.OffsetReferencePoint = 2;
      }
    }
    block.fill('\0', IntersectionBlockSize(version));
    BlockMap im(block, true);
    MapIntersectionBlock(im, version, r, t);
    out.writeByteArray(block);
    if (version >= 12) {
      const size_t measurements = std::min<size_t>(x.Measurements.size(), 65535);
      out.write(uint16_t(measurements));
      // The measurements are stored as they lie in memory, so the size and member order of the
      // structure are part of the format.
      if (measurements) out.writeBytes(x.Measurements.data(), qint64(measurements * sizeof(GPSPositionMeasurement)));
    }
  }
}

// ---------------------------------------------------------------- reading

// Where the reading stands, for the message of a damaged file.
struct ReadPlace {
  // Both numbers count from 1; 0 means that no such part has been reached, and describe leaves it
  // out. Byte 5000 in the third intersection of diagram 2 reads "byte 5000, diagram 2,
  // intersection 3".
  int Diagram = 0;
  int Intersection = 0;
  QString describe(qint64 at) const {
    QString where = QStringLiteral("byte %1").arg(at);
    if (Diagram > 0) where += QStringLiteral(", diagram %1").arg(Diagram);
    if (Intersection > 0) where += QStringLiteral(", intersection %1").arg(Intersection);
    return where;
  }
};

QByteArray ReadBlock(ByteReader& in, int size, const char* what) {
  // The length is asked for first, with the name of the block, so that a failure can say which
  // block is concerned.
  in.require(size, what);
  return in.readByteArray(size);
}

uint16_t ReadCount(ByteReader& in, qint64 itemSize, const char* what) {
  const qint64 at = in.pos();
  const auto n = in.read<uint16_t>();
  // A damaged count is refused before the caller reserves memory or starts to read. 500
  // intersections of version 11, for instance, need 694000 bytes to follow. For items of varying
  // length itemSize is the smallest possible size.
  if (!in.fits(n, itemSize))
    throw StreamError(QStringLiteral("The file claims %1 %2 at byte %3, but only %4 bytes remain.")
                          .arg(n)
                          .arg(QLatin1String(what))
                          .arg(at)
                          .arg(in.remaining()),
                      at);
  return n;
}

GPSPositionMeasurement ReadMeasurement(ByteReader& in) {
  GPSPositionMeasurement m = in.read<GPSPositionMeasurement>();
  // The name's length byte never reaches past its field.
  m.Name.assignBytes(std::string(m.Name.view()));
  return m;
}

// Puts the blocks of one diagram into the sink's new diagram. mapVersion
// says which fields the blocks carry.
void ApplyDiagramBlocks(TFileLoadingParser& p, int mapVersion, int plan, QByteArray& view, QByteArray& settings) {
  TDiagramTimingPlanRecordArray& layouts = p.GetDiagramTimingPlans();
  // The plan's entry must exist before a reference to it is taken below, since resizing can move
  // the whole array.
  if (layouts.size() <= size_t(plan)) layouts.resize(size_t(plan) + 1);
  LabelFontRecord* fonts = p.LabelRecords();
  BlockMap dm(view, false);
  MapDiagramBlock(dm, mapVersion, p.DiagramViewRecord(), fonts, layouts[size_t(plan)]);
  if (mapVersion < 13) {
    // Programs before version 13 knew two diagram types and up to four
    // cycles of automatic vertical scale: a larger value is damage, taken as
    // the writer of these versions stores it, so that the scale fitted from
    // it is the one a second read fits.
    p.DiagramViewRecord().ShowBothRings = 0;
    if (p.DiagramViewRecord().DiagramType >= 2) p.DiagramViewRecord().DiagramType = 0;
    DiagramTimingPlanRecord& layout = layouts[size_t(plan)];
    layout.AutoVScale = std::min<uint8_t>(layout.AutoVScale, 3);
  }
  // A stored length byte above 31 is cut to the name's field.
  for (int i = 0; i < LabelFontCount; ++i) fonts[i].Name.assignBytes(std::string(fonts[i].Name.view()));

  ArterialBlock& a = p.DiagramSettingsRecord();
  BlockMap sm(settings, false);
  MapSettingsBlock(sm, mapVersion, a);
  if (mapVersion < 13)
    for (DirectionDisplayRecord& d : a.Directions) d.ShowAllClippedBand = 0;
  // Fewer than two signals per section is replaced by 10, the same value WriteDiagramV11 stores in
  // that case.
  if (a.Parms.SignalsPerSection < 2) a.Parms.SignalsPerSection = 10;
  const std::string_view name = a.Parms.Name.view(), notes = a.Parms.Notes.view();
  p.SetDiagramName(QByteArray(name.data(), qsizetype(name.size())));
  p.SetArterialNotes(QByteArray(notes.data(), qsizetype(notes.size())));
}

// Puts an intersection block into a new intersection of the sink, for the plan.
TIntersectionParameters* ApplyIntersectionBlock(TFileLoadingParser& p, int mapVersion, int plan, QByteArray& block) {
  p.StartIntersection();
  // The sink may give no intersection. The block is then mapped into the scratch records, so that
  // the checks run in the same way and the caller gets a null pointer back.
  TIntersectionParameters* x = p.CurrentIntersection();
  IntersectionRecord scratchRecord{};
  IntersectionTimingRecord scratchTiming{};
  // Entries up to the plan are created before the references are taken. New ones start as copies
  // of plan 0's timing, or as zeros when there is none.
  if (x && x->Timings.size() <= size_t(plan))
    x->Timings.resize(size_t(plan) + 1, x->Timings.empty() ? scratchTiming : x->Timings[0]);
  IntersectionRecord& r = x ? x->Record : scratchRecord;
  IntersectionTimingRecord& t = x ? x->Timings[size_t(plan)] : scratchTiming;
  BlockMap im(block, false);
  MapIntersectionBlock(im, mapVersion, r, t);
  // Choices 0 to 6 are known. A larger one falls back to 0, and the flag lets FinishOlderRead
  // report it once for the whole file instead of once per intersection.
  if (t.AdjustedCycle > 6) {
    t.AdjustedCycle = 0;
    p.AdjustedCycleReset = true;
  }
  for (DirectionBandBlock& d : t.Directions)
    for (BandEntry& b : d.Bands) b.OffsetHeld = b.WidthHeld = 0;
  // The posted speed has no place in these blocks and is derived from the design speed.
  for (ApproachTimingRecord& a : t.Approaches) a.PostedSpeed = float(PostedSpeedForDesign(a.DesignSpeed));
  return x;
}

// The network fields of an older file. Replacing, or into an empty
// document: the file's plan becomes the only data of plan 0 and the network
// fields are the file's; beside a document only the cycle question is asked,
// for the current plan. Returns the plan the file's data go to.
int ApplyNetworkBlock(TFileLoadingParser& p, int version, const NetworkParmRecord& net, const NetworkTimingPlanRecord& plan,
                      qint64 cycleAt) {
  const float cycle = plan.CycleLength;
  // Checked before anything in the document changes. The test for a finite number is needed
  // because a NaN would pass the comparison with zero, and the ratio below is built from this
  // value.
  if (!std::isfinite(cycle) || cycle <= 0.0f)
    throw StreamError(QStringLiteral("The cycle length at byte %1 is not a positive number.").arg(cycleAt), cycleAt);
  TNetworkTimingPlanRecordArray& plans = p.GetTimingPlans();
  // There must be at least one plan: plans[0] and the clamp to count - 1 both rely on it.
  const int count = int(plans.size());
  int current = 0;
  if (p.LoadMode() != LMInsert || IsDocumentEmpty()) {
    NetworkParmRecord& target = p.NetworkRecord();
    // Starting from a default record clears the network settings for which the file has no value.
    target = NetworkParmRecord{};
    target.ActiveDiagram = net.ActiveDiagram;
    target.SynchronizeHorizontalScales = net.SynchronizeHorizontalScales;
    if (version >= 13) {
      target.NetworkViewZoomIndex = net.NetworkViewZoomIndex;
      target.NetworkViewWindowState = net.NetworkViewWindowState;
      std::memcpy(target.NetworkViewBounds, net.NetworkViewBounds, sizeof net.NetworkViewBounds);
    }
    // Plan 0 takes over the file's record, so its cycle equals the file's and the question further
    // down does not arise on this path.
    plans[0] = plan;
    if (p.LoadMode() != LMInsert && version >= 13) p.NetworkLoaded();
  } else {
    // Beside an existing document the file's data go to the plan in use; the clamp keeps a number
    // out of range from indexing past the plans.
    current = std::clamp(p.NetworkRecord().CurrentTimingPlan, 0, count - 1);
  }
  p.KeepExistingCycle.assign(size_t(count), true);
  p.CycleRatios.assign(size_t(count), 1.0f);
  NetworkTimingPlanRecord& target = plans[size_t(current)];
  if (target.CycleLength != cycle) {
    const std::string_view name = target.Name.view();
    // A quiet read keeps the document's cycle without asking. Otherwise the answer decides, and
    // "no" gives the document's plan the cycle of the file.
    const bool keep =
        p.Quiet || p.AskKeepExistingCycle(QByteArray(name.data(), qsizetype(name.size())), cycle, target.CycleLength);
    p.KeepExistingCycle[size_t(current)] = keep;
    // The file's cycle over the document's, taken before the latter may be replaced: a file with
    // 90 beside a document with 60 gives 1.5. A document cycle of 0 gives 1 instead of a division
    // by zero.
    p.CycleRatios[size_t(current)] = target.CycleLength > 0 ? float(double(cycle) / target.CycleLength) : 1.0f;
    if (!keep) target.CycleLength = cycle;
  }
  return current;
}

// Reads a file of versions 11 to 13 in one pass, in the order in which it is stored. `place` is
// public because ReadDgmStreamV11 needs it after run has thrown; plan() has its final value once
// the network block is applied.
class V11Reader {
public:
  V11Reader(ByteReader& in, int version, TFileLoadingParser& parser) : in_(in), version_(version), p_(parser) {}

  void run() {
    in_.skip(HeaderSize);
    // The network block decides which plan the file's data go to, and the trip logs and diagrams
    // read afterwards need that number.
    readNetwork();
    if (version_ >= 12) p_.TripLogs().ReadSections(in_, version_, plan_);
    while (!in_.atEnd()) readDiagram();
  }

  int plan() const { return plan_; }
  ReadPlace place;

private:
  void readNetwork() {
    const qint64 at = in_.pos();
    QByteArray network = ReadBlock(in_, NetworkBlockSize(version_), "the network block");
    QByteArray planBlock;
    if (version_ >= 12) planBlock = ReadBlock(in_, PlanBlockSize, "the timing-plan block");
    NetworkParmRecord net{};
    NetworkTimingPlanRecord plan;
    // Fields that these blocks do not carry keep the values of a reset plan.
    ResetTimingPlanRecord(plan);
    BlockMap nm(network, false);
    MapNetworkBlock(nm, version_, net, plan);
    if (version_ >= 12) {
      BlockMap pm(planBlock, false);
      MapPlanBlock(pm, version_, plan);
    } else {
      // Version 11 has no plan block, so this field is set here and the others stay as the reset
      // left them.
      plan.SynchronizedDirection = 4;
    }
    plan_ = ApplyNetworkBlock(p_, version_, net, plan, at + 4);
  }

  void readDiagram() {
    ++place.Diagram;
    // Without this an error in the new diagram would name the last intersection of the one before
    // it.
    place.Intersection = 0;
    // Both blocks are read before the sink is asked for a new diagram, so a failure in them leaves
    // none started.
    QByteArray placement = ReadBlock(in_, PlacementBlockSize, "a diagram's placement");
    QByteArray view = ReadBlock(in_, DiagramBlockSize(version_), "a diagram block");
    p_.StartDiagram();
    DiagramPlacementRecord& pr = p_.PlacementRecord();
    pr = DiagramPlacementRecord{};
    BlockMap pm(placement, false);
    MapPlacementBlock(pm, pr);
    p_.DiagramPlacementLoaded();
    // The annotations stand between the view block and the settings. The view block waits in
    // memory until the settings are read, because ApplyDiagramBlocks takes the two together.
    if (version_ >= 12) readAnnotations();
    QByteArray settings = ReadBlock(in_, SettingsBlockSize(version_), "a diagram's settings");
    ApplyDiagramBlocks(p_, version_, plan_, view, settings);
    const int count = ReadCount(in_, IntersectionBlockSize(version_), "intersections");
    for (int i = 0; i < count; ++i) readIntersection();
  }

  void readAnnotations() {
    TDiagramForm* diagram = p_.CurrentDiagram();
    const int count = ReadCount(in_, LegacyAnnotationMinimum, "annotations");
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<TDiagramAnnotationItem> item = NewDiagramAnnotation(diagram);
      auto* annotation = dynamic_cast<TBasicAnnotation*>(item.get());
      if (!annotation) throw StreamError(QStringLiteral("Internal error: an annotation cannot be read."), in_.pos());
      // Loaded even when there is no diagram to keep it, because an annotation's length is only
      // known by reading it and the next item follows directly.
      annotation->LoadLegacy(in_, version_);
      if (diagram) diagram->FAnnotations.push_back(std::move(item));
    }
  }

  void readIntersection() {
    ++place.Intersection;
    QByteArray block = ReadBlock(in_, IntersectionBlockSize(version_), "an intersection block");
    TIntersectionParameters* x = ApplyIntersectionBlock(p_, version_, plan_, block);
    if (version_ >= 12) {
      const int count = ReadCount(in_, sizeof(GPSPositionMeasurement), "GPS measurements");
      TGPSPositionMeasurementArray measurements;
      // The measurements are read whether or not there is an intersection to hold them, or the
      // next block would start at the wrong byte.
      measurements.reserve(size_t(count));
      for (int i = 0; i < count; ++i) measurements.push_back(ReadMeasurement(in_));
      if (x) x->Measurements = std::move(measurements);
    }
  }

  ByteReader& in_;
  int version_;
  TFileLoadingParser& p_;
  int plan_ = 0;
};

// After a read of an older file: the file's one plan goes to every plan of
// the diagrams it added (the caller copies nothing more), the trip logs are
// kept, and a reset adjusted-cycle choice is reported.
void FinishOlderRead(TFileLoadingParser& parser, int plan, bool tripLogs) {
  // Anything but an insert counts as replacing, for the trip logs too.
  const bool replace = parser.LoadMode() != LMInsert;
  if (tripLogs) parser.TripLogs().CommitRead(replace);
  const int plans = int(parser.GetTimingPlans().size());
  // This copies the data as they stand now. Changes made to the file's plan later would not reach
  // the other plans, so repairs must come before this call.
  if (TDiagramForm* first = parser.FirstLoadedDiagram())
    for (int p = 0; p < plans; ++p)
      if (p != plan) CopyTimingPlanData(plan, p, first);
  parser.FilePlanCount = plans;
  // A quiet read shows no message, but the flag stays set in the parser.
  if (parser.AdjustedCycleReset && !parser.Quiet)
    messageDlg(QStringLiteral("One or more of the intersections use an adjusted cycle length not recognized in this "
                              "version of Meridane.\r\nThese have been reset to the network-wide cycle length."),
               PromptKind::Warning, PbOk | PbHelp, 26);
}

// A StreamError with the place of the read added.
[[noreturn]] void RethrowWithPlace(const StreamError& e, const ReadPlace& place, qint64 at) {
  // The original message is kept in front. The new error carries the position where the stream
  // stood when the read stopped.
  throw StreamError(QStringLiteral("%1 (at %2)").arg(e.message(), place.describe(at)), at);
}

// ---------------------------------------------------------------- version 10 and older

constexpr int V10RecordSize = 288;

// A record of version 10 or older: little-endian fields at byte offsets.
class Record {
public:
  // The zero fill matters: conversion steps set only what they know, and fields new to a layout
  // stay zero.
  explicit Record(int size) : b_(size, '\0') {}
  explicit Record(QByteArray bytes) : b_(std::move(bytes)) {}
  int size() const { return int(b_.size()); }
  const QByteArray& bytes() const { return b_; }
  uint8_t u8(int at) const { return uint8_t(b_[at]); }
  void setU8(int at, unsigned v) { b_[at] = char(v & 0xFF); }
  template <typename T>
  T get(int at) const {
    // Copied bytewise because fields lie at unaligned offsets, such as a float at 241. The bytes
    // are taken in the machine's own order, and `at` plus the size of T must lie within the
    // record.
    T v;
    std::memcpy(&v, b_.constData() + at, sizeof v);
    return v;
  }
  template <typename T>
  void set(int at, T v) {
    std::memcpy(b_.data() + at, &v, sizeof v);
  }
  uint16_t u16(int at) const { return get<uint16_t>(at); }
  float f32(int at) const { return get<float>(at); }
  // Bytes [from, from + n) of another record to [at, at + n).
  void move(int at, const Record& from, int fromAt, int n) {
    // Both ranges must lie within their records; nothing checks them here.
    std::memcpy(b_.data() + at, from.b_.constData() + fromAt, size_t(n));
  }
  // A short string of at most `chars` characters.
  void text(int at, std::string_view s, int chars) {
    // Bytes behind a shorter text are not cleared, so the field must still be zero-filled.
    const int n = std::min<int>(int(s.size()), chars);
    b_[at] = char(n);
    std::memcpy(b_.data() + at + 1, s.data(), size_t(n));
  }
  // A stored short string whose length byte reaches no further than its field.
  void clampText(int at, int chars) {
    // Only the length byte is changed: a stored length of 200 in a name field becomes 60, and
    // later readers stay inside it.
    if (u8(at) > chars) setU8(at, unsigned(chars));
  }

private:
  QByteArray b_;
};

}  // namespace

bool IsLaneSharedBit(uint8_t bits, int n) { return (bits >> n) & 1; }
// Bit 0 is the lowest: setting bit 2 in a byte holding 1 gives 5, and clearing bit 0 of that
// leaves 4.
void SetLaneSharedBit(uint8_t& bits, int n, bool on) { bits = uint8_t(on ? bits | (1u << n) : bits & ~(1u << n)); }
bool IsSplitFixedBit(uint8_t bits, int n) { return (bits >> n) & 1; }
void SetSplitFixedBit(uint8_t& bits, int n, bool on) { bits = uint8_t(on ? bits | (1u << n) : bits & ~(1u << n)); }

// The size must match the step at which MigrateToV10 takes the version in. Version 8, for example,
// already has the 260-byte layout and needs only the step from 9 to 10.
int LegacyRecordSize(int version) {
  if (version < 5) return 236;
  if (version < 8) return 257;
  if (version < 10) return 260;
  return V10RecordSize;
}

namespace {

// ---------------------------------------------------------------- migration steps

// One row of a migration table: output bytes [Out, Out + Width) take the
// input's bytes from Old on. The output starts zero-filled; the constants
// and conditions of each step follow its table in code.
struct MoveRow {
  int Out, Old, Width;
};
void ApplyMoves(Record& out, const Record& old, std::initializer_list<MoveRow> rows) {
  // Rows read from the old record and write to another one, so their order does not matter as long
  // as their output ranges do not overlap.
  for (const MoveRow& r : rows) out.move(r.Out, old, r.Old, r.Width);
}

// Step 4 to 5 (236 to 257 bytes).
constexpr std::initializer_list<MoveRow> V4ToV5Header = {
    {0, 0, 1}, {1, 1, 11}, {12, 73, 1}, {40, 77, 8}, {48, 157, 2}, {50, 12, 61}, {111, 74, 3}, {114, 85, 72}};
// The gaps in the output are fields these versions lack. Following them through the next two
// tables, bytes 77 to 80 end at 88 to 91 of version 10, the pedestrian phasing, and bytes 89 to 92
// at 100 to 103, the third split of approach 0. They stay zero.
constexpr std::initializer_list<MoveRow> V4ToV5Intersection = {
    {0, 0, 72}, {73, 72, 4}, {81, 76, 8}, {93, 84, 8}, {105, 92, 8}, {117, 100, 8}, {129, 108, 128}};
// Step 5 to 9 (257 to 260 bytes).
constexpr std::initializer_list<MoveRow> V5ToV9Header = {
    {0, 0, 12}, {12, 114, 4}, {16, 13, 1}, {19, 12, 38}, {57, 50, 63}, {120, 118, 16}, {140, 134, 52}};
// The single byte at 72 goes to 75 and later to 83, the intersection number of link slot 2.
// RepairLegacyDiagrams tests it for 1 to build the offset rings.
constexpr std::initializer_list<MoveRow> V5ToV9Intersection = {{0, 0, 72}, {75, 72, 1}, {76, 73, 184}};
// Step 9 to 10 (260 to 288 bytes).
constexpr std::initializer_list<MoveRow> V9ToV10Header = {
    {0, 0, 12}, {12, 12, 4}, {16, 17, 1}, {17, 18, 1}, {125, 30, 27}, {153, 57, 135}};
// Old bytes 236 to 251 have no row: they are the four floats DeriveLanes reads straight from the
// old record.
constexpr std::initializer_list<MoveRow> V9ToV10Intersection = {{0, 0, 68}, {76, 68, 168}, {244, 252, 8}};

Record ConvertLegacyRecordV4ToV5(const Record& old, int version) {
  Record out(257);
  // The first byte tells the kind of a record: nonzero for a diagram header, 0 for an
  // intersection. Both kinds have the same size within a version.
  if (old.u8(0) != 0) {
    ApplyMoves(out, old, V4ToV5Header);
    out.clampText(1, 10);   // signature
    out.clampText(50, 60);  // name
    out.setU8(13, 1);
    // The later steps turn choice 0 and size 14 into Arial 14 for each of the three labels. The
    // third byte is not carried beyond version 9.
    for (int i = 0; i < 3; ++i) {  // label font choice, size, third byte
      out.setU8(14 + 3 * i, 0);
      out.setU8(15 + 3 * i, 14);
      out.setU8(16 + 3 * i, 9);
    }
    out.setU8(23, 1);
    // This float moves from 24 to 31 and then to 126, the height of the layout. The next three end
    // in the same way as width, top margin and left margin.
    out.set<float>(24, 6.5f);
    out.set<float>(28, 9.0f);
    out.set<float>(32, 1.0f);
    out.set<float>(36, 1.0f);
    // Bytes 48 and 49 end at 150 and 151 of version 10, AutoVScale and HScaleUnlocked; versions 0
    // and 1 get 1 in both.
    if (version <= 1) {
      out.setU8(48, 1);
      out.setU8(49, 1);
    }
  } else {
    ApplyMoves(out, old, V4ToV5Intersection);
    if (version == 0) {
      // After the next step this float stands at 244 = 236 + 4 * 2, where DeriveLanes reads the
      // value l of approach 2; the one at 245 serves approach 3 in the same way.
      out.set<float>(241, 1.0f);
      out.set<float>(245, 1.0f);
    }
  }
  return out;
}

Record ConvertLegacyRecordV5ToV9(const Record& old) {
  Record out(260);
  if (old.u8(0) != 0) {
    ApplyMoves(out, old, V5ToV9Header);
    // The moves put old byte 13 at both 16 and 20. Byte 20 is now fixed at 1, which the next step
    // turns into window state 0.
    out.setU8(20, 1);
    // The next step reads 2 as diagram type 1. A 0 stays as it is and makes that step stop the
    // turn bands of the intersections that follow.
    if (out.u8(19) == 1) out.setU8(19, 2);
    // This byte ends at 215 of version 10, the arterial's offset reference point. Intersections
    // get the same change from 4 to 5 in their byte 62.
    if (out.u8(119) == 4) out.setU8(119, 5);
    // Ends at 232 of version 10, the maximum dispersion time; the table above leaves these four
    // bytes empty.
    out.set<float>(136, 999.9f);
  } else {
    ApplyMoves(out, old, V5ToV9Intersection);
    if (out.u8(62) == 4) out.setU8(62, 5);
    // Bytes 186 and 187 become 194 and 195 of version 10, the actions of the two turn bands.
    out.setU8(186, 2);
    out.setU8(187, 2);
  }
  return out;
}

// Lane counts of version 10 from the volumes and capacities of version 9,
// on the output record after the moves; L, the old floats at 236 + 4a, are
// not moved. A count never goes below 0.
void DeriveLanes(Record& out, const Record& old) {
  auto lanes = [&](int a, int g) { return 252 + 6 * a + 2 * g; };
  // Counts stay within 16 bits, so that the products below cannot overflow.
  auto round = [](double x) { return std::clamp<int64_t>(Round<int64_t>(x), -65535, 65535); };
  for (int a = 0; a < ApproachCount; ++a) {
    // Volumes start at 196, capacities at 220 and lane counts at 252, with three 16-bit values per
    // approach. The volume of group 1 on approach 2 is at 196 + 12 + 2 = 210.
    const int64_t v0 = out.u16(196 + 6 * a), v1 = out.u16(198 + 6 * a), v2 = out.u16(200 + 6 * a);
    const int64_t c0 = out.u16(220 + 6 * a), c1 = out.u16(222 + 6 * a), c2 = out.u16(224 + 6 * a);
    const double l = double(old.f32(236 + 4 * a));
    const double p = double(out.f32(92 + 12 * a));
    // The opposing volume comes from the volume fields, which this loop does not change, so the
    // order in which approaches are handled does not matter.
    const int64_t vo = out.u16(196 + 6 * OppositeApproach[a]);
    uint8_t shared = out.u8(276 + a);
    const int64_t least = round(l + 0.5);

    const int64_t s = c0 + (v1 > 0 ? c1 : 0) + (v2 > 0 ? c2 : 0);
    // Take volumes 600, 100, 200, capacities 3400, 1600, 1600, split 40, l = 1.8 and a left-turn
    // phase. `least` is 2, and 6600 / 1700 gives 4 lanes. Group 2 would have one lane, but 1600 *
    // 40 exceeds 200 * 106, so it is dropped and marked as shared. The left turn then takes one of
    // the four, which leaves 3, 1 and 0.
    int64_t n0 = std::max(round(double(s) / 1700.0), least);
    int64_t n2 = v2 > 0 ? round(double(c2) / 1600.0) : 0;
    // Capacity times split against 1.06 times the volume; the factor 100 is there because p is a
    // percentage. A group with more capacity than that gives one lane back and shares.
    if (n2 > 0 && double(c2) * p > double(v2) * 1.06 * 100.0) {
      --n2;
      SetLaneSharedBit(shared, 2, true);
    }
    n0 = std::max<int64_t>(n0 - n2, 0);
    // Volume taken off for the remaining lanes of group 2, at most all of v2: one lane at a split
    // of 40 gives 640. What is left in r must pass through the other lanes.
    const int64_t x = std::min(round(16.0 * double(n2) * p), v2);
    const int64_t r = v0 + v2 - x;
    int64_t n1 = 0;
    if (v1 == 0) {
      n1 = 0;
    } else if (out.u8(84 + a) != LTPNone) {
      // With a phase of its own the left turn gets its lanes from its capacity. They come out of
      // n0, which is then raised back to `least` if it fell below.
      n1 = round(double(c1) / 1600.0);
      n0 = std::max<int64_t>(n0 - n1, 0);
      if (n0 < least) n0 = least;
    } else {
      // Without a phase the left-turn volume is scaled up by what the opposing flow leaves: 100
      // against 500 gives 100 * 1800 / 900 = 200. From 1400 on the divisor would be zero or
      // negative, so the plain volume is used.
      const int64_t q = vo < 1400 ? round(double(v1) * 1800.0 / double(1400 - vo)) : v1;
      // When the remaining volume exceeds what the other n0 - 1 lanes take at q each, the left
      // turn gets no lane and its shared bit is set below. Otherwise one lane is split off for it,
      // with n0 held at the whole part of l or more.
      if (r - v1 > (n0 - 1) * q) {
        n1 = 0;
      } else {
        n1 = 1;
        n0 = std::max<int64_t>(n0 - 1, 0);
        const int64_t truncated = std::clamp<int64_t>(Trunc<int64_t>(l), -65535, 65535);
        if (n0 < truncated) n0 = truncated;
      }
    }
    if (v1 > 0 && n1 == 0) SetLaneSharedBit(shared, 1, true);
    out.setU8(276 + a, shared);
    const int64_t counts[3] = {n0, n1, n2};
    for (int g = 0; g < 3; ++g) {
      out.set<uint16_t>(lanes(a, g), uint16_t(std::clamp<int64_t>(counts[g], 0, 65535)));
      // This overwrites the capacities read as c0 to c2 above. From version 10 on the field holds
      // the ideal saturation flow, so it may only be written once the approach has been worked
      // out.
      out.set<uint16_t>(220 + 6 * a + 2 * g, 1800);
    }
  }
}

// Step 9 to 10: 260 to 288 bytes. `bandsStop` tells intersection records
// whether the header read last had old byte 19 = 0.
Record ConvertLegacyRecordV9ToV10(const Record& old, bool& bandsStop) {
  Record out(V10RecordSize);
  if (old.u8(0) != 0) {
    ApplyMoves(out, old, V9ToV10Header);
    out.setU8(18, old.u8(19) == 2 ? 1 : 0);
    out.setU8(19, old.u8(20) == 0 ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
      // The old byte only chooses between two fonts. The 16-bit size follows the 32 bytes of the
      // name, and the style byte behind it stays zero.
      out.text(20 + 35 * i, old.u8(21 + 3 * i) != 0 ? "Times New Roman" : "Arial", 31);
      out.set<int16_t>(20 + 35 * i + 32, int16_t(old.u8(22 + 3 * i)));
    }
    out.setU8(152, DefaultPrefs.ZoomIndex);
    // Intersections do not repeat this, so the records must be converted in file order with the
    // same variable.
    bandsStop = old.u8(19) == 0;
  } else {
    ApplyMoves(out, old, V9ToV10Intersection);
    // Older files have no position on the layout; both coordinates get the marker for an unset
    // one.
    out.set<float>(68, UnsetCoordinate);
    out.set<float>(72, UnsetCoordinate);
    DeriveLanes(out, old);
    out.setU8(280, 3);
    out.setU8(281, 3);
    if (bandsStop) {
      out.setU8(194, BAStop);
      out.setU8(195, BAStop);
    }
  }
  return out;
}

// One element per diagram header read: the band data of the ends.
struct ObsoleteArterialRecord {
  // Kept aside because the end intersections these values belong to have not been read when the
  // header is converted. RepairLegacyDiagrams puts them in place, using the entry at the diagram's
  // position in the file.
  float BandOffset[4];
  float DesignSpeed[4];
  float BandWidth[4];
};
using TObsoleteArterialRecordArray = std::vector<ObsoleteArterialRecord>;

// What the headers of a read hand to the records after them.
struct LegacyReadState {
  // The flag and the two lost times are replaced by each header and hold for the intersections up
  // to the next one, whereas Obsolete grows by one entry per header.
  bool BandsStop = false;
  float StartUpLostTime = 0;
  float ClearanceLostTime = 0;
  TObsoleteArterialRecordArray Obsolete;
};

// Offsets of the transfer layout (version 11 blocks of the largest size).
constexpr int TransferSize = 1409;
// A header packs its blocks end to end: network 12 to 39 (28 bytes), diagram 40 to 251 (212) and
// settings 252 to 411 (160). An intersection uses the same buffer with its block right after the
// type byte, 1 + 1408 = 1409 bytes.
constexpr int TransferNetwork = 12, TransferDiagram = 40, TransferSettings = 252, TransferIntersection = 1;

// Step 10 to 11, header.
Record ConvertHeaderV10ToV11(const Record& v10, LegacyReadState& state, uint8_t& windowState) {
  Record t(TransferSize);
  t.setU8(0, 1);
  t.move(1, v10, 1, 11);
  t.clampText(1, 10);
  t.move(TransferNetwork + 4, v10, 12, 4);
  t.setU8(TransferNetwork + 8, v10.u8(16));
  t.setU8(TransferNetwork + 9, v10.u8(17));
  const int d = TransferDiagram;
  t.setU8(d + 0, v10.u8(18));
  for (int i = 0; i < 3; ++i) {
    t.move(d + 4 + 40 * i, v10, 20 + 35 * i, 32);
    t.clampText(d + 4 + 40 * i, 31);
    t.set<int32_t>(d + 4 + 40 * i + 32, int32_t(v10.get<int16_t>(20 + 35 * i + 32)));
    t.setU8(d + 4 + 40 * i + 36, v10.u8(20 + 35 * i + 34));
  }
  // Version 10 stores three label fonts, so the fourth gets a fixed one.
  t.text(d + 4 + 40 * 3, "Arial", 31);
  t.set<int32_t>(d + 4 + 40 * 3 + 32, 8);
  t.setU8(d + 164, v10.u8(125));
  t.move(d + 168, v10, 126, 4);
  t.move(d + 172, v10, 130, 4);
  t.move(d + 176, v10, 134, 4);
  t.move(d + 180, v10, 138, 4);
  t.move(d + 184, v10, 142, 4);
  t.move(d + 188, v10, 146, 4);
  t.setU8(d + 192, v10.u8(150));
  t.setU8(d + 193, v10.u8(151));
  int zoom = v10.u8(152);
  // The newer scale has two more zoom steps, at 2 and 5. Old index 1 stays 1, 2 becomes 3, 3
  // becomes 4, and 4 becomes 5 and then 6.
  if (zoom > 1) ++zoom;
  if (zoom > 4) ++zoom;
  t.setU8(d + 194, unsigned(zoom));
  const int s = TransferSettings;
  t.move(s + 0, v10, 153, 61);
  t.clampText(s + 0, 60);
  t.setU8(s + 122, v10.u8(214));
  t.setU8(s + 123, v10.u8(215));
  // 2 stands for two-way. A design speed that is not positive marks its direction as the one-way
  // value; the negated comparison catches NaN as well. If neither speed is positive, direction 1
  // is the one recorded.
  uint8_t oneWay = 2;
  for (int dir = 0; dir < 2; ++dir)
    if (!(v10.f32(252 + 4 * dir) > 0.0f)) oneWay = uint8_t(dir);
  t.setU8(s + 124, oneWay);
  t.move(s + 128, v10, 216, 4);
  t.move(s + 132, v10, 228, 4);
  t.move(s + 136, v10, 232, 4);
  for (int k = 0; k < 4; ++k) t.setU8(s + 140 + k, v10.u8(284 + k));
  state.StartUpLostTime = v10.f32(220);
  state.ClearanceLostTime = v10.f32(224);
  // One entry is added for each header, even if its diagram has no intersections, so that
  // positions in the list match the diagrams.
  ObsoleteArterialRecord e{};
  for (int k = 0; k < 4; ++k) {
    e.BandOffset[k] = v10.f32(236 + 4 * k);
    e.DesignSpeed[k] = v10.f32(252 + 4 * k);
    e.BandWidth[k] = v10.f32(268 + 4 * k);
  }
  state.Obsolete.push_back(e);
  // Handed back separately because the transfer layout has no placement block.
  windowState = v10.u8(19);
  return t;
}

// Step 10 to 11, intersection.
Record ConvertIntersectionV10ToV11(const Record& v10, const LegacyReadState& state) {
  Record t(TransferSize);
  const int b = TransferIntersection;
  t.move(b + 0, v10, 1, 61);
  t.clampText(b + 0, 60);
  t.setU8(b + 122, v10.u8(62));
  t.setU8(b + 123, v10.u8(63));
  t.move(b + 124, v10, 64, 16);  // distance, layout X and Y, offset
  // Version 10 has one byte for each number of a slot. Slots 0 and 2 are filled here; slot 1 at
  // byte 148 stays zero until RepairLegacyDiagrams points it at the intersection itself.
  t.set<uint16_t>(b + 144, v10.u8(80));
  t.set<uint16_t>(b + 146, v10.u8(81));
  t.set<uint16_t>(b + 152, v10.u8(82));
  t.set<uint16_t>(b + 154, v10.u8(83));
  for (int a = 0; a < ApproachCount; ++a) {
    const int at = b + 156 + ApproachBlockSize * a;
    const uint8_t left = v10.u8(84 + a);
    t.setU8(at + 0, left);
    // Pedestrian phasings beyond the three these versions knew read as
    // their writer stores them.
    t.setU8(at + 1, v10.u8(88 + a) >= 3 ? 1 : v10.u8(88 + a));
    // Set when the approach has a left-turn volume but no left-turn phase.
    t.setU8(at + 2, left == LTPNone && v10.u16(196 + 6 * a + 2) > 0 ? 1 : 0);
    t.setU8(at + 3, v10.u8(140 + a));
    // Movements 0 through, 1 left, 3 pedestrian from splits 0, 1, 2.
    const int stored[MovementCount] = {0, 1, -1, 2};
    for (int m = 0; m < MovementCount; ++m) {
      const int mv = at + 4 + MovementBlockSize * m;
      // Movement 2 has no split in these files and gets 0, which also leaves it without clearance
      // times below.
      const float split = stored[m] < 0 ? 0.0f : v10.f32(92 + 12 * a + 4 * stored[m]);
      t.set<float>(mv, split);
      float fdw = DefaultPrefs.FlashingDontWalk, yellow = DefaultPrefs.Yellow;
      if (m == 3) {
        // For pedestrians the same time goes into both fields, and the default yellow stands in
        // when the preference is zero.
        if (fdw == 0.0f) fdw = DefaultPrefs.Yellow;
        yellow = fdw;
      }
      const bool present = split > 0.0f;
      t.set<float>(mv + 4 + 4, present ? fdw : 0.0f);
      t.set<float>(mv + 4 + 8, present ? yellow : 0.0f);
      t.set<float>(mv + 4 + 12, present ? DefaultPrefs.AllRed : 0.0f);
      // The file has one pair of lost times per diagram, so each movement takes the header's, with
      // or without a split.
      t.set<float>(mv + 4 + 16, state.StartUpLostTime);
      t.set<float>(mv + 4 + 20, state.ClearanceLostTime);
      t.setU8(mv + 28, stored[m] >= 0 && IsSplitFixedBit(v10.u8(282 + a), stored[m]) ? 1 : 0);
      t.setU8(mv + 29, unsigned(DefaultPhaseNumbers[a][m]));
    }
    t.move(at + 132, v10, 176 + 4 * a, 4);
    for (int k = 0; k < LaneGroupCount; ++k) {
      const int g = at + 136 + LaneRecordSize * k;
      t.set<uint16_t>(g + 0, v10.u16(196 + 6 * a + 2 * k));
      t.set<uint16_t>(g + 4, v10.u16(220 + 6 * a + 2 * k));
      t.set<uint16_t>(g + 6, v10.u16(252 + 6 * a + 2 * k));
      // Groups 1 and 2 can share with the through lanes; bit 0 has no meaning here and is ignored.
      t.setU8(g + 8, k > 0 && IsLaneSharedBit(v10.u8(276 + a), k) ? 1 : 0);
      t.set<float>(g + 12, 1.0f);
      t.set<float>(g + 16, 1.0f);
      t.set<float>(g + 20, 12.0f);
      t.set<float>(g + 36, 1.0f);
      t.setU8(g + 44, 1);
    }
    t.move(at + 280, v10, 244 + 2 * a, 2);
    if (a < 2) t.setU8(at + 282, v10.u8(280 + a));
  }
  for (int d = 0; d < 2; ++d) {
    const int at = b + 1292 + BandBlockSize * d;
    // Entry 0 is the through band of the direction, entry 1 the band fed by the turn at
    // TurnFeedApproach. WriteDiagramV10 uses the same pairs, so both must change together.
    const int sources[2] = {d, TurnFeedApproach[d]};
    for (int e = 0; e < 2; ++e) {
      const int k = sources[e];
      t.move(at + 12 * e, v10, 144 + 4 * k, 4);
      t.move(at + 12 * e + 4, v10, 160 + 4 * k, 4);
      t.setU8(at + 12 * e + 8, v10.u8(192 + k));
    }
    // Version 10 stores only two bands per direction. The other two are stopped here and computed
    // by the repairs after the read.
    for (int e = 2; e < 4; ++e) t.setU8(at + 12 * e + 8, BAStop);
  }
  return t;
}

// ---------------------------------------------------------------- version-10 writing

void WriteDiagramV10(ByteWriter& out, TDiagramForm& w, int plan) {
  const double cycle = PlanCycleLength(plan);
  const ArterialParmRecord& arterial = w.FArterial.Parms;
  // A diagram is one header record followed by one record per intersection, without a count. The
  // reader tells them apart by the first byte, 1 here and 0 below.
  Record h(V10RecordSize);
  h.setU8(0, 1);
  // The signature goes into the header record of each diagram, as the stream has no file header of
  // its own.
  h.move(1, Record(DgmFileHeader(10)), 1, 11);
  h.set<float>(12, NetworkTimingPlans()[size_t(plan)].CycleLength);
  h.setU8(16, NetworkTimingPlans()[size_t(plan)].SynchronizeVerticalScales);
  h.setU8(17, NetworkParms().SynchronizeHorizontalScales);
  h.setU8(18, w.FDiagramParms.DiagramType < 2 ? w.FDiagramParms.DiagramType : 0);
  DiagramPlacementRecord placement{};
  diagramFileHost().fillPlacement(w, placement);
  h.setU8(19, placement.WindowState);
  for (int i = 0; i < 3; ++i) {
    const LabelFontRecord& f = w.FLabelFonts[size_t(i)];
    h.text(20 + 35 * i, f.Name.view(), 31);
    h.set<int16_t>(20 + 35 * i + 32, int16_t(std::clamp<int32_t>(f.Size, -32768, 32767)));
    h.setU8(20 + 35 * i + 34, f.Style);
  }
  const char* view = reinterpret_cast<const char*>(&w.FDiagramParms);
  const DiagramTimingPlanRecord layout =
      size_t(plan) < w.FTimingPlanLayouts.size() ? w.FTimingPlanLayouts[size_t(plan)] : DiagramTimingPlanRecord{};
  h.setU8(125, uint8_t(view[2]));
  h.set<float>(126, layout.Height);
  h.set<float>(130, w.FDiagramParms.Width);
  h.set<float>(134, layout.TopMargin);
  h.set<float>(138, w.FDiagramParms.LeftMargin);
  h.set<float>(142, layout.VerticalScale);
  h.set<float>(146, w.FDiagramParms.HorizontalScale);
  h.setU8(150, std::min<uint8_t>(layout.AutoVScale, 3));
  h.setU8(151, w.FDiagramParms.HScaleUnlocked);
  int zoom = ZoomPercentToScaleIndex(w.ScaleToFit, w.ScalingFactor);
  // The reverse of the step in ConvertHeaderV10ToV11, so the tests come in the opposite order: 6
  // becomes 5 and then 4. The steps version 10 lacks fall on the one below: 2 is stored like 1,
  // and 5 like 4.
  if (zoom > 4) --zoom;
  if (zoom > 1) --zoom;
  h.setU8(152, unsigned(std::max(zoom, 0)));
  h.text(153, Cut60(w.Caption).toStdString(), StringFieldChars);
  h.setU8(214, arterial.Orientation);
  // Reference points 6 to 8 are stored as 3 to 5, so 7 becomes 4. Intersections get the same
  // change together with a corrected offset.
  h.setU8(215, arterial.OffsetReferencePoint >= 6 && arterial.OffsetReferencePoint <= 8
                   ? arterial.OffsetReferencePoint - 3
                   : arterial.OffsetReferencePoint);
  h.set<float>(216, arterial.VehicleLength);
  IntersectionLink* first = w.FFirstIntersection;
  // Version 10 has room for one pair of lost times per diagram. Those of the first intersection's
  // first movement stand for all, and differing values elsewhere are not stored.
  const PhaseMovementRecord* through = first ? &first->Parameters().Record.Approaches[0].Movements[0] : nullptr;
  h.set<float>(220, through ? through->StartUpLostTime : DefaultPrefs.StartupLostTime);
  h.set<float>(224, through ? through->ClearanceLostTime : DefaultPrefs.ClearanceLostTime);
  h.set<float>(228, arterial.PlatoonDispersionFactor);
  h.set<float>(232, arterial.MaximumDispersionTime);
  // Direction 0 starts at the first intersection and direction 1 at the last. The header holds the
  // band and speed there, and the reader restores them through ObsoleteArterialRecord. A diagram
  // without intersections leaves zeros.
  for (int d = 0; d < 2; ++d) {
    IntersectionLink* end = d == 0 ? w.FFirstIntersection : w.FLastIntersection;
    const IntersectionTimingRecord* t = end ? end->Parameters().Timing(plan) : nullptr;
    if (t) {
      h.set<float>(236 + 4 * d, t->Directions[d].Bands[0].Offset);
      // A speed that is not positive marks the direction one-way in these
      // files: an open direction keeps a positive one, however small.
      const float speed = t->Approaches[d].DesignSpeed;
      h.set<float>(252 + 4 * d,
                   arterial.OneWay == d ? 0.0f : speed > 0 ? speed : std::numeric_limits<float>::min());
      h.set<float>(268 + 4 * d, t->Directions[d].Bands[0].Width);
    }
  }
  // The flows shown of the four bands (the through bands, then the turns).
  for (int k = 0; k < 4; ++k) h.setU8(284 + k, w.FArterial.Directions[size_t(k)].ShowFlow);
  out.writeByteArray(h.bytes());

  for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) {
    TIntersectionParameters& x = n->Parameters();
    const IntersectionRecord& r = x.Record;
    IntersectionTimingRecord t{};
    if (const IntersectionTimingRecord* own = x.Timing(plan)) t = *own;
    // The type byte stays 0, which marks an intersection. The notes have no place in this record.
    Record o(V10RecordSize);
    o.text(1, r.Name.view(), StringFieldChars);
    int reference = r.OffsetReferencePoint;
    if (reference >= 6 && reference <= 8) reference -= 3;
    double offset = t.Offset;
    if (r.OffsetReferencesCrossStreet) {
      // Version 10 has no flag for the cross street, so the offset is restated for this arterial's
      // own green with reference point 2.
      offset = GreenStartOffsetPercent(arterial, r, t, false, 0, cycle);
      reference = 2;
    } else if (reference >= 3 && reference <= 5) {
      // The stored points 3 to 5 refer to the end of the phase in another sense than 6 to 8 do.
      // The difference of the two starts shifts the offset, and RepairLegacyDiagrams applies the
      // opposite shift when the file is read.
      offset = offset - GreenStartOffsetPercent(arterial, r, t, false, 0, cycle) +
               GreenStartOffsetPercent(arterial, r, t, true, 0, cycle);
      WrapPercent(offset);
    }
    o.setU8(62, unsigned(reference));
    o.setU8(63, t.AdjustedCycle);
    o.set<float>(64, r.Distance);
    o.set<float>(68, r.LayoutX);
    o.set<float>(72, r.LayoutY);
    o.set<float>(76, float(offset));
    // Link slots in byte fields: a number beyond 255 would link another
    // intersection, so such a slot is not stored.
    const int links[2] = {LKEverything, 2};
    for (int s = 0; s < 2; ++s) {
      const LinkSlot& slot = r.LinkSlots[links[s]];
      const bool fits = slot.Artery <= 255 && slot.Intersection <= 255;
      o.setU8(80 + 2 * s, fits ? slot.Artery : 0);
      o.setU8(81 + 2 * s, fits ? slot.Intersection : 0);
    }
    for (int a = 0; a < ApproachCount; ++a) {
      const ApproachTimingRecord& at = t.Approaches[a];
      int left = at.LeftTurnPhasing;
      // Split phasing and lead+lag are written as plain lead or lag. Only lead+lag brings up the
      // message below, once for each approach that has it.
      if (left == LTPSplitLead || left == LTPLeadLag) left = LTPLead;
      if (left == LTPSplitLag) left = LTPLag;
      if (at.LeftTurnPhasing == LTPLeadLag) {
        const QString direction = QLatin1String(OrientationNames[ApproachDirectionName(arterial.Orientation, a)]);
        messageDlg(AdaptTextForDrivingSide(
                       QStringLiteral("\"%1\" of \"%2\" has a lead+lag set of left-turns in the %3bound direction.\n"
                                      "This type of phasing cannot be accurately stored in \"QLARD 3.0\" diagram "
                                      "files.\"\nYou might want to adjust the phasing and splits and then resave the "
                                      "file.")
                           .arg(IntersectionDisplayName(x), w.Caption, direction),
                       false),
                   PromptKind::Warning, PbOk);
      }
      o.setU8(84 + a, unsigned(left));
      o.setU8(88 + a, at.PedestrianPhasing >= 3 ? 1 : at.PedestrianPhasing);
      o.set<float>(92 + 12 * a, at.Splits[0].Split);
      o.set<float>(96 + 12 * a, at.Splits[1].Split);
      // The pedestrian split is entry 3 in memory but third in the file; the split of movement 2
      // is not stored. The held bits below follow the same order.
      o.set<float>(100 + 12 * a, at.Splits[3].Split);
      o.setU8(140 + a, r.Approaches[a].RightTurnOnRed);
      o.set<float>(176 + 4 * a, at.DesignSpeed);
      uint8_t shared = 0, held = 0;
      for (int g = 0; g < LaneGroupCount; ++g) {
        const MovementVolumeRecord& v = at.Volumes[g];
        // The multiplier has no field of its own and goes into the volume: 400 with a multiplier
        // of 1.5 is stored as 600. The result is limited to the 16-bit field.
        const double volume = double(v.Volume) * double(v.VolumeMultiplier);
        o.set<uint16_t>(196 + 6 * a + 2 * g, uint16_t(std::clamp<int64_t>(Round<int64_t>(volume), 0, 65535)));
        const LaneGroupRecord& lg = r.Approaches[a].LaneGroups[g];
        o.set<uint16_t>(220 + 6 * a + 2 * g, lg.IdealSaturationFlow);
        o.set<uint16_t>(252 + 6 * a + 2 * g, lg.Lanes);
        SetLaneSharedBit(shared, g, lg.SharedWithThrough != 0);
      }
      SetSplitFixedBit(held, 0, at.Splits[0].Held != 0);
      SetSplitFixedBit(held, 1, at.Splits[1].Held != 0);
      SetSplitFixedBit(held, 2, at.Splits[3].Held != 0);
      o.set<uint16_t>(244 + 2 * a, r.Approaches[a].DownstreamSaturationFlow);
      o.setU8(276 + a, shared);
      if (a < 2) o.setU8(280 + a, r.Approaches[a].QueueLaneGroup);
      o.setU8(282 + a, held);
    }
    // Bands: k = 0, 1 the through bands, 3 and 2 the left turns in.
    for (int d = 0; d < 2; ++d) {
      const int sources[2] = {d, TurnFeedApproach[d]};
      for (int e = 0; e < 2; ++e) {
        const BandEntry& band = t.Directions[d].Bands[e];
        const int k = sources[e];
        o.set<float>(144 + 4 * k, band.Offset);
        o.set<float>(160 + 4 * k, band.Width);
        uint8_t action = band.Action;
        const bool endOfItsDirection = (d == 0 && n == w.FFirstIntersection) || (d == 1 && n == w.FLastIntersection);
        // The values of the band at the start of a direction are in the header. Here it only
        // matters whether the band stops; the reader sets any other action back to BAStart.
        if (e == 0 && endOfItsDirection && action != BAStop) action = BAContinue;
        o.setU8(192 + k, action);
      }
    }
    out.writeByteArray(o.bytes());
  }
}

// ---------------------------------------------------------------- version-10 reading

ScreenMetricsFn screenMetrics = nullptr;

// Brings a record of its version to the version-10 layout.
Record MigrateToV10(const Record& stored, int version, bool& bandsStop) {
  Record r = stored;
  // The steps build on each other: a version 3 record passes through all three and grows from 236
  // to 257, 260 and 288 bytes, while version 10 passes through none.
  if (version <= 4) r = ConvertLegacyRecordV4ToV5(r, version);
  if (version <= 7) r = ConvertLegacyRecordV5ToV9(r);
  if (version <= 9) r = ConvertLegacyRecordV9ToV10(r, bandsStop);
  return r;
}

using NodeList = std::vector<IntersectionLink*>;
NodeList Nodes(TDiagramForm& w) {
  NodeList nodes;
  for (IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) nodes.push_back(n);
  return nodes;
}

// The document's intersections by arterial and intersection number, so that
// following a ring of link slots costs one step per member.
class SlotIndex {
public:
  SlotIndex() {
    // A snapshot of windows and nodes only; slots are read from the records when a ring is
    // followed. Slots may therefore change while the index is in use, but no diagram or
    // intersection may be added or removed.
    ForEachArterialFrame([&](TDiagramForm* w) {
      windows_.push_back(w);
      nodes_.push_back(Nodes(*w));
    });
  }
  // The intersection a link slot names, with its window; nullptr when none.
  IntersectionLink* at(const LinkSlot& slot, TDiagramForm** window = nullptr) const {
    if (window) *window = nullptr;
    // Slot numbers count from 1, so 0 in either part names nothing; numbers beyond the document
    // give nullptr as well.
    if (slot.Artery < 1 || slot.Artery > windows_.size()) return nullptr;
    const NodeList& nodes = nodes_[slot.Artery - 1u];
    if (slot.Intersection < 1 || slot.Intersection > nodes.size()) return nullptr;
    if (window) *window = windows_[slot.Artery - 1u];
    return nodes[slot.Intersection - 1u];
  }

private:
  std::vector<TDiagramForm*> windows_;
  std::vector<NodeList> nodes_;
};

// Both parts are 16-bit numbers, so each slot gets a key of its own.
uint32_t SlotKey(const LinkSlot& slot) { return uint32_t(slot.Artery) << 16 | slot.Intersection; }

// The members of a ring of one link kind, from the intersection at `self`,
// each once; a ring that does not come back ends where it would repeat.
std::vector<std::pair<TDiagramForm*, IntersectionLink*>> RingMembers(const SlotIndex& index, LinkSlot self,
                                                                      IntersectionLink* start, int kind) {
  std::vector<std::pair<TDiagramForm*, IntersectionLink*>> members;
  // Starting with the own slot in the set keeps the intersection out of its own list. A ring 1, 2,
  // 3 and back to 1 gives 2 and 3 when followed from 1, and a slot that points to itself gives an
  // empty list.
  std::unordered_set<uint32_t> visited{SlotKey(self)};
  LinkSlot next = start->Parameters().Record.LinkSlots[kind];
  while (visited.insert(SlotKey(next)).second) {
    TDiagramForm* w = nullptr;
    IntersectionLink* member = index.at(next, &w);
    if (!member) break;
    members.emplace_back(w, member);
    next = member->Parameters().Record.LinkSlots[kind];
  }
  return members;
}

// Whether following slot 2 from the intersection at `self` comes back to it.
bool OffsetRingComesBack(const SlotIndex& index, LinkSlot self, IntersectionLink* start) {
  std::unordered_set<uint32_t> visited;
  LinkSlot next = start->Parameters().Record.LinkSlots[2];
  while (!(next == self)) {
    // A slot seen before means a loop that does not contain `self`; without this test the search
    // would not end.
    if (!visited.insert(SlotKey(next)).second) return false;
    IntersectionLink* member = index.at(next);
    if (!member) return false;
    next = member->Parameters().Record.LinkSlots[2];
  }
  return true;
}

void SetPostedFromDesign(ApproachTimingRecord& a) { a.PostedSpeed = float(PostedSpeedForDesign(a.DesignSpeed)); }

// Band entries 2 and 3 of both directions recomputed; 0 and 1 kept.
void RecomputeTurnBands(const ArterialParmRecord& arterial, TIntersectionParameters& x, IntersectionTimingRecord& t,
                        double cycle, int keep) {
  for (int d = 0; d < 2; ++d) {
    // The computation overwrites all four entries of a direction, so the first two are saved.
    // `keep` says how many of them are put back, from 0 to 2; a larger value would read past
    // `saved`.
    BandEntry saved[2] = {t.Directions[d].Bands[0], t.Directions[d].Bands[1]};
    RecomputeBandOffsets(arterial, x.Record, t, d, cycle);
    RecomputeBandWidths(arterial, x.Record, t, d, cycle);
    for (int e = 0; e < keep; ++e) t.Directions[d].Bands[e] = saved[e];
  }
}

// The repairs after a file of version 10 or older, for each diagram read.
// Returns whether an offset at the end of the phase was converted.
bool RepairLegacyDiagrams(TFileLoadingParser& p, int version, int plan, const LegacyReadState& state) {
  TDiagramForm* first = p.FirstLoadedDiagram();
  if (!first) return false;
  // The number of the first diagram read within the whole document. It is 1 when the document
  // holds only the file, and larger after an insert.
  const int f = IndexOfArterialFrame(first);
  const double cycle = PlanCycleLength(plan);
  bool converted = false;
  int d = f;
  for (TDiagramForm* w = first;; w = w->FNextDiagram, ++d) {
    const ObsoleteArterialRecord e =
        size_t(d - f) < state.Obsolete.size() ? state.Obsolete[size_t(d - f)] : ObsoleteArterialRecord{};
    const ArterialParmRecord& arterial = w->FArterial.Parms;
    // The layout and, through the lambda below, the timing of the plan are created on demand,
    // because the steps below index them without a check.
    if (w->FTimingPlanLayouts.size() <= size_t(plan)) w->FTimingPlanLayouts.resize(size_t(plan) + 1);
    DiagramTimingPlanRecord& layout = w->FTimingPlanLayouts[size_t(plan)];
    const bool timeSpace = w->FDiagramParms.DiagramType == DTTimeSpace;
    const NodeList nodes = Nodes(*w);
    auto timing = [&](IntersectionLink* n) -> IntersectionTimingRecord& {
      TIntersectionTimingArray& t = n->Parameters().Timings;
      if (t.size() <= size_t(plan)) t.resize(size_t(plan) + 1, t.empty() ? IntersectionTimingRecord{} : t[0]);
      return t[size_t(plan)];
    };

    if (version < 4) {
      const DiagramTimingPlanRecord stored = layout;
      FitVerticalScale(*w, layout, cycle);
      // The fitted scale is kept only within one percent of the stored one: with 20 stored, 20.1
      // is kept and 21 goes back to 20. Written as a negation, the test also restores the stored
      // value when the comparison involves a NaN.
      if (!(std::fabs(double(layout.VerticalScale) - stored.VerticalScale) < 0.01 * std::fabs(stored.VerticalScale)))
        layout = stored;
      if (timeSpace)
        for (int dir = 0; dir < 2; ++dir) {
          // The header's speed is carried along the direction of travel, from the second
          // intersection on, as long as the through band continues. Where the band does not
          // continue, the intersection's own speed takes over for those after it.
          float running = e.DesignSpeed[dir];
          for (size_t i = 1; i < nodes.size(); ++i) {
            IntersectionTimingRecord& t = timing(nodes[dir == 0 ? i : nodes.size() - 1 - i]);
            ApproachTimingRecord& a = t.Approaches[dir];
            if (t.Directions[dir].Bands[0].Action != BAContinue) {
              running = a.DesignSpeed;
            } else {
              a.DesignSpeed = running;
              SetPostedFromDesign(a);
            }
          }
        }
    }
    if (version < 5) {
      // If the stored scale is within one percent of what the old programs computed for their
      // window, it is taken as automatic and fitted anew. A scale further off is left alone, as is
      // any scale when the computation gives 0.
      const double v = ComputeLegacyVScale(cycle);
      if (v > 0 && std::fabs(double(layout.VerticalScale) - v) <= 0.01 * v) FitVerticalScale(*w, layout, cycle);
      const double h = ComputeLegacyHScale(*w);
      if (h > 0 && std::fabs(double(w->FDiagramParms.HorizontalScale) - h) <= 0.01 * h) {
        FitHorizontalScale(*w);
        PlaceFirstIntersection(*w);
      }
    }
    if (version < 6 && timeSpace && !nodes.empty())
      for (int dir = 0; dir < 2; ++dir)
        for (IntersectionLink* end : {nodes.front(), nodes.back()}) {
          // Both ends get the header's speed for both directions, not only the end where the
          // direction starts.
          ApproachTimingRecord& a = timing(end).Approaches[dir];
          a.DesignSpeed = e.DesignSpeed[dir];
          SetPostedFromDesign(a);
        }
    if (version < 7)
      for (DirectionDisplayRecord& r : w->FArterial.Directions)
        if (r.ShowFlow == SFAlternate2) r.ShowFlow = SFNo;

    // Link slots: numbered within the document from here on. Versions up
    // to 7 build the offset rings; pointsTo[i] is the member whose slot 2
    // names intersection i + 1.
    std::vector<size_t> pointsTo(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      const LinkSlot self{uint16_t(d), uint16_t(i + 1)};
      LinkSlot* links = nodes[i]->Parameters().Record.LinkSlots;
      // Slot 1 is set to the intersection itself for each of these versions.
      links[1] = self;
      if (version > 7) {
        // Artery numbers in the file count its own diagrams from 1. If the first of them is number
        // 4 in the document, 2 becomes 2 + 4 - 1 = 5. A 0 means no link and stays.
        for (int k : {0, 2})
          if (links[k].Artery != 0) links[k].Artery = uint16_t(std::min(links[k].Artery + f - 1, 65535));
        continue;
      }
      // Nothing is kept here: versions up to 7 get all four bands computed. The ends get their
      // header values back further down.
      RecomputeTurnBands(arterial, nodes[i]->Parameters(), timing(nodes[i]), cycle, 0);
      links[0] = self;
      // Suppose intersections 2 and 3 both hold 1 here. After 2 the ring is 1, 2 and back to 1; 3
      // then goes in front of 2, which gives 1, 3, 2 and back to 1. The stored flag is read before
      // the slot is overwritten, and only slots of earlier intersections are changed besides the
      // own one.
      if (links[2].Intersection == 1 && i >= 1) {
        // Joins the ring of the previous intersection, just before it.
        const size_t pointing = pointsTo[i - 1];
        nodes[pointing]->Parameters().Record.LinkSlots[2] = self;
        pointsTo[i] = pointing;
        pointsTo[i - 1] = i;
        links[2] = LinkSlot{uint16_t(d), uint16_t(i)};
      } else {
        links[2] = self;
        pointsTo[i] = i;
      }
    }
    // The slots were written directly in the records, so the change is announced before the steps
    // below ask about links.
    MarkLinksChanged();
    if (version == 8) {
      const SlotIndex index;
      for (size_t i = 0; i < nodes.size(); ++i) {
        const LinkSlot self{uint16_t(d), uint16_t(i + 1)};
        // An intersection whose ring is broken is put in a ring of its own.
        if (!OffsetRingComesBack(index, self, nodes[i])) nodes[i]->Parameters().Record.LinkSlots[2] = self;
      }
    }

    if (version < 10 && timeSpace)
      for (IntersectionLink* n : nodes) {
        IntersectionTimingRecord& t = timing(n);
        QString report;
        // Only intersections that are not linked across to another arterial and whose splits do
        // not add up are repaired. Both side approaches then get the same computed share, no
        // left-turn phase, and pedestrian phasing is cleared on all approaches.
        if (LinkedAcrossArtery(w, n) || CheckSplitsAddUp(arterial, n->Parameters().Record, t, report, cycle)) continue;
        const float share = float(SideStreetSharePercent(arterial, n->Parameters().Record, t));
        for (int a : {2, 3}) {
          t.Approaches[a].Splits[0].Split = share;
          t.Approaches[a].LeftTurnPhasing = LTPNone;
        }
        for (ApproachTimingRecord& a : t.Approaches) a.PedestrianPhasing = 0;
      }
    if (!nodes.empty())
      for (int dir = 0; dir < 2; ++dir) {
        // The band at the start of each direction comes from the header, since the intersection
        // record holds only a continue or stop there. This must precede the last recomputation,
        // which keeps entries 0 and 1.
        BandEntry& b = timing(dir == 0 ? nodes.front() : nodes.back()).Directions[dir].Bands[0];
        if (b.Action != BAStop) b.Action = BAStart;
        b.Offset = e.BandOffset[dir];
        b.Width = e.BandWidth[dir];
        b.OffsetHeld = b.WidthHeld = 0;
      }
    ApplyZoomSetting(*w, false);
    for (IntersectionLink* n : nodes) {
      const IntersectionRecord& r = n->Parameters().Record;
      IntersectionTimingRecord& t = timing(n);
      if (r.OffsetReferencePoint >= 3 && r.OffsetReferencePoint <= 5) {
        // The reverse of the shift WriteDiagramV10 makes when it stores points 3 to 5. Both starts
        // are computed for the same timing, so their difference is the correction in percent of
        // the cycle.
        double offset = double(t.Offset) + GreenStartOffsetPercent(arterial, r, t, false, 0, cycle) -
                        GreenStartOffsetPercent(arterial, r, t, true, 0, cycle);
        WrapPercent(offset);
        t.Offset = float(offset);
        converted = true;
      }
    }
    // Runs after offsets, speeds and stored bands have their final values; only entries 2 and 3
    // are replaced.
    for (IntersectionLink* n : nodes) RecomputeTurnBands(arterial, n->Parameters(), timing(n), cycle, 2);
    // The chain of diagrams may close on itself, so reaching the first of the document ends the
    // walk as well as a null pointer does.
    if (w->FNextDiagram == FirstArterialFrame() || !w->FNextDiagram) break;
  }
  return converted;
}

// Reads files of versions 0 to 10 record by record. `state` and `place` are public because
// ReadLegacyDgmStream needs the header values for the repairs and the position for error messages.
class LegacyReader {
public:
  LegacyReader(ByteReader& in, int version, TFileLoadingParser& parser) : in_(in), version_(version), p_(parser) {}

  void run() {
    const int size = LegacyRecordSize(version_);
    // The first diagram is started before any record is read; the first header fills it, and only
    // later headers start another.
    p_.StartDiagram();
    place.Diagram = 1;
    bool firstHeader = true;
    while (!in_.atEnd()) {
      const qint64 at = in_.pos();
      if (in_.remaining() < size) {
        // Name the record that is cut: the next intersection or diagram.
        uint8_t type = 1;
        in_.peek(&type, 1);
        if (type == 0) {
          ++place.Intersection;
        } else {
          ++place.Diagram;
          place.Intersection = 0;
        }
        throw StreamError(QStringLiteral("The record at byte %1 is cut short (%2 of %3 bytes).")
                              .arg(at)
                              .arg(in_.remaining())
                              .arg(size),
                          at);
      }
      const Record v10 = MigrateToV10(Record(in_.readByteArray(size)), version_, state.BandsStop);
      if (v10.u8(0) == 0) {
        // An intersection needs the lost times, the plan and the diagram that a header provides,
        // so a file that starts with one is refused.
        if (firstHeader)
          throw StreamError(QStringLiteral("The file does not begin with a diagram record (byte %1).").arg(at), at);
        ++place.Intersection;
        // Dropping the type byte leaves the block at offset 0. It is mapped as version 11, so the
        // bytes from 1388 on are not read.
        QByteArray block = ConvertIntersectionV10ToV11(v10, state).bytes().mid(TransferIntersection);
        if (TIntersectionParameters* x = ApplyIntersectionBlock(p_, 11, plan_, block)) {
          // Mapping as version 11 leaves these fields untouched, so they are given definite values
          // here.
          for (ApproachTimingRecord& a : x->Timings[size_t(plan_)].Approaches) a.LeftTurnSequenceHeld = 0;
          x->Record.Orientation = 0;
          x->Record.OffsetReferencesCrossStreet = 0;
          x->Record.SectionBoundary = 0;
        }
        continue;
      }
      if (!firstHeader) {
        p_.StartDiagram();
        ++place.Diagram;
        place.Intersection = 0;
      }
      uint8_t windowState = 0;
      Record t = ConvertHeaderV10ToV11(v10, state, windowState);
      QByteArray transfer = t.bytes();
      if (firstHeader) {
        NetworkParmRecord net{};
        NetworkTimingPlanRecord plan;
        ResetTimingPlanRecord(plan);
        QByteArray network = transfer.mid(TransferNetwork, 28);
        // Mapped for reading as version 12, only the first 10 bytes are used: active diagram,
        // cycle and the two scale switches. Later headers repeat these fields, but only those of
        // the first one are applied.
        BlockMap nm(network, false);
        MapNetworkBlock(nm, 12, net, plan);
        // The cycle stands at byte 12 of the record, the position an error names. Passing version
        // 10 keeps the fields of the network view at their defaults.
        plan_ = ApplyNetworkBlock(p_, 10, net, plan, at + 12);
        firstHeader = false;
      }
      // The two sizes are those of version 12 blocks, and the version passed below must match
      // them.
      QByteArray view = transfer.mid(TransferDiagram, 212), settings = transfer.mid(TransferSettings, 160);
      ApplyDiagramBlocks(p_, 12, plan_, view, settings);
      p_.DiagramViewRecord().ShowBothRings = 0;
      ArterialParmRecord& parms = p_.DiagramSettingsRecord().Parms;
      parms.StableIntersection = 0;
      parms.OptimizationRange = 0;
      parms.OptimizePhaseSequences = 0;
      parms.SignalsPerSection = 10;
      DiagramPlacementRecord& placement = p_.PlacementRecord();
      // Of the placement only the window state is known from these files; the rest stays at the
      // defaults.
      placement = DiagramPlacementRecord{};
      placement.WindowState = windowState;
      p_.DiagramPlacementLoaded();
    }
    if (firstHeader) throw StreamError(QStringLiteral("The file holds no diagram record."), in_.pos());
  }

  int plan() const { return plan_; }
  ReadPlace place;
  LegacyReadState state;

private:
  ByteReader& in_;
  int version_;
  TFileLoadingParser& p_;
  int plan_ = 0;
};

}  // namespace

QByteArray WriteDgmStreamV11(TDiagramForm* diagram, int version) {
  // Each size function treats any version other than 11 like the newer ones, so a wrong version
  // has to be stopped here.
  if (version < 11 || version > 13)
    throw StreamError(QStringLiteral("Diagram files of version %1 are not written in this form.").arg(version));
  DiagramFileHost& host = diagramFileHost();
  QByteArray bytes;
  ByteWriter out(bytes);
  out.writeByteArray(DgmFileHeader(version));
  NetworkParmRecord& parms = NetworkParms();
  // This and the two host calls bring the document's own records up to date, so they must precede
  // the copies taken below.
  parms.ActiveDiagram = IndexOfArterialFrame(host.selectedDiagram());
  if (version >= 13) host.storeNetworkViewPlacement();
  if (version >= 12) host.storeSynchSettings();
  const int plan = CurrentPlanIndex();
  // The tables take records they may also write to, so copies of the document's records are
  // mapped.
  NetworkParmRecord net = parms;
  NetworkTimingPlanRecord planRecord = NetworkTimingPlans()[size_t(plan)];
  QByteArray block(NetworkBlockSize(version), '\0');
  BlockMap nm(block, true);
  MapNetworkBlock(nm, version, net, planRecord);
  out.writeByteArray(block);
  if (version >= 12) {
    block.fill('\0', PlanBlockSize);
    BlockMap pm(block, true);
    MapPlanBlock(pm, version, planRecord);
    out.writeByteArray(block);
    DocumentTripLogs().WriteOldRecords(out);
  }
  // Without a diagram given, all diagrams of the document are written in their order. The reader
  // relies on the end of the file instead of a count.
  if (diagram) {
    WriteDiagramV11(out, *diagram, version, plan);
  } else {
    ForEachArterialFrame([&](TDiagramForm* w) { WriteDiagramV11(out, *w, version, plan); });
  }
  return bytes;
}

void ReadDgmStreamV11(ByteReader& in, int version, TFileLoadingParser& parser) {
  parser.AdjustedCycleReset = false;
  V11Reader reader(in, version, parser);
  try {
    reader.run();
  } catch (const StreamError& e) {
    // Trip logs already read from the broken file must not remain. Errors of other kinds get the
    // same clean-up but are passed on unchanged.
    if (version >= 12) parser.TripLogs().DiscardRead();
    RethrowWithPlace(e, reader.place, in.pos());
  } catch (...) {
    if (version >= 12) parser.TripLogs().DiscardRead();
    throw;
  }
  FinishOlderRead(parser, reader.plan(), version >= 12);
}

qint64 LegacyDgmMinimumLength(int version) {
  if (version <= 10) return 864;
  if (version == 11) return 3160;
  return 3284;
}

QByteArray WriteDgmStreamV10(TDiagramForm* diagram) {
  QByteArray bytes;
  ByteWriter out(bytes);
  const int plan = CurrentPlanIndex();
  // No file or network block comes first: signature, cycle and scale switches are repeated in the
  // header of each diagram.
  if (diagram) {
    WriteDiagramV10(out, *diagram, plan);
  } else {
    ForEachArterialFrame([&](TDiagramForm* w) { WriteDiagramV10(out, *w, plan); });
  }
  return bytes;
}

void ReadLegacyDgmStream(ByteReader& in, int version, TFileLoadingParser& parser) {
  if (version < 0 || version > 10)
    throw StreamError(QStringLiteral("Diagram files of version %1 are not read in this form.").arg(version));
  parser.AdjustedCycleReset = false;
  LegacyReader reader(in, version, parser);
  bool converted = false;
  try {
    reader.run();
    // The repairs need complete diagrams, with their neighbours and link rings, so they wait until
    // the last record. The lost times follow because they travel along slots that the repairs have
    // just renumbered.
    converted = RepairLegacyDiagrams(parser, version, reader.plan(), reader.state);
    SynchronizeLegacyLostTimes(parser.FirstLoadedDiagram());
  } catch (const StreamError& e) {
    RethrowWithPlace(e, reader.place, in.pos());
  }
  // The slots already hold numbers of the whole document, and this tells the parser so.
  parser.LinkSlotsPlaced = true;
  // The repairs changed the file's plan only; the copy to the other plans made here takes the
  // repaired values along.
  FinishOlderRead(parser, reader.plan(), false);
  if (converted && !parser.Quiet)
    messageDlg(QStringLiteral("The interpretation of offset reference points at the end of the phase has changed from "
                              "previous versions of Meridane QLAR.\nThey now refer to the beginning of the yellow "
                              "clearance inteval.\nThe offsets have been adjusted to compensate for this difference "
                              "in interpretation."),
               PromptKind::Information, PbOk | PbHelp, 176);
}

void SynchronizeLegacyLostTimes(TDiagramForm* first) {
  if (!first) return;
  // Built once for all diagrams, as only lost times and bands change below.
  const SlotIndex index;
  for (TDiagramForm* w = first;; w = w->FNextDiagram) {
    const int od = w->FArterial.Parms.Orientation;
    const int d = IndexOfArterialFrame(w);
    int number = 0;
    for (IntersectionLink* b = w->FFirstIntersection; b; b = b->Next) {
      const LinkSlot self{uint16_t(d), uint16_t(++number)};
      for (int kind : {int(LKEverything), int(LKAllTimings)})
        for (auto [ew, e] : RingMembers(index, self, b, kind)) {
          const int oe = ew->FArterial.Parms.Orientation;
          // Only an arterial that crosses this one by the compass has
          // approaches across it; an arterial without compass directions
          // keeps its own lost times, which its own header gives.
          if (e == b || !IsCompassOrientation(od) || !IsCompassOrientation(oe) || oe == od ||
              oe == OppositeOrientation[od & 7])
            continue;
          // Only the two approaches of this arterial are passed on. MapApproach finds the approach
          // of the crossing intersection that faces the same way, so that the crossing record gets
          // this arterial's lost times on its side approaches.
          for (int j = 0; j < 2; ++j) {
            const int v = MapApproach(j, oe, od);
            for (int m = 0; m < MovementCount; ++m) {
              PhaseMovementRecord& to = e->Parameters().Record.Approaches[v].Movements[m];
              const PhaseMovementRecord& from = b->Parameters().Record.Approaches[j].Movements[m];
              to.StartUpLostTime = from.StartUpLostTime;
              to.ClearanceLostTime = from.ClearanceLostTime;
            }
          }
          TIntersectionTimingArray& timings = e->Parameters().Timings;
          // Lost times belong to the intersection record, which all plans share, so the bands of
          // each plan are computed again with that plan's cycle. Only the through band, entry 0,
          // is kept.
          for (size_t p = 0; p < timings.size(); ++p)
            RecomputeTurnBands(ew->FArterial.Parms, e->Parameters(), timings[p], PlanCycleLength(int(p)), 1);
        }
    }
    if (w->FNextDiagram == FirstArterialFrame() || !w->FNextDiagram) break;
  }
}

void installScreenMetrics(ScreenMetricsFn fn) { screenMetrics = fn; }
const InstallSlotRegistration screenMetricsSlot("installScreenMetrics", [] { return screenMetrics == nullptr; });

// Until a function is installed, the metrics are default-constructed ones.
ScreenMetrics CurrentScreenMetrics() { return screenMetrics ? screenMetrics() : ScreenMetrics{}; }

double ComputeLegacyHScale(const TDiagramForm& diagram) {
  const ScreenMetrics m = CurrentScreenMetrics();
  // A window without usable width gives 0, which RepairLegacyDiagrams takes as no match and leaves
  // the stored scale alone.
  if (m.Width - 10 <= 0) return 0.0;
  double length = 0.0;
  // The first intersection's distance is left out, so the sum is the length from the first to the
  // last. With 96 pixels per inch, a width of 810 and 2000 of length, the scale is 96 * 1.00005 *
  // 2000 / 800 = 240.012.
  for (IntersectionLink* n = diagram.FFirstIntersection ? diagram.FFirstIntersection->Next : nullptr; n; n = n->Next)
    length += double(n->Parameters().Record.Distance);
  return m.PixelsPerInchX * 1.00005 * length / double(m.Width - 10);
}

double ComputeLegacyVScale(double cycle) {
  const ScreenMetrics m = CurrentScreenMetrics();
  if (m.Height - 21 <= 0) return 0.0;
  // Slightly more than two cycles fill the height: a cycle of 90, 96 pixels per inch and a height
  // of 621 give 96 * 180.09 / 600 = 28.8144.
  return m.PixelsPerInchY * (cycle * 2.001) / double(m.Height - 21);
}

QByteArray WriteOlderDgmStream(TDiagramForm* diagram, int version) {
  // Versions other than 10 to 13 end in an error, thrown by WriteDgmStreamV11.
  return version == 10 ? WriteDgmStreamV10(diagram) : WriteDgmStreamV11(diagram, version);
}

void ReadOlderDgmStream(ByteReader& in, int version, TFileLoadingParser& parser) {
  // Anything outside 11 to 13 goes to the record reader, which refuses negative numbers and those
  // above 10.
  if (version >= 11 && version <= 13)
    ReadDgmStreamV11(in, version, parser);
  else
    ReadLegacyDgmStream(in, version, parser);
}

// Hands over both entry points as function pointers, so the code that calls them needs no direct
// reference to the functions here.
void InstallOlderDgmFormats() { installOlderDgmFormats(&WriteOlderDgmStream, &ReadOlderDgmStream); }

}  // namespace wl
