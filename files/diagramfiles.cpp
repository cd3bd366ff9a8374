/*
 * Moves diagrams between the open document and byte streams, for files, undo snapshots and single
 * intersections. A parser object binds the stream's sections to the model: it remembers the
 * current window and intersection, creates new ones as their sections arrive, and hands out the
 * records to fill or write. A load runs the parser, then repairs links, bands and scales, and last
 * settles differing cycle lengths. Much of the code works on whichever document is current, so
 * reads beside the open document first make another one current for their duration. Window
 * placement goes through a replaceable host object.
 */
#include "files/diagramfiles.h"

#include "model/cyclechange.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/hooks.h"
#include "model/lists.h"
#include "model/scales.h"
#include "model/selectcycle.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "platform/cp1252.h"
#include "platform/installslots.h"
#include "platform/prompt.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace wl {

// ---------------------------------------------------------------- host

TDiagramForm* DiagramFileHost::selectedDiagram() { return CurrentDiagramWindow(); }

void DiagramFileHost::bringToFront(TDiagramForm* window) { CurrentDiagramWindow() = window; }

namespace {
// The window placements a document read or was given, for the windows that
// show its arterials (made later when it was read beside the open one).
struct PlacementPart : DocumentPart {
  std::map<const TDiagramForm*, DiagramPlacementRecord> Records;
};
}  // namespace

// Leaves the record untouched when nothing is stored for the window.
bool StoredDiagramPlacement(const TDiagramForm& window, DiagramPlacementRecord& record) {
  const auto& records = CurrentDocument().Part<PlacementPart>().Records;
  const auto it = records.find(&window);
  if (it == records.end()) return false;
  record = it->second;
  return true;
}

// A window without a stored placement gets an all-zero record, so the section written holds
// defined values.
void DiagramFileHost::fillPlacement(TDiagramForm& window, DiagramPlacementRecord& record) {
  if (!StoredDiagramPlacement(window, record)) record = DiagramPlacementRecord{};
  record.Left = std::max(record.Left, 0);
  record.Top = std::max(record.Top, 0);
  record.Reserved = 0;
}

void DiagramFileHost::applyPlacement(TDiagramForm& window, const DiagramPlacementRecord& record) {
  // Forget the windows that are gone, so that a new one at the same address
  // does not inherit their placement.
  auto& records = CurrentDocument().Part<PlacementPart>().Records;
  // The window being placed is exempt from the clean-up even if it is not in the list of
  // arterials. Erasing returns the next iterator, which keeps the walk valid.
  for (auto it = records.begin(); it != records.end();)
    it = IndexOfArterialFrame(it->first) == 0 && it->first != &window ? records.erase(it) : std::next(it);
  records[&window] = record;
}

namespace {
DiagramFileHost& DefaultHost() {
  static DiagramFileHost host;
  return host;
}
DiagramFileHost* installedHost = nullptr;

OlderDgmWriter olderWriter = nullptr;
OlderDgmReader olderReader = nullptr;

QByteArray Bytes(const QString& text) { return toCp1252(text); }
}  // namespace

void installDiagramFileHost(DiagramFileHost* host) { installedHost = host; }
DiagramFileHost& diagramFileHost() {
  // A document read beside the one on screen has no windows to tell.
  return installedHost && CurrentDocumentIsShown() ? *installedHost : DefaultHost();
}
const InstallSlotRegistration fileHostSlot("installDiagramFileHost", [] { return installedHost == nullptr; });

void installOlderDgmFormats(OlderDgmWriter writer, OlderDgmReader reader) {
  olderWriter = writer;
  olderReader = reader;
}

bool OlderDgmFormatsAvailable() { return olderWriter && olderReader; }
const InstallSlotRegistration olderFormatsSlot("installOlderDgmFormats",
                                                [] { return olderWriter == nullptr && olderReader == nullptr; });

bool IsDocumentEmpty() {
  // Trip logs and network annotations are the user's work too.
  if (DocumentTripLogs().Count() > 0 || DocumentNetworkAnnotations().Count() > 0) return false;
  // A single arterial without intersections still counts as empty, so a read may replace it
  // instead of adding to it.
  const int n = CountArterialFrames();
  return n == 0 || (n == 1 && FirstArterialFrame()->FFirstIntersection == nullptr);
}

// ---------------------------------------------------------------- binding

TDiagramLoadingParser::TDiagramLoadingParser() : TFileLoadingParser(false) {
  // The mode depends on the document that is current at this moment; a parser meant for another
  // document must be created after that document has been made current.
  if (IsDocumentEmpty()) SetLoadMode(LMReplace);
}

// The accessors below go through here, so a diagram section that arrives before its window exists
// ends in a StreamError, not in a null access.
TDiagramForm& TDiagramLoadingParser::Diagram() {
  if (!Current) throw StreamError(QStringLiteral("Internal error: no diagram to read or write."));
  return *Current;
}

void TDiagramLoadingParser::NetworkLoaded() { diagramFileHost().applyNetworkViewPlacement(); }

void TDiagramLoadingParser::BeginDiagram() {
  // The undo steps of the new windows are recorded once the whole read has
  // succeeded (LoadDiagramStream), so that a failed read leaves none behind.
  TDiagramForm* window = CreateArterialFrame(false, false);
  // The intersection and the annotation sections still belong to the previous window and are
  // dropped here. The first window of the read is remembered, because the repairs and the cycle
  // adjustment after the load start from it.
  Current = window;
  CurrentLink = nullptr;
  annotations_.reset();
  if (!FirstLoaded) FirstLoaded = window;
  Created.push_back(window);
}

void TDiagramLoadingParser::BeginIntersection() {
  CurrentLink = InsertIntersection(&Diagram(), IntersectionCounter, false);
}

void TDiagramLoadingParser::BeforeWriteDiagram() { diagramFileHost().fillPlacement(Diagram(), Placement); }

void TDiagramLoadingParser::DiagramPlacementLoaded() {
  if (Current) diagramFileHost().applyPlacement(*Current, Placement);
}

void TDiagramLoadingParser::BeforeWriteDiagramView() {
  TDiagramForm& d = Diagram();
  d.FDiagramParms.ZoomIndex = uint8_t(ZoomPercentToScaleIndex(d.ScaleToFit, d.ScalingFactor));
}

TTripLogSections& TDiagramLoadingParser::TripLogs() { return DocumentTripLogs(); }
NetworkParmRecord& TDiagramLoadingParser::NetworkRecord() { return NetworkParms(); }
TNetworkTimingPlanRecordArray& TDiagramLoadingParser::GetTimingPlans() { return NetworkTimingPlans(); }

// Brings every per-plan array to the same length, at least 1, and drops plans beyond it. Going
// from 1 to 3 plans, the network gets two reset records, each diagram two default layouts, and
// each intersection with timings two copies of its first plan.
void TDiagramLoadingParser::SetTimingPlanCount(int count) {
  count = std::max(count, 1);
  NetworkTimingPlanRecord fresh;
  ResetTimingPlanRecord(fresh);
  NetworkTimingPlans().resize(size_t(count), fresh);
  // Every diagram and intersection keeps one record per plan.
  ForEachArterialFrame([&](TDiagramForm* w) {
    w->FTimingPlanLayouts.resize(size_t(count), DiagramTimingPlanRecord{});
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      TIntersectionTimingArray& t = n->Intersection->Timings;
      if (!t.empty()) t.resize(size_t(count), t[0]);
    }
  });
}

void TDiagramLoadingParser::AppendTimingPlan() { AddCopyOfTimingPlan(false); }

TAnnotationSections& TDiagramLoadingParser::NetworkAnnotations() { return DocumentNetworkAnnotations(); }
DiagramParmRecord& TDiagramLoadingParser::DiagramViewRecord() { return Diagram().FDiagramParms; }
TDiagramTimingPlanRecordArray& TDiagramLoadingParser::GetDiagramTimingPlans() {
  return Diagram().FTimingPlanLayouts;
}
QByteArray TDiagramLoadingParser::GetDiagramName() { return Bytes(Diagram().Caption); }
QByteArray TDiagramLoadingParser::GetArterialNotes() { return Bytes(Diagram().FArterialNotes); }
LabelFontRecord* TDiagramLoadingParser::LabelRecords() { return Diagram().FLabelFonts.data(); }
PlotFontRecord* TDiagramLoadingParser::FontRecords() { return Diagram().FPlotFonts.data(); }
// The mask keeps the index within the two titles: 2 addresses title 0.
QByteArray TDiagramLoadingParser::GetPlotTitle(int index) { return Bytes(Diagram().FPlotTitles[index & 1]); }
// The first title's flag is the low byte and the second's the high byte, so both set give 0x101.
// SetPlotTitleFlags takes any non-zero byte as set.
uint16_t TDiagramLoadingParser::PlotTitleFlags() {
  const TDiagramForm& d = Diagram();
  return uint16_t((d.FPlotTitleFlags[0] ? 1 : 0) | (d.FPlotTitleFlags[1] ? 0x100 : 0));
}
ArterialBlock& TDiagramLoadingParser::DiagramSettingsRecord() { return Diagram().FArterial; }
DiagramPlacementRecord& TDiagramLoadingParser::PlacementRecord() { return Placement; }

TAnnotationSections& TDiagramLoadingParser::DiagramAnnotations() {
  TDiagramForm& d = Diagram();
  // The sections object is kept between calls and made anew when the current window is no longer
  // its owner.
  if (!annotations_ || annotations_->Owner() != &d) annotations_ = std::make_unique<TDiagramAnnotationSections>(d);
  return *annotations_;
}

bool TDiagramLoadingParser::FirstDiagram() {
  Current = FirstArterialFrame();
  return Current != nullptr;
}

// The windows form a ring, so the walk is over when it comes back to the first one. Current then
// stands on that first window, not on null.
bool TDiagramLoadingParser::NextDiagram() {
  if (!Current) return false;
  Current = Current->FNextDiagram;
  return Current && Current != FirstArterialFrame();
}

// An empty name keeps the one the window has. Otherwise the decoded caption and the raw bytes in
// the arterial record are set together, so that the two agree.
void TDiagramLoadingParser::SetDiagramName(const QByteArray& name) {
  if (name.isEmpty()) return;
  TDiagramForm& d = Diagram();
  d.Caption = fromCp1252(name);
  d.FArterial.Parms.Name.assignBytes(std::string_view(name.constData(), size_t(name.size())));
}

void TDiagramLoadingParser::SetArterialNotes(const QByteArray& notes) {
  if (notes.isEmpty()) return;
  TDiagramForm& d = Diagram();
  d.FArterialNotes = fromCp1252(notes);
  d.FArterial.Parms.Notes.assignBytes(std::string_view(notes.constData(), size_t(notes.size())));
}

void TDiagramLoadingParser::SetPlotTitle(int index, const QByteArray& title) {
  Diagram().FPlotTitles[index & 1] = fromCp1252(title);
}

void TDiagramLoadingParser::SetPlotTitleFlags(uint16_t flags) {
  TDiagramForm& d = Diagram();
  d.FPlotTitleFlags[0] = (flags & 0xFF) != 0;
  d.FPlotTitleFlags[1] = (flags >> 8) != 0;
}

TIntersectionParameters* TDiagramLoadingParser::CurrentIntersection() {
  return CurrentLink ? CurrentLink->Intersection.get() : nullptr;
}

void TDiagramLoadingParser::FirstIntersection() { CurrentLink = Current ? Current->FFirstIntersection : nullptr; }

void TDiagramLoadingParser::NextIntersection() { CurrentLink = CurrentLink ? CurrentLink->Next : nullptr; }

bool TDiagramLoadingParser::AskKeepExistingCycle(const QByteArray& planName, float streamCycle,
                                                 float documentCycle) {
  // The qualifier is needed: the parser has a member of the same name, which would hide the free
  // function.
  return wl::KeepExistingCycle(fromCp1252(planName), streamCycle, documentCycle);
}

// ---------------------------------------------------------------- reading

namespace {

// The reader of the stream's version.
void ReadStream(ByteReader& in, int version, TDiagramLoadingParser& parser) {
  if (version == CurrentDgmVersion) {
    parser.ReadDocument(in, version);
  } else if (version < CurrentDgmVersion && olderReader) {
    olderReader(in, version, parser);
  } else {
    throw StreamError(QStringLiteral("Diagram files of version %1 cannot be read.").arg(version));
  }
}

// Reads the stream into a document of its own, without questions or
// messages, and leaves the reader where it was: a stream that does not read
// throws before the open document is touched.
void CheckStreamReads(ByteReader& in, int version) {
  const qint64 start = in.pos();
  {
    // The order of these objects matters. The parser is created inside the scope so that it picks
    // its load mode from the scratch document, and at the end the batch and the parser go while
    // that document is still current; the document itself goes last.
    Document scratch;
    CurrentDocumentScope scope(scratch);
    TDiagramLoadingParser check;
    check.Quiet = true;
    CapacityUpdateBatch batch;
    ReadStream(in, version, check);
  }
  // Reached only when the whole stream was read; after an exception the reader stays where the
  // reading stopped.
  in.seek(start);
}

// An empty document that a replacing read failed on becomes empty again.
struct EmptyDocumentBeforeRead {
  NetworkParmRecord parms = NetworkParms();
  TNetworkTimingPlanRecordArray plans = NetworkTimingPlans();
  bool saved = DiagramSaved(), exported = AAPExported();

  void Restore() {
    // The windows are collected first, because freeing them while walking the ring would cut the
    // walk. The first and current pointers are cleared before that, so neither points to a freed
    // window.
    std::vector<TDiagramForm*> created;
    ForEachArterialFrame([&](TDiagramForm* w) { created.push_back(w); });
    FirstArterialFrame() = CurrentDiagramWindow() = nullptr;
    for (TDiagramForm* w : created) FreeArterialFrame(w);
    NetworkParms() = parms;
    NetworkTimingPlans() = plans;
    MarkLinksChanged();
    // Comes last, so that the saved flags stand whatever the steps before did to them.
    SetDocumentSavedState(saved, exported);
  }
};

void RepairLoadedDiagrams(TDiagramLoadingParser& parser) {
  TDiagramForm* first = parser.FirstLoaded;
  if (!first) return;
  // Slots in the stream number the arterials from the stream's own first one. If two arterials
  // were open, the first one read has index 3, the offset is 2, and a slot naming artery 1 becomes
  // 3. Slots the parser has already placed are not shifted.
  const int offset = parser.LinkSlotsPlaced ? 0 : IndexOfArterialFrame(first) - 1;
  TDiagramForm* w = first;
  // Runs from the first window read to the end of the ring. The test stands at the end because the
  // first window read may also be the first of the document, where a test in front would stop at
  // once.
  do {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      for (LinkSlot& slot : n->Intersection->Record.LinkSlots) slot.Artery = uint16_t(slot.Artery + offset);
    // A pasted arterial's ends start its bands.
    if (w->FFirstIntersection)
      for (IntersectionTimingRecord& t : w->FFirstIntersection->Intersection->Timings)
        if (t.Directions[0].Bands[0].Action != BAStop) t.Directions[0].Bands[0].Action = BAStart;
    if (w->FLastIntersection)
      for (IntersectionTimingRecord& t : w->FLastIntersection->Intersection->Timings)
        if (t.Directions[1].Bands[0].Action != BAStop) t.Directions[1].Bands[0].Action = BAStart;
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p) {
      DiagramTimingPlanRecord& layout = w->FTimingPlanLayouts[p];
      // Each plan's layout is fitted to that plan's own cycle length, so the network plans must be
      // complete by now.
      if (layout.AutoVScale != 0) FitVerticalScale(*w, layout, PlanCycleLength(int(p)));
    }
    ApplyZoomSetting(*w, false);
    w = w->FNextDiagram;
  } while (w != FirstArterialFrame());
  EqualizeDiagramScales(nullptr);
}

}  // namespace

// Up to the end of the read, a failure is thrown on to the caller; after it, the diagrams stay in
// the document and a failure of the repairs is only reported. The host's beginLoad is matched by
// one endLoad on both ways out.
void LoadDiagramStream(ByteReader& in, int version, TDiagramLoadingParser& parser) {
  const bool replace = parser.LoadMode() == LMReplace;
  // Reads beside a document go through a document of their own first.
  if (!replace) CheckStreamReads(in, version);
  DiagramFileHost& host = diagramFileHost();
  // Taken before the read changes anything, but used only if a replacing read fails.
  EmptyDocumentBeforeRead before;
  host.beginLoad();
  try {
    // The batch lives inside the try block, so it has ended before a failed read is undone below.
    CapacityUpdateBatch batch;
    ReadStream(in, version, parser);
  } catch (...) {
    if (replace) before.Restore();
    host.endLoad();
    throw;
  }
  // One undo step for each window read. Callers that record the change as a whole switch this off.
  if (parser.PushUndo)
    for (TDiagramForm* w : parser.Created) undoRecorder().AddDiagram(w);

  QString repairFailure;
  try {
    if (replace) {
      // A replacing read leaves a document that equals its source and so counts as saved; an added
      // arterial marks the document as changed.
      AAPExportNotNeeded() = true;
      SetDocumentSavedState(true, true);
    } else {
      MarkDocumentChanged(DCArterials | DCPlans);
    }
    if (parser.PushUndo)
      if (TDiagramForm* front = StrictArterialFrameAt(NetworkParms().ActiveDiagram)) host.bringToFront(front);
    RepairLoadedDiagrams(parser);
  } catch (const StreamError& e) {
    repairFailure = e.message();
  } catch (const std::exception& e) {
    repairFailure = QString::fromLocal8Bit(e.what());
  }
  host.endLoad();
  if (!repairFailure.isEmpty() && !parser.Quiet)
    messageDlg(QStringLiteral("The diagrams read could not be set up for display: %1\rCheck their scales and "
                              "cycle lengths before going on.")
                   .arg(repairFailure),
               PromptKind::Warning, PbOk);
  const bool repaired = repairFailure.isEmpty();

  // The plans whose cycle differed: the side that did not keep its cycle
  // moves to the other.
  if (repaired) {
    const std::vector<float>& ratios = parser.CycleRatios;
    for (int i = 0; i < int(NetworkTimingPlans().size()) && i < int(ratios.size()); ++i) {
      const double ratio = ratios[size_t(i)];
      // Written as a negated comparison so that a ratio that is not a number is skipped as well as
      // zero and negative ones.
      if (ratio == 1.0 || !(ratio > 0.0)) continue;
      if (parser.KeepExistingCycle[size_t(i)] && !parser.FirstLoaded) continue;
      // If the existing cycle is kept, the windows read are adjusted, from the first of them to
      // the end. Otherwise the older ones are, up to the first one read, with the inverse factor:
      // a ratio of 1.25 becomes 0.8.
      TDiagramForm* first = parser.KeepExistingCycle[size_t(i)] ? parser.FirstLoaded : FirstArterialFrame();
      TDiagramForm* stop = parser.KeepExistingCycle[size_t(i)] ? nullptr : parser.FirstLoaded;
      const double r = parser.KeepExistingCycle[size_t(i)] ? ratio : 1.0 / ratio;
      SnapAdjustedCycles(first, stop, i, r);
      RescaleSplitsOfDiagrams(first, stop, i, r);
      OfferSpeedRescaling(first, stop, i, r);
    }
  }
  documentEvents().enableGeoCoordinateCommands(AnyIntersectionHasGPSPosition());
}

// The callback runs with the new document current. If it throws, the new document is destroyed and
// the exception goes on to the caller.
std::unique_ptr<Document> ReadIntoNewDocument(const std::function<void()>& read) {
  auto document = std::make_unique<Document>();
  document->DiagramFileName = ShownDocument().DiagramFileName;
  CurrentDocumentScope scope(*document);
  read();
  return document;
}

std::unique_ptr<Document> ReadDocumentSnapshot(const QByteArray& snapshot) {
  const Document& shown = ShownDocument();
  std::unique_ptr<Document> document = ReadIntoNewDocument([&] {
    // Created inside the callback so that its constructor sees the new document, not the shown
    // one.
    TDiagramLoadingParser parser;
    parser.Quiet = true;
    ByteReader in(snapshot);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
  });
  // Copied after the load, because a replacing load sets the export flag to true itself.
  document->AAPExportNotNeeded = shown.AAPExportNotNeeded;
  document->UncoordinatedWarned = shown.UncoordinatedWarned;
  return document;
}

// ---------------------------------------------------------------- writing

void StoreDiagramStream(TDiagramForm* diagram, ByteWriter& out) {
  DiagramFileHost& host = diagramFileHost();
  // The active window's index and the host's settings are stored in the document first, so that
  // the stream written below contains them. Writing therefore updates the network record even for
  // a single diagram.
  NetworkParms().ActiveDiagram = IndexOfArterialFrame(host.selectedDiagram());
  host.storeNetworkViewPlacement();
  host.storeSynchSettings();
  TDiagramLoadingParser parser;
  parser.Current = diagram;
  parser.WriteDocument(diagram == nullptr, out);
}

QByteArray StoreDiagramStream(TDiagramForm* diagram) {
  QByteArray bytes;
  ByteWriter out(bytes);
  StoreDiagramStream(diagram, out);
  return bytes;
}

// A missing window or node gives an empty array.
QByteArray StoreIntersectionStream(TDiagramForm* window, IntersectionLink* node) {
  QByteArray bytes;
  if (!window || !node) return bytes;
  ByteWriter out(bytes);
  TDiagramLoadingParser parser;
  parser.Current = window;
  parser.CurrentLink = node;
  parser.WriteIntersectionSections(out);
  return bytes;
}

void LoadIntersectionStream(const QByteArray& stream, TDiagramForm* window, IntersectionLink* node) {
  ByteReader in(stream);
  // The whole stream is checked before the first record is filled, and even when there is no
  // target, so a stream cut short throws without touching the intersection.
  CheckSectionStream(in, false);
  if (!window || !node) return;
  TDiagramLoadingParser parser;
  parser.Current = window;
  parser.CurrentLink = node;
  parser.ReadIntersectionSections(in, CurrentDgmVersion);
  if (parser.AdjustedCycleReset)
    messageDlg(QStringLiteral("One or more of the intersections use an adjusted cycle length not recognized in this "
                              "version of Meridane.\r\nThese have been reset to the network-wide cycle length."),
               PromptKind::Warning, PbOk | PbHelp, 26);
}

void LoadDiagramBytes(const QByteArray& bytes, int version, TDiagramLoadingParser& parser) {
  ByteReader in(bytes);
  LoadDiagramStream(in, version, parser);
}

void LoadDiagramFile(const QString& fileName, int version, TDiagramLoadingParser& parser, bool /*exclusive*/) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
  // The file is read completely and closed before parsing, so it is not held open while questions
  // are shown.
  const QByteArray bytes = file.readAll();
  file.close();
  try {
    LoadDiagramBytes(bytes, version, parser);
  } catch (const StreamError& e) {
    // Wraps the reader's message with the file name and passes its byte position on.
    throw DgmFormatError(QStringLiteral("The file\r\t\"%1\"\ris damaged and was not opened: %2\rThe open document "
                                        "was not changed.")
                             .arg(fileName, e.message()),
                         e.position());
  }
}

int MergeIntoOpenDocument(const std::function<void(TDiagramLoadingParser&)>& read, const QString& description) {
  // The snapshot must be taken before the read: it is what the single undo step brings back. The
  // parser records no steps of its own, as they would come on top of this one.
  const QByteArray before = StoreDiagramStream(nullptr);
  TDiagramLoadingParser parser;
  parser.PushUndo = false;
  const bool saved = DiagramSaved(), exported = AAPExported();
  read(parser);
  // The undo list remembers the state before the merge, so that undoing it
  // gives back a saved document as saved.
  SetDocumentSavedState(saved, exported);
  undoRecorder().ReplaceDocument(before, description);
  // Marked only after the undo step has been recorded with the old flags.
  MarkDocumentChanged(DCEverything, true);
  return parser.FilePlanCount;
}

bool StoreDiagramFile(TDiagramForm* diagram, int versionChoice) {
  if (versionChoice < 0 || versionChoice > 4)
    throw StreamError(QStringLiteral("Unknown diagram file version choice %1.").arg(versionChoice));
  // The bytes are built completely before the target is opened, so a failure while building leaves
  // the file on disk alone. Choice 2, for example, asks the older writer for version 12.
  QByteArray bytes;
  if (versionChoice == 0) {
    diagramFileHost().savedInCurrentFormat();
    bytes = StoreDiagramStream(diagram);
  } else if (olderWriter) {
    bytes = olderWriter(diagram, DgmFileVersions[versionChoice]);
  } else {
    throw StreamError(
        QStringLiteral("Diagram files of version %1 cannot be written.").arg(DgmFileVersions[versionChoice]));
  }
  QSaveFile file(DiagramFileName());
  // QSaveFile replaces the target only on commit; a failed open or short write ends here with the
  // old file still in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(DiagramFileName(), file.errorString()));
  // Only a write of the whole document counts as saving it, not one of a single arterial.
  SetDocumentSavedState(diagram == nullptr, AAPExported());
  return true;
}

}  // namespace wl
