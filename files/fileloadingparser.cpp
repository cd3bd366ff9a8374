/*
 * Turns the document into a stream of sections and reads such a stream back, reaching the data
 * through virtual accessors that a derived class binds to it. Writing goes from the network part
 * to each diagram and its intersections; reading dispatches on the section kind and hands diagrams
 * and intersections to loops that take sections until one belongs to something else. The streams
 * carry no plan or approach numbers, so position alone tells them, counted with FilePlanCount. The
 * network's plans must therefore come before the diagrams, and a diagram before its intersections.
 */
#include "files/fileloadingparser.h"

#include "model/preferences.h"
#include "model/tables.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace wl {

namespace {

constexpr uint8_t NetworkParmSub = 0;
constexpr uint8_t TimingPlanSub = 1;

// Reads a stored record of storedSize bytes over the first `known` bytes of
// `target` (which holds its defaults); a longer record's rest is skipped.
void ReadStored(ByteReader& in, void* target, qint64 known, qint64 storedSize) {
  // The whole stored record is checked for before any byte is copied, so a short stream is noticed
  // before the target changes. A record of 20 stored bytes over 12 known ones copies 12 and skips
  // 20; one of 8 copies 8 and leaves the last 4 at their defaults.
  in.require(storedSize);
  const qint64 n = std::min(known, storedSize);
  if (n > 0) std::memcpy(target, in.current(), size_t(n));
  in.skip(storedSize);
}

// Record i of a section whose body starts at bodyAt.
void SeekRecord(ByteReader& in, const DgmSectionHeader& h, qint64 bodyAt, int i) {
  // Steps by the stored record size, not by the size of the struct here, so records of another
  // length still line up.
  in.seek(bodyAt + qint64(i) * qint64(h.Size));
}

QByteArray ReadText(ByteReader& in, const DgmSectionHeader& h) {
  return in.readByteArray(SectionBodySize(h));
}

// Section counts have 16 bits; a larger number is cut to 65535 instead of wrapping round.
uint16_t ClampCount(size_t n) { return uint16_t(std::min<size_t>(n, 65535)); }

// Subkinds that may come again within one diagram although the others must rise: the annotations
// (4 to 6) and the two plot titles (11).
bool DiagramSubkindRepeats(uint8_t sub) { return sub == 4 || sub == 5 || sub == 6 || sub == 11; }
// An intersection runs 5, 7, 9 for each approach, then 6, 8, 10 for each approach and plan, then
// 11. Going back from 9 to 5 or from 10 to 6 must not look like a new intersection; 7 to 10 need
// no entry, as each is higher than the section before it.
bool IntersectionSubkindRepeats(uint8_t sub) { return sub == 5 || sub == 6 || sub == 11; }

// Byte ranges of an approach timing block kept by the per-plan sections.
constexpr qint64 ApproachTimingHeadBytes = 12;   // 6/6
// The three ranges lie end to end: 12 head bytes, 4 splits of 6 bytes up to 36, then 3 movement
// records of 30 bytes up to 126.
constexpr qint64 SplitBytesAt = 12;              // 6/8: four split entries
constexpr qint64 MovementBytesAt = 36;           // 6/10: three movement records

// The coordinates start as NaN, so a stored record too short to hold them does not pass for a
// position at 0, 0.
GPSPositionMeasurement EmptyMeasurement() {
  GPSPositionMeasurement m{};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.Latitude = m.Longitude = m.Height = nan;
  return m;
}

}  // namespace

// Adds 1.5 to the design speed and rounds to a multiple of 5 in the user's speed unit, then
// converts back. With a factor of 1, 42 gives 43.5 / 5 = 8.7, rounded to 9, so 45. A factor that
// is zero, negative or NaN returns the design speed unchanged.
double PostedSpeedForDesign(double design) {
  const double f = SpeedUnitFactor(UnitPrefs.SpeedUnit);
  if (!(f > 0.0)) return design;
  return double(Round((design + 1.5) * f / 5.0)) * 5.0 / f;
}

// An orientation of 0 stands for the arterial's own, and the stream gets the actual value.
// ReadIntersectionSections turns a value equal to the arterial's back into 0.
uint8_t WrittenOrientation(const ArterialParmRecord& arterial, const IntersectionRecord& record) {
  return record.Orientation != 0 ? record.Orientation : arterial.Orientation;
}

// Replace mode takes over the stream's network record and plans and records no undo; insert mode
// merges them into the plans already there.
TFileLoadingParser::TFileLoadingParser(bool replace)
    : PushUndo(!replace), mode_(replace ? LMReplace : LMInsert) {}

TFileLoadingParser::~TFileLoadingParser() = default;

// Keeps the document's cycle unless a derived class asks the user.
bool TFileLoadingParser::AskKeepExistingCycle(const QByteArray&, float, float) { return true; }

// The counter is reset before the hook runs. The flag stays set for the rest of the read and lets
// ReadDocument accept intersections.
void TFileLoadingParser::StartDiagram() {
  IntersectionCounter = 0;
  diagramStarted_ = true;
  BeginDiagram();
}

// Counts first, so BeginIntersection sees 1 for the first intersection of a diagram.
void TFileLoadingParser::StartIntersection() {
  ++IntersectionCounter;
  BeginIntersection();
}

// Runs backwards so that a removal does not shift the entries still to be looked at.
void TFileLoadingParser::DropEmptyNetworkAnnotations() {
  TAnnotationSections& list = NetworkAnnotations();
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.IsEmpty(i)) list.RemoveAt(i);
}

// ---------------------------------------------------------------- writing

void TFileLoadingParser::WriteDocument(bool allDiagrams, ByteWriter& out) {
  // The order matters to the reader: the plans come before the diagrams because their count tells
  // it how to split the per-plan sections. Without allDiagrams, only the diagram the accessors
  // currently point to is written.
  out.writeByteArray(DgmFileHeader(CurrentDgmVersion));
  WriteSection(out, DgmKindNetwork, NetworkParmSub, 1, sizeof(NetworkParmRecord), &NetworkRecord());
  const TNetworkTimingPlanRecordArray& plans = GetTimingPlans();
  WriteSection(out, DgmKindNetwork, TimingPlanSub, ClampCount(plans.size()), sizeof(NetworkTimingPlanRecord),
               plans.data());
  TAnnotationSections& annotations = NetworkAnnotations();
  for (int i = 0; i < annotations.Count(); ++i) annotations.WriteSections(i, out, DgmKindNetwork);
  TripLogs().WriteSections(out);
  if (allDiagrams) {
    // With no diagram at all, the stream ends after the network part and is still complete.
    if (!FirstDiagram()) return;
    do {
      WriteDiagramSections(out);
    } while (NextDiagram());
  } else {
    WriteDiagramSections(out);
  }
}

void TFileLoadingParser::WriteDiagramSections(ByteWriter& out) {
  // Clamped the same way as in WriteDocument, so the per-plan sections agree with the plan count
  // already written.
  const uint16_t plans = ClampCount(GetTimingPlans().size());

  WriteSectionHead(out, DgmKindDiagram, 0, 1, sizeof(DiagramPlacementRecord));
  // The hook runs before the record is fetched, so it can still bring the placement up to date;
  // BeforeWriteDiagramView does the same for the view.
  BeforeWriteDiagram();
  out.write(PlacementRecord());

  WriteSectionHead(out, DgmKindDiagram, 1, 1, sizeof(DiagramParmRecord));
  BeforeWriteDiagramView();
  out.write(DiagramViewRecord());

  // One layout record per network plan, whatever the window holds.
  const TDiagramTimingPlanRecordArray& layouts = GetDiagramTimingPlans();
  WriteSectionHead(out, DgmKindDiagram, 2, plans, sizeof(DiagramTimingPlanRecord));
  // Plans beyond the window's layouts repeat layout 0: 3 plans with 2 layouts write layouts 0, 1,
  // 0. A window without layouts writes default records.
  for (int p = 0; p < plans; ++p) {
    const DiagramTimingPlanRecord r =
        p < int(layouts.size()) ? layouts[size_t(p)] : (layouts.empty() ? DiagramTimingPlanRecord{} : layouts[0]);
    out.write(r);
  }
  WriteSection(out, DgmKindDiagram, 3, 4, sizeof(LabelFontRecord), LabelRecords());

  TAnnotationSections& annotations = DiagramAnnotations();
  for (int i = 0; i < annotations.Count(); ++i) annotations.WriteSections(i, out, DgmKindDiagram);

  ArterialBlock& settings = DiagramSettingsRecord();
  const QByteArray name = GetDiagramName();
  const QByteArray notes = GetArterialNotes();
  // Name and notes go out twice, inside the arterial record and as text sections 13 and 14. On
  // reading, the later text sections replace what the record gave. The settings are a reference,
  // so this also updates the document's own record.
  settings.Parms.Name.assignBytes(std::string_view(name.constData(), size_t(name.size())));
  settings.Parms.Notes.assignBytes(std::string_view(notes.constData(), size_t(notes.size())));
  WriteSection(out, DgmKindDiagram, 7, 1, sizeof(ArterialParmRecord), &settings.Parms);
  WriteSection(out, DgmKindDiagram, 8, 4, sizeof(DirectionDisplayRecord), settings.Directions);
  WriteSection(out, DgmKindDiagram, 10, 7, sizeof(PlotFontRecord), FontRecords());
  // The titles carry no index; the reader tells them apart by their order.
  WriteTextSection(out, DgmKindDiagram, 11, GetPlotTitle(0));
  WriteTextSection(out, DgmKindDiagram, 11, GetPlotTitle(1));
  const uint16_t flags = PlotTitleFlags();
  const uint8_t flagBytes[2] = {uint8_t(flags & 0xFF), uint8_t(flags >> 8)};
  WriteSection(out, DgmKindDiagram, 12, 2, 1, flagBytes);
  WriteTextSection(out, DgmKindDiagram, 13, name);
  WriteTextSection(out, DgmKindDiagram, 14, notes);

  FirstIntersection();
  IntersectionCounter = 0;
  while (CurrentIntersection()) {
    ++IntersectionCounter;
    WriteIntersectionSections(out);
    NextIntersection();
  }
}

void TFileLoadingParser::WriteIntersectionSections(ByteWriter& out) {
  TIntersectionParameters* x = CurrentIntersection();
  if (!x) return;
  // This must equal the plan count at the head of the stream, since the reader finds the plan and
  // approach of a section only by counting.
  const int plans = int(ClampCount(GetTimingPlans().size()));
  IntersectionRecord& rec = x->Record;
  // Plans the intersection lacks are written as plan 0 (or zeros): every
  // per-plan section must carry the stream's plan count.
  IntersectionTimingRecord zero{};
  auto timing = [&](int p) -> const IntersectionTimingRecord& {
    if (p < int(x->Timings.size())) return x->Timings[size_t(p)];
    return x->Timings.empty() ? zero : x->Timings[0];
  };

  // Works on a copy, so the document's record keeps its 0 while the stream gets the actual
  // orientation.
  IntersectionRecord head = rec;
  head.Orientation = WrittenOrientation(DiagramSettingsRecord().Parms, rec);
  // Only the first 168 bytes go here; the link slots and approaches of the same record follow in
  // sections of their own.
  WriteSection(out, DgmKindIntersection, 0, 1, 168, &head);

  WriteSectionHead(out, DgmKindIntersection, 1, uint16_t(plans), 7);
  for (int p = 0; p < plans; ++p) out.writeBytes(&timing(p), 7);

  WriteSection(out, DgmKindIntersection, 2, ClampCount(x->Measurements.size()), sizeof(GPSPositionMeasurement),
               x->Measurements.data());
  WriteSection(out, DgmKindIntersection, 3, 3, sizeof(LinkSlot), rec.LinkSlots);

  for (int a = 0; a < ApproachCount; ++a) {
    ApproachRecord& ap = rec.Approaches[a];
    // Older readers take the design speed of plans without one from here.
    if (!x->Timings.empty()) ap.DesignSpeedPlan0 = x->Timings[0].Approaches[a].DesignSpeed;
    // The approach record is cut at fixed offsets: 10 head bytes, 4 movements of 32 bytes from 10
    // to 138, then 3 lane groups of 16 bytes. A change in the struct's layout would change the
    // file format.
    const char* bytes = reinterpret_cast<const char*>(&ap);
    WriteSection(out, DgmKindIntersection, 5, 1, 10, bytes);
    WriteSection(out, DgmKindIntersection, 7, 4, 32, bytes + 10);
    WriteSection(out, DgmKindIntersection, 9, 3, 16, bytes + 138);
  }
  // The approach is the outer loop and the plan the inner one. With 2 plans the order is approach
  // 0 plan 0, approach 0 plan 1, approach 1 plan 0, which is how the reader's counters run.
  for (int a = 0; a < ApproachCount; ++a) {
    for (int p = 0; p < plans; ++p) {
      const char* bytes = reinterpret_cast<const char*>(&timing(p).Approaches[a]);
      WriteSection(out, DgmKindIntersection, 6, 1, 12, bytes);
      WriteSection(out, DgmKindIntersection, 8, 4, 6, bytes + SplitBytesAt);
      WriteSection(out, DgmKindIntersection, 10, 3, 30, bytes + MovementBytesAt);
    }
  }
  for (int d = 0; d < 2; ++d)
    for (int p = 0; p < plans; ++p)
      WriteSection(out, DgmKindIntersection, 11, 4, sizeof(BandEntry), timing(p).Directions[d].Bands);
}

// ---------------------------------------------------------------- reading

bool TFileLoadingParser::ReadDocument(ByteReader& in, int fileVersion) {
  // The section structure is checked over the whole stream before anything in the document is
  // touched.
  CheckSectionStream(in, true);
  KeepExistingCycle.clear();
  CycleRatios.clear();
  AdjustedCycleReset = false;
  FilePlanCount = 0;
  diagramStarted_ = false;
  const bool replace = mode_ == LMReplace;
  const bool extras = !SkipNetworkExtras;
  TAnnotationSections& annotations = NetworkAnnotations();
  // What is read is appended after this index. A failed read can thus cut the list back to it, and
  // a replacing one can drop the entries before it.
  const int annotationsBefore = annotations.Count();

  try {
    in.skip(DgmFileHeaderSize);
    while (!in.atEnd()) {
      const qint64 headAt = in.pos();
      const DgmSectionHeader h = ReadSectionHead(in);
      const qint64 bodyAt = in.pos();
      const qint64 end = bodyAt + SectionBodySize(h);
      if (h.Kind == DgmKindNetwork && h.Subkind == NetworkParmSub) {
        if (h.Count >= 1) {
          // Starts from defaults so that a shorter stored record leaves valid values in the rest.
          // In insert mode the record is read and then dropped, and the document keeps its own.
          NetworkParmRecord rec;
          ResetNetworkParameters(rec);
          ReadStored(in, &rec, sizeof rec, h.Size);
          if (replace) {
            NetworkRecord() = rec;
            NetworkLoaded();
          }
        }
      } else if (h.Kind == DgmKindNetwork && h.Subkind == TimingPlanSub) {
        ReadTimingPlans(in, h);
      } else if (h.Kind == DgmKindNetwork && h.Subkind >= 4 && h.Subkind <= 6) {
        if (extras) {
          // The section readers called here and below read the head themselves, so the stream goes
          // back to it first.
          in.seek(headAt);
          annotations.ReadAppend(in, fileVersion);
        }
      } else if (h.Kind == DgmKindTripLog) {
        if (extras) {
          in.seek(headAt);
          TripLogs().ReadSections(in, fileVersion, NetworkRecord().CurrentTimingPlan);
        }
      } else if (h.Kind == DgmKindDiagram) {
        in.seek(headAt);
        ReadDiagramSections(in, fileVersion);
      } else if (h.Kind == DgmKindIntersection) {
        // An intersection needs a diagram of this read to belong to.
        if (diagramStarted_) {
          in.seek(headAt);
          // Must come before the reading, which fills whatever CurrentIntersection returns.
          StartIntersection();
          ReadIntersectionSections(in, fileVersion);
        }
      }
      // Only moves forward: it skips sections nobody read and unread rests, but the diagram and
      // intersection readers may already be well past this first section.
      if (in.pos() < end) in.seek(end);
    }
  } catch (...) {
    // Takes back the annotations and trip logs of this read. Plans and diagrams already changed
    // are not restored here.
    annotations.Truncate(annotationsBefore);
    TripLogs().DiscardRead();
    throw;
  }

  if (extras) {
    if (replace)
      for (int i = annotationsBefore - 1; i >= 0; --i) annotations.RemoveAt(i);
    TripLogs().CommitRead(replace);
  }
  DropEmptyNetworkAnnotations();
  if (replace) {
    NetworkParmRecord& net = NetworkRecord();
    const int plans = int(GetTimingPlans().size());
    // Checked again at the end because a stream need not hold a plan section. With 3 plans, a
    // stored index of 5 becomes 2.
    net.CurrentTimingPlan = std::clamp(net.CurrentTimingPlan, 0, std::max(plans - 1, 0));
  }
  if (AdjustedCycleReset && !Quiet)
    messageDlg(QStringLiteral("One or more of the intersections use an adjusted cycle length not recognized in this "
                              "version of Meridane.\r\nThese have been reset to the network-wide cycle length."),
               PromptKind::Warning, PbOk | PbHelp, 26);
  return true;
}

// Reads the plans and fixes FilePlanCount for the sections that follow. Replacing sets the plan
// count to the stream's; inserting only adds plans, so a document with 2 plans and a stream with 3
// ends with 3, the first two merged.
void TFileLoadingParser::ReadTimingPlans(ByteReader& in, const DgmSectionHeader& h) {
  const qint64 bodyAt = in.pos();
  const int n = h.Count;
  if (n > MaxFileTimingPlans)
    throw StreamError(QStringLiteral("The file is damaged: it claims %1 timing plans (at most %2 are read).")
                          .arg(n)
                          .arg(MaxFileTimingPlans),
                      bodyAt);
  // The stream's count, which may differ from the document's; the per-plan sections are split by
  // it.
  FilePlanCount = n;
  TNetworkTimingPlanRecordArray& plans = GetTimingPlans();
  const int existing = int(plans.size());
  const bool insert = mode_ == LMInsert;
  if (!insert) {
    // The document never goes without a plan.
    SetTimingPlanCount(std::max(n, 1));
  } else {
    for (int i = existing; i < n; ++i) AppendTimingPlan();
  }
  KeepExistingCycle.assign(size_t(n), true);
  CycleRatios.assign(size_t(n), 1.0f);
  TNetworkTimingPlanRecordArray& target = GetTimingPlans();
  for (int i = 0; i < n; ++i) {
    NetworkTimingPlanRecord rec;
    ResetTimingPlanRecord(rec);
    SeekRecord(in, h, bodyAt, i);
    ReadStored(in, &rec, sizeof rec, h.Size);
    if (i >= int(target.size())) continue;
    NetworkTimingPlanRecord& plan = target[size_t(i)];
    if (!insert) {
      plan = rec;
      continue;
    }
    // A plan already in the document stays as it is and an added one takes the stream's record, as
    // long as the cycle lengths agree.
    NetworkTimingPlanRecord start = i >= existing ? rec : plan;
    if (plan.CycleLength != rec.CycleLength) {
      start.CycleLength = plan.CycleLength;
      start.CycleRangeLow = plan.CycleRangeLow;
      start.CycleRangeHigh = plan.CycleRangeHigh;
      // Quiet keeps the document's cycle without asking. Refusing to keep it takes over the
      // stream's whole plan, not just its cycle.
      const bool keep = Quiet || AskKeepExistingCycle(
          QByteArray(rec.Name.view().data(), qsizetype(rec.Name.view().size())), rec.CycleLength, plan.CycleLength);
      KeepExistingCycle[size_t(i)] = keep;
      // Stream cycle over document cycle: 120 read into a plan of 100 gives 1.2. A document cycle
      // of 0 gives 1 and avoids the division.
      CycleRatios[size_t(i)] = plan.CycleLength > 0 ? float(double(rec.CycleLength) / plan.CycleLength) : 1.0f;
      if (!keep) start = rec;
    }
    plan = start;
  }
  if (mode_ == LMReplace) {
    NetworkParmRecord& net = NetworkRecord();
    net.CurrentTimingPlan = std::clamp(net.CurrentTimingPlan, 0, std::max(int(target.size()) - 1, 0));
  }
}

// Reads one diagram's sections, whose subkinds rise. A lower subkind that may not repeat, such as
// 0 after 14, starts the next diagram; the stream goes back to its head and the caller takes over.
// The first section is always taken, since every subkind exceeds -1, so the caller's loop moves
// on.
void TFileLoadingParser::ReadDiagramSections(ByteReader& in, int fileVersion) {
  StartDiagram();
  titlesRead_ = 0;
  int previous = -1;
  while (!in.atEnd()) {
    const qint64 headAt = in.pos();
    const DgmSectionHeader h = ReadSectionHead(in);
    const qint64 end = in.pos() + SectionBodySize(h);
    const bool ours = h.Kind == DgmKindDiagram;
    // A subkind equal to the last one that may not repeat is skipped, but does not end the
    // diagram.
    const bool continues = ours && int(h.Subkind) >= previous;
    const bool handled = ours && (int(h.Subkind) > previous || DiagramSubkindRepeats(h.Subkind));
    if (!handled && !continues) {
      in.seek(headAt);
      return;
    }
    if (handled) ReadDiagramSection(in, h, headAt, fileVersion);
    if (in.pos() < end) in.seek(end);
    // A subkind of 128 or more counts as negative.
    previous = int(int8_t(h.Subkind));
  }
}

void TFileLoadingParser::ReadDiagramSection(ByteReader& in, const DgmSectionHeader& h, qint64 headAt,
                                            int fileVersion) {
  const qint64 bodyAt = in.pos();
  switch (h.Subkind) {
    case 0:
      if (h.Count >= 1) {
        ReadStored(in, &PlacementRecord(), sizeof(DiagramPlacementRecord), h.Size);
        DiagramPlacementLoaded();
      }
      break;
    case 1:
      if (h.Count >= 1) ReadStored(in, &DiagramViewRecord(), sizeof(DiagramParmRecord), h.Size);
      break;
    case 2: {
      // Without plans at the head of the stream, the first per-plan section supplies the count.
      if (FilePlanCount == 0) FilePlanCount = h.Count;
      TDiagramTimingPlanRecordArray& layouts = GetDiagramTimingPlans();
      const int n = std::min({int(h.Count), int(layouts.size()), FilePlanCount});
      for (int i = 0; i < n; ++i) {
        SeekRecord(in, h, bodyAt, i);
        ReadStored(in, &layouts[size_t(i)], sizeof(DiagramTimingPlanRecord), h.Size);
      }
      if (!layouts.empty())
        for (size_t i = size_t(std::max(FilePlanCount, 1)); i < layouts.size(); ++i) layouts[i] = layouts[0];
      break;
    }
    case 3: {
      LabelFontRecord* fonts = LabelRecords();
      for (int i = 0; i < std::min<int>(h.Count, LabelFontCount); ++i) {
        SeekRecord(in, h, bodyAt, i);
        ReadStored(in, &fonts[i], sizeof(LabelFontRecord), h.Size);
      }
      break;
    }
    case 4:
    case 5:
    case 6:
      in.seek(headAt);
      DiagramAnnotations().ReadAppend(in, fileVersion);
      break;
    case 7:
      if (h.Count >= 1) {
        ArterialBlock& settings = DiagramSettingsRecord();
        ReadStored(in, &settings.Parms, sizeof(ArterialParmRecord), h.Size);
        const std::string_view name = settings.Parms.Name.view();
        const std::string_view notes = settings.Parms.Notes.view();
        // Sets name and notes from the record, so a stream without sections 13 and 14 still has
        // them.
        SetDiagramName(QByteArray(name.data(), qsizetype(name.size())));
        SetArterialNotes(QByteArray(notes.data(), qsizetype(notes.size())));
        DiagramSettingsLoaded();
      }
      break;
    case 8: {
      ArterialBlock& settings = DiagramSettingsRecord();
      for (int i = 0; i < std::min<int>(h.Count, 4); ++i) {
        SeekRecord(in, h, bodyAt, i);
        ReadStored(in, &settings.Directions[i], sizeof(DirectionDisplayRecord), h.Size);
      }
      break;
    }
    case 10: {
      PlotFontRecord* fonts = FontRecords();
      for (int i = 0; i < std::min<int>(h.Count, PlotFontCount); ++i) {
        SeekRecord(in, h, bodyAt, i);
        ReadStored(in, &fonts[i], sizeof(PlotFontRecord), h.Size);
      }
      break;
    }
    case 11:
      // The first section 11 is title 0 and the second title 1; further ones are counted but
      // ignored.
      if (titlesRead_ < 2) SetPlotTitle(titlesRead_, ReadText(in, h));
      ++titlesRead_;
      break;
    case 12: {
      // Starts at zero, so a section with a single flag byte leaves the high byte 0.
      uint8_t flags[2] = {0, 0};
      for (int i = 0; i < std::min<int>(h.Count, 2); ++i) {
        SeekRecord(in, h, bodyAt, i);
        ReadStored(in, &flags[i], 1, h.Size);
      }
      SetPlotTitleFlags(uint16_t(flags[0] | (flags[1] << 8)));
      break;
    }
    case 13:
      SetDiagramName(ReadText(in, h));
      break;
    case 14:
      SetArterialNotes(ReadText(in, h));
      break;
    default:
      break;
  }
}

namespace {

// The counters of one per-plan subkind (6/6, 6/8, 6/10, 6/11).
struct PlanGroupCounter {
  // Starts before the first plan, as advance counts up before the section is read.
  int plan = -1;
  // The approach, or for the bands the direction.
  int group = 0;
  // Stays false for a subkind the stream does not have, so completeGroup leaves those values
  // alone.
  bool used = false;
};

}  // namespace

// Reads one intersection, ending like ReadDiagramSections at a section that cannot belong to it.
// Without a current intersection the sections are passed over and nothing is stored.
void TFileLoadingParser::ReadIntersectionSections(ByteReader& in, int /*fileVersion*/) {
  TIntersectionParameters* x = CurrentIntersection();
  const uint8_t arterialOrientation = DiagramSettingsRecord().Parms.Orientation;
  int approach = -1;
  PlanGroupCounter heads, splits, movements, bands;

  const int plans = x ? int(x->Timings.size()) : 0;
  // Copies plan 0's bytes [at, at + n) of a group into the plans the stream
  // lacks.
  auto completeGroup = [&](PlanGroupCounter& c, int groups, auto blockOf, qint64 at, qint64 n) {
    if (!x || !c.used || c.group >= groups || plans == 0) return;
    // With 2 plans in the stream and 4 in the document, plans 2 and 3 get plan 0's bytes. Plan 0
    // itself is never a target.
    for (int p = std::max(FilePlanCount, 1); p < plans; ++p)
      std::memcpy(blockOf(p, c.group) + at, blockOf(0, c.group) + at, size_t(n));
  };
  auto approachBlock = [&](int p, int a) {
    return reinterpret_cast<char*>(&x->Timings[size_t(p)].Approaches[a]);
  };
  auto bandBlock = [&](int p, int d) { return reinterpret_cast<char*>(&x->Timings[size_t(p)].Directions[d]); };
  // Advances a counter; true when the section belongs to an existing plan and group.
  auto advance = [&](PlanGroupCounter& c, int groups, auto blockOf, qint64 at, qint64 n) {
    c.used = true;
    ++c.plan;
    // Past the stream's last plan the group is finished and the next begins. With 2 plans, four
    // sections land on plan and group 0/0, 1/0, 0/1 and 1/1. Sections beyond the existing plans or
    // groups still count, but are not stored.
    if (c.plan > FilePlanCount - 1) {
      completeGroup(c, groups, blockOf, at, n);
      c.plan = 0;
      ++c.group;
    }
    return x && c.plan < plans && c.group < groups;
  };
  int previous = -1;
  while (!in.atEnd()) {
    const qint64 headAt = in.pos();
    const DgmSectionHeader h = ReadSectionHead(in);
    const qint64 bodyAt = in.pos();
    const qint64 end = bodyAt + SectionBodySize(h);
    const bool ours = h.Kind == DgmKindIntersection;
    const bool continues = ours && int(h.Subkind) >= previous;
    const bool handled = ours && (int(h.Subkind) > previous || IntersectionSubkindRepeats(h.Subkind));
    if (!handled && !continues) {
      in.seek(headAt);
      break;
    }
    if (handled && x) {
      IntersectionRecord& rec = x->Record;
      switch (h.Subkind) {
        case 0:
          if (h.Count >= 1) {
            ReadStored(in, &rec, 168, h.Size);
            // Stored as 0 again, so the intersection goes on following the arterial if that is
            // turned later.
            if (rec.Orientation == arterialOrientation) rec.Orientation = 0;
          }
          bands.plan = -1;
          break;
        case 1: {
          if (FilePlanCount == 0) FilePlanCount = h.Count;
          const int n = std::min({int(h.Count), plans, FilePlanCount});
          for (int p = 0; p < n; ++p) {
            SeekRecord(in, h, bodyAt, p);
            ReadStored(in, &x->Timings[size_t(p)], 7, h.Size);
          }
          for (int p = std::max(n, 1); p < plans; ++p) std::memcpy(&x->Timings[size_t(p)], &x->Timings[0], 7);
          // Values above 6 fall back to 0, and the flag makes ReadDocument show one message at the
          // end, however many intersections were affected.
          for (IntersectionTimingRecord& t : x->Timings)
            if (t.AdjustedCycle > 6) {
              t.AdjustedCycle = 0;
              AdjustedCycleReset = true;
            }
          break;
        }
        case 2: {
          x->Measurements.assign(h.Count, EmptyMeasurement());
          for (int i = 0; i < h.Count; ++i) {
            SeekRecord(in, h, bodyAt, i);
            ReadStored(in, &x->Measurements[size_t(i)], sizeof(GPSPositionMeasurement), h.Size);
          }
          break;
        }
        case 3:
          for (int i = 0; i < std::min<int>(h.Count, LinkKindCount); ++i) {
            SeekRecord(in, h, bodyAt, i);
            ReadStored(in, &rec.LinkSlots[i], sizeof(LinkSlot), h.Size);
          }
          break;
        case 5:
          ++approach;
          heads.plan = -1;
          // Counting goes on past the last approach, so surplus sections are dropped instead of
          // overwriting it.
          if (approach < ApproachCount && h.Count >= 1) ReadStored(in, &rec.Approaches[approach], 10, h.Size);
          break;
        case 7:
          splits.plan = -1;
          if (approach >= 0 && approach < ApproachCount) {
            for (int i = 0; i < std::min<int>(h.Count, MovementCount); ++i) {
              SeekRecord(in, h, bodyAt, i);
              ReadStored(in, &rec.Approaches[approach].Movements[i], sizeof(PhaseMovementRecord), h.Size);
            }
          }
          break;
        case 9:
          movements.plan = -1;
          if (approach >= 0 && approach < ApproachCount) {
            for (int i = 0; i < std::min<int>(h.Count, LaneGroupCount); ++i) {
              SeekRecord(in, h, bodyAt, i);
              LaneGroupRecord& g = rec.Approaches[approach].LaneGroups[i];
              ReadStored(in, &g, sizeof(LaneGroupRecord), h.Size);
              // NaN or a huge negative number is no usable grade and becomes level.
              if (std::isnan(g.Grade) || g.Grade < -1.0e10f) g.Grade = 0.0f;
            }
          }
          break;
        case 6:
          // advance has to be called first: even a section with no records takes up its plan's
          // turn, and skipping the count would shift all later ones.
          if (advance(heads, ApproachCount, approachBlock, 0, ApproachTimingHeadBytes) && h.Count >= 1) {
            ApproachTimingRecord& t = x->Timings[size_t(heads.plan)].Approaches[heads.group];
            // Both speeds are preset because an older, shorter record may lack them. The design
            // speed then comes from the approach record, and a posted speed still below 0.1 is
            // derived from the design speed.
            t.DesignSpeed = rec.Approaches[heads.group].DesignSpeedPlan0;
            t.PostedSpeed = 0.0f;
            ReadStored(in, &t, ApproachTimingHeadBytes, h.Size);
            if (t.PostedSpeed < 0.1f) t.PostedSpeed = float(PostedSpeedForDesign(t.DesignSpeed));
          }
          break;
        case 8:
          if (advance(splits, ApproachCount, approachBlock, SplitBytesAt, 24)) {
            ApproachTimingRecord& t = x->Timings[size_t(splits.plan)].Approaches[splits.group];
            for (int i = 0; i < std::min<int>(h.Count, MovementCount); ++i) {
              SeekRecord(in, h, bodyAt, i);
              ReadStored(in, &t.Splits[i], sizeof(SplitEntry), h.Size);
            }
          }
          break;
        case 10:
          if (advance(movements, ApproachCount, approachBlock, MovementBytesAt, 90)) {
            ApproachTimingRecord& t = x->Timings[size_t(movements.plan)].Approaches[movements.group];
            for (int i = 0; i < std::min<int>(h.Count, LaneGroupCount); ++i) {
              SeekRecord(in, h, bodyAt, i);
              ReadStored(in, &t.Volumes[i], sizeof(MovementVolumeRecord), h.Size);
            }
          }
          break;
        case 11:
          // Two groups here, one for each direction; completing a group copies the whole band
          // block of plan 0.
          if (advance(bands, 2, bandBlock, 0, sizeof(DirectionBandBlock))) {
            DirectionBandBlock& b = x->Timings[size_t(bands.plan)].Directions[bands.group];
            for (int i = 0; i < std::min<int>(h.Count, 4); ++i) {
              SeekRecord(in, h, bodyAt, i);
              ReadStored(in, &b.Bands[i], sizeof(BandEntry), h.Size);
            }
          }
          break;
        default:
          break;
      }
    }
    if (in.pos() < end) in.seek(end);
    previous = int(int8_t(h.Subkind));
  }
  // The groups read last lack their extra plans until now.
  completeGroup(heads, ApproachCount, approachBlock, 0, ApproachTimingHeadBytes);
  // advance finishes a group only when the next one begins, so each subkind's final group is
  // filled here, over the same byte range as above.
  completeGroup(splits, ApproachCount, approachBlock, SplitBytesAt, 24);
  completeGroup(movements, ApproachCount, approachBlock, MovementBytesAt, 90);
  completeGroup(bands, 2, bandBlock, 0, sizeof(DirectionBandBlock));
}

}  // namespace wl
